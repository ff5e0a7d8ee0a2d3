import { test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import { parseWordList, loadWordList, skipRanges, isCheckable, baseForms, suggestFor, spellCheckText, isKnownWord } from './spell.js';
import { scowlWords } from '../../../tools/wordlist/gen_wordlist.mjs';

const setOf = (...w) => { const s = new Set(w); return (x) => s.has(x); };
const marked = (text, lang, known) => spellCheckText(text, lang, known).map((m) => m.word);

test('base forms', () => {
  assert.deepEqual(baseForms('flies'), ['flies', 'fly', 'fli', 'flie']);
  assert.deepEqual(baseForms('Running'), ['Running', 'Runn', 'Runne', 'Run']);
  assert.deepEqual(baseForms('boss’s').slice(0, 2), ["boss's", 'boss']);
  assert.ok(baseForms('organising').includes('organize'));
  assert.ok(baseForms('colours').includes('color'));
  assert.ok(baseForms('centres').includes('center'));
  assert.ok(baseForms('licences').includes('license'));
  assert.ok(baseForms('greyer').includes('gray'), 'endings of the forms so far');
  const known = setOf('run', 'happi');
  assert.equal(isKnownWord('running', known), true, 'the doubled consonant goes');
  assert.equal(isKnownWord('happily', known), true);
  assert.equal(isKnownWord('happily', setOf('happy')), false, 'ly only takes the stem');
});

test('what is checked', () => {
  for (const w of ['NASA', "NASA's", 'iPhone', 'getValue', 'a', 'x'.repeat(25)]) assert.equal(isCheckable(w), false, w);
  for (const w of ['Hello', 'hello', "don't", 'Ab']) assert.equal(isCheckable(w), true, w);
  const known = setOf('hello', 'well', 'known', 'abc', 'is', 'the', 'link', 'text');
  assert.deepEqual(marked('Hello wrld, well-known abc123 NASA iPhone teh', 'plaintext', known), ['wrld', 'teh']);
  assert.deepEqual(marked('zzz', 'javascript', known), [], 'code is never checked');
  assert.deepEqual(marked('x'.repeat(400_001), 'plaintext', known), []);
});

test('skip ranges', () => {
  const known = setOf('see', 'and', 'or', 'the', 'link', 'text', 'inside', 'between', 'tags');
  const cases = [
    ['see https://qqq.example/zzz and www.qqq.org/zz or mail qqq@zzz.example', 'plaintext', ['mail']],
    ['see src/zzqq/mod.rs and C:\\qqq\\zzz or notes.txt end.Then', 'plaintext', []],
    ['```\nqqq zzz\n```\n    qqq indented\n`zzq` [link text](qqq.md) qqw', 'markdown', ['qqw']],
    ['<p class="qqq">between tags qqx</p><script>zzz()</script><!-- zzy -->', 'html', ['qqx']],
  ];
  for (const [text, lang, want] of cases) assert.deepEqual(marked(text, lang, known), want, text);
  assert.deepEqual(skipRanges('a b/c d', 'plaintext'), [[2, 5]]);
  const long = 'x'.repeat(200_000) + '@' + 'y'.repeat(100_000) + '.';
  skipRanges(long + '://' + long, 'markdown');
});

test('suggestions are ordered by first letter, prefix, length, then alphabet', () => {
  const known = setOf('the', 'tea', 'ted', 'tee', 'tel', 'ten', 'tech', 'eh', 'zeh');
  assert.deepEqual(suggestFor('teh', known), ['tea', 'ted', 'tee', 'tel', 'ten']);
  assert.deepEqual(suggestFor('Teh', known, 10), ['tea', 'ted', 'tee', 'tel', 'ten', 'tech', 'the', 'zeh', 'eh']);
  assert.deepEqual(suggestFor('xyzzyq', setOf('xyzq')), ['xyzq'], 'two edits when one finds nothing');
  assert.deepEqual(suggestFor('abcdefghijklmnop', setOf('abcdefghijklmn')), [], 'no second level past 14 characters');
  const many = Array.from({ length: 41 }, (_, i) => 'qq' + String.fromCharCode(97 + (i % 26)) + String.fromCharCode(97 + Math.floor(i / 26))).join(' ');
  const out = spellCheckText(many, 'plaintext', setOf('qqa'));
  assert.equal(out.length, 41);
  assert.ok(out.every((m) => m.suggestions.length === 0), 'over 40 misspellings get no suggestions');
  assert.ok(spellCheckText(many.split(' ').slice(1, 40).join(' '), 'plaintext', setOf('qqa')).some((m) => m.suggestions.length));
});

test('the word list: gzip or plain, and its errors', async () => {
  const words = Array.from({ length: 120 }, (_, i) => 'w' + i).join('\n') + '\n';
  assert.equal(parseWordList(zlib.gzipSync(words)).size, 120);
  assert.equal(parseWordList(new TextEncoder().encode(' a \n\n' + words)).has('a'), true);
  assert.throws(() => parseWordList(new TextEncoder().encode('a\nb\n')), /the word list is empty/);
  await assert.rejects(loadWordList(async () => ({ ok: false, status: 404 })), /the word list is missing \(404\)/);
  await assert.rejects(loadWordList(async () => { throw new Error('offline'); }), /the word list could not be read \(offline\)/);
  const ok = await loadWordList(async () => ({ ok: true, arrayBuffer: async () => zlib.gzipSync(words) }));
  assert.equal(ok.size, 120);
});

test('with the list built from SCOWL', () => {
  const dict = new Set(scowlWords('/usr/share/dict/scowl'));
  assert.ok(dict.size > 150_000);
  for (const w of ['color', 'license', 'center', 'organize', "aachen's", "don't"]) assert.ok(dict.has(w), w);
  for (const w of ['colour', 'licence', 'centre']) assert.ok(!dict.has(w), w);
  const known = (w) => dict.has(w);
  assert.deepEqual(marked('Colours, licences, centres and organising; recieve teh NASA.', 'plaintext', known), ['recieve', 'teh']);
  const [recieve] = spellCheckText('recieve', 'plaintext', known);
  assert.ok(recieve.suggestions.includes('receive') && recieve.suggestions.includes('relieve'), recieve.suggestions.join());
  assert.deepEqual(suggestFor('teh', known), ['tea', 'ted', 'tee', 'tel', 'ten']);
});
