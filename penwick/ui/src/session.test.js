import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newRunId, backupKey, runTimeOfKey, fileIdentity, docIdentity, buildSession, readSessionRecord, mergeSessions, staleKeys } from './session.js';

const snap = (o) => ({ id: 1, name: 'a.txt', drive: 'C', path: ['w'], encoding: 'utf-8', bom: false, eol: '\n', language: 'plaintext',
  manualLanguage: false, dirty: false, mtime: 5, caret: [0, 0], bookmarks: [], pinned: false, noFile: false, pane: 0, shown: false,
  text: () => 'T', ...o });

test('run ids and keys', () => {
  const run = newRunId(1_700_000_000_000, 0.123456789);
  assert.match(run, /^[0-9a-z]+\.[0-9a-z]{6}$/);
  assert.equal(runTimeOfKey(backupKey(run, 7)), 1_700_000_000_000);
  assert.equal(runTimeOfKey('old-key'), 0);
  assert.equal(fileIdentity({ drive: 'C', path: ['a', 'b'], name: 'n' }), 'C|a/b|n');
  assert.equal(docIdentity({ name: 'n', backup: 'k' }), 'b:k');
  assert.equal(docIdentity({ name: 'n' }), null);
});

test('building: dirty and untitled texts, left-out empties, active follows', () => {
  const written = new Map();
  const counts = { 1: 3, 2: 1, 3: 0, 4: 2 };
  const snaps = [
    snap({ id: 1, dirty: true, text: () => 'dirty' }),
    snap({ id: 2, noFile: true, name: 'Untitled', text: () => '' }),
    snap({ id: 3, pane: 1, shown: true, pinned: true, bookmarks: [2] }),
    snap({ id: 4, noFile: true, name: 'Untitled', text: () => 'note' }),
  ];
  const { record, writes } = buildSession(snaps, 2, 'r', written, (id) => counts[id], 99);
  assert.deepEqual(writes, [{ key: 'r-1', text: 'dirty', version: 3 }, { key: 'r-4', text: 'note', version: 2 }]);
  assert.equal(record.docs.length, 3);
  assert.equal(record.active, 1, 'index of the active document after the left-out one');
  assert.deepEqual(Object.keys(record.docs[1]), ['name', 'drive', 'path', 'encoding', 'bom', 'eol', 'language', 'manualLanguage', 'caret', 'dirty', 'mtime', 'pane', 'shown', 'bookmarks', 'pinned', 'window']);
  assert.equal(record.docs[2].drive, undefined);
  assert.equal(record.docs[2].backup, 'r-4');
  written.set('r-1', 3); written.set('r-4', 2);
  assert.deepEqual(buildSession(snaps, 2, 'r', written, (id) => counts[id]).writes, [], 'unchanged versions write nothing');
  assert.equal(buildSession([snap({ noFile: true, text: () => '' })], 0, 'r', written, () => 0).record.active, 0);
});

test('reading drops malformed records and documents', () => {
  assert.equal(readSessionRecord({ version: 2, docs: [] }), null);
  assert.equal(readSessionRecord('x'), null);
  const r = readSessionRecord({ version: 1, docs: [
    { name: 'a', encoding: 'utf-8', caret: [0, 0], bookmarks: [1, -1, 2.5, 'x', 3] },
    { name: 'b', encoding: 'utf-8', caret: [0, 0], bookmarks: 'bad' },
    { name: 'c', encoding: 'utf-8' }, { name: 'd', encoding: 'utf-8', caret: [], backup: 5 },
    { name: 'e', encoding: 'utf-8', caret: [], path: 'x' }, null,
  ], active: 'x' });
  assert.deepEqual(r.docs.map((d) => d.name), ['a', 'b']);
  assert.deepEqual(r.docs[0].bookmarks, [1, 3]);
  assert.ok(!('bookmarks' in r.docs[1]));
  assert.equal(r.active, 0);
});

