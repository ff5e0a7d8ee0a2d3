// The analyser display: the output's band levels (bin k is k * rate / 2048 Hz)
// drawn over a logarithmic frequency axis from 20 Hz to 20 kHz, with the
// frequency of each bin taken from the host's sample rate.

export const BINS = 1024;
export const F_LO = 20, F_HI = 20000;

/** Position 0..1 of a frequency on the axis. */
export const axisX = (f) => Math.log(f / F_LO) / Math.log(F_HI / F_LO);
/** The frequency of bin `k` at `rate`. */
export const binHz = (k, rate) => (k * rate) / 2048;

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

export class Analyser {
  constructor(canvas) {
    this.canvas = canvas;
    this.levels = [];
    this.rate = 48000;
    this.frames = 0;
  }
  /** One frame from the plug-in, with the host's rate when it sends one. */
  take(levels, rate) {
    if (!Array.isArray(levels)) return;
    this.levels = levels;
    if (Number.isFinite(rate) && rate > 0) this.rate = rate;
    this.frames++;
    this.draw();
  }
  draw() {
    const c = this.canvas;
    if (!c || !c.getContext) return;
    const w = c.clientWidth || c.width, h = c.clientHeight || c.height;
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    const g = c.getContext('2d');
    if (!g) return;
    const css = getComputedStyle(c);
    g.clearRect(0, 0, w, h);
    g.strokeStyle = css.getPropertyValue('--border') || '#335';
    g.lineWidth = 1;
    g.fillStyle = css.getPropertyValue('--fg-dim') || '#89a';
    g.font = '10px sans-serif';
    for (const f of [50, 100, 200, 500, 1000, 2000, 5000, 10000]) {
      const x = axisX(f) * w;
      g.beginPath();
      g.moveTo(x, 0);
      g.lineTo(x, h);
      g.stroke();
      g.fillText(f >= 1000 ? `${f / 1000}k` : String(f), x + 2, h - 3);
    }
    const pts = framePoints(this.levels, this.rate);
    if (!pts.length) return;
    g.beginPath();
    g.moveTo(0, h);
    for (const [x, v] of pts) g.lineTo(x * w, h - v * h);
    g.lineTo(w, h);
    g.closePath();
    g.fillStyle = css.getPropertyValue('--accent') || '#1e9bff';
    g.globalAlpha = 0.55;
    g.fill();
    g.globalAlpha = 1;
  }
}
