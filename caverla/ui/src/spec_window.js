// The analyser plate's places in the panel (floating, docked right or
// bottom, or out in its own window) and the page's spectrum-only mode, in
// which the plug-in's spectrum window shows nothing but the analyser.
import { specLoad, specSaved, specClamp, specMoved, specSized, specKey, specDockedState, windowKey, SPEC_KEYS } from './spec_place.js';

const PREFIX = 'caverla.';

function storage() {
  return {
    get(k) { try { return localStorage.getItem(PREFIX + k); } catch { return null; } },
    set(k, v) { try { localStorage.setItem(PREFIX + k, v); } catch { /* not kept */ } },
  };
}

/**
 * Wires the plate. `post` sends a request; `zoom()` is the panel's zoom;
 * `draw()` refits and repaints the analyser; `refit()` re-measures what
 * shares the panel with a docked plate.
 */
export function createSpecWindow({ post, hasHostIpc, specOnly, zoom, draw, refit }) {
  const $ = (id) => document.getElementById(id);
  const store = storage();
  const plate = $('spec-win');
  const app = $('app');
  let spec = specLoad((k) => store.get(k), hasHostIpc);
  const panel = () => ({ w: app.clientWidth || window.innerWidth, h: app.clientHeight || window.innerHeight });
  const clamp = () => { const p = panel(); specClamp(spec, p.w, p.h); };
  const save = () => {
    if (specOnly) return;
    const t = specSaved(spec);
    for (const k of SPEC_KEYS) store.set(k, t[k]);
  };

  function layout() {
    if (specOnly) return;
    const floating = spec.dock === 'float';
    plate.classList.add('spec-win');
    plate.classList.toggle('float', floating);
    plate.classList.toggle('docked', !floating);
    plate.hidden = !spec.open || spec.dock === 'window';
    const target = spec.dock === 'right' ? $('dock-right') : spec.dock === 'bottom' ? $('dock-bottom') : app;
    if (plate.parentElement !== target) target.append(plate);
    app.classList.toggle('docked-right', spec.open && spec.dock === 'right');
    app.classList.toggle('docked-bottom', spec.open && spec.dock === 'bottom');
    const st = plate.style;
    if (floating) {
      st.left = `${spec.x}px`; st.top = `${spec.y}px`; st.width = `${spec.w}px`; st.height = `${spec.h}px`;
    } else {
      st.left = st.top = st.width = st.height = '';
    }
    const on = { 'spec-float': 'float', 'spec-out': 'window', 'spec-right': 'right', 'spec-bottom': 'bottom' };
    for (const [id, dock] of Object.entries(on)) $(id).classList.toggle('on', spec.dock === dock);
    $('btn-spectrum')?.classList.toggle('on', spec.open);
  }

  function apply() {
    clamp();
    layout();
    save();
    requestAnimationFrame(() => { draw(); refit(); });
  }

  function key(k) {
    const r = specKey(spec, k, store.get('specOuter'));
    spec = r.spec;
    if (k === 'show' || (k === 'toggle' && spec.open)) clamp();
    apply();
    for (const m of r.posts) post(m);
  }

  function startOnly() {
    document.body.classList.add('spec-only');
    spec = { ...spec, open: true, dock: 'window' };
    plate.className = 'spec-win outside';
    plate.hidden = false;
    if (plate.parentElement !== document.body) document.body.append(plate);
    for (const id of ['spec-right', 'spec-bottom', 'spec-float', 'spec-close'])
      $(id).addEventListener('click', () => post(windowKey(id.slice(5))));
    requestAnimationFrame(draw);
  }

  // Dragging a floating plate by its head, sizing it by its corner grip.
  function drag(e, sizing) {
    if (spec.dock !== 'float' || !spec.open || e.button !== 0) return;
    if (!sizing && e.target.closest('button, select')) return;
    e.preventDefault();
    const src = e.currentTarget;
    src.setPointerCapture?.(e.pointerId);
    const start = { x: spec.x, y: spec.y, w: spec.w, h: spec.h }, x0 = e.clientX, y0 = e.clientY;
    const move = (m) => {
      const p = panel();
      if (sizing) specSized(spec, start, m.clientX - x0, m.clientY - y0, zoom(), p.w, p.h);
      else specMoved(spec, start, m.clientX - x0, m.clientY - y0, zoom(), p.w, p.h);
      layout();
      if (sizing) draw();
    };
    const end = () => {
      src.removeEventListener('pointermove', move);
      src.removeEventListener('pointerup', end);
      src.removeEventListener('pointercancel', end);
      save();
      refit();
    };
    src.addEventListener('pointermove', move);
    src.addEventListener('pointerup', end);
    src.addEventListener('pointercancel', end);
  }

  if (specOnly) startOnly();
  else {
    $('spec-out').hidden = !hasHostIpc;
    $('btn-spectrum')?.addEventListener('click', () => key('toggle'));
    $('spec-close').addEventListener('click', () => key('hide'));
    $('spec-out').addEventListener('click', () => key('out'));
    for (const k of ['float', 'right', 'bottom']) $(`spec-${k}`).addEventListener('click', () => key(k));
    $('spec-head').addEventListener('pointerdown', (e) => drag(e, false));
    $('spec-resize').addEventListener('pointerdown', (e) => drag(e, true));
    window.addEventListener('resize', () => { if (spec.dock === 'float') { clamp(); layout(); save(); } });
    clamp();
    layout();
  }

  return {
    /** F9 in the panel toggles; in the spectrum-only page it closes the window. */
    f9() { if (specOnly) post(windowKey('close')); else key('toggle'); },
    /** After "ready": a panel whose analyser lives in its own window asks for it again. */
    afterReady() { if (!specOnly && spec.open && spec.dock === 'window') post({ cmd: 'spec.window', text: 'open', name: store.get('specOuter') || '' }); },
    docked(where) {
      if (specOnly) return;
      spec = specDockedState(spec, where);
      apply();
    },
    place(text) { if (typeof text === 'string') store.set('specOuter', text); },
    /** Whether this page shows the analyser (the drawing loop skips it otherwise). */
    shown: () => spec.open && (specOnly || spec.dock !== 'window'),
    state: () => ({ ...spec }),
  };
}
