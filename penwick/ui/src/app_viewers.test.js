// The hub's viewer, disk-change, autosave, print, update and association
// flows in jsdom, over a fake desktop shell whose drive C lives in memory.
import { test, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeShellOf } from './test_dom.js';

const MiB = 1024 * 1024;
let App, MemoryTextStore, NativeFS, files, calls, events, printed, assoc, update, platform;

function fakeShell() {
  const handlers = {
    fs_info: () => ({ platform, drives: [{ id: 'C', label: 'root', kind: 'fixed' }], home: { drive: 'C', path: [] }, user: 'u', portable: false }),
    fs_stat: ({ path }) => {
      if (!path.length) return { name: '', isDir: true, size: 0, mtime: 0, hidden: false };
      if (path.at(-1).includes(':')) throw 'Invalid name: ' + path.at(-1);
      const f = files.get(path.join('/'));
      return f ? { name: path.at(-1), isDir: false, size: f.size ?? f.bytes.length, mtime: f.mtime, hidden: false } : null;
    },
    fs_read: ({ path }) => {
      const f = files.get(path.join('/'));
      if (!f) throw 'Not found';
      if ((f.size ?? 0) > 64 * MiB) throw new Error('whole read of a huge file');
      return f.bytes.slice().buffer;
    },
    fs_list: ({ path }) => [...files.entries()].filter(([k]) => k.split('/').slice(0, -1).join('/') === path.join('/'))
      .map(([k, f]) => ({ name: k.split('/').at(-1), isDir: false, size: f.bytes.length, mtime: f.mtime, hidden: false })),
    fs_read_range: ({ path, offset, len }) => files.get(path.join('/')).bytes.slice(offset, offset + len).buffer,
    fs_write: (bytes, options) => {
      const h = JSON.parse(decodeURIComponent(options.headers['x-lm']));
      const f = files.get(h.path.join('/'));
      if (f?.readOnly) throw 'The file is read-only';
      files.set(h.path.join('/'), { bytes: new Uint8Array(bytes), mtime: h.mtime });
      return null;
    },
    fs_abort_write: () => null,
    fs_locate: ({ paths }) => paths.map((p) => (p.startsWith('C:\\') ? { drive: 'C', path: p.slice(3).split('\\').filter(Boolean) } : null)),
    watch_set: ({ files: list }) => { calls.push(['watch', list.map((f) => f.path.join('/'))]); return null; },
    cli_args: () => [],
    print_page: () => { printed.push(document.getElementById('zq-print')?.textContent ?? null); return null; },
    app_check_update: () => update,
    sys_open_url: ({ url }) => { calls.push(['url', url]); return null; },
    assoc_status: ({ exts }) => exts.map((ext) => assoc.get(ext) ?? { ext, progId: null, handlerName: null, isPenwick: false, backedUp: false, hadValue: false }),
    assoc_set: ({ exts }) => {
      for (const ext of exts) assoc.set(ext, { ext, progId: 'Penwick.File', isPenwick: true, backedUp: true, hadValue: false, backupProgId: null });
      return { changed: exts, failed: [] };
    },
    'shell:window|set_title': () => null,
  };
  return fakeShellOf(handlers, { called: (cmd) => calls.push(cmd), listeners: () => events });
}

before(async () => {
  const w = installDom('<!doctype html><body><div id="app" tabindex="-1"></div></body>');
  w.__TRAMSEL_SHELL__ = fakeShell();
  ({ App } = await import('./app.js'));
  ({ MemoryTextStore } = await import('./stores.js'));
  ({ NativeFS } = await import('./fs.js'));
});

beforeEach(() => {
  files = new Map();
  calls = [];
  events = new Map();
  printed = [];
  assoc = new Map();
  update = { current: '1.17.1', latest: '', newer: false, url: '', notes: '' };
  platform = 'linux';
  localStorage.clear();
  document.querySelectorAll('.overlay').forEach((o) => o.remove());
});

const tick = (ms = 0) => new Promise((r) => setTimeout(r, ms));
async function boot(store = new MemoryTextStore()) {
  const app = new App(document.getElementById('app'), { store });
  await app.start();
  return app;
}
const enc = (s) => new TextEncoder().encode(s);
async function open(app, name, text, mtime = 1000) {
  files.set(name, { bytes: enc(text), mtime });
  return app.openNativeFile(new NativeFS('C'), [], name);
}
const answer = async (label) => {
  for (let i = 0; i < 50 && !document.querySelector('.overlay'); i++) await tick(5);
  const b = [...document.querySelectorAll('.overlay .btn')].find((x) => x.textContent.replace(/\s+/g, '') === label.replace(/\s+/g, ''));
  assert.ok(b, 'a button ' + label + ' in ' + document.querySelector('.overlay')?.textContent);
  b.click();
  await tick();
};
const toastText = () => document.querySelector('.toast')?.textContent ?? '';

