import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lineDiff, diffHunks, diffCounts } from './linediff.js';

const short = (script) => script.map((e) => e.type + e.text);

// Reading a script without "+" gives the old list, without "-" the new one, with the right indices.
function checkScript(a, b, script) {
  assert.deepEqual(script.filter((e) => e.type !== '+').map((e) => e.text), a);
  assert.deepEqual(script.filter((e) => e.type !== '-').map((e) => e.text), b);
  for (const e of script) {
    if (e.type !== '+') assert.equal(a[e.a], e.text);
    if (e.type !== '-') assert.equal(b[e.b], e.text);
  }
}

test('line diff cases', () => {
  const cases = [
    { a: ['a', 'b'], b: ['a', 'b'], want: [' a', ' b'] },
    { a: [], b: ['x', 'y'], want: ['+x', '+y'] },
    { a: ['x', 'y'], b: [], want: ['-x', '-y'] },
    { a: ['a', 'b', 'c'], b: ['a', 'x', 'c'], want: [' a', '-b', '+x', ' c'] },  // removal before addition
    { a: ['a', 'b', 'c', 'd'], b: ['a', 'c', 'd', 'e'], want: [' a', '-b', ' c', ' d', '+e'] },
    { a: ['x', 'a', 'x'], b: ['a', 'x', 'a'], want: ['-x', ' a', ' x', '+a'] },
    { a: ['A', 'b'], b: ['a', 'b'], want: ['-A', '+a', ' b'] },  // exact, case counts
    { a: ['a '], b: ['a'], want: ['-a ', '+a'] },
  ];
  for (const c of cases) {
    const s = lineDiff(c.a, c.b);
    assert.deepEqual(short(s), c.want, JSON.stringify(c));
    checkScript(c.a, c.b, s);
  }
  const eq = lineDiff(['a', 'b'], ['a', 'b']);
  assert.deepEqual(diffHunks(eq), []);
  assert.deepEqual(diffCounts(eq), { added: 0, removed: 0 });
  // A long file with a few edits: trimmed ends, correct indices.
  const a = Array.from({ length: 5000 }, (_, i) => 'line ' + i);
  const b = [...a];
  b.splice(2500, 1, 'changed', 'added');
  b.splice(10, 1);
  const s = lineDiff(a, b);
  checkScript(a, b, s);
  assert.deepEqual(diffCounts(s), { added: 2, removed: 2 });
});

test('the bounds: more than 4000 edits, or a trace past 60,000,000 integers, is too different', () => {
  const n = 2001;
  const a = Array.from({ length: n }, (_, i) => 'a' + i), b = Array.from({ length: n }, (_, i) => 'b' + i);
  assert.equal(lineDiff(a, b), null);  // 4002 edits
  const a2 = a.slice(0, 2000), b2 = b.slice(0, 2000);
  assert.notEqual(lineDiff(a2, b2), null);  // exactly 4000 edits
  const big = (p) => Array.from({ length: 20000 }, (_, i) => p + i);
  assert.equal(lineDiff(big('x'), big('y')), null);
});

test('hunks join changes whose context touches', () => {
  const lines = (changes) => Array.from({ length: 30 }, (_, i) => ({ type: changes.includes(i) ? '+' : ' ', text: String(i) }));
  const one = diffHunks(lines([10, 17]), 3);
  assert.equal(one.length, 1);
  assert.equal(one[0].lines[0].text, '7');
  assert.equal(one[0].lines.at(-1).text, '20');
  const two = diffHunks(lines([10, 18]), 3);
  assert.deepEqual(two.map((h) => [h.lines[0].text, h.lines.at(-1).text]), [['7', '13'], ['15', '21']]);
  // Starts and lengths count the old and new lines before and inside each hunk.
  const s = lineDiff(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'], ['a', 'b', 'c', 'd', 'e', 'X', 'g', 'h', 'i', 'j']);
  assert.deepEqual(diffHunks(s).map(({ aStart, aLen, bStart, bLen }) => ({ aStart, aLen, bStart, bLen })), [{ aStart: 3, aLen: 7, bStart: 3, bLen: 7 }]);
  const ins = lineDiff(['a', 'b'], ['x', 'a', 'b']);
  assert.deepEqual(diffHunks(ins).map(({ aStart, aLen, bStart, bLen }) => ({ aStart, aLen, bStart, bLen })), [{ aStart: 1, aLen: 2, bStart: 1, bLen: 3 }]);
});
