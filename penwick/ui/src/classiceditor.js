// The classic editing engine ("classic"): a text area whose own text is
// invisible, laid exactly over a copy of the text coloured by the page's
// tokenizers, with a line-number gutter, a current-line band and a layer of
// marks for search matches and matching brackets. The document is kept here
// as its lines; the text area holds the whole of a short or wrapped text, and
// of a longer one only a window of lines around the view, placed in a
// scroller whose spacer is as tall as the whole text (a text area lays out
// all of its text on every edit). Typing, the caret and selecting inside the
// window are the text area's own; selections reaching past the window, the
// clipboard for them, the page keys, the text's ends and undo are the engine's.
import {
  CLASSIC_LARGE, clampTabWidth, visualColumn, wholeCharOffset, lineHeightFor, tabInsertText, leadingIndent, indentLinesEdit, toggleCommentEdit,
  duplicateLineEdit, deleteLineEdit, convertIndentText, minimalChange, placeSelection, clampRange, wordDeleteColumn,
} from './lineedits.js';
import { NONE, TOKEN_TYPES, tokenizeLineInto, colouredPart } from './tokenizers.js';
import { LineTokenCache } from './tokencache.js';

// The most matches marked each with an element of its own.
const SEARCH_MARKS_AT_MOST = 2000;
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
    st = tokenizeLineInto(lang, colouredPart(line), st, flat);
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

const isLargeSize = (length, lines) => length > CLASSIC_LARGE.length || lines > CLASSIC_LARGE.lines;
// Texts up to these sizes sit in the text area whole; longer ones only as a
// window of lines around the view, since a text area lays out all of its text
// again on every edit.
const WHOLE_LINES = 600, WHOLE_CHARS = 64 * 1024;
// Lines kept in the window above and below the view (at least two views).
const MARGIN_LINES = 100;
const UNDO_STEPS = 1000;
// Lines of the coloured copy painted above and below the view.
const PAINT_MARGIN = 60;
// Typing within this of the last typed change joins its undo step.
const JOIN_MS = 1000;
const lf = (s) => s.replace(/\r\n?/g, '\n');
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'AltGraph', 'OS']);

/** Joins a typed change into the last one when it continues it; answers whether it did. */
function joinStep(last, s) {
  const P = last.from, I = last.inserted;
  if (s.from >= P && s.from + s.removed.length <= P + I.length) {
    last.inserted = I.slice(0, s.from - P) + s.inserted + I.slice(s.from - P + s.removed.length);
    return true;
  }
  if (s.inserted === '' && I === '' && s.from + s.removed.length === P) { last.from = s.from; last.removed = s.removed + last.removed; return true; }
  if (s.inserted === '' && I === '' && s.from === P) { last.removed += s.removed; return true; }
  return false;
}