test('the open dialogs start in the folder of the active file', async () => {
  const app = await boot();
  files.set('notes/a.txt', { bytes: enc('a\n'), mtime: 1 });
  await app.openNativeFile(new NativeFS('C'), ['notes'], 'a.txt');
  for (const [run, title] of [[() => app.openDialog(), 'Open file'], [() => app.openViewerDialog(), 'Open in the huge-file viewer'], [() => app.saveDocAs(app.active), 'Save as'],
    [() => app.openWorkspaceCmd(), 'Open a folder as a workspace']]) {
    const shown = run();
    for (let i = 0; i < 50 && !document.querySelector('.fb-path'); i++) await tick(5);
    assert.equal(document.querySelector('.fb-path').value, 'C:\\notes', title);
    await answer('Cancel');
    await shown;
  }
  app.stop();
});

test('letters typed in the open dialog\'s list go to the first name they start; Enter opens it', async () => {
  const app = await boot();
  for (const name of ['alpha.txt', 'beta.txt', 'Bravo.txt', 'charlie.txt']) files.set(name, { bytes: enc(name + '\n'), mtime: 1 });
  const shown = app.openDialog();
  for (let i = 0; i < 50 && !document.querySelector('.fb-row'); i++) await tick(5);
  const list = document.querySelector('.fb-list');
  const marked = () => list.querySelector('.fb-row.sel .fb-nm')?.textContent;
  const type = (key) => list.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  type('b');
  assert.equal(marked(), 'beta.txt');
  type('R');
  assert.equal(marked(), 'Bravo.txt', 'the letters make one prefix, in either case');
  type('x');
  assert.equal(marked(), 'Bravo.txt', 'a prefix no name has leaves the mark');
  type('Enter');
  await shown;
  assert.equal(app.active.name, 'Bravo.txt');
  app.stop();
});

test('a tab kept unsaved while its file was rewritten elsewhere asks at the next start, and its save does not overwrite the change unasked', async () => {
  for (const choice of ['Keep mine', 'Reload from disk']) {
    const store = new MemoryTextStore();
    await store.put('m0.old000-1', 'mine');
    localStorage.setItem('penwick.session', JSON.stringify({ version: 1, active: 0, savedAt: 0, docs: [{ name: 'a.txt', drive: 'C', path: [],
      encoding: 'utf-8', bom: false, eol: '\n', language: 'plaintext', manualLanguage: false, caret: [0, 0], dirty: true, backup: 'm0.old000-1', mtime: 1000, window: 'm0.old000' }] }));
    files.set('a.txt', { bytes: enc('theirs'), mtime: 2000 });
    const app = await boot(store);
    const doc = app.docs.find((d) => d.name === 'a.txt');
    assert.deepEqual([doc.editor.getValue(), doc.dirty], ['mine', true]);
    for (let i = 0; i < 50 && !document.querySelector('.overlay'); i++) await tick(5);
    assert.match(document.querySelector('.overlay')?.textContent ?? '', /"a\.txt" was changed by another program, and it has unsaved changes here/, choice);
    await answer(choice);
    for (let i = 0; i < 50 && app.checkingDisk; i++) await tick(5);
    if (choice === 'Keep mine') {
      assert.deepEqual([doc.editor.getValue(), doc.dirty, doc.mtime], ['mine', true, 2000]);
      assert.equal(await app.saveDoc(doc), true, 'kept: the save writes without a second question');
      assert.equal(new TextDecoder().decode(files.get('a.txt').bytes), 'mine');
    } else assert.deepEqual([doc.editor.getValue(), doc.dirty], ['theirs', false]);
    app.stop();
    localStorage.clear();
  }
});

test('a compare reads from the left text to the right one, whatever the right side is: left-only lines are removed, right-only lines added', async () => {
  const app = await boot();
  const doc = await open(app, 'a.txt', 'one\ntwo\nthree\nold\n');
  doc.editor.setValue('one\ntwo\nadded\nthree\nold\n');
  app.editorChanged(doc.editor);
  const other = await open(app, 'b.txt', 'one\ntwo\nthree\nold\nnew\n');
  const marksOf = (d) => { const got = []; const set = d.editor.setLineMarks.bind(d.editor); d.editor.setLineMarks = (m) => { got.splice(0, got.length, ...m); set(m); }; return got; };
  const mine = marksOf(doc);
  for (const [what, run, title, right] of [
    ['the file on disk', () => app.compareWithDisk(), 'a.txt ↔ a.txt (on disk): 1 change (+0 \u22121)', []],
    ['another tab', () => app.startCompare(doc, other), 'a.txt ↔ b.txt: 2 changes (+1 \u22121)', [{ line: 4, kind: 'add' }]],
  ]) {
    app.activate(doc);
    await run();
    assert.equal(app.cmpTitle.textContent, title, what);
    assert.deepEqual(mine, [{ line: 2, kind: 'del' }], what);
    const theirs = [];
    app.cmp.right.editor.setLineMarks = (m) => theirs.push(...m);
    app.refreshCompare();
    assert.deepEqual(theirs, right, what);
    app.endCompare();
  }
  app.stop();
});

