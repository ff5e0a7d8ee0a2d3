// Text encodings of documents: the encoding table, detection, decoding and
// encoding, characters an encoding cannot store, and line endings. The editor
// holds "\n"-only text; the line ending is applied when bytes are made.

export const codePages = [
  ['windows-1250', 'Windows-1250 (Central European)'], ['windows-1251', 'Windows-1251 (Cyrillic)'],
  ['windows-1253', 'Windows-1253 (Greek)'], ['windows-1254', 'Windows-1254 (Turkish)'],
  ['windows-1255', 'Windows-1255 (Hebrew)'], ['windows-1256', 'Windows-1256 (Arabic)'],
  ['windows-1257', 'Windows-1257 (Baltic)'], ['windows-1258', 'Windows-1258 (Vietnamese)'],
  ['windows-874', 'Windows-874 (Thai)'], ['iso-8859-2', 'ISO-8859-2 (Central European)'],
  ['iso-8859-3', 'ISO-8859-3 (South European)'], ['iso-8859-4', 'ISO-8859-4 (North European)'],
  ['iso-8859-5', 'ISO-8859-5 (Cyrillic)'], ['iso-8859-6', 'ISO-8859-6 (Arabic)'],
  ['iso-8859-7', 'ISO-8859-7 (Greek)'], ['iso-8859-8', 'ISO-8859-8 (Hebrew)'],
  ['iso-8859-10', 'ISO-8859-10 (Nordic)'], ['iso-8859-13', 'ISO-8859-13 (Baltic)'],
  ['iso-8859-14', 'ISO-8859-14 (Celtic)'], ['iso-8859-15', 'ISO-8859-15 (Western, with €)'],
  ['koi8-r', 'KOI8-R (Russian)'], ['koi8-u', 'KOI8-U (Ukrainian)'],
  ['ibm866', 'DOS 866 (Cyrillic)'], ['macintosh', 'Mac Roman'],
].map(([label, name]) => ({ label, name }));

export const encodingTable = [
  { encoding: 'utf-8', bom: false, name: 'UTF-8' },
  { encoding: 'utf-8-bom', bom: true, name: 'UTF-8 BOM' },
  { encoding: 'utf-16le', bom: true, name: 'UTF-16 LE' },
  { encoding: 'utf-16be', bom: true, name: 'UTF-16 BE' },
  { encoding: 'latin1', bom: false, name: 'Windows-1252 (ANSI, Western)' },
  ...codePages.map((c) => ({ encoding: 'cp:' + c.label, bom: false, name: c.name })),
];

export const isCodePage = (id) => typeof id === 'string' && id.startsWith('cp:');

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1 controls.
const W1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];
const W1252 = new Uint16Array(256);
for (let i = 0; i < 256; i++) W1252[i] = i >= 0x80 && i < 0xa0 ? W1252_HIGH[i - 0x80] : i;

const SLICE = 16384;
const CHUNK = 1 << 20;
const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// Code units to text, one slice of SLICE units per string-building call.
function buildString(units) {
  const parts = [];
  for (let i = 0; i < units.length; i += SLICE) parts.push(String.fromCharCode.apply(null, units.subarray(i, Math.min(units.length, i + SLICE))));
  return parts.join('');
}

// The platform's UTF-16 decoder, used only when it keeps a leading U+FEFF, noncharacters and
// pairs as they are and turns a lone surrogate into U+FFFD (which chunkToString looks for).
const utf16Decoders = new Map();
function platformUtf16(little) {
  if (utf16Decoders.has(little)) return utf16Decoders.get(little);
  let d = null;
  try {
    d = new TextDecoder(little ? 'utf-16le' : 'utf-16be', { ignoreBOM: true });
    const probe = [0xfeff, 0x41, 0xfffe, 0xffff, 0xd83d, 0xde00, 0x0d, 0, 0xd800];
    const bytes = new Uint8Array(probe.flatMap((u) => (little ? [u & 0xff, u >> 8] : [u >> 8, u & 0xff])));
    if (d.decode(bytes) !== '\uFEFFA\uFFFE\uFFFF\uD83D\uDE00\r\0\uFFFD') d = null;
  } catch { d = null; }
  utf16Decoders.set(little, d);
  return d;
}

const swap16 = (u) => ((u & 0xff) << 8) | (u >> 8);

// At most CHUNK code units to text. `units` holds them in the byte order `little`, so a view on
// the file's bytes serves. The platform decoder goes first; when its text shows U+FFFD (a lone
// surrogate, or a real U+FFFD) the text is built unit by unit instead, which keeps lone
// surrogates. `plain` says the units hold neither, so the check can go.
function chunkToString(units, little, plain = false) {
  const decoder = platformUtf16(little);
  const text = decoder ? decoder.decode(units) : null;
  if (text !== null && (plain || text.indexOf('\uFFFD') < 0)) return text;
  return buildString(little === littleEndian ? units : units.map(swap16));
}

