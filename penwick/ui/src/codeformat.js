// Code formatting on the page: re-indenting by line scanners that count
// brackets, tags or colons (`formatText`), squeezing (`minifyText`) and
// breaking squeezed code into lines again (`unminifyText`). Lines inside
// strings that run over line ends keep their text, so formatting never
// changes what a program means.
import { languageById } from './languages.js';
import { stringEnd, rawStringEnd, heredocAt, heredocEnd } from './codestrings.js';
import { jsonTokens, minifyJsonTokens, prettyJsonTokens } from './jsontokens.js';

const BRACES = new Set(['rust', 'javascript', 'typescript', 'jsx', 'tsx', 'json', 'jsonc', 'css', 'scss', 'less', 'c', 'cpp', 'csharp', 'java', 'kotlin',
  'go', 'swift', 'dart', 'ruby', 'perl', 'r']);
const CSS_LIKE = new Set(['css', 'scss', 'less']);

/** The formatter kind of a language id: "braces", "html", "php", "python" or "plain". */
export function formatterKind(lang) {
  if (BRACES.has(lang)) return 'braces';
  if (lang === 'html' || lang === 'xml') return 'html';
  if (lang === 'php' || lang === 'python') return lang;
  return 'plain';
}

/** Whether Format code can re-indent a language itself. */
export const canFormat = (lang) => formatterKind(lang) !== 'plain';

