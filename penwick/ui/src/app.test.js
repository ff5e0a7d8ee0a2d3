// The hub in jsdom with a fake desktop shell whose drive C lives in memory:
// the flows that decide what reaches the disk and what is kept.
import { test, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

const MiB = 1024 * 1024;
let App, MemoryTextStore, MemoryHistoryStore, shell, files, calls = [], destroyed, cliList = [];
// What the page asked while its script was first run, and those asks' answers.
let importCalls, importAsks;
// The lists of files the page has asked the back end to watch, in order.
let watchLists = [];
// What the page listens to from the shell, by event name.
const shellListeners = new Map();

function fakeShell() {
  const handlers = {
    fs_info: () => ({ platform: 'linux', drives: [{ id: 'C', root: '/', label: 'root', kind: 'fixed' }], home: { drive: 'C', path: [] }, user: 'u', portable: false }),
    fs_stat: ({ path }) => {
      const key = path.join('/');
      if (!path.length) return { name: '', isDir: true, size: 0, mtime: 0, hidden: false };
      const f = files.get(key);
      return f ? { name: path.at(-1), isDir: !!f.dir, size: f.size ?? f.bytes.length, mtime: f.mtime, hidden: false } : null;
    },
    fs_list: () => [...files.entries()].map(([k, f]) => ({ name: k, isDir: false, size: f.bytes.length, mtime: f.mtime, hidden: false })),
    fs_read: ({ path, limit }) => {
      const f = files.get(path.join('/'));
      if (!f) throw 'Not found';
      f.reads = (f.reads ?? 0) + 1;
      f.tabsAtRead = document.querySelectorAll('.tab').length;
      // A file the system makes as it is read, for ever (its size reads 0).
      if (f.endless) { if (limit === null) throw 'Out of memory'; return new Uint8Array(limit).buffer; }
      return (limit === null ? f.bytes : f.bytes.subarray(0, limit)).slice().buffer;
    },
    fs_read_range: ({ path, offset, len }) => {
      const f = files.get(path.join('/'));
      const size = f.size ?? f.bytes.length;
      // A file marked short answers only its real bytes past its stated size (a file that shrank meanwhile).
      if (f.short) return f.bytes.slice(offset, offset + len).buffer;
      return new Uint8Array(Math.max(0, Math.min(len, size - offset))).buffer;
    },
    fs_write: (bytes, options) => {
      const h = JSON.parse(decodeURIComponent(options.headers['x-lm']));
      const key = h.path.join('/');
      if (files.get(key)?.denied) throw 'Access denied';
      // Chunks kept as they come (a large file's chunks are too many values to spread).
      files.parts ??= new Map();
      files.parts.set(h.tag, [...(h.append ? files.parts.get(h.tag) ?? [] : []), new Uint8Array(bytes)]);
      if (h.last) {
        const chunks = files.parts.get(h.tag), all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
        chunks.reduce((at, c) => { all.set(c, at); return at + c.length; }, 0);
        files.set(key, { bytes: all, mtime: h.mtime });
        files.parts.delete(h.tag);
      }
      return null;
    },
    fs_abort_write: () => null,
    watch_set: ({ files: list }) => { watchLists.push(list.map((f) => f.path.join('/'))); return null; },
    fs_locate: ({ paths }) => paths.map((p) => (p.startsWith('C:\\') ? { drive: 'C', path: p.slice(3).split('\\').filter(Boolean) } : null)),
    cli_args: () => cliList,
    // As the back end answers it: the list, and its first files (not switches) located, stat'ed and read up to the limit.
    cli_read_ahead: ({ count, limit }) => {
      const isSwitch = (t) => /^[-/](a|w|p|pt|[nc]\d+)$/i.test(t.trim());
      const out = [];
      cliList.forEach((text, at) => {
        if (out.length >= count || isSwitch(text)) return;
        text = text.trim();
        const loc = handlers.fs_locate({ paths: [text] })[0];
        if (!loc) { out.push({ at, text, file: { loc: null } }); return; }
        const stat = handlers.fs_stat(loc);
        const read = stat && !stat.isDir && stat.size <= limit;
        out.push({ at, text, file: { loc, stat, bytes: read ? Buffer.from(handlers.fs_read({ path: loc.path, limit: null })).toString('base64') : null } });
      });
      return { list: cliList, files: out };
    },
    fs_remove: ({ path }) => {
      const key = path.join('/');
      for (const k of [...files.keys()]) if (k === key || k.startsWith(key + '/')) files.delete(k);
      return null;
    },
    sys_run: () => null,
    'shell:window|set_title': () => null,
    'shell:window|destroy': () => { destroyed++; return null; },
  };
  return {
    invoke: async (cmd, args, options) => {
      calls.push(cmd);
      const h = handlers[cmd];
      if (!h) throw `Unknown command ${cmd}`;
      return h(args, options);
    },
    Channel: class { constructor(fn) { this.onmessage = fn; } },
    listen: async (name, fn) => { shellListeners.set(name, fn); return () => {}; },
    window: { setTitle: async () => null, destroy: async () => handlers['shell:window|destroy'](), onCloseRequested: async () => () => {}, onDragDrop: async (fn) => { shellListeners.set('drop', fn); return () => {}; } },
    webview: { setZoom: async () => null },
  };
}

before(async () => {
  const w = installDom('<!doctype html><body><div id="app" tabindex="-1"></div></body>');
  shell = fakeShell();
  w.__TRAMSEL_SHELL__ = shell;
  ({ App } = await import('./app.js'));
  importCalls = calls.splice(0);
  // Taken here, the hubs the tests start ask for themselves.
  importAsks = (await import('./start_asks.js')).takeStartAsks();
  ({ MemoryTextStore } = await import('./stores.js'));
  ({ MemoryHistoryStore } = await import('./history.js'));
});

beforeEach(() => {
  files = new Map();
  calls = [];
  destroyed = 0;
  localStorage.clear();
  document.querySelectorAll('.overlay').forEach((o) => o.remove());
});

async function boot(store = new MemoryTextStore()) {
  const root = document.getElementById('app');
  const app = new App(root, { store });
  await app.start();
  return app;
}
const tick = () => new Promise((r) => setTimeout(r, 0));
const overlayText = () => document.querySelector('.overlay')?.textContent ?? '';
const pressInDialog = async (key) => {
  document.querySelector('.overlay').dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  await tick();
};
async function openFile(app, name, bytes, mtime = 1000) {
  files.set(name, { bytes, mtime });
  await app.openNativeFile(new (await import('./fs.js')).NativeFS('C'), [], name);
  return app.active;
}

test('the start\'s questions go out as the page\'s script begins to run, the command line first', async () => {
  assert.deepEqual(importCalls, ['cli_read_ahead', 'fs_info']);
  assert.deepEqual((await importAsks.cli).list, cliList);
  assert.ok((await importAsks.info).home);
  assert.equal((await import('./start_asks.js')).takeStartAsks(), null, 'handed out once');
});

test('start: one new empty document, the native information read, the session ready', async () => {
  // Each call's answer waits for a timer, as a real round trip does.
  const plain = shell.invoke;
  shell.invoke = (cmd, args, options) => new Promise((r) => setTimeout(r, 5)).then(() => plain(cmd, args, options));
  let app;
  try { app = await boot(); } finally { shell.invoke = plain; }
  assert.equal(app.docs.length, 1);
  assert.equal(app.active.name, 'Untitled');
  assert.equal(app.sessionReady, true);
  // The native information came with the page's first asks.
  assert.ok(calls.includes('cli_read_ahead') && !calls.includes('fs_info'));
  app.stop();
});

test('start: the window is built once the first answers are in, or without them when a file is slow to read', { timeout: 20000 }, async () => {
  files.set('slow.txt', { bytes: new TextEncoder().encode('slow text\n'), mtime: 5 });
  cliList = ['C:\\slow.txt'];
  const plain = shell.invoke;
  let release;
  const held = new Promise((r) => { release = r; });
  shell.invoke = async (cmd, args, options) => { if (cmd === 'cli_read_ahead') await held; return plain(cmd, args, options); };
  const root = document.getElementById('app');
  root.replaceChildren();
  let app, started;
  try {
    app = new App(root, { store: new MemoryTextStore() });
    started = app.start();
    while (!root.querySelector('.topbar')) await tick();
    assert.equal(app.docs.length, 0, 'built while the file is still being read');
    release();
    await started;
  } finally {
    shell.invoke = plain;
    cliList = [];
  }
  assert.deepEqual(app.docs.map((d) => d.name), ['slow.txt']);
  assert.equal(app.active.editor.getValue(), 'slow text\n');
  app.stop();
});

test('the long open warmed after the start leaves no document, tab, element or focus behind', async () => {
  const app = await boot();
  const doc = app.active;
  doc.editor.setValue('mine');
  const focused = document.activeElement;
  const tabs = document.querySelectorAll('.tab').length;
  app.warmLongOpen();
  for (let i = 0; i < 3; i++) await new Promise((r) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(r) : setTimeout(r, 0)));
  assert.deepEqual(app.docs, [doc]);
  assert.equal(app.active, doc);
  assert.equal(doc.editor.getValue(), 'mine');
  assert.equal(document.querySelectorAll('.tab').length, tabs);
  assert.equal(document.querySelector('.warm-host'), null);
  assert.equal(document.activeElement, focused);
  app.stop();
});

test('start: the web view is set to the zoom the page reads, 100% too (a reload keeps the view\'s own zoom)', async () => {
  const given = [];
  const setZoom = shell.webview.setZoom;
  shell.webview.setZoom = async (z) => { given.push(z); return null; };
  try {
    for (const [stored, want] of [[undefined, 1], ['1.5', 1.5], ['"big"', 1], ['0', 1], ['-2', 1], ['null', 1], ['{}', 1], ['10', 3]]) {
      localStorage.clear();
      if (stored !== undefined) localStorage.setItem('penwick.zoom', stored);
      given.length = 0;
      const app = await boot();
      assert.deepEqual(given, [want], `stored ${stored}`);
      assert.equal(app.zoomPctBtn.textContent, Math.round(want * 100) + '%');
      assert.equal(localStorage.getItem('penwick.zoom'), stored ?? null, 'the stored value is left as it was');
      app.stop();
    }
  } finally {
    shell.webview.setZoom = setZoom;
  }
});

test('command-line files are found and read while the page starts, each read once; a large one is read at its turn', async () => {
  const piece = 4 * MiB;
  files.set('a.txt', { bytes: new TextEncoder().encode('first\n'), mtime: 5 });
  files.set('b.txt', { bytes: new Uint8Array(piece + 10).fill(0x62), mtime: 6, short: true });
  files.set('c.txt', { bytes: new TextEncoder().encode('third'), mtime: 7 });
  cliList = ['/n2', 'C:\\a.txt', 'C:\\b.txt', 'C:\\gone\\missing.txt', 'C:\\c.txt', 'C:\\fresh.md'];
  calls = [];
  // The tabs counted at a read are this start's, not those a test before left on the page.
  document.getElementById('app').replaceChildren();
  let app;
  try {
    app = await boot();
  } finally {
    cliList = [];
  }
  assert.deepEqual(app.docs.map((d) => d.name), ['a.txt', 'b.txt', 'c.txt', 'fresh.md']);
  const fresh = app.docs[3];
  assert.deepEqual([fresh.editor.getValue(), fresh.path, fresh.language, fresh.dirty, files.has('fresh.md')], ['', [], 'markdown', false, false],
    'a name not on disk yet, in a folder that is, is a new empty tab of that name');
  app.docs.splice(3, 1);
  assert.equal(app.docs[0].editor.status().line, 2, 'the line switch before a file puts its caret there');
  assert.equal(app.docs[2].editor.getValue(), 'third');
  assert.equal(app.docs[2].mtime, 7);
  assert.equal(app.docs[1].editor.getValue().length, piece + 10);
  assert.deepEqual(['a.txt', 'b.txt', 'c.txt'].map((n) => files.get(n).reads ?? 0), [1, 0, 1], 'the two small files, once each');
  assert.equal(files.get('c.txt').tabsAtRead, 0, 'the last file was read before the first one opened');
  assert.equal(calls.filter((c) => c === 'fs_read_range').length, 2, 'the large one in pieces');
  assert.equal(calls.filter((c) => c === 'cli_read_ahead').length, 1);
  assert.deepEqual(calls.filter((c) => c === 'cli_args' || c === 'fs_locate'), ['fs_locate'], 'the list and the first four files\' places came in that one call');
  assert.equal(document.querySelector('.toast')?.textContent, 'Cannot open "C:\\gone\\missing.txt".', 'a folder that is not there is an error naming the path');
  // Saved, the new tab makes its file; meanwhile the disk checks took it for no deleted file.
  app.docs.push(fresh);
  await app.checkDiskChanges();
  assert.equal(fresh.dirty, false);
  app.activate(fresh);
  fresh.editor.setValue('# notes\n');
  assert.equal(await app.saveDoc(fresh), true);
  assert.equal(new TextDecoder().decode(files.get('fresh.md').bytes), '# notes\n');
  assert.match(app.tabTip(fresh), /fresh\.md$/);
  app.stop();
});

test('size thresholds: whole reads to 4 MiB, chunks above; questions above 64 MiB and 256 MiB', async () => {
  const app = await boot();
  const cases = [[64 * MiB, 'open'], [64 * MiB + 1, 'ask'], [256 * MiB, 'ask'], [256 * MiB + 1, 'viewer-only']];
  for (const [size, want] of cases) assert.equal(app.largeFileChoice(size), want, String(size));
  const { NativeFS } = await import('./fs.js');
  for (const [size, reads, ranges] of [[4 * MiB, 1, 0], [4 * MiB + 1, 0, 2]]) {
    files.set('big.txt', { bytes: new Uint8Array(0), size, mtime: 1 });
    if (reads) files.get('big.txt').bytes = new Uint8Array(size).fill(0x61);
    calls = [];
    const dec = await app.readDecoded(new NativeFS('C'), ['big.txt'], 'big.txt', size);
    assert.equal(calls.filter((c) => c === 'fs_read').length, reads, `whole reads at ${size}`);
    assert.equal(calls.filter((c) => c === 'fs_read_range').length, ranges, `ranges at ${size}`);
    assert.equal(dec.text.length, size, 'every byte was read');
  }
  app.stop();
});

test('a file whose size reads 0 (as under /proc) opens with what it holds, read as far as the editor takes a file', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const text = 'processor\t: 0\nvendor_id\t: GenuineIntel\n';
  files.set('cpuinfo', { bytes: new TextEncoder().encode(text), size: 0, mtime: 0 });
  const doc = await app.openNativeFile(new NativeFS('C'), [], 'cpuinfo');
  assert.deepEqual([doc.editor.getValue(), doc.dirty], [text, false]);
  files.set('pagemap', { bytes: new Uint8Array(0), size: 0, mtime: 0, endless: true });
  assert.equal(await app.openNativeFile(new NativeFS('C'), [], 'pagemap'), undefined);
  assert.equal(document.querySelector('.toast').textContent, 'Cannot open "pagemap". The file is too large.');
  assert.ok(!app.docs.some((d) => d.name === 'pagemap'));
  app.stop();
});

test('a file read in pieces, a few at a time, arrives whole and in order; one that shrank stops at its end', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const piece = 4 * MiB;
  for (const [stated, real] of [[2 * piece + 1000, 2 * piece + 1000], [3 * piece, piece + 77]]) {
    const bytes = new Uint8Array(real);
    for (let i = 0; i < real; i++) bytes[i] = 0x61 + ((i / piece) | 0) + (i % 7 === 6 ? 1 : 0);
    files.set('big.txt', { bytes, size: stated, mtime: 1, short: true });
    const dec = await app.readDecoded(new NativeFS('C'), ['big.txt'], 'big.txt', stated);
    assert.equal(dec.text.length, real, `${real} of ${stated} bytes`);
    assert.equal(dec.text, new TextDecoder().decode(bytes), 'the pieces in their places');
  }
  app.stop();
});

// Pieces after the first wait until `release` is called, as a slow transfer does.
function holdLaterPieces() {
  const plain = shell.invoke;
  let open;
  const gate = new Promise((r) => { open = r; });
  shell.invoke = (cmd, args, options) => (cmd === 'fs_read_range' && args.offset > 0 ? gate.then(() => plain(cmd, args, options)) : plain(cmd, args, options));
  return { release: () => { open(); shell.invoke = plain; } };
}
const until = async (cond) => { for (let i = 0; i < 200 && !cond(); i++) await tick(); assert.ok(cond()); };

test('files read in pieces hold the text of their bytes, whatever falls on the pieces\' ends, and save back unedited byte for byte', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const piece = 4 * MiB, first = 256 * 1024;
  const enc = (t) => new TextEncoder().encode(t);
  // A character of three bytes, or CR LF, cut by the end of the first piece and of the second.
  const across = (unit, filler) => {
    const pad = (n) => filler.repeat(Math.floor(n / filler.length)) + 'x'.repeat(n % filler.length);
    return pad(first - 1) + unit + pad(piece - enc(unit).length) + unit + filler.repeat(1000);
  };
  for (const [label, text, eol] of [
    ['LF lines, a letter of three bytes across each end', across('✓', 'some words on a line\n'), '\n'],
    ['CR LF lines, a CR LF across each end', across('\r\n', 'a line ending in CR LF\r\n'), '\r\n'],
    ['one line of 9 MB without a break', 'z'.repeat(9 * MiB) + 'é', '\n'],
    ['mixed endings', 'a\n'.repeat(3 * MiB) + 'b\r\n'.repeat(MiB) + 'c\r', '\n'],
  ]) {
    const bytes = enc(text);
    files.set('p.txt', { bytes, mtime: 3, short: true });
    const doc = await app.openNativeFile(new NativeFS('C'), [], 'p.txt');
    assert.equal(doc.editor.getValue(), text.replace(/\r\n?/g, '\n'), label);
    assert.deepEqual([doc.encoding, doc.eol, doc.dirty], ['utf-8', eol, false], label);
    assert.equal(await app.saveDoc(doc, true), true, label);
    assert.deepEqual(files.get('p.txt').bytes, bytes, label + ': an unedited save writes the bytes read');
    await app.closeDoc(doc);
  }
  app.stop();
});

