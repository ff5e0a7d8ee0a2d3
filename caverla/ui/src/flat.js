// The flat graph of the layer plate: what the selected layer does, drawn as
// a plot (the decay of a reverb, the repeats of an echo, the figure of a
// patterned echo, the played spectrum of an impulse, the decay of the T246)
// with the ducking lane over it and handles that edit the same document
// fields the knobs do. Each picture is built as a display list with its
// handles, so the geometry and the drag rules can be checked without a canvas.
import { clamp, clamp01, num, flag, word, field, nearest, CanvasLoop } from './viewkit.js';
import { CVT246 } from './t246.js';

export const CYAN = [123, 232, 245];
export const MAGENTA = [224, 82, 200];
export const INK = [190, 225, 255];
export const AMBER = [255, 176, 64];
const AXIS = [234, 247, 255];
export const rgba = (c, a) => `rgba(${c[0]},${c[1]},${c[2]},${a})`;

/** Every value the flat graph reads, from the layer record or the default. */
export function flatValues(r) {
  const R = (k, d) => num(field(r, 'reverb', k), d);
  const E = (k, d) => num(field(r, 'echo', k), d);
  const I = (k, d) => num(field(r, 'ir', k), d);
  const t = r?.t246;
  return {
    type: word(field(r, 'reverb', 'kind'), 'hall'),
    size: R('size', 64), time: R('timeS', 2), diffusion: R('diffusion', 64), density: R('density', 64),
    early: R('erLevel', 64), pre: R('predelayMs', 20), hiDamp: R('hiDamp', 64), loDamp: R('loDamp', 32),
    modDepth: R('modDepth', 32), mix: num(r?.reverbMix, 25),
    echoTime: E('timeS', 0.35), sync: flag(field(r, 'echo', 'sync'), false), taps: E('taps', 3),
    feedback: E('feedback', 64), pan: word(field(r, 'echo', 'pan'), 'off'), echoMix: E('mix', 30),
    wetTone: E('wetTone', 0), pattern: flag(field(r, 'echo', 'pattern'), false),
    pingPong: flag(field(r, 'echo', 'pingPong'), false), leftCount: E('leftCount', 1), rightCount: E('rightCount', 1),
    leftDiv: E('leftDiv', 10), rightDiv: E('rightDiv', 10), first: word(field(r, 'echo', 'first'), 'left'),
    irMix: I('mix', 40), lowCut: I('lowCut', 20), highCut: I('highCut', 20000), irLevel: I('level', 0),
    t246: t && typeof t === 'object' ? { ...t } : {}, t246Mix: num(r?.t246Mix, 30),
    duck: num(r?.duck, 0), duckRelease: num(r?.duckReleaseMs, 300),
  };
}

/** The picture a layer record asks for. */
export function flatMode(rec) {
  const k = rec?.kind;
  return k === 'echo' ? 'echo' : k === 'ir' ? 'ir' : k === 't246' ? 't246' : 'reverb';
}

/** The plot box inside a canvas of w x h. */
export function plotFrame(w, h) {
  const left = 26, top = 30;
  const W = Math.max(10, w - left - 22), H = Math.max(10, h - top - 46);
  return { w, h, left, top, right: left + W, floor: top + H, W, H };
}

const sqrtX = (f, span) => (t) => f.left + Math.sqrt(clamp01(t / span)) * f.W;
const sqrtT = (f, span) => (x) => clamp01((x - f.left) / f.W) ** 2 * span;

/** The time marks under a square-root axis: from one step up to 0.98 of the span, the step doubling after four. */
export function timeMarks(span, step) {
  const out = [];
  let s = step, t = step, n = 0;
  while (t <= span * 0.98 + 1e-9 && out.length < 64) {
    out.push(t);
    n++;
    if (n === 4) s *= 2;
    t = Math.round((t + s) * 1e6) / 1e6;
  }
  return out;
}
export const reverbStep = (span) => (span > 20 ? 5 : span > 8 ? 2 : span > 3 ? 1 : span > 1.2 ? 0.5 : 0.1);
export const t246Step = (span) => (span > 12 ? 2 : span > 4 ? 1 : span > 1.5 ? 0.5 : 0.1);
const secondsLabel = (t, step) => (step < 1 ? t.toFixed(1) : String(Math.round(t))) + 's';

export const TYPE_HI = { room: 0.45, hall: 0.6, plate: 0.3, chamber: 0.5, moorer: 0.55, shimmer: 0.55, lx224: 0.4 };

/** The reverb's envelope: silent up to the pre-delay, then a build-up and a decay of 60 dB over rt. */
export function envelope(t, rt, p, b) {
  if (t <= p) return 0;
  const u = t - p;
  return (1 - Math.exp(-u / b)) * 10 ** ((-3 * u) / Math.max(rt, 1e-3));
}

/** Damping ratios, build-up, pre-delay and the height that normalises the envelope. */
export function reverbModel(v) {
  const hi = clamp01((v.hiDamp / 128) * 0.6 + (TYPE_HI[v.type] ?? 0.5) * 0.4);
  const b = 0.012 + (v.size / 128) * 0.09 + (1 - v.diffusion / 128) * 0.03;
  const p = v.pre / 1000;
  let top = 1e-9;
  for (let k = 0; k <= 200; k++) top = Math.max(top, envelope(p + (k / 200) * 6 * b, v.time, p, b));
  return { hi, highs: 1 - 0.85 * hi, lows: 1 - (0.7 * v.loDamp) / 128, b, p, top };
}

/** The display-independent span target of each picture (seconds, or beats for the pattern). */
export function spanTarget(mode, v) {
  if (mode === 'reverb') return clamp((v.pre / 1000 + v.time) * 1.15, 0.6, 40);
  if (mode === 't246') {
    const m = t246Model(v);
    return clamp(m.n ? m.d + m.ampl + Math.max(0.2, m.hf) * 1.2 + 0.1 : m.d + m.rt * 1.15, 0.4, 24);
  }
  if (mode === 'echo') return echoModel(v).span;
  return 1;
}
/** Spans that ease towards their target (the decays); the others jump. */
export const easedSpan = (mode) => mode === 'reverb' || mode === 't246';

