// The user's working state around the mirror: an undo history of whole
// snapshots (edits within 450 ms make one entry), the clean snapshot for the
// edited mark and the A/B compare, the delayed save into web storage, Mutate,
// stepping through the loaded patch's folder, and the patch bar.
import { call } from './ipc.js';
import { tr } from './i18n.js';
import { getMirror, setPatchMirror, rebuildPanel, showStatus, controlSetters } from './shared.js';
import { completePerformanceRoutes, ensurePluckVibrato, clone } from './prepare.js';
import { readSetting, writeSetting } from './settings.js';

export const historyLimit = 120;
export const historyMergeMs = 450;

const st = {
  history: [], historyPos: -1, burstStart: null, historyTimer: null,
  cleanSnapshot: null, compareStash: null, saveTimer: null, storeTimer: null,
  loadedPatch: null, patchList: null, edits: 0,
  send: call, timers: globalThis, storage: { read: readSetting, write: writeSetting },
  ui: { undo: null, redo: null, bar: null, name: null, category: null, ab: null },
  openBrowser: () => {},
};
export const patchState = () => st;
export function configurePatchState(options) { Object.assign(st, options); }
export function resetPatchState() {
  for (const t of ['historyTimer', 'saveTimer', 'storeTimer']) if (st[t]) st.timers.clearTimeout(st[t]);
  Object.assign(st, { history: [], historyPos: -1, burstStart: null, historyTimer: null, cleanSnapshot: null,
    compareStash: null, saveTimer: null, storeTimer: null, loadedPatch: null, patchList: null });
}

const snapshot = () => { const m = getMirror(); return m ? JSON.stringify(m) : null; };

export function storePatchSoon(doc) {
  if (st.storeTimer) st.timers.clearTimeout(st.storeTimer);
  st.storeTimer = st.timers.setTimeout(() => { st.storeTimer = null; st.storage.write('patch', doc); }, 400);
}
export function storePatchNow(doc) {
  if (st.storeTimer) { st.timers.clearTimeout(st.storeTimer); st.storeTimer = null; }
  st.storage.write('patch', doc);
}

export function schedulePatchSave() {
  st.edits++;
  if (st.compareStash !== null) { st.compareStash = null; paintPatchBar(); }
  if (!st.saveTimer) {
    st.saveTimer = st.timers.setTimeout(() => {
      st.saveTimer = null;
      const m = getMirror();
      if (m) storePatchSoon(m);
    }, 1500);
    queueHistory();
  }
}

function commitSnapshot(s) {
  st.history.splice(st.historyPos + 1);
  st.history.push(s);
  if (st.history.length > historyLimit) st.history.shift();
  st.historyPos = st.history.length - 1;
}

export function queueHistory() {
  if (st.burstStart === null) st.burstStart = st.historyPos >= 0 ? st.history[st.historyPos] : snapshot();
  const wasIdle = !st.historyTimer;
  if (st.historyTimer) st.timers.clearTimeout(st.historyTimer);
  st.historyTimer = st.timers.setTimeout(() => {
    st.historyTimer = null;
    const s = snapshot();
    if (s === null) return;
    if (st.history.length === 0) { st.history = [st.burstStart ?? s]; st.historyPos = 0; }
    if (s === st.history[st.historyPos]) { st.burstStart = null; return; }
    commitSnapshot(s);
    st.burstStart = null;
    paintHistoryButtons();
  }, historyMergeMs);
  if (wasIdle) paintPatchBar();
}

export function paintHistoryButtons() {
  const { undo, redo } = st.ui;
  if (undo) undo.disabled = st.historyPos <= 0;
  if (redo) redo.disabled = st.historyPos < 0 || st.historyPos === st.history.length - 1;
}

// Steps run one after another: the position moves only when the back end has
// answered, so a second Ctrl+Z pressed before that would repeat the first step.
let historySteps = Promise.resolve();
export function stepHistory(step) {
  const run = historySteps.then(() => stepHistoryNow(step));
  historySteps = run.catch(() => {});
  return run;
}

async function stepHistoryNow(step) {
  if (st.historyTimer) {
    st.timers.clearTimeout(st.historyTimer);
    st.historyTimer = null;
    const s = snapshot();
    if (st.history.length && s !== null && s !== st.history[st.historyPos]) commitSnapshot(s);
  }
  st.burstStart = null;
  const target = st.historyPos + step;
  if (target < 0 || target >= st.history.length) { paintHistoryButtons(); paintPatchBar(); return; }
  st.compareStash = null;
  try {
    const answer = await st.send('set_all', { params: JSON.parse(st.history[target]) });
    // The position moves only once the back end holds the document, so a
    // refused step leaves history, mirror and engine telling the same story.
    st.historyPos = target;
    setPatchMirror(answer);
    rebuildPanel(answer);
    storePatchSoon(answer);
  } catch (e) {
    showStatus(String(e));
  }
  paintHistoryButtons();
  paintPatchBar();
}

