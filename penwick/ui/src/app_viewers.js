// The viewers on the hub: the huge-file viewer and the hex viewer as
// read-only tabs over ranged reads, their command filters and status line,
// and the table view of the active document.
import { tr } from './i18n.js';
import { errorText } from './kit.js';
import { isNative } from './native.js';
import { fileDialog } from './filedialog.js';
import { detectLanguage } from './languages.js';
import { docLengthOf } from './app_status.js';
import { onDemand } from './ondemand.js';
import { editsText } from './commands.js';

const loadHuge = onDemand('hugeview', () => import('./hugeview.js'));
const loadHex = onDemand('hexview', () => import('./hexview.js'));
const loadTable = onDemand('csvview', () => import('./csvview.js'));

const sameFile = (d, drive, path, name) => d.drive === drive && d.name === name && Array.isArray(d.path) && d.path.join('/') === path.join('/');

/** The file as a viewer reads it: ranged reads and a size asked again on demand (0 once the file is gone). */
export function bigFileSource(vfs, segs, size) {
  const src = {
    size,
    // Nothing to read once the size is 0: a file gone reads as an empty one, not as a failure.
    read: (offset, length) => (src.size === 0 ? Promise.resolve(new Uint8Array(0)) : vfs.readRange(segs, offset, length)),
    async refreshSize() {
      let st = null;
      try { st = await vfs.stat(segs); } catch { st = null; }
      src.size = st && !st.isDir ? st.size : 0;
      return src.size;
    },
  };
  return src;
}

/** Longer documents are refused by the table view (counted in UTF-16 code units). */
export const TABLE_TEXT_LIMIT = 24_000_000;

// Beside the commands that edit the text: those that write its file or show it as an editable text.
const WRITES = new Set(['file.save', 'file.saveAs', 'file.history', 'view.cloneOther', 'view.mdPreview']);
/** Whether a command would change the text (or its file), which the read-only viewers refuse; a viewer has no edits to undo. */
export const changesText = (id) => (editsText(id) && id !== 'edit.undo' && id !== 'edit.redo') || WRITES.has(id) || /^(enc|eol|compare)\./.test(id);

