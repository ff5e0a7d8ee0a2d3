// Find in files, the engine: candidate files from the back end (or a folder
// search where only that exists), read by eight readers at once and matched
// with the editor's own matcher; and replace in files with its checks that no
// file is written when the matches moved or writing it back would change
// other bytes.
import { findMatches, expandReplacement } from './search.js';
import { decodeText, encodeText, unencodableChars, normalizeEol } from './encoding.js';
import { bytesFromBase64 } from './native.js';
import { textCollator } from './i18n.js';

export const FIF_MAX_LINES = 1000;
export const FIF_EXCERPT = 400;
export const FIF_MAX_BYTES = 8 * 1024 * 1024;
const READERS = 8;

/** One listed match: its line's text (an excerpt of a long line) without a trailing CR, and where the match is in it. */
function matchLine(line, body, col, len) {
  let textCol = col;
  if (body.length > FIF_EXCERPT) {
    const u = Math.max(0, col - 80);
    const more = u + FIF_EXCERPT < body.length;
    body = (u > 0 ? '…' : '') + body.slice(u, u + FIF_EXCERPT) + (more ? '…' : '');
    textCol = col - u + (u > 0 ? 1 : 0);
  }
  if (body.endsWith('\r')) body = body.slice(0, -1);
  return { line, col, len, text: body, textCol };
}

/** The listed lines of a text (at most 1000, excerpts of long lines) and the number of all matches. */
export function collectMatchLines(text, opts) {
  const matches = findMatches(text, opts.query, opts);
  const lines = [];
  let line = 1, lineStart = 0, scanned = 0;
  for (const m of matches) {
    if (lines.length >= FIF_MAX_LINES) break;
    for (let i = text.indexOf('\n', scanned); i >= 0 && i < m.start; i = text.indexOf('\n', i + 1)) { line++; lineStart = i + 1; }
    scanned = m.start;
    const nl = text.indexOf('\n', lineStart);
    const lineEnd = nl < 0 ? text.length : nl;
    lines.push(matchLine(line, text.slice(lineStart, lineEnd), m.start - lineStart, Math.min(m.end, lineEnd) - m.start));
  }
  return { lines, count: matches.length };
}

/**
 * The listed lines of a file whose matches the back end found itself, as
 * {count, lines: [[line, text, col, len, col, len, ...], ...]}: the lines of
 * its first 1000 matches with each match's column and length.
 */
export function matchedLines(f) {
  const lines = [];
  for (const l of f.lines) {
    for (let k = 2; k + 1 < l.length && lines.length < FIF_MAX_LINES; k += 2) lines.push(matchLine(l[0], l[1], l[k], l[k + 1]));
  }
  return { lines, count: f.count };
}

// A line may start with U+FEFF, which is text here, not a byte-order mark.
const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });

/**
 * The lines a file's matches came in as [[line, text, col, len, col, len, ...], ...], from
 * their numbers and matches ({at: [line, k, col, len, ... (k pairs), line, k, ...]}) and
 * their texts joined with "\n" ({text}, in Base64).
 */
export function unpackSentLines(f) {
  const texts = utf8.decode(bytesFromBase64(f.text ?? '')).split('\n');
  const at = f.at ?? [];
  const out = [];
  for (let i = 0, n = 0; i + 1 < at.length; n++) {
    const k = at[i + 1];
    out.push([at[i], texts[n] ?? '', ...at.slice(i + 2, i + 2 + 2 * k)]);
    i += 2 + 2 * k;
  }
  return out;
}

/**
 * The FileMatches of a file the back end sent with its matches ({path, count, lines}, or
 * {path, count, at, text} as unpackSentLines reads them): its listed lines are made when
 * first asked for, since the panel makes rows only for the files it shows and a search can
 * send tens of thousands; `listed` (not enumerable) is their number.
 */
