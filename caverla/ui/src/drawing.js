// The drawing box of the layer plate: the flat graph and the space view
// beside the knob bay, the 2D/3D tabs that switch between them, the seam
// that shares the plate between the bay and the drawing, and what the views
// are given: a live record of the selected layer (or, for the emulated
// units, a reverb-shaped stand-in built from the unit's own fields), its
// impulse response and its level. Edits go to the plate's edit callback,
// which translates them for the unit and writes mirror and plug-in.
import { createFlatView, t246Model } from './flat.js';
import { createSpaceView } from './space.js';
import { num, clamp } from './viewkit.js';

const L480_TYPES = { hall: 'hall', room: 'room', plate: 'plate', space: 'hall', ambience: 'room', effect: 'chamber' };
const L224_TYPES = { 1: 'room', 2: 'hall', 3: 'hall', 4: 'chamber', 5: 'hall', 6: 'hall' };
const REV7_TYPES = {
  hall: 'hall', room: 'room', plate: 'plate', spring: 'hall', early: 'room', gate: 'room', reverse: 'room',
  delay: 'chamber', echo: 'chamber', mod: 'chamber',
};
const T246_ROOMS = { s: ['room', 40], m: ['hall', 82], l: ['hall', 124], e: ['plate', 64], n: ['room', 30] };

/** Whether a layer of this kind is drawn through a stand-in (the T246 only in the space view). */
export const substituted = (kind, space) => kind === 'l480' || kind === 'l224' || kind === 'rev7' || (space && kind === 't246');

/** The reverb record a unit layer is drawn as. */
export function unitReverb(layer) {
  const kind = layer?.kind;
  const u = (layer?.[kind] && typeof layer[kind] === 'object') ? layer[kind] : {};
  const n = (v, d) => num(v, d);
  const pass = { tone: 0, freeze: !!u.freeze, stereoIn: !!u.stereoIn };
  if (kind === 'l480') {
    return { ...pass, kind: L480_TYPES[u.family] ?? 'hall', timeS: n(u.timeS, 2.6), size: n(u.size, 92), predelayMs: n(u.predelayMs, 30),
      diffusion: n(u.diffusion, 84), density: 96, erLevel: n(u.erLevel, 64), modDepth: n(u.motion, 64), modRate: 0.5,
      width: n(u.width, 96), hiDamp: n(u.hiDamp, 58), loDamp: n(u.loDamp, 26) };
  }
  if (kind === 'l224') {
    const program = u.program === undefined || u.program === null || u.program === '' ? '5' : String(u.program);
    return { ...pass, kind: L224_TYPES[program] ?? 'hall', timeS: n(u.timeS, 2.6), size: n(u.size, 64), predelayMs: n(u.predelayMs, 10),
      diffusion: n(u.diffusion, 64), density: 72, erLevel: 48, modDepth: 40, modRate: 0.5, width: n(u.width, 100),
      hiDamp: 128 - n(u.treble, 64), loDamp: n(u.bass, 0) };
  }
  if (kind === 'rev7') {
    return { ...pass, kind: REV7_TYPES[u.mode] ?? 'hall', timeS: n(u.timeS, 2), size: n(u.size, 72), predelayMs: n(u.predelayMs, 2),
      diffusion: n(u.diffusion, 88), density: 88, erLevel: n(u.erLevel, 64), modDepth: n(u.liveness, 32), modRate: 0.5,
      width: n(u.width, 96), hiDamp: 100 - n(u.high, 60), loDamp: n(u.low, 0) * 1.28 };
  }
  if (kind === 't246') {
    const m = t246Model({ t246: u });
    const [type, size] = T246_ROOMS[m.p] ?? T246_ROOMS.s;
    const h = m.n ? 0.6 : m.hf;
    return { kind: type, size, timeS: m.n ? Math.max(0.2, m.hf) : m.rt, predelayMs: Math.max(0.5, m.d * 1000), diffusion: 64, density: 64,
      erLevel: m.n ? 20 : m.ampl * 1.28, modDepth: m.p === 'm' || m.p === 'l' || m.p === 'e' ? 30 : 0, modRate: 0.6,
      width: Math.min(128, n(u.width, 100) * 0.96), tone: 0, hiDamp: Math.round((1 - h) * 128), loDamp: 32, freeze: false, stereoIn: !!u.trueStereo };
  }
  return layer?.reverb;
}

/** A view of whatever layer `get()` answers at the moment of each read. */
export function liveRecord(get) {
  return new Proxy({}, {
    get: (_, k) => get()?.[k],
    has: (_, k) => !!get() && k in get(),
  });
}

/** The reverb-shaped stand-in for a unit layer, read afresh at every access. */
export function substituteRecord(get) {
  return {
    get on() { return get()?.on; },
    get route() { return get()?.route; },
    get duck() { return get()?.duck; },
    get duckReleaseMs() { return get()?.duckReleaseMs; },
    get kind() { return 'reverb'; },
    get reverbMix() { const l = get(); return l ? l[`${l.kind}Mix`] : undefined; },
    get reverb() { const l = get(); return l ? unitReverb(l) : undefined; },
  };
}

