// Find in files on the hub: the two dialogs (a folder, the open documents),
// running a search under a progress box, the results panel, opening a
// result, and replace in files with its confirmation and report.
import { readSetting, writeSetting } from './settings.js';
import { tr, trPlural } from './i18n.js';
import { el, showDialog, confirmBox, messageBox, progressBox, errorText } from './kit.js';
import { isNative, invoke } from './native.js';
import { NativeFS } from './fs.js';
import { fileDialog, parsePathText } from './filedialog.js';
import { findInFiles, collectMatchLines, replaceInFiles, replaceMatchesInText } from './findinfiles.js';
import { FindPanel } from './findpanel.js';

const FIF_DEFAULTS = { query: '', replaceText: '', filters: '', folder: '', exclude: 'node_modules;.git', subfolders: true, gitignore: false,
  caseSensitive: false, wholeWord: false, regex: false };
// How long a search runs before its progress box is drawn, in milliseconds.
const FIF_BOX_AFTER = 1000;
const folderText = (drive, segs) => drive + ':\\' + segs.join('\\');
const sameSegs = (a, b) => a.length === b.length && a.every((s, i) => s === b[i]);

export const fifFeature = {
  initFif() {
    this.findPanel = new FindPanel({ height: readSetting('fifHeight', 220), onHeight: (h) => writeSetting('fifHeight', h),
      openRow: (f, m) => this.openResult(f, m), onLeave: () => this.active?.editor.focus() });
    this.fifFs = null;
    this.openDocOfFile = null;
    this.lastFif = null;
    const h = readSetting('fifHistory', []);
    this.fifHistory = Array.isArray(h) ? h.filter((x) => typeof x === 'string').slice(0, 15) : [];
  },
  fifActions() {
    return { 'search.findInFiles': () => this.findInFilesCmd(), 'search.findInOpenDocs': () => this.findInOpenDocsCmd(),
      'search.results': () => this.toggleFindPanel(), 'search.nextResult': () => this.stepResult(1), 'search.prevResult': () => this.stepResult(-1) };
  },
  selectionQuery() {
    const ed = this.active?.editor;
    if (!ed || this.active.viewer || this.active.hex || ed.selectionStart === ed.selectionEnd) return '';
    const s = ed.getValue().slice(Math.min(ed.selectionStart, ed.selectionEnd), Math.max(ed.selectionStart, ed.selectionEnd));
    return s.includes('\n') ? '' : s;
  },
  defaultFifFolder(saved) {
    const a = this.active, ws = this.ws;
    const inWs = ws && a?.drive === ws.drive && Array.isArray(a.path) && a.path.length >= ws.path.length && ws.path.every((s, i) => a.path[i] === s);
    if (inWs) return folderText(ws.drive, ws.path);
    if (a?.drive && Array.isArray(a.path)) return folderText(a.drive, a.path);
    if (ws) return folderText(ws.drive, ws.path);
    return saved;
  },
  async findInFilesCmd() {
    if (!isNative()) return this.toast(tr('Find in files needs the desktop app.'), 'error');
    const stored = readSetting('fif', null);
    const saved = { ...FIF_DEFAULTS, ...(stored && typeof stored === 'object' ? stored : {}) };
    const input = (value, label) => { const e = el('input', { cls: 'input', attrs: { type: 'text', spellcheck: 'false', 'aria-label': label } }); e.value = value ?? ''; return e; };
    const check = (on, label) => { const b = el('input', { cls: 'chk', attrs: { type: 'checkbox' } }); b.checked = !!on; return [b, el('label', { cls: 'row-chk' }, b, ' ' + label)]; };
    const query = input(this.selectionQuery() || saved.query, tr('Find what:'));
    const hist = el('select', { cls: 'input fif-hist', attrs: { 'aria-label': tr('Recent searches'), title: tr('Recent searches') } },
      el('option', { text: tr('Recent searches'), attrs: { value: '' } }), this.fifHistory.map((q) => el('option', { text: q, attrs: { value: q } })));
    hist.addEventListener('change', () => { if (hist.value) query.value = hist.value; hist.value = ''; query.focus(); });
    const replaceText = input(saved.replaceText, tr('Replace with:'));
    const filters = input(saved.filters, tr('Files (e.g. *.ts;*.md):'));
    const folder = input(this.defaultFifFolder(saved.folder), tr('Folder:'));
    const exclude = input(saved.exclude, tr('Leave out (folders or files):'));
    const [sub, subRow] = check(saved.subfolders, tr('Include subfolders'));
    const [mc, mcRow] = check(saved.caseSensitive, tr('Match case'));
    const [ww, wwRow] = check(saved.wholeWord, tr('Whole word'));
    const [rx, rxRow] = check(saved.regex, tr('Regular expression'));
    const [gi, giRow] = check(saved.gitignore, tr('Skip files ignored by .gitignore'));
    const defaultDrive = () => this.active?.drive ?? 'C';
    const browse = el('button', { cls: 'btn', text: tr('Browse...'), attrs: { type: 'button' }, on: { click: async () => {
      const p = parsePathText(folder.value, defaultDrive());
      const start = p ? { drive: p.drive, path: p.name ? [...p.path, p.name] : p.path } : undefined;
      const c = await fileDialog({ folder: true, title: tr('Search in this folder'), start });
      if (c) folder.value = folderText(c.vfs.drive, c.path);
    } } });
    const row = (label, ...fields) => el('div', { cls: 'frow' }, el('label', { cls: 'lbl', text: label }), ...fields);
    const body = el('div', { cls: 'form' }, row(tr('Find what:'), query, hist), row(tr('Replace with:'), replaceText), row(tr('Files (e.g. *.ts;*.md):'), filters),
      row(tr('Folder:'), folder, browse), row(tr('Leave out (folders or files):'), exclude), subRow, mcRow, wwRow, rxRow, giRow);
    const v = await showDialog(tr('Find in files'), body, { cls: 'wide-ish fif-dlg', focus: () => query,
      buttons: [{ label: tr('Find all'), value: 'find', primary: true }, { label: tr('Replace in files'), value: 'replace' }, { label: tr('Cancel'), value: null }] });
    if (!v || !query.value) return;
    const opts = { query: query.value, replaceText: replaceText.value, filters: filters.value.trim(), folder: folder.value.trim(), exclude: exclude.value.trim(),
      subfolders: sub.checked, gitignore: gi.checked, caseSensitive: mc.checked, wholeWord: ww.checked, regex: rx.checked };
    opts.replace = v === 'replace' ? opts.replaceText : null;
    this.fifHistory = [opts.query, ...this.fifHistory.filter((q) => q !== opts.query)].slice(0, 15);
    writeSetting('fifHistory', this.fifHistory);
    const { replace, ...kept } = opts;
    void replace;
    writeSetting('fif', kept);
    let text = opts.folder;
    if (/^[\\/]{2}[^\\/?.]/.test(text)) {
      try {
        const loc = (await invoke('fs_locate', { paths: [text] }))?.[0];
        if (loc) text = folderText(loc.drive, loc.path) + '\\';
      } catch { /* the text is parsed as it is */ }
    }
    const p = parsePathText(text, defaultDrive());
    if (!p) return this.toast(tr('Choose a folder to search in.'), 'error');
    const segs = p.name ? [...p.path, p.name] : [...p.path];
    return this.runFindInFiles(new NativeFS(p.drive), segs, opts, opts.replace);
  },
  async runFindInFiles(fs, segs, opts, replacement) {
    const replacing = replacement !== null && replacement !== undefined;
    // The panel shows the search at once ("searching...", the files as they come); the box comes for a search that lasts.
    const box = progressBox(replacing ? tr('Replace in files') : tr('Find in files'), true, undefined, FIF_BOX_AFTER);
    const where = folderText(fs.drive, segs);
    // Results show in the panel as they are found; rows open from there while the search runs.
    this.fifFs = fs;
    this.openDocOfFile = null;
    // The panel lets go of the last search's rows as this one begins; its record goes with them.
    this.lastFif = null;
    this.findPanel.onPreview = this.findPanel.onReplace = null;
    this.findPanel.begin(opts.query, where, replacing);
    let res;
    try {
      res = await findInFiles(fs, segs, opts, { cancelled: () => box.cancelled, progress: (file, done, total) => box.update({ file, done, total }),
        found: (files) => this.findPanel.add(files) });
    } catch (e) {
      box.close();
      this.findPanel.hide();
      this.toast(errorText(e), 'error');
      return;
    }
    box.close();
    res.limit = fs.findCandidates ? 5000 : 3000;
    this.lastFif = { res, opts, replaceWith: replacing ? replacement : null, where };
    this.findPanel.onPreview = replacing ? () => this.previewFifChanges() : null;
    this.findPanel.onReplace = replacing ? () => this.replaceChecked() : null;
    this.findPanel.finish(res);
    this.findPanel.focus();
    if (replacing && res.matches > 0 && (await this.confirmReplace(res, opts, replacement))) await this.applyReplace(res, opts, replacement, false);
  },
  async findInOpenDocsCmd() {
    const docs = this.docs.filter((d) => !d.viewer && !d.hex && !(d.isClone && this.twinOf(d)));
    if (!docs.length) return this.toast(tr('No documents open.'));
    const stored = readSetting('fifOpenDocs', null);
    const saved = { query: '', caseSensitive: false, wholeWord: false, regex: false, ...(stored && typeof stored === 'object' ? stored : {}) };
    const query = el('input', { cls: 'input', attrs: { type: 'text', spellcheck: 'false', 'aria-label': tr('Find what:') } });
    query.value = this.selectionQuery() || saved.query;
    const box = (on, label) => { const b = el('input', { cls: 'chk', attrs: { type: 'checkbox' } }); b.checked = !!on; return [b, el('label', { cls: 'row-chk' }, b, ' ' + label)]; };
    const [mc, mcRow] = box(saved.caseSensitive, tr('Match case'));
    const [ww, wwRow] = box(saved.wholeWord, tr('Whole word'));
    const [rx, rxRow] = box(saved.regex, tr('Regular expression'));
    const v = await showDialog(tr('Find in open documents'), el('div', { cls: 'form' }, el('div', { cls: 'frow' }, el('label', { cls: 'lbl', text: tr('Find what:') }), query),
      mcRow, wwRow, rxRow), { cls: 'fif-dlg', focus: () => query, buttons: [{ label: tr('Find all'), value: 'find', primary: true }, { label: tr('Cancel'), value: null }] });
    if (!v || !query.value) return;
    const opts = { query: query.value, caseSensitive: mc.checked, wholeWord: ww.checked, regex: rx.checked };
    writeSetting('fifOpenDocs', opts);
    const files = [];
    const of = new Map();
    for (const d of docs) {
      const { lines, count } = collectMatchLines(d.editor.getValue(), opts);
      if (!count) continue;
      const f = { path: d.path ? [...d.path] : [], name: d.name, lines, count };
      files.push(f);
      of.set(f, d);
    }
    const res = { files, matches: files.reduce((s, f) => s + f.count, 0), skippedBinary: 0, skippedLarge: 0, unreadable: 0, truncated: false, cancelled: false, scanned: docs.length };
    this.openDocOfFile = of;
    this.fifFs = null;
    this.findPanel.clearActions();
    this.findPanel.show(res, opts.query, tr('open documents'), false);
    this.findPanel.focus();
  },
  async confirmReplace(res, opts, replacement) {
    const open = res.files.filter((f) => this.docForFile(this.fifFs?.drive, f)).length;
    const lines = [tr('Replace {n} matches of "{q}" with "{r}" in {f} files?', { n: res.matches, q: opts.query, r: replacement, f: res.files.length }),
      open ? trPlural('{n} of them is open in a tab: it is changed there and left unsaved, so you can check it and undo.',
        '{n} of them are open in tabs: they are changed there and left unsaved, so you can check them and undo.', open)
        : tr('The files are changed on disk; this cannot be undone.')];
    return confirmBox(tr('Replace in files'), lines, tr('Replace'), true);
  },
  async replaceChecked() {
    const last = this.lastFif;
    const res = this.findPanel.checkedResult();
    if (!last || !res || !res.matches) return this.toast(tr('No matches checked.'));
    if (!(await this.confirmReplace(res, last.opts, last.replaceWith))) return;
    await this.applyReplace(res, last.opts, last.replaceWith, true);
  },
  async applyReplace(res, opts, replacement, picking) {
    const fs = this.fifFs;
    if (!fs) return;
    const box = progressBox(tr('Replace in files'), true);
    const io = {
      read: (segs) => fs.readBytes(segs),
      write: async (segs, bytes) => {
        await this.keepFromDisk(fs, segs, 'replace');
        await fs.write(segs, new Blob([bytes]));
      },
    };
    const pickedOf = picking ? (f) => new Set(f.lines.map((l) => l.line + ':' + l.col)) : null;
    let report;
    try {
      report = await replaceInFiles(io, res.files, opts, replacement, (f) => this.docForFile(fs.drive, f),
        { cancelled: () => box.cancelled, progress: (file, done, total) => box.update({ file, done, total }) }, pickedOf);
    } finally {
      box.close();
    }
    await this.checkDiskChanges?.();
    this.lastFif = null;
    this.findPanel.clearActions();
    this.findPanel.hide();
    const lines = [report.notReached
      ? tr('Stopped: {n} replacements in {f} files; {left} of the {total} files were not looked at.', { n: report.replaced, f: report.files, left: report.notReached, total: res.files.length })
      : tr('{n} replacements in {f} files.', { n: report.replaced, f: report.files })];
    if (report.inTabs) lines.push(trPlural('{n} file was changed in its tab and is not saved yet.', '{n} files were changed in their tabs and are not saved yet.', report.inTabs));
    for (const s of report.skipped) {
      const t = { encoding: tr('"{name}" was left unchanged: its encoding cannot store the new text.', { name: s.name }),
        roundtrip: tr('"{name}" was left unchanged: it mixes line endings (or has bytes Penwick would rewrite), so writing it back would change other lines too. Open it and use Replace all there.', { name: s.name }),
        changed: tr('"{name}" was left unchanged: it no longer holds the matches that were checked. Search again.', { name: s.name }) }[s.reason];
      lines.push(t ?? tr('"{name}" was left unchanged: {msg}', { name: s.name, msg: s.reason }));
    }
    if (report.skipped.length) await messageBox(tr('Replace in files'), lines);
    else this.toast(lines.join(' '));
  },
  previewFifChanges() {
    const last = this.lastFif;
    const res = this.findPanel.checkedResult();
    if (!last || !res || !res.matches) return this.toast(tr('No matches checked.'));
    const body = el('div', { cls: 'fif-prev' });
    let shown = 0, more = 0;
    for (const f of res.files) {
      body.append(el('div', { cls: 'fif-prev-file' }, el('span', { cls: 'fif-prev-path', text: [...f.path, f.name].join('\\') }), ' (' + f.lines.length + ')'));
      for (const m of f.lines) {
        if (shown >= 400) { more++; continue; }
        shown++;
        const after = replaceMatchesInText(m.text, last.opts, last.replaceWith, null).text;
        body.append(el('div', { cls: 'fif-prev-row' }, el('span', { cls: 'fif-prev-ln', text: String(m.line) }), el('span', { cls: 'fif-prev-before', text: m.text }),
          el('span', { cls: 'fif-prev-arrow', text: '→' }), el('span', { cls: 'fif-prev-after', text: after })));
      }
    }
    if (more) body.append(el('div', { cls: 'muted fif-prev-more', text: tr('... and {n} more changes', { n: more }) }));
    if (last.opts.regex) body.append(el('div', { cls: 'muted', text: tr('A regular expression is applied one line at a time here, so a pattern that spans lines can look different.') }));
    return messageBox(tr('Preview changes'), body);
  },
  docForFile(drive, f) {
    if (this.openDocOfFile) return this.openDocOfFile.get(f) ?? null;
    return this.docs.find((d) => d.drive === drive && d.name === f.name && Array.isArray(d.path) && sameSegs(d.path, f.path) && !d.viewer && !d.hex && !d.temp) ?? null;
  },
  async openResult(f, m) {
    let doc;
    if (this.openDocOfFile) {
      doc = this.openDocOfFile.get(f);
      if (!doc || !this.docs.includes(doc)) return;
      this.activate(doc);
    } else {
      if (!this.fifFs) return;
      doc = this.docForFile(this.fifFs.drive, f);
      if (!doc) {
        await this.openNativeFile(this.fifFs, f.path, f.name);
        doc = this.docForFile(this.fifFs.drive, f);
        if (!doc) return;
      } else this.activate(doc);
    }
    const ed = doc.editor;
    ed.gotoLine(m.line, m.col + 1);
    const at = ed.selectionStart;
    ed.setSelection(at, at + m.len);
  },
  async stepResult(dir) {
    if (!this.findPanel.step(dir)) return this.toast(tr('No find in files results yet (Ctrl+Shift+F).'));
    this.findPanel.el.hidden = false;
    await this.findPanel.open(this.findPanel.cur);
  },
  toggleFindPanel() {
    if (this.findPanel.isOpen()) { this.findPanel.hide(); this.focusDoc(this.active); return; }
    if (this.fifFs || this.openDocOfFile) { this.findPanel.el.hidden = false; this.findPanel.focus(); return; }
    this.toast(tr('No find in files results yet (Ctrl+Shift+F).'));
  },
};