test('a file of several pieces shows after its first, read-only until it is whole; then it is clean and saves back byte for byte', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const piece = 4 * MiB;
  // Line feeds first, CR LF in the last piece: mixed endings, which only the bytes read can write back.
  const lines = 'x'.repeat(99) + '\n';
  const text = lines.repeat(Math.ceil((2 * piece) / lines.length)) + 'café\r\nend\r\n';
  const bytes = new TextEncoder().encode(text);
  files.set('big.log', { bytes, mtime: 9, short: true });
  const hold = holdLaterPieces();
  const opening = app.openNativeFile(new NativeFS('C'), [], 'big.log');
  await until(() => app.active?.name === 'big.log');
  const doc = app.active;
  assert.ok(doc.loading, 'shown while the rest is read');
  assert.equal(doc.editor.getValue(), text.slice(0, 256 * 1024), 'the first piece, a few screens');
  assert.equal(await app.saveDoc(doc), false, 'nothing is saved from a part of the file');
  assert.match(document.querySelector('.toast')?.textContent ?? '', /still being read/);
  assert.equal(files.get('big.log').bytes, bytes);
  hold.release();
  assert.equal(await opening, doc);
  assert.equal(doc.loading, undefined);
  assert.equal(doc.editor.getValue(), text.replace(/\r\n/g, '\n'));
  assert.deepEqual([doc.encoding, doc.bom, doc.eol, doc.dirty], ['utf-8', false, '\n', false]);
  assert.equal(calls.filter((c) => c === 'fs_read_range').length, 3);
  assert.equal(await app.saveDoc(doc, true), true);
  assert.deepEqual(files.get('big.log').bytes, bytes, 'an unedited save writes the bytes it read');
  app.stop();
});

test('closing a document while it is read stops the reading and leaves nothing to reopen', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  files.set('huge.txt', { bytes: new Uint8Array(10 * 4 * MiB).fill(0x61), mtime: 3, short: true });
  const hold = holdLaterPieces();
  const opening = app.openNativeFile(new NativeFS('C'), [], 'huge.txt');
  await until(() => app.active?.name === 'huge.txt');
  await app.closeDoc(app.active);
  hold.release();
  await opening;
  assert.ok(!app.docs.some((d) => d.name === 'huge.txt'));
  // The first piece alone, then four ahead, and one more for the piece that found the tab closed.
  assert.equal(calls.filter((c) => c === 'fs_read_range').length, 6, 'of eleven pieces');
  assert.ok(!app.closed.some((c) => c.name === 'huge.txt'), 'a part of the file is no tab to reopen');
  app.stop();
});

test('a file back on disk after its folder went is watched again; the same text in another encoding shows in the status', async () => {
  const app = await boot();
  const eventually = async (cond) => { for (let i = 0; i < 250 && !cond(); i++) await new Promise((r) => setTimeout(r, 20)); assert.ok(cond()); };
  watchLists = [];
  const doc = await openFile(app, 'w/f.txt', new Uint8Array([0xff, 0xfe, 0x68, 0, 0x69, 0, 0x0d, 0, 0x0a, 0]));
  await eventually(() => watchLists.some((l) => l.includes('w/f.txt')));
  const sent = watchLists.length;
  assert.equal(app.statusEnc.textContent, 'UTF-16 LE');
  files.delete('w/f.txt');
  await app.checkDiskChanges();
  assert.equal(doc.missing, true);
  files.set('w/f.txt', { bytes: new TextEncoder().encode('hi\r\n'), mtime: 3000 });
  await app.checkDiskChanges();
  assert.deepEqual([doc.missing, doc.dirty, doc.encoding], [false, false, 'utf-8']);
  assert.equal(app.statusEnc.textContent, 'UTF-8', 'the status names the encoding now on disk');
  await eventually(() => watchLists.length > sent);
  assert.ok(watchLists.at(-1).includes('w/f.txt'), 'the list goes to the back end again, though it is the same');
  app.stop();
});

test('a file changed by another program is not overwritten without consent; a quiet save skips it', async () => {
  const app = await boot();
  const doc = await openFile(app, 'a.txt', new TextEncoder().encode('old'));
  doc.editor.setValue('mine');
  files.get('a.txt').mtime = 2000;
  assert.equal(await app.saveDoc(doc, true), false);
  assert.equal(document.querySelector('.overlay'), null, 'no question in a quiet save');
  let saving = app.saveDoc(doc);
  await tick(); await tick();
  assert.match(overlayText(), /was changed by another program/);
  await pressInDialog('Escape');
  assert.equal(await saving, false);
  assert.equal(new TextDecoder().decode(files.get('a.txt').bytes), 'old');
  saving = app.saveDoc(doc);
  await tick(); await tick();
  document.querySelector('.overlay .btn.primary').click();
  assert.equal(await saving, true);
  assert.equal(new TextDecoder().decode(files.get('a.txt').bytes), 'mine');
  assert.equal(doc.dirty, false);
  assert.equal(doc.mtime, files.get('a.txt').mtime);
  app.stop();
});

test('a file replaced on disk by a folder of its name is refused at once, with no question to overwrite it', async () => {
  const app = await boot();
  const doc = await openFile(app, 'a.txt', new TextEncoder().encode('old'));
  doc.editor.setValue('mine');
  app.computeDirty(doc);
  files.set('a.txt', { bytes: new Uint8Array(0), mtime: 2000, dir: true });
  const told = 'Could not save "a.txt": A folder with this name exists';
  // A quiet save tells it once, as a failed automatic save does.
  for (const [quiet, want] of [[false, told], [true, told], [true, '']]) {
    app.toastEl.textContent = '';
    const saving = app.saveDoc(doc, quiet);
    await tick(); await tick();
    const asked = overlayText();
    if (asked) await pressInDialog('Escape');
    assert.equal(asked, '', 'no question');
    assert.equal(await saving, false);
    assert.equal(app.toastEl.textContent, want, String(quiet));
  }
  assert.equal(files.get('a.txt').dir, true);
  assert.equal(doc.dirty, true);
  app.stop();
});

test('a save onto a file open in another tab is no change by another program there: a clean tab shows it, unsaved changes stay unsaved', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const text = (name) => new TextDecoder().decode(files.get(name).bytes);
  const checkAsksNothing = async (why) => {
    app.toastEl.textContent = '';
    const checking = app.checkDiskChanges();
    for (let i = 0; i < 5; i++) await tick();
    assert.equal(document.querySelector('.overlay'), null, why);
    await checking;
    assert.doesNotMatch(app.toastEl.textContent, /another program/, why);
  };
  const exist = await openFile(app, 'exist.txt', new TextEncoder().encode('PRECIOUS\n'));
  exist.editor.setValue('PRECIOUS\nmy edit');
  app.computeDirty(exist);
  const a = await openFile(app, 'a.txt', new TextEncoder().encode('AAA\n'));
  a.editor.setValue('AAA\nA edit');
  // Save as onto exist.txt, Replace agreed.
  await app.applySaveAsTarget(a, new NativeFS('C'), [], 'exist.txt');
  a.mtime = files.get('exist.txt').mtime;
  assert.equal(await app.saveDoc(a), true);
  assert.equal(text('exist.txt'), 'AAA\nA edit');
  assert.match(app.toastEl.textContent, /^Saved exist\.txt\. Another tab of this file has unsaved changes/);
  assert.deepEqual([exist.dirty, exist.editor.getValue()], [true, 'PRECIOUS\nmy edit'], 'the other tab keeps its unsaved text');
  await checkAsksNothing('after the Save as');
  assert.deepEqual([exist.dirty, exist.editor.getValue()], [true, 'PRECIOUS\nmy edit']);
  assert.equal(await app.saveDoc(exist), true, 'saving the other tab asks nothing either');
  assert.equal(document.querySelector('.overlay'), null);
  assert.equal(text('exist.txt'), 'PRECIOUS\nmy edit');
  assert.deepEqual([a.dirty, a.editor.getValue()], [false, 'PRECIOUS\nmy edit'], 'the clean tab shows what is on disk now');
  await checkAsksNothing('after the other tab\'s save');
  app.stop();
});

test('a document saved unedited writes the very bytes it was read from; an edit is encoded', async () => {
  const app = await boot();
  const cases = [
    ['mixed.txt', 'one\r\ntwo\nthree\r\n', 'one\r\ntwo\r\nthree\r\n!'],
    ['lone-cr.txt', 'a\r\nb\rc\r\n', 'a\r\nb\r\nc\r\n!'],
    ['double-mark.txt', '\ufeff\ufeffx\n', '\ufeffx\n!'],
    ['crlf.txt', 'p\r\nq\r\n', 'p\r\nq\r\n!'],
  ];
  for (const [name, disk, edited] of cases) {
    const bytes = new TextEncoder().encode(disk);
    const doc = await openFile(app, name, bytes);
    assert.equal(await app.saveDoc(doc), true, name);
    assert.deepEqual(files.get(name).bytes, bytes, name + ': unedited');
    doc.editor.setValue(doc.editor.getValue() + '!');
    assert.equal(await app.saveDoc(doc), true, name);
    assert.equal(new TextDecoder('utf-8', { ignoreBOM: true }).decode(files.get(name).bytes), edited, name + ': edited');
  }
  // Invalid UTF-8 forced open as UTF-8 shows U+FFFD, yet an unedited save keeps the bytes.
  const broken = new Uint8Array([0x41, 0xff, 0xfe, 0x0a]);
  files.set('broken.txt', { bytes: broken, mtime: 5 });
  await app.openNativeFile(new (await import('./fs.js')).NativeFS('C'), [], 'broken.txt', 'utf-8');
  assert.equal(app.active.editor.getValue(), 'A\uFFFD\uFFFD\n');
  assert.equal(await app.saveDoc(app.active), true);
  assert.deepEqual(files.get('broken.txt').bytes, broken);
  app.stop();
});

test('typing on after a save is an undo step of its own: one undo comes back to the saved text and a clean tab', async () => {
  const app = await boot();
  const doc = await openFile(app, 'notes.txt', new TextEncoder().encode('abc\n'));
  doc.editor.setSelection(3);
  doc.editor.typeText('d');
  assert.equal(await app.saveDoc(doc), true);
  doc.editor.typeText('e');
  app.computeDirty(doc);
  assert.equal(doc.dirty, true);
  await app.exec('edit.undo');
  assert.equal(doc.editor.getValue(), 'abcd\n', 'the saved text');
  app.computeDirty(doc);
  assert.equal(doc.dirty, false);
  await app.exec('edit.undo');
  assert.equal(doc.editor.getValue(), 'abc\n', 'the typing before the save is the step before');
  app.stop();
});

test('a file that is not text is offered in the hex viewer; in the editor an unedited save keeps its bytes, also one read in pieces', async () => {
  const { NativeFS } = await import('./fs.js');
  for (const size of [600, 5 * MiB]) {
  const app = await boot();
  // No CR byte, so the text encodes back to these very bytes; blanks before line feeds and no final
  // line feed, which the clean-ups asked for below would change.
  const prog = new Uint8Array(size).map((_, i) => ((i * 37) & 255) === 13 ? 14 : (i * 37) & 255);
  prog.set([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1, 0, 0x20, 0x0a, 0x20, 0x20, 0x0a]);
  prog[size - 1] = 0x20;
  files.set('prog', { bytes: prog, mtime: 7, short: true });
  files.set('.editorconfig', { bytes: new TextEncoder().encode('root = true\n[*]\ntrim_trailing_whitespace = true\ninsert_final_newline = true\n'), mtime: 1 });
  const answer = async (label) => {
    const opening = app.openNativeFile(new NativeFS('C'), [], 'prog');
    for (let i = 0; i < 20 && !document.querySelector('.overlay'); i++) await tick();
    assert.match(overlayText(), /Not a text file.*"prog" holds bytes that are not text/s);
    const buttons = [...document.querySelectorAll('.overlay button')];
    if (label) buttons.find((b) => b.textContent === label).click();
    else await pressInDialog('Escape');
    return opening;
  };
  const before = app.docs.length;
  await answer(null);
  assert.equal(app.docs.length, before, 'Cancel opens nothing');
  await answer('Open in the hex viewer');
  assert.ok(app.active.hex, 'a hex tab');
  assert.equal(app.active.name, 'prog');
  await answer('Open in the editor');
  const doc = app.active;
  assert.ok(!doc.hex && doc.editor.getValue().length > 0, 'a text tab');
  assert.equal(await app.saveDoc(doc), true);
  assert.deepEqual(files.get('prog').bytes, prog, `${size} bytes`);
  app.stop();
  }
});

test('a windows-1252 document with characters it cannot store asks first', async () => {
  const app = await boot();
  const doc = await openFile(app, 'w.txt', new Uint8Array([0x63, 0xe9, 0x80]));
  assert.equal(doc.encoding, 'latin1');
  doc.editor.setValue('é€✓');
  const saving = app.saveDoc(doc);
  await tick(); await tick();
  assert.match(overlayText(), /cannot store 1 character\(s\) in it: ✓/);
  document.querySelector('.overlay .btn.primary').click();
  assert.equal(await saving, true);
  assert.equal(doc.encoding, 'utf-8');
  assert.equal(new TextDecoder().decode(files.get('w.txt').bytes), 'é€✓');
  app.stop();
});

test('closing: Cancel keeps a dirty tab, "Don\'t save" closes it into the reopen list', async () => {
  const app = await boot();
  const doc = app.active;
  doc.editor.setValue('draft');
  app.computeDirty(doc);
  let closing = app.closeDoc(doc);
  await tick();
  assert.match(overlayText(), /Save changes to "Untitled"\?/);
  await pressInDialog('Escape');
  await closing;
  assert.ok(app.docs.includes(doc) && doc.dirty);
  closing = app.closeDoc(doc);
  await tick();
  await pressInDialog('d');
  await closing;
  assert.equal(app.docs.length, 0);
  app.reopenClosed();
  assert.equal(app.active.editor.getValue(), 'draft');
  assert.equal(app.active.dirty, true, 'a tab closed with unsaved changes comes back with them');
  assert.equal(app.panes[0].tabbar.querySelector('.tab-name').textContent, '* Untitled');
  for (let i = 0; i < 21; i++) { app.newDoc(); await app.closeDoc(app.active); }
  assert.equal(app.closed.length, 20, 'the reopen list keeps 20');
  const open = new Set(app.docs.map((d) => d.id));
  assert.deepEqual([...app.lastSaved.keys(), ...app.savedMeta.keys()].filter((id) => !open.has(id)), [], 'a closed tab leaves no saved text behind');
  app.stop();
});

test('a tab closed with "Don\'t save" leaves the session at once, its text gone from the store; the tab goes without waiting for it', async () => {
  const app = await boot();
  const doc = app.active;
  doc.editor.setValue('thrown away');
  app.computeDirty(doc);
  app.changeCount.set(doc.id, 1);
  await app.saveSessionNow();
  assert.equal((await app.store.keys()).length, 1);
  // The store answers the save's listing only when let.
  let release;
  const keys = app.store.keys.bind(app.store);
  app.store.keys = () => new Promise((r) => { release = () => r(keys()); });
  const closing = app.closeDoc(doc);
  await tick();
  await pressInDialog('d');
  await closing;
  assert.equal(app.docs.length, 0, 'the tab is gone before the save ends');
  assert.ok(release, 'the save has started');
  release();
  while (app.sessionSaving) await app.sessionSaving;
  assert.deepEqual(JSON.parse(localStorage.getItem('penwick.session')).docs, []);
  assert.deepEqual(await keys(), []);
  app.stop();
});

test('the reopen list holds no more text than its budget, but always its newest tab', async () => {
  const { trimReopenList } = await import('./app_tabs.js');
  const entry = (text, saved) => ({ text: { length: text * MiB }, saved: saved === undefined ? undefined : { length: saved * MiB } });
  const cases = [
    // sizes in MiB of text (and saved text), oldest first → sizes kept
    [[[10], [10], [10]], [10, 10, 10]],
    [[[30], [30], [30]], [30, 30]],
    [[[10], [15, 15], [30]], [15, 30]],
    [[[5], [300]], [300]],
    [[[300, 300]], [300]],
  ];
  for (const [sizes, kept] of cases) {
    const list = sizes.map(([t, s]) => entry(t, s));
    trimReopenList(list);
    assert.deepEqual(list.map((c) => c.text.length / MiB), kept, JSON.stringify(sizes));
  }
});

test('moving the only tab of the main view is refused; with two it moves, and the views fold back', async () => {
  const app = await boot();
  const first = app.active;
  app.moveToOtherView(first);
  assert.equal(first.pane, 0);
  const second = app.newDoc();
  app.moveToOtherView(second);
  assert.equal(second.pane, 1);
  assert.ok(app.panesEl.classList.contains('split'));
  await app.closeDoc(first);
  assert.equal(second.pane, 0, 'the second view folds into the main view');
  assert.ok(!app.panesEl.classList.contains('split'));
  app.stop();
});

