// The generative panel: edits the generative settings (kept in page storage
// under "genMusic" and sent whole after every change), starts and stops the
// music, shows the key, tempo and layer meters, picks patches for layers and
// offers the MIDI drag tile. Pure helpers come first so node tests reach them.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { showStatus } from './shared.js';
import { el, button, makeKnob, makeFader, makeGroup, addFoldButton, makeSectionKey } from './widgets.js';
import { readSetting, writeSetting } from './settings.js';
import { makeMidiTile } from './miditile.js';
import { choosePatch, patchRows, patchTitle, patchKeyTitle } from './patchchooser.js';

export const LAYER_NAMES = [
  ['Pads', 'Pads'], ['Voices', 'Voices'], ['Bass', 'Bass'], ['Drone', 'Drone'], ['Sequence (plucks)', 'Plucks'],
  ['Glass ticks', 'Glass'], ['Metal strikes', 'Metal'], ['Bells', 'Bells'], ['Wind', 'Wind'],
  ['Chorus / flanger', 'Chorus'], ['Reverb (music)', 'Reverb'],
];
// Written out so the page's translation table finds every name.
const LAYER_TEXTS = () => [
  [tr('Pads'), tr('Pads')], [tr('Voices'), tr('Voices')], [tr('Bass'), tr('Bass')], [tr('Drone'), tr('Drone')],
  [tr('Sequence (plucks)'), tr('Plucks')], [tr('Glass ticks'), tr('Glass')], [tr('Metal strikes'), tr('Metal')],
  [tr('Bells'), tr('Bells')], [tr('Wind'), tr('Wind')], [tr('Chorus / flanger'), tr('Chorus')], [tr('Reverb (music)'), tr('Reverb')],
];
export const PATCH_LAYERS = [0, 1, 2, 4, 5, 6, 7];
export const DEFAULT_MIX = [110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45];
export const US_NOTES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
export const FR_NOTES = ['DO', 'DO#', 'RÉ', 'RÉ#', 'MI', 'FA', 'FA#', 'SOL', 'SOL#', 'LA', 'LA#', 'SI'];
export const MODES_EN = ['dorian', 'aeolian', 'lydian', 'mixolydian', 'minor pentatonic', 'major pentatonic', 'phrygian', 'ionian',
  'harmonic minor', 'lydian dominant', 'hirajoshi', 'whole tone', 'in sen', 'double harmonic'];
export const MODES_FR = ['dorien', 'éolien', 'lydien', 'mixolydien', 'pentatonique mineure', 'pentatonique majeure', 'phrygien', 'ionien',
  'mineur harmonique', 'lydien dominant', 'hirajoshi', 'par tons', 'in sen', 'double harmonique'];
export const STORAGE_KEY = 'genMusic';
const MAX_SEED = 4294967295;

export function genDefaults() {
  return {
    on: false, seed: 12345, autoMinutes: 0, syncTempo: false, tempoRatio: 0.5, syncDaw: false, volume: 60, mood: 10,
    mix: [...DEFAULT_MIX], mute: Array(11).fill(false), norev: Array(11).fill(false), revMs: 5000, light: false, sea: true,
    patches: Array(11).fill(''),
  };
}

/** A stored object merged over the defaults; the four arrays entry by entry. */
export function mergeGenSettings(stored) {
  const d = genDefaults();
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return d;
  for (const [k, v] of Object.entries(stored)) {
    if (!(k in d)) continue;
    if (Array.isArray(d[k])) {
      if (Array.isArray(v)) v.forEach((x, i) => { if (i < d[k].length || k === 'patches') d[k][i] = x; });
    } else {
      d[k] = v;
    }
  }
  return d;
}

/** The seed field's rule: floor, 0 for what is not a number, 0..4294967295. */
export function seedFromText(text) {
  const n = Math.floor(Number(text));
  if (!Number.isFinite(n)) return Number(text) === Infinity ? MAX_SEED : 0;
  return Math.min(MAX_SEED, Math.max(0, n));
}
export const randomSeed = (r = Math.random) => Math.floor(r() * 4294967296);

export function keyLines(root, mode, bpm) {
  const p = (((root | 0) % 12) + 12) % 12;
  const m = Math.min(13, Math.max(0, mode | 0));
  return { us: `${US_NOTES[p]} ${MODES_EN[m]}`, fr: `${FR_NOTES[p]} ${MODES_FR[m]}`, tempo: `${Math.round(bpm)} BPM` };
}

/** A layer meter's shown level from a reported dB value. */
export const meterLevel = (db) => (typeof db !== 'number' || !(db >= -40) ? 0 : Math.pow(10, (db - 12) / 20));

