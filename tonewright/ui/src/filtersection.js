// The voice's filter stages and amplifier: the digital filter with its kinds in
// their groups, the analog stage (analog filter and drift) and the VCA levels.
import { tr } from './i18n.js';
import { sendTextParam } from './shared.js';
import { el } from './widgets.js';
import { knob, select, key, headKey, row, box, choiceButtons, current } from './controls.js';

/** The digital filter kinds in the engine's order: [name, group, label]. */
export const DFILTER_KINDS = [
  ['semLpBpHp', 'SEM', 'LP-BP-HP'], ['semLpNoHp', 'SEM', 'LP-NO-HP'],
  ['hpMs20', 'High Pass', 'HP MS20'], ['hp3Ler', 'High Pass', 'HP 3-Ler'], ['hpStn12', 'High Pass', 'HP Stn12'],
  ['bp3Ler', 'Band Pass', 'BP 3-Ler'], ['bpStn12', 'Band Pass', 'BP Stn12'],
  ['lpLdr12', 'Low Pass', 'LP Ldr12'], ['lpLdr24', 'Low Pass', 'LP Ldr24'], ['lpFat12', 'Low Pass', 'LP Fat12'],
  ['lpFat24', 'Low Pass', 'LP Fat24'], ['lpGate', 'Low Pass', 'LP Gate'], ['lpMs20', 'Low Pass', 'LP MS20'],
  ['lp3Ler', 'Low Pass', 'LP 3-Ler'], ['lpStn12', 'Low Pass', 'LP Stn12'], ['lp1Pole', 'Low Pass', 'LP 1Pole'],
  ['lp8Pole', 'Low Pass', 'LP 8Pole'], ['vowel', 'Vowel', 'Vowel'],
];
const KIND_HINTS = () => ({
  semLpBpHp: tr('State-variable; Morph sweeps low-pass, band-pass, high-pass.'),
  semLpNoHp: tr('State-variable; Morph sweeps low-pass, notch, high-pass.'),
  hpMs20: tr('High-pass 12 dB/oct; resonance saturates into a scream.'),
  hp3Ler: tr('High-pass 12 dB/oct with a saturated resonant edge.'),
  hpStn12: tr('High-pass 12 dB/oct, clean solid-state.'),
  bp3Ler: tr('Band-pass 12 dB/oct, driven, wide.'),
  bpStn12: tr('Band-pass 12 dB/oct, narrow.'),
  lpLdr12: tr('Ladder 12 dB/oct; bass thins as resonance rises.'),
  lpLdr24: tr('Ladder 24 dB/oct, self-oscillating.'),
  lpFat12: tr('Ladder 12 dB/oct with the bass compensated.'),
  lpFat24: tr('Ladder 24 dB/oct with the bass compensated.'),
  lpGate: tr('Ladder that gates its own output down as it works.'),
  lpMs20: tr('Two-pole low-pass with saturating resonance.'),
  lp3Ler: tr('Compensated ladder with a saturated output.'),
  lpStn12: tr('Low-pass 12 dB/oct, clean solid-state.'),
  lp1Pole: tr('One pole, 6 dB/oct, no resonance peak.'),
  lp8Pole: tr('Eight poles, 48 dB/oct.'),
  vowel: tr('Formants: Cutoff picks A, E, I, O, U; Morph sweeps the formant order.'),
});
const GROUP_LABELS = () => ({ SEM: 'SEM', 'High Pass': tr('High Pass'), 'Band Pass': tr('Band Pass'), 'Low Pass': tr('Low Pass'), Vowel: tr('Vowel') });
const MORPH_KINDS = new Set(['semlpbphp', 'semlpnohp', 'vowel']);

/** The stored kind as one of the 18 names (surrounding space and letter case ignored), else the one that plays: lpStn12. */
export function kindOf(stored) {
  const t = String(stored ?? '').trim().toLowerCase();
  return DFILTER_KINDS.find(([k]) => k.toLowerCase() === t)?.[0] ?? 'lpStn12';
}
/** True when the kind's `morphDrive` is a drive (and its position can be chosen). */
export const kindHasDrive = (stored) => !MORPH_KINDS.has(kindOf(stored).toLowerCase());

function kindOptions() {
  const labels = GROUP_LABELS(), hints = KIND_HINTS();
  const groups = [];
  for (const [name, group, label] of DFILTER_KINDS) {
    let g = groups.find((x) => x.key === group);
    if (!g) { g = { key: group, group: labels[group], options: [] }; groups.push(g); }
    g.options.push([name, label === 'Vowel' ? tr('Vowel') : label, hints[name]]);
  }
  return groups;
}

