import { fakeBackend, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import { initPatch, clone } from './prepare.js';
import { upperSections } from './sections.js';
import { LFO_WAVES, LFO_DESTS, waveOption, destOption } from './lfosection.js';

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
