// The panel's languages: English is the source text and the key of every
// other table; a missing or empty translation shows the English text. The
// language is chosen once at page load; changing it stores the choice and
// reloads the page.
import { EN_KEYS } from './strings.js';

export const LANGUAGES = [
  { code: 'en', english: 'English', own: 'English' },
  { code: 'fr', english: 'French', own: 'Français' },
  { code: 'es', english: 'Spanish', own: 'Español' },
  { code: 'de', english: 'German', own: 'Deutsch' },
  { code: 'it', english: 'Italian', own: 'Italiano' },
  { code: 'pt', english: 'Portuguese', own: 'Português' },
  { code: 'nl', english: 'Dutch', own: 'Nederlands' },
  { code: 'pl', english: 'Polish', own: 'Polski' },
  { code: 'ru', english: 'Russian', own: 'Русский' },
  { code: 'ja', english: 'Japanese', own: '日本語' },
  { code: 'zh', english: 'Chinese', own: '中文' },
];
const CODES = new Set(LANGUAGES.map((l) => l.code));

// The other languages' tables: each is its own module beside the page
// (lang/<code>.js, default export the table), and only the one in use is loaded.
const TABLES = {};
export function registerTable(code, table) { TABLES[code] = table; }

const importTable = (code) => import(new URL('lang/' + code + '.js', globalThis.document?.baseURI ?? 'file:///').href);

/** Loads and registers the table of a language; one that cannot be loaded leaves the English texts. */
export async function loadTable(code, loader = importTable) {
  if (code === 'en' || !CODES.has(code)) return false;
  try {
    const mod = await loader(code);
    const table = (mod && mod.default) || mod;
    if (!table || typeof table !== 'object') return false;
    registerTable(code, table);
    return true;
  } catch {
    return false;
  }
}

/** Links the sheet of Han faces for the language: Japanese glyph forms for Japanese, else Chinese. */
export function linkHanFonts(code = current, doc = globalThis.document) {
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = code === 'ja' ? 'fonts/han-ja.css' : 'fonts/han-zh.css';
  doc.head.append(link);
}

/** The stored choice when it is a code, else the first preferred language that is one, else English. */
export function chooseLanguage(stored, nav = globalThis.navigator) {
  if (typeof stored === 'string' && CODES.has(stored)) return stored;
  try {
    const list = nav?.languages?.length ? nav.languages : nav?.language ? [nav.language] : [];
    for (const l of list) {
      const c = String(l).toLowerCase().slice(0, 2);
      if (CODES.has(c)) return c;
    }
  } catch { /* unreadable preferences: English */ }
  return 'en';
}

let current = 'en';
export function setCurrentLanguage(code) { current = CODES.has(code) ? code : 'en'; }
export function currentCode() { return current; }
export function languageRecord(code = current) { return LANGUAGES.find((l) => l.code === code) ?? LANGUAGES[0]; }

/** Fills {name} placeholders whose names are among the values; others stay as written. */
export function fill(text, values) {
  if (!values) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (m, k) => (Object.hasOwn(values, k) ? String(values[k]) : m));
}

export function tr(text, values, code = current) {
  let t = text;
  if (code !== 'en') {
    const e = TABLES[code]?.[text];
    if (typeof e === 'string' && e !== '') t = e;
  }
  return values ? fill(t, values) : t;
}

export function trPlural(one, many, n, values = {}, code = current) {
  return tr(n === 1 ? one : many, { ...values, n }, code);
}

/** Stores a different language and reloads; the language in use does nothing. */
export function setLanguage(code, settings, reload = () => globalThis.location.reload()) {
  if (code === current) return false;
  settings.write('lang', code);
  reload();
  return true;
}

export const englishKeys = () => EN_KEYS;

// ---- flags: 30 x 20 drawings, shown at 21 x 14 ----------------------------------

