// Interface translation: every on-screen text passes through `tr` with its
// English text as the key. The language is fixed for one page load; a change
// is stored and the page reloads. Tables other than English load on demand.
import { readSetting, writeSetting } from './settings.js';

export const LANGUAGES = [
  { code: 'en', name: 'English', native: 'English' },
  { code: 'zh', name: 'Chinese', native: '中文' },
  { code: 'hi', name: 'Hindi', native: 'हिन्दी' },
  { code: 'es', name: 'Spanish', native: 'Español' },
  { code: 'fr', name: 'French', native: 'Français' },
  { code: 'ar', name: 'Arabic', native: 'العربية', rtl: true },
  { code: 'bn', name: 'Bengali', native: 'বাংলা' },
  { code: 'pt', name: 'Portuguese', native: 'Português' },
  { code: 'ru', name: 'Russian', native: 'Русский' },
  { code: 'ja', name: 'Japanese', native: '日本語' },
  { code: 'th', name: 'Thai', native: 'ไทย' },
];
const CODES = new Set(LANGUAGES.map((l) => l.code));

let current = 'en';
let dict = {};

/** The first supported code among the preferred languages, else "en". */
export function detectUiLanguage(nav = globalThis.navigator) {
  try {
    const list = nav?.languages?.length ? nav.languages : nav?.language ? [nav.language] : [];
    for (const entry of list) {
      const code = String(entry).toLowerCase().slice(0, 2);
      if (CODES.has(code)) return code;
    }
  } catch { /* unreadable */ }
  return 'en';
}

/** The stored language when it is a known code, else the detected one. */
export function initialUiLanguage(nav) {
  const stored = readSetting('lang', '');
  return CODES.has(stored) ? stored : detectUiLanguage(nav);
}

export function uiLanguage() { return current; }

export function uiLanguageRecord(code = current) {
  return LANGUAGES.find((l) => l.code === code) ?? LANGUAGES[0];
}

/** Makes `code` the interface language and loads its table; a failure leaves English texts. */
// Tables are separate files beside the page, loaded by address at run time.
const loadTable = (code) => {
  const url = new URL('lang/' + code + '.js', globalThis.document?.baseURI ?? 'file:///').href;
  return import(url);
};

export async function loadUiLanguage(code = current, loader = loadTable) {
  current = code;
  dict = {};
  if (code === 'en') return;
  try {
    const mod = await loader(code);
    dict = (mod && mod.default) || mod || {};
  } catch {
    dict = {};
  }
}

/** Links the sheet of Han faces for the language: Japanese glyph forms for Japanese, else Chinese. */
export function linkHanFonts(code = current, doc = globalThis.document) {
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = code === 'ja' ? 'fonts/han-ja.css' : 'fonts/han-zh.css';
  doc.head.append(link);
}

/** Test hook: sets the language and its dictionary directly. */
export function setDictionary(code, table) { current = code; dict = table ?? {}; }

export function setUiLanguage(code, reload = () => location.reload()) {
  if (code === current) return;
  writeSetting('lang', code);
  reload();
}

/** The text in the interface language with {placeholders} filled after translation. */
/**
 * A collator of the system's language with `options`. The "C" locale resolves to a variant that
 * orders by code points whatever strength is asked, so case and accents would count after all:
 * that variant is left out.
 */
export function textCollator(options, locale = undefined) {
  const c = new Intl.Collator(locale, options);
  const got = c.resolvedOptions().locale;
  if (!got.includes('va-posix')) return c;
  return new Intl.Collator(got.replace(/-va-posix/, '').replace(/-u$/, ''), options);
}

export function tr(text, values) {
  let out = text;
  if (current !== 'en') {
    const t = dict[text];
    if (typeof t === 'string' && t !== '') out = t;
  }
  if (values) {
    out = out.replace(/\{(\w+)\}/g, (m, word) => (Object.prototype.hasOwnProperty.call(values, word) ? String(values[word]) : m));
  }
  return out;
}

export function trPlural(singular, plural, count, values) {
  return tr(count === 1 ? singular : plural, { ...values, n: count });
}

function stripes(colors, parts) {
  const total = parts.reduce((a, b) => a + b, 0);
  let y = 0;
  return colors.map((c, i) => {
    const h = (20 * parts[i]) / total;
    const r = `<rect x="0" y="${+y.toFixed(3)}" width="30" height="${+(h + 0.05).toFixed(3)}" fill="${c}"/>`;
    y += h;
    return r;
  }).join('');
}

function star(cx, cy, r) {
  const pts = [];
  for (let i = 0; i < 10; i++) {
    const rad = i % 2 === 0 ? r : r * 0.4;
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    pts.push(`${(cx + rad * Math.cos(a)).toFixed(2)},${(cy + rad * Math.sin(a)).toFixed(2)}`);
  }
  return `<polygon points="${pts.join(' ')}" fill="#FFDE00"/>`;
}

const FLAGS = {
  en: '<rect width="30" height="20" fill="#012169"/><path d="M0,0L30,20M30,0L0,20" stroke="#fff" stroke-width="4"/>'
    + '<path d="M0,0L30,20M30,0L0,20" stroke="#C8102E" stroke-width="1.6"/><path d="M15,0V20M0,10H30" stroke="#fff" stroke-width="6"/>'
    + '<path d="M15,0V20M0,10H30" stroke="#C8102E" stroke-width="3.4"/>',
  zh: '<rect width="30" height="20" fill="#DE2910"/>' + star(6, 6, 3.6) + star(11.5, 2.6, 1.1) + star(13.4, 5, 1.1) + star(13.4, 8.2, 1.1) + star(11.5, 10.4, 1.1),
  hi: stripes(['#FF9933', '#fff', '#138808'], [1, 1, 1]) + '<circle cx="15" cy="10" r="2.6" fill="none" stroke="#000080" stroke-width="0.9"/>',
  es: stripes(['#AA151B', '#F1BF00', '#AA151B'], [1, 2, 1]),
  fr: '<rect x="0" width="10.05" height="20" fill="#0055A4"/><rect x="10" width="10.05" height="20" fill="#fff"/><rect x="20" width="10" height="20" fill="#EF4135"/>',
  ar: '<rect width="30" height="20" fill="#006C35"/><path d="M7,7.2H23M9,13.2H21.6" stroke="#fff" stroke-width="2" stroke-linecap="round"/>',
  bn: '<rect width="30" height="20" fill="#006A4E"/><circle cx="13.5" cy="10" r="6" fill="#F42A41"/>',
  pt: '<rect width="30" height="20" fill="#009C3B"/><polygon points="2.4,10 15,2 27.6,10 15,18" fill="#FFDF00"/><circle cx="15" cy="10" r="4.4" fill="#002776"/>',
  ru: stripes(['#fff', '#0039A6', '#D52B1E'], [1, 1, 1]),
  ja: '<rect width="30" height="20" fill="#fff"/><circle cx="15" cy="10" r="6" fill="#BC002D"/>',
  th: stripes(['#A51931', '#F4F5F8', '#2D2A4A', '#F4F5F8', '#A51931'], [1, 1, 2, 1, 1]),
};

/** The flag picture of a language as the page's own markup. */
export function flagSvg(code) {
  return `<svg class="flag" viewBox="0 0 30 20" width="21" height="14" preserveAspectRatio="none" aria-hidden="true">${FLAGS[code] ?? FLAGS.en}</svg>`;
}
