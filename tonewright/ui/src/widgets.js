// The panel's controls: knob and lever, step bar, fader, pan control, level
// meter, section key and step switch; section boxes, fold buttons, the busy
// dial, dialogs, questions, the context menu and the glow. Changes leave
// through `sendParam`; drags go through a 40 ms coalescing sender so a fast
// turn sends one request per 40 ms, not one per pointer move.
import { tr } from './i18n.js';
import { sendParam, defaultOf, controlSetters, registerLearnRange } from './shared.js';
import { readSetting, writeSetting } from './settings.js';

const SVG = 'http://www.w3.org/2000/svg';
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const doc0 = () => globalThis.document;

export function el(tag, cls, text) {
  const e = doc0().createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
/** Keeps the pointer's moves on `el`; an event without a live pointer (a synthetic one) just goes on. */
export function capturePointer(el, e) {
  try { el.setPointerCapture?.(e.pointerId); } catch { /* no such pointer */ }
}
export function button(text, cls = '', title = '') {
  const b = el('button', cls, text);
  b.type = 'button';
  if (title) b.title = title;
  return b;
}

// ---- values ---------------------------------------------------------------------

export function toPosition(value, range) {
  const span = range.max - range.min;
  return span === 0 ? 0 : clamp((value - range.min) / span, 0, 1);
}
export function fromPosition(p, range) {
  let v = range.min + p * (range.max - range.min);
  if (range.step) v = Math.round(v / range.step) * range.step;
  return clamp(v, range.min, range.max);
}
const fixed = (v, d) => (Object.is(Number(v.toFixed(d)), -0) ? (0).toFixed(d) : v.toFixed(d));

export function formatValue(value, range, kind) {
  if (range?.step) return String(Number(value.toFixed(6)));
  switch (kind) {
    case 'cutoff': {
      const f = 20 * Math.pow(1000, clamp(value / 128, 0, 1));
      if (f >= 1000) return fixed(f / 1000, f >= 10000 ? 1 : 2) + ' kHz';
      return Math.round(f) + ' Hz';
    }
    case 'pct': return Math.round(value) + ' %';
    case 'bpm': return fixed(value, 1) + ' BPM';
    case 'time': return value < 1 ? Math.round(value * 1000) + ' ms' : fixed(value, 2) + ' s';
    case 'hz':
      if (value >= 1000) return fixed(value / 1000, 2) + ' kHz';
      return fixed(value, value < 10 ? 2 : 0) + ' Hz';
    case 'db': return value <= 0.00001 ? '−∞ dB' : fixed(20 * Math.log10(value), 1) + ' dB';
    case 'gaindb': { const r = Math.round(value * 10) / 10; return (r > 0 ? '+' : '') + fixed(r, 1) + ' dB'; }
    default: {
      const s = Math.abs((range?.max ?? 1) - (range?.min ?? 0));
      return fixed(value, s >= 50 ? 0 : s >= 5 ? 1 : 2);
    }
  }
}

/** push keeps only the latest pair and sends it once when the timer fires or on flushNow. */
export function coalescingSender(delay = 40, send = (n, v) => sendParam(n, v), timers = globalThis) {
  let latest = null, timer = null;
  const fire = () => {
    timer = null;
    if (latest) { const [n, v] = latest; latest = null; send(n, v); }
  };
  return {
    push(name, value) { latest = [name, value]; if (!timer) timer = timers.setTimeout(fire, delay); },
    flushNow() { if (timer) { timers.clearTimeout(timer); timer = null; } fire(); },
  };
}

function register(opts, setter) {
  if (opts.param) controlSetters.set(opts.param, setter);
  if (opts.register && opts.param) opts.register.set?.(opts.param, setter);
}
function defaultFor(opts, drawn) {
  if (typeof opts.default === 'number') return opts.default;
  try {
    const d = opts.param ? defaultOf(opts.param) : undefined;
    if (typeof d === 'number') return d;
  } catch { /* before the app is wired: the drawn value */ }
  return drawn;
}

// ---- glow ------------------------------------------------------------------------

const STOPS = [[0, '#155EC4'], [0.22, '#1E9BFF'], [0.42, '#8FD0FF'], [0.49, '#FFC46B'], [0.6, '#FF8A2B'], [1, '#57E39B']];
const srgbToLin = (c) => (c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4));
const linToSrgb = (c) => (c <= 0.0031308 ? 12.92 * c : 1.055 * Math.pow(c, 1 / 2.4) - 0.055);
function hexToOklab(hex) {
  const n = parseInt(hex.slice(1), 16);
  const [r, g, b] = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((v) => srgbToLin(v / 255));
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return [0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s, 1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s];
}
function oklabToHex([L, a, b]) {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const rgb = [4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s, -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s];
  return '#' + rgb.map((c) => Math.round(clamp(linToSrgb(clamp(c, 0, 1)), 0, 1) * 255).toString(16).padStart(2, '0')).join('').toUpperCase();
}
const LAB_STOPS = STOPS.map(([t, hex]) => [t, hexToOklab(hex)]);
const glowCache = new Map();
export function glowColour(h) {
  const q = Math.round(clamp(h, 0, 1) * 400);
  if (glowCache.has(q)) return glowCache.get(q);
  const x = q / 400;
  let i = 0;
  while (i < LAB_STOPS.length - 2 && x > LAB_STOPS[i + 1][0]) i++;
  const [t0, c0] = LAB_STOPS[i], [t1, c1] = LAB_STOPS[i + 1];
  const t = clamp((x - t0) / (t1 - t0), 0, 1);
  const e = t * t * (3 - 2 * t);
  const out = oklabToHex(c0.map((v, k) => v + (c1[k] - v) * e));
  glowCache.set(q, out);
  return out;
}
export function applyGlow(colored = readSetting('coloredGlow', true), size = readSetting('glowSize', 'soft'), d = doc0()) {
  const root = d.documentElement;
  root.dataset.glow = colored ? 'colored' : 'skin';
  root.dataset.glowSize = size === 'small' ? 'small' : 'soft';
  const small = size === 'small';
  root.style.setProperty('--glow-blur', small ? '0px' : '6px');
  root.style.setProperty('--skin-glow', small ? '0px' : '2px');
  root.style.setProperty('--skin-glow-span', small ? '0px' : '5px');
}
export function setColoredGlow(on) { writeSetting('coloredGlow', !!on); applyGlow(); }
export function setGlowSize(size) { writeSetting('glowSize', size === 'small' ? 'small' : 'soft'); applyGlow(); }
export const previewGlow = (colored, size) => applyGlow(colored, size);

