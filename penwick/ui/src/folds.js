// Fold ranges without a grammar: for the line at a position, where the block
// that starts there ends. Block comments, Markdown sections and fences, INI
// and TOML sections, diff files and hunks, markup tags, keyword blocks,
// brackets, and indentation as the last resort. The document is a text with
// `line(n)` (1-based), `lineAt(pos)`, `lines`, `length` and `sliceString`.
import { clampTabWidth, visualColumn } from './lineedits.js';

const MAX_LINES = 20_000;
const MAX_CHARS = 200_000;
// A longer line starts no block: finding one reads the whole line, which the fold gutter asks
// again at every key typed into it (the one line of a minified file).
const LONGEST_OPENING_LINE = 20_000;

const C_BLOCK = new Set(['rust', 'javascript', 'typescript', 'jsx', 'tsx', 'jsonc', 'css', 'scss', 'less', 'c', 'cpp', 'csharp', 'java', 'kotlin',
  'go', 'php', 'swift', 'sql', 'dart']);
const MARKUP_BLOCK = new Set(['html', 'xml', 'markdown', 'php']);

function commentOpeners(lang) {
  const out = [];
  if (C_BLOCK.has(lang)) out.push(['/*', '*/']);
  if (MARKUP_BLOCK.has(lang)) out.push(['<!--', '-->']);
  if (lang === 'lua') out.push(['--[[', ']]']);
  return out;
}

const range = (from, to) => ({ from, to });

/**
 * Runs `search` (text to an index in it, or -1) over the text from an offset,
 * at most MAX_CHARS characters on, in windows that grow from a few thousand
 * characters: most blocks end soon, and slicing the whole reach for every
 * visible line would cost a long document milliseconds a line. `search` must
 * find in a window what it finds there in a longer one.
 */
function searchOn(doc, from, search, span) {
  // What is found `span` characters long at an index depends on the text up to its end alone.
  const before = doc.readSoFar?.();
  for (let n = 4096; ; n *= 4) {
    const end = Math.min(doc.length, from + Math.min(n, MAX_CHARS));
    const at = search(doc.sliceString(from, end));
    if (at >= 0 || end === doc.length || n >= MAX_CHARS) {
      doc.readUpTo?.(before, at >= 0 ? from + at + span : end);
      return at;
    }
  }
}

/** Searches a closer from an offset, at most MAX_CHARS characters on. */
function searchCloser(doc, from, closer) {
  const at = searchOn(doc, from, (chunk) => chunk.indexOf(closer), closer.length);
  return at < 0 ? -1 : from + at;
}

function blockCommentRange(doc, line, lang) {
  for (const [open, close] of commentOpeners(lang)) {
    const at = line.text.lastIndexOf(open);
    if (at < 0 || line.text.indexOf(close, at + open.length) >= 0) continue;
    const c = searchCloser(doc, line.to, close);
    if (c > line.to) return range(line.to, c);
  }
  return null;
}

const leadBlanks = (t) => { let i = 0; while (i < t.length && (t[i] === ' ' || t[i] === '\t')) i++; return i; };
const trimmedStart = (t) => t.slice(leadBlanks(t));
const isBlankLine = (t) => leadBlanks(t) === t.length;

/**
 * Folds a header line until the first later line that `stops`, ending at the
 * last non-blank line before it (or before the document's end).
 */
function sectionRange(doc, line, stops) {
  let lastNonBlank = -1;
  const limit = Math.min(doc.lines, line.number + MAX_LINES);
  let n = line.number + 1;
  for (; n <= limit; n++) {
    const l = doc.line(n);
    if (stops(l.text, n)) break;
    if (!isBlankLine(l.text)) lastNonBlank = n;
  }
  if (n > limit && limit < doc.lines) return null;
  if (lastNonBlank < 0) return null;
  return range(line.to, doc.line(lastNonBlank).to);
}

function headingLevel(text) {
  const s = trimmedStart(text);
  let h = 0;
  while (h < 7 && s[h] === '#') h++;
  return h >= 1 && h <= 6 && (s[h] === ' ' || s[h] === '\t') ? h : 0;
}
const fenceMarker = (text) => {
  const s = trimmedStart(text);
  return s.startsWith('```') ? '```' : s.startsWith('~~~') ? '~~~' : null;
};
const isSection = (text) => /^[ \t]*\[[^\]]*\]/.test(text);

