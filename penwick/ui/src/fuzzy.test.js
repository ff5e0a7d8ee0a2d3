import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fuzzyScore, fuzzyRank } from './fuzzy.js';

test('scores', () => {
  // s at 0 earns 13; a at 1 after S earns 1+6 and a run of 2; the tail costs floor(6/3).
  const cases = [
    ['sa', 'Save all', 13 + (1 + 6 + 2) - 0 - 2, [0, 1]],
    ['s a', 'Save all', 13 + 1 + 6 - 0 - 2, [0, 1]],
    ['ab', 'ab', 13 + 1 + 2, [0, 1]],
    ['b', 'aB', 1 + 8, [1]],
    ['b', 'Ab', 1 + 6, [1]],
    ['c', 'a.c', 11, [2]],
    ['x', 'abcdefgx', 1, [7]],
    ['x', 'abcdefgxyzw', 1 - 1, [7]],
    ['a', 'abcdefg', 13 - 0 - 2, [0]],
    ['', 'anything', 0, []],
    ['  ', '', 0, []],
  ];
  for (const [q, t, score, positions] of cases) assert.deepEqual(fuzzyScore(q, t), { score, positions }, `${q} in ${t}`);
  assert.equal(fuzzyScore('a', ''), null);
  assert.equal(fuzzyScore('z', 'abc'), null);
  assert.equal(fuzzyScore('ba', 'ab'), null, 'letters must come in order');
  // A blank ends a run: "s v" in "sv" scores two starts without a run bonus.
  assert.equal(fuzzyScore('s v', 'sv').score, 13 + 1);
});

test('ranking keeps input order on ties and drops misses', () => {
  const items = ['Save all', 'Save as...', 'Close all', 'Select all'].map((t) => ({ text: t, value: t }));
  const r = fuzzyRank('sv al', items);
  assert.equal(r[0].value, 'Save all');
  assert.ok(!r.some((x) => x.value === 'Close all'));
  const tie = fuzzyRank('x', [{ text: 'x', value: 1 }, { text: 'x', value: 2 }]);
  assert.deepEqual(tie.map((x) => x.value), [1, 2]);
});

test('ranking scores every text as fuzzyScore does, beyond ASCII too', () => {
  // Texts the quick ASCII scan must hand over or read right: a Kelvin sign lowers to "k",
  // a dotted capital I lowers to two units, accents, a pair, and upper case after each.
  const texts = ['Kelvin', '\u212Aelvin', 'İstanbul kit', 'café Kit', 'naïve/Kat', '😀 kAt', 'Straße_KT', 'k', '', 'x\u212A'];
  for (const q of ['k', 'kt', 'k t', 'ka', 'i', 'st', 'é', '😀k', ' ']) {
    const items = texts.map((text, value) => ({ text, value }));
    const expected = items
      .map((it) => ({ value: it.value, m: fuzzyScore(q, it.text) }))
      .filter((x) => x.m)
      .map((x) => ({ value: x.value, score: x.m.score, positions: x.m.positions }));
    const got = fuzzyRank(q, items).map(({ value, score, positions }) => ({ value, score, positions }));
    assert.deepEqual(got.sort((a, b) => a.value - b.value), expected, q);
  }
});