// ---- knob and lever ----------------------------------------------------------------

export function controlStyle(panelKey, fallback = 'knobs') {
  const own = readSetting('controls:' + panelKey, null);
  if (own === 'knobs' || own === 'sliders') return own;
  const all = readSetting('controls', null);
  if (all === 'knobs' || all === 'sliders') return all;
  return fallback;
}

function beginEdit(valueEl, current, commit, comma) {
  const input = el('input', 'value-edit');
  input.type = 'text';
  input.value = String(Math.round(current() * 1000) / 1000);
  const text = valueEl.textContent;
  valueEl.textContent = '';
  valueEl.append(input);
  input.focus();
  input.select();
  let done = false;
  const end = (accept) => {
    if (done) return;
    done = true;
    const raw = comma ? input.value.replace(',', '.') : input.value;
    input.remove();
    valueEl.textContent = text;
    const v = parseFloat(raw);
    if (accept && raw.trim() !== '' && Number.isFinite(v)) commit(v);
  };
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') end(true);
    else if (e.key === 'Escape') end(false);
  });
  input.addEventListener('blur', () => end(true));
}

export function makeKnob(opts) {
  if (opts.forceLever || (opts.lever && controlStyle(opts.lever, opts.leverDefault ?? 'knobs') === 'sliders')) return makeLever(opts);
  const range = opts.range;
  let value = clamp(opts.value ?? range.min, range.min, range.max);
  const drawn = value;
  const sender = coalescingSender(40);
  const wrap = el('div', `ctl knob ${opts.size ?? 'md'}`);
  wrap.dataset.learn = opts.param ?? '';
  if (opts.hint) wrap.title = opts.hint;
  const svg = doc0().createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 100 100');
  svg.classList.add('knob-ring');
  const mk = (cls) => {
    const c = doc0().createElementNS(SVG, 'circle');
    c.setAttribute('cx', '50'); c.setAttribute('cy', '50'); c.setAttribute('r', '44');
    c.setAttribute('pathLength', '100'); c.setAttribute('class', cls);
    svg.append(c);
    return c;
  };
  mk('knob-track');
  const arc = mk('knob-value');
  const face = el('div', 'knob-face');
  face.setAttribute('role', 'slider');
  face.tabIndex = 0;
  face.setAttribute('aria-label', opts.label ?? opts.param ?? '');
  face.setAttribute('aria-valuemin', String(range.min));
  face.setAttribute('aria-valuemax', String(range.max));
  const pointer = el('div', 'knob-pointer');
  const picture = el('div', 'knob-img');
  picture.append(el('div', 'knob-mark'));
  face.append(picture, pointer);
  const dial = el('div', 'knob-dial');
  dial.append(svg, face);
  const valueEl = el('div', 'ctl-value');
  wrap.append(dial, valueEl);
  if (!opts.hideLabel) wrap.append(el('div', 'ctl-label', opts.label ?? ''));
  const text = (v) => (opts.format ? opts.format(v) : formatValue(v, range, opts.kind));
  const paint = () => {
    const h = toPosition(value, range);
    arc.style.strokeDasharray = `${h * 75} 100`;
    arc.style.visibility = h < 0.004 ? 'hidden' : 'visible';
    const turn = `rotate(${-135 + 270 * h}deg)`;
    pointer.style.transform = turn;
    picture.style.transform = turn;
    wrap.style.setProperty('--glow-level', String(h));
    wrap.style.setProperty('--glow-color', glowColour(h));
    valueEl.textContent = text(value);
    face.setAttribute('aria-valuenow', String(Math.round(value * 1000) / 1000));
    face.setAttribute('aria-valuetext', valueEl.textContent);
  };
  const change = (v, now) => {
    v = clamp(v, range.min, range.max);
    if (v === value && !now) { paint(); return; }
    value = v;
    paint();
    if (now) { sender.flushNow(); if (opts.param) sendParam(opts.param, value); } else if (opts.param) sender.push(opts.param, value);
    opts.onChange?.(value);
  };
  let drag = null;
  face.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    drag = { y: e.clientY, p: toPosition(value, range) };
    capturePointer(face, e);
    e.preventDefault();
  });
  face.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const p = clamp(drag.p - (e.clientY - drag.y) * 0.005, 0, 1);
    change(fromPosition(p, range), false);
  });
  const release = () => { if (drag) { drag = null; sender.flushNow(); } };
  face.addEventListener('pointerup', release);
  face.addEventListener('pointercancel', release);
  face.addEventListener('wheel', (e) => {
    e.preventDefault();
    const p = clamp(toPosition(value, range) + (e.deltaY < 0 ? 0.012 : -0.012), 0, 1);
    change(fromPosition(p, range), true);
  }, { passive: false });
  face.addEventListener('keydown', (e) => {
    const span = range.max - range.min;
    const d = span * (e.shiftKey ? 0.1 : 0.01);
    let v = null;
    if (e.key === 'ArrowUp' || e.key === 'ArrowRight') v = value + d;
    else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') v = value - d;
    else if (e.key === 'Home') v = range.min;
    else if (e.key === 'End') v = range.max;
    if (v === null) return;
    e.preventDefault();
    change(v, true);
  });
  face.addEventListener('dblclick', () => change(defaultFor(opts, drawn), true));
  valueEl.addEventListener('click', () => {
    if (valueEl.querySelector('input')) return;
    beginEdit(valueEl, () => value, (v) => change(v, true), false);
  });
  const setter = (v) => { value = clamp(Number(v), range.min, range.max); paint(); };
  register(opts, setter);
  registerLearnRange(opts.param, range.min, range.max);
  paint();
  return { element: wrap, set: setter, get: () => value };
}

