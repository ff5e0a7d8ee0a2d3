// Putting a skin on a page: its variables become inline custom properties of
// the root element, its rules one style element in the head. Every style
// rule of the pages reads colours and sizes through those properties, so this
// is the only step that changes the look.
import { SKIN_DEFAULTS } from '../table/skins.js';
import { FONT_FAMILIES } from '../table/fonts.js';

/** The custom property name of a skin variable ("--" + name; a leading "--" is kept). */
export const propName = (name) => (name.startsWith('--') ? name : '--' + name);

/** Removes every inline "--" property of an element, last to first, except those in `keep`. */
export function clearCustomProps(el, keep = []) {
  const st = el.style;
  for (let i = st.length - 1; i >= 0; i--) {
    const name = st[i];
    if (name.startsWith('--') && !keep.includes(name)) st.removeProperty(name);
  }
}

/** Sets each entry as a custom property; values that are not text are skipped. */
export function setVars(el, vars) {
  for (const [name, value] of Object.entries(vars ?? {})) {
    if (typeof value === 'string') el.style.setProperty(propName(name), value);
  }
}

/** Removes the style element of this id and, when there are rules, appends a new one. */
export function replaceExtraStyle(doc, id, css) {
  doc.getElementById(id)?.remove();
  if (!css) return null;
  const st = doc.createElement('style');
  st.id = id;
  st.textContent = css;
  doc.head.append(st);
  return st;
}

// Families every engine finds without asking the system, and the fonts the pages carry.
const GENERIC_FAMILIES = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy']);
const CARRIED_FAMILIES = new Set(['tramsel scripts', ...FONT_FAMILIES.map((f) => f.family.toLowerCase())]);
// The variables that hold font lists.
const FONT_VARS = ['font-ui', 'font-mono'];

/** The families of a CSS font list, in order, each with its text as written. */
function familiesOf(stack) {
  const out = [];
  for (const m of String(stack).matchAll(/\s*("[^"]*"|'[^']*'|[^,]+)\s*(?:,|$)/g)) {
    const text = m[1].trim();
    if (text) out.push({ text, name: text.replace(/^(["'])(.*)\1$/, '$2').trim().toLowerCase() });
  }
  return out;
}

/**
 * A font list without the families the system lacks (`installed`: the lower-case names of the
 * system's families): a generic family, a font the pages carry and an installed family stay.
 * The web view looks each missing family up in the system's aliases the first time a
 * character falls through to it, which costs the page tens of milliseconds at the first symbol
 * or script its own fonts lack; the families that stay draw the same text. A list left with
 * nothing is kept whole.
 */
export function usableFontStack(stack, installed) {
  if (!installed || typeof stack !== 'string') return stack;
  const kept = familiesOf(stack).filter((f) => GENERIC_FAMILIES.has(f.name) || CARRIED_FAMILIES.has(f.name) || installed.has(f.name));
  return kept.length ? kept.map((f) => f.text).join(', ') : stack;
}

/** The editor page's apply: defaults and variables, scheme, data attributes, the "skin-css" element, the theme colour. */
export function applyEditorSkin(skin, doc = document, installedFonts = null) {
  const root = doc.documentElement;
  clearCustomProps(root);
  const vars = { ...SKIN_DEFAULTS, ...skin.vars };
  for (const name of FONT_VARS) {
    for (const key of [name, '--' + name]) if (key in vars) vars[key] = usableFontStack(vars[key], installedFonts);
  }
  setVars(root, vars);
  root.style.colorScheme = skin.dark ? 'dark' : 'light';
  root.dataset.skin = skin.id;
  root.dataset.dark = skin.dark ? '1' : '0';
  let st = doc.getElementById('skin-css');
  if (!st) {
    st = doc.createElement('style');
    st.id = 'skin-css';
    doc.head.append(st);
  }
  st.textContent = typeof skin.css === 'string' ? skin.css : '';
  const meta = doc.querySelector('meta[name="theme-color"]');
  if (meta) meta.setAttribute('content', vars.header ?? vars['--header'] ?? '#000');
}