const handle = (o) => ({ lx: 0, ly: 0, hint: '', color: CYAN, cursor: 'ew-resize', ...o });
const one = (path, value) => [[path, value]];

function tailSamples(n, span, fn, xOf, yOf) {
  const pts = [];
  for (let i = 0; i <= n; i++) {
    const t = (i / n) ** 2 * span;
    pts.push([xOf(t), yOf(fn(t))]);
  }
  return pts;
}

// ---- the reverb picture --------------------------------------------------------------------

export function reverbPicture(v, f, span, anim) {
  const m = reverbModel(v);
  const x = sqrtX(f, span), tOf = sqrtT(f, span);
  const peak = f.H * (0.42 + 0.5 * clamp01(v.mix / 100));
  const y = (a) => f.floor - (a / m.top) * peak;
  const env = (rt) => (t) => envelope(t, rt, m.p, m.b);
  const wob = (t) => 1 + Math.sin(9 * t + 1.4 * anim) * (v.modDepth / 128) * 0.035 * Math.exp(-(t - m.p) / Math.max(v.time, 1e-3));
  const items = [
    { type: 'curve', pts: tailSamples(160, span, env(v.time * m.lows), x, y), color: CYAN, alpha: 0.22, width: 1.2 },
    { type: 'curve', pts: tailSamples(160, span, env(v.time * m.highs), x, y), color: CYAN, alpha: 0.34, width: 1.4 },
    { type: 'curve', pts: tailSamples(220, span, (t) => envelope(t, v.time, m.p, m.b) * wob(t), x, y), color: CYAN, alpha: 0.95, width: 3, glow: 12, fill: 0.10 },
  ];
  const step = reverbStep(span);
  for (const t of timeMarks(span, step)) items.push({ type: 'tick', x: x(t), text: secondsLabel(t, step) });
  // Early reflections: a zigzag of teeth over the first tens of milliseconds.
  const e = 0.015 + (v.size / 128) * 0.07;
  const n = 3 + Math.round((v.density / 128) * 5);
  const top = f.floor - peak * (0.3 + (0.7 * v.early) / 128) * 0.85;
  const zig = [[x(0), f.floor]];
  for (let i = 1; i <= n; i++) {
    zig.push([x((i / n) * e - e / (2 * n)), f.floor - (f.floor - top) * (0.45 + (0.55 * i) / n)]);
    if (i < n) zig.push([x((i / n) * e), f.floor - (f.floor - top) * (0.25 + (0.45 * i) / n)]);
  }
  items.push({ type: 'curve', pts: zig, color: MAGENTA, alpha: 0.85, width: 1.8, glow: 6 });
  const on = (rt, t) => [x(t), y(envelope(t, rt, m.p, m.b))];
  const [mx, my] = on(v.time, m.p + 3 * m.b);
  const [tx, ty] = on(v.time, m.p + v.time / 3);
  const [hx, hy] = on(v.time * m.highs, m.p + (v.time * m.highs) / 3);
  const [lx, ly] = on(v.time * m.lows, m.p + v.time * m.lows * 0.55);
  const handles = [
    handle({ id: 'pre', x: x(m.p), y: f.floor, label: 'PRE', tip: 'Pre-delay', value: `${v.pre < 10 ? v.pre.toFixed(1) : Math.round(v.pre)} ms`, hint: 'drag left / right',
      drag: (dx, dy, s) => one('reverb.predelay', clamp(s.pre + (dx / f.W) * span * 1000, 0.5, 250)) }),
    handle({ id: 'mix', x: mx, y: my, label: 'MIX', tip: 'Mix', value: `${Math.round(v.mix)} %`, hint: 'drag up / down', cursor: 'ns-resize',
      drag: (dx, dy, s) => one('reverbMix', clamp(s.mix - (dy / f.H) * 100, 0, 100)) }),
    handle({ id: 'time', x: tx, y: ty, label: 'TIME', tip: 'Time (RT60)', value: `${v.time < 10 ? v.time.toFixed(2) : v.time.toFixed(1)} s`, hint: 'drag left / right',
      drag: (dx, dy, s, hx0) => one('reverb.time', clamp((tOf(hx0 + dx) - s.pre / 1000) * 3, 0.12, 90)) }),
    handle({ id: 'hiDamp', x: hx, y: hy, ly: 18, label: 'HI DAMP', tip: 'Hi Damp', value: String(Math.round(v.hiDamp)), hint: 'drag left: highs die sooner',
      drag: (dx, dy, s) => one('reverb.hiDamp', clamp(s.hiDamp - (dx / f.W) * 260, 0, 128)) }),
    handle({ id: 'loDamp', x: lx, y: ly, label: 'LO DAMP', tip: 'Lo Damp', value: String(Math.round(v.loDamp)), hint: 'drag left: lows die sooner',
      drag: (dx, dy, s) => one('reverb.loDamp', clamp(s.loDamp - (dx / f.W) * 260, 0, 128)) }),
    handle({ id: 'early', x: x(e * (1 - 0.5 / n)), y: top, label: 'EARLY', tip: 'Early', value: String(Math.round(v.early)), color: MAGENTA, cursor: 'move',
      hint: 'up / down: level · left / right: size',
      drag: (dx, dy, s) => {
        const out = one('reverb.er', clamp(s.early - (dy / f.H) * 160, 0, 128));
        if (Math.abs(dx) > 2) out.push(['reverb.size', clamp(s.size + (dx / f.W) * 400, 0, 128)]);
        return out;
      } }),
  ];
  return { items, handles, captions: ['decay', 'early reflections'] };
}

