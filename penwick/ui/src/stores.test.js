import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { MemoryTextStore, IdbTextStore, LayeredTextStore } from './stores.js';

test('the browser database store keeps texts under their keys', async () => {
  const s = new IdbTextStore(new IDBFactory());
  assert.equal(await s.get('a'), undefined);
  await s.put('a', 'one');
  await s.put('b', 'two');
  await s.put('a', 'uno');
  assert.equal(await s.get('a'), 'uno');
  assert.deepEqual(await s.keys(), ['a', 'b']);
  await s.delete('a');
  await s.delete('never');
  assert.deepEqual(await s.keys(), ['b']);
});

test('the layered store falls back, drains the legacy side and lists keys once', async () => {
  const failing = { fail: true, inner: new MemoryTextStore(),
    async get(k) { if (this.fail) throw new Error('disk'); return this.inner.get(k); },
    async put(k, t) { if (this.fail) throw new Error('disk'); return this.inner.put(k, t); },
    async delete(k) { if (this.fail) throw new Error('disk'); return this.inner.delete(k); },
    async keys() { if (this.fail) throw new Error('disk'); return this.inner.keys(); } };
  const legacy = new MemoryTextStore();
  const s = new LayeredTextStore(failing, legacy);
  await s.put('k', 'text');
  assert.equal(await s.get('k'), 'text', 'a failed disk write lands in the browser database');
  assert.deepEqual(await s.keys(), ['k']);
  failing.fail = false;
  await s.put('k', 'newer');
  assert.equal(await legacy.get('k'), undefined);
  await legacy.put('k', 'old copy');
  await legacy.put('z', 'only legacy');
  assert.equal(await s.get('k'), 'newer');
  assert.deepEqual(await s.keys(), ['k', 'z']);
  await s.delete('k');
  assert.deepEqual(await s.keys(), ['z']);
  const broken = new LayeredTextStore(failing, { get: async () => { throw new Error('legacy'); } });
  failing.fail = true;
  await assert.rejects(broken.get('x'), /legacy/, 'only a failure of the legacy side reaches the caller');
});

test('a long text handle is kept as its text by every store, also where the disk store fails', async () => {
  const handle = { length: 5, sliceString: (a, b) => 'hello'.slice(a, b), toString: () => 'hello' };
  const failing = { put: async () => { throw new Error('disk full'); }, get: async () => undefined, delete: async () => {}, keys: async () => [] };
  const idb = new IdbTextStore(new IDBFactory());
  for (const store of [new MemoryTextStore(), idb, new LayeredTextStore(failing, new MemoryTextStore())]) {
    await store.put('k', handle);
    assert.equal(await store.get('k'), 'hello', store.constructor.name);
  }
});
