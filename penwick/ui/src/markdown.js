// The page's own Markdown renderer: a line-based reader that turns a text
// into HTML in which every piece of the author's text is escaped, links and
// images are limited to safe address forms, and images carry their address
// only in `data-src` (the preview decides what to load). Every block
// carries `data-line`, its first source line.
import { tokenizeText } from './tokenizers.js';
import { languageForFence } from './languages.js';
import { escapeMarkup } from './kit.js';

const HIGHLIGHT_LIMIT = 200_000;

/** Text escaped for element content. */
export const escapeHtml = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
/** Text escaped for an attribute value. */
export const escapeAttr = escapeMarkup;

const WEB = /^(https?|mailto):/i;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

// The engine's address reading drops control characters and spaces at the ends and tabs and line
// feeds inside, so "\u0003javascript:" or "java<tab>script:" would name a scheme the rule never saw.
const CONTROL = /[\u0000-\u001f\u007f]/;

/** Whether a link or image address may be used: web and mail addresses, or an address without a scheme (a file). */
export function addressAllowed(address) {
  const a = String(address ?? '').trim();
  if (CONTROL.test(a)) return false;
  return WEB.test(a) || !SCHEME.test(a);
}

/** Whether an address is a web or mail address. */
export const isWebAddress = (address) => WEB.test(String(address ?? '').trim());

/**
 * The path segments of the file an address names, relative to a document's
 * folder; null when it is empty, leaves the drive or holds a separator.
 */
export function resolveRelative(folder, address) {
  let a = String(address ?? '');
  const hash = a.indexOf('#');
  if (hash >= 0) a = a.slice(0, hash);
  const q = a.indexOf('?');
  if (q >= 0) a = a.slice(0, q);
  if (!a) return null;
  const out = [...folder];
  for (const piece of a.split('/')) {
    let name = piece;
    try { name = decodeURIComponent(piece); } catch { name = piece; }
    if (/[\\/\0]/.test(name)) return null;
    if (name === '' || name === '.') continue;
    if (name === '..') { if (!out.length) return null; out.pop(); continue; }
    out.push(name);
  }
  return out.length ? out : null;
}

/** The id of a heading's text: lower case, tags and punctuation gone, blanks as "-"; "section" when nothing is left. */
export function headingSlug(text) {
  const s = String(text).toLowerCase().replace(/<[^>]*>/g, '').replace(/[^\p{L}\p{N}\s-]/gu, '').trim().replace(/\s+/g, '-');
  return s || 'section';
}

// --- blocks ------------------------------------------------------------------

const isBlank = (l) => !/\S/.test(l);
const leadingWs = (l) => { let i = 0; while (i < l.length && (l[i] === ' ' || l[i] === '\t')) i++; return i; };

function fenceOpen(line) {
  const m = /^ {0,3}(`{3,}|~{3,})(.*)$/.exec(line);
  if (!m || (m[1][0] === '`' && m[2].includes('`'))) return null;
  return { ch: m[1][0], len: m[1].length, info: m[2] };
}
function fenceCloses(line, open) {
  const m = /^ {0,3}(`+|~+)\s*$/.exec(line);
  return !!m && m[1][0] === open.ch && m[1].length >= open.len;
}

/** An ATX heading line: {level, text}, or null. */
export function atxHeading(line) {
  let i = 0;
  while (i < 3 && line[i] === ' ') i++;
  let h = 0;
  while (line[i + h] === '#') h++;
  if (h < 1 || h > 6) return null;
  const after = line[i + h];
  if (after !== undefined && after !== ' ' && after !== '\t') return null;
  let text = line.slice(i + h);
  let e = text.length;
  while (e > 0 && (text[e - 1] === ' ' || text[e - 1] === '\t')) e--;
  let k = e;
  while (k > 0 && text[k - 1] === '#') k--;
  if (k < e && (k === 0 || text[k - 1] === ' ' || text[k - 1] === '\t')) e = k;
  text = text.slice(0, e).trim();
  return { level: h, text };
}

