import { fakeBackend, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import { initPatch } from './prepare.js';
import { oscSection, ratioRange, convertRatio, slotKind } from './oscsection.js';
import { envEditor, shownEnvLoop, shownStageLoop } from './envsection.js';
import { matrixPane, amountRange, withDest, MATRIX_SOURCES, MATRIX_DESTS, MAX_ROUTES } from './matrixsection.js';
import { vcfSection, analogSection, vcaSection, kindHasDrive, kindOf, modelOf, DFILTER_KINDS } from './filtersection.js';
import { particleSection } from './particlesection.js';
import { lowerSections, valueOf } from './sections.js';
import { LOWER_KEYS, LOWER_DEFAULT, sizeOf } from './layout.js';

const clone = (x) => JSON.parse(JSON.stringify(x));

// A page over `doc` whose back end records every call; text changes answer the document with the change made.
function page(doc) {
  m.resetMirrorState();
  m.setPatchMirror(doc);
  m.wireApp({ schedulePatchSave: () => {}, defaultOf: () => undefined });
  return fakeBackend({ set_param: () => [], set_text_param: () => clone(m.getMirror()), set_mods: ({ mods }) => ({ ...clone(m.getMirror()), mods }) });
}
function mount(element) { document.body.replaceChildren(element); return element; }
const face = (root, name) => root.querySelector(`[data-learn="${name}"] .knob-face`);
const range = (root, name) => { const f = face(root, name); return f ? [Number(f.getAttribute('aria-valuemin')), Number(f.getAttribute('aria-valuemax'))] : null; };
async function press(root, name, k) {
  face(root, name).dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
  await flush();
}
async function choose(root, name, value) {
  const s = root.querySelector(`[data-learn="${name}"] select`);
  s.value = value;
  s.dispatchEvent(new Event('change'));
  await flush(); await flush();
}
const last = (backend) => backend.calls[backend.calls.length - 1];

test('oscillators: each control of each slot, its flat name and range, and its highest value sent by name', async () => {
  // [slot, flat name, min, max]
  const rows = [
    [1, 'osc1Octave', -4, 4], [1, 'osc1Ratio', -36, 36], [1, 'osc1Tune', -100, 100], [1, 'osc1Keytrack', -200, 200],
    [1, 'osc1Level', 0, 1], [1, 'osc1Phase', 0, 360], [1, 'osc1Feedback', 0, 100], [1, 'osc1InitialLevel', 0, 128],
    [1, 'osc1EnvLevel', -128, 128], [1, 'osc1Velocity', -64, 64], [1, 'osc1Polyat', -64, 64],
    [1, 'osc1EnvDelay', 0, 4], [1, 'osc1EnvAttack', 0.001, 8], [1, 'osc1EnvSustain', 0, 1], [1, 'osc1EnvRelease', 0.001, 10],
    [2, 'osc2Width', 0, 128], [5, 'osc5SuperDetune', 0, 1], [6, 'osc6SuperMix', 0, 1], [7, 'osc7KsDispersion', 0, 1],
    [8, 'osc8Dx7Algorithm', 0, 31], [8, 'osc8Dx7Ratio3', 0.5, 15], [8, 'osc8Dx7Level6', 0, 1], [8, 'osc8Dx7Decay', 0, 1],
    [9, 'osc9Level', 0, 1], [9, 'osc9InitialLevel', 0, 128], [10, 'osc10EnvDecay', 0.001, 8], [10, 'osc10Polyat', -64, 64],
  ];
  const backend = page(initPatch());
  const root = mount(oscSection(m.getMirror(), { rebuild: () => {} }));
  assert.deepEqual([...root.querySelectorAll('.osc-tabs button')].map((b) => b.dataset.osc), ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10']);
  for (const [slot, name, min, max] of rows) {
    root.querySelector(`.osc-tabs button[data-osc="${slot}"]`).click();
    assert.deepEqual(range(root, name), [min, max], name);
    await press(root, name, 'End');
    assert.deepEqual(last(backend), ['set_param', { name, value: max }], name);
  }
});

test('oscillators: the wave choice only on OSC 1-6, the mode only on OSC 2-8, phase and feedback only on OSC 1-3', () => {
  page(initPatch());
  const root = mount(oscSection(m.getMirror(), { rebuild: () => {} }));
  const has = (name) => !!root.querySelector(`[data-learn="${name}"]`);
  const seen = [];
  for (let n = 1; n <= 10; n++) {
    root.querySelector(`.osc-tabs button[data-osc="${n}"]`).click();
    const p = `osc${n}`;
    seen.push([n, root.querySelector('.osc-model').textContent, has(`${p}Source`), has(`${p}Mode`), has(`${p}Phase`), has(`${p}Kind`)]);
  }
  assert.deepEqual(seen, [
    [1, 'Analog', true, false, true, false], [2, 'Analog', true, true, true, false], [3, 'Analog', true, true, true, false],
    [4, 'Super', true, true, false, false], [5, 'Super', true, true, false, false], [6, 'Super', true, true, false, false],
    [7, 'Karplus', false, true, false, false], [8, 'DX7 FM', false, true, false, false],
    [9, 'Noise', false, false, false, true], [10, 'Noise', false, false, false, true],
  ]);
  assert.deepEqual([1, 9].map(slotKind), ['Analog', 'Noise']);
  root.querySelector('.osc-tabs button[data-osc="9"]').click();
  assert.deepEqual([...root.querySelectorAll('[data-learn="osc9Kind"] option')].map((o) => o.value),
    ['white', 'pink', 'brown', 'grey', 'blue', 'violet', 'velvet', 'crackle']);
  root.querySelector('.osc-tabs button[data-osc="2"]').click();
  assert.deepEqual([...root.querySelectorAll('[data-learn="osc2Mode"] option')].map((o) => o.textContent),
    ['Phase Mod', 'Freq Mod', 'PW Mod', 'HTE Sync', 'PD Square', 'PD Saw', 'PD Saw Pulse']);
});

test('the ratio range follows the pitch mode, and a mode change carries the pitch over', async () => {
  assert.deepEqual([ratioRange('semitone'), ratioRange('RATIO'), ratioRange('frequency')].map((r) => [r.min, r.max]), [[-36, 36], [0.25, 64], [0, 10000]]);
  // [value, from, to, carried]
  const rows = [[12, 'semitone', 'ratio', 2], [2, 'ratio', 'semitone', 12], [0, 'semitone', 'frequency', 440], [880, 'frequency', 'semitone', 12],
    [100, 'semitone', 'ratio', 64], [0.1, 'ratio', 'semitone', -36], [0, 'frequency', 'ratio', 1], [7, 'semitone', 'semitone', 7]];
  for (const [v, from, to, want] of rows) assert.ok(Math.abs(convertRatio(v, from, to) - want) < 1e-9, `${v} ${from} -> ${to}`);

  const doc = initPatch();
  doc.oscs[0].ratio = 12;
  const backend = page(doc);
  backend.handlers.set_text_param = ({ name, value }) => { const d = clone(m.getMirror()); if (name === 'osc1PitchMode') d.oscs[0].pitchMode = value; return d; };
  const root = mount(oscSection(m.getMirror(), { rebuild: () => {} }));
  root.querySelector('.osc-tabs button[data-osc="1"]').click();
  await choose(root, 'osc1PitchMode', 'ratio');
  await flush();
  assert.deepEqual(backend.calls.slice(-2), [['set_text_param', { name: 'osc1PitchMode', value: 'ratio' }], ['set_param', { name: 'osc1Ratio', value: 2 }]]);
  assert.deepEqual(range(root, 'osc1Ratio'), [0.25, 64]);
});

test('an oscillator shows its own envelope only while its envelope source is self', () => {
  const doc = initPatch();
  doc.oscs[0].envSource = 'ENV2';
  page(doc);
  const root = mount(oscSection(m.getMirror(), { rebuild: () => {} }));
  root.querySelector('.osc-tabs button[data-osc="1"]').click();
  assert.equal(root.querySelector('[data-learn="osc1EnvSource"] select').value, 'env2');
  assert.equal(face(root, 'osc1EnvAttack'), null);
  root.querySelector('.osc-tabs button[data-osc="2"]').click();
  assert.ok(face(root, 'osc2EnvAttack'));
});

test('envelopes: the nineteen fields by flat name, with their ranges, switches by number and loops by text', async () => {
  const rows = [['Delay', 0, 4], ['Attack', 0.001, 8], ['Hold', 0, 4], ['Decay', 0.001, 8], ['Sustain', 0, 1], ['Release', 0.001, 10],
    ['AttackCurve', -64, 64], ['DecayCurve', -64, 64], ['ReleaseCurve', -64, 64], ['Quantize', 0, 32], ['Level', 0, 128],
    ['VelCurve', -64, 64], ['VelEnv', -64, 64]];
  const backend = page(initPatch());
  const root = mount(envEditor(2, { ...m.getMirror().envs[1], sustain: 0.5, stageLoop: 'delayhold', envLoop: '+7' }));
  for (const [f, min, max] of rows) {
    assert.deepEqual(range(root, `env2${f}`), [min, max], f);
    await press(root, `env2${f}`, 'Home');
    assert.deepEqual(last(backend), ['set_param', { name: `env2${f}`, value: min }], f);
  }
  assert.equal(root.querySelector('[data-learn="env2Sustain"] .ctl-value').textContent, '−∞ dB');
  for (const f of ['Legato', 'Reset', 'Freerun', 'Invert']) {
    root.querySelector(`button[data-learn="env2${f}"]`).click();
    await flush();
    assert.deepEqual(last(backend), ['set_param', { name: `env2${f}`, value: 1 }], f);
  }
  assert.equal(root.querySelector('[data-learn="env2StageLoop"] select').value, 'delayHold');
  assert.equal(root.querySelector('[data-learn="env2EnvLoop"] select').value, '7');
  await choose(root, 'env2EnvLoop', 'inf');
  assert.deepEqual(last(backend), ['set_text_param', { name: 'env2EnvLoop', value: 'inf' }]);
  await choose(root, 'env2StageLoop', 'delayDecay');
  assert.deepEqual(last(backend), ['set_text_param', { name: 'env2StageLoop', value: 'delayDecay' }]);
});

test('sustain reads in decibels; stored loop texts show as the engine reads them', () => {
  page(initPatch());
  const root = mount(envEditor(1, { sustain: 0.5 }));
  assert.equal(root.querySelector('[data-learn="env1Sustain"] .ctl-value').textContent, '-6.0 dB');
  const loops = [['off', 'off'], ['Inf', 'inf'], [' 12 ', '12'], ['+2', '2'], ['1', 'off'], ['51', 'off'], ['x', 'off'], [undefined, 'off']];
  assert.deepEqual(loops.map(([v]) => shownEnvLoop(v)), loops.map(([, w]) => w));
  const stages = [['delayAttack', 'delayAttack'], ['DELAYDECAY', 'delayDecay'], ['delayhold', 'delayHold'], ['loop', 'delayAttack']];
  assert.deepEqual(stages.map(([v]) => shownStageLoop(v)), stages.map(([, w]) => w));
});

test('matrix: every source and destination once, each amount within its destination range', async () => {
  const sources = MATRIX_SOURCES().flatMap((g) => g.options);
  const dests = MATRIX_DESTS().flatMap((g) => g.options.map(([d]) => d));
  assert.equal(new Set(sources).size, sources.length);
  assert.equal(new Set(dests).size, dests.length);
  for (const s of ['oscenv1', 'oscenv10', 'lfo3+', 'mpey+', 'voicemod', 'voicemod+', 'cc74', 'seqmod']) assert.ok(sources.includes(s), s);
  const ranges = [['pitch', 48], ['cutoff', 64], ['dCutoff', 64], ['osc3Ratio', 24], ['osc2Width', 0.5], ['osc5Detune', 1], ['osc9Pan', 1],
    ['noise2Level', 1], ['lfo2Rate', 20], ['lfo5Depth', 1], ['vcaLfo3', 64], ['scan', 255], ['allOscInitial', 64], ['osc10EnvLevel', 64]];
  assert.deepEqual(ranges.map(([d]) => amountRange(d)), ranges.map(([, r]) => r));
  assert.deepEqual(withDest({ source: 'env2', dest: 'cutoff', amount: 40 }, 'osc1Width'), { source: 'env2', dest: 'osc1Width', amount: 0.5 });

  const backend = page(initPatch());
  const root = mount(matrixPane(m.getMirror()));
  await choose(root, 'mod1Dest', 'pitch');
  assert.deepEqual(last(backend)[1].mods[0], { source: 'env2', dest: 'pitch', amount: 40 });
  await choose(root, 'mod1Dest', 'lfo1Rate');
  assert.deepEqual(last(backend)[1].mods[0], { source: 'env2', dest: 'lfo1Rate', amount: 20 });
  const amount = root.querySelector('[data-route="2"] .matrix-amount');
  assert.deepEqual([amount.min, amount.max], ['-20', '20']);
  amount.value = '-500';
  amount.dispatchEvent(new Event('change'));
  await flush();
  assert.equal(last(backend)[1].mods[1].amount, -20);
  await choose(root, 'mod3Source', 'cc1');
  const cc = root.querySelector('[data-route="3"] .matrix-cc');
  cc.value = '7';
  cc.dispatchEvent(new Event('change'));
  await flush();
  assert.equal(last(backend)[1].mods[2].source, 'cc7');
  assert.equal(root.querySelector('[data-learn="mod3Source"] select').value, 'cc7');
  const add = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Add route');
  for (let i = 0; i < 40; i++) root.querySelector('.matrix > button.small-button')?.click();
  await flush();
  assert.equal(last(backend)[1].mods.length, MAX_ROUTES);
  assert.ok(root.querySelector('.matrix > button.small-button').disabled);
  assert.ok(add);
});

test('digital filter: kinds in their groups, Drive for the fifteen that have it, the drive position only there', async () => {
  page(initPatch());
  let root = mount(vcfSection(m.getMirror()));
  const groups = [...root.querySelectorAll('[data-learn="dFilterKind"] optgroup')].map((g) => [g.label, g.children.length]);
  assert.deepEqual(groups, [['SEM', 2], ['High Pass', 3], ['Band Pass', 2], ['Low Pass', 10], ['Vowel', 1]]);
  assert.ok([...root.querySelectorAll('[data-learn="dFilterKind"] option')].every((o) => o.title.length > 10), 'each kind says what it does');
  assert.equal(DFILTER_KINDS.filter(([k]) => kindHasDrive(k)).length, 15);
  assert.deepEqual(['semLpBpHp', 'VOWEL ', 'lpLdr24', 'nothing'].map(kindOf), ['semLpBpHp', 'vowel', 'lpLdr24', 'lpStn12']);
  // [kind, label of the morphDrive knob, drive position shown]
  for (const [kind, label, pos] of [['lpStn12', 'Drive', true], ['semLpNoHp', 'Morph', false], ['vowel', 'Morph', false], ['hpMs20', 'Drive', true]]) {
    const doc = initPatch();
    doc.dfilter.kind = kind;
    page(doc);
    root = mount(vcfSection(m.getMirror()));
    assert.equal(root.querySelector('[data-learn="dFilterMorph"] .ctl-label').textContent, label, kind);
    assert.equal(!!root.querySelector('[data-learn="dFilterDrivePos"]'), pos, kind);
  }
  const labels = ['dFilterEnvAmt', 'dFilterLfoAmt'].map((n) => root.querySelector(`[data-learn="${n}"] .ctl-label`).textContent);
  assert.deepEqual(labels, ['ENV 1', 'LFO 1']);
  assert.equal(root.querySelector('[data-learn="dFilterLevel"]'), null);
});

test('a kind change redraws the filter with the new kind\'s controls', async () => {
  const backend = page(initPatch());
  backend.handlers.set_text_param = ({ value }) => { const d = clone(m.getMirror()); d.dfilter.kind = value; return d; };
  const root = mount(vcfSection(m.getMirror()));
  await choose(root, 'dFilterKind', 'semLpBpHp');
  assert.deepEqual(last(backend), ['set_text_param', { name: 'dFilterKind', value: 'semLpBpHp' }]);
  assert.equal(root.querySelector('[data-learn="dFilterMorph"] .ctl-label').textContent, 'Morph');
  assert.equal(root.querySelector('[data-learn="dFilterDrivePos"]'), null);
});

test('analog filter, amplifier and particle layer: controls, names and ranges', async () => {
  const backend = page(initPatch());
  const root = mount(document.createElement('div'));
  root.append(analogSection(m.getMirror()), vcaSection(m.getMirror()), particleSection(m.getMirror()));
  const rows = [['aFilterPreDrive', 0, 128, 'Pre-Drv'], ['aFilterEnvAmt', -64, 64, 'ENV 2'], ['aFilterLfoAmt', -64, 64, 'LFO 2'],
    ['vcaOscsLevel', 0, 128, 'OSCs Level'], ['vcaLevel', 0, 128, 'VCA Level'], ['dFilterLevel', 0, 128, 'D.Filt Level'],
    ['vcaLfo3Amount', -64, 64, 'LFO 3 Amount'], ['vcaVelocityEnv', -64, 64, 'Velocity > ENV'], ['vcaPolyat', -64, 64, 'PolyAT'],
    ['vcaInitialLevel', 0, 128, 'Initial Level'], ['particleMix', 0, 1, 'Mix'], ['particleSize', 0, 1, 'Size'],
    ['particleDensity', 0, 1, 'Density'], ['particleSpread', 0, 1, 'Spread'], ['particlePitch', 0, 1, 'Pitch']];
  for (const [name, min, max, label] of rows) {
    assert.deepEqual(range(root, name), [min, max], name);
    assert.equal(root.querySelector(`[data-learn="${name}"] .ctl-label`).textContent, label);
    await press(root, name, 'End');
    assert.deepEqual(last(backend), ['set_param', { name, value: max }], name);
  }
  const models = [...root.querySelectorAll('[data-learn="aFilterModel"] button')];
  assert.deepEqual(models.map((b) => [b.dataset.value, b.textContent]), [['mini', 'MINI'], ['sem', 'SEM'], ['acid', '303'], ['arp', 'ARP']]);
  models[2].click();
  await flush();
  assert.deepEqual(last(backend), ['set_text_param', { name: 'aFilterModel', value: 'acid' }]);
  assert.deepEqual(['303', 'Moog', ' ARP2600', 'x'].map(modelOf), ['acid', 'mini', 'arp', 'mini']);
  root.querySelector('[data-group-key="particle"] .section-key').click();
  await flush();
  assert.deepEqual(last(backend), ['set_param', { name: 'particleOn', value: 0 }]);
});

test('the particle section is keyed, placed and sized like the effect boxes', () => {
  page(initPatch());
  const keys = lowerSections(m.getMirror(), {}, []).map(([k]) => k);
  assert.deepEqual(keys, LOWER_KEYS.filter((k) => !['arp', 'seq', 'gen', 'cls'].includes(k)));
  assert.ok(LOWER_DEFAULT.some((col) => col.includes('particle')));
  assert.deepEqual(sizeOf('particle'), sizeOf('wah'));
});

test('valueOf finds the new flat names in the document', () => {
  const doc = initPatch();
  doc.noise[1].level = 0.25;
  doc.oscs[7].dx7Ratios[2] = 3.5;
  const rows = [['osc10Level', 0.25], ['osc8Dx7Ratio3', 3.5], ['osc1EnvSustain', doc.oscs[0].env.sustain], ['vcaLevel', doc.vca.vcaLevel],
    ['vcaOscsLevel', doc.vca.oscsLevel], ['particleSize', doc.particle.size], ['dFilterMorph', doc.dfilter.morphDrive]];
  assert.deepEqual(rows.map(([n]) => valueOf(doc, n)), rows.map(([, v]) => v));
});

test('a section\'s own key dims it while off; switches inside a section leave it lit', async () => {
  const doc = initPatch();
  doc.particle.on = false;
  page(doc);
  const particle = mount(particleSection(m.getMirror()));
  assert.ok(particle.classList.contains('group-off'));
  const osc = mount(oscSection(m.getMirror(), { rebuild: () => {} }));
  osc.querySelector('.osc-tabs button[data-osc="1"]').click();
  for (const name of ['osc1On', 'osc1Invert']) {
    osc.querySelector(`button[data-learn="${name}"]`).click();
    await flush();
    assert.ok(!osc.classList.contains('group-off'), name);
  }
});
