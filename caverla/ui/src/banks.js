// The knob banks of the layer plate: one record per dial or lever (where its
// value lives in the layer, the path it writes, range, default, curve, size,
// step, readout and accent), collected per layer kind and, for the machines,
// per mode, algorithm or programme; the readout formats, the accent law, the
// group order and the caption tables.
import { CVT246 } from './t246.js';

const fixed = (v, d) => Number(v).toFixed(d);
const signed = (v, d = 0) => (v > 0 ? '+' : '') + fixed(v, d);

/** Readout formats by name. */
export const FORMATS = {
  pct: (v) => `${Math.round(v)}%`,
  pre: (v) => `${fixed(v, v < 10 ? 1 : 0)} ms`,
  secs: (v) => `${fixed(v, v < 10 ? 2 : 1)} s`,
  secs2: (v) => `${fixed(v, 2)} s`,
  hz2: (v) => `${fixed(v, 2)} Hz`,
  hz0: (v) => `${fixed(v, 0)} Hz`,
  khz: (v) => (v >= 1000 ? `${fixed(v / 1000, 1)} kHz` : `${fixed(v, 0)} Hz`),
  signed: (v) => signed(v),
  semis: (v) => `${signed(v)} st`,
  rel: (v) => (v < 1000 ? `${fixed(v, 0)} ms` : `${fixed(v / 1000, 2)} s`),
  long1: (v) => (v < 1000 ? `${fixed(v, 1)} ms` : `${fixed(v / 1000, 2)} s`),
  echo: (v) => (v < 1 ? `${fixed(v * 1000, 0)} ms` : `${fixed(v, 2)} s`),
  ms0: (v) => `${fixed(v, 0)} ms`,
  pcts: (v) => `${fixed(v, 0)} %`,
  count: (v) => fixed(v, 0),
  db: (v) => `${signed(v)} dB`,
  cut: (v) => (v >= 1000 ? `${fixed(v / 1000, 1)} k` : `${fixed(v, 0)} Hz`),
  t246rel: (v) => (v < 1000 ? `${fixed(v, 0)}ms` : `${fixed(v / 1000, 1)}s`),
};

export const ACCENTS = {
  red: ['#ff4a36', '#ff6a58'], green: ['#22e05e', '#4cf07e'], blue: ['#2f6dff', '#5b8fff'], yellow: ['#ffd23f', '#ffe08a'],
};

/** The accent a path gives a knob. */
export function accentOf(path) {
  const p = String(path);
  if (/mix$/i.test(p)) return 'red';
  if (p.endsWith('.size')) return 'blue';
  if (p.endsWith('.time') || p.endsWith('.rt') || p.endsWith('lowRt') || p.endsWith('midRt')) return 'green';
  if (/predelay/i.test(p)) return 'yellow';
  return '';
}

// Where a written path's value lives in the layer, where it differs from the path.
export const KEYS = {
  'reverb.predelay': 'predelayMs', 'reverb.time': 'timeS', 'reverb.er': 'erLevel', 'echo.time': 'timeS',
  'l480.time': 'timeS', 'l480.predelay': 'predelayMs', 'l480.er': 'erLevel', 'l224.time': 'timeS',
  'l224.predelay': 'predelayMs', 'rev7.predelay': 'predelayMs', 'rev7.time': 'timeS', 'rev7.er': 'erLevel',
  'rev7.erDelay': 'erDelayMs', 'rev7.delayA': 'delayAMs', 'rev7.delayB': 'delayBMs', duckRelease: 'duckReleaseMs',
};

// A knob from its table row: label, path, range, default, marks (L log, G large, S step 1), format.
function knob(group, lbl, path, min, max, def, marks, fmt) {
  const dot = path.indexOf('.');
  const obj = dot < 0 ? 'layer' : path.slice(0, dot);
  const key = KEYS[path] ?? (dot < 0 ? path : path.slice(dot + 1));
  const k = { group, obj, key, path, lbl, min, max, def, curve: marks.includes('L') ? 'log' : 'lin', size: marks.includes('G') ? 'lg' : '', fmt };
  if (marks.includes('S')) k.step = 1;
  k.accent = accentOf(path);
  return k;
}
const row = (group) => (lbl, path, min, max, def, marks, fmt) => knob(group, lbl, path, min, max, def, marks, fmt);