test('switching to the classic engine ends a compare: the read-only copy closes unasked, nothing is left to step or copy into', async () => {
  const app = await boot();
  const doc = await open(app, 'a.txt', 'one\ntwo\nthree\n');
  doc.editor.setValue('one\nTWO\nthree\n');
  app.editorChanged(doc.editor);
  await app.compareWithDisk();
  const copy = app.cmp.right;
  assert.deepEqual([copy.name, copy.editor.isReadOnly()], ['a.txt (on disk)', true]);
  await app.exec('editor.engine');
  assert.equal(app.editorEngine, 'classic');
  assert.equal(app.cmp, null);
  assert.ok(!app.docs.includes(copy), 'the copy is closed');
  assert.equal(document.querySelector('.overlay'), null, 'without a question');
  assert.equal(app.cmpBar.hidden, true);
  assert.deepEqual([app.docs.includes(doc), doc.editor.getValue(), doc.dirty], [true, 'one\nTWO\nthree\n', true]);
  await app.exec('compare.next');
  assert.equal(toastText(), 'Nothing is being compared (View > Compare).');
  await app.exec('editor.engine');
  assert.equal(app.cmp, null, 'switching back brings no compare');
  app.stop();
});

test('comparing with the file on disk after another program deleted it names the file', async () => {
  const app = await boot();
  await open(app, 'gone.txt', 'one\n');
  const before = app.docs.length;
  files.delete('gone.txt');
  await app.compareWithDisk();
  assert.equal(toastText(), 'Cannot open "gone.txt". Not found');
  assert.deepEqual([app.cmp, app.docs.length], [null, before]);
  app.stop();
});

test('a compare that another tab hid comes back on screen before its changes are stepped through or copied', async () => {
  const app = await boot();
  const doc = await open(app, 'a.txt', 'one\ntwo\nthree\n');
  const other = await open(app, 'b.txt', 'one\nTWO\nthree\n');
  app.activate(doc);
  app.startCompare(doc, other);
  const third = await open(app, 'c.txt', 'x\n');
  third.pane = 0;
  app.activate(third);
  assert.equal(app.panes[0].active, third, 'the third tab took the left side\'s place');
  doc.editor.gotoLine(3);
  app.exec('compare.next');
  assert.deepEqual([app.panes[0].active, app.panes[1].active, app.active], [doc, other, doc]);
  assert.equal(doc.editor.status().line, 2, 'the caret is on the change, in the document shown');
  assert.equal(toastText(), 'Change 1 of 1');
  // The right side hidden in its own view: copying puts it back and copies from where the caret is.
  app.showInPane(1, third);
  third.pane = 1;
  app.activate(third);
  app.copyChange(true);
  assert.deepEqual([app.panes[0].active, app.panes[1].active], [doc, other]);
  assert.equal(other.editor.getValue(), 'one\ntwo\nthree\n');
  assert.equal(app.cmpTitle.textContent, 'a.txt ↔ b.txt: no differences');
  // The caret in the right side, then the left side hidden by a tab activated there: the change
  // copied is the one of the caret, in the side that stayed in view.
  other.editor.setValue('ONE\ntwo\nTHREE\n');
  app.refreshCompare();
  app.activate(other);
  other.editor.gotoLine(3);
  third.pane = 0;
  app.activate(third);
  app.copyChange(false);
  assert.deepEqual([app.panes[0].active, app.panes[1].active, app.active].map((d) => d.name), ['a.txt', 'b.txt', 'b.txt']);
  assert.equal(doc.editor.getValue(), 'one\ntwo\nTHREE\n');
  app.endCompare();
  app.stop();
});

