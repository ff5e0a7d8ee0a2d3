import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parsePathText, driveChoices } from './filedialog.js';

test('typed paths', () => {
  const cases = [
    ['d:/work/notes.txt', { drive: 'D', path: ['work'], name: 'notes.txt' }],
    ['a\\..\\..\\b', { drive: 'C', path: ['b'], name: '' }],
    ['C:\\dir.old\\sub', { drive: 'C', path: ['dir.old', 'sub'], name: '' }],
    ['archive.tar.gz', { drive: 'C', path: [], name: 'archive.tar.gz' }],
    ['..', { drive: 'C', path: [], name: '' }],
    ['\\\\?\\C:\\x', { drive: 'C', path: ['?', 'C:', 'x'], name: '' }],
    ['C:', { drive: 'C', path: [], name: '' }],
    ['x/./y/...', { drive: 'C', path: ['x', 'y', '...'], name: '' }],
  ];
  for (const [text, want] of cases) assert.deepEqual(parsePathText(text, 'C'), want, text);
  assert.equal(parsePathText('   ', 'C'), null);
});

test('drive choices from the native information, or C alone', () => {
  assert.deepEqual(driveChoices(null), [{ value: 'C', text: 'C:' }]);
  assert.deepEqual(driveChoices({ drives: [{ id: 'C', label: 'Windows', kind: 'fixed' }, { id: 'D', label: '', kind: 'cdrom' }] }),
    [{ value: 'C', text: 'C: Windows' }, { value: 'D', text: 'D: cdrom' }]);
});