// ---- the echo pictures ---------------------------------------------------------------------

export function echoModel(v) {
  const time = clamp(v.echoTime, 0.001, 3);
  const g = clamp(v.feedback / 128, 0, 0.98) * 0.92;
  const repeats = clamp(Math.ceil(Math.log(0.004) / Math.log(Math.max(g, 0.05))), 2, 24);
  return { time, g, repeats, span: time * (repeats + 1.2), m: Math.round(clamp(v.taps, 1, 4)) };
}

const echoTimeText = (t) => (t < 1 ? `${Math.round(t * 1000)} ms` : `${t.toFixed(2)} s`);

export function echoPicture(v, f, span) {
  const { time, g, repeats, m } = echoModel(v);
  const x = (t) => f.left + (t / span) * f.W;
  const peak = f.H * (0.4 + 0.55 * clamp01(v.echoMix / 100));
  const items = [];
  const envPts = [];
  for (let i = 0; i <= 160; i++) {
    const t = time + ((span - time) * i) / 160;
    envPts.push([x(t), f.floor - g ** (t / time - 1) * peak]);
  }
  items.push({ type: 'curve', pts: envPts, color: CYAN, alpha: 0.32, width: 1.2, fill: 0.07 });
  const dim = 1 - (Math.max(0, -v.wetTone) / 64) * 0.5;
  for (let k = 1; k <= repeats; k++) {
    const amp = g ** (k - 1);
    const color = v.pan === 'bounce' && k % 2 === 0 ? MAGENTA : CYAN;
    for (let j = 0; j < m; j++) {
      const last = j === m - 1;
      const t = time * (k - 1) + (time * (j + 1)) / m;
      const hgt = amp * (last ? 1 : 0.45 + 0.15 * j) * peak;
      items.push({ type: 'spike', x: x(t), y0: f.floor, y1: f.floor - hgt, color, alpha: (last ? 0.95 : 0.55) * dim, width: last ? 2.6 : 1.4, glow: last ? 10 : 0, repeat: k });
    }
  }
  for (let k = 1; k <= Math.min(repeats, 12); k++) {
    if (repeats > 6 && k > 1 && k % 2 === 0) continue;
    const t = k * time;
    items.push({ type: 'tick', x: x(t), text: t < 1 ? `${Math.round(t * 1000)}ms` : `${t.toFixed(2)}s` });
  }
  const fbAt = Math.min(repeats, 2);
  const handles = [
    handle({ id: 'time', x: x(time), y: f.floor - peak, label: v.sync ? 'TIME · SYNC' : 'TIME', tip: 'Time', value: echoTimeText(time), cursor: 'move',
      hint: v.sync ? 'synced to tempo: switch Sync off to drag' : 'left / right: time · up / down: mix',
      drag: (dx, dy, s, hx0) => {
        const out = [];
        if (!s.sync) out.push(['echo.time', clamp(s.echoTime * (1 + dx / Math.max(40, hx0 - f.left)), 0.001, 3)]);
        if (Math.abs(dy) > 2) out.push(['echo.mix', clamp(s.echoMix - (dy / f.H) * 100, 0, 100)]);
        return out;
      } }),
    handle({ id: 'feedback', x: x(fbAt * time), y: f.floor - g ** (fbAt - 1) * peak, label: 'FEEDBACK', tip: 'Feedback', value: String(Math.round(v.feedback)), hint: 'up / down', cursor: 'ns-resize',
      drag: (dx, dy, s) => one('echo.feedback', clamp(s.feedback - (dy / f.H) * 200, 0, 128)) }),
    handle({ id: 'taps', x: x(time / 2), y: f.floor, label: `TAPS ${m}`, tip: 'Taps', value: String(m), hint: 'drag left / right', color: MAGENTA,
      drag: (dx, dy, s) => one('echo.taps', clamp(Math.round(s.taps + dx / 30), 1, 8)) }),
  ];
  return { items, handles, captions: ['repeats', v.pan === 'bounce' ? 'ping-pong' : 'echo'] };
}

/** Note values in beats by division index. */
export const NOTE_BEATS = [1 / 24, 1 / 16, 3 / 32, 1 / 12, 1 / 8, 3 / 16, 1 / 6, 1 / 4, 3 / 8, 1 / 3, 1 / 2, 3 / 4, 2 / 3, 1, 3 / 2, 4 / 3, 2, 3, 8 / 3, 4, 6, 8, 16, 32];
const noteBeats = (div) => NOTE_BEATS[clamp(Math.round(div), 0, 23)] ?? 0.5;

/** The taps of a patterned echo: their side and where they fall, in beats. */
export function patternTaps(v) {
  let l = clamp(Math.round(v.leftCount), 0, 8);
  const r = clamp(Math.round(v.rightCount), 0, 8);
  if (l === 0 && r === 0) l = 1;
  const n = clamp(Math.round(v.taps), 1, 8);
  const startsLeft = v.first !== 'right';
  const taps = [];
  let beat = 0;
  for (let i = 0; i < n; i++) {
    let left;
    if (v.pingPong) left = (i % 2 === 0) === startsLeft;
    else {
      const c = i % (l + r);
      left = startsLeft ? c < l : c >= r;
    }
    beat += noteBeats(left ? v.leftDiv : v.rightDiv);
    taps.push({ left, beat });
  }
  return taps;
}