function isBreak(line) {
  let i = 0;
  while (i < 3 && line[i] === ' ') i++;
  const c = line[i];
  if (c !== '-' && c !== '*' && c !== '_') return false;
  let n = 0;
  for (; i < line.length; i++) {
    if (line[i] === c) n++;
    else if (line[i] !== ' ' && line[i] !== '\t') return false;
  }
  return n >= 3;
}

const QUOTE = /^ {0,3}> ?/;
const LIST = /^( {0,3})([-+*]|\d{1,9}[.)])([ \t]+|$)/;

function listMarker(line) {
  const m = LIST.exec(line);
  if (!m) return null;
  const ordered = /\d/.test(m[2]);
  const spaces = m[3].length;
  return { indent: m[1].length, ordered, start: ordered ? parseInt(m[2], 10) : 1, contentAt: m[1].length + m[2].length + Math.max(1, Math.min(4, spaces)),
    rest: line.slice(m[0].length - Math.max(0, spaces - 4)) };
}

// A line that starts a block of the kinds that end paragraphs and lazy lines: fence, heading, break, quote, list.
const startsBlock = (line) => !!(fenceOpen(line) || atxHeading(line) || isBreak(line) || QUOTE.test(line) || listMarker(line));
const underline = (line) => /^ {0,3}(=+|-+)[ \t]*$/.exec(line)?.[1][0] ?? null;

function delimiterRow(line) {
  if (!line.includes('-')) return null;
  let t = line.trim();
  if (t.startsWith('|')) t = t.slice(1);
  if (t.endsWith('|') && !t.endsWith('\\|')) t = t.slice(0, -1);
  const cells = t.split('|');
  const aligns = [];
  for (const c of cells) {
    if (!/^\s*:?-+:?\s*$/.test(c)) return null;
    const s = c.trim();
    aligns.push(s.startsWith(':') && s.endsWith(':') ? 'center' : s.endsWith(':') ? 'right' : s.startsWith(':') ? 'left' : '');
  }
  return aligns;
}

function tableCells(line) {
  let t = line.trim();
  if (t.startsWith('|')) t = t.slice(1);
  if (t.endsWith('|') && !t.endsWith('\\|')) t = t.slice(0, -1);
  return t.split(/(?<!\\)\|/).map((c) => c.trim().replace(/\\\|/g, '|'));
}

function highlighted(code, lang) {
  if (lang === 'plaintext' || code.length > HIGHLIGHT_LIMIT) return escapeHtml(code);
  const lines = code.split('\n');
  const { lines: toks } = tokenizeText(lang, code);
  return lines.map((line, i) => {
    let out = '', at = 0;
    for (const t of toks[i] ?? []) {
      if (t.start > at) out += escapeHtml(line.slice(at, t.start));
      out += `<span class="tok-${t.type}">${escapeHtml(line.slice(t.start, t.end))}</span>`;
      at = t.end;
    }
    return out + escapeHtml(line.slice(at));
  }).join('\n');
}

// The opening tag of a paragraph or heading that begins an item's blocks.
const FIRST_TEXT_BLOCK = /^<(?:p|h[1-6])\b[^>]*>/;

