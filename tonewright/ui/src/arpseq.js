// The arpeggiator and step-sequencer cards, the sequence browser and the
// save dialog. Single values go by flat name; edits of many steps at once
// send the whole document with the edited sequence through `set_all`.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { getMirror, setPatchMirror, sendParam, sendTextParam, showStatus, schedulePatchSave } from './shared.js';
import { el, capturePointer, button, makeKnob, makeGroup, makeSectionKey, addFoldButton, openDialog, makeLedButton } from './widgets.js';
import { clone } from './prepare.js';

export const DIVISIONS = ['1/1', '1/2', '1/2T', '1/4D', '1/4', '1/4T', '1/8D', '1/8', '1/8T', '1/16D', '1/16', '1/16T', '1/32D', '1/32', '1/32T',
  '1/64', '2/1', '4/1'];
const ARP_MODES = () => [['up', tr('Up')], ['down', tr('Down')], ['updn', tr('Up/Dn')], ['upanddn', tr('Up&Dn')], ['order', tr('Order')], ['randonce', tr('RandOnce')],
  ['random', tr('Random')], ['chord', tr('Chord')], ['phrase', tr('Phrase')]];
const ARP_OCT_MODES = () => [['up', tr('Up')], ['dn', tr('Dn')], ['updn', tr('UpDn')], ['alt', tr('Alt')], ['alt2', tr('Alt2')], ['random', tr('Random')]];
const DIRECTIONS = () => [['forward', tr('Forward')], ['backward', tr('Backward')], ['pingpong', tr('Ping-Pong')], ['random', tr('Random')]];

export const LANES = [
  { name: () => tr('Note'), word: 'Note', min: -24, max: 24, centred: true, shown: (s) => s.note, sent: (v) => v, label: (v) => (v > 0 ? '+' : '') + v },
  { name: () => tr('Velocity'), word: 'Velocity', min: 1, max: 127, shown: (s) => Math.round(s.velocity * 127), sent: (v) => v / 127, label: (v) => String(v) },
  { name: () => tr('Gate'), word: 'Gate', min: 5, max: 150, shown: (s) => s.gate, sent: (v) => v, label: (v) => v + '%' },
  { name: () => tr('Chance'), word: 'Chance', min: 0, max: 100, shown: (s) => s.chance, sent: (v) => v, label: (v) => v + '%' },
  { name: () => tr('Ratchet'), word: 'Ratchet', min: 1, max: 4, shown: (s) => s.ratchet, sent: (v) => v, label: (v) => v + '×' },
  { name: () => tr('Nudge'), word: 'Nudge', min: 0, max: 50, shown: (s) => s.nudge ?? 0, sent: (v) => v, label: (v) => v + '%' },
  { name: () => tr('Mod'), word: 'Mod', min: -100, max: 100, centred: true, shown: (s) => Math.round(s.modValue * 100), sent: (v) => v / 100, label: (v) => String(v) },
];
const FIELD_OF = { Note: 'note', Gate: 'gate', Chance: 'chance', Ratchet: 'ratchet', Nudge: 'nudge' };
export const stepName = (track, step, word) => `seqStep${track + 1}_${step + 1}${word}`;
export const defaultStep = () => ({ on: false, note: 0, velocity: 0.8, gate: 60, chance: 100, ratchet: 1, nudge: 0, modValue: 0 });

/** The sequence as the card shows it: eight tracks of 64 steps, absent fields filled. */
export function completeSequence(seq) {
  const s = seq && typeof seq === 'object' ? seq : { enabled: false, tracks: [] };
  s.division ??= 10; s.swing ??= 50; s.direction ??= 'forward';
  s.tracks = Array.isArray(s.tracks) ? s.tracks : [];
  while (s.tracks.length < 8) s.tracks.push({ on: false, length: 16, steps: [] });
  for (const t of s.tracks) {
    t.steps = Array.isArray(t.steps) ? t.steps : [];
    while (t.steps.length < 64) t.steps.push(defaultStep());
    for (const st of t.steps) { st.nudge ??= 0; st.modValue ??= 0; }
  }
  return s;
}

