// The classic editing engine ("classic"): a text area whose own text is
// invisible, laid exactly over a copy of the text coloured by the page's
// tokenizers, with a line-number gutter, a current-line band and a layer of
// marks for search matches and matching brackets. Editing, selection, the
// caret, scrolling and undo are the text area's own.
import {
  CLASSIC_LARGE, clampTabWidth, countLines, visualColumn, lineHeightFor, tabInsertText, leadingIndent, indentLinesEdit, toggleCommentEdit,
  duplicateLineEdit, deleteLineEdit, convertIndentText, minimalChange, placeSelection, clampRange, lineStartAt, lineEndAt,
} from './lineedits.js';
import { NONE, TOKEN_TYPES, tokenizeLineInto } from './tokenizers.js';
import { LineTokenCache } from './tokencache.js';

const PAD_TOP = 6, PAD_LEFT = 14;

const escapeHtml = (s) => s.replace(/[&<>]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : '&gt;'));

/** A stretch of a line's text as HTML, with spaces and tabs drawn when whitespace is shown. */
function stretchHtml(text, startCol, ws, tabWidth) {
  if (!ws) return { html: escapeHtml(text), col: startCol + text.length };
  let out = '', col = startCol;
  for (const ch of text) {
    if (ch === ' ') { out += '·'; col++; } else if (ch === '\t') {
      const n = tabWidth - (col % tabWidth);
      out += '→' + ' '.repeat(n - 1);
      col += n;
    } else { out += escapeHtml(ch); col++; }
  }
  return { html: out, col };
}

/** One line as coloured HTML from its flat token triples (start, end, type index): a span of class "tok-<type>" per token, everything escaped. */
function lineHtml(line, flat, showWhitespace, tw) {
  if (!flat.length && !showWhitespace) return escapeHtml(line);
  let html = '', at = 0, col = 0;
  for (let i = 0; i < flat.length; i += 3) {
    const start = flat[i], end = flat[i + 1];
    if (start > at) { const r = stretchHtml(line.slice(at, start), col, showWhitespace, tw); html += r.html; col = r.col; }
    const r = stretchHtml(line.slice(start, end), col, showWhitespace, tw);
    html += '<span class="tok-' + TOKEN_TYPES[flat[i + 2]] + '">' + r.html + '</span>';
    col = r.col;
    at = end;
  }
  if (at < line.length) html += stretchHtml(line.slice(at), col, showWhitespace, tw).html;
  if (showWhitespace) html += '<span class="tok-eol">¶</span>';
  return html;
}

/** The coloured copy of a text, one HTML line per text line. */
export function colouredLines(lang, text, showWhitespace, tabWidth) {
  const tw = clampTabWidth(tabWidth);
  let st = NONE;
  return text.split('\n').map((line) => {
    const flat = [];
    st = tokenizeLineInto(lang, line, st, flat);
    return lineHtml(line, flat, showWhitespace, tw);
  });
}

