// Putting a skin on a page: its variables become inline custom properties of
// the root element, its rules one style element in the head. Every style
// rule of the pages reads colours and sizes through those properties, so this
// is the only step that changes the look.
import { SKIN_DEFAULTS } from '../table/skins.js';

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

/** The editor page's apply: defaults and variables, scheme, data attributes, the "skin-css" element, the theme colour. */
export function applyEditorSkin(skin, doc = document) {
  const root = doc.documentElement;
  clearCustomProps(root);
  const vars = { ...SKIN_DEFAULTS, ...skin.vars };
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
