import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  KIND_KEYS, ATTRIBUTION, litKey, panelName, tabSummary, tabTitle, kindPress, viewEditRequest, pickerItems, headFields, irOptions,
  NOTE_DIVISIONS, ctlSliders, setCtlSliders, mirrorSet,
} from './desk_model.js';

const UNITS = {
  mv4: { algorithms: [{ index: 5, name: 'Large Hall', short: 'L Hall', programs: 3 }, { index: 2, name: 'Plate', short: '', programs: 1 }],
    programs: [{ alg: 2, algName: 'Plate', name: 'Tin', params: [1, 2, 3] }, { alg: 5, algName: 'Large Hall', name: 'Barn', params: [9, 9] }] },
  p80: { algorithms: [{ index: 4, name: 'Concert Hall', short: 'Concert', programs: 2, voicing: { algorithm: 4, preset: 'x', size: 40, midRt: 2.5, infinite: false } },
    { index: 8, name: 'Resonant Plate', short: 'Res Plate', programs: 1 }],
  programs: [{ name: 'Big', alg: 4, algName: 'Concert Hall', parks: 'Mid RT', bank: 1, program: 7, voice: { size: 70 } }] },
};

test('ten kind keys in order, Lush first, and the attribution by kind', () => {
  assert.deepEqual(KIND_KEYS.map((k) => k.id), ['lush', 'reverb', 'echo', 'ir', 't246', 'l480', 'l224', 'rev7', 'p80', 'mv4']);
  assert.equal(KIND_KEYS[1].caption, 'Classic Reverbs');
  assert.match(KIND_KEYS[8].description, /^Inspired by the Lexicon PCM-80: ten algorithms/);
  assert.equal(ATTRIBUTION.p80, 'Inspired by Lexicon PCM-80');
  assert.equal(ATTRIBUTION.reverb ?? '', '');
  const lush = { kind: 'reverb', on: true, reverb: { kind: 'lx224' } };
  assert.equal(litKey(lush), 'lush');
  assert.equal(panelName(lush), 'Tramsel Lush');
  assert.equal(litKey({ kind: 'reverb', reverb: { kind: 'room' } }), 'reverb');
});

test('tab summaries of every kind, with their defaults', () => {
  const on = (o) => ({ on: true, ...o });
  const cases = [
    [null, '—'],
    [{ on: false, kind: 'echo' }, 'Bypassed'],
    [on({ kind: 'reverb', reverb: { kind: 'lx224' } }), 'Tramsel Lush'],
    [on({ kind: 'reverb', reverb: { kind: 'plate' } }), 'Reverb · Plate'],
    [on({ kind: 'reverb', reverb: { kind: 'odd' } }), 'Reverb · odd'],
    [on({ kind: 'echo', echo: { pattern: true, pingPong: true } }), 'Echo · ping-pong'],
    [on({ kind: 'echo', echo: { pattern: true, leftCount: 2.6, rightCount: 3 } }), 'Echo · 3-3'],
    [on({ kind: 'echo', echo: { taps: 4 } }), 'Echo · 4 taps'],
    [on({ kind: 't246', t246: { program: 'm', rt: 5 } }), 'T246 · M 1.0 s'],
    [on({ kind: 't246', t246: { program: 'n', ampl: 4 } }), 'T246 · N 0.20 s'],
    [on({ kind: 't246', t246: {} }), 'T246 · S 0.2 s'],
    [on({ kind: 'mv4', mv4: { preset: 'Large Hl' } }), 'MV4 · Large Hl'],
    [on({ kind: 'mv4', mv4: { algorithm: 5, preset: '' } }), 'MV4 · L Hall'],
    [on({ kind: 'mv4', mv4: { algorithm: 2 } }), 'MV4 · Plate'],
    [on({ kind: 'mv4', mv4: { algorithm: 0 } }), 'MV4 · —'],
    [on({ kind: 'l480', l480: { preset: 'HALLS/Large Hall' } }), '480L · Large Hall'],
    [on({ kind: 'l480', l480: { family: 'ambience' } }), '480L · Ambience'],
    [on({ kind: 'l480' }), '480L · Hall'],
    [on({ kind: 'l224', l224: { program: '3', timeS: 4.1 } }), 'L224 · P3 4.10 s'],
    [on({ kind: 'l224' }), 'L224 · P5 2.60 s'],
    [on({ kind: 'rev7', rev7: { mode: 'reverbflange' } }), 'REV7 · Reverb Flange'],
    [on({ kind: 'rev7', rev7: { preset: 'LARGE HALL' } }), 'REV7 · LARGE HALL'],
    [on({ kind: 'p80', p80: { algorithm: 8 } }), 'P80 · Res Plate'],
    [on({ kind: 'p80', p80: { algorithm: 3 } }), 'P80 · Concert Hall'],
    [on({ kind: 'ir', irRef: 'factory:1. Hall' }), 'IR · 1. Hall'],
    [on({ kind: 'ir', irRef: 'user:a:b.wav' }), 'IR · a:b.wav'],
    [on({ kind: 'ir', irRef: '' }), 'IR · no response'],
  ];
  for (const [l, want] of cases) assert.equal(tabSummary(l, UNITS), want, JSON.stringify(l));
  assert.equal(tabTitle({ on: false }, 1), 'Layer 2 is bypassed — the signal passes through it');
  assert.equal(tabTitle({ on: true }, 0), 'Layer 1');
});

