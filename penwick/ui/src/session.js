// The session record: which documents were open, where their unsaved texts
// are kept, and how several windows share one record and prune old texts.
import { encodingTable } from './encoding.js';

export const STALE_AGE_MS = 30 * 86_400_000;

export function newRunId(now = Date.now(), random = Math.random()) {
  return now.toString(36) + '.' + random.toString(36).slice(2, 8).padEnd(6, '0');
}

export const backupKey = (run, docId) => run + '-' + docId;

/** Milliseconds of the run that wrote a key; 0 for keys of another form. */
export function runTimeOfKey(key) {
  const m = /^([0-9a-z]+)\.[0-9a-z]+-\d+$/.exec(key);
  return m ? parseInt(m[1], 36) : 0;
}

export function fileIdentity(d) {
  if (!d.drive || !Array.isArray(d.path)) return null;
  return d.drive + '|' + d.path.join('/') + '|' + d.name;
}

export function docIdentity(d) {
  const f = fileIdentity(d);
  if (f) return 'f:' + f;
  return d.backup ? 'b:' + d.backup : null;
}

/** Builds the record from document snapshots, with the texts that need writing. */
export function buildSession(snaps, activeIndex, run, written, countOf, now = Date.now()) {
  const docs = [];
  const writes = [];
  let active = 0;
  snaps.forEach((s, i) => {
    let key;
    if (s.dirty || s.noFile) {
      key = backupKey(run, s.id);
      const version = countOf(s.id) ?? 0;
      const unchanged = written.get(key) === version;
      if (s.dirty) {
        if (!unchanged) writes.push({ key, text: s.text(), version });
      } else {
        const text = s.text();
        if (text === '') return;
        if (!unchanged) writes.push({ key, text, version });
      }
    }
    if (i <= activeIndex) active = docs.length;
    const d = { name: s.name };
    if (!s.noFile) { d.drive = s.drive; d.path = [...s.path]; }
    Object.assign(d, { encoding: s.encoding, bom: !!s.bom, eol: s.eol, language: s.language, manualLanguage: !!s.manualLanguage,
      caret: [s.caret[0], s.caret[1]], dirty: !!s.dirty });
    if (key) d.backup = key;
    d.mtime = s.mtime || 0;
    if (s.pane === 1) d.pane = 1;
    if (s.shown) d.shown = true;
    if (s.bookmarks?.length) d.bookmarks = [...s.bookmarks];
    if (s.pinned) d.pinned = true;
    if (s.newFile) d.newFile = true;
    d.window = run;
    docs.push(d);
  });
  if (active > docs.length - 1) active = Math.max(0, docs.length - 1);
  return { record: { version: 1, docs, active, savedAt: now }, writes };
}

const KNOWN_ENCODINGS = new Set(encodingTable.map((e) => e.encoding));
const EOLS = ['\n', '\r\n', '\r'];

/** A stored document's text format, each value of another kind or unknown replaced by the default. */
function formatOf(d) {
  return { encoding: KNOWN_ENCODINGS.has(d.encoding) ? d.encoding : 'utf-8', bom: typeof d.bom === 'boolean' ? d.bom : false,
    eol: EOLS.includes(d.eol) ? d.eol : '\n' };
}

/** The stored record when well formed, with malformed documents dropped; else null. */
export function readSessionRecord(value) {
  if (!value || typeof value !== 'object' || value.version !== 1 || !Array.isArray(value.docs)) return null;
  const docs = [];
  for (const d of value.docs) {
    if (!d || typeof d !== 'object' || typeof d.name !== 'string' || typeof d.encoding !== 'string' || !Array.isArray(d.caret)) continue;
    if ('backup' in d && typeof d.backup !== 'string') continue;
    if ('path' in d && !Array.isArray(d.path)) continue;
    if ('window' in d && typeof d.window !== 'string') continue;
    const copy = { ...d, ...formatOf(d) };
    copy.manualLanguage = d.manualLanguage === true;
    // A dirty flag of another kind: the text the record keeps for the tab is still the one to bring back.
    copy.dirty = typeof d.dirty === 'boolean' ? d.dirty : 'backup' in d;
    for (const k of ['pinned', 'shown', 'newFile']) if (k in copy && copy[k] !== true) delete copy[k];
    if ('pane' in copy && copy.pane !== 1) delete copy.pane;
    if ('language' in copy && typeof copy.language !== 'string') delete copy.language;
    if (!Number.isFinite(copy.mtime)) copy.mtime = 0;
    copy.caret = [0, 1].map((i) => (Number.isInteger(d.caret[i]) && d.caret[i] >= 0 ? d.caret[i] : 0));
    if ('bookmarks' in copy) {
      if (Array.isArray(copy.bookmarks)) copy.bookmarks = copy.bookmarks.filter((n) => Number.isInteger(n) && n >= 0);
      else delete copy.bookmarks;
    }
    docs.push(copy);
  }
  return {
    version: 1, docs,
    active: typeof value.active === 'number' ? value.active : 0,
    savedAt: typeof value.savedAt === 'number' ? value.savedAt : 0,
  };
}

/** Carries over other windows' documents that this window neither adopted nor holds. */
export function mergeSessions(stored, own, run, adopted, now = Date.now()) {
  if (!stored || !stored.docs.length) return own;
  const ownFiles = new Set(own.docs.map(fileIdentity).filter(Boolean));
  const kept = stored.docs.filter((d) => {
    if (d.window === run) return false;
    const id = docIdentity(d);
    if (id && adopted.has(id)) return false;
    const f = fileIdentity(d);
    return !f || !ownFiles.has(f);
  });
  const clamp = (v, n) => Math.max(0, Math.min(n - 1, v));
  const active = own.docs.length ? kept.length + clamp(own.active, own.docs.length) : kept.length ? clamp(stored.active, kept.length) : 0;
  return { version: 1, docs: [...kept, ...own.docs], active, savedAt: now };
}

/** Keys this window may delete: unnamed by the record and its own, restored, or old. */
export function staleKeys(record, keys, run, restored, now = Date.now(), ageLimit = STALE_AGE_MS) {
  const named = new Set(record.docs.map((d) => d.backup).filter(Boolean));
  return keys.filter((k) => !named.has(k) && (k.startsWith(run + '-') || restored.has(k) || runTimeOfKey(k) < now - ageLimit));
}
