// Page stores of unsaved texts: memory, the browser database, and the layered
// store that puts the back end's disk store first and keeps the browser
// database as its fallback and legacy side. Every operation answers a promise.
// `put` takes a text or a long text's handle whose String() is the text (an
// editor's snapshot): the disk store reads a handle a block at a time, the
// others keep its text.

export class MemoryTextStore {
  constructor() { this.map = new Map(); }
  async get(key) { return this.map.get(key); }
  async put(key, text) { this.map.set(key, String(text)); }
  async delete(key) { this.map.delete(key); }
  async keys() { return [...this.map.keys()]; }
}

export class IdbTextStore {
  constructor(idb = globalThis.indexedDB) {
    this.db = new Promise((resolve, reject) => {
      const req = idb.open('penwick-backup', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('texts');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
      req.onblocked = () => reject(new Error('The browser database is blocked.'));
    });
    this.db.catch(() => {});
  }
  async tx(mode, body) {
    const db = await this.db;
    return new Promise((resolve, reject) => {
      const t = db.transaction('texts', mode);
      const req = body(t.objectStore('texts'));
      t.oncomplete = () => resolve(req?.result);
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error ?? new Error('The browser database aborted.'));
    });
  }
  get(key) { return this.tx('readonly', (s) => s.get(key)); }
  async put(key, text) {
    const t = String(text);
    await this.tx('readwrite', (s) => s.put(t, key));
  }
  async delete(key) { await this.tx('readwrite', (s) => s.delete(key)); }
  async keys() { return (await this.tx('readonly', (s) => s.getAllKeys())).map(String); }
}

export class LayeredTextStore {
  constructor(primary, legacy) { this.primary = primary; this.legacy = legacy; }
  async get(key) {
    try {
      const v = await this.primary.get(key);
      if (v !== null && v !== undefined) return v;
    } catch { /* fall back */ }
    return this.legacy.get(key);
  }
  async put(key, text) {
    try {
      await this.primary.put(key, text);
    } catch {
      await this.legacy.put(key, text);
      return;
    }
    try { await this.legacy.delete(key); } catch { /* texts leave the legacy side as they are rewritten */ }
  }
  async delete(key) {
    await Promise.all([this.primary.delete(key).catch(() => {}), this.legacy.delete(key).catch(() => {})]);
  }
  async keys() {
    const [a, b] = await Promise.all([this.primary.keys().catch(() => []), this.legacy.keys().catch(() => [])]);
    return [...new Set([...a, ...b])];
  }
}

/** The browser database store when the page has one, else memory. */
export function fallbackStore() {
  try {
    if (globalThis.indexedDB) return new IdbTextStore(globalThis.indexedDB);
  } catch { /* no database */ }
  return new MemoryTextStore();
}
