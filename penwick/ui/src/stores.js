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
  async delete(...keys) { for (const k of keys) this.map.delete(k); }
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
  /** Several keys go in one transaction: each costs the database a round trip of its own. */
  async delete(...keys) { await this.tx('readwrite', (s) => { for (const k of keys) s.delete(k); }); }
  async keys() { return (await this.tx('readonly', (s) => s.getAllKeys())).map(String); }
}

// Beside a key's text on the legacy side, a mark that its last disk write failed, so that a copy
// the disk still holds is older. Kept until the next good disk write.
const NEWER = '\u0000newer:';
const markOf = (key) => NEWER + key;

export class LayeredTextStore {
  constructor(primary, legacy) { this.primary = primary; this.legacy = legacy; }
  async get(key) {
    // Both asked at once: a start reads each tab's text, and the mark costs it no round trip more.
    const [v, newer] = await Promise.all([
      this.primary.get(key).catch(() => undefined),
      this.legacy.get(markOf(key)).catch(() => undefined),
    ]);
    const onDisk = v !== null && v !== undefined;
    if (onDisk && newer === undefined) return v;
    if (!onDisk) return this.legacy.get(key);
    try {
      const l = await this.legacy.get(key);
      return l !== null && l !== undefined ? l : v;
    } catch { return v; }
  }
  async put(key, text) {
    try {
      await this.primary.put(key, text);
    } catch {
      // Marked before the text is written: a stop between the two never leaves the older disk copy preferred.
      await this.legacy.put(markOf(key), '1');
      await Promise.all([this.legacy.put(key, text), this.primary.delete(key).catch(() => {})]);
      return;
    }
    // Texts leave the legacy side as they are rewritten; the disk's copy is the newest again.
    try { await this.legacy.delete(markOf(key), key); } catch { /* left for the next write */ }
  }
  async delete(key) {
    await Promise.all([this.primary.delete(key).catch(() => {}), this.legacy.delete(key, markOf(key)).catch(() => {})]);
  }
  async keys() {
    const [a, b] = await Promise.all([this.primary.keys().catch(() => []), this.legacy.keys().catch(() => [])]);
    return [...new Set([...a, ...b.filter((k) => !k.startsWith(NEWER))])];
  }
}

/** The browser database store when the page has one, else memory. */
export function fallbackStore() {
  try {
    if (globalThis.indexedDB) return new IdbTextStore(globalThis.indexedDB);
  } catch { /* no database */ }
  return new MemoryTextStore();
}
