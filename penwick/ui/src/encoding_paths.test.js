// The decoders and encoders work on whole typed arrays and platform codecs; here they are held
// against straightforward unit-by-unit forms of the same rules on inputs that tend to break
// such shortcuts: marks, lone surrogates, malformed UTF-8, the unassigned windows-1252 bytes,
// odd lengths and offsets, and line breaks and pairs across the 1 Mi-unit chunk boundary.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeText, encodeText, detectEol, normalizeEol, applyEol, codePages } from './encoding.js';

const W1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];
const w1252 = (x) => (x >= 0x80 && x < 0xa0 ? W1252_HIGH[x - 0x80] : x);

function fromUnits(units) {
  const u = new Uint16Array(units.length);
  for (let i = 0; i < u.length; i++) u[i] = units[i];
  const parts = [];
  for (let i = 0; i < u.length; i += 4096) parts.push(String.fromCharCode.apply(null, u.subarray(i, i + 4096)));
  return parts.join('');
}

function slowUtf16(bytes, little) {
  const units = [];
  for (let p = 0; p + 1 < bytes.length; p += 2) units.push(little ? bytes[p] | (bytes[p + 1] << 8) : (bytes[p] << 8) | bytes[p + 1]);
  return fromUnits(units) + (bytes.length & 1 ? '\uFFFD' : '');
}

const slow1252 = (bytes) => {
  const units = new Uint16Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) units[i] = w1252(bytes[i]);
  return fromUnits(units);
};
const utf8 = (bytes, fatal) => new TextDecoder('utf-8', { fatal, ignoreBOM: true }).decode(bytes);
const starts = (b, sig) => b.length >= sig.length && sig.every((v, i) => b[i] === v);
const after8 = (b) => (starts(b.subarray(3), [0xef, 0xbb, 0xbf]) ? b.subarray(6) : b.subarray(3));

function slowRaw(bytes, encoding) {
  if (encoding === 'latin1') return [slow1252(bytes), 'latin1', false];
  if (encoding === 'utf-16le' || encoding === 'utf-16be') {
    const little = encoding === 'utf-16le';
    const bom = starts(bytes, little ? [0xff, 0xfe] : [0xfe, 0xff]);
    return [slowUtf16(bom ? bytes.subarray(2) : bytes, little), encoding, bom];
  }
  if (encoding === 'utf-8' || encoding === 'utf-8-bom') {
    const bom = starts(bytes, [0xef, 0xbb, 0xbf]);
    return [utf8(bom ? after8(bytes) : bytes, false), bom ? 'utf-8-bom' : 'utf-8', bom];
  }
  if (starts(bytes, [0xef, 0xbb, 0xbf])) {
    try { return [utf8(after8(bytes), true), 'utf-8-bom', true]; } catch { return [slow1252(bytes), 'latin1', false]; }
  }
  if (starts(bytes, [0xff, 0xfe])) return [slowUtf16(bytes.subarray(2), true), 'utf-16le', true];
  if (starts(bytes, [0xfe, 0xff])) return [slowUtf16(bytes.subarray(2), false), 'utf-16be', true];
  if (bytes.subarray(0, 8192).includes(0) && bytes.length >= 4 && bytes.length % 2 === 0) {
    const n = Math.min(bytes.length, 8192) & ~1;
    let even = 0, odd = 0;
    for (let i = 0; i < n; i += 2) { if (bytes[i] === 0) even++; if (bytes[i + 1] === 0) odd++; }
    const p = n / 2;
    if (odd > 0.4 * p && even < 0.05 * p) return [slowUtf16(bytes, true), 'utf-16le', false];
    if (even > 0.4 * p && odd < 0.05 * p) return [slowUtf16(bytes, false), 'utf-16be', false];
  }
  try { return [utf8(bytes, true), 'utf-8', false]; } catch { return [slow1252(bytes), 'latin1', false]; }
}

function slowDecode(bytes, encoding) {
  const [text, enc, bom] = slowRaw(bytes, encoding);
  return { text: normalizeEol(text), encoding: enc, bom, eol: detectEol(text) };
}

