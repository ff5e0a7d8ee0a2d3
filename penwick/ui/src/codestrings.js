// Where a string literal that starts at a position ends, for the code
// formatter and the minifier. Beside plain quotes this knows the forms that
// run over line ends (template literals, triple-quoted, raw, verbatim and
// multi-line strings, here-documents): lines inside them are text, and
// re-indenting or squeezing them would change the program.

const TEMPLATE = new Set(['javascript', 'typescript', 'jsx', 'tsx']);
const TRIPLE = new Set(['java', 'kotlin', 'swift', 'csharp', 'dart']);
// Triple-quoted strings in which a backslash escapes (Kotlin and C# raw strings have no escapes).
const TRIPLE_ESCAPES = new Set(['java', 'swift', 'dart']);
const MULTILINE_QUOTES = { rust: '"', ruby: '"\'', perl: '"\'', php: '"\'', r: '"\'', sql: '"\'' };
const HEREDOC = new Set(['ruby', 'perl', 'php']);

const isIdent = (c) => (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;

/** End (exclusive) of a quoted string opened at `i`; a backslash takes the next character, also a line feed. */
export function quotedEnd(t, i, multiline) {
  const q = t.charCodeAt(i), n = t.length;
  for (let j = i + 1; j < n; j++) {
    const c = t.charCodeAt(j);
    if (c === 92) { j++; continue; }
    if (c === q) return j + 1;
    if (c === 10 && !multiline) return j;
  }
  return n;
}

/** End of a template literal opened at `i`, following `${...}` expressions and templates nested in them. */
export function templateEnd(t, i) {
  const n = t.length;
  const stack = [-1]; // -1: template text; a number: brace depth inside an expression
  let j = i + 1;
  while (j < n) {
    const c = t.charCodeAt(j);
    const top = stack[stack.length - 1];
    if (top < 0) {
      if (c === 92) { j += 2; continue; }
      if (c === 96) { stack.pop(); j++; if (!stack.length) return j; continue; }
      if (c === 36 && t.charCodeAt(j + 1) === 123) { stack.push(0); j += 2; continue; }
      j++;
      continue;
    }
    if (c === 96) stack.push(-1);
    else if (c === 34 || c === 39) { j = quotedEnd(t, j, false); continue; }
    else if (c === 123) stack[stack.length - 1]++;
    else if (c === 125) { if (top === 0) stack.pop(); else stack[stack.length - 1]--; }
    j++;
  }
  return n;
}

function tripleEnd(t, i, escapes) {
  let k = 0;
  while (t.charCodeAt(i + k) === 34) k++;
  const n = t.length;
  for (let j = i + k; j < n; j++) {
    const c = t.charCodeAt(j);
    if (c === 92 && escapes) { j++; continue; }
    if (c !== 34) continue;
    let r = 0;
    while (t.charCodeAt(j + r) === 34) r++;
    if (r >= k) return j + r;
    j += r - 1;
  }
  return n;
}

function verbatimEnd(t, i) { // i at the opening quote of @"..."
  const n = t.length;
  for (let j = i + 1; j < n; j++) {
    if (t.charCodeAt(j) !== 34) continue;
    if (t.charCodeAt(j + 1) === 34) { j++; continue; }
    return j + 1;
  }
  return n;
}

// The identifier that ends right before `i`.
function identBefore(t, i) {
  let s = i;
  while (s > 0 && isIdent(t.charCodeAt(s - 1))) s--;
  return t.slice(s, i);
}

/**
 * End of a raw or verbatim string whose prefix starts at `i` (C++ R"x(...)x",
 * Rust r#"..."#, br"..." and cr"...", C# @"..."), or -1 when none starts there.
 */
export function rawStringEnd(t, i, lang) {
  const c = t[i];
  if (lang === 'cpp' && c === 'R' && t[i + 1] === '"') {
    const before = identBefore(t, i);
    if (before && !['u8', 'u', 'U', 'L'].includes(before)) return -1;
    const open = t.indexOf('(', i + 2);
    if (open < 0 || open - (i + 2) > 16 || /[\s\\)]/.test(t.slice(i + 2, open))) return -1;
    const delim = t.slice(i + 2, open);
    const close = t.indexOf(')' + delim + '"', open + 1);
    return close < 0 ? t.length : close + delim.length + 2;
  }
  if (lang === 'rust' && c === 'r' && (t[i + 1] === '"' || t[i + 1] === '#')) {
    const before = identBefore(t, i);
    if (before && before !== 'b' && before !== 'c') return -1;
    let h = 0;
    while (t[i + 1 + h] === '#') h++;
    if (t[i + 1 + h] !== '"') return -1;
    const close = t.indexOf('"' + '#'.repeat(h), i + 2 + h);
    return close < 0 ? t.length : close + 1 + h;
  }
  if (lang === 'csharp' && c === '@' && (t[i + 1] === '"' || (t[i + 1] === '$' && t[i + 2] === '"'))) {
    return verbatimEnd(t, t[i + 1] === '"' ? i + 1 : i + 2);
  }
  if (lang === 'csharp' && c === '$' && t[i + 1] === '@' && t[i + 2] === '"') return verbatimEnd(t, i + 2);
  return -1;
}

