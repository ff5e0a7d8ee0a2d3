// MIDI learn as the desktop application offers it: the learn bar, teaching
// by click, the MIDI box and the controller-map browser. Inside a host the
// back end reports learning off and refuses learning and map commands with
// its fixed sentence, which then shows in the status line.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { showStatus, learnRanges } from './shared.js';
import { el, button, openDialog, makeLedButton, askText, askDelete } from './widgets.js';
import { readSetting, writeSetting } from './settings.js';

export const idleLearnState = () => ({ on: false, armed: null, capture: null, active: null, path: null, owned: true, dirty: false, mappings: [] });
const st = { learn: idleLearnState(), targets: [], send: call, bar: null };
export const midiPanelState = () => st;
export function configureMidiPanel(o) { Object.assign(st, o); }

export const describeController = (m) => `${m.kind === 'note' ? 'Note ' : 'CC '}${m.number}${m.channel === null || m.channel === undefined ? '' : ` · ch ${m.channel + 1}`}`;
const targetLabel = (id) => st.targets.find((t) => t.id === id)?.label ?? id;

async function ask(cmd, args = {}) {
  try {
    const answer = await st.send(cmd, args);
    if (answer && typeof answer === 'object' && !Array.isArray(answer) && 'on' in answer) { st.learn = answer; repaint(); }
    return answer;
  } catch (e) {
    showStatus(String(e));
    return undefined;
  }
}

export function repaint(d = globalThis.document) {
  const L = st.learn;
  d.body.classList.toggle('midi-learn', !!L.on);
  d.body.classList.toggle('midi-learning', !!L.on);
  const armedId = L.capture?.target ?? L.armed?.target ?? null;
  const mapped = new Set((L.mappings ?? []).map((m) => m.target));
  for (const e of d.querySelectorAll('[data-learn]')) {
    const id = e.dataset.learn;
    e.classList.toggle('learn-open', !!L.on && !!id);
    e.classList.toggle('learn-armed', !!L.on && id === armedId);
    e.classList.toggle('learn-mapped', !!L.on && mapped.has(id));
  }
  paintBar(d);
}

function paintBar(d) {
  const L = st.learn;
  if (!st.bar) return;
  st.bar.hidden = !L.on;
  if (!L.on) return;
  const text = st.bar.querySelector('.learn-text');
  if (L.capture) text.textContent = tr('{name}: {control} captured — move it all the way down and up, then Save', { name: targetLabel(L.capture.target), control: describeController(L.capture) });
  else if (L.armed) text.textContent = tr('{name} is armed — move the knob or button on your controller', { name: targetLabel(L.armed.target) });
  else text.textContent = tr('Click a control to teach it, or pick one in the MIDI box');
  st.bar.querySelector('.learn-map').textContent = L.active ? tr('Map: {name}{dirty}', { name: L.active, dirty: L.dirty ? ' •' : '' }) : tr('No controller map');
  st.bar.querySelector('.learn-save').disabled = !L.capture;
}

export function makeLearnBar(d = globalThis.document) {
  const bar = el('div', 'learn-bar');
  bar.hidden = true;
  const save = button(tr('Save'), 'learn-save', tr('Save this assignment to the map'));
  save.addEventListener('click', () => commitCapture());
  const cancel = button(tr('Cancel'), 'learn-cancel');
  cancel.addEventListener('click', () => ask('midi_learn_cancel'));
  const done = button(tr('Done'), 'learn-done', tr('Leave MIDI Learn'));
  done.addEventListener('click', () => ask('midi_learn_set', { on: false }));
  bar.append(el('span', 'learn-lamp'), el('span', 'learn-text'), el('span', 'learn-map'), save, cancel, done);
  st.bar = bar;
  return bar;
}

/** The range a capture is saved with: its sweep when it covers 8 steps or more, else the full 0..127. */
export function captureRange(capture) {
  const min = Number(capture?.min), max = Number(capture?.max);
  return max - min >= 8 ? { ccMin: min, ccMax: max } : { ccMin: 0, ccMax: 127 };
}
export async function commitCapture() {
  const c = st.learn.capture;
  if (!c) return;
  const reg = learnRanges.get(c.target);
  const target = st.targets.find((t) => t.id === c.target);
  const lo = reg?.lo ?? target?.lo ?? 0, hi = reg?.hi ?? target?.hi ?? 1;
  const sw = reg ? !!reg.switch : target ? target.kind !== 'num' : false;
  const answer = await ask('midi_learn_commit', { ...captureRange(c), mode: 'abs', lo, hi, switch: sw });
  if (answer) showStatus(tr('{name} saved', { name: targetLabel(c.target) }));
}