function slowEncode(text, encoding, bom, eol) {
  const t = applyEol(text, eol);
  const out = [];
  if (encoding === 'utf-16le' || encoding === 'utf-16be') {
    const little = encoding === 'utf-16le';
    if (bom) out.push(...(little ? [0xff, 0xfe] : [0xfe, 0xff]));
    for (let i = 0; i < t.length; i++) {
      const c = t.charCodeAt(i);
      out.push(...(little ? [c & 0xff, c >> 8] : [c >> 8, c & 0xff]));
    }
    return new Uint8Array(out);
  }
  let decode = null;
  if (encoding === 'latin1') decode = w1252;
  if (encoding.startsWith('cp:')) {
    const all = new TextDecoder(encoding.slice(3)).decode(new Uint8Array(256).map((_, i) => i));
    decode = (i) => (all.charCodeAt(i) === 0xfffd ? -1 : all.charCodeAt(i));
  }
  if (decode) {
    for (let i = 0; i < t.length; i++) {
      let byte = 0x3f;
      for (let v = 0; v < 256; v++) if (decode(v) === t.charCodeAt(i)) { byte = v; break; }
      out.push(byte);
    }
    return new Uint8Array(out);
  }
  if (encoding === 'utf-8-bom' || bom) out.push(0xef, 0xbb, 0xbf);
  return new Uint8Array([...out, ...new TextEncoder().encode(t)]);
}

const b = (...v) => new Uint8Array(v.flat());
const le = (...units) => units.flat().flatMap((u) => [u & 0xff, u >> 8]);
const be = (...units) => units.flat().flatMap((u) => [u >> 8, u & 0xff]);
const allBytes = Array.from({ length: 256 }, (_, i) => i);

const MI = 1 << 20;
// A Uint16Array of n ASCII letters with `at` units written at their offsets.
function bigUnits(n, at) {
  const u = new Uint16Array(n).fill(0x61);
  for (const [i, v] of at) u.set(v, i);
  return u;
}
const asBytesOf = (units, little) => {
  const out = new Uint8Array(units.length * 2);
  for (let i = 0; i < units.length; i++) {
    const u = units[i];
    out[2 * i] = little ? u & 0xff : u >> 8;
    out[2 * i + 1] = little ? u >> 8 : u & 0xff;
  }
  return out;
};
const edges = [
  ['pair across the chunk end', [[MI - 1, [0xd83d, 0xde00]]]],
  ['lone high surrogate at the chunk end', [[MI - 1, [0xd800]]]],
  ['lone low surrogate at a chunk start', [[MI, [0xdc00]]]],
  ['mark at a chunk start', [[MI, [0xfeff]]]],
  ['real U+FFFD and a pair in one chunk', [[10, [0xfffd]], [20, [0xd83d, 0xde00]]]],
  ['CR LF across the chunk end', [[MI - 1, [0x0d, 0x0a]], [5, [0x0d]]]],
  ['lone CR at the chunk end, lone LF after', [[MI - 1, [0x0d]], [MI + 1, [0x0a]]]],
];

