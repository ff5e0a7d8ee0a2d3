// The page's own syntax colouring: line tokenizers that take one line, the
// language id and the state left by the line before, and answer the line's
// tokens and the state for the next line. Every tokenizer is linear in the
// line's length: searches for closers remember their last answer, so a line
// of 50,000 unclosed openers costs no more than one pass.
import { syntaxConfig } from './syntax.js';
import { rustCharEnd } from './codestrings.js';

/** The 21 token types; a token's type is drawn with the class "tok-" + type. */
export const TOKEN_TYPES = Object.freeze(['comment', 'string', 'number', 'keyword', 'type', 'constant', 'function', 'property', 'variable',
  'operator', 'punctuation', 'tag', 'attr', 'heading', 'emphasis', 'code', 'link', 'key', 'add', 'del', 'hunk']);
const T = Object.fromEntries(TOKEN_TYPES.map((t, i) => [t, i]));

/** The state before the first line and after a line that leaves nothing open. */
export const NONE = Object.freeze({ kind: 'none' });
const blockState = (close) => ({ kind: 'block', close });
const stringState = (delim) => ({ kind: 'string', delim });
const fenceState = (marker) => ({ kind: 'fence', marker });

/** Two line states are equal when kind and value agree. */
export function sameState(a, b) {
  if (a === b) return true;
  if (!a || !b || a.kind !== b.kind) return false;
  switch (a.kind) {
    case 'block': return a.close === b.close;
    case 'string': return a.delim === b.delim;
    case 'fence': return a.marker === b.marker;
    default: return true;
  }
}

// Character classes by code unit.
const isDigit = (c) => c >= 48 && c <= 57;
const isAlpha = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
const isWordStart = (c) => isAlpha(c) || c === 95 || c === 36;
const isWordChar = (c) => isWordStart(c) || isDigit(c);
const isIdent = (c) => isAlpha(c) || isDigit(c) || c === 95;
const isBlank = (c) => c === 32 || c === 9;

/**
 * indexOf that remembers its last answer per needle, so repeated searches on
 * one line stay linear. One instance serves every line in turn: tokenizing
 * is synchronous, and `reset` starts a line without allocating.
 */
class Finder {
  constructor() { this.line = ''; this.memo = new Map(); }
  reset(line) {
    this.line = line;
    if (this.memo.size) this.memo.clear();
    return this;
  }
  find(needle, from) {
    const m = this.memo.get(needle);
    if (m && m.from <= from && (m.at < 0 || m.at >= from)) return m.at;
    const at = this.line.indexOf(needle, from);
    if (m) { m.from = from; m.at = at; } else this.memo.set(needle, { from, at });
    return at;
  }
}
const FINDER = new Finder();

/** End of a quoted run whose opening quote stands before `from` (after the closer), or -1; a backslash escapes. */
function closeQuote(line, from, q) {
  for (let i = from; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c === 92) i++;
    else if (c === q) return i + 1;
  }
  return -1;
}

const OPERATORS = ['>>>=', '===', '!==', '>>>', '<<=', '>>=', '...', '..=', '=>', '==', '!=', '<=', '>=', '&&', '||', '++', '--', '+=', '-=', '*=',
  '/=', '%=', '&=', '|=', '^=', '??', '?.', '::', '->', ':=', '**', '<<', '>>'];
const OP_CHARS = new Set('+-*/%=<>!&|^~?:'.split('').map((c) => c.charCodeAt(0)));
const OP_BY_FIRST = new Map();
for (const op of OPERATORS) {
  const c = op.charCodeAt(0);
  if (!OP_BY_FIRST.has(c)) OP_BY_FIRST.set(c, []);
  OP_BY_FIRST.get(c).push(op);
}
const PUNCT = new Set('(){}[];,.#'.split('').map((c) => c.charCodeAt(0)));

// --- the generic tokenizer -------------------------------------------------

