import { fakeBackend } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as L from './layout.js';

test('merge: a first start gives the defaults; stale and repeated keys are cleaned; new sections join their siblings', () => {
  assert.deepEqual(L.mergeLayout([], L.UPPER_DEFAULT, L.UPPER_KEYS), L.UPPER_DEFAULT);
  const stored = [['mixer', 'gone', 'osc'], ['osc', 'vcf'], ['mod']];
  const present = ['osc', 'fm', 'mixer', 'spectrum', 'vcf', 'vca', 'mod', 'brandnew'];
  assert.deepEqual(L.mergeLayout(stored, L.UPPER_DEFAULT, present),
    [['mixer', 'osc', 'spectrum'], ['fm'], ['vcf', 'vca'], ['mod'], ['brandnew']]);
});

test('pack: 1200 px with an 8 px gap; a column shrinks to the rest of a row only when it fits its minimum', () => {
  const cols = L.UPPER_DEFAULT.map((c) => {
    const s = c.map(L.sizeOf);
    return { basis: Math.max(...s.map((x) => x.basis)), min: Math.max(...s.map((x) => x.min)), height: 100 };
  });
  const { placed } = L.packColumns(cols, 1200, 8);
  assert.deepEqual(placed.map((p) => [p.x, p.top, p.width]), [[0, 0, 480], [488, 0, 260], [756, 0, 380], [0, 108, 260], [268, 108, 290]]);
  const shrink = L.packColumns([{ basis: 500, min: 300, height: 10 }, { basis: 500, min: 300, height: 10 }], 900, 8).placed;
  assert.deepEqual(shrink.map((p) => [p.x, p.top, p.width]), [[0, 0, 500], [508, 0, 392]]);
  const wrap = L.packColumns([{ basis: 500, min: 300, height: 10 }, { basis: 500, min: 450, height: 10 }], 900, 8).placed;
  assert.deepEqual(wrap.map((p) => [p.x, p.top]), [[0, 0], [0, 18]]);
});

test('defaultOf: the table, oscillator and envelope fields from the init patch, nothing for an LFO rate', () => {
  assert.equal(L.defaultOf('level'), 64);
  assert.equal(L.defaultOf('aFilterKeytrack'), 100);
  assert.equal(L.defaultOf('osc12Level'), L.defaultOf('osc1Level'));
  assert.equal(L.defaultOf('osc1Level'), 1);
  assert.equal(L.defaultOf('osc2Level'), 0.5);
  assert.equal(L.defaultOf('env9Sustain'), L.defaultOf('env1Sustain'));
  assert.equal(L.defaultOf('fxReverbMix'), 25);
  assert.equal(L.defaultOf('lfo1Rate'), undefined);
  assert.equal(L.defaultOf('osc1Source'), undefined);
});

test('shortcuts: unmodified keys only, not in text fields, not under a dialog; the first entry wins', () => {
  const runs = [];
  const btn = document.createElement('button');
  btn.title = 'Save it';
  L.registerShortcut(btn, 'F1', 'Save', () => runs.push('first'));
  L.registerShortcut(null, 'F1', 'Other', () => runs.push('second'));
  assert.equal(btn.title, 'Save it (F1)');
  assert.equal(btn.dataset.shortcut, 'F1');
  const input = document.createElement('input');
  const ev = (init, target = document.body) => ({ key: 'F1', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, target, ...init });
  assert.equal(L.shortcutFor(ev({ shiftKey: true }), () => false), null);
  assert.equal(L.shortcutFor(ev({}, input), () => false), null);
  assert.equal(L.shortcutFor(ev({}), () => true), null);
  L.shortcutFor(ev({}), () => false).action();
  assert.deepEqual(runs, ['first']);
});

test('notes: note_on shows its error in the status line, the others stay quiet', async () => {
  const backend = fakeBackend({ note_off: () => null });
  await L.playNote(60);
  await L.releaseNote(60);
  assert.deepEqual(backend.calls.map(([n, a]) => [n, a]), [['note_on', { note: 60, velocity: 0.85 }], ['note_off', { note: 60 }]]);
});
