// The line operations both editing engines share: pure functions over the
// whole text that answer one edit, so every operation is one undo step.
// Positions are UTF-16 offsets; lines are separated by "\n".

/** Thresholds above which an engine treats a document as large. */
export const CM6_LARGE = { length: 32_000_000, lines: 1_000_000 };
export const CLASSIC_LARGE = { length: 4_000_000, lines: 200_000 };

/** Line height in pixels for a font size. */
export const lineHeightFor = (fontSize) => Math.round(fontSize * 1.55);

/** A usable tab width: a whole number of at least 1 (4 for anything that is no number). */
export function clampTabWidth(w) {
  const n = Math.trunc(Number(w));
  if (!Number.isFinite(n)) return 4;
  return Math.max(1, n);
}

const SURROGATE = /[\uD800-\uDFFF]/;

/**
 * `at` moved past the low half of a surrogate pair it would split: a caret between the halves
 * would have the next letter typed break the character in two, which saves as U+FFFD.
 */
export function wholeCharOffset(text, at) {
  const hi = text.charCodeAt(at - 1), lo = text.charCodeAt(at);
  return at > 0 && hi >= 0xd800 && hi <= 0xdbff && lo >= 0xdc00 && lo <= 0xdfff ? at + 1 : at;
}

/** Columns of a text when a tab advances to the next multiple of the tab width. */
export function visualColumn(text, tabWidth) {
  // Without a tab or a surrogate the column is the length: two native scans, against a loop
  // that the status line runs over a long line's text at every key.
  if (text.indexOf('\t') < 0 && !SURROGATE.test(text)) return text.length;
  const tw = clampTabWidth(tabWidth);
  let col = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 9) col += tw - (col % tw);
    else if (c >= 0xdc00 && c <= 0xdfff && i > 0 && text.charCodeAt(i - 1) >= 0xd800 && text.charCodeAt(i - 1) <= 0xdbff) continue;
    else col++;
  }
  return col;
}

