// The Lines menu's pure operations: the block of whole lines a command works
// on, the eleven line operations with their eight sorts, case conversion,
// moving lines, and the small helpers of bookmarks.

import { textCollator } from './i18n.js';
import { lineStartAt } from './lineedits.js';

/** The block of whole lines of a selection: {from, to, whole}; no selection takes every line but a final line feed. */
export function lineBlock(text, selStart, selEnd) {
  const t = String(text ?? '');
  const a = Math.max(0, Math.min(t.length, selStart)), b = Math.max(a, Math.min(t.length, selEnd));
  if (a === b) return { from: 0, to: t.endsWith('\n') ? t.length - 1 : t.length, whole: true };
  const from = lineStartAt(t, a);
  const last = t[b - 1] === '\n' ? b - 1 : b;
  let to = t.indexOf('\n', last);
  if (to < 0) to = t.length;
  return { from, to: Math.max(from, to), whole: false };
}

/** The caret's line and the one after it, as Join lines takes them without a selection; null on the last line. */
export function joinBlock(text, caret) {
  const t = String(text ?? '');
  const at = Math.max(0, Math.min(t.length, caret));
  const from = lineStartAt(t, at);
  const end = t.indexOf('\n', at);
  if (end < 0) return null;
  let to = t.indexOf('\n', end + 1);
  if (to < 0) to = t.length;
  return { from, to, whole: false };
}

const NUMBER_AT_START = /^\s*([-+]?(?:\d+(?:[.,]\d+)?|[.,]\d+)(?:e[-+]?\d+)?)/i;

/** The number a line starts with ("1,5" is one and a half), or null. */
export function leadingNumber(line) {
  const m = NUMBER_AT_START.exec(line);
  if (!m) return null;
  const n = Number(m[1].replace(',', '.'));
  return Number.isFinite(n) ? n : null;
}

const byCodeUnits = (x, y) => (x < y ? -1 : x > y ? 1 : 0);
let collator = null;
const baseCollator = () => (collator ??= textCollator({ sensitivity: 'base', numeric: false }));

/** The lines in a sort mode; every sort is stable. */
export function sortLines(lines, mode) {
  const list = [...lines];
  switch (mode) {
    case 'asc': return list.sort(byCodeUnits);
    case 'desc': return list.sort((x, y) => byCodeUnits(y, x));
    case 'ascCI': { const c = baseCollator(); return list.sort((x, y) => c.compare(x, y) || byCodeUnits(x, y)); }
    case 'descCI': { const c = baseCollator(); return list.sort((x, y) => c.compare(y, x) || byCodeUnits(y, x)); }
    case 'lenAsc': return list.sort((x, y) => x.length - y.length);
    case 'lenDesc': return list.sort((x, y) => y.length - x.length);
    case 'numAsc': case 'numDesc': {
      const sign = mode === 'numAsc' ? 1 : -1;
      const keyed = list.map((line) => ({ line, n: leadingNumber(line) }));
      const numbered = keyed.filter((k) => k.n !== null).sort((x, y) => sign * (x.n - y.n));
      return [...numbered, ...keyed.filter((k) => k.n === null)].map((k) => k.line);
    }
  }
  return list;
}

/** A line without the spaces and tabs at its end (a loop: an expression would retry every blank). */
export function trimBlanksEnd(s) {
  let e = s.length;
  while (e > 0 && (s.charCodeAt(e - 1) === 32 || s.charCodeAt(e - 1) === 9)) e--;
  return e === s.length ? s : s.slice(0, e);
}
const trimBlanksStart = (s) => s.replace(/^[ \t]+/, '');

