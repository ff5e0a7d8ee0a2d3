// The fonts for the scripts that a page's translated texts and language names
// are written in and that the skins' Latin web fonts lack: a stock machine
// often has no font for Devanagari, Bengali, Thai or Han at all. All files come
// from the Noto families of the npm font packages and are faces of one family,
// "Tramsel Scripts", which every font stack lists before its generic family.
//
// The Latin letters beyond Western Europe's (Polish, for one: the skins carry
// Latin-1 only), Cyrillic, Devanagari, Bengali, Thai and Arabic: the script's one subset file,
// carried when any text uses the script. Han: a Chinese and a Japanese font are
// each split into about a hundred slices; only the slices holding characters
// the texts use are carried. They come in two sheets so that Japanese takes the
// Japanese glyph forms and every other language the Chinese ones; the page links
// the sheet of its language (fonts/han-ja.css or fonts/han-zh.css).
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { woff2CodePoints } from './woff2_cmap.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'package.json'));

export const FAMILY = 'Tramsel Scripts';
const SCRIPTS = [
  ['@fontsource-variable/noto-sans', 'latin-ext'],
  ['@fontsource-variable/noto-sans', 'cyrillic'],
  ['@fontsource-variable/noto-sans-devanagari', 'devanagari'],
  ['@fontsource-variable/noto-sans-bengali', 'bengali'],
  ['@fontsource-variable/noto-sans-thai', 'thai'],
  ['@fontsource-variable/noto-sans-arabic', 'arabic'],
];
const HAN = { zh: '@fontsource-variable/noto-sans-sc', ja: '@fontsource-variable/noto-sans-jp' };
// Symbols that a page shows itself and a stock machine often has no glyph for (a box is drawn
// instead): the face of these packages that holds each is carried, limited to those characters.
const SYMBOL_PACKAGES = [['@fontsource/noto-sans-symbols', '400.css'], ['@fontsource-variable/noto-emoji', 'wght.css']];
// Han, kana, CJK punctuation and full-width forms all lie at or above this.
const CJK_START = 0x2e80;

/** "U+0900-097F,U+20B9" as [[0x900, 0x97f], [0x20b9, 0x20b9]]. */
export function parseRanges(text) {
  return text.split(',').map((r) => r.trim().replace(/^U\+/i, '')).filter(Boolean).map((r) => {
    const [lo, hi = lo] = r.split('-');
    return [parseInt(lo, 16), parseInt(hi, 16)];
  });
}

const inRanges = (ranges, cp) => ranges.some(([lo, hi]) => cp >= lo && cp <= hi);

/** The faces of a font package's sheet (its variable weights by default): file name, its path and its unicode range. */
function packageFaces(pkg, sheet = 'wght.css') {
  const dir = path.dirname(require.resolve(pkg + '/package.json'));
  const css = fs.readFileSync(path.join(dir, sheet), 'utf8');
  const faces = [];
  for (const m of css.matchAll(/@font-face\s*\{([^}]*)\}/g)) {
    const src = /url\(\.\/files\/([^)]+\.woff2)\)/.exec(m[1]);
    const range = /unicode-range:\s*([^;]+);/.exec(m[1]);
    if (!src || !range || !/font-style:\s*normal/.test(m[1])) continue;
    faces.push({ file: src[1], from: path.join(dir, 'files', src[1]), range: range[1].trim(), ranges: parseRanges(range[1]) });
  }
  return faces;
}

const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0');
const rangeText = (ranges) => ranges.map(([lo, hi]) => (lo === hi ? `U+${hex(lo)}` : `U+${hex(lo)}-${hex(hi)}`)).join(',');

const rule = (face) => `@font-face { font-family: '${FAMILY}'; font-style: normal; font-weight: 100 900; font-display: swap;`
  + ` src: url("scripts/${face.file}") format("woff2"); unicode-range: ${face.range}; }`;

/** A Han slice limited to its CJK characters: some slices also hold Latin letters, which stay with the skin's fonts. */
function cjkOnly(face) {
  const ranges = face.ranges.filter(([, hi]) => hi >= CJK_START).map(([lo, hi]) => [Math.max(lo, CJK_START), hi]);
  return { ...face, ranges, range: rangeText(ranges) };
}

/** The code points above ASCII of some texts, once each. */
function codePoints(texts) {
  const set = new Set();
  for (const t of texts) for (const ch of t) { const cp = ch.codePointAt(0); if (cp > 0x7f) set.add(cp); }
  return [...set];
}

/** The symbol faces for some characters: each face that holds any, limited to the ones it holds. */
function symbolFaces(symbols) {
  const wanted = codePoints([symbols]);
  const faces = [];
  for (const [pkg, sheet] of SYMBOL_PACKAGES) {
    for (const face of packageFaces(pkg, sheet)) {
      const open = wanted.filter((cp) => inRanges(face.ranges, cp) && !faces.some((f) => inRanges(f.ranges, cp)));
      const drawn = open.length ? woff2CodePoints(fs.readFileSync(face.from)) : null;
      const held = open.filter((cp) => drawn.has(cp));
      if (held.length) faces.push({ ...face, ranges: held.map((cp) => [cp, cp]), range: rangeText(held.map((cp) => [cp, cp])) });
    }
  }
  const missing = wanted.filter((cp) => !faces.some((f) => inRanges(f.ranges, cp)));
  if (missing.length) throw new Error(`no symbol font holds ${missing.map((cp) => 'U+' + hex(cp)).join(', ')}`);
  return faces;
}

/**
 * The font files and sheets for the language names in `namesFile`, the
 * tables (<code>.js) in `tablesDir` and the page's own `symbols`: { "fonts/scripts.css": text,
 * "fonts/han-zh.css": text, "fonts/han-ja.css": text, "fonts/scripts/<file>": bytes }.
 */
export function scriptFontAssets(namesFile, tablesDir, symbols = '') {
  const names = fs.readFileSync(namesFile, 'utf8');
  const tables = {};
  if (fs.existsSync(tablesDir)) {
    for (const f of fs.readdirSync(tablesDir)) {
      if (/^[a-z]{2}\.js$/.test(f)) tables[f.slice(0, 2)] = fs.readFileSync(path.join(tablesDir, f), 'utf8');
    }
  }
  const out = {};
  const carry = (face) => { out['fonts/scripts/' + face.file] = fs.readFileSync(face.from); return rule(face); };
  const all = codePoints([names, ...Object.values(tables)]);
  const rules = [];
  for (const [pkg, subset] of SCRIPTS) {
    const stem = pkg.split('/')[1];
    const face = packageFaces(pkg).find((f) => f.file === `${stem}-${subset}-wght-normal.woff2`);
    if (!face) throw new Error(`${pkg} has no ${subset} face`);
    if (all.some((cp) => inRanges(face.ranges, cp))) rules.push(carry(face));
  }
  for (const face of symbolFaces(symbols)) rules.push(carry(face));
  out['fonts/scripts.css'] = rules.join('\n') + '\n';
  for (const [code, pkg] of Object.entries(HAN)) {
    const used = codePoints([names, tables[code] ?? '']).filter((cp) => cp >= CJK_START);
    const slices = packageFaces(pkg).filter((f) => /-\d+-wght-normal\.woff2$/.test(f.file)).map(cjkOnly).filter((f) => f.ranges.length);
    const chosen = slices.filter((f) => used.some((cp) => inRanges(f.ranges, cp)));
    out[`fonts/han-${code}.css`] = chosen.map(carry).join('\n') + '\n';
  }
  return out;
}