// Single-byte texts and UTF-8 are decoded a chunk of about CHUNK bytes at a time: line breaks
// are normalised into one scratch array that stays in the cache, so the only large new memory is
// the text itself (touching fresh memory costs about as much as the decoding).
let lineScratch = null;
function scratchBytes() {
  if (!lineScratch) lineScratch = new Uint8Array(CHUNK + 4);
  return lineScratch;
}

// Line ending counts of one decoding: CR LF, lone CR, and the line feeds not behind a CR.
const newCounts = () => ({ crlf: 0, lone: 0, lf: 0 });

// bytes[from, end) into `out` with every CR LF and lone CR made LF, counted into `c`. A CR at the
// end looks at the byte behind it. Answers the number of bytes written; c.next is where the
// next chunk starts.
function copyLines(bytes, from, end, out, c) {
  let o = 0, i = from, crlf = 0, lone = 0, lf = 0;
  for (; i < end; i++) {
    const x = bytes[i];
    if (x === 13) {
      if (bytes[i + 1] === 10) { crlf++; i++; } else lone++;
      out[o++] = 10;
    } else {
      if (x === 10) lf++;
      out[o++] = x;
    }
  }
  c.crlf += crlf; c.lone += lone; c.lf += lf; c.next = i;
  return o;
}

// The same for UTF-8 whose characters all lie in U+0000..U+007F and U+00A0..U+00FF, written as
// those code points' single bytes (where windows-1252 and Latin-1 agree). Answers -1, having
// counted nothing, at the first other sequence.
function copyLatinLines(bytes, from, end, out, c) {
  let o = 0, i = from, crlf = 0, lone = 0, lf = 0;
  for (; i < end; i++) {
    const x = bytes[i];
    if (x < 0x80) {
      if (x === 13) {
        if (bytes[i + 1] === 10) { crlf++; i++; } else lone++;
        out[o++] = 10;
      } else {
        if (x === 10) lf++;
        out[o++] = x;
      }
    } else {
      const y = bytes[i + 1];
      if ((x !== 0xc3 && (x !== 0xc2 || y < 0xa0)) || (y & 0xc0) !== 0x80) return -1;
      out[o++] = ((x & 3) << 6) | (y & 0x3f);
      i++;
    }
  }
  c.crlf += crlf; c.lone += lone; c.lf += lf; c.next = i;
  return o;
}

// The first byte of bytes[i, end) at or above 0x80, or end; `words` views the bytes from `base`
// on, a word at a time.
function nextHigh(bytes, words, base, i, end) {
  for (; i < end && (i < base || ((i - base) & 3) !== 0); i++) if (bytes[i] & 0x80) return i;
  if (i >= end) return end;
  let w = (i - base) >> 2;
  for (const last = (end - base) >> 2; w < last && !(words[w] & 0x80808080); w++);
  for (i = base + w * 4; i < end; i++) if (bytes[i] & 0x80) return i;
  return end;
}

// copyLatinLines for bytes[from, end) without a CR, where most text is ASCII: its runs are
// copied whole; `cr` is the next CR, as in countLineFeeds.
function copyLatinPlain(bytes, words, base, from, end, out, c, cr) {
  let o = 0;
  for (let i = from; ;) {
    const h = nextHigh(bytes, words, base, i, end);
    if (h > i) { out.set(bytes.subarray(i, h), o); o += h - i; }
    if (h >= end) break;
    const x = bytes[h], y = bytes[h + 1];
    if ((x !== 0xc3 && (x !== 0xc2 || y < 0xa0)) || (y & 0xc0) !== 0x80) return -1;
    out[o++] = ((x & 3) << 6) | (y & 0x3f);
    i = h + 2;
  }
  countLineFeeds(bytes, from, end, c, cr);
  c.next = end;
  return o;
}

// The line feeds of bytes[from, end), which holds no CR; `cr` is the next CR. With no CR before
// or behind, line feeds are the only line ending whatever their number, so they go uncounted.
function countLineFeeds(bytes, from, end, c, cr) {
  if (cr < 0 && c.crlf === 0 && c.lone === 0) return;
  for (let i = bytes.indexOf(10, from); i >= 0 && i < end; i = bytes.indexOf(10, i + 1)) c.lf++;
}

// A chunk end in UTF-8 where the decoder holds no partial sequence: before a byte that is not a
// continuation byte, or behind three continuation bytes (no sequence reaches further), so
// decoding the pieces apart gives what decoding the whole gives. The first that holds from
// `end` down; when bytes[end - 3, end] all continue, `end` itself is behind three.
function utf8Cut(bytes, end) {
  if (end >= bytes.length) return bytes.length;
  for (let c = end; c > end - 4; c--) if ((bytes[c] & 0xc0) !== 0x80) return c;
  return end;
}

// The platform's windows-1252 decoder, used only when it maps every byte as the table does, also
// behind bytes that could pass for a mark. A single-byte decoder keeps no state, so that suffices.
let windows1252Decoder;
function platformWindows1252() {
  if (windows1252Decoder !== undefined) return windows1252Decoder;
  windows1252Decoder = null;
  try {
    const d = new TextDecoder('windows-1252');
    const probe = new Uint8Array(261);
    probe.set([0xef, 0xbb, 0xbf, 0xff, 0xfe]);
    for (let i = 0; i < 256; i++) probe[5 + i] = i;
    if (d.decode(probe) === String.fromCharCode(...Array.from(probe, (x) => W1252[x]))) windows1252Decoder = d;
  } catch { /* the table below serves */ }
  return windows1252Decoder;
}

