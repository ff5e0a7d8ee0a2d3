// Settings storage of the page: every preference lives in local storage under
// "penwick." + name as JSON text. Storage failures never surface: reads fall
// back to the default, writes and removals are dropped.

export const PREFIX = 'penwick.';
export const OLD_PREFIX = 'latchmaster.';
export const MIGRATED = PREFIX + '__migrated';

function storage() {
  try { return globalThis.localStorage ?? null; } catch { return null; }
}

/** The parsed value stored for `name`, or `fallback` when absent or unreadable. */
export function readSetting(name, fallback) {
  try {
    const raw = storage()?.getItem(PREFIX + name);
    if (raw === null || raw === undefined) return fallback;
    return JSON.parse(raw);
  } catch {
    return fallback;
  }
}

/** What `storeSetting` throws: the storage took no more. */
export class StorageFullError extends Error {
  constructor() { super('The settings storage is full.'); this.name = 'StorageFullError'; }
}

/**
 * `writeSetting` for a value whose loss the user must hear of (the session, a skin): throws a
 * StorageFullError when the storage refuses it. Without any storage it is dropped as there.
 */
export function storeSetting(name, value) {
  const s = storage();
  if (!s) return;
  try { s.setItem(PREFIX + name, JSON.stringify(value)); } catch { throw new StorageFullError(); }
}

/** Stores the JSON text of `value`; a failure is ignored. */
export function writeSetting(name, value) {
  try { storage()?.setItem(PREFIX + name, JSON.stringify(value)); } catch { /* full or unavailable */ }
}

function keysOf(s) {
  const out = [];
  for (let i = 0; i < s.length; i++) { const k = s.key(i); if (k !== null) out.push(k); }
  return out;
}

/** Removes every setting of this and the older edition, then marks the migration done. */
export function clearSettings() {
  try {
    const s = storage();
    if (!s) return;
    for (const k of keysOf(s)) if (k.startsWith(PREFIX) || k.startsWith(OLD_PREFIX)) s.removeItem(k);
    s.setItem(MIGRATED, '1');
  } catch { /* ignored */ }
}

/** Copies values of the older edition once; existing values are never overwritten. */
export function migrateSettings() {
  try {
    const s = storage();
    if (!s || s.getItem(MIGRATED) !== null) return;
    for (const k of keysOf(s)) {
      if (!k.startsWith(OLD_PREFIX)) continue;
      const target = PREFIX + k.slice(OLD_PREFIX.length);
      if (s.getItem(target) === null) s.setItem(target, s.getItem(k));
    }
    s.setItem(MIGRATED, '1');
  } catch { /* tried again at the next load */ }
}