test('the session is saved after a pause of 1.5 s, and while the work never pauses, 10 s after its first unsaved change', async (t) => {
  const app = await boot();
  // What the start scheduled is saved first.
  await app.saveSessionNow();
  let saves = 0;
  app.saveSessionBody = async () => { saves++; return true; };
  t.mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_000_000 });
  const settle = () => new Promise((r) => setImmediate(r));
  const keys = async (n, gap) => { for (let i = 0; i < n; i++) { app.scheduleSession(); t.mock.timers.tick(gap); await settle(); } };
  await keys(40, 400);
  assert.equal(saves, 1, 'sixteen seconds of steady typing: one save, at ten seconds');
  t.mock.timers.tick(1100);
  await settle();
  assert.equal(saves, 2, 'then the pause saves the rest');
  await keys(3, 300);
  t.mock.timers.tick(1500);
  await settle();
  assert.equal(saves, 3, 'a short burst waits for its pause only');
});

test('quitting with a failed session backup keeps the window open', async () => {
  const failing = new MemoryTextStore();
  failing.put = async () => { throw new Error('disk full'); };
  const app = await boot(failing);
  app.active.editor.setValue('unsaved');
  app.computeDirty(app.active);
  app.changeCount.set(app.active.id, 1);
  await app.quit();
  assert.equal(destroyed, 0);
  assert.match(app.toastEl.textContent, /stays open/);
  failing.put = MemoryTextStore.prototype.put;
  await app.quit();
  assert.equal(destroyed, 1, 'a successful save closes the window');
  app.stop();
});

test('a session record the full settings storage refuses is said, keeps the window open and deletes no backup', async () => {
  const app = await boot();
  app.active.editor.setValue('unsaved');
  app.computeDirty(app.active);
  app.changeCount.set(app.active.id, 1);
  const setItem = Object.getPrototypeOf(localStorage).setItem;
  Object.getPrototypeOf(localStorage).setItem = function (k, v) {
    if (k === 'penwick.session') throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return setItem.call(this, k, v);
  };
  try {
    assert.equal(await app.saveSessionNow(), false);
    assert.equal(app.toastEl.textContent, 'Could not save the session backup: The settings storage is full.');
    assert.ok((await app.store.keys()).length, 'the backup of the unsaved text is kept');
    await app.quit();
    assert.equal(destroyed, 0);
    assert.match(app.toastEl.textContent, /stays open/);
  } finally {
    Object.getPrototypeOf(localStorage).setItem = setItem;
  }
  app.stop();
});

test('the unsaved text of a tab whose restore failed survives the next save', async () => {
  const store = new MemoryTextStore();
  await store.put('m0.old000-1', 'precious');
  await store.put('m0.old000-2', 'fine');
  const doc = (n, backup) => ({ name: n, encoding: 'utf-8', bom: false, eol: '\n', language: 'plaintext', manualLanguage: false, caret: [0, 0], dirty: true, backup, mtime: 0, window: 'm0.old000' });
  localStorage.setItem('penwick.session', JSON.stringify({ version: 1, docs: [doc('lost.txt', 'm0.old000-1'), doc('kept.txt', 'm0.old000-2')], active: 0, savedAt: 0 }));
  const get = store.get.bind(store);
  store.get = async (k) => { if (k === 'm0.old000-1') throw new Error('unreadable now'); return get(k); };
  const app = await boot(store);
  assert.deepEqual(app.docs.map((d) => d.name), ['kept.txt']);
  assert.match(app.toastEl.textContent, /1 tab of the last session could not be restored/);
  await app.saveSessionNow();
  assert.equal(await get('m0.old000-1'), 'precious');
  const rec = JSON.parse(localStorage.getItem('penwick.session'));
  assert.ok(rec.docs.some((d) => d.backup === 'm0.old000-1'), 'the record still names it');
  assert.equal(await get('m0.old000-2'), undefined, 'the restored one is rewritten under this run and its old key pruned');
  app.stop();
});

test('a tab with no unsaved text that cannot come back is said once and leaves the record; the record\'s active tab is the one shown', async () => {
  const doc = (name, extra = {}) => ({ name, drive: 'C', path: ['b'], encoding: 'utf-8', bom: false, eol: '\n', language: 'plaintext', manualLanguage: false,
    caret: [0, 0], dirty: false, mtime: 1, window: 'm0.old000', ...extra });
  const cases = [
    // names in the record ('-' marks one whose file is gone), its active index → the tab shown
    [['-code.js', 'notes.txt', 'more.txt'], 1, 'notes.txt'],
    [['notes.txt', '-code.js', 'more.txt'], 1, 'more.txt'],
    [['notes.txt', 'more.txt', '-code.js'], 2, 'more.txt'],
    [['-code.js', 'notes.txt', '-gone.txt', 'more.txt'], 3, 'more.txt'],
  ];
  for (const [names, active, shown] of cases) {
    files = new Map();
    localStorage.clear();
    for (const n of names) if (!n.startsWith('-')) files.set('b/' + n, { bytes: new TextEncoder().encode(n), mtime: 1 });
    // A dirty one whose file is gone and whose text is missing too: nothing of it is left to bring back.
    const docs = names.map((n) => (n === '-gone.txt' ? doc('gone.txt', { dirty: true, backup: 'm0.old000-9' }) : doc(n.replace(/^-/, ''))));
    localStorage.setItem('penwick.session', JSON.stringify({ version: 1, docs, active, savedAt: 0 }));
    const lost = names.filter((n) => n.startsWith('-')).length;
    let app = await boot();
    const why = JSON.stringify(names);
    assert.equal(app.active.name, shown, why);
    assert.match(app.toastEl.textContent, new RegExp(`^${lost} tabs? of the last session could not be restored`), why);
    await app.saveSessionNow();
    const kept = names.filter((n) => !n.startsWith('-'));
    assert.deepEqual(JSON.parse(localStorage.getItem('penwick.session')).docs.map((d) => d.name), kept, why);
    app.stop();
    app = await boot();
    assert.deepEqual(app.docs.map((d) => d.name), kept, why);
    assert.equal(app.active.name, shown, why);
    assert.doesNotMatch(app.toastEl.textContent, /could not be restored/, 'said once: ' + why);
    app.stop();
  }
});

test('a file handed over while the page starts waits for the session, which brings it back: one document', async () => {
  files.set('a.txt', { bytes: new TextEncoder().encode('alpha\n'), mtime: 1 });
  localStorage.setItem('penwick.session', JSON.stringify({ version: 1, docs: [{ name: 'a.txt', drive: 'C', path: [], encoding: 'utf-8', bom: false, eol: '\n',
    language: 'plaintext', manualLanguage: false, caret: [0, 0], dirty: false, mtime: 1, window: 'm0.old000' }], active: 0, savedAt: 0 }));
  // The second start's files come as soon as the page listens, before the session is restored.
  const set = shellListeners.set;
  shellListeners.set = function (name, fn) {
    if (name === 'penwick-cli-args') queueMicrotask(() => fn({ payload: { list: ['C:\\a.txt'], files: [] } }));
    return set.call(this, name, fn);
  };
  const app = new App(document.getElementById('app'), { store: new MemoryTextStore() });
  try { await app.start(); } finally { shellListeners.set = set; }
  for (let i = 0; i < 50; i++) await tick();
  assert.deepEqual(app.docs.filter((d) => d.name === 'a.txt').length, 1);
  assert.equal(app.active.name, 'a.txt');
  app.stop();
});

test('keys typed while the window starts wait past the session\'s progress box for the document, and go at once to a question asked on the way', async () => {
  const takeKeys = shell.webview.takeKeys, now = performance.now;
  // Where the focus is when the shell is told to hand over the keys it held.
  let at;
  shell.webview.takeKeys = async () => { at ??= document.activeElement; };
  const untitled = (i) => ({ name: `t${i}.txt`, encoding: 'utf-8', bom: false, eol: '\n', language: 'plaintext', manualLanguage: false, caret: [0, 0],
    dirty: true, backup: `m0.old000-${i}`, mtime: 0, window: 'm0.old000' });
  const cases = [
    ['the tabs of a session, slow to come back', async () => {
      const store = new MemoryTextStore();
      for (let i = 1; i <= 8; i++) await store.put(`m0.old000-${i}`, `text ${i}`);
      localStorage.setItem('penwick.session', JSON.stringify({ version: 1, docs: Array.from({ length: 8 }, (_, i) => untitled(i + 1)), active: 0, savedAt: 0 }));
      let boxShown = false;
      const get = store.get.bind(store);
      store.get = async (k) => {
        boxShown ||= !!document.querySelector('.overlay .prog');
        // Past the time after which the restore shows its progress.
        performance.now = () => now.call(performance) + 1000;
        return get(k);
      };
      const app = await boot(store);
      assert.ok(boxShown, 'the progress box was shown');
      assert.ok(app.active.editor.el.contains(at), 'the keys go to the document shown');
      return app;
    }],
    ['a large file named on the command line', async () => {
      files.set('huge.txt', { bytes: new Uint8Array(0), size: 65 * MiB, mtime: 1 });
      cliList = ['C:\\huge.txt'];
      const app = new App(document.getElementById('app'), { store: new MemoryTextStore() });
      const started = app.start();
      while (!document.querySelector('.overlay')) await tick();
      assert.ok(document.querySelector('.overlay').contains(at), 'the keys go to the question');
      await pressInDialog('Escape');
      await started;
      return app;
    }],
  ];
  try {
    for (const [what, run] of cases) {
      at = undefined;
      localStorage.clear();
      try { (await run()).stop(); } catch (e) { e.message = `${what}: ${e.message}`; throw e; }
      performance.now = now;
      cliList = [];
    }
  } finally {
    shell.webview.takeKeys = takeKeys;
    performance.now = now;
    cliList = [];
  }
});

test('a session whose only tab cannot be restored says so', async () => {
  const store = new MemoryTextStore();
  await store.put('m0.old000-1', 'precious');
  localStorage.setItem('penwick.session', JSON.stringify({ version: 1, docs: [{ name: 'lost.txt', encoding: 'utf-8', bom: false, eol: '\n', language: 'plaintext',
    manualLanguage: false, caret: [0, 0], dirty: true, backup: 'm0.old000-1', mtime: 0, window: 'm0.old000' }], active: 0, savedAt: 0 }));
  store.get = async () => { throw new Error('unreadable now'); };
  const app = await boot(store);
  assert.match(app.toastEl.textContent, /1 tab of the last session could not be restored/);
  app.stop();
});

test('files handed over by a second start or dropped on the window open at once, yet their tabs keep the order given, the last one shown', async () => {
  const app = await boot();
  const names = ['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((n) => n + '.txt');
  for (const n of names) files.set(n, { bytes: new TextEncoder().encode(n + '\n'), mtime: 1 });
  // Each group is found in the reverse order of its list, so its opens end the other way round.
  const wait = { 'a.txt': 40, 'b.txt': 25, 'c.txt': 10, 'd.txt': 0, 'e.txt': 30, 'f.txt': 15, 'g.txt': 0 };
  const plain = shell.invoke;
  shell.invoke = (cmd, args, options) => (cmd === 'fs_stat' && args?.path?.length ? new Promise((r) => setTimeout(r, wait[args.path.join('/')] ?? 0)) : Promise.resolve()).then(() => plain(cmd, args, options));
  const opened = async (n) => {
    for (const t0 = Date.now(); app.docs.length < n && Date.now() - t0 < 5000;) await new Promise((r) => setTimeout(r, 5));
    await new Promise((r) => setTimeout(r, 20));
  };
  const tabs = () => [...document.querySelectorAll('.pane-0 .tab-name')].map((t) => t.textContent);
  try {
    const before = app.docs.map((d) => d.name);
    shellListeners.get('penwick-cli-args')({ payload: { list: ['C:\\a.txt', 'C:\\b.txt', 'C:\\c.txt', 'C:\\d.txt'] } });
    await opened(before.length + 4);
    assert.deepEqual(app.docs.map((d) => d.name), [...before, 'a.txt', 'b.txt', 'c.txt', 'd.txt']);
    assert.deepEqual(tabs().slice(-4), ['a.txt', 'b.txt', 'c.txt', 'd.txt'], 'the tab strip');
    assert.equal(app.active.name, 'd.txt');
    // Dropped with one already open: that tab stays where it is.
    shellListeners.get('drop')({ payload: { type: 'drop', paths: ['C:\\e.txt', 'C:\\b.txt', 'C:\\f.txt', 'C:\\g.txt'] } });
    await opened(before.length + 7);
    assert.deepEqual(tabs().slice(-7), ['a.txt', 'b.txt', 'c.txt', 'd.txt', 'e.txt', 'f.txt', 'g.txt']);
    assert.equal(app.active.name, 'g.txt');
  } finally { shell.invoke = plain; }
});

test('command-line lists become file entries with their switches', async () => {
  const { parseCliArgs } = await import('./app_files.js');
  assert.deepEqual(parseCliArgs(['-n0', '-nx', '-N3', 'C:\\c.txt']), [
    { path: '-nx', encoding: null, line: null, col: null, print: false },
    { path: 'C:\\c.txt', encoding: null, line: 3, col: null, print: false },
  ], 'a zero line is ignored; -n without digits is a file');
  assert.deepEqual(parseCliArgs([' /A ', 'C:\\a.txt', '-n12', '-c5', '-p', 'C:\\b.txt', '', '-w']), [
    { path: 'C:\\a.txt', encoding: 'latin1', line: null, col: null, print: false },
    { path: 'C:\\b.txt', encoding: null, line: 12, col: 5, print: true },
  ]);
});

test('a piece of text is added in slices cut after line breaks, which join to it again', async () => {
  const { lineSlices } = await import('./app_files.js');
  for (const [text, size, want] of [
    ['', 4, []], ['abc', 4, ['abc']], ['a\nb\nc\n', 2, ['a\n', 'b\n', 'c\n']],
    ['aaaa\nb', 2, ['aaaa\n', 'b']], ['no breaks at all', 3, ['no breaks at all']], ['a\n\n\nb', 1, ['a\n', '\n', '\n', 'b']],
    ['😀😀\n😀', 2, ['😀😀\n', '😀']],
  ]) {
    const got = lineSlices(text, size);
    assert.deepEqual(got, want, JSON.stringify(text));
    assert.equal(got.join(''), text);
  }
});

const keydown = (target, key, o = {}) => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...o }));

test('shortcuts: none while a dialog is open; Ctrl+C in a field stays with the field', async () => {
  const app = await boot();
  const before = app.docs.length;
  keydown(document.body, 'n', { code: 'KeyN', ctrlKey: true });
  await tick();
  assert.equal(app.docs.length, before + 1, 'Ctrl+N makes a new document');
  const p = app.openSettings();
  keydown(document.querySelector('.overlay'), 'n', { code: 'KeyN', ctrlKey: true });
  await tick();
  assert.equal(app.docs.length, before + 1, 'no shortcut while a dialog is open');
  p.close(true);
  const input = app.commandBar.input;
  const ev = new KeyboardEvent('keydown', { key: 'c', code: 'KeyC', ctrlKey: true, bubbles: true, cancelable: true });
  input.dispatchEvent(ev);
  assert.equal(ev.defaultPrevented, false, 'the field copies its own text');
  app.stop();
});

test('editing keys pressed in the command bar or the find field leave the document alone; other shortcuts still run', async () => {
  const app = await boot();
  const doc = app.active, ed = doc.editor;
  ed.setValue('keep me\nsecond\n');
  doc.dirty = false;
  app.openSearch(false);
  const key = (k, code, o) => [k, { code, ctrlKey: true, ...o }];
  const edits = [key('K', 'KeyK', { shiftKey: true }), key('d', 'KeyD'), key('j', 'KeyJ'), key('U', 'KeyU', { shiftKey: true }),
    key('u', 'KeyU'), key('/', 'Slash'), key('ArrowDown', 'ArrowDown', { shiftKey: true }), ['F6', { code: 'F6' }]];
  for (const [name, field] of [['command bar', app.commandBar.input], ['find field', app.searchBar.findIn]]) {
    for (const [k, o] of edits) {
      ed.setSelection(0, 0);
      const ev = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...o });
      field.dispatchEvent(ev);
      await tick();
      assert.deepEqual([ed.getValue(), doc.dirty, ev.defaultPrevented], ['keep me\nsecond\n', false, false], `${name}: ${o.code}`);
    }
  }
  const before = app.docs.length;
  keydown(app.commandBar.input, 'n', { code: 'KeyN', ctrlKey: true });
  await tick();
  assert.equal(app.docs.length, before + 1, 'Ctrl+N still makes a new document from the bar');
  app.activate(doc);
  ed.setSelection(0, 0);
  keydown(ed.el.querySelector('.cm-content, textarea') ?? ed.el, 'd', { code: 'KeyD', ctrlKey: true });
  await tick();
  assert.equal(ed.getValue(), 'keep me\nkeep me\nsecond\n', 'in the text itself Ctrl+D duplicates the line');
  app.stop();
});