test('a file reopened in a code page is reloaded in it when another program changes it', async () => {
  const app = await boot();
  files.set('iso2.txt', { bytes: new Uint8Array([0x5a, 0x61, 0xbf, 0xf3, 0xb3, 0xe6, 0x0a]), mtime: 1000 });
  const doc = await app.openNativeFile(new NativeFS('C'), [], 'iso2.txt');
  assert.equal(doc.encoding, 'latin1');
  await app.reopenWithEncoding('cp:iso-8859-2');
  assert.equal(doc.editor.getValue(), 'Zażółć\n');
  files.set('iso2.txt', { bytes: new Uint8Array([0x5a, 0x61, 0xbf, 0xf3, 0xb3, 0xe6, 0x0a, 0xa3, 0xf3, 0x64, 0xbc, 0x0a]), mtime: 2000 });
  await app.checkDiskChanges();
  assert.deepEqual([doc.editor.getValue(), doc.encoding, doc.dirty], ['Zażółć\nŁódź\n', 'cp:iso-8859-2', false]);
  app.stop();
});

test('a clean file shown in both views is reloaded clean in both, and an undo of the reload is an unsaved change', async () => {
  const app = await boot();
  const doc = await open(app, 'a.txt', 'one\n');
  app.cloneToOtherView(doc);
  const clone = app.twinOf(doc);
  files.set('a.txt', { bytes: enc('two\n'), mtime: 2000 });
  await app.checkDiskChanges();
  assert.deepEqual([doc.editor.getValue(), clone.editor.getValue()], ['two\n', 'two\n']);
  assert.deepEqual([doc.dirty, clone.dirty], [false, false]);
  assert.equal(document.title, 'a.txt - Penwick');
  doc.editor.undo();
  assert.equal(doc.editor.getValue(), 'one\n');
  assert.deepEqual([doc.dirty, clone.dirty], [true, true], 'the text no longer matches the file');
  app.stop();
});

test('a clean file rewritten elsewhere is reloaded; a touched one only takes the time; a dirty one asks once', async () => {
  const app = await boot();
  const doc = await open(app, 'a.txt', 'one');
  files.set('a.txt', { bytes: enc('two'), mtime: 2000 });
  await app.checkDiskChanges();
  assert.equal(doc.editor.getValue(), 'two');
  assert.equal(toastText(), '"a.txt" was changed by another program and has been reloaded.');
  doc.editor.setValue('mine');
  app.editorChanged(doc.editor);
  files.set('a.txt', { bytes: enc('mine'), mtime: 3000 });
  await app.checkDiskChanges();
  assert.deepEqual([doc.dirty, doc.mtime], [false, 3000], 'same text on disk: clean, no question');
  doc.editor.setValue('mine 2');
  app.editorChanged(doc.editor);
  files.set('a.txt', { bytes: enc('theirs'), mtime: 4000 });
  const check = app.checkDiskChanges();
  await answer('Keep mine');
  await check;
  assert.deepEqual([doc.editor.getValue(), doc.dirty, doc.mtime], ['mine 2', true, 4000]);
  await app.checkDiskChanges();
  assert.equal(document.querySelector('.overlay'), null, 'the same change is not asked about again');
  assert.equal(await app.saveDoc(doc), true, 'a save after "Keep mine" writes without a conflict question');
  assert.equal(new TextDecoder().decode(files.get('a.txt').bytes), 'mine 2');
  files.set('a.txt', { bytes: enc('theirs again'), mtime: 9000 });
  doc.editor.setValue('mine 3');
  app.editorChanged(doc.editor);
  const again = app.checkDiskChanges();
  await answer('Reload from disk');
  await again;
  assert.deepEqual([doc.editor.getValue(), doc.dirty], ['theirs again', false]);
  app.stop();
});

test('the question about a file rewritten elsewhere, coming up while the user types, is not answered by the letters typed', async () => {
  const app = await boot();
  const doc = await open(app, 'a.txt', 'one');
  doc.editor.setValue('my paragraph');
  app.editorChanged(doc.editor);
  files.set('a.txt', { bytes: enc('theirs'), mtime: 2000 });
  const check = app.checkDiskChanges();
  for (let i = 0; i < 50 && !document.querySelector('.overlay'); i++) await tick(5);
  const press = (key, alt = false) => (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, altKey: alt, bubbles: true, cancelable: true }));
  for (const key of 'for the report') press(key === ' ' ? ' ' : key);
  await tick();
  assert.ok(document.querySelector('.overlay'), 'typed letters, "r" among them, leave the question up');
  assert.equal(doc.editor.getValue(), 'my paragraph');
  press('r', true);
  await check;
  assert.deepEqual([doc.editor.getValue(), doc.dirty], ['theirs', false], 'Alt+R reloads');
  files.set('a.txt', { bytes: enc('theirs 2'), mtime: 3000 });
  doc.editor.setValue('mine again');
  app.editorChanged(doc.editor);
  const next = app.checkDiskChanges();
  for (let i = 0; i < 50 && !document.querySelector('.overlay'); i++) await tick(5);
  press('k');
  await next;
  assert.deepEqual([doc.editor.getValue(), doc.dirty], ['mine again', true], 'a typed "k" keeps the text, which is safe');
  app.stop();
});