export function resetHistory(doc) {
  if (st.historyTimer) { st.timers.clearTimeout(st.historyTimer); st.historyTimer = null; }
  st.burstStart = null;
  const s = JSON.stringify(doc);
  st.history = [s];
  st.historyPos = 0;
  st.cleanSnapshot = s;
  st.compareStash = null;
  paintHistoryButtons();
}

export function markPatchClean() {
  st.cleanSnapshot = snapshot();
  st.compareStash = null;
  paintPatchBar();
}

export function isEdited() {
  if (st.cleanSnapshot === null) return false;
  if (st.historyTimer) return true;
  return st.history[st.historyPos] !== st.cleanSnapshot;
}
export const isComparing = () => st.compareStash !== null;

export async function toggleCompare() {
  const comparing = isComparing();
  const load = comparing ? st.compareStash : st.cleanSnapshot;
  if (load === null) return;
  // The edits to come back to: the current state, also when an edit arrived
  // while comparing (the stash alone would lose it).
  const edits = comparing ? null : snapshot();
  const editsBefore = st.edits;
  try {
    const answer = await st.send('set_all', { params: JSON.parse(load) });
    setPatchMirror(answer);
    rebuildPanel(answer);
    // An edit that arrived while the switch was on its way ends the comparison
    // there and then; it is kept, not covered by a stash taken before it.
    st.compareStash = comparing || st.edits !== editsBefore ? null : edits;
    showStatus(comparing ? tr('Back to your edits') : tr('Playing the original'));
  } catch (e) {
    showStatus(String(e));
  }
  paintPatchBar();
}

export function paintPatchBar() {
  const { bar, name, category, ab } = st.ui;
  if (!bar) return;
  const lp = st.loadedPatch;
  if (name) name.textContent = lp?.name || tr('Init patch');
  if (category) category.textContent = lp?.category || '';
  const edited = isEdited(), comparing = isComparing();
  bar.classList.toggle('dirty', edited || comparing);
  bar.classList.toggle('comparing', comparing);
  if (ab) {
    ab.textContent = comparing ? 'A' : 'B';
    ab.disabled = !comparing && !edited;
    ab.title = comparing ? tr('Playing the patch as it was loaded. Click to go back to your edits.')
      : tr('Compare: hear the patch as it was loaded, then click again to come back to your edits');
  }
}

export function forgetPatchList() { st.patchList = null; }

export async function loadPatchEntry(entry) {
  try {
    const text = await st.send('load_qelpatch', { path: entry.path });
    let doc = typeof text === 'string' ? JSON.parse(text) : text;
    doc = ensurePluckVibrato({ ...doc, mods: completePerformanceRoutes(doc.mods) });
    const answer = await st.send('set_all', { params: doc });
    setPatchMirror(answer);
    rebuildPanel(answer);
    resetHistory(answer);
    schedulePatchSave();
    st.loadedPatch = { name: entry.name, category: entry.category, mood: entry.mood, owned: entry.owned, path: entry.path };
    st.storage.write('loadedPatch', st.loadedPatch);
    paintPatchBar();
    showStatus(tr('Patch: {name}', { name: entry.name }));
  } catch (e) {
    showStatus(String(e));
  }
}

export async function stepPatchInFolder(step) {
  const lp = st.loadedPatch;
  if (!lp) { st.openBrowser(); return; }
  if (!st.patchList) {
    try { st.patchList = await st.send('list_qelpatches', {}); } catch (e) { showStatus(String(e)); return; }
  }
  const list = (st.patchList ?? []).filter((p) => p.category === lp.category && p.owned === lp.owned)
    .sort((a, b) => String(a.name).localeCompare(String(b.name)));
  if (list.length === 0) return;
  let i = lp.path ? list.findIndex((p) => p.path === lp.path) : list.findIndex((p) => p.name === lp.name);
  if (i < 0) i = step > 0 ? -1 : 0;
  await loadPatchEntry(list[(i + step + list.length) % list.length]);
}

// ---- Mutate -----------------------------------------------------------------