const DUCK = [knob('Duck', 'Duck', 'duck', 0, 100, 0, '', 'pct'), knob('Duck', 'Release', 'duckRelease', 20, 3000, 300, 'L', 'rel')];

const T = row('Time'), SP = row('Space'), MO = row('Motion'), OU = row('Output'), TO = row('Tone'), TI = row('Timing'), RE = row('Repeats'), TK = row('Tank');

export const BANKS = {
  reverb: [T('Pre', 'reverb.predelay', 0.5, 250, 20, 'L', 'pre'), T('Time', 'reverb.time', 0.12, 90, 2, 'LG', 'secs'),
    SP('Size', 'reverb.size', 0, 128, 64, '', 'pct'), SP('Diffuse', 'reverb.diffusion', 0, 128, 64, '', 'pct'),
    SP('Density', 'reverb.density', 0, 128, 64, '', 'pct'), SP('Early', 'reverb.er', 0, 128, 64, '', 'pct'),
    MO('Mod', 'reverb.modDepth', 0, 128, 32, '', 'pct'), MO('Rate', 'reverb.modRate', 0.05, 8, 0.6, 'L', 'hz2'),
    OU('Width', 'reverb.width', 0, 128, 96, '', 'pct'), TO('Tone', 'reverb.tone', -64, 64, 0, '', 'signed'),
    TO('Hi Damp', 'reverb.hiDamp', 0, 128, 64, '', 'pct'), TO('Lo Damp', 'reverb.loDamp', 0, 128, 32, '', 'pct'),
    OU('Mix', 'reverbMix', 0, 100, 30, 'G', 'pct'), ...DUCK],
  shimmer: [MO('Pitch', 'reverb.shimmerPitch', -12, 24, 12, 'S', 'semis')],
  echo: [TI('Time', 'echo.time', 0.001, 3, 0.35, 'LG', 'echo'), RE('Feedback', 'echo.feedback', 0, 128, 64, '', 'pct'),
    TI('Taps', 'echo.taps', 1, 8, 3, 'S', 'count'), RE('Fdbk Tone', 'echo.feedbackTone', 0, 128, 64, '', 'pct'),
    OU('Wet Tone', 'echo.wetTone', -64, 64, 0, '', 'signed'), TI('Speed', 'echo.panSpeed', 0, 128, 0, '', 'pct'),
    OU('Mix', 'echo.mix', 0, 100, 30, 'G', 'pct'), ...DUCK],
  pattern: [TI('Left', 'echo.leftCount', 0, 8, 1, 'S', 'count'), TI('Right', 'echo.rightCount', 0, 8, 1, 'S', 'count')],
  l480: [T('Time', 'l480.time', 0.12, 30, 2.6, 'LG', 'secs'), SP('Size', 'l480.size', 0, 128, 92, '', 'pct'),
    SP('Diffuse', 'l480.diffusion', 0, 128, 84, '', 'pct'), SP('Early', 'l480.er', 0, 128, 64, '', 'pct'),
    MO('Motion', 'l480.motion', 0, 128, 64, '', 'pct'), T('Pre', 'l480.predelay', 0, 250, 30, 'L', 'pre'),
    TO('Hi Damp', 'l480.hiDamp', 0, 128, 58, '', 'pct'), TO('Lo Damp', 'l480.loDamp', 0, 128, 26, '', 'pct'),
    OU('Width', 'l480.width', 0, 128, 96, '', 'pct'), OU('Mix', 'l480Mix', 0, 100, 30, 'G', 'pct'), ...DUCK],
  l224: [T('Time', 'l224.time', 0.2, 30, 2.6, 'LG', 'secs'), SP('Size', 'l224.size', 0, 128, 64, '', 'pct'),
    SP('Diffuse', 'l224.diffusion', 0, 128, 64, '', 'pct'), T('Pre', 'l224.predelay', 0, 250, 10, 'L', 'pre'),
    TO('Bass', 'l224.bass', 0, 128, 0, '', 'pct'), TO('Treble', 'l224.treble', 0, 128, 64, '', 'pct'),
    OU('Width', 'l224.width', 0, 128, 100, '', 'pct'), OU('Mix', 'l224Mix', 0, 100, 30, 'G', 'pct'), ...DUCK],
  rev7: [T('Pre', 'rev7.predelay', 0, 200, 2, 'L', 'pre'), T('RT', 'rev7.time', 0.05, 10, 2, 'LG', 'secs2'),
    SP('Room', 'rev7.size', 0, 128, 72, '', 'pct'), SP('Diffuse', 'rev7.diffusion', 0, 128, 88, '', 'pct'),
    SP('1st Lvl', 'rev7.er', 0, 128, 64, '', 'pct'), MO('Lively', 'rev7.liveness', 0, 128, 32, '', 'pct'),
    T('1st Dly', 'rev7.erDelay', 0, 200, 8, '', 'ms0'), TO('High', 'rev7.high', 0, 100, 60, '', 'pcts'),
    TO('Low', 'rev7.low', 0, 100, 0, '', 'pcts'), OU('Width', 'rev7.width', 0, 128, 96, '', 'pct'),
    OU('Mix', 'rev7Mix', 0, 100, 30, 'G', 'pct'), ...DUCK],
  rev7early: [T('RT', 'rev7.time', 0.05, 10, 1, 'L', 'secs2'), T('Pre', 'rev7.predelay', 0, 200, 0, 'L', 'pre'),
    T('1st Dly', 'rev7.erDelay', 0, 200, 12, 'G', 'ms0'), SP('Room', 'rev7.size', 0, 128, 50, '', 'pct'),
    SP('1st Lvl', 'rev7.er', 0, 128, 100, '', 'pct'), TO('High', 'rev7.high', 0, 100, 60, '', 'pcts'),
    TO('Low', 'rev7.low', 0, 100, 0, '', 'pcts'), OU('Width', 'rev7.width', 0, 128, 96, '', 'pct'),
    OU('Mix', 'rev7Mix', 0, 100, 30, 'G', 'pct'), ...DUCK],
  rev7fx: [TI('Lch Dly', 'rev7.delayA', 0.5, 2000, 1000, 'LG', 'long1'), TI('Rch Dly', 'rev7.delayB', 0.5, 2000, 2000, 'L', 'long1'),
    RE('F.B', 'rev7.feedback', 0, 128, 48, '', 'pct'), RE('Mod Freq', 'rev7.modHz', 0.02, 12, 0.5, 'L', 'hz2'),
    RE('Mod Dpth', 'rev7.modDepth', 0, 128, 0, '', 'pct'), RE('AM Dpth', 'rev7.amDepth', 0, 128, 0, '', 'pct'),
    TO('High', 'rev7.high', 0, 100, 70, '', 'pcts'), OU('Width', 'rev7.width', 0, 128, 96, '', 'pct'),
    OU('Mix', 'rev7Mix', 0, 100, 30, 'G', 'pct'), ...DUCK],
  rev7mod: [MO('Rate', 'rev7.modHz', 0.02, 12, 0.6, 'LG', 'hz2'), MO('Depth', 'rev7.modDepth', 0, 128, 64, '', 'pct'),
    RE('F.B', 'rev7.feedback', 0, 128, 16, '', 'pct'), TO('High', 'rev7.high', 0, 100, 80, '', 'pcts'),
    OU('Width', 'rev7.width', 0, 128, 96, '', 'pct'), OU('Mix', 'rev7Mix', 0, 100, 30, 'G', 'pct')],
  p80: [T('Pre Delay', 'p80.preDelayMs', 0, 1365, 20, 'L', 'pre'), T('Low Rt', 'p80.lowRt', 0.1, 30, 4.2, 'LG', 'secs2'),
    T('Mid Rt', 'p80.midRt', 0.1, 30, 3.0, 'LG', 'secs2'), SP('Size', 'p80.size', 0, 100, 70, '', 'pct'),
    SP('Crossover', 'p80.crossover', 100, 2000, 350, 'L', 'hz0'), SP('Diffusion', 'p80.diffusion', 0, 100, 65, '', 'pct'),
    SP('Attack', 'p80.attack', 0, 100, 45, '', 'pct'), MO('Spin', 'p80.spin', 0, 100, 18, '', 'pct'),
    TO('Rt HC', 'p80.rtHc', 500, 16000, 5500, 'L', 'khz'), TO('Spread', 'p80.spread', 0, 100, 75, '', 'pct'),
    TK('Mstr Fbk', 'p80.masterFbk', 0, 100, 85, '', 'pct'), TK('Mstr XFbk', 'p80.xFbk', 0, 95, 25, '', 'pct'),
    ...[100, 100, 100, 96, 92, 88].map((def, i) => voiceDial(i, def)),
    OU('Width', 'p80.width', 0, 100, 80, '', 'pct'), OU('Mix', 'p80Mix', 0, 100, 30, 'G', 'pct')],
  p80mod: [MO('Rate', 'p80.rateHz', 0.02, 12, 0.8, 'LG', 'hz2'), MO('Depth', 'p80.depth', 0, 100, 55, '', 'pct'),
    RE('F.B', 'p80.modFbk', 0, 100, 20, '', 'pct')],
  p80delay: [T('Echo', 'p80.echoMs', 0.5, 2000, 350, 'LG', 'long1'), RE('F.B', 'p80.modFbk', 0, 100, 45, '', 'pct'),
    MO('Rate', 'p80.rateHz', 0.02, 12, 1.2, 'L', 'hz2'), MO('Depth', 'p80.depth', 0, 100, 60, '', 'pct'),
    TO('Tone', 'p80.toneHz', 200, 12000, 3500, 'L', 'khz'), OU('Spread', 'p80.spread', 0, 100, 70, '', 'pct')],
  p80glide: [T('Glide', 'p80.glideMs', 4, 2000, 800, 'LG', 'rel'), MO('Pitch', 'p80.pitch', -12, 12, 0, '', 'semis'),
    RE('F.B', 'p80.modFbk', 0, 100, 25, '', 'pct'), MO('Depth', 'p80.depth', 0, 100, 70, '', 'pct')],
  p80res: [MO('Pitch', 'p80.pitch', -12, 12, 0, '', 'semis'), MO('Res', 'p80.resonance', 0, 100, 70, '', 'pct'),
    TO('Tone', 'p80.toneHz', 200, 12000, 4500, 'L', 'khz'), MO('Depth', 'p80.depth', 0, 100, 50, '', 'pct')],
  p80gate: [T('Gate', 'p80.gateMs', 5, 2000, 150, 'LG', 'rel')],
  ir: [row('Response')('Mix', 'ir.mix', 0, 100, 40, 'G', 'pct'), row('Response')('Level', 'ir.level', -24, 24, 0, '', 'db'),
    row('Filters')('Low Cut', 'ir.lowCut', 20, 500, 20, 'L', 'hz0'), row('Filters')('High Cut', 'ir.highCut', 1000, 20000, 20000, 'L', 'cut'),
    row('Placement')('Pre', 'ir.delay', 0, 200, 0, '', 'ms0'), row('Placement')('Width', 'ir.width', 0, 128, 64, '', 'pct'),
    row('Edit')('Start', 'ir.start', 0, 2000, 0, '', 'ms0'), row('Edit')('Length', 'ir.length', 1, 100, 100, '', 'pct'),
    row('Edit')('Fade', 'ir.fade', 0, 100, 0, '', 'pct'), ...DUCK],
};