const decodeCases = [
  ['empty', b()],
  ['utf-8 mark', b(0xef, 0xbb, 0xbf, 0x68, 0x0d, 0x0a, 0x69)],
  ['two utf-8 marks', b(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x61)],
  ['three utf-8 marks', b(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf)],
  ['utf-8 mark then invalid', b(0xef, 0xbb, 0xbf, 0xff, 0x0d, 0x41)],
  ['invalid utf-8 around line breaks', b(0xe2, 0x82, 0x0d, 0x0a, 0xe2, 0x0d, 0xc3, 0x0a, 0xf0, 0x9f, 0x98)],
  ['overlong and surrogate utf-8', b(0xc0, 0x80, 0xed, 0xa0, 0x80, 0xf4, 0x90, 0x80, 0x80, 0x41)],
  ['valid utf-8 with every line break kind', b(0xc3, 0xa9, 0x0d, 0x0d, 0x0a, 0x0a, 0x0d, 0xe2, 0x82, 0xac, 0x0d)],
  ['unassigned windows-1252 bytes', b(0x81, 0x8d, 0x8f, 0x90, 0x9d, 0x80, 0x9f, 0x0d)],
  ['every byte', b(allBytes)],
  ['every byte twice, reversed', b([...allBytes].reverse(), allBytes)],
  ['utf-16 le mark', b(0xff, 0xfe, le(0x41, 0x0d, 0x0a, 0xd800, 0x42))],
  ['utf-16 le mark twice', b(0xff, 0xfe, 0xff, 0xfe, 0x41, 0)],
  ['utf-16 be mark twice', b(0xfe, 0xff, 0xfe, 0xff, 0, 0x41)],
  ['utf-16 be lone surrogates and CRs', b(0xfe, 0xff, be(0xdc00, 0xd800, 0x0d, 0xd83d, 0xde00, 0x0d, 0x0a, 0xd800))],
  ['utf-16 odd length after mark', b(0xff, 0xfe, le(0x41, 0x0d), 0x42)],
  ['utf-16 le guess with noncharacters', b(le(0x61, 0x62, 0xfffe, 0xffff, 0x63, 0x64, 0x0d, 0x0a, 0x65, 0x66, 0x67, 0x68))],
  ['utf-16 be guess ending in a high surrogate', b(be(0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0xd800))],
  ['CR only at the start and end', b(0x0d, 0x61, 0x0d)],
  ['LF CR', b(0x0a, 0x0d, 0x0a, 0x0d)],
  ['CR LF at the end', b(0x61, 0x0d, 0x0a)],
  ['utf-16 CR LF at the end', b(0xff, 0xfe, le(0x61, 0x0d, 0x0a))],
  ...edges.flatMap(([what, at]) => {
    const units = bigUnits(MI + 64, at);
    return [[`${what}, le`, b(0xff, 0xfe, asBytesOf(units, true))], [`${what}, be`, b(0xfe, 0xff, asBytesOf(units, false))]];
  }),
];

test('decoding agrees with the unit-by-unit form for every encoding and detection', () => {
  const forced = ['latin1', 'utf-8', 'utf-8-bom', 'utf-16le', 'utf-16be'];
  for (const [what, bytes] of decodeCases) {
    for (const enc of [undefined, ...forced]) {
      if (bytes.length > 1e5 && enc && !enc.startsWith('utf-16')) continue;
      assert.deepEqual(decodeText(bytes, enc), slowDecode(bytes, enc), `${what} as ${enc ?? 'detected'}`);
    }
  }
});

// UTF-8 and single-byte texts go a chunk of 1 MiB bytes at a time, Latin-1 letters through the
// single-byte decoder: sequences, line breaks and runs of continuation bytes across a chunk end,
// a chunk that leaves Latin-1 among chunks that do not, and line feeds counted after CR LF chunks.
function bigBytes(n, at, fill = 0x61) {
  const out = new Uint8Array(n).fill(fill);
  for (const [i, v] of at) out.set(v, i);
  return out;
}
function repeated(n, piece, every, from = 0, to = n) {
  const out = new Uint8Array(n).fill(0x61);
  for (let i = from; i + piece.length <= to; i += every) out.set(piece, i);
  return out;
}
const chunkCases = [
  ...[-3, -2, -1, 0].flatMap((d) => [
    [`é at ${d}`, bigBytes(MI + 8, [[MI + d, [0xc3, 0xa9]]])],
    [`emoji at ${d}`, bigBytes(MI + 8, [[MI + d, [0xf0, 0x9f, 0x98, 0x80]]])],
    [`truncated euro at ${d}`, bigBytes(MI + 8, [[MI + d, [0xe2, 0x82]]])],
    [`CR LF at ${d}`, bigBytes(MI + 8, [[MI + d, [0x0d, 0x0a]], [3, [0x0d, 0x0a]]]), d === -1 || d === 0],
    [`lone CR at ${d}`, bigBytes(MI + 8, [[MI + d, [0x0d]]]), d === -1],
    [`C1 control at ${d}`, bigBytes(MI + 8, [[MI + d, [0xc2, 0x85]]])],
    [`continuation run at ${d}`, bigBytes(MI + 8, [[MI + d - 3, [0xf0, 0x90, 0x80, 0x80, 0x80, 0x80, 0x80]]])],
  ]),
  ['continuation bytes only', bigBytes(2 * MI + 5, [], 0x80)],
  ['é, then a euro in the second chunk', repeated(2 * MI + 3, [0xc3, 0xa9, 0x0d, 0x0a], 40).map((x, i) => (i === MI + 1001 ? 0xe2 : x))],
  ['CR LF chunk, then line feed chunks', (() => { const b = repeated(3 * MI, [0x0d, 0x0a], 50, 0, MI); for (let i = MI; i < 3 * MI; i += 45) b[i] = 0x0a; return b; })(), true],
  ['line feed chunks, then one CR LF', (() => { const b = repeated(3 * MI, [0x0a], 50); b.set([0x0d, 0x0a], 3 * MI - 2); return b; })(), true],
  ['invalid UTF-8 in the third chunk', bigBytes(3 * MI, [[2 * MI + 9, [0xff]], [7, [0xc3, 0xa9, 0x0d]]])],
];