test('a character or an editing key pressed where nothing takes text is kept from the document the web view still has selected', async () => {
  const app = await boot();
  const ed = app.active.editor;
  const content = ed.el.querySelector('.cm-content, textarea') ?? ed.el;
  const button = document.createElement('button');
  const list = document.createElement('div');
  list.tabIndex = 0;
  document.body.append(button, list);
  const cases = [
    // target, key, extra, kept from the document
    [list, 'q', {}, true], [list, ' ', {}, true], [list, 'é', {}, true], [document.body, 'x', {}, true],
    [button, ' ', {}, false], [button, 'q', {}, true],
    [content, 'q', {}, false], [app.searchBar.findIn, 'q', {}, false], [app.commandBar.input, ' ', {}, false],
    [list, 'Backspace', {}, true], [list, 'Delete', { ctrlKey: true }, true], [list, 'Enter', {}, true], [button, 'Enter', {}, false],
    [app.searchBar.findIn, 'Delete', {}, false],
    [list, 'ArrowDown', {}, false], [list, 'Tab', {}, false], [list, 'q', { isComposing: true }, false], [list, 'Dead', {}, false],
  ];
  for (const [target, key, o, kept] of cases) {
    const ev = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...o });
    target.dispatchEvent(ev);
    assert.equal(ev.defaultPrevented, kept, `${target.tagName}.${target.className} ${JSON.stringify(key)} ${JSON.stringify(o)}`);
  }
  // The same in a dialog, which leaves the editor's selection behind it when a click opened it.
  const { showDialog } = await import('./kit.js');
  const field = document.createElement('input');
  const shown = showDialog('Dialog', field, { buttons: [{ label: 'OK', value: 'ok' }] });
  const ok = [...document.querySelectorAll('.overlay .dialog button')].at(-1);
  for (const [target, key, kept] of [[ok, 'q', true], [ok, 'Backspace', true], [ok, ' ', false], [ok, 'Enter', false], [field, 'q', false]]) {
    const ev = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    target.dispatchEvent(ev);
    assert.equal(ev.defaultPrevented, kept, `dialog ${target.tagName} ${JSON.stringify(key)}`);
  }
  ok.click();
  await shown;
  button.remove();
  list.remove();
  app.stop();
});

test('Ctrl+Tab three times with Ctrl held settles on the fourth most recent document', async () => {
  const app = await boot();
  const [a] = app.docs;
  const b = app.newDoc(), c = app.newDoc(), d = app.newDoc();
  for (const x of [a, b, c, d]) app.activate(x);
  // Most recent first: d, c, b, a.
  for (let i = 0; i < 3; i++) keydown(document.body, 'Tab', { code: 'Tab', ctrlKey: true });
  await tick();
  window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Control', bubbles: true }));
  assert.equal(app.active, a);
  assert.equal(app.mru[0], a.id);
  app.stop();
});

test('pinning moves a tab to the end of the pinned group and out of "Close other tabs"', async () => {
  const app = await boot();
  const [a] = app.docs;
  const b = app.newDoc(), c = app.newDoc();
  app.setPinned(c, true);
  assert.deepEqual(app.docs.map((x) => x.id), [c.id, a.id, b.id]);
  await app.closeOthers(b);
  assert.deepEqual(app.docs.map((x) => x.id), [c.id, b.id]);
  assert.equal(app.panes[0].tabbar.querySelector('.tab.pinned .tab-x'), null, 'a pinned tab has no close button');
  app.stop();
});

test('preferences: font sizes clamp, tab width prompt refuses bad numbers', async () => {
  const app = await boot();
  app.setFont(60);
  assert.equal(app.fontSize, 48);
  app.setFont(8);
  await app.exec('font.out');
  assert.equal(app.fontSize, 8);
  assert.equal(localStorage.getItem('penwick.fontSize'), '8');
  app.setTabWidth(4.5);
  assert.equal(app.tabWidth, 5);
  const p = app.tabWidthPicker();
  await tick();
  const input = document.querySelector('.overlay input');
  input.value = '0';
  await pressInDialog('Enter');
  await p;
  assert.equal(app.tabWidth, 5);
  assert.match(app.toastEl.textContent, /between 1 and 100/);
  app.stop();
});

test('preferences stored with the wrong type are read as their defaults, and the font commands and the dialog work from them', async () => {
  for (const [key, text] of [['fontSize', '"big"'], ['tabWidth', 'null'], ['wordWrap', '"yes"'], ['lineNumbers', '0'], ['autocomplete', '[]']]) {
    localStorage.setItem('penwick.' + key, text);
  }
  const app = await boot();
  assert.deepEqual([app.fontSize, app.tabWidth, app.wordWrap, app.lineNumbers, app.autocomplete], [15, 4, false, true, true]);
  await app.exec('font.in');
  assert.equal(app.fontSize, 16);
  assert.equal(localStorage.getItem('penwick.fontSize'), '16');
  const dlg = app.openSettings();
  assert.deepEqual([...document.querySelectorAll('.overlay .set-num')].map((e) => e.value), ['16', '4']);
  dlg.close(true);
  app.stop();
});

test('saving keeps the version on disk in the local history once, under a key spelled as the path', async () => {
  const app = await boot();
  app.history = new MemoryHistoryStore();
  const doc = await openFile(app, 'Notes.TXT', new TextEncoder().encode('on disk'));
  doc.editor.setValue('new text');
  assert.equal(await app.saveDoc(doc), true);
  assert.equal(await app.saveDoc(doc), true, 'a second save finds the disk equal to the text');
  const kept = await app.history.list('C:/Notes.TXT');
  assert.deepEqual(kept.map((v) => [v.reason, v.size, v.lines, v.exactCase]), [['save', 7, 1, true]]);
  assert.equal((await app.history.get(kept[0].id)).text, 'on disk');
  app.stop();
});

test('a path copied for other programs is the one the system knows: under the drive\'s root folder, while the tab shows the drive', async () => {
  const app = await boot();
  const copied = [];
  const had = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t) => { copied.push(t); } } });
  try {
    files.set('home/ann/a b.txt', { bytes: new TextEncoder().encode('x\n'), mtime: 1000 });
    await app.openNativeFile(new (await import('./fs.js')).NativeFS('C'), ['home', 'ann'], 'a b.txt');
    await app.copyPath('full');
    await app.copyPath('folder');
    await app.copyPath('name');
    assert.deepEqual(copied, ['/home/ann/a b.txt', '/home/ann', 'a b.txt']);
    assert.match(document.querySelector('.toast')?.textContent ?? '', /Copied: /);
    assert.equal(app.fullPath(app.active), 'C:\\home\\ann\\a b.txt');
  } finally {
    if (had) Object.defineProperty(navigator, 'clipboard', had); else delete navigator.clipboard;
  }
});

test('a rectangle: the menus\' cut, copy and paste, case and sort take every piece of it, and a right click inside keeps it', async () => {
  const { EditorSelection } = await import('@codemirror/state');
  const app = await boot();
  let board = '';
  const had = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t) => { board = t; }, readText: async () => board } });
  try {
    const doc = await openFile(app, 'r.txt', new TextEncoder().encode('abc\ndef\nghi'));
    const ed = doc.editor;
    const rectangle = () => ed.view.dispatch({ selection: EditorSelection.create([[0, 2], [4, 6], [8, 10]].map(([a, h]) => EditorSelection.range(a, h))) });
    const ranges = () => ed.selectionRanges().map((r) => [r.from, r.to]);
    rectangle();
    ed.posAtCoords = () => 5;
    const menu = app.editorMenu(0, 10, 10);
    const item = (title) => [...document.querySelectorAll('.ctx-menu .menu-item')].find((r) => r.querySelector('.mi-title').textContent === title);
    assert.deepEqual([ranges().length, item('Cut').classList.contains('disabled'), item('Copy').classList.contains('disabled')], [3, false, false]);
    item('Cut').click();
    await menu;
    await tick();
    assert.deepEqual([board, ed.getValue()], ['ab\nde\ngh', 'c\nf\ni']);
    assert.deepEqual(ranges(), [[0, 0], [2, 2], [4, 4]]);
    await app.clipboard('paste');
    assert.equal(ed.getValue(), 'abc\ndef\nghi', 'each caret takes its own line back');
    ed.view.dispatch({ selection: EditorSelection.create([EditorSelection.cursor(1), EditorSelection.cursor(9)]) });
    await app.clipboard('paste');
    assert.equal(ed.getValue(), 'aab\nde\nghbc\ndef\ngab\nde\nghhi', 'lines not as many as the carets: the whole text at each');
    ed.undo();
    rectangle();
    await app.clipboard('copy');
    assert.equal(board, 'ab\nde\ngh');
    app.caseOp('upper');
    assert.deepEqual([ed.getValue(), ranges()], ['ABc\nDEf\nGHi', [[0, 2], [4, 6], [8, 10]]]);
    app.lineOp({ kind: 'sort', mode: 'desc' });
    assert.equal(ed.getValue(), 'GHi\nDEf\nABc', 'the lines the rectangle covers are sorted');
    app.lineOp({ kind: 'sort', mode: 'desc' });
    assert.equal(document.querySelector('.toast')?.textContent, 'Nothing to change.');
    ed.view.dispatch({ selection: EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(8)]) });
    app.moveLines(1);
    assert.equal(ed.getValue(), 'DEf\nGHi\nABc', 'the first line moved; the last could not');
    // Scattered carets: each caret's lines on their own, the lines between them untouched.
    ed.setValue('keep-z\nsort-c\nkeep-y\nkeep-x\nsort-a\nkeep-w\n');
    ed.view.dispatch({ selection: EditorSelection.create([EditorSelection.cursor(7), EditorSelection.cursor(28)]) });
    app.toastEl.textContent = '';
    app.lineOp({ kind: 'sort', mode: 'asc' });
    assert.deepEqual([ed.getValue(), document.querySelector('.toast')?.textContent], ['keep-z\nsort-c\nkeep-y\nkeep-x\nsort-a\nkeep-w\n', 'Nothing to change.']);
    app.lineOp({ kind: 'join' });
    assert.equal(ed.getValue(), 'keep-z\nsort-c keep-y\nkeep-x\nsort-a keep-w\n');
  } finally {
    if (had) Object.defineProperty(navigator, 'clipboard', had); else delete navigator.clipboard;
  }
  app.stop();
});

test('Paste puts in the clipboard\'s text with LF line breaks, a line to each selection, and takes it from the web view\'s own paste when the clipboard interface reads none', async () => {
  const { EditorSelection } = await import('@codemirror/state');
  const app = await boot();
  const had = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  const hadExec = Object.getOwnPropertyDescriptor(document, 'execCommand');
  let read = '', own = '';
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => read } });
  // The desktop web view's own paste: a paste event where the keys are, the text in its data.
  document.execCommand = (kind) => {
    if (kind !== 'paste') return false;
    const e = new Event('paste', { bubbles: true, cancelable: true });
    e.clipboardData = { types: ['text/plain'], getData: (type) => (type === 'text/plain' ? own : '') };
    (document.activeElement ?? document.body).dispatchEvent(e);
    return true;
  };
  try {
    await openFile(app, 'p.txt', new TextEncoder().encode('one two three\n'));
    const cases = [
      // [what the interface reads, what the web view's own paste carries, selections, text after]
      ['P1\r\nP2\rP3', '', [[0, 3], [4, 7], [8, 13]], 'P1 P2 P3\n'],
      ['P1\r\nP2', '', [[4, 4]], 'one P1\nP2two three\n'],
      ['', 'P1\r\nP2\rP3', [[0, 3], [4, 7], [8, 13]], 'P1 P2 P3\n'],
      ['', 'P1\rP2', [[4, 7]], 'one P1\nP2 three\n'],
      ['', 'P1\r\nP2', [[0, 3], [4, 7], [8, 13]], 'P1\nP2 P1\nP2 P1\nP2\n'],
    ];
    // The classic engine has one selection.
    for (const engine of ['cm6', 'classic']) {
      if ((app.active.editor.el.classList.contains('ed-cm') ? 'cm6' : 'classic') !== engine) await app.exec('editor.engine');
      const ed = app.active.editor;
      for (const [fromInterface, fromOwnPaste, ranges, after] of cases.filter((c) => engine === 'cm6' || c[2].length === 1)) {
        ed.setValue('one two three\n');
        if (ranges.length === 1) ed.setSelection(...ranges[0]);
        else ed.view.dispatch({ selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))) });
        [read, own] = [fromInterface, fromOwnPaste];
        await app.clipboard('paste');
        assert.equal(ed.getValue(), after, JSON.stringify([engine, fromInterface, fromOwnPaste, ranges]));
      }
    }
    assert.equal(document.querySelector('.toast.error'), null);
  } finally {
    if (had) Object.defineProperty(navigator, 'clipboard', had); else delete navigator.clipboard;
    if (hadExec) Object.defineProperty(document, 'execCommand', hadExec); else delete document.execCommand;
  }
  app.stop();
});

test('Export as HTML offers the document\'s name with .html for its last extension, and untitled.html for a new document', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const offered = async () => {
    const exported = app.exportHtml();
    await until(() => document.querySelector('.fb-dlg .fb-name-in'));
    const name = document.querySelector('.fb-dlg .fb-name-in').value;
    [...document.querySelectorAll('.fb-dlg .btn')].find((b) => b.textContent === 'Cancel').click();
    await exported;
    return name;
  };
  const cases = [
    // [the document, the name offered]
    ['the start\'s new document', () => app.active, 'untitled.html'],
    ['a new document', () => app.newDoc(), 'untitled.html'],
    ['a file', () => openFile(app, 'archive.tar.gz', new TextEncoder().encode('x')), 'archive.tar.html'],
    ['a file of that very name', () => openFile(app, 'Untitled', new TextEncoder().encode('x')), 'Untitled.html'],
    ['a new document for a file not made yet', () => app.newFileDoc(new NativeFS('C'), [], 'draft.txt'), 'draft.html'],
    ['a file handed over without a folder', () => app.addDecodedDoc('picked.md', { text: 'x', encoding: 'utf-8', bom: false, eol: '\n' }), 'picked.html'],
  ];
  for (const [what, make, name] of cases) {
    app.activate(await make());
    assert.equal(await offered(), name, what);
  }
  app.stop();
});

test('select all occurrences selects up to the component\'s thousand and one, and says so past them', async () => {
  const app = await boot();
  const ed = app.active.editor;
  for (const [count, ranges, toast] of [[1001, 1001, ''], [1002, 1, 'More than 1,000 occurrences: too many to select at once.'], [1, 1, '']]) {
    ed.setValue('key x\n'.repeat(count));
    ed.setSelection(0, 3);
    app.toastEl.textContent = '';
    app.multiCursor('all');
    assert.deepEqual([ed.selectionRanges().length, document.querySelector('.toast')?.textContent ?? ''], [ranges, toast], String(count));
  }
  app.stop();
});

test('removing the empty lines of a selection of empty lines takes them all away', async () => {
  const app = await boot();
  const ed = app.active.editor;
  const cases = [
    // text, selection, kind → text
    ['a\n\n\n\nb', [2, 4], 'removeEmpty', 'a\n\nb'],
    ['a\n  \n \nb', [2, 7], 'removeBlank', 'a\nb'],
    ['a\n\n\n', [2, 3], 'removeEmpty', 'a\n\n'],
    ['\n\nb', [0, 2], 'removeEmpty', 'b'],
    ['a\n\nb\n\nc', [0, 6], 'removeEmpty', 'a\nb\nc'],
  ];
  for (const [text, [a, b], kind, want] of cases) {
    ed.setValue(text);
    ed.setSelection(a, b);
    app.lineOp({ kind });
    assert.equal(ed.getValue(), want, JSON.stringify([text, a, b, kind]));
    ed.undo();
    assert.equal(ed.getValue(), text, 'one undo brings the lines back');
  }
  app.stop();
});

test('a right click in the Markdown preview opens its own menu alone, whose one entry closes the preview', async () => {
  const app = await boot();
  const doc = await openFile(app, 'a.md', new TextEncoder().encode('# A\n\nsome text\n'));
  await app.togglePreview();
  const pv = document.querySelector('.md-preview');
  assert.ok(pv, 'the preview is open');
  const allowed = app.preview.el.querySelector('p').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));
  assert.equal(allowed, false, 'the page\'s own menu is suppressed');
  const rows = [...document.querySelectorAll('.ctx-menu .menu-item')].map((r) => r.querySelector('.mi-title').textContent);
  assert.deepEqual([document.querySelectorAll('.ctx-menu').length, rows], [1, ['Close preview']]);
  document.querySelector('.ctx-menu .menu-item').click();
  await tick();
  assert.deepEqual([app.preview, document.querySelector('.md-preview'), doc.editor.getValue(), doc.dirty], [null, null, '# A\n\nsome text\n', false]);
  app.stop();
});

/** A page worker module run here in a scope of its own, as `self`: answers that scope. */
async function workerScope(module) {
  const scope = {};
  const savedSelf = globalThis.self;
  globalThis.self = scope;
  try { await import(module); } finally { globalThis.self = savedSelf; }
  return scope;
}