// The six tank voices read and write the entries of the P80's voiceFbk list.
function voiceDial(i, def) {
  const k = knob('Tank', `V${i + 1} Fbk`, `p80.v${i + 1}Fbk`, 0, 100, def, '', 'pct');
  k.get = (layer) => layer?.p80?.voiceFbk?.[i];
  k.set = (layer, v) => {
    const p = (layer.p80 ??= {});
    const list = Array.isArray(p.voiceFbk) ? p.voiceFbk : (p.voiceFbk = [100, 100, 100, 100, 100, 100]);
    list[i] = v;
  };
  return k;
}

const REV7_MODES = { early: 'rev7early', delay: 'rev7fx', echo: 'rev7fx', chorus: 'rev7mod', ensemble: 'rev7mod', flanger: 'rev7mod', reverbflange: 'rev7mod', phaser: 'rev7mod', tremolo: 'rev7mod' };
const P80_EXTRA = { 3: 'p80gate', 6: 'p80glide', 7: 'p80mod', 8: 'p80res', 9: 'p80res' };

const T246_LEVERS = [['Reflections', 'delay', 10, 'yellow'], ['Reflections', 'ampl', 8, ''], ['Decay', 'lf', 9, 'green'],
  ['Decay', 'rt', 8, 'green'], ['Decay', 'hf', 8, 'green'], ['Tone', 'lowpass', 7, '']];