export function patternPicture(v, f) {
  const taps = patternTaps(v);
  const span = Math.max(1, Math.ceil(taps[taps.length - 1].beat) + 1);
  const x = (b) => f.left + (b / span) * f.W;
  const g = clamp(v.feedback / 128, 0, 0.98);
  const items = [];
  for (let k = 0; k <= span; k++) {
    items.push({ type: 'line', x1: x(k), y1: f.top, x2: x(k), y2: f.floor, color: INK, alpha: k === 0 ? 0.22 : 0.10, width: 1 });
    if (k < span) items.push({ type: 'tick', x: x(k), text: String(k + 1) });
  }
  const len = 0.62 * f.H;
  taps.forEach((tap, i) => {
    const a = g ** i * 0.9 + 0.1;
    const tx = x(tap.beat);
    const [y0, y1] = tap.left ? [f.floor, f.floor - len] : [f.top, f.top + len];
    items.push({ type: 'spike', x: tx, y0, y1, color: tap.left ? CYAN : MAGENTA, alpha: a, width: 2, glow: 8, side: tap.left ? 'L' : 'R' });
    items.push({ type: 'dot', x: tx, y: y1, r: 3.4, color: tap.left ? CYAN : MAGENTA, alpha: a });
    items.push({ type: 'text', x: tx + 6, y: y1 + (tap.left ? -2 : 10), text: tap.left ? 'L' : 'R', color: INK, alpha: a, font: 'bold 9px monospace' });
  });
  const n = taps.length;
  const handles = [
    handle({ id: 'taps', x: f.left + 16, y: f.floor - 6, label: `TAPS ${n}`, tip: 'Taps', value: String(n), hint: 'drag left / right', color: MAGENTA,
      drag: (dx, dy, s) => one('echo.taps', clamp(Math.round(s.taps + dx / 30), 1, 8)) }),
    handle({ id: 'feedback', x: f.left + 16, y: f.top + 14 + (1 - g) * len * 0.45, label: 'FDBK', tip: 'Feedback', value: String(Math.round(v.feedback)), hint: 'up / down', cursor: 'ns-resize',
      drag: (dx, dy, s) => one('echo.feedback', clamp(s.feedback - (dy / f.H) * 200, 0, 128)) }),
  ];
  const caption = v.pingPong ? 'ping-pong' : `${Math.round(v.leftCount)}-${Math.round(v.rightCount)} figure`;
  return { items, handles, captions: ['beats', caption], span, taps };
}

// ---- the impulse picture -------------------------------------------------------------------

/** The response smoothed over seven neighbours with weights 1 2 3 4 3 2 1. */
export function smoothResponse(list) {
  const w = [1, 2, 3, 4, 3, 2, 1];
  const src = list.map((v) => num(v, 0));
  return src.map((_, i) => {
    let s = 0, n = 0;
    for (let k = -3; k <= 3; k++) {
      if (i + k < 0 || i + k >= src.length) continue;
      s += src[i + k] * w[k + 3];
      n += w[k + 3];
    }
    return s / n;
  });
}

/** The response at x in 0..1, linear between the list's points; a gentle placeholder without one. */
export function responseAt(list, x) {
  if (!list || !list.length) return 0.55 + 0.05 * Math.sin(9 * x);
  if (list.length === 1) return list[0];
  const p = clamp01(x) * (list.length - 1);
  const i = Math.min(list.length - 2, Math.floor(p));
  return list[i] + (list[i + 1] - list[i]) * (p - i);
}

/** How the two cuts shape the response at f. */
export const cutShape = (f, low, high) => (f / Math.sqrt(f * f + low * low)) * (1 / Math.sqrt(1 + (f / high) ** 2));
const freqText = (hz) => (hz >= 1000 ? `${(hz / 1000).toFixed(1)} kHz` : `${Math.round(hz)} Hz`);

export function irPicture(v, f, smoothed, level) {
  const xf = (hz) => f.left + (Math.log(clamp(hz, 20, 20000) / 20) / Math.log(1000)) * f.W;
  const played = f.H * (0.35 + 0.6 * clamp01(v.irMix / 100)) * 10 ** (v.irLevel / 40);
  const has = !!(smoothed && smoothed.length);
  const raw = [], play = [];
  for (let i = 0; i <= 200; i++) {
    const x = i / 200, hz = 20 * 1000 ** x, r = responseAt(has ? smoothed : null, x);
    raw.push([f.left + x * f.W, f.floor - r * f.H * 0.9]);
    play.push([f.left + x * f.W, f.floor - r * cutShape(hz, v.lowCut, v.highCut) * played]);
  }
  const items = [
    { type: 'curve', pts: raw, color: CYAN, alpha: 0.25, width: 1.2 },
    { type: 'curve', pts: play, color: CYAN, alpha: 0.6 + 0.35 * clamp01(3 * level), width: 3, glow: 12, fill: 0.10 },
  ];
  for (const hz of [v.lowCut, v.highCut]) items.push({ type: 'line', x1: xf(hz), y1: f.top, x2: xf(hz), y2: f.floor, color: MAGENTA, alpha: 0.3, width: 1 });
  for (const [hz, text] of [[100, '100'], [1000, '1k'], [10000, '10k']]) items.push({ type: 'tick', x: xf(hz), text });
  if (!has) items.push({ type: 'text', x: f.left + 6, y: f.top + 12, text: 'load a response to see its spectrum', color: INK, alpha: 0.7, font: '10px monospace' });
  const mid = Math.sqrt(Math.max(v.lowCut, 20) * v.highCut);
  const mx = Math.log(clamp(mid, 20, 20000) / 20) / Math.log(1000);
  const cutDrag = (path, lo, hi, key) => (dx, dy, s) => one(path, clamp(s[key] * Math.exp((dx / f.W) * Math.log(1000)), lo, hi));
  const handles = [
    handle({ id: 'lowCut', x: xf(v.lowCut), y: f.floor - 0.25 * f.H, label: 'LOW CUT', tip: 'Low Cut', value: `${Math.round(v.lowCut)} Hz`, hint: 'drag left / right', color: MAGENTA,
      drag: cutDrag('ir.lowCut', 20, 500, 'lowCut') }),
    handle({ id: 'highCut', x: xf(v.highCut), y: f.floor - 0.25 * f.H, label: 'HIGH CUT', tip: 'High Cut', value: freqText(v.highCut), hint: 'drag left / right', color: MAGENTA,
      drag: cutDrag('ir.highCut', 1000, 20000, 'highCut') }),
    handle({ id: 'mix', x: xf(mid), y: f.floor - responseAt(has ? smoothed : null, mx) * cutShape(mid, v.lowCut, v.highCut) * played, label: 'MIX', tip: 'Mix',
      value: `${Math.round(v.irMix)} %`, hint: 'drag up / down', cursor: 'ns-resize',
      drag: (dx, dy, s) => one('ir.mix', clamp(s.irMix - (dy / f.H) * 100, 0, 100)) }),
  ];
  return { items, handles, captions: ['frequency', 'impulse response'] };
}

