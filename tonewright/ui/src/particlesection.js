// The particle layer, the granular stage after the voices: its switch and five knobs.
import { tr } from './i18n.js';
import { knob, headKey, row, box, current } from './controls.js';

export const PARTICLE_KNOBS = () => [
  ['particleMix', 'mix', tr('Mix')], ['particleSize', 'size', tr('Size')], ['particleDensity', 'density', tr('Density')],
  ['particleSpread', 'spread', tr('Spread')], ['particlePitch', 'pitch', tr('Pitch')],
];

/** The section box, keyed "particle". */
export function particleSection(doc) {
  const g = box('particle', tr('Particle'));
  const p = current(doc).particle ?? {};
  headKey(g, 'particleOn', tr('Particle'), !!p.on, tr('Particle granular stage on/off'));
  g.body.append(row(...PARTICLE_KNOBS().map(([param, field, label]) => knob(param, label, 0, 1, p[field]))));
  return g.element;
}