test('kind keys: Lush and Classic Reverbs remember the classic type on the mirror only', () => {
  const l = { kind: 'reverb', reverb: { kind: 'plate' } };
  assert.deepEqual(kindPress(l, 'lush'), [{ cmd: 'text', path: 'reverb.type', text: 'lx224' }]);
  assert.equal(JSON.stringify(l).includes('plate'), false, 'the remembered type is not part of the document');
  assert.deepEqual(kindPress(l, 'reverb'), [{ cmd: 'text', path: 'reverb.type', text: 'plate' }]);
  assert.deepEqual(kindPress(l, 'reverb'), [], 'a classic reverb stays on its type');
  // A pushed document replaces the mirror: the memory is gone, hall it is.
  const pushed = JSON.parse(JSON.stringify({ ...l, reverb: { kind: 'lx224' } }));
  assert.deepEqual(kindPress(pushed, 'reverb'), [{ cmd: 'text', path: 'reverb.type', text: 'hall' }]);
  const echo = { kind: 'echo', reverb: { kind: 'room' } };
  assert.deepEqual(kindPress(echo, 'lush'), [{ cmd: 'text', path: 'kind', text: 'reverb' }, { cmd: 'text', path: 'reverb.type', text: 'lx224' }]);
  assert.deepEqual(kindPress(echo, 'reverb'), [{ cmd: 'text', path: 'reverb.type', text: 'room' }]);
  const ir = { kind: 'ir' };
  assert.deepEqual(kindPress(ir, 'p80'), [{ cmd: 'text', path: 'kind', text: 'p80' }]);
  assert.equal(ir.kind, 'p80');
});

test('view edits are translated for the machines, rounded and raised to 0', () => {
  const t = (kind, field, v, extra = {}) => viewEditRequest({ kind, ...extra }, field, v);
  assert.deepEqual(t('rev7', 'reverb.hiDamp', 30.123), { path: 'rev7.high', value: 69.88 });
  assert.deepEqual(t('rev7', 'reverb.loDamp', 64), { path: 'rev7.low', value: 50 });
  assert.deepEqual(t('rev7', 'reverbMix', 40), { path: 'rev7Mix', value: 40 });
  assert.equal(t('rev7', 'reverb.modDepth', 3), null);
  assert.deepEqual(t('l480', 'reverb.modDepth', 12.345), { path: 'l480.motion', value: 12.35 });
  assert.deepEqual(t('l480', 'reverb.time', -1), { path: 'l480.time', value: 0 });
  assert.deepEqual(t('l224', 'reverb.hiDamp', 28), { path: 'l224.treble', value: 100 });
  assert.deepEqual(t('l224', 'reverb.loDamp', 10), { path: 'l224.bass', value: 10 });
  assert.equal(t('l224', 'reverb.er', 10), null);
  assert.deepEqual(t('t246', 'reverb.time', 1.15, { t246: { program: 'm' } }), { path: 't246.rt', value: 6 });
  assert.equal(t('t246', 'reverb.time', 2, { t246: { program: 'n' } }), null);
  assert.deepEqual(t('t246', 'reverb.predelay', 12.6), { path: 't246.delay', value: 13 });
  assert.deepEqual(t('reverb', 'reverb.size', 70), { path: 'reverb.size', value: 70 });
  // Duck and the layer's own block pass as they are; another block's field does nothing.
  assert.deepEqual(t('l224', 'duckRelease', 400), { path: 'duckRelease', value: 400 });
  assert.deepEqual(t('echo', 'echo.feedback', 70), { path: 'echo.feedback', value: 70 });
  assert.deepEqual(t('ir', 'ir.lowCut', 120), { path: 'ir.lowCut', value: 120 });
  assert.deepEqual(t('t246', 't246.hf', 3), { path: 't246.hf', value: 3 });
  assert.deepEqual(t('p80', 'reverb.time', 3), { path: 'reverb.time', value: 3 });
  assert.deepEqual(t('mv4', 'reverbMix', 30), { path: 'reverbMix', value: 30 });
  assert.equal(t('echo', 'reverb.size', 70), null);
  assert.equal(t('ir', 'echo.time', 1), null);
  const l = {};
  mirrorSet(l, 'echo.time', 0.5);
  mirrorSet(l, 'duckRelease', 300);
  mirrorSet(l, 'reverb.er', 20);
  mirrorSet(l, 't246Mix', 40);
  assert.deepEqual(l, { echo: { timeS: 0.5 }, duckReleaseMs: 300, reverb: { erLevel: 20 }, t246Mix: 40 });
});