function numberEnd(line, i) {
  const n = line.length;
  const first = line.charCodeAt(i);
  let j = i + 1;
  const next = j < n ? line.charCodeAt(j) : 0;
  if (first === 48 && (next === 120 || next === 88)) {
    j++;
    while (j < n) {
      const c = line.charCodeAt(j);
      if (isDigit(c) || (c >= 97 && c <= 102) || (c >= 65 && c <= 70) || c === 95) j++;
      else break;
    }
    return j;
  }
  if (first === 48 && (next === 98 || next === 66 || next === 111 || next === 79)) j++;
  let dot = first === 46, exp = false;
  while (j < n) {
    const c = line.charCodeAt(j);
    if (isDigit(c) || c === 95) j++;
    else if (c === 46 && !dot && !exp) { dot = true; j++; }
    else if ((c === 101 || c === 69) && !exp) {
      exp = true;
      j++;
      const s = j < n ? line.charCodeAt(j) : 0;
      if (s === 43 || s === 45) j++;
    } else if ((c === 120 || c === 88) && j === i + 1) j++;
    else break;
  }
  return j;
}

function lineCommentAt(line, i, markers) {
  for (const m of markers) {
    if (!line.startsWith(m, i)) continue;
    if (m === 'rem' || m === '::') {
      const after = i + m.length;
      if (after < line.length && isIdent(line.charCodeAt(after))) continue;
    }
    return true;
  }
  return false;
}

function tokenizeGeneric(cfg, line, state, out) {
  const base = out.length;
  const n = line.length;
  let i = 0;
  const push = (s, e, t) => { out.push(s, e, t); };
  if (state.kind === 'block') {
    const at = line.indexOf(state.close);
    if (at < 0) { if (n) push(0, n, T.comment); return state; }
    i = at + state.close.length;
    push(0, i, T.comment);
  } else if (state.kind === 'string') {
    const d = state.delim;
    const end = d.length === 1 ? closeQuote(line, 0, d.charCodeAt(0)) : (line.indexOf(d) < 0 ? -1 : line.indexOf(d) + d.length);
    if (end < 0) { if (n) push(0, n, T.string); return state; }
    i = end;
    push(0, i, T.string);
  }
  const finder = FINDER.reset(line);
  const block = cfg.blockComment;
  const quotes = cfg.strings;
  while (i < n) {
    const c = line.charCodeAt(i);
    if (isBlank(c)) { i++; continue; }
    if (block && line.startsWith(block[0], i)) {
      const at = finder.find(block[1], i + block[0].length);
      if (at < 0) { push(i, n, T.comment); return blockState(block[1]); }
      push(i, at + block[1].length, T.comment);
      i = at + block[1].length;
      continue;
    }
    if (cfg.lineComments.length && lineCommentAt(line, i, cfg.lineComments)) { push(i, n, T.comment); return NONE; }
    let triple = null;
    for (const t of cfg.tripleStrings) if (line.startsWith(t, i)) { triple = t; break; }
    if (triple) {
      const at = finder.find(triple, i + 3);
      if (at < 0) { push(i, n, T.string); return stringState(triple); }
      push(i, at + 3, T.string);
      i = at + 3;
      continue;
    }
    if (c === 39 && cfg.lifetimes) {
      const end = rustCharEnd(line, i);
      if (end >= 0) { push(i, end, T.string); i = end; continue; }
      // A lifetime or a label ('a, 'static, 'outer) is plain, name and all.
      i++;
      while (i < n && isIdent(line.charCodeAt(i))) i++;
      continue;
    }
    if (quotes.length && quotes.includes(line[i])) {
      const end = closeQuote(line, i + 1, c);
      if (end < 0) { push(i, n, T.string); return stringState(line[i]); }
      push(i, end, T.string);
      i = end;
      continue;
    }
    if (cfg.numbers && (isDigit(c) || (c === 46 && i + 1 < n && isDigit(line.charCodeAt(i + 1))))) {
      const e = numberEnd(line, i);
      push(i, e, T.number);
      i = e;
      continue;
    }
    if (cfg.dollarVars) {
      if (c === 36 && i + 1 < n && isWordStart(line.charCodeAt(i + 1))) {
        let e = i + 2;
        while (e < n && isWordChar(line.charCodeAt(e))) e++;
        push(i, e, T.variable);
        i = e;
        continue;
      }
      if (c === 37 && i + 1 < n) {
        const at = finder.find('%', i + 1);
        if (at >= 0) { push(i, at + 1, T.variable); i = at + 1; } else i++;
        continue;
      }
    }
    if (isWordStart(c)) {
      let e = i + 1;
      while (e < n && isWordChar(line.charCodeAt(e))) e++;
      let type = -1;
      if (afterDot(line, i, out, base)) type = T.property;
      else {
        const w = line.slice(i, e);
        const cls = cfg.words.get(cfg.caseInsensitive ? w.toUpperCase() : w);
        if (cls) type = T[cls];
        else {
          let k = e;
          while (k < n && isBlank(line.charCodeAt(k))) k++;
          if (k < n && line.charCodeAt(k) === 40) type = T.function;
        }
      }
      if (type >= 0) push(i, e, type);
      i = e;
      continue;
    }
    if (OP_CHARS.has(c) || c === 46) {
      const ops = OP_BY_FIRST.get(c);
      let len = 0;
      if (ops) for (const op of ops) if (line.startsWith(op, i)) { len = op.length; break; }
      if (!len && OP_CHARS.has(c)) len = 1;
      if (len) { push(i, i + len, T.operator); i += len; continue; }
    }
    if (PUNCT.has(c)) { push(i, i + 1, T.punctuation); i++; continue; }
    i++;
  }
  return NONE;
}