export function randomizeTrack(track, r = Math.random) {
  const notes = [0, 3, 5, 7, 10, 12];
  for (let i = 0; i < track.length; i++) {
    const st = track.steps[i];
    st.on = r() < (i % 4 === 0 ? 0.85 : 0.45);
    st.note = notes[Math.floor(r() * notes.length)];
    st.velocity = 0.55 + r() * 0.45;
  }
  track.on = true;
}
export function shiftTrack(track, dir) {
  const n = track.length;
  if (n < 2) return;
  const part = track.steps.slice(0, n);
  const moved = dir > 0 ? [part[n - 1], ...part.slice(0, n - 1)] : [...part.slice(1), part[0]];
  track.steps.splice(0, n, ...moved);
}
export const pageCount = (length) => Math.max(1, Math.ceil(length / 16));

async function sendSeq(seq, send = call) {
  const doc = { ...getMirror(), seq };
  const answer = await send('set_all', { params: doc });
  setPatchMirror(answer);
  schedulePatchSave();
  return answer;
}

function selectCtl(param, label, options, value, onPick) {
  const wrap = el('label', 'ctl select-ctl');
  wrap.dataset.learn = param;
  wrap.append(el('span', 'ctl-label', label));
  const s = el('select');
  options.forEach(([v, t]) => { const o = el('option', '', t); o.value = String(v); s.append(o); });
  s.value = String(value);
  s.addEventListener('change', () => onPick(s.value));
  wrap.append(s);
  return wrap;
}
function clockKey(param, on, what) {
  const k = makeSectionKey({ param, on, label: tr('MIDI'),
    title: tr('{what}: count in the MIDI clock’s tempo. Off: the instrument’s own tempo (the ARP’s Tempo knob).', { what }),
    onChange: (v) => sendParam(param, v ? 1 : 0) });
  const w = el('div', 'clock-key');
  w.append(el('span', 'ctl-label', tr('Clock')), k.element);
  return w;
}
const group = (title, ...kids) => { const g = el('div', 'card-group'); g.append(el('div', 'card-group-title', title), ...kids); return g; };
const knob = (param, label, min, max, value, extra = {}) => makeKnob({ param, label, range: { min, max, step: extra.step }, value, size: 'sm', format: extra.format });

export function arpCard(doc) {
  const g = makeGroup(tr('Arpeggiator'), 'card arp-card');
  addFoldButton(g, 'arp', false);
  const a = doc.arp ?? {};
  const on = makeSectionKey({ param: 'arpOn', on: !!a.enabled, label: tr('On'), title: tr('Arpeggiator on/off'), onChange: (v) => sendTextParam('arpOn', v ? 'on' : 'off') });
  const latch = makeSectionKey({ param: 'arpLatch', on: !!a.latch, label: tr('Latch'), title: tr('Latch: the arp keeps running after the keys are lifted'),
    onChange: (v) => sendTextParam('arpLatch', v ? 'on' : 'off') });
  g.body.append(
    group(tr('Transport'), on.element, latch.element),
    group(tr('Motion'), selectCtl('arpMode', tr('Mode'), ARP_MODES(), a.mode, (v) => sendTextParam('arpMode', v)),
      selectCtl('arpOctaveMode', tr('Oct Mode'), ARP_OCT_MODES(), a.octaveMode, (v) => sendTextParam('arpOctaveMode', v)),
      knob('arpOctaveRange', tr('Octaves'), 1, 6, a.octaveRange, { step: 1 }).element, knob('arpLength', tr('Length'), 0, 32, a.length, { step: 1 }).element,
      knob('arpRatchet', tr('Ratchet'), 0, 127, a.ratchet).element, knob('arpChance', tr('Chance'), 0, 100, a.chance, { format: (v) => Math.round(v) + ' %' }).element),
    group(tr('Timing'), knob('arpTempo', tr('Tempo'), 30, 240, a.tempo, { format: (v) => v.toFixed(1) + ' BPM' }).element,
      clockKey('arpMidiTempo', !!a.midiTempo, tr('Arpeggiator')),
      selectCtl('arpDivision', tr('Division'), DIVISIONS.map((d, i) => [i, d]), a.division, (v) => sendParam('arpDivision', Number(v))),
      knob('arpGate', tr('Gate'), 5, 150, a.gate, { format: (v) => Math.round(v) + ' %' }).element,
      knob('arpSwing', tr('Swing'), 25, 75, a.swing, { format: (v) => Math.round(v) + ' %' }).element));
  return g.element;
}

