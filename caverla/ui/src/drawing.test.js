import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  unitReverb, liveRecord, substituteRecord, substituted, viewMode, storedSplit, splitAt, splitKey,
} from './drawing.js';
import { flatValues } from './flat.js';

test('stand-ins: the units drawn as rooms, with their own fields and defaults', () => {
  assert.equal(flatValues(substituteRecord(() => ({ kind: 'l224', l224: { treble: 100 } }))).hiDamp, 28);
  assert.equal(flatValues(substituteRecord(() => ({ kind: 'rev7', rev7: { high: 60 } }))).hiDamp, 40);
  const l480 = unitReverb({ kind: 'l480', l480: { family: 'effect', motion: 12 } });
  assert.deepEqual([l480.kind, l480.modDepth, l480.timeS, l480.size, l480.density], ['chamber', 12, 2.6, 92, 96]);
  assert.equal(unitReverb({ kind: 'l224', l224: {} }).kind, 'hall');
  assert.equal(unitReverb({ kind: 'l224', l224: { program: '4' } }).kind, 'chamber');
  assert.equal(unitReverb({ kind: 'rev7', rev7: { mode: 'gate', low: 50 } }).loDamp, 64);
  const t = unitReverb({ kind: 't246', t246: { program: 'l', rt: 15, delay: 0, ampl: 5 } });
  assert.deepEqual([t.kind, t.size, t.timeS, t.predelayMs, t.erLevel, t.modDepth], ['hall', 124, 20, 0.5, 64, 30]);
  const n = unitReverb({ kind: 't246', t246: { program: 'n', hf: 0 } });
  assert.deepEqual([n.kind, n.timeS, n.erLevel, n.hiDamp], ['room', 0.2, 20, 51]);
  assert.deepEqual([substituted('t246', false), substituted('t246', true), substituted('l480', false), substituted('p80', true)], [false, true, true, false]);
});

test('records follow the document that is current at each read', () => {
  let doc = { kind: 'reverb', reverb: { timeS: 3 }, on: true };
  const live = liveRecord(() => doc);
  assert.equal(live.reverb.timeS, 3);
  doc = { kind: 'echo', echo: { timeS: 0.2 } };
  assert.equal(live.kind, 'echo');
  assert.equal(live.echo.timeS, 0.2);
  let unit = { kind: 'l480', l480: { timeS: 4 }, l480Mix: 44, duck: 20, route: 'parallel' };
  const sub = substituteRecord(() => unit);
  assert.deepEqual([sub.kind, sub.reverbMix, sub.reverb.timeS, sub.duck, sub.route, sub.echo], ['reverb', 44, 4, 20, 'parallel', undefined]);
  unit = { ...unit, l480: { timeS: 7 } };
  assert.equal(sub.reverb.timeS, 7);
  assert.equal(liveRecord(() => null).reverb, undefined);
});

test('view switch and seam: stored values, 22 % to 86 %, steps of 2 % and 8 %', () => {
  assert.deepEqual(['3d', '2d', 'x', null].map(viewMode), ['3d', '2d', '2d', '2d']);
  assert.deepEqual([null, '', 'abc', '0.3', '0.95'].map(storedSplit), [0.5, 0.5, 0.5, 0.3, 0.86]);
  assert.equal(splitAt(500, 0, 1009), (500 - 4.5) / 1000);
  assert.equal(splitAt(0, 0, 1009), 0.22);
  assert.equal(splitAt(2000, 0, 1009), 0.86);
  assert.equal(splitAt(10, 0, 30), null);
  assert.ok(Math.abs(splitKey(0.5, 'ArrowLeft', false) - 0.48) < 1e-12);
  assert.ok(Math.abs(splitKey(0.5, 'ArrowRight', true) - 0.58) < 1e-12);
  assert.equal(splitKey(0.23, 'ArrowLeft', false), 0.22);
  assert.equal(splitKey(0.7, 'Home', false), 0.5);
  assert.equal(splitKey(0.7, 'a', false), null);
});
