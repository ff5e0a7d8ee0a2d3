// The hub in jsdom with scripted language servers behind it: what each server
// holds of a document after the hub replaces its editor (the engine switched
// either way) or gives it another file (Save as), and which tab its
// diagnostics reach.
import { test, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeShellOf } from './test_dom.js';

let App, MemoryTextStore, NativeFS, applyTextEdits, files;

function fakeShell() {
  const handlers = {
    fs_info: () => ({ platform: 'linux', drives: [{ id: 'C', label: 'root', kind: 'fixed' }], home: { drive: 'C', path: [] }, user: 'u', portable: false }),
    fs_stat: ({ path }) => {
      if (!path.length) return { name: '', isDir: true, size: 0, mtime: 0, hidden: false };
      const f = files.get(path.join('/'));
      if (f) return { name: path.at(-1), isDir: false, size: f.bytes.length, mtime: f.mtime, hidden: false };
      const dir = [...files.keys()].some((k) => k.startsWith(path.join('/') + '/'));
      return dir ? { name: path.at(-1), isDir: true, size: 0, mtime: 0, hidden: false } : null;
    },
    fs_read: ({ path }) => {
      const f = files.get(path.join('/'));
      if (!f) throw 'Not found';
      return f.bytes.slice().buffer;
    },
    fs_list: ({ path }) => [...files.entries()].filter(([k]) => k.split('/').slice(0, -1).join('/') === path.join('/'))
      .map(([k, f]) => ({ name: k.split('/').at(-1), isDir: false, size: f.bytes.length, mtime: f.mtime, hidden: false })),
    fs_write: (bytes, options) => {
      const h = JSON.parse(decodeURIComponent(options.headers['x-lm']));
      files.set(h.path.join('/'), { bytes: new Uint8Array(bytes), mtime: h.mtime });
      return null;
    },
    fs_abort_write: () => null,
    fs_abs: ({ path }) => '/' + path.join('/'),
    fs_locate: ({ paths }) => paths.map((p) => (p.startsWith('C:\\') ? { drive: 'C', path: p.slice(3).split('\\').filter(Boolean) } : null)),
    watch_set: () => null,
    cli_args: () => [],
    'shell:window|set_title': () => null,
  };
  return fakeShellOf(handlers);
}

before(async () => {
  const w = installDom('<!doctype html><body><div id="app" tabindex="-1"></div></body>');
  w.__TRAMSEL_SHELL__ = fakeShell();
  ({ App } = await import('./app.js'));
  ({ MemoryTextStore } = await import('./stores.js'));
  ({ NativeFS } = await import('./fs.js'));
  ({ applyTextEdits } = await import('./lsp.js'));
});

beforeEach(() => {
  files = new Map();
  localStorage.clear();
  document.querySelectorAll('.overlay').forEach((o) => o.remove());
});