/** Newlines in text[from, to). */
function newlinesIn(text, from, to) {
  let n = 0;
  for (let i = text.indexOf('\n', from); i >= 0 && i < to; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

const PAIRS = { '(': ')', '[': ']', '{': '}' };
const CLOSE_OF = { ')': '(', ']': '[', '}': '{' };

/** The offsets of a matching bracket pair at or just before a position, or null. */
export function matchBracketAt(text, pos) {
  for (const at of [pos, pos - 1]) {
    const ch = text[at];
    if (PAIRS[ch]) {
      const close = PAIRS[ch];
      let depth = 0;
      for (let i = at; i < text.length; i++) {
        if (text[i] === ch) depth++;
        else if (text[i] === close && --depth === 0) return [at, i];
      }
      return null;
    }
    if (CLOSE_OF[ch]) {
      const open = CLOSE_OF[ch];
      let depth = 0;
      for (let i = at; i >= 0; i--) {
        if (text[i] === ch) depth++;
        else if (text[i] === open && --depth === 0) return [i, at];
      }
      return null;
    }
  }
  return null;
}

const isLarge = (text) => text.length > CLASSIC_LARGE.length || countLines(text) > CLASSIC_LARGE.lines;

export class ClassicEditor {
  constructor(options = {}) {
    this.onChange = null;
    this.onCursor = null;
    this.onScroll = null;
    this.lineCommentMarker = '';
    this.fontSize = options.fontSize ?? 15;
    this.tabWidth = clampTabWidth(options.tabWidth ?? 4);
    this.insertSpaces = !!options.insertSpaces;
    this.wordWrap = !!options.wordWrap;
    this.lineNumbers = options.lineNumbers ?? true;
    this.showWhitespace = !!options.showWhitespace;
    this.language = 'plaintext';
    this.charW = 8.8;
    this.lineH = 23;
    this.lastSearchLen = 0;
    this.marks = [];
    this.dirty = true;
    this.renderQueued = false;
    this.large = false;
    this.lineCount = 1;
    this.lines = null;
    this.tokens = null;
    this.shownText = null;
    // The current lines as the token cache reads a document.
    const ed = this;
    this.doc = { get lines() { return ed.lines.length; }, line: (n) => ({ text: ed.lines[n - 1] }) };
    this.scrollListeners = new Set();
    const mk = (tag, cls, attrs = {}) => {
      const e = document.createElement(tag);
      e.className = cls;
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
      return e;
    };
    this.el = mk('div', 'ed', { role: 'presentation' });
    this.gutter = mk('div', 'ed-gutter', { 'aria-hidden': 'true' });
    this.gutterInner = mk('div', 'ed-gutter-inner');
    this.gutter.append(this.gutterInner);
    this.hl = mk('pre', 'ed-hl', { 'aria-hidden': 'true' });
    this.curLine = mk('div', 'ed-curline');
    this.overlays = mk('div', 'ed-overlays');
    this.ta = mk('textarea', 'ed-ta', { spellcheck: 'false', autocapitalize: 'off', autocorrect: 'off', autocomplete: 'off', wrap: 'off' });
    this.body = mk('div', 'ed-body');
    this.body.append(this.hl, this.curLine, this.overlays, this.ta);
    this.el.append(this.gutter, this.body);
    this.measure();
    this.applyOptions();
    this.ta.addEventListener('input', () => { this.dirty = true; this.scheduleRender(); this.cursorUpdate(); this.onChange?.(); });
    this.ta.addEventListener('keyup', () => this.cursorUpdate());
    this.ta.addEventListener('click', () => this.cursorUpdate());
    this.ta.addEventListener('scroll', () => { this.sync(); this.onScroll?.(); for (const fn of this.scrollListeners) fn(); });
    this.ta.addEventListener('keydown', (e) => this.keyDown(e));
  }

  // --- metrics, options, rebuild -------------------------------------------------

  measure() {
    let family = '';
    try { family = getComputedStyle(this.el).getPropertyValue('--font-mono'); } catch { family = ''; }
    const names = String(family).split(',').map((s) => s.trim().replace(/^(['"])(.*)\1$/, '$2')).filter(Boolean);
    const font = names.length ? names.map((n) => (/\s/.test(n) ? `"${n}"` : n)).join(', ') : 'monospace';
    try {
      const ctx = document.createElement('canvas').getContext('2d');
      if (ctx) {
        ctx.font = `${this.fontSize}px ${font}`;
        const w = ctx.measureText('M').width;
        if (w > 0) this.charW = w;
      }
    } catch { /* the last width stays */ }
    this.lineH = lineHeightFor(this.fontSize);
    const s = this.el.style;
    s.setProperty('--ed-font-size', this.fontSize + 'px');
    s.setProperty('--ed-line-height', this.lineH + 'px');
    s.setProperty('--ed-tab-size', String(this.tabWidth));
    s.fontSize = this.fontSize + 'px';
    s.lineHeight = this.lineH + 'px';
  }
  applyOptions() {
    this.el.classList.toggle('ed-wrap', this.wordWrap);
    this.el.classList.toggle('ed-no-lineno', !this.lineNumbers);
    this.ta.setAttribute('wrap', this.wordWrap ? 'soft' : 'off');
    this.dirty = true;
    this.scheduleRender();
  }
  scheduleRender() {
    if (this.renderQueued) return;
    this.renderQueued = true;
    const run = () => { this.renderQueued = false; this.render(); };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run); else setTimeout(run, 0);
  }
  /** Rebuilds the coloured copy and the gutter when the text or the options changed. */
  render() {
    if (!this.dirty) return;
    this.dirty = false;
    const text = this.ta.value;
    this.lineCount = countLines(text);
    this.large = text.length > CLASSIC_LARGE.length || this.lineCount > CLASSIC_LARGE.lines;
    this.el.classList.toggle('ed-large', this.large);
    // The coloured copy keeps a per-line token cache: a change re-tokenizes
    // from its first line until the line states agree again, and only the
    // painted lines are made into HTML, so a key costs about the same in a
    // long document as in a short one.
    if (this.large) {
      this.lines = null;
      this.tokens = null;
    } else {
      const lines = text.split('\n');
      const old = this.shownText;
      if (this.tokens && this.tokens.lang === this.language && old !== null && this.lines) {
        const n = Math.min(old.length, text.length);
        let p = 0;
        while (p < n && old.charCodeAt(p) === text.charCodeAt(p)) p++;
        let q = 0;
        while (q < n - p && old.charCodeAt(old.length - 1 - q) === text.charCodeAt(text.length - 1 - q)) q++;
        if (p < old.length || p < text.length) {
          const firstOld = newlinesIn(text, 0, p);
          const lastNew = firstOld + newlinesIn(text, p, text.length - q);
          const view = Math.floor(this.ta.scrollTop / this.lineH) + Math.ceil((this.ta.clientHeight || 800) / this.lineH);
          this.lines = lines;
          this.tokens.repair(this.doc, firstOld, lastNew, lines.length - (newlinesIn(old, 0, old.length) + 1), Math.max(lastNew, view) + 200);
        }
      } else {
        this.tokens = new LineTokenCache(this.language);
      }
      this.lines = lines;
    }
    this.shownText = this.large ? null : text;
    this.painted = null;
    this.gutter.hidden = !(this.lineNumbers && !this.wordWrap);
    this.gutterRows = null;
    this.sync();
    this.placeBand();
    this.placeBrackets();
  }
  /**
   * Puts the coloured lines into the copy: all of them while wrapping, else
   * the lines around the view (the copy is offset to their place), so long
   * documents cost no layout of lines nobody sees.
   */
  paint() {
    const lines = this.lines;
    if (!lines) { if (this.painted !== 'none') { this.hl.replaceChildren(); this.hl.style.paddingTop = ''; this.painted = 'none'; } return; }
    let first = 0, last = lines.length;
    if (!this.wordWrap) {
      const top = Math.floor(this.ta.scrollTop / this.lineH);
      const rows = Math.ceil((this.ta.clientHeight || 800) / this.lineH);
      if (this.painted && typeof this.painted === 'object' && top - 20 >= this.painted.first && top + rows + 20 <= this.painted.last) return;
      first = Math.max(0, top - 150);
      last = Math.min(lines.length, top + rows + 150);
    } else if (this.painted === 'all') return;
    this.tokens.ensure(this.doc, last - 1);
    const tw = clampTabWidth(this.tabWidth), html = new Array(last - first);
    for (let i = first; i < last; i++) html[i - first] = lineHtml(lines[i], this.tokens.tokensOf(this.doc, i), this.showWhitespace, tw);
    this.hl.innerHTML = html.join('\n');
    this.hl.style.paddingTop = first ? (PAD_TOP + first * this.lineH) + 'px' : '';
    this.painted = this.wordWrap ? 'all' : { first, last };
  }
  /** The gutter shows the rows of the visible lines only; its inner block is as tall as every row together. */
  renderGutter() {
    if (this.gutter.hidden) return;
    const first = Math.max(0, Math.floor(this.ta.scrollTop / this.lineH) - 2);
    const count = Math.ceil((this.ta.clientHeight || 800) / this.lineH) + 5;
    const last = Math.min(this.lineCount, first + count);
    const key = first + ':' + last + ':' + this.lineCount;
    if (this.gutterRows === key) return;
    this.gutterRows = key;
    const digits = String(this.lineCount).length;
    this.gutterInner.style.minWidth = `calc(${digits}ch + 16px)`;
    this.gutterInner.style.height = (PAD_TOP + this.lineCount * this.lineH + (this.ta.clientHeight || 0)) + 'px';
    this.gutterInner.style.paddingTop = (PAD_TOP + first * this.lineH) + 'px';
    const rows = [];
    for (let n = first; n < last; n++) {
      const r = document.createElement('div');
      r.className = 'ed-ln';
      r.textContent = String(n + 1);
      rows.push(r);
    }
    this.gutterInner.replaceChildren(...rows);
  }
  sync() {
    // While wrapping, the copy wraps at the text area's width without its scroll bar.
    this.hl.style.width = this.wordWrap ? this.ta.clientWidth + 'px' : '';
    this.paint();
    this.hl.style.transform = `translate(${-this.ta.scrollLeft}px, ${-this.ta.scrollTop}px)`;
    this.renderGutter();
    this.gutter.scrollTop = this.ta.scrollTop;
    this.placeMarks();
    this.placeBand();
  }

  // --- cursor, band, marks ---------------------------------------------------------

  cursorUpdate() {
    const st = this.status();
    this.placeBand(st);
    this.placeBrackets();
    this.onCursor?.(st);
  }
  placeBand(st = this.status()) {
    const b = this.curLine;
    b.hidden = this.wordWrap;
    b.style.top = (PAD_TOP + (st.line - 1) * this.lineH - this.ta.scrollTop) + 'px';
    b.style.height = this.lineH + 'px';
  }
  addMark(offset, length, cls) {
    const { line, col } = this.lineColOf(offset);
    const e = document.createElement('div');
    e.className = 'ed-mark ' + cls;
    this.overlays.append(e);
    const m = { el: e, line, col, len: Math.max(1, length), cls };
    this.marks.push(m);
    return m;
  }
  removeMarks(pred) {
    this.marks = this.marks.filter((m) => { if (!pred(m)) return true; m.el.remove(); return false; });
  }
  placeMarks() {
    const top = this.ta.scrollTop, left = this.ta.scrollLeft, h = this.ta.clientHeight;
    for (const m of this.marks) {
      const y = PAD_TOP + m.line * this.lineH - top;
      const s = m.el.style;
      s.display = y < -this.lineH || y > h + this.lineH ? 'none' : '';
      s.top = y + 'px';
      s.left = (PAD_LEFT + m.col * this.charW - left) + 'px';
      s.width = m.len * this.charW + 'px';
      s.height = this.lineH + 'px';
    }
  }
  placeBrackets() {
    this.removeMarks((m) => m.cls === 'ed-bracket');
    if (this.wordWrap || this.large) return;
    const pair = matchBracketAt(this.ta.value, this.ta.selectionStart);
    if (!pair) return;
    this.addMark(pair[0], 1, 'ed-bracket');
    this.addMark(pair[1], 1, 'ed-bracket');
    this.placeMarks();
  }

  // --- text and selection ---------------------------------------------------------

  getValue() { return this.ta.value; }
  setValue(text) {
    this.ta.value = String(text ?? '');
    this.dirty = true;
    this.scheduleRender();
    this.ta.setSelectionRange(0, 0);
    this.ta.scrollTop = 0;
    this.ta.scrollLeft = 0;
    this.cursorUpdate();
    this.sync();
  }
  get selectionStart() { return this.ta.selectionStart; }
  get selectionEnd() { return this.ta.selectionEnd; }
  clamp(n) { return Math.max(0, Math.min(this.ta.value.length, Math.trunc(Number(n)) || 0)); }
  setSelection(from, to = from) {
    const a = this.clamp(from), b = this.clamp(to);
    this.ta.focus({ preventScroll: true });
    this.ta.setSelectionRange(Math.min(a, b), Math.max(a, b), b < a ? 'backward' : 'forward');
    this.cursorUpdate();
  }
  selectAll() { this.ta.focus(); this.ta.select(); this.cursorUpdate(); }
  selectLine() {
    const v = this.ta.value, a = this.ta.selectionStart, b = this.ta.selectionEnd;
    const from = lineStartAt(v, a);
    const e = v.indexOf('\n', Math.max(a, b - 1));
    this.setSelection(from, e < 0 ? v.length : e + 1);
  }
  selectNextOccurrence() { return false; }
  selectAllOccurrences() { return false; }
  lineColOf(offset) {
    const before = this.ta.value.slice(0, this.clamp(offset));
    return { line: countLines(before) - 1, col: visualColumn(before.slice(before.lastIndexOf('\n') + 1), this.tabWidth) };
  }
  status() {
    const v = this.ta.value;
    const { line, col } = this.lineColOf(this.ta.selectionStart);
    const lines = this.dirty ? countLines(v) : this.lineCount;
    const large = this.dirty ? v.length > CLASSIC_LARGE.length || lines > CLASSIC_LARGE.lines : this.large;
    return { line: line + 1, col: col + 1, totalLines: lines, length: v.length, large };
  }
  gotoLine(line, col = 1) {
    const v = this.ta.value;
    const total = countLines(v);
    const l = Math.max(1, Math.min(total, Math.trunc(Number(line)) || 1));
    let start = 0;
    for (let i = 1; i < l; i++) start = v.indexOf('\n', start) + 1;
    const len = lineEndAt(v, start) - start;
    const off = start + Math.max(0, Math.min((Math.trunc(Number(col)) || 1) - 1, len));
    this.setSelection(off);
    this.ta.scrollTop = Math.max(0, (l - 1) * this.lineH - this.ta.clientHeight / 2);
    this.sync();
  }
  gotoOffset(offset) { this.setSelection(this.clamp(offset)); }
  focus() { this.ta.focus({ preventScroll: true }); }

  // --- editing ------------------------------------------------------------------------

  edit(from, to, text, placement = 'end') {
    const insert = String(text ?? '');
    const v = this.ta.value;
    const [f, t] = clampRange(from, to, v.length);
    const [anchor, head] = placeSelection(placement, f, insert.length, v.length - (t - f) + insert.length);
    if (!(t - f === insert.length && v.slice(f, t) === insert)) {
      if (document.activeElement !== this.ta) this.ta.focus({ preventScroll: true });
      this.ta.setSelectionRange(f, t);
      let ok = false;
      try { ok = insert === '' ? document.execCommand('delete', false) : document.execCommand('insertText', false, insert); } catch { ok = false; }
      if (!ok || this.ta.value.slice(f, f + insert.length) !== insert || this.ta.value.length !== v.length - (t - f) + insert.length) {
        // The text area refused the editing command: replace directly (this step cannot be undone).
        this.ta.value = v.slice(0, f) + insert + v.slice(t);
        this.dirty = true;
        this.render();
        this.onChange?.();
      }
    }
    this.ta.setSelectionRange(Math.min(anchor, head), Math.max(anchor, head), head < anchor ? 'backward' : 'forward');
    this.cursorUpdate();
  }
  insertText(text) { this.edit(this.ta.selectionStart, this.ta.selectionEnd, text, 'end'); }
  replaceRange(from, to, text) { this.edit(from, to, text, 'end'); }
  replaceAll(text) {
    const next = String(text ?? '');
    const old = this.ta.value;
    if (old === next) return;
    const ch = minimalChange(old, next);
    const top = this.ta.scrollTop, left = this.ta.scrollLeft;
    const caret = Math.min(this.ta.selectionStart, next.length);
    this.edit(ch.from, ch.to, ch.text, [caret, caret]);
    this.ta.scrollTop = top;
    this.ta.scrollLeft = left;
    this.sync();
  }
  /** Undo and redo give false when the text area's history changed nothing. */
  undo() { return this.history('undo'); }
  redo() { return this.history('redo'); }
  history(kind) {
    const before = this.ta.value;
    this.ta.focus();
    try { document.execCommand(kind); } catch { /* not offered */ }
    return this.ta.value !== before;
  }
  applyLineEdit(r) { if (r) this.edit(r.from, r.to, r.text, r.select); }
  indentSelection() { this.applyLineEdit(indentLinesEdit(this.ta.value, this.ta.selectionStart, this.ta.selectionEnd, 1, this.insertSpaces, this.tabWidth)); }
  outdentSelection() { this.applyLineEdit(indentLinesEdit(this.ta.value, this.ta.selectionStart, this.ta.selectionEnd, -1, this.insertSpaces, this.tabWidth)); }
  toggleLineComment(marker) { if (marker) this.applyLineEdit(toggleCommentEdit(this.ta.value, this.ta.selectionStart, this.ta.selectionEnd, marker)); }
  duplicateLine() { this.applyLineEdit(duplicateLineEdit(this.ta.value, this.ta.selectionStart)); }
  deleteLine() { this.applyLineEdit(deleteLineEdit(this.ta.value, this.ta.selectionStart)); }
  convertIndent(toTabs) { this.replaceAll(convertIndentText(this.ta.value, !!toTabs, this.tabWidth)); }

  keyDown(e) {
    if ((e.key === '/' || e.code === 'Slash') && (e.ctrlKey || e.metaKey)) {
      if (this.lineCommentMarker) { e.preventDefault(); this.toggleLineComment(this.lineCommentMarker); }
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const ta = this.ta, v = ta.value;
    const a = ta.selectionStart, b = ta.selectionEnd;
    if (e.key === 'Home' || e.key === 'End') {
      e.preventDefault();
      const home = e.key === 'Home';
      // The caret's line, not the text: Ctrl+Home and Ctrl+End (the text area's own keys) go to the text's ends.
      if (!e.shiftKey) {
        const caret = ta.selectionDirection === 'backward' ? a : b;
        const p = home ? lineStartAt(v, caret) : lineEndAt(v, caret);
        ta.setSelectionRange(p, p);
      } else {
        const backward = ta.selectionDirection === 'backward';
        const moving = backward ? a : b, fixed = backward ? b : a;
        const to = home ? lineStartAt(v, moving) : lineEndAt(v, moving);
        ta.setSelectionRange(Math.min(fixed, to), Math.max(fixed, to), to < fixed ? 'backward' : 'forward');
      }
      ta.scrollLeft = 0;
      this.cursorUpdate();
      this.sync();
      return;
    }
    if (e.key === 'Tab') {
      e.preventDefault();
      if (ta.readOnly) return;
      if (a !== b) { if (e.shiftKey) this.outdentSelection(); else this.indentSelection(); } else if (e.shiftKey) this.outdentSelection();
      else this.edit(a, b, tabInsertText(v, a, this.insertSpaces, this.tabWidth));
      return;
    }
    if (e.key === 'Enter' && !e.shiftKey && a === b && !ta.readOnly) {
      const lead = leadingIndent(v, a);
      if (lead) { e.preventDefault(); this.edit(a, b, '\n' + lead); }
    }
  }

  // --- presentation -----------------------------------------------------------------

  setFontSize(px) {
    const n = Number(px);
    if (!Number.isFinite(n) || n <= 0) return;
    this.fontSize = n;
    this.measure();
    this.dirty = true;
    this.scheduleRender();
  }
  setTabWidth(n) {
    this.tabWidth = clampTabWidth(n);
    this.el.style.setProperty('--ed-tab-size', String(this.tabWidth));
    this.dirty = true;
    this.scheduleRender();
  }
  setInsertSpaces(flag) { this.insertSpaces = !!flag; }
  setWordWrap(flag) { this.wordWrap = !!flag; this.applyOptions(); }
  setLineNumbers(flag) { this.lineNumbers = !!flag; this.applyOptions(); }
  setShowWhitespace(flag) { this.showWhitespace = !!flag; this.dirty = true; this.scheduleRender(); }
  setLanguage(id) { this.language = String(id ?? 'plaintext'); this.dirty = true; this.scheduleRender(); }
  getLanguage() { return this.language; }
  setReadOnly(flag) { this.ta.readOnly = !!flag; }
  isReadOnly() { return this.ta.readOnly; }
  setAutocomplete() { /* the classic engine has no completion */ }
  setLspSource() { /* no completion */ }
  setLineMarks() { /* no compare colouring */ }
  setLineNumberBase() { /* numbers always start at 1 */ }
  unlink() { /* never linked */ }

  // --- scrolling and search -------------------------------------------------------

  topLine() { return Math.floor(this.ta.scrollTop / this.lineH); }
  scrollToLine(n) { this.ta.scrollTop = Math.max(0, Math.trunc(Number(n)) || 0) * this.lineH; this.sync(); }
  visibleLines() { return Math.max(1, Math.floor(this.ta.clientHeight / this.lineH)); }
  addScrollListener(fn) {
    this.scrollListeners.add(fn);
    return () => this.scrollListeners.delete(fn);
  }
  setSearchLen(n) { this.lastSearchLen = Math.max(0, Math.trunc(Number(n)) || 0); }
  setSearchMatches(offsets, current = 0, lengths) {
    this.clearSearchMarks();
    const list = offsets ?? [];
    if (!list.length) return;
    const lenAt = (i) => (lengths && lengths[i] !== undefined ? lengths[i] : this.lastSearchLen);
    const large = this.dirty ? isLarge(this.ta.value) : this.large;
    if (this.wordWrap || large) {
      const i = list[current] !== undefined ? current : 0;
      this.setSelection(list[i], list[i] + lenAt(i));
      return;
    }
    // Line and column of ascending offsets in one walk over the text.
    const v = this.ta.value;
    let line = 0, lineStart = 0;
    list.forEach((raw, i) => {
      const off = this.clamp(raw);
      if (off < lineStart) { line = countLines(v.slice(0, off)) - 1; lineStart = lineStartAt(v, off); }
      for (let nl = v.indexOf('\n', lineStart); nl >= 0 && nl < off; nl = v.indexOf('\n', lineStart)) { line++; lineStart = nl + 1; }
      const e = document.createElement('div');
      const cls = i === current ? 'ed-search cur' : 'ed-search';
      e.className = 'ed-mark ' + cls;
      this.overlays.append(e);
      this.marks.push({ el: e, line, col: visualColumn(v.slice(lineStart, off), this.tabWidth), len: Math.max(1, lenAt(i)), cls });
    });
    const cur = list[current] !== undefined ? current : 0;
    const curLine = this.lineColOf(list[cur]).line;
    this.ta.scrollTop = Math.max(0, curLine * this.lineH - this.ta.clientHeight / 2);
    this.sync();
  }
  clearSearchMarks() { this.removeMarks((m) => m.cls.startsWith('ed-search')); }
  link() { return false; }
  fold() { return false; }
  dispose() {
    this.scrollListeners.clear();
    this.el.remove();
  }
}
