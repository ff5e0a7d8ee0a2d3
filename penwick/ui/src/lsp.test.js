import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LspClient, NativeLspTransport, serverFor, fileUriOf, pathOfFileUri, uriKey, syncKindOf, completionOptions, hoverText, applyTextEdits,
  offsetOfPosition, workspaceEditsByUri, definitionLocations, rootName } from './lsp.js';

// A transport that records what is written and lets the test speak for the server.
function scripted(answers = {}) {
  const t = {
    sent: [], started: null, stopped: 0, cb: null,
    start: async (cmd, cwd) => { t.started = { cmd, cwd }; },
    write: (text) => {
      const m = JSON.parse(text);
      t.sent.push(m);
      if (m.id !== undefined && m.method && answers[m.method] !== undefined) {
        const a = answers[m.method];
        queueMicrotask(() => t.cb(JSON.stringify(typeof a === 'function' ? a(m) : { jsonrpc: '2.0', id: m.id, result: a })));
      }
    },
    stop: () => { t.stopped++; },
    onMessage: (fn) => { t.cb = fn; },
    from: (m) => t.cb(typeof m === 'string' ? m : JSON.stringify(m)),
  };
  return t;
}

test('the server table and the synchronisation kinds', () => {
  assert.deepEqual(serverFor('tsx'), { cmd: ['typescript-language-server', '--stdio'], languageId: 'typescriptreact' });
  assert.deepEqual(serverFor('python').cmd, ['pylsp']);
  assert.equal(serverFor('shell').languageId, 'shellscript');
  assert.equal(serverFor('markdown'), null);
  assert.equal(serverFor('toString'), null, 'no inherited names');
  for (const [caps, kind] of [[{ textDocumentSync: 2 }, 2], [{ textDocumentSync: { change: 2 } }, 2], [{ textDocumentSync: 0 }, 0],
    [{ textDocumentSync: { change: 0 } }, 0], [{ textDocumentSync: 1 }, 1], [{ textDocumentSync: {} }, 1], [{ textDocumentSync: 3 }, 1], [{}, 1]]) {
    assert.equal(syncKindOf({ capabilities: caps }), kind, JSON.stringify(caps));
  }
  assert.equal(syncKindOf(null), 1);
});

test('file URIs are percent-encoded and decoded, and compared on their decoded paths', () => {
  assert.equal(fileUriOf('/home/ann/my file#1.c'), 'file:///home/ann/my%20file%231.c');
  assert.equal(fileUriOf('C:\\Users\\Åsa\\a.py'), 'file:///C:/Users/%C3%85sa/a.py');
  assert.equal(fileUriOf('/tmp/100%.txt'), 'file:///tmp/100%25.txt');
  assert.equal(pathOfFileUri('file:///home/ann/my%20file%231.c'), '/home/ann/my file#1.c');
  assert.equal(pathOfFileUri('FILE:///C:/Users/%C3%85sa/a.py'), 'C:\\Users\\Åsa\\a.py');
  assert.equal(pathOfFileUri('file://server/share/x.c'), '\\\\server\\share\\x.c');
  assert.equal(pathOfFileUri('untitled:a'), null);
  assert.equal(pathOfFileUri('file:///bad%zz'), null);
  for (const p of ['/a b/ü.c', '/plain/x.py', 'D:\\x y\\z.c']) assert.equal(pathOfFileUri(fileUriOf(p)).replace(/\\/g, '/'), p.replace(/\\/g, '/'));
  assert.equal(uriKey('file:///a%20b/c.c'), uriKey('file:///a b/c.c'), 'a server that writes a space as is still reaches the document');
  assert.notEqual(uriKey('file:///A.c'), uriKey('file:///a.c'), 'letter case still counts');
  assert.equal(rootName('file:///home/ann/proj/'), 'proj');
});

