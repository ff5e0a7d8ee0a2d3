import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LineChanges, untouchedEnds } from './linechanges.js';

// A random edit of a text: characters [from, to) replaced by `insert`.
function randomEdit(text, rnd) {
  const from = Math.floor(rnd() * (text.length + 1));
  const to = Math.min(text.length, from + Math.floor(rnd() * 12));
  const pieces = ['', 'x', '\n', 'ab\ncd', '\n\n', 'q\n'];
  return { from, to, insert: pieces[Math.floor(rnd() * pieces.length)] };
}
const lineOfIn = (text) => (pos) => text.slice(0, pos).split('\n').length - 1;

test('the lines outside what an edit record reports are those of the text it began with', () => {
  let seed = 7;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  for (let round = 0; round < 300; round++) {
    const base = Array.from({ length: 1 + Math.floor(rnd() * 8) }, (_, i) => 'line' + i).join('\n');
    let text = base;
    const lc = new LineChanges(base.split('\n').length);
    const edits = 1 + Math.floor(rnd() * 5);
    for (let k = 0; k < edits; k++) {
      const e = randomEdit(text, rnd);
      const ends = untouchedEnds([{ fromA: e.from, toA: e.to }], lineOfIn(text), text.split('\n').length);
      text = text.slice(0, e.from) + e.insert + text.slice(e.to);
      lc.edit(ends.head, ends.tail, text.split('\n').length);
    }
    const was = base.split('\n'), now = text.split('\n');
    const ch = lc.take();
    assert.equal(ch.whole, false);
    assert.equal(ch.before, was.length);
    assert.equal(ch.lines, now.length);
    assert.ok(ch.from <= ch.to && ch.from <= ch.toBefore && ch.to <= now.length && ch.toBefore <= was.length);
    // Lines before `from` and after the changed block agree; putting the block in rebuilds the text.
    const rebuilt = [...was.slice(0, ch.from), ...now.slice(ch.from, ch.to), ...was.slice(ch.toBefore)];
    assert.deepEqual(rebuilt, now, `round ${round}`);
    assert.equal(lc.take(), null, 'nothing more since the take');
  }
});

test('an edit record: nothing changed, the text replaced, several changes of one edit', () => {
  const lc = new LineChanges(5);
  assert.equal(lc.take(), null);
  lc.replaced(9);
  assert.deepEqual(lc.take(), { whole: true, lines: 9, before: 5 });
  lc.edit(2, 3, 9);
  assert.deepEqual(lc.take(), { whole: false, from: 2, to: 6, toBefore: 6, lines: 9, before: 9 });
  // Changes on lines 1 and 4 of a 6-line text: lines 0 and 5 are untouched.
  const text = 'a\nb\nc\nd\ne\nf';
  assert.deepEqual(untouchedEnds([{ fromA: 2, toA: 3 }, { fromA: 8, toA: 9 }], lineOfIn(text), 6), { head: 1, tail: 1 });
  assert.equal(untouchedEnds([], lineOfIn(text), 6), null);
});
