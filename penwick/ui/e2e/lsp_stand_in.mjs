// A small C++ language server over stdio for the browser tests, answering
// completion the way clangd does: labels padded with a blank (" price"), the
// word to match in filterText, the text in an edit over the typed word, the
// rank in sortText, and "." among the trigger characters. It knows the fields
// of the structs in the document and a few keywords. Each completion request's
// parameters are appended as a JSON line to the file named by STAND_IN_LOG.
import fs from 'node:fs';

const texts = new Map();
const log = process.env.STAND_IN_LOG;
const KEYWORDS = ['private', 'protected', 'public', 'return', 'int'];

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

function handle(m) {
  switch (m.method) {
    case 'initialize':
      return send({ jsonrpc: '2.0', id: m.id, result: { serverInfo: { name: 'stand-in' }, capabilities: {
        textDocumentSync: { openClose: true, change: 2 },
        completionProvider: { triggerCharacters: ['.', '<', '>', ':', '"', '/', '*'], resolveProvider: false },
      } } });
    case 'textDocument/didOpen':
      texts.set(m.params.textDocument.uri, m.params.textDocument.text);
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
    case 'textDocument/completion':
      if (log) fs.appendFileSync(log, JSON.stringify(m.params) + '\n');
      return send({ jsonrpc: '2.0', id: m.id, result: complete(m.params) });
    case 'shutdown':
      return send({ jsonrpc: '2.0', id: m.id, result: null });
    case 'exit':
      process.exit(0);
  }
  if (m.id !== undefined && m.method) send({ jsonrpc: '2.0', id: m.id, result: null });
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