/** The digital filter ("vcf"). */
export function vcfSection(doc) {
  const g = box('vcf', tr('Digital filter'));
  headKey(g, 'dFilterOn', tr('Digital filter'), !!current(doc).dfilter?.on);
  const draw = () => {
    const f = current(doc).dfilter ?? {};
    const drive = kindHasDrive(f.kind);
    g.body.replaceChildren(
      row(select('dFilterKind', tr('Type'), kindOptions(), f.kind ?? 'lpStn12', async (v) => { await sendTextParam('dFilterKind', v); draw(); }),
        drive && select('dFilterDrivePos', tr('Drive position'), [['pre', tr('Pre')], ['post', tr('Post')]], String(f.drivePos ?? 'pre').toLowerCase() === 'post' ? 'post' : 'pre')),
      row(knob('dFilterCutoff', tr('Cutoff'), 0, 128, f.cutoff, 'cutoff', { size: 'md' }), knob('dFilterReso', tr('Reso'), 0, 128, f.reso, undefined, { size: 'md' }),
        knob('dFilterMorph', drive ? tr('Drive') : tr('Morph'), 0, 128, f.morphDrive)),
      row(knob('dFilterEnvAmt', tr('ENV {n}', { n: 1 }), -64, 64, f.envAmt), knob('dFilterLfoAmt', tr('LFO {n}', { n: 1 }), -64, 64, f.lfoAmt),
        knob('dFilterKeytrack', tr('Keytrack'), -200, 200, f.keytrack)),
    );
  };
  draw();
  return g.element;
}

// "303" is offered under the model's own name, "acid".
const AFILTER_MODELS = [['mini', 'MINI'], ['sem', 'SEM'], ['acid', '303'], ['arp', 'ARP']];
const MODEL_ALIASES = { moog: 'mini', minimoog: 'mini', oberheim: 'sem', 303: 'acid', tb303: 'acid', arp2600: 'arp' };
/** The stored model as one of the four names; a name that matches none plays as mini. */
export function modelOf(stored) {
  const t = String(stored ?? '').trim().toLowerCase();
  return AFILTER_MODELS.some(([m]) => m === t) ? t : MODEL_ALIASES[t] ?? 'mini';
}

/** The analog stage: the analog filter and the drift. */
export function analogSection(doc) {
  const g = box('analog', tr('Analog'));
  const d = current(doc);
  const a = d.afilter ?? {};
  headKey(g, 'aFilterOn', tr('Analog filter'), !!a.on);
  g.body.append(
    row(choiceButtons('aFilterModel', tr('Model'), AFILTER_MODELS, modelOf(a.model))),
    row(key('analogOn', tr('Drift'), !!d.analogOn, undefined, false), knob('analog', tr('Drift'), 0, 1, d.analog)),
    row(knob('aFilterCutoff', tr('Cutoff'), 0, 128, a.cutoff, 'cutoff'), knob('aFilterReso', tr('Reso'), 0, 128, a.reso),
      knob('aFilterPreDrive', tr('Pre-Drv'), 0, 128, a.preDrive)),
    row(knob('aFilterEnvAmt', tr('ENV {n}', { n: 2 }), -64, 64, a.envAmt), knob('aFilterLfoAmt', tr('LFO {n}', { n: 2 }), -64, 64, a.lfoAmt),
      knob('aFilterKeytrack', tr('Keytrack'), -200, 200, a.keytrack)));
  return g.element;
}

/** The amplifier ("vca"): the levels of the signal path, then the four that act within the VCA level. */
export function vcaSection(doc) {
  const g = box('vca', tr('VCA'));
  const d = current(doc);
  const v = d.vca ?? {};
  g.body.append(
    row(knob('vcaOscsLevel', tr('OSCs Level'), 0, 128, v.oscsLevel), knob('vcaLevel', tr('VCA Level'), 0, 128, v.vcaLevel),
      knob('dFilterLevel', tr('D.Filt Level'), 0, 128, d.dfilter?.level)),
    row(knob('vcaLfo3Amount', tr('LFO 3 Amount'), -64, 64, v.lfo3Amount), knob('vcaVelocityEnv', tr('Velocity > ENV'), -64, 64, v.velocityEnv),
      knob('vcaPolyat', tr('PolyAT'), -64, 64, v.polyat), knob('vcaInitialLevel', tr('Initial Level'), 0, 128, v.initialLevel)),
    el('div', 'group-note', tr('The lower four work inside the VCA Level ceiling.')));
  return g.element;
}