test('a long Markdown text is rendered for the preview by a worker after an edit; an older answer never covers a newer one', async () => {
  const scope = await workerScope('./markdown_worker.js');
  const { renderMarkdown } = await import('./markdown.js');
  // The worker's answers wait here until the test lets them go, in the order it chooses.
  const held = [], made = [];
  let failing = false;
  const FakeWorker = class {
    constructor(url) { made.push(String(url)); }
    postMessage(data) {
      held.push(() => {
        if (failing) { this.onerror?.({ type: 'error' }); return; }
        scope.postMessage = (answer) => this.onmessage?.({ data: answer });
        const outside = globalThis.self;
        globalThis.self = scope;
        try { scope.onmessage({ data }); } finally { globalThis.self = outside; }
      });
    }
    terminate() {}
  };
  const app = await boot();
  try {
    // Long enough for the worker in few blocks, which a test page patches quickly.
    const long = Array.from({ length: 40 }, (_, i) => `## Part ${i}\n\n${'Some *text* here. '.repeat(100)}\n\n\`\`\`js\nconst x${i} = ${i};\n\`\`\`\n`).join('\n');
    const doc = await openFile(app, 'long.md', new TextEncoder().encode(long));
    // There only while the preview makes its worker: the page's other workers are not this one.
    globalThis.Worker = FakeWorker;
    try { await app.togglePreview(); } finally { delete globalThis.Worker; }
    const pv = app.preview.el;
    const ed = doc.editor;
    const showsText = (what) => assert.ok(pv.innerHTML === renderMarkdown(ed.getValue()), what);
    showsText('opened: drawn at once by the page');
    // The edit's render as the page asks for it, after its pause.
    const asked = async (n) => { for (let i = 0; i < 400 && held.length < n; i++) await new Promise((r) => setTimeout(r, 5)); assert.equal(held.length, n); };
    const answer = async (at) => { held.splice(at, 1)[0](); await tick(); await tick(); };
    ed.edit(0, 0, 'first\n\n');
    await asked(1);
    await answer(0);
    showsText('the worker\'s blocks show what the page would have drawn');
    ed.edit(0, 0, 'older\n\n');
    await asked(1);
    ed.edit(0, 0, 'newer\n\n');
    await asked(2);
    await answer(1);
    await answer(0);
    showsText('the older answer, coming last, is not drawn');
    failing = true;
    ed.edit(0, 0, 'failed\n\n');
    await asked(1);
    await answer(0);
    showsText('a failed worker: the page draws it itself');
    assert.deepEqual(made, ['http://localhost/src/markdown_worker.js'], 'one worker, of the page\'s module');
  } finally {
    app.stop();
  }
});

test('text still to be read is handed to the clipboard at once, and a read that fails says its own error', async () => {
  const app = await boot();
  const written = [];
  const had = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  const hadItem = globalThis.ClipboardItem;
  globalThis.ClipboardItem = class { constructor(parts) { this.parts = parts; } };
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: {
    writeText: async () => { throw new Error('no activation left'); },
    write: async ([item]) => { written.push('asked'); written.push(await (await item.parts['text/plain']).text()); },
  } });
  try {
    let give;
    const copying = app.copyText(new Promise((r) => { give = r; }), 'hex');
    assert.deepEqual(written, ['asked'], 'the clipboard is asked before the text has come');
    give('41 42');
    await copying;
    assert.deepEqual(written, ['asked', '41 42']);
    assert.equal(document.querySelector('.toast')?.textContent, 'Copied: hex');
    await assert.rejects(app.copyText(Promise.reject(new Error('The file ended before the selection: it was changed on disk.')), 'hex'), /changed on disk/);
  } finally {
    if (had) Object.defineProperty(navigator, 'clipboard', had); else delete navigator.clipboard;
    if (hadItem) globalThis.ClipboardItem = hadItem; else delete globalThis.ClipboardItem;
  }
});

test('names and sentences from outside are shown as text', async () => {
  const app = await boot();
  const doc = await openFile(app, '<img src=x onerror="globalThis.hit=1">.txt', new TextEncoder().encode('x'));
  assert.equal(app.panes[0].tabbar.querySelector('img'), null);
  assert.match(app.panes[0].tabbar.textContent, /<img src=x/);
  files.delete(doc.name);
  await app.openNativeFile(new (await import('./fs.js')).NativeFS('C'), [], '<b>gone</b>.txt');
  assert.equal(app.toastEl.querySelector('b'), null);
  doc.dirty = true;
  const closing = app.closeDoc(doc);
  await tick();
  assert.match(overlayText(), /Save changes to "<img src=x/);
  assert.equal(document.querySelector('.overlay img'), null);
  await pressInDialog('Escape');
  await closing;
  app.stop();
});

test('the interface language sets the page language and right-to-left writing', async () => {
  const { setDictionary } = await import('./i18n.js');
  setDictionary('ar', { Files: 'ملفات' });
  try {
    const app = await boot();
    assert.equal(document.documentElement.lang, 'ar');
    assert.ok(document.documentElement.classList.contains('rtl-text'));
    assert.equal(app.menuBarEl.firstChild.textContent, 'ملفات');
    app.stop();
  } finally {
    setDictionary('en', {});
  }
  const app = await boot();
  assert.ok(!document.documentElement.classList.contains('rtl-text'));
  app.stop();
});

test('a text tool that reads nothing puts its text in at the caret; one that converts takes the whole text when nothing is selected', async () => {
  const app = await boot();
  const ed = app.active.editor;
  const run = async (id) => {
    const done = app.textTools(id);
    for (let i = 0; i < 100 && !(document.querySelector('.tt-dlg textarea[readonly]')?.value); i++) await new Promise((r) => setTimeout(r, 0));
    document.querySelector('.tt-dlg .dlg-btns .btn.primary').click();
    return done;
  };
  ed.setValue('first\nsecond');
  ed.setSelection(5);
  const id = await run('uuid');
  assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(ed.getValue(), 'first' + id + '\nsecond');
  ed.setValue('first\nsecond');
  ed.setSelection(0, 5);
  const stamp = await run('date');
  assert.equal(ed.getValue(), stamp + '\nsecond', 'a selection is replaced');
  ed.setValue('hi');
  ed.setSelection(1);
  await run('b64e');
  assert.equal(ed.getValue(), 'aGk=', 'a converter with nothing selected takes the whole text');
  app.stop();
});

// The manage tools dialog as the user drives it: the topmost dialog, its buttons, a tool added with a key pressed.
const topDialog = () => [...document.querySelectorAll('.overlay .dialog')].at(-1);
const buttonIn = (d, label) => [...d.querySelectorAll('button')].find((b) => b.textContent === label);
const fill = (input, value) => { input.value = value; input.dispatchEvent(new Event('input', { bubbles: true })); };
async function openTools(app) {
  const done = app.manageTools();
  await until(() => topDialog()?.querySelector('.tool-list'));
  return { done };
}
async function editInDialog(open, fields, key) {
  const before = topDialog();
  open();
  await until(() => topDialog() !== before && topDialog().querySelector('input[aria-label="Shortcut"]'));
  const d = topDialog(), field = d.querySelector('input[aria-label="Shortcut"]');
  const shown = field.value;
  const [name, command] = d.querySelectorAll('.tool-form input.input');
  if (fields) { fill(name, fields[0]); fill(command, fields[1]); }
  if (key) field.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...key }));
  const note = d.querySelector('.tool-keys + .tool-note').textContent;
  buttonIn(d, fields || key ? 'Save' : 'Cancel').click();
  await until(() => !d.isConnected);
  return { shown, note };
}
const toolRows = () => [...document.querySelectorAll('.overlay .tool-item')].map((r) => r.firstChild.textContent);

test('a key given to a tool in its dialog runs that tool, whoever held it; the note names the holder of the moment', async () => {
  // what is set, the key pressed, its combination, who held it and a key that still runs that command
  for (const [setting, key, combo, holder, kept] of [
    [{ keymap: { 'view.stats': ['Ctrl+Alt+E'] } }, { key: 'e', code: 'KeyE', ctrlKey: true, altKey: true }, 'Ctrl+Alt+E', 'Document statistics...', null],
    [{}, { key: 'F1', code: 'F1' }, 'F1', 'Help and shortcuts', null],
    [{ keymapPreset: 'vscode' }, { key: 'd', code: 'KeyD', ctrlKey: true }, 'Ctrl+D', 'Add the next occurrence to the selection', null],
    [{}, { key: 's', code: 'KeyS', ctrlKey: true }, 'Ctrl+S', 'Save', ['F2', 'file.save']],
  ]) {
    localStorage.clear();
    for (const [k, v] of Object.entries(setting)) localStorage.setItem('penwick.' + k, JSON.stringify(v));
    const app = await boot();
    const { done } = await openTools(app);
    const first = await editInDialog(() => buttonIn(topDialog(), 'Add...').click(), ['Toucher', 'touch touched.txt'], key);
    assert.equal(first.note, `${combo} is used by "${holder}"; this tool takes it over.`);
    assert.equal(app.keymap.commandFor(combo), 'tool.tool6', `${combo} runs the tool`);
    if (kept) assert.equal(app.keymap.commandFor(kept[0]), kept[1], `${kept[0]} still runs ${kept[1]}`);
    const second = await editInDialog(() => buttonIn(topDialog(), 'Add...').click(), ['Second', 'touch second.txt'], key);
    assert.equal(second.note, `${combo} is used by "Toucher"; this tool takes it over.`);
    assert.equal(app.keymap.commandFor(combo), 'tool.tool7');
    assert.deepEqual(toolRows().slice(-2), ['Toucher', 'Second ' + combo]);
    buttonIn(topDialog(), 'Close').click();
    await done;
    app.stop();
    const again = await boot();
    assert.equal(again.keymap.commandFor(combo), 'tool.tool7', `${combo} after a restart`);
    again.stop();
  }
});

test('the tools list shows the key that runs each tool; a deleted tool\'s key does not pass to the next one added', async () => {
  let app = await boot();
  app.setTools([...app.tools, { id: 'tool6', name: 'Mine', command: 'touch mine.txt', dir: '', save: 'none', keepOpen: false, keys: 'Ctrl+Alt+R' }]);
  localStorage.setItem('penwick.keymap', JSON.stringify({ 'tool.tool6': ['Ctrl+Alt+Y'] }));
  app.rebuildKeymap();
  const { done } = await openTools(app);
  assert.equal(toolRows().at(-1), 'Mine Ctrl+Alt+Y');
  const rows = () => document.querySelectorAll('.overlay .tool-item');
  rows()[rows().length - 1].click();
  assert.equal((await editInDialog(() => buttonIn(topDialog(), 'Edit...').click())).shown, 'Ctrl+Alt+Y');
  buttonIn(topDialog(), 'Delete').click();
  await until(() => topDialog().textContent.includes('Delete "Mine"?'));
  const confirm = topDialog();
  buttonIn(confirm.querySelector('.dlg-btns'), 'Delete').click();
  await until(() => !toolRows().includes('Mine Ctrl+Alt+Y'));
  await editInDialog(() => buttonIn(topDialog(), 'Add...').click(), ['Other', 'touch other.txt']);
  assert.equal(toolRows().at(-1), 'Other');
  buttonIn(topDialog(), 'Close').click();
  await done;
  app.stop();
  for (const boots of [1, 2]) {
    assert.equal(app.tools.at(-1).id, 'tool6');
    assert.deepEqual([app.keymap.keysFor('tool.tool6'), app.keymap.commandFor('Ctrl+Alt+Y')], [[], undefined], `start ${boots}`);
    app = await boot();
    app.stop();
  }
});

test('a tool whose working folder is not there says so and starts nothing', async () => {
  const app = await boot();
  files.set('work/x.txt', { bytes: new TextEncoder().encode('x'), mtime: 1 });
  for (const [dir, started] of [['C:\\nope\\x', false], ['C:\\work\\x.txt', false], ['C:\\', true]]) {
    app.toastEl.textContent = '';
    await app.runTool({ id: 't', name: 'List', command: 'ls', dir, save: 'none', keepOpen: false, keys: '' });
    if (started) assert.equal(app.toastEl.textContent, 'Started: List', dir);
    else assert.equal(app.toastEl.textContent, `The working folder "${dir}" was not found.`, dir);
  }
  app.stop();
});

test('a recorded macro replays typing and recordable commands', async () => {
  const app = await boot();
  const ed = app.active.editor;
  ed.setValue('b\na');
  ed.setSelection(0);
  await app.exec('macro.record');
  assert.equal(app.statusRec.textContent, '● REC');
  for (const k of ['x', 'y']) keydown(ed.view.contentDOM, k, { code: 'Key' + k.toUpperCase() });
  ed.edit(0, 0, 'xy');
  await app.exec('lines.sortAsc');
  await app.exec('edit.copy');
  await app.exec('macro.record');
  assert.deepEqual(app.lastMacro, [{ k: 'type', t: 'x' }, { k: 'type', t: 'y' }, { k: 'cmd', id: 'lines.sortAsc' }]);
  assert.equal(app.statusRec.textContent, '');
  ed.setValue('q\np');
  ed.setSelection(0);
  await app.exec('macro.play');
  assert.equal(ed.getValue(), 'p\nxyq');
  // Played at several carets: each step at every one of them.
  const { EditorSelection } = await import('@codemirror/state');
  app.lastMacro = [{ k: 'type', t: 'x' }, { k: 'enter' }, { k: 'type', t: 'yz' }, { k: 'bs' }, { k: 'tab' }];
  ed.setValue('  one\n  two\nthree');
  ed.view.dispatch({ selection: EditorSelection.create([EditorSelection.cursor(5), EditorSelection.cursor(11)]) });
  await app.exec('macro.play');
  assert.equal(ed.getValue(), '  onex\n  y\t\n  twox\n  y\t\nthree');
  app.stop();
});

/**
 * Replays each case's one step in each engine: [text, caret, step, text after]; `alsoCheck`
 * (editor, engine, case) runs after each replay.
 */
async function replayInBothEngines(app, cases, alsoCheck = () => {}) {
  for (const engine of ['cm6', 'classic']) {
    if ((app.active.editor.el.classList.contains('ed-cm') ? 'cm6' : 'classic') !== engine) await app.exec('editor.engine');
    for (const c of cases) {
      const [text, at, k, want] = c;
      const e = app.active.editor;
      e.setValue(text);
      e.setSelection(at);
      app.lastMacro = [{ k }];
      await app.exec('macro.play');
      assert.equal(e.getValue(), want, `${engine}: ${k} at ${at} of ${JSON.stringify(text)}`);
      alsoCheck(e, engine, c);
    }
  }
}

test('a replayed Backspace or Delete takes a character of two code units whole, in both engines', async () => {
  const app = await boot();
  const cases = [
    // text, caret, step, text after
    ['A\u{1F600}\nB', 3, 'bs', 'A\nB'],
    ['A\u{1F600}\nB', 1, 'del', 'A\nB'],
    ['x\n\u{1F600}\u{1F600}', 4, 'bs', 'x\n\u{1F600}'],
    ['ab', 2, 'bs', 'a'],
    ['ab', 0, 'del', 'b'],
    ['\u00e9\u00e9', 1, 'del', '\u00e9'],
  ];
  await replayInBothEngines(app, cases);
  app.stop();
});

test('moving a line beside empty lines, in both engines', async () => {
  const app = await boot();
  const cases = [
    // text, caret, command, text after
    ['\nabc\ndef\n', 0, 'lines.moveDown', 'abc\n\ndef\n'],
    ['\nabc\ndef\n', 0, 'lines.moveUp', '\nabc\ndef\n'],
    ['a\n\nb', 3, 'lines.moveUp', 'a\nb\n'],
    ['\nb', 1, 'lines.moveUp', 'b\n'],
  ];
  for (const engine of ['cm6', 'classic']) {
    if ((app.active.editor.el.classList.contains('ed-cm') ? 'cm6' : 'classic') !== engine) await app.exec('editor.engine');
    for (const [text, at, command, want] of cases) {
      const e = app.active.editor;
      e.setValue(text);
      e.setSelection(at);
      await app.exec(command);
      assert.equal(e.getValue(), want, `${engine}: ${command} at ${at} of ${JSON.stringify(text)}`);
    }
  }
  app.stop();
});

test('a macro replays an accepted completion as what it put in, and word deletions as the keys made them', async () => {
  const app = await boot();
  const ed = app.active.editor;
  const { insertCompletionText } = await import('@codemirror/autocomplete');
  ed.setValue('const myLongVariable = 1;\n');
  ed.setSelection(26);
  await app.exec('macro.record');
  for (const k of ['m', 'y']) keydown(ed.view.contentDOM, k, { code: 'Key' + k.toUpperCase() });
  ed.edit(26, 26, 'my');
  // Enter on the open list: the list takes the key (not the editor's new line) and puts its word in place of the typed one.
  keydown(ed.view.dom, 'Enter', { code: 'Enter' });
  ed.view.dispatch(insertCompletionText(ed.view.state, 'myLongVariable', 26, 28));
  keydown(ed.view.contentDOM, ';', { code: 'Semicolon' });
  keydown(ed.view.contentDOM, 'Backspace', { code: 'Backspace', ctrlKey: true });
  keydown(ed.view.contentDOM, 'Delete', { code: 'Delete', ctrlKey: true });
  await app.exec('macro.record');
  assert.deepEqual(app.lastMacro, [{ k: 'type', t: 'm' }, { k: 'type', t: 'y' }, { k: 'complete', back: 2, t: 'myLongVariable' }, { k: 'type', t: ';' },
    { k: 'bsword' }, { k: 'delword' }]);
  app.lastMacro = app.lastMacro.slice(0, 4);
  ed.setValue('const myLongVariable = 1;\n');
  ed.setSelection(26);
  await app.exec('macro.play');
  assert.equal(ed.getValue(), 'const myLongVariable = 1;\nmyLongVariable;');

  // Both engines take the same text for a word deletion, the classic one for the key as for its replay.
  const cases = [
    // text, caret, step, text after
    ['abc def', 7, 'bsword', 'abc '],
    ['abc def', 4, 'bsword', 'def'],
    ['foo   ', 6, 'bsword', 'foo'],
    ['a.b;', 4, 'bsword', 'a.b'],
    ['one\ntwo', 4, 'bsword', 'onetwo'],
    ['abc def', 3, 'delword', 'abc'],
    ['abc def', 0, 'delword', ' def'],
    ['one\ntwo', 3, 'delword', 'onetwo'],
    ['x\u{1F600}\u{1F600}', 5, 'bsword', 'x'],
  ];
  await replayInBothEngines(app, cases, (e, engine, [text, at, k, want]) => {
    if (engine !== 'classic') return;
    e.setValue(text);
    e.setSelection(at);
    keydown(e.ta, k === 'bsword' ? 'Backspace' : 'Delete', { ctrlKey: true });
    assert.equal(e.getValue(), want, `classic key: ${k} at ${at} of ${JSON.stringify(text)}`);
  });
  app.stop();
});

