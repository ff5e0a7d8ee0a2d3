// Printing and HTML export of a document on the hub: the options from the
// editor's settings, the print through the desktop shell (or the browser's
// own print) and the export through the file dialog (or a download).
import { tr } from './i18n.js';
import { errorText } from './kit.js';
import { isNative, invoke } from './native.js';
import { fileDialog } from './filedialog.js';
import { onDemand } from './ondemand.js';

const loadPrint = onDemand('printexport', () => import('./printexport.js'));

/** The export file name of a document: its name without the last extension, then ".html". */
export function exportName(name) {
  const n = name || 'untitled';
  const dot = n.lastIndexOf('.');
  return (dot >= 0 ? n.slice(0, dot) : n) + '.html';
}

export const printFeature = {
  printActions() {
    const A = this;
    return { 'file.print': () => A.printActive(), 'file.exportHtml': () => A.exportHtml() };
  },
  async htmlOptions(doc, forPrint) {
    const m = await loadPrint();
    const base = { title: doc.name, language: doc.language, lineNumbers: !!this.lineNumbers, tabSize: this.tabWidth };
    if (forPrint) return { ...base, colors: m.PRINT_COLORS, fg: '#1f2328', bg: '#ffffff', dim: '#8c959f' };
    return { ...base, ...m.colorsFromCss() };
  },
  /** Prints a document, the active one unless another is named (a file of the command line). */
  async printActive(doc = this.active) {
    if (!doc || !this.docs.includes(doc)) return;
    if (doc.viewer || doc.hex) return this.toast(tr('This view cannot be printed: open the file in the editor.'), 'error');
    try {
      const m = await loadPrint();
      const print = isNative() ? () => invoke('print_page') : () => window.print();
      await m.printHtml(doc.editor.getValue(), await this.htmlOptions(doc, true), window, print);
    } catch (e) {
      this.toast(errorText(e), 'error');
    }
  },
  async exportHtml() {
    const doc = this.active;
    if (!doc) return;
    if (doc.viewer || doc.hex) return this.toast(tr('This view cannot be exported: open the file in the editor.'), 'error');
    try {
      const m = await loadPrint();
      const html = m.toHtml(doc.editor.getValue(), await this.htmlOptions(doc, false));
      // A new document's name is only what its tab shows until it is saved somewhere.
      const unnamed = !(doc.vfs && doc.path) && doc.name === tr('Untitled');
      const name = exportName(unnamed ? '' : doc.name);
      if (!isNative()) return this.download(new Blob([html], { type: 'text/html' }), name);
      const c = await fileDialog({ title: tr('Export as HTML...'), save: true, defaultName: name,
        start: doc.vfs && doc.path ? { drive: doc.drive, path: doc.path } : undefined });
      if (!c || (await this.mayReplace(c)) === false) return;
      const bytes = new TextEncoder().encode(html);
      await c.vfs.write([...c.path, c.name], new File([bytes], c.name, { lastModified: Date.now() }));
      this.toast(tr('Exported to {name}.', { name: c.name }));
    } catch (e) {
      if (e?.name !== 'CancelError') this.toast(errorText(e), 'error');
    }
  },
};
