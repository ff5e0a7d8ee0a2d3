// The classical panel of the lower area: transport, style and ensemble, sound
// set, tempo, seed, now playing, levels, the live score, the section mixer and
// the MIDI tile. It keeps its settings in storage ("clsMusic"), sends them
// whole with cls_set, and reads the player's state from the meters' `cls`.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { showStatus } from './shared.js';
import { readSetting, writeSetting } from './settings.js';
import { el, button, makeKnob, makeGroup, makeSectionKey, addFoldButton, makeLedButton, makeFader, makeVuMeter } from './widgets.js';
import { makeMidiTile } from './miditile.js';
import { choosePatch, patchTitle, patchKeyTitle } from './patchchooser.js';
import {
  CLS_DEFAULTS, CLS_SECTIONS, FORM_LABELS, MIX_DEFAULTS, keyName, movementNumeral, loadClsSettings, parseSeed, scoreKey,
  soundOptions, stripMuted, pitchRange, timeWindow, canvasSize, playheadClock,
} from './classical.js';

const STYLES = () => [[0, tr('Baroque')], [1, tr('Classical')], [2, tr('Romantic')], [3, tr('Cinematic')]];
const ENSEMBLES = () => [[0, tr('Orchestra')], [1, tr('Piano solo')], [2, tr('Piano concerto')]];
const TRANSLATED_KINDS = { Epic: () => tr('Epic'), Elegy: () => tr('Elegy'), Adventure: () => tr('Adventure') };

const state = {
  settings: loadClsSettings(readSetting('clsMusic', null)), playing: false, waiting: false, soundReady: false,
  status: null, score: null, scoreKey: '', scorePending: false, sendTimer: null, element: null, controls: {},
  clock: playheadClock(), soundList: null, exporting: false,
};
if (state.settings.soundSet === '') state.soundReady = true;

function save() { writeSetting('clsMusic', state.settings); }
function sendNow(quiet = false) {
  clearTimeout(state.sendTimer);
  state.sendTimer = null;
  call('cls_set', { settings: state.settings }).catch((e) => { if (!quiet) showStatus(String(e)); });
}
function changed() {
  save();
  if (!state.sendTimer) state.sendTimer = setTimeout(() => sendNow(), 40);
  requestScore(state.settings.seed, state.settings.style, state.settings.ensemble, 0);
  paintMixer();
  state.element?.classList.toggle('dimmed', !state.settings.on);
}
function set(key, value) { state.settings[key] = value; changed(); }

function requestScore(seed, style, ensemble, movement) {
  const key = scoreKey(seed, style, ensemble, movement);
  if (key === state.scoreKey || state.scorePending) return;
  state.scoreKey = key;
  state.scorePending = true;
  call('cls_score', { seed, style, ensemble, movement })
    .then((s) => { state.score = s; state.clock = playheadClock(); drawScore(); })
    .catch(() => { state.scoreKey = ''; })
    .finally(() => { state.scorePending = false; });
}

function selectCtl(label, options, value, onPick, title = '') {
  const wrap = el('label', 'ctl select-ctl');
  if (title) wrap.title = title;
  wrap.append(el('span', 'ctl-label', label));
  const s = el('select');
  const fill = (opts) => {
    s.textContent = '';
    opts.forEach(([v, t, tip]) => { const o = el('option', '', t); o.value = String(v); if (tip) o.title = tip; s.append(o); });
  };
  fill(options);
  s.value = String(value);
  s.addEventListener('change', () => onPick(s.value));
  wrap.append(s);
  wrap.fill = fill;
  wrap.select = s;
  return wrap;
}
const group = (title, ...kids) => { const g = el('div', 'card-group'); g.append(el('div', 'card-group-title', title), ...kids); return g; };

function setPlaying(on) {
  state.playing = on;
  state.waiting = false;
  if (on && !state.settings.on) { state.settings.on = true; state.controls.on?.set(true); save(); sendNow(); }
  call('cls_play', { play: on }).catch(() => {});
  paintPlay();
}
function paintPlay() {
  const b = state.controls.play;
  if (!b) return;
  b.querySelector('.led-text').textContent = state.waiting ? '…' : state.playing ? '❚❚' : '▶';
  b.classList.toggle('on', state.playing);
}

