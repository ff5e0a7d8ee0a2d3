import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NativeFS, DiskBackupStore, CancelError, CHUNK, partsBetween, RAW_BACKUP_FROM, utf8Of, utf8OfInSlices } from './fs.js';
import { Text } from '@codemirror/state';

function recorder(answers = {}) {
  const calls = [];
  const call = async (cmd, args, options) => {
    calls.push({ cmd, args, options });
    const a = answers[cmd];
    if (a instanceof Error || typeof a === 'string' && a.startsWith('!')) throw typeof a === 'string' ? a.slice(1) : a;
    return typeof a === 'function' ? a(args) : a;
  };
  return { calls, call };
}

test('errors: Cancelled is the quiet cancel error, any other sentence a plain error', async () => {
  const fs = new NativeFS('c', recorder({ fs_list: '!Cancelled', fs_stat: '!Not found', fs_space: '!Invalid drive' }).call);
  await assert.rejects(fs.list([]), (e) => e instanceof CancelError && e.name === 'CancelError');
  await assert.rejects(fs.stat(['x']), (e) => e.name === 'Error' && e.message === 'Not found');
  assert.equal(await fs.space(), null);
  assert.equal(fs.id, 'native-C');
  assert.equal(fs.label, 'C:');
});

test('stat of the root is a folder; a missing item is null', async () => {
  const fs = new NativeFS('C', recorder({ fs_stat: (a) => (a.path.length ? null : { name: '', isDir: false, size: 0, mtime: 0 }) }).call);
  assert.equal((await fs.stat([])).isDir, true);
  assert.equal(await fs.stat(['gone']), null);
});

test('read stamps the file with the entry time, or now when it is 0', async () => {
  const r = recorder({ fs_stat: { name: 'a', isDir: false, size: 2, mtime: 0 }, fs_read: new Uint8Array([1, 2]).buffer });
  const before = Date.now();
  const f = await new NativeFS('C', r.call).read(['d', 'a.txt']);
  assert.equal(f.name, 'a.txt');
  assert.ok(f.lastModified >= before);
  assert.deepEqual(new Uint8Array(await f.arrayBuffer()), new Uint8Array([1, 2]));
  assert.deepEqual(r.calls.find((c) => c.cmd === 'fs_read').args, { drive: 'C', path: ['d', 'a.txt'], limit: null });
});

test('writes go in 8 MiB chunks with one tag; the last one is marked', async () => {
  for (const [size, chunks] of [[0, 1], [CHUNK, 1], [CHUNK + 1, 2]]) {
    const r = recorder({ fs_write: null });
    await new NativeFS('C', r.call).write(['a.bin'], new File([new Uint8Array(size)], 'a.bin', { lastModified: 1700000000123 }));
    assert.equal(r.calls.length, chunks, `size ${size}`);
    const hdrs = r.calls.map((c) => JSON.parse(decodeURIComponent(c.options.headers['x-lm'])));
    assert.deepEqual(hdrs.map((h) => [h.append, h.last]), chunks === 1 ? [[false, true]] : [[false, false], [true, true]]);
    assert.equal(new Set(hdrs.map((h) => h.tag)).size, 1);
    assert.deepEqual(Object.keys(hdrs[0]), ['drive', 'path', 'tag', 'append', 'last', 'mtime']);
    assert.equal(hdrs[0].mtime, 1700000000123);
    assert.equal(r.calls.at(-1).args.length, size - (chunks - 1) * CHUNK);
  }
});

test('byte arrays are written as the blob of them would be, chunks cut across the arrays', async () => {
  const bytes = Uint8Array.from({ length: CHUNK * 2 + 5 }, (_, i) => (i * 7) & 255);
  const cuts = [[], [0, CHUNK * 2 + 5], [3, CHUNK - 1, CHUNK, CHUNK + 2, CHUNK * 2 + 1]];
  const sent = async (data, options) => {
    const r = recorder({ fs_write: null });
    await new NativeFS('C', r.call).write(['a.bin'], data, options);
    return r.calls.map((c) => ({ hdr: JSON.parse(decodeURIComponent(c.options.headers['x-lm'])), body: [...c.args] }));
  };
  const want = await sent(new File([bytes], 'a.bin', { lastModified: 1700000000123 }));
  for (const at of cuts) {
    const ends = [...at, bytes.length];
    const got = await sent(ends.map((e, k) => bytes.subarray(k ? ends[k - 1] : 0, e)), { mtime: 1700000000123 });
    assert.deepEqual(got.map((c) => c.body), want.map((c) => c.body), `cut at ${at}`);
    assert.deepEqual(got.map((c) => [c.hdr.append, c.hdr.last, c.hdr.mtime]), want.map((c) => [c.hdr.append, c.hdr.last, c.hdr.mtime]));
  }
  const empty = await sent([], {});
  assert.deepEqual(empty.map((c) => [c.hdr.append, c.hdr.last, c.body.length]), [[false, true, 0]]);
  assert.deepEqual([...partsBetween([new Uint8Array([1, 2]), new Uint8Array(0), new Uint8Array([3, 4, 5])], 1, 4)], [2, 3, 4]);
});