// Whether every byte is below 0x80, read a word at a time where the bytes are aligned.
function allAscii(bytes) {
  const n = bytes.length;
  let i = 0;
  for (const head = Math.min(n, (4 - (bytes.byteOffset & 3)) & 3); i < head; i++) if (bytes[i] & 0x80) return false;
  const count = Math.max(0, n - i) >> 2;
  const words = count ? new Int32Array(bytes.buffer, bytes.byteOffset + i, count) : null;
  for (let k = 0; k < count; k += 4096) {
    let any = 0;
    for (let j = k, e = Math.min(count, k + 4096); j < e; j++) any |= words[j];
    if (any & 0x80808080) return false;
  }
  for (i += count * 4; i < n; i++) if (bytes[i] & 0x80) return false;
  return true;
}

// Windows-1252 bytes to text; CR and LF are bytes of their own there, so line breaks are
// normalised on the bytes. Chunks without a CR are decoded straight from the input, and input
// without any in one call: joining chunk texts costs a second text's worth of fresh memory.
function decode1252(bytes) {
  const decoder = platformWindows1252();
  const c = newCounts();
  const parts = [];
  const n = bytes.length;
  if (decoder) {
    const out = scratchBytes();
    let cr = bytes.indexOf(13);
    if (cr < 0) return { text: decoder.decode(bytes), crlf: 0, lone: 0, lf: 0 };
    for (let p = 0; p < n;) {
      const end = Math.min(n, p + CHUNK);
      if (cr < 0 || cr >= end) {
        countLineFeeds(bytes, p, end, c, cr);
        parts.push(decoder.decode(bytes.subarray(p, end)));
        p = end;
        continue;
      }
      const o = copyLines(bytes, p, end, out, c);
      parts.push(decoder.decode(out.subarray(0, o)));
      p = c.next;
      if (cr < p) cr = bytes.indexOf(13, p);
    }
    return { text: parts.join(''), crlf: c.crlf, lone: c.lone, lf: c.lf };
  }
  // Through the table a chunk at a time into one scratch array, which stays in the cache.
  const scratch = new Uint16Array(Math.min(n, CHUNK));
  for (let i = 0; i < n;) {
    const end = Math.min(n, i + CHUNK);
    let o = 0;
    for (; i < end; i++) {
      const x = bytes[i];
      if (x === 13) {
        if (i + 1 < n && bytes[i + 1] === 10) { c.crlf++; i++; } else c.lone++;
        scratch[o++] = 10;
      } else {
        if (x === 10) c.lf++;
        scratch[o++] = W1252[x];
      }
    }
    // The table holds no surrogates and no U+FFFD.
    parts.push(chunkToString(scratch.subarray(0, o), littleEndian, true));
  }
  return { text: parts.join(''), crlf: c.crlf, lone: c.lone, lf: c.lf };
}

// UTF-16 bytes to text a chunk at a time, line breaks normalised into one scratch array that
// stays in the cache; a chunk without a CR is decoded straight from the bytes.
function decodeUtf16(bytes, little) {
  const pairs = bytes.length >> 1;
  const even = bytes.byteOffset % 2 === 0 ? bytes : bytes.slice(0, pairs * 2);
  const units = new Uint16Array(even.buffer, even.byteOffset, pairs);
  const native = little === littleEndian;
  const cr = native ? 0x0d : 0x0d00, lf = native ? 0x0a : 0x0a00;
  const scratch = new Uint16Array(Math.min(pairs, CHUNK));
  const parts = [];
  let crlf = 0, lone = 0, next = units.indexOf(cr);
  for (let p = 0; p < pairs;) {
    let end = Math.min(pairs, p + CHUNK);
    // A pair stays within one chunk.
    if (end < pairs && ((native ? units[end - 1] : swap16(units[end - 1])) & 0xfc00) === 0xd800) end--;
    if (next < 0 || next >= end) {
      parts.push(chunkToString(units.subarray(p, end), little));
      p = end;
      continue;
    }
    let o = 0, from = p;
    for (; next >= 0 && next < end; next = units.indexOf(cr, from)) {
      scratch.set(units.subarray(from, next), o);
      o += next - from;
      scratch[o++] = lf;
      if (units[next + 1] === lf) { crlf++; from = next + 2; } else { lone++; from = next + 1; }
    }
    if (from < end) { scratch.set(units.subarray(from, end), o); o += end - from; }
    parts.push(chunkToString(scratch.subarray(0, o), little));
    p = Math.max(end, from);
  }
  return { text: parts.join('') + (bytes.length & 1 ? '\uFFFD' : ''), crlf, lone };
}

const startsWith = (b, sig) => b.length >= sig.length && sig.every((v, i) => b[i] === v);
const BOM8 = [0xef, 0xbb, 0xbf];