// ---- the T246 picture ----------------------------------------------------------------------

/** The T246's program, lever steps (with their defaults) and values. */
export function t246Model(v) {
  const t = v.t246 ?? {};
  const p = word(t.program, 's').toLowerCase();
  const n = p === 'n';
  const steps = {
    delay: num(t.delay, 10), ampl: num(t.ampl, n ? 6 : 8), rt: num(t.rt, 8),
    lf: num(t.lf, n ? 15 : 9), hf: num(t.hf, n ? 5 : 8), lowpass: num(t.lowpass, 7),
  };
  const val = (lever) => CVT246.value(p, lever, steps[lever]);
  return {
    p, n, steps, d: val('delay') / 1000, ampl: val('ampl'), rt: val('rt'), lf: val('lf'), hf: val('hf'),
    build: n ? 0.004 : p === 's' ? 0.01 : p === 'e' ? 0.03 : 0.02,
    text: (lever, s = steps[lever]) => CVT246.text(p, lever, s),
  };
}

/** The early section of program N: flat, falling or (for a negative Early RT) rising. */
export function t246Section(x, m) {
  const end = m.d + m.ampl, E = m.lf;
  if (x < m.d || x > end) return 0;
  if (E >= 10) return 0.8;
  const u = x - m.d;
  if (E >= 0) return 0.8 * 10 ** ((-60 * u) / Math.max(E, 0.001) / 20);
  return 0.8 * 10 ** ((60 * (u - m.ampl)) / Math.max(-E, 0.001) / 20);
}
export function t246Late(x, m) {
  const end = m.d + m.ampl;
  if (m.hf <= 0 || x <= end) return 0;
  return 0.35 * (1 - Math.exp(-(x - end) / 0.01)) * 10 ** ((-3 * (x - end)) / m.hf);
}

export function t246Picture(v, f, span) {
  const m = t246Model(v);
  const x = sqrtX(f, span), tOf = sqrtT(f, span);
  const peak = f.H * (0.42 + 0.5 * clamp01(v.t246Mix / 100));
  const y = (a) => f.floor - clamp01(a) * peak;
  const dec = (t, rt) => (t <= m.d ? 0 : (1 - Math.exp(-(t - m.d) / m.build)) * 10 ** ((-3 * (t - m.d)) / Math.max(rt, 0.05)));
  const items = [];
  const step = t246Step(span);
  for (const t of timeMarks(span, step)) items.push({ type: 'tick', x: x(t), text: secondsLabel(t, step) });
  const s0 = m.steps;
  const delayHandle = handle({ id: 'delay', x: x(m.d), y: f.floor, label: 'DELAY', tip: 'Delay', value: m.text('delay'), hint: 'drag left / right',
    drag: (dx, dy, s) => one('t246.delay', clamp(Math.round(s.t246Steps.delay + (dx / f.W) * span * 1000 * 0.5), 0, 999)) });
  if (m.n) {
    const end = m.d + m.ampl;
    items.push({ type: 'curve', pts: tailSamples(260, span, (t) => t246Section(t, m), x, y), color: MAGENTA, alpha: 0.9, width: 2.4, glow: 10, fill: 0.14 });
    if (m.hf > 0) items.push({ type: 'curve', pts: tailSamples(200, span, (t) => t246Late(t, m), x, y), color: CYAN, alpha: 0.9, width: 2.4, glow: 10 });
    const handles = [
      delayHandle,
      handle({ id: 'span', x: x(end), y: y(t246Section(end, m)), label: 'SPAN', tip: 'Span', value: m.text('ampl'), hint: 'drag left / right', color: MAGENTA,
        drag: (dx, dy, s, hx0) => one('t246.ampl', CVT246.step('n', 'ampl', clamp(tOf(hx0 + dx) - s.t246D, 0, 0.5))) }),
      handle({ id: 'early', x: x(m.d + m.ampl / 2), y: y(t246Section(m.d + m.ampl / 2, m)), ly: -6, label: 'EARLY', tip: 'Early RT', value: m.text('lf'), color: MAGENTA, cursor: 'ns-resize',
        hint: 'drag up / down: slope (down past 0 reverses)',
        drag: (dx, dy, s) => one('t246.lf', clamp(Math.round(s.t246Steps.lf - dy / 16), 0, 15)) }),
    ];
    if (m.hf > 0) {
      handles.push(handle({ id: 'late', x: x(end + m.hf / 3), y: y(t246Late(end + m.hf / 3, m)), label: 'LATE', tip: 'Late RT', value: m.text('hf'), hint: 'drag left / right',
        drag: (dx, dy, s) => one('t246.hf', clamp(Math.round(s.t246Steps.hf + dx / 16), 0, 10)) }));
    }
    return { items, handles, captions: ['early section · late tail', 'T246 · N'], model: m };
  }
  items.push(
    { type: 'curve', pts: tailSamples(160, span, (t) => 0.85 * dec(t, m.rt * m.lf), x, y), color: CYAN, alpha: 0.22, width: 1.2 },
    { type: 'curve', pts: tailSamples(160, span, (t) => 0.85 * dec(t, m.rt * m.hf), x, y), color: CYAN, alpha: 0.34, width: 1.4 },
    { type: 'curve', pts: tailSamples(220, span, (t) => 0.85 * dec(t, m.rt), x, y), color: CYAN, alpha: 0.95, width: 3, glow: 12, fill: 0.10 },
  );
  const ampl = m.ampl / 100;
  [[0, 1], [0.011, 0.72], [0.022, 0.44]].forEach(([dt, k]) => {
    items.push({ type: 'spike', x: x(m.d + dt), y0: f.floor, y1: y(ampl * k), color: MAGENTA, alpha: 0.85, width: 2, glow: 6 });
  });
  const on = (rt, t) => [x(t), y(0.85 * dec(t, rt))];
  const [rx, ry] = on(m.rt, m.d + m.rt / 3);
  const [hx, hy] = on(m.rt * m.hf, m.d + (m.rt * m.hf) / 3);
  const [lx, ly] = on(m.rt * m.lf, m.d + m.rt * m.lf * 0.55);
  const handles = [
    delayHandle,
    handle({ id: 'ampl', x: x(m.d), y: y(ampl), lx: 4, label: 'AMPL', tip: 'Reflections', value: m.text('ampl'), hint: 'drag up / down', color: MAGENTA, cursor: 'ns-resize',
      drag: (dx, dy, s) => one('t246.ampl', clamp(Math.round(s.t246Steps.ampl - dy / (f.H / 10)), 0, 10)) }),
    handle({ id: 'rt', x: rx, y: ry, label: 'RT', tip: 'Reverberation time', value: m.text('rt'), hint: 'drag left / right',
      drag: (dx, dy, s, hx0) => one('t246.rt', CVT246.step(m.p, 'rt', Math.max(0.05, (tOf(hx0 + dx) - s.t246D) * 3))) }),
    handle({ id: 'hf', x: hx, y: hy, ly: 18, label: 'HF ×', tip: 'HF multiplier', value: m.text('hf'), hint: 'drag left: highs die sooner',
      drag: (dx, dy, s) => one('t246.hf', clamp(Math.round(s.t246Steps.hf + dx / 18), 0, 9)) }),
    handle({ id: 'lf', x: lx, y: ly, label: 'LF ×', tip: 'LF multiplier', value: m.text('lf'), hint: 'drag right: lows ring longer',
      drag: (dx, dy, s) => one('t246.lf', clamp(Math.round(s.t246Steps.lf + dx / 14), 0, 15)) }),
  ];
  return { items, handles, captions: [`decay · ${m.text('lowpass')}`, `T246 · ${m.p.toUpperCase()}`], model: m };
}

