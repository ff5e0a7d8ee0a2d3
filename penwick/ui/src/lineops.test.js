import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lineBlock, leadingNumber, sortLines, transformLines, convertCase, moveLinesEdit, bookmarkHint, bookmarkStep } from './lineops.js';

const apply = (text, e) => text.slice(0, e.from) + e.text + text.slice(e.to);

test('the line block of a selection', () => {
  assert.deepEqual(lineBlock('b\na\n', 1, 1), { from: 0, to: 3, whole: true }, 'no selection: every line, the final line feed outside');
  const t = 'l1\nl2 xx\nl3\nl4\nl5\n';
  const from = t.indexOf('xx'), to = t.indexOf('l5');
  assert.deepEqual(lineBlock(t, from, to), { from: 3, to: t.indexOf('\nl5'), whole: false }, 'a selection ending at column 0 leaves that line out');
  assert.deepEqual(lineBlock('ab\ncd', 4, 5), { from: 3, to: 5, whole: false });
  assert.deepEqual(lineBlock('\nb\nc', 0, 3), { from: 0, to: 2, whole: false }, 'from the start of a text whose first line is empty: that line is in');
});

test('sorts', () => {
  const cases = [
    [['b', 'B', 'a'], 'asc', ['B', 'a', 'b']],
    [['b', 'B', 'a'], 'desc', ['b', 'a', 'B']],
    [['b', 'B', 'a'], 'ascCI', ['a', 'B', 'b'], 'equal under collation: code-unit order'],
    [['b', 'B', 'a'], 'descCI', ['b', 'B', 'a']],
    [['x', '10 apples', '9 pears', '-1', 'y'], 'numAsc', ['-1', '9 pears', '10 apples', 'x', 'y']],
    [['x', '10 apples', '9 pears', '-1', 'y'], 'numDesc', ['10 apples', '9 pears', '-1', 'x', 'y']],
    [['2 b', '1,5 a', ' .5', '2 a', '+3e1', '1e999'], 'numAsc', [' .5', '1,5 a', '2 b', '2 a', '+3e1', '1e999'], 'stable, commas, exponents; infinity is no number'],
    [['ccc', 'a', 'bb', 'd'], 'lenAsc', ['a', 'd', 'bb', 'ccc']],
    [['ccc', 'a', 'bb', 'd'], 'lenDesc', ['ccc', 'bb', 'a', 'd']],
  ];
  for (const [lines, mode, want, what] of cases) assert.deepEqual(sortLines(lines, mode), want, what ?? mode);
  assert.equal(leadingNumber('  -2.5e2x'), -250);
  assert.equal(leadingNumber('e5'), null);
});

test('line operations', () => {
  const cases = [
    [{ kind: 'unique' }, ['a', 'A', 'a ', 'a'], ['a', 'A', 'a ']],
    [{ kind: 'uniqueConsecutive' }, ['a', 'a', 'b', 'a'], ['a', 'b', 'a']],
    [{ kind: 'removeEmpty' }, ['a', '', ' ', 'b'], ['a', ' ', 'b']],
    [{ kind: 'removeBlank' }, ['a', '', ' \t', '\u00a0\ufeff', 'b'], ['a', 'b']],
    [{ kind: 'trimTrailing' }, [' a \t', 'b\u00a0'], [' a', 'b\u00a0']],
    [{ kind: 'trimLeading' }, ['\t a ', 'b'], ['a ', 'b']],
    [{ kind: 'trimBoth' }, ['\t a \t'], ['a']],
    [{ kind: 'join' }, ['  a  ', '', '  b'], ['  a b']],
    [{ kind: 'reverse' }, ['1', '2', '3'], ['3', '2', '1']],
  ];
  for (const [op, lines, want] of cases) assert.deepEqual(transformLines(op, lines), want, op.kind);
  const seq = [0.9, 0.1, 0.5];
  let k = 0;
  assert.deepEqual(transformLines({ kind: 'shuffle' }, ['a', 'b', 'c', 'd'], () => seq[k++]), ['c', 'b', 'a', 'd'], 'Fisher-Yates from the last index down');
});

test('case conversion', () => {
  const cases = [
    ['upper', 'straße', 'STRASSE'], ['lower', 'ÀB', 'àb'], ['title', "x-ray don't 3d o’neil", "X-Ray Don't 3d O’neil"], ['title', 'e\u0301clair', 'E\u0301clair'],
    ['sentence', 'HELLO. wORLD\nNEW line', 'Hello. World\nnew line'], ['sentence', '  hi!  yes?no', '  Hi!  Yes?no'],
    ['invert', 'aB1ß', 'Ab1SS'],
  ];
  for (const [mode, text, want] of cases) assert.equal(convertCase(mode, text), want, mode + ' ' + text);
});

test('moving lines', () => {
  const t = 'a\nbb\nc';
  assert.equal(moveLinesEdit(t, 0, 0, -1), null, 'the first line cannot move up');
  assert.equal(moveLinesEdit(t, 6, 6, 1), null, 'the last line cannot move down');
  let e = moveLinesEdit(t, 3, 3, -1);
  assert.equal(apply(t, e), 'bb\na\nc');
  assert.deepEqual(e.select, [1, 1]);
  e = moveLinesEdit(t, 2, 5, 1);
  assert.equal(apply(t, e), 'a\nc\nbb');
  assert.deepEqual(e.select, [4, 6], 'clamped to the text');
  e = moveLinesEdit('a\nb\n', 2, 2, 1);
  assert.equal(apply('a\nb\n', e), 'a\n\nb', 'the last line can move below the empty final line');
  // Empty lines at the start of the text or above the block: a search for the line start from 0 finds the line feed at 0.
  const empties = [
    ['\nabc\ndef\n', 0, 1, 'abc\n\ndef\n', [4, 4]],
    ['\nabc\ndef\n', 0, -1, null],
    ['\nb', 1, -1, 'b\n', [0, 0]],
    ['a\n\nb', 3, -1, 'a\nb\n', [2, 2]],
    ['\n\nb', 2, -1, '\nb\n', [1, 1]],
  ];
  for (const [text, at, dir, want, select] of empties) {
    const m = moveLinesEdit(text, at, at, dir);
    assert.equal(m && apply(text, m), want, JSON.stringify(text) + ' ' + dir);
    if (m) assert.deepEqual(m.select, select, JSON.stringify(text) + ' ' + dir);
  }
});

test('bookmark helpers', () => {
  assert.equal(bookmarkHint('  a \t  b  '), 'a b');
  assert.equal(bookmarkHint('x'.repeat(68) + '  yz'), 'x'.repeat(68) + '…');
  assert.equal(bookmarkHint('x'.repeat(70)), 'x'.repeat(70));
  assert.deepEqual([bookmarkStep([2, 5], 9, 1), bookmarkStep([2, 5], 2, 1), bookmarkStep([2, 5], 2, -1), bookmarkStep([2, 5], 5, -1)], [0, 1, 1, 0]);
});