/** The T246 bank for a programme: its six levers, width, mix and the ducker. */
export function t246Bank(program) {
  const p = String(program || 's').toLowerCase();
  const levers = T246_LEVERS.map(([group, lever, def, accent]) => ({
    group, obj: 't246', key: lever, path: `t246.${lever}`, lbl: lever === 'lowpass' ? 'LP' : lever, min: 0, max: CVT246.maxStep(p, lever),
    def, curve: 'lin', size: '', step: 1, accent, idle: lever === 'rt' && p === 'n',
    fmt: (v) => CVT246.text(p, lever, v),
    parse: (text) => {
      const t = String(text).trim().replace(',', '.').replace('\u2212', '-').replace(/^[x\u00d7]/, '');
      const v = parseFloat(t);
      return Number.isFinite(v) ? CVT246.step(p, lever, v) : null;
    },
  }));
  return [...levers,
    { ...knob('Output', 'Width', 't246.width', 0, 200, 100, '', 'count'), accent: '' },
    { ...knob('Output', 'Mix', 't246Mix', 0, 100, 30, '', 'pct'), accent: 'red' },
    knob('Duck', 'Duck', 'duck', 0, 100, 0, '', 'pct'),
    { ...knob('Duck', 'Rel', 'duckRelease', 20, 3000, 300, 'L', 't246rel') }];
}