// ---- the ducking lane ----------------------------------------------------------------------

export function duckLane(v, f) {
  const x0 = f.left + 0.42 * f.W, x1 = f.right - 4, lw = Math.max(1, x1 - x0);
  const y0 = f.top + 22, lh = Math.min(40, 0.24 * f.H);
  const xd = (t) => x0 + (t / 3.4) * lw;
  const depth = 24 * clamp01(v.duck / 100);
  const yd = (db) => y0 + (db / 24) * lh;
  const tau = Math.max(0.02, v.duckRelease / 1000);
  const reduction = (t) => (t < 0.4 ? depth * (1 - Math.exp(-t / 0.012)) : depth * Math.exp(-(t - 0.4) / tau));
  const pts = [];
  for (let i = 0; i <= 120; i++) {
    const t = (3.4 * i) / 120;
    pts.push([xd(t), yd(reduction(t))]);
  }
  const on = v.duck > 0.5;
  const rt = Math.min(0.4 + tau, 3.4);
  const rel = v.duckRelease;
  const handles = [
    handle({ id: 'duck', x: xd(0.22), y: yd(depth), ly: 2, label: 'DUCK', tip: 'Duck', value: `${Math.round(v.duck)} %`, color: AMBER, cursor: 'ns-resize',
      hint: 'drag down: the return dips more under the input',
      drag: (dx, dy, s) => one('duck', clamp(s.duck + (dy / lh) * 100, 0, 100)) }),
    handle({ id: 'release', x: xd(rt), y: yd(reduction(rt)), ly: 2, label: 'RELEASE', tip: 'Release', color: AMBER,
      value: rel < 1000 ? `${Math.round(rel)} ms` : `${(rel / 1000).toFixed(2)} s`, hint: 'drag right: comes back slower',
      drag: (dx, dy, s) => one('duckRelease', clamp(s.duckRelease + (dx / lw) * 3400, 20, 3000)) }),
  ];
  return { x0, x1, y0, lh, xd, pts, on, depth, text: on ? `DUCK  -${Math.round(depth)} dB` : 'DUCK  off', handles };
}

/** The whole scene of one frame: the picture of the mode and the ducking lane, with every handle. */
export function flatScene(mode, v, f, span, anim, smoothed, level) {
  let pic;
  if (mode === 'echo') pic = v.pattern ? patternPicture(v, f) : echoPicture(v, f, span);
  else if (mode === 'ir') pic = irPicture(v, f, smoothed, level);
  else if (mode === 't246') pic = t246Picture(v, f, span);
  else pic = reverbPicture(v, f, span, anim);
  const duck = duckLane(v, f);
  return { ...pic, duck, handles: [...pic.handles, ...duck.handles] };
}

/** Where a card of w x h sits beside a handle at (hx, hy): right and below, flipped at the edges. */
export function cardPlace(hx, hy, w, h, cw, ch) {
  let x = hx + 14, y = hy + 14;
  if (x + w > cw - 4) x = hx - 14 - w;
  if (y + h > ch - 4) y = hy - 14 - h;
  return { x, y };
}

/** The values the drags start from: the whole value table at the press, plus what the T246 drags need. */
export function pressValues(v) {
  const m = t246Model(v);
  return { ...v, t246: { ...v.t246 }, t246Steps: { ...m.steps }, t246D: m.d };
}

