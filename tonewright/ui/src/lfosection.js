// The LFO tab of the modulation section: five LFOs, each with its own
// destination and depth, free or in tempo, and a step sequence of up to 64
// values. The menus offer exactly the names the engine knows, and show a
// document's spelling of them as the option it plays as (the engine matches
// shapes by lower case and destinations without spaces and case, with a few
// other spellings). Every control goes by flat name through `set_param` or
// `set_text_param`, so undo and the change lists see it like any other.
import { tr } from './i18n.js';
import { getMirror, sendParam, sendTextParam, controlSetters } from './shared.js';
import { el, button, capturePointer, makeSectionKey, makeStepBar } from './widgets.js';
import { readSetting, writeSetting } from './settings.js';
import { knob, select, row } from './controls.js';

/** The shapes, in menu order: [name written to the document, label]. */
export const LFO_WAVES = () => [['Sine', tr('Sine')], ['Triangle', tr('Triangle')], ['Saw Up', tr('Saw Up')], ['Saw Down', tr('Saw Down')],
  ['Square', tr('Square')], ['Pulse 27%', tr('Pulse {n}%', { n: 27 })], ['Pulse 13%', tr('Pulse {n}%', { n: 13 })], ['S&H', 'S&H'],
  ['Noise', tr('Noise')], ['Random', tr('Random')], ['Step', tr('Step')]];
const WAVE_SPELLINGS = { sawup: 'Saw Up', sawdown: 'Saw Down', pulse27: 'Pulse 27%', pulse13: 'Pulse 13%', samplehold: 'S&H', 'sample & hold': 'S&H' };

/** The menu option a document's shape plays as; a name the engine does not know stays as it is (it plays as a sine). */
export function waveOption(name) {
  if (typeof name !== 'string') return 'Sine';
  const low = name.replace(/[A-Z]/g, (c) => c.toLowerCase());
  return LFO_WAVES().find(([v]) => v.toLowerCase() === low)?.[0] ?? WAVE_SPELLINGS[low] ?? name;
}

/** The destinations: [menu value, label, depth range ±]. */
export const LFO_DESTS = () => [['off', tr('Off'), 1], ['pitch', tr('Pitch (±semi)'), 24], ['cutoff', tr('Cutoff (±Hz)'), 8000],
  ['resonance', tr('Resonance'), 1], ['level', tr('Level (gain)'), 1], ['pan', tr('Pan'), 1], ['scan', tr('Wave Scan'), 255]];
const DEST_SPELLINGS = { '': 'off', reso: 'resonance', gain: 'level', vca: 'level', wave: 'scan', wavescan: 'scan' };

/** The menu value a document's destination reaches; an unknown name stays as it is (it reaches nothing). */
export function destOption(name) {
  if (typeof name !== 'string') return 'off';
  const key = name.replace(/\s/g, '').toLowerCase();
  return LFO_DESTS().find(([v]) => v === key)?.[0] ?? DEST_SPELLINGS[key] ?? name;
}

/** The depth range (±) of a destination; an unknown one reaches nothing and gets ±1. */
export const depthRange = (dest) => LFO_DESTS().find(([v]) => v === destOption(dest))?.[2] ?? 1;

export const RESTARTS = () => [['poly', tr('Poly')], ['single', tr('Single')], ['off', tr('Off')]];
const restartOption = (v) => (typeof v === 'string' && ['poly', 'single', 'off'].includes(v.toLowerCase()) ? v.toLowerCase() : v ?? 'poly');

/** The 24 note values of `div`, by index. */
export const LFO_DIVISIONS = () => ['1/64T', '1/64', '1/64.', '1/32T', '1/32', '1/32.', '1/16T', '1/16', '1/16.', '1/8T', '1/8', '1/8.',
  '1/4T', '1/4', '1/4.', '1/2T', '1/2', '1/2.', '1/1T', '1/1', '1/1.', tr('{n} bars', { n: 2 }), tr('{n} bars', { n: 4 }), tr('{n} bars', { n: 8 })];
/** The division the engine plays for a stored `div`: the nearest whole number, 0 to 23. */
export const divisionIndex = (div) => Math.min(23, Math.max(0, Math.round(Number.isFinite(div) ? div : 10)));

