// A small C and C++ language server over stdio for the browser tests, answering
// the way clangd does. Completion: labels padded with a blank (" price"), the
// word to match in filterText, the text in an edit over the typed word, the
// rank in sortText, and "." among the trigger characters; it knows the fields
// of the structs in the document and a few keywords. Definition, rename and
// hover by name over the sources under the workspace folder, each read from
// the text the client opened and changed, else from the disk, as clangd's
// index and open files give it. Each completion request's parameters are
// appended as a JSON line to the file named by STAND_IN_LOG. The notification
// "standIn/hold" {method} keeps the answers to that method back until
// "standIn/release", so that a test can act while the server is working.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const texts = new Map();
const log = process.env.STAND_IN_LOG;
const KEYWORDS = ['private', 'protected', 'public', 'return', 'int'];
const SOURCE = /\.(c|cc|cpp|cxx|h|hh|hpp)$/;
let root = null;
const held = new Set();
let waiting = [];

function send(message) {
  const body = Buffer.from(JSON.stringify(message), 'utf8');
  process.stdout.write(`Content-Length: ${body.length}\r\n\r\n`);
  process.stdout.write(body);
}

const offsetOf = (text, { line, character }) => {
  let at = 0;
  for (let l = 0; l < line; l++) at = text.indexOf('\n', at) + 1;
  return at + character;
};
const positionOf = (text, offset) => {
  const before = text.slice(0, offset);
  const line = before.split('\n').length - 1;
  return { line, character: offset - (before.lastIndexOf('\n') + 1) };
};

// Letters of the typed word in order, ignoring case, as the server's loose matching does.
const matches = (word, name) => {
  let i = 0;
  for (const c of name.toLowerCase()) if (c === word[i]?.toLowerCase()) i++;
  return i === word.length;
};

function complete(params) {
  const text = texts.get(params.textDocument.uri) ?? '';
  const at = offsetOf(text, params.position);
  let start = at;
  while (start > 0 && /\w/.test(text[start - 1])) start--;
  const word = text.slice(start, at);
  const member = text[start - 1] === '.' || text.slice(start - 2, start) === '->';
  const fields = [...text.matchAll(/struct\s+\w+\s*\{([^}]*)\}/g)]
    .flatMap((m) => [...m[1].matchAll(/\b\w+\s+(\w+)\s*;/g)].map((f) => f[1]));
  const names = member ? fields.map((n) => [n, 5]) : KEYWORDS.map((k) => [k, 14]);
  const range = { start: positionOf(text, start), end: params.position };
  // clangd ranks by quality in the hex prefix of sortText; here shorter names first, then by name.
  const items = names.filter(([n]) => matches(word, n)).map(([n, kind]) => ({
    label: ' ' + n, kind, filterText: n, insertText: n, insertTextFormat: 1,
    sortText: (0x3f000000 + n.length).toString(16) + n, textEdit: { range, newText: n },
  }));
  return { isIncomplete: false, items };
}

// The same file however its URI is spelled (clangd encodes what the client may not).
const keyOf = (uri) => (uri.startsWith('file:') ? fileURLToPath(uri) : uri);
const openText = (file) => { for (const [uri, text] of texts) if (keyOf(uri) === file) return text; return null; };

// Every source file of the workspace, headers first, with the text the server has of it.
function sources() {
  const files = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (SOURCE.test(e.name)) files.push(p);
    }
  };
  if (root) walk(root);
  for (const uri of texts.keys()) if (!files.includes(keyOf(uri))) files.push(keyOf(uri));
  files.sort((a, b) => Number(!/\.h\w*$/.test(a)) - Number(!/\.h\w*$/.test(b)) || a.localeCompare(b));
  return files.map((file) => ({ file, uri: pathToFileURL(file).href, text: openText(file) ?? fs.readFileSync(file, 'utf8') }));
}

function wordAt(params) {
  const text = openText(keyOf(params.textDocument.uri)) ?? '';
  const at = offsetOf(text, params.position);
  let start = at, end = at;
  while (start > 0 && /\w/.test(text[start - 1])) start--;
  while (end < text.length && /\w/.test(text[end])) end++;
  return text.slice(start, end);
}
const placesOf = (word, text) => (word ? [...text.matchAll(new RegExp(`\\b${word}\\b`, 'g'))]
  .map((x) => ({ start: positionOf(text, x.index), end: positionOf(text, x.index + word.length) })) : []);

function answer(m) {
  switch (m.method) {
    case 'textDocument/completion':
      if (log) fs.appendFileSync(log, JSON.stringify(m.params) + '\n');
      return complete(m.params);
    case 'textDocument/definition': {
      const word = wordAt(m.params);
      for (const s of sources()) {
        const [range] = placesOf(word, s.text);
        if (range) return [{ uri: s.uri, range }];
      }
      return [];
    }
    case 'textDocument/rename': {
      const word = wordAt(m.params);
      const changes = {};
      for (const s of sources()) {
        const places = placesOf(word, s.text);
        if (places.length) changes[s.uri] = places.map((range) => ({ range, newText: m.params.newName }));
      }
      return { changes };
    }
    case 'textDocument/hover': {
      const word = wordAt(m.params);
      return word ? { contents: { kind: 'markdown', value: `### \`${word}\`\n\n---\nA name of the workspace.` } } : null;
    }
  }
  return null;
}

function handle(m) {
  switch (m.method) {
    case 'initialize':
      root = m.params.rootUri ? keyOf(m.params.rootUri) : null;
      return send({ jsonrpc: '2.0', id: m.id, result: { serverInfo: { name: 'stand-in' }, capabilities: {
        textDocumentSync: { openClose: true, change: 2 },
        completionProvider: { triggerCharacters: ['.', '<', '>', ':', '"', '/', '*'], resolveProvider: false },
        definitionProvider: true, renameProvider: true, hoverProvider: true,
      } } });
    case 'standIn/hold':
      held.add(m.params.method);
      return;
    case 'standIn/release':
      held.clear();
      for (const message of waiting) send(message);
      waiting = [];
      return;
    case 'textDocument/didOpen':
      texts.set(m.params.textDocument.uri, m.params.textDocument.text);
      return;
    case 'textDocument/didClose':
      texts.delete(m.params.textDocument.uri);
      return;
    case 'textDocument/didChange': {
      let text = texts.get(m.params.textDocument.uri) ?? '';
      for (const c of m.params.contentChanges) {
        if (!c.range) text = c.text;
        else text = text.slice(0, offsetOf(text, c.range.start)) + c.text + text.slice(offsetOf(text, c.range.end));
      }
      texts.set(m.params.textDocument.uri, text);
      return;
    }
    case 'shutdown':
      return send({ jsonrpc: '2.0', id: m.id, result: null });
    case 'exit':
      process.exit(0);
  }
  if (m.id === undefined || !m.method) return;
  // Worked out on the texts as they are now, whenever it goes.
  const message = { jsonrpc: '2.0', id: m.id, result: answer(m) };
  if (held.has(m.method)) waiting.push(message);
  else send(message);
}

let pending = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  for (;;) {
    const head = pending.indexOf('\r\n\r\n');
    if (head < 0) return;
    const length = Number(/Content-Length:\s*(\d+)/i.exec(pending.subarray(0, head).toString())?.[1]);
    if (pending.length < head + 4 + length) return;
    const body = pending.subarray(head + 4, head + 4 + length).toString('utf8');
    pending = pending.subarray(head + 4 + length);
    handle(JSON.parse(body));
  }
});
process.stdin.on('end', () => process.exit(0));
