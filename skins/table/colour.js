// Colour arithmetic on "#rgb" / "#rrggbb" texts, shared by the skin table,
// the designer, the Notepad++ reader and the plate surfaces.

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

/** True for "#" followed by 3 or 6 hexadecimal digits (either case, trimmed). */
export const isHex = (c) => typeof c === 'string' && HEX.test(c.trim());

/** Lower-case six-digit form; anything that is not a hex colour becomes "#000000". */
export function normHex(c) {
  const t = typeof c === 'string' ? c.trim().toLowerCase() : '';
  if (!HEX.test(t)) return '#000000';
  return t.length === 4 ? '#' + [...t.slice(1)].map((d) => d + d).join('') : t;
}

/** [r, g, b] of a hex colour, or null when it is not one. */
export function rgbOf(c) {
  if (!isHex(c)) return null;
  const h = normHex(c);
  return [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
}

const byte = (v) => Math.max(0, Math.min(255, Math.round(v)));
/** Channels clamped, rounded and written as lower-case "#rrggbb". */
export const hexOf = (rgb) => '#' + rgb.map((v) => byte(v).toString(16).padStart(2, '0')).join('');

/** Moves every channel towards black (k >= 0) or white (k < 0) by min(1, |k|). */
export function shade(c, k) {
  const rgb = rgbOf(normHex(c));
  const f = Math.min(1, Math.abs(k));
  return hexOf(rgb.map((v) => (k >= 0 ? v * (1 - f) : v + (255 - v) * f)));
}

/** a·w + b·(1 − w) per channel, w clamped to 0…1. */
export function mix(a, b, w) {
  const x = rgbOf(normHex(a)), y = rgbOf(normHex(b));
  const t = Math.max(0, Math.min(1, w));
  return hexOf(x.map((v, i) => v * t + y[i] * (1 - t)));
}

/** Relative luminance of a hex colour (sRGB linearised). */
export function luminance(c) {
  const [r, g, b] = rgbOf(normHex(c)).map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** Contrast ratio of two hex colours, 1 to 21. */
export function contrast(a, b) {
  const la = luminance(a), lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** "rgba(r,g,b,a)" of a hex colour, in the table's compact form. */
export function rgba(c, a) {
  return `rgba(${rgbOf(normHex(c)).join(',')},${String(a).replace(/^0\./, '.')})`;
}