/** Whether the nearest token before a word is exactly "." (or, before any token, the last non-blank character). */
function afterDot(line, at, out, base) {
  if (out.length > base) {
    const s = out[out.length - 3], e = out[out.length - 2];
    return e - s === 1 && line.charCodeAt(s) === 46;
  }
  let k = at - 1;
  while (k >= 0 && isBlank(line.charCodeAt(k))) k--;
  return k >= 0 && line.charCodeAt(k) === 46;
}

// --- markup (html, xml) ------------------------------------------------------

const isTagChar = (c) => isIdent(c) || c === 58 || c === 46 || c === 45;
const isAttrStart = (c) => isAlpha(c) || c === 95 || c === 64 || c === 58;
const isAttrChar = (c) => isIdent(c) || c === 64 || c === 58 || c === 46 || c === 45;

function tokenizeMarkup(line, state, out) {
  const n = line.length;
  let i = 0;
  if (state.kind === 'block') {
    const at = line.indexOf('-->');
    if (at < 0) { if (n) out.push(0, n, T.comment); return state; }
    out.push(0, at + 3, T.comment);
    i = at + 3;
  }
  const finder = FINDER.reset(line);
  while (i < n) {
    const lt = finder.find('<', i);
    if (lt < 0) break;
    i = lt;
    if (line.startsWith('<!--', i)) {
      const at = finder.find('-->', i + 4);
      if (at < 0) { out.push(i, n, T.comment); return blockState('-->'); }
      out.push(i, at + 3, T.comment);
      i = at + 3;
      continue;
    }
    let j = i + 1;
    const closing = j < n && line.charCodeAt(j) === 47;
    if (closing) j++;
    const c = j < n ? line.charCodeAt(j) : 0;
    if (c === 33 || c === 63) {
      const gt = finder.find('>', j);
      i = gt < 0 ? n : gt + 1;
      continue;
    }
    let e = j;
    while (e < n && isTagChar(line.charCodeAt(e))) e++;
    if (e === j) { i++; continue; }
    const first = out.length;
    out.push(j, e, T.tag);
    i = e;
    let closed = false;
    while (i < n) {
      const ch = line.charCodeAt(i);
      if (ch === 62) { i++; closed = true; break; }
      if (ch === 34 || ch === 39) {
        const end = closeQuote(line, i + 1, ch);
        if (end < 0) { out.push(i, n, T.string); return NONE; }
        out.push(i, end, T.string);
        i = end;
        continue;
      }
      if (isAttrStart(ch)) {
        let k = i + 1;
        while (k < n && isAttrChar(line.charCodeAt(k))) k++;
        out.push(i, k, T.attr);
        i = k;
        continue;
      }
      i++;
    }
    if (closing && closed) out.splice(first, 0, j - 2, j, T.punctuation);
  }
  return NONE;
}

