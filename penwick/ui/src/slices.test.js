import { test } from 'node:test';
import assert from 'node:assert/strict';
import { stepFor, soon, nextTurn } from './slices.js';

test('a slice steps until the work is done or its time is up', () => {
  for (const [steps, ticks, done, calls] of [[3, 100, true, 3], [100, 5, false, 5], [1, 0, true, 1]]) {
    let clock = 0, n = 0;
    const r = stepFor(() => ++n >= steps, ticks, () => clock++);
    assert.deepEqual([r, n], [done, calls], `${steps} steps in ${ticks} ticks`);
  }
});

test('calls asked soon run in the order asked, each in a task of its own, and a cancelled one never runs', async () => {
  const ran = [];
  soon(() => ran.push('a'));
  const cancel = soon(() => ran.push('cancelled'));
  soon(() => ran.push('b'));
  cancel();
  assert.deepEqual(ran, [], 'nothing runs before the caller is done');
  await nextTurn();
  assert.deepEqual(ran, ['a', 'b']);
});
