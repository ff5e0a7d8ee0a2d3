import { fakeBackend, fakeTimers, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import * as ps from './patchstate.js';

function setup(handlers = {}) {
  m.resetMirrorState();
  ps.resetPatchState();
  const timers = fakeTimers();
  const stored = new Map();
  const backend = fakeBackend({ set_all: ({ params }) => JSON.parse(JSON.stringify(params)), ...handlers });
  const rebuilt = [];
  m.wireApp({ rebuildPanel: (d) => rebuilt.push(d), schedulePatchSave: ps.schedulePatchSave, queueHistory: ps.queueHistory, paintPatchBar: ps.paintPatchBar });
  const ui = { undo: document.createElement('button'), redo: document.createElement('button'), bar: document.createElement('div'),
    name: document.createElement('span'), category: document.createElement('span'), ab: document.createElement('button') };
  ps.configurePatchState({ timers, storage: { read: (k, d) => (stored.has(k) ? stored.get(k) : d), write: (k, v) => stored.set(k, v) }, ui,
    send: (n, a) => globalThis.__TRAMSEL_SHELL__.invoke(n, a) });
  const status = document.createElement('div');
  m.setStatusLine(status);
  m.setPatchMirror({ level: 64 });
  ps.resetHistory({ level: 64 });
  return { timers, stored, backend, rebuilt, ui, status };
}
const edit = (level) => { m.getMirror().level = level; ps.schedulePatchSave(); };

test('a burst of edits makes one history entry 450 ms after the first; the save lands 1.9 s after', () => {
  const { timers, stored } = setup();
  edit(65); timers.run(100); edit(66); timers.run(100); edit(67);
  assert.equal(ps.isEdited(), true, 'edited while the history timer runs');
  timers.run(450);
  assert.equal(ps.patchState().history.length, 2);
  assert.equal(JSON.parse(ps.patchState().history[1]).level, 67);
  assert.equal(stored.has('patch'), false);
  timers.run(1500);
  assert.deepEqual(stored.get('patch'), { level: 67 });
});

test('undo right after an edit first records it; a new edit drops the redo entries', async () => {
  const { timers, ui } = setup();
  edit(70);
  await ps.stepHistory(-1);
  assert.equal(m.getMirror().level, 64);
  assert.equal(ps.patchState().history.length, 2);
  assert.equal(ui.redo.disabled, false);
  await ps.stepHistory(1);
  assert.equal(m.getMirror().level, 70);
  await ps.stepHistory(-1);
  timers.run(2000);
  edit(80);
  timers.run(450);
  assert.deepEqual(ps.patchState().history.map((s) => JSON.parse(s).level), [64, 80]);
});

test('undo pressed again before the back end has answered goes one more step back', async () => {
  const { timers } = setup();
  edit(70); timers.run(2000);
  edit(80); timers.run(2000);
  await Promise.all([ps.stepHistory(-1), ps.stepHistory(-1)]);
  assert.equal(m.getMirror().level, 64);
  assert.equal(ps.patchState().historyPos, 0);
  await Promise.all([ps.stepHistory(1), ps.stepHistory(1), ps.stepHistory(1)]);
  assert.equal(m.getMirror().level, 80);
});

test('a refused undo leaves the position, the mirror and the engine where they were', async () => {
  const { timers, status } = setup({ set_all: () => { throw new Error('params: invalid type: map, expected struct SynthParams'); } });
  edit(70);
  timers.run(450);
  const pos = ps.patchState().historyPos;
  await ps.stepHistory(-1);
  assert.equal(ps.patchState().historyPos, pos);
  assert.equal(m.getMirror().level, 70);
  assert.match(status.textContent, /params:/);
});

test('the history keeps 120 entries; undo with an empty history does nothing', async () => {
  const { timers, backend } = setup();
  ps.resetPatchState();
  await ps.stepHistory(-1);
  assert.equal(backend.calls.length, 0);
  ps.resetHistory({ level: 0 });
  for (let i = 1; i <= 125; i++) { edit(i); timers.run(2000); }
  assert.equal(ps.patchState().history.length, 120);
  assert.equal(JSON.parse(ps.patchState().history[0]).level, 6);
});

test('compare: nothing without a clean snapshot; A then B returns to the edits; an edit while comparing is kept', async () => {
  const { timers, ui, status, backend } = setup();
  ps.patchState().cleanSnapshot = null;
  await ps.toggleCompare();
  assert.equal(backend.calls.length, 0);
  ps.resetHistory({ level: 64 });
  edit(90); timers.run(2000);
  await ps.toggleCompare();
  assert.equal(m.getMirror().level, 64);
  assert.equal(ui.ab.textContent, 'A');
  assert.equal(status.textContent, 'Playing the original');
  await ps.toggleCompare();
  assert.equal(m.getMirror().level, 90);
  assert.equal(status.textContent, 'Back to your edits');
  await ps.toggleCompare();
  edit(50);
  assert.equal(ps.isComparing(), false);
  assert.equal(m.getMirror().level, 50, 'the edit made while comparing stays');
  assert.equal(ui.bar.classList.contains('dirty'), true);
});

test('an edit that arrives while the compare switch is on its way ends the comparison', async () => {
  setup();
  edit(90);
  const p = ps.toggleCompare();
  edit(91);
  await p;
  assert.equal(ps.isComparing(), false);
});

test('nudgePatch with a source that always answers 0.99 changes only the always-counted values', () => {
  const d = {
    oscs: [{ on: true, tune: 0, pan: 0.5, level: 0.8 }], dfilter: { cutoff: 10, reso: 0, envAmt: 0, kind: 'lpStn12' },
    afilter: { on: true, cutoff: 64, reso: 0 }, envs: [{ attack: 0.1, decay: 0.2, release: 0.3, sustain: 0.5 }], lfos: [{ rate: 4 }],
    fx: { reverbMix: 25, reverbSize: 64, delayOn: true, delayTime: 0.35, chorusOn: false, chorusRate: 0.5, distOn: true, distDrive: 32 },
    particle: { on: true, mix: 0.5, pitch: 0.5 },
  };
  const n = ps.nudgePatch(d, () => 0.99);
  assert.deepEqual(d.oscs[0], { on: true, tune: 0, pan: 0.5, level: 0.8 });
  assert.deepEqual(d.envs[0], { attack: 0.1, decay: 0.2, release: 0.3, sustain: 0.5 });
  assert.equal(d.dfilter.cutoff, 16, 'jitter 5 then a low-pass lifted to 16');
  assert.equal(d.fx.reverbMix, 28);
  assert.equal(d.fx.chorusRate, 0.5);
  assert.ok(Math.abs(d.fx.delayTime - 0.35 * 1.0588) < 1e-9);
  assert.equal(n, 5);
});

test('stepping through a folder wraps; without a loaded patch the browser opens', async () => {
  const list = [{ name: 'B', category: 'Pad', owned: false, path: 'b' }, { name: 'A', category: 'Pad', owned: false, path: 'a' },
    { name: 'C', category: 'Bass', owned: false, path: 'c' }];
  const { status } = setup({ list_qelpatches: () => list, load_qelpatch: ({ path }) => JSON.stringify({ level: path.charCodeAt(0), mods: [] }) });
  let opened = 0;
  ps.configurePatchState({ openBrowser: () => opened++ });
  await ps.stepPatchInFolder(1);
  assert.equal(opened, 1);
  ps.patchState().loadedPatch = { name: 'B', category: 'Pad', owned: false, path: 'b' };
  await ps.stepPatchInFolder(1);
  assert.equal(ps.patchState().loadedPatch.path, 'a', 'B is the last of the folder: next wraps to A');
  assert.equal(status.textContent, 'Patch: A');
  assert.equal(m.getMirror().mods.length, 5, 'performance routes completed on load');
});