test('a failed chunk aborts the write and reports the first error', async () => {
  const r = recorder({ fs_write: '!The file is read-only', fs_abort_write: '!ignored' });
  await assert.rejects(new NativeFS('C', r.call).write(['a'], new Blob(['x'])), /read-only/);
  assert.deepEqual(r.calls.map((c) => c.cmd), ['fs_write', 'fs_abort_write']);
  assert.match(r.calls[1].args.tag, /^[a-z0-9]+$/);
});

test('a folder that takes no new file is named in the error, in the user\'s form of its path', async () => {
  for (const [drive, path, folder] of [['C', ['work', 'locked', 'notes.txt'], 'C:\\work\\locked'], ['C', ['notes.txt'], 'C:\\'], ['home', ['n.txt'], '/']]) {
    const r = recorder({ fs_write: '!The folder cannot be written', fs_abort_write: null });
    await assert.rejects(new NativeFS(drive, r.call).write(path, new Blob(['x'])),
      (e) => e.message === `The folder "${folder}" cannot be written, so the file cannot be saved there`);
    assert.deepEqual(r.calls.map((c) => c.cmd), ['fs_write', 'fs_abort_write']);
  }
});

test('remove sends trash false by default; copy to a foreign target sends nothing', async () => {
  const r = recorder({ fs_remove: null });
  const fs = new NativeFS('C', r.call);
  await fs.remove(['a']);
  assert.equal(r.calls[0].args.trash, false);
  assert.equal(await fs.copyWithin(['a'], {}, ['b']), false);
  assert.equal(r.calls.length, 1);
});

test('a long command lets go of its channels once it has answered or failed, after every message came', async () => {
  // The shell's own bookkeeping: a channel's handler stays until the page lets it go.
  const callbacks = new Map();
  let next = 1;
  globalThis.window = { __TRAMSEL_SHELL__: {
    Channel: class { constructor(fn) { this.onmessage = fn; this.id = next++; callbacks.set(this.id, (m) => this.onmessage(m)); } },
    unregisterCallback: (id) => callbacks.delete(id),
  } };
  try {
    const send = (ch, m) => callbacks.get(Number(ch.id))?.(m);
    const fs = new NativeFS('C', recorder({
      fs_find_candidates: (a) => { send(a.progress, { scanned: 64, hits: 1 }); send(a.found, { files: [{ path: ['a'] }] }); return { files: [['a']], streamed: true }; },
      fs_search: () => { throw 'Not found'; },
      fs_copy: (a) => { send(a.progress, 5); return null; },
      fs_op_done: null,
    }).call);
    const got = [];
    await fs.findCandidates([], {}, { onProgress: (n) => got.push(n), onFiles: (f) => got.push(f.length) });
    await assert.rejects(fs.search([], '*', 'x', { onDir: () => {} }));
    await fs.copyWithin(['a'], fs, ['b'], { onProgress: (n) => got.push(n) });
    assert.deepEqual(got, [64, 1, 5]);
    assert.equal(next, 5, 'four channels were made');
    assert.equal(callbacks.size, 0);
  } finally {
    delete globalThis.window;
  }
});

test('the disk store turns null into undefined', async () => {
  const r = recorder({ backup_get: null, backup_keys: ['a'] });
  const s = new DiskBackupStore(r.call);
  assert.equal(await s.get('k'), undefined);
  assert.deepEqual(await s.keys(), ['a']);
  assert.deepEqual(r.calls[0].args, { key: 'k' });
});

