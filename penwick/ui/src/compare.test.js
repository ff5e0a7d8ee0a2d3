import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lineDiff, diffCounts } from './linediff.js';
import { compareBlocks, blockLineMarks, mapLineAcross, changeIndexFrom, blockAtLine, copyBlock, changeMarksOf } from './compare.js';

const diff = (a, b) => lineDiff(a.split('\n'), b.split('\n'));

test('an edited text against its file on disk: one added line is one block, "del" on the left, nothing on the right', () => {
  const script = diff('a\nb\nnew\nc', 'a\nb\nc');
  const blocks = compareBlocks(script);
  assert.deepEqual(blocks, [{ aStart: 2, aEnd: 3, bStart: 2, bEnd: 2 }]);
  assert.deepEqual(blockLineMarks(blocks), { left: [{ line: 2, kind: 'del' }], right: [] });
  assert.deepEqual(diffCounts(script), { added: 0, removed: 1 });
  const mod = compareBlocks(diff('a\nx\ny\nb', 'a\nz\nb'));
  assert.deepEqual(blockLineMarks(mod), { left: [{ line: 1, kind: 'mod' }, { line: 2, kind: 'mod' }], right: [{ line: 1, kind: 'mod' }] });
});

test('scrolling maps lines across blocks', () => {
  // Left 0..9; lines 3..5 removed on the right and 8 replaced by two lines.
  const blocks = [{ aStart: 3, aEnd: 6, bStart: 3, bEnd: 3 }, { aStart: 8, aEnd: 9, bStart: 5, bEnd: 7 }];
  assert.deepEqual([0, 2, 3, 5, 6, 8, 9, 12].map((l) => mapLineAcross(blocks, l, true)), [0, 2, 2, 2, 3, 5, 7, 10]);
  assert.deepEqual([0, 3, 5, 6, 7, 10].map((l) => mapLineAcross(blocks, l, false)), [0, 6, 8, 8, 9, 12]);
});

test('stepping wraps at both ends; the caret must be in a block to copy it', () => {
  const blocks = [{ aStart: 2, aEnd: 4, bStart: 2, bEnd: 3 }, { aStart: 8, aEnd: 8, bStart: 7, bEnd: 9 }];
  assert.equal(changeIndexFrom(blocks, -1, true, 1), 0);
  assert.equal(changeIndexFrom(blocks, 2, true, 1), 1);
  assert.equal(changeIndexFrom(blocks, 9, true, 1), 0, 'after the last block, forward wraps to the first');
  assert.equal(changeIndexFrom(blocks, 1, true, -1), 1, 'before the first, backward wraps to the last');
  assert.equal(changeIndexFrom(blocks, 9, true, -1), 1);
  assert.equal(changeIndexFrom(blocks, 5, true, -1), 0);
  assert.equal(blockAtLine(blocks, 3, true), 0);
  assert.equal(blockAtLine(blocks, 8, true), 1, 'an empty range holds its start line');
  assert.equal(blockAtLine(blocks, 5, true), -1);
  assert.equal(blockAtLine(blocks, 8, false), 1);
  const left = 'a\nb\nL1\nL2\nc', right = 'a\nb\nR1\nc';
  const [blk] = compareBlocks(diff(left, right));
  assert.equal(copyBlock(left, right, blk, true), left, 'copying to the right replaces exactly the block');
  assert.equal(copyBlock(right, left, blk, false), right);
});

test('gutter marks against the last commit', () => {
  assert.deepEqual(changeMarksOf(diff('a\nb\nc', 'a\nc')), [{ line: 0, kind: 'deleted' }], 'a deletion marks the line above');
  assert.deepEqual(changeMarksOf(diff('a\nb\nc', 'b\nc')), [{ line: -1, kind: 'deleted' }], 'at the top: before line 1');
  assert.deepEqual(changeMarksOf(diff('a\nx\ny\nb', 'a\n1\n2\n3\nb')), [{ line: 1, kind: 'modified' }, { line: 2, kind: 'modified' }, { line: 3, kind: 'added' }]);
  assert.deepEqual(changeMarksOf(diff('a', 'a\nb\nc')), [{ line: 1, kind: 'added' }, { line: 2, kind: 'added' }]);
  assert.deepEqual(changeMarksOf(diff('same', 'same')), []);
});
