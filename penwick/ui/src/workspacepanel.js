// The workspace's folder tree in the sidebar: folders listed when they are
// expanded, rows in natural order, keyboard moves, and creating, renaming and
// deleting files and folders. The hub hands in its callbacks.
import { tr, trPlural } from './i18n.js';
import { el, escapeMarkup, confirmBox, promptBox, messageBox, showContextMenu, errorText } from './kit.js';
import { RowWindow } from './rowwindow.js';
import { sortEntries, folderKey, workspaceKey, displayPath, workspacePathText, isHeavyFolder, nameProblem } from './workspace.js';

const FOLDER_ICON = '<svg class="ic" viewBox="0 0 16 16" aria-hidden="true"><path d="M1.5 3.5h5l1.5 1.5h6.5v8h-13z" fill="none" stroke="currentColor"/></svg>';
const FILE_ICON = '<svg class="ic" viewBox="0 0 16 16" aria-hidden="true"><path d="M3.5 1.5h6l3 3v10h-9z M9.5 1.5v3h3" fill="none" stroke="currentColor"/></svg>';

// The back end's recycle-bin failure ends with advice for a permanent delete, which the tree does not offer.
const PERMANENT_ADVICE = ' Use Shift+Delete to delete permanently.';

export class WorkspacePanel {
  /** `host`: {openFile, stateChanged, copyPath, filesChanged, openDocsInside, renamed, deleted, toast}; `vfsFor`: drive id → file client. */
  constructor(host, onClose, vfsFor) {
    this.host = host;
    this.onClose = onClose;
    this.vfsFor = vfsFor;
    this.vfs = null;
    this.ws = null;
    this.dirs = new Map();
    this.expanded = new Set();
    this.rows = [];
    this.sel = -1;
    this.loading = new Set();
    const hb = (sign, tip, fn) => el('button', { cls: 'ws-hbtn', text: sign, attrs: { type: 'button', title: tip, 'aria-label': tip, tabindex: '-1' },
      on: { mousedown: (e) => e.preventDefault(), click: fn } });
    this.headTitle = el('span', { cls: 'ws-title' });
    this.body = el('div', { cls: 'ws-tree', attrs: { role: 'tree', tabindex: '0', 'aria-label': tr('Workspace') } });
    this.el = el('div', { cls: 'ws-panel', attrs: { hidden: true } },
      el('div', { cls: 'ws-head' }, this.headTitle,
        hb('+', tr('New file...'), () => this.newEntry(false)), hb('⊞', tr('New folder...'), () => this.newEntry(true)),
        hb('⟳', tr('Refresh'), () => this.refresh()), hb('⊟', tr('Collapse all'), () => this.collapseAll()),
        hb('×', tr('Close the workspace'), () => this.onClose())),
      this.body);
    // Only the rows near the view are made: a folder of thousands of files made whole held the
    // window for a second, and each move of the selection touched every row.
    this.box = el('div', { cls: 'ws-rows' });
    this.window = new RowWindow(this.body, this.box, (i) => this.rowHtml(i));
    this.body.addEventListener('keydown', (e) => this.onKey(e));
    this.body.addEventListener('click', (e) => {
      const i = this.window.indexOf(e);
      if (i < 0) return;
      this.select(i, false);
      this.focus();
      this.activateRow(i);
    });
    this.body.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      const i = this.window.indexOf(e);
      if (i >= 0) this.select(i, false);
      this.menu(i >= 0 ? this.rows[i] : null, e.clientX, e.clientY);
    });
  }

  get workspace() { return this.ws; }
  isOpen() { return !!this.ws && !this.el.hidden; }
  key() { return workspaceKey(this.ws); }
  fullText(segs) { return displayPath(this.ws?.drive ?? 'C', segs); }
  focus() { this.body.focus(); }

  async setWorkspace(ws) {
    this.dirs.clear();
    this.rows = [];
    this.sel = -1;
    this.ws = ws ?? null;
    this.expanded = new Set(ws?.expanded ?? []);
    if (!ws) {
      this.el.hidden = true;
      this.vfs = null;
      this.body.replaceChildren();
      return;
    }
    this.vfs = this.vfsFor(ws.drive);
    this.headTitle.textContent = ws.name;
    this.headTitle.title = workspacePathText(ws);
    await this.refresh();
  }

  async listDir(segs) {
    try { return sortEntries(await this.vfs.list(segs)); } catch { return null; }
  }

  /** Lists the workspace folder and every expanded folder again; expanded folders that fail are dropped. */
  async refresh() {
    if (!this.ws) return;
    const ws = this.ws;
    this.dirs.clear();
    this.dirs.set(folderKey(ws.path), (await this.listDir(ws.path)) ?? []);
    let dropped = false;
    for (const key of [...this.expanded]) {
      const list = await this.listDir(key ? key.split('/') : []);
      if (this.ws !== ws) return;
      if (list) this.dirs.set(key, list);
      else { this.expanded.delete(key); dropped = true; }
    }
    if (dropped) this.host.stateChanged([...this.expanded]);
    this.render();
  }

  treeRows() {
    const out = [];
    const walk = (segs, depth) => {
      const list = this.dirs.get(folderKey(segs));
      if (!list) return;
      for (const e of list) {
        const path = [...segs, e.name];
        const key = folderKey(path);
        const expanded = e.isDir && this.expanded.has(key);
        out.push({ key, name: e.name, path, isDir: !!e.isDir, link: !!e.link, depth, loaded: this.dirs.has(key), expanded, size: e.size, mtime: e.mtime });
        if (expanded) walk(path, depth + 1);
      }
    };
    if (this.ws) walk(this.ws.path, 0);
    return out;
  }

  render() {
    this.rows = this.treeRows();
    if (!this.rows.length) {
      this.sel = -1;
      this.body.replaceChildren(el('div', { cls: 'ws-empty muted', text: tr('This folder is empty.') }));
      return;
    }
    if (this.sel >= this.rows.length) this.sel = this.rows.length - 1;
    if (this.box.parentNode !== this.body) this.body.replaceChildren(this.box);
    this.window.reset(this.rows.length);
    if (this.sel >= 0) this.window.reveal(this.sel);
  }
  rowHtml(i) {
    const r = this.rows[i], dir = r.isDir ? ' dir' : '';
    return `<div class="ws-row${dir}${i === this.sel ? ' on' : ''}" role="treeitem" title="${escapeMarkup(r.name)}" aria-selected="${i === this.sel}" data-i="${i}">`
      + `<span class="ws-indent" style="width:${r.depth * 13 + 4}px"></span><span class="ws-tw">${r.isDir ? (r.expanded ? '▾' : '▸') : ''}</span>`
      + `<span class="ws-ic${dir}">${r.isDir ? FOLDER_ICON : FILE_ICON}</span><span class="ws-name">${escapeMarkup(r.name)}</span></div>`;
  }

  select(i, scroll = true) {
    const was = this.window.rowAt(this.sel);
    was?.classList.remove('on');
    was?.setAttribute('aria-selected', 'false');
    this.sel = i;
    const row = this.window.rowAt(i);
    row?.classList.add('on');
    row?.setAttribute('aria-selected', 'true');
    if (scroll) this.window.reveal(i);
  }

  async activateRow(i) {
    const r = this.rows[i];
    if (!r) return;
    if (r.isDir) await this.toggleDir(r);
    else await this.host.openFile(r.path);
  }

  async toggleDir(row) {
    if (this.expanded.has(row.key)) {
      this.expanded.delete(row.key);
      this.host.stateChanged([...this.expanded]);
      this.render();
      return;
    }
    if (isHeavyFolder(row.name)) {
      const ok = await confirmBox(tr('Open this folder?'),
        '"' + row.name + '"' + tr(' usually holds thousands of files (dependencies or build output). Opening it in the tree can be slow.'), tr('Open'));
      if (!ok) return;
    }
    this.expanded.add(row.key);
    this.host.stateChanged([...this.expanded]);
    if (!this.dirs.has(row.key) && !this.loading.has(row.key)) {
      this.loading.add(row.key);
      this.dirs.set(row.key, (await this.listDir(row.path)) ?? []);
      this.loading.delete(row.key);
    }
    const at = this.rows.findIndex((r) => r.key === row.key);
    this.render();
    if (at >= 0) this.select(this.rows.findIndex((r) => r.key === row.key));
  }

  onKey(e) {
    if (!this.rows.length) return;
    const r = this.rows[this.sel];
    let handled = true;
    switch (e.key) {
      case 'ArrowDown': this.select(Math.min(this.rows.length - 1, this.sel + 1)); break;
      case 'ArrowUp': this.select(Math.max(0, this.sel - 1)); break;
      case 'Home': this.select(0); break;
      case 'End': this.select(this.rows.length - 1); break;
      case 'ArrowRight': if (r?.isDir && !r.expanded) this.toggleDir(r); break;
      case 'ArrowLeft':
        if (r?.isDir && r.expanded) this.toggleDir(r);
        else if (r) {
          for (let i = this.sel - 1; i >= 0; i--) {
            const p = this.rows[i].path;
            if (p.length < r.path.length && p.every((s, k) => s === r.path[k])) { this.select(i); break; }
          }
        }
        break;
      case 'Enter': case ' ': if (this.sel >= 0) this.activateRow(this.sel); break;
      // The Menu key: the selected row's menu beside it. The view's own keyboard menu comes at the
      // tree's corner and for the tree as a whole.
      case 'ContextMenu': {
        const at = (this.window.rowAt(this.sel) ?? this.body).getBoundingClientRect();
        this.menu(r ?? null, at.left + 24, at.bottom);
        break;
      }
      default: handled = false;
    }
    if (handled) { e.preventDefault(); e.stopPropagation(); }
  }

  /** The folder a new entry goes into: the selected folder, the selected file's folder, or the workspace folder. */
  targetDir() {
    const r = this.rows[this.sel];
    if (!r) return this.ws.path;
    return r.isDir ? r.path : r.path.slice(0, -1);
  }
  newEntry(folder) {
    if (!this.ws) return;
    const r = this.rows[this.sel];
    if (r?.isDir) this.select(this.sel);
    return this.newEntryIn(this.targetDir(), folder);
  }
  async exists(segs) {
    try { return !!(await this.vfs.stat(segs)); } catch { return false; }
  }
  async checkedName(title, answer, folder) {
    if (answer === null) return null;
    const name = answer.trim();
    if (!name) return null;
    const bad = nameProblem(name);
    if (bad) { await messageBox(title, bad); return null; }
    if (await this.exists([...folder, name])) { await messageBox(title, '"' + name + '"' + tr(' already exists here.')); return null; }
    return name;
  }
  async newEntryIn(folder, isFolder) {
    const title = isFolder ? tr('New folder') : tr('New file');
    const name = await this.checkedName(tr('New file'), await promptBox(title, tr('Name:'), '', { hint: this.fullText(folder) }), folder);
    if (!name) return;
    const segs = [...folder, name];
    try {
      if (isFolder) await this.vfs.mkdir(segs);
      else await this.vfs.write(segs, new Blob([]));
    } catch (e) {
      await messageBox(tr('New file'), e?.message ?? String(e));
      return;
    }
    const key = folderKey(folder);
    if (key !== folderKey(this.ws.path) && !this.expanded.has(key)) { this.expanded.add(key); this.host.stateChanged([...this.expanded]); }
    await this.refresh();
    const at = this.rows.findIndex((r) => r.key === folderKey(segs));
    if (at >= 0) this.select(at);
    this.host.filesChanged();
    if (!isFolder) await this.host.openFile(segs);
  }
  async renameEntry(row) {
    if (!row) return;
    const folder = row.path.slice(0, -1);
    const answer = await promptBox(tr('Rename'), tr('New name:'), row.name, { select: 'base' });
    // An untouched field answers the name itself, so a name with outer blanks or line breaks stays.
    if (answer === null || answer === row.name || !answer.trim() || answer.trim() === row.name) return;
    const name = await this.checkedName(tr('Rename'), answer, folder);
    if (!name) return;
    try {
      await this.vfs.rename(row.path, [...folder, name]);
    } catch (e) {
      await messageBox(tr('Rename'), e?.message ?? String(e));
      return;
    }
    this.host.renamed?.(row.path, [...folder, name]);
    this.forget(row.key);
    await this.refresh();
    this.host.filesChanged();
  }
  async deleteEntry(row) {
    if (!row) return;
    // A link to a folder goes alone: what it leads to is never touched.
    const q = row.isDir && row.link ? tr('Delete the link "{name}"? Only the link goes to the recycle bin (when the system has one); the folder it leads to stays as it is.', { name: row.name })
      : row.isDir ? tr('Delete the folder "{name}" and everything in it? It goes to the recycle bin when the system has one.', { name: row.name })
        : tr('Delete "{name}"? It goes to the recycle bin when the system has one.', { name: row.name });
    const n = this.host.openDocsInside(row.path);
    const paragraphs = [q];
    if (n > 0) paragraphs.push(trPlural('{n} open tab is in there: it keeps its text, but saving it will write the file back.',
      '{n} open tabs are in there: they keep their text, but saving one will write the file back.', n));
    if (!(await confirmBox(tr('Delete'), paragraphs, tr('Delete'), true))) return;
    try {
      await this.vfs.remove(row.path, { trash: true });
    } catch (e) {
      const text = e?.message ?? String(e);
      await messageBox(tr('Delete'), text.endsWith(PERMANENT_ADVICE) ? text.slice(0, -PERMANENT_ADVICE.length) : text);
      return;
    }
    this.host.deleted?.(row.path);
    this.forget(row.key);
    await this.refresh();
    this.host.filesChanged();
  }
  forget(key) {
    for (const k of [...this.dirs.keys()]) if (k === key || k.startsWith(key + '/')) this.dirs.delete(k);
    let changed = false;
    for (const k of [...this.expanded]) if (k === key || k.startsWith(key + '/')) { this.expanded.delete(k); changed = true; }
    if (changed) this.host.stateChanged([...this.expanded]);
  }

  menu(row, x, y) {
    if (!this.ws) return;
    if (!row) {
      return showContextMenu([
        { title: tr('New file...'), run: () => this.newEntryIn(this.ws.path, false) },
        { title: tr('New folder...'), run: () => this.newEntryIn(this.ws.path, true) },
        { title: tr('Refresh'), sep: true, run: () => this.refresh() },
        { title: tr('Collapse all'), run: () => this.collapseAll() },
      ], x, y, this.body);
    }
    const inside = row.isDir ? row.path : row.path.slice(0, -1);
    return showContextMenu([
      { title: tr('Open'), run: () => this.activateRow(this.rows.indexOf(row)) },
      { title: tr('New file...'), sep: true, run: () => this.newEntryIn(inside, false) },
      { title: tr('New folder...'), run: () => this.newEntryIn(inside, true) },
      { title: tr('Rename...'), sep: true, run: () => this.renameEntry(row) },
      { title: tr('Delete...'), run: () => this.deleteEntry(row) },
      { title: tr('Copy path'), sep: true, run: () => this.host.copyPath(this.ws?.drive ?? 'C', row.path) },
      { title: tr('Show in the file manager'), disabled: !this.vfs?.open, run: () => this.vfs.open(row.path.slice(0, -1)).catch((e) => this.host.toast?.(errorText(e), 'error')) },
    ], x, y, this.body);
  }

  /** Expands the folders down to a file below the workspace folder and selects its row. */
  async revealFile(segs) {
    if (!this.ws) return;
    const root = this.ws.path;
    if (segs.length <= root.length || !root.every((s, i) => s === segs[i])) return;
    for (let n = root.length + 1; n < segs.length; n++) {
      const dir = segs.slice(0, n);
      const key = folderKey(dir);
      this.expanded.add(key);
      if (!this.dirs.has(key)) { const list = await this.listDir(dir); if (list) this.dirs.set(key, list); }
    }
    this.host.stateChanged([...this.expanded]);
    this.render();
    const at = this.rows.findIndex((r) => r.key === folderKey(segs));
    if (at >= 0) this.select(at);
  }
  collapseAll() {
    if (!this.expanded.size) return;
    this.expanded.clear();
    this.host.stateChanged([]);
    this.render();
  }
}
