import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findAll } from './app_find.js';

test('matches with case and whole-word options', () => {
  const t = 'Cat cat concat cat_x CAT';
  assert.deepEqual(findAll(t, 'cat'), [0, 4, 11, 15, 21]);
  assert.deepEqual(findAll(t, 'cat', { matchCase: true }), [4, 11, 15]);
  assert.deepEqual(findAll(t, 'cat', { wholeWord: true }), [0, 4, 21]);
  assert.deepEqual(findAll('aaaa', 'aa'), [0, 2], 'matches do not overlap');
  assert.deepEqual(findAll('x', ''), []);
});