test('the unit preset picker: groups, order rule, keys and the current entry', () => {
  const entries = [{ name: 'A', cat: 'Two', key: 'k/A' }, { name: 'B', cat: 'One' }, { name: 'C', cat: 'Zed' }, { name: 'D' }, { name: 'A', cat: 'One', key: 'k/A2' }];
  const items = pickerItems(entries, { group: (e) => e.cat, order: ['One', 'Two', 'Three'], current: 'k/A2' });
  assert.deepEqual(items.map((i) => i.label), ['----- none -----', '----- Two -----', 'A', '----- One -----', 'B', 'A', '----- Zed -----', 'C', '----- Other -----', 'D']);
  assert.equal(items.find((i) => i.selected).value, 'k/A2');
  const four = pickerItems(['A', 'B', 'C', 'D'].map((g) => ({ name: g.toLowerCase(), g })), { group: (e) => e.g, order: ['A', 'B', 'C', 'D'] });
  assert.deepEqual(four.filter((i) => i.header).map((i) => i.label), ['----- B -----', '----- C -----', '----- A -----', '----- D -----']);
  const l224 = pickerItems([{ name: 'x', program: '3' }, { name: 'y', program: '1' }], { group: (e) => e.program, l224: true });
  assert.deepEqual(l224.map((i) => i.label), ['----- none -----', '----- Program 1 -----', 'y', '----- Program 3 -----', 'x']);
  const firstUse = pickerItems([{ name: 'x', g: 'b' }, { name: 'y', g: 'a' }], { group: (e) => e.g });
  assert.deepEqual(firstUse.map((i) => i.label), ['----- none -----', '----- b -----', 'x', '----- a -----', 'y']);
  assert.deepEqual(pickerItems([], { group: () => '' }).map((i) => i.label), ['----- no presets -----']);
  // The P80's placeholder first keeps its algorithms in their own order.
  const p80 = pickerItems([{ name: 'p', g: 'B' }, { name: 'q', g: 'A' }], { group: (e) => e.g, order: ['', 'A', 'B'] });
  assert.deepEqual(p80.filter((i) => i.header).map((i) => i.label), ['----- A -----', '----- B -----']);
});

const field = (l, label, units = UNITS, irs = []) => headFields(l, units, irs).find((f) => f.label === label);

test('head fields by kind, in order, with Input last', () => {
  const labels = (l) => headFields(l, UNITS).map((f) => f.label ?? f.type);
  assert.deepEqual(labels({ kind: 'reverb', reverb: { kind: 'hall' } }), ['Space', 'Freeze', 'Feed', 'Input']);
  assert.deepEqual(labels({ kind: 'reverb', reverb: { kind: 'shimmer' } }), ['Space', 'Freeze', 'Feed', 'Fat', 'Input']);
  assert.deepEqual(labels({ kind: 'reverb', reverb: { kind: 'lx224' } }), ['Freeze', 'Feed', 'Input']);
  assert.deepEqual(labels({ kind: 't246' }), ['Programme', 'Storage', 'XFMR', 'Feed', 'Input']);
  assert.deepEqual(labels({ kind: 'l224' }), ['Program', 'Preset', 'Structure', 'Bits', 'Rate', 'Feed', 'Input']);
  assert.deepEqual(labels({ kind: 'echo' }), ['Pattern', 'Pan', 'Note', 'Sync', 'Input']);
  assert.deepEqual(labels({ kind: 'echo', echo: { pattern: true } }), ['Pattern', 'Pingpong', 'First', 'Rate L', 'Rate R', 'Input']);
  assert.deepEqual(labels({ kind: 'p80', p80: { preset: 'Big' } }), ['FX', 'Preset', 'hint', 'Infinite', 'Input']);
  assert.deepEqual(labels({ kind: 'mv4' }), ['FX', 'Preset', 'Bits', 'Feed', 'Input']);
  assert.equal(NOTE_DIVISIONS.length, 24);
  assert.equal(NOTE_DIVISIONS[10], '1/8');
});

