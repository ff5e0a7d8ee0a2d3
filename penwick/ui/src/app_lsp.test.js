// The hub's language-server members over a scripted server: one server per
// server program, opening, batching changes, diagnostics routing, exit and close.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let lspFeature, lspClientFeature, createTextEditor, fileUriOf, applyTextEdits, onDemand, onLoadFailure;
before(async () => {
  globalThis.Window = installDom().Window;
  ({ lspFeature } = await import('./app_lsp.js'));
  ({ lspClientFeature } = await import('./app_lspclient.js'));
  ({ createTextEditor } = await import('./texteditor.js'));
  ({ fileUriOf, applyTextEdits } = await import('./lsp.js'));
  ({ onDemand, onLoadFailure } = await import('./ondemand.js'));
});

const editors = [];
after(() => { for (const e of editors) e.dispose(); });
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// A server that answers initialize with the given capabilities, other requests with `answer` (message, its copy of
// the document's text, the server), and records everything else. Its copies of the open documents are in `texts`.
function serverWith(capabilities, answer = () => null) {
  const servers = [];
  const make = () => {
    const s = { cmd: null, cwd: null, sent: [], stopped: 0, cb: null, texts: new Map() };
    s.start = async (cmd, cwd) => { s.cmd = cmd; s.cwd = cwd; };
    s.write = (text) => {
      const m = JSON.parse(text);
      s.sent.push(m);
      const td = m.params?.textDocument;
      if (m.method === 'textDocument/didOpen') s.texts.set(td.uri, td.text);
      else if (m.method === 'textDocument/didClose') s.texts.delete(td.uri);
      else if (m.method === 'textDocument/didChange') {
        for (const c of m.params.contentChanges) s.texts.set(td.uri, c.range ? applyTextEdits(s.texts.get(td.uri), [{ range: c.range, newText: c.text }]) : c.text);
      }
      if (m.method === 'initialize') queueMicrotask(() => s.cb(JSON.stringify({ jsonrpc: '2.0', id: m.id, result: { capabilities } })));
      else if (m.id !== undefined && m.method) {
        // An answer may be a promise: the server takes its time, its edits made on the text it had.
        Promise.resolve(answer(m, s.texts.get(td?.uri), s)).then((result) => s.cb(JSON.stringify({ jsonrpc: '2.0', id: m.id, result })));
      }
    };
    // The back end reports the end of the server's output once.
    s.stop = () => { if (s.stopped++ === 0) queueMicrotask(() => s.cb(JSON.stringify({ jsonrpc: '2.0', method: '$/exit' }))); };
    s.onMessage = (fn) => { s.cb = fn; };
    s.notes = (method) => s.sent.filter((m) => m.method === method);
    servers.push(s);
    return s;
  };
  return { servers, make };
}

/** `loaded`: the client's members are on the hub already, as once a first document has needed them. */
function hub(capabilities = { textDocumentSync: 2 }, loaded = true, answer = undefined) {
  const { servers, make } = serverWith(capabilities, answer);
  const h = Object.create(Object.defineProperties({}, { ...Object.getOwnPropertyDescriptors(lspFeature),
    ...(loaded ? Object.getOwnPropertyDescriptors(lspClientFeature) : {}) }));
  Object.assign(h, { docs: [], toasts: [], changeCount: new Map(), toast(t, kind) { this.toasts.push([t, kind ?? 'info']); }, tabWidth: 4, insertSpaces: true,
    computeDirty() {}, updateTab() {}, activate(d) { this.active = d; }, twinOf(d) { return d.twin && this.docs.includes(d.twin) ? d.twin : null; } });
  localStorage.clear();
  h.initLsp();
  h.lspTransport = make;
  h.add = (name, language, folder, text = '') => {
    const editor = createTextEditor('cm6', {});
    editors.push(editor);
    document.body.append(editor.el);
    editor.setValue(text);
    const doc = { id: h.docs.length + 1, name, language, editor, path: folder, drive: 'C',
      vfs: { absPath: async (segs) => '/' + segs.join('/') } };
    // As the hub counts every edit of a document.
    editor.onChange = () => h.changeCount.set(doc.id, (h.changeCount.get(doc.id) ?? 0) + 1);
    h.docs.push(doc);
    h.syncLspSource(doc);
    return doc;
  };
  // As "Clone to other view" does: a second editor linked to the first, both records pointing at each other.
  h.clone = (doc) => {
    const editor = createTextEditor('cm6', {});
    editors.push(editor);
    document.body.append(editor.el);
    assert.ok(doc.editor.link(editor));
    const clone = { ...doc, id: 100 + doc.id, editor, twin: doc, isClone: true };
    editor.onChange = () => h.changeCount.set(clone.id, (h.changeCount.get(clone.id) ?? 0) + 1);
    doc.twin = clone;
    h.docs.push(clone);
    h.syncLspSource(clone);
    return clone;
  };
  // As closing a tab does: its synchronisation ends first; a clone left behind becomes an ordinary document.
  h.close = (doc) => {
    const twin = h.twinOf(doc);
    h.lspForget(doc);
    h.docs.splice(h.docs.indexOf(doc), 1);
    if (twin) { twin.twin = undefined; twin.isClone = false; doc.twin = undefined; }
    doc.editor.unlink();
  };
  return { h, servers };
}

