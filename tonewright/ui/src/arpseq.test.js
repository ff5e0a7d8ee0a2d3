import { fakeBackend, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import { completeSequence, randomizeTrack, shiftTrack, pageCount, LANES, stepName, seqCard, newSeqState, saveSequenceDialog } from './arpseq.js';
import { initPatch } from './prepare.js';

test('a patch without a sequence opens with eight switched-off tracks of 16 steps, 64 default steps each', () => {
  const s = completeSequence(undefined);
  assert.equal(s.tracks.length, 8);
  assert.ok(s.tracks.every((t) => !t.on && t.length === 16 && t.steps.length === 64));
  assert.deepEqual(s.tracks[3].steps[63], { on: false, note: 0, velocity: 0.8, gate: 60, chance: 100, ratchet: 1, nudge: 0, modValue: 0 });
  assert.deepEqual([s.division, s.swing, s.direction], [10, 50, 'forward']);
});

test('Random changes the first length steps only and switches the track on; shifting later rotates within the length', () => {
  const s = completeSequence(undefined);
  const t = s.tracks[0];
  t.length = 8;
  randomizeTrack(t, () => 0.5);
  assert.equal(t.on, true);
  assert.ok(t.steps.slice(0, 8).every((x) => x.note === 7 && Math.abs(x.velocity - 0.775) < 1e-9));
  assert.ok(t.steps.slice(8).every((x) => x.note === 0 && x.velocity === 0.8));
  const u = s.tracks[1];
  u.length = 4;
  u.steps.forEach((x, i) => { x.note = i; });
  shiftTrack(u, 1);
  assert.deepEqual(u.steps.slice(0, 6).map((x) => x.note), [3, 0, 1, 2, 4, 5]);
  shiftTrack(u, -1);
  assert.deepEqual(u.steps.slice(0, 4).map((x) => x.note), [0, 1, 2, 3]);
});

test('lanes and names: the wire rule of each lane; a track of 20 shows two pages', () => {
  const step = { note: 5, velocity: 0.5, gate: 60, chance: 100, ratchet: 2, nudge: 0, modValue: -0.25 };
  assert.deepEqual(LANES.map((l) => l.shown(step)), [5, 64, 60, 100, 2, 0, -25]);
  assert.deepEqual([LANES[1].sent(127), LANES[6].sent(-25), LANES[0].label(5), LANES[4].label(2)], [1, -0.25, '+5', '2×']);
  assert.equal(stepName(1, 4, 'Gate'), 'seqStep2_5Gate');
  assert.deepEqual([pageCount(20), pageCount(0), pageCount(64)], [2, 1, 4]);
});

test('the card: pads beyond the length do nothing; a pad within sends its On name', async () => {
  const doc = initPatch();
  doc.seq.tracks[0].length = 20;
  m.resetMirrorState();
  m.setPatchMirror(doc);
  m.wireApp({ schedulePatchSave: () => {} });
  const backend = fakeBackend({ set_param: () => [] });
  const state = newSeqState();
  state.page = 1;
  const card = seqCard(doc, state);
  document.body.append(card);
  const pages = [...card.querySelectorAll('.page-key')].filter((b) => !b.hidden);
  assert.equal(pages.length, 2);
  card.querySelector('.pad[data-step="21"]').click();
  assert.equal(backend.calls.length, 0);
  card.querySelector('.pad[data-step="17"]').click();
  await flush();
  assert.deepEqual(backend.calls[0], ['set_param', { name: 'seqStep1_17On', value: 1 }]);
  card.remove();
});

test('saving with a name of spaces only keeps the dialog open with the sentence', async () => {
  fakeBackend({ sequence_genres: () => ['Techno'], list_sequences: () => [{ genre: 'Ambient' }] });
  const p = saveSequenceDialog('Save sequence', '', '');
  await flush(); await flush();
  const dialog = document.querySelector('.dialog');
  dialog.querySelector('input').value = '   ';
  dialog.querySelector('.primary').click();
  assert.equal(dialog.querySelector('.dialog-problem').textContent, 'A sequence needs a name and a genre');
  assert.deepEqual([...dialog.querySelectorAll('option')].map((o) => o.textContent), ['Techno', 'Ambient', 'New genre…']);
  dialog.querySelector('input').value = 'Drift';
  dialog.querySelector('.primary').click();
  assert.deepEqual(await p, { name: 'Drift', genre: 'Techno' });
});
