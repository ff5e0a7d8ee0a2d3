// The plate's dials and levers, apart from the page: the dial mapping, typed
// values, and the one dial size that lets the knob bay's groups fill it.

const LOG_FLOOR = 0.0001;

/** A value's dial position 0..1 (not clamped). */
export function toNorm(k, v) {
  if (k.curve === 'log') {
    const lo = Math.log(Math.max(k.min, LOG_FLOOR));
    return (Math.log(Math.max(v, LOG_FLOOR)) - lo) / (Math.log(k.max) - lo);
  }
  return (v - k.min) / (k.max - k.min);
}

/** The value at a dial position (clamped to 0..1 first). */
export function fromNorm(k, t) {
  const u = Math.min(1, Math.max(0, t));
  if (k.curve === 'log') {
    const lo = Math.log(Math.max(k.min, LOG_FLOOR));
    return Math.exp(lo + u * (Math.log(k.max) - lo));
  }
  return k.min + u * (k.max - k.min);
}

/** Clamped to the range and rounded to the step. */
export function fitValue(k, v) {
  let x = Math.min(k.max, Math.max(k.min, v));
  if (k.step) x = Math.min(k.max, Math.max(k.min, Math.round(x / k.step) * k.step));
  return x;
}

/** The hand's angle and the value ring's dash for a dial position. */
export function dialPaint(t) {
  const u = Math.min(1, Math.max(0, t));
  return { angle: -135 + 270 * u, dash: 75 * u, ring: u >= 0.004 };
}

/** A number typed by hand ("−6", "2,5", "+3 dB"), or null. */
export function parseTyped(text) {
  const t = String(text ?? '').trim().replace(',', '.').replace('\u2212', '-');
  const m = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?/i.exec(t);
  return m ? Number(m[0]) : null;
}

/** A typed value for a knob, in the knob's own unit, or null when it does not read. */
export function parseKnobText(k, text) {
  if (typeof k.parse === 'function') return k.parse(text);
  const t = String(text ?? '').trim().toLowerCase().replace(',', '.').replace('\u2212', '-');
  const m = /^[+-]?(\d+\.?\d*|\.\d+)/.exec(t);
  if (!m) return null;
  let v = Number(m[0]);
  const rest = t.slice(m[0].length).trim();
  if (/^(k|khz)\s*$/.test(rest)) v *= 1000;
  const key = String(k.key ?? '');
  if ((key.endsWith('time') || key.endsWith('timeS') || key.endsWith('Time')) && k.max <= 100) {
    if (/^ms\s*$/.test(rest)) v /= 1000;
    else if (!/^s\s*$/.test(rest) && v > k.max) v /= 1000;
  }
  return Number.isFinite(v) ? v : null;
}

/**
 * One dial diameter for the bay. `m` holds the measurements in layout pixels:
 * width, height (inner), cell (fixed cell height), boxFrame (a box's inner
 * margins and border across), boxHead (caption height + 2), cellGap, boxGap,
 * rowGap; `groups` the dial count of each group in order; `large` whether the
 * bank holds a large dial. Answers null below 60 x 60, else the dial, the
 * narrowest cell width and the lines (group indexes) of the best cut.
 */
export function fitKnobs(m, groups, large) {
  if (!(m.width >= 60 && m.height >= 60) || !groups.length) return null;
  const scale = large ? 1.22 : 1;
  const total = groups.reduce((a, b) => a + b, 0);
  let best = null;
  for (let rows = 1; rows <= Math.min(3, groups.length); rows++) {
    const per = Math.ceil(total / rows);
    const lines = [];
    let line = [], count = 0;
    groups.forEach((n, i) => {
      if (line.length && count + n > per) { lines.push(line); line = []; count = 0; }
      line.push(i);
      count += n;
    });
    if (line.length) lines.push(line);
    if (lines.length !== rows) continue;
    const counts = lines.map((l) => l.reduce((a, i) => a + groups[i], 0));
    const most = Math.max(...counts), least = Math.min(...counts);
    if ((most - least) / most > 0.25) continue;
    let narrowest = Infinity;
    for (let r = 0; r < lines.length; r++) {
      const boxes = lines[r].length;
      const free = m.width - 4 - (boxes - 1) * m.boxGap - boxes * m.boxFrame - (counts[r] - boxes) * m.cellGap;
      narrowest = Math.min(narrowest, free / counts[r]);
    }
    const byHeight = (m.height - rows * (m.cell + m.boxHead) - (rows - 1) * m.rowGap) / (rows * scale);
    const dial = Math.min(168, narrowest / scale, byHeight);
    if (dial < 18) continue;
    const score = dial * Math.pow(0.9, rows - 1);
    if (!best || score > best.score) best = { rows, dial, score, lines, cell: narrowest };
  }
  if (!best) best = { rows: 1, dial: 18, score: 0, lines: [groups.map((_, i) => i)], cell: 18 * scale };
  return { dial: Math.round(best.dial * 10) / 10, rows: best.rows, lines: best.lines, cell: best.cell };
}