/** The sequencer card; `state` survives rebuilds of the panel. */
export function seqCard(doc, state) {
  const g = makeGroup(tr('Sequencer'), 'card seq-card');
  addFoldButton(g, 'seq', false);
  const seq = completeSequence(clone(doc.seq));
  const mirror = getMirror();
  if (mirror) mirror.seq = completeSequence(mirror.seq);
  const cur = () => getMirror()?.seq ?? seq;
  const track = () => cur().tracks[state.track];
  const on = makeSectionKey({ param: 'seqOn', on: !!seq.enabled, label: tr('On'), title: tr('Sequencer on/off'), onChange: (v) => sendParam('seqOn', v ? 1 : 0) });
  const play = button(state.running ? '■' : '▶', 'play-key', state.running ? tr('Stop the sequence') : tr('Play the sequence without holding a key'));
  play.addEventListener('click', () => {
    state.running = !state.running;
    if (state.running && !cur().enabled) { cur().enabled = true; on.set(true); sendParam('seqOn', 1); }
    play.textContent = state.running ? '■' : '▶';
    play.title = state.running ? tr('Stop the sequence') : tr('Play the sequence without holding a key');
    call('seq_transport', { play: state.running }).catch((e) => showStatus(String(e)));
  });
  const latch = makeSectionKey({ param: 'seqLatch', on: !!seq.latch, label: tr('Latch'), title: tr('Latch: keep the sequence running after the keys are lifted'),
    onChange: (v) => sendParam('seqLatch', v ? 1 : 0) });
  const name = el('span', 'seq-name', seq.name || tr('Untitled sequence'));
  const tag = el('span', 'seq-tag', seq.origin === 'factory' ? tr('Factory Seq') : seq.origin === 'user' ? tr('User Seq') : '');
  const browse = button(tr('Browse'), 'small-button', tr('Open the sequence browser: 500 factory sequences by genre, and yours'));
  browse.addEventListener('click', () => openSequenceBrowser(state));
  const save = button(tr('Save'), 'small-button', tr('Save this sequence as a User Seq, with a genre and a name'));
  save.addEventListener('click', async () => {
    const s = cur();
    const got = await saveSequenceDialog(tr('Save sequence'), s.origin === 'user' ? s.name : '', '');
    if (!got) return;
    try {
      const entry = await call('save_sequence', { name: got.name, genre: got.genre, seq: s });
      const next = { ...clone(s), name: entry.name, origin: 'user' };
      await sendSeq(next);
      showStatus(tr('Saved sequence {name} in {genre}', { name: entry.name, genre: entry.genre ?? got.genre }));
      state.rebuild?.();
    } catch (e) { showStatus(String(e)); }
  });
  // Tracks
  const trackKeys = el('div', 'seq-tracks');
  for (let i = 0; i < 8; i++) {
    const sel = button(String(i + 1), 'track-key' + (i === state.track ? ' selected' : ''), tr('Edit track {n}', { n: i + 1 }));
    sel.addEventListener('click', () => {
      state.track = i;
      if (state.page >= pageCount(track().length)) state.page = pageCount(track().length) - 1;
      drawAll();
    });
    const arm = button('', 'arm-key' + (cur().tracks[i].on ? ' on' : ''), tr('Track {n} on/off', { n: i + 1 }));
    arm.addEventListener('click', () => {
      const t = cur().tracks[i];
      t.on = !t.on;
      arm.classList.toggle('on', t.on);
      sendParam(`seqTrack${i + 1}On`, t.on ? 1 : 0);
    });
    const pair = el('div', 'track-pair');
    pair.append(sel, arm);
    trackKeys.append(pair);
  }
  const pageKeys = el('div', 'seq-pages');
  const pads = el('div', 'seq-pads');
  const laneKeys = el('div', 'seq-lane-keys');
  const bars = el('div', 'seq-bars');
  const drawPages = () => {
    pageKeys.replaceChildren();
    const count = pageCount(track().length);
    for (let p = 0; p < 4; p++) {
      const b = button(`${p * 16 + 1}–${p * 16 + 16}`, 'page-key' + (p === state.page ? ' selected' : ''), tr('Show steps {a} to {b}', { a: p * 16 + 1, b: p * 16 + 16 }));
      b.hidden = p >= count;
      const playing = state.positions[state.track];
      if (playing !== 255 && Math.floor(playing / 16) === p) b.classList.add('playing');
      b.addEventListener('click', () => { state.page = p; drawAll(); });
      pageKeys.append(b);
    }
  };
  const drawPads = () => {
    pads.replaceChildren();
    const t = track();
    for (let i = 0; i < 16; i++) {
      const idx = state.page * 16 + i;
      const s = t.steps[idx];
      const pad = button('', 'pad' + (i % 4 === 0 ? ' beat' : ''));
      pad.dataset.step = String(idx + 1);
      pad.append(el('span', 'pad-num', String(idx + 1)));
      const within = idx < t.length;
      if (!within) pad.classList.add('beyond');
      if (within && s.on) {
        pad.classList.add('on');
        pad.append(el('span', 'pad-note', LANES[0].label(s.note)));
        const bar = el('span', 'pad-vel');
        bar.style.width = `${s.velocity * 100}%`;
        pad.append(bar);
        let marks = '';
        if (s.ratchet > 1) marks += '•'.repeat(s.ratchet);
        if (s.chance < 100) marks += `${s.chance}%`;
        if ((s.nudge ?? 0) > 0) marks += '›';
        if (marks) pad.append(el('span', 'pad-marks', marks));
      }
      if (state.positions[state.track] === idx) pad.classList.add('playing');
      pad.addEventListener('click', () => {
        if (!within) return;
        s.on = !s.on;
        sendParam(stepName(state.track, idx, 'On'), s.on ? 1 : 0);
        drawPads();
      });
      pads.append(pad);
    }
  };
  const drawLanes = () => {
    laneKeys.replaceChildren();
    LANES.forEach((l, i) => {
      const b = button(l.name(), 'lane-key' + (i === state.lane ? ' selected' : ''));
      b.addEventListener('click', () => { state.lane = i; drawLanes(); });
      laneKeys.append(b);
    });
    bars.replaceChildren();
    const lane = LANES[state.lane], t = track();
    for (let i = 0; i < 16; i++) {
      const idx = state.page * 16 + i;
      const v = lane.shown(t.steps[idx]);
      const b = el('div', 'lane-bar' + (lane.centred ? ' centred' : '') + (idx < t.length ? '' : ' beyond'));
      const f = el('div', 'lane-fill');
      const frac = (v - lane.min) / (lane.max - lane.min);
      if (lane.centred) {
        const mid = -lane.min / (lane.max - lane.min);
        f.style.bottom = `${Math.min(frac, mid) * 100}%`;
        f.style.height = `${Math.abs(frac - mid) * 100}%`;
      } else f.style.height = `${frac * 100}%`;
      b.title = lane.label(v);
      b.append(f);
      bars.append(b);
    }
  };
  let laneDrag = false;
  const laneAt = (e) => {
    const kids = [...bars.children];
    const hit = kids.find((k) => { const r = k.getBoundingClientRect(); return e.clientX >= r.left && e.clientX < r.right; });
    if (!hit) return;
    const i = kids.indexOf(hit), idx = state.page * 16 + i, t = track();
    if (idx >= t.length) return;
    const r = hit.getBoundingClientRect();
    const lane = LANES[state.lane];
    const frac = Math.min(1, Math.max(0, 1 - (e.clientY - r.top) / r.height));
    const v = Math.round(lane.min + frac * (lane.max - lane.min));
    const s = t.steps[idx];
    if (lane.shown(s) === v) return;
    if (lane.word === 'Velocity') s.velocity = v / 127;
    else if (lane.word === 'Mod') s.modValue = v / 100;
    else s[FIELD_OF[lane.word]] = v;
    sendParam(stepName(state.track, idx, lane.word), lane.sent(v));
    drawLanes();
    drawPads();
  };
  bars.addEventListener('pointerdown', (e) => { laneDrag = true; capturePointer(bars, e); laneAt(e); });
  bars.addEventListener('pointermove', (e) => { if (laneDrag) laneAt(e); });
  bars.addEventListener('pointerup', () => { laneDrag = false; });
  // Edit tools
  const lengthKnob = () => makeKnob({ param: `seqTrack${state.track + 1}Length`, label: tr('Steps'), range: { min: 1, max: 64, step: 1 }, value: track().length, size: 'sm',
    hint: tr('How many steps this track plays before it loops. Tracks of different lengths drift against each other.'),
    onChange: (v) => { track().length = v; drawPages(); drawPads(); drawLanes(); } });
  const lengthHolder = el('div');
  const tool = (text, title, fn) => {
    const b = button(text, 'small-button', title);
    b.addEventListener('click', async () => {
      const s = clone(cur());
      if (fn(s.tracks[state.track]) === false) return;
      try { await sendSeq(s); drawAll(); } catch (e) { showStatus(String(e)); }
    });
    return b;
  };
  const tools = el('div', 'seq-tools');
  tools.append(
    tool(tr('Clear'), tr('Switch every step of this track off and reset its lanes'), (t) => { t.steps = Array.from({ length: 64 }, defaultStep); }),
    tool(tr('Random'), tr('A new pattern for this track: rhythm, notes from a minor pentatonic, velocities'), (t) => randomizeTrack(t)),
    tool('◀', tr('Shift the pattern one step earlier'), (t) => shiftTrack(t, -1)),
    tool('▶', tr('Shift the pattern one step later'), (t) => shiftTrack(t, 1)),
  );
  const copy = button(tr('Copy'), 'small-button', tr('Copy this track'));
  copy.addEventListener('click', () => { state.copied = clone(track()); });
  tools.append(copy, tool(tr('Paste'), tr('Paste the copied track here'), (t) => {
    if (!state.copied) return false;
    Object.assign(t, clone(state.copied));
    return true;
  }));
  const drawAll = () => {
    trackKeys.querySelectorAll('.track-key').forEach((b, i) => b.classList.toggle('selected', i === state.track));
    lengthHolder.replaceChildren(lengthKnob().element);
    drawPages(); drawPads(); drawLanes();
  };
  g.body.append(
    group(tr('Transport'), on.element, play, latch.element),
    group(tr('Name'), name, tag, browse, save),
    group(tr('Clock'), selectCtl('seqDivision', tr('Division'), DIVISIONS.map((d, i) => [i, d]), seq.division, (v) => sendParam('seqDivision', Number(v))),
      selectCtl('seqDirection', tr('Direction'), DIRECTIONS(), seq.direction, (v) => sendTextParam('seqDirection', v)),
      clockKey('seqMidiTempo', !!seq.midiTempo, tr('Sequencer'))),
    group(tr('Tracks'), trackKeys),
    group(tr('Steps'), pageKeys, pads),
    group(tr('Lane'), laneKeys, bars),
    group(tr('Edit'), lengthHolder, makeKnob({ param: 'seqSwing', label: tr('Swing'), range: { min: 25, max: 75 }, value: seq.swing, size: 'sm',
      hint: tr('Delays every second step: 50 is straight, higher swings.') }).element, tools));
  drawAll();
  state.onPositions = (positions) => {
    const before = state.positions.join();
    state.positions = positions;
    if (before === positions.join()) return;
    const p = positions[state.track];
    if (p !== 255 && p < track().length && Math.floor(p / 16) !== state.page) state.page = Math.floor(p / 16);
    drawPages(); drawPads();
  };
  return g.element;
}