test('recordable commands and bookmarks', async () => {
  const { isRecordableCommand } = await import('./macros.js');
  assert.deepEqual(['edit.undo', 'lines.join', 'view.fold', 'macro.play', 'edit.copy', 'file.save'].map(isRecordableCommand), [true, true, true, false, false, false]);
  const app = await boot();
  const ed = app.active.editor;
  ed.setValue('one\ntwo\nthree');
  ed.gotoLine(3);
  app.toggleBookmarkAtLine();
  ed.gotoLine(1);
  app.toggleBookmarkAtLine();
  app.stepBookmark(1);
  assert.equal(ed.status().line, 3);
  app.stepBookmark(1);
  assert.equal(ed.status().line, 1, 'wraps around');
  app.clearBookmarks();
  assert.deepEqual(ed.bookmarks(), []);
  app.stop();
});

test('go to anything: tabs, workspace files not open, lines', async () => {
  const app = await boot();
  for (const n of ['alpha.txt', 'beta.md', 'notes.txt']) files.set(n, { bytes: new TextEncoder().encode(n), mtime: 1 });
  await app.setWorkspace({ drive: 'C', name: 'root', path: [] }, false);
  await app.buildWsIndex();
  assert.equal(app.wsIndex.length, 3);
  assert.equal(app.statusWs.textContent, '⌗ root');
  await app.openNativeFile(new (await import('./fs.js')).NativeFS('C'), [], 'notes.txt');
  const p = app.gotoAnything();
  await tick();
  const rows = () => [...document.querySelectorAll('.overlay .pick-label')].map((r) => r.textContent);
  assert.deepEqual(rows(), ['Untitled', 'notes.txt', 'alpha.txt', 'beta.md'], 'an open file is listed once, as its tab');
  const input = document.querySelector('.overlay .pick-in');
  for (const [text, want] of [[' :42 ', ['Go to line 42']], ['bet', ['beta.md']]]) {
    input.value = text;
    input.dispatchEvent(new Event('input'));
    assert.deepEqual(rows(), want, text);
  }
  await pressInDialog('Enter');
  await p;
  await tick();
  assert.equal(app.active.name, 'beta.md');
  assert.equal(JSON.parse(localStorage.getItem('penwick.workspace')).name, 'root');
  app.stop();
});

test('the folder named on the command line, already the workspace, keeps the folders open in its tree', async () => {
  const app = await boot();
  files.set('proj/src/a.txt', { bytes: new TextEncoder().encode('a'), mtime: 1 });
  await app.setWorkspace({ drive: 'C', name: 'proj', path: ['proj'], expanded: ['proj/src'] }, false);
  assert.equal(await app.workspaceFromPath('C', ['proj']), true);
  assert.deepEqual(JSON.parse(localStorage.getItem('penwick.workspace')).expanded, ['proj/src']);
  assert.equal(await app.workspaceFromPath('C', ['proj', 'src']), true);
  assert.equal(JSON.parse(localStorage.getItem('penwick.workspace')).expanded, undefined, 'another folder starts closed');
  app.stop();
});

test('a file or folder renamed in the workspace tree takes its open tabs along; a file counts as inside itself', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  files.set('notes.txt', { bytes: new TextEncoder().encode('# plan\n'), mtime: 1 });
  files.set('sub/x.c', { bytes: new TextEncoder().encode('int x;\n'), mtime: 1 });
  await app.setWorkspace({ drive: 'C', name: 'root', path: [] }, false);
  const notes = await app.openNativeFile(new NativeFS('C'), [], 'notes.txt');
  const x = await app.openNativeFile(new NativeFS('C'), ['sub'], 'x.c');
  assert.deepEqual([app.openDocsInside(['notes.txt']), app.openDocsInside(['sub']), app.openDocsInside(['sub', 'x.c']), app.openDocsInside(['no'])], [1, 1, 1, 0]);
  app.followRename(['notes.txt'], ['plan.md']);
  assert.deepEqual([notes.path, notes.name, notes.language], [[], 'plan.md', 'markdown'], 'the new name, and the language it gives');
  app.followRename(['sub'], ['lib']);
  assert.deepEqual([x.path, x.name, x.language], [['lib'], 'x.c', 'c']);
  assert.equal(document.title, 'x.c - Penwick');
  assert.deepEqual([...document.querySelectorAll('.tab .tab-name, .tab .tab-title')].map((t) => t.textContent).filter((t) => /plan|x\.c|notes/.test(t)), ['plan.md', 'x.c']);
  app.stop();
});

test('a folder or file deleted in the workspace tree leaves its open tabs unsaved at once and backed up, without blaming another program', async () => {
  const store = new MemoryTextStore();
  const app = await boot(store);
  const { NativeFS } = await import('./fs.js');
  for (const [k, t] of [['f/g.txt', 'precious\n'], ['f/deep/h.txt', 'deep\n'], ['c.txt', 'see\n'], ['other.txt', 'stays\n']]) files.set(k, { bytes: new TextEncoder().encode(t), mtime: 1 });
  await app.setWorkspace({ drive: 'C', name: 'root', path: [] }, false);
  const open = async (segs) => app.openNativeFile(new NativeFS('C'), segs.slice(0, -1), segs.at(-1));
  const g = await open(['f', 'g.txt']);
  app.cloneToOtherView(g);
  const clone = app.active;
  const h = await open(['f', 'deep', 'h.txt']);
  const c = await open(['c.txt']);
  const other = await open(['other.txt']);
  const remove = async (name, isDir) => {
    const done = app.wsPanel.deleteEntry({ name, path: [name], key: name, isDir });
    for (let i = 0; i < 20 && !document.querySelector('.overlay'); i++) await tick();
    [...document.querySelectorAll('.overlay .dlg-btns button')].find((b) => b.textContent === 'Delete').click();
    await done;
  };
  const state = (d) => [d.name, !!d.missing, d.dirty, d.editor.getValue()];
  for (const [name, isDir, gone] of [['f', true, [g, clone, h]], ['c.txt', false, [c]]]) {
    app.toastEl.textContent = '';
    await remove(name, isDir);
    assert.deepEqual(gone.map(state), gone.map((d) => [d.name, true, true, d.editor.getValue()]), `${name}: at once, in both views`);
    await app.checkDiskChanges();
    assert.doesNotMatch(app.toastEl.textContent, /another program/, `${name}: this editor deleted it`);
  }
  assert.deepEqual(state(other), ['other.txt', false, false, 'stays\n']);
  await app.saveSessionNow();
  const kept = JSON.parse(localStorage.getItem('penwick.session')).docs.filter((d) => d.backup);
  assert.deepEqual(await Promise.all(kept.map((d) => store.get(d.backup))), ['precious\n', 'deep\n', 'see\n'], 'their texts outlive the window');
  app.stop();
});

test('a file that cannot be opened is named in the error, with the reason', async () => {
  const app = await boot();
  const before = app.docs.length;
  await app.openNativeFile(new (await import('./fs.js')).NativeFS('C'), [], 'gone.txt');
  assert.equal(app.toastEl.textContent, 'Cannot open "gone.txt". Not found');
  assert.equal(app.docs.length, before, 'no tab is made for it');
  app.stop();
});

test('a save that fails names the file and keeps the text unsaved; a quiet save says it once', async () => {
  const app = await boot();
  const d = await openFile(app, 'locked.txt', new TextEncoder().encode('keep\n'));
  files.get('locked.txt').denied = true;
  d.editor.setValue('changed\n');
  app.computeDirty(d);
  assert.equal(await app.saveDoc(d), false);
  assert.equal(app.toastEl.textContent, 'Could not save "locked.txt": Access denied');
  assert.equal(d.dirty, true);
  assert.equal(new TextDecoder().decode(files.get('locked.txt').bytes), 'keep\n');
  app.toastEl.textContent = '';
  assert.equal(await app.saveDoc(d, true), false);
  assert.equal(app.toastEl.textContent, 'Could not save "locked.txt": Access denied', 'the first quiet failure is told');
  app.toastEl.textContent = '';
  await app.saveDoc(d, true);
  assert.equal(app.toastEl.textContent, '', 'and not again at every autosave');
  app.stop();
});

test('a side panel hidden while it has the keyboard hands it back to the text', async () => {
  const app = await boot();
  const inText = () => app.active.editor.el.contains(document.activeElement);
  await app.setWorkspace({ drive: 'C', name: 'root', path: [] }, false);
  if (!app.wsPaneOn) app.toggleWorkspacePane();
  app.wsPanel.focus();
  assert.equal(app.wsPanel.el.contains(document.activeElement), true);
  app.toggleWorkspacePane();
  assert.equal(inText(), true, 'the workspace tree');
  app.toggleOutline();
  assert.equal(app.outlinePanel.el.contains(document.activeElement), true, 'the outline takes the keyboard when it opens');
  app.toggleOutline();
  assert.equal(inText(), true, 'the outline');
  // A file opened from the tree takes the keys, also the one already shown.
  files.set('shown.txt', { bytes: new TextEncoder().encode('x'), mtime: 1 });
  for (const round of ['opened', 'already shown']) {
    app.wsPanel.focus();
    await app.openFromTree(['shown.txt']);
    assert.deepEqual([app.active.name, inText()], ['shown.txt', true], round);
  }
  app.stop();
});

test('restoring single documents: deleted files, shorter files, untitled texts', async () => {
  const store = new MemoryTextStore();
  const app = await boot(store);
  const rec = (o) => ({ name: 'a.txt', drive: 'C', path: [], encoding: 'utf-8', bom: false, eol: '\n', language: 'plaintext', manualLanguage: false, caret: [0, 0], dirty: false, mtime: 1, ...o });
  await store.put('k-1', 'unsaved words');
  const gone = await app.restoreDoc(rec({ dirty: true, backup: 'k-1' }));
  assert.equal(gone.editor.getValue(), 'unsaved words');
  assert.deepEqual([gone.drive, gone.path, gone.dirty], ['C', [], true], 'a deleted file comes back from its text, dirty, at its place');
  assert.equal(await app.restoreDoc(rec({})), null, 'a clean document whose file is gone fails');
  files.set('a.txt', { bytes: new TextEncoder().encode('short\r\n'), mtime: 5 });
  const clean = await app.restoreDoc(rec({ caret: [50, 60], encoding: 'latin1', eol: '\n' }));
  assert.deepEqual([clean.editor.selectionStart, clean.editor.selectionEnd], [6, 6], 'the caret is clamped to the shorter text');
  assert.deepEqual([clean.encoding, clean.eol, clean.dirty, clean.mtime], ['utf-8', '\r\n', false, 5], 'the format of the disk wins for a clean document');
  const big = await app.restoreDoc(rec({ name: 'big.txt' }));
  assert.equal(big, null);
  files.set('big.txt', { bytes: new TextEncoder().encode('first line\nsecond\n'), short: true, size: 256 * MiB + 1, mtime: 1 });
  const viewer = await app.restoreDoc(rec({ name: 'big.txt' }));
  assert.ok(viewer.viewer, 'a clean tab whose file outgrew the editor comes back in the huge-file viewer');
  assert.equal(viewer.editor.getValue(), 'first line\nsecond\n');
  viewer.viewer.close();
  await store.put('k-2', 'note');
  const untitled = await app.restoreDoc({ name: 'Untitled', encoding: 'utf-8', caret: [0, 0], dirty: false, backup: 'k-2' });
  assert.deepEqual([untitled.editor.getValue(), untitled.dirty, untitled.vfs], ['note', false, undefined]);
  app.stop();
});

test('tabs of files not made yet come back as those new tabs at the next start, with nothing said', async () => {
  const store = new MemoryTextStore();
  let app = await boot(store);
  const empty = await app.openAbsolutePath('C:\\fresh.md');
  const typed = await app.openAbsolutePath('C:\\draft.txt');
  typed.editor.edit(0, 0, 'first words');
  assert.equal(await app.saveSessionNow(), true);
  app.stop();
  app.toastEl.textContent = '';
  app = await boot(store);
  const back = (n) => app.docs.find((d) => d.name === n);
  assert.deepEqual([back('fresh.md').editor.getValue(), back('fresh.md').dirty, back('fresh.md').newFile], ['', false, true], empty.name);
  assert.deepEqual([back('draft.txt').editor.getValue(), back('draft.txt').dirty, back('draft.txt').newFile], ['first words', true, true], typed.name);
  await app.checkDiskChanges();
  assert.equal(app.toastEl.textContent, '', 'no tab lost, and no file taken for deleted');
  assert.match(app.tabTip(back('fresh.md')), /fresh\.md$/);
  assert.equal(await app.saveDoc(back('draft.txt')), true);
  assert.equal(new TextDecoder().decode(files.get('draft.txt').bytes), 'first words');
  app.stop();
});

test('keymap editor: saving unchanged text keeps every combination; bad entries store nothing', async () => {
  localStorage.setItem('penwick.keymap', JSON.stringify({ 'file.print': ['Ctrl+S'] }));
  const app = await boot();
  assert.deepEqual(app.keymap.keysFor('file.save'), ['F2']);
  const before = app.keymap.all();
  let p = app.keymapEditor();
  await tick();
  document.querySelector('.overlay .btn.primary').click();
  await p;
  const stored = JSON.parse(localStorage.getItem('penwick.keymap'));
  assert.deepEqual(Object.keys(stored).sort(), ['file.print', 'file.save']);
  assert.deepEqual(app.keymap.all(), before);
  p = app.keymapEditor();
  await tick();
  document.querySelector('.overlay .keymap-ta').value = '{"file.save": "Ctrl+S"}';
  document.querySelector('.overlay .btn.primary').click();
  await tick();
  assert.match(app.toastEl.textContent, /Could not save shortcuts: "file.save" must be a list/);
  assert.deepEqual(JSON.parse(localStorage.getItem('penwick.keymap')), stored);
  // The text typed is not lost: the editor is open again with it, and text that is not JSON fares the same.
  assert.equal(document.querySelectorAll('.overlay').length, 1);
  const again = document.querySelector('.overlay .keymap-ta');
  assert.equal(again.value, '{"file.save": "Ctrl+S"}');
  again.value = '{"file.save": ["Ctrl+S"],';
  document.querySelector('.overlay .btn.primary').click();
  await tick();
  assert.match(app.toastEl.textContent, /^Could not save shortcuts: /);
  assert.equal(document.querySelector('.overlay .keymap-ta').value, '{"file.save": ["Ctrl+S"],');
  [...document.querySelectorAll('.overlay .btn')].find((b) => b.textContent === 'Cancel').click();
  await p;
  assert.equal(document.querySelector('.overlay'), null);
  assert.deepEqual(JSON.parse(localStorage.getItem('penwick.keymap')), stored);
  app.stop();
});

const NAMES = 'Esc, Delete, Insert, Enter, PageUp, PageDown, Space, Tab, Backspace, Home, End, Up, Down, Left, Right, Num+, Num-, Num*, Num/';
test('keymap editor: a keymap that is not an object, or a key that could never be a shortcut, is refused in words', async () => {
  localStorage.setItem('penwick.keymap', JSON.stringify({ 'file.print': ['Ctrl+S'] }));
  const app = await boot();
  const stored = localStorage.getItem('penwick.keymap');
  const p = app.keymapEditor();
  await tick();
  const cases = [
    ['null', 'The shortcuts must be an object of command ids, each with a list of keys.'],
    ['[["x"]]', 'The shortcuts must be an object of command ids, each with a list of keys.'],
    ['"Ctrl+S"', 'The shortcuts must be an object of command ids, each with a list of keys.'],
    ['{"case.upper": ["5"]}', '"5" of "case.upper" types a character and cannot be a shortcut: add Ctrl or Alt.'],
    ['{"case.upper": ["Shift+a"]}', '"Shift+a" of "case.upper" types a character and cannot be a shortcut: add Ctrl or Alt.'],
    ['{"edit.undo": ["Ctrl+Z", 5, null]}', 'Each key of "edit.undo" must be a key combination in quotes, such as "Ctrl+S".'],
    ['{"edit.undo": [""]}', 'Each key of "edit.undo" must be a key combination in quotes, such as "Ctrl+S".'],
    // Dropped, the word would leave another key than the one written: Ctrl+Bar in place of Ctrl+S and F2.
    ['{"file.save": ["Ctrl+Foo+Bar"]}', '"Ctrl+Foo+Bar" of "file.save" holds "Foo", which is not a modifier: use Ctrl, Alt or Shift.'],
    ['{"file.save": ["F2", "Hyper+a"]}', '"Hyper+a" of "file.save" holds "Hyper", which is not a modifier: use Ctrl, Alt or Shift.'],
    // No key press gives these names: stored, they would look bound and never run.
    ['{"file.save": ["Ctrl+Flurb"]}', '"Ctrl+Flurb" of "file.save" holds "Flurb", which is not a key: use one character, F1 to F24 or one of ' + NAMES + '.'],
    ['{"file.save": ["F2", "ctrl+f25"]}', '"ctrl+f25" of "file.save" holds "f25", which is not a key: use one character, F1 to F24 or one of ' + NAMES + '.'],
  ];
  for (const [text, err] of cases) {
    document.querySelector('.overlay .keymap-ta').value = text;
    document.querySelector('.overlay .btn.primary').click();
    await tick();
    assert.equal(app.toastEl.textContent, 'Could not save shortcuts: ' + err, text);
    assert.equal(localStorage.getItem('penwick.keymap'), stored, text);
  }
  document.querySelector('.overlay .keymap-ta').value = '{"case.upper": ["Ctrl+Alt+5", "F11", "Esc", "Shift+Delete", "ctrl+f24", "Ctrl+pgdn", "Ctrl+num-"]}';
  document.querySelector('.overlay .btn.primary').click();
  await p;
  assert.equal(app.toastEl.textContent, 'Shortcuts saved.');
  assert.deepEqual(app.keymap.keysFor('case.upper'), ['Ctrl+Alt+5', 'F11', 'Esc', 'Shift+Delete', 'Ctrl+F24', 'Ctrl+PageDown', 'Ctrl+Num-']);
  app.stop();
});

