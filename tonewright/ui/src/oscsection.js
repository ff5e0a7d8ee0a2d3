// The oscillator section: a tab per oscillator, OSC 1 to 8 from `oscs` and the
// two noise sources of `noise` as OSC 9 and 10, each showing the fields its
// slot uses.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { getMirror, sendParam, sendTextParam, showStatus, schedulePatchSave } from './shared.js';
import { rebaseMirror, nextRequestSeq } from './mirror.js';
import { el, button, makePanControl } from './widgets.js';
import { readSetting, writeSetting } from './settings.js';
import { knob, select, key, labelledKey, row, box, num, current } from './controls.js';
import { ownEnvRow } from './envsection.js';

const WAVE_SOURCES = () => [['sine', tr('Sine')], ['triangle', tr('Triangle')], ['saw', tr('Saw')], ['square', tr('Square')]];
// "ring" is kept for stored patches but not offered.
const OSC_MODES = () => [['phase', tr('Phase Mod')], ['freq', tr('Freq Mod')], ['pw', tr('PW Mod')], ['sync', tr('HTE Sync')],
  ['pdsq', tr('PD Square')], ['pdsaw', tr('PD Saw')], ['pdpulse', tr('PD Saw Pulse')]];
const PITCH_MODES = () => [['semitone', tr('Semitone')], ['ratio', tr('Ratio')], ['frequency', tr('Frequency')]];
const ENV_SOURCES = () => [['self', tr('Own envelope')], ['env1', tr('ENV {n}', { n: 1 })], ['env2', tr('ENV {n}', { n: 2 })], ['env3', tr('ENV {n}', { n: 3 })]];
const KS_EXCITE = () => [['guitar', tr('Guitar')], ['piano', tr('Piano')], ['metal', tr('Struck bar')], ['glass', tr('Glass')]];
export const NOISE_COLOURS = ['white', 'pink', 'brown', 'grey', 'blue', 'violet', 'velvet', 'crackle'];
const COLOUR_LABELS = () => [tr('White'), tr('Pink'), tr('Brown'), tr('Grey'), tr('Blue'), tr('Violet'), tr('Velvet'), tr('Crackle')];

/** The slot's kind (1 to 10), as the panel labels it. */
export function slotKind(n) {
  if (n <= 3) return tr('Analog');
  if (n <= 6) return tr('Super');
  if (n === 7) return tr('Karplus');
  if (n === 8) return tr('DX7 FM');
  return tr('Noise');
}

/** The knob range of `ratio` in a pitch mode. */
export function ratioRange(mode) {
  const m = String(mode ?? '').toLowerCase();
  if (m === 'ratio') return { min: 0.25, max: 64, label: tr('Ratio') };
  if (m === 'frequency') return { min: 0, max: 10000, kind: 'hz', label: tr('Frequency') };
  return { min: -36, max: 36, step: 1, label: tr('Semitones') };
}

// A fixed frequency stands for the ratio that would give it at A 440.
const REFERENCE_HZ = 440;
/** `ratio` carried from one pitch mode into another, within the new mode's range. */
export function convertRatio(value, from, to) {
  const v = num(value);
  const f = String(from ?? '').toLowerCase(), t = String(to ?? '').toLowerCase();
  let factor;
  if (f === 'ratio') factor = v;
  else if (f === 'frequency') factor = v / REFERENCE_HZ;
  else factor = Math.pow(2, v / 12);
  if (!(factor > 0)) factor = t === 'frequency' ? 0 : 1;
  const r = ratioRange(t);
  let out;
  if (t === 'ratio') out = factor;
  else if (t === 'frequency') out = factor * REFERENCE_HZ;
  else out = factor > 0 ? Math.round(12 * Math.log2(factor)) : 0;
  return Math.min(r.max, Math.max(r.min, out));
}

