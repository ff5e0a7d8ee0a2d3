// Highlighted code as HTML: the stand-alone document of "Export as HTML"
// and the hidden print-only copy of the code that printing puts into the
// page. Colours come from the print table or the current skin; every value
// that reaches a style sheet passes a strict character check first.
import { TOKEN_TYPES, tokenizeText } from './tokenizers.js';

/** Token colours of a printout: dark text on white whatever the skin. */
export const PRINT_COLORS = Object.freeze({
  comment: '#6a737d', string: '#a3470a', number: '#8a5a00', keyword: '#0b5cad', type: '#6f42c1', constant: '#b31d28',
  function: '#0f7a4d', property: '#005cc5', variable: '#7a3e9d', operator: '#444d56', punctuation: '#444d56', tag: '#b31d28',
  attr: '#005cc5', heading: '#0b5cad', emphasis: '#8a5a00', code: '#0f7a4d', link: '#0b5cad', key: '#005cc5', add: '#22863a',
  del: '#b31d28', hunk: '#6f42c1',
});

/** Longer texts are rendered without highlighting (counted in UTF-16 code units). */
export const MAX_HIGHLIGHT_CHARS = 8_000_000;

const DEFAULT_FONT = "Consolas, 'JetBrains Mono', Menlo, monospace";
const PRINT_ONLY = '@media print{body>*:not(#zq-print){display:none!important}#zq-print{display:block}'
  + 'html,body{background:#fff!important;height:auto!important;overflow:visible!important}}';

// A code font's ligatures ("//", "::", "&&") print as single glyphs that the PDF's text
// layer gives back as nothing: each character is drawn on its own.
const PRINT_GLYPHS = '#zq-print .zq-code{font-variant-ligatures:none;font-feature-settings:"liga" 0,"calt" 0}';

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
export const escapeHtml = (text) => String(text).replace(/[&<>"]/g, (c) => ESCAPES[c]);

/** A colour text that may go into a style sheet, trimmed; null for anything else. */
export function validColor(value) {
  if (typeof value !== 'string' || value === '' || !/^[#A-Za-z0-9_\s(),.%-]+$/.test(value)) return null;
  return value.trim() || null;
}

/** Each line of the text as HTML, its tokens in spans of class "t-<type>" where the colours colour that type. */
export function highlightLines(text, language, colors = {}) {
  const src = String(text);
  const lines = src.split(/\r\n|\r|\n/);
  if (src.length > MAX_HIGHLIGHT_CHARS) return lines.map(escapeHtml);
  const tokens = tokenizeText(language, lines.join('\n')).lines;
  return lines.map((line, i) => {
    let out = '', at = 0;
    for (const t of tokens[i] ?? []) {
      if (t.start < at || t.end <= t.start) continue;
      out += escapeHtml(line.slice(at, t.start));
      const part = escapeHtml(line.slice(t.start, t.end));
      out += validColor(colors?.[t.type]) ? '<span class="t-' + t.type + '">' + part + '</span>' : part;
      at = t.end;
    }
    return out + escapeHtml(line.slice(at));
  });
}

/** The code block: a pre element of the lines, each after its padded line number when line numbers are on. */
export function codeBlock(text, options = {}) {
  const lines = highlightLines(text, options.language, options.colors);
  const width = String(lines.length).length;
  const body = lines.map((l, i) => (options.lineNumbers ? '<span class="ln">' + String(i + 1).padStart(width, ' ') + '</span>' : '') + l);
  return '<pre class="zq-code">' + body.join('\n') + '\n</pre>';
}

function fontOf(font) {
  const kept = String(font ?? '').replace(/[^\p{L}\p{N}_\s,'"-]/gu, '').trim();
  return kept || DEFAULT_FONT;
}

const tabSizeOf = (n) => {
  const v = Math.trunc(Number(n));
  return Number.isFinite(v) && v >= 1 && v <= 100 ? v : 4;
};

/** The style sheet's lines for the options. */
function sheetLines(options) {
  const fg = validColor(options.fg) ?? '#000', bg = validColor(options.bg) ?? '#fff', dim = validColor(options.dim) ?? '#888';
  const tab = tabSizeOf(options.tabSize);
  const lines = [
    `body{margin:0;background:${bg};color:${fg}}`,
    `.zq-code{font-family:${fontOf(options.font)};font-size:10.5pt;line-height:1.45;tab-size:${tab};-moz-tab-size:${tab};margin:0;padding:12px 16px;white-space:pre-wrap;word-break:break-all}`,
    `.zq-code .ln{display:inline-block;min-width:4ch;margin-right:1.5ch;text-align:right;color:${dim};user-select:none}`,
    '.t-emphasis{font-style:italic}.t-heading{font-weight:bold}.t-link{text-decoration:underline}',
  ];
  for (const type of TOKEN_TYPES) {
    const c = validColor(options.colors?.[type]);
    if (c) lines.push(`.t-${type}{color:${c}}`);
  }
  lines.push('@media print{body{background:#fff}.zq-code{padding:0}}');
  return lines;
}

export const styleSheet = (options = {}) => sheetLines(options).join('\n');

/** The complete exported document. */
export function toHtml(text, options = {}) {
  return [
    '<!DOCTYPE html>',
    '<html><head><meta charset="utf-8">',
    '<title>' + escapeHtml(options.title ?? '') + '</title>',
    '<meta name="generator" content="Penwick">',
    '<style>\n' + styleSheet(options) + '\n</style>',
    '</head><body>',
    codeBlock(text, options),
    '</body></html>',
  ].join('\n') + '\n';
}

/** The export colours of the current skin, read from the custom properties of the root element. */
export function colorsFromCss(root = globalThis.document?.documentElement) {
  const style = root ? getComputedStyle(root) : null;
  const prop = (name) => (style ? style.getPropertyValue(name).trim() : '');
  const colors = {};
  for (const type of TOKEN_TYPES) {
    const v = prop('--tok-' + type);
    if (v) colors[type] = v;
  }
  return { colors, fg: prop('--fg') || '#dcd5c4', bg: prop('--panel') || prop('--bg') || '#0b151c', dim: prop('--fg-dim') || '#7f949f' };
}

/**
 * The style of the print container: the sheet scoped to the container, hidden on screen. The body
 * rule's text colour goes to the container: left to the page's, plain text printed in a dark
 * skin's light text colour on white.
 */
export function printSheet(options = {}) {
  const lines = sheetLines(options);
  lines[0] = `#zq-print{color:${validColor(options.fg) ?? '#000'}}`;
  const scoped = lines.join('\n').replaceAll('.zq-code', '#zq-print .zq-code').replaceAll('.t-', '#zq-print .t-');
  return scoped + '\n' + PRINT_GLYPHS + '\n#zq-print{display:none}\n' + PRINT_ONLY;
}

/**
 * Puts the print-only copy of the code into the page and hands it to the
 * print function; the copy goes when the window reports "afterprint", or ten
 * minutes later whatever happens.
 */
export async function printHtml(text, options, win = window, print = () => win.print()) {
  const doc = win.document;
  doc.getElementById('zq-print')?.remove();
  const box = doc.createElement('div');
  box.id = 'zq-print';
  const style = doc.createElement('style');
  style.textContent = printSheet(options);
  box.append(style);
  box.insertAdjacentHTML('beforeend', codeBlock(text, options));
  doc.body.append(box);
  const remove = () => box.remove();
  win.addEventListener('afterprint', remove, { once: true });
  try {
    await print();
  } finally {
    // Unreferenced where timers can keep a process running (the page tests under Node).
    setTimeout(remove, 600_000).unref?.();
  }
}