test('decoding agrees with the unit-by-unit form across UTF-8 and single-byte chunks', () => {
  // The unit-by-unit windows-1252 form is slow on megabytes, so it checks the line break cases.
  for (const [what, bytes, single] of chunkCases) {
    for (const enc of single ? [undefined, 'utf-8', 'latin1'] : [undefined, 'utf-8']) {
      const got = decodeText(bytes, enc), want = slowDecode(bytes, enc);
      assert.ok(got.text === want.text, `${what} as ${enc ?? 'detected'}: text`);
      assert.deepEqual({ ...got, text: '' }, { ...want, text: '' }, `${what} as ${enc ?? 'detected'}`);
    }
  }
});

test('decoding reads views at any offset the same', () => {
  const body = b(0x99, 0xff, 0xfe, le(0x41, 0x0d, 0x0a, 0xe9, 0xd83d, 0xde00, 0x0d), 0x43);
  for (let off = 0; off < 3; off++) {
    const view = body.subarray(off);
    for (const enc of [undefined, 'utf-16le', 'utf-16be', 'latin1', 'utf-8']) {
      assert.deepEqual(decodeText(view, enc), slowDecode(view, enc), `offset ${off} as ${enc}`);
      assert.deepEqual(decodeText(new DataView(view.buffer, view.byteOffset), enc), slowDecode(view, enc), `DataView at ${off}`);
    }
  }
  const before = body.slice();
  decodeText(body, 'utf-16le');
  decodeText(body.subarray(3), 'utf-8');
  assert.deepEqual(body, before, 'the input bytes are left as they were');
});

// Node's windows-1252 decoder is Latin-1 and fails the module's check, so there the single-byte
// paths for UTF-8 are not taken; the engines the page runs in pass it. A conforming decoder
// made from the table stands in for theirs here.
async function withTableDecoder(fn) {
  const Platform = globalThis.TextDecoder;
  globalThis.TextDecoder = class extends Platform {
    constructor(label, options) {
      super(label === 'windows-1252' ? 'utf-8' : label, options);
      this.table = label === 'windows-1252';
    }
    decode(bytes, options) { return this.table ? slow1252(bytes ?? new Uint8Array(0)) : super.decode(bytes, options); }
  };
  try {
    await fn(await import('./encoding.js?with-table-decoder'));
  } finally {
    globalThis.TextDecoder = Platform;
  }
}