function oscPane(n, o, redraw, rebuild) {
  const p = `osc${n}`;
  const pane = [];
  const head = [key(`${p}On`, tr('On'), !!o.on, tr('Oscillator {n} on/off', { n }), false), el('span', 'osc-model', slotKind(n))];
  if (n <= 6) {
    const sources = [...WAVE_SOURCES()];
    if (String(o.source).startsWith('wt:')) sources.push([o.source, o.wtName || o.source]);
    if (String(o.source).startsWith('sf:')) sources.push([o.source, o.wtName || o.source]);
    head.push(select(`${p}Source`, tr('Source'), sources, o.source, async (v) => {
      await sendTextParam(`${p}Source`, v);
      if (WAVE_SOURCES().some(([w]) => w === v)) await sendTextParam(`${p}WtName`, '');
    }));
    const wt = button(tr('Random wavetable'), 'small-button', tr('Load a wavetable picked at random'));
    wt.addEventListener('click', async () => {
      try {
        const pick = await call('random_wavetable', {});
        const answer = await call('load_wavetable', { osc: n, index: pick.index });
        if (rebaseMirror(nextRequestSeq(), answer)) { schedulePatchSave(); rebuild(answer); }
        showStatus(tr('Wavetable: {name}', { name: pick.name }));
      } catch (e) { showStatus(String(e)); }
    });
    head.push(wt);
  }
  pane.push(row(...head));
  const pitch = ratioRange(o.pitchMode);
  pane.push(row(
    select(`${p}PitchMode`, tr('Pitch mode'), PITCH_MODES(), String(o.pitchMode ?? 'semitone').toLowerCase(), async (v) => {
      const carried = convertRatio(o.ratio, o.pitchMode, v);
      await sendTextParam(`${p}PitchMode`, v);
      await sendParam(`${p}Ratio`, carried);
      redraw();
    }),
    knob(`${p}Octave`, tr('Octave'), -4, 4, o.octave, undefined, { step: 1 }),
    knob(`${p}Ratio`, pitch.label, pitch.min, pitch.max, o.ratio, pitch.kind, { step: pitch.step }),
    knob(`${p}Tune`, tr('Tune'), -100, 100, o.tune),
    knob(`${p}Keytrack`, tr('Keytrack'), -200, 200, o.keytrack),
    labelledKey(`${p}Invert`, tr('Invert'), !!o.invert, tr('Invert the waveform')),
  ));
  pane.push(row(
    knob(`${p}Level`, tr('Level'), 0, 1, o.level, 'plain'),
    makePanControl({ param: `${p}Pan`, value: num(o.pan, 0.5) }),
    n >= 2 && select(`${p}Mode`, tr('Mode'), OSC_MODES(), o.mode),
    n >= 2 && knob(`${p}Width`, tr('Width'), 0, 128, o.width),
    n <= 3 && knob(`${p}Phase`, tr('Phase'), 0, 360, o.phase),
    n <= 3 && knob(`${p}Feedback`, tr('Feedback'), 0, 100, o.feedback),
  ));
  if (n >= 4 && n <= 6) pane.push(row(knob(`${p}SuperDetune`, tr('Detune'), 0, 1, o.superDetune), knob(`${p}SuperMix`, tr('Mix'), 0, 1, o.superMix)));
  if (n === 7) {
    pane.push(row(
      select(`${p}KsExcite`, tr('Excite'), KS_EXCITE(), String(o.ksExcite ?? 'guitar').toLowerCase()),
      knob(`${p}KsDamping`, tr('Damping'), 0, 1, o.ksDamping), knob(`${p}KsBrightness`, tr('Brightness'), 0, 1, o.ksBrightness),
      knob(`${p}KsDispersion`, tr('Dispersion'), 0, 1, o.ksDispersion), knob(`${p}KsDecay`, tr('Decay'), 0, 1, o.ksDecay),
      labelledKey(`${p}KsSub`, tr('Sub'), !!o.ksSub, tr('Add the same instrument one octave below')),
    ));
  }
  if (n === 8) {
    pane.push(row(
      knob(`${p}Dx7Algorithm`, tr('Algorithm'), 0, 31, o.dx7Algorithm, undefined, { step: 1, format: (v) => tr('Algorithm {n}', { n: Math.round(v) + 1 }) }),
      knob(`${p}Dx7Feedback`, tr('Feedback'), 0, 1, o.dx7Feedback), knob(`${p}Dx7Decay`, tr('Decay'), 0, 1, o.dx7Decay)));
    const ops = [1, 2, 3, 4, 5, 6];
    pane.push(row(...ops.map((k) => knob(`${p}Dx7Ratio${k}`, tr('Ratio {n}', { n: k }), 0.5, 15, o.dx7Ratios?.[k - 1] ?? 1, undefined, { step: 0.5 }))));
    pane.push(row(...ops.map((k) => knob(`${p}Dx7Level${k}`, tr('Level {n}', { n: k }), 0, 1, o.dx7Levels?.[k - 1] ?? 0.8))));
  }
  pane.push(...levelRows(n, o, redraw));
  return pane;
}

