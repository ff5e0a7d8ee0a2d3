// The sections of both areas, drawn from the mirror. Each control carries its
// flat name; numbers go through `set_param`, choices and switches through
// `set_text_param`, the modulation matrix through `set_mods`.
import { tr } from './i18n.js';
import { getMirror, setPatchMirror } from './shared.js';
import { el, button, makePanControl, makeStepBar, makeStyleKey, makeVuMeter } from './widgets.js';
import { readSetting, writeSetting } from './settings.js';
import { knob, select, key, row, box, num, valueOf } from './controls.js';
import { oscSection, refreshOscStates } from './oscsection.js';
import { analogSection, vcfSection, vcaSection } from './filtersection.js';
import { envPane } from './envsection.js';
import { matrixPane } from './matrixsection.js';
import { particleSection } from './particlesection.js';
import { lfoTab } from './lfosection.js';

export { refreshOscStates, knob, select, row, valueOf };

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
// ---- modulation -----------------------------------------------------------------------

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
  panes.env.append(envPane(doc));
  panes.lfo.append(lfoTab(doc));
  panes.matrix.append(matrixPane(doc));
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
  return [...cards, ...EFFECTS().map((e) => [e[0], effectSection(doc, e)]), ['particle', particleSection(doc)], ['final', finalSection(doc, ui)]];
}

export { setPatchMirror };