/**
 * End of the Rust character literal that the "'" at `i` opens ('x', '\n', '\'', '\u{1F600}'), or -1
 * when the quote starts a lifetime or a label ('a, 'static, 'outer:), which has no closing quote.
 */
export function rustCharEnd(t, i) {
  const a = t.charCodeAt(i + 1);
  if (a === 92) {
    // An escape runs to the next quote after the escaped character, on the same line.
    if (t.charCodeAt(i + 2) === 10) return -1;
    for (let j = i + 3; j < t.length; j++) {
      const c = t.charCodeAt(j);
      if (c === 39) return j + 1;
      if (c === 10) return -1;
    }
    return -1;
  }
  if (Number.isNaN(a) || a === 10) return -1;
  // Otherwise one character (a surrogate pair counts as one) and the closing quote; ''' reads as one literal too.
  const w = a >= 0xd800 && a <= 0xdbff ? 2 : 1;
  return t.charCodeAt(i + 1 + w) === 39 ? i + 2 + w : -1;
}

/**
 * End of the string that a quote character at `i` opens, in a language:
 * templates and triple quotes where the language has them, quotes that may
 * span lines in the languages whose strings do, else a string that ends at
 * its quote or at the end of its line. `spanAll` lets every quote span lines.
 */
export function stringEnd(t, i, lang, spanAll = false) {
  const c = t.charCodeAt(i);
  if (c === 39 && lang === 'rust') {
    // A quote that opens no character literal starts a lifetime or a label: it stands alone.
    const e = rustCharEnd(t, i);
    return e < 0 ? i + 1 : e;
  }
  if (c === 96) {
    if (TEMPLATE.has(lang)) return templateEnd(t, i);
    if (lang === 'go') { const e = t.indexOf('`', i + 1); return e < 0 ? t.length : e + 1; }
    return quotedEnd(t, i, spanAll);
  }
  if (c === 34 && TRIPLE.has(lang) && t.charCodeAt(i + 1) === 34 && t.charCodeAt(i + 2) === 34) return tripleEnd(t, i, TRIPLE_ESCAPES.has(lang));
  if (c === 39 && lang === 'dart' && t.startsWith("'''", i)) {
    const e = t.indexOf("'''", i + 3);
    return e < 0 ? t.length : e + 3;
  }
  return quotedEnd(t, i, spanAll || (MULTILINE_QUOTES[lang] ?? '').includes(t[i]));
}

const HEREDOC_OPEN = {
  php: /^<<<[ \t]*(["']?)([A-Za-z_]\w*)\1/,
  ruby: /^<<[~-]?(["'`]?)([A-Z_]\w*)\1/,
  perl: /^<<~?(["']?)([A-Z_]\w*)\1/,
};

/** A here-document opened at `i` ({id, length of the opener}), or null. */
export function heredocAt(t, i, lang) {
  if (!HEREDOC.has(lang) || t.charCodeAt(i) !== 60 || t.charCodeAt(i + 1) !== 60) return null;
  const m = HEREDOC_OPEN[lang].exec(t.slice(i, i + 80));
  return m ? { id: m[2], length: m[0].length } : null;
}

/** End of a here-document body that starts at `from` (a line start): after its closing line, or the text's end. */
export function heredocEnd(t, from, id) {
  const n = t.length;
  let ls = from;
  while (ls < n) {
    let le = t.indexOf('\n', ls);
    if (le < 0) le = n;
    let s = ls;
    while (s < le && (t.charCodeAt(s) === 32 || t.charCodeAt(s) === 9)) s++;
    if (t.startsWith(id, s) && (s + id.length >= le || !isIdent(t.charCodeAt(s + id.length)))) return le;
    ls = le + 1;
  }
  return n;
}
