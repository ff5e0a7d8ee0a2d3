// The analyser's arithmetic: the display modes and visual styles, the bands a
// mode groups the engine's bins into, the rise and fall of the shown values
// and peaks, and the colours. Bin k stands for k * rate / 2048 Hz at the
// host's own rate. No drawing here; spectrum.js paints.

export const F_LO = 20, F_HI = 20000;
export const MAX_BANDS = 256;

/** Position 0..1 of a frequency on the 20 Hz to 20 kHz logarithmic axis. */
export const axisX = (f) => Math.log(f / F_LO) / Math.log(F_HI / F_LO);
/** The frequency of bin `k` at `rate`. */
export const binHz = (k, rate) => (k * rate) / 2048;

export const MODES = [
  { value: 0, caption: 'Bars', log: 64 },
  { value: 1, caption: '1/24 oct', oct: 24 },
  { value: 2, caption: '1/12 oct', oct: 12 },
  { value: 3, caption: '1/8 oct', oct: 8 },
  { value: 4, caption: '1/6 oct', oct: 6 },
  { value: 5, caption: '1/4 oct', oct: 4 },
  { value: 6, caption: '1/3 oct', oct: 3 },
  { value: 7, caption: '1/2 oct', oct: 2 },
  { value: 8, caption: 'Octave bands', oct: 1 },
  { value: 10, caption: 'Graph line', log: 220 },
  { value: 11, caption: 'Terrain', log: 160 },
];

export const STYLES = [
  { id: 'classic', caption: 'Classic bars' },
  { id: 'radial', caption: 'Radial', radial: true },
  { id: 'radialIn', caption: 'Radial inverted', radial: true, inverted: true },
  { id: 'radar', caption: 'Radar (spin)', radial: true, spin: true },
  { id: 'mirror', caption: 'Mirror ←→', mirrorX: true },
  { id: 'mirrorY', caption: 'Mirror ↑↓', mirrorY: true },
  { id: 'reflex', caption: 'Reflex', reflex: 0.45 },
  { id: 'led', caption: 'LED bars', led: true },
  { id: 'trueLed', caption: 'True LED', led: true, unlit: true },
  { id: 'lumi', caption: 'Lumi bars', lumi: true },
  { id: 'outline', caption: 'Outline', outline: true },
  { id: 'rounded', caption: 'Rounded', rounded: true },
  { id: 'halo', caption: 'Halo', halo: true },
];

/** A mode by its value; any other value is 64 log-spaced bars. */
export const modeOf = (value) => MODES.find((m) => m.value === Number(value)) ?? MODES[0];
/** A style by its id; any other id is classic. */
export const styleOf = (id) => STYLES.find((s) => s.id === id) ?? STYLES[0];

/** The bands of a mode over `bins` bins at `rate`: {lo, hi, first, last, x}. */
export function buildBands(modeValue, bins, rate = 48000) {
  const mode = modeOf(modeValue);
  const n = Math.max(2, bins | 0);
  const width = (Number.isFinite(rate) && rate > 0 ? rate : 48000) / 2048;
  const out = [];
  const first = (lo) => Math.max(1, Math.floor(lo / width));
  if (mode.oct) {
    const k = mode.oct;
    for (let i = Math.floor((Math.log2(F_LO) - Math.log2(1000)) * k) - 1; ; i++) {
      const centre = 1000 * 2 ** (i / k);
      const lo = centre * 2 ** (-1 / (2 * k)), hi = centre * 2 ** (1 / (2 * k));
      if (lo > F_HI) break;
      if (hi < F_LO) continue;
      const a = first(lo), b = Math.min(n - 1, Math.ceil(hi / width));
      if (b < a) continue;
      out.push({ lo, hi, centre, first: a, last: b, x: axisX(lo) });
    }
  } else {
    const c = mode.log, l0 = Math.log2(F_LO), span = Math.log2(F_HI) - l0;
    for (let i = 0; i < c; i++) {
      const lo = 2 ** (l0 + (span * i) / c), hi = 2 ** (l0 + (span * (i + 1)) / c);
      const a = first(lo);
      out.push({ lo, hi, first: a, last: Math.max(a, Math.min(n - 1, Math.ceil(hi / width))), x: axisX(lo) });
    }
  }
  return out;
}

