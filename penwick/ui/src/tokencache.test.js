import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Text } from '@codemirror/state';
import { LineTokenCache } from './tokencache.js';
import { tokenizeText, TOKEN_TYPES, COLOURED_LINE_CHARS } from './tokenizers.js';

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

test('provisional tokens colour a far viewport as the exact pass will, and continue from the cache end', () => {
  const lines = Array.from({ length: 3000 }, (_, i) => (i === 10 ? '/* opened' : i === 20 ? 'closed */' : `int v${i} = ${i}; // n`));
  lines[2500] = '/* a comment';
  lines[2501] = 'still in it';
  lines[2502] = '*/ int after = 1;';
  const doc = docOf(lines.join('\n'));
  const exact = new LineTokenCache('c');
  exact.ensure(doc, 2999);
  const cases = [
    { cached: 0, first: 2490, last: 2520, why: 'far below the cache, with a comment inside the view' },
    { cached: 15, first: 15, last: 40, why: 'from the cache end, inside a comment opened before it' },
    { cached: 2000, first: 2100, last: 2110, why: 'the lead reaches back to the cache end' },
  ];
  for (const c of cases) {
    const cache = new LineTokenCache('c');
    if (c.cached) cache.ensure(doc, c.cached - 1);
    const got = cache.provisional(doc, c.first, c.last);
    assert.deepEqual([...got.keys()], Array.from({ length: c.last - c.first + 1 }, (_, i) => c.first + i), c.why);
    for (const [line, toks] of got) assert.deepEqual([...toks], [...exact.tokensOf(doc, line)], `${c.why}: line ${line}`);
    assert.equal(cache.size, c.cached, 'the cache itself is left alone');
  }
  const tail = new LineTokenCache('c').provisional(doc, 2995, 3100);
  assert.equal(tail.size, 5, 'lines past the end are not asked for');
});

test('token lists kept for drawn lines stay right through edits; those above a change are kept', () => {
  const lines = [];
  for (let i = 0; i < 300; i++) lines.push(i === 50 ? '/* open' : i === 120 ? 'close */ int y;' : `int v${i} = "s${i}";`);
  let doc = docOf(lines.join('\n'));
  const cache = new LineTokenCache('c');
  cache.ensure(doc, 299);
  // [line edited (1-based), text inserted at its start]
  const edits = [[200, 'x'], [60, '*/'], [10, 'a\nb\n'], [100, '/*'], [299, '"'], [1, '']];
  for (const [line, insert] of edits) {
    cachedTokens(cache, doc);
    const kept = Array.from({ length: line - 1 }, (_, i) => cache.tokensOf(doc, i));
    const r = editCached(cache, doc, doc.line(line).from, doc.line(line).from, insert);
    doc = r.next;
    cache.ensure(doc, doc.lines - 1);
    for (let i = 0; i < line - 1; i++) assert.equal(cache.tokensOf(doc, i), kept[i], `line ${i + 1} above the edit at ${line} keeps its list`);
    assert.deepEqual(cachedTokens(cache, doc), flat(tokenizeText('c', doc.toString()).lines), `after inserting ${JSON.stringify(insert)} at line ${line}`);
  }
});

test('a line is coloured up to its first 20,000 characters, and the next starts in the state at the cut', () => {
  const long = 'int a = 1; '.repeat(3000) + '/* opened past the cut';
  let doc = docOf([long, 'int b = "s";', 'x'].join('\n'));
  const cache = new LineTokenCache('c');
  cache.ensure(doc, 2);
  const ends = (toks) => toks.filter((_, i) => i % 3 === 1);
  assert.ok(cache.tokensOf(doc, 0).length > 0 && Math.max(...ends(cache.tokensOf(doc, 0))) <= COLOURED_LINE_CHARS);
  const plain = flat(tokenizeText('c', 'int b = "s";').lines)[0];
  assert.deepEqual([...cache.tokensOf(doc, 1)], plain, 'not taken for a comment opened past the cut');
  // The edited line's tokens, kept by the repair, are those a fresh pass makes.
  doc = editCached(cache, doc, 4, 4, '"').next;
  const fresh = new LineTokenCache('c');
  fresh.ensure(doc, 2);
  for (let i = 0; i < 3; i++) assert.deepEqual([...cache.tokensOf(doc, i)], [...fresh.tokensOf(doc, i)], `line ${i + 1}`);
  assert.deepEqual(cache.states, fresh.states);
});