export function newSeqState() {
  return { track: 0, page: 0, lane: 1, running: false, copied: null, positions: Array(8).fill(255), onPositions: null, rebuild: null };
}

// ---- sequence browser and save dialog ------------------------------------------------------

export async function saveSequenceDialog(title, name, genre) {
  let genres = [];
  try { genres = await call('sequence_genres', {}); } catch { /* the list as far as it was read */ }
  try {
    const list = await call('list_sequences', {});
    for (const e of list) if (e.genre && !genres.includes(e.genre)) genres.push(e.genre);
  } catch { /* as far as read */ }
  return new Promise((resolve) => {
    let result = null;
    const d = openDialog(title, () => resolve(result));
    const nameIn = el('input'); nameIn.placeholder = tr('Sequence name'); nameIn.value = name;
    const genreSel = el('select');
    for (const g of genres) { const o = el('option', '', g); o.value = g; genreSel.append(o); }
    const fresh = el('option', '', tr('New genre…')); fresh.value = '\u0000new'; genreSel.append(fresh);
    const newGenre = el('input'); newGenre.placeholder = tr('Genre name'); newGenre.hidden = true;
    if (genre && genres.includes(genre)) genreSel.value = genre;
    else if (genre) { genreSel.value = '\u0000new'; newGenre.hidden = false; newGenre.value = genre; }
    genreSel.addEventListener('change', () => { newGenre.hidden = genreSel.value !== '\u0000new'; });
    const problem = el('div', 'dialog-problem');
    const f1 = el('label', 'dialog-field'); f1.append(el('span', '', tr('Name')), nameIn);
    const f2 = el('label', 'dialog-field'); f2.append(el('span', '', tr('Genre')), genreSel, newGenre);
    const rowB = el('div', 'dialog-buttons');
    const cancel = makeLedButton(tr('Cancel'), 'red'), ok = makeLedButton(tr('Save'), 'cyan', 'primary');
    rowB.append(cancel, ok);
    d.body.append(f1, f2, problem, rowB);
    const submit = () => {
      const n = nameIn.value.trim();
      const g = (genreSel.value === '\u0000new' ? newGenre.value : genreSel.value).trim();
      if (!n || !g) { problem.textContent = tr('A sequence needs a name and a genre'); return; }
      result = { name: n, genre: g };
      d.close();
    };
    ok.addEventListener('click', submit);
    cancel.addEventListener('click', () => d.close());
    nameIn.addEventListener('keydown', (e) => { if (e.key === 'Enter') submit(); });
    nameIn.focus();
  });
}