test('keymap editor: a tool\'s key taken from a key press stays, whatever its name', async () => {
  const app = await boot();
  app.setTools([...app.tools, { id: 'tool9', name: 'Pause', command: 'true', dir: '', save: 'none', keepOpen: false, keys: 'Ctrl+Pause' }]);
  const before = app.keymap.all();
  assert.deepEqual(before['tool.tool9'], ['Ctrl+Pause']);
  const p = app.keymapEditor();
  await tick();
  const ta = document.querySelector('.overlay .keymap-ta');
  ta.value = ta.value.replace('"Ctrl+Pause"', '"Ctrl+Pause", "Ctrl+Alt+F9"');
  document.querySelector('.overlay .btn.primary').click();
  await p;
  assert.equal(app.toastEl.textContent, 'Shortcuts saved.');
  assert.deepEqual(app.keymap.keysFor('tool.tool9'), ['Ctrl+Pause', 'Ctrl+Alt+F9']);
  app.stop();
});

test('keymap editor: one key given to two commands is saved, shown with the one that runs it, and the save says so', async () => {
  const app = await boot();
  const p = app.keymapEditor();
  await tick();
  document.querySelector('.overlay .keymap-ta').value = '{"view.wrap": ["Ctrl+J"], "lines.join": ["ctrl+j"]}';
  document.querySelector('.overlay .btn.primary').click();
  await p;
  assert.equal(app.toastEl.textContent, 'Shortcuts saved. Ctrl+J runs "Word wrap" only, not "Join lines".');
  assert.equal(app.keymap.commandFor('Ctrl+J'), 'view.wrap');
  assert.deepEqual([app.keymap.keysFor('view.wrap'), app.keymap.keysFor('lines.join')], [['Ctrl+J'], []]);
  app.stop();
});

test('shortcuts imported from another editor: a combination the keymap editor refuses is skipped', async () => {
  const app = await boot();
  const xml = (rows) => '<NotepadPlus><InternalCommands>' + rows.map(([id, mods, key]) => `<Shortcut id="${id}" Ctrl="${mods.includes('c') ? 'yes' : 'no'}" Alt="${mods.includes('a') ? 'yes' : 'no'}" Shift="${mods.includes('s') ? 'yes' : 'no'}" Key="${key}" />`).join('') + '</InternalCommands></NotepadPlus>';
  const importing = async (text) => {
    app.pickFiles = async () => [{ name: 'shortcuts.xml', size: text.length, text: async () => text }];
    await app.importNppShortcutsCmd();
    return app.toastEl.textContent;
  };
  // A, Shift+A and 5 would be typed, the keypad's digits never reach the keys as such.
  const text = xml([[42024, '', 65], [42024, 's', 65], [42025, '', 53], [44024, 'c', 96], [41006, 'c', 83], [43002, '', 114], [43003, 's', 114]]);
  assert.equal(await importing(text), 'Shortcuts imported from Notepad++: 3 commands.');
  assert.deepEqual(JSON.parse(localStorage.getItem('penwick.keymap')), { 'file.save': ['Ctrl+S'], 'search.next': ['F3'], 'search.prev': ['Shift+F3'] });
  for (const typed of ['A', 'a', '5']) assert.equal(app.keymap.commandFor(typed), undefined, typed);
  assert.deepEqual(app.keymap.keysFor('edit.deleteLine'), ['Ctrl+Shift+K']);
  localStorage.removeItem('penwick.keymap');
  assert.equal(await importing(xml([[42024, '', 65], [42024, 's', 90]])), 'No shortcuts from Notepad++ could be matched.');
  assert.equal(localStorage.getItem('penwick.keymap'), null);
  app.stop();
});

test('a stored plain character as a shortcut is typed, not run', async () => {
  localStorage.setItem('penwick.keymap', JSON.stringify({ 'case.upper': ['5'], 'edit.undo': [5, null] }));
  const app = await boot();
  app.active.editor.setValue('abc');
  const ed = app.active.editor;
  // Outside a text the character is kept from the document, and it runs nothing there either.
  for (const [target, typed] of [[ed.el.querySelector('.cm-content, textarea') ?? ed.el, true], [app.commandBar.input, true], [document.body, false]]) {
    const ev = new KeyboardEvent('keydown', { key: '5', code: 'Digit5', bubbles: true, cancelable: true });
    target.dispatchEvent(ev);
    await tick();
    assert.equal(ev.defaultPrevented, !typed);
  }
  assert.equal(app.active.editor.getValue(), 'abc');
  assert.deepEqual([app.keymap.keysFor('case.upper'), app.keymap.keysFor('edit.undo')], [['Ctrl+Shift+U'], ['Ctrl+Z']]);
  app.stop();
});

test('a snippet session ends when another document takes the keys: Tab there is its own', async () => {
  const app = await boot();
  const tab = (doc) => app.handleSnippetKey({ key: 'Tab', target: doc.editor.el });
  const t = await openFile(app, 't.js', new TextEncoder().encode('for'));
  const start = () => { app.activate(t); t.editor.setSelection(3); assert.equal(tab(t), true, 'for expands'); return [t.editor.selectionStart, t.editor.selectionEnd]; };
  const n = await openFile(app, 'n.txt', new TextEncoder().encode('x'));
  app.cloneToOtherView(t);
  const clone = app.active;
  const switches = [
    ['a click on another tab', () => app.activate(n), n],
    ['the focus entering the other view', () => app.focusView(clone.pane), clone],
  ];
  for (const [what, move, other] of switches) {
    const stop = start();
    move();
    assert.equal(app.active, other, what);
    assert.equal(tab(other), false, `${what}: Tab goes to the document`);
    assert.deepEqual([t.editor.selectionStart, t.editor.selectionEnd], stop, `${what}: the snippet's stops stay where they were`);
  }
});

// Typing and Backspace as the keys make them in each engine.
const typeKey = (ed, t) => (ed.typeText ? ed.typeText(t) : ed.userEdit(ed.selectionStart, ed.selectionEnd, t));
const backspaceKey = (ed) => {
  if (ed.deleteBackward) { ed.deleteBackward(); return; }
  const a = ed.selectionStart, b = ed.selectionEnd;
  ed.userEdit(a === b ? a - 1 : a, b, '');
};

test('snippet placeholders in both engines: copies take exactly what the stop holds, one undo a step, Tab to the next number', async () => {
  localStorage.setItem('penwick.snippets', JSON.stringify({ javascript: [{ name: 'cl', body: 'class ${1:Foo} {\n\tconstructor(${2}) {\n\t\tthis.$1 = $2;$0\n\t}\n}' }] }));
  const app = await boot();
  const t = await openFile(app, 't.js', new Uint8Array());
  const tab = (shiftKey = false) => app.handleSnippetKey({ key: 'Tab', shiftKey, target: t.editor.el });
  const expand = (word) => { app.clearSnippetSession(); t.editor.setValue(word); t.editor.setSelection(word.length); assert.equal(tab(), true, word + ' expands'); };
  const selected = () => t.editor.getValue().slice(t.editor.selectionStart, t.editor.selectionEnd);
  for (const engine of ['cm6', 'classic']) {
    if ((t.editor.el.classList.contains('ed-cm') ? 'cm6' : 'classic') !== engine) await app.exec('editor.engine');
    const ed = () => t.editor;
    const at = (what) => `${engine}: ${what}`;

    expand('for');
    backspaceKey(ed());
    backspaceKey(ed());
    typeKey(ed(), 'w');
    assert.equal(ed().getValue(), 'for (letw = 0; w < n; w++) {\n\t\n}', at('a Backspace past the emptied stop puts nothing into its copies'));

    expand('for');
    ed().setSelection(16);
    typeKey(ed(), '!');
    tab(true);
    assert.equal(selected(), 'i', at('typing before a copy leaves the stop as it was'));
    typeKey(ed(), 'k');
    assert.equal(ed().getValue(), 'for (let k = 0; !k < n; k++) {\n\t\n}', at('typed before a copy'));

    // Every undo comes back to a text that was there, never one with some copies named.
    expand('for');
    const seen = [ed().getValue()];
    // Keys come one task apart, as they do from the keyboard.
    for (const c of 'key') { typeKey(ed(), c); await tick(); seen.push(ed().getValue()); }
    assert.equal(seen.at(-1), 'for (let key = 0; key < n; key++) {\n\t\n}', at('typed into the loop variable'));
    const back = [];
    while (ed().getValue() !== 'for' && back.length < 8) { await app.exec('edit.undo'); back.push(ed().getValue()); }
    assert.ok(back.length <= 4 && back.every((x) => seen.includes(x) || x === 'for'), at('undo walks the typed texts: ' + JSON.stringify(back)));
    const forth = [];
    while (ed().getValue() !== seen.at(-1) && forth.length < 8) { await app.exec('edit.redo'); forth.push(ed().getValue()); }
    assert.ok(forth.every((x) => seen.includes(x)), at('redo walks them again: ' + JSON.stringify(forth)));

    // One stop a number: Tab goes from the typed name to the next number, not to its copies.
    expand('for');
    tab();
    assert.equal(selected(), 'n', at('the second Tab of the for loop'));
    expand('cl');
    for (const c of 'Bar') typeKey(ed(), c);
    tab();
    typeKey(ed(), 'v');
    tab();
    assert.equal(ed().getValue(), 'class Bar {\n\tconstructor(v) {\n\t\tthis.Bar = v;\n\t}\n}', at('the class snippet'));

    // On an indented line of a document indented with spaces: its lines follow, in spaces.
    const spaces = app.insertSpaces;
    app.insertSpaces = true;
    expand('    if');
    const unit = ' '.repeat(app.tabWidth);
    assert.equal(ed().getValue(), `    if () {\n    ${unit}\n    }`, at('an indented snippet'));
    tab();
    assert.equal(ed().selectionStart, '    if () {\n    '.length + unit.length, at('its last stop after the indent'));
    app.insertSpaces = spaces;

    // A caret put outside every place ends the snippet: Tab there is the editor's.
    expand('for');
    ed().setSelection(ed().getValue().length);
    assert.equal(app.snippetStops, null, at('a click past the snippet ends it'));
    assert.equal(tab(), false, at('Tab after it'));
    expand('for');
    ed().setSelection(17);
    assert.notEqual(app.snippetStops, null, at('a caret in a copy keeps the snippet'));
    app.clearSnippetSession();
  }
  app.stop();
});

test('snippet editor: a table that cannot be saved comes back as typed; a good one is kept', async () => {
  const app = await boot();
  const p = app.editSnippets();
  await tick();
  const typed = '{"javascript": [{"name": "log", "body": "console.log($1)"}], "python": {"name": "p"}}';
  document.querySelector('.overlay .keymap-ta').value = typed;
  document.querySelector('.overlay .btn.primary').click();
  await tick();
  assert.match(app.toastEl.textContent, /^Could not save snippets: /);
  assert.equal(document.querySelector('.overlay .keymap-ta').value, typed);
  document.querySelector('.overlay .keymap-ta').value = typed.replace(', "python": {"name": "p"}', '');
  document.querySelector('.overlay .btn.primary').click();
  await p;
  assert.equal(document.querySelector('.overlay'), null);
  assert.deepEqual(app.userSnippets, { javascript: [{ name: 'log', body: 'console.log($1)' }] });
  assert.equal(app.toastEl.textContent, 'Snippets saved.');
  app.stop();
});

test('EditorConfig: indentation applies on open, fixes and line endings on save', async () => {
  const app = await boot();
  files.set('.editorconfig', { bytes: new TextEncoder().encode('root = true\n[*.txt]\nend_of_line = crlf\ntrim_trailing_whitespace = true\ninsert_final_newline = true\nindent_style = space\nindent_size = 2\n'), mtime: 1 });
  const doc = await openFile(app, 'a.txt', new TextEncoder().encode('x  \ny'));
  assert.deepEqual(doc.ec, { eol: '\r\n', trimTrailing: true, finalNewline: true, insertSpaces: true, tabWidth: 2 });
  assert.equal(doc.editor.tabWidth, 2);
  assert.equal(app.statusEc.textContent, 'EditorConfig');
  doc.editor.setValue('x  \ny ');
  assert.equal(await app.saveDoc(doc), true);
  assert.equal(new TextDecoder().decode(files.get('a.txt').bytes), 'x\r\ny\r\n');
  await app.toggleEditorConfig();
  assert.equal(doc.ec, undefined);
  assert.equal(doc.editor.tabWidth, app.tabWidth);
  app.stop();
});

test('a clone in the other view edits the same text; closing the first keeps the clone as an ordinary tab', async () => {
  const app = await boot();
  const doc = await openFile(app, 'c.txt', new TextEncoder().encode('base'));
  app.cloneToOtherView(doc);
  const clone = app.active;
  assert.ok(clone.isClone && clone.twin === doc && doc.twin === clone && clone.pane === 1);
  clone.editor.edit(4, 4, '+');
  assert.equal(doc.editor.getValue(), 'base+');
  assert.ok(doc.dirty && clone.dirty);
  assert.equal(await app.saveDoc(clone), true);
  assert.ok(!doc.dirty && !clone.dirty);
  app.moveToOtherView(clone);
  assert.match(app.toastEl.textContent, /clone is already in the other view/);
  app.toastEl.textContent = '';
  app.dropTab(clone, 0, 0);
  assert.deepEqual([doc.pane ?? 0, clone.pane], [0, 1], 'a dropped tab does not join its twin either');
  assert.match(app.toastEl.textContent, /clone is already in the other view/);
  doc.editor.edit(0, 0, '!');
  await app.closeDoc(doc);
  assert.equal(document.querySelector('.overlay'), null, 'no question: the text lives on in the clone');
  assert.ok(!clone.twin && !clone.isClone);
  assert.equal(clone.editor.getValue(), '!base+');
  app.stop();
});

test('go to anything lists the symbols of the active document after "@"', async () => {
  const app = await boot();
  const doc = await openFile(app, 'm.js', new TextEncoder().encode('function alpha() {\n}\nfunction beta() {\n}\n'));
  const p = app.gotoAnything();
  await tick();
  const input = document.querySelector('.overlay .pick-in');
  input.value = '@';
  input.dispatchEvent(new Event('input'));
  assert.deepEqual([...document.querySelectorAll('.overlay .pick-label')].map((r) => r.textContent), ['alpha', 'beta']);
  assert.equal(document.querySelector('.overlay .pick-hint').textContent, 'function · line 1');
  input.value = '@bet';
  input.dispatchEvent(new Event('input'));
  await pressInDialog('Enter');
  await p;
  assert.equal(doc.editor.status().line, 3);
  app.stop();
});

test('switching the engine keeps text, selection and bookmarks, closes clones and restarts undo', async () => {
  const app = await boot();
  const doc = await openFile(app, 'k.c', new TextEncoder().encode('int a;\nint b;\nint c;\n'));
  assert.equal(doc.language, 'c');
  assert.equal(doc.editor.lineCommentMarker, '//');
  assert.deepEqual([doc.editor.selectionStart, doc.editor.selectionEnd], [0, 0], 'an opened file starts at its beginning');
  doc.editor.edit(0, 0, 'x');
  doc.editor.setBookmarks([2]);
  doc.editor.setSelection(3, 5);
  app.cloneToOtherView(doc);
  const clone = app.active;
  clone.editor.setSelection(0);
  clone.editor.typeText('y');
  await app.exec('edit.undo');
  assert.equal(doc.editor.getValue().slice(0, 3), 'xin', 'undo in the clone takes back its own typing only');
  app.activate(doc);
  await app.exec('edit.toggleComment');
  assert.equal(clone.editor.getValue().slice(0, 4), '//xi');
  await app.exec('edit.undo');
  await app.exec('editor.engine');
  assert.equal(app.editorEngine, 'classic');
  assert.ok(!app.docs.includes(clone) && app.docs.includes(doc) && !doc.twin, 'the clone is closed');
  assert.equal(doc.editor.getValue(), 'xint a;\nint b;\nint c;\n');
  assert.deepEqual([doc.editor.selectionStart, doc.editor.selectionEnd], [3, 5]);
  assert.equal(doc.editor.getLanguage(), 'c');
  assert.match(app.toastEl.textContent, /Classic editor engine on/);
  await app.exec('bookmark.toggle');
  assert.match(app.toastEl.textContent, /Bookmarks need the new editor engine/);
  await app.exec('view.foldAll');
  assert.match(app.toastEl.textContent, /Folding needs the new editor engine/);
  await app.exec('edit.selectNext');
  assert.match(app.toastEl.textContent, /Several cursors need the new editor engine/);
  app.cloneToOtherView(doc);
  assert.match(app.toastEl.textContent, /Clone to other view needs the new editor engine/);
  await app.exec('editor.engine');
  assert.equal(app.editorEngine, 'cm6');
  assert.deepEqual(doc.editor.bookmarks(), [], 'the classic engine keeps no bookmarks');
  doc.editor.undo();
  assert.equal(doc.editor.getValue(), 'xint a;\nint b;\nint c;\n', 'the undo history restarted');
  doc.editor.setSelection(0);
  await app.exec('lines.sortDesc');
  assert.equal(doc.editor.getValue(), 'xint a;\nint c;\nint b;\n');
  await app.exec('edit.undo');
  assert.equal(doc.editor.getValue(), 'xint a;\nint b;\nint c;\n', 'a line operation is one undo step');
  app.stop();
});