// Level, envelope and response fields that oscillators and noise sources share.
function levelRows(n, o, redraw) {
  const p = `osc${n}`;
  const source = String(o.envSource ?? 'self').toLowerCase();
  const rows = [row(
    knob(`${p}InitialLevel`, tr('Initial Level'), 0, 128, o.initialLevel),
    knob(`${p}EnvLevel`, tr('Env Level'), -128, 128, o.envLevel),
    select(`${p}EnvSource`, tr('Envelope'), ENV_SOURCES(), source, async (v) => { await sendTextParam(`${p}EnvSource`, v); redraw(); }),
    knob(`${p}Velocity`, tr('Velocity'), -64, 64, o.velocity),
    knob(`${p}Polyat`, tr('PolyAT'), -64, 64, o.polyat),
  )];
  if (source === 'self') rows.push(ownEnvRow(n, o.env ?? {}));
  return rows;
}

function noisePane(n, s, redraw) {
  const p = `osc${n}`;
  const colours = NOISE_COLOURS.map((c, i) => [c, COLOUR_LABELS()[i]]);
  const kind = NOISE_COLOURS.find((c) => c === String(s.kind ?? '').trim().toLowerCase()) ?? s.kind;
  return [
    row(key(`${p}On`, tr('On'), !!s.on, tr('Oscillator {n} on/off', { n }), false), el('span', 'osc-model', slotKind(n)),
      select(`${p}Kind`, tr('Colour'), colours, kind),
      labelledKey(`${p}Invert`, tr('Invert'), !!s.invert, tr('Invert the polarity of the noise'))),
    row(knob(`${p}Level`, tr('Level'), 0, 1, s.level, 'plain'), makePanControl({ param: `${p}Pan`, value: num(s.pan, 0.5) })),
    ...levelRows(n, s, redraw),
  ];
}

/** The section box; `ui.rebuild` redraws the whole panel after a wavetable load. */
export function oscSection(doc, ui) {
  const g = box('osc', tr('Oscillators'), 'osc-plate');
  const count = () => Math.min(8, (current(doc).oscs ?? []).length) + 2;
  let shown = Math.min(readSetting('oscTab', 0), count() - 1);
  const tabs = el('div', 'tabs osc-tabs');
  const pane = el('div', 'osc-pane');
  const draw = () => {
    const d = current(doc);
    const oscCount = Math.min(8, (d.oscs ?? []).length);
    pane.replaceChildren();
    tabs.querySelectorAll('button').forEach((b, i) => b.classList.toggle('selected', i === shown));
    const n = shown < oscCount ? shown + 1 : 9 + (shown - oscCount);
    if (n <= 8) pane.append(...oscPane(n, d.oscs[n - 1], draw, (answer) => ui.rebuild(answer)));
    else pane.append(...noisePane(n, d.noise?.[n - 9] ?? {}, draw));
  };
  const d0 = current(doc);
  const oscCount = Math.min(8, (d0.oscs ?? []).length);
  for (let i = 0; i < oscCount + 2; i++) {
    const n = i < oscCount ? i + 1 : 9 + (i - oscCount);
    const on = n <= 8 ? d0.oscs[n - 1]?.on : d0.noise?.[n - 9]?.on;
    const b = button(String(n), 'tab' + (on ? ' osc-on' : ''), tr('Oscillator {n}', { n }));
    b.dataset.osc = String(n);
    b.addEventListener('click', () => { shown = i; writeSetting('oscTab', i); draw(); });
    tabs.append(b);
  }
  g.body.append(tabs, pane);
  draw();
  return g.element;
}

export function refreshOscStates(doc = getMirror()) {
  document.querySelectorAll('.osc-tabs button[data-osc]').forEach((b) => {
    const n = Number(b.dataset.osc);
    b.classList.toggle('osc-on', !!(n <= 8 ? doc?.oscs?.[n - 1]?.on : doc?.noise?.[n - 9]?.on));
  });
}