export function makeLever(opts) {
  const range = opts.range;
  const round = (v) => (range.step ? Math.round(v / range.step) * range.step : v);
  let value = clamp(round(opts.value ?? range.min), range.min, range.max);
  const drawn = value;
  const sender = coalescingSender(40);
  const wrap = el('div', `ctl lever ${opts.size ?? 'md'}` + (opts.red ? ' red' : ''));
  wrap.dataset.learn = opts.param ?? '';
  if (opts.hint) wrap.title = opts.hint;
  const readout = el('div', 'ctl-value lever-readout');
  readout.title = tr('Click to type a value');
  const slot = el('div', 'lever-slot');
  slot.setAttribute('role', 'slider');
  slot.tabIndex = 0;
  slot.setAttribute('aria-label', opts.label ?? opts.param ?? '');
  const track = el('div', 'lever-track'), fill = el('div', 'lever-fill'), cap = el('div', 'lever-cap');
  slot.append(track, fill, cap);
  if (range.step) {
    const steps = Math.round((range.max - range.min) / range.step);
    if (steps >= 1 && steps <= 20) {
      for (const side of ['left', 'right']) {
        const ticks = el('div', `lever-ticks ${side}`);
        for (let i = 0; i <= steps; i++) {
          const t = el('i');
          t.style.bottom = `calc(8px + (100% - 16px) * ${i / steps})`;
          ticks.append(t);
        }
        slot.append(ticks);
      }
    }
  }
  wrap.append(readout, slot);
  if (!opts.hideLabel) wrap.append(el('div', 'ctl-label', opts.label ?? ''));
  let dragging = false;
  const paint = () => {
    const p = toPosition(value, range);
    cap.style.top = `calc(8px + (100% - 16px) * ${1 - p})`;
    fill.style.height = `calc((100% - 16px) * ${p})`;
    readout.textContent = opts.format ? opts.format(value) : formatValue(value, range, opts.kind);
    wrap.style.setProperty('--glow-level', String(p));
    wrap.style.setProperty('--glow-color', glowColour(p));
    slot.setAttribute('aria-valuenow', String(Math.round(value * 1000) / 1000));
  };
  const setValue = (v, now) => {
    v = clamp(round(v), range.min, range.max);
    const changed = v !== value;
    value = v;
    paint();
    if (!changed && !now) return;
    if (now) { sender.flushNow(); if (opts.param) sendParam(opts.param, value); } else if (opts.param) sender.push(opts.param, value);
    opts.onChange?.(value);
  };
  let press = null;
  slot.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    const rect = slot.getBoundingClientRect();
    const L = Math.max(20, rect.height - 16);
    if (e.target !== cap) setValue(fromPosition(clamp(1 - (e.clientY - rect.top - 8) / L, 0, 1), range), false);
    press = { y: e.clientY, p: toPosition(value, range), L };
    dragging = true;
    capturePointer(slot, e);
    e.preventDefault();
  });
  slot.addEventListener('pointermove', (e) => {
    if (!press) return;
    const L = e.shiftKey ? press.L * 5 : press.L;
    setValue(fromPosition(clamp(press.p - (e.clientY - press.y) / L, 0, 1), range), false);
  });
  const release = () => { if (press) { press = null; dragging = false; sender.flushNow(); } };
  slot.addEventListener('pointerup', release);
  slot.addEventListener('pointercancel', release);
  slot.addEventListener('wheel', (e) => {
    e.preventDefault();
    const d = range.step ? range.step : (range.max - range.min) * 0.012;
    setValue(value + (e.deltaY < 0 ? d : -d), true);
  }, { passive: false });
  slot.addEventListener('keydown', (e) => {
    const base = range.step ? range.step : (range.max - range.min) * 0.01;
    const d = !range.step && e.shiftKey ? base * 10 : base;
    let v = null;
    if (e.key === 'ArrowUp' || e.key === 'ArrowRight') v = value + d;
    else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') v = value - d;
    else if (e.key === 'Home') v = range.min;
    else if (e.key === 'End') v = range.max;
    if (v === null) return;
    e.preventDefault();
    setValue(v, true);
  });
  slot.addEventListener('dblclick', () => setValue(defaultFor(opts, drawn), true));
  readout.addEventListener('click', () => {
    if (readout.querySelector('input')) return;
    beginEdit(readout, () => value, (v) => setValue(v, true), true);
  });
  const setter = (v) => { if (dragging) return; value = clamp(Number(v), range.min, range.max); paint(); };
  register(opts, setter);
  registerLearnRange(opts.param, range.min, range.max);
  paint();
  return { element: wrap, set: setter, get: () => value };
}