class Renderer {
  constructor() { this.slugs = new Map(); }
  slug(text) {
    const base = headingSlug(text);
    const n = this.slugs.get(base) ?? 0;
    this.slugs.set(base, n + 1);
    return n ? `${base}-${n}` : base;
  }
  heading(level, text, line) {
    return `<h${level} id="${escapeAttr(this.slug(text))}" data-line="${line}">${inline(text)}</h${level}>`;
  }
  /** Blocks of lines `L` whose document lines are `N`. */
  blocks(L, N) { return this.blockList(L, N).join(''); }
  /** The same, one element's markup for each block. */
  blockList(L, N) {
    const out = [];
    let i = 0;
    while (i < L.length) {
      const line = L[i];
      if (isBlank(line)) { i++; continue; }
      const at = N[i];
      const fence = fenceOpen(line);
      if (fence) {
        let j = i + 1;
        while (j < L.length && !fenceCloses(L[j], fence)) j++;
        const lang = languageForFence(fence.info);
        out.push(`<pre data-line="${at}"><code class="lang-${escapeAttr(lang)}">${highlighted(L.slice(i + 1, j).join('\n'), lang)}</code></pre>`);
        i = Math.min(L.length, j + 1);
        continue;
      }
      const h = atxHeading(line);
      if (h) { out.push(this.heading(h.level, h.text, at)); i++; continue; }
      if (isBreak(line)) { out.push(`<hr data-line="${at}">`); i++; continue; }
      if (/^( {4}|\t)/.test(line)) {
        let j = i;
        while (j < L.length && (isBlank(L[j]) || /^( {4}|\t)/.test(L[j]))) j++;
        let end = j;
        while (end > i && isBlank(L[end - 1])) end--;
        const code = L.slice(i, end).map((l) => l.replace(/^( {1,4}|\t)/, '')).join('\n');
        out.push(`<pre data-line="${at}"><code>${escapeHtml(code)}</code></pre>`);
        i = j;
        continue;
      }
      if (QUOTE.test(line)) {
        const inner = [], nums = [];
        let j = i;
        while (j < L.length) {
          const l = L[j];
          if (QUOTE.test(l)) inner.push(l.replace(QUOTE, ''));
          else if (!isBlank(l) && !startsBlock(l) && j > i && !isBlank(L[j - 1])) inner.push(l);
          else break;
          nums.push(N[j]);
          j++;
        }
        out.push(`<blockquote data-line="${at}">${this.blocks(inner, nums)}</blockquote>`);
        i = j;
        continue;
      }
      const marker = listMarker(line);
      if (marker) { i = this.list(L, N, i, marker, out); continue; }
      const aligns = line.includes('|') && i + 1 < L.length ? delimiterRow(L[i + 1]) : null;
      if (aligns) { i = this.table(L, N, i, aligns, out); continue; }
      i = this.paragraph(L, N, i, out);
    }
    return out;
  }
  list(L, N, i, first, out) {
    const items = [];
    let j = i;
    for (;;) {
      const m = listMarker(L[j]);
      const lines = [m.rest], nums = [N[j]];
      let k = j + 1;
      while (k < L.length) {
        const l = L[k];
        if (isBlank(l)) {
          if (k + 1 < L.length && /^\s{2}/.test(L[k + 1])) { lines.push(''); nums.push(N[k]); k++; continue; }
          break;
        }
        const sib = listMarker(l);
        if (sib && sib.indent <= first.indent + 1 && sib.ordered === first.ordered) break;
        const ws = leadingWs(l);
        if (ws >= 2) { lines.push(l.slice(Math.min(ws, m.contentAt))); nums.push(N[k]); k++; continue; }
        if (!startsBlock(l) && lines[lines.length - 1] !== '') { lines.push(l.trim()); nums.push(N[k]); k++; continue; }
        break;
      }
      items.push({ lines, nums, line: N[j] });
      let next = k;
      while (next < L.length && isBlank(L[next])) next++;
      const sib = next < L.length ? listMarker(L[next]) : null;
      if (!sib || sib.indent > first.indent + 1 || sib.ordered !== first.ordered) { j = k; break; }
      j = next;
    }
    const tag = first.ordered ? 'ol' : 'ul';
    const start = first.ordered && first.start !== 1 ? ` start="${first.start}"` : '';
    const body = items.map((it) => {
      let cls = '', box = '';
      const task = /^\[([ xX])\][ \t]/.exec(it.lines[0]);
      if (task) {
        cls = ' class="task"';
        box = `<input type="checkbox" class="md-task" data-task="${it.line}"${task[1] === ' ' ? '' : ' checked'}> `;
        it.lines[0] = it.lines[0].slice(3);
      }
      const rest = it.lines.slice(1);
      const simple = rest.every((l) => !isBlank(l) && !startsBlock(l));
      let content = simple ? inline(it.lines.map((l) => l.trim()).join('\n')) : this.blocks(it.lines, it.nums);
      // Before the item's first paragraph the box would stand on a line of its own.
      const opening = box ? FIRST_TEXT_BLOCK.exec(content) : null;
      if (opening) { content = opening[0] + box + content.slice(opening[0].length); box = ''; }
      return `<li${cls} data-line="${it.line}">${box}${content}</li>`;
    }).join('');
    out.push(`<${tag}${start} data-line="${N[i]}">${body}</${tag}>`);
    return j;
  }
  table(L, N, i, aligns, out) {
    const head = tableCells(L[i]);
    const width = head.length;
    const cell = (tag, text, k) => {
      const a = aligns[k];
      return `<${tag}${a ? ` style="text-align:${a}"` : ''}>${inline(text ?? '')}</${tag}>`;
    };
    let j = i + 2;
    const rows = [];
    while (j < L.length && !isBlank(L[j]) && L[j].includes('|')) {
      const cells = tableCells(L[j]);
      rows.push('<tr>' + Array.from({ length: width }, (_, k) => cell('td', cells[k], k)).join('') + '</tr>');
      j++;
    }
    out.push(`<div class="table-wrap" data-line="${N[i]}"><table><thead><tr>${head.map((h, k) => cell('th', h, k)).join('')}</tr></thead>`
      + `<tbody>${rows.join('')}</tbody></table></div>`);
    return j;
  }
  paragraph(L, N, i, out) {
    const lines = [L[i]];
    let j = i + 1;
    while (j < L.length) {
      const l = L[j];
      if (isBlank(l)) break;
      const u = underline(l);
      if (u) {
        out.push(this.heading(u === '=' ? 1 : 2, lines.map((x) => x.trim()).join(' '), N[i]));
        return j + 1;
      }
      if (startsBlock(l)) break;
      lines.push(l);
      j++;
    }
    out.push(`<p data-line="${N[i]}">${inline(lines.map((x) => x.replace(/^\s+/, '')).join('\n'))}</p>`);
    return j;
  }
}