// --- markdown ---------------------------------------------------------------

function firstNonBlank(line) {
  let i = 0;
  while (i < line.length && isBlank(line.charCodeAt(i))) i++;
  return i;
}

function tokenizeMarkdown(line, state, out) {
  const n = line.length;
  const lead = firstNonBlank(line);
  if (state.kind === 'fence') {
    if (n) out.push(0, n, T.code);
    return lead < n && line[lead] === state.marker ? NONE : state;
  }
  let h = 0;
  while (h < 7 && lead + h < n && line.charCodeAt(lead + h) === 35) h++;
  if (h >= 1 && h <= 6 && lead + h < n && isBlank(line.charCodeAt(lead + h))) { out.push(0, n, T.heading); return NONE; }
  const ch = line[lead];
  if (ch === '`' || ch === '~') {
    let r = lead;
    while (r < n && line[r] === ch) r++;
    if (r - lead >= 3) {
      out.push(0, n, T.code);
      return line.indexOf(ch, r) < 0 ? fenceState(ch) : NONE;
    }
  }
  let start = lead;
  if (ch === '>') {
    out.push(lead, lead + 1, T.punctuation);
    start = lead + 1;
    while (start < n && isBlank(line.charCodeAt(start))) start++;
  } else {
    let m = lead;
    if (ch === '-' || ch === '*' || ch === '+') m = lead + 1;
    else {
      while (m < n && isDigit(line.charCodeAt(m))) m++;
      m = m > lead && line[m] === '.' ? m + 1 : lead;
    }
    if (m > lead && m < n && isBlank(line.charCodeAt(m))) {
      out.push(lead, m, T.punctuation);
      start = m;
      while (start < n && isBlank(line.charCodeAt(start))) start++;
    } else if ((ch === '-' || ch === '*' || ch === '_') && n - lead >= 3) {
      let k = lead;
      while (k < n && line[k] === ch) k++;
      if (k === n) { out.push(lead, n, T.comment); return NONE; }
    }
  }
  inlineMarkdown(line, start, out);
  return NONE;
}

function inlineMarkdown(line, from, out) {
  const n = line.length;
  const finder = FINDER.reset(line);
  let i = from;
  while (i < n) {
    const ch = line[i];
    if (ch === '`') {
      const at = finder.find('`', i + 1);
      if (at >= 0) { out.push(i, at + 1, T.code); i = at + 1; continue; }
    } else if (ch === '[') {
      const close = finder.find(']', i + 1);
      if (close >= 0 && line[close + 1] === '(') {
        const paren = finder.find(')', close + 2);
        if (paren >= 0) {
          out.push(i, close + 1, T.link, close + 1, paren + 1, T.link);
          i = paren + 1;
          continue;
        }
      }
    } else if (ch === '*' || ch === '_') {
      let len = 1;
      while (len < 3 && line[i + len] === ch) len++;
      const run = ch.repeat(len);
      const at = finder.find(run, i + len);
      if (at >= 0) {
        out.push(i, i + len, T.emphasis, at, at + len, T.emphasis);
        i = at + len;
      } else i += len;
      continue;
    }
    i++;
  }
}

// --- yaml, ini, env, diff, log ----------------------------------------------

const YAML_CONSTANTS = new Set(['true', 'false', 'null', 'yes', 'no', 'on', 'off']);
const isYamlKeyChar = (c) => isIdent(c) || c === 46 || c === 64 || c === 34 || c === 39 || c === 45;

