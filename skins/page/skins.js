// Skins shared by the suite's pages: each skin is a named set of colours
// applied as CSS custom properties on the page's root element.

export const BUILTIN_SKINS = [
  { id: 'tramsel', name: 'Dark blue (default)', dark: true, colors: {
    bg: '#04091c', panel: '#0b1430', panel2: '#111c40', text: '#dfe6ff', muted: '#8792b8', accent: '#4f8cff',
    border: '#1f2c57', danger: '#ff5c6c', marked: '#ffc857', editorBg: '#060d24', selection: '#26407a' } },
  { id: 'tramsel-light', name: 'Bright', dark: false, colors: {
    bg: '#f4f6fb', panel: '#ffffff', panel2: '#e8ecf6', text: '#1a2033', muted: '#5d6680', accent: '#2c63d6',
    border: '#c9d0e2', danger: '#c62838', marked: '#a86b00', editorBg: '#ffffff', selection: '#bcd0ff' } },
];

/** Built-in skins followed by valid custom ones. */
export function allSkins(custom = []) {
  const ok = Array.isArray(custom) ? custom.filter((s) => s && typeof s.id === 'string' && typeof s.name === 'string' && s.colors && typeof s.colors === 'object') : [];
  return [...BUILTIN_SKINS, ...ok.map((s) => ({ id: s.id, name: s.name, dark: !!s.dark, colors: s.colors }))];
}

/** The skin of an id, else the first built-in skin. */
export function skinById(id, custom) {
  return allSkins(custom).find((s) => s.id === id) ?? BUILTIN_SKINS[0];
}

const SAFE_COLOR = /^(#[0-9a-fA-F]{3,8}|rgba?\([\d\s.,%]+\)|[a-zA-Z]+)$/;

/** Sets the skin's colours on the root element; values that are not colours are skipped. */
export function applySkin(skin, root = document.documentElement) {
  for (const [k, v] of Object.entries(skin.colors)) {
    if (typeof v === 'string' && SAFE_COLOR.test(v)) root.style.setProperty('--' + k.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase()), v);
  }
  root.dataset.skin = skin.id;
  root.classList.toggle('skin-dark', skin.dark);
  root.classList.toggle('skin-light', !skin.dark);
}

/** The skin the bright/dark switch goes to from a skin. */
export const toggledSkinId = (skin) => (skin.dark ? 'tramsel-light' : 'tramsel');