// --- inline text -------------------------------------------------------------

const ESCAPABLE = '\\`*_{}[]()#+-.!|~<>';

// Reads "(address)" or "(address "title")" at `i` (just after the "]"): {address, title, end} or null.
function linkTarget(s, i) {
  if (s[i] !== '(') return null;
  let j = i + 1;
  while (s[j] === ' ' || s[j] === '\t') j++;
  let address = '';
  if (s[j] === '<') {
    const close = s.indexOf('>', j + 1);
    if (close < 0 || s.slice(j + 1, close).includes('\n')) return null;
    address = s.slice(j + 1, close);
    j = close + 1;
  } else {
    let depth = 0;
    const from = j;
    for (; j < s.length; j++) {
      const c = s[j];
      if (c === ' ' || c === '\t' || c === '\n') break;
      if (c === '(') { if (depth) return null; depth++; } else if (c === ')') { if (!depth) break; depth--; }
    }
    address = s.slice(from, j);
  }
  while (s[j] === ' ' || s[j] === '\t') j++;
  let title = null;
  if (s[j] === '"') {
    const close = s.indexOf('"', j + 1);
    if (close < 0) return null;
    title = s.slice(j + 1, close);
    j = close + 1;
    while (s[j] === ' ' || s[j] === '\t') j++;
  }
  if (s[j] !== ')') return null;
  return { address, title, end: j + 1 };
}