test('a file reloaded from disk, or rewritten with the same text, is saved unedited as the bytes now on disk', async () => {
  const app = await boot();
  const doc = await open(app, 'm.txt', 'a\r\nb\n');
  // Another program writes other text with other mixed line endings: the tab reloads it.
  files.set('m.txt', { bytes: enc('c\rd\r\ne\n'), mtime: 2000 });
  await app.checkDiskChanges();
  assert.equal(doc.editor.getValue(), 'c\nd\ne\n');
  assert.equal(await app.saveDoc(doc), true);
  assert.equal(new TextDecoder().decode(files.get('m.txt').bytes), 'c\rd\r\ne\n');
  // The same text with other line endings: no reload, yet the bytes kept are the new ones.
  files.set('m.txt', { bytes: enc('c\nd\re\r\n'), mtime: 3000 });
  await app.checkDiskChanges();
  assert.equal(doc.dirty, false);
  assert.equal(await app.saveDoc(doc), true);
  assert.equal(new TextDecoder().decode(files.get('m.txt').bytes), 'c\nd\re\r\n');
  app.stop();
});

test('a deleted file keeps its tab as unsaved; saving writes it again; the same content back makes it clean', async () => {
  const app = await boot();
  const doc = await open(app, 'gone.txt', 'kept');
  files.delete('gone.txt');
  await app.checkDiskChanges();
  assert.equal(toastText(), '"gone.txt" was deleted or moved by another program. The tab is kept: save it to write the file again.');
  assert.deepEqual([doc.missing, doc.dirty], [true, true]);
  assert.equal(document.querySelector('.tab.on .tab-name').textContent, '* gone.txt');
  await app.checkDiskChanges();
  files.set('gone.txt', { bytes: enc('kept'), mtime: 5 });
  await app.checkDiskChanges();
  assert.deepEqual([doc.missing, doc.dirty], [false, false], 'back with the same content: clean, no message');
  files.delete('gone.txt');
  await app.checkDiskChanges();
  await tick(350);
  calls.length = 0;
  assert.equal(await app.saveDoc(doc), true);
  assert.deepEqual([doc.missing, doc.dirty, new TextDecoder().decode(files.get('gone.txt').bytes)], [false, false, 'kept']);
  // Its folder may have been made again by the save: the same list goes to the back end again, to watch it.
  await tick(350);
  assert.deepEqual(calls.filter((c) => c[0] === 'watch'), [['watch', ['gone.txt']]]);
  app.stop();
});

test('change events: gathered for 150 ms into one check of the named file; the watch list; checks off drop everything', async () => {
  const app = await boot();
  const doc = await open(app, 'log.txt', 'a');
  await tick(350);
  assert.deepEqual(calls.filter((c) => c[0] === 'watch').at(-1), ['watch', ['log.txt']]);
  files.set('log.txt', { bytes: enc('b'), mtime: 2 });
  calls.length = 0;
  for (let i = 0; i < 5; i++) events.get('fs-changed')({ payload: { drive: 'C', path: ['log.txt'] } });
  await tick(250);
  assert.equal(calls.filter((c) => c === 'fs_read').length, 1, 'a burst of events reads the file once');
  assert.equal(doc.editor.getValue(), 'b');
  app.toggleAutoReload();
  files.delete('log.txt');
  await app.checkDiskChanges();
  assert.deepEqual([doc.missing ?? false, doc.dirty], [false, false], 'with disk checks off nothing is marked');
  app.stop();
});

test('a replacement too big for the editor is never read whole: the tab keeps its text, the viewer is offered and opens', async () => {
  const app = await boot();
  const doc = await open(app, 'big.log', 'small');
  files.set('big.log', { bytes: enc('new first line\nsecond\n'), size: 300 * MiB, mtime: 77 });
  const check = app.checkDiskChanges();
  await answer('Open in the viewer');
  await check;
  assert.equal(calls.filter((c) => c === 'fs_read').length, 1, 'only the first open read the file whole');
  assert.deepEqual([doc.editor.getValue(), doc.dirty], ['small', true]);
  assert.ok(app.active.viewer, 'the huge-file viewer shows the new file');
  assert.equal(app.active.editor.getValue(), 'new first line\nsecond\n');
  app.stop();
});

