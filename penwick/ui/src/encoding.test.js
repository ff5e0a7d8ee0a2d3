import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeText, encodeText, unencodableChars, encodingShortName, eolLabel, detectEol, encodingTable, codePages } from './encoding.js';

const b = (...v) => new Uint8Array(v);
const ascii = (s) => new Uint8Array([...s].map((c) => c.charCodeAt(0)));
const le = (s) => new Uint8Array([...s].flatMap((c) => [c.charCodeAt(0), 0]));

test('detection table', () => {
  const cases = [
    ['empty', b(), 'utf-8', false, '', '\n'],
    ['utf-8 mark', b(0xef, 0xbb, 0xbf, 0x68, 0x69), 'utf-8-bom', true, 'hi', '\n'],
    ['double utf-8 mark', b(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x61), 'utf-8-bom', true, 'a', '\n'],
    ['mark then invalid utf-8', b(0xef, 0xbb, 0xbf, 0xff, 0x41), 'latin1', false, '\u00ef\u00bb\u00bf\u00ffA', '\n'],
    ['utf-16 le mark', b(0xff, 0xfe, 0x41, 0, 0x0d, 0, 0x0a, 0), 'utf-16le', true, 'A\n', '\r\n'],
    ['utf-16 be mark', b(0xfe, 0xff, 0, 0x41), 'utf-16be', true, 'A', '\n'],
    ['utf-16 le guess', le('abcd'), 'utf-16le', false, 'abcd', '\n'],
    ['utf-16 be guess', b(0, 0x61, 0, 0x62), 'utf-16be', false, 'ab', '\n'],
    ['odd length is no guess', new Uint8Array([...le('abcd'), 0x65]), 'utf-8', false, 'a\0b\0c\0d\0e', '\n'],
    ['few zeros stay utf-8', ascii('hello\0world, here are words'), 'utf-8', false, 'hello\0world, here are words', '\n'],
    ['invalid utf-8 is windows-1252', b(0x80, 0x41, 0xe9), 'latin1', false, '€Aé', '\n'],
    ['valid utf-8', b(0xc3, 0xa9, 0x0d), 'utf-8', false, 'é\n', '\r'],
  ];
  for (const [what, bytes, enc, bom, text, eol] of cases) {
    const d = decodeText(bytes);
    assert.deepEqual([d.encoding, d.bom, d.text, d.eol], [enc, bom, text, eol], what);
  }
});

test('forced decodings', () => {
  assert.deepEqual(decodeText(b(0x41, 0), 'utf-16le').text, 'A');
  assert.equal(decodeText(b(0x41, 0, 0x42), 'utf-16le').text, 'A\uFFFD', 'odd last byte');
  assert.equal(decodeText(b(0, 0xd8, 0x41, 0), 'utf-16le').text, '\ud800A', 'unpaired surrogate passes');
  assert.deepEqual(decodeText(b(0xef, 0xbb, 0xbf, 0x41), 'utf-8').encoding, 'utf-8-bom');
  assert.deepEqual(decodeText(b(0x41), 'utf-8-bom').encoding, 'utf-8');
  assert.equal(decodeText(b(0xff), 'utf-8').text, '\uFFFD');
  assert.deepEqual(decodeText(b(0x8a), 'cp:windows-1250'), { text: 'Š', encoding: 'cp:windows-1250', bom: false, eol: '\n' });
  assert.equal(decodeText(b(0xc1), 'cp:koi8-r').text, 'а');
});

test('line endings', () => {
  assert.equal(detectEol('a\r\nb\r\nc\n'), '\r\n');
  assert.equal(detectEol('a\r\nb\n'), '\n');
  assert.equal(detectEol('a\rb'), '\r');
  assert.deepEqual(encodeText('a\nb', 'utf-8', false, '\r\n'), ascii('a\r\nb'));
  assert.deepEqual(encodeText('a\nb', 'utf-8', false, '\r'), ascii('a\rb'));
});

test('every byte round-trips through windows-1252 and every single-byte code page', () => {
  // A carriage return would be turned into a line feed by the line-ending rule.
  const all = new Uint8Array(256).map((_, i) => i).filter((x) => x !== 13);
  const d = decodeText(all, 'latin1');
  assert.deepEqual(encodeText(d.text, 'latin1', false, '\n'), all);
  for (const { label } of codePages) {
    const text = decodeText(all, 'cp:' + label).text;
    const back = encodeText(text, 'cp:' + label, false, '\n');
    assert.equal(back.length, all.length, label);
    for (let i = 0; i < all.length; i++) if (text[i] !== '\uFFFD') assert.equal(back[i], all[i], `${label} byte ${all[i]}`);
  }
});

test('encodings write marks and units; what cannot be stored becomes ?', () => {
  assert.deepEqual(encodeText('€✓', 'latin1', false, '\n'), b(0x80, 0x3f));
  assert.deepEqual(encodeText('😀', 'latin1', false, '\n'), b(0x3f, 0x3f));
  assert.deepEqual(encodeText('A', 'utf-16le', true, '\n'), b(0xff, 0xfe, 0x41, 0));
  assert.deepEqual(encodeText('A', 'utf-16be', false, '\n'), b(0, 0x41));
  assert.deepEqual(encodeText('A', 'utf-8-bom', false, '\n'), b(0xef, 0xbb, 0xbf, 0x41));
  assert.deepEqual(encodeText('A', 'utf-8', true, '\n'), b(0xef, 0xbb, 0xbf, 0x41));
  assert.deepEqual(encodeText('\ud800', 'utf-8', false, '\n'), b(0xef, 0xbf, 0xbd));
  const text = 'Grüße, naïve café — “quoted” ✓ 日本 😀\nline2';
  for (const enc of ['utf-8', 'utf-8-bom', 'utf-16le', 'utf-16be']) {
    for (const eol of ['\n', '\r\n']) {
      const d = decodeText(encodeText(text, enc, enc !== 'utf-8', eol));
      assert.deepEqual([d.text, d.encoding, d.eol], [text, enc, eol], enc);
    }
  }
});

test('characters an encoding cannot store', () => {
  assert.deepEqual(unencodableChars('✓a✓✗', 'latin1'), { count: 3, chars: ['✓', '✗'] });
  assert.deepEqual(unencodableChars('€😀', 'latin1'), { count: 1, chars: ['😀'] });
  assert.deepEqual(unencodableChars('✓', 'utf-8'), { count: 0, chars: [] });
  assert.equal(unencodableChars('Ж', 'cp:windows-1251').count, 0);
  assert.equal(unencodableChars('abcdefghij'.replace(/./g, (c) => String.fromCharCode(0x2600 + c.charCodeAt(0))), 'latin1', 3).chars.length, 3);
});

test('labels', () => {
  const cases = [['utf-8', false, 'UTF-8'], ['utf-8', true, 'UTF-8 BOM'], ['utf-8-bom', false, 'UTF-8 BOM'], ['latin1', false, 'Windows-1252'],
    ['cp:iso-8859-15', false, 'ISO-8859-15'], ['cp:macintosh', false, 'Mac Roman'], ['cp:ibm866', false, 'DOS 866'], ['cp:x-unknown', false, 'x-unknown']];
  for (const [id, bom, want] of cases) assert.equal(encodingShortName(id, bom), want);
  assert.deepEqual(['\r\n', '\r', '\n', 'x'].map(eolLabel), ['CRLF', 'CR', 'LF', 'LF']);
  assert.equal(encodingTable.length, 29);
});
