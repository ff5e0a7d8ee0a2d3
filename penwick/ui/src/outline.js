// A document's symbols by line patterns: the rule table per language, the
// symbol table, the outline with nesting depths and the breadcrumb chain to
// a line. Every rule runs in time linear in the line's length, also on a
// line of 100,000 characters; the two generic rules whose plain expressions
// would backtrack without end are matched by hand with the same result.

/** Glyph of each symbol kind; the kind names are also the labels. */
export const KIND_GLYPHS = Object.freeze({ function: 'ƒ', method: 'ƒ', type: '◈', heading: '§', section: '▤' });

// Names a "method" rule never takes: statements and keywords that look like calls.
const NOT_METHODS = new Set(['if', 'for', 'while', 'switch', 'case', 'catch', 'return', 'function', 'class', 'else', 'do', 'try', 'finally', 'new', 'await',
  'delete', 'typeof', 'throw', 'with', 'foreach', 'using', 'lock', 'fixed', 'match', 'when', 'constructor']);

const WS = /\s/;
// Character classes of ASCII codes: 1 white space, 2 identifier start, 4 digit, 8 other type characters (. < > , [ ] ?).
const CLASS = new Uint8Array(128);
for (const c of [9, 10, 11, 12, 13, 32]) CLASS[c] = 1;
for (let c = 65; c <= 90; c++) CLASS[c] = 2;
for (let c = 97; c <= 122; c++) CLASS[c] = 2;
CLASS[95] = 2;
for (let c = 48; c <= 57; c++) CLASS[c] = 4;
for (const c of '.<>,[]?') CLASS[c.charCodeAt(0)] = 8;
// JavaScript's white space (\s), the ASCII part from the table.
const wsAt = (line, i) => { const c = line.charCodeAt(i); return c < 128 ? CLASS[c] === 1 : c === c && WS.test(line[i]); };
const isWs = (c) => c !== undefined && wsAt(c, 0);
const identStartAt = (line, i) => { const c = line.charCodeAt(i); return c < 128 && CLASS[c] === 2; };
const wordAt = (line, i) => { const c = line.charCodeAt(i); return c < 128 && (CLASS[c] & 6) !== 0; };
// The characters of a type written before a function name: word characters, . < > , [ ] ? and space.
const typeAt = (line, i) => { const c = line.charCodeAt(i); return c === 32 || (c < 128 && (CLASS[c] & 14) !== 0); };
const isIdentStart = (c) => c !== undefined && identStartAt(c, 0);
const isWord = (c) => c !== undefined && wordAt(c, 0);

const regexRule = (kind, re, group = 1) => ({ kind, match: (line) => re.exec(line)?.[group] ?? null });

/**
 * The generic function rule `^\s*(?:export\s+)?[A-Za-z_][\w.<>,\[\]? ]*\s+([A-Za-z_][\w]*)\s*\(`,
 * matched in one pass: the name is the last word, after white space, followed by "(".
 */
export function typedFunctionName(line) {
  const n = line.length;
  let s0 = 0;
  while (s0 < n && wsAt(line, s0)) s0++;
  const starts = [];
  if (line.startsWith('export', s0) && s0 + 6 < n && wsAt(line, s0 + 6)) {
    let s1 = s0 + 6;
    while (s1 < n && wsAt(line, s1)) s1++;
    starts.push(s1);
  }
  starts.push(s0);
  for (const s of starts) {
    if (!identStartAt(line, s)) continue;
    let typeEnd = s + 1;
    while (typeEnd < n && typeAt(line, typeEnd)) typeEnd++;
    let best = null;
    let i = s + 1;
    while (i < n) {
      if (!wsAt(line, i)) { i++; continue; }
      const wsStart = i;
      if (Math.max(wsStart, s + 1) > typeEnd) break;
      while (i < n && wsAt(line, i)) i++;
      const w = i;
      if (!identStartAt(line, w) || w < s + 2 || Math.max(wsStart, s + 1) > Math.min(w - 1, typeEnd)) continue;
      let q = w;
      while (q < n && wordAt(line, q)) q++;
      let r = q;
      while (r < n && wsAt(line, r)) r++;
      if (line.charCodeAt(r) === 40) best = line.slice(w, q);
      i = q;
    }
    if (best) return best;
  }
  return null;
}

