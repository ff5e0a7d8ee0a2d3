// The least text editor that honours the editor interface the hub uses: a
// plain text area with a line-number gutter. Richer engines replace it
// behind the same members.
import { el } from './kit.js';

export class TextEditor {
  constructor(prefs = {}) {
    this.ta = el('textarea', { cls: 'ed-ta', attrs: { spellcheck: 'false', autocapitalize: 'off', autocomplete: 'off', wrap: 'off' } });
    this.gutter = el('div', { cls: 'ed-gutter', attrs: { 'aria-hidden': 'true' } });
    this.el = el('div', { cls: 'ed' }, this.gutter, this.ta);
    this.onChange = null;
    this.onCursor = null;
    this.marks = [];
    this.lineBase = 1;
    this.insertSpaces = false;
    this.tabWidth = 4;
    this.lineCount = 0;
    this.setFontSize(prefs.fontSize ?? 15);
    this.setTabWidth(prefs.tabWidth ?? 4);
    this.setInsertSpaces(!!prefs.insertSpaces);
    this.setWordWrap(!!prefs.wordWrap);
    this.setLineNumbers(prefs.lineNumbers ?? true);
    this.setShowWhitespace(!!prefs.showWhitespace);
    this.setAutocomplete(prefs.autocomplete ?? true);
    // Editors linked to this one show the same text; each change is copied to them.
    this.linked = new Set([this]);
    this.ta.addEventListener('input', () => { this.renderGutter(); this.changed(); this.onCursor?.(); });
    const cursor = () => this.onCursor?.();
    this.ta.addEventListener('keyup', cursor);
    this.ta.addEventListener('mouseup', cursor);
    this.ta.addEventListener('select', cursor);
    this.ta.addEventListener('scroll', () => { this.gutter.scrollTop = this.ta.scrollTop; });
    this.ta.addEventListener('keydown', (e) => {
      if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey || this.ta.readOnly) return;
      e.preventDefault();
      this.insert(this.insertSpaces ? ' '.repeat(this.tabWidth) : '\t');
    });
    this.renderGutter();
  }
  getValue() { return this.ta.value; }
  setValue(text) { this.ta.value = text; this.renderGutter(); this.changed(); }
  changed() {
    for (const other of this.linked) if (other !== this) other.receive(this.ta.value);
    this.onChange?.();
  }
  receive(text) {
    if (this.ta.value === text) return;
    const a = this.ta.selectionStart, b = this.ta.selectionEnd;
    this.ta.value = text;
    this.ta.setSelectionRange(Math.min(a, text.length), Math.min(b, text.length));
    this.renderGutter();
    this.onChange?.();
  }
  docLength() { return this.ta.value.length; }
  replaceAll(text) {
    const old = this.ta.value;
    if (old === text) return;
    let a = 0;
    while (a < old.length && a < text.length && old[a] === text[a]) a++;
    let b = 0;
    while (b < old.length - a && b < text.length - a && old[old.length - 1 - b] === text[text.length - 1 - b]) b++;
    const caret = this.ta.selectionStart;
    this.ta.setRangeText(text.slice(a, text.length - b), a, old.length - b, 'preserve');
    const c = Math.min(caret, text.length);
    this.ta.setSelectionRange(c, c);
    this.renderGutter();
    this.changed();
  }
  edit(from, to, text) {
    this.ta.setRangeText(text, from, to, 'end');
    this.renderGutter();
    this.changed();
  }
  insert(text) {
    // execCommand keeps the text area's own undo history; fall back when it is refused.
    this.ta.focus();
    let ok = false;
    try { ok = document.execCommand('insertText', false, text); } catch { ok = false; }
    if (!ok) this.edit(this.ta.selectionStart, this.ta.selectionEnd, text);
  }
  get selectionStart() { return this.ta.selectionStart; }
  get selectionEnd() { return this.ta.selectionEnd; }
  status() {
    const v = this.ta.value, pos = this.ta.selectionStart;
    let line = 1, lineStart = 0;
    for (let i = v.indexOf('\n'); i >= 0 && i < pos; i = v.indexOf('\n', i + 1)) { line++; lineStart = i + 1; }
    return { line, col: pos - lineStart + 1, totalLines: this.countLines(), length: v.length, large: false };
  }
  countLines() {
    const v = this.ta.value;
    let n = 1;
    for (let i = v.indexOf('\n'); i >= 0; i = v.indexOf('\n', i + 1)) n++;
    return n;
  }
  setSelection(from, to = from) {
    const n = this.ta.value.length;
    const a = Math.max(0, Math.min(n, from)), b = Math.max(0, Math.min(n, to));
    this.ta.focus();
    this.ta.setSelectionRange(Math.min(a, b), Math.max(a, b), b < a ? 'backward' : 'forward');
    this.scrollToCaret();
    this.onCursor?.();
  }
  scrollToCaret() {
    const line = this.ta.value.slice(0, this.ta.selectionStart).split('\n').length - 1;
    const lh = parseFloat(getComputedStyle(this.ta).lineHeight) || this.fontSize * 1.5;
    const y = line * lh;
    if (y < this.ta.scrollTop || y > this.ta.scrollTop + this.ta.clientHeight - lh) this.ta.scrollTop = Math.max(0, y - this.ta.clientHeight / 2);
  }
  selectAll() { this.ta.focus(); this.ta.select(); this.onCursor?.(); }
  focus() { this.ta.focus({ preventScroll: true }); }
  dispose() {
    for (const other of this.linked) if (other !== this) other.linked.delete(this);
    this.linked = new Set([this]);
    this.el.remove();
    this.onChange = null;
    this.onCursor = null;
  }
  gotoLine(line, col = 1) {
    const lines = this.ta.value.split('\n');
    const l = Math.max(1, Math.min(lines.length, Math.trunc(line) || 1));
    let off = 0;
    for (let i = 0; i < l - 1; i++) off += lines[i].length + 1;
    off += Math.max(0, Math.min(lines[l - 1].length, (Math.trunc(col) || 1) - 1));
    this.setSelection(off);
  }
  posAtCoords() { return null; }
  setReadOnly(flag) { this.ta.readOnly = !!flag; }
  isReadOnly() { return this.ta.readOnly; }
  setLineNumberBase(n) { this.lineBase = n; this.lineCount = -1; this.renderGutter(); }
  setWordWrap(flag) { this.ta.setAttribute('wrap', flag ? 'soft' : 'off'); this.el.classList.toggle('wrap', !!flag); }
  setLineNumbers(flag) { this.gutter.hidden = !flag; }
  setShowWhitespace(flag) { this.el.classList.toggle('show-ws', !!flag); }
  setAutocomplete() { /* the text area offers no completion */ }
  setInsertSpaces(flag) { this.insertSpaces = !!flag; }
  setFontSize(px) { this.fontSize = px; this.el.style.fontSize = px + 'px'; }
  setTabWidth(n) { this.tabWidth = n; this.ta.style.tabSize = String(n); }
  bookmarks() { return [...this.marks]; }
  setBookmarks(lines) { this.marks = [...new Set(lines)].filter((n) => Number.isInteger(n) && n >= 0).sort((a, b) => a - b); }
  /** Makes `other` show and edit this editor's text; false for itself or another kind of editor. */
  link(other) {
    if (!(other instanceof TextEditor) || other === this || this.linked.has(other)) return false;
    const group = new Set([...this.linked, ...other.linked]);
    for (const e of group) e.linked = group;
    other.receive(this.ta.value);
    return true;
  }
  undo() { this.ta.focus(); try { document.execCommand('undo'); } catch { /* not offered */ } }
  redo() { this.ta.focus(); try { document.execCommand('redo'); } catch { /* not offered */ } }
  renderGutter() {
    const n = this.countLines();
    if (n === this.lineCount) return;
    this.lineCount = n;
    const out = [];
    for (let i = 0; i < n; i++) out.push(this.lineBase === 0 ? '' : String(i + this.lineBase));
    this.gutter.textContent = out.join('\n');
  }
}