const enc = (s) => new TextEncoder().encode(s);
const tick = () => new Promise((r) => setTimeout(r, 0));
// Polls until `done` holds; the pause before a change is sent is the longest wait here.
async function until(done, what) {
  const end = Date.now() + 20000;
  while (!done()) {
    if (Date.now() > end) assert.fail(`${what} did not happen`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Servers that keep their copy of every open document, one per start, answering initialize with incremental sync. */
function serverMaker() {
  const servers = [];
  const make = () => {
    const s = { cmd: null, sent: [], texts: new Map(), cb: null };
    s.start = async (cmd) => { s.cmd = cmd.join(' '); };
    s.write = (text) => {
      const m = JSON.parse(text);
      s.sent.push(m);
      const td = m.params?.textDocument;
      if (m.method === 'textDocument/didOpen') {
        assert.ok(!s.texts.has(td.uri), `${td.uri} opened twice`);
        s.texts.set(td.uri, td.text);
      } else if (m.method === 'textDocument/didClose') s.texts.delete(td.uri);
      else if (m.method === 'textDocument/didChange') {
        assert.ok(s.texts.has(td.uri), `a change for ${td.uri}, which is not open`);
        for (const c of m.params.contentChanges) s.texts.set(td.uri, c.range ? applyTextEdits(s.texts.get(td.uri), [{ range: c.range, newText: c.text }]) : c.text);
      }
      if (m.method === 'initialize') queueMicrotask(() => s.cb(JSON.stringify({ jsonrpc: '2.0', id: m.id, result: { capabilities: { textDocumentSync: 2 } } })));
      else if (m.id !== undefined && m.method) queueMicrotask(() => s.cb(JSON.stringify({ jsonrpc: '2.0', id: m.id, result: null })));
    };
    s.stop = () => {};
    s.onMessage = (fn) => { s.cb = fn; };
    s.uris = () => [...s.texts.keys()].sort();
    s.notes = (method) => s.sent.filter((m) => m.method === method).map((m) => m.params.textDocument.uri);
    servers.push(s);
    return s;
  };
  return { servers, make };
}

async function bootWithServers() {
  localStorage.clear();
  const app = new App(document.getElementById('app'), { store: new MemoryTextStore() });
  await app.start();
  const { servers, make } = serverMaker();
  app.lspTransport = make;
  app.toggleLsp();
  return { app, servers };
}
async function open(app, folder, name, text) {
  files.set([...folder, name].join('/'), { bytes: enc(text), mtime: 1000 });
  await app.openNativeFile(new NativeFS('C'), folder, name);
  return app.active;
}
const typeAt = (doc, at, text) => { doc.editor.setSelection(at); doc.editor.insertText(text); };

test('after the engine is switched either way, the server holds the text the editor shows', async () => {
  const { app, servers } = await bootWithServers();
  const doc = await open(app, ['p'], 'app.py', 'def f():\n    return 1\n');
  const uri = 'file:///p/app.py';
  await until(() => servers[0]?.texts.has(uri), 'the open at the server');
  const s = servers[0];
  const inStep = () => s.texts.get(uri) === doc.editor.getValue();
  for (const [engine, edit] of [['classic', (d) => typeAt(d, 0, 'import sys\n')], ['cm6', (d) => typeAt(d, d.editor.getValue().length, 'f()\n')],
    ['classic', (d) => typeAt(d, 0, '# top\n')], ['cm6', null]]) {
    await app.toggleEngine();
    assert.equal(app.editorEngine, engine);
    await until(inStep, `the server's copy after the switch to ${engine}`);
    // The classic engine gives no change records: what it holds goes when a request needs it, or with the next switch.
    if (edit) edit(doc);
    if (engine === 'cm6') await until(inStep, `the server's copy after typing in ${engine}`);
  }
  assert.equal(doc.editor.getValue(), '# top\nimport sys\ndef f():\n    return 1\nf()\n');
  assert.deepEqual(s.notes('textDocument/didOpen'), [uri], 'opened once, never closed');
  assert.deepEqual(s.notes('textDocument/didClose'), []);
  app.stop();
});

test('a document saved under another name is closed at its old address and opened at the new one, where its diagnostics go', async () => {
  const cases = [
    { what: 'same language', from: 'app.py', to: 'app2.py', servers: ['pylsp'], at: { 'app2.py': 0 } },
    { what: 'another language of the same server', from: 'shape.h', to: 'shape.hpp', servers: ['clangd'], at: { 'shape.hpp': 0 } },
    { what: 'another server', from: 'app.py', to: 'app.rs', servers: ['pylsp', 'rust-analyzer'], at: { 'app.rs': 1 } },
    { what: 'no server', from: 'app.py', to: 'app.txt', servers: ['pylsp'], at: {} },
  ];
  for (const c of cases) {
    const { app, servers } = await bootWithServers();
    const text = c.from.endsWith('.py') ? 'x = 1\n' : 'int area;\n';
    const doc = await open(app, ['p'], c.from, text);
    const oldUri = `file:///p/${c.from}`, newUri = `file:///p/${c.to}`;
    await until(() => servers[0]?.texts.has(oldUri), `${c.what}: the open at the server`);
    const saved = app.saveDocAs(doc);
    await until(() => document.querySelector('.fb-name-in'), `${c.what}: the Save as dialog`);
    document.querySelector('.fb-name-in').value = c.to;
    document.querySelector('.fb-dlg .btn.primary').click();
    assert.equal(await saved, true, c.what);
    assert.equal(doc.name, c.to);
    typeAt(doc, 0, 'y = 2\n');
    const where = Object.entries(c.at);
    if (where.length) await until(() => servers[where[0][1]]?.texts.get(newUri) === doc.editor.getValue(), `${c.what}: the change at the new address`);
    assert.deepEqual(servers.map((s) => s.cmd), c.servers, c.what);
    assert.deepEqual(servers.map((s) => s.uris()), c.servers.map((_, i) => (where.some(([, at]) => at === i) ? [newUri] : [])), `${c.what}: only the new address is open`);
    assert.deepEqual(servers[0].notes('textDocument/didClose'), [oldUri], c.what);

    // The file under its old name, opened again, is a document of its own at the server, with diagnostics of its own.
    const again = await open(app, ['p'], c.from, text);
    assert.notEqual(again, doc);
    await until(() => servers[0].texts.get(oldUri) === text, `${c.what}: the old file's open`);
    const seen = new Map();
    for (const d of [doc, again]) {
      const set = d.editor.setDiagnostics.bind(d.editor);
      d.editor.setDiagnostics = (list) => { seen.set(d.name, list.map((x) => x.message)); set(list); };
    }
    const range = { start: { line: 0, character: 0 }, end: { line: 0, character: 1 } };
    for (const [uri, message] of [[oldUri, 'old'], [newUri, 'new']]) app.lspDiagnostics({ uri, diagnostics: [{ range, message }] });
    assert.deepEqual(Object.fromEntries(seen), where.length ? { [c.from]: ['old'], [c.to]: ['new'] } : { [c.from]: ['old'] }, c.what);
    app.stop();
  }
});