const MODIFIERS = new Set(['public', 'private', 'protected', 'static', 'async', 'override', 'readonly', 'get', 'set', 'abstract', 'virtual', 'inline', 'export']);

/**
 * The generic method rule `^\s+(?:(?:modifiers)\s+)*([A-Za-z_][\w]*)\s*\([^;{]*\)\s*(?::\s*[^{;]+)?\{\s*$`,
 * matched in one pass.
 */
export function methodName(line) {
  const n = line.length;
  let p = 0;
  while (p < n && isWs(line[p])) p++;
  if (p === 0) return null;
  for (;;) {
    if (!isIdentStart(line[p])) return null;
    let q = p;
    while (q < n && isWord(line[q])) q++;
    let r = q;
    while (r < n && isWs(line[r])) r++;
    const word = line.slice(p, q);
    if (line[r] === '(') return methodTail(line, r) ? word : null;
    if (!MODIFIERS.has(word) || r === q) return null;
    p = r;
  }
}

// After the "(" at `open`: no ";" or "{" up to a final "{", and a ")" followed only by blanks or by ":" and a type.
function methodTail(line, open) {
  let e = line.length - 1;
  while (e > open && isWs(line[e])) e--;
  if (line[e] !== '{' || e === open) return false;
  for (let i = open + 1; i < e; i++) if (line[i] === ';' || line[i] === '{') return false;
  let nextSolid = e; // first index after i that is not white space, within the part before "{"
  for (let i = e - 1; i > open; i--) {
    if (line[i] === ')' && (nextSolid === e || (line[nextSolid] === ':' && nextSolid + 1 < e))) return true;
    if (!isWs(line[i])) nextSolid = i;
  }
  return false;
}

/** The Markdown heading rule `^(#{1,6})\s+(.*?)\s*#*\s*$`: {level, name} or null. */
export function markdownHeading(line) {
  let h = 0;
  while (line[h] === '#') h++;
  if (h < 1 || h > 6 || !isWs(line[h])) return null;
  let e = line.length;
  while (e > h && isWs(line[e - 1])) e--;
  while (e > h && line[e - 1] === '#') e--;
  while (e > h && isWs(line[e - 1])) e--;
  return { level: h, name: line.slice(h, e).trim() };
}

/** The rules of each language in order; languages without their own use the generic list. */
export const OUTLINE_RULES = Object.freeze({
  python: [regexRule('type', /^class\s+([A-Za-z_][\w]*)/), regexRule('function', /^def\s+([A-Za-z_][\w]*)/), regexRule('method', /^\s+def\s+([A-Za-z_][\w]*)/)],
  markdown: [{ kind: 'heading', match: (line) => markdownHeading(line)?.name ?? null }],
  shell: [regexRule('function', /^\s*(?:function\s+)?([A-Za-z_][\w]*)\s*\(\s*\)\s*(?:\{\s*)?$/)],
  makefile: [regexRule('section', /^([A-Za-z_][\w./-]*)\s*:/)],
  ini: [regexRule('section', /^\s*\[([^\]]+)\]/)],
  toml: [regexRule('section', /^\s*\[([^\]]+)\]/)],
  sql: [regexRule('function', /^\s*(?:CREATE\s+)?(?:OR\s+REPLACE\s+)?(?:FUNCTION|PROCEDURE)\s+([A-Za-z_][\w]*)/i)],
  '*': [
    regexRule('type', /^\s*(?:export\s+)?(?:abstract\s+|sealed\s+|final\s+|open\s+)?(?:class|struct|enum|interface|trait|impl|object|type|namespace|module|record)\s+([A-Za-z_][\w]*)/),
    regexRule('function', /^\s*(?:export\s+)?(?:pub\s+)?(?:async\s+)?(?:fn|func|function|def|sub)\s+([A-Za-z_][\w]*)/),
    { kind: 'function', match: (line) => (line.includes('(') ? typedFunctionName(line) : null) },
    regexRule('function', /^\s*(?:export\s+)?(?:const|let|var)\s+([A-Za-z_][\w]*)\s*=\s*(?:async\s*)?(?:\(|[A-Za-z_])/),
    { kind: 'method', match: (line) => (line.includes('(') && line.includes('{') ? methodName(line) : null) },
  ],
});