function documentSectionRange(doc, line, lang) {
  const text = line.text;
  if (lang === 'markdown') {
    const fence = fenceMarker(text);
    if (fence) {
      const limit = Math.min(doc.lines, line.number + MAX_LINES);
      for (let n = line.number + 1; n <= limit; n++) {
        if (!trimmedStart(doc.line(n).text).startsWith(fence)) continue;
        return n - 1 > line.number ? range(line.to, doc.line(n - 1).to) : null;
      }
      return null;
    }
    const level = headingLevel(text);
    if (level) {
      let inFence = null;
      return sectionRange(doc, line, (t) => {
        const f = fenceMarker(t);
        if (inFence) { if (f === inFence) inFence = null; return false; }
        if (f) { inFence = f; return false; }
        const h = headingLevel(t);
        return h > 0 && h <= level;
      });
    }
    return null;
  }
  if (lang === 'ini' || lang === 'toml') return isSection(text) ? sectionRange(doc, line, isSection) : null;
  if (lang === 'diff') {
    if (text.startsWith('diff ')) return sectionRange(doc, line, (t) => t.startsWith('diff '));
    if (text.startsWith('@@')) return sectionRange(doc, line, (t) => t.startsWith('@@') || t.startsWith('diff '));
  }
  return null;
}

// --- tags -----------------------------------------------------------------

const VOID_ELEMENTS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const TAG_NAME = /[A-Za-z0-9_:.-]/;

/**
 * Walks the tags of a text in order: calls `visit(kind, name, start, end)` for
 * opening ("open"), self-closing ("self") and closing ("close") tags, until it
 * answers true. Comments, doctypes and processing instructions are skipped.
 */
function walkTags(text, visit) {
  let i = 0;
  let gtMemo = -2, gtFrom = 0;
  const nextGt = (from) => {
    if (gtMemo !== -2 && gtFrom <= from && (gtMemo < 0 || gtMemo >= from)) return gtMemo;
    gtFrom = from;
    gtMemo = text.indexOf('>', from);
    return gtMemo;
  };
  for (;;) {
    const lt = text.indexOf('<', i);
    if (lt < 0) return false;
    let j = lt + 1;
    const closing = text[j] === '/';
    if (closing) j++;
    if (text[j] === '!' || text[j] === '?') { i = j; continue; }
    let e = j;
    while (e < text.length && TAG_NAME.test(text[e])) e++;
    if (e === j) { i = lt + 1; continue; }
    const gt = nextGt(e);
    if (gt < 0) return false;
    const name = text.slice(j, e);
    const kind = closing ? 'close' : text[gt - 1] === '/' ? 'self' : 'open';
    if (visit(kind, name, lt, gt + 1)) return true;
    i = gt + 1;
  }
}

function tagRange(doc, line, lang) {
  const html = lang === 'html';
  const norm = (n) => (html ? n.toLowerCase() : n);
  const stack = [];
  walkTags(line.text, (kind, name, start, end) => {
    const n = norm(name);
    if (kind === 'open' && !(html && VOID_ELEMENTS.has(n))) stack.push({ n, end });
    else if (kind === 'close' && stack.length && stack[stack.length - 1].n === n) stack.pop();
    return false;
  });
  const open = stack[stack.length - 1];
  if (!open) return null;
  const from = line.from + open.end;
  const text = doc.sliceString(from, Math.min(doc.length, from + MAX_CHARS));
  let depth = 1, found = -1;
  walkTags(text, (kind, name, start) => {
    if (norm(name) !== open.n) return false;
    if (kind === 'open') depth++;
    else if (kind === 'close' && --depth === 0) { found = start; return true; }
    return false;
  });
  if (found < 0) return null;
  const to = from + found;
  return to > line.to ? range(from, to) : null;
}

// --- keyword blocks ---------------------------------------------------------

const KEYWORD_LANGS = new Set(['shell', 'ruby', 'lua', 'sql', 'makefile']);

