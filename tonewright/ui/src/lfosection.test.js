import { fakeBackend, fakeTimers, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import * as ps from './patchstate.js';
import { initPatch, clone } from './prepare.js';
import { upperSections } from './sections.js';
import { LFO_WAVES, LFO_DESTS, LFO_DIVISIONS, waveOption, destOption, stepValues, snapStep, divisionIndex } from './lfosection.js';

// The engine's shape numbers of the panel's names, and its destination numbers.
const SHAPES = ['Sine', 'Triangle', 'Saw Up', 'Saw Down', 'Square', 'Pulse 27%', 'Pulse 13%', 'S&H', 'Noise', 'Random', 'Step'];
const DESTS = ['off', 'pitch', 'cutoff', 'resonance', 'level', 'pan', 'scan'];

function modBox(doc) {
  m.resetMirrorState();
  m.setPatchMirror(doc);
  m.wireApp({ schedulePatchSave: () => {}, defaultOf: () => undefined });
  const box = upperSections(doc, {}).find(([k]) => k === 'mod')[1];
  document.body.replaceChildren(box);
  return box;
}
const pick = async (s, value) => { s.value = value; s.dispatchEvent(new Event('change')); await flush(); await flush(); };

test('the shape menu offers the eleven shapes in order, and each choice is sent exactly as offered', async () => {
  assert.deepEqual(LFO_WAVES().map(([v]) => v), SHAPES);
  const doc = initPatch();
  const backend = fakeBackend({ set_text_param: ({ name, value }) => { const d = clone(m.getMirror()); d.lfos[0].wave = value; return d; } });
  const box = modBox(doc);
  const s = box.querySelector('[data-learn="lfo1Wave"] select');
  assert.deepEqual([...s.options].map((o) => o.value), SHAPES);
  for (const shape of SHAPES) await pick(s, shape);
  assert.deepEqual(backend.calls.map(([, a]) => a), SHAPES.map((value) => ({ name: 'lfo1Wave', value })));
  assert.equal(m.getMirror().lfos[0].wave, 'Step');
});

test('a document shape shows as the option it plays as; unknown names stay visible as they are', () => {
  const cases = [['Sine', 'Sine'], ['SAW UP', 'Saw Up'], ['sawdown', 'Saw Down'], ['pulse27', 'Pulse 27%'], ['Pulse 13%', 'Pulse 13%'],
    ['Sample & Hold', 'S&H'], ['samplehold', 'S&H'], ['s&h', 'S&H'], ['noise', 'Noise'], ['Saw', 'Saw'], [' Square', ' Square'], [undefined, 'Sine']];
  for (const [name, shown] of cases) assert.equal(waveOption(name), shown, String(name));
});

test('the destination menu offers the seven destinations; document spellings show as the one they reach', () => {
  assert.deepEqual(LFO_DESTS().map(([v]) => v), DESTS);
  assert.deepEqual(LFO_DESTS().map(([, , r]) => r), [1, 24, 8000, 1, 1, 1, 255]);
  const cases = [['Cutoff', 'cutoff'], ['Wave Scan', 'scan'], ['WAVESCAN', 'scan'], ['wave', 'scan'], ['reso', 'resonance'], ['gain', 'level'],
    ['VCA', 'level'], ['', 'off'], ['Off', 'off'], ['dMorph', 'dMorph']];
  for (const [name, shown] of cases) assert.equal(destOption(name), shown, name);
  const doc = initPatch();
  doc.lfos[0].dest = 'Cutoff';
  const s = modBox(doc).querySelector('[data-learn="lfo1Dest"] select');
  assert.deepEqual([...s.options].map((o) => o.value), DESTS);
  assert.equal(s.value, 'cutoff');
});

test('a refused destination puts back what the document holds', async () => {
  const doc = initPatch();
  fakeBackend({ set_text_param: () => { throw new Error('unknown LFO destination: "pan"'); } });
  const s = modBox(doc).querySelector('[data-learn="lfo1Dest"] select');
  await pick(s, 'pan');
  assert.equal(s.value, 'cutoff');
  assert.equal(m.getMirror().lfos[0].dest, 'cutoff');
});

// A back end that keeps a document: numbers land at their field, texts as given.
function documentBackend(doc) {
  const field = (name) => { const [, n, f] = /^lfo([0-9])(.+)$/.exec(name); return [Number(n) - 1, f.charAt(0).toLowerCase() + f.slice(1)]; };
  return fakeBackend({
    set_param: ({ name, value }) => {
      const [n, f] = field(name);
      const v = typeof doc.lfos[n][f] === 'boolean' ? value > 0.5 : value;
      doc.lfos[n][f] = v;
      return [{ path: `/lfos/${n}/${f}`, value: v }];
    },
    set_text_param: ({ name, value }) => {
      const [n, f] = field(name);
      doc.lfos[n][f] = f === 'stepValues' ? value.split(',').map(Number) : value;
      return clone(doc);
    },
  });
}
const knobOf = (box, name) => box.querySelector(`[data-learn="${name}"] .knob-face`);
const press = (elm, key) => elm.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
const lfoPane = (box) => {
  box.querySelector('.mod-tabs [data-tab="lfo"]').click();
  box.querySelector('.lfo-tabs button').click();
  return box.querySelector('.pane-lfo');
};

test('each LFO control: its flat name, its range, and the value it sends reaching the document', async () => {
  const doc = initPatch();
  const backend = documentBackend(clone(doc));
  const box = lfoPane(modBox(doc));
  assert.deepEqual([...box.querySelectorAll('.lfo-tabs button')].map((b) => b.textContent), ['LFO 1', 'LFO 2', 'LFO 3', 'LFO 4', 'LFO 5']);
  // [flat name, field, min, max]: End sends the top of the range, Home the bottom.
  const knobs = [['lfo1Rate', 'rate', 0.02, 40], ['lfo1Amount', 'amount', -8000, 8000], ['lfo1Level', 'level', 0, 1], ['lfo1Phase', 'phase', 0, 360],
    ['lfo1Delay', 'delay', 0, 10], ['lfo1FadeIn', 'fadeIn', 0, 20], ['lfo1Quantize', 'quantize', 0, 32], ['lfo1Smooth', 'smooth', 0, 1]];
  for (const [name, f, min, max] of knobs) {
    const face = knobOf(box, name);
    assert.ok(face, name);
    assert.deepEqual([face.getAttribute('aria-valuemin'), face.getAttribute('aria-valuemax')], [String(min), String(max)], name);
    press(face, 'End');
    await flush();
    assert.equal(m.getMirror().lfos[0][f], max, name);
    press(face, 'Home');
    await flush();
    assert.equal(m.getMirror().lfos[0][f], min, name);
  }
  assert.deepEqual(backend.calls.filter(([c]) => c === 'set_param').map(([, a]) => a.name), knobs.flatMap(([n]) => [n, n]));
  // The restart menu, by text.
  const restart = box.querySelector('[data-learn="lfo1TrigSync"] select');
  assert.deepEqual([...restart.options].map((o) => o.value), ['poly', 'single', 'off']);
  await pick(restart, 'single');
  assert.equal(m.getMirror().lfos[0].trigSync, 'single');
  // Switches send 1; sync swaps the rate for the division and shows the MIDI clock key.
  for (const [name, f] of [['lfo1OneShot', 'oneShot'], ['lfo1SemiLock', 'semiLock'], ['lfo1Sync', 'sync']]) {
    box.querySelector(`button[data-learn="${name}"]`).click();
    await flush(); await flush();
    assert.equal(m.getMirror().lfos[0][f], true, name);
  }
  assert.equal(knobOf(box, 'lfo1Rate'), null);
  const div = box.querySelector('[data-learn="lfo1Div"] select');
  assert.equal(div.options.length, 24);
  assert.deepEqual([div.value, div.options[10].textContent, div.options[13].textContent, div.options[23].textContent], ['10', '1/8', '1/4', '8 bars']);
  await pick(div, '13');
  assert.equal(m.getMirror().lfos[0].div, 13);
  box.querySelector('button[data-learn="lfo1MidiTempo"]').click();
  await flush(); await flush();
  assert.equal(m.getMirror().lfos[0].midiTempo, true);
  assert.ok(box.querySelector('.group-off') === null && !box.closest('.group').classList.contains('group-off'), 'the switches leave the section lit');
});

test('the depth follows the destination: ±1, ±24 semitones, ±8000 Hz, ±255 for the scan', async () => {
  const doc = initPatch();
  documentBackend(clone(doc));
  const box = lfoPane(modBox(doc));
  for (const [dest, r] of [['off', 1], ['pitch', 24], ['cutoff', 8000], ['resonance', 1], ['level', 1], ['pan', 1], ['scan', 255]]) {
    await pick(box.querySelector('[data-learn="lfo1Dest"] select'), dest);
    assert.equal(knobOf(box, 'lfo1Amount').getAttribute('aria-valuemax'), String(r), dest);
    assert.equal(knobOf(box, 'lfo1Amount').getAttribute('aria-valuemin'), String(-r), dest);
  }
  // Shown at the init patch's 800 Hz, not cut to a smaller range.
  await pick(box.querySelector('[data-learn="lfo1Dest"] select'), 'cutoff');
  assert.equal(box.querySelector('[data-learn="lfo1Amount"] .ctl-value').textContent, '800');
});

test('the step editor shows for the Step shape only; a drag sends all 64 values, on semitones when locked', async () => {
  const doc = initPatch();
  doc.lfos[1].semiLock = true;
  documentBackend(clone(doc));
  const box = lfoPane(modBox(doc));
  box.querySelectorAll('.lfo-tabs button')[1].click();
  assert.equal(box.querySelector('.lfo-steps'), null);
  await pick(box.querySelector('[data-learn="lfo2Wave"] select'), 'Step');
  const steps = box.querySelector('.lfo-steps');
  assert.equal(steps.querySelectorAll('.lfo-step').length, 8);
  steps.getBoundingClientRect = () => ({ left: 0, top: 0, width: 80, height: 100 });
  const at = (type, x, y) => steps.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, button: 0, bubbles: true }));
  at('pointerdown', 5, 0);     // step 1 at the top: 128
  at('pointermove', 15, 30);   // step 2 at 51.2, locked to 10/24 of full depth
  at('pointermove', 75, 100);  // step 8 at the bottom: -128
  at('pointerup', 75, 100);
  await flush(); await flush();
  const sent = m.getMirror().lfos[1].stepValues;
  assert.equal(sent.length, 64);
  assert.deepEqual(sent.slice(0, 8), [128, 53.3333, 0, 0, 0, 0, 0, -128]);
  assert.ok(sent.slice(8).every((v) => v === 0));
  // More steps show more bars.
  box.querySelector('[data-learn="lfo2Steps"] .step-plus').click();
  assert.equal(box.querySelectorAll('.lfo-step').length, 9);
});