export const STEP_LIMIT = 128;
/** The 64 step values the editor shows and sends: the list padded with 0, each within ±128. */
export function stepValues(list) {
  const out = [];
  for (let i = 0; i < 64; i++) {
    const v = Array.isArray(list) ? Number(list[i]) : 0;
    out.push(Number.isFinite(v) ? Math.max(-STEP_LIMIT, Math.min(STEP_LIMIT, v)) : 0);
  }
  return out;
}
/** A drawn step value: with semitone lock the nearest multiple of 128/24, so each step plays a semitone at a depth of 24. */
export function snapStep(v, semiLock) {
  const c = Math.max(-STEP_LIMIT, Math.min(STEP_LIMIT, v));
  if (!semiLock) return Math.round(c * 100) / 100;
  const unit = STEP_LIMIT / 24;
  return Math.round(Math.round(c / unit) * unit * 1e4) / 1e4;
}
export const stepText = (values) => values.map((v) => String(v)).join(',');

// A switch inside the section: it sends 1 or 0 and leaves the section's own look alone.
function toggle(param, label, on, title, after) {
  const k = makeSectionKey({ param, on, label, title, dimsGroup: false, onChange: async (v) => { await sendParam(param, v ? 1 : 0); after?.(); } });
  const w = el('div', 'lfo-key');
  w.append(el('span', 'ctl-label', label), k.element);
  return w;
}

// The step editor: `steps` bars of the 64 values; a drag draws them, the release sends all 64.
function stepEditor(p, l, redraw) {
  const values = stepValues(l.stepValues);
  let count = Math.min(64, Math.max(2, Math.trunc(Number.isFinite(l.steps) ? l.steps : 8)));
  const wrap = el('div', 'lfo-steps');
  wrap.dataset.learn = `${p}StepValues`;
  wrap.title = tr('Drag across the steps to draw the sequence');
  let bars = [];
  const paint = () => values.slice(0, count).forEach((v, i) => {
    const h = Math.abs(v) / STEP_LIMIT * 50;
    bars[i].style.height = `${h}%`;
    bars[i].style.bottom = v >= 0 ? '50%' : `${50 - h}%`;
  });
  const build = () => {
    bars = [];
    wrap.replaceChildren();
    for (let i = 0; i < count; i++) {
      const b = el('div', 'lfo-step');
      b.dataset.step = String(i + 1);
      const fill = el('div', 'lfo-step-fill');
      b.append(fill);
      bars.push(fill);
      wrap.append(b);
    }
    paint();
  };
  const at = (e) => {
    const r = wrap.getBoundingClientRect();
    const i = Math.floor((e.clientX - r.left) / Math.max(1, r.width) * count);
    const y = 1 - (e.clientY - r.top) / Math.max(1, r.height);
    return [Math.min(count - 1, Math.max(0, i)), (y * 2 - 1) * STEP_LIMIT];
  };
  let drawing = false;
  const draw = (e) => {
    const [i, v] = at(e);
    values[i] = snapStep(v, !!l.semiLock);
    paint();
  };
  wrap.addEventListener('pointerdown', (e) => { if (e.button !== 0) return; drawing = true; capturePointer(wrap, e); draw(e); e.preventDefault(); });
  wrap.addEventListener('pointermove', (e) => { if (drawing) draw(e); });
  const end = async () => {
    if (!drawing) return;
    drawing = false;
    if (!(await sendTextParam(`${p}StepValues`, stepText(values)))) redraw();
  };
  wrap.addEventListener('pointerup', end);
  wrap.addEventListener('pointercancel', end);
  controlSetters.set(`${p}StepValues`, () => redraw());
  build();
  const clear = button(tr('Clear'), 'small-button', tr('Set every step to 0'));
  clear.addEventListener('click', async () => { values.fill(0); paint(); await sendTextParam(`${p}StepValues`, stepText(values)); });
  const steps = makeStepBar({ param: `${p}Steps`, label: tr('Steps'), min: 2, max: 64, value: count,
    onChange: (v) => { count = v; build(); } });
  const box = el('div', 'lfo-step-editor');
  box.append(row(steps.element, clear), wrap);
  return box;
}