export function makeStyleKey(panelKey, onChange, fallback = 'knobs') {
  const b = button('', 'style-key');
  b.setAttribute('aria-label', tr("Draw this panel's controls as knobs or as sliders"));
  const paint = () => {
    const s = controlStyle(panelKey, fallback);
    b.textContent = '';
    b.append(el('span', 'led'), el('span', 'style-icon', s === 'sliders' ? '☰' : '◔'), el('span', '', s === 'sliders' ? tr('Sliders') : tr('Knobs')));
    b.title = s === 'sliders' ? tr('Sliders — click for knobs') : tr('Knobs — click for sliders');
    b.setAttribute('aria-pressed', String(s === 'sliders'));
  };
  b.addEventListener('click', () => {
    const next = controlStyle(panelKey, fallback) === 'sliders' ? 'knobs' : 'sliders';
    writeSetting('controls:' + panelKey, next);
    paint();
    onChange?.(next);
  });
  paint();
  return b;
}

// ---- step bar, fader, pan ------------------------------------------------------------

export function makeStepBar(o) {
  const step = o.step ?? 1;
  const snap = (v) => clamp(Math.round(v / step) * step, o.min, o.max);
  let value = snap(o.value ?? o.min);
  const sender = coalescingSender(40);
  const wrap = el('div', 'ctl step-bar');
  wrap.dataset.learn = o.param ?? '';
  if (o.hint) wrap.title = o.hint;
  const minus = button('−', 'step-minus'), plus = button('+', 'step-plus');
  const trackEl = el('div', 'step-track'); trackEl.tabIndex = 0;
  const fillEl = el('div', 'step-fill'), valueEl = el('div', 'step-value');
  trackEl.append(fillEl, valueEl);
  wrap.append(el('div', 'ctl-label', o.label ?? ''), minus, trackEl, plus);
  const paint = () => {
    fillEl.style.width = `${((value - o.min) / Math.max(1e-9, o.max - o.min)) * 100}%`;
    valueEl.textContent = String(value);
    minus.disabled = value <= o.min;
    plus.disabled = value >= o.max;
    wrap.classList.toggle('at-min', value <= o.min);
    wrap.classList.toggle('at-max', value >= o.max);
  };
  const set = (v, now) => {
    v = snap(v);
    if (v === value) return;
    value = v;
    paint();
    if (now) { sender.flushNow(); if (o.param) sendParam(o.param, value); } else if (o.param) sender.push(o.param, value);
    o.onChange?.(value);
  };
  for (const [b, dir] of [[minus, -1], [plus, 1]]) {
    let delay = null, repeat = null;
    const stop = () => { clearTimeout(delay); clearInterval(repeat); delay = repeat = null; };
    b.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      set(value + dir * step, true);
      delay = setTimeout(() => { repeat = setInterval(() => set(value + dir * step, true), 70); }, 420);
    });
    b.addEventListener('pointerup', stop);
    b.addEventListener('pointercancel', stop);
    b.addEventListener('pointerleave', stop);
    globalThis.addEventListener?.('blur', stop);
    b.addEventListener('click', (e) => { if (e.detail === 0) set(value + dir * step, true); });
  }
  let dragging = false;
  const fromX = (e) => {
    const r = trackEl.getBoundingClientRect();
    return o.min + clamp((e.clientX - r.left) / Math.max(1, r.width), 0, 1) * (o.max - o.min);
  };
  trackEl.addEventListener('pointerdown', (e) => { dragging = true; capturePointer(trackEl, e); set(fromX(e), false); });
  trackEl.addEventListener('pointermove', (e) => { if (dragging) set(fromX(e), false); });
  const up = () => { if (dragging) { dragging = false; sender.flushNow(); } };
  trackEl.addEventListener('pointerup', up);
  trackEl.addEventListener('pointercancel', up);
  trackEl.addEventListener('wheel', (e) => { e.preventDefault(); set(value + (e.deltaY > 0 ? -step : step), true); }, { passive: false });
  trackEl.addEventListener('keydown', (e) => {
    const map = { ArrowUp: step, ArrowRight: step, ArrowDown: -step, ArrowLeft: -step, PageUp: 4 * step, PageDown: -4 * step };
    if (e.key in map) { e.preventDefault(); set(value + map[e.key], true); } else if (e.key === 'Home') set(o.min, true);
    else if (e.key === 'End') set(o.max, true);
  });
  const setter = (v) => { value = snap(Number(v)); paint(); };
  register(o, setter);
  registerLearnRange(o.param, o.min, o.max);
  paint();
  return { element: wrap, set: setter, get: () => value };
}