test('with the feature off no server starts; switched on, one server per program, rooted at the first document', async () => {
  const { h, servers } = hub();
  h.add('a.py', 'python', ['proj one'], 'x = 1\n');
  await wait(0);
  assert.equal(servers.length, 0);
  h.toggleLsp();
  h.add('b.py', 'python', ['other']);
  h.add('c.js', 'javascript', ['web']);
  h.add('d.ts', 'typescript', ['web']);
  h.add('notes.md', 'markdown', ['proj one']);
  await wait(10);
  // JavaScript and TypeScript name the same program: one process has both, each opened as its own language.
  assert.deepEqual(servers.map((s) => [s.cmd.join(' '), s.cwd]), [['pylsp', '/proj one'], ['typescript-language-server --stdio', '/web']]);
  const py = servers[0];
  assert.equal(py.sent[0].params.rootUri, 'file:///proj%20one');
  assert.deepEqual(py.notes('textDocument/didOpen').map((m) => [m.params.textDocument.uri, m.params.textDocument.version, m.params.textDocument.languageId]),
    [['file:///proj%20one/a.py', 1, 'python'], ['file:///other/b.py', 1, 'python']]);
  assert.deepEqual(servers[1].notes('textDocument/didOpen').map((m) => [m.params.textDocument.uri, m.params.textDocument.languageId]),
    [['file:///web/c.js', 'javascript'], ['file:///web/d.ts', 'typescript']]);
  assert.equal(h.toasts.at(-1)[0], 'Language server on');
});

test('the client comes when the feature is on and a document has a server: that document is then followed, others wait for nothing', async () => {
  const { h, servers } = hub(undefined, false);
  h.add('a.py', 'python', ['p'], 'x = 1\n');
  h.add('notes.md', 'markdown', ['p']);
  await wait(10);
  assert.equal(h.lspAttach, undefined, 'off: the client is not brought');
  h.toggleLsp();
  h.add('b.py', 'python', ['p']);
  assert.equal(servers.length, 0, 'its code is still on the way');
  for (let i = 0; i < 100 && !servers[0]?.notes('textDocument/didOpen').length; i++) await wait(10);
  assert.equal(typeof h.lspAttach, 'function');
  assert.deepEqual(servers.map((s) => s.cmd.join(' ')), ['pylsp']);
  assert.deepEqual(servers[0].notes('textDocument/didOpen').map((m) => m.params.textDocument.uri).sort(), ['file:///p/a.py', 'file:///p/b.py']);
  assert.equal(typeof h.docs[0].editor.onDocChanges, 'function', 'changes of the earlier document go to its server too');
  assert.equal(h.docs[1].editor.onDocChanges, null);
});

