import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  visualColumn, countLines, leadingIndent, tabInsertText, indentLinesEdit, toggleCommentEdit, duplicateLineEdit, deleteLineEdit, convertIndentText,
  minimalChange, placeSelection, clampRange, clampTabWidth,
} from './lineedits.js';

const apply = (text, e) => text.slice(0, e.from) + e.text + text.slice(e.to);

test('columns, lines, indents and tab stops', () => {
  assert.equal(visualColumn('a\tb', 4), 5);
  assert.equal(visualColumn('😀x', 4), 2, 'a code point counts once');
  assert.equal(visualColumn('plain', 4), 5);
  assert.equal(visualColumn('a\uDC00b', 4), 3, 'a lone half of a pair counts');
  assert.equal(countLines(''), 1);
  assert.equal(countLines('a\n\nb\n'), 4);
  assert.equal(leadingIndent('x\n\t  ab', 9), '\t  ');
  assert.equal(leadingIndent('x\n\t  ab', 4), '\t ', 'only up to the position');
  assert.equal(tabInsertText('abcdef', 6, true, 4), '  ', 'column 6 to the next stop');
  assert.equal(tabInsertText('abcdefgh', 8, true, 4), '    ', 'column 8 takes a full tab width');
  assert.equal(tabInsertText('abc', 3, false, 4), '\t');
});

test('a tab width of 0 or nonsense is clamped, never divided by', () => {
  assert.equal(clampTabWidth(0), 1);
  assert.equal(clampTabWidth(-3), 1);
  assert.equal(clampTabWidth('x'), 4);
  assert.equal(visualColumn('\t\ta', 0), 3);
  assert.equal(tabInsertText('ab', 2, true, 0), ' ');
  assert.equal(convertIndentText('\t x', false, 0), '  x');
  assert.deepEqual(indentLinesEdit('a\nb', 0, 3, -1, true, 0).text, 'a\nb');
});

test('indent and outdent the lines of a selection', () => {
  const cases = [
    // text, start, end, direction, spaces, width, want text, want range
    ['a\nb\nc', 0, 3, 1, false, 4, '\ta\n\tb\nc', [0, 3]],
    ['a\nb\nc', 0, 2, 1, false, 4, '\ta\nb\nc', [0, 2], 'a selection ending at a line start leaves that line alone'],
    ['\ta\n    b\n      c', 0, 16, -1, false, 4, 'a\nb\n  c', [0, 16]],
    ['x\n  ab', 4, 4, -1, true, 4, 'x\nab', [2, 4], 'an empty selection covers the line up to the cursor'],
    ['ab', 0, 2, 1, true, 2, '  ab', [0, 2]],
  ];
  for (const [text, a, b, dir, sp, w, want, range, why] of cases) {
    const e = indentLinesEdit(text, a, b, dir, sp, w);
    assert.deepEqual([e.from, e.to], range, why ?? text);
    assert.equal(apply(text, e), want, why ?? text);
    assert.equal(e.select, 'select');
  }
});

test('line comments toggle as a block', () => {
  const t = (text, a, b, m = '//') => apply(text, toggleCommentEdit(text, a, b, m));
  assert.equal(t('  x', 0, 0), '//  x', 'the marker goes before the indent, without a space');
  assert.equal(t('// x\n//y', 0, 5), 'x\ny', 'the marker and one space after it go');
  assert.equal(t('  // x', 0, 0), '  x');
  assert.equal(t('// a\n\n// b', 0, 8), '//// a\n//\n//// b', 'a block with an empty line is never taken as commented');
  assert.equal(t('a\nb\nc', 0, 2), '//a\n//b\nc', 'a selection ending at a line start includes that line');
  assert.equal(t('# a', 0, 0, '#'), 'a');
  assert.equal(t('\nb', 0, 0), '//\nb', 'an empty first line before others is the one commented');
  // Commented and uncommented again, an indented line is as it was.
  for (const line of ['    y();', ' \tz', 'w', '']) assert.equal(t(t(line, 0, 0), 0, 0), line, JSON.stringify(line));
});

test('duplicate and delete a line', () => {
  const d = duplicateLineEdit('ab\ncd', 4);
  assert.equal(apply('ab\ncd', d), 'ab\ncd\ncd');
  assert.deepEqual(d.select, [7, 7], 'the same column on the copy');
  assert.equal(apply('one\ntwo', deleteLineEdit('one\ntwo', 5)), 'one', 'the last line takes the line break before it');
  assert.equal(apply('one\ntwo', deleteLineEdit('one\ntwo', 1)), 'two');
  assert.equal(apply('only', deleteLineEdit('only', 2)), '');
  // Selected lines, [from, to] as selected: a selection that ends at a line's start leaves that line.
  for (const [from, to, dup, del] of [[1, 8, 'a\nbb\ncc\na\nbb\ncc\nd', 'd'], [2, 5, 'a\nbb\nbb\ncc\nd', 'a\ncc\nd'], [5, 9, 'a\nbb\ncc\nd\ncc\nd', 'a\nbb'],
    [8, 9, 'a\nbb\ncc\nd\nd', 'a\nbb\ncc']]) {
    assert.equal(apply('a\nbb\ncc\nd', duplicateLineEdit('a\nbb\ncc\nd', from, to)), dup, `duplicate ${from}-${to}`);
    assert.equal(apply('a\nbb\ncc\nd', deleteLineEdit('a\nbb\ncc\nd', from, to)), del, `delete ${from}-${to}`);
  }
});

test('indentation converts between tabs and spaces', () => {
  assert.equal(convertIndentText('\t  x\nno\n      y', false, 4), '      x\nno\n      y');
  assert.equal(convertIndentText('      y\n\t  x', true, 4), '\t  y\n\t  x');
});

test('minimal change, placements and clamped ranges', () => {
  assert.deepEqual(minimalChange('hello big world', 'hello world'), { from: 6, to: 10, text: '' });
  assert.deepEqual(minimalChange('aaa', 'aaaa'), { from: 3, to: 3, text: 'a' }, 'prefix and suffix never overlap');
  assert.deepEqual(minimalChange('abc', 'abX'), { from: 2, to: 3, text: 'X' });
  assert.deepEqual(placeSelection('end', 2, 3, 10), [5, 5]);
  assert.deepEqual(placeSelection('select', 2, 3, 10), [2, 5]);
  assert.deepEqual(placeSelection([12, -1], 2, 3, 10), [10, 0]);
  assert.deepEqual(clampRange(-5, 3, 10), [0, 3]);
  assert.deepEqual(clampRange(8, 2, 10), [8, 8]);
  assert.deepEqual(clampRange(4, 99, 10), [4, 10]);
});