// Line breaks are bytes of their own in UTF-8 (never part of a sequence, and a malformed
// sequence ends the same before either), so they are normalised before decoding. A chunk of
// Latin-1 letters goes through the single-byte decoder, which the engines make into a text of
// one byte a character (the UTF-8 decoders give two there); other chunks through the UTF-8
// decoder, straight from the input when they hold no CR. Input without a CR is one call, as in
// decode1252, where chunks would gain nothing: ASCII (most source files) through the single-byte
// decoder (faster on ASCII in some engines, and the same text), and anything when there is no
// single-byte decoder to make Latin-1 letters one byte a character.
function utf8(bytes, fatal) {
  const decoder = new TextDecoder('utf-8', { fatal, ignoreBOM: true });
  const latin = platformWindows1252();
  let cr = bytes.indexOf(13);
  if (cr < 0 && (!latin || allAscii(bytes))) return { text: (latin ?? decoder).decode(bytes), crlf: 0, lone: 0, lf: 0 };
  const out = scratchBytes();
  const c = newCounts();
  const parts = [];
  const n = bytes.length;
  const base = (4 - (bytes.byteOffset & 3)) & 3, count = Math.max(0, n - base) >> 2;
  const words = count ? new Int32Array(bytes.buffer, bytes.byteOffset + base, count) : null;
  for (let p = 0; p < n;) {
    const end = utf8Cut(bytes, p + CHUNK);
    const plain = cr < 0 || cr >= end;
    let o = !latin ? -1 : plain ? copyLatinPlain(bytes, words, base, p, end, out, c, cr) : copyLatinLines(bytes, p, end, out, c);
    if (o >= 0) parts.push(latin.decode(out.subarray(0, o)));
    else if (plain) {
      countLineFeeds(bytes, p, end, c, cr);
      parts.push(decoder.decode(bytes.subarray(p, end)));
      c.next = end;
    } else {
      o = copyLines(bytes, p, end, out, c);
      parts.push(decoder.decode(out.subarray(0, o)));
    }
    p = c.next;
    if (cr >= 0 && cr < p) cr = bytes.indexOf(13, p);
  }
  return { text: parts.join(''), crlf: c.crlf, lone: c.lone, lf: c.lf };
}

// The rest after a mark; a second mark directly behind the first goes too.
function afterMark8(bytes) {
  let b = bytes.subarray(3);
  if (startsWith(b, BOM8)) b = b.subarray(3);
  return b;
}

function guessUtf16(bytes) {
  const n = Math.min(bytes.length, 8192) & ~1;
  if (bytes.length < 4 || bytes.length % 2 !== 0) return null;
  let even = 0, odd = 0;
  for (let i = 0; i < n; i += 2) { if (bytes[i] === 0) even++; if (bytes[i + 1] === 0) odd++; }
  const p = n / 2;
  if (odd > 0.4 * p && even < 0.05 * p) return 'utf-16le';
  if (even > 0.4 * p && odd < 0.05 * p) return 'utf-16be';
  return null;
}

function hasZero(bytes) {
  const n = Math.min(bytes.length, 8192);
  for (let i = 0; i < n; i++) if (bytes[i] === 0) return true;
  return false;
}

const decoders = new Map();
function codePageDecoder(label) {
  let d = decoders.get(label);
  if (!d) { d = new TextDecoder(label); decoders.set(label, d); }
  return d;
}

// Each decoding says whether encoding its text again in the same format gives back the same
// bytes, apart from the line endings: true, false, or undefined when only trying tells.
function decodeRaw(bytes, encoding) {
  if (encoding === 'latin1') return { ...decode1252(bytes), encoding: 'latin1', bom: false, same: true };
  if (encoding === 'utf-16le' || encoding === 'utf-16be') {
    const little = encoding === 'utf-16le';
    const mark = little ? [0xff, 0xfe] : [0xfe, 0xff];
    const bom = startsWith(bytes, mark);
    return { ...decodeUtf16(bom ? bytes.subarray(2) : bytes, little), encoding, bom, same: bytes.length % 2 === 0 };
  }
  if (encoding === 'utf-8' || encoding === 'utf-8-bom') {
    const bom = startsWith(bytes, BOM8);
    const body = bom ? afterMark8(bytes) : bytes;
    const r = utf8(body, false);
    // A real U+FFFD and a replaced sequence look alike.
    const same = body.length === bytes.length - (bom ? 3 : 0) && (r.text.indexOf('\uFFFD') < 0 ? true : undefined);
    return { ...r, encoding: bom ? 'utf-8-bom' : 'utf-8', bom, same };
  }
  if (isCodePage(encoding)) {
    return { text: codePageDecoder(encoding.slice(3)).decode(bytes), encoding, bom: false, same: undefined };
  }
  // Detection: first match wins.
  if (startsWith(bytes, BOM8)) {
    const body = afterMark8(bytes);
    try { return { ...utf8(body, true), encoding: 'utf-8-bom', bom: true, same: body.length === bytes.length - 3 }; } catch {
      return { ...decode1252(bytes), encoding: 'latin1', bom: false, same: true };
    }
  }
  const even = bytes.length % 2 === 0;
  if (startsWith(bytes, [0xff, 0xfe])) return { ...decodeUtf16(bytes.subarray(2), true), encoding: 'utf-16le', bom: true, same: even };
  if (startsWith(bytes, [0xfe, 0xff])) return { ...decodeUtf16(bytes.subarray(2), false), encoding: 'utf-16be', bom: true, same: even };
  if (hasZero(bytes)) {
    const guess = guessUtf16(bytes);
    if (guess) return { ...decodeUtf16(bytes, guess === 'utf-16le'), encoding: guess, bom: false, same: true };
  }
  try { return { ...utf8(bytes, true), encoding: 'utf-8', bom: false, same: true }; } catch {
    return { ...decode1252(bytes), encoding: 'latin1', bom: false, same: true };
  }
}