test('the disk store sends a long text as its UTF-8 bytes with the key in a header, a short one as JSON', async () => {
  const r = recorder({ backup_put: null });
  const s = new DiskBackupStore(r.call);
  await s.put('run-1', 'short é');
  assert.deepEqual(r.calls[0].args, { key: 'run-1', text: 'short é' });
  await s.put('run-2', 'A\uD800B\uDFFFC😀');
  assert.deepEqual(r.calls.pop().args, { key: 'run-2', text: 'A\uFFFDB\uFFFDC😀' }, 'lone halves of a pair are stored as U+FFFD');
  const long = 'é😀\n"x"\\'.repeat(RAW_BACKUP_FROM);
  await s.put('a b/é', long);
  const { args, options } = r.calls[1];
  assert.ok(args instanceof Uint8Array);
  assert.equal(new TextDecoder().decode(args), long);
  assert.equal(decodeURIComponent(options.headers['x-backup-key']), 'a b/é');
  assert.match(options.headers['x-backup-key'], /^[\x21-\x7e]+$/, 'the header is ASCII');
});

test('a long text handle is sent as the UTF-8 bytes of its text, read a block at a time', async () => {
  // Four-byte letters at every offset, so some surrogate pair falls across each block end.
  for (const lead of ['', 'a', 'ab', 'abc']) {
    const whole = lead + '😀x\né'.repeat(40_000);
    const handle = Text.of(whole.split('\n'));
    assert.deepEqual(Buffer.from(utf8Of(handle)), Buffer.from(whole, 'utf8'), `lead ${lead.length}`);
  }
  const r = recorder({ backup_put: null });
  const whole = 'ü\n'.repeat(RAW_BACKUP_FROM);
  await new DiskBackupStore(r.call).put('k', Text.of(whole.split('\n')));
  assert.equal(new TextDecoder().decode(r.calls[0].args), whole);
  await new DiskBackupStore(r.call).put('k', Text.of(['short']));
  assert.deepEqual(r.calls[1].args, { key: 'k', text: 'short' }, 'a short handle goes as JSON text');
});

test('a long text is made into its bytes in slices, other tasks running between them', async () => {
  for (const lead of ['', 'a', 'ab', 'abc']) {
    const whole = lead + '😀x\né'.repeat(40_000);
    for (const text of [whole, Text.of(whole.split('\n'))]) {
      let ran = false;
      setTimeout(() => { ran = true; }, 0);
      const bytes = await utf8OfInSlices(text, 0);
      assert.deepEqual(Buffer.from(bytes), Buffer.from(whole, 'utf8'), `lead ${lead.length}, ${typeof text}`);
      assert.ok(ran, 'a task waiting to run ran before the bytes were ready');
    }
  }
  assert.equal(new TextDecoder().decode(await utf8OfInSlices('')), '');
});

test('long backups sent one after another or at once each carry their own text', async () => {
  // The back end reads a body when it answers; a slow answer holds the body meanwhile.
  const got = [];
  let holding = null;
  const call = async (cmd, args) => {
    if (holding) await new Promise((r) => holding.push(r));
    got.push(new TextDecoder().decode(args));
  };
  const store = new DiskBackupStore(call);
  const texts = ['a\n'.repeat(RAW_BACKUP_FROM), 'bé\n'.repeat(RAW_BACKUP_FROM + 5), 'c\n'.repeat(RAW_BACKUP_FROM / 2)];
  for (const t of texts) await store.put('k', Text.of(t.split('\n')));
  assert.deepEqual(got, texts, 'one after another, longer and shorter');
  got.length = 0;
  holding = [];
  const both = [store.put('x', Text.of(texts[1].split('\n'))), store.put('y', Text.of(texts[0].split('\n')))];
  while (holding.length < 2) await new Promise((r) => setImmediate(r));
  for (const answer of holding) answer();
  await Promise.all(both);
  assert.deepEqual(got.sort(), [texts[0], texts[1]].sort(), 'two at once');
});

test("an editor's text is made into the same bytes however its lines and letters fall", async () => {
  const cases = {
    'empty lines and a last empty line': '\n\na\n\n',
    'no text': '',
    'three-byte letters only, more bytes than letters': '漢字\n'.repeat(40_000),
    'lone halves of pairs at line ends and starts': 'a\uD800\n\uDC00b\n\uD83D',
    'a mixed line longer than a block': 'é'.repeat(70_000) + 'x',
  };
  // A pair across each place where a long line is cut.
  for (const lead of [0, 1, 2, 3]) cases[`one long line, pair near a cut (${lead})`] = 'a'.repeat(65_534 + lead) + '😀'.repeat(3) + 'b';
  for (const [name, whole] of Object.entries(cases)) {
    const bytes = await utf8OfInSlices(Text.of(whole.split('\n')), 0);
    assert.deepEqual(Buffer.from(bytes), Buffer.from(whole, 'utf8'), name);
  }
});