export class ClassicEditor {
  constructor(options = {}) {
    this.onChange = null;
    // As the other engine's: hears each change before it is shown, and what it answers joins its undo step.
    this.onEdits = null;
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
    this.repaint = true;
    this.large = false;
    this.shownLines = 1;
    this.tokens = null;
    // The document: its lines and length. The text area holds lines [w0, w1),
    // which start at offset winStart; `sel` is the selection in text offsets
    // while it reaches past the window (a, h: where the text area shows its ends).
    this.lines = [''];
    this.length = 0;
    this.w0 = 0;
    this.w1 = 1;
    this.winStart = 0;
    this.winText = '';
    this.winValid = true;
    this.pre = '';
    this.post = '';
    this.textCache = '';
    this.starts = null;
    this.sel = null;
    this.undoStack = [];
    this.redoStack = [];
    this.selBefore = null;
    this.inputComposing = false;
    this.composing = false;
    this.pointerDown = false;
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
    this.sc = mk('div', 'ed-scroll');
    this.spacer = mk('div', 'ed-spacer');
    this.sc.append(this.spacer, this.ta);
    this.body = mk('div', 'ed-body');
    this.body.append(this.hl, this.curLine, this.overlays, this.sc);
    this.el.append(this.gutter, this.body);
    this.measure();
    this.applyOptions();
    const ta = this.ta;
    ta.addEventListener('beforeinput', (e) => this.beforeInput(e));
    ta.addEventListener('input', () => this.onInput());
    ta.addEventListener('keyup', () => this.cursorUpdate());
    ta.addEventListener('click', () => this.cursorUpdate());
    ta.addEventListener('keydown', (e) => this.keyDown(e));
    ta.addEventListener('copy', (e) => this.clip(e, false));
    ta.addEventListener('cut', (e) => this.clip(e, true));
    ta.addEventListener('paste', (e) => this.paste(e));
    ta.addEventListener('compositionstart', () => { this.composing = true; });
    ta.addEventListener('compositionend', () => { this.composing = false; });
    ta.addEventListener('mousedown', () => {
      this.pointerDown = true;
      document.addEventListener('mouseup', () => { this.pointerDown = false; this.sync(); }, { once: true, capture: true });
    });
    // The text area is as large as its text and never scrolls by itself; the scroller does.
    ta.addEventListener('scroll', () => { if (ta.scrollTop || ta.scrollLeft) { ta.scrollTop = 0; ta.scrollLeft = 0; } });
    this.sc.addEventListener('scroll', () => { this.sync(); this.onScroll?.(); for (const fn of this.scrollListeners) fn(); });
    // A scroller that changes size (the search bar opening, the window made smaller) sizes the text area anew:
    // left as it was, it would overflow and bring scroll bars with nothing to scroll.
    if (typeof ResizeObserver === 'function') {
      this.resizeWatch = new ResizeObserver(() => { if (this.lines && this.el.isConnected) this.layoutTa(); });
      this.resizeWatch.observe(this.sc);
    }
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
    if (this.lines) this.layoutTa();
  }
  applyOptions() {
    this.el.classList.toggle('ed-wrap', this.wordWrap);
    this.el.classList.toggle('ed-no-lineno', !this.lineNumbers);
    this.repaint = true;
    this.ta.setAttribute('wrap', this.wordWrap ? 'soft' : 'off');
    if (this.lines) this.keepWindow(true);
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
    this.shownLines = this.lines.length;
    this.large = isLargeSize(this.length, this.shownLines);
    this.el.classList.toggle('ed-large', this.large);
    // The coloured copy keeps a per-line token cache, repaired at each change
    // from its first line until the line states agree again, and only the
    // painted lines are made into HTML, so a key costs about the same in a
    // long document as in a short one.
    if (this.large) this.tokens = null;
    else if (!this.tokens || this.tokens.lang !== this.language) this.tokens = new LineTokenCache(this.language);
    // A change repaints the copy itself when it reaches the painted lines; options and a new text repaint all.
    if (this.repaint) { this.painted = null; this.gutterRows = null; this.repaint = false; }
    this.gutter.hidden = !(this.lineNumbers && !this.wordWrap);
    this.layoutTa();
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
    const lines = this.tokens ? this.lines : null;
    if (!lines) { if (this.painted !== 'none') { this.hl.replaceChildren(); this.hl.style.paddingTop = ''; this.painted = 'none'; this.hlNodes = null; } return; }
    let first = 0, last = lines.length;
    if (!this.wordWrap) {
      const top = Math.floor(this.sc.scrollTop / this.lineH);
      const rows = this.rows();
      // The painted lines still reach past the view (or to the text's ends): only changed lines are made again.
      const p = this.painted;
      if (p && typeof p === 'object' && (p.first === 0 || top - 10 >= p.first) && (p.last === lines.length || top + rows + 10 <= p.last)) { this.paintChanged(); return; }
      first = Math.max(0, top - PAINT_MARGIN);
      last = Math.min(lines.length, top + rows + PAINT_MARGIN);
    } else if (this.painted === 'all') return;
    this.tokens.ensure(this.doc, last - 1);
    // A block a line: an edit lays out and repaints only its own lines, not the whole copy.
    const tw = clampTabWidth(this.tabWidth), html = new Array(last - first);
    for (let i = first; i < last; i++) html[i - first] = '<div>' + lineHtml(lines[i], this.tokens.tokensOf(this.doc, i), this.showWhitespace, tw) + '</div>';
    this.hl.innerHTML = html.join('');
    this.hl.style.paddingTop = first ? (PAD_TOP + first * this.lineH) + 'px' : '';
    this.painted = this.wordWrap ? 'all' : { first, last };
    this.hlNodes = this.wordWrap ? null : [...this.hl.children];
    this.hlChanged = null;
  }
  /**
   * A change within the painted lines: their elements are spliced (a line
   * joined or split), and the changed lines and those whose colours followed
   * are made again on the next paint. Anything else paints the copy anew.
   */
  notePainted(first, oldCount, newCount, retokenized) {
    const p = this.painted;
    if (!p || typeof p !== 'object' || !this.hlNodes) { this.painted = null; return; }
    if (first >= p.last) return;
    if (first < p.first || first + oldCount > p.last || newCount > PAINT_MARGIN) { this.painted = null; return; }
    if (newCount !== oldCount) {
      const at = first - p.first, after = this.hlNodes[at + oldCount] ?? null;
      const fresh = [];
      for (let i = 0; i < newCount; i++) {
        fresh.push(document.createElement('div'));
      }
      for (const e of this.hlNodes.slice(at, at + oldCount)) e.remove();
      for (const e of fresh) this.hl.insertBefore(e, after);
      this.hlNodes.splice(at, oldCount, ...fresh);
      p.last += newCount - oldCount;
    }
    let to = first + Math.max(newCount, retokenized);
    // The token cache ended before the painted lines did: their colours come anew.
    if (!this.tokens || this.tokens.size < p.last) to = p.last;
    const c = this.hlChanged;
    this.hlChanged = c ? { from: Math.min(c.from, first), to: Math.max(c.to + newCount - oldCount, to) } : { from: first, to };
  }
  paintChanged() {
    const c = this.hlChanged, p = this.painted;
    this.hlChanged = null;
    if (!c || !this.hlNodes || !p || typeof p !== 'object' || !this.tokens) return;
    const a = Math.max(c.from, p.first), b = Math.min(c.to, p.last);
    if (b <= a) return;
    this.tokens.ensure(this.doc, b - 1);
    const tw = clampTabWidth(this.tabWidth);
    for (let i = a; i < b; i++) this.hlNodes[i - p.first].innerHTML = lineHtml(this.lines[i], this.tokens.tokensOf(this.doc, i), this.showWhitespace, tw);
  }
  /** The gutter shows the rows of the visible lines only; its inner block is as tall as every row together. */
  renderGutter() {
    if (this.gutter.hidden) return;
    const first = Math.max(0, Math.floor(this.sc.scrollTop / this.lineH) - 2);
    const count = this.rows() + 5;
    const last = Math.min(this.shownLines, first + count);
    const key = first + ':' + last + ':' + this.shownLines;
    if (this.gutterRows === key) return;
    this.gutterRows = key;
    const digits = String(this.shownLines).length;
    this.gutterInner.style.minWidth = `calc(${digits}ch + 16px)`;
    this.gutterInner.style.height = (PAD_TOP + this.shownLines * this.lineH + (this.sc.clientHeight || 0)) + 'px';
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
    this.keepWindow();
    // While wrapping, the copy wraps at the text area's width.
    this.hl.style.width = this.wordWrap ? this.ta.clientWidth + 'px' : '';
    this.paint();
    this.hl.style.transform = `translate(${-this.sc.scrollLeft}px, ${-this.sc.scrollTop}px)`;
    this.renderGutter();
    this.gutter.scrollTop = this.sc.scrollTop;
    this.placeMarks();
    this.placeBand();
  }
  rows() { return Math.max(1, Math.ceil((this.sc.clientHeight || 800) / this.lineH)); }

  // --- the window of the text area ---------------------------------------------------

