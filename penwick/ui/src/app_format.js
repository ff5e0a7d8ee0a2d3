// Format code, Minify and Unminify of the active document on the hub. Each
// replaces the whole text with one edit, so one Undo restores it.
import { tr } from './i18n.js';
import { progressBox } from './kit.js';
import { languageById } from './languages.js';
import { onDemand } from './ondemand.js';

const loadFormatter = onDemand('codeformat', () => import('./codeformat.js'));

// Texts from this length on are formatted in slices under a progress box.
const ASYNC_FROM = 50_000;

export const formatFeature = {
  formatActions() {
    const A = this;
    return { 'edit.format': () => A.formatActive(), 'edit.minify': () => A.minifyActive(), 'edit.unminify': () => A.unminifyActive() };
  },
  async formatActive() {
    const d = this.active;
    if (!d) return;
    const lang = d.language;
    const { canFormat, formatText, formatTextAsync, indentWidth, FormatTooLarge } = await loadFormatter();
    if (!this.docs.includes(d)) return;
    if (!canFormat(lang)) {
      if (this.lspOn && this.serverFor?.(lang) && (await this.lspFormat?.(d))) return;
      this.toast(tr('Code format is not available for {lang} files.', { lang: languageById(lang).name }));
      return;
    }
    const ed = d.editor;
    if (ed.isReadOnly()) { this.toast(tr('This tab is read-only.')); return; }
    const text = ed.getValue();
    const width = indentWidth(d.ec?.tabWidth ?? this.tabWidth);
    let out;
    try {
      if (text.length < ASYNC_FROM) out = formatText(text, lang, width);
      else {
        const box = progressBox(tr('Formatting code'));
        try {
          await new Promise((r) => setTimeout(r, 30));
          out = await formatTextAsync(text, lang, width, (done, total) => {
            if (box.cancelled) return false;
            box.update({ file: tr('Formatting code…'), done, total, lines: true });
            return true;
          });
        } finally {
          box.close();
        }
      }
    } catch (e) {
      if (!(e instanceof FormatTooLarge)) throw e;
      this.toast(tr('Format code stopped: the code is nested so deeply that its indentation alone would make the text too big. The text is unchanged.'), 'error');
      return;
    }
    if (out === null) { this.toast(tr('Formatting cancelled.')); return; }
    if (!this.docs.includes(d)) return;
    if (out === text) { this.toast(tr('Code is already formatted.')); return; }
    ed.replaceAll(out);
    this.toast(tr('Code formatted. Press Undo to revert.'));
  },
  /** The active document's editor for a rewrite, or null; a viewer tab says it is read-only. */
  rewriteTarget() {
    const d = this.active;
    if (!d) return null;
    if (d.viewer || d.hex || d.editor.isReadOnly()) { this.toast(tr('This tab is read-only.')); return null; }
    return d;
  },
  async minifyActive() {
    const d = this.rewriteTarget();
    if (!d) return;
    const { minifyText, minifyRefuses, UnclosedString } = await loadFormatter();
    if (!this.docs.includes(d)) return;
    if (minifyRefuses(d.language)) {
      this.toast(tr('Minify is not available for {lang} files: their line breaks carry meaning.', { lang: languageById(d.language).name }));
      return;
    }
    const text = d.editor.getValue();
    let out;
    try {
      out = minifyText(text, d.language);
    } catch (e) {
      if (!(e instanceof UnclosedString)) throw e;
      this.toast(tr('Minify stopped: a string on line {line} is not closed on its line, so the code cannot be read safely. The text is unchanged.', { line: e.line }), 'error');
      return;
    }
    if (out === text) { this.toast(tr('Nothing to minify.')); return; }
    d.editor.replaceAll(out);
    this.toast(tr('Minified. Press Undo to revert.'));
  },
  async unminifyActive() {
    const d = this.rewriteTarget();
    if (!d) return;
    const { unminifyText, indentWidth, FormatTooLarge } = await loadFormatter();
    if (!this.docs.includes(d)) return;
    const text = d.editor.getValue();
    let out;
    try {
      out = unminifyText(text, d.language, indentWidth(d.ec?.tabWidth ?? this.tabWidth));
    } catch (e) {
      if (!(e instanceof FormatTooLarge)) throw e;
      this.toast(tr('Unminify stopped: the code is nested so deeply that its indentation alone would make the text too big. The text is unchanged.'), 'error');
      return;
    }
    if (out === text) { this.toast(tr('Nothing to unminify.')); return; }
    d.editor.replaceAll(out);
    this.toast(tr('Unminified. Press Undo to revert.'));
  },
};