test('ten characters typed within the pause go as one incremental change with version 2; a whole-text replace goes whole', async () => {
  const { h, servers } = hub({ textDocumentSync: { change: 2 } });
  h.toggleLsp();
  const d = h.add('m.c', 'c', ['src'], 'int main;\n');
  await wait(10);
  for (const ch of 'abcdefghij') d.editor.insertText(ch);
  await wait(320);
  const changes = servers[0].notes('textDocument/didChange');
  assert.equal(changes.length, 1);
  assert.equal(changes[0].params.textDocument.version, 2);
  assert.equal(changes[0].params.contentChanges.length, 10);
  assert.ok(changes[0].params.contentChanges.every((c) => c.range && c.text.length === 1));
  d.editor.replaceAll('int x;\n');
  d.editor.setValue('reloaded\n');
  await wait(320);
  const last = servers[0].notes('textDocument/didChange').at(-1);
  assert.equal(last.params.textDocument.version, 3);
  assert.deepEqual(last.params.contentChanges, [{ text: 'reloaded\n' }]);
});

test('whole-text servers get the text; kind 0 servers get no change at all', async () => {
  for (const [caps, expect] of [[{ textDocumentSync: 1 }, 'whole'], [{ textDocumentSync: { openClose: true } }, 'whole'], [{ textDocumentSync: 3 }, 'whole'],
    [{ textDocumentSync: 0 }, 'none']]) {
    const { h, servers } = hub(caps);
    h.toggleLsp();
    const d = h.add('m.rs', 'rust', ['r'], 'fn main() {}\n');
    await wait(10);
    d.editor.insertText('x');
    await wait(300);
    const ch = servers[0].notes('textDocument/didChange');
    if (expect === 'none') assert.equal(ch.length, 0, JSON.stringify(caps));
    else assert.deepEqual(ch.map((m) => m.params.contentChanges), [[{ text: d.editor.getValue() }]], JSON.stringify(caps));
  }
});

test('diagnostics reach the document whose decoded URI matches, with the severities mapped', async () => {
  const { h } = hub();
  h.toggleLsp();
  const d = h.add('my file.py', 'python', ['Åsa'], 'a = 1\nb = 2\n');
  await wait(10);
  const seen = [];
  d.editor.setDiagnostics = (list) => seen.push(list);
  const range = { start: { line: 1, character: 0 }, end: { line: 1, character: 1 } };
  const diags = [{ range, message: 'one', severity: 4, source: 'pyflakes' }, { range, message: 'two', severity: 7 }, { range, message: 'three' },
    { range, message: 'four', severity: 2 }, { message: 'no range' }, { range, message: 5 }];
  h.lspDiagnostics({ uri: fileUriOf('/Åsa/my file.py'), diagnostics: diags });
  h.lspDiagnostics({ uri: 'file:///Åsa/my file.py', diagnostics: diags.slice(0, 1) });
  h.lspDiagnostics({ uri: 'file:///%C3%85SA/my%20file.py', diagnostics: diags });
  h.lspDiagnostics({ uri: fileUriOf('/Åsa/my file.py'), diagnostics: 'x' });
  assert.equal(seen.length, 2, 'a spelling with spaces left as they are still arrives; another letter case does not');
  assert.deepEqual(seen[0].map((x) => [x.from, x.to, x.severity, x.message, x.source]),
    [[6, 7, 'hint', 'one', 'pyflakes'], [6, 7, 'error', 'two', undefined], [6, 7, 'error', 'three', undefined], [6, 7, 'warning', 'four', undefined]]);
});

test('switching off stops every server, clears diagnostics and sends nothing more; closing and reopening starts at version 1', async () => {
  const { h, servers } = hub();
  h.toggleLsp();
  const a = h.add('a.py', 'python', ['p'], 'x\n');
  const b = h.add('b.go', 'go', ['p'], 'package x\n');
  await wait(10);
  h.lspForget(a);
  assert.deepEqual(servers[0].notes('textDocument/didClose').map((m) => m.params.textDocument.uri), ['file:///p/a.py']);
  h.syncLspSource(a);
  await wait(10);
  assert.deepEqual(servers[0].notes('textDocument/didOpen').map((m) => m.params.textDocument.version), [1, 1]);
  let cleared = 0;
  b.editor.setDiagnostics = (list) => { if (!list.length) cleared++; };
  h.toggleLsp();
  await wait(10);
  assert.deepEqual(servers.map((s) => s.stopped), [2, 2], 'stopped by the switch, and again by the exit notice that follows');
  assert.ok(cleared >= 1);
  assert.deepEqual([...new Set(h.toasts.filter(([t]) => / exited\.$/.test(t)).map(([t]) => t))].sort(),
    ['The language server for go exited.', 'The language server for python exited.']);
  const before = servers.map((s) => s.sent.length);
  b.editor.insertText('y');
  await wait(300);
  assert.deepEqual(servers.map((s) => s.sent.length), before);
  assert.equal(h.lspClients.size, 0);
});