test('completion options, hover texts and definition answers', () => {
  const opts = completionOptions({ items: [
    { label: 'printf', kind: 3, detail: 'int printf(...)', documentation: { kind: 'markdown', value: 'Prints.' } },
    { label: 'pri', kind: 1, insertText: 'private' },
    { label: ' std::vector', kind: 7, insertText: 'vector' },
    { label: 'x', kind: 99 },
    { kind: 3 },
  ] }, 'pri');
  assert.deepEqual(opts.map(({ boost, ...o }) => o), [
    { label: 'printf', type: 'function', detail: 'int printf(...)', info: 'Prints.' },
    { label: 'pri', apply: 'private' },
    { label: 'std::vector', type: 'class', apply: 'vector' },
    { label: 'x' },
  ]);
  // Answers the way clangd gives them: padded labels, filterText, an edit, the rank in sortText.
  const clangd = completionOptions({ isIncomplete: false, items: [
    { label: ' private_note', filterText: 'private_note', insertText: 'private_note', kind: 5, sortText: '40b2f0c9private_note',
      textEdit: { newText: 'private_note', range: {} } },
    { label: ' price', filterText: 'price', insertText: 'price', kind: 5, sortText: '3fb2f0c9price', textEdit: { newText: 'price', range: {} } },
    { label: '•setPrice(int p)', filterText: 'setPrice', insertText: 'setPrice', kind: 2, sortText: '41000000setPrice',
      textEdit: { newText: 'setPrice(', range: {} } },
    { label: '   ', kind: 14 },
  ] }, 'pri');
  assert.deepEqual(clangd.map(({ boost, ...o }) => o), [
    { label: 'private_note', type: 'field' },
    { label: 'price', type: 'field' },
    { label: 'setPrice', displayLabel: '•setPrice(int p)', type: 'method', apply: 'setPrice(' },
    { label: '   ', type: 'keyword' },
  ], 'filtered by filterText, shown without the padding, the edit inserted');
  const boost = Object.fromEntries(clangd.map((o) => [o.label, o.boost]));
  assert.ok(boost.price > boost.private_note && boost.private_note > boost.setPrice, 'sortText ranks: ' + JSON.stringify(boost));
  assert.ok(clangd.every((o) => o.boost >= 1 && o.boost <= 50), 'boosts only break ties');
  assert.deepEqual(completionOptions([{ label: 'a', kind: 20 }], '').map(({ boost, ...o }) => o), [{ label: 'a', type: 'enumMember' }]);
  assert.deepEqual(completionOptions('nonsense', ''), []);
  assert.equal(hoverText({ contents: { kind: 'markdown', value: '```cpp\nint main()\n```' } }), 'int main()');
  assert.equal(hoverText({ contents: ['```python\ndef f()\n```', '', { language: 'py', value: 'Docs.' }] }), 'def f()\n\nDocs.');
  assert.equal(hoverText({ contents: '   ' }), null);
  assert.equal(hoverText(null), null);
  const r = { start: { line: 1, character: 2 }, end: { line: 1, character: 3 } };
  assert.deepEqual(definitionLocations({ uri: 'file:///a', range: r }), [{ uri: 'file:///a', range: r }]);
  assert.deepEqual(definitionLocations([{ targetUri: 'file:///b', targetRange: r }, { targetUri: 'file:///c' }, { uri: 'file:///d' }]), [{ uri: 'file:///b', range: r }]);
  assert.deepEqual(definitionLocations(null), []);
});

test('text edits all refer to the text before them; inserts at one place keep their order', () => {
  const text = 'int  a;\nint b;\n';
  const p = (line, character) => ({ line, character });
  assert.equal(offsetOfPosition(text, p(1, 99)), 14, 'past the line end stops at it');
  assert.equal(offsetOfPosition(text, p(9, 0)), text.length);
  assert.equal(offsetOfPosition(text, p(0, -4)), 0);
  const edits = [
    { range: { start: p(0, 3), end: p(0, 5) }, newText: ' ' },
    { range: { start: p(1, 0), end: p(1, 0) }, newText: 'const ' },
    { range: { start: p(1, 0), end: p(1, 0) }, newText: 'static ' },
    { range: { start: p(2, 0), end: p(2, 0) }, newText: '// end\n' },
  ];
  assert.equal(applyTextEdits(text, edits), 'int a;\nconst static int b;\n// end\n');
  const w = workspaceEditsByUri({ changes: { 'file:///a': [{ newText: '1' }], 'file:///b': 'no', 'file:///d': [] },
    documentChanges: [{ textDocument: { uri: 'file:///a' }, edits: [{ newText: '2' }] }, { kind: 'create', uri: 'file:///c' },
      { textDocument: { uri: 'file:///e' }, edits: [] }] });
  assert.deepEqual([...w.keys()], ['file:///a']);
  assert.deepEqual(w.get('file:///a').map((e) => e.newText), ['1', '2']);
});