/** The shown values and peaks of the bands, following frames and time. */
export class BandMeter {
  constructor() {
    this.mode = null;
    this.bins = 0;
    this.rate = 48000;
    this.bands = [];
    this.values = new Float32Array(MAX_BANDS);
    this.peaks = new Float32Array(MAX_BANDS);
  }

  /** One frame of bin levels; a new mode, bin count or rate rebuilds the bands and resets them. */
  take(levels, mode, rate = this.rate) {
    if (!Array.isArray(levels) && !ArrayBuffer.isView(levels)) return;
    const bins = Math.max(2, levels.length);
    if (mode !== this.mode || bins !== this.bins || rate !== this.rate) {
      this.mode = mode;
      this.bins = bins;
      this.rate = rate;
      this.bands = buildBands(mode, bins, rate);
      this.values.fill(0);
      this.peaks.fill(0);
    }
    const count = Math.min(this.bands.length, MAX_BANDS);
    for (let i = 0; i < count; i++) {
      const b = this.bands[i];
      let level = 0;
      for (let k = b.first; k <= b.last && k < levels.length; k++) {
        const v = Number(levels[k]);
        if (v > level) level = Math.min(1, v);
      }
      const v = this.values[i];
      this.values[i] = level >= v ? level : v * 0.72 + level * 0.28;
      if (this.values[i] >= this.peaks[i]) this.peaks[i] = this.values[i];
    }
  }

  /** Time passes: peaks fall 0.35 a second (at most a quarter second a frame), never below their value. */
  fall(dt) {
    const step = 0.35 * Math.min(0.25, Math.max(0, dt));
    const count = Math.min(this.bands.length, MAX_BANDS);
    for (let i = 0; i < count; i++)
      if (this.peaks[i] > 0) this.peaks[i] = Math.max(this.values[i], this.peaks[i] - step);
  }
}

/** Channels [r, g, b, a] of "#rgb", "#rrggbb", rgb() or rgba(); anything else is white. */
export function parseColour(text) {
  const t = String(text ?? '').trim();
  let m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(t);
  if (m) {
    const h = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
    return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)).concat(1);
  }
  m = /^rgba?\(([^)]*)\)$/i.exec(t);
  if (m) {
    const p = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    if (p.length >= 3 && p.slice(0, 3).every(Number.isFinite)) return [p[0], p[1], p[2], Number.isFinite(p[3]) ? p[3] : 1];
  }
  return [255, 255, 255, 1];
}

/** A colour given the transparency `a`; hsl() keeps its form as hsla(). */
export function withAlpha(text, a) {
  const t = String(text ?? '').trim();
  const h = /^hsla?\(([^,]+),([^,]+),([^,)]+)/i.exec(t);
  if (h) return `hsla(${h[1].trim()}, ${h[2].trim()}, ${h[3].trim()}, ${a})`;
  const [r, g, b] = parseColour(t);
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}

const mix = (x, y, t) => x.map((v, i) => Math.round(v + (y[i] - v) * t));

/** The VU colour of a level: green to amber below 0.62, amber to red above. */
export function vuColour(v, theme, a = 0.95) {
  const g = parseColour(theme.green), am = parseColour(theme.amber), r = parseColour(theme.red);
  const c = v < 0.62 ? mix(g, am, Math.max(0, (v - 0.25) / 0.37)) : mix(am, r, Math.min(1, (v - 0.62) / 0.3));
  return `rgba(${c[0]}, ${c[1]}, ${c[2]}, ${a})`;
}

/** The theme colours from the skin's variables, with their defaults. */
export function readTheme(css) {
  const v = (name) => css.getPropertyValue(name).trim();
  const accent = v('--accent') || '#39d8ff';
  return {
    accent,
    soft: v('--accent-soft') || accent,
    hot: v('--led-amber') || v('--danger') || '#ff9d3d',
    grid: v('--border') || 'rgba(255,255,255,0.08)',
    peak: v('--fg') || '#ffffff',
    dim: v('--fg-dim') || 'rgba(255,255,255,0.35)',
    green: v('--led-green') || '#3ddc97',
    amber: v('--led-amber') || '#ffb454',
    red: v('--led-red') || '#ff5c5c',
  };
}