// ---- the view ------------------------------------------------------------------------------

function strokeCurve(ctx, f, it) {
  const pts = it.pts;
  if (!pts.length) return;
  if (it.fill) {
    const g = ctx.createLinearGradient(0, f.floor - 0.6 * f.h, 0, f.floor);
    g.addColorStop(0, rgba(it.color, it.fill));
    g.addColorStop(1, rgba(it.color, 0));
    ctx.beginPath();
    ctx.moveTo(pts[0][0], f.floor);
    for (const [x, y] of pts) ctx.lineTo(x, y);
    ctx.lineTo(pts[pts.length - 1][0], f.floor);
    ctx.closePath();
    ctx.fillStyle = g;
    ctx.fill();
  }
  ctx.beginPath();
  ctx.moveTo(pts[0][0], pts[0][1]);
  for (const [x, y] of pts) ctx.lineTo(x, y);
  ctx.strokeStyle = rgba(it.color, it.alpha);
  ctx.lineWidth = it.width;
  if (it.glow) { ctx.shadowColor = rgba(it.color, 0.55); ctx.shadowBlur = it.glow; }
  ctx.stroke();
  ctx.shadowBlur = 0;
}

function drawItems(ctx, f, items) {
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  for (const it of items) {
    if (it.type === 'curve') strokeCurve(ctx, f, it);
    else if (it.type === 'spike' || it.type === 'line') {
      const [ax, ay, bx, by] = it.type === 'line' ? [it.x1, it.y1, it.x2, it.y2] : [it.x, it.y0, it.x, it.y1];
      ctx.beginPath();
      ctx.moveTo(ax, ay);
      ctx.lineTo(bx, by);
      ctx.strokeStyle = rgba(it.color, it.alpha);
      ctx.lineWidth = it.width;
      if (it.glow) { ctx.shadowColor = rgba(it.color, 0.55); ctx.shadowBlur = it.glow; }
      ctx.stroke();
      ctx.shadowBlur = 0;
    } else if (it.type === 'dot') {
      ctx.beginPath();
      ctx.arc(it.x, it.y, it.r, 0, Math.PI * 2);
      ctx.fillStyle = rgba(it.color, it.alpha);
      ctx.fill();
    } else if (it.type === 'text') {
      ctx.font = it.font;
      ctx.textAlign = 'left';
      ctx.fillStyle = rgba(it.color, it.alpha);
      ctx.fillText(it.text, it.x, it.y);
    } else if (it.type === 'tick') {
      ctx.beginPath();
      ctx.moveTo(it.x, f.floor);
      ctx.lineTo(it.x, f.floor + 4);
      ctx.strokeStyle = rgba(INK, 0.4);
      ctx.lineWidth = 1;
      ctx.stroke();
      ctx.font = '9px monospace';
      ctx.textAlign = 'center';
      ctx.fillStyle = rgba(INK, 0.55);
      ctx.fillText(it.text, it.x, f.floor + 14);
    }
  }
}

function drawLane(ctx, d) {
  const a = d.on ? 1 : 0.45;
  ctx.fillStyle = rgba(AMBER, 0.04 * a);
  ctx.fillRect(d.x0, d.y0 - 6, d.x1 - d.x0, d.lh + 20);
  ctx.strokeStyle = rgba(AMBER, 0.18 * a);
  ctx.lineWidth = 1;
  ctx.strokeRect(d.x0, d.y0 - 6, d.x1 - d.x0, d.lh + 20);
  ctx.setLineDash([3, 3]);
  ctx.beginPath();
  ctx.moveTo(d.x0, d.y0);
  ctx.lineTo(d.x1, d.y0);
  ctx.strokeStyle = rgba(AMBER, 0.3 * a);
  ctx.stroke();
  ctx.setLineDash([]);
  const by = d.y0 + d.lh + 8;
  ctx.fillStyle = rgba(AMBER, 0.35 * a);
  ctx.fillRect(d.xd(0), by, d.xd(0.4) - d.xd(0), 4);
  ctx.font = 'bold 8.5px monospace';
  ctx.fillStyle = rgba(AMBER, 0.7 * a);
  ctx.textAlign = 'left';
  ctx.fillText('INPUT', d.xd(0.4) + 5, by + 5);
  ctx.textAlign = 'right';
  ctx.fillText(d.text, d.x1 - 2, d.y0 - 9);
  ctx.beginPath();
  d.pts.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
  ctx.strokeStyle = rgba(AMBER, d.on ? 0.9 : 0.4);
  ctx.lineWidth = d.on ? 2 : 1.2;
  ctx.stroke();
}

function drawHandle(ctx, h, hot, w) {
  const c = hot ? [255, 255, 255] : h.color;
  ctx.shadowColor = rgba(h.color, 0.8);
  ctx.shadowBlur = hot ? 14 : 8;
  ctx.beginPath();
  ctx.arc(h.x, h.y, hot ? 6 : 4.5, 0, Math.PI * 2);
  ctx.fillStyle = rgba(c, 1);
  ctx.fill();
  ctx.shadowBlur = 0;
  ctx.beginPath();
  ctx.arc(h.x, h.y, hot ? 10 : 8, 0, Math.PI * 2);
  ctx.strokeStyle = rgba(h.color, hot ? 0.9 : 0.55);
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.font = 'bold 8.5px monospace';
  ctx.fillStyle = rgba(h.color, 0.95);
  const lx = h.x + 11 + h.lx, ly = h.y - 9 + h.ly;
  if (lx + ctx.measureText(h.label).width > w - 60) {
    ctx.textAlign = 'right';
    ctx.fillText(h.label, h.x - 11 - h.lx, ly);
  } else {
    ctx.textAlign = 'left';
    ctx.fillText(h.label, lx, ly);
  }
}