test('step values and divisions as the engine plays them', () => {
  assert.deepEqual(stepValues([1, 'x', 300, -200, null]).slice(0, 6), [1, 0, 128, -128, 0, 0]);
  assert.equal(stepValues(undefined).length, 64);
  assert.deepEqual([snapStep(51.2, false), snapStep(51.2, true), snapStep(2, true), snapStep(200, true)], [51.2, 53.3333, 0, 128]);
  assert.deepEqual([divisionIndex(10.6), divisionIndex(-3), divisionIndex(40), divisionIndex(undefined)], [11, 0, 23, 10]);
  assert.equal(LFO_DIVISIONS().length, 24);
});

test('LFO edits go into the undo history; undo sends the document back and redraws the tab from it', async () => {
  const doc = initPatch();
  const backend = documentBackend(clone(doc));
  backend.handlers.set_all = ({ params }) => clone(params);
  const timers = fakeTimers();
  m.resetMirrorState();
  ps.resetPatchState();
  const rebuilt = [];
  m.wireApp({ schedulePatchSave: ps.schedulePatchSave, queueHistory: ps.queueHistory, paintPatchBar: ps.paintPatchBar,
    rebuildPanel: (d) => rebuilt.push(d), defaultOf: () => undefined });
  ps.configurePatchState({ timers, storage: { read: (k, d) => d, write: () => {} }, ui: {}, send: (n, a) => globalThis.__TRAMSEL_SHELL__.invoke(n, a) });
  m.setPatchMirror(doc);
  ps.resetHistory(doc);
  const box = upperSections(doc, {}).find(([k]) => k === 'mod')[1];
  document.body.replaceChildren(box);
  const pane = lfoPane(box);
  await pick(pane.querySelector('[data-learn="lfo1Wave"] select'), 'Square');
  timers.run(2000);
  pane.querySelector('button[data-learn="lfo1Sync"]').click();
  await flush(); await flush();
  timers.run(2000);
  assert.deepEqual([m.getMirror().lfos[0].wave, m.getMirror().lfos[0].sync], ['Square', true]);
  await ps.stepHistory(-1);
  assert.deepEqual([m.getMirror().lfos[0].wave, m.getMirror().lfos[0].sync], ['Square', false]);
  await ps.stepHistory(-1);
  assert.equal(m.getMirror().lfos[0].wave, 'Sine');
  assert.deepEqual(backend.calls.filter(([c]) => c === 'set_all').length, 2);
  assert.equal(rebuilt.length, 2);
});