  /** Whether the text area holds the whole text: short texts, and wrapped ones (their lines have no fixed height). */
  whole() { return this.wordWrap || (this.lines.length <= WHOLE_LINES && this.length <= WHOLE_CHARS); }
  inWindow(off) { return this.winValid && off >= this.winStart && off <= this.winStart + this.winText.length; }
  /** Offsets of every line start, made again after a change when a far offset asks. */
  lineStarts() {
    if (!this.starts) {
      const n = this.lines.length, t = new Float64Array(n + 1);
      let s = 0;
      for (let i = 0; i < n; i++) { t[i] = s; s += this.lines[i].length + 1; }
      t[n] = s;
      this.starts = t;
    }
    return this.starts;
  }
  startOfLine(l) {
    if (this.winValid && Math.abs(l - this.w0) < 4096) {
      let s = this.winStart;
      if (l >= this.w0) for (let i = this.w0; i < l; i++) s += this.lines[i].length + 1;
      else for (let i = l; i < this.w0; i++) s -= this.lines[i].length + 1;
      return s;
    }
    return this.lineStarts()[l];
  }
  /** The 0-based line holding an offset and the offset of its start. */
  lineOf(offset) {
    const off = this.clamp(offset);
    if (this.inWindow(off)) {
      const rel = off - this.winStart;
      return { line: this.w0 + newlinesIn(this.winText, 0, rel), start: this.winStart + (rel ? this.winText.lastIndexOf('\n', rel - 1) + 1 : 0) };
    }
    const t = this.lineStarts();
    let lo = 0, hi = this.lines.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (t[mid] <= off) lo = mid; else hi = mid - 1;
    }
    return { line: lo, start: t[lo] };
  }
  /** The window wanted for the view, taking in the lines of the given offsets when they are near. */
  wantWindow(...offsets) {
    const n = this.lines.length;
    if (this.whole()) return [0, n];
    const rows = this.rows(), top = Math.floor(this.sc.scrollTop / this.lineH);
    const margin = Math.max(MARGIN_LINES, 2 * rows);
    let a = top - margin, b = top + rows + margin;
    const budget = 2 * (b - a);
    for (const off of offsets) {
      const l = this.lineOf(off).line;
      const a2 = Math.min(a, l - rows), b2 = Math.max(b, l + rows + 1);
      if (b2 - a2 <= budget) { a = a2; b = b2; }
    }
    return [Math.max(0, a), Math.min(n, b)];
  }
  /** Moves the window when the view comes near its edge, or when it grew far past its size. */
  keepWindow(force = false) {
    if ((this.composing || this.pointerDown) && this.winValid) return;
    const n = this.lines.length;
    if (!force && this.winValid) {
      if (this.whole()) { if (this.w0 === 0 && this.w1 === n) return; } else {
        const rows = this.rows(), top = Math.floor(this.sc.scrollTop / this.lineH);
        const low = this.w0 === 0 || top - rows >= this.w0, high = this.w1 === n || top + 2 * rows <= this.w1;
        if (low && high && this.w1 - this.w0 <= this.windowBudget()) return;
      }
    }
    const [a, h] = this.winValid ? this.readSel() : [this.sel?.anchor ?? 0, this.sel?.head ?? 0];
    const [w0, w1] = this.wantWindow(h, a);
    this.setWindow(w0, w1, [a, h]);
  }
  /** The most lines the window holds before it is made again around the view. */
  windowBudget() {
    const rows = this.rows();
    return 4 * (rows + 2 * Math.max(MARGIN_LINES, 2 * rows));
  }
  /** Puts lines [w0, w1) into the text area, keeping the selection (in text offsets) and the scroll position. */
  setWindow(w0, w1, sel) {
    const sc = this.sc, top = sc.scrollTop, left = sc.scrollLeft;
    const start = this.startOfLine(w0);
    this.w0 = w0;
    this.w1 = w1;
    this.winStart = start;
    this.winValid = true;
    const all = w0 === 0 && w1 === this.lines.length;
    this.winText = all && this.textCache !== null ? this.textCache : this.lines.slice(w0, w1).join('\n');
    this.pre = all ? '' : null;
    this.post = all ? '' : null;
    if (this.ta.value !== this.winText) this.ta.value = this.winText;
    this.layoutTa();
    this.placeSel(sel[0], sel[1]);
    sc.scrollTop = top;
    sc.scrollLeft = left;
  }
  /** Sizes the text area to its lines at their place in the scroller, whose spacer is as tall as the text. */
  layoutTa(resetWidth = true) {
    const ta = this.ta, sc = this.sc, n = this.lines.length, s = ta.style;
    const full = PAD_TOP + n * this.lineH;
    s.top = this.w0 * this.lineH + 'px';
    if (this.wordWrap) {
      s.width = '100%';
      s.height = '0px';
      const h = Math.max(ta.scrollHeight, sc.clientHeight);
      s.height = h + 'px';
      this.spacer.style.height = h + 'px';
      return;
    }
    let h = PAD_TOP + (this.w1 - this.w0 + 1) * this.lineH;
    if (this.w1 === n) h = Math.max(h, sc.clientHeight - this.w0 * this.lineH);
    s.height = h + 'px';
    this.spacer.style.height = full + 'px';
    if (resetWidth) s.width = sc.clientWidth + 'px';
    this.fitWidth();
  }
  /** Widens the text area to its longest line, so that it never scrolls inside. */
  fitWidth() {
    if (this.wordWrap) return;
    const need = this.ta.scrollWidth;
    if (need > this.ta.clientWidth) this.ta.style.width = Math.ceil(need + 2 * this.charW) + 'px';
  }
  /** The selection as text offsets, anchor first: the text area's own unless it reaches past the window. */
  readSel() {
    const ta = this.ta, back = ta.selectionDirection === 'backward';
    const a = back ? ta.selectionEnd : ta.selectionStart, h = back ? ta.selectionStart : ta.selectionEnd;
    const v = this.sel;
    if (!v) return [this.winStart + a, this.winStart + h];
    if (v.a === a && v.h === h) return [v.anchor, v.head];
    // The user moved an end inside the window: the other one keeps its place in the text.
    const anchor = a === v.a ? v.anchor : this.winStart + a, head = h === v.h ? v.head : this.winStart + h;
    this.sel = null;
    if (!this.inWindow(anchor) || !this.inWindow(head)) this.sel = { anchor, head, a, h };
    return [anchor, head];
  }
  /** Shows a selection in the text area, its ends clamped to the window. */
  placeSel(anchor, head) {
    const len = this.winText.length, s = this.winStart;
    const a = Math.max(0, Math.min(len, anchor - s)), h = Math.max(0, Math.min(len, head - s));
    this.ta.setSelectionRange(Math.min(a, h), Math.max(a, h), h < a ? 'backward' : 'forward');
    this.sel = a === anchor - s && h === head - s ? null : { anchor, head, a, h };
  }
  /** Selects in text offsets, moving the window to the selection when it lies near the view. */
  select(anchor, head) {
    if (!this.inWindow(anchor) || !this.inWindow(head)) {
      const [w0, w1] = this.wantWindow(head, anchor);
      if (w0 !== this.w0 || w1 !== this.w1 || !this.winValid) { this.setWindow(w0, w1, [anchor, head]); return; }
    }
    this.placeSel(anchor, head);
  }
  /** Scrolls the view to a line of an offset when it is outside (not while wrapping: wrapped lines have no fixed place). */
  reveal(offset) {
    if (this.wordWrap) return;
    const y = this.lineOf(offset).line * this.lineH, sc = this.sc, h = sc.clientHeight || 800;
    if (y < sc.scrollTop) sc.scrollTop = y;
    else if (y + PAD_TOP + this.lineH > sc.scrollTop + h) sc.scrollTop = y + PAD_TOP + this.lineH - h;
  }
  /** Text of a range in offsets. */
  textRange(from, to) {
    if (this.inWindow(from) && this.inWindow(to)) return this.winText.slice(from - this.winStart, to - this.winStart);
    return this.getValue().slice(from, to);
  }

  // --- changes and undo -----------------------------------------------------------------

  /**
   * Changes the lines: `removed` (the text at `from`) becomes `inserted`.
   * `typed`: the text area holds the change already.
   */
  applyChange(from, removed, inserted, typed) {
    const lines = this.lines;
    const { line: first, start } = this.lineOf(from);
    const last = first + newlinesIn(removed, 0, removed.length);
    const endCol = last === first ? from - start + removed.length : removed.length - removed.lastIndexOf('\n') - 1;
    const mid = (lines[first].slice(0, from - start) + inserted + lines[last].slice(endCol)).split('\n');
    const oldCount = last - first + 1, delta = mid.length - oldCount;
    if (mid.length === 1 && oldCount === 1) lines[first] = mid[0];
    else if (mid.length + oldCount < 20000) lines.splice(first, oldCount, ...mid);
    else this.lines = lines.slice(0, first).concat(mid, lines.slice(last + 1));
    this.length += inserted.length - removed.length;
    this.starts = null;
    this.textCache = null;
    if (!this.winValid) { /* a window is chosen afterwards */ } else if (first >= this.w0 && last < this.w1) {
      this.w1 += delta;
      if (typed) this.winText = this.ta.value;
      // A text area given many lines lays them all out, for seconds in a web view, before the
      // window is made again around the view: the window is chosen afresh instead.
      else if (!this.whole() && this.w1 - this.w0 > this.windowBudget()) this.winValid = false;
      else {
        const at = from - this.winStart;
        this.winText = this.winText.slice(0, at) + inserted + this.winText.slice(at + removed.length);
        this.ta.value = this.winText;
      }
    } else if (last < this.w0) {
      this.w0 += delta;
      this.w1 += delta;
      this.winStart += inserted.length - removed.length;
      this.pre = null;
    } else if (first >= this.w1) this.post = null;
    else this.winValid = false;
    let retokenized = 0;
    if (this.tokens && this.tokens.lang === this.language) {
      const viewEnd = Math.floor(this.sc.scrollTop / this.lineH) + this.rows();
      retokenized = this.tokens.repair(this.doc, first, first + mid.length - 1, delta, Math.max(first + mid.length, viewEnd) + 200);
    }
    this.notePainted(first, oldCount, mid.length, retokenized);
    this.dirty = true;
    this.scheduleRender();
  }
  /** Puts a selection after a change, with the window around it and (for the user's own changes) in view. */
  settle(anchor, head, show) {
    // Sized to the text first, the scroller can take the view to a caret past its old end.
    this.layoutTa();
    if (show) this.reveal(head);
    if (!this.winValid || this.whole() !== (this.w0 === 0 && this.w1 === this.lines.length)) {
      this.winValid = false;
      this.sel = { anchor, head, a: -1, h: -1 };
      this.keepWindow(true);
    } else {
      this.select(anchor, head);
      this.keepWindow();
    }
  }
  record(step, typed) {
    this.redoStack.length = 0;
    const now = Date.now(), last = this.undoStack[this.undoStack.length - 1];
    // A composition's steps select the text being composed: they join whatever the selection.
    const composed = this.composing || this.inputComposing;
    const continues = composed || (now - last?.at < JOIN_MS && last.after[0] === step.before[0] && last.after[1] === step.before[1]);
    // The two halves of text dragged to another place are one step: undone alone, the first
    // half would take the text out and leave it out.
    if (this.dropPart === 'join') {
      this.dropPart = null;
      this.undoStack.push({ ...step, typed: false, at: now, withPrev: true });
      return;
    }
    if (this.dropPart) typed = false;
    if (typed && last?.typed && continues && joinStep(last, step)) {
      last.at = now;
      last.after = step.after;
      return;
    }
    this.undoStack.push({ ...step, typed, at: now });
    if (this.undoStack.length > UNDO_STEPS) this.undoStack.shift();
  }
  /**
   * Offers a change to `onEdits` and makes what it answers, undone and redone with the change.
   * Gives the selection `sel` moved along, or null when nothing was added.
   */
  joinEdits(from, removed, inserted, sel) {
    if (!this.onEdits) return null;
    // An input method's text in the making must stay as the text area holds it.
    const more = this.onEdits([{ from, to: from + removed.length, text: inserted }], (f, t) => this.textRange(f, t), !(this.composing || this.inputComposing));
    if (!more?.length) return null;
    let [a, h] = sel;
    for (const c of more) {
      const gone = this.textRange(c.from, c.to), by = c.text.length - gone.length;
      const moved = (p) => (p <= c.from ? p : p >= c.to ? p + by : c.from);
      const before = [a, h];
      [a, h] = [moved(a), moved(h)];
      this.applyChange(c.from, gone, c.text, false);
      this.undoStack.push({ from: c.from, removed: gone, inserted: c.text, before, after: [a, h], typed: false, at: Date.now(), withPrev: true });
    }
    return [a, h];
  }
  /** A change the user made in the text area. */
  onInput() {
    const old = this.winText, nu = this.ta.value;
    if (old === nu) { this.cursorUpdate(); return; }
    const n = Math.min(old.length, nu.length);
    // Where a run of like characters leaves the change's place open (Backspace in "a  b"), it is
    // the one that touches the selection the key was pressed with: fields of a snippet hang on it.
    const sb = this.selBefore, clampN = (x) => Math.max(0, Math.min(n, x));
    const pMax = sb ? clampN(Math.min(sb[0], sb[1]) - this.winStart) : n;
    const qMax = sb ? clampN(old.length - (Math.max(sb[0], sb[1]) - this.winStart)) : n;
    let p = 0;
    while (p < pMax && old.charCodeAt(p) === nu.charCodeAt(p)) p++;
    let q = 0;
    while (q < qMax && old.charCodeAt(old.length - 1 - q) === nu.charCodeAt(nu.length - 1 - q)) q++;
    if (p + q > n) { if (/Backward/.test(this.inputType ?? '')) p = n - q; else q = n - p; }
    // Past the selection only when the change reaches beyond it.
    while (p < n - q && old.charCodeAt(p) === nu.charCodeAt(p)) p++;
    while (q < n - p && old.charCodeAt(old.length - 1 - q) === nu.charCodeAt(nu.length - 1 - q)) q++;
    const from = this.winStart + p, removed = old.slice(p, old.length - q), inserted = nu.slice(p, nu.length - q);
    const before = this.selBefore ?? [from + removed.length, from + removed.length];
    this.selBefore = null;
    this.sel = null;
    this.applyChange(from, removed, inserted, true);
    const after = this.readSel();
    this.record({ from, removed, inserted, before, after }, true);
    const joined = this.joinEdits(from, removed, inserted, after);
    this.inputComposing = false;
    if (joined) {
      this.settle(joined[0], joined[1], false);
      this.cursorUpdate();
      this.onChange?.();
      return;
    }
    // The text area keeps its own selection (an input method may be composing in it); the window follows when it must.
    this.layoutTa(false);
    if (!this.composing) {
      if (this.w1 - this.w0 > this.windowBudget()) this.reveal(after[1]);
      this.keepWindow();
    }
    this.cursorUpdate();
    this.onChange?.();
  }
  /** A change of the user's made here, where the text area cannot (its selection reaches past the window). */
  userEdit(from, to, text) {
    const before = this.readSel();
    const removed = this.textRange(from, to);
    this.applyChange(from, removed, text, false);
    const p = from + text.length;
    this.record({ from, removed, inserted: text, before, after: [p, p] }, true);
    const [a, h] = this.joinEdits(from, removed, text, [p, p]) ?? [p, p];
    this.settle(a, h, true);
    this.cursorUpdate();
    this.onChange?.();
  }
  beforeInput(e) {
    const t = e.inputType;
    if (t === 'historyUndo' || t === 'historyRedo') {
      e.preventDefault();
      if (t === 'historyUndo') this.undo(); else this.redo();
      return;
    }
    this.selBefore = this.readSel();
    this.inputType = t;
    // Text dragged within the text area comes as its removal and its insertion, in either order.
    this.dropPart = t === 'deleteByDrag' || t === 'insertFromDrop' ? (this.dropPart && this.dropPart !== t ? 'join' : t) : null;
    this.inputComposing = !!e.isComposing || /Composition/.test(t);
    if (!this.sel || this.ta.readOnly || !e.cancelable) return;
    let text = null;
    if (t.startsWith('delete')) text = '';
    else if (t === 'insertLineBreak' || t === 'insertParagraph') text = '\n';
    else if (typeof e.data === 'string') text = e.data;
    else if (e.dataTransfer) text = e.dataTransfer.getData('text/plain');
    if (text === null) return;
    e.preventDefault();
    const [a, h] = this.selBefore;
    this.userEdit(Math.min(a, h), Math.max(a, h), lf(text));
  }
  /** Copy and cut of a selection that reaches past the window take its text from the document. */
  clip(e, cut) {
    const [a, h] = this.readSel();
    if (!this.sel || a === h) return;
    e.preventDefault();
    const from = Math.min(a, h), to = Math.max(a, h);
    e.clipboardData?.setData('text/plain', this.textRange(from, to));
    if (cut && !this.ta.readOnly) this.userEdit(from, to, '');
  }
  /**
   * A paste the text area cannot take: over a selection past the window, or of more lines than
   * a window holds (it would lay them all out first). Wrapped, it holds the whole text anyway.
   */
  paste(e) {
    const [a, h] = this.readSel();
    const text = lf(e.clipboardData?.getData('text/plain') ?? '');
    if (!this.sel && (this.wordWrap || this.w1 - this.w0 + newlinesIn(text, 0, text.length) <= this.windowBudget())) return;
    e.preventDefault();
    if (this.ta.readOnly) return;
    this.userEdit(Math.min(a, h), Math.max(a, h), text);
  }
  /** The next change starts an undo step of its own: undo then stops at the text as it is now (as saved). */
  closeUndoStep() {
    const last = this.undoStack[this.undoStack.length - 1];
    if (last) last.typed = false;
  }
  /** Undo and redo give false when there is no step to take. */
  undo() { return this.history(this.undoStack, this.redoStack, true); }
  redo() { return this.history(this.redoStack, this.undoStack, false); }
  history(from, to, back) {
    const s = from.pop();
    if (!s) return false;
    if (back) this.applyChange(s.from, s.inserted, s.removed, false);
    else this.applyChange(s.from, s.removed, s.inserted, false);
    to.push(s);
    // A step made of two halves goes back or forth whole.
    if (back ? s.withPrev : from.at(-1)?.withPrev) return this.history(from, to, back);
    const [a, h] = back ? s.before : s.after;
    if (document.activeElement !== this.ta) this.ta.focus({ preventScroll: true });
    this.settle(a, h, true);
    this.cursorUpdate();
    this.onChange?.();
    return true;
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
    b.style.top = (PAD_TOP + (st.line - 1) * this.lineH - this.sc.scrollTop) + 'px';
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
    const top = this.sc.scrollTop, left = this.sc.scrollLeft, h = this.sc.clientHeight;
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
    if (this.wordWrap || isLargeSize(this.length, this.lines.length)) return;
    const pos = this.selectionStart;
    // Looked for in the window first; the whole text only when a bracket there has no partner in it.
    let pair = null;
    if (this.inWindow(pos)) {
      const rel = pos - this.winStart, w = this.winText;
      pair = matchBracketAt(w, rel);
      if (pair) pair = [pair[0] + this.winStart, pair[1] + this.winStart];
      else if (!this.whole() && ('()[]{}'.includes(w[rel] || '\0') || '()[]{}'.includes(w[rel - 1] || '\0'))) pair = matchBracketAt(this.getValue(), pos);
    } else pair = matchBracketAt(this.getValue(), pos);
    if (!pair) return;
    this.addMark(pair[0], 1, 'ed-bracket');
    this.addMark(pair[1], 1, 'ed-bracket');
    this.placeMarks();
  }

  // --- text and selection ---------------------------------------------------------

  getValue() {
    if (this.textCache === null) {
      if (this.pre === null) this.pre = this.w0 ? this.lines.slice(0, this.w0).join('\n') + '\n' : '';
      if (this.post === null) this.post = this.w1 < this.lines.length ? '\n' + this.lines.slice(this.w1).join('\n') : '';
      this.textCache = this.winValid ? this.pre + this.winText + this.post : this.lines.join('\n');
    }
    return this.textCache;
  }
  docLength() { return this.length; }
  lineCount() { return this.lines.length; }
  lineText(n) { return Number.isInteger(n) && n >= 0 && n < this.lines.length ? this.lines[n] : ''; }
  /** The texts of lines `from` to `to` (0-based, `to` not included), without joining the whole text. */
  lineTexts(from, to) { return this.lines.slice(Math.max(0, from), Math.max(0, to)); }
  setValue(text) {
    const t = lf(String(text ?? ''));
    this.takeLines(t.split('\n'), t);
  }
  /**
   * The whole text of a document that showed only its first part while its file was read: the
   * selection and the view stay where the user left them, and an end at the end of that part
   * (Ctrl+End while reading) goes to the end of the whole text, in view when the part's end was.
   */
  setLoadedText(text) {
    const [anchor, head] = this.readSel(), end = this.length, sc = this.sc;
    const top = sc.scrollTop, left = sc.scrollLeft;
    const endShown = this.lineOf(end).line * this.lineH < top + (sc.clientHeight || 800);
    this.setValue(text);
    const follow = end > 0 && head === end;
    const h = follow ? this.length : Math.min(head, this.length);
    const a = follow && anchor === end ? this.length : Math.min(anchor, this.length);
    sc.scrollTop = top;
    sc.scrollLeft = left;
    if (follow && endShown) this.reveal(h);
    this.winValid = false;
    this.sel = { anchor: a, head: h, a: -1, h: -1 };
    this.keepWindow(true);
    this.cursorUpdate();
    this.sync();
  }
  /** `setValue` with the text's lines (none holding a line break); the array becomes the document's. */
  setLines(lines) {
    const list = lines.length ? lines : [''];
    let length = list.length - 1;
    for (const l of list) length += l.length;
    this.takeLines(list, null, length);
  }
  /** The document becomes these lines; `text` is their joined text when it is at hand. */
  takeLines(lines, text, length = text.length) {
    this.lines = lines;
    this.length = length;
    this.starts = null;
    this.textCache = text;
    this.tokens = null;
    this.undoStack = [];
    this.redoStack = [];
    this.sc.scrollTop = 0;
    this.sc.scrollLeft = 0;
    this.winValid = false;
    this.sel = { anchor: 0, head: 0, a: -1, h: -1 };
    this.keepWindow(true);
    this.dirty = this.repaint = true;
    this.scheduleRender();
    this.cursorUpdate();
    this.sync();
  }
  get selectionStart() { const [a, h] = this.readSel(); return Math.min(a, h); }
  get selectionEnd() { const [a, h] = this.readSel(); return Math.max(a, h); }
  clamp(n) { return Math.max(0, Math.min(this.length, Math.trunc(Number(n)) || 0)); }
  setSelection(from, to = from) {
    const a = this.clamp(from), b = this.clamp(to);
    this.ta.focus({ preventScroll: true });
    this.select(a, b);
    this.cursorUpdate();
  }
  selectAll() { this.ta.focus({ preventScroll: true }); this.select(0, this.length); this.cursorUpdate(); }
  selectLine() {
    const a = this.selectionStart, b = this.selectionEnd;
    const from = this.lineOf(a).start;
    const { line, start } = this.lineOf(Math.max(a, b - 1));
    const e = start + this.lines[line].length;
    this.setSelection(from, line + 1 < this.lines.length ? e + 1 : e);
  }
  selectNextOccurrence() { return false; }
  selectAllOccurrences() { return false; }
  lineColOf(offset) {
    const off = this.clamp(offset);
    const { line, start } = this.lineOf(off);
    return { line, col: visualColumn(this.lines[line].slice(0, off - start), this.tabWidth) };
  }
  status() {
    const { line, col } = this.lineColOf(this.selectionStart);
    const lines = this.lines.length;
    return { line: line + 1, col: col + 1, totalLines: lines, length: this.length, large: isLargeSize(this.length, lines) };
  }
  gotoLine(line, col = 1) {
    const total = this.lines.length;
    const l = Math.max(1, Math.min(total, Math.trunc(Number(line)) || 1));
    const start = this.startOfLine(l - 1);
    const text = this.lines[l - 1];
    const off = start + wholeCharOffset(text, Math.max(0, Math.min((Math.trunc(Number(col)) || 1) - 1, text.length)));
    // A tab not shown cannot scroll: its line is brought into view once it is shown.
    if (this.el.isConnected) this.centreLine(l - 1); else this.place = { line: l - 1 };
    this.keepWindow();
    this.setSelection(off);
    this.sync();
  }
  centreLine(n) { this.sc.scrollTop = Math.max(0, n * this.lineH - this.sc.clientHeight / 2); }
  gotoOffset(offset) { this.setSelection(this.clamp(offset)); }
  focus() { this.ta.focus({ preventScroll: true }); }

  // --- editing ------------------------------------------------------------------------

  edit(from, to, text, placement = 'end') {
    const insert = lf(String(text ?? ''));
    const len = this.length;
    const [f, t] = clampRange(from, to, len);
    const [anchor, head] = placeSelection(placement, f, insert.length, len - (t - f) + insert.length);
    const removed = this.textRange(f, t);
    if (removed !== insert) {
      if (document.activeElement !== this.ta) this.ta.focus({ preventScroll: true });
      const before = this.readSel();
      this.applyChange(f, removed, insert, false);
      this.record({ from: f, removed, inserted: insert, before, after: [anchor, head] }, false);
      const [a, h] = this.joinEdits(f, removed, insert, [anchor, head]) ?? [anchor, head];
      this.settle(a, h, true);
      this.onChange?.();
    } else this.select(anchor, head);
    this.cursorUpdate();
  }
  insertText(text) { this.edit(this.selectionStart, this.selectionEnd, text, 'end'); }
  replaceRange(from, to, text) { this.edit(from, to, text, 'end'); }
  replaceAll(text) {
    const next = lf(String(text ?? ''));
    const old = this.getValue();
    if (old === next) return;
    const ch = minimalChange(old, next);
    const top = this.sc.scrollTop, left = this.sc.scrollLeft;
    const caret = Math.min(this.selectionStart, next.length);
    this.edit(ch.from, ch.to, ch.text, [caret, caret]);
    this.sc.scrollTop = top;
    this.sc.scrollLeft = left;
    this.sync();
  }
  applyLineEdit(r) { if (r) this.edit(r.from, r.to, r.text, r.select); }
  // One selection only: the forms the hub shares with the engine of several ranges.
  selectionRanges() { return [{ from: this.selectionStart, to: this.selectionEnd }]; }
  selectedText() { return this.textRange(this.selectionStart, this.selectionEnd); }
  replaceSelections(fn, placement = 'end') {
    const a = this.selectionStart, b = this.selectionEnd, old = this.textRange(a, b);
    const text = String(fn(old, 0) ?? old);
    if (text === old) return false;
    this.edit(a, b, text, placement);
    return true;
  }
  /** A line function over the text and the selection, applied as one edit; false when nothing changed. */
  editLines(fn) {
    const r = fn(this.getValue(), this.selectionStart, this.selectionEnd, false);
    if (!r || r.text === this.textRange(r.from, r.to)) return false;
    this.applyLineEdit(r);
    return true;
  }
  /** Ctrl+Backspace and Ctrl+Delete: the selection, else the word or blanks beside the caret, else the line break. */
  deleteWordBackward() { this.deleteWord(false); }
  deleteWordForward() { this.deleteWord(true); }
  deleteWord(forward) {
    if (this.ta.readOnly) return;
    const a = this.selectionStart, b = this.selectionEnd;
    if (a !== b) { this.userEdit(a, b, ''); return; }
    const { line, start } = this.lineOf(a);
    const c = wordDeleteColumn(this.lines[line], a - start, forward);
    let p = start + c;
    if (p === a) p = forward ? Math.min(this.length, a + 1) : Math.max(0, a - 1);
    if (p !== a) this.userEdit(Math.min(a, p), Math.max(a, p), '');
  }
  indentSelection() { this.applyLineEdit(indentLinesEdit(this.getValue(), this.selectionStart, this.selectionEnd, 1, this.insertSpaces, this.tabWidth)); }
  outdentSelection() { this.applyLineEdit(indentLinesEdit(this.getValue(), this.selectionStart, this.selectionEnd, -1, this.insertSpaces, this.tabWidth)); }
  toggleLineComment(marker) { if (marker) this.applyLineEdit(toggleCommentEdit(this.getValue(), this.selectionStart, this.selectionEnd, marker)); }
  duplicateLine() { this.applyLineEdit(duplicateLineEdit(this.getValue(), this.selectionStart, this.selectionEnd)); }
  deleteLine() { this.applyLineEdit(deleteLineEdit(this.getValue(), this.selectionStart, this.selectionEnd)); }
  convertIndent(toTabs) { this.replaceAll(convertIndentText(this.getValue(), !!toTabs, this.tabWidth)); }

  /** Moves the selection by a key of the engine's own, bringing the moving end into view. */
  moveSelection(anchor, head) {
    this.reveal(head);
    this.keepWindow();
    this.select(anchor, head);
    this.cursorUpdate();
    this.sync();
  }
  /**
   * Before a key acts on a caret or selection that reaches past the window,
   * the window comes to it (and the view to its moving end), as a text area
   * shows the caret a key acts on. Answers true when the key was handled.
   */
  bringSelection(e) {
    const [a, h] = this.readSel();
    if (!this.sel) return false;
    const k = e.key;
    const typing = (k.length === 1 && !e.ctrlKey && !e.metaKey) || ['Enter', 'Backspace', 'Delete', 'Tab', 'Process', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(k)
      || e.keyCode === 229;
    if (!typing) return false;
    this.reveal(h);
    this.keepWindow(true);
    if (!this.sel) return false;
    // Still past the window: a plain arrow ends the selection at its side.
    if (!e.shiftKey && k.startsWith('Arrow') && a !== h) {
      const p = k === 'ArrowLeft' || k === 'ArrowUp' ? Math.min(a, h) : Math.max(a, h);
      this.moveSelection(p, p);
      if (k === 'ArrowLeft' || k === 'ArrowRight') { e.preventDefault(); return true; }
    }
    // An input method composes into a caret: the selection goes first.
    if ((k === 'Process' || e.keyCode === 229) && a !== h && !this.ta.readOnly) this.userEdit(Math.min(a, h), Math.max(a, h), '');
    return false;
  }

  keyDown(e) {
    if (MODIFIER_KEYS.has(e.key) || e.isComposing) return;
    if (this.sel && this.bringSelection(e)) return;
    if ((e.key === '/' || e.code === 'Slash') && (e.ctrlKey || e.metaKey)) {
      if (this.lineCommentMarker) { e.preventDefault(); this.toggleLineComment(this.lineCommentMarker); }
      return;
    }
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    // The engine's own word deletion, so that a macro's replay of the key takes what the key took.
    if (e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && (e.key === 'Backspace' || e.key === 'Delete')) {
      e.preventDefault();
      this.deleteWord(e.key === 'Delete');
      return;
    }
    // The text's ends and the page keys are the engine's: the text area holds only a window of the text.
    if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === 'Home' || e.key === 'End')) {
      e.preventDefault();
      const p = e.key === 'Home' ? 0 : this.length;
      this.moveSelection(e.shiftKey ? this.readSel()[0] : p, p);
      return;
    }
    if (plain && (e.key === 'PageUp' || e.key === 'PageDown') && !this.wordWrap) {
      e.preventDefault();
      const [a, h] = this.readSel();
      const rows = this.visibleLines(), dir = e.key === 'PageUp' ? -1 : 1;
      const { line, start } = this.lineOf(h);
      const to = Math.max(0, Math.min(this.lines.length - 1, line + dir * rows));
      const p = this.startOfLine(to) + Math.min(h - start, this.lines[to].length);
      this.sc.scrollTop += dir * rows * this.lineH;
      this.moveSelection(e.shiftKey ? a : p, p);
      return;
    }
    if (!plain) return;
    const ta = this.ta;
    if (e.key === 'Home' || e.key === 'End') {
      e.preventDefault();
      const home = e.key === 'Home';
      // The moving end's line, not the text: Ctrl+Home and Ctrl+End go to the text's ends.
      const [anchor, head] = this.readSel();
      const { line, start } = this.lineOf(head);
      const p = home ? start : start + this.lines[line].length;
      this.select(e.shiftKey ? anchor : p, p);
      this.sc.scrollLeft = 0;
      this.cursorUpdate();
      this.sync();
      return;
    }
    const a = this.selectionStart, b = this.selectionEnd;
    if (e.key === 'Tab') {
      e.preventDefault();
      if (ta.readOnly) return;
      if (a !== b) { if (e.shiftKey) this.outdentSelection(); else this.indentSelection(); } else if (e.shiftKey) this.outdentSelection();
      else {
        const { line, start } = this.lineOf(a);
        this.edit(a, b, tabInsertText(this.lines[line], a - start, this.insertSpaces, this.tabWidth));
      }
      return;
    }
    if (e.key === 'Enter' && !e.shiftKey && a === b && !ta.readOnly) {
      const { line, start } = this.lineOf(a);
      const lead = leadingIndent(this.lines[line], a - start);
      if (lead) { e.preventDefault(); this.edit(a, b, '\n' + lead); }
    }
  }

  // --- presentation -----------------------------------------------------------------

  setFontSize(px) {
    const n = Number(px);
    if (!Number.isFinite(n) || n <= 0) return;
    this.fontSize = n;
    this.measure();
    this.dirty = this.repaint = true;
    this.scheduleRender();
  }
  setTabWidth(n) {
    this.tabWidth = clampTabWidth(n);
    this.el.style.setProperty('--ed-tab-size', String(this.tabWidth));
    this.dirty = this.repaint = true;
    this.scheduleRender();
  }
  setInsertSpaces(flag) { this.insertSpaces = !!flag; }
  setWordWrap(flag) { this.wordWrap = !!flag; this.applyOptions(); }
  setLineNumbers(flag) { this.lineNumbers = !!flag; this.applyOptions(); }
  setShowWhitespace(flag) { this.showWhitespace = !!flag; this.dirty = this.repaint = true; this.scheduleRender(); }
  setLanguage(id) { this.language = String(id ?? 'plaintext'); this.dirty = this.repaint = true; this.scheduleRender(); }
  getLanguage() { return this.language; }
  setReadOnly(flag) { this.ta.readOnly = !!flag; }
  isReadOnly() { return this.ta.readOnly; }
  setAutocomplete() { /* the classic engine has no completion */ }
  setLspSource() { /* no completion */ }
  setLineMarks() { /* no compare colouring */ }
  setLineNumberBase() { /* numbers always start at 1 */ }
  unlink() { /* never linked */ }

  // --- scrolling and search -------------------------------------------------------

  /** Taken out of the page, the scroller forgets where it was: kept until the editor is shown again. */
  detaching() { this.place = { top: this.sc.scrollTop, left: this.sc.scrollLeft }; }
  attached() {
    if (!this.place) return;
    const { top, left, line } = this.place;
    this.place = null;
    if (line !== undefined) this.centreLine(line);
    else {
      this.sc.scrollTop = top;
      this.sc.scrollLeft = left;
    }
    this.sync();
  }
  topLine() { return Math.floor(this.sc.scrollTop / this.lineH); }
  scrollToLine(n) { this.sc.scrollTop = Math.max(0, Math.trunc(Number(n)) || 0) * this.lineH; this.sync(); }
  visibleLines() { return Math.max(1, Math.floor(this.sc.clientHeight / this.lineH)); }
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
    // Past a few thousand, an element a match held the page for seconds at each key and each F3
    // (minutes for a letter found 150,000 times): only the current match is shown then, selected.
    if (this.wordWrap || isLargeSize(this.length, this.lines.length) || list.length > SEARCH_MARKS_AT_MOST) {
      const i = list[current] !== undefined ? current : 0, from = this.clamp(list[i]);
      this.reveal(from);
      this.keepWindow();
      // Selected without the focus: a query being typed into the find field stays there. A text
      // area shows no selection while another field has the focus, so the match is marked too
      // where a mark has a place (wrapped lines have none).
      this.select(from, this.clamp(from + lenAt(i)));
      if (!this.wordWrap) this.addMark(from, lenAt(i), 'ed-search cur');
      this.cursorUpdate();
      this.sync();
      return;
    }
    // Line and column of ascending offsets in one walk over the text.
    const v = this.getValue();
    let line = 0, lineStart = 0;
    list.forEach((raw, i) => {
      const off = this.clamp(raw);
      if (off < lineStart) ({ line, start: lineStart } = this.lineOf(off));
      for (let nl = v.indexOf('\n', lineStart); nl >= 0 && nl < off; nl = v.indexOf('\n', lineStart)) { line++; lineStart = nl + 1; }
      const e = document.createElement('div');
      const cls = i === current ? 'ed-search cur' : 'ed-search';
      e.className = 'ed-mark ' + cls;
      this.overlays.append(e);
      this.marks.push({ el: e, line, col: visualColumn(v.slice(lineStart, off), this.tabWidth), len: Math.max(1, lenAt(i)), cls });
    });
    const cur = list[current] !== undefined ? current : 0;
    const curLine = this.lineColOf(list[cur]).line;
    // A match already on the screen leaves the view still; one off it comes to the middle.
    const y = curLine * this.lineH, sc = this.sc;
    if (y < sc.scrollTop || y + PAD_TOP + this.lineH > sc.scrollTop + sc.clientHeight) sc.scrollTop = Math.max(0, y - sc.clientHeight / 2);
    this.sync();
  }
  clearSearchMarks() { this.removeMarks((m) => m.cls.startsWith('ed-search')); }
  link() { return false; }
  fold() { return false; }
  dispose() {
    this.resizeWatch?.disconnect();
    this.scrollListeners.clear();
    this.el.remove();
  }
}
