// The space drawing of the layer plate: a reverb as a room seen from above
// with its tail filling it, an echo as a corridor of repeats, an impulse as
// its response as the layer plays it. Glyphs edit the fields they stand for;
// in the room the empty space turns the camera, and the wheel zooms in every
// scene. Geometry, handles and camera rules are plain functions so they can
// be checked without a canvas.
import { clamp, clamp01, num, flag, word, field, nearest, CanvasLoop } from './viewkit.js';
import { patternTaps } from './flat.js';

/** Every value the space drawing reads, from the layer record or the default. */
export function spaceValues(r) {
  const R = (k, d) => num(field(r, 'reverb', k), d);
  const E = (k, d) => num(field(r, 'echo', k), d);
  const I = (k, d) => num(field(r, 'ir', k), d);
  return {
    size: R('size', 64), time: R('timeS', 2.4), diffusion: R('diffusion', 64),
    early: R('erLevel', 64), pre: R('predelayMs', 20), width: R('width', 96),
    modDepth: R('modDepth', 32), modRate: R('modRate', 0.6), hiDamp: R('hiDamp', 64),
    echoTime: E('timeS', 0.35), taps: E('taps', 3), feedback: E('feedback', 48),
    pan: word(field(r, 'echo', 'pan'), 'bounce'), panSpeed: E('panSpeed', 60),
    pattern: flag(field(r, 'echo', 'pattern'), false), pingPong: flag(field(r, 'echo', 'pingPong'), false),
    leftCount: E('leftCount', 1), rightCount: E('rightCount', 1), first: word(field(r, 'echo', 'first'), 'left'),
    echoMix: E('mix', 30), wetTone: E('wetTone', 0),
    irMix: I('mix', 40), lowCut: I('lowCut', 20), highCut: I('highCut', 20000), irLevel: I('level', 0),
    irWidth: I('width', 64), irDelay: I('delay', 0),
  };
}

export function spaceMode(rec) {
  const k = rec?.kind;
  return k === 'echo' ? 'echo' : k === 'ir' ? 'ir' : 'reverb';
}

/** The room's half-extents (across, up, into the room) from size and width. */
export function roomExtent(size, width) {
  const s = 0.5 + (size / 128) * 0.9;
  return { x: s * (1.15 + (width / 128) * 0.55), y: 0.78 * s, z: s };
}

/** A room point on the screen for a camera. */
export function projectRoom(p, cam, w, h) {
  const cy = Math.cos(cam.yaw), sy = Math.sin(cam.yaw);
  const xr = p[0] * cy - p[2] * sy, zr = p[0] * sy + p[2] * cy;
  const c = Math.cos(cam.tilt), s = -Math.sin(cam.tilt);
  const yr = p[1] * c - zr * s, depth = zr * c + p[1] * s;
  const k = 1 / (1 + 0.30 * depth);
  const scale = Math.min(0.8 * w, h) * 0.33 * cam.zoom;
  return { x: w / 2 + xr * scale * k, y: 0.56 * h - yr * scale * k, k };
}

/** A corridor point on the screen: one-point perspective. */
export function projectCorridor(p, zoom, w, h) {
  const d = p[2] + 1.05, f = Math.min(w, h) * 1.25 * zoom;
  return { x: w / 2 + (p[0] * f) / d, y: 0.54 * h - (p[1] * f) / d, k: 1 / d };
}

export const CAMERA = { yaw: -0.58, tilt: 0.5, zoom: 1 };
/** The camera turned by a drag of (dx, dy) pixels from the press; the tilt stays between -0.30 and 1.25. */
export const turnCamera = (press, dx, dy) => ({ ...press, yaw: press.yaw + 0.008 * dx, tilt: clamp(press.tilt + 0.007 * dy, -0.30, 1.25) });
/** The zoom after one wheel event. */
export const wheelZoom = (zoom, deltaY) => clamp(zoom * (1 + 0.12 * clamp(-deltaY / 120, -1, 1)), 0.55, 2.2);
/** The drag amount: right and up both count as positive, in canvas sizes. */
export const dragAmount = (dx, dy, w, h) => dx / Math.max(60, w) - dy / Math.max(60, h);

/** A log scale between lo and hi: position of a value, and value at a position. */
const logPos = (v, lo, hi) => Math.log(Math.max(v, lo) / lo) / Math.log(hi / lo);
const logVal = (u, lo, hi) => lo * (hi / lo) ** clamp01(u);
const freqX = (f) => Math.log(f / 20) / Math.log(1000);
const freqOf = (x) => 20 * 1000 ** clamp01(x);