function transportRow() {
  const c = state.controls;
  c.on = makeSectionKey({ on: state.settings.on, label: tr('On'), title: tr('Classical Music on/off'), onChange: (v) => set('on', v) });
  const rew = button('⏪', 'cls-seek', tr('Rewind one bar (works paused too)'));
  rew.addEventListener('click', () => call('cls_seek', { bars: -1 }).catch(() => {}));
  const fwd = button('⏩', 'cls-seek', tr('Forward one bar (works paused too)'));
  fwd.addEventListener('click', () => call('cls_seek', { bars: 1 }).catch(() => {}));
  c.play = makeLedButton('▶', 'green', 'cls-play');
  c.play.title = tr('Play / pause the music without the DAW');
  c.play.addEventListener('click', () => {
    if (!state.playing && !state.soundReady && state.settings.soundSet !== '') {
      state.waiting = true;
      // The orchestra loads into the player, which exists only while on.
      if (!state.settings.on) { state.settings.on = true; c.on.set(true); changed(); }
      paintPlay();
      showStatus(tr('The orchestra is still loading: the music starts as soon as it is ready.'));
      return;
    }
    setPlaying(!state.playing);
  });
  c.sync = makeLedButton(tr('Sync with DAW'), 'amber', 'cls-sync');
  c.sync.title = tr('Start and stop with the DAW’s transport (in the app: MIDI Start, Continue and Stop). Under a DAW the piece is placed at the song position, so bar 17 always plays the same.');
  c.sync.classList.toggle('on', state.settings.syncDaw);
  c.sync.addEventListener('click', () => {
    state.settings.syncDaw = !state.settings.syncDaw;
    if (state.settings.syncDaw) { state.settings.on = true; c.on.set(true); }
    c.sync.classList.toggle('on', state.settings.syncDaw);
    changed();
  });
  paintPlay();
  return [group(tr('Transport'), c.on.element, rew, c.play, fwd, c.sync), group(tr('MIDI'), midiTile())];
}

function midiTile() {
  return makeMidiTile({
    kind: 'cls', lengths: [1, 2, 3], fallback: 1, call,
    label: (n) => [tr('1 movement'), tr('2 movements'), tr('3 movements')][n - 1],
    hint: tr('Drag the score into your DAW: one track per instrument, with the tempo changes, the time and key signatures and a marker at each section. From the movement playing (or the first).'),
    onError: (t) => showStatus(t),
  }).element;
}

function styleRow() {
  const s = state.settings;
  const style = selectCtl(tr('Style'), STYLES(), s.style, (v) => set('style', Number(v)),
    tr('The style the orchestra writes in. The seed decides the rest: the mood, the key, the form, the harmony, the themes.'));
  const ensemble = selectCtl(tr('Ensemble'), ENSEMBLES(), s.ensemble, (v) => set('ensemble', Number(v)),
    tr('Who plays: the orchestra, the piano alone (written for two hands), or a piano concerto, the soloist answering the orchestra.'));
  const sound = selectCtl(tr('Sound'), soundOptions(state.soundList).map(([v, t, tip]) => [v, tr(t), tip]), '', (v) => {
    set('soundSet', v);
    state.soundReady = v === '';
    if (/default orchestra|vsco/i.test(v)) resetMixer();
    showStatus(v === '' ? tr('Synthesized orchestra') : tr('Loading the orchestra from {name}…', { name: v }));
  }, tr('The built-in synthesis, or one of the SoundFonts of the data folder: each instrument plays its own sampled preset (strings with their pizzicato and tremolo). The Browse keys still override a section.'));
  const refreshSounds = () => call('soundfont_list', {}).then((list) => {
    state.soundList = list;
    sound.fill(soundOptions(list).map(([v, t, tip]) => [v, tr(t), tip]));
    const has = [...sound.select.options].some((o) => o.value === s.soundSet);
    sound.select.value = has ? s.soundSet : '';
  }).catch(() => {});
  sound.select.addEventListener('focus', refreshSounds);
  refreshSounds();
  state.controls.loading = el('div', 'cls-loading');
  state.controls.loading.style.display = 'none';
  return group(tr('Style & ensemble'), style, ensemble, sound, state.controls.loading);
}

