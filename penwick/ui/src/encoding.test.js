import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeText, decodeChecked, looksBinary, encodeText, unencodableChars, encodingShortName, eolLabel, detectEol, encodingTable, codePages, PieceDecoder } from './encoding.js';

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

test('decodeChecked says whether encoding the text again gives back the bytes read', () => {
  const cases = [
    ['empty', b(), undefined, true],
    ['plain utf-8', ascii('one\ntwo\n'), undefined, true],
    ['all CR LF', ascii('one\r\ntwo\r\n'), undefined, true],
    ['all lone CR', ascii('one\rtwo\r'), undefined, true],
    ['CR LF and LF mixed', ascii('one\r\ntwo\nthree\r\n'), undefined, false],
    ['lone CR inside CR LF text', ascii('a\r\nb\rc\r\n'), undefined, false],
    ['CR CR LF', ascii('a\r\r\nb'), undefined, false],
    ['zero bytes in utf-8', ascii('a\0b\0\0c\n'), undefined, true],
    ['invalid utf-8 as windows-1252', b(0x80, 0x0d, 0x41, 0xe9, 0x0d), undefined, true],
    ['doubled utf-8 mark', b(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x61), undefined, false],
    ['utf-8 mark', b(0xef, 0xbb, 0xbf, 0x61, 0x0d, 0x0a), undefined, true],
    ['utf-16 le mark, odd length', b(0xff, 0xfe, 0x41, 0, 0x42), undefined, false],
    ['utf-16 le mark, CR LF', b(0xff, 0xfe, 0x41, 0, 0x0d, 0, 0x0a, 0), undefined, true],
    ['utf-16 le guess', le('abcd\r\n'), undefined, true],
    ['forced utf-8 over invalid bytes', b(0x41, 0xff, 0x42), 'utf-8', false],
    ['forced utf-8 over a real U+FFFD', b(0x41, 0xef, 0xbf, 0xbd), 'utf-8', true],
    ['forced utf-16 over an odd length', b(0x41, 0, 0x42), 'utf-16le', false],
    ['forced utf-16 with a lone surrogate', b(0, 0xd8, 0x41, 0), 'utf-16le', true],
    ['code page with an unassigned byte', b(0x41, 0xa5), 'cp:iso-8859-3', false],
    ['code page, plain letters', b(0xc1, 0xc2, 0x0a), 'cp:koi8-r', true],
    ['code page, mixed line endings', b(0x41, 0x0d, 0x0a, 0x42, 0x0a), 'cp:koi8-r', false],
  ];
  for (const [what, bytes, enc, exact] of cases) {
    const d = decodeChecked(bytes, enc);
    assert.deepEqual({ ...d, exact: undefined, mixedEol: undefined }, { ...decodeText(bytes, enc), exact: undefined, mixedEol: undefined }, what);
    assert.equal(d.exact, exact, what);
    assert.equal(!!d.mixedEol, /^(CR LF and LF mixed|lone CR inside|CR CR LF)/.test(what), what + ': inexact for its line breaks alone');
    assert.equal(Buffer.from(encodeText(d.text, d.encoding, d.bom, d.eol)).equals(Buffer.from(bytes)), exact, what + ': the real round trip');
  }
});

test('decodeChecked agrees with the real round trip on random bytes in every encoding', () => {
  // A small alphabet makes line breaks, zeros, marks and broken sequences common.
  const alphabet = [0, 0x0a, 0x0d, 0x41, 0x80, 0xa5, 0xbb, 0xbf, 0xc3, 0xa9, 0xd8, 0xef, 0xfe, 0xff, 0xe2, 0x9c, 0x93];
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 16;
  const encodings = [undefined, 'latin1', 'utf-8', 'utf-8-bom', 'utf-16le', 'utf-16be', 'cp:windows-1251', 'cp:iso-8859-3', 'cp:macintosh'];
  for (let n = 0; n < 3000; n++) {
    const bytes = new Uint8Array(next() % 24).map(() => alphabet[next() % alphabet.length]);
    for (const enc of encodings) {
      const d = decodeChecked(bytes, enc);
      const back = encodeText(d.text, d.encoding, d.bom, d.eol);
      assert.equal(d.exact, Buffer.from(back).equals(Buffer.from(bytes)), `${[...bytes]} as ${enc ?? 'detected'}`);
    }
  }
});