test('a file opened while its server runs is opened at the server once it is among the open documents', async () => {
  const { h, servers } = hub();
  h.toggleLsp();
  h.add('a.py', 'python', ['p'], 'x\n');
  await wait(10);
  // As the open flow does: the language first, the document among the open ones after.
  const editor = createTextEditor('cm6', {});
  editors.push(editor);
  document.body.append(editor.el);
  editor.setValue('y = 1\n');
  const doc = { id: 99, name: 'late.py', language: 'python', editor, path: ['p'], drive: 'C', vfs: { absPath: async (segs) => '/' + segs.join('/') } };
  h.syncLspSource(doc);
  h.docs.push(doc);
  await wait(10);
  assert.deepEqual(servers[0].notes('textDocument/didOpen').map((m) => m.params.textDocument.uri), ['file:///p/a.py', 'file:///p/late.py']);
});

test('a server exit forgets its documents; the next use starts a new one and opens them again', async () => {
  const { h, servers } = hub();
  h.toggleLsp();
  const a = h.add('a.py', 'python', ['p'], 'x\n');
  await wait(10);
  servers[0].cb(JSON.stringify({ jsonrpc: '2.0', method: '$/exit' }));
  assert.equal(h.lspDocState.size, 0);
  assert.equal(h.toasts.at(-1)[0], 'The language server for python exited.');
  h.lspClientFor(a);
  await wait(10);
  assert.equal(servers.length, 2);
  assert.deepEqual(servers[1].notes('textDocument/didOpen').map((m) => m.params.textDocument.version), [1]);
});

// A server's own edits, worked out on its copy of the text as a server does: every "word" upper-cased.
const upperWords = (text) => [...text.matchAll(/word/g)].map((m) => {
  const at = (o) => { const before = text.slice(0, o); return { line: before.split('\n').length - 1, character: o - before.lastIndexOf('\n') - 1 }; };
  return { range: { start: at(m.index), end: at(m.index + 4) }, newText: 'WORD' };
});

test('a document and its clone are one document at the server: one open, each edit once, closed with the last view', async () => {
  for (const closing of ['the clone', 'the first record']) {
    const { h, servers } = hub({ textDocumentSync: 2, documentFormattingProvider: true }, true,
      (m, text) => (m.method === 'textDocument/formatting' ? upperWords(text) : null));
    h.toggleLsp();
    const a = h.add('s.sh', 'bash', ['w'], 'x=word\ny=word\n');
    await wait(10);
    const b = h.clone(a);
    await wait(10);
    const s = servers[0], uri = 'file:///w/s.sh';
    assert.equal(s.notes('textDocument/didOpen').length, 1, closing);
    b.editor.setSelection(0);
    b.editor.insertText('ab');
    a.editor.setSelection(a.editor.getValue().length);
    a.editor.insertText('z');
    await wait(300);
    assert.deepEqual(s.notes('textDocument/didChange').flatMap((m) => m.params.contentChanges.map((c) => c.text)), ['ab', 'z'], closing);
    // The server's edits fit the text because its copy is the editor's.
    h.active = b;
    assert.equal(await h.lspFormatNow(), true);
    assert.equal(a.editor.getValue(), 'abx=WORD\ny=WORD\nz', closing);
    await wait(300);
    assert.equal(s.texts.get(uri), a.editor.getValue(), closing);
    const [gone, stays] = closing === 'the clone' ? [b, a] : [a, b];
    // A change made just before the view closes still goes.
    gone.editor.insertText('1');
    h.close(gone);
    assert.deepEqual(s.notes('textDocument/didClose'), [], `${closing}: the other view still shows the document`);
    stays.editor.insertText('2');
    await wait(300);
    assert.equal(s.texts.get(uri), stays.editor.getValue(), closing);
    h.close(stays);
    assert.deepEqual(s.notes('textDocument/didClose').map((m) => m.params.textDocument.uri), [uri], closing);
  }
});