/** The net block depth of one line for languages with keyword blocks, else null. */
export function blockDepthOf(text, lang) {
  if (!KEYWORD_LANGS.has(lang)) return null;
  const marker = lang === 'lua' || lang === 'sql' ? '--' : '#';
  // Quoted strings blanked, then everything from the comment marker cut.
  let s = String(text).replace(/"(?:[^"\\]|\\.)*"?|'(?:[^'\\]|\\.)*'?/g, (m) => ' '.repeat(m.length));
  const cut = s.indexOf(marker);
  if (cut >= 0) s = s.slice(0, cut);
  const words = s.match(/[A-Za-z_]\w*/g) ?? [];
  let d = 0;
  if (lang === 'shell') {
    for (const w of words) {
      if (w === 'if' || w === 'case' || w === 'do') d++;
      else if (w === 'fi' || w === 'esac' || w === 'done') d--;
    }
  } else if (lang === 'ruby') {
    words.forEach((w, i) => {
      if (['def', 'class', 'module', 'case', 'begin', 'do'].includes(w)) d++;
      else if (i === 0 && ['if', 'unless', 'while', 'until'].includes(w)) d++;
      else if (w === 'end') d--;
    });
  } else if (lang === 'lua') {
    for (const w of words) {
      if (w === 'function' || w === 'do' || w === 'if' || w === 'repeat') d++;
      else if (w === 'end' || w === 'until') d--;
    }
  } else if (lang === 'sql') {
    const up = words.map((w) => w.toUpperCase());
    up.forEach((w, i) => {
      const next = up[i + 1];
      if (w === 'BEGIN' && next !== 'TRAN' && next !== 'TRANSACTION') d++;
      else if (w === 'CASE') d++;
      else if (w === 'END' && !['IF', 'LOOP', 'WHILE', 'REPEAT'].includes(next)) d--;
    });
  } else if (lang === 'makefile' && words.length) {
    const w = words[0];
    if (['ifeq', 'ifneq', 'ifdef', 'ifndef', 'define'].includes(w) && leadBlanks(text) === text.indexOf(w)) d++;
    else if ((w === 'endif' || w === 'endef') && leadBlanks(text) === text.indexOf(w)) d--;
  }
  return d;
}

function keywordRange(doc, line, lang) {
  const d0 = blockDepthOf(line.text, lang);
  if (d0 === null || d0 <= 0) return null;
  let depth = d0;
  const limit = Math.min(doc.lines, line.number + MAX_LINES);
  for (let n = line.number + 1; n <= limit; n++) {
    depth += blockDepthOf(doc.line(n).text, lang);
    if (depth <= 0) return n - 1 > line.number ? range(line.to, doc.line(n - 1).to) : null;
  }
  return null;
}

// --- brackets and indentation ---------------------------------------------

const OPENERS = { '(': ')', '[': ']', '{': '}' };
const CLOSERS = { ')': '(', ']': '[', '}': '{' };

function bracketRange(doc, line) {
  const stack = [];
  const t = line.text;
  for (let i = 0; i < t.length; i++) {
    const c = t[i];
    if (OPENERS[c]) stack.push(i);
    else if (CLOSERS[c] && stack.length && t[stack[stack.length - 1]] === CLOSERS[c]) stack.pop();
  }
  if (!stack.length) return null;
  const at = stack[stack.length - 1];
  const open = t[at], close = OPENERS[open];
  const from = line.from + at + 1;
  const found = searchOn(doc, from, (text) => {
    let depth = 1;
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (c === open) depth++;
      else if (c === close && --depth === 0) return i;
    }
    return -1;
  }, 1);
  if (found < 0) return null;
  const to = from + found;
  return to > line.to ? range(from, to) : null;
}

function indentRange(doc, line, tabWidth) {
  if (isBlankLine(line.text)) return null;
  const width = (t) => visualColumn(t.slice(0, leadBlanks(t)), tabWidth);
  const base = width(line.text);
  let last = -1;
  const limit = Math.min(doc.lines, line.number + MAX_LINES);
  let n = line.number + 1;
  for (; n <= limit; n++) {
    const t = doc.line(n).text;
    if (isBlankLine(t)) continue;
    if (width(t) <= base) break;
    last = n;
  }
  if (n > limit && limit < doc.lines) return null;
  return last > 0 ? range(line.to, doc.line(last).to) : null;
}