test('looksBinary: a zero byte early on, unless the bytes are UTF-16', () => {
  const cases = [
    ['empty', b(), false],
    ['text', ascii('int main() { return 0; }\n'), false],
    ['a program header', b(0x7f, 0x45, 0x4c, 0x46, 2, 1, 1, 0, 0, 0, 0, 0), true],
    ['one zero in text', ascii('hello\0world, here are words'), true],
    ['utf-16 le mark', new Uint8Array([0xff, 0xfe, ...le('text')]), false],
    ['utf-16 be mark', b(0xfe, 0xff, 0, 0x41), false],
    ['utf-16 le without a mark', le('some text'), false],
    ['a zero beyond the first 8192 bytes', new Uint8Array([...ascii('a'.repeat(8192)), 0]), false],
  ];
  for (const [what, bytes, want] of cases) assert.equal(looksBinary(bytes), want, what);
});

// Decodes bytes in pieces of the given sizes, as a file read piece by piece.
function inPieces(bytes, sizes, encoding) {
  const dec = new PieceDecoder(encoding, bytes.length);
  let text = '', at = 0, restarts = 0;
  for (let k = 0; at < bytes.length || k === 0; k++) {
    const n = sizes[k % sizes.length];
    const piece = bytes.slice(at, at + n);
    at += piece.length;
    const r = dec.push(piece, at >= bytes.length);
    if (r.restart) { text = r.text; restarts++; } else text += r.text;
  }
  return { text, restarts, ...dec.finish() };
}

test('decoding piece by piece gives what decoding the whole gives, wherever the pieces end', () => {
  const utf8 = (s) => new TextEncoder().encode(s);
  const cat = (...parts) => new Uint8Array(parts.flatMap((p) => [...p]));
  const cases = [
    ['lf only', utf8('one\ntwo\nthree\n'.repeat(1200)), null],
    ['crlf split anywhere', utf8('one\r\ntwo\r\nthree\r\n'.repeat(1200)), null],
    ['lf first, crlf later: mixed', utf8('a\nb\n'.repeat(5000) + 'c\r\nd\r\n'), null],
    ['pieces of lf only, then pieces of crlf only: mixed', utf8('a\n'.repeat(14000) + 'c\r\n'.repeat(12000)), null],
    ['lone cr', utf8('a\rb\rc\r'.repeat(3000)), null],
    ['multi-byte letters', utf8('grüße €uro 😀 done\n'.repeat(900)), null],
    ['latin-1 letters in utf-8', utf8('café naïve\r\n'.repeat(1500)), null],
    ['utf-8 mark', cat([0xef, 0xbb, 0xbf], utf8('marked\nlines\n'.repeat(1800))), null],
    ['double mark', cat([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf], utf8('x\n'.repeat(12000))), null],
    ['invalid utf-8 late: windows-1252', cat(utf8('plain ascii line\n'.repeat(1200)), [0xe9, 0x0d, 0x0a, 0x80]), null],
    ['mark then invalid', cat([0xef, 0xbb, 0xbf], utf8('ok\n'.repeat(8000)), [0xff]), null],
    ['truncated sequence at the end', cat(utf8('abc\n'.repeat(6000)), [0xe2, 0x82]), null],
    ['utf-16 le with mark', cat([0xff, 0xfe], le('line\r\nnext\r\n'.repeat(1200))), null],
    ['utf-16 le guessed', le('guess\nme\n'.repeat(1200)), null],
    ['utf-16 odd length', cat([0xff, 0xfe], le('odd\r\n'.repeat(2000)), [0x41]), null],
    ['utf-16 pair split', cat([0xff, 0xfe], new Uint8Array(new Uint16Array([...'a😀b😀c\r\n'.repeat(1200)].flatMap((ch) => [...ch].map((c) => c.charCodeAt(0))).flatMap((u) => [u])).buffer)), null],
    ['forced windows-1252', cat(utf8('é\r\n'.repeat(6000)), [0x80, 0x0d]), 'latin1'],
    ['forced utf-8 with bad bytes', cat(utf8('x\n'.repeat(12000)), [0xff, 0x0a]), 'utf-8'],
    ['forced code page', cat(ascii('cyr '), [0xc0, 0xc1, 0x0d, 0x0a], ascii('x\r\ny\n'.repeat(4000))), 'cp:windows-1251'],
  ];
  for (const [what, bytes, enc] of cases) {
    assert.ok(bytes.length > 16000, `${what} runs over several pieces`);
    const whole = decodeChecked(bytes, enc ?? undefined);
    // The first piece holds what detection reads; the later ones end anywhere.
    for (const sizes of [[8192, 1], [8193, 2, 3], [9001, 7], [bytes.length >> 1], [bytes.length]]) {
      const got = inPieces(bytes, sizes, enc);
      const where = `${what} in pieces of ${sizes}`;
      assert.equal(got.text, whole.text, where);
      assert.deepEqual([got.encoding, got.bom, got.eol], [whole.encoding, whole.bom, whole.eol], where);
      if (got.exact !== undefined) assert.equal(got.exact, whole.exact, where);
      assert.equal(got.bytes === null, whole.exact === true, `${where}: bytes kept only when the text does not give them back`);
      if (got.bytes) assert.deepEqual(cat(...got.bytes), bytes, where);
    }
  }
});

