import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as M from './mixer_model.js';

test('the meter scale: lit rungs, zones and marks', () => {
  assert.equal(M.litRungs(0), 56);
  assert.equal(M.litRungs(8), 64);
  assert.equal(M.litRungs(20), 64);
  assert.equal(M.litRungs(-60), 0);
  assert.equal(M.litRungs(M.peakDb(0)), 0, 'a silent side lights none');
  assert.equal(M.litRungs(null), 0);
  assert.equal(M.peakDb(1), 0);
  const zones = Array.from({ length: 64 }, (_, r) => M.rungZone(r));
  assert.equal(zones.filter((z) => z === 'red').length, 12);
  assert.equal(zones.filter((z) => z === 'amber').length, 10);
  assert.equal(zones.filter((z) => z === 'green').length, 42);
  assert.ok(Math.abs(M.markPos(0) - 0.1176) < 0.0005);
  assert.equal(M.markPos(-60), 0.984);
  assert.equal(M.markText(6), '+6');
  assert.equal(M.markText(-12), '−12');
});

test('fader: readouts, typed levels, drags', () => {
  assert.equal(M.faderReadout(-59.5), '−∞');
  assert.equal(M.faderReadout(3.25), '+3.3');
  assert.equal(M.faderReadout(-6), '-6.0');
  for (const [t, want] of [['-inf', -60], ['∞', -60], ['+12', 6], ['-3,5', -3.5], ['\u221212', -12], ['abc', null], ['', null]]) {
    assert.equal(M.parseFader(t), want, t);
  }
  assert.equal(M.faderDrag(0, -1000, 100, false), -60, 'dragged to the bottom');
  assert.equal(M.faderDrag(-60, 30, 30, false), -27, 'a slot under 60 px counts 60');
  assert.equal(M.faderDrag(0, 26, 300, true), 6, 'clamped at the top');
  assert.ok(Math.abs(M.faderDrag(-10, 26, 300, true) - -3.4) < 1e-9);
});

test('pan and trim: readouts and typed values', () => {
  assert.equal(M.panReadout(0.015), 'C');
  assert.equal(M.panReadout(-0.4), 'L40');
  assert.equal(M.panReadout(0.25), 'R25');
  for (const [t, want] of [['L40', -0.4], ['r 25', 0.25], ['150', 1], ['C', 0], ['', 0], ['-100', -1], ['x', null]]) assert.equal(M.parsePan(t), want, t);
  assert.equal(M.panAt(5, 0, 110), -1);
  assert.equal(M.panAt(55, 0, 110), 0);
  assert.equal(M.panAt(200, 0, 110), 1);
  let v = 0;
  for (let i = 0; i < 7; i++) v = M.trimValue(v + 0.5);
  assert.equal(M.trimReadout(v), '+3.5 dB');
  for (let i = 0; i < 100; i++) v = M.trimValue(v + 0.5);
  assert.equal(v, 24);
  assert.equal(M.parseTrim('-30'), -24);
  assert.equal(M.trimChanged(0.04), false);
  assert.equal(M.trimChanged(0.1), true);
});

test('Vintage follows Warm and Warm follows Vintage', () => {
  const s = { vintage: false, warm: 0 };
  assert.equal(M.warmShown(s), 0);
  assert.deepEqual(M.pressLamp(s), [['vintage', 1], ['warm', 50]], 'a dark lamp with Warm 0 comes on at 50');
  assert.equal(M.lampLit(s), true);
  assert.deepEqual(M.pressLamp(s), [['vintage', 0], ['warm', 0]]);
  assert.deepEqual(M.setWarm(s, M.warmDrag(0, 10, 200, false)), [['vintage', 1], ['warm', 5]], 'Vintage goes on before the first Warm');
  assert.deepEqual(M.setWarm(s, 0), [['vintage', 0], ['warm', 0]]);
  assert.equal(M.warmShown({ vintage: true }), 50);
  assert.equal(M.warmShown({ vintage: true, warm: 140 }), 100);
});

test('room sizes and the output readout', () => {
  assert.equal(M.roomSize(238), 'full');
  assert.equal(M.roomSize(200), 'tight');
  assert.equal(M.roomSize(150), 'small');
  assert.equal(M.roomSize(149), 'mini');
  assert.equal(M.outReadout([0, 0]), 'out −∞ dB');
  assert.equal(M.outReadout([0.5, 1]), 'out 0.0 dB');
  assert.equal(M.outReadout(undefined), 'out −∞ dB');
  assert.equal(M.ctlTitle(false), "Knobs — click for sliders (the T246's levers)");
});