test('the client: initialize, answers, server requests, stop and the exit notice', async () => {
  const t = scripted({ initialize: { capabilities: { textDocumentSync: { change: 2 }, hoverProvider: true, renameProvider: false } } });
  let exits = 0;
  const notes = [];
  const c = new LspClient(t, { onExit: () => exits++, onNotification: (m, p) => notes.push([m, p]) });
  await c.start(['pylsp'], '/home/a b', fileUriOf('/home/a b'));
  assert.deepEqual(t.started, { cmd: ['pylsp'], cwd: '/home/a b' });
  assert.equal(t.sent[0].id, 1);
  assert.equal(t.sent[0].method, 'initialize');
  assert.deepEqual(t.sent[0].params.workspaceFolders, [{ uri: 'file:///home/a%20b', name: 'a%20b' }]);
  assert.equal(t.sent[0].params.processId, null);
  assert.deepEqual(t.sent[0].params.capabilities.general, { positionEncodings: ['utf-16'] });
  assert.deepEqual(t.sent[1], { jsonrpc: '2.0', method: 'initialized', params: {} });
  assert.equal(c.sync, 2);
  assert.equal(c.supports('hoverProvider'), true);
  assert.equal(c.supports('renameProvider'), false);
  assert.equal(c.supports('definitionProvider'), false);

  t.from({ jsonrpc: '2.0', id: 7, method: 'workspace/configuration', params: { items: [{}, {}, {}] } });
  t.from({ jsonrpc: '2.0', id: 'x', method: 'workspace/workspaceFolders' });
  t.from({ jsonrpc: '2.0', id: 8, method: 'workspace/applyEdit', params: {} });
  t.from({ jsonrpc: '2.0', id: 9, method: 'window/workDoneProgress/create', params: {} });
  t.from({ jsonrpc: '2.0', id: 10, method: 'workspace/configuration', params: { items: 'x' } });
  assert.deepEqual(t.sent.slice(2).map((m) => [m.id, m.result]), [[7, [null, null, null]], ['x', null], [8, { applied: false }], [9, null], [10, []]]);

  const a = c.request('textDocument/hover', {});
  const b = c.request('textDocument/definition', {});
  const idA = t.sent.at(-2).id, idB = t.sent.at(-1).id;
  assert.deepEqual([idA, idB], [2, 3]);
  t.from('not json {');
  t.from({ jsonrpc: '2.0', id: 99, result: 'stray' });
  t.from({ jsonrpc: '2.0', id: idB, error: { code: -1, message: 'no symbol' } });
  t.from({ jsonrpc: '2.0', id: idA, result: { contents: 'x' } });
  assert.deepEqual(await a, { contents: 'x' });
  await assert.rejects(b, /no symbol/);
  t.from({ jsonrpc: '2.0', method: 'textDocument/publishDiagnostics', params: { uri: 'u', diagnostics: [] } });
  assert.deepEqual(notes, [['textDocument/publishDiagnostics', { uri: 'u', diagnostics: [] }]]);

  const waiting = c.request('textDocument/completion', {});
  t.from({ jsonrpc: '2.0', method: '$/exit' });
  await assert.rejects(waiting, /The language server was stopped\./);
  assert.equal(c.running, false);
  assert.equal(exits, 1);
  c.stop();
  assert.equal(exits, 2, 'stop may run again and reports each time');
  assert.equal(t.stopped, 2);
});

test('a failed initialize rejects the start, and the transport reports the back end sentence', async () => {
  const t = scripted({ initialize: (m) => ({ jsonrpc: '2.0', id: m.id, error: { message: 'bad init' } }) });
  await assert.rejects(new LspClient(t).start(['x'], null, null), /bad init/);
  const calls = [];
  const tr = new NativeLspTransport(async (cmd, args) => {
    calls.push([cmd, args]);
    if (cmd === 'lsp_start') throw 'Cannot start "nope": it is not on the PATH.';
    if (cmd === 'lsp_write') throw new Error('closed');
  }, (fn) => ({ fn }));
  await assert.rejects(tr.start(['nope'], undefined), /^Error: Cannot start "nope"/);
  tr.write('{}');
  tr.stop();
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(calls.map(([c, a]) => [c, a.id, a.cwd]), [['lsp_start', tr.id, null], ['lsp_write', tr.id, undefined], ['lsp_stop', tr.id, undefined]]);
  assert.equal(typeof calls[0][1].out.fn, 'function');
});

test('the transport writes one message at a time in the order sent, whatever a write answers; stop drops what still waits', async () => {
  const calls = [];
  const answer = [];
  const tr = new NativeLspTransport((cmd, args) => {
    calls.push(cmd === 'lsp_write' ? args.json : cmd);
    if (cmd !== 'lsp_write') return Promise.resolve(null);
    return new Promise((resolve, reject) => answer.push({ resolve, reject }));
  }, (fn) => ({ fn }));
  const settled = async () => { for (let i = 0; i < 5; i++) await Promise.resolve(); };
  tr.write('change');
  tr.write('complete');
  tr.write('hover');
  assert.deepEqual(calls, ['change'], 'the first goes at once, the others wait for it');
  answer[0].resolve(null);
  await settled();
  assert.deepEqual(calls, ['change', 'complete']);
  answer[1].reject('Cannot write to the language server: Broken pipe');
  await settled();
  assert.deepEqual(calls, ['change', 'complete', 'hover'], 'a failed write does not hold the next back');
  answer[2].resolve(null);
  await settled();
  tr.write('after a pause');
  assert.deepEqual(calls.at(-1), 'after a pause', 'with nothing on its way a message goes at once');
  tr.write('waiting');
  tr.stop();
  assert.equal(calls.at(-1), 'lsp_stop', 'stop does not wait for writes');
  answer[3].resolve(null);
  await settled();
  assert.deepEqual(calls.slice(-2), ['after a pause', 'lsp_stop'], 'what waited is not written after the stop');
});