export const tailLength = (time) => clamp01(Math.log10(Math.max(time, 0.12)) / 1.95);

/** The tap positions of the corridor (x, y, z in corridor space). */
export function corridorTaps(v, t) {
  const n = clamp(Math.round(v.taps), 1, 8);
  const spacing = clamp(v.echoTime, 0.001, 3);
  const sides = v.pattern ? patternTaps({ ...v, leftDiv: 10, rightDiv: 10, taps: 8 }).map((tp) => tp.left) : null;
  const tap = (i) => {
    const z = Math.min(2.55, 0.40 + i * (0.46 + 0.85 * spacing));
    let x = 0;
    if (sides) x = sides[i % 8] ? -0.55 : 0.55;
    else if (v.pan === 'bounce') x = i % 2 === 0 ? -0.55 : 0.55;
    else if (v.pan === 'pan') x = 0.85 * Math.sin(t * (0.4 + v.panSpeed / 90) + 0.9 * i);
    return [x, 0.20, z];
  };
  return { n, spacing, tap };
}

/** The wet level the impulse plot draws at frequency f (0..1). */
export function irWet(raw, f, v) {
  const a = (fc) => 1 - Math.exp((-2 * Math.PI * clamp(fc, 1, 0.49 * 48000)) / 48000);
  const w = (2 * Math.PI * f) / 48000;
  const mag = (al) => Math.hypot(1 - (1 - al) * Math.cos(w), (1 - al) * Math.sin(w));
  const ah = a(v.lowCut), al = a(v.highCut);
  const hp = (2 * (1 - ah) * Math.abs(Math.sin(w / 2))) / mag(ah);
  const lp = al / mag(al);
  const wet = 20 * Math.log10(Math.max(v.irMix, 0.01) / 100) + v.irLevel;
  const db = clamp01(raw) * 60 - 60 + 20 * Math.log10(Math.max(hp * lp, 1e-9)) + wet;
  return clamp01((db + 60) / 60);
}

export function irBox(w, h) { return { left: 30, right: w - 14, top: 16, bottom: h - 44, W: w - 44, H: h - 60 }; }

const CURSORS = { ROOM: 'nwse-resize', TAIL: 'ns-resize', FBK: 'ns-resize', SPRAY: 'move', TAPS: 'move', EARLY: 'crosshair' };
export const glyphCursor = (label) => CURSORS[label] ?? 'ew-resize';

const hz = (f) => (f >= 1000 ? `${(f / 1000).toFixed(1)} kHz` : `${Math.round(f)} Hz`);

/**
 * The glyphs of a scene: label, tip, screen position, value text and the
 * drag from the values at the press (delta as `dragAmount` gives it).
 */
