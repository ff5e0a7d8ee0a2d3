// What the panel shows of the sound: the oscilloscope in the mixer, the
// spectrum, and the meters (oscillator levels, the output meter and the
// sequencer's playing steps), each polled while the page is visible.
import { call } from './ipc.js';

/** Repeats `fn` every `ms` while the page is visible, never two at once. */
export function poller(fn, ms) {
  let busy = false, timer = null;
  const tick = async () => {
    if (busy || globalThis.document?.hidden) return;
    busy = true;
    try { await fn(); } catch { /* the next tick tries again */ } finally { busy = false; }
  };
  return { start() { if (!timer) timer = setInterval(tick, ms); }, stop() { clearInterval(timer); timer = null; }, tick };
}

export function makeScope(holder) {
  const c = globalThis.document.createElement('canvas');
  c.className = 'scope-canvas';
  c.width = 360; c.height = 90;
  holder.append(c);
  return c;
}

export function drawScope(canvas, samples) {
  const g = canvas?.getContext?.('2d');
  if (!g) return;
  const W = canvas.width, H = canvas.height;
  g.clearRect(0, 0, W, H);
  g.strokeStyle = getComputedStyle(canvas).color || '#8fd0ff';
  g.lineWidth = 1.5;
  g.beginPath();
  const frames = Math.floor(samples.length / 2);
  const n = Math.min(frames, 1024);
  for (let i = 0; i < n; i++) {
    const f = frames - n + i;
    const v = (samples[2 * f] + samples[2 * f + 1]) / 2;
    const x = (i / Math.max(1, n - 1)) * W, y = H / 2 - Math.max(-1, Math.min(1, v)) * (H / 2 - 2);
    if (i) g.lineTo(x, y); else g.moveTo(x, y);
  }
  g.stroke();
}

/** Magnitudes (dB) of the mono mix of the newest 2^k frames, Hann window, radix-2 FFT. */
export function spectrum(samples, size = 2048) {
  const frames = Math.floor(samples.length / 2);
  const n = Math.min(size, 1 << Math.floor(Math.log2(Math.max(2, frames))));
  const re = new Float64Array(n), im = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const f = frames - n + i;
    const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1));
    re[i] = ((samples[2 * f] + samples[2 * f + 1]) / 2) * w;
  }
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const a = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; k++) {
        const wr = Math.cos(a * k), wi = Math.sin(a * k);
        const xr = re[i + k + len / 2] * wr - im[i + k + len / 2] * wi, xi = re[i + k + len / 2] * wi + im[i + k + len / 2] * wr;
        re[i + k + len / 2] = re[i + k] - xr; im[i + k + len / 2] = im[i + k] - xi;
        re[i + k] += xr; im[i + k] += xi;
      }
    }
  }
  const out = new Float64Array(n / 2);
  for (let i = 0; i < n / 2; i++) out[i] = 20 * Math.log10(Math.hypot(re[i], im[i]) / (n / 4) + 1e-9);
  return out;
}

export function drawSpectrum(canvas, samples, rate) {
  const g = canvas?.getContext?.('2d');
  if (!g || samples.length < 64) return;
  const mags = spectrum(samples);
  const W = canvas.width, H = canvas.height;
  g.clearRect(0, 0, W, H);
  g.fillStyle = getComputedStyle(canvas).color || '#57e39b';
  const nyquist = rate / 2;
  for (let x = 0; x < W; x++) {
    const f0 = 20 * Math.pow(1000, x / W), f1 = 20 * Math.pow(1000, (x + 1) / W);
    const b0 = Math.floor((f0 / nyquist) * mags.length), b1 = Math.max(b0 + 1, Math.floor((f1 / nyquist) * mags.length));
    let m = -120;
    for (let b = b0; b < b1 && b < mags.length; b++) m = Math.max(m, mags[b]);
    const h = Math.max(0, Math.min(1, (m + 90) / 90)) * H;
    g.fillRect(x, H - h, 1, h);
  }
}

/** The scope and spectrum poll: `audio_scope` with `since`, so an idle output costs no copy. */
export function scopeFeed(canvasOf, spectrumOf) {
  let since = null, rate = 48000, last = [];
  return poller(async () => {
    const args = since === null ? { frames: 2048 } : { frames: 2048, since };
    const r = await call('audio_scope', args);
    since = r.frames;
    rate = r.sampleRate || rate;
    if (r.samples.length) last = r.samples;
    drawScope(canvasOf(), last);
    drawSpectrum(spectrumOf(), last, rate);
  }, 50);
}