export function sentFileMatches(f) {
  let sent = f.lines ?? null, packed = sent ? null : { at: f.at, text: f.text }, lines = null;
  const count = f.count;
  let listed = 0;
  if (sent) for (const l of sent) listed += Math.max(0, (l.length - 2) >> 1);
  else for (let i = 0, at = f.at ?? []; i + 1 < at.length; i += 2 + 2 * at[i + 1]) listed += at[i + 1];
  const out = {
    path: f.path.slice(0, -1),
    name: f.path[f.path.length - 1],
    get lines() {
      if (!lines) { lines = matchedLines({ lines: sent ?? unpackSentLines(packed), count }).lines; sent = packed = null; }
      return lines;
    },
    set lines(v) { lines = v; sent = packed = null; },
    count: f.count,
  };
  Object.defineProperty(out, 'listed', { get: () => (lines ? lines.length : Math.min(listed, FIF_MAX_LINES)) });
  return out;
}

/**
 * The longest run of plain characters that every match of a regular
 * expression contains, or null: the back end then keeps only files holding
 * it. Conservative: alternation anywhere outside a group gives none, and
 * groups, classes, escapes of letters and digits, anchors and quantified
 * characters end a run.
 */
export function requiredLiteral(source) {
  const s = String(source ?? '');
  let best = '', run = '';
  const end = () => { if (run.length > best.length) best = run; run = ''; };
  const quant = /^(?:[*+?]|\{\d+(?:,\d*)?\})\??/;
  for (let i = 0; i < s.length;) {
    const c = s[i];
    const q = quant.exec(s.slice(i, i + 24));
    if (q) {
      // A quantified character may be absent (or repeated): it leaves the run, which ends there.
      if (!/^\+|^\{[1-9]/.test(q[0])) run = run.slice(0, -1);
      end();
      i += q[0].length;
      continue;
    }
    if (c === '|') return null;
    if (c === '\\') {
      const n = s[i + 1];
      if (n === undefined) return null;
      if (/[A-Za-z0-9]/.test(n)) {
        // An escape of a letter or digit is a class, an assertion or a code; its operand goes with it.
        end();
        const rest = s.slice(i + 2);
        const operand = { x: /^[0-9A-Fa-f]{0,2}/, u: /^(?:\{[^}]*\}|[0-9A-Fa-f]{0,4})/, c: /^[A-Za-z]?/, k: /^(?:<[^>]*>)?/, p: /^(?:\{[^}]*\})?/,
          P: /^(?:\{[^}]*\})?/ }[n] ?? (/[0-9]/.test(n) ? /^[0-9]*/ : /^/);
        i += 2 + operand.exec(rest)[0].length;
        continue;
      }
      if (n.charCodeAt(0) < 128) { run += n; i += 2; continue; }
      end(); i += 2; continue;
    }
    if (c === '[') {
      end();
      let j = i + 1;
      if (s[j] === '^') j++;
      if (s[j] === ']') j++;
      while (j < s.length && s[j] !== ']') j += s[j] === '\\' ? 2 : 1;
      if (j >= s.length) return null;
      i = j + 1;
      continue;
    }
    if (c === '(') {
      end();
      let depth = 0, j = i;
      for (; j < s.length; j++) {
        if (s[j] === '\\') { j++; continue; }
        if (s[j] === '[') { j++; while (j < s.length && s[j] !== ']') j += s[j] === '\\' ? 2 : 1; continue; }
        if (s[j] === '(') depth++;
        else if (s[j] === ')' && --depth === 0) break;
      }
      if (j >= s.length) return null;
      i = j + 1;
      continue;
    }
    if ('.^$)]{}'.includes(c)) { end(); i++; continue; }
    // A surrogate pair is one character: a quantifier after it takes both halves.
    const cp = s.codePointAt(i);
    const ch = String.fromCodePoint(cp);
    if (quant.test(s.slice(i + ch.length, i + ch.length + 24))) { end(); run = ch; i += ch.length; continue; }
    run += ch;
    i += ch.length;
  }
  end();
  return best || null;
}