export function spaceHandles(mode, v, cam, w, h, t) {
  if (mode === 'reverb') {
    const R = roomExtent(v.size, v.width), L = tailLength(v.time);
    const at = (p) => projectRoom(p, cam, w, h);
    const g = (label, tip, p, value, drag) => ({ label, tip, ...at(p), value, drag });
    return [
      g('ROOM', 'Room size', [R.x, R.y, -R.z], String(Math.round(v.size)), (d, s) => [['reverb.size', clamp(s.size + 200 * d, 0, 128)]]),
      g('TAIL', 'Decay time', [0, R.y * (0.72 + 0.45 * L), 0], `${v.time.toFixed(2)} s`,
        (d, s) => [['reverb.time', logVal(logPos(s.time, 0.12, 90) + 1.2 * d, 0.12, 90)]]),
      g('SPRAY', 'Diffusion', [-0.62 * R.x, 0.72 * R.y, 0.52 * R.z], `${Math.round(v.diffusion)} %`, (d, s) => [['reverb.diffusion', clamp(s.diffusion + 240 * d, 0, 128)]]),
      g('EARLY', 'Early reflections', [0.66 * R.x, 0.42 * R.y, -0.62 * R.z], `${Math.round(v.early)} %`, (d, s) => [['reverb.er', clamp(s.early + 240 * d, 0, 128)]]),
      g('PRE', 'Pre-delay', [-0.62 * R.x, 0, -0.30 * R.z + 0.72 * R.z * clamp01(v.pre / 250)], `${Math.round(v.pre)} ms`,
        (d, s) => [['reverb.predelay', clamp(s.pre + 420 * d, 0.5, 250)]]),
    ];
  }
  if (mode === 'echo') {
    const c = corridorTaps(v, t);
    const at = (i) => projectCorridor(c.tap(i), cam.zoom, w, h);
    const g = (label, tip, i, value, drag) => ({ label, tip, ...at(i), value, drag });
    const panTip = v.pan === 'pan' ? 'Pan: sweep' : v.pan === 'bounce' ? 'Pan: bounce' : 'Pan: off';
    return [
      // Right or up adds repeats, as on the knob and the flat graph.
      g('TAPS', 'Repeats', Math.max(0, c.n - 1), String(c.n), (d, s) => [['echo.taps', clamp(Math.round(s.taps + 7 * d), 1, 8)]]),
      g('TIME', 'Tap spacing', 1, `${Math.round(c.spacing * 1000)} ms`, (d, s) => [['echo.time', logVal(logPos(s.echoTime, 0.02, 3) + 1.1 * d, 0.02, 3)]]),
      g('FBK', 'Feedback', 0, `${Math.round(v.feedback)} %`, (d, s) => [['echo.feedback', clamp(s.feedback + 240 * d, 0, 128)]]),
      g('PAN', panTip, 2, v.pan === 'pan' ? `${Math.round(v.panSpeed)} %` : v.pan, (d, s) => [['echo.panSpeed', clamp(s.panSpeed + 240 * d, 0, 128)]]),
    ];
  }
  const b = irBox(w, h);
  const px = (x) => b.left + x * b.W;
  const mid = b.top + b.H / 2;
  return [
    // Right or up raises a cut, as the frequency axis rises to the right.
    { label: 'LOW CUT', tip: 'Low cut', x: px(freqX(clamp(v.lowCut, 20, 20000))), y: mid, value: `${Math.round(v.lowCut)} Hz`,
      drag: (d, s) => [['ir.lowCut', clamp(freqOf(freqX(Math.max(s.lowCut, 20)) + 0.9 * d), 20, Math.min(500, s.highCut))]] },
    { label: 'HIGH CUT', tip: 'High cut', x: px(freqX(clamp(v.highCut, 20, 20000))), y: mid, value: hz(v.highCut),
      drag: (d, s) => [['ir.highCut', clamp(freqOf(freqX(Math.max(s.highCut, 20)) + 0.9 * d), Math.max(1000, s.lowCut), 20000)]] },
    { label: 'MIX', tip: 'Wet mix', x: px(0.5), y: b.top + 0.82 * b.H, value: `${Math.round(v.irMix)} %`,
      drag: (d, s) => [['ir.mix', clamp(s.irMix + 200 * d, 0, 100)]] },
  ];
}

/** Glyphs that would sit on one another (several stand on one tap) are stacked downwards. */
export function spread(glyphs) {
  const placed = [];
  for (const g of glyphs) {
    let y = g.y;
    while (placed.some((p) => Math.abs(p.x - g.x) < 18 && Math.abs(p.y - y) < 18)) y += 24;
    placed.push({ ...g, y });
  }
  return placed;
}

/** Light colours made stronger for the light look, where the canvas is shown inverted. */
export function lookAlpha(r, g, b, a, light) {
  // A fully transparent stop stays transparent, or a glow's box would show.
  return light && a > 0 && r + g + b >= 380 ? Math.min(1, 1.8 * a + 0.05) : a;
}

/** Where the tooltip of a glyph sits: right of it and above, flipped at the edges. */
export function tipPlace(gx, gy, w, h, cw, ch) {
  let x = gx + 14, y = gy - 10 - h;
  if (x + w > cw - 6) x = gx - 14 - w;
  if (y < 6) y = gy + 10;
  if (y + h > ch - 6) y = ch - 6 - h;
  return { x, y };
}

