// The classical panel's logic without the page: the stored settings record and
// its older layouts, key and movement names, the score request key, the sound
// set options and the score view's geometry. The panel (clspanel.js) draws it.

export const MIX_DEFAULTS = [55, 130, 70, 55, 170, 35, 160, 55, 80, 100];

export const CLS_DEFAULTS = Object.freeze({
  on: false, style: 3, ensemble: 2, seed: 2024, autoMinutes: 0, syncTempo: false, tempoRatio: 1, syncDaw: false,
  volume: 70, mix: MIX_DEFAULTS, mute: Array(10).fill(false), solo: Array(10).fill(false), reverb: 100, reverbOn: true,
  patches: Array(10).fill(''), soundSet: 'Timbres of Heaven.sf3',
});

/** The mixer sections: title, short label and colour (the page translates the two texts). */
export const CLS_SECTIONS = [
  ['Violins, violas, cellos', 'Strings', '#6fa8ff'], ['Double basses', 'Basses', '#3f6fd8'], ['Woodwinds', 'Winds', '#5fd69b'],
  ['Brass', 'Brass', '#ffb340'], ['Piano', 'Piano', '#e8e6df'], ['Timpani, bass drum and marimba', 'Perc.', '#ff7a5c'],
  ['Harp and harpsichord', 'Harp', '#b98cff'], ['Choir', 'Choir', '#ff8fc7'], ['Glockenspiel, celesta', 'Mallets', '#66e0e8'],
  ['Cymbals', 'Cymb.', '#e6d24f'],
];

/** Names of the sections of a movement's form, by section number (the page translates them). */
export const FORM_LABELS = ['Theme 1', 'Transition', 'Theme 2', 'Closing', 'Development', 'Retransition', 'Recapitulation', 'Coda',
  'Ritornello', 'Episode', 'Trio', 'Variation', 'Introduction', 'Build', 'Climax', 'Outro', 'Middle section'];

const US_MAJOR = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B'];
const US_MINOR = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'G#', 'A', 'Bb', 'B'];
const FR_MAJOR = ['DO', 'RÉb', 'RÉ', 'MIb', 'MI', 'FA', 'FA#', 'SOL', 'LAb', 'LA', 'SIb', 'SI'];
const FR_MINOR = ['DO', 'DO#', 'RÉ', 'MIb', 'MI', 'FA', 'FA#', 'SOL', 'SOL#', 'LA', 'SIb', 'SI'];
const NUMERALS = ['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX', 'X'];

/** "F major" or "FA majeur". */
export function keyName(tonic, minor, french = false) {
  const pc = ((Math.trunc(Number(tonic) || 0) % 12) + 12) % 12;
  if (french) return (minor ? FR_MINOR : FR_MAJOR)[pc] + (minor ? ' mineur' : ' majeur');
  return (minor ? US_MINOR : US_MAJOR)[pc] + (minor ? ' minor' : ' major');
}
export const movementNumeral = (m) => NUMERALS[((Math.trunc(Number(m) || 0) % 10) + 10) % 10];

const widenSix = (list, x) => (Array.isArray(list) && list.length === 6 ? [list[0], list[0], list[1], list[2], x, list[3], list[4], list[5]] : list);
function listOf(stored, defaults, check) {
  const out = defaults.slice();
  if (Array.isArray(stored)) stored.forEach((v, i) => { if (i < out.length && check(v)) out[i] = v; });
  return out;
}

/** The settings from storage, older layouts widened; missing or unreadable gives the defaults. */
export function loadClsSettings(stored) {
  const d = CLS_DEFAULTS;
  const s = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  const num = (v, f) => (typeof v === 'number' && Number.isFinite(v) ? v : f);
  const int = (v, f) => (Number.isInteger(v) && v >= 0 && v <= 4294967295 ? v : f);
  const out = {
    on: s.on === true, style: int(s.style, d.style), ensemble: int(s.ensemble, d.ensemble), seed: int(s.seed, d.seed),
    autoMinutes: num(s.autoMinutes, d.autoMinutes), syncTempo: s.syncTempo === true, tempoRatio: num(s.tempoRatio, d.tempoRatio),
    syncDaw: s.syncDaw === true, volume: num(s.volume, d.volume),
    mix: listOf(widenSix(s.mix, 100), d.mix, (v) => typeof v === 'number' && Number.isFinite(v)),
    mute: listOf(widenSix(s.mute, false), d.mute, (v) => typeof v === 'boolean'),
    solo: listOf(s.solo, d.solo, (v) => typeof v === 'boolean'),
    reverb: num(s.reverb, d.reverb), reverbOn: s.reverbOn !== false,
    patches: listOf(Array.isArray(s.patches) && s.patches.length === 6 ? [s.patches[0], '', s.patches[1], s.patches[2], '', s.patches[3], s.patches[4], s.patches[5]] : s.patches,
      d.patches, (v) => typeof v === 'string'),
    soundSet: typeof s.soundSet === 'string' ? s.soundSet : d.soundSet,
  };
  if (stored && typeof stored === 'object' && !Array.isArray(s.solo)) {
    // An older layout: the style, the ensemble, the sound and the mixer start afresh.
    Object.assign(out, { style: d.style, ensemble: d.ensemble, soundSet: d.soundSet, mix: d.mix.slice(), mute: d.mute.slice() });
  }
  return out;
}