test('head field writes: switches, drop-downs, Bits, and the mirror they change', () => {
  const t = { kind: 't246', t246: {} };
  assert.equal(field(t, 'Storage').value(t), true, 'on when absent');
  assert.deepEqual(field(t, 'Storage').choose(t, 0), [{ cmd: 'set', path: 't246.sixteenBit', value: 0 }]);
  assert.equal(t.t246.sixteenBit, false);
  const l = { kind: 'l224', l224: { sixteenBit: false, bits: 12 } };
  assert.equal(field(l, 'Bits').value(l), '32');
  assert.deepEqual(field(l, 'Bits').choose(l, '8'), [{ cmd: 'set', path: 'l224.bits', value: 8 }]);
  assert.deepEqual(l.l224, { sixteenBit: true, bits: 8 });
  field(l, 'Bits').choose(l, '32');
  assert.deepEqual(l.l224, { sixteenBit: false, bits: 8 });
  const e = { kind: 'echo', echo: {} };
  assert.equal(field(e, 'Pan').value(e), 'off');
  assert.deepEqual(field(e, 'Pan').choose(e, 'bounce'), [{ cmd: 'text', path: 'echo.pan', text: 'bounce' }]);
  assert.deepEqual(field(e, 'Note').choose(e, '13'), [{ cmd: 'set', path: 'echo.div', value: 13 }]);
  assert.deepEqual(field(e, 'Input').choose(e, 'parallel'), [{ cmd: 'text', path: 'route', text: 'parallel' }]);
  assert.equal(e.route, 'parallel');
});

test('P80 and MV4: algorithms with voicings and slots, presets with their voice, the parks hint', () => {
  const p = { kind: 'p80' };
  const fx = field(p, 'FX');
  assert.deepEqual(fx.options, [['4', 'Concert  (2)'], ['8', 'Res Plate  (1)']]);
  assert.equal(fx.value(p), '4');
  assert.deepEqual(fx.choose(p, '4'), [{ cmd: 'set', path: 'p80.algorithm', value: 4 }, { cmd: 'text', path: 'p80.preset', text: '' },
    { cmd: 'set', path: 'p80.size', value: 40 }, { cmd: 'set', path: 'p80.midRt', value: 2.5 }]);
  assert.deepEqual(field(p, 'Preset').choose(p, 'Big', UNITS.p80.programs[0]), [{ cmd: 'text', path: 'p80.preset', text: 'Big' }]);
  assert.equal(p.p80.size, 70);
  assert.equal(headFields(p, UNITS).find((f) => f.type === 'hint').text, 'Parks on Mid RT · Concert Hall · bank 1, program 7');
  const m = { kind: 'mv4' };
  assert.equal(field(m, 'FX').value(m), '3', 'a layer without a block gets the default on the mirror');
  assert.deepEqual(m.mv4.p.length, 17);
  field(m, 'FX').choose(m, '2');
  assert.deepEqual(m.mv4, { algorithm: 2, preset: '', p: [1, 2, 3], bits: 16, rate: 0, stereoIn: false });
  field(m, 'Preset').choose(m, 'Barn', UNITS.mv4.programs[1]);
  assert.equal(m.mv4.algorithm, 5);
  assert.deepEqual(m.mv4.p, [9, 9]);
  assert.deepEqual(field({ kind: 'mv4' }, 'FX', {}).options, [], 'a missing catalogue gives an empty drop-down');
});

test('the IR Response drop-down: none, folders by name, a user response shows none', () => {
  const irs = [{ folder: 'Rooms', name: 'Small' }, { folder: 'Halls', name: '1. Hall' }];
  assert.deepEqual(irOptions(irs), [['', '----- none -----'], ['', '----- Halls -----', true], ['factory:1. Hall', '1. Hall'],
    ['', '----- Rooms -----', true], ['factory:Small', 'Small']]);
  assert.deepEqual(irOptions([]), [['', '----- none -----'], ['', 'no factory responses in this build', true]]);
  const l = { kind: 'ir', irRef: 'user:mine.wav' };
  const f = field(l, 'Response', UNITS, irs);
  assert.equal(f.options.some(([v]) => v === f.value(l)), false, 'no entry matches, so the first is shown');
});

test('knobs or sliders: T246 layers default to sliders, a stored choice wins', () => {
  const store = new Map();
  const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  assert.equal(ctlSliders(0, { kind: 't246' }, storage), true);
  assert.equal(ctlSliders(0, { kind: 'rev7' }, storage), false);
  setCtlSliders(2, true, storage);
  assert.equal(store.get('caverla.ctl3'), 'sliders');
  assert.equal(ctlSliders(2, { kind: 'rev7' }, storage), true);
  setCtlSliders(1, false, storage);
  assert.equal(ctlSliders(1, { kind: 't246' }, storage), false);
  const broken = { getItem() { throw new Error('no'); }, setItem() { throw new Error('no'); } };
  assert.equal(ctlSliders(0, { kind: 't246' }, broken), true);
  setCtlSliders(0, true, broken);
});