/** The lines after a line operation ({kind, mode}); `random` is the shuffle's source. */
export function transformLines(op, lines, random = Math.random) {
  switch (op.kind) {
    case 'sort': return sortLines(lines, op.mode);
    case 'unique': return [...new Set(lines)];
    case 'uniqueConsecutive': return lines.filter((l, i) => i === 0 || l !== lines[i - 1]);
    case 'removeEmpty': return lines.filter((l) => l !== '');
    case 'removeBlank': return lines.filter((l) => l.trim() !== '');
    case 'trimTrailing': return lines.map(trimBlanksEnd);
    case 'trimLeading': return lines.map(trimBlanksStart);
    case 'trimBoth': return lines.map((l) => trimBlanksStart(trimBlanksEnd(l)));
    case 'join': {
      if (!lines.length) return lines;
      const rest = lines.slice(1).map((l) => l.trim()).filter((l) => l !== '');
      return [[trimBlanksEnd(lines[0]), ...rest].join(' ')];
    }
    case 'reverse': return [...lines].reverse();
    case 'shuffle': {
      const o = [...lines];
      for (let i = o.length - 1; i > 0; i--) {
        const j = Math.floor(random() * (i + 1));
        [o[i], o[j]] = [o[j], o[i]];
      }
      return o;
    }
  }
  return lines;
}

const LETTER = /\p{L}/u;
// A mark (a combining accent, a vowel sign) belongs to its letter's word.
const WORD_PART = /[\p{L}\p{M}\p{N}'\u2019]/u;

/** The text in a case mode: upper, lower, title, sentence or invert. */
export function convertCase(mode, text) {
  const s = String(text ?? '');
  switch (mode) {
    case 'upper': return s.toUpperCase();
    case 'lower': return s.toLowerCase();
    case 'title': {
      let out = '', prev = '';
      for (const ch of s.toLowerCase()) {
        out += LETTER.test(ch) && (prev === '' || !WORD_PART.test(prev)) ? ch.toUpperCase() : ch;
        prev = ch;
      }
      return out;
    }
    case 'sentence': return s.toLowerCase().replace(/(^\s*|[.!?]\s+)(\p{L})/gu, (m, a, b) => a + b.toUpperCase());
    case 'invert': {
      let out = '';
      for (const ch of s) out += ch === ch.toUpperCase() ? ch.toLowerCase() : ch.toUpperCase();
      return out;
    }
  }
  return s;
}

/** The edit that moves the selected lines (or the caret's) one line up (-1) or down (+1), or null when they cannot move. */
export function moveLinesEdit(text, selStart, selEnd, dir) {
  const t = String(text ?? '');
  const from = lineStartAt(t, selStart);
  const last = selEnd > selStart && t[selEnd - 1] === '\n' ? selEnd - 1 : selEnd;
  let to = t.indexOf('\n', last);
  if (to < 0) to = t.length;
  const block = t.slice(from, to);
  const clamp = (n) => Math.max(0, Math.min(t.length, n));
  if (dir < 0) {
    if (from === 0) return null;
    const above = lineStartAt(t, from - 1);
    const line = t.slice(above, from - 1);
    const shift = line.length + 1;
    return { from: above, to, text: block + '\n' + line, select: [clamp(selStart - shift), clamp(selEnd - shift)] };
  }
  if (to >= t.length) return null;
  let below = t.indexOf('\n', to + 1);
  if (below < 0) below = t.length;
  const line = t.slice(to + 1, below);
  const shift = line.length + 1;
  return { from, to: below, text: line + '\n' + block, select: [clamp(selStart + shift), clamp(selEnd + shift)] };
}

/** A line's text as a bookmark hint: white space collapsed, trimmed, at most 70 characters. */
export function bookmarkHint(line) {
  const s = String(line ?? '').replace(/\s+/g, ' ').trim();
  return s.length <= 70 ? s : s.slice(0, 69).trimEnd() + '…';
}

/** The index of the bookmark that next (+1) or previous (-1) steps to from the caret's line, wrapping. */
export function bookmarkStep(marks, line, dir) {
  if (!marks.length) return -1;
  if (dir > 0) { const i = marks.findIndex((l) => l > line); return i < 0 ? 0 : i; }
  for (let i = marks.length - 1; i >= 0; i--) if (marks[i] < line) return i;
  return marks.length - 1;
}