export function makeFader(o) {
  const range = o.range;
  let value = clamp(o.value ?? range.min, range.min, range.max);
  const sender = coalescingSender(40);
  const wrap = el('div', 'ctl fader');
  wrap.dataset.learn = o.param ?? '';
  const slot = el('div', 'fader-slot'), fillEl = el('div', 'fader-fill'), cap = el('div', 'fader-cap');
  const readout = el('div', 'ctl-value');
  slot.append(fillEl, cap);
  wrap.append(slot, readout);
  const paint = () => {
    const p = toPosition(value, range);
    const capH = cap.offsetHeight || 24;
    cap.style.bottom = `calc(${p * 100}% - ${p * capH}px)`;
    fillEl.style.height = `${p * 100}%`;
    readout.textContent = formatValue(value, range, o.kind);
  };
  const set = (v, now) => {
    value = clamp(v, range.min, range.max);
    paint();
    if (now) { sender.flushNow(); if (o.param) sendParam(o.param, value); } else if (o.param) sender.push(o.param, value);
    o.onChange?.(value);
  };
  let press = null;
  slot.addEventListener('pointerdown', (e) => { press = { y: e.clientY, p: toPosition(value, range) }; capturePointer(slot, e); });
  slot.addEventListener('pointermove', (e) => {
    if (!press) return;
    const h = Math.max(1, slot.getBoundingClientRect().height);
    const d = ((press.y - e.clientY) / h) * (e.shiftKey ? 0.1 : 1);
    set(fromPosition(clamp(press.p + d, 0, 1), range), false);
  });
  const up = () => { if (press) { press = null; sender.flushNow(); } };
  slot.addEventListener('pointerup', up);
  slot.addEventListener('pointercancel', up);
  slot.addEventListener('wheel', (e) => {
    e.preventDefault();
    set(fromPosition(clamp(toPosition(value, range) + (e.deltaY < 0 ? 0.02 : -0.02), 0, 1), range), true);
  }, { passive: false });
  slot.addEventListener('dblclick', () => set(o.dblDefault ?? fromPosition(0.75, range), true));
  const setter = (v) => { value = clamp(Number(v), range.min, range.max); paint(); };
  register(o, setter);
  registerLearnRange(o.param, range.min, range.max);
  paint();
  return { element: wrap, set: setter, get: () => value };
}

export const panText = (b) => (Math.round(Math.abs(b) * 100) === 0 ? 'C' : `${b < 0 ? 'L' : 'R'} ${Math.round(Math.abs(b) * 100)}`);

export function makePanControl(o) {
  let b = clamp((o.value ?? 0.5) * 2 - 1, -1, 1);
  const sender = coalescingSender(40);
  const wrap = el('div', 'ctl pan');
  wrap.dataset.learn = o.param ?? '';
  const lane = el('div', 'pan-lane'), dot = el('div', 'pan-dot'), label = el('div', 'pan-text');
  lane.append(dot);
  wrap.append(lane, label);
  const paint = () => {
    const p = (b + 1) / 2;
    dot.style.left = `calc(${p * 100}% - 4px)`;
    label.textContent = panText(b);
    wrap.title = label.textContent;
  };
  const set = (nb) => {
    b = clamp(nb, -1, 1);
    paint();
    if (o.param) sender.push(o.param, (b + 1) / 2);
    o.onChange?.((b + 1) / 2);
  };
  let press = null;
  lane.addEventListener('pointerdown', (e) => { press = { x: e.clientX, b }; capturePointer(lane, e); });
  lane.addEventListener('pointermove', (e) => { if (press) set(press.b + (e.clientX - press.x) * 0.02); });
  const up = () => { if (press) { press = null; sender.flushNow(); } };
  lane.addEventListener('pointerup', up);
  lane.addEventListener('pointercancel', up);
  lane.addEventListener('dblclick', () => set(0));
  const setter = (v) => { b = clamp(Number(v) * 2 - 1, -1, 1); paint(); };
  register(o, setter);
  registerLearnRange(o.param, -1, 1);
  paint();
  return { element: wrap, set: setter, get: () => (b + 1) / 2 };
}

