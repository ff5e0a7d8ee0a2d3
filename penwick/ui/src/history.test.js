import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { historyKey, pruneHistory, lineCount, MemoryHistoryStore, IdbHistoryStore, defaultHistoryStore, HISTORY_MAX_FILE } from './history.js';
import { historyFeature } from './app_history.js';

test('file keys keep their case, unless folding is asked for, and then on lettered drives only', () => {
  for (const [drive, foldCase, key] of [['C', true, 'c:/users/ann/notes.txt'], ['C', false, 'C:/Users/Ann/Notes.TXT'],
    ['home', true, 'home:/Users/Ann/Notes.TXT'], ['home', false, 'home:/Users/Ann/Notes.TXT']]) {
    assert.equal(historyKey(drive, ['Users', 'Ann'], 'Notes.TXT', foldCase), key, `${drive} ${foldCase}`);
  }
  assert.equal(lineCount(''), 1);
  assert.equal(lineCount('a\nb\n'), 3);
});

test('pruning keeps the newest per file, then drops the oldest until the total fits', () => {
  const v = (id, file, time, size) => ({ id, file, time, size });
  const list = [v(1, 'a', 10, 5), v(2, 'a', 20, 5), v(3, 'a', 30, 5), v(4, 'b', 15, 5), v(5, 'b', 15, 50), v(6, 'a', 30, 1)];
  assert.deepEqual(pruneHistory(list, 2, 1000).sort(), [1, 2], 'a keeps 6 and 3 (equal times: the higher id is newer)');
  assert.deepEqual(pruneHistory(list, 0, 1000).sort(), [1, 2, 3, 4, 5, 6]);
  assert.deepEqual(pruneHistory(list, 20, 60).sort(), [1, 4, 5], 'oldest first until the sum is at most the limit');
  assert.deepEqual(pruneHistory(list, 20, 71), []);
  assert.deepEqual(pruneHistory([], 20, 0), []);
});

for (const [name, make] of [['memory', () => new MemoryHistoryStore()], ['database', () => new IdbHistoryStore(new IDBFactory())]]) {
  test(`the ${name} store: add, list without texts, get, delete, clear`, async () => {
    const s = make();
    const a = await s.add({ file: 'k1', time: 5, size: 3, lines: 1, reason: 'save', text: 'one' });
    const b = await s.add({ file: 'k2', time: 4, size: 3, lines: 1, reason: 'replace', text: 'two' });
    const c = await s.add({ file: 'k1', time: 5, size: 5, lines: 1, reason: 'save', text: 'three' });
    assert.ok(a < b && b < c);
    assert.deepEqual((await s.list()).map((x) => x.id), [b, a, c], 'by time, then id');
    assert.deepEqual((await s.list('k1')).map((x) => [x.id, 'text' in x]), [[a, false], [c, false]]);
    assert.deepEqual(await s.get(c), { file: 'k1', time: 5, size: 5, lines: 1, reason: 'save', text: 'three', id: c });
    await s.delete(a);
    assert.equal(await s.get(a), null);
    assert.equal(await s.get(999), null);
    await s.clear();
    assert.deepEqual(await s.list(), []);
  });
}

test('a database that cannot be opened keeps versions in memory; no database at all gives the memory store', async () => {
  const broken = { open: () => { throw new Error('SecurityError'); } };
  const s = new IdbHistoryStore(broken);
  const id = await s.add({ file: 'k', time: 1, size: 1, lines: 1, reason: 'save', text: 'x' });
  assert.equal((await s.get(id)).text, 'x');
  assert.ok(defaultHistoryStore(null) instanceof MemoryHistoryStore);
});

// The hub's members on a store and a file client in memory.
function hub(store = new MemoryHistoryStore()) {
  const h = Object.create(Object.defineProperties({}, Object.getOwnPropertyDescriptors(historyFeature)));
  Object.assign(h, { history: store, historyOn: true, historyPerFile: 20, toasts: [], toast(t) { this.toasts.push(t); } });
  return h;
}
const fileOf = (bytes, stat = true) => ({ drive: 'C', reads: 0,
  stat: stat ? async () => ({ size: bytes.length, isDir: false }) : undefined,
  async readBytes() { this.reads++; return bytes; } });