/** The space drawing: `window.CVSpace`. */
export function createSpaceView() {
  const st = {
    mode: 'reverb', rec: null, spectrum: null, level: 0, onChange: null, t: 0, held: null, camDrag: null,
    hover: null, pointer: null, cam: { ...CAMERA }, particles: [], key: null, glyphs: [], loop: null, drawn: 0, light: false,
  };
  let ctx = null;
  const col = (r, g, b, a) => `rgba(${r},${g},${b},${lookAlpha(r, g, b, a, st.light)})`;

  function spawn(p, age) {
    p.age = age;
    p.x = (Math.random() - 0.5) * 0.35;
    p.z = (Math.random() - 0.5) * 0.35;
    p.y = Math.random() * 0.4;
    p.speed = 0.45 + Math.random() * 0.75;
    p.phase = Math.random() * Math.PI * 2;
    return p;
  }

  function poly(pts, close) {
    ctx.beginPath();
    pts.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
    if (close) ctx.closePath();
  }

  function room(v, w, h, dt) {
    const R = roomExtent(v.size, v.width), e = v.early / 128, L = tailLength(v.time);
    const P = (x, y, z) => projectRoom([x, y, z], st.cam, w, h);
    const floor = [P(-R.x, 0, -R.z), P(R.x, 0, -R.z), P(R.x, 0, R.z), P(-R.x, 0, R.z)];
    const ceil = [P(-R.x, R.y, -R.z), P(R.x, R.y, -R.z), P(R.x, R.y, R.z), P(-R.x, R.y, R.z)];
    const gr = ctx.createLinearGradient(0, 0.35 * h, 0, h);
    gr.addColorStop(0, col(120, 200, 255, 0.02));
    gr.addColorStop(1, col(120, 200, 255, 0.10));
    poly(floor, true);
    ctx.fillStyle = gr;
    ctx.fill();
    // The grid and the edges.
    ctx.lineWidth = 1;
    ctx.strokeStyle = col(150, 215, 255, 0.07);
    for (let k = 1; k <= 4; k++) {
      const fx = -R.x + (2 * R.x * k) / 5, fz = -R.z + (2 * R.z * k) / 5;
      poly([P(fx, 0, -R.z), P(fx, 0, R.z)]);
      ctx.stroke();
      poly([P(-R.x, 0, fz), P(R.x, 0, fz)]);
      ctx.stroke();
    }
    ctx.strokeStyle = col(150, 215, 255, 0.28 + 0.35 * e);
    poly(floor, true);
    ctx.stroke();
    poly(ceil, true);
    ctx.stroke();
    for (let i = 0; i < 4; i++) { poly([floor[i], ceil[i]]); ctx.stroke(); }
    // The tail: particles rising and spreading from the source.
    const key = Math.round(v.size) + 97 * Math.round(v.diffusion) + 7 * Math.round(10 * v.time);
    if (key !== st.key || !st.particles.length) {
      st.key = key;
      st.particles = Array.from({ length: 90 }, () => spawn({}, Math.random()));
    }
    const life = 0.35 + 1.1 * L, spread = 0.25 + (1.25 * v.diffusion) / 128, damp = clamp01(v.hiDamp / 128);
    for (const p of st.particles) {
      p.age += p.speed * 0.016 * (1.15 - 0.55 * L) * dt * 32;
      if (p.age > life) spawn(p, 0);
      const a = 1 - p.age / life;
      const wob = (v.modDepth / 128) * Math.sin(st.t * (0.8 + v.modRate) + p.phase) * 0.10;
      const q = P(p.x * R.x * (1.05 + 0.55 * p.age * spread) + wob, p.y * R.y * (0.25 + 0.9 * p.age) + 0.4 * wob, p.z * R.z * (1.05 + 0.55 * p.age * spread));
      ctx.beginPath();
      ctx.arc(q.x, q.y, Math.max(0.3, (0.5 + 1.35 * a) * (1 - 0.35 * damp)), 0, Math.PI * 2);
      ctx.fillStyle = col(Math.round(140 + 60 * damp), Math.round(210 - 40 * damp), 255, 0.5 * a * a);
      ctx.fill();
    }
    if (e > 0.02) {
      const spots = [[-R.x, 0.5 * R.y, -R.z], [R.x, 0.6 * R.y, -0.4 * R.z], [-0.5 * R.x, 0.35 * R.y, R.z], [0.7 * R.x, 0.02, 0.3 * R.z]];
      spots.forEach((s, i) => {
        const pulse = 0.6 + 0.4 * Math.sin(2.2 * st.t + 1.7 * i);
        const q = P(...s);
        ctx.beginPath();
        ctx.arc(q.x, q.y, 2.2 + 2.6 * e, 0, Math.PI * 2);
        ctx.fillStyle = col(224, 82, 200, e * pulse * 0.9);
        ctx.fill();
      });
    }
    const src = P(0, 0.34 * R.y, 0), rad = 24 + 16 * e;
    const glow = ctx.createRadialGradient(src.x, src.y, 0, src.x, src.y, rad);
    glow.addColorStop(0, col(200, 235, 255, 0.45));
    glow.addColorStop(1, col(200, 235, 255, 0));
    ctx.fillStyle = glow;
    ctx.beginPath();
    ctx.arc(src.x, src.y, rad, 0, Math.PI * 2);
    ctx.fill();
    ctx.beginPath();
    ctx.arc(src.x, src.y, 3, 0, Math.PI * 2);
    ctx.fillStyle = col(255, 255, 255, 1);
    ctx.fill();
    const time = v.time < 10 ? v.time.toFixed(2) : v.time.toFixed(1);
    return [`${Math.round(v.size)} size · ${time} s`,
      `${Math.round(v.diffusion)} % diffuse · ${Math.round(v.early)} % early · ${Math.round(st.cam.zoom * 100)} % · drag to rotate`];
  }

  function corridor(v, w, h) {
    const P = (x, y, z) => projectCorridor([x, y, z], st.cam.zoom, w, h);
    const near = [P(-0.86, -0.52, 0.10), P(0.86, -0.52, 0.10), P(0.86, 0.52, 0.10), P(-0.86, 0.52, 0.10)];
    const far = [P(-0.30, -0.17, 3.30), P(0.30, -0.17, 3.30), P(0.30, 0.17, 3.30), P(-0.30, 0.17, 3.30)];
    const gr = ctx.createLinearGradient(0, h, 0, 0.3 * h);
    gr.addColorStop(0, col(120, 200, 255, 0.11));
    gr.addColorStop(1, col(120, 200, 255, 0.005));
    poly([near[0], near[1], far[1], far[0]], true);
    ctx.fillStyle = gr;
    ctx.fill();
    ctx.lineWidth = 1;
    ctx.strokeStyle = col(150, 215, 255, 0.26);
    for (let i = 0; i < 4; i++) { poly([near[i], far[i]]); ctx.stroke(); }
    ctx.strokeStyle = col(150, 215, 255, 0.22);
    poly(far, true);
    ctx.stroke();
    ctx.strokeStyle = col(150, 215, 255, 0.10);
    poly(near, true);
    ctx.stroke();
    const c = corridorTaps(v, st.t);
    const wall = (z) => 0.86 + ((0.30 - 0.86) * (z - 0.10)) / 3.2;
    const ground = (z) => -0.52 + ((-0.17 + 0.52) * (z - 0.10)) / 3.2;
    for (let i = 0; i < c.n; i++) {
      const z = c.tap(i)[2];
      ctx.strokeStyle = col(150, 215, 255, 0.06);
      poly([P(-wall(z), ground(z), z), P(wall(z), ground(z), z)]);
      ctx.stroke();
    }
    const period = Math.max(0.35, c.spacing) * 2.2, q = (st.t % period) / period;
    if (q < 0.9) {
      const z = 0.10 + 3.2 * q, p = P(0, 0.20, z), rad = 42 * p.k;
      const glow = ctx.createRadialGradient(p.x, p.y, 0, p.x, p.y, rad);
      glow.addColorStop(0, col(160, 225, 255, 0.35 * (1 - q)));
      glow.addColorStop(1, col(160, 225, 255, 0));
      ctx.fillStyle = glow;
      ctx.beginPath();
      ctx.arc(p.x, p.y, rad, 0, Math.PI * 2);
      ctx.fill();
    }
    const fb = clamp(v.feedback / 128, 0, 1);
    for (let i = c.n - 1; i >= 0; i--) {
      const p = P(...c.tap(i)), level = fb ** i;
      const r = Math.max(7, 34 * p.k) * (0.72 + 0.5 * level);
      ctx.beginPath();
      ctx.arc(p.x, p.y, r, 0, Math.PI * 2);
      ctx.strokeStyle = col(123, 232, 245, 0.22 + 0.72 * level);
      ctx.lineWidth = 1 + 1.8 * level;
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(p.x, p.y, 0.4 * r, 0, Math.PI * 2);
      ctx.fillStyle = col(123, 232, 245, 0.10 + 0.6 * level);
      ctx.fill();
      ctx.font = '9px monospace';
      ctx.textAlign = 'center';
      ctx.fillStyle = col(190, 225, 255, 0.6);
      ctx.fillText(String(i + 1), p.x, p.y + r + 11);
    }
    const mode = v.pattern ? `${Math.round(v.leftCount)}-${Math.round(v.rightCount)} figure`
      : v.pan === 'bounce' ? 'bounce' : v.pan === 'pan' ? `sweep ${Math.round(v.panSpeed)} %` : 'no pan';
    return [`${c.n} ${c.n === 1 ? 'tap' : 'taps'} · ${Math.round(c.spacing * 1000)} ms`,
      `${Math.round(v.feedback)} % feedback · ${mode} · view ${Math.round(st.cam.zoom * 100)} %`];
  }

  function plot(v, w, h) {
    const b = irBox(w, h);
    const X = (f) => b.left + freqX(f) * b.W;
    ctx.lineWidth = 1;
    ctx.font = '9px monospace';
    ctx.textAlign = 'center';
    for (const f of [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]) {
      if (f >= 100) {
        ctx.strokeStyle = col(150, 215, 255, 0.08);
        poly([{ x: X(f), y: b.top }, { x: X(f), y: b.bottom }]);
        ctx.stroke();
      }
      const label = f === 100 ? '100' : f === 1000 ? '1k' : f === 10000 ? '10k' : '';
      if (label) { ctx.fillStyle = col(190, 225, 255, 0.55); ctx.fillText(label, X(f), b.bottom + 12); }
    }
    const g = 0.35 + 0.65 * clamp01(st.level);
    const list = st.spectrum;
    if (!list || !list.length) {
      ctx.textAlign = 'center';
      ctx.font = '11px monospace';
      ctx.fillStyle = col(190, 225, 255, 0.6);
      ctx.fillText('load a response to see its spectrum', w / 2, b.top + b.H / 2);
    } else {
      const n = list.length;
      const at = (i) => ({ x: b.left + (n > 1 ? i / (n - 1) : 0) * b.W, f: 20 * 1000 ** (n > 1 ? i / (n - 1) : 0) });
      const raw = list.map((r, i) => ({ x: at(i).x, y: b.bottom - clamp01(num(r, 0)) * b.H }));
      const wet = list.map((r, i) => ({ x: at(i).x, y: b.bottom - irWet(num(r, 0), at(i).f, v) * b.H }));
      ctx.setLineDash([3, 4]);
      ctx.strokeStyle = col(150, 215, 255, 0.20);
      poly(raw);
      ctx.stroke();
      ctx.setLineDash([]);
      const body = ctx.createLinearGradient(0, b.top, 0, b.bottom);
      body.addColorStop(0, col(123, 232, 245, 0.34 * g));
      body.addColorStop(1, col(123, 232, 245, 0.03));
      poly([{ x: wet[0].x, y: b.bottom }, ...wet, { x: wet[wet.length - 1].x, y: b.bottom }], true);
      ctx.fillStyle = body;
      ctx.fill();
      ctx.fillStyle = 'rgba(0,0,0,0.38)';
      const lo = X(clamp(v.lowCut, 20, 20000)), hi = X(clamp(v.highCut, 20, 20000));
      ctx.fillRect(b.left, b.top, lo - b.left, b.H);
      ctx.fillRect(hi, b.top, b.right - hi, b.H);
      ctx.strokeStyle = col(123, 232, 245, 0.55 + 0.4 * g);
      ctx.lineWidth = 1.4;
      poly(wet);
      ctx.stroke();
      ctx.lineWidth = 1;
      ctx.strokeStyle = col(255, 210, 140, 0.35 + 0.4 * g);
      for (const x of [lo, hi]) { poly([{ x, y: b.top }, { x, y: b.bottom }]); ctx.stroke(); }
      ctx.setLineDash([3, 4]);
      ctx.strokeStyle = col(150, 215, 255, 0.5);
      poly([{ x: w - 78, y: b.top + 8 }, { x: w - 58, y: b.top + 8 }]);
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.textAlign = 'left';
      ctx.fillStyle = col(190, 225, 255, 0.6);
      ctx.fillText('raw', w - 52, b.top + 11);
    }
    const lv = st.level > 1e-6 ? `${(20 * Math.log10(st.level)).toFixed(1)} dB` : '−∞ dB';
    const high = v.highCut >= 1000 ? `${(v.highCut / 1000).toFixed(1)} k` : String(Math.round(v.highCut));
    return [`${Math.round(v.irMix)} % wet · ${lv}`, `low cut ${Math.round(v.lowCut)} Hz · high cut ${high}`];
  }

  function glyph(gl, hot) {
    const r = 8 * (hot ? 1.35 : 1);
    const { x, y } = gl;
    ctx.save();
    ctx.lineWidth = 1.3;
    ctx.strokeStyle = hot ? col(255, 255, 255, 1) : col(170, 225, 255, 0.85);
    ctx.fillStyle = hot ? col(255, 255, 255, 0.22) : col(170, 225, 255, 0.14);
    ctx.beginPath();
    ctx.arc(x, y, r, 0, Math.PI * 2);
    ctx.fill();
    ctx.beginPath();
    const L = gl.label;
    if (L === 'ROOM') {
      ctx.moveTo(x - r * 0.6, y - r * 0.1); ctx.lineTo(x - r * 0.6, y - r * 0.6); ctx.lineTo(x - r * 0.1, y - r * 0.6);
      ctx.moveTo(x - r * 0.4, y - r * 0.4); ctx.lineTo(x + r * 0.5, y + r * 0.5);
      ctx.moveTo(x + r * 0.5, y + r * 0.1); ctx.lineTo(x + r * 0.5, y + r * 0.5); ctx.lineTo(x + r * 0.1, y + r * 0.5);
    } else if (L === 'TAIL') {
      for (const k of [0.3, 0.6, 0.9]) { ctx.moveTo(x + r * k, y); ctx.arc(x, y, r * k, 0, Math.PI * 2); }
    } else if (L === 'SPRAY') {
      for (let i = 0; i < 7; i++) { const a = (i / 7) * Math.PI * 2; ctx.moveTo(x + Math.cos(a) * r * 0.6 + 1.2, y + Math.sin(a) * r * 0.6); ctx.arc(x + Math.cos(a) * r * 0.6, y + Math.sin(a) * r * 0.6, 1.2, 0, Math.PI * 2); }
    } else if (L === 'EARLY') {
      ctx.moveTo(x, y - r * 0.7); ctx.lineTo(x + r * 0.7, y); ctx.lineTo(x, y + r * 0.7); ctx.lineTo(x - r * 0.7, y); ctx.closePath();
    } else if (L === 'PRE') {
      ctx.moveTo(x, y - r * 0.65); ctx.lineTo(x + r * 0.6, y + r * 0.5); ctx.lineTo(x - r * 0.6, y + r * 0.5); ctx.closePath();
    } else if (L === 'TAPS') {
      for (const k of [-0.5, 0, 0.5]) { ctx.moveTo(x + r * k + 1.4, y); ctx.arc(x + r * k, y, 1.4, 0, Math.PI * 2); }
    } else if (L === 'TIME') {
      ctx.moveTo(x - r * 0.6, y - r * 0.4); ctx.lineTo(x - r * 0.6, y + r * 0.4);
      ctx.moveTo(x + r * 0.6, y - r * 0.4); ctx.lineTo(x + r * 0.6, y + r * 0.4);
      ctx.moveTo(x - r * 0.6, y); ctx.lineTo(x + r * 0.6, y);
    } else if (L === 'FBK') {
      ctx.arc(x, y, r * 0.5, 0.3, Math.PI * 1.8);
      ctx.moveTo(x + r * 0.5, y - r * 0.35); ctx.lineTo(x + r * 0.62, y + r * 0.05); ctx.lineTo(x + r * 0.2, y - r * 0.05);
    } else if (L === 'PAN') {
      ctx.moveTo(x - r * 0.2, y - r * 0.4); ctx.lineTo(x - r * 0.65, y); ctx.lineTo(x - r * 0.2, y + r * 0.4);
      ctx.moveTo(x + r * 0.2, y - r * 0.4); ctx.lineTo(x + r * 0.65, y); ctx.lineTo(x + r * 0.2, y + r * 0.4);
    } else {
      // A cut: a bar with two ticks on the side it keeps.
      const side = L === 'LOW CUT' ? 1 : L === 'HIGH CUT' ? -1 : 0;
      ctx.moveTo(x, y - r * 0.6); ctx.lineTo(x, y + r * 0.6);
      if (side) for (const k of [-0.3, 0.3]) { ctx.moveTo(x, y + r * k); ctx.lineTo(x + side * r * 0.5, y + r * k); }
      else { ctx.moveTo(x - r * 0.5, y); ctx.lineTo(x + r * 0.5, y); }
    }
    ctx.stroke();
    ctx.font = `${hot ? 'bold ' : ''}8.5px monospace`;
    ctx.textAlign = 'center';
    ctx.fillStyle = hot ? col(255, 255, 255, 1) : col(170, 225, 255, 0.85);
    const half = ctx.measureText(L).width / 2 + 2;
    ctx.fillText(L, clamp(x, half, Math.max(half, st.loop.w - half)), y + r + 10);
    ctx.restore();
  }

  function tooltip(gl, w, h) {
    ctx.font = 'bold 10px sans-serif';
    const a = ctx.measureText(gl.tip).width;
    ctx.font = '10px monospace';
    const b = ctx.measureText(gl.value).width;
    const tw = Math.max(a, b) + 18, th = 34;
    const { x, y } = tipPlace(gl.x, gl.y, tw, th, w, h);
    ctx.beginPath();
    if (ctx.roundRect) ctx.roundRect(x, y, tw, th, 5); else ctx.rect(x, y, tw, th);
    ctx.fillStyle = 'rgba(8,18,36,0.94)';
    ctx.fill();
    ctx.strokeStyle = 'rgba(120,200,255,0.45)';
    ctx.lineWidth = 1;
    ctx.stroke();
    ctx.textAlign = 'left';
    ctx.fillStyle = '#eaf4ff';
    ctx.font = 'bold 10px sans-serif';
    ctx.fillText(gl.tip, x + 9, y + 14);
    ctx.font = '10px monospace';
    ctx.fillStyle = 'rgba(123,232,245,0.9)';
    ctx.fillText(gl.value, x + 9, y + 27);
  }

  function draw(c, w, h, dt) {
    ctx = c;
    st.t += dt;
    st.light = document.documentElement.dataset.theme === 'light';
    ctx.clearRect(0, 0, w, h);
    const v = spaceValues(st.rec);
    const captions = st.mode === 'echo' ? corridor(v, w, h) : st.mode === 'ir' ? plot(v, w, h) : room(v, w, h, dt);
    ctx.font = '10px monospace';
    ctx.textAlign = 'left';
    ctx.fillStyle = col(190, 225, 255, 0.62);
    ctx.fillText(captions[0], 10, h - 20);
    ctx.fillText(captions[1], 10, h - 7);
    st.glyphs = spread(spaceHandles(st.mode, v, st.cam, w, h, st.t));
    const hot = st.held?.label ?? st.hover;
    for (const gl of st.glyphs) glyph(gl, gl.label === hot);
    const tip = st.glyphs.find((gl) => gl.label === hot);
    if (tip) tooltip(tip, w, h);
    st.drawn++;
  }

  const redraw = () => { if (st.loop?.running) st.loop.paint(0); };
  const cursor = (canvas) => {
    if (st.held || st.camDrag) canvas.style.cursor = 'grabbing';
    else if (st.hover) canvas.style.cursor = glyphCursor(st.hover);
    else canvas.style.cursor = st.mode === 'reverb' ? 'grab' : 'default';
  };

  function bindPointer(canvas) {
    canvas.style.touchAction = 'none';
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      const p = st.loop.point(e);
      const gl = nearest(st.glyphs, p.x, p.y, 30);
      if (gl && st.rec) {
        e.preventDefault();
        canvas.setPointerCapture?.(e.pointerId);
        st.held = { label: gl.label, glyph: gl, x: p.x, y: p.y, start: spaceValues(st.rec) };
      } else if (st.mode === 'reverb') {
        e.preventDefault();
        canvas.setPointerCapture?.(e.pointerId);
        st.camDrag = { x: p.x, y: p.y, cam: { ...st.cam } };
      }
      cursor(canvas);
    });
    canvas.addEventListener('pointermove', (e) => {
      const p = st.loop.point(e);
      st.pointer = p;
      if (st.held) {
        const d = dragAmount(p.x - st.held.x, p.y - st.held.y, st.loop.w, st.loop.h);
        for (const [path, value] of st.held.glyph.drag(d, st.held.start)) st.onChange?.(path, value);
        redraw();
      } else if (st.camDrag) {
        st.cam = turnCamera(st.camDrag.cam, p.x - st.camDrag.x, p.y - st.camDrag.y);
        redraw();
      } else {
        const gl = nearest(st.glyphs, p.x, p.y, 30);
        const id = gl?.label ?? null;
        if (id !== st.hover) { st.hover = id; redraw(); }
      }
      cursor(canvas);
    });
    const end = () => { st.held = null; st.camDrag = null; cursor(canvas); redraw(); };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
    canvas.addEventListener('pointerleave', () => { if (!st.held && !st.camDrag && st.hover) { st.hover = null; cursor(canvas); redraw(); } });
    canvas.addEventListener('wheel', (e) => {
      if (e.ctrlKey) return;
      e.preventDefault();
      st.cam.zoom = wheelZoom(st.cam.zoom, e.deltaY);
      redraw();
    }, { passive: false });
    canvas.addEventListener('dblclick', () => { st.cam = { ...CAMERA }; redraw(); });
  }

  return {
    mount(canvas, onChange) {
      if (st.loop) return;
      st.onChange = onChange;
      st.loop = new CanvasLoop(canvas, draw, () => false);
      st.canvas = canvas;
      bindPointer(canvas);
      st.loop.start();
    },
    set(rec) {
      const mode = spaceMode(rec);
      if (mode !== st.mode) {
        st.mode = mode;
        st.hover = null;
        st.camDrag = null;
        st.particles = [];
        st.key = null;
        if (st.canvas) cursor(st.canvas);
      }
      st.rec = rec;
    },
    spectrum(values) { st.spectrum = Array.isArray(values) ? values : null; },
    level(peak) { st.level = Math.max(0, Number(peak) || 0); },
    resize() { st.loop?.resize(); },
    start() { st.loop?.start(); },
    stop() { st.loop?.stop(); },
    /** For tests: the mode, the camera, the glyphs of the last frame and the frames drawn. */
    state: () => ({ mode: st.mode, cam: { ...st.cam }, glyphs: st.glyphs.map(({ label, x, y, value }) => ({ label, x, y, value })), drawn: st.drawn, running: !!st.loop?.running, response: !!st.spectrum?.length }),
  };
}