test('documents are opened once at a restarted server, however many asked for it while it started', async () => {
  const cases = [
    { what: 'a command', ask: (h) => h.lspDefinition() },
    { what: 'two commands at once', ask: (h) => Promise.all([h.lspDefinition(), h.lspFormatNow()]) },
    { what: 'a command, with the clone open', ask: (h, a) => { h.clone(a); return h.lspDefinition(); } },
  ];
  for (const { what, ask } of cases) {
    const { h, servers } = hub({ textDocumentSync: 2, definitionProvider: true, documentFormattingProvider: true });
    h.toggleLsp();
    const a = h.add('a.py', 'python', ['p'], 'x\n');
    h.add('b.py', 'python', ['p'], 'y\n');
    await wait(10);
    servers[0].cb(JSON.stringify({ jsonrpc: '2.0', method: '$/exit' }));
    h.active = a;
    await ask(h, a);
    await wait(10);
    assert.equal(servers.length, 2, what);
    assert.deepEqual(servers[1].notes('textDocument/didOpen').map((m) => [m.params.textDocument.uri, m.params.textDocument.version]).sort(),
      [['file:///p/a.py', 1], ['file:///p/b.py', 1]], what);
  }
});

test('a rename answer without a single edit is nothing to rename; edits apply once, in the view the rename was asked in', async () => {
  const uri = 'file:///p/a.py';
  const edit = { range: { start: { line: 0, character: 0 }, end: { line: 0, character: 3 } }, newText: 'new' };
  const cases = [
    { what: 'no answer', answer: null, toast: 'Nothing to rename here.' },
    { what: 'a document without edits', answer: { changes: { [uri]: [] } }, toast: 'Nothing to rename here.' },
    { what: 'document changes without edits', answer: { documentChanges: [{ textDocument: { uri, version: 2 }, edits: [] }] }, toast: 'Nothing to rename here.' },
    { what: 'one edit', answer: { changes: { [uri]: [edit], 'file:///p/other.py': [] } }, toast: '1 change in 1 file(s): review and save.', text: 'new = old\n' },
    { what: 'one edit, asked in the clone', clone: true, answer: { changes: { [uri]: [edit] } }, toast: '1 change in 1 file(s): review and save.', text: 'new = old\n' },
  ];
  for (const c of cases) {
    const { h } = hub({ textDocumentSync: 2, renameProvider: true }, true, (m) => (m.method === 'textDocument/rename' ? c.answer : null));
    h.toggleLsp();
    const a = h.add('a.py', 'python', ['p'], 'old = old\n');
    await wait(10);
    h.active = c.clone ? h.clone(a) : a;
    h.active.editor.setSelection(1);
    const renamed = h.lspRename();
    for (let i = 0; i < 50 && !document.querySelector('.overlay input'); i++) await wait(2);
    document.querySelector('.overlay input').value = 'new';
    document.querySelector('.overlay .btn.primary').click();
    await renamed;
    assert.deepEqual(h.toasts.at(-1), [c.toast, 'info'], c.what);
    assert.equal(a.editor.getValue(), c.text ?? 'old = old\n', c.what);
    if (c.clone) assert.equal(h.active.editor.selectionStart, 1, `${c.what}: the caret stays where it was`);
  }
});