test('storing from disk: unchanged saves, new files, the 10 MiB boundary, and the per-file limit', async () => {
  const h = hub();
  const f = fileOf(new TextEncoder().encode('on disk\r\nline 2'));
  await h.keepFromDisk(f, ['dir', 'a.txt'], 'save', 'new text');
  await h.keepFromDisk(f, ['dir', 'a.txt'], 'save', 'newer text');
  await h.keepFromDisk(f, ['dir', 'a.txt'], 'save', 'on disk\nline 2');
  const kept = await h.history.list('C:/dir/a.txt');
  assert.deepEqual(kept.map((v) => [v.reason, v.size, v.lines]), [['save', 14, 2]], 'one version: the disk text equal to the newest is not kept again');
  await h.keepFromDisk({ drive: 'C', stat: async () => null, readBytes: async () => { throw new Error('gone'); } }, ['new.txt'], 'save', 'x');
  const big = new Uint8Array(HISTORY_MAX_FILE + 1).fill(97);
  const bf = fileOf(big);
  await h.keepFromDisk(bf, ['big.txt'], 'save', 'x');
  assert.equal(bf.reads, 0, 'the size is known before reading');
  await h.keepFromDisk(fileOf(big, false), ['big2.txt'], 'save', 'x');
  await h.keepFromDisk(fileOf(big.subarray(1)), ['edge.txt'], 'save', 'x');
  assert.deepEqual((await h.history.list()).map((v) => v.file), ['C:/dir/a.txt', 'C:/edge.txt']);
  h.historyPerFile = 3;
  for (let i = 0; i < 5; i++) await h.keepVersion('C:/n.txt', 'v' + i, 'replace');
  const n = await h.history.list('C:/n.txt');
  assert.deepEqual(await Promise.all(n.map(async (v) => (await h.history.get(v.id)).text)), ['v2', 'v3', 'v4']);
  h.historyOn = false;
  await h.keepFromDisk(f, ['off.txt'], 'save', 'y');
  assert.equal((await h.history.list('C:/off.txt')).length, 0);
});

test('names that differ in letter case only keep their own versions; versions stored under the lower-cased key show while the path has one spelling', async () => {
  const texts = (h, list) => Promise.all(list.map(async (v) => (await h.history.get(v.id)).text));
  const folder = (names) => ({ drive: 'C', list: async (segs) => (segs.length ? names : ['d']).map((name) => ({ name })) });
  const docOf = (name, vfs) => ({ name, drive: 'C', path: ['d'], vfs });
  const both = folder(['upper.txt', 'Upper.txt']);
  const h = hub();
  h.historyPerFile = 2;
  for (const t of ['lower v0', 'lower v1', 'lower v2']) await h.keepVersion(h.fileKey(docOf('upper.txt', both)), t, 'save');
  await h.keepVersion(h.fileKey(docOf('Upper.txt', both)), 'UPPER v0', 'save');
  assert.deepEqual(await texts(h, await h.versionsOf(docOf('Upper.txt', both))), ['UPPER v0']);
  assert.deepEqual(await texts(h, await h.versionsOf(docOf('upper.txt', both))), ['lower v1', 'lower v2'], 'the limit counts each name apart');

  // Versions kept before, under the lower-cased key and without the mark.
  const old = hub();
  await old.history.add({ file: 'c:/d/notes.txt', time: 1, size: 3, lines: 1, reason: 'save', text: 'old' });
  await old.keepVersion(old.fileKey(docOf('Notes.txt', both)), 'new', 'save');
  await old.keepVersion(old.fileKey(docOf('notes.txt', both)), 'low', 'save');
  for (const [name, names, want] of [['Notes.txt', ['Notes.txt'], ['old', 'new']], ['notes.txt', ['notes.txt'], ['old', 'low']],
    ['Notes.txt', ['Notes.txt', 'notes.txt'], ['new']], ['notes.txt', ['notes.txt', 'NOTES.txt'], ['low']]]) {
    assert.deepEqual(await texts(old, await old.versionsOf(docOf(name, folder(names)))), want, `${name} beside ${names}`);
  }
  const unlisted = { drive: 'C', list: async () => { throw new Error('gone'); } };
  assert.deepEqual(await texts(old, await old.versionsOf(docOf('Notes.txt', unlisted))), ['new'], 'unknown spellings: only its own');
  old.historyFoldsCase = () => true;
  assert.deepEqual(await texts(old, await old.versionsOf(docOf('NOTES.TXT', unlisted))), ['old'], 'where case is ignored, the lower-cased key is the file');
});

test('opening the list: refusals, no versions with history on and off', async () => {
  const h = hub();
  await h.openHistory({ viewer: true, name: 'v' });
  await h.openHistory({ hex: true, name: 'h' });
  await h.openHistory({ name: 'Untitled 1' });
  const doc = { name: 'a.txt', drive: 'C', path: ['d'], vfs: {}, editor: { getValue: () => '' } };
  await h.openHistory(doc);
  h.historyOn = false;
  await h.openHistory(doc);
  assert.deepEqual(h.toasts, ['The huge-file viewer keeps no history: the file is never changed here.', 'The hex viewer keeps no history: the file is never changed here.',
    '"Untitled 1" is not saved to a file yet: there is no history.',
    'No earlier version of "a.txt" yet. Penwick keeps the version on disk each time it saves over it.', 'Local history is off (Settings > Files).']);
});