test('the "Open in the viewer" button of a 300 MB file opens the huge-file viewer; it refuses edits and shows its status', async () => {
  const app = await boot();
  files.set('huge.txt', { bytes: enc('x\n'.repeat(1000)), size: 300 * MiB, mtime: 1 });
  const p = app.openNativeFile(new NativeFS('C'), [], 'huge.txt');
  await answer('Open in the viewer');
  const doc = await p;
  assert.ok(doc?.viewer);
  assert.equal(app.statusLarge.textContent, 'read-only viewer');
  assert.match(app.statusLine.textContent, /^Ln 1, Col 1$/);
  const shown = doc.editor.getValue();
  for (const id of ['file.save', 'macro.play', 'snippet.insert', 'edit.minify', 'edit.unminify']) {
    app.toastEl.textContent = '';
    app.lastMacro = [{ k: 'type', t: 'x' }];
    await app.exec(id);
    assert.equal(toastText(), 'This tab is the read-only huge-file viewer: open the file in the editor to change it.', id);
    assert.equal(document.querySelector('.overlay'), null, id);
  }
  assert.equal(doc.editor.getValue(), shown, 'nothing was played into the tab');
  // The status bar's encoding and line-ending buttons are refused as their commands are: a reopen would read the file whole.
  for (const button of [app.statusEnc, app.statusEol]) {
    app.toastEl.textContent = '';
    button.click();
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(toastText(), 'This tab is the read-only huge-file viewer: open the file in the editor to change it.');
    assert.equal(document.querySelector('.overlay'), null, 'no encoding list');
  }
  await app.exec('file.print');
  assert.equal(toastText(), 'This view cannot be printed: open the file in the editor.');
  const hexDoc = await app.openHex(doc.vfs, [], 'huge.txt');
  assert.ok(hexDoc.hex);
  assert.equal(app.statusLarge.textContent, 'hex viewer');
  assert.equal(app.statusLine.textContent, '0x00000000');
  // Ctrl+C copies the bytes selected in the dump.
  const copied = new Promise((resolve) => { app.copyText = async (text, what) => resolve([await text, what]); });
  await app.exec('edit.copy');
  assert.equal(toastText(), 'Nothing is selected.');
  hexDoc.hex.select(0, 3);
  await app.exec('edit.copy');
  assert.deepEqual(await copied, ['78 0a 78', 'hex']);
  assert.equal(app.docs.filter((d) => d.viewer || d.hex).length, 2);
  // A deleted file's bytes are not shown on as if still there: both viewers go to an empty page.
  files.delete('huge.txt');
  await app.checkDiskChanges();
  assert.deepEqual([hexDoc.hex.page.bytes.length, hexDoc.hex.sel, doc.editor.getValue()], [0, null, '']);
  await app.closeDoc(hexDoc);
  assert.equal(hexDoc.hex.closed, true);
  app.stop();
});

test('go to anything with a line number: the file\'s line in the huge-file viewer, the offset box in the hex viewer', async () => {
  const app = await boot();
  // Three pages of numbered lines, so that a line of the file differs from the line of the page shown.
  files.set('lines.txt', { bytes: enc(Array.from({ length: 500_000 }, (_, i) => `line ${i + 1}\n`).join('')), mtime: 1 });
  const doc = await app.openViewer(new NativeFS('C'), [], 'lines.txt');
  const v = doc.viewer;
  await v.next();
  assert.ok(v.page.start > 0);
  // The viewer's own go to line, watched to be waited for.
  const asked = [];
  const own = v.gotoLine.bind(v);
  v.gotoLine = (n) => { const p = own(n); asked.push([n, p]); return p; };
  const goto = async (typed) => {
    const p = app.gotoAnything();
    await tick();
    const input = document.querySelector('.overlay .pick-in');
    input.value = typed;
    input.dispatchEvent(new Event('input'));
    assert.deepEqual([...document.querySelectorAll('.overlay .pick-label')].map((r) => r.textContent), [`Go to line ${typed.replace(':', '')}`]);
    document.querySelector('.overlay').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await p;
  };
  await goto(':5');
  assert.deepEqual(asked.map(([n]) => n), [5]);
  await asked[0][1];
  const ed = doc.editor, text = ed.getValue();
  assert.equal(v.page.start, 0);
  assert.equal(text.slice(ed.selectionStart).split('\n')[0], 'line 5');
  const hexDoc = await app.openHex(doc.vfs, [], 'lines.txt');
  await goto('12');
  assert.equal(document.activeElement, hexDoc.hex.offsetBox);
  app.stop();
});