function drawCard(ctx, h, w, hgt) {
  ctx.font = '10px monospace';
  const line1 = `${h.tip}  ${h.value}`;
  const cw = Math.max(ctx.measureText(line1).width, h.hint ? ctx.measureText(h.hint).width : 0) + 16;
  const ch = h.hint ? 34 : 20;
  const { x, y } = cardPlace(h.x, h.y, cw, ch, w, hgt);
  ctx.beginPath();
  if (ctx.roundRect) ctx.roundRect(x, y, cw, ch, 5); else ctx.rect(x, y, cw, ch);
  ctx.fillStyle = 'rgba(8,18,36,0.94)';
  ctx.fill();
  ctx.strokeStyle = rgba(CYAN, 0.45);
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.textAlign = 'left';
  ctx.fillStyle = '#eaf4ff';
  ctx.fillText(line1, x + 8, y + 14);
  if (h.hint) {
    ctx.fillStyle = rgba(CYAN, 0.9);
    ctx.fillText(h.hint, x + 8, y + 28);
  }
}

/** The flat graph: `window.CVFlat`. */
export function createFlatView() {
  const st = {
    mode: 'reverb', rec: null, spectrum: null, smoothed: null, level: 0, onChange: null, t: 0,
    handles: [], hover: null, drag: null, span: null, loop: null, frame: null, drawn: 0,
  };

  function draw(ctx, w, h, dt) {
    st.t += dt;
    const f = plotFrame(w, h);
    st.frame = f;
    const v = flatValues(st.rec);
    if (!st.drag) {
      const target = spanTarget(st.mode, v);
      st.span = st.span === null || !easedSpan(st.mode) ? target : st.span + 0.18 * (target - st.span);
    }
    const bg = ctx.createRadialGradient(0.8 * w, 0.1 * h, 0, 0.8 * w, 0.1 * h, 1.3 * Math.max(w, h));
    bg.addColorStop(0, '#0E2A57');
    bg.addColorStop(1, '#050E22');
    ctx.fillStyle = bg;
    ctx.fillRect(0, 0, w, h);
    ctx.beginPath();
    ctx.moveTo(f.left, f.floor + 0.5);
    ctx.lineTo(f.right, f.floor + 0.5);
    ctx.strokeStyle = rgba(AXIS, 0.18);
    ctx.lineWidth = 1;
    ctx.stroke();
    const scene = flatScene(st.mode, v, f, st.span, st.t, st.smoothed, st.level);
    drawItems(ctx, f, scene.items);
    ctx.font = 'bold 10px monospace';
    ctx.letterSpacing = '1.6px';
    ctx.fillStyle = rgba(INK, 0.62);
    ctx.textAlign = 'left';
    ctx.fillText(scene.captions[0].toUpperCase(), 18, h - 16);
    ctx.textAlign = 'right';
    ctx.fillText(scene.captions[1].toUpperCase(), w - 18, h - 16);
    ctx.letterSpacing = '0px';
    drawLane(ctx, scene.duck);
    st.handles = scene.handles;
    const hot = st.drag?.id ?? st.hover;
    for (const hd of scene.handles) drawHandle(ctx, hd, hd.id === hot, w);
    const card = scene.handles.find((hd) => hd.id === hot);
    if (card) drawCard(ctx, card, w, h);
    st.scene = scene;
    st.drawn++;
  }

  const redraw = () => { if (st.loop?.running) st.loop.paint(0); };

  function bindPointer(canvas) {
    canvas.style.touchAction = 'none';
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      const p = st.loop.point(e);
      const h = nearest(st.handles, p.x, p.y, 16);
      if (!h || !st.rec) return;
      e.preventDefault();
      canvas.setPointerCapture?.(e.pointerId);
      st.drag = { id: h.id, handle: h, x: p.x, y: p.y, hx: h.x, start: pressValues(flatValues(st.rec)) };
      redraw();
    });
    canvas.addEventListener('pointermove', (e) => {
      const p = st.loop.point(e);
      if (st.drag) {
        const d = st.drag;
        for (const [path, value] of d.handle.drag(p.x - d.x, p.y - d.y, d.start, d.hx)) st.onChange?.(path, value);
        redraw();
        return;
      }
      const h = nearest(st.handles, p.x, p.y, 16);
      const id = h?.id ?? null;
      canvas.style.cursor = h ? h.cursor || 'grab' : 'default';
      if (id !== st.hover) { st.hover = id; redraw(); }
    });
    const end = () => { if (st.drag) { st.drag = null; redraw(); } };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
    canvas.addEventListener('pointerleave', () => { if (!st.drag && st.hover) { st.hover = null; redraw(); } });
  }

  return {
    mount(canvas, onChange) {
      if (st.loop) return;
      st.onChange = onChange;
      st.loop = new CanvasLoop(canvas, draw, () => !!st.drag);
      bindPointer(canvas);
    },
    set(rec) {
      const mode = flatMode(rec);
      if (mode !== st.mode) { st.mode = mode; st.hover = null; st.span = null; }
      st.rec = rec;
    },
    spectrum(values) {
      if (values === st.spectrum) return;
      st.spectrum = Array.isArray(values) ? values : null;
      st.smoothed = st.spectrum && st.spectrum.length ? smoothResponse(st.spectrum) : null;
    },
    level(peak) { st.level = Math.max(0, Number(peak) || 0); },
    resize() { st.loop?.resize(); },
    start() { st.loop?.start(); },
    stop() { st.loop?.stop(); },
    /** For tests: the mode, the handles of the last frame and the frames drawn. */
    state: () => ({ mode: st.mode, span: st.span, handles: st.handles.map(({ id, x, y, label, value }) => ({ id, x, y, label, value })), drawn: st.drawn, running: !!st.loop?.running, captions: st.scene?.captions ?? [], response: !!st.smoothed }),
  };
}