const SKIP = 'input, select, textarea, option, .value-edit';
export function installMidiLearn(d = globalThis.document) {
  const guard = (e) => {
    if (!st.learn.on) return;
    const t = e.target.closest?.('[data-learn]');
    if (!t || !t.dataset.learn || e.target.closest(SKIP)) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.type === 'pointerdown' && e.button === 0) {
      const target = st.targets.find((x) => x.id === t.dataset.learn);
      ask('midi_learn_arm', { target: t.dataset.learn, kind: target && target.kind !== 'num' ? 'any' : 'cc' });
    }
  };
  for (const type of ['pointerdown', 'pointerup', 'wheel', 'click']) d.addEventListener(type, guard, { capture: true, passive: false });
}

export async function startMidiPanel(listen) {
  try { st.targets = await st.send('midi_targets', {}); } catch { st.targets = []; }
  try { const s = await st.send('midi_learn_status', {}); if (s && typeof s === 'object') st.learn = s; } catch { /* keep idle */ }
  listen?.('midi-learn', (p) => { st.learn = { ...st.learn, capture: p }; repaint(); });
  listen?.('midi-map', (p) => { if (p && typeof p === 'object') st.learn = p; repaint(); });
  repaint();
}

// ---- the MIDI box --------------------------------------------------------------------

export async function openMidiBox() {
  await ask('midi_learn_status');
  const d = openDialog(tr('MIDI'));
  const draw = () => {
    const L = st.learn;
    d.body.replaceChildren();
    d.body.append(el('div', 'midi-map-name', L.active ?? tr('No controller map')),
      el('div', 'midi-count', tr('{n} controls assigned', { n: (L.mappings ?? []).length })),
      el('p', 'midi-note', !L.active ? tr('Plug a keyboard in and it will be recognised, or choose one in the browser.')
        : L.owned ? tr('This is your own map: learning writes straight into it.')
          : tr('This is a factory map. Learning copies it into Users first, so the original stays intact.')));
    const sw = button(tr('MIDI Learn'), 'midi-learn-switch' + (L.on ? ' on' : ''), tr('Dim the panel, click a control, then move the knob on your controller'));
    sw.addEventListener('click', async () => { await ask('midi_learn_set', { on: !st.learn.on }); draw(); });
    d.body.append(sw, el('p', 'midi-help', tr('While learning, click a control on the panel, then move a knob, fader or pad on your controller.')));
    d.body.append(el('h4', '', tr('Assigned controls')));
    const maps = L.mappings ?? [];
    if (!maps.length) d.body.append(el('div', 'empty', tr('Nothing assigned yet.')));
    const groups = new Map();
    for (const m of maps) { if (!groups.has(m.group)) groups.set(m.group, []); groups.get(m.group).push(m); }
    for (const [gname, ms] of groups) {
      d.body.append(el('div', 'midi-group', gname));
      for (const m of ms) {
        const r = el('div', 'midi-row');
        const range = button(String(m.mode).startsWith('rel') ? m.mode : `${m.ccMin}…${m.ccMax}`, 'small-button');
        range.addEventListener('click', () => openEditDialog(m).then(draw));
        const x = button('×', 'row-key');
        x.addEventListener('click', async () => { await ask('midi_learn_remove', { target: m.target }); draw(); });
        r.append(el('span', '', m.label), el('span', '', describeController(m)), range, x);
        d.body.append(r);
      }
    }
    const rowB = el('div', 'dialog-buttons');
    const browse = button(tr('Controller maps…'), 'small-button');
    browse.addEventListener('click', () => openMapBrowser());
    const saveAs = button(tr('Save as…'), 'small-button');
    saveAs.addEventListener('click', async () => {
      const name = await askText(tr('Save as…'), tr('Name'), st.learn.active ?? tr('My controller'), tr('Save'));
      if (!name) return;
      if (await ask('save_midi_map', { name })) showStatus(tr('{name} saved in Users', { name }));
    });
    const rebuild = button(tr('Rebuild factory'), 'small-button');
    rebuild.addEventListener('click', async () => {
      try { const n = await st.send('rebuild_factory_maps', {}); showStatus(tr('{n} controller maps ready', { n })); } catch (e) { showStatus(String(e)); }
    });
    rowB.append(browse, saveAs, rebuild);
    d.body.append(rowB);
  };
  draw();
  return d;
}

function openEditDialog(m) {
  return new Promise((resolve) => {
    const d = openDialog(tr('Edit {name}', { name: m.label }), resolve);
    const lo = el('input'); lo.type = 'number'; lo.value = String(m.ccMin);
    const hi = el('input'); hi.type = 'number'; hi.value = String(m.ccMax);
    const mode = el('select');
    for (const [v, t] of [['abs', tr('Absolute (knob or fader)')], ['rel2', tr("Relative, two's complement (endless encoder)")], ['rel1', tr('Relative, sign bit (endless encoder)')]]) {
      const o = el('option', '', t); o.value = v; mode.append(o);
    }
    mode.value = m.mode;
    const apply = makeLedButton(tr('Apply'), 'cyan', 'primary');
    const c = (v) => Math.min(127, Math.max(0, Math.round(Number(v) || 0)));
    apply.addEventListener('click', async () => {
      await ask('midi_learn_retravel', { target: m.target, ccMin: c(lo.value), ccMax: c(hi.value), mode: mode.value });
      d.close();
    });
    d.body.append(lo, hi, mode, apply);
  });
}