test('autosave saves only dirty files safe to save; Save all stops at the first failure without a toast', async () => {
  const app = await boot();
  const a = await open(app, 'a.txt', 'a');
  const b = await open(app, 'b.txt', 'b');
  const c = await open(app, 'c.txt', 'c');
  files.set('ansi.txt', { bytes: enc('plain'), mtime: 1 });
  const d = await app.openNativeFile(new NativeFS('C'), [], 'ansi.txt', 'latin1');
  const u = app.newDoc();
  for (const [doc, t] of [[a, 'a2'], [b, 'b2'], [c, 'c2'], [d, 'snow ☃'], [u, 'untitled']]) { doc.editor.setValue(t); app.editorChanged(doc.editor); }
  files.get('b.txt').mtime = 99;
  assert.equal(await app.autosaveTick(), 2);
  assert.equal(new TextDecoder().decode(files.get('a.txt').bytes), 'a2');
  assert.equal(new TextDecoder().decode(files.get('b.txt').bytes), 'b', 'a file changed on disk is left to the disk check');
  assert.equal(new TextDecoder().decode(files.get('ansi.txt').bytes), 'plain', 'text its encoding cannot store is left alone');
  assert.deepEqual([u.dirty, c.dirty], [true, false]);
  for (const [doc, t] of [[a, 'a3'], [c, 'c3']]) { doc.editor.setValue(t); app.editorChanged(doc.editor); }
  b.mtime = 99;
  files.get('b.txt').readOnly = true;
  document.querySelector('.toast').textContent = '';
  await app.saveAll();
  assert.equal(new TextDecoder().decode(files.get('a.txt').bytes), 'a3');
  assert.equal(new TextDecoder().decode(files.get('c.txt').bytes), 'c2', 'the pass stops at the failed save');
  assert.notEqual(toastText().includes('saved'), true);
  app.stop();
});

test('a second launch with /p prints each of its files, not whichever tab is active', async () => {
  const app = await boot();
  files.set('one.txt', { bytes: enc('first file'), mtime: 1 });
  files.set('two.txt', { bytes: enc('second file'), mtime: 1 });
  events.get('penwick-cli-args')({ payload: { list: ['/p', 'C:\\one.txt', '/p', 'C:\\two.txt'], files: [] } });
  for (let i = 0; i < 100 && printed.length < 2; i++) await tick(10);
  assert.equal(printed.length, 2);
  assert.ok(printed.some((t) => t.includes('first file')) && printed.some((t) => t.includes('second file')), printed.join(' | '));
  app.stop();
});

test('a file with mixed line endings is saved as read until a line ending is chosen, even the one it shows', async () => {
  const app = await boot();
  const doc = await open(app, 'mixed.txt', 'a\r\nb\nc\r\nd\r\n');
  assert.equal(doc.eol, '\r\n');
  assert.equal(await app.saveDoc(doc), true);
  assert.deepEqual([...files.get('mixed.txt').bytes], [...enc('a\r\nb\nc\r\nd\r\n')], 'unedited: the bytes it read');
  app.activate(doc);
  app.convertEol('\r\n');
  assert.equal(toastText(), '"mixed.txt" will be saved with CRLF line endings');
  assert.equal(doc.dirty, true, 'the file will change');
  assert.equal(await app.saveDoc(doc), true);
  assert.deepEqual([...files.get('mixed.txt').bytes], [...enc('a\r\nb\r\nc\r\nd\r\n')]);
  assert.equal(doc.dirty, false);
  app.convertEol('\r\n');
  assert.equal(toastText(), '"mixed.txt" already uses CRLF line endings.');
  app.stop();
});

test('a path whose name the drive refuses opens no empty tab: it says why', async () => {
  const app = await boot();
  const before = app.docs.length;
  assert.equal(await app.openAbsolutePath('C:\\x:y.txt'), false);
  assert.equal(app.docs.length, before);
  assert.equal(toastText(), 'Cannot open "C:\\x:y.txt". Invalid name: x:y.txt');
  // Handed over by a second start, as the back end read it ahead.
  app.toastEl.textContent = '';
  events.get('penwick-cli-args')({ payload: { list: ['C:\\x:y.txt'], files: [{ at: 0, text: 'C:\\x:y.txt',
    file: { loc: { drive: 'C', path: ['x:y.txt'] }, stat: null, error: 'Invalid name: x:y.txt', bytes: null } }] } });
  for (let i = 0; i < 50 && !toastText(); i++) await tick(5);
  assert.equal(toastText(), 'Cannot open "C:\\x:y.txt". Invalid name: x:y.txt');
  assert.equal(app.docs.length, before);
  app.stop();
});