/** The view mode a stored or asked text stands for. */
export const viewMode = (m) => (m === '3d' ? '3d' : '2d');
/** The seam's ratio, kept between 22 % and 86 %. */
export const clampSplit = (r) => clamp(r, 0.22, 0.86);
/** The stored ratio, or the middle when none is stored. */
export function storedSplit(text) {
  const r = text === null || text === undefined || text === '' ? NaN : Number(text);
  return Number.isFinite(r) ? clampSplit(r) : 0.5;
}
/** The ratio for a pointer at x over a body starting at left, or null when the body is too narrow. */
export function splitAt(x, left, width) {
  if (width <= 30) return null;
  return clampSplit((x - left - 4.5) / (width - 9));
}
/** The ratio after a key on the seam, or null for other keys. */
export function splitKey(r, key, shift) {
  if (key === 'ArrowLeft') return clampSplit(r - (shift ? 0.08 : 0.02));
  if (key === 'ArrowRight') return clampSplit(r + (shift ? 0.08 : 0.02));
  if (key === 'Home') return 0.5;
  return null;
}

const stored = (key) => { try { return localStorage.getItem(key); } catch { return null; } };
const store = (key, value) => { try { localStorage.setItem(key, String(value)); } catch { /* not kept */ } };

/**
 * The drawing box. `layer(i)` answers the mirror's layer i, `index()` the
 * selected one; `edit(field, value)` takes the drawings' edits (layer-relative,
 * reverb-shaped for the stand-ins); `refit()` fits the knob bay after the
 * seam moved; `response(i)` is layer i's last impulse response.
 */
export function createDrawing({ box, body, seam, flatCanvas, spaceCanvas, tab2d, tab3d, layer, index, edit, refit, response }) {
  const flat = createFlatView();
  const space = createSpaceView();
  let mounted = false, view = '2d', split = 0.5;
  const onEdit = (path, value) => edit(path, value);

  function setView(mode) {
    view = viewMode(mode);
    store('view', view);
    box.dataset.view = view;
    tab2d.classList.toggle('on', view === '2d');
    tab3d.classList.toggle('on', view === '3d');
    if (view === '3d') { flat.stop(); space.resize(); space.start(); } else { space.stop(); flat.resize(); flat.start(); }
  }

  function applySplit(r) {
    split = clampSplit(r);
    const fr = (x) => `${Math.round(x * 1e4) / 100}fr`;
    body.style.gridTemplateColumns = `${fr(split)} 9px ${fr(1 - split)}`;
    refit?.();
  }
  const keepSplit = () => { store('split', split); flat.resize(); space.resize(); };

  function bindSeam() {
    seam.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      seam.setPointerCapture?.(e.pointerId);
      seam.classList.add('held');
      const move = (m) => {
        const rect = body.getBoundingClientRect();
        const r = splitAt(m.clientX, rect.left, rect.width);
        if (r !== null) applySplit(r);
      };
      const up = () => {
        seam.classList.remove('held');
        seam.removeEventListener('pointermove', move);
        seam.removeEventListener('pointerup', up);
        seam.removeEventListener('pointercancel', up);
        keepSplit();
      };
      seam.addEventListener('pointermove', move);
      seam.addEventListener('pointerup', up);
      seam.addEventListener('pointercancel', up);
    });
    seam.addEventListener('dblclick', () => { applySplit(0.5); keepSplit(); });
    seam.addEventListener('keydown', (e) => {
      const r = splitKey(split, e.key, e.shiftKey);
      if (r === null) return;
      e.preventDefault();
      e.stopPropagation();
      applySplit(r);
      keepSplit();
    });
  }

  function feedResponse() {
    const i = index();
    const l = layer(i);
    const list = l?.kind === 'ir' ? response(i) : null;
    const values = Array.isArray(list) && list.length ? list : null;
    flat.spectrum(values);
    space.spectrum(values);
  }

  /** Points both drawings at the selected layer; the first call mounts and binds them. */
  function mount() {
    if (!mounted) {
      mounted = true;
      flat.mount(flatCanvas, onEdit);
      space.mount(spaceCanvas, onEdit);
      tab2d.addEventListener('click', () => setView('2d'));
      tab3d.addEventListener('click', () => setView('3d'));
      bindSeam();
      applySplit(storedSplit(stored('split')));
      setView(stored('view'));
    }
    const i = index();
    const get = () => layer(i);
    const kind = get()?.kind;
    flat.set(substituted(kind, false) ? substituteRecord(get) : liveRecord(get));
    space.set(substituted(kind, true) ? substituteRecord(get) : liveRecord(get));
    feedResponse();
    flat.resize();
    space.resize();
  }

  return {
    flat, space, mount, setView, applySplit,
    get view() { return view; },
    get split() { return split; },
    /** A new response arrived for layer i: shown at once when it is the selected one. */
    response(i) { if (i === index()) feedResponse(); },
    level(peak) { flat.level(peak); space.level(peak); },
  };
}