const isBreak = (code) => code === 10 || code === 13;
// The character a class escape or character escape stands for: a code, 'ok' for
// a set without breaks (\d \w \S), null for one that may hold a break or is not known.
function escapeCode(s, i, inClass) {
  const n = s[i + 1];
  if (n === undefined) return { code: null, to: i + 1 };
  if ('dwS'.includes(n)) return { code: 'ok', to: i + 2 };
  if ('sDWnrpP'.includes(n)) return { code: null, to: i + 2 };
  const simple = { t: 9, v: 11, f: 12 }[n];
  if (simple !== undefined) return { code: simple, to: i + 2 };
  if (n === 'b') return { code: inClass ? 8 : 'ok', to: i + 2 };
  const hex = (len) => { const h = s.slice(i + 2, i + 2 + len); return /^[0-9A-Fa-f]+$/.test(h) && h.length === len ? parseInt(h, 16) : null; };
  if (n === 'x' || n === 'u') {
    const len = n === 'x' ? 2 : 4;
    const v = hex(len);
    return v === null ? { code: n.charCodeAt(0), to: i + 2 } : { code: v, to: i + 2 + len };
  }
  if (n === 'c') return /[A-Za-z]/.test(s[i + 2] ?? '') ? { code: s.charCodeAt(i + 2) % 32, to: i + 3 } : { code: null, to: i + 2 };
  if (n === '0' && !/[0-9]/.test(s[i + 2] ?? '')) return { code: 0, to: i + 2 };
  // Other digits are references to groups or old octal codes: the caller decides.
  if (/[0-9]/.test(n)) return { code: 'digits', to: i + 1 };
  return { code: s.codePointAt(i + 1), to: i + 1 + (s.codePointAt(i + 1) > 0xffff ? 2 : 1) };
}

/**
 * Whether no match of a regular expression (as the page's matcher compiles
 * it: multi-line, without the Unicode and dot-all flags) can hold a line
 * break, so that every match lies within one line. Conservative: white-space
 * and negated classes and escapes, classes and ranges that reach a break,
 * codes of a break, property escapes and old octal codes all answer false.
 */
export function withinLines(source) {
  const s = String(source ?? '');
  // Capturing groups: a digit escape up to their number refers to one, beyond it is an octal code.
  let groups = 0;
  for (let i = 0; i < s.length; i++) {
    if (s[i] === '\\') i++;
    else if (s[i] === '[') { for (i++; i < s.length && s[i] !== ']'; i++) if (s[i] === '\\') i++; }
    else if (s[i] === '(' && (s[i + 1] !== '?' || (s[i + 2] === '<' && s[i + 3] !== '=' && s[i + 3] !== '!'))) groups++;
  }
  for (let i = 0; i < s.length;) {
    const c = s[i];
    if (c === '\\') {
      const e = escapeCode(s, i, false);
      if (e.code === 'digits') {
        const d = /^[0-9]+/.exec(s.slice(i + 1))[0];
        if (Number(d) > groups) return false;
        i += 1 + d.length;
        continue;
      }
      if (e.code === null || isBreak(e.code)) return false;
      i = e.to;
      continue;
    }
    if (c === '[') {
      let j = i + 1;
      if (s[j] === '^') return false;
      let prev = null;
      for (; j < s.length && s[j] !== ']';) {
        let code;
        if (s[j] === '\\') {
          const e = escapeCode(s, j, true);
          if (e.code === null || e.code === 'digits') return false;
          code = e.code;
          j = e.to;
        } else {
          code = s.codePointAt(j);
          j += code > 0xffff ? 2 : 1;
        }
        if (typeof code === 'number' && isBreak(code)) return false;
        // A range: from the code before the "-" to the one after it.
        if (code === 45 && prev !== null && typeof prev === 'number' && j < s.length && s[j] !== ']') {
          let hi;
          if (s[j] === '\\') {
            const e = escapeCode(s, j, true);
            if (e.code === null || e.code === 'digits') return false;
            hi = e.code;
            j = e.to;
          } else {
            hi = s.codePointAt(j);
            j += hi > 0xffff ? 2 : 1;
          }
          if (typeof hi === 'number' && (isBreak(hi) || (prev <= 10 && hi >= 10) || (prev <= 13 && hi >= 13))) return false;
          prev = null;
          continue;
        }
        prev = code;
      }
      if (j >= s.length) return false;
      i = j + 1;
      continue;
    }
    if (isBreak(s.charCodeAt(i))) return false;
    i++;
  }
  return true;
}