/** The indent width of formatting: the tab width rounded, 1 to 16. */
export function indentWidth(tabWidth) {
  const n = Math.round(Number(tabWidth));
  return Number.isFinite(n) ? Math.min(16, Math.max(1, n)) : 4;
}

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const CONTENT_ELEMENTS = new Set(['script', 'style', 'pre', 'textarea']);
const KEEP_ELEMENTS = new Set(['pre', 'textarea']);
const isBlank = (c) => c === 32 || c === 9 || c === 13;
const isIdentCode = (c) => (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;

// A url( ... ) without quotes at `p` in a style sheet: the index after its ")", else -1.
function bareUrlEnd(t, p) {
  if ((t.charCodeAt(p) | 32) !== 117 || t.slice(p, p + 4).toLowerCase() !== 'url(') return -1;
  const before = p > 0 ? t.charCodeAt(p - 1) : 0;
  if (isIdentCode(before) || before === 45) return -1;
  let j = p + 4;
  while (isBlank(t.charCodeAt(j))) j++;
  if (t[j] === '"' || t[j] === "'") return -1;
  const close = t.indexOf(')', j);
  const nl = t.indexOf('\n', j);
  if (close < 0 || (nl >= 0 && nl < close)) return -1;
  return close + 1;
}

/**
 * The braces scanner over a whole text, asked line by line. Strings and
 * comments may run past a line's end; `resume` is where scanning goes on.
 */
class BracesLines {
  constructor(text, lang) {
    this.t = text;
    this.lang = lang;
    const marker = languageById(lang).lineComment;
    this.marker = marker && marker !== '//' ? marker : '';
    this.css = CSS_LIKE.has(lang);
    this.resume = 0;
    this.inString = false;
  }
  /** {verbatim, closers, net} of the line from `ls` to `le` (its line feed or the text's end). */
  line(ls, le) {
    const t = this.t, n = t.length, lang = this.lang;
    const verbatim = this.inString && this.resume > ls;
    if (this.resume > le) return { verbatim, closers: 0, net: 0 };
    let p = Math.max(ls, this.resume);
    let closers = 0, net = 0, leading = true, heredocs = null;
    this.inString = false;
    while (p < le) {
      const c = t.charCodeAt(p);
      if (isBlank(c)) { p++; continue; }
      if (c === 47 && t.charCodeAt(p + 1) === 42) {
        const e = t.indexOf('*/', p + 2);
        p = e < 0 ? n : e + 2;
        this.inString = false;
        continue;
      }
      if (c === 47 && t.charCodeAt(p + 1) === 47) break;
      if (this.marker && t.startsWith(this.marker, p)) break;
      if (c === 34 || c === 39 || c === 96) { p = stringEnd(t, p, lang); this.inString = true; continue; }
      if (c === 82 || c === 114 || c === 64 || c === 36) {
        const e = rawStringEnd(t, p, lang);
        if (e >= 0) { p = e; this.inString = true; leading = false; continue; }
      }
      if (c === 60) {
        const h = heredocAt(t, p, lang);
        if (h) { (heredocs ??= []).push(h.id); p += h.length; leading = false; continue; }
      }
      if (this.css && (c | 32) === 117) {
        const e = bareUrlEnd(t, p);
        if (e >= 0) { p = e; leading = false; continue; }
      }
      if (c === 40 || c === 91 || c === 123) { net++; leading = false; }
      else if (c === 41 || c === 93 || c === 125) { net--; if (leading) closers++; }
      else leading = false;
      p++;
    }
    this.resume = p;
    if (heredocs && p <= le) {
      let at = le + 1;
      for (const id of heredocs) at = Math.min(n, heredocEnd(t, at, id) + 1);
      this.resume = at - 1 > le ? at - 1 : le;
      this.inString = this.resume > le;
    }
    // A string that goes on past the line's end: the blanks before the break are its text.
    return { verbatim, closers, net, openString: this.inString && this.resume > le };
  }
}

/** The html scanner, line by line; inline scripts are followed for their own strings. */
class HtmlLines {
  constructor(text) {
    this.t = text;
    this.open = null;
    this.script = null;
  }
  /** Whether the line starting at `ls` lies inside kept content (a pre or textarea element, a script's string). */
  keeps(ls) {
    if (!this.open) return false;
    if (KEEP_ELEMENTS.has(this.open) || this.open === 'cdata') return true;
    return !!this.script && this.script.inString && this.script.resume > ls;
  }
  line(ls, le, stopAtPhp = false) {
    const t = this.t;
    const state = { closers: 0, net: 0, leading: true };
    const verbatim = this.keeps(ls);
    let p = ls;
    // Character data runs to "]]>" as it is written: the tags it may hold are text.
    if (this.open === 'cdata') {
      const at = t.indexOf(']]>', ls);
      if (at < 0 || at >= le) return { verbatim, closers: 0, net: 0, leading: true, stop: le };
      this.open = null;
      const stop = this.scan(at + 3, le, state, stopAtPhp);
      return { verbatim, closers: state.closers, net: state.net, leading: state.leading, stop };
    }
    if (this.open) {
      const lower = t.slice(ls, le).toLowerCase();
      const at = lower.indexOf('</' + this.open);
      this.script?.line(ls, at < 0 ? le : ls + at);
      if (at < 0) return { verbatim, closers: 0, net: 0, leading: true, stop: le };
      state.net--;
      let first = 0;
      while (first < at && isBlank(lower.charCodeAt(first))) first++;
      if (first === at) state.closers++;
      state.leading = false;
      const gt = t.indexOf('>', ls + at);
      p = gt < 0 || gt > le ? le : gt + 1;
      this.open = null;
      this.script = null;
    }
    const stop = this.scan(p, le, state, stopAtPhp);
    return { verbatim, closers: state.closers, net: state.net, leading: state.leading, stop };
  }
  /** Scans html from `p` to `le` into `state`; answers where it stopped. */
  scan(p, le, state, stopAtPhp = false) {
    const t = this.t;
    while (p < le) {
      const c = t.charCodeAt(p);
      if (c !== 60) { if (!isBlank(c)) state.leading = false; p++; continue; }
      if (stopAtPhp && t[p + 1] === '?' && !/^<\?xml/i.test(t.slice(p, p + 5))) return p;
      if (t.startsWith('<!--', p)) {
        const e = t.indexOf('-->', p + 4);
        p = e < 0 || e + 3 > le ? le : e + 3;
        state.leading = false;
        continue;
      }
      if (t[p + 1] === '/') {
        state.net--;
        if (state.leading) state.closers++;
        const gt = t.indexOf('>', p + 2);
        p = gt < 0 || gt >= le ? le : gt + 1;
        continue;
      }
      if (t.startsWith('<![CDATA[', p)) {
        const e = t.indexOf(']]>', p + 9);
        state.leading = false;
        if (e >= 0 && e + 3 <= le) { p = e + 3; continue; }
        this.open = 'cdata';
        this.script = null;
        return le;
      }
      if (t[p + 1] === '!' || t[p + 1] === '?') {
        const gt = t.indexOf('>', p + 2);
        p = gt < 0 || gt >= le ? le : gt + 1;
        state.leading = false;
        continue;
      }
      state.leading = false;
      let gt = t.indexOf('>', p + 1);
      if (gt < 0 || gt >= le) gt = le;
      const tag = t.slice(p + 1, gt);
      const name = (/^\s*([A-Za-z][\w:-]*)/.exec(tag)?.[1] ?? '').toLowerCase();
      const selfClosing = /\/\s*$/.test(tag) || VOID.has(name);
      p = gt < le ? gt + 1 : le;
      if (selfClosing) continue;
      state.net++;
      if (!CONTENT_ELEMENTS.has(name) || gt >= le) {
        if (CONTENT_ELEMENTS.has(name) && gt >= le) this.openElement(name, le);
        continue;
      }
      const rest = t.slice(p, le).toLowerCase();
      const close = rest.indexOf('</' + name);
      if (close >= 0) {
        state.net--;
        const cgt = t.indexOf('>', p + close);
        p = cgt < 0 || cgt >= le ? le : cgt + 1;
        continue;
      }
      this.openElement(name, p);
      if (this.script) this.script.line(p, le);
      return le;
    }
    return p;
  }
  openElement(name, from) {
    this.open = name;
    this.script = null;
    if (name === 'script') {
      this.script = new BracesLines(this.t, 'javascript');
      this.script.resume = from;
    }
  }
}

const PHP_OPEN_WORDS = /^(if|elseif|else|for|foreach|while|switch)\b/;
const PHP_CLOSE_WORDS = /^(endif|endfor|endforeach|endwhile|endswitch)\b/;

/** The php scanner: html outside PHP code, braces rules inside it, the alternative syntax at "?>" and line ends. */
class PhpLines {
  constructor(text) {
    this.t = text;
    this.html = new HtmlLines(text);
    this.inPhp = false;
    this.resume = 0;
    this.inString = false;
  }
  line(ls, le) {
    const t = this.t, n = t.length;
    const verbatim = (this.inString && this.resume > ls) || (!this.inPhp && this.html.keeps(ls));
    if (this.resume > le) return { verbatim, closers: 0, net: 0 };
    const state = { closers: 0, net: 0, leading: true };
    let p = Math.max(ls, this.resume);
    let code = '', heredocs = null;
    const settle = () => {
      const s = code.trim();
      if (PHP_OPEN_WORDS.test(s) && /:\s*$/.test(s)) {
        if (/^(else|elseif)\b/.test(s)) state.closers++; else state.net++;
      } else if (PHP_CLOSE_WORDS.test(s)) { state.closers++; state.net--; }
      code = '';
    };
    this.inString = false;
    if (!this.inPhp && this.html.open && p === ls) {
      const r = this.html.line(ls, le, true);
      state.closers += r.closers;
      state.net += r.net;
      state.leading = r.leading;
      p = r.stop;
    }
    while (p < le) {
      if (!this.inPhp) {
        p = this.html.scan(p, le, state, true);
        if (p >= le) break;
        p += /^<\?(php|=)?/i.exec(t.slice(p, p + 5))[0].length;
        this.inPhp = true;
        continue;
      }
      const c = t.charCodeAt(p);
      if (c === 63 && t.charCodeAt(p + 1) === 62) { settle(); this.inPhp = false; p += 2; continue; }
      if (isBlank(c)) { code += ' '; p++; continue; }
      if (c === 47 && t.charCodeAt(p + 1) === 42) {
        const e = t.indexOf('*/', p + 2);
        p = e < 0 ? n : e + 2;
        code += ' ';
        continue;
      }
      if ((c === 47 && t.charCodeAt(p + 1) === 47) || c === 35) {
        const end = t.indexOf('?>', p);
        p = end < 0 || end >= le ? le : end;
        continue;
      }
      if (c === 34 || c === 39 || c === 96) { p = stringEnd(t, p, 'php'); this.inString = true; code += ' '; state.leading = false; continue; }
      if (c === 60) {
        const h = heredocAt(t, p, 'php');
        if (h) { (heredocs ??= []).push(h.id); p += h.length; code += ' '; state.leading = false; continue; }
      }
      code += t[p];
      if (c === 40 || c === 91 || c === 123) { state.net++; state.leading = false; }
      else if (c === 41 || c === 93 || c === 125) { state.net--; if (state.leading) state.closers++; }
      else state.leading = false;
      p++;
    }
    if (this.inPhp) settle();
    this.resume = p;
    if (p <= le) this.inString = false;
    if (heredocs && p <= le) {
      let at = le + 1;
      for (const id of heredocs) at = Math.min(n, heredocEnd(t, at, id) + 1);
      this.resume = Math.max(le, at - 1);
      this.inString = this.resume > le;
    }
    return { verbatim, closers: state.closers, net: state.net };
  }
}

/** The python indenter: block levels follow the source's own indentation, colons open blocks. */
class PythonLines {
  constructor(text, width) {
    this.t = text;
    this.width = width;
    this.resume = 0;
    this.inString = false;
    this.depth = 0;
    this.continued = false;
    this.stack = [];
    this.pendingOpen = false;
    this.stmtLevel = 0;
  }
  // Scans the code of the line from `p` (strings and comments left out) and updates the cross-line state.
  scan(p, le) {
    const t = this.t, n = t.length;
    let code = '';
    this.inString = false;
    while (p < le) {
      const c = t.charCodeAt(p);
      if (c === 35) break;
      if (c === 34 || c === 39) {
        if (t.charCodeAt(p + 1) === c && t.charCodeAt(p + 2) === c) {
          const q = t.slice(p, p + 3);
          let j = p + 3;
          for (; j < n; j++) {
            if (t.charCodeAt(j) === 92) { j++; continue; }
            if (t.startsWith(q, j)) break;
          }
          p = Math.min(n, j + 3);
        } else p = stringEndPython(t, p);
        this.inString = true;
        code += 's';
        continue;
      }
      if (c === 40 || c === 91 || c === 123) this.depth++;
      else if ((c === 41 || c === 93 || c === 125) && this.depth > 0) this.depth--;
      code += t[p];
      p++;
    }
    this.resume = p;
    if (p <= le) this.inString = false;
    code = code.trimEnd();
    this.continued = !this.inString && code.endsWith('\\');
    return code;
  }
  line(ls, le, raw) {
    const startsInString = this.inString && this.resume > ls;
    if (startsInString && this.resume > le) return raw;
    const trimmed = raw.trim();
    if (!startsInString && trimmed === '') return '';
    const continuation = !startsInString && (this.depth > 0 || this.continued);
    const code = this.scan(Math.max(ls, this.resume), le);
    const complete = this.depth === 0 && !this.continued && !this.inString;
    // A string that goes on past the line's end: the blanks before the break are its text.
    const kept = this.inString && this.resume > le ? raw.trimStart() : trimmed;
    const pad = (lv) => ' '.repeat(lv * this.width) + kept;
    if (startsInString || continuation) {
      if (complete && code.endsWith(':')) this.pendingOpen = true;
      return startsInString ? raw : pad(this.stmtLevel);
    }
    if (code === '') return pad(this.stack.length + (this.pendingOpen ? 1 : 0));
    const w = indentColumns(raw);
    let opened = false, dedented = false;
    if (this.pendingOpen) { this.stack.push(w); this.pendingOpen = false; opened = true; }
    else while (this.stack.length && w < this.stack[this.stack.length - 1]) { this.stack.pop(); dedented = true; }
    // A clause keyword at the body's own indentation closes the body (flat source).
    const head = code.trimStart();
    if (!opened && !dedented && head.endsWith(':') && /^(else|elif|except|finally|case)\b/.test(head) && this.stack.length) this.stack.pop();
    const level = this.stack.length;
    this.stmtLevel = level;
    if (complete && code.endsWith(':')) this.pendingOpen = true;
    return pad(level);
  }
}

function stringEndPython(t, p) {
  const q = t.charCodeAt(p), n = t.length;
  for (let j = p + 1; j < n; j++) {
    const c = t.charCodeAt(j);
    if (c === 92) { j++; continue; }
    if (c === q) return j + 1;
    if (c === 10) return j;
  }
  return n;
}

// Python's own measure of indentation: a tab goes to the next multiple of 8.
function indentColumns(raw) {
  let w = 0;
  for (let i = 0; i < raw.length; i++) {
    const c = raw.charCodeAt(i);
    if (c === 32) w++;
    else if (c === 9) w = (Math.floor(w / 8) + 1) * 8;
    else if (c === 12) w = 0;
    else break;
  }
  return w;
}

/** What `formatText` and `unminifyText` throw rather than write more than `outputLimit` allows. */
export class FormatTooLarge extends RangeError {}

/**
 * The most code units formatting writes for a text of `n`: indentation grows with the square of
 * the nesting depth, so a small file of deeply nested brackets would give gigabytes that freeze
 * the editor. Sound code formatted stays well within this.
 */
export const outputLimit = (n) => Math.max(8 * 1024 * 1024, 16 * n);

/** The line-by-line formatter of one text; `next` gives the next output line. */
class Formatter {
  constructor(text, lang, width) {
    this.text = String(text ?? '');
    this.kind = formatterKind(lang);
    this.width = indentWidth(width);
    this.pos = 0;
    this.depth = 0;
    this.count = this.text === '' ? 0 : this.text.split('\n').length;
    this.done = 0;
    this.out = [];
    this.size = 0;
    this.limit = outputLimit(this.text.length);
    if (this.kind === 'braces') this.scanner = new BracesLines(this.text, lang);
    else if (this.kind === 'html') this.scanner = new HtmlLines(this.text);
    else if (this.kind === 'php') this.scanner = new PhpLines(this.text);
    else if (this.kind === 'python') this.scanner = new PythonLines(this.text, this.width);
  }
  get finished() { return this.done >= this.count; }
  step() {
    const t = this.text;
    const ls = this.pos;
    let le = t.indexOf('\n', ls);
    if (le < 0) le = t.length;
    this.pos = le + 1;
    this.done++;
    const raw = t.slice(ls, le);
    if (this.kind === 'plain') { this.put(trimEndBlanks(raw)); return; }
    if (this.kind === 'python') { this.put(this.scanner.line(ls, le, raw)); return; }
    const r = this.scanner.line(ls, le);
    if (r.verbatim) { this.put(raw); this.depth = Math.max(0, this.depth + r.net); return; }
    const trimmed = r.openString ? raw.trimStart() : raw.trim();
    if (trimmed === '') { this.put(''); return; }
    this.put(' '.repeat(Math.max(0, this.depth - r.closers) * this.width) + trimmed);
    this.depth = Math.max(0, this.depth + r.net);
  }
  put(line) {
    this.size += line.length + 1;
    if (this.size > this.limit) throw new FormatTooLarge('too large');
    this.out.push(line);
  }
  result() {
    const s = trimEndBlanks(this.out.join('\n'));
    return s === '' ? '' : s + '\n';
  }
}

function trimEndBlanks(s) {
  let e = s.length;
  while (e > 0 && /\s/.test(s[e - 1])) e--;
  return e === s.length ? s : s.slice(0, e);
}

/** The text re-indented for its language with `width` spaces a level; throws `FormatTooLarge`. */
export function formatText(text, lang, width) {
  const f = new Formatter(text, lang, width);
  while (!f.finished) f.step();
  return f.result();
}

const LINES_A_SLICE = 256;
const yieldToPage = () => new Promise((r) => setTimeout(r, 0));

/** `formatText` in slices of 256 lines that let the page run; null when `progress` (done, total) answers false. */
export async function formatTextAsync(text, lang, width, progress) {
  const f = new Formatter(text, lang, width);
  while (!f.finished) {
    for (let k = 0; k < LINES_A_SLICE && !f.finished; k++) f.step();
    if (progress(f.done, f.count) === false) return null;
    await yieldToPage();
  }
  return f.result();
}

// --- minify and unminify -------------------------------------------------------

const C_MARKERS = { line: ['//'], block: ['/*', '*/'] };
const HASH = { line: ['#'], block: null };
const COMMENT_MARKERS = {
  php: { line: ['//', '#'], block: ['/*', '*/'] },
  dockerfile: { line: ['#'], block: ['/*', '*/'] },
  ruby: { line: ['#'], block: ['=begin', '=end'] },
  sql: { line: ['--'], block: ['/*', '*/'] },
  lua: { line: ['--'], block: ['--[[', ']]'] },
  batch: { line: ['rem', '::'], block: null, words: true },
  ini: { line: [';'], block: null },
  html: { line: [], block: ['<!--', '-->'] },
  xml: { line: [], block: ['<!--', '-->'] },
  json: C_MARKERS,
};
for (const id of ['rust', 'javascript', 'typescript', 'jsx', 'tsx', 'jsonc', 'css', 'scss', 'less', 'c', 'cpp', 'csharp', 'java', 'kotlin', 'go', 'swift', 'dart']) {
  COMMENT_MARKERS[id] = C_MARKERS;
}
for (const id of ['r', 'perl', 'python', 'shell', 'powershell', 'yaml', 'toml', 'env', 'makefile']) COMMENT_MARKERS[id] = HASH;

const UNCHANGED = new Set(['plaintext', 'markdown', 'csv', 'log', 'diff']);
// Languages whose line breaks end statements or entries: joining their lines would break them.
const LINE_SENSITIVE = new Set(['python', 'yaml', 'shell', 'powershell', 'toml', 'env', 'makefile', 'ini', 'batch', 'dockerfile']);
// Languages where a line break can end a statement: Minify keeps a break unless the code before
// it cannot end one (it ends with an operator, an opening bracket or a separator).
const BREAK_ENDS_STATEMENTS = new Set(['javascript', 'typescript', 'jsx', 'tsx', 'go', 'kotlin', 'swift', 'r', 'ruby']);
const JOINS_NEXT_LINE = new Set([...';{,([=*%&|^!~?:<>']);
// Languages whose lines that start with "#" are preprocessor directives, which end at their line's end.
const DIRECTIVES = new Set(['c', 'cpp', 'csharp']);
// Markup whose content Minify keeps as it is: white space that shows, or code of another language.
const KEPT_MARKUP = /^<(pre|textarea|script|style)\b/i;

/** Whether Minify refuses a language because its line breaks carry meaning. */
export const minifyRefuses = (lang) => LINE_SENSITIVE.has(lang);

const wordChar = (c) => c !== undefined && /[A-Za-z0-9_]/.test(c);

// Languages whose "/" can open a regular-expression literal, which may hold "/*", "//" or quotes.
const REGEX_LANGS = new Set(['javascript', 'typescript', 'jsx', 'tsx']);
const REGEX_AFTER_WORD = /(?:^|[^\w$])(?:return|typeof|instanceof|in|of|new|delete|void|throw|case|do|else|yield|await)$/;

/**
 * Where the regular-expression literal that the "/" at `p` opens ends, or -1 when that "/"
 * divides. `before` ends with the code written before it: a "/" after a value divides, one
 * after an operator, an opening bracket, a separator or a keyword such as return opens a literal.
 */
function regexEnd(t, p, before) {
  const b = before.trimEnd();
  const last = b[b.length - 1];
  if (last !== undefined && !'(,=:[!&|?{};~+-*%<>^'.includes(last) && !REGEX_AFTER_WORD.test(b)) return -1;
  let inClass = false;
  for (let j = p + 1; j < t.length; j++) {
    const c = t[j];
    if (c === '\n' || c === '\r') return -1;
    if (c === '\\') { j++; continue; }
    if (inClass) { if (c === ']') inClass = false; continue; }
    if (c === '[') inClass = true;
    else if (c === '/') {
      let e = j + 1;
      while (e < t.length && /[a-z]/i.test(t[e])) e++;
      return e;
    }
  }
  return -1;
}

/** Where the Lua long string ("[[…]]", "[==[…]==]") at `p` ends, or -1 when none starts there. */
function luaLongStringEnd(t, p) {
  const m = /^\[(=*)\[/.exec(t.slice(p, p + 32));
  if (!m) return -1;
  const close = ']' + m[1] + ']';
  const e = t.indexOf(close, p + m[0].length);
  return e < 0 ? t.length : e + close.length;
}

/** The text without its comments (markers of the language), strings left whole; for reading JSON. */
export function stripComments(text, lang) {
  return squeeze(text, lang, false);
}

// The generic minifier; `collapse` false keeps white space and only drops comments.
function squeeze(text, lang, collapse) {
  const t = String(text ?? '');
  const markers = COMMENT_MARKERS[lang] ?? { line: [], block: null };
  const css = CSS_LIKE.has(lang);
  const regex = REGEX_LANGS.has(lang);
  const breaks = BREAK_ENDS_STATEMENTS.has(lang), directives = DIRECTIVES.has(lang), markup = lang === 'html' || lang === 'xml';
  const n = t.length;
  let out = '';
  // The last character written and the last few: reading them off `out`, a string built by
  // appending, would flatten it each time and make the pass quadratic.
  let last = '', tail = '';
  let pendingBlank = false, pendingBreak = false;
  // Whether the output's current line is a preprocessor directive; null until its first character.
  let directive = null;
  // A string left open at its line's end where the language's strings end there means the text
  // is not read as it is meant (a quote misread, or a broken file): squeezing it could pull the
  // lines after it into a comment, so minifying stops.
  const unsure = collapse && markers.line.length > 0;
  const write = (s) => {
    if (s === '') return;
    out += s;
    last = s[s.length - 1];
    if (regex) tail = s.length >= 16 ? s.slice(-16) : (tail + s).slice(-16);
  };
  const put = (s) => {
    if (pendingBlank && out !== '') {
      const keep = pendingBreak && ((breaks && !JOINS_NEXT_LINE.has(last)) || (directives && directive));
      // A directive that ends with a backslash goes on on the next line.
      if (keep) directive = directive && last === '\\' ? true : null;
      write(keep ? '\n' : ' ');
    }
    pendingBlank = false;
    pendingBreak = false;
    if (directive === null && s !== '') directive = s[0] === '#';
    write(s);
  };
  let i = 0;
  while (i < n) {
    const ch = t[i];
    const c = t.charCodeAt(i);
    if (c === 34 || c === 39 || c === 96) {
      const e = stringEnd(t, i, lang, true);
      if (unsure && stringEnd(t, i, lang) !== e) throw new UnclosedString(lineAt(t, i));
      put(t.slice(i, e));
      i = e;
      continue;
    }
    const raw = c === 82 || c === 114 || c === 64 || c === 36 ? rawStringEnd(t, i, lang) : -1;
    if (raw >= 0) { put(t.slice(i, raw)); i = raw; continue; }
    if (c === 60) {
      const h = heredocAt(t, i, lang);
      if (h) {
        const lineEnd = t.indexOf('\n', i);
        const e = lineEnd < 0 ? n : heredocEnd(t, lineEnd + 1, h.id);
        put(t.slice(i, e));
        if (e < n) { write('\n'); pendingBlank = false; directive = null; }
        i = e + 1;
        continue;
      }
    }
    if (css && (c | 32) === 117) {
      const e = bareUrlEnd(t, i);
      if (e >= 0) { put(t.slice(i, e)); i = e; continue; }
    }
    if (regex && c === 47 && t[i + 1] !== '/' && t[i + 1] !== '*') {
      const e = regexEnd(t, i, tail);
      if (e >= 0) { put(t.slice(i, e)); i = e; continue; }
    }
    if (lang === 'lua' && c === 91) {
      const e = luaLongStringEnd(t, i);
      if (e >= 0) { put(t.slice(i, e)); i = e; continue; }
    }
    if (markup && c === 60 && collapse) {
      const kept = KEPT_MARKUP.exec(t.slice(i, i + 12));
      const close = kept ? '</' + kept[1].toLowerCase() : t.startsWith('<![CDATA[', i) ? ']]>' : null;
      if (close) {
        const find = new RegExp(close.replace(/[[\]]/g, '\\$&'), 'ig');
        find.lastIndex = i + 1;
        const e = find.exec(t)?.index ?? -1;
        const end = e < 0 ? n : e + (kept ? 0 : close.length);
        put(t.slice(i, end));
        i = end;
        continue;
      }
    }
    if (markers.block && t.startsWith(markers.block[0], i)) {
      const e = t.indexOf(markers.block[1], i + markers.block[0].length);
      i = e < 0 ? n : e + markers.block[1].length;
      continue;
    }
    const lineMarker = markers.line.find((m) => (markers.words
      ? t.slice(i, i + m.length).toLowerCase() === m && (m === '::' || (!wordChar(t[i - 1]) && !wordChar(t[i + m.length])))
      : t.startsWith(m, i)));
    if (lineMarker) {
      const e = t.indexOf('\n', i);
      i = e < 0 ? n : e;
      continue;
    }
    if (collapse && (c === 32 || c === 9 || c === 13 || c === 10)) {
      pendingBlank = true;
      if (c === 10) pendingBreak = true;
      i++;
      continue;
    }
    put(ch);
    i++;
  }
  return out;
}

/** What `minifyText` throws for a string that the language ends at its line's end but that stays open there. */
export class UnclosedString extends Error {
  constructor(line) {
    super(`a string on line ${line} is not closed on its line`);
    this.line = line;
  }
}

// The line (from 1) that holds position `i`.
function lineAt(t, i) {
  let line = 1;
  for (let p = t.indexOf('\n'); p >= 0 && p < i; p = t.indexOf('\n', p + 1)) line++;
  return line;
}

/** The text squeezed onto as few characters as possible for its language; throws `UnclosedString`. */
export function minifyText(text, lang) {
  const t = String(text ?? '');
  if (UNCHANGED.has(lang)) return t;
  if (lang === 'json' || lang === 'jsonc') {
    const toks = jsonTokens(stripComments(t, lang));
    if (toks) return minifyJsonTokens(toks);
  }
  return trimEndBlanks(squeeze(t, lang, true));
}

// Breaks code of the braces family into lines: after ";" outside brackets and after every "{" and "}".
function breakBraces(t, lang) {
  const n = t.length;
  const regex = REGEX_LANGS.has(lang);
  let out = '';
  // The last code written, comments left out: what a "/" follows.
  let code = '';
  const put = (s) => { out += s; if (regex) code = (code + s).slice(-16); };
  let depth = 0;
  let i = 0;
  while (i < n) {
    const c = t.charCodeAt(i);
    if (c === 34 || c === 39 || c === 96) { const e = stringEnd(t, i, lang, true); put(t.slice(i, e)); i = e; continue; }
    const raw = c === 82 || c === 114 || c === 64 || c === 36 ? rawStringEnd(t, i, lang) : -1;
    if (raw >= 0) { put(t.slice(i, raw)); i = raw; continue; }
    if (regex && c === 47 && t[i + 1] !== '/' && t[i + 1] !== '*') {
      const e = regexEnd(t, i, code);
      if (e >= 0) { put(t.slice(i, e)); i = e; continue; }
    }
    if (c === 47 && t.charCodeAt(i + 1) === 47) { let e = t.indexOf('\n', i); if (e < 0) e = n; out += t.slice(i, e); i = e; continue; }
    if (c === 47 && t.charCodeAt(i + 1) === 42) { const e = t.indexOf('*/', i + 2); const end = e < 0 ? n : e + 2; out += t.slice(i, end); i = end; continue; }
    put(t[i]);
    if (c === 40 || c === 91) depth++;
    else if ((c === 41 || c === 93) && depth > 0) depth--;
    else if ((c === 59 && depth === 0) || c === 123 || c === 125) out += '\n';
    i++;
  }
  return out;
}

// Breaks markup into lines between a ">" and the next "<"; pre and textarea contents stay as they are.
function breakHtml(t) {
  const n = t.length;
  let out = '';
  let i = 0;
  while (i < n) {
    const ch = t[i];
    if (ch === '"' || ch === "'") {
      const e = t.indexOf(ch, i + 1);
      const end = e < 0 ? n : e + 1;
      out += t.slice(i, end);
      i = end;
      continue;
    }
    if (t.startsWith('<!--', i)) {
      const e = t.indexOf('-->', i + 4);
      const end = e < 0 ? n : e + 3;
      out += t.slice(i, end);
      i = end;
      continue;
    }
    const keep = ch === '<' && /^<(pre|textarea)\b/i.exec(t.slice(i, i + 10));
    if (keep) {
      const close = t.toLowerCase().indexOf('</' + keep[1].toLowerCase(), i + 1);
      const end = close < 0 ? n : close;
      out += t.slice(i, end);
      i = end;
      continue;
    }
    out += ch;
    i++;
    if (ch === '>') {
      let j = i;
      while (j < n && (t[j] === ' ' || t[j] === '\t' || t[j] === '\r' || t[j] === '\n')) j++;
      if (t[j] === '<' && !/\n/.test(t.slice(i, j))) out += '\n';
    }
  }
  return out;
}

/** Squeezed code broken into lines and re-indented with `width` spaces a level; throws `FormatTooLarge`. */
export function unminifyText(text, lang, width) {
  const t = String(text ?? '');
  if (lang === 'json' || lang === 'jsonc') {
    const toks = jsonTokens(stripComments(t, lang));
    if (toks) {
      const out = prettyJsonTokens(toks, indentWidth(width), outputLimit(t.length));
      if (out === null) throw new FormatTooLarge('too large');
      return out;
    }
  }
  const kind = formatterKind(lang);
  if (kind === 'braces' || kind === 'php') return formatText(breakBraces(t, lang), lang, width);
  if (kind === 'html') return formatText(breakHtml(t), lang, width);
  return formatText(t, lang, width);
}