function tempoSeedRow() {
  const s = state.settings, c = state.controls;
  const sync = makeLedButton(tr('Sync tempo'), 'cyan', 'cls-sync-tempo');
  sync.title = tr('Play at the DAW’s tempo (in the app: the ARP’s Tempo, or the MIDI clock) instead of the movement’s own. The ritardandos are left out so the bars stay on the grid.');
  sync.classList.toggle('on', s.syncTempo);
  sync.addEventListener('click', () => { s.syncTempo = !s.syncTempo; sync.classList.toggle('on', s.syncTempo); changed(); });
  const ratio = selectCtl(tr('Ratio'), [[0.5, '½×'], [1, '1×'], [2, '2×']], s.tempoRatio, (v) => set('tempoRatio', Number(v)),
    tr('Quarter notes of the music per DAW beat'));
  c.seed = el('input', 'cls-seed');
  Object.assign(c.seed, { type: 'number', min: 0, max: 4294967295, step: 1, value: String(s.seed), title: tr('The seed: the same number always gives the same piece') });
  c.seed.addEventListener('keydown', (e) => e.stopPropagation());
  c.seed.addEventListener('change', () => { const v = parseSeed(c.seed.value); c.seed.value = String(v); set('seed', v); });
  const random = button(tr('Random'), 'cls-random', tr('A new random seed'));
  random.addEventListener('click', () => {
    const v = (globalThis.crypto?.getRandomValues?.(new Uint32Array(1))[0]) ?? Math.floor(Math.random() * 4294967296);
    c.seed.value = String(v);
    set('seed', v);
  });
  const every = selectCtl(tr('Every'), [[0, tr('Never')], ...[2, 3, 5, 10, 15, 20, 30, 60].map((n) => [n, tr('{n} min', { n })])],
    s.autoMinutes, (v) => set('autoMinutes', Number(v)),
    tr('Roll a new random seed by itself, every so many minutes while it plays (at the end of the phrase playing)'));
  return [group(tr('Tempo'), sync, ratio), group(tr('Seed'), c.seed, random, every)];
}

function nowAndLevels() {
  const s = state.settings, c = state.controls;
  c.now = el('div', 'cls-now');
  c.now.title = tr('The key in US and in French notation, the movement, the section and the chord playing now. The keyboard does not change them.');
  c.lines = [0, 1, 2, 3].map(() => el('div', 'cls-now-line'));
  c.now.append(...c.lines);
  const volume = makeKnob({ label: tr('Volume'), range: { min: 0, max: 100, step: 1 }, value: s.volume, size: 'sm', hint: tr('The orchestra’s volume'),
    format: (v) => Math.round(v) + '%', onChange: (v) => set('volume', v) });
  c.hall = makeKnob({ label: tr('Hall'), range: { min: 0, max: 200, step: 5 }, value: s.reverb, size: 'sm', hint: tr('The concert hall: how much of the room you hear'),
    format: (v) => Math.round(v) + '%', onChange: (v) => { set('reverb', v); paintHall(); } });
  c.hallOn = makeSectionKey({ on: s.reverbOn, label: tr('On'), title: tr('Hall reverb on/off'), onChange: (v) => { set('reverbOn', v); paintHall(); } });
  paintHall();
  return [group(tr('Now playing'), c.now), group(tr('Levels'), volume.element, c.hall.element, c.hallOn.element)];
}
function paintHall() { state.controls.hall?.element.classList.toggle('lit', state.settings.reverb > 0 && state.settings.reverbOn); }

function paintNow(st) {
  const c = state.controls;
  if (!c.lines || !st) return;
  const french = false;
  const local = st.playing && (st.localTonic !== st.tonic || st.localMinor !== st.minor);
  const key = (fr) => keyName(st.tonic, st.minor, fr) + (local ? ' → ' + keyName(st.localTonic, st.localMinor, fr) : '');
  c.lines[0].textContent = key(french);
  c.lines[1].textContent = key(true);
  const kind = TRANSLATED_KINDS[st.kind]?.() ?? st.kind ?? '';
  c.lines[2].textContent = `${movementNumeral(st.movement)}. ${kind}` + (st.playing ? ` · ${tr(FORM_LABELS[st.section] ?? FORM_LABELS[0])}` : '');
  const bpm = `${Math.round(st.bpm ?? 0)} ${tr('BPM')}`;
  c.lines[3].textContent = st.playing ? [st.chord || '–', tr('bar {n}', { n: st.bar }) + '/' + st.bars, bpm].join(' · ') : bpm;
  c.now.classList.toggle('playing', !!st.playing);
  c.now.classList.toggle('even', st.playing && st.bar % 2 === 0);
}