const r2 = (v) => Math.round(v * 100) / 100;
function hBands(colours, weights) {
  const w = weights ?? colours.map(() => 1);
  const total = w.reduce((a, b) => a + b, 0);
  let y = 0;
  return colours.map((c, i) => {
    const h = (20 * w[i]) / total;
    const s = `<rect x="0" y="${r2(y)}" width="30" height="${r2(h + 0.05)}" fill="${c}"/>`;
    y += h;
    return s;
  }).join('');
}
const vBands = (colours) => colours.map((c, i) => `<rect x="${i * 10}" y="0" width="10.05" height="20" fill="${c}"/>`).join('');
export function starPoints(cx, cy, r) {
  const pts = [];
  for (let i = 0; i < 10; i++) {
    const rad = i % 2 ? r * 0.4 : r;
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    pts.push(`${r2(cx + rad * Math.cos(a))},${r2(cy + rad * Math.sin(a))}`);
  }
  return pts.join(' ');
}
const FLAG_BODIES = {
  en: '<rect width="30" height="20" fill="#012169"/><path d="M0,0 30,20 M30,0 0,20" stroke="#FFFFFF" stroke-width="4"/>'
    + '<path d="M0,0 30,20 M30,0 0,20" stroke="#C8102E" stroke-width="1.6"/><path d="M15,0 V20 M0,10 H30" stroke="#FFFFFF" stroke-width="6"/>'
    + '<path d="M15,0 V20 M0,10 H30" stroke="#C8102E" stroke-width="3.4"/>',
  fr: vBands(['#0055A4', '#FFFFFF', '#EF4135']),
  es: hBands(['#AA151B', '#F1BF00', '#AA151B'], [1, 2, 1]),
  de: hBands(['#000000', '#DD0000', '#FFCE00']),
  it: vBands(['#009246', '#FFFFFF', '#CE2B37']),
  pt: '<rect width="30" height="20" fill="#009C3B"/><polygon points="2.4,10 15,2 27.6,10 15,18" fill="#FFDF00"/><circle cx="15" cy="10" r="4.4" fill="#002776"/>',
  nl: hBands(['#AE1C28', '#FFFFFF', '#21468B']),
  pl: hBands(['#FFFFFF', '#DC143C']),
  ru: hBands(['#FFFFFF', '#0039A6', '#D52B1E']),
  ja: '<rect width="30" height="20" fill="#FFFFFF"/><circle cx="15" cy="10" r="6" fill="#BC002D"/>',
  zh: '<rect width="30" height="20" fill="#DE2910"/>' + [[6, 6, 3.6], [11.5, 2.6, 1.1], [13.4, 5, 1.1], [13.4, 8.2, 1.1], [11.5, 10.4, 1.1]]
    .map(([x, y, r]) => `<polygon points="${starPoints(x, y, r)}" fill="#FFDE00"/>`).join(''),
};
export function flagSvg(code) {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 20" width="21" height="14" preserveAspectRatio="none" aria-hidden="true">${FLAG_BODIES[code] ?? FLAG_BODIES.en}</svg>`;
}

/** The title bar's language box: flag, own name and caret; a menu of all eleven. */
export function makeLanguageBox(settings, doc = document, reload) {
  const box = doc.createElement('div');
  box.className = 'lang-box';
  const btn = doc.createElement('button');
  btn.type = 'button';
  btn.className = 'lang-button';
  btn.title = tr('Language');
  const rec = languageRecord();
  btn.innerHTML = flagSvg(rec.code);  // our own drawing, no outside text
  const name = doc.createElement('span');
  name.textContent = rec.own;
  const caret = doc.createElement('span');
  caret.className = 'caret';
  caret.textContent = '▾';
  btn.append(name, caret);
  box.append(btn);
  let menu = null;
  const close = () => {
    if (!menu) return;
    menu.remove();
    menu = null;
    doc.removeEventListener('pointerdown', outside, true);
    doc.removeEventListener('keydown', onKey, true);
  };
  const outside = (e) => { if (!box.contains(e.target)) close(); };
  const onKey = (e) => { if (e.key === 'Escape') close(); };
  btn.addEventListener('click', () => {
    if (menu) { close(); return; }
    menu = doc.createElement('div');
    menu.className = 'lang-menu';
    menu.setAttribute('role', 'menu');
    for (const l of LANGUAGES) {
      const item = doc.createElement('button');
      item.type = 'button';
      item.className = 'lang-item' + (l.code === current ? ' current' : '');
      item.dataset.code = l.code;
      item.innerHTML = flagSvg(l.code);
      const own = doc.createElement('span');
      own.textContent = l.own;
      item.append(own);
      if (l.code !== 'en') {
        const en = doc.createElement('span');
        en.className = 'lang-english';
        en.textContent = l.english;
        item.append(en);
      }
      item.addEventListener('click', () => { close(); setLanguage(l.code, settings, reload); });
      menu.append(item);
    }
    box.append(menu);
    doc.addEventListener('pointerdown', outside, true);
    doc.addEventListener('keydown', onKey, true);
  });
  return box;
}