const TRAILING = /[.,;:!?')"]+$/;

/** One paragraph's text as inline HTML. */
export function inline(source) {
  const pieces = [];
  const keep = (html) => `\u0001${pieces.push(html) - 1}\u0002`;
  let s = String(source).replace(/[\u0001\u0002]/g, '\ufffd');

  // 1. Backslash escapes.
  s = s.replace(/\\([\\`*_{}[\]()#+\-.!|~<>])/g, (m, c) => (ESCAPABLE.includes(c) ? keep(escapeHtml(c)) : m));

  // 2. Code spans.
  let out = '';
  for (let i = 0; i < s.length;) {
    if (s[i] !== '`') { out += s[i++]; continue; }
    let k = 0;
    while (s[i + k] === '`') k++;
    const run = '`'.repeat(k);
    let close = -1;
    for (let j = s.indexOf(run, i + k); j >= 0; j = s.indexOf(run, j + 1)) {
      if (s[j + k] !== '`' && s[j - 1] !== '`') { close = j; break; }
      while (s[j + 1] === '`') j++;
    }
    if (close < 0) { out += run; i += k; continue; }
    let code = s.slice(i + k, close);
    if (code.length >= 2 && code[0] === ' ' && code[code.length - 1] === ' ') code = code.slice(1, -1);
    out += keep(`<code>${escapeHtml(code)}</code>`);
    i = close + k;
  }
  s = out;

  // 3 and 4. Images, then links, in two passes: an image inside a link's text (a badge that links
  // somewhere) is set aside first, so the link's text ends at its own "]".
  for (const image of [true, false]) {
    out = '';
    for (let i = 0; i < s.length;) {
      const at = image ? s[i] === '!' && s[i + 1] === '[' : s[i] === '[';
      if (!at) { out += s[i++]; continue; }
      const open = image ? i + 1 : i;
      const close = s.indexOf(']', open + 1);
      const target = close < 0 ? null : linkTarget(s, close + 1);
      if (!target) { out += s[i++]; continue; }
      const text = s.slice(open + 1, close);
      const allowed = addressAllowed(target.address);
      const addr = target.address.trim();
      const title = target.title === null ? '' : ` title="${escapeAttr(target.title)}"`;
      if (image) {
        const alt = restore(text, pieces, true);
        out += allowed ? keep(`<img data-src="${escapeAttr(addr)}" alt="${escapeAttr(alt)}"${title} loading="lazy">`) : keep(escapeHtml(alt));
      } else if (allowed) out += keep(`<a href="${escapeAttr(addr)}"${title}>`) + text + keep('</a>');
      else out += text;
      i = target.end;
    }
    s = out;
  }

  // 5. Autolinks and bare web addresses.
  s = s.replace(/<((?:https?|mailto):[^\s<>\u0001\u0002]*)>/gi, (m, url) => keep(`<a href="${escapeAttr(url)}">${escapeHtml(url)}</a>`));
  s = s.replace(/(^|[\s(])(https?:\/\/[^\s<>()\u0001\u0002]+)/gi, (m, before, url) => {
    const tail = TRAILING.exec(url)?.[0] ?? '';
    const u = url.slice(0, url.length - tail.length);
    if (!/^https?:\/\/./i.test(u)) return m;
    return before + keep(`<a href="${escapeAttr(u)}">${escapeHtml(u)}</a>`) + tail;
  });

  // 6. Everything else is text.
  s = s.split(/(\u0001\d+\u0002)/).map((part, k) => (k % 2 ? part : escapeHtml(part))).join('');

  // 7. Emphasis, on one line at a time.
  s = s.replace(/(\*\*\*|___)(?=\S)([^\n]*?\S)\1/g, '<strong><em>$2</em></strong>')
    .replace(/(\*\*|__)(?=\S)([^\n]*?\S)\1/g, '<strong>$2</strong>')
    .replace(/(^|[^\w*])\*(?![\s*])([^\n]*?[^\s*])\*(?![\w*])/g, '$1<em>$2</em>')
    .replace(/(^|[^\w_])_(?![\s_])([^\n]*?[^\s_])_(?![\w_])/g, '$1<em>$2</em>')
    .replace(/~~(?=\S)([^\n]*?\S)~~/g, '<del>$1</del>');

  // 8. Line breaks.
  s = s.replace(/(?: {2,}|\\)\n/g, '<br>\n');
  return restore(s, pieces, false);
}

// Puts the set-aside pieces back; for an attribute (alt text) only their text.
function restore(s, pieces, plain) {
  return s.replace(/\u0001(\d+)\u0002/g, (m, n) => {
    const p = pieces[Number(n)] ?? '';
    return plain ? p.replace(/<[^>]*>/g, '').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&') : p;
  });
}

/** A Markdown text as HTML. */
export function renderMarkdown(text) { return renderMarkdownBlocks(text).join(''); }
/** The page as a list of its top-level blocks' markup, each one element. */
export function renderMarkdownBlocks(text) {
  const lines = String(text ?? '').replace(/\r\n?/g, '\n').split('\n');
  return new Renderer().blockList(lines, lines.map((_, i) => i));
}