test('a format or rename answer that comes after the text was edited is not applied to the new text', async () => {
  const uri = 'file:///w/s.sh';
  for (const method of ['textDocument/formatting', 'textDocument/rename']) {
    for (const where of ['the document', 'its clone', 'a reload from disk', 'nowhere']) {
      let release;
      const held = new Promise((r) => { release = r; });
      const { h } = hub({ textDocumentSync: 2, documentFormattingProvider: true, renameProvider: true }, true, (m, text) => {
        if (m.method !== method) return null;
        return held.then(() => (method === 'textDocument/rename' ? { changes: { [uri]: upperWords(text) } } : upperWords(text)));
      });
      h.toggleLsp();
      const a = h.add('s.sh', 'bash', ['w'], 'x=word\ny=word\n');
      const b = h.clone(a);
      await wait(10);
      h.active = a;
      a.editor.setSelection(3);
      const asked = method === 'textDocument/formatting' ? h.lspFormatNow() : h.lspRename();
      if (method === 'textDocument/rename') {
        for (let i = 0; i < 50 && !document.querySelector('.overlay input'); i++) await wait(2);
        document.querySelector('.overlay input').value = 'WORD';
        document.querySelector('.overlay .btn.primary').click();
      }
      await wait(10);
      const typed = { 'the document': a, 'its clone': b }[where];
      if (typed) { typed.editor.setSelection(0); typed.editor.insertText('# note\n'); }
      if (where === 'a reload from disk') a.editor.setValue('# note\nx=word\ny=word\n');
      release();
      await asked;
      const what = `${method}, changed meanwhile: ${where}`;
      if (where !== 'nowhere') {
        assert.equal(a.editor.getValue(), '# note\nx=word\ny=word\n', what);
        assert.deepEqual(h.toasts.at(-1), ['"s.sh" was left unchanged: it was edited while the language server worked on it. Try again.', 'error'], what);
      } else {
        assert.equal(a.editor.getValue(), 'x=WORD\ny=WORD\n', what);
      }
    }
  }
});

test('rename edits go only to documents whose text the answering server has: followed by it with every change sent, or as on disk', async () => {
  const disk = {
    'file:///s/shape.h': 'struct Shape {};\nint sumNumbers(int a, int b);\n',
    'file:///s/shape.cpp': '#include "shape.h"\nint sumNumbers(int a, int b) { return a + b; }\n',
    'file:///s/main.cpp': '#include "shape.h"\nint main() { return sumNumbers(1, 2); }\n',
    'file:///s/sum.inc': '#define SUM sumNumbers\n',
  };
  // As a server renames: at every place of the name in the text it has of each file, else in the file as on disk.
  const rename = (m, text, server) => {
    if (m.method !== 'textDocument/rename') return null;
    const changes = {};
    for (const [uri, onDisk] of Object.entries(disk)) {
      const t = server.texts.get(uri) ?? onDisk;
      changes[uri] = [...t.matchAll(/sumNumbers/g)].map((x) => {
        const line = t.slice(0, x.index).split('\n').length - 1, character = x.index - t.lastIndexOf('\n', x.index - 1) - 1;
        return { range: { start: { line, character }, end: { line, character: character + 10 } }, newText: m.params.newName };
      });
    }
    return { changes };
  };
  const renamed = (text) => text.replaceAll('sumNumbers', 'total');
  const all = ['4 changes in 4 file(s): review and save.', 'info'];
  const cases = [
    { what: 'the header (a C document, at the server of the C++ sources) edited and unsaved', edit: 'shape.h', dirty: true, left: [], toast: all },
    { what: 'a file no server follows, edited and unsaved', edit: 'sum.inc', dirty: true, left: ['sum.inc'],
      toast: ['"sum.inc" was left unchanged: it was edited while the language server worked on it. Try again.', 'error'] },
    { what: 'every file unedited', edit: null, left: [], toast: all },
    { what: 'a source file typed in just before, its change not yet sent', edit: 'shape.cpp', dirty: true, left: [], toast: all },
  ];
  const languages = { h: 'c', cpp: 'cpp', inc: 'plaintext' };
  for (const c of cases) {
    const { h, servers } = hub({ textDocumentSync: 2, renameProvider: true }, true, rename);
    h.toggleLsp();
    const docs = Object.fromEntries(Object.entries(disk).map(([uri, text]) => {
      const name = uri.split('/').at(-1);
      return [name, h.add(name, languages[name.split('.').at(-1)], ['s'], text)];
    }));
    // As the hub's own does: the tab of a file already open.
    h.openServerFile = async (path) => h.docs.find((d) => '/' + [...d.path, d.name].join('/') === path) ?? null;
    await until(() => servers.length === 1 && [...h.lspDocState.values()].filter((st) => st.opened).length === 3, `${c.what}: the opens`);
    const before = {};
    if (c.edit) {
      const d = docs[c.edit];
      d.editor.setSelection(d.editor.getValue().indexOf('\n') + 1);
      d.editor.insertText('int bad = ;\n');
      d.dirty = c.dirty;
    }
    for (const [name, d] of Object.entries(docs)) before[name] = d.editor.getValue();
    h.active = docs['main.cpp'];
    h.active.editor.setSelection(before['main.cpp'].indexOf('sumNumbers') + 2);
    const asked = h.lspRename();
    await until(() => document.querySelector('.overlay input'), `${c.what}: the name's dialog`);
    document.querySelector('.overlay input').value = 'total';
    document.querySelector('.overlay .btn.primary').click();
    await asked;
    for (const [name, d] of Object.entries(docs)) {
      assert.equal(d.editor.getValue(), c.left.includes(name) ? before[name] : renamed(before[name]), `${c.what}: ${name}`);
    }
    assert.deepEqual(h.toasts.at(-1), c.toast, c.what);
  }
});

