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

// Code units to text in chunks: the platform's UTF-16 decoder for chunks without
// surrogates (fast, lossless there), else string building in slices of SLICE
// units, which keeps unpaired surrogates as they are.
const CHUNK = 1 << 20;
let utf16Decoder;
try { utf16Decoder = new TextDecoder('utf-16le'); } catch { utf16Decoder = null; }
const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

function unitsToString(units) {
  const parts = [];
  for (let p = 0; p < units.length; p += CHUNK) {
    const chunk = units.subarray(p, Math.min(units.length, p + CHUNK));
    let surrogate = false;
    for (let i = 0; i < chunk.length; i++) if ((chunk[i] & 0xf800) === 0xd800) { surrogate = true; break; }
    if (!surrogate && utf16Decoder && littleEndian) { parts.push(utf16Decoder.decode(chunk)); continue; }
    for (let i = 0; i < chunk.length; i += SLICE) parts.push(String.fromCharCode.apply(null, chunk.subarray(i, Math.min(chunk.length, i + SLICE))));
  }
  return parts.join('');
}

function decodeTable(bytes, table) {
  const units = new Uint16Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) units[i] = table[bytes[i]];
  return unitsToString(units);
}

function decodeUtf16(bytes, little) {
  const pairs = bytes.length >> 1;
  const units = new Uint16Array(pairs);
  for (let i = 0, p = 0; i < pairs; i++, p += 2) units[i] = little ? bytes[p] | (bytes[p + 1] << 8) : (bytes[p] << 8) | bytes[p + 1];
  return unitsToString(units) + (bytes.length & 1 ? '\uFFFD' : '');
}

const startsWith = (b, sig) => b.length >= sig.length && sig.every((v, i) => b[i] === v);
const BOM8 = [0xef, 0xbb, 0xbf];

function utf8(bytes, fatal) {
  return new TextDecoder('utf-8', { fatal, ignoreBOM: true }).decode(bytes);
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

function decodeRaw(bytes, encoding) {
  if (encoding === 'latin1') return { text: decodeTable(bytes, W1252), encoding: 'latin1', bom: false };
  if (encoding === 'utf-16le' || encoding === 'utf-16be') {
    const little = encoding === 'utf-16le';
    const mark = little ? [0xff, 0xfe] : [0xfe, 0xff];
    const bom = startsWith(bytes, mark);
    return { text: decodeUtf16(bom ? bytes.subarray(2) : bytes, little), encoding, bom };
  }
  if (encoding === 'utf-8' || encoding === 'utf-8-bom') {
    const bom = startsWith(bytes, BOM8);
    return { text: utf8(bom ? afterMark8(bytes) : bytes, false), encoding: bom ? 'utf-8-bom' : 'utf-8', bom };
  }
  if (isCodePage(encoding)) {
    return { text: codePageDecoder(encoding.slice(3)).decode(bytes), encoding, bom: false };
  }
  // Detection: first match wins.
  if (startsWith(bytes, BOM8)) {
    try { return { text: utf8(afterMark8(bytes), true), encoding: 'utf-8-bom', bom: true }; } catch {
      return { text: decodeTable(bytes, W1252), encoding: 'latin1', bom: false };
    }
  }
  if (startsWith(bytes, [0xff, 0xfe])) return { text: decodeUtf16(bytes.subarray(2), true), encoding: 'utf-16le', bom: true };
  if (startsWith(bytes, [0xfe, 0xff])) return { text: decodeUtf16(bytes.subarray(2), false), encoding: 'utf-16be', bom: true };
  if (hasZero(bytes)) {
    const guess = guessUtf16(bytes);
    if (guess) return { text: decodeUtf16(bytes, guess === 'utf-16le'), encoding: guess, bom: false };
  }
  try { return { text: utf8(bytes, true), encoding: 'utf-8', bom: false }; } catch {
    return { text: decodeTable(bytes, W1252), encoding: 'latin1', bom: false };
  }
}

function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return new Uint8Array(0);
}

/** Bytes to a `DecodedText`; without an encoding the encoding is detected. Never fails. */
export function decodeText(data, encoding) {
  const r = decodeRaw(asBytes(data), encoding || null);
  const eol = detectEol(r.text);
  return { text: normalizeEol(r.text), encoding: r.encoding, bom: r.bom, eol };
}

export function detectEol(text) {
  // indexOf scans run natively; a character loop is several times slower on large texts.
  let crlf = 0, cr = 0, lf = 0;
  for (let i = text.indexOf('\r'); i >= 0; i = text.indexOf('\r', i + 1)) { if (text.charCodeAt(i + 1) === 10) crlf++; else cr++; }
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lf++;
  lf -= crlf;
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

function encodeSingle(text, table) {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const b = table.get(text.charCodeAt(i));
    out[i] = b === undefined ? 0x3f : b;
  }
  return out;
}

/** Text to bytes in the encoding, with the line ending and an optional mark. */
export function encodeText(text, encoding, bom, eol) {
  const t = applyEol(text, eol);
  if (encoding === 'utf-16le' || encoding === 'utf-16be') {
    const little = encoding === 'utf-16le';
    const start = bom ? 2 : 0;
    const out = new Uint8Array(start + t.length * 2);
    if (bom) { out[0] = little ? 0xff : 0xfe; out[1] = little ? 0xfe : 0xff; }
    for (let i = 0; i < t.length; i++) {
      const c = t.charCodeAt(i), p = start + i * 2;
      if (little) { out[p] = c & 0xff; out[p + 1] = c >> 8; } else { out[p] = c >> 8; out[p + 1] = c & 0xff; }
    }
    return out;
  }
  const table = reverseFor(encoding);
  if (table) return encodeSingle(t, table);
  const body = new TextEncoder().encode(t);
  if (encoding !== 'utf-8-bom' && !bom) return body;
  const out = new Uint8Array(body.length + 3);
  out.set(BOM8, 0);
  out.set(body, 3);
  return out;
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