function scoreBox() {
  const canvas = el('canvas', 'cls-score');
  canvas.width = 300;
  canvas.height = 158;
  state.controls.canvas = canvas;
  if (globalThis.ResizeObserver) {
    new ResizeObserver(() => {
      const r = canvas.getBoundingClientRect();
      const [w, h] = canvasSize(r.width || 300, r.height || 158, globalThis.devicePixelRatio);
      if (w !== canvas.width || h !== canvas.height) { canvas.width = w; canvas.height = h; drawScore(); }
    }).observe(canvas);
  }
  return group(tr('Score'), canvas);
}

function drawScore() {
  const canvas = state.controls.canvas;
  const g = canvas?.getContext?.('2d');
  if (!g) return;
  const W = canvas.width, H = canvas.height;
  g.fillStyle = '#05070D';
  g.fillRect(0, 0, W, H);
  const score = state.score;
  const message = (text) => {
    g.fillStyle = 'rgba(255,255,255,0.6)';
    g.font = '13px sans-serif';
    g.textAlign = 'center';
    g.fillText(text, W / 2, H / 2);
  };
  if (!score) { message(tr('Composing the score…')); return; }
  const notes = score.notes ?? [];
  if (!notes.length) { message(tr('No notes in this movement.')); return; }
  const barTicks = Math.max(1, score.barTicks ?? 1920);
  const playing = !!state.status?.playing;
  const head = state.clock.at(performance.now(), playing);
  const [lo, hi] = pitchRange(notes);
  const [t0, t1] = timeWindow(head, barTicks);
  const rows = hi - lo + 1, rowH = H / rows;
  const x = (t) => ((t - t0) / (t1 - t0)) * W, y = (p) => H - (p - lo + 1) * rowH;
  g.fillStyle = 'rgba(255,255,255,0.055)';
  for (let p = Math.ceil(lo / 12) * 12; p <= hi; p += 12) g.fillRect(0, Math.round(y(p) + rowH), W, 1);
  g.fillStyle = 'rgba(255,255,255,0.11)';
  for (let t = Math.ceil(t0 / barTicks) * barTicks; t <= t1; t += barTicks) g.fillRect(Math.round(x(t)), 0, 1, H);
  const h = Math.min(9, Math.max(2, rowH * 0.9));
  for (const n of notes) {
    if (n.t + n.dur < t0 || n.t > t1) continue;
    const colour = CLS_SECTIONS[score.groups?.[n.inst] ?? 0]?.[2] ?? '#ffffff';
    g.globalAlpha = (head <= 0 && !playing) || n.t <= head ? 0.78 + 0.22 * n.vel : 0.26;
    g.fillStyle = colour;
    g.fillRect(x(n.t), y(n.pitch) + (rowH - h) / 2, Math.max(1.5, x(n.t + n.dur) - x(n.t)), h);
  }
  g.globalAlpha = 1;
  if (head > 0) { g.fillStyle = 'rgba(255,255,255,0.68)'; g.fillRect(Math.round(x(head)), 0, 1, H); }
}
function animate() {
  if (!state.status?.playing) return;
  drawScore();
  globalThis.requestAnimationFrame?.(animate);
}

function resetMixer() {
  Object.assign(state.settings, { mix: MIX_DEFAULTS.slice(), mute: Array(10).fill(false), solo: Array(10).fill(false) });
  state.controls.strips?.forEach((st, k) => st.fader.set(MIX_DEFAULTS[k]));
  changed();
}