function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return new Uint8Array(0);
}

// The decoding with its line-ending counts (crlf, lone, lf; absent for code pages).
function decodeCounted(data, encoding) {
  const r = decodeRaw(asBytes(data), encoding || null);
  // Most decoders normalise line breaks on the way and answer their counts; code pages do not.
  if (r.crlf === undefined) return { text: normalizeEol(r.text), encoding: r.encoding, bom: r.bom, eol: detectEol(r.text), same: r.same };
  // `lf`, where a decoder counts them, is the line feeds of the input not behind a CR.
  let lf = r.lf;
  if (lf === undefined) {
    lf = 0;
    if (r.crlf || r.lone) for (let i = r.text.indexOf('\n'); i >= 0; i = r.text.indexOf('\n', i + 1)) lf++;
    lf -= r.crlf + r.lone;
  }
  return { text: r.text, encoding: r.encoding, bom: r.bom, eol: dominantEol(r.crlf, r.lone, lf), same: r.same, crlf: r.crlf, lone: r.lone, lf };
}

/** Bytes to a `DecodedText`; without an encoding the encoding is detected. Never fails. */
export function decodeText(data, encoding) {
  const { text, encoding: enc, bom, eol } = decodeCounted(data, encoding);
  return { text, encoding: enc, bom, eol };
}

/** Whether two byte arrays hold the same bytes. */
export const sameBytes = (a, b) => {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
};

/**
 * `decodeText` and `exact`: whether `encodeText` of the result gives back these very bytes.
 * When it does not (mixed line endings, malformed sequences, a doubled mark), only the bytes
 * themselves can write the file back unchanged.
 */
export function decodeChecked(data, encoding) {
  const bytes = asBytes(data);
  const r = decodeCounted(bytes, encoding);
  const dec = { text: r.text, encoding: r.encoding, bom: r.bom, eol: r.eol };
  // One kind of line break at most, or the one written back would replace the others.
  const mixed = r.crlf !== undefined && (r.crlf > 0) + (r.lone > 0) + (r.lf > 0) > 1;
  if (mixed || r.same === false) dec.exact = false;
  else if (r.same === true && r.crlf !== undefined) dec.exact = true;
  else dec.exact = sameBytes(encodeText(dec.text, dec.encoding, dec.bom, dec.eol), bytes);
  // Inexact for its line breaks alone: a line ending chosen for the whole text may rewrite them.
  if (mixed && r.same !== false) dec.mixedEol = true;
  return dec;
}

/**
 * Whether bytes look like a program or data rather than text: a zero byte in the first 8192,
 * where they are not UTF-16 (by its mark or as detection guesses it).
 */
export function looksBinary(data) {
  const bytes = asBytes(data);
  if (startsWith(bytes, [0xff, 0xfe]) || startsWith(bytes, [0xfe, 0xff])) return false;
  return hasZero(bytes) && !guessUtf16(bytes);
}

/**
 * Decodes and checks some lines of words with accented letters while the page is idle: the
 * decoder's loops are then compiled for the first long file, which they read several times
 * slower the first time.
 */
export function warmDecoding() {
  const bytes = new TextEncoder().encode(Array.from({ length: 20_000 }, (_, i) => `word${i} ${i % 3 ? 'naïve' : 'café'}`).join('\n'));
  if (!looksBinary(bytes)) decodeChecked(bytes);
}

export function detectEol(text) {
  // indexOf scans run natively; a character loop is several times slower on large texts.
  let crlf = 0, cr = 0, lf = 0;
  for (let i = text.indexOf('\r'); i >= 0; i = text.indexOf('\r', i + 1)) { if (text.charCodeAt(i + 1) === 10) crlf++; else cr++; }
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lf++;
  return dominantEol(crlf, cr, lf - crlf);
}

function dominantEol(crlf, cr, lf) {
  if (crlf > lf && crlf > cr) return '\r\n';
  if (cr > lf) return '\r';
  return '\n';
}

export const normalizeEol = (text) => (text.indexOf('\r') < 0 ? text : text.replace(/\r\n/g, '\n').replace(/\r/g, '\n'));

