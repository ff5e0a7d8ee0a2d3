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

test('words of text below U+0100 follow the word-boundary rules, whatever the platform segmenter makes of them', () => {
  const cases = [
    ['int x = 42;', 3], ['x1 1a a1b2 v2.0', 4], ['e.g. 3.14 1,000 1;2 a.b.c', 5], ["don't 'tis rock'n'roll", 3],
    ['a:b std::size_t', 3], ['a.1 1.a a,b 1:2', 8], ['a..b 1..2', 4], ['__ _ ___x x__ __9 a_1_b', 4],
    ['snake_case CONST_NAME __init__', 3], ['--- ... ;;; \'\'', 0], ['\r\n\t\f\v', 0],
  ];
  for (const [text, words] of cases) assert.equal(countWords(text), words, JSON.stringify(text));
  // Where the rules leave no choice (no "_", whose runs and ":" segmenters treat each their own
  // way), they agree with a segmenter that follows them.
  const seg = new Intl.Segmenter(undefined, { granularity: 'word' });
  const segmented = (t) => [...seg.segment(t)].filter((x) => x.isWordLike).length;
  if (segmented('1.5 a.b x1') === 3) {
    const alphabet = 'aZ9.\',; -\n\r\t\f\v!"#$%&()*+/<=>?@[\\]^`{|}~\x00éÿÀµ·×÷\u00a0²¿\u0085ª\u00ad¼';
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let i = 0; i < 20_000; i++) {
      const t = Array.from({ length: 1 + (i % 14) }, () => alphabet[Math.floor(next() * alphabet.length)]).join('');
      assert.equal(countWords(t), segmented(t), JSON.stringify(t));
    }
  }
  assert.equal(countWords('naïve café, 東京 42'), segmented('naïve café, 東京') + 1, 'a run with other characters goes to the segmenter');
});

test('selection statistics clamp and order the ends', () => {
  assert.equal(selectionStats('hello world', 20, 6).words, 1);
  assert.equal(selectionStats('hello world', -5, 5).chars, 5);
});

test('word tallies count again only where the text changed and agree with a full count', async () => {
  const { WordTally, countWords } = await import('./stats.js');
  const words = Array.from({ length: 3_000 }, (_, i) => (i % 7 ? 'word' + i : "don't")).join(' ');
  const t = new WordTally();
  assert.equal(t.count(words), countWords(words));
  const slices = t.slices.length;
  assert.ok(slices > 3);
  const primed = new WordTally();
  assert.equal(await new Promise((resolve) => primed.prime(words, resolve)), countWords(words), 'a count in timer slices agrees');
  for (const edit of [(s) => s + ' tail', (s) => 'head ' + s, (s) => s.slice(0, 9_000) + 'x' + s.slice(9_000), (s) => s.slice(0, 100) + s.slice(12_000),
    (s) => s.replace(' ', '')]) {
    const before = t.slices.map((sl) => sl.words);
    const next = edit(t.text);
    assert.equal(t.count(next), countWords(next));
    assert.ok(t.slices.filter((sl, i) => sl.words === before[i]).length > 0 || t.slices.length < 3, 'untouched slices are kept');
  }
});

test('word counts of a text tree agree with the whole text, after edits and across interrupted counts', async () => {
  const { Text } = await import('@codemirror/state');
  const { countWordsOfTree, WordTally } = await import('./stats.js');
  // The whole text counted in slices that end at blanks (one segmenter run over a long text is slow).
  const whole = (text) => new WordTally().count(text);
  const lines = Array.from({ length: 20_000 }, (_, i) => (i % 11 ? `word${i} and-more it's ${i}` : i % 3 ? '' : '  ... —'));
  let doc = Text.of(lines);
  assert.ok(doc.children, 'the text is a tree');
  assert.equal(countWordsOfTree(doc), whole(doc.toString()));
  const edits = [
    { from: doc.length, insert: ' tail' },
    { from: 0, insert: 'head ' },
    { from: 50_000, insert: 'split\nin two' },
    { from: 1_000, to: 90_000 },
    { from: 7, to: 8 },
  ];
  for (const change of edits) {
    doc = doc.replace(change.from, change.to ?? change.from, Text.of((change.insert ?? '').split('\n')));
    assert.equal(countWordsOfTree(doc), whole(doc.toString()), JSON.stringify(change));
  }
  // A count stopped by its deadline goes on from what it has counted.
  const fresh = Text.of(lines.map((l) => l + ' x'));
  let clock = 0, rounds = 0, words;
  const now = () => clock++;
  do { words = countWordsOfTree(fresh, clock + 40, now); rounds++; } while (words < 0);
  assert.ok(rounds > 3, 'the count took several rounds');
  assert.equal(words, whole(fresh.toString()));
  assert.equal(countWordsOfTree(Text.of([''])), 0);
});

test('a tree seeded with the word counts of its lines counts as the tree itself does, and refuses counts of other lines', async () => {
  const { Text, EditorState } = await import('@codemirror/state');
  const { countWordsOfTree, lineWordCounts, seedWordsOfTree, countWords } = await import('./stats.js');
  const odd = ["3.14, 1,000 a.b don't_ _x 'quoted' e-mail", '·a·b· ::x:: ..', 'soft\u00adhyphen straße Ünïcode', '東京タワー と naïve'];
  const body = Array.from({ length: 9_000 }, (_, i) => (i % 7 ? `line ${i} of it's text` : i % 2 ? odd[i % 4] : 'naïve café — 東京タワー'));
  // [the text, what] with every kind of line break the editor cuts at
  const cases = [[body.join('\n'), 'LF'], [body.join('\r\n'), 'CRLF'], [body.join('\r'), 'CR'], [body.join('\r\n') + '\n\r\r\n', 'mixed, ending in breaks'], ['', 'empty']];
  for (const [text, what] of cases) {
    const tree = EditorState.create({ doc: text }).doc;
    const counts = lineWordCounts(text);
    assert.equal(counts.length, tree.lines, what + ': a count for each line');
    for (let l = 1; l <= tree.lines; l++) if (counts[l - 1] !== countWords(tree.line(l).text)) assert.fail(`${what}: line ${l} "${tree.line(l).text}" counts ${counts[l - 1]}`);
    const expected = countWordsOfTree(Text.of(tree.toString().split('\n')));
    assert.equal(seedWordsOfTree(tree, counts), expected, what);
    assert.equal(countWordsOfTree(tree), expected, what + ': the tree counts from the seeded blocks');
  }
  // Counts of other lines leave the tree's blocks uncounted, so a later count is still right.
  const tree = Text.of(body);
  const right = countWordsOfTree(Text.of(body));
  for (const [counts, what] of [[lineWordCounts(body.slice(1).join('\n')), 'a line short'], [lineWordCounts(body.join('\n') + '\nmore words'), 'a line over']]) {
    assert.equal(seedWordsOfTree(tree, counts), -1, what);
  }
  assert.equal(countWordsOfTree(tree), right, 'counted anew after the refusals');
});
