// The page's copy of the patch document. Values change only through the back
// end; every request is numbered, and an answer is applied only where nothing
// newer has been applied already, so answers may come back in any order.
import { call } from './ipc.js';

const state = {
  mirror: null,
  requestSeq: 0,
  baseSeq: 0,
  answerLog: [],
  pathSeq: new Map(),
  statusLine: null,
  hooks: null,
  send: call,
};

export const getMirror = () => state.mirror;
export function setPatchMirror(doc) { state.mirror = doc; }
export function nextRequestSeq() { return ++state.requestSeq; }
export function setStatusLine(el) { state.statusLine = el; }
export function showStatus(text) { if (state.statusLine) state.statusLine.textContent = text; }
/** Tests replace the command call. */
export function setSender(fn) { state.send = fn; }
export function resetMirrorState() {
  Object.assign(state, { mirror: null, requestSeq: 0, baseSeq: 0, answerLog: [], pathSeq: new Map(), hooks: null });
}
export const mirrorState = () => state;

export function wireApp(hooks) { state.hooks = hooks; }
function hook(name) {
  return (...args) => {
    if (!state.hooks) throw new Error('hooks: a module called into the app before wireApp()');
    return state.hooks[name]?.(...args);
  };
}
export const rebuildPanel = hook('rebuildPanel');
export const schedulePatchSave = hook('schedulePatchSave');
export const queueHistory = hook('queueHistory');
export const resetHistory = hook('resetHistory');
export const markPatchClean = hook('markPatchClean');
export const paintPatchBar = hook('paintPatchBar');
export const forgetPatchList = hook('forgetPatchList');
export const defaultOf = hook('defaultOf');

function unescapePiece(p) { return p.replace(/~1/g, '/').replace(/~0/g, '~'); }

/** Applies a change list with sequence number `seq` to `doc`. */
export function applyChanges(doc, changes, seq) {
  if (!doc || !Array.isArray(changes)) return;
  for (const c of changes) {
    if (!c || typeof c.path !== 'string') continue;
    const newer = state.pathSeq.get(c.path);
    if (newer !== undefined && newer > seq) continue;
    const pieces = c.path.split('/').slice(1).map(unescapePiece);
    if (pieces.length === 0) continue;
    let at = doc;
    let ok = true;
    for (const p of pieces.slice(0, -1)) {
      const next = at !== null && typeof at === 'object' ? at[p] : undefined;
      if (next === null || typeof next !== 'object') { ok = false; break; }
      at = next;
    }
    if (!ok || at === null || typeof at !== 'object') continue;
    const last = pieces[pieces.length - 1];
    if (Array.isArray(at) && !(Number(last) >= 0 && Number(last) < at.length)) continue;
    at[last] = c.value;
    state.pathSeq.set(c.path, seq);
  }
}

export function recordChangeAnswer(seq, changes) {
  if (seq < state.baseSeq) return false;
  state.answerLog.push({ seq, changes });
  if (state.answerLog.length > 512) state.answerLog = state.answerLog.slice(-256);
  if (state.mirror !== null) applyChanges(state.mirror, changes, seq);
  return true;
}

export function rebaseMirror(seq, doc) {
  if (seq < state.baseSeq) return false;
  state.baseSeq = seq;
  state.mirror = doc;
  state.answerLog = state.answerLog.filter((e) => e.seq > seq).sort((a, b) => a.seq - b.seq);
  state.pathSeq.clear();
  for (const e of state.answerLog) applyChanges(state.mirror, e.changes, e.seq);
  return true;
}

export async function sendParam(name, value) {
  if (String(name).startsWith('local:')) return;
  const seq = nextRequestSeq();
  try {
    const answer = await state.send('set_param', { name, value });
    recordChangeAnswer(seq, answer);
    schedulePatchSave();
  } catch (e) {
    showStatus(`${name}: ${e}`);
  }
}

/** True when the back end took the value; a refusal goes to the status line. */
export async function sendTextParam(name, value) {
  const seq = nextRequestSeq();
  try {
    const answer = await state.send('set_text_param', { name, value });
    if (rebaseMirror(seq, answer)) schedulePatchSave();
    return true;
  } catch (e) {
    showStatus(`${name}: ${e}`);
    return false;
  }
}