export function applyEol(text, eol) {
  if (eol === '\r\n') return text.replace(/\n/g, '\r\n');
  if (eol === '\r') return text.replace(/\n/g, '\r');
  return text;
}

let w1252Reverse = null;
function reverse1252() {
  if (!w1252Reverse) {
    w1252Reverse = new Map();
    for (let i = 0; i < 256; i++) if (!w1252Reverse.has(W1252[i])) w1252Reverse.set(W1252[i], i);
  }
  return w1252Reverse;
}

const cpReverse = new Map();
function reverseCodePage(label) {
  let m = cpReverse.get(label);
  if (m) return m;
  const all = new Uint8Array(256);
  for (let i = 0; i < 256; i++) all[i] = i;
  const text = codePageDecoder(label).decode(all);
  if (text.length !== 256) throw new Error(`${label} is not a single-byte encoding`);
  m = new Map();
  for (let i = 0; i < 256; i++) {
    const c = text.charCodeAt(i);
    if (c !== 0xfffd && !m.has(c)) m.set(c, i);
  }
  cpReverse.set(label, m);
  return m;
}

function reverseFor(encoding) {
  if (encoding === 'latin1') return reverse1252();
  if (isCodePage(encoding)) return reverseCodePage(encoding.slice(3));
  return null;
}

// Reverse tables as arrays over all 16-bit code units, "?" where there is no byte; with a CR line
// ending the line feed's entry holds the carriage return's byte, so that ending is one byte a unit
// as well.
const byteTables = new Map();
function byteTable(encoding, reverse, eol) {
  const key = eol === '\r' ? encoding + '\r' : encoding;
  let t = byteTables.get(key);
  if (!t) {
    t = new Uint8Array(65536).fill(0x3f);
    for (const [c, b] of reverse) t[c] = b;
    if (eol === '\r') t[10] = t[13];
    byteTables.set(key, t);
  }
  return t;
}

// The units a CR LF line ending adds: one per line feed.
function extraUnits(text, eol) {
  let n = 0;
  if (eol === '\r\n') for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

// Four units a step, stored as one 32-bit word in the machine's (little-endian) order: the four
// reads come before the four table look-ups, which lets the optimiser share the look-ups' checks.
function packWords(text, words, table, count) {
  for (let w = 0; w < count; w++) {
    const i = w << 2;
    const c0 = text.charCodeAt(i), c1 = text.charCodeAt(i + 1), c2 = text.charCodeAt(i + 2), c3 = text.charCodeAt(i + 3);
    words[w] = table[c0] | table[c1] << 8 | table[c2] << 16 | table[c3] << 24;
  }
}

// One byte per code unit through the table, a line feed written as `eol`.
function encodeSingle(text, table, eol) {
  if (eol !== '\r\n') {
    // One byte a unit (a CR ending is in the table).
    const n = text.length, out = new Uint8Array(n);
    let from = 0;
    if (littleEndian && n >= 4) {
      from = n & ~3;
      packWords(text, new Int32Array(out.buffer, 0, n >> 2), table, n >> 2);
    }
    for (let i = from; i < n; i++) out[i] = table[text.charCodeAt(i)];
    return out;
  }
  const out = new Uint8Array(text.length + extraUnits(text, eol));
  const cr = table[13], lf = table[10];
  let o = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10) { out[o++] = cr; out[o++] = lf; } else out[o++] = table[c];
  }
  return out;
}

// Whole 16-bit units in the machine's order, swapped when that is not the file's.
function encodeUtf16(text, little, bom, eol) {
  const conv = eol === '\r\n' || eol === '\r', pair = eol === '\r\n';
  const swap = little !== littleEndian;
  const out = new Uint16Array((bom ? 1 : 0) + text.length + extraUnits(text, eol));
  const cr = swap ? 0x0d00 : 0x0d, lf = swap ? 0x0a00 : 0x0a;
  let o = 0;
  if (bom) out[o++] = swap ? 0xfffe : 0xfeff;
  if (!conv && !swap) {
    // The common case as the tightest loop.
    for (let i = 0; i < text.length; i++) out[o + i] = text.charCodeAt(i);
    return new Uint8Array(out.buffer);
  }
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10 && conv) { out[o++] = cr; if (pair) out[o++] = lf; } else out[o++] = swap ? swap16(c) : c;
  }
  return new Uint8Array(out.buffer);
}

function encodeUtf8(text, eol, mark) {
  const body = new TextEncoder().encode(text);
  const start = mark ? 3 : 0;
  if (eol === '\r') {
    for (let i = body.indexOf(10); i >= 0; i = body.indexOf(10, i + 1)) body[i] = 13;
  }
  const lfs = extraUnits(text, eol);
  if (!start && !lfs) return body;
  const out = new Uint8Array(start + body.length + lfs);
  if (start) out.set(BOM8, 0);
  if (!lfs) { out.set(body, start); return out; }
  // Block copies between the line feeds, a carriage return put before each.
  let o = start, from = 0;
  for (let i = body.indexOf(10); i >= 0; i = body.indexOf(10, from)) {
    out.set(body.subarray(from, i), o);
    o += i - from;
    out[o++] = 13;
    out[o++] = 10;
    from = i + 1;
  }
  out.set(body.subarray(from), o);
  return out;
}

