import { fakeBackend, fakeTimers, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import * as w from './widgets.js';
import { controlSetters, learnRanges } from './shared.js';

const pointer = (type, init) => {
  const e = new window.MouseEvent(type, { bubbles: true, button: 0, ...init });
  return e;
};
function withBackend() {
  m.resetMirrorState();
  m.setPatchMirror({ level: 0 });
  m.wireApp({ schedulePatchSave: () => {}, defaultOf: (n) => ({ level: 64 })[n] });
  return fakeBackend({ set_param: () => [] });
}

test('formatValue by kind and by span', () => {
  const r = { min: 0, max: 128 };
  assert.deepEqual([w.formatValue(128, r, 'cutoff'), w.formatValue(0, r, 'cutoff'), w.formatValue(64, r, 'cutoff')], ['20.0 kHz', '20 Hz', '632 Hz']);
  assert.equal(w.formatValue(127.5, r), '128');
  assert.equal(w.formatValue(2.345, { min: 0, max: 10 }), '2.3');
  assert.equal(w.formatValue(0.456, { min: 0, max: 1 }), '0.46');
  assert.deepEqual([w.formatValue(0, r, 'db'), w.formatValue(1, r, 'db')], ['−∞ dB', '0.0 dB']);
  assert.deepEqual([w.formatValue(0, r, 'gaindb'), w.formatValue(3.04, r, 'gaindb'), w.formatValue(-2.26, r, 'gaindb')], ['0.0 dB', '+3.0 dB', '-2.3 dB']);
  assert.deepEqual([w.formatValue(0.25, r, 'time'), w.formatValue(2, r, 'time')], ['250 ms', '2.00 s']);
  assert.deepEqual([w.formatValue(1500, r, 'hz'), w.formatValue(4.5, r, 'hz'), w.formatValue(440, r, 'hz')], ['1.50 kHz', '4.50 Hz', '440 Hz']);
  assert.deepEqual([w.formatValue(50.4, r, 'pct'), w.formatValue(120, r, 'bpm')], ['50 %', '120.0 BPM']);
  assert.equal(w.formatValue(3, { min: 1, max: 6, step: 1 }), '3');
});

test('knob arithmetic: 100 pixels up on 0..128 rise by 64, a wheel notch by 1.536; a drag sends through the 40 ms sender', async () => {
  const backend = withBackend();
  const k = w.makeKnob({ param: 'level', label: 'Level', range: { min: 0, max: 128 }, value: 0 });
  document.body.append(k.element);
  const face = k.element.querySelector('.knob-face');
  face.dispatchEvent(pointer('pointerdown', { clientY: 300 }));
  for (let y = 299; y >= 200; y--) face.dispatchEvent(pointer('pointermove', { clientY: y }));
  assert.ok(Math.abs(k.get() - 64) < 1e-9);
  await new Promise((r) => setTimeout(r, 60));
  face.dispatchEvent(pointer('pointerup', {}));
  const sent = backend.calls.filter(([n]) => n === 'set_param');
  assert.ok(sent.length >= 1 && sent.length <= 3, `100 moves coalesce into a few sends, got ${sent.length}`);
  assert.equal(sent[sent.length - 1][1].value, 64);
  face.dispatchEvent(new window.WheelEvent('wheel', { deltaY: -1, bubbles: true, cancelable: true }));
  assert.ok(Math.abs(k.get() - 65.536) < 1e-9);
  face.dispatchEvent(new window.MouseEvent('dblclick', { bubbles: true }));
  assert.equal(k.get(), 64, 'double-click resets to the patch default');
  controlSetters.get('level')(500);
  assert.equal(k.get(), 128);
  assert.deepEqual(learnRanges.get('level'), { lo: 0, hi: 128, switch: false });
});

test('typing a value: a lever takes "1,5" as 1.5, a knob reads it as 1', () => {
  withBackend();
  const lever = w.makeLever({ param: 'a', range: { min: 0, max: 10 }, value: 0 });
  const knob = w.makeKnob({ param: 'b', range: { min: 0, max: 10 }, value: 0 });
  document.body.append(lever.element, knob.element);
  for (const [ctl, sel] of [[lever, '.lever-readout'], [knob, '.ctl-value']]) {
    ctl.element.querySelector(sel).click();
    const input = ctl.element.querySelector('input');
    input.value = '1,5';
    input.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter' }));
  }
  assert.equal(lever.get(), 1.5);
  assert.equal(knob.get(), 1);
});

test('coalescing sender keeps only the latest pair; flushNow sends it at once', () => {
  const t = fakeTimers();
  const sent = [];
  const s = w.coalescingSender(40, (n, v) => sent.push([n, v]), t);
  s.push('a', 1); s.push('a', 2); s.push('b', 3);
  assert.equal(sent.length, 0);
  t.run(40);
  assert.deepEqual(sent, [['b', 3]]);
  s.push('a', 4);
  s.flushNow();
  assert.deepEqual(sent, [['b', 3], ['a', 4]]);
  t.run(100);
  assert.equal(sent.length, 2);
});

test('step bar: bounds disable the buttons; Page Up at the maximum does nothing', () => {
  withBackend();
  const b = w.makeStepBar({ param: 'voices', min: 1, max: 16, value: 16 });
  assert.equal(b.element.querySelector('.step-plus').disabled, true);
  assert.ok(b.element.classList.contains('at-max'));
  b.element.querySelector('.step-track').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'PageUp' }));
  assert.equal(b.get(), 16);
  b.element.querySelector('.step-track').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'PageDown' }));
  assert.equal(b.get(), 12);
});

test('pan control: 60 pixels right of centre shows "R 100"', () => {
  withBackend();
  const p = w.makePanControl({ param: 'pan', value: 0.5 });
  const lane = p.element.querySelector('.pan-lane');
  lane.dispatchEvent(pointer('pointerdown', { clientX: 100 }));
  lane.dispatchEvent(pointer('pointermove', { clientX: 160 }));
  assert.equal(p.element.querySelector('.pan-text').textContent, 'R 100');
  assert.equal(p.get(), 1);
  assert.deepEqual([w.panText(0), w.panText(-0.25)], ['C', 'L 25']);
});

test('level meter: segments lit, peak hold then fall by 1.4 dB a call', () => {
  assert.deepEqual([w.vuLitSegments(0), w.vuLitSegments(1), w.vuLitSegments(0.5)], [0, 16, 14]);
  const vu = w.makeVuMeter();
  assert.equal(vu.state.peak, 0, 'a new meter starts with its peak at the top');
  vu.setLevel(1);
  assert.equal(vu.element.querySelectorAll('.vu-seg.on').length, 16);
  for (let i = 0; i < 4; i++) vu.setLevel(0);
  assert.equal(vu.state.peak, 0, 'held for 4 further calls');
  vu.setLevel(0);
  assert.ok(Math.abs(vu.state.peak + 1.4) < 1e-9);
});

test('glow colour: the stops, quantised and cached', () => {
  assert.equal(w.glowColour(0), '#155EC4');
  assert.equal(w.glowColour(1), '#57E39B');
  assert.equal(w.glowColour(0.22), '#1E9BFF');
  assert.equal(w.glowColour(0.5), w.glowColour(0.5001));
});

test('dialogs: Escape closes only the upper one; askConfirm answers false on any close', async () => {
  const a = w.openDialog('A'), b = w.openDialog('B');
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(b.element.isConnected, false);
  assert.equal(a.element.isConnected, true);
  a.close();
  const answer = w.askConfirm('Sure?', 'Really', 'Do it');
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(await answer, false);
  assert.equal(w.dialogOpen(), false);
});