test('with a conforming windows-1252 decoder the results are the same, a letter beyond ASCII seen anywhere', async () => {
  await withTableDecoder((own) => {
    for (const [what, bytes] of decodeCases) {
      for (const enc of [undefined, 'latin1', 'utf-8']) {
        if (bytes.length > 1e5) continue;
        assert.deepEqual(own.decodeText(bytes, enc), slowDecode(bytes, enc), `${what} as ${enc ?? 'detected'}`);
      }
    }
    // ASCII without a CR is decoded in one call through the single-byte decoder; an é that the
    // ASCII check misses, at the head, in a word or in the tail of the view, would come out as Ã©,
    // and a lone windows-1252 é would be taken for UTF-8.
    for (const letter of [[0xc3, 0xa9], [0xe9]]) {
      for (let off = 0; off < 4; off++) {
        for (let len = 2; len <= 24; len++) {
          for (let at = 0; at + letter.length <= len; at++) {
            const buf = new Uint8Array(off + len).fill(0x61);
            buf[off + len - 1] = 0x0a;
            buf.set(letter, off + at);
            const view = buf.subarray(off);
            for (const enc of [undefined, 'utf-8']) assert.deepEqual(own.decodeText(view, enc), slowDecode(view, enc), `${letter} at ${at} of ${len}, offset ${off}, as ${enc ?? 'detected'}`);
          }
        }
      }
    }
    const ascii = bigBytes(2 * MI + 3, [[MI, [0x0a]]]);
    assert.equal(own.decodeText(ascii.subarray(1)).text, utf8(ascii.subarray(1)), 'ASCII across chunks');
    ascii[2 * MI + 1] = 0xe9;
    assert.deepEqual(own.decodeText(ascii.subarray(1)), slowDecode(ascii.subarray(1)), 'one windows-1252 letter at the very end');
  });
});

test('encoding agrees with the unit-by-unit form', () => {
  const every = fromUnits(Array.from({ length: 0x10000 }, (_, i) => i));
  const texts = ['', '\n', 'a\nb', '\n\nx\n', 'x\r\ny\n\r', '\ud800', '\udc00a\ud83d', '😀\n\ufeff', 'ë€\u0081\u008d\u0090\u009d✓',
    'Grüße, naïve café — “quoted” ✓ 日本 😀\nline2\n', every.slice(0, 600)];
  const encodings = ['utf-8', 'utf-8-bom', 'utf-16le', 'utf-16be', 'latin1', ...codePages.map((c) => 'cp:' + c.label)];
  for (const enc of encodings) {
    for (const text of texts) {
      for (const bom of [false, true]) {
        for (const eol of ['\n', '\r\n', '\r']) {
          assert.deepEqual(encodeText(text, enc, bom, eol), slowEncode(text, enc, bom, eol), `${enc} ${JSON.stringify(text.slice(0, 20))} ${bom} ${JSON.stringify(eol)}`);
        }
      }
    }
  }
  for (const enc of ['utf-8', 'utf-16le', 'utf-16be', 'latin1', 'cp:koi8-r']) {
    assert.deepEqual(encodeText(every, enc, true, '\r\n'), slowEncode(every, enc, true, '\r\n'), `every code unit in ${enc}`);
  }
  // Single-byte encoding goes four units a step: every length's tail, and every unit at each
  // place in the step, with each line ending.
  const odd = 'a\u20ac\nÿ\ud800\r\u0081ü\n';
  for (const enc of ['latin1', 'cp:koi8-r']) {
    for (const eol of ['\n', '\r', '\r\n']) {
      for (let n = 0; n <= odd.length; n++) assert.deepEqual(encodeText(odd.slice(0, n), enc, false, eol), slowEncode(odd.slice(0, n), enc, false, eol), `${enc} length ${n}`);
    }
    for (const eol of ['\n', '\r']) {
      for (const shift of enc === 'latin1' ? ['', 'x', 'xy', 'xyz'] : ['x']) {
        assert.deepEqual(encodeText(shift + every, enc, false, eol), slowEncode(shift + every, enc, false, eol), `every code unit after ${shift.length} in ${enc}`);
      }
    }
  }
});

test('without the platform UTF-16 and windows-1252 decoders the results are the same', async () => {
  const Platform = globalThis.TextDecoder;
  globalThis.TextDecoder = class extends Platform {
    constructor(label, options) {
      if (/^(utf-16|windows-1252$)/.test(label)) throw new RangeError(`no ${label} here`);
      super(label, options);
    }
  };
  try {
    const own = await import('./encoding.js?without-platform-decoders');
    for (const [what, bytes] of decodeCases) {
      for (const enc of [undefined, 'latin1', 'utf-16le', 'utf-16be']) {
        if (bytes.length > 1e5 && enc === 'latin1') continue;
        assert.deepEqual(own.decodeText(bytes, enc), slowDecode(bytes, enc), `${what} as ${enc ?? 'detected'}`);
      }
    }
  } finally {
    globalThis.TextDecoder = Platform;
  }
});