/** Text to bytes in the encoding, with the line ending and an optional mark. */
export function encodeText(text, encoding, bom, eol) {
  if (encoding === 'utf-16le' || encoding === 'utf-16be') return encodeUtf16(text, encoding === 'utf-16le', bom, eol);
  const reverse = reverseFor(encoding);
  if (reverse) return encodeSingle(text, byteTable(encoding, reverse, eol), eol);
  return encodeUtf8(text, eol, encoding === 'utf-8-bom' || bom);
}

/** Characters of the text the encoding cannot store: their count and the first distinct few. */
export function unencodableChars(text, encoding, limit = 8) {
  const table = reverseFor(encoding);
  const chars = [];
  let count = 0;
  if (!table) return { count, chars };
  for (const ch of text) {
    let ok = true;
    for (let i = 0; i < ch.length; i++) if (!table.has(ch.charCodeAt(i))) ok = false;
    if (ok) continue;
    count++;
    if (chars.length < limit && !chars.includes(ch)) chars.push(ch);
  }
  return { count, chars };
}

export function encodingShortName(id, bom) {
  switch (id) {
    case 'utf-8-bom': return 'UTF-8 BOM';
    case 'utf-16le': return 'UTF-16 LE';
    case 'utf-16be': return 'UTF-16 BE';
    case 'latin1': return 'Windows-1252';
    case 'utf-8': return bom ? 'UTF-8 BOM' : 'UTF-8';
  }
  if (isCodePage(id)) {
    const entry = encodingTable.find((e) => e.encoding === id);
    return entry ? entry.name.replace(/\s*\([^)]*\)$/, '') : id.slice(3);
  }
  return String(id);
}

export const eolLabel = (eol) => (eol === '\r\n' ? 'CRLF' : eol === '\r' ? 'CR' : 'LF');

/** The table entry of an id, or the first entry (UTF-8) for an unknown one. */
export const encodingEntry = (id) => encodingTable.find((e) => e.encoding === id) ?? encodingTable[0];

// Where a piece of the input may end so that decoding the pieces one by one gives what decoding
// them together gives: never inside a character, and never between a CR and the LF it may pair with.
function pieceCut(bytes, encoding) {
  let n = bytes.length;
  if (encoding === 'utf-16le' || encoding === 'utf-16be') {
    n &= ~1;
    const unit = (i) => (encoding === 'utf-16le' ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1]);
    if (n >= 2 && (unit(n - 2) & 0xfc00) === 0xd800) n -= 2;
    if (n >= 2 && unit(n - 2) === 13) n -= 2;
    return n;
  }
  if (encoding === 'utf-8' || encoding === 'utf-8-bom') {
    // A sequence whose lead byte is among the last three may go on in the next piece.
    for (let c = n - 1; c >= 0 && c >= n - 4; c--) {
      const x = bytes[c];
      if ((x & 0xc0) === 0x80) continue;
      const len = x < 0x80 ? 1 : x >= 0xf0 ? 4 : x >= 0xe0 ? 3 : 2;
      if (c + len > n) n = c;
      break;
    }
  }
  if (n > 0 && bytes[n - 1] === 13) n--;
  return n;
}

const joinBytes = (a, b) => {
  if (!a.length) return b;
  const out = new Uint8Array(a.length + b.length);
  out.set(a, 0);
  out.set(b, a.length);
  return out;
};

/**
 * Decodes a file piece by piece as it is read, into the text `decodeChecked` gives for all of its
 * bytes, so that no piece waits for the whole and no text of the whole size is made. The pieces'
 * bytes are kept until `finish`, which gives them back only when the text would not encode back
 * to them. Without an encoding the first piece decides it; a file taken for UTF-8 whose later bytes
 * are not UTF-8 is Windows-1252 after all, and the push that finds it answers the whole text again.
 */
