// What the two layer drawings share: reading numbers from a layer record with
// defaults, the canvas that takes its parent's box, the frame loop that runs
// at about 32 frames a second on real elapsed time, pointer positions in
// canvas pixels under the panel's zoom, and the nearest-handle hit test.

export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
export const clamp01 = (v) => clamp(v, 0, 1);

/** The value when it is a finite number, else the default. */
export const num = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
/** The value when it is a boolean, else the default. */
export const flag = (v, d) => (typeof v === 'boolean' ? v : d);
/** The value when it is a non-empty text, else the default. */
export const word = (v, d) => (typeof v === 'string' && v !== '' ? v : d);

/** The field of a layer record's block, or undefined. */
export const field = (rec, block, key) => {
  const b = rec?.[block];
  return b && typeof b === 'object' ? b[key] : undefined;
};

/** The canvas size for a parent box: CSS pixels rounded (at least 1) and the backing store at a ratio of at most 2. */
export function canvasSize(boxW, boxH, dpr) {
  const w = Math.max(1, Math.round(Number(boxW) || 0));
  const h = Math.max(1, Math.round(Number(boxH) || 0));
  const r = Math.min(2, Math.max(1, Number(dpr) || 1));
  return { w, h, ratio: r, bw: Math.max(1, Math.round(w * r)), bh: Math.max(1, Math.round(h * r)) };
}

/** The pointer in canvas pixels: client pixels scaled by the drawing size over the on-screen box. */
export function toCanvas(clientX, clientY, rect, w, h) {
  const sx = rect.width > 0 ? w / rect.width : 1;
  const sy = rect.height > 0 ? h / rect.height : 1;
  return { x: (clientX - rect.left) * sx, y: (clientY - rect.top) * sy };
}

/** The item nearest to (x, y) within `radius` pixels, or null. */
export function nearest(items, x, y, radius) {
  let best = null, bestD = radius;
  for (const it of items) {
    const d = Math.hypot(it.x - x, it.y - y);
    if (d <= bestD) { best = it; bestD = d; }
  }
  return best;
}

/**
 * Whether a frame is drawn after `elapsed` seconds since the last drawn one:
 * at least 1/32 s, or always while something is held. The time added is at
 * most 0.1 s, so a page coming back from the background does not jump.
 */
export function frameStep(elapsed, held) {
  const dt = Math.min(0.1, Math.max(0, elapsed));
  return { draw: held || elapsed >= 1 / 32, dt };
}

/**
 * A canvas that follows its parent's box and a frame loop around `draw(ctx,
 * w, h, dt)`. `held()` says whether a drag is in progress.
 */
export class CanvasLoop {
  constructor(canvas, draw, held) {
    this.canvas = canvas;
    this.drawFrame = draw;
    this.held = held;
    this.w = 1;
    this.h = 1;
    this.running = false;
    this.raf = 0;
    this.last = 0;
    this.ctx = canvas.getContext('2d');
    if (typeof ResizeObserver === 'function' && canvas.parentElement) {
      new ResizeObserver(() => this.resize()).observe(canvas.parentElement);
    }
    this.resize();
  }

  /** Re-measures the parent box; the backing store changes only with the size. */
  resize() {
    const p = this.canvas.parentElement;
    const s = canvasSize(p?.clientWidth, p?.clientHeight, globalThis.devicePixelRatio);
    this.w = s.w;
    this.h = s.h;
    this.ratio = s.ratio;
    this.canvas.style.width = `${s.w}px`;
    this.canvas.style.height = `${s.h}px`;
    if (this.canvas.width !== s.bw || this.canvas.height !== s.bh) {
      this.canvas.width = s.bw;
      this.canvas.height = s.bh;
    }
    if (this.running) this.paint(0);
  }

  paint(dt) {
    if (!this.ctx) return;
    this.ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    this.drawFrame(this.ctx, this.w, this.h, dt);
  }

  start() {
    if (this.running) return;
    this.running = true;
    this.last = performance.now();
    this.paint(0);
    const tick = (now) => {
      if (!this.running) return;
      this.raf = requestAnimationFrame(tick);
      if (document.hidden) { this.last = now; return; }
      const f = frameStep((now - this.last) / 1000, this.held());
      if (!f.draw) return;
      this.last = now;
      this.paint(f.dt);
    };
    this.raf = requestAnimationFrame(tick);
  }

  stop() {
    this.running = false;
    cancelAnimationFrame(this.raf);
  }

  /** The pointer of an event in canvas pixels. */
  point(e) {
    return toCanvas(e.clientX, e.clientY, this.canvas.getBoundingClientRect(), this.w, this.h);
  }
}