const rulesOf = (lang) => OUTLINE_RULES[lang] ?? OUTLINE_RULES['*'];

// The first words the three keyword rules of the generic list can start with; other lines skip them.
const GENERIC_FIRST = [
  new Set(['export', 'abstract', 'sealed', 'final', 'open', 'class', 'struct', 'enum', 'interface', 'trait', 'impl', 'object', 'type', 'namespace', 'module', 'record']),
  new Set(['export', 'pub', 'async', 'fn', 'func', 'function', 'def', 'sub']),
  null,
  new Set(['export', 'const', 'let', 'var']),
  null,
];
// The first word of a line; '' when the line's first character after white space starts none.
function firstWord(line) {
  let i = 0;
  while (i < line.length && wsAt(line, i)) i++;
  if (i < line.length && !identStartAt(line, i)) return '';
  let j = i;
  while (j < line.length && wordAt(line, j)) j++;
  return line.slice(i, j);
}

// Any first word a keyword rule of the generic list can start with: a line with none of them and no
// "(" (which the other two rules need) has no symbol, and most lines of a text are such lines.
const GENERIC_ANY_FIRST = new Set(GENERIC_FIRST.flatMap((set) => (set ? [...set] : [])));

/** The symbol of one line, or null: the first rule that matches with a non-empty name wins. */
export function symbolOfLine(lang, line) {
  const rules = rulesOf(lang);
  const generic = rules === OUTLINE_RULES['*'];
  const first = generic ? firstWord(line) : '';
  // Every generic rule starts, after white space, with a letter or "_": a line with no first word (blank, or starting
  // with a number or a mark) has no symbol.
  if (generic && (!first || (!GENERIC_ANY_FIRST.has(first) && !line.includes('(')))) return null;
  for (let k = 0; k < rules.length; k++) {
    const rule = rules[k];
    if (generic && GENERIC_FIRST[k] && !GENERIC_FIRST[k].has(first)) continue;
    const raw = rule.match(line);
    const name = raw === null || raw === undefined ? '' : String(raw).trim();
    if (!name) continue;
    if (rule.kind === 'method' && NOT_METHODS.has(name.toLowerCase())) continue;
    return { name, kind: rule.kind };
  }
  return null;
}

/** The symbols of a text in line order: {line (0-based), name, kind}. */
export function symbolTable(lang, text) {
  const out = [];
  String(text ?? '').split('\n').forEach((line, i) => {
    const s = symbolOfLine(lang, line);
    if (s) out.push({ line: i, name: s.name, kind: s.kind });
  });
  return out;
}

// Indentation width of a line: a space counts 1, a tab 4.
function indentOf(line) {
  let w = 0;
  for (const c of line) {
    if (c === ' ') w++;
    else if (c === '\t') w += 4;
    else break;
  }
  return w;
}

const MAX_DEPTH = 20;

// What nests a symbol: a heading's level, else the line's indentation.
function levelOf(symbol, line) {
  if (symbol.kind !== 'heading') return indentOf(line);
  let h = 0;
  while (line[h] === '#') h++;
  return h - 1;
}