function tokenizeYaml(line, out) {
  const n = line.length;
  const lead = firstNonBlank(line);
  if (line.charCodeAt(lead) === 35) { out.push(lead, n, T.comment); return; }
  let i = lead;
  let k = lead;
  while (k < n && isYamlKeyChar(line.charCodeAt(k))) k++;
  let colon = k;
  while (colon < n && isBlank(line.charCodeAt(colon))) colon++;
  if (k > lead && line.charCodeAt(colon) === 58 && (colon + 1 === n || isBlank(line.charCodeAt(colon + 1)))) {
    out.push(lead, k, T.key, colon, colon + 1, T.punctuation);
    i = colon + 1 < n ? colon + 2 : n;
  } else if (line.charCodeAt(lead) === 45 && lead + 1 < n && isBlank(line.charCodeAt(lead + 1))) {
    out.push(lead, lead + 1, T.punctuation);
    i = lead + 2;
  }
  while (i < n) {
    const c = line.charCodeAt(i);
    if (c === 35) { out.push(i, n, T.comment); return; }
    if (c === 34 || c === 39) {
      const end = closeQuote(line, i + 1, c);
      const e = end < 0 ? n : end;
      out.push(i, e, T.string);
      i = e;
      continue;
    }
    const prevWord = i > 0 && isIdent(line.charCodeAt(i - 1));
    if (!prevWord && (isDigit(c) || (c === 45 && i + 1 < n && isDigit(line.charCodeAt(i + 1))))) {
      let e = i + 1;
      while (e < n) {
        const d = line.charCodeAt(e);
        if (isDigit(d) || d === 46 || d === 95 || d === 101 || d === 69 || d === 43 || d === 45) e++;
        else break;
      }
      out.push(i, e, T.number);
      i = e;
      continue;
    }
    if (!prevWord && c === 126 && !(i + 1 < n && isIdent(line.charCodeAt(i + 1)))) { out.push(i, i + 1, T.constant); i++; continue; }
    if (isIdent(c)) {
      // A whole word at a time: constants only as whole words, no numbers inside words.
      let e = i + 1;
      while (e < n && isIdent(line.charCodeAt(e))) e++;
      if (!prevWord && YAML_CONSTANTS.has(line.slice(i, e).toLowerCase())) out.push(i, e, T.constant);
      i = e;
      continue;
    }
    i++;
  }
}

const INI_CONSTANTS = new Set(['true', 'false', 'yes', 'no', 'on', 'off', 'null']);

/** The string, number or constant token of an ini or env value. */
function valueToken(line, from, out) {
  const v = line.slice(from);
  if (!v) return;
  const q = v[0];
  if (v.length >= 2 && (q === '"' || q === "'") && v[v.length - 1] === q) out.push(from, line.length, T.string);
  else if (/^[0-9.-]+$/.test(v)) out.push(from, line.length, T.number);
  else if (INI_CONSTANTS.has(v.toLowerCase())) out.push(from, line.length, T.constant);
}

function tokenizeIni(line, out) {
  const n = line.length;
  const lead = firstNonBlank(line);
  if (lead >= n) return;
  const c = line[lead];
  if (c === ';' || c === '#') { out.push(lead, n, T.comment); return; }
  if (c === '[') {
    const close = line.indexOf(']', lead + 1);
    if (close > lead + 1) { out.push(lead, n, T.heading); return; }
  }
  const eq = line.indexOf('=', lead + 1);
  let end = n;
  while (end > lead && isBlank(line.charCodeAt(end - 1))) end--;
  if (eq < 0 || eq >= end) return;
  out.push(lead, eq, T.key, eq, eq + 1, T.punctuation);
  valueToken(line, eq + 1, out);
}

const ENV_LINE = /^([ \t]*)(export[ \t]+)?([A-Za-z_][A-Za-z0-9_]*)[ \t]*=/i;

