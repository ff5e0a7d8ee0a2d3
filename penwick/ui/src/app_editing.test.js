import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lineOp, caseOp } from './app_editing.js';

test('line operations', () => {
  const l = ['b', 'a10', '', 'a2', '  ', 'b'];
  assert.deepEqual(lineOp('unique', l), ['b', 'a10', '', 'a2', '  ']);
  assert.deepEqual(lineOp('removeBlank', l), ['b', 'a10', 'a2', 'b']);
  assert.deepEqual(lineOp('sortNumAsc', ['x10', 'x2', 'y']), ['x2', 'x10', 'y']);
  assert.deepEqual(lineOp('join', ['a', '  b']), ['a b']);
  assert.equal(caseOp('title', "hello wORLD, it's me"), "Hello World, It's Me");
  assert.equal(caseOp('sentence', 'ONE. two'), 'One. Two');
  assert.equal(caseOp('invert', 'aB'), 'Ab');
});
