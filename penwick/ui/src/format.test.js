import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatSize, groupDigits, drivePathText, fullPathText, MiB } from './format.js';

test('sizes', () => {
  const cases = [[0, '0 B'], [1023, '1023 B'], [1024, '1.00 KB'], [1536, '1.50 KB'], [10 * 1024, '10.0 KB'],
    [100 * 1024, '100 KB'], [4 * MiB, '4.00 MB'], [64 * MiB + 1, '64.0 MB'], [300 * MiB, '300 MB'], [1024 * MiB, '1.00 GB'],
    [1024 ** 5 * 2, '2048 TB']];
  for (const [n, want] of cases) assert.equal(formatSize(n), want, String(n));
});

test('paths and digit groups', () => {
  assert.equal(groupDigits(1048576), '1 048 576');
  assert.equal(drivePathText('c', ['a', 'b']), 'C:\\a\\b');
  assert.equal(drivePathText('srv', ['a']), '/a');
  assert.equal(fullPathText('C', [], 'x.txt'), 'C:\\x.txt');
  assert.equal(fullPathText('C', ['d'], 'x.txt'), 'C:\\d\\x.txt');
  assert.equal(fullPathText('share', [], 'x'), '/x');
  assert.equal(fullPathText(undefined, undefined, 'x'), null);
});
