// The mixer's numbers: the meters' rung scale and marks, the return fader,
// the end trims and the pan with their readouts and typed forms, the Vintage
// lamp and Warm rules, and the room sizes. The strips themselves are drawn
// by mixer.js.

export const METER_TOP = 8;
export const METER_BOTTOM = -60;
export const RUNGS = 64;
export const RUNG_DB = (METER_TOP - METER_BOTTOM) / RUNGS;
export const METER_MARKS = [6, 0, -6, -12, -18, -24, -30, -36, -42, -48, -54, -60];
export const FADER_TICKS = [6, 0, -6, -12, -24, -36, -48, -60];
export const TRIM_TICKS = [24, 12, 0, -12, -24];
const MINUS = '\u2212';

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

/** The centre of rung `r` (0 the top) in dB. */
export const rungCentre = (r) => METER_TOP - (r + 0.5) * RUNG_DB;
/** The colour zone of rung `r`. */
export function rungZone(r) {
  const c = rungCentre(r);
  return c > -4.5 ? 'red' : c > -15 ? 'amber' : 'green';
}
/** A linear peak as dBFS, or null for silence. */
export const peakDb = (peak) => {
  const p = Number(peak);
  return p > 0.000001 ? 20 * Math.log10(p) : null;
};
/** How many rungs (from the bottom) a level lights. */
export function litRungs(db) {
  if (db === null || db === undefined || !Number.isFinite(Number(db))) return 0;
  return clamp(Math.round((Number(db) - METER_BOTTOM) / RUNG_DB), 0, RUNGS);
}
/** Where a printed mark sits, as a fraction of the meter's height from the top. */
export const markPos = (db) => clamp((METER_TOP - db) / (METER_TOP - METER_BOTTOM), 0.016, 0.984);
/** A printed number: positive with "+", negative with a true minus. */
export const markText = (db) => (db > 0 ? `+${db}` : db < 0 ? `${MINUS}${-db}` : '0');

const signed1 = (v) => (v > 0 ? '+' : '') + v.toFixed(1);
const readNumber = (t) => Number(String(t).trim().replace(',', '.').replace(MINUS, '-'));

// ---- the return fader --------------------------------------------------------------------
export const FADER_MIN = -60;
export const FADER_MAX = 6;
export const faderPos = (db) => (clamp(Number(db), FADER_MIN, FADER_MAX) - FADER_MIN) / (FADER_MAX - FADER_MIN);
export const faderReadout = (db) => (db <= -59.5 ? '−∞' : signed1(Number(db)));
export const faderTyping = (db) => (db <= -59.5 ? '-inf' : Number(db).toFixed(1));
/** A typed return level: a number, or any text with "inf" or "∞" for the bottom; null when neither. */
export function parseFader(t) {
  const s = String(t);
  if (/inf|\u221e/i.test(s)) return FADER_MIN;
  const x = readNumber(s);
  return s.trim() && Number.isFinite(x) ? clamp(x, FADER_MIN, FADER_MAX) : null;
}
/** The level after a drag of `dy` pixels upward from `from` over a slot `span` pixels high. */
export const faderDrag = (from, dy, span, shift) => clamp(from + (dy / (shift ? 260 : Math.max(60, span))) * 66, FADER_MIN, FADER_MAX);

// ---- the end trims ----------------------------------------------------------------------
export const trimPos = (db) => (clamp(Number(db), -24, 24) + 24) / 48;
export const trimValue = (x) => Math.round(clamp(Number(x), -24, 24) * 10) / 10;
export const trimReadout = (db) => `${signed1(Number(db))} dB`;
export const trimChanged = (db) => Math.abs(Number(db)) > 0.05;
export function parseTrim(t) {
  const x = readNumber(t);
  return String(t).trim() && Number.isFinite(x) ? trimValue(x) : null;
}
export const trimDrag = (from, dy, span, shift) => trimValue(from + (dy / (shift ? 320 : Math.max(70, span))) * 48);

// ---- pan ---------------------------------------------------------------------------------
export function panReadout(p) {
  const x = Number(p) || 0;
  if (Math.abs(x) <= 0.02) return 'C';
  return (x < 0 ? 'L' : 'R') + Math.round(Math.abs(x) * 100);
}
/** A typed pan: "C" or nothing centre, "L40", "r 25", a bare -100..100; null when not a pan. */
export function parsePan(t) {
  const s = String(t).trim().replace(MINUS, '-');
  if (s === '' || /^c$/i.test(s)) return 0;
  const m = /^([lr])\s*([0-9]+(?:[.,][0-9]*)?)$/i.exec(s);
  if (m) {
    const n = Number(m[2].replace(',', '.')) / 100;
    return clamp(m[1].toLowerCase() === 'l' ? -n : n, -1, 1);
  }
  const x = readNumber(s);
  return Number.isFinite(x) ? clamp(x / 100, -1, 1) : null;
}
/** The pan under a pointer at `x` across a track from `left`, `width` wide, its ends inset by 5 px. */
export function panAt(x, left, width) {
  const w = Math.max(1, width - 10);
  return clamp(((x - left - 5) / w) * 2 - 1, -1, 1);
}

// ---- Vintage and Warm --------------------------------------------------------------------
/** The Warm a strip shows: 0 with Vintage off, else its stored Warm (50 when absent) within 0..100. */
export const warmShown = (s) => (s?.vintage ? clamp(Number(s.warm ?? 50), 0, 100) : 0);
export const lampLit = (s) => !!s?.vintage && warmShown(s) > 0;

/** Pressing the lamp: the strip-relative requests, the mirror changed. */
export function pressLamp(s) {
  if (lampLit(s)) {
    s.vintage = false;
    s.warm = 0;
    return [['vintage', 0], ['warm', 0]];
  }
  s.vintage = true;
  if (!(Number(s.warm) > 0)) s.warm = 50;
  return [['vintage', 1], ['warm', s.warm]];
}
/** Setting Warm: whole percent, Vintage following it. */
export function setWarm(s, v) {
  const w = clamp(Math.round(Number(v) || 0), 0, 100);
  const out = [];
  if (w > 0 && !s.vintage) { s.vintage = true; out.push(['vintage', 1]); }
  if (w === 0 && s.vintage) { s.vintage = false; out.push(['vintage', 0]); }
  s.warm = w;
  out.push(['warm', w]);
  return out;
}
export const warmDrag = (from, dy, span, shift) => from + (dy / (shift ? 240 : Math.max(40, span))) * 100;

// ---- sizes and readouts -----------------------------------------------------------------
/** The mixer's room size from its own height. */
export const roomSize = (h) => (h >= 238 ? 'full' : h >= 188 ? 'tight' : h >= 150 ? 'small' : 'mini');
/** The status bar's output readout from the Output pair. */
export function outReadout(pair) {
  const db = peakDb(Math.max(Number(pair?.[0]) || 0, Number(pair?.[1]) || 0));
  return db === null ? 'out −∞ dB' : `out ${signed1(db)} dB`;
}
/** The knobs-or-sliders key's tooltip. */
export const ctlTitle = (sliders) => (sliders ? 'Sliders — click for knobs (round dials)' : 'Knobs — click for sliders (the T246\'s levers)');
