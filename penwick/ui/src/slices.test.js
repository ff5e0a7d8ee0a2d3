import { test } from 'node:test';
import assert from 'node:assert/strict';
import { stepFor } from './slices.js';

test('a slice steps until the work is done or its time is up', () => {
  for (const [steps, ticks, done, calls] of [[3, 100, true, 3], [100, 5, false, 5], [1, 0, true, 1]]) {
    let clock = 0, n = 0;
    const r = stepFor(() => ++n >= steps, ticks, () => clock++);
    assert.deepEqual([r, n], [done, calls], `${steps} steps in ${ticks} ticks`);
  }
});