// ---- level meter -------------------------------------------------------------------------

export function vuLitSegments(x) {
  const d = x > 0.00001 ? 20 * Math.log10(x) : -60;
  return d > -48 ? clamp(Math.round(((d + 48) / 48) * 15), 0, 15) + 1 : 0;
}
export function makeVuMeter() {
  const wrap = el('div', 'vu');
  const segs = [];
  for (let i = 0; i < 16; i++) {
    const s = el('i', 'vu-seg');
    const db = -48 + (i / 15) * 48;
    s.classList.add(db > -3 ? 'red' : db > -12 ? 'amber' : 'green');
    segs.push(s);
    wrap.prepend(s);
  }
  for (const t of [-24, -12, -6]) {
    const tick = el('b', 'vu-tick');
    tick.style.bottom = `${((t + 48) / 48) * 100}%`;
    wrap.append(tick);
  }
  const peakMark = el('div', 'vu-peak');
  wrap.append(peakMark);
  const state = { peak: 0, calls: 0 };
  const setLevel = (x) => {
    const d = x > 0.00001 ? 20 * Math.log10(x) : -60;
    const lit = vuLitSegments(x);
    segs.forEach((s, i) => s.classList.toggle('on', i < lit));
    if (d >= state.peak) { state.peak = d; state.calls = 0; } else if (++state.calls > 4) state.peak -= 1.4;
    peakMark.style.display = state.peak > -47 ? '' : 'none';
    peakMark.style.bottom = `${clamp((state.peak + 48) / 48, 0, 1) * 100}%`;
  };
  return { element: wrap, setLevel, state };
}

// ---- keys and boxes --------------------------------------------------------------------

export function makeSectionKey(o) {
  let on = !!o.on;
  const b = button('', 'section-key');
  b.dataset.learn = o.param ?? '';
  if (o.title) b.title = o.title;
  const paint = () => {
    b.textContent = '';
    b.append(el('span', 'key-dot'), el('span', '', on ? tr('On') : tr('Off')));
    b.classList.toggle('on', on);
    b.setAttribute('aria-label', `${o.label ?? ''}: ${on ? tr('On') : tr('Off')}`);
    // A section's own key dims it; a switch inside it (dimsGroup false) does not.
    if (o.dimsGroup !== false) b.closest?.('.group')?.classList.toggle('group-off', !on);
  };
  b.addEventListener('click', () => {
    const next = !on;
    if (o.guard && o.guard(next) === false) return;
    on = next;
    paint();
    o.onChange?.(on);
  });
  if (o.param) registerLearnRange(o.param, 0, 1, true);
  const setter = (v) => { on = !!v; paint(); };
  if (o.param) controlSetters.set(o.param, setter);
  paint();
  b.repaint = paint;
  return { element: b, set: setter, get: () => on };
}
export function makeSectionHead(title, key) {
  const h = el('div', 'section-head');
  h.append(el('span', 'section-title', title));
  if (key) h.append(key.element ?? key);
  return h;
}
export function makeStepSwitch(o) {
  let on = !!o.on;
  const b = button('', 'step-switch');
  if (o.title) b.title = o.title;
  const setOn = (v) => { on = !!v; b.classList.toggle('on', on); b.setAttribute('aria-pressed', String(on)); };
  b.addEventListener('click', () => { setOn(!on); o.onChange?.(on); });
  setOn(on);
  return { element: b, setOn };
}
export function makeGroup(title, extra = '') {
  const element = el('section', 'group' + (extra ? ' ' + extra : ''));
  const head = el('div', 'group-head');
  head.append(el('span', 'group-title', title));
  const body = el('div', 'group-body');
  element.append(head, body);
  return { element, head, body };
}
export function addFoldButton(group, key, startFolded) {
  const b = button('', 'fold-button');
  const g = group.element ?? group;
  const head = g.querySelector('.group-head') ?? g;
  let folded = startFolded ? true : !!readSetting('fold:' + key, false);
  const paint = () => {
    b.textContent = folded ? '▸' : '▾';
    b.title = folded ? tr('Open this section') : tr('Close this section');
    g.classList.toggle('folded', folded);
  };
  const fold = (v) => {
    folded = v === undefined ? !folded : !!v;
    writeSetting('fold:' + key, folded);
    paint();
    globalThis.dispatchEvent?.(new Event('resize'));
  };
  b.addEventListener('click', () => fold());
  head.append(b);
  paint();
  fold.isFolded = () => folded;
  g.foldFn = fold;
  return fold;
}
export function makeLedButton(text, led = 'cyan', extra = '') {
  const b = button('', `led-button led-${led}` + (extra ? ' ' + extra : ''));
  b.append(el('span', 'led'), el('span', 'led-text', text));
  return b;
}

