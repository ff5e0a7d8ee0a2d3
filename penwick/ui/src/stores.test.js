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

test('a failed disk write never leaves the older disk copy to be read back, also after a restart', async () => {
  // The folder unwritable: writes fail, and so do deletes when `undeletable`.
  const disk = (undeletable) => ({ inner: new MemoryTextStore(), writable: true,
    get(k) { return this.inner.get(k); },
    async put(k, t) { if (!this.writable) throw new Error('Permission denied (os error 13)'); return this.inner.put(k, t); },
    async delete(k) { if (!this.writable && undeletable) throw new Error('Permission denied (os error 13)'); return this.inner.delete(k); },
    keys() { return this.inner.keys(); } });
  for (const undeletable of [true, false]) {
    const d = disk(undeletable), legacy = new IdbTextStore(new IDBFactory());
    const s = new LayeredTextStore(d, legacy);
    await s.put('k', 'older');
    d.writable = false;
    await s.put('k', 'newer');
    assert.equal(await d.inner.get('k'), undeletable ? 'older' : undefined, 'the stale disk copy goes when it can');
    const restarted = new LayeredTextStore(d, legacy);
    assert.equal(await restarted.get('k'), 'newer', `undeletable ${undeletable}`);
    assert.deepEqual(await restarted.keys(), ['k'], 'the mark is no key');
    d.writable = true;
    await restarted.put('k', 'newest');
    assert.deepEqual(await legacy.keys(), [], 'a good disk write takes the text and its mark off the browser database');
    assert.equal(await restarted.get('k'), 'newest');
    d.writable = false;
    await restarted.put('k', 'again');
    await restarted.delete('k');
    assert.deepEqual(await legacy.keys(), [], 'deleting a key deletes its mark');
  }
});