const MV4_SHORT = {
  'REVERB DECAY TIME': 'Decay', 'REVERB REVERSE TIME': 'Rev Time', 'INPUT LOWPASS FILTER': 'LPF', 'PRE-DELAY TIME': 'PDly',
  'PRE-DELAY MIX': 'PMix', 'REVERB DENSITY': 'Dens', 'REVERB DIFFUSION': 'Diff', 'LOW FREQUENCY DAMPING': 'LDamp',
  'HIGH FREQUENCY DAMPING': 'HDamp', 'REVERB GATE': 'Gate', 'REVERB GATE HOLD TIME': 'Hold', 'REVERB GATE RELEASE TIME': 'Rel',
  'REVERB SWIRL': 'Swirl', 'REVERB WET/DRY MIX': 'Mix', 'WET/DRY MIX': 'Mix', 'DELAY TIME HUNDREDS': '100mS',
  'DELAY TIME TENS DIGIT': '10mS', 'DELAY TIME ONES DIGIT': '1mS', 'TAP TO SET DELAY TIME': 'Time', 'DELAY FEEDBACK': 'Fdbk',
  'LOW FREQUENCY CUTOFF': 'LoCut', 'HIGH FREQUENCY CUTOFF': 'HiCut', 'DELAY WET/DRY MIX': 'DMix', 'DELAY TEMPO IN BPM': 'Tempo',
  'STD, DOTTED OR TRIPLET': 'Note', 'LEFT FEEDBACK': 'FdbkL', 'RIGHT FEEDBACK': 'FdbkR', 'CHORUS RATE': 'Rate',
  'CHORUS DEPTH': 'Depth', 'CHORUS FEEDBACK': 'Fdbk', 'CHORUS PRE-DELAY TIME': 'PDly', 'CHORUS WAVE SHAPE': 'Wave',
  'CHORUS WET/DRY MIX': 'CMix', 'LEFT PRE-DELAY TIME': 'PDlyL', 'RIGHT PRE-DELAY TIME': 'PDlyR', 'FLANGE RATE': 'Rate',
  'FLANGE DEPTH': 'Depth', 'FLANGE FEEDBACK': 'Fdbk', 'FLANGE WAVE SHAPE': 'Wave', 'FLANGE WET/DRY MIX': 'FMix',
  'FLANGE THRU-ZERO ENABLE': 'Thru0', 'FLANGE TRIGGER ENABLE': 'Trig', 'FLANGE TRIGGER SOURCE': 'Trig',
  'TRIGGER ATTACK THRESHOLD': 'Attck', 'TRIG RELEASE THRESHOLD': 'Rel', 'PAN RATE': 'Rate', 'TRIGGERED PAN DIRECTION': 'Dir',
  'PAN TRIGGER SOURCE': 'Trig', 'TRIGGER HOLD TIME': 'Hold', 'LEZLIE MOTOR ON/OFF': 'Motor', 'LEZLIE MOTOR SPEED': 'Speed',
  'LEZLIE HIGH ROTOR LEVEL': 'HiRot', 'LEZLIE WET/DRY MIX': 'LMix', 'PITCH CHANGE (SEMITONES)': 'Semi',
  'PITCH CHANGE (FINE)': 'Fine', FEEDBACK: 'Fdbk', 'L PITCH SHIFTER LEVEL': 'LvlL', 'R PITCH SHIFTER LEVEL': 'LvlR',
  'LEFT PITCH SHIFTER PAN': 'PanL', 'RIGHT PITCH SHIFTER PAN': 'PanR', 'MASTER FEEDBACK SCALER': 'MFdbk',
  'REVERB DIRECTION': 'Dir', 'TAP 1 DELAY TIME': 'T1 Time', 'TAP 2 DELAY TIME': 'T2 Time', 'TAP 3 DELAY TIME': 'T3 Time',
  'TAP 1 LEVEL': 'T1 Lvl', 'TAP 2 LEVEL': 'T2 Lvl', 'TAP 3 LEVEL': 'T3 Lvl', 'TAP 1 PAN': 'T1 Pan', 'TAP 2 PAN': 'T2 Pan',
  'TAP 3 PAN': 'T3 Pan', 'TAP 1 FEEDBACK': 'T1 Fdbk', 'TAP 2 FEEDBACK': 'T2 Fdbk', 'TAP 3 FEEDBACK': 'T3 Fdbk',
};

