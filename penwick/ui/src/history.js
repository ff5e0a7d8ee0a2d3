// Local history: the contents Penwick saves over, kept as versions of their
// files in the page's own database ("penwick-history": versions without their
// text in "meta", each text apart in "text" so listing never loads texts), or
// in memory when that database cannot be opened. Pruning keeps a number of
// versions per file and a total size.

export const HISTORY_DB = 'penwick-history';
/** Files larger than this (bytes) are never kept. */
export const HISTORY_MAX_FILE = 10_485_760;
/** The stored texts stay at or below this many characters. */
export const HISTORY_TOTAL = 100_000_000;

/**
 * The key of a file: drive, ":/", folders and name joined by "/". `foldCase` lower-cases it on
 * lettered drives, for a system whose lettered drives ignore case; elsewhere Upper.txt and
 * upper.txt are two files and keep two keys.
 */
export function historyKey(drive, folder, name, foldCase = false) {
  const key = drive + ':/' + [...folder, name].join('/');
  return foldCase && String(drive).length === 1 ? key.toLowerCase() : key;
}

/** Versions are listed oldest first: by `time`, then `id`. */
export const byTimeThenId = (a, b) => a.time - b.time || a.id - b.id;

/** The ids to delete so that every file keeps its newest `perFile` versions and the kept sizes add up to at most `total`. */
export function pruneHistory(versions, perFile, total) {
  const marked = new Set();
  const groups = new Map();
  for (const v of versions) {
    if (!groups.has(v.file)) groups.set(v.file, []);
    groups.get(v.file).push(v);
  }
  for (const list of groups.values()) {
    list.sort((a, b) => byTimeThenId(b, a));
    list.forEach((v, i) => { if (perFile <= 0 || i >= perFile) marked.add(v.id); });
  }
  let sum = 0;
  for (const v of versions) if (!marked.has(v.id)) sum += v.size;
  for (const v of [...versions].sort(byTimeThenId)) {
    if (sum <= total) break;
    if (marked.has(v.id)) continue;
    marked.add(v.id);
    sum -= v.size;
  }
  return [...marked];
}

/** Number of line feeds plus one. */
export function lineCount(text) {
  let n = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

const withoutText = ({ text, ...rest }) => { void text; return rest; };

/** Versions in memory; ids count from 1 and nothing survives a reload. */
export class MemoryHistoryStore {
  constructor() { this.meta = new Map(); this.texts = new Map(); this.next = 1; }
  async add(version) {
    const id = this.next++;
    this.meta.set(id, { ...withoutText(version), id });
    this.texts.set(id, version.text);
    return id;
  }
  async list(file) {
    return [...this.meta.values()].filter((v) => file === undefined || v.file === file).map((v) => ({ ...v })).sort(byTimeThenId);
  }
  async get(id) {
    const m = this.meta.get(id), t = this.texts.get(id);
    return m && t !== undefined ? { ...m, text: t } : null;
  }
  async delete(id) { this.meta.delete(id); this.texts.delete(id); }
  async clear() { this.meta.clear(); this.texts.clear(); }
}

/** Versions in the browser database; a database that cannot be opened leaves them in memory for this page. */
export class IdbHistoryStore {
  constructor(idb = globalThis.indexedDB) {
    this.fallback = null;
    this.db = new Promise((resolve, reject) => {
      if (!idb) { reject(new Error('No browser database')); return; }
      let req;
      try { req = idb.open(HISTORY_DB, 1); } catch (e) { reject(e); return; }
      req.onupgradeneeded = () => {
        const db = req.result;
        const meta = db.createObjectStore('meta', { keyPath: 'id', autoIncrement: true });
        meta.createIndex('file', 'file');
        db.createObjectStore('text');
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
      req.onblocked = () => reject(new Error('The browser database is blocked.'));
    }).catch(() => { this.fallback = new MemoryHistoryStore(); return null; });
  }
  async run(mode, body) {
    const db = await this.db;
    if (!db) return null;
    return new Promise((resolve, reject) => {
      const t = db.transaction(['meta', 'text'], mode);
      let result;
      Promise.resolve(body(t.objectStore('meta'), t.objectStore('text'), (r) => { result = r; })).catch((e) => { try { t.abort(); } catch { /* already over */ } reject(e); });
      t.oncomplete = () => resolve(result);
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error ?? new Error('The browser database aborted.'));
    });
  }
  async add(version) {
    if (!(await this.db)) return this.fallback.add(version);
    // Both parts in one transaction: the text goes in under the id "meta" gave.
    return this.run('readwrite', (meta, text, set) => {
      const req = meta.add(withoutText(version));
      req.onsuccess = () => { set(req.result); text.put(version.text, req.result); };
    });
  }
  async list(file) {
    if (!(await this.db)) return this.fallback.list(file);
    const all = await this.run('readonly', (meta, _text, set) => {
      const req = file === undefined ? meta.getAll() : meta.index('file').getAll(file);
      req.onsuccess = () => set(req.result);
    });
    return (all ?? []).sort(byTimeThenId);
  }
  async get(id) {
    if (!(await this.db)) return this.fallback.get(id);
    const v = await this.run('readonly', (meta, text, set) => {
      // Requests of one transaction finish in order: "meta" has answered when "text" does.
      const a = meta.get(id), b = text.get(id);
      b.onsuccess = () => set(a.result && b.result !== undefined ? { ...a.result, text: b.result } : null);
    });
    return v ?? null;
  }
  async delete(id) {
    if (!(await this.db)) return this.fallback.delete(id);
    await this.run('readwrite', (meta, text) => { meta.delete(id); text.delete(id); });
  }
  async clear() {
    if (!(await this.db)) return this.fallback.clear();
    await this.run('readwrite', (meta, text) => { meta.clear(); text.clear(); });
  }
}

/** The database store where the page has one, else the memory store. */
export function defaultHistoryStore(idb = globalThis.indexedDB) {
  return idb ? new IdbHistoryStore(idb) : new MemoryHistoryStore();
}