// This runtime's windows-1252 decoder maps bytes 0x80..0x9F wrongly, so the module leaves it out;
// a web view's is right. A copy of the module loaded with a right one takes the path it takes there.
async function withPlatform1252() {
  const Platform = globalThis.TextDecoder;
  // Each byte's character as the module's own table has it (which makes CR a line feed).
  const table = Array.from({ length: 256 }, (_, x) => (x === 13 ? '\r' : decodeText(new Uint8Array([x]), 'latin1').text));
  globalThis.TextDecoder = class extends Platform {
    constructor(label, options) { super(label, options); this.single = label === 'windows-1252'; }
    decode(bytes = new Uint8Array(0)) {
      if (!this.single) return super.decode(bytes);
      const parts = [];
      for (let i = 0; i < bytes.length; i += 8192) parts.push(Array.from(bytes.subarray(i, i + 8192), (x) => table[x]).join(''));
      return parts.join('');
    }
  };
  try {
    const copy = await import('./encoding.js?windows-1252');
    assert.equal(copy.decodeText(new Uint8Array([0x80, 0xe9])).text, '€é');
    return copy;
  } finally { globalThis.TextDecoder = Platform; }
}

test('UTF-8 that is mostly ASCII without a CR decodes as the platform decodes it, from any byte offset', async () => {
  const withDecoder = await withPlatform1252();
  const n = (1 << 21) + 5000;
  const build = (marks) => {
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i++) bytes[i] = i % 37 === 36 ? 10 : 97 + (i * 7) % 26;
    for (const [at, seq] of marks) bytes.set(seq, at);
    return bytes;
  };
  // Letters sit at word edges and at the edges of the decoder's pieces of 1 MiB.
  const edges = [0, 5, 8, 1021, (1 << 20) - 3, (1 << 20) - 1, (1 << 20) + 2, n - 2];
  const cases = [
    ['latin-1 letters', edges.map((at) => [at, [0xc3, 0xa9]]), 'utf-8'],
    ['latin-1 and other letters', [[0, [0xc2, 0xb5]], [5000, [0xe2, 0x82, 0xac]], [(1 << 20) - 1, [0xe2, 0x82, 0xac]], [n - 2, [0xc2, 0xb5]]], 'utf-8'],
    ['a stray continuation byte after latin-1 letters', [...edges.slice(0, 4).map((at) => [at, [0xc3, 0xbc]]), [(1 << 20) + 9, [0x80]]], 'latin1'],
    ['a lead byte cut off at the end', [[100, [0xc3, 0xa9]], [n - 1, [0xc3]]], 'latin1'],
  ];
  for (const [what, marks, encoding] of cases) {
    for (const offset of [0, 1, 2, 3]) {
      const store = new Uint8Array(n + offset);
      store.set(build(marks), offset);
      const bytes = store.subarray(offset);
      const want = encoding === 'utf-8' ? new TextDecoder('utf-8').decode(bytes) : decodeText(bytes, 'latin1').text;
      for (const [how, d] of [['table', decodeText(bytes)], ['platform', withDecoder.decodeText(bytes)]]) {
        assert.equal(d.encoding, encoding, `${what} at offset ${offset} (${how})`);
        assert.ok(d.text === want, `${what} at offset ${offset} (${how}): text`);
      }
      if (encoding === 'latin1') assert.ok(decodeText(bytes, 'utf-8').text === new TextDecoder('utf-8').decode(bytes), `${what} forced to utf-8 at offset ${offset}`);
    }
  }
});
