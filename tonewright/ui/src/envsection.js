// The envelopes pane of the modulation section (ENV 1 to 5, every field of an
// envelope) and the six-knob editor of an oscillator's own envelope.
import { tr } from './i18n.js';
import { el, button } from './widgets.js';
import { knob, select, labelledKey, row, current } from './controls.js';

/** Time and level fields: [suffix, key, label, min, max, kind, step]; sustain is a fraction shown in dB. */
export const ENV_KNOBS = () => [
  ['Delay', 'delay', tr('Delay'), 0, 4, 'time'],
  ['Attack', 'attack', tr('Attack'), 0.001, 8, 'time'],
  ['Hold', 'hold', tr('Hold'), 0, 4, 'time'],
  ['Decay', 'decay', tr('Decay'), 0.001, 8, 'time'],
  ['Sustain', 'sustain', tr('Sustain'), 0, 1, 'db'],
  ['Release', 'release', tr('Release'), 0.001, 10, 'time'],
];
/** The shape and depth fields of the patch's envelopes. */
export const ENV_SHAPE_KNOBS = () => [
  ['AttackCurve', 'attackCurve', tr('A curve'), -64, 64],
  ['DecayCurve', 'decayCurve', tr('D curve'), -64, 64],
  ['ReleaseCurve', 'releaseCurve', tr('R curve'), -64, 64],
  ['Quantize', 'quantize', tr('Quantize'), 0, 32, undefined, 1],
  ['Level', 'level', tr('Level'), 0, 128],
  ['VelCurve', 'velCurve', tr('Vel curve'), -64, 64],
  ['VelEnv', 'velEnv', tr('Velocity > ENV'), -64, 64],
];
export const ENV_SWITCHES = () => [
  ['Legato', 'legato', tr('Legato'), tr('Do not restart until every note has been released')],
  ['Reset', 'reset', tr('Reset'), tr('Restart from the beginning when a note is retriggered')],
  ['Freerun', 'freerun', tr('Free run'), tr('Run through to the sustain even when the note ends early')],
  ['Invert', 'invert', tr('Invert'), tr('Run upside down wherever this envelope modulates')],
];
export const STAGE_LOOPS = ['delayAttack', 'delayHold', 'delayDecay'];
const STAGE_LABELS = () => [tr('Delay to attack'), tr('Delay to hold'), tr('Delay to decay')];

/** The stored stage loop as one of the three names, in any letter case; anything else is delayAttack. */
export function shownStageLoop(v) {
  const t = String(v ?? '').toLowerCase();
  return STAGE_LOOPS.find((s) => s.toLowerCase() === t) ?? 'delayAttack';
}
/** The stored loop count as "off", "inf" or "2".."50"; anything else is off. */
export function shownEnvLoop(v) {
  const t = String(v ?? '').trim().toLowerCase();
  if (t === 'off' || t === 'inf') return t;
  const m = /^\+?([0-9]+)$/.exec(t);
  const n = m ? Number(m[1]) : NaN;
  return n >= 2 && n <= 50 ? String(n) : 'off';
}

const envKnob = (prefix, e, [suffix, field, label, min, max, kind, step]) =>
  knob(`${prefix}${suffix}`, label, min, max, e?.[field], kind, step ? { step } : {});

/** The own envelope of oscillator `n` (1 to 10): its six time and level fields under "Env" names. */
export function ownEnvRow(n, env) {
  return row(...ENV_KNOBS().map((f) => envKnob(`osc${n}Env`, env, f)));
}

/** All fields of envelope `n` (1 to 5). */
export function envEditor(n, e = {}) {
  const p = `env${n}`;
  const loops = [['off', tr('Off')], ['inf', tr('Endless')], ...Array.from({ length: 49 }, (_, i) => String(i + 2))];
  const stages = STAGE_LOOPS.map((s, i) => [s, STAGE_LABELS()[i]]);
  const wrap = el('div', 'env-editor');
  wrap.append(
    row(...ENV_KNOBS().map((f) => envKnob(p, e, f))),
    row(...ENV_SHAPE_KNOBS().map((f) => envKnob(p, e, f))),
    row(...ENV_SWITCHES().map(([suffix, field, label, hint]) => labelledKey(`${p}${suffix}`, label, !!e[field], hint)),
      select(`${p}EnvLoop`, tr('Loop'), loops, shownEnvLoop(e.envLoop)),
      select(`${p}StageLoop`, tr('Looped stages'), stages, shownStageLoop(e.stageLoop))),
  );
  return wrap;
}

/** The pane: a tab per envelope of the document, the chosen one's editor below. */
export function envPane(doc) {
  const pane = el('div');
  let shown = 0;
  const tabs = el('div', 'tabs small');
  const body = el('div');
  const draw = () => {
    tabs.querySelectorAll('button').forEach((b, i) => b.classList.toggle('selected', i === shown));
    body.replaceChildren(envEditor(shown + 1, current(doc).envs?.[shown] ?? {}));
  };
  (doc.envs ?? []).forEach((_, i) => {
    const b = button(tr('ENV {n}', { n: i + 1 }), 'tab', tr('Envelope {n}', { n: i + 1 }));
    b.addEventListener('click', () => { shown = i; draw(); });
    tabs.append(b);
  });
  pane.append(tabs, body);
  draw();
  return pane;
}