export function filterMaps(maps, { search = '', folder = '', favourites = [] } = {}) {
  const q = search.toLowerCase();
  return maps.filter((m) => (!q || [m.name, m.brand, m.note].some((x) => String(x ?? '').toLowerCase().includes(q)))
    && (folder === '' || (folder === 'favourites' ? favourites.includes(m.path) : folder === 'users' ? m.owned : m.folder === folder)))
    .sort((a, b) => String(a.name).localeCompare(String(b.name)));
}

export async function openMapBrowser() {
  const d = openDialog(tr('Controller maps'));
  let maps = [];
  let folder = readSetting('midiMapFolder', '');
  let favourites = readSetting('midiMapFavourites', []);
  if (!Array.isArray(favourites)) favourites = [];
  const search = el('input'); search.placeholder = tr('Search controllers…');
  const folders = el('div', 'map-folders'), list = el('div', 'map-list'), count = el('div', 'map-count'), details = el('div', 'map-details');
  const load = async () => { try { maps = await st.send('list_midi_maps', {}); } catch (e) { showStatus(String(e)); maps = []; } draw(); };
  const draw = () => {
    folders.replaceChildren();
    const factory = [...new Set(maps.filter((m) => !m.owned).map((m) => m.folder))].sort((a, b) => a.localeCompare(b));
    const mk = (key, label, n) => {
      const b = button(n === undefined ? label : `${label} ${n}`, 'folder-key' + (folder === key ? ' selected' : ''));
      b.addEventListener('click', () => { folder = key; writeSetting('midiMapFolder', key); draw(); });
      folders.append(b);
    };
    mk('', tr('All'));
    mk('favourites', tr('Favourites'), maps.filter((m) => favourites.includes(m.path)).length);
    mk('users', tr('Users'), maps.filter((m) => m.owned).length);
    for (const f of factory) mk(f, f, maps.filter((m) => m.folder === f).length);
    const shown = filterMaps(maps, { search: search.value, folder, favourites });
    list.replaceChildren();
    if (!maps.length) list.append(el('div', 'empty', tr('No controller maps yet.')));
    else if (!shown.length) list.append(el('div', 'empty', tr('No controller matches.')));
    for (const m of shown) {
      const r = el('div', 'map-row');
      const star = button(favourites.includes(m.path) ? '★' : '☆', 'star');
      star.addEventListener('click', (e) => {
        e.stopPropagation();
        favourites = favourites.includes(m.path) ? favourites.filter((p) => p !== m.path) : [...favourites, m.path];
        writeSetting('midiMapFavourites', favourites);
        draw();
      });
      r.append(star, el('span', '', m.name + (m.active ? ' ●' : '')), el('span', 'map-where', m.owned ? tr('Yours') : m.folder));
      r.addEventListener('click', () => showDetails(m));
      list.append(r);
    }
    count.textContent = shown.length === maps.length ? tr('{n} controllers', { n: maps.length }) : tr('{n} of {m}', { n: shown.length, m: maps.length });
  };
  const showDetails = (m) => {
    details.replaceChildren(el('div', '', m.name), el('div', '', `${m.brand ?? ''} · ${m.mappings ?? 0}`), el('p', '', m.note ?? ''));
    const use = button(m.active ? tr('Active') : tr('Use this map'), 'small-button');
    use.disabled = !!m.active;
    use.addEventListener('click', async () => { if (await ask('load_midi_map', { path: m.path })) { showStatus(tr('{name} is now the active map', { name: m.name })); load(); } });
    details.append(use);
    if (m.owned) {
      const ren = button(tr('Rename'), 'small-button');
      ren.addEventListener('click', async () => {
        const name = await askText(tr('Rename'), tr('Name'), m.name, tr('Rename'));
        if (name) { try { await st.send('rename_midi_map', { path: m.path, name }); } catch (e) { showStatus(String(e)); } load(); }
      });
      const del = button(tr('Delete'), 'small-button danger');
      del.addEventListener('click', async () => {
        if (!(await askDelete(tr('Delete'), tr('Delete this controller map?')))) return;
        try { await st.send('delete_midi_map', { path: m.path }); } catch (e) { showStatus(String(e)); }
        load();
      });
      details.append(ren, del);
    }
  };
  search.addEventListener('input', draw);
  d.body.append(search, folders, count, list, details);
  await load();
  return d;
}