export { patchRows, patchTitle };

/** One `gen_set` 40 ms after the first of a run of edits, reading the object as it is then. */
export function settingsSender(send, delay = 40, timers = globalThis) {
  let timer = null;
  return (read) => {
    if (timer !== null) return;
    timer = timers.setTimeout(() => {
      timer = null;
      send(read());
    }, delay);
  };
}

/** A delay that restarts on every call: `fire` runs `ms` after the last one. */
export function settleTimer(ms, timers = globalThis) {
  let t = null;
  return (fire) => {
    if (t !== null) timers.clearTimeout(t);
    t = timers.setTimeout(() => { t = null; fire(); }, ms);
  };
}

// ---- the card -----------------------------------------------------------------------------

function toggle(text, on, title, onChange) {
  const b = button(text, 'gen-toggle', title);
  const set = (v) => { b.classList.toggle('on', !!v); b.setAttribute('aria-pressed', String(!!v)); };
  b.addEventListener('click', () => onChange());
  set(on);
  return { element: b, set };
}

function choice(label, options, value, onPick, title) {
  const wrap = el('label', 'ctl select-ctl');
  if (title) wrap.title = title;
  wrap.append(el('span', 'ctl-label', label));
  const s = el('select');
  for (const [v, t] of options) {
    const o = el('option', '', t);
    o.value = String(v);
    s.append(o);
  }
  s.value = String(value);
  if (s.value !== String(value)) s.value = String(options[0][0]);
  s.addEventListener('change', () => onPick(Number(s.value)));
  wrap.append(s);
  return wrap;
}

function subgroup(title, ...kids) {
  const g = el('div', 'gen-group');
  g.append(el('div', 'gen-group-title', title), ...kids);
  return g;
}

/**
 * The generative card. `deps` (tests): call, storage read/write, timers.
 * Returns { element, onMeters(gen), settings(), rebuild() }.
 */
