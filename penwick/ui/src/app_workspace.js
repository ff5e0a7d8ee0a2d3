// The workspace on the hub: one folder opened as a project, shown as a tree
// in a resizable sidebar, indexed for "Go to anything", named in the status
// bar and opened again at the next start.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { el, errorText } from './kit.js';
import { isNative, nativeInfo } from './native.js';
import { NativeFS } from './fs.js';
import { fileDialog } from './filedialog.js';
import { readWorkspace, indexWorkspace, systemPath, workspaceKey, workspacePathText, clampWsWidth, WS_DEFAULT_WIDTH } from './workspace.js';
import { onDemand } from './ondemand.js';
import { detectLanguage } from './languages.js';

const loadWorkspacePanel = onDemand('workspacepanel', () => import('./workspacepanel.js'));

export { readWorkspace };

export const workspaceFeature = {
  initWorkspace() {
    this.ws = null;
    this.wsIndex = [];
    this.wsPaneOn = readSetting('workspacePane', true) !== false;
    const w = Number(readSetting('wsWidth', WS_DEFAULT_WIDTH));
    this.wsWidth = Math.max(160, Math.min(600, Number.isFinite(w) ? w : WS_DEFAULT_WIDTH));
    // The folder tree's code and panel come with the first workspace opened.
    this.wsPanel = null;
  },
  async workspacePanel() {
    const { WorkspacePanel } = await loadWorkspacePanel();
    if (this.wsPanel) return this.wsPanel;
    this.wsPanel = new WorkspacePanel({
      openFile: (segs) => this.openFromTree(segs),
      stateChanged: (keys) => this.saveWsTree(keys),
      copyPath: (drive, segs) => { const text = systemPath(drive, segs, nativeInfo()); return this.copyText?.(text, text); },
      filesChanged: () => this.buildWsIndex(),
      openDocsInside: (segs) => this.openDocsInside(segs),
      renamed: (from, to) => this.followRename(from, to),
      deleted: (segs) => this.followDelete(segs),
      toast: (text, kind) => this.toast(text, kind),
    }, () => this.closeWorkspace(), (drive) => new NativeFS(drive));
    this.mainRow?.querySelector('.side-col')?.prepend(this.wsPanel.el);
    return this.wsPanel;
  },
  workspaceActions() {
    const A = this;
    return { 'workspace.open': () => A.openWorkspaceCmd(), 'workspace.close': () => A.closeWorkspaceCmd(), 'workspace.refresh': () => A.refreshWorkspace(),
      'workspace.toggle': () => A.toggleWorkspacePane() };
  },
  /** The side column's workspace panel and the grip beside it, put into the main row by the layout. */
  placeWorkspace(mainRow) {
    this.mainRow = mainRow;
    const side = mainRow.querySelector('.side-col');
    side.classList.add('side');
    if (this.wsPanel) side.prepend(this.wsPanel.el);
    this.wsGrip = el('div', { cls: 'ws-grip', attrs: { role: 'separator', 'aria-orientation': 'vertical', title: tr('Drag to resize'), hidden: true } });
    side.after(this.wsGrip);
  },
  async openWorkspaceCmd() {
    if (!isNative()) return this.toast(tr('A workspace needs the desktop app.'), 'error');
    // From the open workspace, else where the other file dialogs start: the active file's folder or home.
    const start = this.ws ? { drive: this.ws.drive, path: this.ws.path } : this.dialogStart();
    const c = await fileDialog({ folder: true, title: tr('Open a folder as a workspace'), start });
    if (!c) return;
    const name = c.path.length ? c.path[c.path.length - 1] : c.vfs.drive + ':';
    await this.setWorkspace({ drive: c.vfs.drive, path: [...c.path], name });
  },
  async setWorkspace(ws, announce = true) {
    if (ws) await this.workspacePanel();
    this.ws = ws ?? null;
    writeSetting('workspace', this.ws);
    this.wsIndex = [];
    this.applyWsWidth();
    this.applyWsPane(this.wsPaneOn);
    await this.wsPanel?.setWorkspace(this.ws);
    if (!this.ws) { this.statusWs.hidden = true; return; }
    this.statusWs.textContent = '⌗ ' + this.ws.name;
    this.statusWs.title = tr('Workspace: {path}', { path: workspacePathText(this.ws) }) + ' — ' + tr('click to show or hide the sidebar');
    this.statusWs.hidden = false;
    if (announce) this.toast(tr('Workspace: {name}', { name: this.ws.name }));
    this.buildWsIndex();
  },
  /** Rebuilds the file index; a result that arrives after the workspace changed is dropped. */
  async buildWsIndex() {
    if (!this.ws) return;
    const key = workspaceKey(this.ws);
    let files = [];
    try { files = await indexWorkspace(new NativeFS(this.ws.drive), this.ws.path); } catch { files = []; }
    if (workspaceKey(this.ws) === key) this.wsIndex = files;
  },
  saveWsTree(keys) {
    if (!this.ws) return;
    this.ws.expanded = [...keys];
    writeSetting('workspace', this.ws);
  },
  async closeWorkspace() {
    if (!this.ws) return;
    const name = this.ws.name;
    await this.setWorkspace(null, false);
    this.toast(tr('Workspace closed: {name}', { name }));
  },
  closeWorkspaceCmd() {
    if (!this.ws) return this.toast(tr('No folder is open. Files > Open folder... starts a workspace.'));
    return this.closeWorkspace();
  },
  refreshWorkspace() {
    if (!this.ws) return this.toast(tr('No folder is open. Files > Open folder... starts a workspace.'));
    return this.wsPanel.refresh();
  },
  toggleWorkspacePane() {
    if (!this.ws) return this.toast(tr('No folder is open. Files > Open folder... starts a workspace.'));
    this.wsPaneOn = !this.wsPaneOn;
    writeSetting('workspacePane', this.wsPaneOn);
    this.applyWsPane(this.wsPaneOn);
    if (this.wsPaneOn) this.wsPanel.focus();
  },
  /** Shows the panel while a workspace is open and the sidebar is on; the side column while it or the outline shows. */
  applyWsPane(on) {
    const side = this.mainRow?.querySelector('.side-col');
    if (!side) return;
    const shown = !!this.ws && !!on;
    const held = !!this.wsPanel?.el.contains(document.activeElement);
    if (this.wsPanel) this.wsPanel.el.hidden = !shown;
    // A hidden tree would keep the keyboard and take the next letters nowhere: they go to the text.
    if (held && !shown) this.active?.editor.focus();
    const outline = !!this.outlineOn;
    side.hidden = !shown && !outline;
    this.mainRow.classList.toggle('has-ws', !side.hidden);
    if (this.wsGrip) this.wsGrip.hidden = side.hidden;
    if (!side.hidden) {
      this.applyWsWidth();
      if (outline) this.refreshOutlineNow?.();
    }
  },
  applyWsWidth(store = false) {
    this.wsWidth = clampWsWidth(this.wsWidth, globalThis.innerWidth);
    this.mainRow?.style.setProperty('--ws-w', this.wsWidth + 'px');
    if (store) writeSetting('wsWidth', this.wsWidth);
  },
  setupWorkspaceGrip() {
    const g = this.wsGrip;
    if (!g) return;
    let start = null;
    g.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      try { g.setPointerCapture(e.pointerId); } catch { /* the drag still works */ }
      start = { x: e.clientX, w: this.wsWidth };
      g.classList.add('dragging');
    });
    g.addEventListener('pointermove', (e) => {
      if (!start) return;
      this.wsWidth = start.w + e.clientX - start.x;
      this.applyWsWidth();
    });
    const end = () => {
      if (!start) return;
      start = null;
      g.classList.remove('dragging');
      writeSetting('wsWidth', this.wsWidth);
    };
    g.addEventListener('pointerup', end);
    g.addEventListener('pointercancel', end);
    g.addEventListener('dblclick', () => { this.wsWidth = WS_DEFAULT_WIDTH; this.applyWsWidth(true); });
    this.listenOn(window, 'resize', () => this.onWindowResize());
  },
  onWindowResize() { this.applyWsWidth(); },
  /** Open documents on the workspace's drive whose file is the given entry or lies below it. */
  docsInside(segs) {
    if (!this.ws) return [];
    return this.docs.filter((d) => {
      if (d.drive !== this.ws.drive || !Array.isArray(d.path) || !d.name) return false;
      const full = [...d.path, d.name];
      return full.length >= segs.length && segs.every((s, i) => full[i] === s);
    });
  },
  openDocsInside(segs) { return this.docsInside(segs).length; },
  /**
   * A file or folder renamed in the tree takes its open tabs along: they name and save the new
   * file, not the old one, which the disk watch would else have them write back.
   */
  followRename(from, to) {
    const moved = this.docsInside(from).filter((d) => !d.viewer && !d.hex);
    for (const d of moved) {
      const full = [...to, ...[...d.path, d.name].slice(from.length)];
      const renamed = full.at(-1) !== d.name;
      d.path = full.slice(0, -1);
      d.name = full.at(-1);
      if (renamed && !d.manualLanguage) {
        d.language = detectLanguage(d.name, d.editor.getValue()).id;
        this.applyDocLanguage(d);
      } else this.syncLspSource(d);
      this.updateTab(d);
    }
    if (!moved.length) return;
    this.updateTitle();
    this.renderTabs();
  },
  /**
   * The open tabs of a file or folder deleted in the tree lose their file at once, as a deleted file's
   * tabs do when the disk check finds it gone: their text is now the only copy, so it is kept as unsaved
   * and backed up with the session. The watch need not see it (a folder's own removal names none of
   * its files); the delete question has told the user, so no message follows.
   */
  followDelete(segs) {
    const gone = this.docsInside(segs);
    for (const d of gone) {
      if (d.viewer || d.hex) d.missing = true;
      else this.markMissing(d, false);
    }
    if (!gone.length) return;
    this.updateTitle();
    this.saveSessionNow?.();
  },
  async openFromTree(segs) {
    if (!this.ws || !segs.length) return;
    const d = await this.openNativeFile(new NativeFS(this.ws.drive), segs.slice(0, -1), segs[segs.length - 1]);
    await this.wsPanel.revealFile(segs);
    // The file already shown takes the keys too, as one just opened does.
    if (d && d === this.active && !d.editor?.el.contains(document.activeElement)) this.focusDoc(d);
  },
  async reopenWorkspace() {
    this.applyWsWidth();
    if (readSetting('workspaceReopen', true)) {
      const ws = readWorkspace(readSetting('workspace', null));
      if (ws) {
        try { await this.setWorkspace(ws, false); } catch { /* the workspace stays closed */ }
      }
    }
    this.statusWs.addEventListener('click', () => this.toggleWorkspacePane());
    this.setupWorkspaceGrip();
  },
  async workspaceFromPath(drive, segs) {
    const ws = { drive, path: [...segs], name: segs.length ? segs[segs.length - 1] : drive + ':' };
    // Already the workspace (each load of the page reads the same command line): its open folders stay open.
    const same = this.ws && workspaceKey(this.ws) === workspaceKey(ws);
    if (same && Array.isArray(this.ws.expanded)) ws.expanded = [...this.ws.expanded];
    try {
      await this.setWorkspace(ws, !same);
      return true;
    } catch (e) {
      this.toast(errorText(e), 'error');
      return false;
    }
  },
};
