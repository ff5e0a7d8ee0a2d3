import { test } from 'node:test';
import assert from 'node:assert/strict';
import { textStats, countWords, selectionStats } from './stats.js';

test('statistics table', () => {
  const cases = [
    ['', { chars: 0, charsNoSpace: 0, words: 0, lines: 1, paragraphs: 0, readingMinutes: 0 }],
    ['a\n\nb', { chars: 4, charsNoSpace: 2, words: 2, lines: 3, paragraphs: 2, readingMinutes: 1 }],
    ['a\n', { chars: 2, charsNoSpace: 1, words: 1, lines: 1, paragraphs: 1, readingMinutes: 1 }],
    ['one two\n \t\nthree, four.', { chars: 23, charsNoSpace: 17, words: 4, lines: 3, paragraphs: 2, readingMinutes: 1 }],
  ];
  for (const [text, want] of cases) assert.deepEqual(textStats(text), want, JSON.stringify(text));
  assert.equal(textStats('w '.repeat(300)).readingMinutes, 2, '1.5 rounds up');
  assert.equal(textStats('w '.repeat(299)).readingMinutes, 1);
});

test('word counts with and without a segmenter', () => {
  for (const seg of [true, false]) {
    assert.equal(countWords("don't stop-me now, 42 times_x", seg), seg ? 6 : 5);
    assert.equal(countWords(' ... ', seg), 0);
  }
});

test('selection statistics clamp and order the ends', () => {
  assert.equal(selectionStats('hello world', 20, 6).words, 1);
  assert.equal(selectionStats('hello world', -5, 5).chars, 5);
});