/** A typed seed: floored and clamped, anything unreadable 0. */
export function parseSeed(text) {
  const v = Math.floor(Number(String(text).trim()));
  if (!Number.isFinite(v)) return String(text).trim() !== '' && Number(text) === Infinity ? 4294967295 : 0;
  return Math.min(Math.max(v, 0), 4294967295);
}

export const scoreKey = (seed, style, ensemble, movement) => `${seed}|${style}|${ensemble}|${movement}`;

/** The Sound select's first option, the built-in synthesis. */
export const SYNTHESIZED = 'Synthesized';
/** The sound sets the Sound select offers: label and the file-name patterns that find it. */
export const SOUND_SETS = [['Default Orchestra', ['default orchestra', 'vsco']], ['MuseScore', ['musescore']], ['Small Orchestra', ['timbres', 'small orchestra']]];

/** Options of the Sound select from the SoundFont list: the first match of each pattern. */
export function soundOptions(list) {
  const out = [['', SYNTHESIZED, '']];
  const usable = (Array.isArray(list) ? list : []).filter((e) => !e.error && /\.sf3$/i.test(String(e.file ?? '')));
  for (const [label, patterns] of SOUND_SETS) {
    const hit = usable.find((e) => patterns.some((p) => String(e.file).toLowerCase().includes(p) || String(e.name ?? '').toLowerCase().includes(p)));
    if (hit) out.push([hit.file, label, hit.file]);
  }
  return out;
}

/** Section gains as the player derives them: solo wins over mute. */
export function stripMuted(settings, k) {
  const anySolo = settings.solo.some(Boolean);
  return anySolo ? !settings.solo[k] : !!settings.mute[k];
}

/** Pitch rows of a score: widened by 2, at least 36 around the middle, within 0..127. */
export function pitchRange(notes) {
  if (!notes.length) return [48, 84];
  let lo = 127, hi = 0;
  for (const n of notes) { lo = Math.min(lo, n.pitch); hi = Math.max(hi, n.pitch); }
  lo -= 2; hi += 2;
  if (hi - lo < 36) { const mid = (lo + hi) / 2; lo = Math.floor(mid - 18); hi = lo + 36; }
  return [Math.max(0, lo), Math.min(127, hi)];
}

/** The time window of 8 bars: right edge max(8 bars, playhead + 1.6 bars). */
export function timeWindow(playhead, barTicks) {
  const right = Math.max(8 * barTicks, playhead + 1.6 * barTicks);
  return [Math.max(0, right - 8 * barTicks), right];
}

/** The canvas size for an element of w x h at a device pixel ratio. */
export function canvasSize(w, h, ratio) {
  const cw = Math.min(Math.max(Math.round(w), 1), 4096), ch = Math.min(Math.max(Math.round(h), 1), 1024);
  let r = Math.min(Math.max(Number(ratio) || 1, 1), 2);
  if (cw * ch * r * r > 8000000) r = Math.sqrt(8000000 / (cw * ch));
  return [Math.max(1, Math.floor(cw * r)), Math.max(1, Math.floor(ch * r))];
}

/** The playhead between statuses: runs on at the measured speed for at most 250 ms. */
export function playheadClock() {
  const s = { tick: 0, at: 0, speed: 0 };
  return {
    update(tick, now) {
      if (tick < s.tick - 1) { s.tick = tick; s.at = now; s.speed = 0; return; }
      const dt = now - s.at;
      if (dt > 0 && s.at > 0) s.speed = 0.6 * s.speed + 0.4 * ((tick - s.tick) / dt);
      s.tick = tick;
      s.at = now;
    },
    at(now, playing) { return playing ? s.tick + s.speed * Math.min(Math.max(now - s.at, 0), 250) : s.tick; },
    state: s,
  };
}