// The page's matcher compares characters without regard to case by their
// upper-case form (one code unit, never from outside ASCII into it).
let canonTable = null;
function canon() {
  if (canonTable) return canonTable;
  canonTable = new Uint16Array(65536);
  for (let c = 0; c < 65536; c++) {
    const u = String.fromCharCode(c).toUpperCase();
    const cu = u.length === 1 ? u.charCodeAt(0) : c;
    canonTable[c] = c >= 128 && cu < 128 ? c : cu;
  }
  return canonTable;
}
const WHITE = [[9, 13], [32, 32], [0xa0, 0xa0], [0x1680, 0x1680], [0x2000, 0x200a], [0x2028, 0x2029], [0x202f, 0x202f], [0x205f, 0x205f], [0x3000, 0x3000], [0xfeff, 0xfeff]];
const WORD = [[48, 57], [65, 90], [95, 95], [97, 122]];
const DIGIT = [[48, 57]];

/**
 * Every code unit a match of a regular expression (as the page's matcher
 * compiles it) can hold, as ranges [lo, hi, lo, hi, ...]: a match runs only
 * over these. A superset: where the pattern could be read two ways, both
 * readings' characters are in, and an old octal code brings in every code
 * below 256.
 */
export function matchReach(source, caseSensitive = false) {
  const s = String(source ?? '');
  const on = new Uint8Array(65536);
  const add = (lo, hi = lo) => on.fill(1, lo, hi + 1);
  const addAll = (ranges) => { for (const [lo, hi] of ranges) add(lo, hi); };
  const addNot = (ranges) => {
    let from = 0;
    for (const [lo, hi] of ranges) { if (lo > from) add(from, lo - 1); from = hi + 1; }
    if (from <= 0xffff) add(from, 0xffff);
  };
  // One escape: adds what it may match to `into` (a list of ranges); answers where it ends.
  const escape = (i, into, inClass) => {
    const n = s[i + 1];
    if (n === undefined) { into.push([92, 92]); return i + 1; }
    const sets = { d: DIGIT, w: WORD, s: WHITE };
    if (sets[n]) { into.push(...sets[n]); return i + 2; }
    if (sets[n.toLowerCase()]) { into.push({ not: sets[n.toLowerCase()] }); return i + 2; }
    const simple = { t: 9, n: 10, v: 11, f: 12, r: 13 }[n];
    if (simple !== undefined) { into.push([simple, simple]); return i + 2; }
    if (n === 'b' && inClass) { into.push([8, 8]); return i + 2; }
    if (n === 'x' || n === 'u') {
      const len = n === 'x' ? 2 : 4;
      const h = s.slice(i + 2, i + 2 + len);
      if (h.length === len && /^[0-9A-Fa-f]+$/.test(h)) { const v = parseInt(h, 16); into.push([v, v]); return i + 2 + len; }
      into.push([n.charCodeAt(0), n.charCodeAt(0)]);
      return i + 2;
    }
    if (n === 'c') {
      const l = s[i + 2] ?? '';
      if (/[A-Za-z]/.test(l)) { const v = l.charCodeAt(0) % 32; into.push([v, v]); return i + 3; }
      into.push([92, 92], [99, 99]);
      return i + 2;
    }
    if (/[0-9]/.test(n)) {
      // A reference to a group (whose characters are in already) or an old octal code; the digits themselves when neither.
      const d = /^[0-9]+/.exec(s.slice(i + 1))[0];
      into.push([0, 255]);
      return i + 1 + d.length;
    }
    const cp = s.charCodeAt(i + 1);
    into.push([cp, cp]);
    return i + 2;
  };
  const put = (items) => { for (const it of items) if (it.not) addNot(it.not); else add(it[0], it[1]); };
  for (let i = 0; i < s.length;) {
    const c = s[i];
    if (c === '\\') {
      const items = [];
      i = escape(i, items, false);
      put(items);
      continue;
    }
    if (c === '[') {
      let j = i + 1;
      const negated = s[j] === '^';
      if (negated) j++;
      const items = [];
      let prev = null;
      for (; j < s.length && s[j] !== ']';) {
        const got = [];
        if (s[j] === '\\') j = escape(j, got, true);
        else { got.push([s.charCodeAt(j), s.charCodeAt(j)]); j++; }
        const one = got.length === 1 && !got[0].not && got[0][0] === got[0][1] ? got[0][0] : null;
        // A range from the single character before "-" to the one after it (both stay in when it is not one).
        if (one === 45 && prev !== null && j < s.length && s[j] !== ']') {
          const next = [];
          if (s[j] === '\\') j = escape(j, next, true);
          else { next.push([s.charCodeAt(j), s.charCodeAt(j)]); j++; }
          items.push([45, 45], ...next);
          const hi = next.length === 1 && !next[0].not && next[0][0] === next[0][1] ? next[0][0] : null;
          if (hi !== null && prev <= hi) items.push([prev, hi]);
          prev = null;
          continue;
        }
        items.push(...got);
        prev = one;
      }
      // A class that does not close is no expression: nothing matches.
      if (j >= s.length) return null;
      if (negated) {
        // Everything outside its members (with case ignored, fewer still).
        const inside = new Uint8Array(65536);
        for (const it of items) {
          if (it.not) { let from = 0; for (const [lo, hi] of it.not) { inside.fill(1, from, lo); from = hi + 1; } inside.fill(1, from, 65536); }
          else inside.fill(1, it[0], it[1] + 1);
        }
        for (let k = 0; k < 65536; k++) if (!inside[k]) on[k] = 1;
      } else put(items);
      i = j + 1;
      continue;
    }
    if (c === '.') { add(0, 9); add(11, 12); add(14, 0x2027); add(0x202a, 0xffff); i++; continue; }
    if (c === '{' && /^\{\d+(?:,\d*)?\}/.test(s.slice(i))) { i = s.indexOf('}', i) + 1; continue; }
    if ('()|*+?^$'.includes(c)) {
      // Group openers: "(?:", "(?=", "(?!", "(?<=", "(?<!" and "(?<name>" hold no characters of the text.
      if (c === '(' && s[i + 1] === '?') {
        const m = /^\(\?(?::|=|!|<=|<!|<[A-Za-z_$][\w$]*>)/.exec(s.slice(i));
        if (m) { i += m[0].length; continue; }
      }
      i++;
      continue;
    }
    add(s.charCodeAt(i));
    i++;
  }
  if (!caseSensitive) {
    const t = canon();
    const seen = new Uint8Array(65536);
    for (let k = 0; k < 65536; k++) if (on[k]) seen[t[k]] = 1;
    for (let k = 0; k < 65536; k++) if (seen[t[k]]) on[k] = 1;
  }
  const out = [];
  for (let k = 0; k < 65536;) {
    if (!on[k]) { k++; continue; }
    let e = k;
    while (e + 1 < 65536 && on[e + 1]) e++;
    out.push(k, e);
    k = e + 1;
  }
  return out;
}

/** Whether a relative path is left out by a leave-out list (split at ";", "," and blanks; "*" and "?" wildcards; whole segments, case ignored). */
export function excludedBy(exclude, segments) {
  const parts = String(exclude ?? '').split(/[;,\s]+/).filter(Boolean);
  if (!String(exclude ?? '').trim()) return false;
  if (!parts.length) return true;
  const res = parts.map((p) => new RegExp('^' + p.toLowerCase().replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$', 's'));
  return segments.some((s) => res.some((re) => re.test(s.toLowerCase())));
}

const isBinary = (bytes) => {
  if (bytes.length >= 2 && ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff))) return false;
  const n = Math.min(bytes.length, 8192);
  for (let i = 0; i < n; i++) if (bytes[i] === 0) return true;
  return false;
};

/**
 * The matches of one file that the back end sent as chunks ([line, text]):
 * runs of lines that may hold a match, each from its first line's number,
 * joined so the matcher runs once and its line numbers map back; or the
 * whole text from line 1.
 */
export function matchChunks(chunks, opts, wholeText) {
  if (wholeText) return collectMatchLines(normalizeEol(chunks.map((c) => c[1]).join('')), opts);
  const texts = chunks.map((c) => normalizeEol(c[1]));
  const r = collectMatchLines(texts.join('\n'), opts);
  // Where each chunk starts among the joined lines.
  const starts = new Array(texts.length);
  let at = 1;
  for (let k = 0; k < texts.length; k++) {
    starts[k] = at;
    for (let i = texts[k].indexOf('\n'); i >= 0; i = texts[k].indexOf('\n', i + 1)) at++;
    at++;
  }
  let k = 0;
  for (const l of r.lines) {
    while (k + 1 < starts.length && starts[k + 1] <= l.line) k++;
    l.line = chunks[k][0] + (l.line - starts[k]);
  }
  return r;
}

/**
 * One folder search: {files, matches, skippedBinary, skippedLarge, unreadable, truncated, cancelled, scanned}.
 * `found` receives the files with matches as they come in (in the order found); `files` ends in candidate order.
 */
export async function findInFiles(fs, folder, opts, { cancelled = () => false, progress = () => {}, found: onFound = () => {} } = {}) {
  const res = { files: [], matches: 0, skippedBinary: 0, skippedLarge: 0, unreadable: 0, truncated: false, cancelled: false, scanned: 0 };
  if (!opts.query || (!fs.findCandidates && !fs.search)) return res;
  // A regular expression narrows the candidates by a text every match holds.
  const needle = opts.regex ? requiredLiteral(opts.query) : opts.query;
  const filters = String(opts.filters ?? '').trim() || '*';
  let list;
  let pageTests = false;
  if (fs.findCandidates) {
    // An expression whose matches never hold a break is matched in the lines holding its text, as a plain query is;
    // another in the runs of lines around them that its characters can reach.
    const inLines = !opts.regex || (needle && withinLines(opts.query));
    const reach = opts.regex && needle && !inLines ? matchReach(opts.query, !!opts.caseSensitive) : null;
    const wholeText = !inLines && !reach;
    const got = new Map();
    // Each drawn progress costs the page a frame while results stream in: a few a second are enough.
    let shown = -Infinity;
    const step = (text, done, total) => {
      const t = performance.now();
      if (t - shown < 250) return;
      shown = t;
      progress(text, done, total);
    };
    let received = 0, seen = 0;
    const onFiles = (batch) => {
      // Stopped: what the back end had sent before it heard is let go unread, and the files kept so far are the result.
      if (cancelled()) return;
      const fresh = [];
      for (const f of batch) {
        received++;
        let m;
        if (f.lines || f.at) {
          if (!f.count) continue;
          m = sentFileMatches(f);
        } else {
          const { lines, count } = matchChunks(f.chunks, opts, wholeText);
          if (!count) continue;
          m = { path: f.path.slice(0, -1), name: f.path[f.path.length - 1], lines, count };
        }
        got.set(f.path.join('\0'), m);
        fresh.push(m);
      }
      if (batch.length) step(batch[batch.length - 1].path.join('\\'), received, Math.max(seen, received));
      if (fresh.length) onFound(fresh);
    };
    // A plain query's matches the back end finds itself where it matches as the page does (it says so per file).
    const exact = opts.regex ? {} : { exact: true, caseSensitive: !!opts.caseSensitive, wholeWord: !!opts.wholeWord, listed: FIF_MAX_LINES };
    const r = await fs.findCandidates(folder, { filters, exclude: opts.exclude ?? '', subfolders: !!opts.subfolders, gitignore: !!opts.gitignore, needle, wholeText,
      ...(reach ? { reach } : {}), ...exact },
      { cancelled, onProgress: (scanned, hits) => { seen = Math.max(seen, scanned); step(folder.join('\\'), hits, scanned); }, onFiles });
    res.truncated = !!r.truncated;
    res.skippedBinary = r.skippedBinary ?? 0;
    res.skippedLarge = r.skippedLarge ?? 0;
    res.unreadable = r.unreadable ?? 0;
    list = r.files ?? [];
    if (r.streamed) {
      // The back end sent every kept file's text as it found it: nothing is left to read.
      res.scanned = list.length;
      res.files = list.map((segs) => got.get(segs.join('\0'))).filter(Boolean);
      res.matches = res.files.reduce((n, f) => n + f.count, 0);
      if (cancelled()) res.cancelled = true;
      return res;
    }
  } else {
    pageTests = true;
    const hits = await fs.search(folder, filters, opts.regex ? null : opts.query, { cancelled, onDir: (dir, n) => progress((dir ?? []).join('\\'), n, 0) });
    res.truncated = hits.length >= 3000;
    const coll = textCollator({ sensitivity: 'base' });
    list = hits.filter((h) => !h.isDir).map((h) => h.path).filter((p) => {
      const rel = p.slice(folder.length);
      if (!opts.subfolders && rel.length > 1) return false;
      return !excludedBy(opts.exclude, rel);
    }).sort((a, b) => coll.compare(a.join(''), b.join('')));
  }
  const found = new Array(list.length);
  let next = 0, done = 0;
  const worker = async () => {
    while (next < list.length) {
      if (cancelled()) { res.cancelled = true; return; }
      const i = next++;
      const segs = list[i];
      res.scanned++;
      try {
        let bytes;
        if (fs.readBytes) bytes = await fs.readBytes(segs);
        else {
          const st = fs.stat ? await fs.stat(segs) : null;
          if (st && st.size > FIF_MAX_BYTES) { res.skippedLarge++; continue; }
          bytes = new Uint8Array(await (await fs.read(segs)).arrayBuffer());
        }
        if (pageTests && bytes.length > FIF_MAX_BYTES) res.skippedLarge++;
        else if (pageTests && isBinary(bytes)) res.skippedBinary++;
        else {
          const { lines, count } = collectMatchLines(decodeText(bytes).text, opts);
          if (count) {
            found[i] = { path: segs.slice(0, -1), name: segs[segs.length - 1], lines, count };
            onFound([found[i]]);
          }
        }
      } catch {
        res.unreadable++;
      } finally {
        done++;
        progress(segs.join('\\'), done, list.length);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(READERS, list.length) }, worker));
  res.files = found.filter(Boolean);
  res.matches = res.files.reduce((s, f) => s + f.count, 0);
  if (cancelled()) res.cancelled = true;
  return res;
}

/** The "line:col" key of a match, as the panel's check boxes name it. */
function matchKeys(text, matches) {
  const keys = [];
  let line = 1, lineStart = 0, scanned = 0;
  for (const m of matches) {
    for (let i = text.indexOf('\n', scanned); i >= 0 && i < m.start; i = text.indexOf('\n', i + 1)) { line++; lineStart = i + 1; }
    scanned = m.start;
    keys.push(line + ':' + (m.start - lineStart));
  }
  return keys;
}

/** The text with every match (or only those whose key is in `picked`) replaced, and the number replaced. */
export function replaceMatchesInText(text, opts, replacement, picked) {
  const matches = findMatches(text, opts.query, opts);
  const keys = picked ? matchKeys(text, matches) : null;
  let out = '', last = 0, n = 0;
  matches.forEach((m, i) => {
    if (picked && !picked.has(keys[i])) return;
    out += text.slice(last, m.start) + expandReplacement(replacement, m, !!opts.regex);
    last = m.end;
    n++;
  });
  return { text: n ? out + text.slice(last) : text, count: n };
}

/**
 * Whether the text still has a match at each row's line and column, in a line that reads as
 * the row shows it: a count of matches at the rows' keys also passes for a text whose lines
 * moved (an unsaved edit in a tab, a line typed above), where another match took the key.
 */
export function holdsRows(text, opts, rows) {
  const want = new Map(rows.map((r) => [r.line + ':' + r.col, r.text]));
  let line = 1, lineStart = 0, scanned = 0, held = 0;
  for (const m of findMatches(text, opts.query, opts)) {
    for (let i = text.indexOf('\n', scanned); i >= 0 && i < m.start; i = text.indexOf('\n', i + 1)) { line++; lineStart = i + 1; }
    scanned = m.start;
    const key = line + ':' + (m.start - lineStart);
    if (!want.has(key)) continue;
    const nl = text.indexOf('\n', lineStart);
    if (matchLine(line, text.slice(lineStart, nl < 0 ? text.length : nl), m.start - lineStart, 0).text !== want.get(key)) return false;
    if (++held === want.size) return true;
  }
  return held === want.size;
}

/**
 * Replaces in the listed files: an open tab is changed in its editor (left
 * unsaved); a tab or a file on disk only when its checked matches are where the rows show them,
 * its bytes come back unchanged from its own decoding, and its encoding can
 * store the new text. Answers {files, replaced, inTabs, skipped: [{name, reason}]}, and
 * `notReached`, the number of files a cancel left untouched, when it stopped early.
 */
export async function replaceInFiles(io, results, opts, replacement, docFor, { cancelled = () => false, progress = () => {} } = {}, pickedOf = null) {
  const report = { files: 0, replaced: 0, inTabs: 0, skipped: [] };
  for (let i = 0; i < results.length; i++) {
    // Stopped: the files from here on were not looked at.
    if (cancelled()) { report.notReached = results.length - i; break; }
    const f = results[i];
    const segs = [...f.path, f.name];
    progress(segs.join('\\'), i, results.length);
    const picked = pickedOf ? pickedOf(f) : null;
    const moved = (text) => picked && !holdsRows(text, opts, f.lines.filter((l) => picked.has(l.line + ':' + l.col)));
    try {
      const doc = docFor(f);
      if (doc) {
        const text = doc.editor.getValue();
        if (moved(text)) { report.skipped.push({ name: f.name, reason: 'changed' }); continue; }
        const r = replaceMatchesInText(text, opts, replacement, picked);
        if (r.count) {
          doc.editor.replaceAll(r.text);
          report.files++;
          report.inTabs++;
          report.replaced += r.count;
        }
        continue;
      }
      const bytes = await io.read(segs);
      const dec = decodeText(bytes);
      if (moved(dec.text)) { report.skipped.push({ name: f.name, reason: 'changed' }); continue; }
      const r = replaceMatchesInText(dec.text, opts, replacement, picked);
      if (!r.count) continue;
      const again = encodeText(dec.text, dec.encoding, dec.bom, dec.eol);
      if (again.length !== bytes.length || again.some((b, k) => b !== bytes[k])) { report.skipped.push({ name: f.name, reason: 'roundtrip' }); continue; }
      if (unencodableChars(r.text, dec.encoding).count) { report.skipped.push({ name: f.name, reason: 'encoding' }); continue; }
      await io.write(segs, encodeText(r.text, dec.encoding, dec.bom, dec.eol));
      report.files++;
      report.replaced += r.count;
    } catch (e) {
      report.skipped.push({ name: f.name, reason: e?.message ?? String(e) });
    }
  }
  return report;
}