export class PieceDecoder {
  /** `encoding`: a forced id or none; `size`: the file's size as stated, whose parity the UTF-16 guess asks. */
  constructor(encoding, size) {
    this.asked = encoding || null;
    this.size = size;
    this.encoding = null;
    this.bom = false;
    this.strict = false;
    this.same = true;
    this.counts = { crlf: 0, lone: 0, lf: 0 };
    this.uncounted = [];
    this.pieces = [];
    this.carry = new Uint8Array(0);
    this.started = false;
  }
  // The encoding the first bytes give, as decodeRaw's detection reads them; UTF-8 is strict then.
  choose(bytes) {
    const e = this.asked;
    if (e === 'utf-8' || e === 'utf-8-bom') return { encoding: startsWith(bytes, BOM8) ? 'utf-8-bom' : 'utf-8', mark: startsWith(bytes, BOM8) };
    if (e === 'utf-16le') return { encoding: e, mark: startsWith(bytes, [0xff, 0xfe]) };
    if (e === 'utf-16be') return { encoding: e, mark: startsWith(bytes, [0xfe, 0xff]) };
    if (e) return { encoding: e, mark: false };
    if (startsWith(bytes, BOM8)) return { encoding: 'utf-8-bom', mark: true, strict: true };
    if (startsWith(bytes, [0xff, 0xfe])) return { encoding: 'utf-16le', mark: true };
    if (startsWith(bytes, [0xfe, 0xff])) return { encoding: 'utf-16be', mark: true };
    if (hasZero(bytes) && this.size % 2 === 0) {
      const guess = guessUtf16(bytes.length % 2 ? bytes.subarray(0, bytes.length - 1) : bytes);
      if (guess) return { encoding: guess, mark: false };
    }
    return { encoding: 'utf-8', mark: false, strict: true };
  }
  // One run of decodable bytes; a strict UTF-8 failure throws.
  decodePart(bytes) {
    const enc = this.encoding;
    if (enc === 'latin1') return decode1252(bytes);
    if (enc === 'utf-16le' || enc === 'utf-16be') return decodeUtf16(bytes, enc === 'utf-16le');
    if (enc === 'utf-8' || enc === 'utf-8-bom') {
      const r = utf8(bytes, this.strict);
      if (!this.strict && r.text.indexOf('\uFFFD') >= 0) this.same = this.same === false ? false : undefined;
      return r;
    }
    const text = codePageDecoder(enc.slice(3)).decode(bytes);
    this.same = this.same === false ? false : undefined;
    let crlf = 0, lone = 0;
    for (let i = text.indexOf('\r'); i >= 0; i = text.indexOf('\r', i + 1)) { if (text.charCodeAt(i + 1) === 10) crlf++; else lone++; }
    return { text: normalizeEol(text), crlf, lone };
  }
  /** The text of the next piece (`last` for the final one): `{ text, restart }`, restart meaning it replaces all text so far. */
  push(piece, last = false) {
    this.pieces.push(piece);
    let bytes = joinBytes(this.carry, piece);
    let restart = false;
    // The choice reads as many bytes as detection does.
    if (!this.started && !last && bytes.length < 8192) { this.carry = bytes; return { text: '', restart }; }
    if (!this.started) {
      this.started = true;
      const c = this.choose(bytes);
      Object.assign(this, { encoding: c.encoding, bom: c.mark, strict: !!c.strict });
      if (c.mark) {
        let body = bytes.subarray(c.encoding.startsWith('utf-8') ? 3 : 2);
        if (c.encoding.startsWith('utf-8') && startsWith(body, BOM8)) { body = body.subarray(3); this.same = false; }
        bytes = body;
      }
    }
    const cut = last ? bytes.length : pieceCut(bytes, this.encoding);
    this.carry = bytes.slice(cut);
    let r;
    try {
      r = this.decodePart(bytes.subarray(0, cut));
    } catch {
      // Not UTF-8 after all: every byte so far, the mark too, as Windows-1252.
      Object.assign(this, { encoding: 'latin1', bom: false, strict: false, same: true, counts: { crlf: 0, lone: 0, lf: 0 }, uncounted: [] });
      const all = this.pieces.reduce((a, p) => joinBytes(a, p), new Uint8Array(0));
      const at = last ? all.length : pieceCut(all, 'latin1');
      this.carry = all.slice(at);
      r = decode1252(all.subarray(0, at));
      restart = true;
    }
    this.count(r, cut);
    if (last && this.encoding.startsWith('utf-16') && (this.pieces.reduce((n, p) => n + p.length, 0) - (this.bom ? 2 : 0)) % 2) this.same = false;
    return { text: r.text, restart };
  }
  // Line feeds are counted only where a CR was seen, which is all the line endings ask.
  count(r, n) {
    const c = this.counts;
    c.crlf += r.crlf;
    c.lone += r.lone;
    if (r.crlf || r.lone) {
      let lf = r.lf;
      if (lf === undefined) { lf = 0; for (let i = r.text.indexOf('\n'); i >= 0; i = r.text.indexOf('\n', i + 1)) lf++; lf -= r.crlf + r.lone; }
      c.lf += lf;
    } else if (n) this.uncounted.push(r.text);
  }
  /**
   * The decoding's `encoding`, `bom`, `eol` and `exact` (undefined when only encoding the text
   * again can tell), and `bytes`, the pieces read, when the text does not give them back or `keep` asks.
   */
  finish(keep = false) {
    const c = this.counts;
    if (c.crlf || c.lone) for (const t of this.uncounted) for (let i = t.indexOf('\n'); i >= 0; i = t.indexOf('\n', i + 1)) c.lf++;
    const mixed = (c.crlf > 0) + (c.lone > 0) + (c.lf > 0) > 1;
    const exact = mixed || this.same === false ? false : this.same;
    const out = { encoding: this.encoding ?? (this.asked === 'utf-8-bom' ? 'utf-8' : this.asked ?? 'utf-8'), bom: this.bom, eol: dominantEol(c.crlf, c.lone, c.lf), exact, bytes: exact === true && !keep ? null : this.pieces };
    this.pieces = [];
    this.uncounted = [];
    return out;
  }
}
