import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Text } from '@codemirror/state';
import { LineTokenCache } from './tokencache.js';
import { tokenizeText, TOKEN_TYPES } from './tokenizers.js';

const docOf = (s) => Text.of(s.split('\n'));
const flat = (lines) => lines.map((l) => l.flatMap((t) => [t.start, t.end, TOKEN_TYPES.indexOf(t.type)]));
const cachedTokens = (cache, doc) => Array.from({ length: cache.size }, (_, i) => [...cache.tokensOf(doc, i)]);

/** Applies one edit to a cached document as the engine does and answers the lines tokenized. */
function editCached(cache, doc, from, to, insert) {
  const next = doc.replace(from, to, Text.of(insert.split('\n')));
  const firstOld = doc.lineAt(from).number - 1;
  const lastNew = next.lineAt(from + insert.length).number - 1;
  const work = cache.repair(next, firstOld, lastNew, next.lines - doc.lines);
  return { next, work };
}

test('the cache repairs from the changed line until the line states agree again', () => {
  const lines = [];
  for (let i = 0; i < 500; i++) lines.push(i === 100 ? '/* a comment' : i === 300 ? 'end of it */ int x = 1;' : `int v${i} = ${i};`);
  let doc = docOf(lines.join('\n'));
  const cache = new LineTokenCache('c');
  assert.equal(cache.ensure(doc, 499), true);

  // Typing outside the comment re-tokenizes that one line.
  let r = editCached(cache, doc, doc.line(11).from, doc.line(11).from, 'x');
  assert.equal(r.work, 1);
  doc = r.next;
  // Typing inside the comment: that line only, the states after it are unchanged.
  r = editCached(cache, doc, doc.line(151).from, doc.line(151).from, 'y');
  assert.equal(r.work, 1);
  doc = r.next;
  // Closing the comment early changes every state up to the old closer.
  r = editCached(cache, doc, doc.line(151).from, doc.line(151).from, '*/');
  assert.ok(r.work > 140 && r.work <= 152, String(r.work));
  doc = r.next;
  assert.deepEqual(cachedTokens(cache, doc), flat(tokenizeText('c', doc.toString()).lines), 'equal to tokenizing from scratch');
  assert.deepEqual(cache.states, tokenizeText('c', doc.toString()).states);
  // A line break inserted and removed keeps everything in step.
  r = editCached(cache, doc, doc.line(20).to, doc.line(20).to, '\n/* x */');
  doc = r.next;
  r = editCached(cache, doc, doc.line(400).from, doc.line(402).to, '');
  doc = r.next;
  assert.deepEqual(cachedTokens(cache, doc), flat(tokenizeText('c', doc.toString()).lines));
  assert.deepEqual(cache.states, tokenizeText('c', doc.toString()).states);
});

test('ensure stops at its deadline and continues later', () => {
  const doc = docOf(Array.from({ length: 2000 }, (_, i) => `x${i} = ${i}`).join('\n'));
  let clock = 0;
  const cache = new LineTokenCache('python', () => clock);
  clock = 100;
  assert.equal(cache.ensure(doc, 1999, 50), false, 'past the deadline at line 256');
  assert.equal(cache.size, 256);
  assert.equal(cache.ensure(doc, 1999), true);
  assert.equal(cache.size, 2000);
  const edit = doc.replace(0, 0, Text.of(['"""']));
  assert.equal(cache.repair(edit, 2000, 2000, 0), 0, 'a change beyond the cached lines needs no repair');
  const cut = new LineTokenCache('python');
  cut.ensure(doc, 1999);
  const opened = doc.replace(0, 0, Text.of(['"""']));
  const work = cut.repair(opened, 0, 0, 0, 10);
  assert.ok(work <= 12, 'repair past the view stops and leaves the rest to later');
  assert.equal(cut.size, work);
});
