// The LFO tab of the modulation section. The menus offer exactly the names
// the engine knows, and show a document's spelling of them as the option it
// plays as (the engine matches shapes by lower case and destinations without
// spaces and case, with a few other spellings).
import { tr } from './i18n.js';

/** The shapes, in menu order: [name written to the document, label]. */
export const LFO_WAVES = () => [['Sine', tr('Sine')], ['Triangle', tr('Triangle')], ['Saw Up', tr('Saw Up')], ['Saw Down', tr('Saw Down')],
  ['Square', tr('Square')], ['Pulse 27%', tr('Pulse {n}%', { n: 27 })], ['Pulse 13%', tr('Pulse {n}%', { n: 13 })], ['S&H', 'S&H'],
  ['Noise', tr('Noise')], ['Random', tr('Random')], ['Step', tr('Step')]];
const WAVE_SPELLINGS = { sawup: 'Saw Up', sawdown: 'Saw Down', pulse27: 'Pulse 27%', pulse13: 'Pulse 13%', samplehold: 'S&H', 'sample & hold': 'S&H' };

/** The menu option a document's shape plays as; a name the engine does not know stays as it is (it plays as a sine). */
export function waveOption(name) {
  if (typeof name !== 'string') return 'Sine';
  const low = name.replace(/[A-Z]/g, (c) => c.toLowerCase());
  return LFO_WAVES().find(([v]) => v.toLowerCase() === low)?.[0] ?? WAVE_SPELLINGS[low] ?? name;
}

/** The destinations: [menu value, label, depth range ±]. */
export const LFO_DESTS = () => [['off', tr('Off'), 1], ['pitch', tr('Pitch (±semi)'), 24], ['cutoff', tr('Cutoff (±Hz)'), 8000],
  ['resonance', tr('Resonance'), 1], ['level', tr('Level (gain)'), 1], ['pan', tr('Pan'), 1], ['scan', tr('Wave Scan'), 255]];
const DEST_SPELLINGS = { '': 'off', reso: 'resonance', gain: 'level', vca: 'level', wave: 'scan', wavescan: 'scan' };

/** The menu value a document's destination reaches; an unknown name stays as it is (it reaches nothing). */
export function destOption(name) {
  if (typeof name !== 'string') return 'off';
  const key = name.replace(/\s/g, '').toLowerCase();
  return LFO_DESTS().find(([v]) => v === key)?.[0] ?? DEST_SPELLINGS[key] ?? name;
}