test('the update popup: once per start, with the notes, after the open dialog; the download opens the address', async () => {
  update = { current: '1.17.1', latest: '1.18.0', newer: true, url: '', notes: ' x \n y ' };
  const app = await boot();
  await tick();
  const pop = document.querySelector('.upd-dlg');
  assert.ok(pop);
  assert.equal(pop.querySelector('.upd-title').textContent, 'Penwick 1.18.0 is available');
  assert.deepEqual([...pop.querySelectorAll('.upd-notes li')].map((l) => l.textContent), ['x', 'y']);
  assert.equal(pop.querySelector('.upd-url').textContent, 'https://penwick.tramsel.app/index.html#download');
  await answer('Download the new version');
  assert.deepEqual(calls.filter((c) => c[0] === 'url'), [['url', 'https://penwick.tramsel.app/index.html#download']]);
  await app.checkForUpdates();
  assert.equal(document.querySelector('.upd-dlg'), null, 'shown at most once');
  assert.equal(calls.filter((c) => c === 'app_check_update').length, 1);
  app.stop();
});

test('about box, help page and the association dialog against the association commands', async () => {
  const app = await boot();
  app.infoBox();
  const about = document.querySelector('.about-dlg');
  assert.equal(about.querySelector('.about-ver').textContent, 'Version 1.17.1');
  assert.equal(about.querySelectorAll('.about-desc').length, 2, 'no portable line outside portable mode');
  about.querySelector('.site-btn').click();
  await tick();
  assert.deepEqual(calls.filter((c) => c[0] === 'url').at(-1), ['url', 'https://penwick.tramsel.app']);
  app.showHelp();
  const help = document.querySelector('.help');
  assert.deepEqual([...help.querySelectorAll('h3')].map((h) => h.textContent), ['Files', 'Edit', 'Search', 'View', 'Language', 'Config', 'Help']);
  const row = [...help.querySelectorAll('tr')].find((r) => r.children[1].textContent === 'Redo');
  assert.equal(row.children[0].textContent, 'Ctrl+Y  /  Ctrl+Shift+Z');
  assert.equal([...help.querySelectorAll('tr')].find((r) => r.children[1].textContent === 'About Penwick').children[0].textContent, '-');
  document.querySelectorAll('.overlay').forEach((o) => o.remove());

  const refused = app.associationsOpen(undefined, 'macos');
  await tick();
  assert.match(document.querySelector('.overlay').textContent, /only be managed by the desktop app on Windows/);
  await answer('OK');
  await refused;
  // On Linux (the platform this page booted with) the dialog opens over the
  // desktop's own associations, without the Windows note.
  const onLinux = app.associationsOpen();
  for (let i = 0; i < 50 && !document.querySelector('.assoc-dlg'); i++) await tick(5);
  assert.equal(document.querySelector('.assoc-dlg').querySelectorAll('.assoc-row').length, 71);
  assert.equal(document.querySelector('.assoc-dlg .assoc p.muted').textContent,
    'Associations are per-user and need no administrator rights. The original handlers are backed up before any change and can be restored here.');
  await answer('Close');
  await onLinux;
  platform = 'windows';
  const p = app.associationsOpen(undefined, 'windows');
  for (let i = 0; i < 50 && !document.querySelector('.assoc-dlg'); i++) await tick(5);
  const dlg = document.querySelector('.assoc-dlg');
  assert.match(dlg.querySelector('.assoc p.muted').textContent, /Windows may ask you/);
  assert.equal(dlg.querySelectorAll('.assoc-row').length, 71);
  assert.ok([...dlg.querySelectorAll('.assoc-state')].every((s) => s.textContent === 'no default app'));
  const rowOf = (ext) => [...dlg.querySelectorAll('.assoc-row')].find((r) => r.querySelector('.assoc-ext').textContent === '.' + ext);
  for (const ext of ['txt', 'md']) { const box = rowOf(ext).querySelector('input'); box.checked = true; box.dispatchEvent(new Event('change')); }
  [...dlg.querySelectorAll('.assoc-actions .btn')].find((b) => b.textContent === 'Associate selected').click();
  await tick(20);
  assert.equal(dlg.querySelector('.assoc-msg').textContent, 'Associated: .txt, .md');
  assert.equal(dlg.querySelector('.assoc-msg').className, 'assoc-msg ok');
  assert.equal(rowOf('txt').querySelector('.assoc-state').textContent, 'opened with Penwick  ·  original: none');
  assert.equal(rowOf('md').querySelector('input').checked, true, 'the selection survives the refill');
  await answer('Close');
  await p;
  app.stop();
});

test('Settings › Keys and system shows no stray "null"', async () => {
  const app = await boot();
  const p = app.openSettings?.(3);
  await tick();
  const panel = document.querySelector('.overlay');
  assert.ok(panel);
  assert.ok(!panel.textContent.includes('null'), panel.textContent);
  document.querySelectorAll('.overlay').forEach((o) => o.remove());
  void p;
  app.stop();
});
