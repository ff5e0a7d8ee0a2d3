import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readSetting, writeSetting, clearSettings, migrateSettings } from './settings.js';

class MemoryStorage {
  constructor(init = {}) { this.m = new Map(Object.entries(init)); }
  get length() { return this.m.size; }
  key(i) { return [...this.m.keys()][i] ?? null; }
  getItem(k) { return this.m.has(k) ? this.m.get(k) : null; }
  setItem(k, v) { this.m.set(k, String(v)); }
  removeItem(k) { this.m.delete(k); }
}
const use = (init) => (globalThis.localStorage = new MemoryStorage(init));

test('migration copies old values once and never overwrites', () => {
  const s = use({ 'latchmaster.fontSize': '18', 'latchmaster.skin': '"x"', 'penwick.skin': '"mine"', 'latchmaster.bad': '{oops' });
  migrateSettings();
  assert.equal(s.getItem('penwick.fontSize'), '18');
  assert.equal(s.getItem('penwick.skin'), '"mine"');
  assert.equal(s.getItem('penwick.bad'), '{oops', 'copied as stored text, no JSON round trip');
  assert.equal(s.getItem('penwick.__migrated'), '1');
  assert.equal(s.getItem('latchmaster.fontSize'), '18', 'old keys stay');
  s.setItem('latchmaster.tabWidth', '8');
  migrateSettings();
  assert.equal(s.getItem('penwick.tabWidth'), null, 'marker stops a second copy');
  s.removeItem('penwick.__migrated');
  migrateSettings();
  assert.equal(s.getItem('penwick.tabWidth'), '8', 'removing the marker copies missing values again');
});

test('reads fall back on missing or broken values; writes store JSON', () => {
  use({ 'penwick.a': '{broken', 'penwick.b': 'false' });
  assert.equal(readSetting('a', 7), 7);
  assert.equal(readSetting('b', true), false);
  assert.equal(readSetting('c', 'x'), 'x');
  writeSetting('d', { k: [1, 'two'] });
  assert.deepEqual(readSetting('d', null), { k: [1, 'two'] });
});

test('storage errors never surface', () => {
  globalThis.localStorage = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('full'); }, get length() { throw new Error('x'); } };
  assert.equal(readSetting('x', 3), 3);
  writeSetting('x', 1);
  clearSettings();
  migrateSettings();
});

test('clearing removes both prefixes and marks the migration done', () => {
  const s = use({ 'penwick.a': '1', 'latchmaster.b': '2', 'other': '3' });
  clearSettings();
  assert.deepEqual([...s.m.keys()].sort(), ['other', 'penwick.__migrated']);
});