/** The caption of an MV4 parameter label. */
export function mv4Short(label) {
  const l = String(label ?? '').trim();
  if (MV4_SHORT[l]) return MV4_SHORT[l];
  const chorus = /^CHORUS ([1-4]) PRE-DELAY TIME$/.exec(l);
  if (chorus) return 'PDly' + chorus[1];
  return l.split(/\s+/).pop() || l;
}
export function mv4Accent(label) {
  const l = String(label ?? '');
  if (l.includes('MIX')) return 'red';
  if (l.includes('REVERB DECAY TIME') || l.includes('REVERB REVERSE TIME')) return 'green';
  if (l.includes('REVERB DENSITY') || l.includes('REVERB DIFFUSION')) return 'blue';
  return '';
}

/** The MV4 bank for the layer's algorithm, from the catalogue entry with that index. */
export function mv4Bank(layer, algorithms) {
  const alg = Number(layer?.mv4?.algorithm ?? 3);
  const entry = (algorithms ?? []).find((a) => Number(a?.index) === alg);
  const dials = [];
  for (const prm of entry?.params ?? []) {
    const label = String(prm?.label ?? '');
    if (/WET\/DRY\s*MIX/i.test(label)) continue;
    const slot = Number(prm?.i);
    if (!Number.isInteger(slot) || slot < 0) continue;
    const max = Number.isFinite(Number(prm?.max)) ? Number(prm.max) : 127;
    const now = layer?.mv4?.p?.[slot];
    dials.push({
      group: 'Page ' + ((Number(prm?.page) || 0) + 1), obj: 'mv4', key: 'p', path: `mv4.p${slot}`, lbl: mv4Short(label),
      min: 0, max, def: Number.isFinite(Number(now)) ? Number(now) : 0, curve: 'lin', size: '', fmt: (v) => String(Math.round(v)),
      accent: mv4Accent(label), tip: label,
      get: (l) => l?.mv4?.p?.[slot],
      set: (l, v) => { const m = (l.mv4 ??= {}); (m.p ??= [])[slot] = Math.round(v); },
    });
  }
  dials.push({ ...knob('Output', 'Mix', 'mv4Mix', 0, 100, 30, 'G', 'pct'), accent: 'red' });
  return dials;
}