/** The controls of LFO n (0-based) as the document holds it. */
export function lfoControls(n, redraw, doc = getMirror()) {
  const l = doc?.lfos?.[n] ?? {};
  const p = `lfo${n + 1}`;
  const range = depthRange(l.dest);
  const afterText = async (param, v) => { const ok = await sendTextParam(param, v); if (ok) redraw(); return ok; };
  const out = [
    row(select(`${p}Wave`, tr('Wave'), LFO_WAVES(), l.wave, (v) => afterText(`${p}Wave`, v), waveOption),
      select(`${p}Dest`, tr('Destination'), LFO_DESTS().map(([v, t]) => [v, t]), l.dest, (v) => afterText(`${p}Dest`, v), destOption),
      select(`${p}TrigSync`, tr('Restart'), RESTARTS(), l.trigSync, undefined, restartOption)),
    row(l.sync
      ? select(`${p}Div`, tr('Division'), LFO_DIVISIONS().map((d, i) => [i, d]), l.div, (v) => sendParam(`${p}Div`, Number(v)), (v) => String(divisionIndex(Number(v))))
      : knob(`${p}Rate`, tr('Rate'), 0.02, 40, l.rate, 'hz'),
    knob(`${p}Amount`, tr('Depth'), -range, range, l.amount, undefined, { hint: tr('Depth on the destination, ±{n}', { n: range }) }),
    knob(`${p}Level`, tr('Level'), 0, 1, l.level ?? 1), knob(`${p}Phase`, tr('Phase'), 0, 360, l.phase)),
    row(knob(`${p}Delay`, tr('Delay'), 0, 10, l.delay, 'time'), knob(`${p}FadeIn`, tr('Fade in'), 0, 20, l.fadeIn, 'time'),
      knob(`${p}Quantize`, tr('Quantize'), 0, 32, l.quantize, undefined, { step: 1 }), knob(`${p}Smooth`, tr('Smooth'), 0, 1, l.smooth)),
    row(toggle(`${p}Sync`, tr('Sync'), !!l.sync, tr('Run in tempo: the note value chosen by Division instead of the rate'), redraw),
      ...(l.sync ? [toggle(`${p}MidiTempo`, tr('MIDI'), !!l.midiTempo,
        tr('{what}: count in the MIDI clock’s tempo. Off: the instrument’s own tempo (the ARP’s Tempo knob).', { what: tr('LFO {n}', { n: n + 1 }) }))] : []),
      toggle(`${p}OneShot`, tr('One-shot'), !!l.oneShot, tr('Run one cycle, then stop')),
      toggle(`${p}SemiLock`, tr('Semitone lock'), !!l.semiLock, tr('Lock the output to semitones at a pitch depth of 24'), redraw)),
  ];
  if (waveOption(l.wave) === 'Step') out.push(stepEditor(p, l, redraw));
  return out;
}

/** The LFO tab: the five LFO tabs and the shown LFO's controls, drawn from the mirror (or `doc` before there is one). */
export function lfoTab(doc) {
  const cur = () => getMirror() ?? doc;
  // Records past the fifth are kept in the document, but no LFO plays them.
  const count = () => Math.min(5, cur()?.lfos?.length ?? 0);
  let shown = Math.min(Number(readSetting('lfoTab', 0)) || 0, Math.max(0, count() - 1));
  const tabs = el('div', 'tabs small lfo-tabs'), body = el('div', 'lfo-body');
  const draw = () => {
    tabs.querySelectorAll('button').forEach((b, i) => b.classList.toggle('selected', i === shown));
    body.replaceChildren(...(shown < count() ? lfoControls(shown, draw, cur()) : []));
  };
  for (let i = 0; i < count(); i++) {
    const b = button(tr('LFO {n}', { n: i + 1 }), 'tab');
    b.addEventListener('click', () => { shown = i; writeSetting('lfoTab', i); draw(); globalThis.dispatchEvent(new Event('resize')); });
    tabs.append(b);
  }
  const pane = el('div', 'lfo-tab');
  pane.append(tabs, body);
  draw();
  return pane;
}