export function genCard(deps = {}) {
  const send = deps.call ?? call;
  const read = deps.read ?? readSetting;
  const write = deps.write ?? writeSetting;
  const timers = deps.timers ?? globalThis;
  const state = { settings: mergeGenSettings(read(STORAGE_KEY, null)), playing: false, meters: [] };
  const g = makeGroup(tr('Generative Music'), 'card gen-card');
  g.element.dataset.groupKey = 'gen';
  addFoldButton(g, 'gen', false);
  const pushSettings = settingsSender((s) => send('gen_set', { settings: s }).catch((e) => showStatus(String(e))), 40, timers);
  const changed = () => {
    write(STORAGE_KEY, state.settings);
    pushSettings(() => state.settings);
    paint();
  };
  const audition = (layer) => send('gen_audition', { layer }).catch(() => {});
  const reverbAudition = settleTimer(450, timers);
  const faderAuditions = Array.from({ length: 11 }, () => settleTimer(250, timers));
  let paint = () => {};

  const build = () => {
    g.body.textContent = '';
    const s = state.settings;
    const names = LAYER_TEXTS();
    // Transport, tempo, seed.
    const on = makeSectionKey({ on: !!s.on, label: tr('On'), title: tr('Generative Music on/off'),
      onChange: (v) => { s.on = v; changed(); } });
    const play = button('', 'gen-play', tr('Play / pause the music without the DAW: pause holds the bar, Play resumes it'));
    play.addEventListener('click', () => {
      state.playing = !state.playing;
      if (state.playing && !s.on) { s.on = true; on.set(true); changed(); }
      send('gen_play', { play: state.playing }).catch((e) => showStatus(String(e)));
      paint();
    });
    const daw = toggle(tr('Sync with DAW'), s.syncDaw, tr('Start and stop with the DAW’s transport (in the app: MIDI Start, Continue and Stop). Under a DAW the music is placed at the song position, so bar 17 always plays the same.'),
      () => { s.syncDaw = !s.syncDaw; if (s.syncDaw) s.on = true; changed(); });
    const syncTempo = toggle(tr('Sync tempo'), s.syncTempo, tr('Count in the DAW’s tempo (in the app: the ARP’s Tempo, or the MIDI clock) instead of the seed’s own'),
      () => { s.syncTempo = !s.syncTempo; changed(); });
    const ratio = choice(tr('Ratio'), [[0.25, '¼×'], [0.5, '½×'], [1, '1×'], [2, '2×'], [4, '4×']], s.tempoRatio,
      (v) => { s.tempoRatio = v; changed(); }, tr('Music beats per tempo beat: Tidemoor’s tempos are 46–85 BPM, so ½× suits a song at 92–170'));
    const seedField = el('input', 'gen-seed');
    seedField.type = 'number';
    seedField.min = '0';
    seedField.max = String(MAX_SEED);
    seedField.step = '1';
    seedField.title = tr('The seed: the same number always gives the same music');
    seedField.value = String(s.seed);
    seedField.addEventListener('change', () => { s.seed = seedFromText(seedField.value); seedField.value = String(s.seed); changed(); });
    const random = button(tr('Random'), 'gen-random', tr('A new random seed'));
    random.addEventListener('click', () => { s.seed = randomSeed(); seedField.value = String(s.seed); changed(); });
    const every = choice(tr('Every'), [[0, tr('Never')], ...[1, 2, 3, 5, 10, 15, 20, 30, 60].map((n) => [n, tr('{n} min').replace('{n}', n)])],
      s.autoMinutes, (v) => { s.autoMinutes = v; changed(); }, tr('Roll a new random seed by itself, every so many minutes while it plays'));
    // Key, levels, options, MIDI.
    const keyBox = el('div', 'gen-key');
    keyBox.title = tr('The key this seed plays in, in US and in French notation. The keyboard does not change it.');
    const us = el('div', 'gen-key-us'), fr = el('div', 'gen-key-fr'), tempo = el('div', 'gen-key-tempo');
    keyBox.append(us, fr, tempo);
    const volume = makeKnob({ param: 'local:genVolume', label: tr('Volume'), range: { min: 0, max: 100, step: 1 }, value: s.volume, size: 'sm',
      hint: tr('The music’s own volume (Tidemoor’s music bar)'), format: (v) => Math.round(v) + '%', onChange: (v) => { s.volume = v; changed(); } });
    const mood = makeKnob({ param: 'local:genMood', label: tr('Mood'), range: { min: 0, max: 100, step: 1 }, value: s.mood, size: 'sm',
      hint: tr('Tidemoor’s game mood: calm at 0; higher opens the filters and thickens the bells and plucks; above 75 % the heartbeat comes in'),
      format: (v) => Math.round(v) + '%', onChange: (v) => { s.mood = v; changed(); } });
    const rev = makeKnob({ param: 'local:genRevMs', label: tr('Reverb length'), range: { min: 500, max: 12000, step: 500 }, value: s.revMs, size: 'sm',
      hint: tr('The music reverb’s length'), format: (v) => (Math.round(v / 500) * 500 / 1000).toFixed(1) + ' s',
      onChange: (v) => { s.revMs = Math.round(v / 500) * 500; changed(); reverbAudition(() => audition(10)); } });
    const light = toggle(tr('Light'), s.light, tr('Tidemoor’s mobile optimisation: only 2 of drone, metal, plucks and voices play (chosen by the seed) — less CPU'),
      () => { s.light = !s.light; changed(); });
    const sea = toggle(tr('Sea'), s.sea, tr('Tidemoor’s sea waves under the music (on the Wind fader)'), () => { s.sea = !s.sea; changed(); });
    const reset = button(tr('Reset mix'), 'gen-reset', tr('Back to Tidemoor’s default mix'));
    reset.addEventListener('click', () => {
      const d = genDefaults();
      for (const k of ['mix', 'mute', 'norev', 'revMs', 'light', 'sea']) s[k] = d[k];
      changed();
      build();
    });
    const tile = makeMidiTile({ kind: 'gen', lengths: [1, 3, 5, 10], fallback: 3, label: (n) => tr('{n} min').replace('{n}', n), call: send,
      hint: tr('Drag the music into your DAW: a track per layer (pads, voices, bass, plucks, glass, metal, bells) at the seed’s tempo, from its first beat. The mixer’s mutes apply.'),
      onError: (t) => showStatus(t) });
    // Page-only controls take no MIDI learn.
    for (const c of [volume, mood, rev]) c.element.dataset.learn = '';
    const row1 = el('div', 'gen-row');
    row1.append(subgroup(tr('Transport'), on.element, play, daw.element), subgroup(tr('Tempo'), syncTempo.element, ratio),
      subgroup(tr('Seed'), seedField, random, every));
    const row2 = el('div', 'gen-row');
    row2.append(subgroup(tr('Key'), keyBox), subgroup(tr('Levels'), volume.element, mood.element, rev.element),
      subgroup(tr('Options'), light.element, sea.element, reset), subgroup(tr('MIDI'), tile.element));
    // The mixer.
    const mixer = el('div', 'gen-mixer');
    state.meters = [];
    const strips = [];
    for (let i = 0; i < 11; i++) {
      const strip = el('div', 'gen-strip');
      strip.dataset.layer = String(i);
      strip.title = names[i][0];
      strip.append(el('div', 'gen-strip-name', names[i][1]));
      if (i < 9) {
        const meter = el('div', 'gen-meter');
        const fill = el('div', 'gen-meter-fill');
        meter.append(fill);
        strip.append(meter);
        state.meters[i] = fill;
      }
      const fader = makeFader({ param: `local:genMix${i}`, range: { min: 0, max: 300, step: 10 }, value: s.mix[i],
        onChange: (v) => {
          s.mix[i] = Math.round(v / 10) * 10;
          fader.element.title = tr('{name}: {n} % of Tidemoor’s own balance').replace('{name}', names[i][0]).replace('{n}', s.mix[i]);
          changed();
          faderAuditions[i](() => audition(i));
        } });
      fader.element.title = tr('{name}: {n} % of Tidemoor’s own balance').replace('{name}', names[i][0]).replace('{n}', s.mix[i]);
      fader.element.dataset.learn = '';
      strip.append(fader.element);
      const keys = el('div', 'gen-strip-keys');
      if (i < 9) {
        const sendKey = button('', 'gen-send', tr('Send to reverb: on / off'));
        sendKey.addEventListener('click', () => { s.norev[i] = !s.norev[i]; changed(); if (!s.norev[i]) audition(i); });
        keys.append(sendKey);
      }
      const mute = button(tr('M'), 'gen-mute', tr('Mute'));
      mute.addEventListener('click', () => { s.mute[i] = !s.mute[i]; changed(); if (!s.mute[i]) audition(i); });
      keys.append(mute);
      if (PATCH_LAYERS.includes(i)) {
        const pick = button('', 'gen-patch');
        pick.addEventListener('click', () => pickPatch(i, names[i][0]));
        keys.append(pick);
      }
      strip.append(keys);
      mixer.append(strip);
      strips.push(strip);
    }
    g.body.append(row1, row2, el('div', 'gen-mixer-title', tr('Mix (volume of each layer)')), mixer);
    paint = () => {
      g.element.classList.toggle('group-off', !s.on);
      on.set(!!s.on);
      play.textContent = state.playing ? '❚❚' : '▶';
      play.classList.toggle('on', state.playing);
      daw.set(s.syncDaw);
      syncTempo.set(s.syncTempo);
      light.set(s.light);
      sea.set(s.sea);
      strips.forEach((strip, i) => {
        strip.classList.toggle('muted', !!s.mute[i]);
        const sendKey = strip.querySelector('.gen-send');
        if (sendKey) sendKey.textContent = s.norev[i] ? '∅' : '≋';
        strip.querySelector('.gen-mute').classList.toggle('on', !!s.mute[i]);
        const pick = strip.querySelector('.gen-patch');
        if (pick) {
          const path = s.patches[i] ?? '';
          pick.textContent = path ? '♪' : '…';
          pick.title = patchKeyTitle(names[i][0], path);
        }
      });
    };
    state.keyLines = (k) => { us.textContent = k.us; fr.textContent = k.fr; tempo.textContent = k.tempo; };
    state.keyBox = keyBox;
    state.seedField = seedField;
    paint();
  };

  const pickPatch = (layer, name) => choosePatch({
    name, current: state.settings.patches[layer] ?? '', builtIn: tr('the generator’s own sound'), call: send,
    apply: (path) => { state.settings.patches[layer] = path; changed(); }, onError: (t) => showStatus(t),
  });

  const onMeters = (gen) => {
    if (!gen || typeof gen !== 'object') return;
    const s = state.settings;
    const k = keyLines(gen.root, gen.mode, gen.bpm ?? 0);
    state.keyLines?.(k);
    state.keyBox?.classList.toggle('playing', !!gen.playing);
    state.keyBox?.classList.toggle('even-beat', !!gen.playing && (gen.beat ?? 0) % 2 === 0);
    if (gen.playing && s.autoMinutes > 0 && typeof gen.seed === 'number' && gen.seed !== s.seed) {
      s.seed = gen.seed;
      if (state.seedField) state.seedField.value = String(s.seed);
      write(STORAGE_KEY, s);
      send('gen_set', { settings: s }).catch(() => {});
    }
    for (let i = 0; i < 9; i++) {
      const fill = state.meters[i];
      if (fill) fill.style.height = `${Math.min(1, meterLevel(gen.levels?.[i])) * 100}%`;
    }
  };

  build();
  send('gen_set', { settings: state.settings }).catch(() => {});
  send('gen_play', { play: state.playing }).catch(() => {});
  return { element: g.element, onMeters, settings: () => state.settings, rebuild: build, isPlaying: () => state.playing };
}
