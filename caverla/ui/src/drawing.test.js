import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  unitReverb, liveRecord, substituteRecord, substituted, viewEditTarget, mirrorSet, viewMode, storedSplit, splitAt, splitKey,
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

test('edits of the drawings: unit translations, rounding, fields a unit lacks are dropped', () => {
  const cases = [
    [{ kind: 'reverb' }, 'reverb.time', 3.333, ['reverb.time', 3.333]],
    [{ kind: 'echo' }, 'echo.taps', 4, ['echo.taps', 4]],
    [{ kind: 'rev7' }, 'reverb.hiDamp', 30, ['rev7.high', 70]],
    [{ kind: 'rev7' }, 'reverb.loDamp', 64, ['rev7.low', 50]],
    [{ kind: 'rev7' }, 'reverb.hiDamp', 128, ['rev7.high', 0]],
    [{ kind: 'rev7' }, 'reverbMix', 33.3333, ['rev7Mix', 33.33]],
    [{ kind: 'rev7' }, 'reverb.modDepth', 3, null],
    [{ kind: 'l480' }, 'reverb.modDepth', 40, ['l480.motion', 40]],
    [{ kind: 'l480' }, 'reverb.er', 50.126, ['l480.er', 50.13]],
    [{ kind: 'l224' }, 'reverb.hiDamp', 28, ['l224.treble', 100]],
    [{ kind: 'l224' }, 'reverb.loDamp', 12, ['l224.bass', 12]],
    [{ kind: 'l224' }, 'reverb.er', 12, null],
    [{ kind: 'l224' }, 'duck', 40, ['duck', 40]],
    [{ kind: 't246', t246: { program: 'm' } }, 'reverb.time', 3.1, ['t246.rt', 12]],
    [{ kind: 't246', t246: { program: 'n' } }, 'reverb.time', 3.1, null],
    [{ kind: 't246' }, 'reverb.predelay', 20.6, ['t246.delay', 21]],
    [{ kind: 't246' }, 'reverbMix', 20, ['t246Mix', 20]],
    [{ kind: 't246' }, 't246.hf', 3, ['t246.hf', 3]],
    [{ kind: 't246' }, 'reverb.size', 3, null],
    [{ kind: 'reverb' }, 'reverb.time', NaN, null],
  ];
  for (const [layer, field, value, want] of cases) assert.deepEqual(viewEditTarget(layer, field, value), want, `${layer.kind} ${field}`);
});

test('the mirror takes the request paths under its own field names', () => {
  const l = { reverb: { timeS: 1 } };
  mirrorSet(l, 'reverb.time', 2);
  mirrorSet(l, 'reverb.predelay', 30);
  mirrorSet(l, 'reverb.er', 10);
  mirrorSet(l, 'duckRelease', 500);
  mirrorSet(l, 'l224.treble', 90);
  mirrorSet(l, 'reverbMix', 40);
  assert.deepEqual(l, { reverb: { timeS: 2, predelayMs: 30, erLevel: 10 }, duckReleaseMs: 500, l224: { treble: 90 }, reverbMix: 40 });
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