function tokenizeEnv(line, out) {
  const lead = firstNonBlank(line);
  if (line.charCodeAt(lead) === 35) { out.push(lead, line.length, T.comment); return; }
  const m = ENV_LINE.exec(line);
  if (!m) return;
  let at = m[1].length;
  if (m[2]) { out.push(at, at + m[2].length, T.keyword); at += m[2].length; }
  out.push(at, at + m[3].length, T.key);
  const eq = m[0].length - 1;
  out.push(eq, eq + 1, T.punctuation);
  valueToken(line, eq + 1, out);
}

const DIFF_HEADERS = ['---', '+++', 'diff', '===', 'index ', 'new file', 'deleted file', 'similarity', 'rename '];

function tokenizeDiff(line, out) {
  const n = line.length;
  if (!n) return;
  if (DIFF_HEADERS.some((h) => line.startsWith(h))) out.push(0, n, T.comment);
  else if (line[0] === '+') out.push(0, n, T.add);
  else if (line[0] === '-') out.push(0, n, T.del);
  else if (line[0] === '@') out.push(0, n, T.hunk);
}

const LOG_LEVEL = /\b(INFO|WARN|WARNING|ERROR|DEBUG|TRACE|FATAL|CRITICAL)\b/;
const LOG_TYPE = { ERROR: T.del, FATAL: T.del, CRITICAL: T.del, WARN: T.constant, WARNING: T.constant };

function tokenizeLog(line, out) {
  const m = LOG_LEVEL.exec(line);
  if (m) out.push(m.index, m.index + m[1].length, LOG_TYPE[m[1]] ?? T.keyword);
}

// --- dispatch ---------------------------------------------------------------

/**
 * Lines are coloured up to this many characters. Tokenizing is linear in a line's length, and
 * the one long line of a minified file would otherwise be tokenized whole at every key; the rest
 * of such a line is drawn plain, and the line after it starts in the state at the cut.
 */
export const COLOURED_LINE_CHARS = 20_000;
/** The part of a line that the editor's colouring tokenizes. */
export const colouredPart = (line) => (line.length > COLOURED_LINE_CHARS ? line.slice(0, COLOURED_LINE_CHARS) : line);

/**
 * Tokenizes one line into `out` as flat triples (start, end, type index) and
 * answers the state for the next line. The fast form the engines use.
 */
export function tokenizeLineInto(lang, line, state, out) {
  const st = state ?? NONE;
  switch (lang) {
    case 'html': case 'xml': return tokenizeMarkup(line, st, out);
    case 'markdown': return tokenizeMarkdown(line, st, out);
    case 'yaml': tokenizeYaml(line, out); return NONE;
    case 'ini': tokenizeIni(line, out); return NONE;
    case 'env': tokenizeEnv(line, out); return NONE;
    case 'diff': tokenizeDiff(line, out); return NONE;
    case 'log': tokenizeLog(line, out); return NONE;
    default: {
      const cfg = syntaxConfig(lang);
      return cfg ? tokenizeGeneric(cfg, line, st, out) : NONE;
    }
  }
}

/** Whether a language id has any colouring at all. */
export function hasTokenizer(lang) {
  return ['html', 'xml', 'markdown', 'yaml', 'ini', 'env', 'diff', 'log'].includes(lang) || !!syntaxConfig(lang);
}

const toTokens = (flat) => {
  const list = [];
  for (let i = 0; i < flat.length; i += 3) list.push({ start: flat[i], end: flat[i + 1], type: TOKEN_TYPES[flat[i + 2]] });
  return list;
};

/** The tokens of one line ({start, end, type}, in order) and the state for the next line. */
export function tokenizeLine(lang, line, state = NONE) {
  const flat = [];
  const next = tokenizeLineInto(lang, line, state, flat);
  return { tokens: toTokens(flat), state: next };
}

/** Every line's tokens and entry state (the first is "none") of a whole text. */
export function tokenizeText(lang, text) {
  const lines = [], states = [];
  let st = NONE;
  for (const line of String(text).split('\n')) {
    states.push(st);
    const flat = [];
    st = tokenizeLineInto(lang, line, st, flat);
    lines.push(toTokens(flat));
  }
  return { lines, states };
}
