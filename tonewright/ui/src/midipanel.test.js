import { fakeBackend, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import { captureRange, startMidiPanel, openMidiBox, midiPanelState, installMidiLearn, makeLearnBar, filterMaps, describeController } from './midipanel.js';

const LEARN_REFUSED = "MIDI Learn is the app's; in a DAW, use the host's own MIDI learn on Tonewright's parameters.";
const idle = { on: false, armed: null, capture: null, active: null, path: null, owned: true, dirty: false, mappings: [] };

test('in the plug-in the MIDI box shows learning off, no map, nothing assigned; learning on shows the sentence', async () => {
  const backend = fakeBackend({ midi_targets: () => [], midi_learn_status: () => idle,
    midi_learn_set: () => { throw LEARN_REFUSED; } });
  const status = document.createElement('div');
  m.setStatusLine(status);
  midiPanelState().send = (n, a) => globalThis.__TRAMSEL_SHELL__.invoke(n, a);
  document.body.append(makeLearnBar());
  await startMidiPanel();
  const d = await openMidiBox();
  assert.match(d.body.textContent, /No controller map/);
  assert.match(d.body.textContent, /Nothing assigned yet\./);
  d.body.querySelector('.midi-learn-switch').click();
  await flush(); await flush();
  assert.equal(status.textContent, LEARN_REFUSED);
  assert.equal(document.body.classList.contains('midi-learn'), false);
  assert.ok(backend.calls.some(([n]) => n === 'midi_learn_set'));
  d.close();
});

test('a capture sweeping 5 steps is saved with the full range', () => {
  assert.deepEqual(captureRange({ min: 60, max: 65 }), { ccMin: 0, ccMax: 127 });
  assert.deepEqual(captureRange({ min: 10, max: 100 }), { ccMin: 10, ccMax: 100 });
  assert.equal(describeController({ kind: 'cc', number: 7, channel: 0 }), 'CC 7 · ch 1');
  assert.equal(describeController({ kind: 'note', number: 36, channel: null }), 'Note 36');
});

test('while learning a click on a control arms it and does not reach the control; value fields work as usual', async () => {
  const backend = fakeBackend({ midi_learn_arm: ({ target }) => ({ ...idle, on: true, armed: { target } }) });
  midiPanelState().learn = { ...idle, on: true };
  midiPanelState().targets = [{ id: 'level', label: 'Level', kind: 'num' }];
  installMidiLearn();
  const knob = document.createElement('div');
  knob.dataset.learn = 'level';
  const face = document.createElement('div');
  let reached = 0;
  face.addEventListener('pointerdown', () => reached++);
  const field = document.createElement('input');
  field.className = 'value-edit';
  field.addEventListener('pointerdown', () => reached++);
  knob.append(face, field);
  document.body.append(knob);
  face.dispatchEvent(new window.MouseEvent('pointerdown', { bubbles: true, button: 0 }));
  await flush();
  assert.equal(reached, 0);
  assert.deepEqual(backend.calls[0], ['midi_learn_arm', { target: 'level', kind: 'cc' }]);
  assert.ok(knob.classList.contains('learn-armed'));
  field.dispatchEvent(new window.MouseEvent('pointerdown', { bubbles: true, button: 0 }));
  assert.equal(reached, 1);
  midiPanelState().learn = { ...idle };
});

test('the map browser filters by favourites, owner and search', () => {
  const maps = [{ name: 'b', path: 'p1', owned: true, folder: 'Users' }, { name: 'a', brand: 'Acme', path: 'p2', owned: false, folder: 'Keys' }];
  assert.deepEqual(filterMaps(maps, { folder: 'favourites', favourites: ['p2'] }).map((x) => x.name), ['a']);
  assert.deepEqual(filterMaps(maps, { folder: 'users' }).map((x) => x.name), ['b']);
  assert.deepEqual(filterMaps(maps, { search: 'ACME' }).map((x) => x.name), ['a']);
  assert.deepEqual(filterMaps(maps).map((x) => x.name), ['a', 'b']);
});
