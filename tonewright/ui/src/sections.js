// The sections of both areas, drawn from the mirror. Each control carries its
// flat name; numbers go through `set_param`, choices and switches through
// `set_text_param`, the modulation matrix through `set_mods`.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { getMirror, setPatchMirror, sendParam, sendTextParam, showStatus, schedulePatchSave, controlSetters } from './shared.js';
import { rebaseMirror, nextRequestSeq } from './mirror.js';
import {
  el, button, makeKnob, makePanControl, makeStepBar, makeSectionKey, makeGroup, addFoldButton, makeVuMeter, makeStyleKey,
} from './widgets.js';
import { readSetting, writeSetting } from './settings.js';
import { lfoTab } from './lfosection.js';

const num = (v, d = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const onOff = (v) => (v ? 'on' : 'off');

export function knob(param, label, min, max, value, kind, extra = {}) {
  return makeKnob({ param, label, range: { min, max, step: extra.step }, value: num(value, min), kind, size: extra.size ?? 'sm', lever: extra.lever, hint: extra.hint, format: extra.format });
}
// A refused choice (the pick resolves to false) puts back what the document
// holds; `shown` turns a document value into the option it is offered as.
export function select(param, label, options, value, onPick = (v) => sendTextParam(param, v), shown = (v) => v) {
  const wrap = el('label', 'ctl select-ctl');
  wrap.dataset.learn = param;
  wrap.append(el('span', 'ctl-label', label));
  const s = el('select');
  for (const o of options) {
    const [v, t] = Array.isArray(o) ? o : [o, o];
    const opt = el('option', '', t);
    opt.value = String(v);
    s.append(opt);
  }
  const show = (v) => {
    v = shown(v);
    if (v !== undefined && ![...s.options].some((o) => o.value === String(v))) {
      const opt = el('option', '', String(v));
      opt.value = String(v);
      s.prepend(opt);
    }
    s.value = String(v);
  };
  show(value);
  let held = value;
  s.addEventListener('change', async () => {
    const picked = s.value;
    if (await onPick(picked) === false) {
      const now = valueOf(getMirror() ?? {}, param);
      show(now === undefined ? held : now);
    } else {
      held = picked;
    }
  });
  wrap.append(s);
  controlSetters.set(param, show);
  return wrap;
}
// Switches stored as numbers take 1 or 0 by `set_param`; the others are texts.
const NUMERIC_SWITCHES = /^(fmOn|ringOn|mono|mpe|analogOn|particleOn|osc[0-9]+On)$/;
function key(param, label, on, title) {
  const send = NUMERIC_SWITCHES.test(param) ? (v) => sendParam(param, v ? 1 : 0) : (v) => sendTextParam(param, onOff(v));
  return makeSectionKey({ param, on, label, title: title ?? label, onChange: send });
}
export function row(...kids) { const r = el('div', 'ctl-row'); r.append(...kids.map((k) => k.element ?? k)); return r; }
function box(key, title, extra) {
  const g = makeGroup(title, extra);
  g.element.dataset.groupKey = key;
  addFoldButton(g, key === 'mod' ? 'modulation' : key, false);
  return g;
}

// ---- oscillators ---------------------------------------------------------------------

const WAVE_SOURCES = () => [['sine', tr('Sine')], ['triangle', tr('Triangle')], ['saw', tr('Saw')], ['square', tr('Square')]];
const OSC_MODES = ['phase', 'freq', 'ring', 'pw', 'sync', 'pdsq', 'pdsaw', 'pdpulse'];
const MODEL_NAMES = () => [tr('Wave'), tr('Wave'), tr('Wave'), tr('Super'), tr('Super'), tr('Super'), tr('Plucked string'), tr('FM')];

function oscSection(doc, ui) {
  const g = box('osc', tr('Oscillators'), 'osc-plate');
  const oscs = doc.oscs ?? [];
  let shown = Math.min(readSetting('oscTab', 0), Math.max(0, oscs.length - 1));
  const tabs = el('div', 'tabs osc-tabs');
  const pane = el('div', 'osc-pane');
  const draw = () => {
    pane.replaceChildren();
    tabs.querySelectorAll('button').forEach((b, i) => b.classList.toggle('selected', i === shown));
    const o = oscs[shown];
    if (!o) return;
    const n = shown + 1, p = `osc${n}`;
    const sources = [...WAVE_SOURCES()];
    if (String(o.source).startsWith('wt:')) sources.push([o.source, o.wtName || o.source]);
    const wt = button(tr('Random wavetable'), 'small-button', tr('Load a wavetable picked at random'));
    wt.addEventListener('click', async () => {
      try {
        const pick = await call('random_wavetable', {});
        const answer = await call('load_wavetable', { osc: n, index: pick.index });
        if (rebaseMirror(nextRequestSeq(), answer)) { schedulePatchSave(); ui.rebuild(answer); }
        showStatus(tr('Wavetable: {name}', { name: pick.name }));
      } catch (e) { showStatus(String(e)); }
    });
    pane.append(
      row(key(`${p}On`, tr('On'), !!o.on, tr('Oscillator {n} on/off', { n })), el('span', 'osc-model', MODEL_NAMES()[shown] ?? tr('Wave')),
        select(`${p}Source`, tr('Source'), sources, o.source), select(`${p}Mode`, tr('Mode'), OSC_MODES, o.mode), wt),
      row(knob(`${p}Level`, tr('Level'), 0, 1, o.level, 'plain'), knob(`${p}Tune`, tr('Tune'), -100, 100, o.tune),
        knob(`${p}Ratio`, tr('Ratio'), 0, 16, o.ratio), knob(`${p}Width`, tr('Width'), 0, 128, o.width),
        knob(`${p}Phase`, tr('Phase'), 0, 360, o.phase), knob(`${p}Feedback`, tr('Feedback'), 0, 100, o.feedback),
        makePanControl({ param: `${p}Pan`, value: num(o.pan, 0.5) })),
    );
    if (shown >= 3 && shown <= 5) pane.append(row(knob(`${p}SuperDetune`, tr('Detune'), 0, 1, o.superDetune), knob(`${p}SuperMix`, tr('Mix'), 0, 1, o.superMix)));
    if (shown === 6) {
      pane.append(row(knob(`${p}KsDamping`, tr('Damping'), 0, 1, o.ksDamping), knob(`${p}KsBrightness`, tr('Brightness'), 0, 1, o.ksBrightness),
        knob(`${p}KsDispersion`, tr('Dispersion'), 0, 1, o.ksDispersion), knob(`${p}KsDecay`, tr('Decay'), 0, 1, o.ksDecay)));
    }
    if (shown === 7) {
      pane.append(row(knob(`${p}Dx7Algorithm`, tr('Algorithm'), 0, 31, o.dx7Algorithm, undefined, { step: 1 }),
        knob(`${p}Dx7Feedback`, tr('Feedback'), 0, 1, o.dx7Feedback), knob(`${p}Dx7Decay`, tr('Decay'), 0, 1, o.dx7Decay)));
    }
  };
  oscs.forEach((o, i) => {
    const b = button(String(i + 1), 'tab' + (o.on ? ' osc-on' : ''), tr('Oscillator {n}', { n: i + 1 }));
    b.dataset.osc = String(i + 1);
    b.addEventListener('click', () => { shown = i; writeSetting('oscTab', i); draw(); });
    tabs.append(b);
  });
  g.body.append(tabs, pane);
  draw();
  return g.element;
}

export function refreshOscStates(doc = getMirror()) {
  document.querySelectorAll('.osc-tabs button[data-osc]').forEach((b) => {
    b.classList.toggle('osc-on', !!doc?.oscs?.[Number(b.dataset.osc) - 1]?.on);
  });
}

// ---- the rest of the upper area -------------------------------------------------------

function fmSection(doc) {
  const g = box('fm', tr('FM'));
  g.head.append(key('fmOn', tr('FM'), !!doc.fmOn).element);
  g.body.append(row(knob('algorithm', tr('Algorithm'), 0, 69, doc.algorithm, undefined, { step: 1 }), knob('modIndex', tr('Index'), 0, 16, doc.modIndex)));
  return g.element;
}
function ringSection(doc) {
  const g = box('ring', tr('Ring'));
  g.head.append(key('ringOn', tr('Ring'), !!doc.ringOn).element);
  g.body.append(row(knob('ringAmount', tr('Amount'), 0, 1, doc.ringAmount)));
  return g.element;
}
function mixerSection(doc, ui) {
  const g = box('mixer', tr('Mixer'));
  g.head.append(makeStyleKey('mixer', () => ui.rebuild(getMirror())));
  const levels = el('div', 'osc-meters');
  ui.oscMeters = [];
  for (let i = 0; i < 8; i++) {
    const m = makeVuMeter();
    m.element.title = tr('Oscillator {n}', { n: i + 1 });
    ui.oscMeters.push(m);
    levels.append(m.element);
  }
  const vu = makeVuMeter();
  vu.element.classList.add('master-vu');
  ui.masterVu = vu;
  const scope = el('div', 'mix-scope');
  scope.id = 'mix-scope';
  g.body.append(
    row(knob('level', tr('Level'), 0, 128, doc.level, undefined, { lever: 'mixer', size: 'md' }),
      makePanControl({ param: 'pan', value: num(doc.pan, 0.5) }),
      makeStepBar({ param: 'voices', label: tr('Voices'), min: 1, max: 16, value: num(doc.voices, 8) }),
      key('mono', tr('Mono'), !!doc.mono), knob('glide', tr('Glide'), 0, 5, doc.glide, 'time')),
    row(levels, vu.element), scope);
  return g.element;
}
function spectrumSection(ui) {
  const g = box('spectrum', tr('Spectrum'));
  const c = el('canvas', 'spectrum-canvas');
  c.width = 360; c.height = 120;
  ui.spectrumCanvas = c;
  g.body.append(c);
  return g.element;
}
const AFILTER_MODELS = [['mini', 'Mini'], ['sem', 'SEM'], ['303', '303'], ['arp', '2600']];
function analogSection(doc) {
  const g = box('analog', tr('Analog'));
  const a = doc.afilter ?? {};
  g.head.append(key('aFilterOn', tr('Analog filter'), !!a.on).element);
  g.body.append(
    row(select('aFilterModel', tr('Model'), AFILTER_MODELS, a.model), key('analogOn', tr('Drift'), !!doc.analogOn), knob('analog', tr('Drift'), 0, 1, doc.analog)),
    row(knob('aFilterCutoff', tr('Cutoff'), 0, 128, a.cutoff, 'cutoff'), knob('aFilterReso', tr('Reso'), 0, 128, a.reso),
      knob('aFilterPreDrive', tr('Drive'), 0, 128, a.preDrive), knob('aFilterEnvAmt', tr('Env'), -64, 64, a.envAmt),
      knob('aFilterLfoAmt', tr('LFO'), -64, 64, a.lfoAmt), knob('aFilterKeytrack', tr('Key'), -200, 200, a.keytrack)));
  return g.element;
}
const DFILTER_KINDS = ['semLpBpHp', 'semLpNoHp', 'hpMs20', 'hp3Ler', 'hpStn12', 'bp3Ler', 'bpStn12', 'lpLdr12', 'lpLdr24',
  'lpFat12', 'lpFat24', 'lpGate', 'lpMs20', 'lp3Ler', 'lpStn12', 'lp1Pole', 'lp8Pole', 'vowel'];
function vcfSection(doc) {
  const g = box('vcf', tr('Filter'));
  const f = doc.dfilter ?? {};
  g.head.append(key('dFilterOn', tr('Filter'), !!f.on).element);
  g.body.append(
    row(select('dFilterKind', tr('Type'), DFILTER_KINDS, f.kind), select('dFilterDrivePos', tr('Drive'), [['pre', tr('Pre')], ['post', tr('Post')]], f.drivePos)),
    row(knob('dFilterCutoff', tr('Cutoff'), 0, 128, f.cutoff, 'cutoff', { size: 'md' }), knob('dFilterReso', tr('Reso'), 0, 128, f.reso, undefined, { size: 'md' })),
    row(knob('dFilterMorph', tr('Morph'), 0, 128, f.morphDrive), knob('dFilterEnvAmt', tr('Env'), -64, 64, f.envAmt),
      knob('dFilterLfoAmt', tr('LFO'), -64, 64, f.lfoAmt), knob('dFilterKeytrack', tr('Key'), -200, 200, f.keytrack),
      knob('dFilterLevel', tr('Level'), 0, 128, f.level)));
  return g.element;
}
function vcaSection(doc) {
  const g = box('vca', tr('Amplifier'));
  const v = doc.vca ?? {};
  g.body.append(row(knob('vcaOscsLevel', tr('Oscs'), 0, 128, v.oscsLevel), knob('vcaLevel', tr('Level'), 0, 128, v.vcaLevel),
    knob('vcaInitialLevel', tr('Initial'), 0, 128, v.initialLevel)),
  row(knob('vcaVelocityEnv', tr('Velocity'), -64, 64, v.velocityEnv), knob('vcaLfo3Amount', tr('LFO 3'), -64, 64, v.lfo3Amount),
    knob('vcaPolyat', tr('Pressure'), -64, 64, v.polyat)));
  return g.element;
}

// ---- modulation -----------------------------------------------------------------------

const MOD_SOURCES = ['env1', 'env2', 'env3', 'env4', 'env5', 'lfo1', 'lfo2', 'lfo3', 'lfo4', 'lfo5', 'velocity', 'notenum', 'keytrack',
  'polyat', 'monoat', 'modwheel', 'pitchbend', 'expr', 'sus', 'voicemod', 'mpex', 'mpey', 'seqmod', 'constant'];
const MOD_DESTS = ['pitch', 'cutoff', 'resonance', 'dMorph', 'dDrive', 'dEnvAmt', 'dLfoAmt', 'dLevel', 'aCutoff', 'aReso', 'aPreDrive',
  'aEnvAmt', 'aLfoAmt', 'vcaLevel', 'vcaLfo3', 'level', 'pan', 'scan', 'ring', 'allOscInitial', 'allOscRatio', 'allOscLevel',
  'noise1Level', 'noise2Level', 'lfo1Rate', 'lfo1Depth', 'lfo2Rate', 'lfo2Depth'];
const MOD_TABS = () => [['env', tr('Envelopes')], ['lfo', tr('LFO')], ['matrix', tr('Matrix')]];

function modSection(doc) {
  const g = box('mod', tr('Modulation'), 'mod-plate');
  let tab = readSetting('modTab', 'env');
  if (!MOD_TABS().some(([k]) => k === tab)) tab = 'env';
  const tabs = el('div', 'tabs mod-tabs');
  const panes = {};
  for (const [k, label] of MOD_TABS()) {
    const b = button(label, 'tab');
    b.dataset.tab = k;
    b.addEventListener('click', () => { tab = k; writeSetting('modTab', k); show(); globalThis.dispatchEvent(new Event('resize')); });
    tabs.append(b);
    panes[k] = el('div', `mod-pane pane-${k}`);
  }
  const show = () => {
    for (const [k] of MOD_TABS()) panes[k].hidden = k !== tab;
    tabs.querySelectorAll('button').forEach((b) => b.classList.toggle('selected', b.dataset.tab === tab));
  };
  // Envelopes
  let env = 0;
  const envTabs = el('div', 'tabs small'), envBody = el('div');
  const drawEnv = () => {
    envTabs.querySelectorAll('button').forEach((b, i) => b.classList.toggle('selected', i === env));
    const e = doc.envs?.[env] ?? {};
    const p = `env${env + 1}`;
    envBody.replaceChildren(row(knob(`${p}Delay`, tr('Delay'), 0, 10, e.delay, 'time'), knob(`${p}Attack`, tr('Attack'), 0.0001, 10, e.attack, 'time'),
      knob(`${p}Hold`, tr('Hold'), 0, 10, e.hold, 'time'), knob(`${p}Decay`, tr('Decay'), 0.0001, 10, e.decay, 'time')),
    row(knob(`${p}Sustain`, tr('Sustain'), 0, 1, e.sustain), knob(`${p}Release`, tr('Release'), 0.0001, 10, e.release, 'time'),
      knob(`${p}Level`, tr('Level'), 0, 128, e.level)));
  };
  (doc.envs ?? []).forEach((_, i) => {
    const b = button(String(i + 1), 'tab', tr('Envelope {n}', { n: i + 1 }));
    b.addEventListener('click', () => { env = i; drawEnv(); });
    envTabs.append(b);
  });
  panes.env.append(envTabs, envBody);
  drawEnv();
  panes.lfo.append(lfoTab(doc));
  // Matrix: the whole route list goes with set_mods on every change.
  const mods = (doc.mods ?? []).map((m) => ({ ...m }));
  const list = el('div', 'matrix');
  const sendMods = async () => {
    const seq = nextRequestSeq();
    try {
      const answer = await call('set_mods', { mods });
      if (rebaseMirror(seq, answer)) schedulePatchSave();
    } catch (e) { showStatus(`mods: ${e}`); }
  };
  const drawMatrix = () => {
    list.replaceChildren();
    mods.forEach((m, i) => {
      const r = el('div', 'matrix-row');
      const src = select(`mod${i + 1}Source`, '', MOD_SOURCES, m.source, (v) => { m.source = v; sendMods(); });
      const dst = select(`mod${i + 1}Dest`, '', MOD_DESTS, m.dest, (v) => { m.dest = v; sendMods(); });
      const amt = el('input', 'matrix-amount');
      amt.type = 'number'; amt.step = 'any'; amt.value = String(num(m.amount));
      amt.addEventListener('change', () => { const v = parseFloat(amt.value); if (Number.isFinite(v)) { m.amount = v; sendMods(); } });
      const x = button('×', 'matrix-remove', tr('Remove this route'));
      x.addEventListener('click', () => { mods.splice(i, 1); drawMatrix(); sendMods(); });
      r.append(src, dst, amt, x);
      list.append(r);
    });
    const add = button(tr('Add route'), 'small-button');
    add.disabled = mods.length >= 32;
    add.addEventListener('click', () => { mods.push({ source: 'lfo1', dest: 'cutoff', amount: 0 }); drawMatrix(); sendMods(); });
    list.append(add);
  };
  panes.matrix.append(list);
  drawMatrix();
  g.body.append(tabs, ...Object.values(panes));
  show();
  return g.element;
}

export function upperSections(doc, ui) {
  return [
    ['osc', oscSection(doc, ui)], ['fm', fmSection(doc)], ['ring', ringSection(doc)], ['mixer', mixerSection(doc, ui)],
    ['spectrum', spectrumSection(ui)], ['analog', analogSection(doc)], ['vcf', vcfSection(doc)], ['vca', vcaSection(doc)],
    ['mod', modSection(doc)],
  ];
}

// ---- effects and the final stage -------------------------------------------------------

// [section key, title, fx word, knobs [field, label, min, max, kind], choices [field, label, options]]
const EFFECTS = () => [
  ['amp', tr('Amp'), 'Amp', [['Drive', tr('Drive'), 0, 128], ['Bass', tr('Bass'), -64, 64], ['Mid', tr('Mid'), -64, 64], ['Treble', tr('Treble'), -64, 64],
    ['Presence', tr('Presence'), -64, 64], ['Master', tr('Master'), 0, 128], ['Sag', tr('Sag'), 0, 128], ['Mix', tr('Mix'), 0, 100, 'pct']],
  [['Model', tr('Model'), ['tweed', 'plexi', 'recto', 'jazz', 'brit', 'modern']], ['Cab', tr('Cabinet'), ['v30', 'greenback', 'alnico', 'jensen', 'open', 'bass', 'user', 'off']]]],
  ['chorus', tr('Chorus'), 'Chorus', [['Rate', tr('Rate'), 0.02, 10, 'hz'], ['Depth', tr('Depth'), 0, 128], ['Feedback', tr('Feedback'), 0, 100], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['flanger', tr('Flanger'), 'Flanger', [['Rate', tr('Rate'), 0.02, 10, 'hz'], ['Depth', tr('Depth'), 0, 128], ['Feedback', tr('Feedback'), 0, 100], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['phaser', tr('Phaser'), 'Phaser', [['Rate', tr('Rate'), 0.02, 10, 'hz'], ['Depth', tr('Depth'), 0, 128], ['Feedback', tr('Feedback'), 0, 100], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['dist', tr('Distortion'), 'Dist', [['Drive', tr('Drive'), 0, 128], ['Curve', tr('Curve'), 0, 128], ['Asym', tr('Asym'), 0, 128], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['lofi', tr('Lo-fi'), 'Lofi', [['Bits', tr('Bits'), 1, 16], ['Rate', tr('Rate'), 500, 44100, 'hz'], ['Tone', tr('Tone'), 200, 20000, 'hz'], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['rotary', tr('Rotary'), 'Rotary', [['Speed', tr('Speed'), 0, 128], ['Depth', tr('Depth'), 0, 128], ['Spread', tr('Spread'), 0, 128], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['tremolo', tr('Tremolo'), 'Tremolo', [['Rate', tr('Rate'), 0.05, 20, 'hz'], ['Depth', tr('Depth'), 0, 128], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['vibrato', tr('Vibrato'), 'Vibrato', [['Rate', tr('Rate'), 0.05, 20, 'hz'], ['Depth', tr('Depth'), 0, 128], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['wah', tr('Wah'), 'Wah', [['Rate', tr('Rate'), 0.05, 10, 'hz'], ['Cutoff', tr('Cutoff'), 200, 5000, 'hz'], ['Q', 'Q', 0.5, 20], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['echo', tr('Echo'), 'Delay', [['Time', tr('Time'), 0.02, 2, 'time'], ['Feedback', tr('Feedback'), 0, 128], ['WetTone', tr('Tone'), -64, 64], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['bbd', tr('Bucket brigade'), 'Bbd', [['Time', tr('Time'), 5, 500], ['Feedback', tr('Feedback'), 0, 128], ['Filter', tr('Filter'), 600, 10000, 'hz'], ['Mix', tr('Mix'), 0, 100, 'pct']]],
  ['reverb', tr('Reverb'), 'Reverb', [['Time', tr('Time'), 0.1, 20, 'time'], ['Size', tr('Size'), 0, 128], ['Predelay', tr('Predelay'), 0, 200], ['HiDamp', tr('Damping'), 0, 128], ['Mix', tr('Mix'), 0, 100, 'pct']],
  [['Type', tr('Type'), ['hall', 'plate', 'room', 'chamber', 'shimmer']]]],
  ['eq', tr('EQ'), 'Eq', [['LowGain', tr('Low'), -24, 24, 'gaindb'], ['P1Gain', tr('Band 1'), -24, 24, 'gaindb'], ['P2Gain', tr('Band 2'), -24, 24, 'gaindb'],
    ['P3Gain', tr('Band 3'), -24, 24, 'gaindb'], ['HighGain', tr('High'), -24, 24, 'gaindb']]],
];
const lowerFirst = (s) => s.charAt(0).toLowerCase() + s.slice(1);

function effectSection(doc, [k, title, word, knobs, choices = []]) {
  const g = box(k, title, 'fx-box');
  const fx = doc.fx ?? {};
  const field = (f) => fx[lowerFirst(word) + f];
  g.head.append(key(`fx${word}On`, title, !!field('On')).element);
  if (!field('On')) g.element.classList.add('group-off');
  if (choices.length) g.body.append(row(...choices.map(([f, label, opts]) => select(`fx${word}${f}`, label, opts, field(f)))));
  g.body.append(row(...knobs.map(([f, label, min, max, kind]) => knob(`fx${word}${f}`, label, min, max, field(f), kind))));
  return g.element;
}
function finalSection(doc, ui) {
  const g = box('final', tr('Final stage'));
  const vu = makeVuMeter();
  ui.finalVu = vu;
  g.body.append(row(knob('finalGain', tr('Gain'), 0, 2, doc.finalGain, 'db', { size: 'md' }),
    knob('globalPitch', tr('Pitch'), -24, 24, doc.globalPitch), knob('bendRange', tr('Bend'), 0, 24, doc.bendRange, undefined, { step: 1 }), vu.element));
  return g.element;
}

export function lowerSections(doc, ui, cards) {
  return [...cards, ...EFFECTS().map((e) => [e[0], effectSection(doc, e)]), ['final', finalSection(doc, ui)]];
}

/** A flat name's value in a document, for the knobs that follow "midi-changes". */
export function valueOf(doc, name) {
  const top = { level: doc.level, pan: doc.pan, modIndex: doc.modIndex };
  if (name in top) return top[name];
  let m = /^dFilter(.+)$/.exec(name);
  if (m) return doc.dfilter?.[lowerFirst(m[1])];
  m = /^aFilter(.+)$/.exec(name);
  if (m) return doc.afilter?.[lowerFirst(m[1])];
  m = /^osc([0-9]+)(.+)$/.exec(name);
  if (m) return doc.oscs?.[Number(m[1]) - 1]?.[lowerFirst(m[2])];
  m = /^env([0-9]+)(.+)$/.exec(name);
  if (m) return doc.envs?.[Number(m[1]) - 1]?.[lowerFirst(m[2])];
  m = /^lfo([0-9]+)(.+)$/.exec(name);
  if (m) return doc.lfos?.[Number(m[1]) - 1]?.[lowerFirst(m[2])];
  return undefined;
}

export { setPatchMirror };