test('reading keeps each value of a document only when it is of its kind', () => {
  const base = { name: 'a', encoding: 'utf-8', bom: false, eol: '\n', language: 'js', manualLanguage: false, caret: [0, 0], dirty: false, mtime: 5 };
  const rows = [
    // stored fields, the fields read back that differ from `base`
    [{ encoding: 'bogus-enc' }, {}],
    [{ encoding: 'cp:nowhere' }, {}],
    [{ encoding: 'cp:windows-1250' }, { encoding: 'cp:windows-1250' }],
    [{ encoding: 'utf-16le', bom: true, eol: '\r\n' }, { encoding: 'utf-16le', bom: true, eol: '\r\n' }],
    [{ bom: 'yes' }, {}],
    [{ eol: 'weird' }, {}],
    [{ eol: '\r' }, { eol: '\r' }],
    [{ pinned: 'no', shown: 1, pane: 2, newFile: 'yes' }, {}],
    [{ pinned: true, shown: true, pane: 1, newFile: true }, { pinned: true, shown: true, pane: 1, newFile: true }],
    [{ manualLanguage: 'true', language: 7, mtime: 'x' }, { language: undefined, mtime: 0 }],
    [{ dirty: 'yes' }, {}],
    [{ dirty: 'yes', backup: 'k' }, { dirty: true, backup: 'k' }],
    [{ caret: ['3', -1] }, { caret: [0, 0] }],
    [{ caret: [4, 9] }, { caret: [4, 9] }],
  ];
  for (const [stored, want] of rows) {
    const [d] = readSessionRecord({ version: 1, docs: [{ ...base, ...stored }] }).docs;
    const expected = Object.fromEntries(Object.entries({ ...base, ...want }).filter(([, v]) => v !== undefined));
    assert.deepEqual(d, expected, JSON.stringify(stored));
  }
});

test('two windows share one record', () => {
  const doc = (name, window, extra = {}) => ({ name, window, drive: 'C', path: [], encoding: 'utf-8', caret: [0, 0], ...extra });
  const a = { version: 1, docs: [doc('a1', 'A'), doc('a2', 'A')], active: 1, savedAt: 0 };
  const b = { version: 1, docs: [doc('b1', 'B')], active: 0, savedAt: 0 };
  const afterB = mergeSessions(a, b, 'B', new Set());
  assert.deepEqual(afterB.docs.map((d) => d.name), ['a1', 'a2', 'b1']);
  assert.equal(afterB.active, 2);
  const afterA = mergeSessions(afterB, a, 'A', new Set());
  assert.deepEqual(afterA.docs.map((d) => d.name), ['b1', 'a1', 'a2']);
  const both = mergeSessions({ ...a, docs: [doc('same', 'A')] }, { ...b, docs: [doc('same', 'B')] }, 'B', new Set());
  assert.deepEqual(both.docs.map((d) => d.window), ['B'], 'a file open in both windows is listed once');
  const adopted = mergeSessions(a, { ...b, docs: [] }, 'B', new Set(['f:C||a1']));
  assert.deepEqual(adopted.docs.map((d) => d.name), ['a2']);
  assert.equal(adopted.active, 0);
  assert.equal(mergeSessions(null, b, 'B', new Set()), b);
});

test('stale keys: own, restored and old ones go unless the record names them', () => {
  const now = 40 * 86_400_000;
  const young = backupKey(newRunId(now - 1000), 1), old = backupKey(newRunId(now - 31 * 86_400_000), 1);
  const record = { docs: [{ backup: 'me-2' }] };
  const keys = ['me-1', 'me-2', 'legacy', young, old, 'restored-1'];
  assert.deepEqual(staleKeys(record, keys, 'me', new Set(['restored-1']), now), ['me-1', 'legacy', old, 'restored-1']);
  assert.deepEqual(staleKeys({ docs: [{ backup: 'restored-1' }] }, ['restored-1'], 'me', new Set(['restored-1']), now), [],
    'a restored text still named by the record survives');
});