function rangeOfLine(doc, line, tabWidth, lang) {
  if (line.to - line.from > LONGEST_OPENING_LINE) return null;
  return blockCommentRange(doc, line, lang)
    ?? documentSectionRange(doc, line, lang)
    ?? (lang === 'html' || lang === 'xml' ? tagRange(doc, line, lang) : null)
    ?? keywordRange(doc, line, lang)
    ?? bracketRange(doc, line)
    ?? indentRange(doc, line, clampTabWidth(tabWidth));
}

/** The fold range of the line that holds a position, or null. */
export function foldRangeAt(doc, pos, tabWidth, lang) {
  return rangeOfLine(doc, doc.lineAt(Math.max(0, Math.min(doc.length, pos))), tabWidth, lang);
}

/**
 * A document that notes the furthest offset read through it: a line's fold
 * range depends on its own text and on the text after it up to there, and on
 * nothing else.
 */
class ReadNoting {
  constructor(doc) { this.doc = doc; this.reach = 0; }
  get length() { return this.doc.length; }
  get lines() { return this.doc.lines; }
  note(line) { if (line.to > this.reach) this.reach = line.to; return line; }
  line(n) { return this.note(this.doc.line(n)); }
  lineAt(pos) { return this.note(this.doc.lineAt(pos)); }
  sliceString(from, to = this.doc.length) {
    const end = Math.min(to, this.doc.length);
    if (end > this.reach) this.reach = end;
    return this.doc.sliceString(from, to);
  }
  /** For a search that read more than its answer depends on: the reach before it, then where its answer ends. */
  readSoFar() { return this.reach; }
  readUpTo(before, end) { this.reach = Math.max(before, end); }
}

// Past this many lines kept, the answers start again from none.
const KEPT_AT_MOST = 5000;

/**
 * The fold ranges found for the lines of one text, each kept with the span
 * its search read: the fold gutter asks for every visible line after each
 * edit, and a line that opens a long block searches far (200,000 characters,
 * then up to 20,000 lines). `mapped` carries the answers through a change and
 * drops those whose span it touches, which are the only ones it can alter.
 */
export class FoldAnswers {
  constructor(tabWidth, lang) {
    this.tabWidth = tabWidth;
    this.lang = lang;
    // Line start -> { range (or null), reach: the end of the span read, from the line start on }.
    this.kept = new Map();
  }
  /** The fold range of the line that holds a position, as foldRangeAt answers it. */
  rangeAt(doc, pos, tabWidth, lang) {
    if (tabWidth !== this.tabWidth || lang !== this.lang) {
      this.kept.clear();
      this.tabWidth = tabWidth;
      this.lang = lang;
    }
    const line = doc.lineAt(Math.max(0, Math.min(doc.length, pos)));
    let known = this.kept.get(line.from);
    if (!known) {
      const reading = new ReadNoting(doc);
      reading.note(line);
      const range = rangeOfLine(reading, line, tabWidth, lang);
      if (this.kept.size >= KEPT_AT_MOST) this.kept.clear();
      known = { range, reach: reading.reach };
      this.kept.set(line.from, known);
    }
    return known.range ? { from: known.range.from, to: known.range.to } : null;
  }
  /** The answers that still hold after `changes` (with iterChangedRanges and mapPos). */
  mapped(changes) {
    const out = new FoldAnswers(this.tabWidth, this.lang);
    if (!this.kept.size) return out;
    const touched = [];
    changes.iterChangedRanges((fromA, toA) => touched.push(fromA, toA));
    for (const [from, known] of this.kept) {
      let hit = false;
      // A change that meets the span at either end can alter it: text typed at the end of the last line read is read next time.
      for (let i = 0; i < touched.length && !hit; i += 2) hit = touched[i] <= known.reach && touched[i + 1] >= from;
      if (hit) continue;
      const range = known.range && { from: changes.mapPos(known.range.from), to: changes.mapPos(known.range.to) };
      out.kept.set(changes.mapPos(from), { range, reach: changes.mapPos(known.reach) });
    }
    return out;
  }
}
