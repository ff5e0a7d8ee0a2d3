// The T246 unit's lever tables as the panel shows them: the programmes, the
// highest step of each lever, the value a step stands for, the nearest step
// for a value, the readout and the caption. The desk and the drawings read
// them as `window.CVT246`.

export const PROGRAMS = [
  ['s', 'S · Short'], ['m', 'M · Medium'], ['l', 'L · Long'], ['e', 'E · EMT 250'], ['n', 'N · Non-linear'],
];

const LOWPASS = [2, 3, 4, 5, 6, 8, 10, 12];
const LF = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.5, 1.8, 2.0];
const RT = {
  s: [0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5],
  m: [0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.3, 1.5, 1.8, 2.2, 2.6, 3.0, 3.5, 4.0, 5.0],
  l: [2.0, 2.2, 2.6, 3.1, 3.6, 4.0, 4.5, 5.2, 6.0, 6.9, 8.0, 10.0, 12.0, 15.0, 17.0, 20.0],
  e: [0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 1.8, 2.0, 2.2, 2.5, 2.8, 3.0, 3.3, 3.6, 4.0, 4.5],
};
const EARLY_N = [-3.0, -2.0, -1.0, -0.7, -0.5, -0.2, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0, 10.0];
const HIGHEST = { lowpass: 7, delay: 999, ampl: 10, lf: 15, rt: 15, hf: 9 };

const isN = (program) => String(program ?? 's').toLowerCase() === 'n';

/** The highest step of a lever in a programme. */
export function maxStep(program, lever) {
  if (lever === 'hf' && isN(program)) return 10;
  return HIGHEST[lever] ?? 0;
}

function clampStep(program, lever, step) {
  const s = Math.round(Number(step));
  return Math.min(maxStep(program, lever), Math.max(0, Number.isFinite(s) ? s : 0));
}

/** The value a lever step stands for. */
export function value(program, lever, step) {
  const s = clampStep(program, lever, step);
  const n = isN(program);
  switch (lever) {
    case 'lowpass': return LOWPASS[s];
    case 'delay': return s;
    case 'ampl': return n ? s * 0.05 : s * 10;
    case 'lf': return n ? EARLY_N[s] : LF[s];
    case 'rt': return n ? 0 : (RT[String(program ?? 's').toLowerCase()] ?? RT.s)[s];
    case 'hf': return n ? s * 0.2 : (s + 1) * 0.1;
    default: return 0;
  }
}

/** The step whose value is nearest; on a tie the lower step. */
export function step(program, lever, v) {
  const x = Number(v);
  const logDistance = lever === 'rt' && !isN(program) && x > 0;
  let best = 0, bestDistance = Infinity;
  for (let s = 0; s <= maxStep(program, lever); s++) {
    const at = value(program, lever, s);
    const d = logDistance ? Math.abs(Math.log(at / x)) : Math.abs(at - x);
    if (d < bestDistance) { best = s; bestDistance = d; }
  }
  return best;
}

// One decimal while that is below 9.95, else a whole number.
function one(v) {
  const r = Math.round(v * 10) / 10;
  return Math.abs(r) < 9.95 ? r.toFixed(1) : String(Math.round(r));
}

/** The readout of a lever step. */
export function text(program, lever, s) {
  const v = value(program, lever, s);
  const n = isN(program);
  switch (lever) {
    case 'lowpass': return v >= 12 ? 'open' : `${one(v)} kHz`;
    case 'delay': return `${v} ms`;
    case 'ampl': return n ? `${one(v)} s` : `${Math.round(v)} %`;
    case 'lf':
      if (n) return v >= 10 ? 'flat' : (v < 0 ? '\u2212' + one(-v) : one(v)) + ' s';
      return '×' + one(v);
    case 'rt': return n ? '—' : `${one(v)} s`;
    case 'hf':
      if (n) return v <= 0 ? 'off' : `${one(v)} s`;
      return '×' + one(v);
    default: return '';
  }
}

/** The lever's caption. */
export function label(program, lever) {
  const n = isN(program);
  switch (lever) {
    case 'lowpass': return 'Low pass';
    case 'delay': return 'Delay';
    case 'ampl': return n ? 'Span' : 'Ampl';
    case 'lf': return n ? 'Early RT' : 'LF ×';
    case 'rt': return n ? '(RT)' : 'RT';
    case 'hf': return n ? 'Late RT' : 'HF ×';
    default: return lever;
  }
}

export const CVT246 = { PROGRAMS, maxStep, value, step, text, label };