export function onDoubleTap(target, fn) {
  let last = null;
  target.addEventListener('pointerdown', (e) => {
    const now = Date.now();
    if (last && now - last.t <= 350 && Math.abs(e.clientX - last.x) <= 8 && Math.abs(e.clientY - last.y) <= 8) {
      last = null;
      fn(e);
    } else last = { t: now, x: e.clientX, y: e.clientY };
  });
}

// ---- busy dial ------------------------------------------------------------------------------

const STAGE_LABELS = {
  building: () => tr('Building the factory bank'), listing: () => tr('Reading patches'), importing: () => tr('Converting Hydra banks'),
  generating: () => tr('Rebuilding the extra volume'),
};
export const stageLabel = (stage) => (Object.hasOwn(STAGE_LABELS, stage) ? STAGE_LABELS[stage]() : tr('Please Wait'));
export const busyDial = (() => {
  let overlay = null, timer = null, stage = '', percent = 0;
  const paint = () => {
    if (!overlay) return;
    overlay.querySelector('.busy-percent').textContent = `${percent}%`;
    overlay.querySelector('.busy-stage').textContent = stage;
    const ring = overlay.querySelector('.busy-value');
    ring.style.strokeDasharray = `${percent} 100`;
    ring.style.visibility = percent < 0.5 ? 'hidden' : 'visible';
  };
  const show = () => {
    timer = null;
    if (overlay) return;
    overlay = el('div', 'busy-overlay');
    overlay.innerHTML = '<svg viewBox="0 0 120 120"><circle class="busy-track" cx="60" cy="60" r="52" pathLength="100"/>'
      + '<circle class="busy-value" cx="60" cy="60" r="52" pathLength="100"/></svg>';
    overlay.append(el('div', 'busy-percent'), el('div', 'busy-wait', tr('Please Wait')), el('div', 'busy-stage'));
    doc0().body.append(overlay);
    paint();
  };
  return {
    begin(delay = 200) { if (!overlay && !timer) timer = setTimeout(show, delay); },
    set(text, p) { stage = text; percent = clamp(Math.round(Number(p) || 0), 0, 100); paint(); },
    end() { clearTimeout(timer); timer = null; overlay?.remove(); overlay = null; },
    isOpen: () => !!overlay,
  };
})();

// ---- dialogs ---------------------------------------------------------------------------------

const openDialogs = [];
export const dialogOpen = () => openDialogs.length > 0;
export function openDialog(title, onClose) {
  const overlay = el('div', 'dialog-overlay');
  const box = el('div', 'dialog');
  box.setAttribute('role', 'dialog');
  const head = el('div', 'dialog-head');
  const x = button('✕', 'dialog-x', tr('Close'));
  head.append(el('span', 'dialog-title', title), x);
  const body = el('div', 'dialog-body');
  box.append(head, body);
  overlay.append(box);
  doc0().body.append(overlay);
  const entry = {};
  const remove = () => {
    const i = openDialogs.indexOf(entry);
    if (i >= 0) openDialogs.splice(i, 1);
    overlay.remove();
    globalThis.removeEventListener?.('resize', keepInside);
  };
  const close = () => { if (!overlay.isConnected) return; remove(); onClose?.(); };
  entry.close = close;
  openDialogs.push(entry);
  x.addEventListener('click', close);
  overlay.addEventListener('pointerdown', (e) => { if (e.target === overlay) close(); });
  let detached = false;
  const ratio = () => { const r = box.getBoundingClientRect(); return box.offsetWidth ? r.width / box.offsetWidth : 1; };
  const place = (left, top) => {
    const W = globalThis.innerWidth, H = globalThis.innerHeight;
    const w = box.offsetWidth;
    left = clamp(left, 0, Math.max(0, W / ratio() - w));
    top = clamp(top, 0, Math.max(0, (0.9 * H) / ratio() - 160));
    box.style.left = `${left}px`;
    box.style.top = `${top}px`;
    box.style.maxHeight = `${Math.max(160, (0.9 * H) / ratio() - top)}px`;
  };
  const keepInside = () => { if (detached) place(parseFloat(box.style.left) || 0, parseFloat(box.style.top) || 0); };
  globalThis.addEventListener?.('resize', keepInside);
  head.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('button, input, select, textarea, a')) return;
    const r = box.getBoundingClientRect(), k = ratio();
    if (!detached) {
      box.style.width = `${box.offsetWidth}px`;
      box.classList.add('detached');
      detached = true;
      place(r.left / k, r.top / k);
    }
    const start = { x: e.clientX, y: e.clientY, left: parseFloat(box.style.left), top: parseFloat(box.style.top) };
    const move = (m) => place(start.left + (m.clientX - start.x) / k, start.top + (m.clientY - start.y) / k);
    const up = () => { doc0().removeEventListener('pointermove', move); doc0().removeEventListener('pointerup', up); };
    doc0().addEventListener('pointermove', move);
    doc0().addEventListener('pointerup', up);
  });
  onDoubleTap(head, () => {
    detached = false;
    box.classList.remove('detached');
    for (const p of ['left', 'top', 'width', 'maxHeight']) box.style[p] = '';
  });
  return { element: box, body, close, dismiss: remove };
}
globalThis.document?.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && openDialogs.length) { e.stopPropagation(); openDialogs[openDialogs.length - 1].close(); }
}, true);

