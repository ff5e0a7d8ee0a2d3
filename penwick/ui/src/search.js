// The search matcher: every match of a query in a text (plain, whole word
// or regular expression), the text that replaces one match, and the answer
// of the go-to-line prompt. Also used by find in files.

const SPECIAL = /[.*+?^${}()|[\]\\]/g;
// The boundary of \b with the word characters of every script: a letter, mark or digit of any
// script, or "_" (a vowel sign or a combining accent is part of its word).
const WORD = '[\\p{L}\\p{M}\\p{N}_]';
const BOUNDARY = `(?:(?<=${WORD})(?!${WORD})|(?<!${WORD})(?=${WORD}))`;

/** The regular expression of a query and its options, or null when it does not compile. */
export function queryRegExp(query, { caseSensitive = false, wholeWord = false, regex = false } = {}) {
  // Multi-line: ^ and $ anchor at every line's start and end, as the user reads them.
  let flags = 'gm' + (caseSensitive ? '' : 'i');
  let source;
  if (regex) {
    // By characters, so that "." or a class never takes half of an emoji and a replacement
    // cannot leave a broken half behind; an expression only the older syntax reads (a lone
    // "{", an escaped "-") is still taken as before.
    source = String(query);
    try { return new RegExp(source, flags + 'u'); } catch { /* read without */ }
  } else {
    source = String(query).replace(SPECIAL, '\\$&');
    if (wholeWord) { source = BOUNDARY + source + BOUNDARY; flags += 'u'; }
  }
  try { return new RegExp(source, flags); } catch { return null; }
}

/**
 * The matches of a query in a text, in order and not overlapping: {start, end},
 * in regular-expression mode also {groups, named}. Empty matches are skipped.
 */
export function findMatches(text, query, options = {}) {
  if (!query) return [];
  const t = String(text ?? '');
  const out = [];
  // A plain, case-sensitive query needs no expression.
  if (!options.regex && !options.wholeWord && options.caseSensitive) {
    const q = String(query);
    for (let i = t.indexOf(q); i >= 0; i = t.indexOf(q, i + q.length)) out.push({ start: i, end: i + q.length });
    return out;
  }
  const re = queryRegExp(query, options);
  if (!re) return [];
  const withGroups = !!options.regex;
  for (;;) {
    const m = re.exec(t);
    if (!m) break;
    // Past an empty match by a whole character where the expression reads characters.
    if (m[0] === '') { re.lastIndex = m.index + (re.unicode && t.codePointAt(m.index) > 0xffff ? 2 : 1); continue; }
    out.push(withGroups ? { start: m.index, end: m.index + m[0].length, groups: Array.from(m), named: m.groups ?? null }
      : { start: m.index, end: m.index + m[0].length });
  }
  return out;
}

const isDigit = (c) => c >= '0' && c <= '9';

/** The text that replaces one match: as typed, or with $ references and \n \t \\ in regular-expression mode. */
export function expandReplacement(replacement, match, regex) {
  const r = String(replacement ?? '');
  if (!regex) return r;
  const groups = match?.groups ?? [];
  const count = Math.max(0, groups.length - 1);
  const group = (k) => groups[k] ?? '';
  let out = '';
  for (let i = 0; i < r.length; i++) {
    const c = r[i];
    if (c === '\\') {
      const e = r[i + 1];
      if (e === 'n') { out += '\n'; i++; continue; }
      if (e === 't') { out += '\t'; i++; continue; }
      if (e === '\\') { out += '\\'; i++; continue; }
      out += c;
      continue;
    }
    if (c !== '$') { out += c; continue; }
    const d = r[i + 1];
    if (d === '$') { out += '$'; i++; continue; }
    if (d === '&') { out += group(0); i++; continue; }
    if (d === '<') {
      const close = r.indexOf('>', i + 2);
      const name = close < 0 ? null : r.slice(i + 2, close);
      if (name !== null && match?.named && Object.prototype.hasOwnProperty.call(match.named, name)) {
        out += match.named[name] ?? '';
        i = close;
      } else out += c;
      continue;
    }
    if (isDigit(d)) {
      const d2 = r[i + 2];
      if (isDigit(d2)) {
        const nn = Number(d + d2);
        if (nn >= 1 && nn <= count) { out += group(nn); i += 2; continue; }
        const n1 = Number(d);
        if (n1 >= 1 && n1 <= count) { out += group(n1) + d2; i += 2; continue; }
        out += '$' + d + d2;
        i += 2;
        continue;
      }
      const n1 = Number(d);
      if (n1 >= 1 && n1 <= count) { out += group(n1); i++; continue; }
      out += '$' + d;
      i++;
      continue;
    }
    out += c;
  }
  return out;
}

/** The line and column of a go-to-line answer ("120", "120:8", "120, 8"), or null. */
export function parseLineAnswer(text) {
  const m = /^\s*(\d+)\s*(?:[:,]\s*(\d+)\s*)?$/.exec(String(text ?? ''));
  return m ? { line: Number(m[1]), col: m[2] === undefined ? 1 : Number(m[2]) } : null;
}