export async function openSequenceBrowser(state) {
  const before = clone(getMirror()?.seq);
  let list = [];
  let filter = 'all', family = 'All', search = '', marked = null, kept = false, preview = false;
  const d = openDialog(tr('Sequences'), () => {
    if (preview) call('note_off', { note: 48 }).catch(() => {});
    if (!kept) sendSeq(before).then(() => { state.rebuild?.(); showStatus(tr('Cancelled')); }, (e) => showStatus(String(e)));
  });
  const filters = el('div', 'seq-filters'), families = el('div', 'seq-families'), rows = el('div', 'seq-rows');
  const searchIn = el('input'); searchIn.placeholder = tr('Search');
  searchIn.addEventListener('input', () => { search = searchIn.value.toLowerCase(); draw(); });
  const load = async () => { try { list = await call('list_sequences', {}); } catch (e) { showStatus(String(e)); list = []; } draw(); };
  const audition = async (entry, keep) => {
    try {
      const s = await call('get_sequence', { id: entry.id });
      s.enabled = true;
      await sendSeq(s);
      marked = entry.id;
      showStatus(tr('Sequence: {name} (auditioning)', { name: entry.name }));
      if (keep) { kept = true; d.close(); showStatus(tr('Sequence: {name}', { name: entry.name })); state.rebuild?.(); }
      draw();
    } catch (e) { showStatus(String(e)); }
  };
  const draw = () => {
    filters.replaceChildren();
    for (const [k, label] of [['all', tr('All')], ['factory', tr('Factory Seq')], ['user', tr('User Seq')]]) {
      const b = button(label, 'filter-key' + (filter === k ? ' selected' : ''));
      b.addEventListener('click', () => { filter = k; family = 'All'; draw(); });
      filters.append(b);
    }
    const byOrigin = list.filter((e) => filter === 'all' || e.origin === filter);
    const counts = new Map();
    for (const e of byOrigin) counts.set(e.genre, (counts.get(e.genre) ?? 0) + 1);
    families.replaceChildren();
    for (const [g, n] of [['All', byOrigin.length], ...counts]) {
      const b = button(g === 'All' ? tr('All') : `${g} (${n})`, 'family-key' + (family === g ? ' selected' : ''));
      b.addEventListener('click', () => { family = g; draw(); });
      families.append(b);
    }
    const shown = byOrigin.filter((e) => (family === 'All' || e.genre === family)
      && (!search || String(e.name).toLowerCase().includes(search) || String(e.genre).toLowerCase().includes(search)));
    rows.replaceChildren();
    if (!shown.length) rows.append(el('div', 'empty', filter === 'user' ? tr('No user sequences yet: save one from the Sequencer.') : tr('Nothing matches')));
    for (const e of shown) {
      const r = el('div', 'seq-row' + (marked === e.id ? ' marked' : ''));
      const n = el('span', 'seq-row-name', e.name);
      n.title = tr('Listen to {name}', { name: e.name });
      r.append(n, el('span', 'seq-row-genre', e.genre), el('span', 'seq-tag', e.origin === 'factory' ? tr('Factory Seq') : tr('User Seq')));
      r.addEventListener('click', () => audition(e, false));
      r.addEventListener('dblclick', () => audition(e, true));
      if (e.origin === 'user') {
        const ren = button('✎', 'row-key', tr('Rename or move {name}', { name: e.name }));
        ren.addEventListener('click', async (ev) => {
          ev.stopPropagation();
          const got = await saveSequenceDialog(tr('Rename sequence'), e.name, e.genre);
          if (!got) return;
          try {
            const entry = await call('rename_sequence', { id: e.id, name: got.name, genre: got.genre });
            if (marked === e.id) marked = entry.id;
            await load();
            showStatus(tr('Renamed to {name}', { name: entry.name }));
          } catch (err) { showStatus(String(err)); }
        });
        const rm = button('×', 'row-key', tr('Remove {name}', { name: e.name }));
        rm.addEventListener('click', async (ev) => {
          ev.stopPropagation();
          const { askDelete } = await import('./widgets.js');
          if (!(await askDelete(tr('Remove sequence'), tr('Remove "{name}"? This cannot be undone.', { name: e.name }), tr('Remove')))) return;
          try { await call('delete_sequence', { id: e.id }); await load(); showStatus(tr('Removed {name}', { name: e.name })); } catch (err) { showStatus(String(err)); }
        });
        r.append(ren, rm);
      }
      rows.append(r);
    }
  };
  const prev = button(tr('Preview'), 'small-button', tr('Hold a note so the sequence plays while you browse'));
  prev.addEventListener('click', () => {
    preview = !preview;
    prev.classList.toggle('on', preview);
    if (preview) call('note_on', { note: 48, velocity: 0.9 }).catch((e) => showStatus(String(e)));
    else call('note_off', { note: 48 }).catch(() => {});
  });
  const keep = button(tr('Keep'), 'small-button primary');
  keep.addEventListener('click', () => {
    if (preview) { call('note_off', { note: 48 }).catch(() => {}); preview = false; }
    kept = true;
    d.dismiss();
    const m = list.find((e) => e.id === marked);
    if (m) showStatus(tr('Sequence: {name}', { name: m.name }));
    state.rebuild?.();
  });
  const cancel = button(tr('Cancel'), 'small-button');
  cancel.addEventListener('click', () => d.close());
  const bottom = el('div', 'dialog-buttons');
  bottom.append(prev, cancel, keep);
  d.body.append(filters, searchIn, families, rows, bottom);
  await load();
}