test('Join lines at a caret joins its line with the next; with a selection it joins the lines selected', async () => {
  const app = await boot();
  const ed = app.active.editor;
  const cases = [
    // text, caret or selection, text after, caret after
    ['one  \n   two\nthree\n', [1], 'one two\nthree\n', 3],
    ['  keep\n\nnext\n', [0], '  keep\nnext\n', 6],
    ['a\nb', [3], 'a\nb', 3],
    ['a\nb\nc\nd\n', [2, 5], 'a\nb c\nd\n', null],
  ];
  for (const engine of ['cm6', 'classic']) {
    if ((ed.el.classList.contains('ed-cm') ? 'cm6' : 'classic') !== engine) await app.exec('editor.engine');
    for (const [text, [a, b = a], want, caret] of cases) {
      const e = app.active.editor;
      e.setValue(text);
      e.setSelection(a, b);
      app.toastEl.textContent = '';
      await app.exec('lines.join');
      assert.equal(e.getValue(), want, `${engine}: ${JSON.stringify(text)} at ${a}`);
      if (want === text) assert.equal(app.toastEl.textContent, 'Nothing to change.', `${engine}: the last line has nothing to join`);
      if (caret !== null) assert.deepEqual([e.selectionStart, e.selectionEnd], [caret, caret], `${engine}: the caret at the joint`);
    }
    await app.exec('edit.undo');
    assert.equal(app.active.editor.getValue(), 'a\nb\nc\nd\n', `${engine}: one undo step`);
  }
  app.stop();
});

test('the search bar: in a long text keys already queued coalesce into one search, which next and replace wait for', async () => {
  const app = await boot();
  const ed = app.active.editor;
  ed.setValue('ab '.repeat(400_000));
  let scans = 0;
  const run = app.runFind.bind(app);
  app.runFind = (q, o) => { scans++; return run(q, o); };
  app.openSearch(false);
  const field = document.querySelector('.search-in');
  for (const q of ['a', 'ab', 'ab ']) {
    field.value = q;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }
  assert.equal(scans, 0, 'nothing scanned while keys wait');
  app.nextMatch(1);
  assert.equal(scans, 1, 'Find next runs the waiting search first, once');
  assert.equal(app.searchMatches.length, 400_000);
  assert.equal(app.searchIndex, 1, 'and then steps from its first match, as after a search made at once');
  field.value = 'b';
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await tick();
  assert.equal(scans, 2);
  assert.equal(app.searchIndex, 0);
  assert.equal(document.querySelector('.search-count').textContent, '1 / 400000');
  // A short text is searched on every key, as it is typed.
  ed.setValue('banana');
  field.value = 'a';
  field.dispatchEvent(new Event('input', { bubbles: true }));
  assert.deepEqual(app.searchMatches.map((m) => m.start), [1, 3, 5]);
  app.stop();
});

test('after an edit, Replace takes only the match shown, where the edit moved it; a match the edit broke is not replaced', async () => {
  const app = await boot();
  const ed = app.active.editor;
  // [what, text, query, edit [from, to, text], after the first Replace, after a second one]
  const cases = [
    ['letters typed before the match', 'foo bar foo', 'foo', [0, 0, 'XY'], 'XYQ bar foo', 'XYQ bar Q'],
    ['letters taken out before it', 'foo bar foo', 'bar', [0, 2, ''], 'o Q foo', 'o Q foo'],
    ['the match itself broken: the next one is shown', 'foo bar foo', 'foo', [1, 1, 'X'], 'fXoo bar foo', 'fXoo bar Q'],
  ];
  app.openSearch(true);
  const field = document.querySelector('.search-in');
  const find = (query) => { field.value = query; field.dispatchEvent(new Event('input', { bubbles: true })); app.flushFind(); };
  for (const [what, text, query, [from, to, typed], first, second] of cases) {
    ed.setValue(text);
    find(query);
    if (query === 'bar') assert.equal(app.searchMatches[app.searchIndex].start, 4);
    ed.replaceRange(from, to, typed);
    app.replaceOne('Q');
    assert.equal(ed.getValue(), first, what);
    app.replaceOne('Q');
    assert.equal(ed.getValue(), second, what + ', then Replace again');
  }
  // Find next after an edit goes from where the current match went.
  ed.setValue('foo foo foo');
  find('foo');
  ed.replaceRange(0, 0, 'XY');
  app.nextMatch(1);
  assert.equal(app.searchMatches[app.searchIndex].start, 6);
  app.stop();
});

test('document statistics: an empty document reads in a moment; a selection gets its own line', async () => {
  const app = await boot();
  const ed = app.active.editor;
  app.statsDialog();
  assert.match(overlayText(), /Words: 0.*Characters: 0.*Lines: 1.*Paragraphs: 0.*Reading time: a moment/s);
  await pressInDialog('Escape');
  ed.setValue('one two\n\nthree\n');
  ed.setSelection(0, 8);
  app.statsDialog();
  assert.match(overlayText(), /Words: 3.*Lines: 4.*Paragraphs: 2.*Reading time: about 1 min.*Selected: 8 characters, 2 words, 1 lines/s);
  await pressInDialog('Escape');
  app.stop();
});

test('a long file\'s words are counted by a worker while it opens, and it waits a moment for the count; when the worker fails, the page counts them itself', async () => {
  const scope = await workerScope('./words_worker.js');
  const made = [], asked = [];
  let failNext = false, answerAfter = 0;
  // Hands each message to the worker module in a later task, as a worker answers; or fails as one that cannot load.
  globalThis.Worker = class {
    constructor(url, options) { made.push([String(url), options?.type]); }
    postMessage(data) {
      asked.push(data.bytes ? 'bytes' : 'text');
      setTimeout(() => {
        if (failNext) { this.onerror?.({ type: 'error' }); return; }
        scope.postMessage = (answer) => this.onmessage?.({ data: answer });
        const outside = globalThis.self;
        globalThis.self = scope;
        try { scope.onmessage({ data }); } finally { globalThis.self = outside; }
      }, answerAfter);
    }
    terminate() {}
  };
  const app = await boot();
  const words = async () => {
    for (let i = 0; i < 400 && !/words/.test(app.statusLen.textContent); i++) await new Promise((r) => setTimeout(r, 5));
    return app.statusLen.textContent.replace(/^.* (\S+) words$/, '$1');
  };
  const utf8 = (t) => new TextEncoder().encode(t);
  try {
    // [the file's bytes, its words, how the worker is asked, whether the first frame shows the count, what]
    const cases = [
      [utf8('alpha beta gamma\r\n'.repeat(90_000)), '270,000', 'bytes', true, 'UTF-8: the worker decodes the bytes'],
      [Uint8Array.from('caf\xe9 ol\xe9\n'.repeat(180_000), (c) => c.charCodeAt(0)), '360,000', 'text', true, 'windows-1252: the worker takes the text'],
      [utf8('\ufeff\ufeffone two\n'.repeat(1).concat('one two\n'.repeat(200_000))), '400,002', 'bytes', false, 'two byte-order marks, which the worker decodes otherwise'],
      [utf8('a b c d e f g h i j\n'.repeat(3000)), '30,000', null, true, 'a text under 64 KiB: counted by the page as it opens'],
      [utf8('one two three\n'.repeat(100_000)), '300,000', 'bytes', false, 'a worker slower than the wait: the document is shown, its count follows'],
      [utf8('a b c\n'.repeat(270_000)), '810,000', 'bytes', false, 'the worker fails: counted by the page'],
      [utf8('a b c d\n'.repeat(200_000)), '800,000', null, false, 'after a failure the worker is not asked again'],
    ];
    // The status line shows no words before the page's first frame.
    await openFile(app, 'first.txt', utf8('first'));
    assert.equal(await words(), '1');
    // The status line as the document is first shown.
    const shown = [];
    const activate = app.activate;
    app.activate = function (doc) { activate.call(this, doc); shown.push(this.statusLen.textContent); };
    for (const [i, [bytes, count, how, counted, what]] of cases.entries()) {
      failNext = i === 5;
      answerAfter = i === 4 ? 60 : 0;
      const before = asked.length;
      shown.length = 0;
      await openFile(app, `long${i}.txt`, bytes);
      if (counted) assert.match(shown[0] ?? '', / words$/, what + ': the count is there when the document is first shown');
      else assert.doesNotMatch(shown[0] ?? '', / words$/, what + ': the document is shown before its count');
      assert.equal(await words(), count, what);
      assert.deepEqual(asked.slice(before), how ? [how] : [], what + ': the worker asked');
    }
    assert.deepEqual(made, [['http://localhost/src/words_worker.js', 'module']], 'one worker, of the page\'s module');
    await openFile(app, 'short.txt', utf8('a short text'));
    assert.equal(await words(), '3', 'a short text is counted by the page');
  } finally {
    delete globalThis.Worker;
    app.stop();
  }
});

/** About 4.5 MiB of lines, read in three pieces; "needle" once in the first piece and once in the last. */
function piecesText() {
  const line = 'a line of text that is read in pieces\n';
  return 'needle\n' + line.repeat(Math.ceil((4.5 * MiB) / line.length)) + 'a needle on the last line';
}
/** A key pressed in an editor's own text. */
const pressIn = (ed, key, o = {}) => (ed.view?.contentDOM ?? ed.ta).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...o }));

// The classic engine here; the new engine keeps a caret at the end in its own tests and in the page's browser test
// (in this document model without layout its view would draw every line added after a caret at the end).
test('classic engine, while a file is read: Ctrl+End follows the end, a caret elsewhere stays, lines and copies past the part read are refused', async () => {
  localStorage.setItem('penwick.editorEngine', JSON.stringify('classic'));
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const text = piecesText(), whole = text.length;
  for (const name of ['a.txt', 'b.txt']) files.set(name, { bytes: new TextEncoder().encode(text), mtime: 4, short: true });
  const hold = holdLaterPieces();
  const openA = app.openNativeFile(new NativeFS('C'), [], 'a.txt');
  await until(() => app.active?.name === 'a.txt');
  const openB = app.openNativeFile(new NativeFS('C'), [], 'b.txt');
  await until(() => app.active?.name === 'b.txt');
  const [a, b] = app.docs.filter((d) => d.loading);
  b.editor.setSelection(5, 9);
  app.activate(a);
  const ed = a.editor, shown = ed.docLength(), lines = ed.status().totalLines;
  assert.ok(shown < whole, 'only the first piece is in');

  assert.equal(app.gotoDocLine(a, 2), true, 'a line already read');
  assert.equal(ed.status().line, 2);
  assert.equal(app.gotoDocLine(a, lines + 1), false, 'a line not read yet');
  assert.match(app.toastEl.textContent, /"a\.txt" is still being read/);
  assert.equal(ed.status().line, 2, 'and the caret stays where it was');

  ed.setSelection(0, 12);
  assert.equal(app.refuseShortCopy(a), false, 'a selection inside the part read copies');
  app.toastEl.textContent = '';
  ed.selectAll();
  const copy = new Event('copy', { bubbles: true, cancelable: true });
  (ed.view?.contentDOM ?? ed.ta).dispatchEvent(copy);
  assert.ok(copy.defaultPrevented, 'a selection up to the end of the part read would be copied short');
  assert.match(app.toastEl.textContent, /still being read/);

  ed.setSelection(0);
  pressIn(ed, 'End', { ctrlKey: true });
  assert.equal(ed.selectionStart, shown, 'Ctrl+End: the end of what is read so far');
  hold.release();
  assert.equal(await openA, a);
  assert.equal(await openB, b);
  assert.equal(ed.docLength(), whole);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [whole, whole], 'the caret put at the end is at the end of the whole file');
  assert.equal(ed.status().line, ed.status().totalLines);
  assert.deepEqual([b.editor.selectionStart, b.editor.selectionEnd], [5, 9], 'a selection elsewhere stays where it was');
  ed.selectAll();
  assert.equal(app.refuseShortCopy(a), false, 'the whole file copies once it is read');
  app.stop();
  localStorage.clear();
});

test('the replace bar puts the focus where the first text typed belongs: the find field while it is empty', async () => {
  const app = await boot();
  const ed = app.active.editor;
  ed.setValue('alpha beta\nalpha\n');
  const focused = () => document.activeElement?.getAttribute('placeholder');
  // selection, what the bar held, the field focused, the find field's text
  for (const [[a, b], held, want, query] of [
    [[0, 0], '', 'Find', ''],
    [[0, 5], '', 'Replace with', 'alpha'],
    [[3, 3], 'beta', 'Replace with', 'beta'],
    [[0, 12], '', 'Find', ''],
  ]) {
    app.searchBar.findIn.value = held;
    ed.setSelection(a, b);
    app.openSearch(true);
    assert.deepEqual([focused(), app.searchBar.query], [want, query], `selection ${a}-${b}, held "${held}"`);
    app.searchBar.close();
  }
  app.openSearch(false);
  assert.equal(focused(), 'Find');
  app.stop();
});

test('Find next with nothing to find asks for it; with the bar closed a miss is told', async () => {
  const app = await boot();
  app.active.editor.setValue('alpha beta\n');
  const focused = () => document.activeElement?.getAttribute('placeholder');
  app.exec('search.next');
  assert.deepEqual([app.searchBar.isOpen, focused()], [true, 'Find'], 'an empty query opens the bar');
  app.searchBar.findIn.value = 'gamma';
  app.searchBar.close();
  app.exec('search.next');
  assert.equal(app.toastEl.textContent, '"gamma" was not found.');
  app.toastEl.textContent = '';
  app.openSearch(false);
  app.searchBar.findIn.value = 'gamma';
  app.nextMatch(1);
  assert.equal(app.toastEl.textContent, '', 'the open bar counts the miss itself');
  assert.equal(document.querySelector('.search-count').textContent, 'No matches');
  app.searchBar.findIn.value = 'beta';
  app.searchBar.close();
  app.exec('search.next');
  assert.equal(app.active.editor.selectionStart, 6, 'a hit with the bar closed moves the caret as ever');
  app.stop();
});

test('a switch to another document forgets the count with the matches', async () => {
  const app = await boot();
  const first = app.active;
  first.editor.setValue('e e e e e\n');
  const other = app.newDoc();
  other.editor.setValue('e\n');
  app.activate(first);
  app.openSearch(false);
  app.searchBar.findIn.value = 'e';
  app.findFromBar('e', app.searchBar.options);
  const count = () => document.querySelector('.search-count').textContent;
  assert.equal(count(), '1 / 5');
  app.activate(other);
  app.openSearch(false);
  assert.equal(count(), '', 'nothing counted yet in this document');
  app.nextMatch(1);
  assert.equal(count(), '1 / 1');
  app.stop();
});

test('a search made while a file is read waits for it, saying how far the read is, then counts the whole file', async () => {
  const app = await boot();
  const { NativeFS } = await import('./fs.js');
  const text = piecesText();
  files.set('s.txt', { bytes: new TextEncoder().encode(text), mtime: 4, short: true });
  const hold = holdLaterPieces();
  const opening = app.openNativeFile(new NativeFS('C'), [], 's.txt');
  await until(() => app.active?.name === 's.txt');
  app.openSearch(false);
  const field = document.querySelector('.search-in');
  field.value = 'needle';
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await tick();
  assert.match(document.querySelector('.search-count').textContent, /^reading, \d+%$/, 'no count of a part of the file');
  assert.equal(app.searchMatches.length, 0);
  hold.release();
  await opening;
  assert.deepEqual(app.searchMatches.map((m) => m.start), [0, text.lastIndexOf('needle')]);
  assert.equal(document.querySelector('.search-count').textContent, '1 / 2');
  app.stop();
});

test('after start the keys go to the file of the command line, or stay in the field the user went to while it was read', async () => {
  files.set('a.txt', { bytes: new TextEncoder().encode('one\ntwo\n'), mtime: 5 });
  files.set('big.txt', { bytes: new TextEncoder().encode(piecesText()), mtime: 6, short: true });
  cliList = ['C:\\a.txt'];
  let app;
  try { app = await boot(); } finally { cliList = []; }
  assert.ok(app.active.editor.el.contains(document.activeElement), 'the editor of the file has the focus, not the page');
  app.stop();

  cliList = ['C:\\big.txt'];
  delete document.body.dataset.booted;
  const hold = holdLaterPieces();
  let started;
  try {
    started = boot();
    await until(() => document.querySelector('.tab-name')?.textContent === 'big.txt' && document.body.dataset.booted !== 'true');
  } finally { cliList = []; }
  const field = document.querySelector('.search-in');
  field.focus();
  hold.release();
  app = await started;
  assert.equal(document.activeElement, field, 'the find field keeps the focus');
  app.stop();
});