test('a start that fails is worded once, not registered, and tried again by a command or the next switch-on', async () => {
  const { h } = hub();
  let starts = 0;
  h.lspTransport = () => ({ start: async () => { starts++; throw new Error('Cannot start "clangd": it is not on the PATH.'); }, write() {}, stop() {}, onMessage() {} });
  h.toggleLsp();
  const d = h.add('m.cpp', 'cpp', ['s'], '');
  await wait(10);
  const failed = ['Cannot start the language server for cpp: Cannot start "clangd": it is not on the PATH.', 'error'];
  assert.deepEqual(h.toasts.at(-1), failed);
  assert.equal(h.lspClients.size, 0);
  // More documents of the language, the same one again (as an engine switch does) and completion while typing: no new start, no new toast.
  h.add('n.cpp', 'cpp', ['s'], '');
  h.syncLspSource(d);
  assert.equal(await h.lspSource(d)({ state: d.editor.view.state, pos: 0, explicit: true }), null);
  await wait(10);
  assert.equal(starts, 1);
  assert.equal(h.toasts.filter((t) => t[0] === failed[0]).length, 1);
  // A command asks again and says why it cannot act.
  h.active = d;
  await h.lspDefinition();
  assert.equal(starts, 2);
  assert.deepEqual(h.toasts.slice(-2), [failed, ['No language server for cpp.', 'error']]);
  // Switching the feature off and on tries once more.
  h.toggleLsp();
  h.toggleLsp();
  await wait(10);
  assert.equal(starts, 3);
});

// Turns of the event loop until `done` holds: the scripted servers and loaders answer within a few.
async function until(done, what) {
  for (let i = 0; i < 200; i++) {
    if (done()) return;
    await new Promise((r) => setImmediate(r));
  }
  assert.fail(`${what} did not happen`);
}

/** A hub whose client code comes through a loader held until `release` (or failing then, while `fail` is set). */
function heldHub() {
  const { h, servers } = hub(undefined, false);
  const held = { fetches: 0, fail: false };
  held.gate = new Promise((r) => { held.release = r; });
  h.lspLoader = onDemand('lspclient', async () => {
    held.fetches++;
    await held.gate;
    if (held.fail) throw new TypeError('Importing a module script failed.');
    return { lspClientFeature };
  });
  onLoadFailure((text) => h.toast(text, 'error'));
  return { h, servers, held };
}
const opened = (server) => server?.notes('textDocument/didOpen').map((m) => m.params.textDocument.uri).sort() ?? [];
const attached = (doc) => typeof doc.editor.onDocChanges === 'function' && !!doc.editor.lspSource;