function mixer() {
  const g = group(tr('Orchestra (volume of each section)'));
  const strips = CLS_SECTIONS.map(([title, label, colour], k) => {
    const strip = el('div', 'cls-strip');
    strip.title = tr(title);
    const chip = el('span', 'cls-chip');
    chip.style.background = colour;
    const head = el('div', 'cls-strip-head');
    head.append(chip, el('span', '', tr(label)));
    const fader = makeFader({ range: { min: 0, max: 200, step: 5 }, value: state.settings.mix[k], dblDefault: MIX_DEFAULTS[k],
      onChange: (v) => { state.settings.mix[k] = Math.round(v / 5) * 5; fader.element.title = tr('{name}: {n} %', { name: tr(title), n: state.settings.mix[k] }); changed(); } });
    const meter = makeVuMeter();
    const mute = button('M', 'cls-mute', tr('Mute: silence this section'));
    mute.addEventListener('click', () => { state.settings.mute[k] = !state.settings.mute[k]; changed(); });
    const solo = button('S', 'cls-solo', tr('Solo: hear this section alone (press again to hear them all)'));
    solo.addEventListener('click', () => { state.settings.solo[k] = !state.settings.solo[k]; changed(); });
    const patch = button('', 'cls-patch');
    patch.addEventListener('click', () => choosePatch({
      name: tr(title), current: state.settings.patches[k] ?? '', builtIn: tr('the orchestra’s own sound'), call,
      apply: (path) => { state.settings.patches[k] = path; changed(); }, onError: (t) => showStatus(t),
    }));
    strip.append(head, fader.element, meter.element, mute, solo, patch);
    return { strip, fader, meter, mute, solo, patch, title };
  });
  state.controls.strips = strips;
  const reset = button(tr('Default'), 'cls-default', tr('The Default Orchestra’s own balance: all ten sections back to their default levels, mute and solo cleared'));
  reset.addEventListener('click', resetMixer);
  g.append(...strips.map((s) => s.strip), reset);
  return g;
}
function paintMixer() {
  state.controls.strips?.forEach((st, k) => {
    st.mute.classList.toggle('on', state.settings.mute[k]);
    st.solo.classList.toggle('on', state.settings.solo[k]);
    st.strip.classList.toggle('muted', stripMuted(state.settings, k));
    const path = state.settings.patches[k] ?? '';
    st.patch.textContent = path ? patchTitle(path) : tr('Browse');
    st.patch.classList.toggle('on', path !== '');
    st.patch.title = patchKeyTitle(tr(st.title), path);
  });
}

/** The panel box of the lower area; built once, kept across rebuilds. */
export function clsCard() {
  if (state.element) return state.element;
  const g = makeGroup(tr('Classical Music'), 'card cls-card');
  addFoldButton(g, 'cls', false);
  g.body.append(...transportRow(), styleRow(), ...tempoSeedRow(), ...nowAndLevels(), scoreBox(), mixer());
  state.element = g.element;
  g.element.classList.toggle('dimmed', !state.settings.on);
  paintMixer();
  sendNow(true);
  call('cls_play', { play: state.playing }).catch(() => {});
  requestScore(state.settings.seed, state.settings.style, state.settings.ensemble, 0);
  drawScore();
  return state.element;
}

/** The `cls` object of a meters reply. */
export function onClsStatus(st) {
  if (!st || !state.element) return;
  const wasPlaying = !!state.status?.playing;
  state.status = st;
  state.clock.update(Number(st.tick) || 0, performance.now());
  state.soundReady = state.settings.soundSet === '' || st.ready === 1;
  if (state.waiting && !state.playing && st.ready === 1) setPlaying(true);
  const loading = state.controls.loading;
  if (loading) {
    if (st.loadTotal > 0) {
      loading.started ??= performance.now();
      loading.textContent = tr('Loading the orchestra… {d}/{n} ({s} s)', { d: st.loadDone, n: st.loadTotal, s: ((performance.now() - loading.started) / 1000).toFixed(1) });
      loading.style.display = '';
    } else { loading.style.display = 'none'; loading.started = undefined; }
  }
  if (st.playing && state.settings.autoMinutes > 0 && st.seed !== state.settings.seed) {
    state.settings.seed = st.seed;
    if (state.controls.seed) state.controls.seed.value = String(st.seed);
    save();
    sendNow();
  }
  requestScore(st.seed, st.style, st.ensemble, st.movement);
  paintNow(st);
  (st.levels ?? []).forEach((v, k) => state.controls.strips?.[k]?.meter.setLevel(v));
  if (st.playing && !wasPlaying) animate();
  else if (!st.playing) drawScore();
}

export { CLS_DEFAULTS };
