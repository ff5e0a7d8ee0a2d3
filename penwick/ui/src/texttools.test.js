import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { TEXT_TOOLS, toolById, crc32, uuid4, dateStamp, numberLines, dedupeWords } from './texttools.js';

const run = (id, text) => toolById(id).run(text);

test('twenty tools in list order, three without input', () => {
  assert.equal(TEXT_TOOLS.length, 20);
  assert.deepEqual(TEXT_TOOLS.filter((t) => t.noInput).map((t) => t.id), ['uuid', 'date', 'datefile']);
});

test('encoders and decoders', () => {
  const cases = [
    ['b64e', 'hé€', 'aMOp4oKs'], ['b64d', 'aGk', 'hi'], ['b64d', 'a Gk=\n', 'hi'], ['b64d', '-_8', '\ufffd\ufffd'],
    ['urle', "a b&c=é~*'()!", "a+b%26c%3D%C3%A9~*'()!"], ['urld', 'a+b%26c%3D%C3%A9', 'a b&c=é'],
    ['htmle', `<a href="x">'&'</a>`, '&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;'],
    ['htmld', '&AMP;&lt;&Nbsp;&#65;&#X41;&#x1F600;&#0;&#xD800;&bogus;&#1114112;', '&<\u00a0AA😀&#0;&#xD800;&bogus;&#1114112;'],
    ['jsone', 'a"\\\n\t\u0001\ud800/é', 'a\\"\\\\\\n\\t\\u0001\\ud800/é'], ['jsond', 'say "hi"\\n\\u0041', 'say "hi"\nA'],
    ['rot13', 'Hello, Zz!', 'Uryyb, Mm!'], ['reverse', 'ab😀c', 'c😀ba'],
    ['unnumber', ' 1. a\n2) b\n10   c\n12x', 'a\nb\nc\n12x'],
  ];
  for (const [id, input, want] of cases) assert.equal(run(id, input), want, `${id} ${JSON.stringify(input)}`);
  for (const [id, input] of [['b64d', 'a'], ['urld', '%E0%A4%A'], ['urle', '\ud800'], ['jsond', '\\x'], ['jsond', 'a\u0001']]) {
    assert.throws(() => run(id, input), undefined, `${id} ${JSON.stringify(input)}`);
  }
});

test('hashes agree with the system tools; CRC-32 as in zip', async () => {
  const text = 'The quick brown fox — ü\n';
  for (const [id, tool] of [['sha1', 'sha1sum'], ['sha256', 'sha256sum'], ['sha512', 'sha512sum']]) {
    const want = execFileSync(tool, { input: Buffer.from(text, 'utf8') }).toString().split(' ')[0];
    assert.equal(await run(id, text), want, id);
  }
  assert.equal(crc32('123456789'), 'cbf43926');
  assert.equal(crc32(''), '00000000');
});

test('identifiers and dates', () => {
  const a = uuid4(), b = uuid4();
  assert.match(a, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.notEqual(a, b);
  const d = new Date(2024, 0, 5, 7, 3);
  assert.equal(dateStamp(d), '2024-01-05 07:03');
  assert.equal(dateStamp(d, true), '2024-01-05_0703');
});

test('numbering and repeated words', () => {
  assert.equal(numberLines('a\nb\n'), '1. a\n2. b\n');
  assert.equal(numberLines('a\r\n\r\nb'), '1. a\r\n2. \r\n3. b');
  assert.equal(numberLines(Array.from({ length: 10 }, (_, i) => 'x' + i).join('\n')).split('\n')[0], ' 1. x0');
  assert.equal(numberLines(''), '');
  assert.equal(dedupeWords('  the cat the\n\nDog cat, dog  the '), 'the cat Dog cat,', 'the run after the last kept word separates');
  assert.equal(dedupeWords('a b\r\nA c'), 'a b\r\nc');
});