// The first item at or after a line.
function firstAtOrAfter(items, line) {
  let lo = 0, hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (items[mid].line < line) lo = mid + 1; else hi = mid;
  }
  return lo;
}

/**
 * An outline after an edit, from the one before it: `texts` are the lines `from` on that took
 * the place of lines `from` to `toBefore`, and the lines after them moved by `shift`. Only those
 * lines are read again; items above keep their objects, the depths below are worked out again
 * from the levels. `outline`: { items, levels } as an OutlineBuilder leaves them.
 */
export function reoutline(lang, outline, from, toBefore, texts, shift) {
  const { items, levels } = outline;
  const a = firstAtOrAfter(items, from), b = firstAtOrAfter(items, toBefore);
  const newItems = items.slice(0, a), newLevels = levels.slice(0, a);
  const stack = [];
  for (const level of newLevels) {
    while (stack.length && stack[stack.length - 1] >= level) stack.pop();
    stack.push(level);
  }
  const add = (line, name, kind, level) => {
    while (stack.length && stack[stack.length - 1] >= level) stack.pop();
    newItems.push({ line, name, kind, depth: Math.min(MAX_DEPTH, stack.length) });
    newLevels.push(level);
    stack.push(level);
  };
  texts.forEach((text, k) => {
    const s = symbolOfLine(lang, text);
    if (s) add(from + k, s.name, s.kind, levelOf(s, text));
  });
  for (let i = b; i < items.length; i++) {
    const e = items[i], level = levels[i];
    while (stack.length && stack[stack.length - 1] >= level) stack.pop();
    const depth = Math.min(MAX_DEPTH, stack.length);
    newItems.push(shift === 0 && depth === e.depth ? e : { line: e.line + shift, name: e.name, kind: e.kind, depth });
    newLevels.push(level);
    stack.push(level);
  }
  return { items: newItems, levels: newLevels };
}

/** The symbols with their nesting depth: by heading level, else by indentation. */
export function outlineOf(lang, text) {
  const b = new OutlineBuilder(lang, text);
  b.step(Infinity);
  return b.items;
}

/** The outline made a slice of lines at a time, so a large text need not hold the page up. */
export class OutlineBuilder {
  /** `text`: the text, or an iterator of its lines (an editor's, so a large text is not copied whole). */
  constructor(lang, text) {
    this.lang = lang;
    this.iter = text && typeof text === 'object' && typeof text.next === 'function' ? text : null;
    this.lines = this.iter ? null : String(text ?? '').split('\n');
    this.next = 0;
    this.ended = false;
    this.stack = [];
    this.items = [];
    // The nesting level of each item: its heading level or its indentation.
    this.levels = [];
  }
  get done() { return this.iter ? this.ended : this.next >= this.lines.length; }
  /** Reads up to `count` more lines; answers whether the outline is complete. */
  step(count) {
    const end = this.iter ? this.next + count : Math.min(this.lines.length, this.next + count);
    for (let i = this.next; i < end; i++) {
      let line;
      if (this.iter) {
        const r = this.iter.next();
        if (r.done) { this.ended = true; this.next = i; return true; }
        line = r.value;
      } else line = this.lines[i];
      const s = symbolOfLine(this.lang, line);
      if (!s) continue;
      const level = levelOf(s, line);
      while (this.stack.length && this.stack[this.stack.length - 1] >= level) this.stack.pop();
      this.items.push({ line: i, name: s.name, kind: s.kind, depth: Math.min(MAX_DEPTH, this.stack.length) });
      this.levels.push(level);
      this.stack.push(level);
    }
    this.next = end;
    if (this.done && this.lines) this.lines = [];
    return this.done;
  }
}

/** The entries of an outline that lead to a line: the last one at each depth that starts at or before it. */
export function breadcrumbChain(outline, line) {
  const chain = [];
  for (const e of outline) {
    if (e.line > line) break;
    chain.length = Math.min(chain.length, e.depth);
    chain.push(e);
  }
  return chain;
}
