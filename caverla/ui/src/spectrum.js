// The analyser display: the output's band levels in one of eleven modes and
// thirteen visual styles, with VU colouring and peak holds, painted on the
// plate's canvas by an animation loop that draws only while the analyser is
// shown. The bands and their motion are spectrum_bands.js's.
import { BandMeter, MODES, STYLES, modeOf, styleOf, axisX, binHz, F_LO, F_HI, withAlpha, vuColour, readTheme } from './spectrum_bands.js';

export { axisX, binHz, F_LO, F_HI };
export const BINS = 1024;

/** Points [x 0..1, level 0..1] of a frame: bins outside the axis are left out. */
export function framePoints(levels, rate = 48000) {
  const out = [];
  if (!Array.isArray(levels)) return out;
  const r = Number.isFinite(rate) && rate > 0 ? rate : 48000;
  for (let k = 1; k < levels.length; k++) {
    const f = binHz(k, r);
    if (f < F_LO || f > F_HI) continue;
    const v = levels[k];
    out.push([axisX(f), Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0]);
  }
  return out;
}

const PREFIX = 'caverla.';
const load = (k) => { try { return localStorage.getItem(PREFIX + k); } catch { return null; } };
const keep = (k, v) => { try { localStorage.setItem(PREFIX + k, v); } catch { /* not kept */ } };

export class Analyser {
  /** `shown()` tells whether the analyser is open anywhere. */
  constructor(canvas, { controls = null, shown = () => true } = {}) {
    this.canvas = canvas;
    this.shown = shown;
    this.meter = new BandMeter();
    this.levels = [];
    this.rate = 48000;
    this.frames = 0;
    const m = Number(load('specMode'));
    this.mode = load('specMode') !== null && Number.isFinite(m) ? m : 0;
    this.style = load('specStyle') || 'classic';
    this.vu = load('specVu') === '1';
    this.peaksOn = load('specPeaks') !== '0';
    this.angle = 0;
    this.theme = null;
    this.themeAt = -Infinity;
    this.last = 0;
    if (controls) this.buildControls(controls);
    if (canvas && typeof ResizeObserver === 'function') new ResizeObserver(() => this.draw()).observe(canvas);
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame((t) => this.frame(t));
  }

  buildControls(row) {
    const select = (title, items, value, change) => {
      const s = document.createElement('select');
      s.title = title;
      for (const [v, label] of items) {
        const o = document.createElement('option');
        o.value = String(v);
        o.textContent = label;
        s.append(o);
      }
      s.value = String(value);
      s.addEventListener('change', () => change(s.value));
      return s;
    };
    const key = (label, title, get, set) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.title = title;
      b.classList.toggle('on', get());
      b.addEventListener('click', () => { set(!get()); b.classList.toggle('on', get()); });
      return b;
    };
    row.replaceChildren(
      select('Analyser mode', MODES.map((m) => [m.value, m.caption]), modeOf(this.mode).value, (v) => {
        this.mode = Number(v);
        keep('specMode', String(this.mode));
        this.meter.mode = null;
      }),
      select('Visual style', STYLES.map((s) => [s.id, s.caption]), styleOf(this.style).id, (v) => {
        this.style = v;
        keep('specStyle', v);
        this.paint();
      }),
      key('VU', 'Colour the bars like a VU meter (green → amber → red)', () => this.vu, (on) => { this.vu = on; keep('specVu', on ? '1' : '0'); }),
      key('PK', 'Show peak holds', () => this.peaksOn, (on) => { this.peaksOn = on; keep('specPeaks', on ? '1' : '0'); }),
    );
  }

  /** One frame from the plug-in, with the host's rate when it sends one. */
  take(levels, rate) {
    if (!Array.isArray(levels)) return;
    this.levels = levels;
    if (Number.isFinite(rate) && rate > 0) this.rate = rate;
    this.frames++;
    this.meter.take(levels, this.mode, this.rate);
  }

  /** The animation loop: peaks fall and the canvas is painted while the analyser is shown. */
  frame(t) {
    const dt = this.last ? (t - this.last) / 1000 : 0;
    this.last = t;
    if (this.shown()) {
      this.meter.fall(dt);
      if (styleOf(this.style).spin) this.angle = (this.angle + 0.7 * Math.min(0.25, dt)) % (Math.PI * 2);
      this.paint();
    }
    requestAnimationFrame((n) => this.frame(n));
  }

  /** Sizes the canvas to its box times the device pixel ratio (at most 3), then repaints. */
  draw() {
    const c = this.canvas;
    if (!c) return;
    const ratio = Math.min(3, window.devicePixelRatio || 1);
    const w = Math.max(1, Math.round(c.clientWidth * ratio)), h = Math.max(1, Math.round(c.clientHeight * ratio));
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    this.paint();
  }

  paint() {
    const c = this.canvas;
    const g = c?.getContext?.('2d');
    if (!g) return;
    const now = performance.now();
    if (!this.theme || now - this.themeAt >= 500) {
      this.theme = readTheme(getComputedStyle(c));
      this.themeAt = now;
    }
    paintAnalyser(g, c.width, c.height, {
      meter: this.meter, mode: modeOf(this.mode).value, style: styleOf(this.style), vu: this.vu, peaks: this.peaksOn,
      theme: this.theme, angle: this.angle,
    });
  }
}