/** The bank mounted for a layer. */
export function bankFor(layer, catalogue = {}) {
  switch (layer?.kind) {
    case 'reverb': return layer.reverb?.kind === 'shimmer' ? [...BANKS.reverb, ...BANKS.shimmer] : BANKS.reverb;
    case 'echo': {
      const e = layer.echo ?? {};
      if (!e.pattern) return BANKS.echo;
      const list = BANKS.echo.filter((k) => k.path !== 'echo.time' && k.path !== 'echo.panSpeed');
      if (e.pingPong) return list;
      const at = list.findIndex((k) => k.path === 'echo.taps') + 1;
      return [...list.slice(0, at), ...BANKS.pattern, ...list.slice(at)];
    }
    case 'ir': case 'l480': case 'l224': return BANKS[layer.kind];
    case 'rev7': return BANKS[REV7_MODES[layer.rev7?.mode] ?? 'rev7'];
    case 'p80': {
      const alg = Number(layer.p80?.algorithm ?? 4);
      if (alg === 5) return BANKS.p80delay;
      return P80_EXTRA[alg] ? [...BANKS.p80, ...BANKS[P80_EXTRA[alg]]] : BANKS.p80;
    }
    case 't246': return t246Bank(layer.t246?.program);
    case 'mv4': return mv4Bank(layer, catalogue?.mv4?.algorithms);
    default: return [];
  }
}

const GROUP_ORDER = {
  reverb: ['Time', 'Space', 'Motion', 'Tone', 'Output'], echo: ['Timing', 'Repeats', 'Output'], ir: ['Response', 'Filters', 'Placement'],
  t246: ['Reflections', 'Decay', 'Tone', 'Output', 'Duck'], l480: ['Time', 'Space', 'Motion', 'Tone', 'Output', 'Duck'],
  l224: ['Time', 'Space', 'Tone', 'Output', 'Duck'], rev7: ['Time', 'Timing', 'Space', 'Repeats', 'Motion', 'Tone', 'Output', 'Duck'],
  p80: ['Time', 'Space', 'Motion', 'Repeats', 'Tone', 'Tank', 'Output', 'Duck'], mv4: [],
};

/** The bank's knobs in their boxes, in the kind's group order: [[group, knobs], ...]. */
export function groupKnobs(kind, knobs) {
  const groups = new Map();
  for (const k of knobs) {
    const g = k.group || 'Controls';
    if (!groups.has(g)) groups.set(g, []);
    groups.get(g).push(k);
  }
  const order = GROUP_ORDER[kind] ?? [];
  const rank = (g) => (order.includes(g) ? order.indexOf(g) : order.length);
  return [...groups.entries()].map((e, i) => [e, i]).sort((a, b) => rank(a[0][0]) - rank(b[0][0]) || a[1] - b[1]).map(([e]) => e);
}

const LEVER_CAPTIONS = { Diffuse: 'Diff', Density: 'Dens', Release: 'Rel', Feedback: 'Fdbk', Spread: 'Sprd', Decay: 'Dcy', Early: 'Erly', Width: 'Wid', 'Hi Damp': 'HDmp', 'Lo Damp': 'LDmp' };
export const leverCaption = (lbl) => LEVER_CAPTIONS[lbl] ?? lbl;

/** A knob's readout of a value. */
export function readout(k, v) {
  if (typeof k.fmt === 'function') return k.fmt(v);
  return (FORMATS[k.fmt] ?? FORMATS.count)(v);
}