export function countLines(text) {
  let n = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

// At 0 the search would look at the first character: a text starting with a line feed would answer 1.
export const lineStartAt = (text, pos) => (pos > 0 ? text.lastIndexOf('\n', pos - 1) + 1 : 0);
export function lineEndAt(text, pos) {
  const e = text.indexOf('\n', pos);
  return e < 0 ? text.length : e;
}

/** Spaces and tabs at the start of the position's line, up to the position. */
export function leadingIndent(text, position) {
  const s = lineStartAt(text, position);
  let e = s;
  while (e < position && (text[e] === ' ' || text[e] === '\t')) e++;
  return text.slice(s, e);
}

// Word characters as the CodeMirror engine groups them for Ctrl+Backspace: letters of any
// script (a case pair), digits, "_", and the syllabaries and ideographs that have no case.
const WORD_CHAR = /[\w\u3040-\u309f\u30a0-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af]/;
const charGroup = (c) => (/\s/.test(c) ? 1 : WORD_CHAR.test(c) || c.toUpperCase() !== c.toLowerCase() ? 2 : 3);

/**
 * Where Ctrl+Backspace (`forward` false) or Ctrl+Delete (true) at column `col` of a line stops:
 * the far end of the group of word, blank or other characters next to the caret, one blank
 * at the caret skipped. Answers `col` itself at the line's edge, where the key takes the line break.
 */
export function wordDeleteColumn(line, col, forward) {
  let pos = col, group = 0;
  while (forward ? pos < line.length : pos > 0) {
    const cp = forward ? line.codePointAt(pos) : line.codePointAt(pos - 1);
    // A pair's low half read alone names no group: step over the pair whole.
    const ch = forward ? String.fromCodePoint(cp) : (pos > 1 && /[\udc00-\udfff]/.test(line[pos - 1]) ? line.slice(pos - 2, pos) : line[pos - 1]);
    const g = charGroup(ch);
    if (group && g !== group) break;
    if (ch !== ' ' || pos !== col) group = g;
    pos += forward ? ch.length : -ch.length;
  }
  return pos;
}

/** What Tab inserts at a position: a tab, or spaces up to the next tab stop. */
export function tabInsertText(text, position, insertSpaces, tabWidth) {
  if (!insertSpaces) return '\t';
  const tw = clampTabWidth(tabWidth);
  const c = visualColumn(text.slice(lineStartAt(text, position), position), tw);
  return ' '.repeat(tw - (c % tw));
}

/** Indents (+1) or outdents (-1) the lines of a selection. */
export function indentLinesEdit(text, selStart, selEnd, direction, insertSpaces, tabWidth) {
  const tw = clampTabWidth(tabWidth);
  const from = lineStartAt(text, selStart);
  const to = selEnd > selStart && text[selEnd - 1] !== '\n' ? lineEndAt(text, selEnd) : selEnd;
  const lines = text.slice(from, to).split('\n');
  // A block that ends right after a line break leaves the next line alone.
  const last = to > from && text[to - 1] === '\n' ? lines.length - 1 : lines.length;
  const unit = insertSpaces ? ' '.repeat(tw) : '\t';
  for (let i = 0; i < last; i++) {
    const l = lines[i];
    if (direction > 0) lines[i] = unit + l;
    else if (l[0] === '\t') lines[i] = l.slice(1);
    else {
      let n = 0;
      while (n < tw && l[n] === ' ') n++;
      lines[i] = l.slice(n);
    }
  }
  return { from, to, text: lines.join('\n'), select: 'select' };
}

/** Comments the lines of a selection with the marker, or uncomments them when every line has it. */
export function toggleCommentEdit(text, selStart, selEnd, marker) {
  const from = lineStartAt(text, selStart);
  const to = lineEndAt(text, Math.max(selStart, selEnd));
  const lines = text.slice(from, to).split('\n');
  const commented = marker !== '' && lines.every((l) => l.replace(/^[ \t]+/, '').startsWith(marker));
  const out = commented
    ? lines.map((l) => {
      const at = l.indexOf(marker);
      const after = at + marker.length;
      // The space of "// text" goes with the marker; blanks of an indent put after it when the
      // line was commented stay, so that commenting and uncommenting gives the line back.
      const spaced = l[after] === ' ' && l[after + 1] !== ' ' && l[after + 1] !== '\t';
      return l.slice(0, at) + l.slice(spaced ? after + 1 : after);
    })
    : lines.map((l) => marker + l);
  return { from, to, text: out.join('\n'), select: 'select' };
}

/** The last position of a selection's lines: a selection that ends at a line's start leaves that line out. */
const lastOfLines = (text, position, end) => (end > position && text[end - 1] === '\n' ? end - 1 : Math.max(position, end));

/** Copies the position's line (through the line of `end`) below it; the cursor keeps its column on the copy. */
export function duplicateLineEdit(text, position, end = position) {
  const s = lineStartAt(text, position), e = lineEndAt(text, lastOfLines(text, position, end));
  const cursor = position + (e - s) + 1;
  return { from: e, to: e, text: '\n' + text.slice(s, e), select: [cursor, cursor] };
}

/** Removes the position's line (through the line of `end`) with its line break (the one before it on the last line). */
export function deleteLineEdit(text, position, end = position) {
  const s = lineStartAt(text, position), e = lineEndAt(text, lastOfLines(text, position, end));
  if (e < text.length) return { from: s, to: e + 1, text: '', select: 'end' };
  if (s > 0) return { from: s - 1, to: e, text: '', select: 'end' };
  return { from: s, to: e, text: '', select: 'end' };
}

/** Leading blanks of every line rewritten as tabs (plus spaces) or as spaces. */
export function convertIndentText(text, toTabs, tabWidth) {
  const tw = clampTabWidth(tabWidth);
  return text.split('\n').map((l) => {
    let n = 0;
    while (n < l.length && (l[n] === ' ' || l[n] === '\t')) n++;
    if (n === 0) return l;
    const w = visualColumn(l.slice(0, n), tw);
    const lead = toTabs ? '\t'.repeat(Math.floor(w / tw)) + ' '.repeat(w % tw) : ' '.repeat(w);
    return lead + l.slice(n);
  }).join('\n');
}

/** The smallest replacement that turns one text into another: common start and end kept. */
export function minimalChange(oldText, newText) {
  const max = Math.min(oldText.length, newText.length);
  let a = 0;
  while (a < max && oldText.charCodeAt(a) === newText.charCodeAt(a)) a++;
  let b = 0;
  while (b < max - a && oldText.charCodeAt(oldText.length - 1 - b) === newText.charCodeAt(newText.length - 1 - b)) b++;
  return { from: a, to: oldText.length - b, text: newText.slice(a, newText.length - b) };
}

/** Anchor and head after inserting `length` characters at `from`, for a placement. */
export function placeSelection(placement, from, length, newLength) {
  const c = (n) => Math.max(0, Math.min(newLength, Math.trunc(Number(n)) || 0));
  if (Array.isArray(placement)) return [c(placement[0]), c(placement[1])];
  if (placement === 'select') return [c(from), c(from + length)];
  return [c(from + length), c(from + length)];
}

/** Clamps an edit range to a text length: from inside the text, to between from and the end. */
export function clampRange(from, to, length) {
  const f = Math.max(0, Math.min(length, Math.trunc(Number(from)) || 0));
  const t = Math.max(f, Math.min(length, Math.trunc(Number(to)) || 0));
  return [f, t];
}