test('whatever happens while the client code is on its way, each open document with a server is followed once it is in', async () => {
  const otherEditor = (h, d) => { const e = createTextEditor('cm6', {}); editors.push(e); document.body.append(e.el); e.setValue(d.editor.getValue()); d.editor = e; h.syncLspSource(d); };
  const cases = [
    { what: 'nothing', meanwhile: () => {}, follows: ['a.py'] },
    { what: 'a second sync of the document', meanwhile: (h, [a]) => { h.syncLspSource(a); h.syncLspSource(a); }, follows: ['a.py'] },
    { what: 'another tab opened', meanwhile: (h) => h.add('b.py', 'python', ['p'], 'y = 2\n'), follows: ['a.py', 'b.py'] },
    { what: 'the engine switched (a new editor)', meanwhile: (h, [a]) => otherEditor(h, a), follows: ['a.py'] },
    { what: 'the language set to one with a server', meanwhile: (h, [, n]) => { n.language = 'python'; h.syncLspSource(n); }, follows: ['a.py', 'notes.md'] },
    { what: 'the setting switched off and on', meanwhile: (h) => { h.toggleLsp(); h.toggleLsp(); }, follows: ['a.py'] },
    { what: 'the setting switched off', meanwhile: (h) => h.toggleLsp(), follows: [] },
    { what: 'the tab closed', meanwhile: (h, [a]) => { h.lspForget(a); h.docs.splice(h.docs.indexOf(a), 1); }, follows: [] },
  ];
  for (const { what, meanwhile, follows } of cases) {
    const { h, servers, held } = heldHub();
    const docs = [h.add('a.py', 'python', ['p'], 'x = 1\n'), h.add('notes.md', 'markdown', ['p'])];
    h.toggleLsp();
    meanwhile(h, docs);
    assert.equal(servers.length, 0, `${what}: the code is still on its way`);
    held.release();
    await until(() => typeof h.lspAttach === 'function', `${what}: the code's arrival`);
    if (follows.length) await until(() => opened(servers[0]).length === follows.length, `${what}: the opening of ${follows}`);
    else for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
    assert.equal(held.fetches, 1, `${what}: fetched once`);
    assert.deepEqual(servers.map((s) => s.cmd.join(' ')), follows.length ? ['pylsp'] : [], `${what}: one server`);
    assert.deepEqual(opened(servers[0]), follows.map((n) => `file:///p/${n}`), what);
    assert.deepEqual(h.docs.filter(attached).map((d) => d.name), follows, `${what}: completion, hover and changes go to the server`);
    assert.deepEqual(h.toasts.filter(([, kind]) => kind === 'error'), [], what);
  }
});

test('client code that cannot be fetched is reported once; a command or the next switch-on fetches it again and follows the documents', async () => {
  const failure = ['A part of Penwick could not be loaded (lspclient). Restart Penwick to use it.', 'error'];
  const quiet = console.error;
  console.error = () => {};
  try {
    for (const retry of ['switch-on', 'command']) {
      const { h, servers, held } = heldHub();
      held.fail = true;
      h.toggleLsp();
      const a = h.add('a.py', 'python', ['p'], 'x = 1\n');
      h.add('b.py', 'python', ['p']);
      held.release();
      await until(() => h.toasts.some(([t]) => t === failure[0]), `${retry}: the failure's toast`);
      // More documents with a server and syncs of the same one: no new fetch, no new toast.
      h.add('c.py', 'python', ['p']);
      h.syncLspSource(a);
      for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
      assert.equal(held.fetches, 1, retry);
      assert.deepEqual(h.toasts.filter(([t]) => t === failure[0]), [failure], `${retry}: said once`);
      assert.equal(servers.length, 0);
      held.fail = false;
      h.active = a;
      if (retry === 'command') await h.lspActions()['lsp.definition']();
      else { h.toggleLsp(); h.toggleLsp(); }
      await until(() => opened(servers[0]).length === 3, `${retry}: the documents' opening`);
      assert.equal(held.fetches, 2, retry);
      assert.deepEqual(h.docs.filter(attached).map((d) => d.name), ['a.py', 'b.py', 'c.py'], retry);
    }
  } finally {
    console.error = quiet;
  }
});