export function nudgePatch(doc, r) {
  let n = 0;
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const jitter = (a) => Math.round((r() * 2 - 1) * a);
  const jitterTenth = (a) => Math.round((r() * 2 - 1) * a * 10) / 10;
  const scale = (v, f) => Math.max(0.0005, v * (1 + (r() * 2 - 1) * f));
  for (const o of doc.oscs ?? []) {
    if (o?.on !== true) continue;
    if (r() < 0.6) { o.tune = clamp(o.tune + jitterTenth(4), -100, 100); n++; }
    if (r() < 0.3) { o.pan = clamp(o.pan + jitterTenth(0.06), 0, 1); n++; }
    if (r() < 0.25) { o.level = clamp(o.level * (1 + (r() * 2 - 1) * 0.08), 0.02, 1); n++; }
  }
  const df = doc.dfilter;
  if (df) {
    df.cutoff = clamp(df.cutoff + jitter(5), 0, 128);
    const kind = String(df.kind ?? '');
    if (kind.startsWith('hp')) df.cutoff = Math.min(df.cutoff, 92);
    else if (kind.startsWith('lp')) df.cutoff = Math.max(df.cutoff, 16);
    n++;
    if (r() < 0.5) { df.reso = clamp(df.reso + jitter(5), 0, 128); n++; }
    if (r() < 0.4) { df.envAmt = clamp(df.envAmt + jitter(6), -64, 64); n++; }
  }
  const af = doc.afilter;
  if (af?.on && r() < 0.4) {
    af.cutoff = clamp(af.cutoff + jitter(5), 16, 128);
    af.reso = clamp(af.reso + jitter(4), 0, 128);
    n++;
  }
  for (const e of doc.envs ?? []) {
    if (r() < 0.5) { e.attack = scale(e.attack, 0.12); n++; }
    if (r() < 0.4) { e.decay = scale(e.decay, 0.12); n++; }
    if (r() < 0.3) { e.release = scale(e.release, 0.12); n++; }
    if (r() < 0.25) { e.sustain = clamp(e.sustain + (r() * 2 - 1) * 0.05, 0, 1); n++; }
  }
  for (const l of doc.lfos ?? []) {
    if (r() < 0.3) { l.rate = clamp(scale(l.rate, 0.08), 0.03, 40); n++; }
  }
  const fx = doc.fx;
  if (fx) {
    if (typeof fx.reverbMix === 'number') {
      fx.reverbMix = clamp(fx.reverbMix + jitter(3), 0, 100);
      fx.reverbSize = clamp((fx.reverbSize ?? 0) + jitter(4), 0, 128);
      n++;
    }
    if (fx.delayOn && typeof fx.delayTime === 'number') { fx.delayTime = clamp(scale(fx.delayTime, 0.06), 0.02, 2); n++; }
    if (fx.chorusOn && typeof fx.chorusRate === 'number') { fx.chorusRate = clamp(scale(fx.chorusRate, 0.1), 0.02, 10); n++; }
    if (fx.distOn && typeof fx.distDrive === 'number') { fx.distDrive = clamp(fx.distDrive + jitter(3), 0, 128); n++; }
  }
  const p = doc.particle;
  if (p?.on) {
    p.mix = clamp(p.mix + (r() * 2 - 1) * 0.06, 0, 1);
    p.pitch = clamp(p.pitch + (r() * 2 - 1) * 0.05, 0, 1);
    n++;
  }
  return n;
}

export async function mutatePatch(random = Math.random) {
  const m = getMirror();
  if (!m) return;
  const copy = clone(m);
  const count = nudgePatch(copy, random);
  if (count === 0) return;
  try {
    const answer = await st.send('set_all', { params: copy });
    setPatchMirror(answer);
    rebuildPanel(answer);
    schedulePatchSave();
    showStatus(tr('Mutated: {n} parameters nudged', { n: count }));
  } catch (e) {
    showStatus(String(e));
  }
}

export const LIVE_KNOBS = ['dFilterCutoff', 'dFilterReso', 'aFilterCutoff', 'aFilterReso', 'aFilterPreDrive', 'level', 'pan',
  'modIndex', 'osc2Ratio', 'osc2Level', 'env1Attack', 'env1Decay', 'env1Sustain', 'env1Release', 'lfo1Rate'];

/** The live knobs after "midi-changes": each that exists is set to the document's finite value. */
export function refreshLiveKnobs(doc, valueOf, refreshOscStates = () => {}) {
  for (const name of LIVE_KNOBS) {
    const v = valueOf(doc, name);
    const set = controlSetters.get(name);
    if (set && typeof v === 'number' && Number.isFinite(v)) set(v);
  }
  refreshOscStates();
}

export function restoreLoadedPatch() {
  const lp = st.storage.read('loadedPatch', null);
  st.loadedPatch = lp && typeof lp === 'object' ? lp : null;
}