export const viewersFeature = {
  viewerActions() {
    const A = this;
    return {
      'file.openViewer': () => A.openViewerDialog(), 'file.viewHex': () => A.viewHexDialog(), 'view.table': () => A.tableView(),
    };
  },

  /** Handles or refuses a command while the active tab is a huge-file viewer; false lets it run. */
  viewerCommand(id, viewer) {
    if (id === 'search.find' || id === 'search.replace') { viewer.focusFind(); return true; }
    if (id === 'search.next' || id === 'search.prev') { viewer.guard(() => viewer.find(id === 'search.next' ? 1 : -1)); return true; }
    if (id === 'search.gotoLine') { viewer.focusLine(); return true; }
    if (changesText(id)) { this.toast(tr('This tab is the read-only huge-file viewer: open the file in the editor to change it.')); return true; }
    return false;
  },
  /** Whether the active tab's viewer handled or refused the command, by its id or by a button that stands for it. */
  viewerRefuses(id) {
    const a = this.active;
    return !!(a?.viewer && this.viewerCommand(id, a.viewer)) || !!(a?.hex && this.hexCommand(id, a.hex));
  },
  hexCommand(id, viewer) {
    if (id === 'search.gotoLine') { viewer.focusOffset(); return true; }
    // Ctrl+C copies the bytes selected in the dump, as its Copy hex button does; the tab's
    // hidden editor has nothing to copy.
    if (id === 'edit.copy') {
      if (viewer.sel) viewer.guard(() => viewer.copy('hex'));
      else this.toast(tr('Nothing is selected.'));
      return true;
    }
    if (id.startsWith('search.') || changesText(id)) { this.toast(tr('This tab is the read-only hex viewer: open the file in the editor to change it.')); return true; }
    return false;
  },

  async openViewerDialog() {
    if (!isNative()) return this.toast(tr('The huge-file viewer needs the desktop app.'), 'error');
    const c = await fileDialog({ title: tr('Open in the huge-file viewer'), start: this.dialogStart() });
    if (c) await this.openViewer(c.vfs, c.path, c.name);
  },
  async viewHexDialog() {
    const a = this.active;
    if (a?.vfs && a.path && a.drive) return this.openHex(a.vfs, a.path, a.name);
    if (!isNative()) return this.toast(tr('The hex viewer needs the desktop app.'), 'error');
    const c = await fileDialog({ title: tr('View as hex...'), start: this.dialogStart() });
    if (c) await this.openHex(c.vfs, c.path, c.name);
  },

  /** Opens a file in a huge-file viewer tab; answers the tab's document, or nothing when it did not open. */
  async openViewer(vfs, folder, name) {
    const open = this.docs.find((d) => d.viewer && sameFile(d, vfs.drive, folder, name));
    if (open) { this.activate(open); return open; }
    let st = null;
    try { st = await vfs.stat([...folder, name]); } catch { st = null; }
    if (!st || st.isDir) { this.toast(tr('Cannot open "{name}".', { name }), 'error'); return undefined; }
    try {
      const doc = await this.viewerDoc(vfs, folder, name, st);
      this.docs.push(doc);
      doc.pane = this.focusPane;
      this.activate(doc);
      this.addRecent({ drive: vfs.drive, path: [...folder], name });
      return doc;
    } catch (e) {
      if (e?.name !== 'CancelError') this.toast(errorText(e), 'error');
      return undefined;
    }
  },
  /** A viewer tab's document over an opened viewer, not yet among the tabs (a session restore adds it itself). */
  async viewerDoc(vfs, folder, name, st) {
    const editor = this.makeEditor('cm6');
    editor.setReadOnly(true);
    let viewer;
    try {
      const { HugeViewer } = await loadHuge();
      const doc = { id: this.seq++, name, drive: vfs.drive, path: [...folder], vfs, mtime: st.mtime ?? 0, language: detectLanguage(name, '').id,
        manualLanguage: false, dirty: false, editor, pinned: false };
      viewer = new HugeViewer(bigFileSource(vfs, [...folder, name], st.size ?? 0), editor, {
        toast: (text, kind) => this.toast(text, kind),
        onStatus: () => { if (this.active === doc) this.updateStatus(editor.status()); },
      });
      doc.viewer = viewer;
      await viewer.open();
      doc.encoding = viewer.encoding === 'windows-1252' ? 'latin1' : viewer.encoding === 'utf-8' && viewer.bom ? 'utf-8-bom' : viewer.encoding;
      doc.bom = viewer.bom > 0;
      doc.eol = viewer.page.text.slice(0, 65536).includes('\r\n') ? '\r\n' : '\n';
      this.applyDocLanguage(doc);
      this.markSaved(doc, viewer.page.text);
      return doc;
    } catch (e) {
      viewer?.close();
      editor.dispose();
      throw e;
    }
  },

  async openHex(vfs, folder, name) {
    const open = this.docs.find((d) => d.hex && sameFile(d, vfs.drive, folder, name));
    if (open) { this.activate(open); return open; }
    const segs = [...folder, name];
    let st = null;
    try { st = await vfs.stat(segs); } catch { st = null; }
    if (!st || st.isDir) { this.toast(tr('Cannot open "{name}".', { name }), 'error'); return undefined; }
    let viewer, editor;
    try {
      const { HexViewer } = await loadHex();
      editor = this.makeEditor('cm6');
      editor.setReadOnly(true);
      const doc = { id: this.seq++, name, drive: vfs.drive, path: [...folder], vfs, mtime: st.mtime ?? 0, encoding: 'utf-8', bom: false, eol: '\n',
        language: detectLanguage(name, '').id, manualLanguage: false, dirty: false, editor, pinned: false };
      viewer = new HexViewer(bigFileSource(vfs, segs, st.size ?? 0), {
        toast: (text, kind) => this.toast(text, kind),
        onStatus: () => { if (this.active === doc) this.updateStatus(editor.status()); },
        copy: (text, what) => this.copyText(text, what),
      });
      doc.hex = viewer;
      viewer.el.style.setProperty('--ed-font-size', this.fontSize + 'px');
      await viewer.open();
      this.markSaved(doc, '');
      this.docs.push(doc);
      doc.pane = this.focusPane;
      this.activate(doc);
      this.addRecent({ drive: vfs.drive, path: [...folder], name });
      return doc;
    } catch (e) {
      viewer?.close();
      editor?.dispose();
      if (e?.name !== 'CancelError') this.toast(errorText(e), 'error');
      return undefined;
    }
  },

  /** The status fields of a viewer tab; false for an editor tab. */
  viewerStatus(d, st) {
    if (d.viewer) return { pos: d.viewer.lineLabel(st), len: d.viewer.sizeLabel(), mode: tr('read-only viewer') };
    if (d.hex) return { pos: d.hex.hexStatus(), len: d.hex.sizeLabel(), mode: tr('hex viewer') };
    return false;
  },

  async tableView() {
    const d = this.active;
    if (!d || d.viewer || d.hex) return;
    if (d.editor.isReadOnly?.()) return this.toast(tr('That side is a read-only copy.'));
    if (docLengthOf(d.editor) > TABLE_TEXT_LIMIT) return this.toast(tr('This file is too big for the table view: open it in the huge-file viewer instead.'), 'error');
    const m = await loadTable();
    await m.openTableView({ text: d.editor.getValue(), name: d.name, copy: (text) => this.copyText(text, tr('the table')) }, m.delimiterFromName(d.name));
  },
};