function roundRect(g, x, y, w, h, r) {
  const rr = Math.max(0, Math.min(r, w / 2, h / 2));
  g.beginPath();
  g.moveTo(x + rr, y);
  g.arcTo(x + w, y, x + w, y + h, rr);
  g.arcTo(x + w, y + h, x, y + h, rr);
  g.arcTo(x, y + h, x, y, rr);
  g.arcTo(x, y, x + w, y, rr);
  g.closePath();
}

/** Paints one picture of the analyser. */
export function paintAnalyser(g, w, h, { meter, mode, style: st, vu, peaks, theme: th, angle }) {
  g.clearRect(0, 0, w, h);
  const n = Math.min(meter.bands.length, 256);
  const values = meter.values, pk = meter.peaks;
  if (!st.radial) {
    g.fillStyle = th.grid;
    for (const p of [12, 24, 36, 48, 60, 72, 84, 96]) g.fillRect(0, Math.round((h * p) / 100), w, 1);
  }
  if (!n) return;
  const grad = g.createLinearGradient(0, h, 0, 0);
  grad.addColorStop(0, withAlpha(th.accent, 0.95));
  grad.addColorStop(0.65, withAlpha(th.soft, 0.95));
  grad.addColorStop(1, withAlpha(th.hot, 0.95));
  const reflex = st.reflex || 0;
  const base = st.mirrorY ? h / 2 : h / (1 + reflex);
  const span = st.mirrorY ? h / 2 : base;
  const cx = w / 2, cy = h / 2, side = Math.min(w, h), inner = 0.13 * side, reach = 0.42 * side;
  const radius = (v) => inner + reach * (st.inverted ? 1 - v : v);

  if (mode === 10) {
    if (st.radial) {
      g.beginPath();
      for (let i = 0; i < n; i++) {
        const a = (i / n) * Math.PI * 2 - Math.PI / 2 + angle, r = radius(values[i]);
        if (i) g.lineTo(cx + Math.cos(a) * r, cy + Math.sin(a) * r);
        else g.moveTo(cx + Math.cos(a) * r, cy + Math.sin(a) * r);
      }
      g.closePath();
      g.strokeStyle = th.soft;
      g.lineWidth = 1.5;
      g.stroke();
      return;
    }
    const px = (i) => (n > 1 ? (i / (n - 1)) * w : w / 2);
    const path = (arr, y) => { g.beginPath(); for (let i = 0; i < n; i++) (i ? g.lineTo : g.moveTo).call(g, px(i), y(arr[i])); };
    if (reflex) {
      path(values, (v) => base + v * span * reflex);
      g.lineTo(w, base); g.lineTo(0, base); g.closePath();
      g.fillStyle = withAlpha(th.accent, 0.1);
      g.fill();
    }
    const fill = g.createLinearGradient(0, base - span, 0, base);
    fill.addColorStop(0, withAlpha(th.accent, 0.55));
    fill.addColorStop(1, withAlpha(th.accent, 0.04));
    path(values, (v) => base - v * span);
    g.lineTo(w, base); g.lineTo(0, base); g.closePath();
    g.fillStyle = fill;
    g.fill();
    path(values, (v) => base - v * span);
    g.strokeStyle = th.soft;
    g.lineWidth = 1.5;
    g.stroke();
    if (peaks) {
      path(pk, (v) => base - v * span);
      g.strokeStyle = withAlpha(th.peak, 0.55);
      g.lineWidth = 1;
      g.stroke();
    }
    return;
  }

  if (mode === 11) {
    const horizon = h * 0.32, depth = h - horizon;
    const ground = g.createLinearGradient(0, horizon, 0, h);
    ground.addColorStop(0, withAlpha(th.accent, 0.04));
    ground.addColorStop(1, withAlpha(th.accent, 0.12));
    g.fillStyle = ground;
    g.fillRect(0, horizon, w, depth);
    const row = (half, height, bottom) => Array.from({ length: n }, (_, i) => [cx - half + (n > 1 ? (i / (n - 1)) * 2 * half : half), bottom - values[i] * height]);
    const back = row(0.3 * w, 0.4 * depth, horizon), front = row(0.5 * w, 1.05 * depth, h);
    for (let i = 0; i + 1 < n; i++) {
      const level = Math.max(values[i], values[i + 1]);
      g.beginPath();
      g.moveTo(...front[i]); g.lineTo(...front[i + 1]); g.lineTo(...back[i + 1]); g.lineTo(...back[i]);
      g.closePath();
      g.fillStyle = vu ? vuColour(level, th, 0.85) : withAlpha(th.accent, 0.22 + 0.6 * level);
      g.fill();
    }
    g.beginPath();
    front.forEach(([x, y], i) => (i ? g.lineTo(x, y) : g.moveTo(x, y)));
    g.strokeStyle = th.soft;
    g.lineWidth = 1.5;
    g.stroke();
    return;
  }

  const gap = n > 90 ? 0.5 : n > 40 ? 1 : 2;
  const slot = st.mirrorX ? w / 2 / n : w / n;
  const bw = Math.max(1, slot - gap);
  for (let i = 0; i < n; i++) {
    const v = values[i];
    const colour = vu ? vuColour(v, th, 0.95) : st.halo ? withAlpha(th.soft, 0.08 + 0.42 * v) : grad;
    if (st.radial) {
      const a = (i / n) * Math.PI * 2 - Math.PI / 2 + angle, half = ((Math.PI * 2) / n / 2) * 0.82;
      const wedge = (r0, r1) => { g.beginPath(); g.arc(cx, cy, r1, a - half, a + half); g.arc(cx, cy, r0, a + half, a - half, true); g.closePath(); };
      g.fillStyle = vu ? colour : withAlpha(th.soft, 0.95);
      if (st.led) {
        for (let r = inner; r < radius(v); r += 4) { wedge(r, Math.min(r + 3, radius(v))); g.fill(); }
      } else if (v > 0.002) { wedge(inner, radius(v)); g.fill(); }
      if (peaks && pk[i] > 0.02) {
        g.beginPath();
        g.arc(cx, cy, radius(pk[i]), a - half, a + half);
        g.strokeStyle = th.peak;
        g.lineWidth = 1.5;
        g.stroke();
      }
      continue;
    }
    const xs = st.mirrorX ? [cx + i * slot + gap / 2, cx - (i + 1) * slot + gap / 2] : [i * slot + gap / 2];
    for (const x of xs) {
      if (st.lumi) {
        g.fillStyle = vu ? vuColour(v, th, 0.22 + 0.78 * v) : withAlpha(th.soft, 0.07 + 0.93 * v);
        g.fillRect(x, base - span, bw, span);
        continue;
      }
      if (st.unlit) {
        g.fillStyle = withAlpha(th.dim, 0.22);
        for (let y = 0; y < span; y += 4) g.fillRect(x, base - y - 3, bw, 3);
      }
      const bh = span * v;
      if (v <= 0.002) continue;
      const top = st.mirrorY ? base - bh / 2 : base - bh;
      g.fillStyle = colour;
      g.strokeStyle = colour;
      if (st.led) {
        for (let y = 0; y + 3 <= bh; y += 4) g.fillRect(x, (st.mirrorY ? top + bh : base) - y - 3, bw, 3);
      } else if (st.rounded || st.outline) {
        roundRect(g, x, top, bw, bh, st.outline ? Math.min(bw, bh) / 2 : Math.min(6, Math.min(bw, bh) / 2));
        if (st.outline) { g.lineWidth = 1; g.stroke(); } else g.fill();
      } else {
        g.fillRect(x, top, bw, bh);
      }
      if (reflex) {
        g.globalAlpha = 0.2;
        g.fillRect(x, base, bw, bh * reflex);
        g.globalAlpha = 1;
      }
      if (peaks && pk[i] > 0.02) {
        const y = st.mirrorY ? base - (span * pk[i]) / 2 : base - span * pk[i];
        g.fillStyle = th.peak;
        g.fillRect(x, y - 0.75, bw, 1.5);
        if (reflex) { g.fillStyle = withAlpha(th.peak, 0.22); g.fillRect(x, base + span * pk[i] * reflex - 0.75, bw, 1.5); }
      }
    }
  }
}