/** A grip on a browser dialog's right edge that sets its width (at least 560 px), kept in `pbModalWidth`. */
export function dialogWidthGrip(box) {
  const grip = el('div', 'dialog-width-grip');
  grip.title = tr('Drag to resize (double-click to reset)');
  const stored = Number(readSetting('pbModalWidth', 0));
  if (stored >= 560) box.style.width = `${stored}px`;
  let drag = null;
  grip.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    drag = { x: e.clientX, w: box.offsetWidth };
    capturePointer(grip, e);
    e.preventDefault();
  });
  grip.addEventListener('pointermove', (e) => {
    if (drag) box.style.width = `${Math.max(560, Math.round(drag.w + e.clientX - drag.x))}px`;
  });
  grip.addEventListener('pointerup', () => {
    if (!drag) return;
    drag = null;
    writeSetting('pbModalWidth', parseFloat(box.style.width) || 560);
  });
  grip.addEventListener('dblclick', () => { box.style.width = ''; writeSetting('pbModalWidth', null); });
  box.append(grip);
  return grip;
}

function questionButtons(d, cancelLed, actionText, actionLed, answer) {
  const row = el('div', 'dialog-buttons');
  const cancel = makeLedButton(tr('Cancel'), cancelLed);
  const act = makeLedButton(actionText, actionLed, 'primary');
  row.append(cancel, act);
  d.body.append(row);
  cancel.addEventListener('click', () => { d.close(); });
  return { cancel, act };
}
export function askConfirm(title, text, action) {
  return new Promise((resolve) => {
    let result = false;
    const d = openDialog(title, () => resolve(result));
    d.body.append(el('p', 'dialog-text', text));
    const { act } = questionButtons(d, 'green', action, 'red');
    act.addEventListener('click', () => { result = true; d.close(); });
    act.focus();
  });
}
export function askDelete(title, text, action = tr('Delete')) {
  return new Promise((resolve) => {
    let result = false;
    const d = openDialog(title, () => resolve(result));
    d.body.append(el('p', 'dialog-text', text));
    const { act } = questionButtons(d, 'red', action, 'red');
    act.addEventListener('click', () => { result = true; d.close(); });
    act.focus();
  });
}
export function askText(title, caption, initial = '', action = tr('OK')) {
  return new Promise((resolve) => {
    let result;
    const d = openDialog(title, () => resolve(result));
    const label = el('label', 'dialog-field');
    label.append(el('span', '', caption));
    const input = el('input');
    input.type = 'text';
    input.value = initial;
    label.append(input);
    d.body.append(label);
    const { act } = questionButtons(d, 'red', action, 'cyan');
    const ok = () => { result = input.value; d.close(); };
    act.addEventListener('click', ok);
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') ok(); });
    input.focus();
    input.select();
  });
}

// ---- context menu ----------------------------------------------------------------------------

let openMenu = null;
export function closeContextMenu() {
  if (!openMenu) return;
  openMenu.cleanup();
  openMenu.element.remove();
  openMenu = null;
}
export function showContextMenu(x, y, items) {
  closeContextMenu();
  const menu = el('div', 'context-menu');
  menu.setAttribute('role', 'menu');
  for (const it of items) {
    if (it.swatches) {
      const row = el('div', 'menu-swatches');
      for (const s of it.swatches) {
        const b = button('', 'menu-swatch' + (s.value === it.current ? ' current' : ''), s.label);
        if (s.value) b.style.background = s.value; else b.textContent = tr('none');
        b.addEventListener('click', () => { closeContextMenu(); it.onPick?.(s.value); });
        row.append(b);
      }
      menu.append(row);
      continue;
    }
    const b = button(it.label, 'menu-item' + (it.danger ? ' danger' : ''), it.tooltip ?? '');
    b.disabled = !!it.disabled;
    b.addEventListener('click', () => { closeContextMenu(); it.action?.(); });
    menu.append(b);
  }
  doc0().body.append(menu);
  const W = globalThis.innerWidth, H = globalThis.innerHeight;
  const r = menu.getBoundingClientRect();
  menu.style.left = `${Math.max(4, Math.min(x, W - r.width - 4))}px`;
  menu.style.top = `${Math.max(4, Math.min(y, H - r.height - 4))}px`;
  const outside = (e) => { if (!menu.contains(e.target)) closeContextMenu(); };
  const key = (e) => { if (e.key === 'Escape') closeContextMenu(); };
  const wheel = () => closeContextMenu();
  doc0().addEventListener('pointerdown', outside, true);
  doc0().addEventListener('keydown', key, true);
  doc0().addEventListener('wheel', wheel, true);
  openMenu = { element: menu, cleanup() {
    doc0().removeEventListener('pointerdown', outside, true);
    doc0().removeEventListener('keydown', key, true);
    doc0().removeEventListener('wheel', wheel, true);
  } };
  return menu;
}
