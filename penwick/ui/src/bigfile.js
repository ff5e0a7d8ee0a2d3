// Text of files too big to hold: the viewers' encodings, line starts found
// by reading around an offset, pages cut at line breaks, the background line
// index and the whole-file search in windows. A source is the file as a
// viewer sees it: `size`, `read(offset, length)` and `refreshSize()`.
import { CancelError } from './fs.js';

export const KiB = 1024;
export const MiB = 1024 * 1024;
const SCAN = 64 * KiB;
const LINE_CHUNK = 256 * KiB;
const NO_BREAK_LIMIT = MiB;
export const COUNT_CHUNK = 8 * MiB;
export const SEARCH_CHUNK = 8 * MiB;

const LABELS = { 'utf-8': 'UTF-8', 'utf-16le': 'UTF-16 LE', 'utf-16be': 'UTF-16 BE', 'windows-1252': 'Windows-1252' };

/** "UTF-8", "UTF-16 LE", "UTF-16 BE" or "Windows-1252", then " BOM" when the file starts with a byte-order mark. */
export const encodingLabel = (encoding, bom) => (LABELS[encoding] ?? encoding) + (bom ? ' BOM' : '');

const isUtf16 = (enc) => enc === 'utf-16le' || enc === 'utf-16be';
/** Bytes of one code unit. */
export const unitBytes = (enc) => (isUtf16(enc) ? 2 : 1);

/** The encoding and byte-order-mark length of a file from its first bytes. */
export function detectViewerEncoding(bytes) {
  const b = bytes;
  if (b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) return { encoding: 'utf-8', bom: 3 };
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xfe) return { encoding: 'utf-16le', bom: 2 };
  if (b.length >= 2 && b[0] === 0xfe && b[1] === 0xff) return { encoding: 'utf-16be', bom: 2 };
  const e = Math.min(b.length, 4096) & ~1;
  if (e >= 16) {
    let zEven = 0, zOdd = 0;
    for (let i = 0; i < e; i += 2) {
      if (b[i] === 0) zEven++;
      if (b[i + 1] === 0) zOdd++;
    }
    const s = e / 2;
    if (zOdd > 0.4 * s && zEven < 0.05 * s) return { encoding: 'utf-16le', bom: 0 };
    if (zEven > 0.4 * s && zOdd < 0.05 * s) return { encoding: 'utf-16be', bom: 0 };
  }
  try {
    // Streaming lets an incomplete sequence at the very end pass.
    new TextDecoder('utf-8', { fatal: true }).decode(b, { stream: true });
    return { encoding: 'utf-8', bom: 0 };
  } catch {
    return { encoding: 'windows-1252', bom: 0 };
  }
}

// Windows-1252 by its own table: some platform decoders read that label as Latin-1, which
// would show 0x80..0x9F as control characters.
const W1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];
const W1252 = Uint16Array.from({ length: 256 }, (_, i) => (i >= 0x80 && i < 0xa0 ? W1252_HIGH[i - 0x80] : i));
function decode1252(bytes) {
  const units = new Uint16Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) units[i] = W1252[bytes[i]];
  let out = '';
  for (let i = 0; i < units.length; i += 8192) out += String.fromCharCode.apply(null, units.subarray(i, i + 8192));
  return out;
}

const decoders = new Map();
/**
 * The text of bytes in an encoding; invalid sequences become U+FFFD. A leading
 * byte-order mark is dropped only when `dropBom` holds (the file's first page):
 * a U+FEFF that merely starts a later page is text.
 */
export function decodeViewerBytes(bytes, encoding, dropBom = true) {
  if (encoding === 'windows-1252') return decode1252(bytes);
  const key = encoding + (dropBom ? '' : '+');
  let dec = decoders.get(key);
  if (dec === undefined) {
    try { dec = new TextDecoder(encoding, { ignoreBOM: !dropBom }); } catch { dec = null; }
    decoders.set(key, dec);
  }
  if (dec) return dec.decode(bytes);
  let out = '';
  for (let i = 0; i < bytes.length; i += 8192) out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return out;
}

/** The byte length of a text in an encoding (a lone surrogate counts as the 3 bytes of its replacement). */
export function encodedByteLength(text, encoding) {
  if (encoding === 'windows-1252') return text.length;
  if (isUtf16(encoding)) return text.length * 2;
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) { n += 4; i++; }
    else n += 3;
  }
  return n;
}

/** Calls `visit` with the file offset just after each line break in bytes that start at file offset `base`, in order; false stops. */
function breakEnds(bytes, enc, base, visit) {
  if (enc === 'utf-16le' || enc === 'utf-16be') {
    const le = enc === 'utf-16le';
    for (let i = bytes.indexOf(0x0a); i >= 0; i = bytes.indexOf(0x0a, i + 1)) {
      const p = le ? i : i - 1;
      if (p < 0 || ((base + p) & 1) !== 0) continue;
      if (le ? bytes[i + 1] === 0 && i + 1 < bytes.length : bytes[p] === 0) {
        if (visit(base + p + 2) === false) return;
      }
    }
    return;
  }
  for (let i = bytes.indexOf(0x0a); i >= 0; i = bytes.indexOf(0x0a, i + 1)) if (visit(base + i + 1) === false) return;
}

/** Where the last line break in bytes ends (a local index), or -1. */
function lastBreakEnd(bytes, enc, base) {
  if (!isUtf16(enc)) { const i = bytes.lastIndexOf(0x0a); return i < 0 ? -1 : i + 1; }
  const le = enc === 'utf-16le';
  for (let i = bytes.lastIndexOf(0x0a); i >= 0; i = i > 0 ? bytes.lastIndexOf(0x0a, i - 1) : -1) {
    const p = le ? i : i - 1;
    if (p < 0 || ((base + p) & 1) !== 0) continue;
    if (le ? i + 1 < bytes.length && bytes[i + 1] === 0 : bytes[p] === 0) return p + 2;
  }
  return -1;
}

/** The offset moved forward to the start of a character. */
export async function snapToCharStart(src, enc, t) {
  if (t <= 0) return 0;
  if (t >= src.size) return src.size;
  if (isUtf16(enc)) return Math.min(src.size, t + (t & 1));
  if (enc !== 'utf-8') return t;
  const b = await src.read(t, 4);
  let k = 0;
  while (k < b.length && (b[k] & 0xc0) === 0x80) k++;
  return Math.min(src.size, t + k);
}

/** The first line start at or after t (0 for t at or below 0). */
export async function nextLineStart(src, enc, t) {
  if (t <= 0) return 0;
  const unit = unitBytes(enc);
  let at = Math.max(0, unit === 2 ? (t & ~1) - 2 : t - 1);
  let scanned = 0;
  while (scanned < NO_BREAK_LIMIT) {
    const b = await src.read(at, SCAN);
    let found = -1;
    breakEnds(b, enc, at, (end) => { if (end >= t) { found = end; return false; } return true; });
    if (found >= 0) return found;
    if (b.length < SCAN) return src.size;
    at += b.length;
    scanned += b.length;
  }
  return snapToCharStart(src, enc, t);
}

/** The last line start at or before t. */
export async function lineStartAtOrBefore(src, enc, t0) {
  let t = Math.max(0, Math.min(t0, src.size));
  if (isUtf16(enc)) t &= ~1;
  let end = t, scanned = 0;
  while (end > 0 && scanned < NO_BREAK_LIMIT) {
    const start = Math.max(0, end - SCAN);
    const b = await src.read(start, end - start);
    const k = lastBreakEnd(b, enc, start);
    if (k >= 0) return start + k;
    scanned += end - start;
    end = start;
  }
  if (end <= 0) return 0;
  return t <= NO_BREAK_LIMIT ? 0 : snapToCharStart(src, enc, t);
}

/** How many bytes of a page to keep when it holds no line break: whole characters only. */
function wholeCharLength(bytes, enc) {
  const n = bytes.length;
  if (isUtf16(enc)) return n & ~1;
  if (enc !== 'utf-8') return n;
  for (let i = n - 1; i >= Math.max(0, n - 4); i--) {
    const c = bytes[i];
    if ((c & 0xc0) === 0x80) continue;
    const need = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return n - i < need ? i : n;
  }
  return n;
}

/** A page of text starting at `start`: cut after its last line break unless it reaches the end of the file. */
export async function readTextPage(src, enc, start, length) {
  const got = await src.read(start, length);
  let keep = got.length;
  if (start + got.length < src.size) {
    const k = lastBreakEnd(got, enc, start);
    keep = k > 0 ? k : wholeCharLength(got, enc);
    if (keep === 0) keep = got.length;
  }
  const bytes = keep === got.length ? got : got.subarray(0, keep);
  return { start, end: start + bytes.length, bytes, text: decodeViewerBytes(bytes, enc, start === 0) };
}

/** Where the page starts that ends at t. */
export async function previousPageStart(src, enc, t, length) {
  if (t <= 0) return 0;
  const s = Math.max(0, t - length);
  if (s === 0) return 0;
  const n = await nextLineStart(src, enc, s);
  return n < t ? n : snapToCharStart(src, enc, s);
}

/** FNV-1a (32 bits) of bytes in lowercase hexadecimal. */
export function headSignature(bytes) {
  let h = 2166136261;
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 16777619) >>> 0;
  return h.toString(16);
}

const REGEX_SPECIALS = /[.*+?^${}()|[\]\\]/g;
/** The query as a global, multi-line expression. */
export function searchRegExp(query) {
  const body = query.regex ? query.text : query.text.replace(REGEX_SPECIALS, '\\$&');
  return new RegExp(body, 'gm' + (query.matchCase ? '' : 'i'));
}

/** Byte ranges of the matches in a window's text, whose first character lies at file offset `base`; `take` answers false to stop. */
function eachMatch(text, re, base, enc, take) {
  re.lastIndex = 0;
  let pos = base, at = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m[0].length === 0) { re.lastIndex = m.index + 1; continue; }
    pos += encodedByteLength(text.slice(at, m.index), enc);
    at = m.index;
    const start = pos, end = pos + encodedByteLength(m[0], enc);
    if (take({ start, end }) === false) return;
  }
}

/** The first match starting at or after `from`, or null. */
export async function findForward(src, enc, bom, from, query, options = {}) {
  const re = searchRegExp(query);
  const chunk = options.chunk ?? SEARCH_CHUNK;
  let start = await lineStartAtOrBefore(src, enc, from);
  for (;;) {
    if (options.cancelled?.()) throw new CancelError();
    const page = await readTextPage(src, enc, start, chunk);
    let hit = null;
    eachMatch(page.text, re, page.start === 0 ? bom : page.start, enc, (m) => {
      if (m.start >= from) { hit = m; return false; }
      return true;
    });
    options.onProgress?.(src.size ? page.end / src.size : 1);
    if (hit) return hit;
    if (page.end >= src.size || page.end <= start) return null;
    start = page.end;
  }
}

/** The last match starting before `from`, or null. */
export async function findBackward(src, enc, bom, from, query, options = {}) {
  const re = searchRegExp(query);
  const chunk = options.chunk ?? SEARCH_CHUNK;
  let end = Math.min(src.size, await nextLineStart(src, enc, from + unitBytes(enc)));
  let start = await previousPageStart(src, enc, Math.min(from, end), chunk);
  for (;;) {
    if (options.cancelled?.()) throw new CancelError();
    const bytes = await src.read(start, end - start);
    const text = decodeViewerBytes(bytes, enc, start === 0);
    let hit = null;
    eachMatch(text, re, start === 0 ? bom : start, enc, (m) => {
      if (m.start >= from) return false;
      hit = m;
      return true;
    });
    options.onProgress?.(from ? 1 - start / from : 1);
    if (hit) return hit;
    if (start <= 0) return null;
    end = start;
    start = await previousPageStart(src, enc, end, chunk);
  }
}

/** Line breaks counted from the start of the file, with the start of every 1000th line kept. */
export class LineIndex {
  constructor() { this.every = 1000; this.reset(); }
  reset() { this.marks = [0]; this.scanned = 0; this.breaks = 0; }
  get lines() { return this.breaks + 1; }
  done(src) { return this.scanned >= src.size; }

  /** Counts on from `scanned` to the end of the file, or until `until` holds; fails with the cancel error when `cancelled` holds. */
  async extend(src, enc, options = {}) {
    const chunk = Math.max(2, (options.chunk ?? COUNT_CHUNK) & ~1);
    const every = this.every;
    while (this.scanned < src.size) {
      if (options.cancelled?.()) throw new CancelError();
      const got = await src.read(this.scanned, chunk);
      if (!got.length) return;
      if (options.cancelled?.()) throw new CancelError();
      let n = got.length;
      // An odd last byte of UTF-16 waits for the next chunk (unless the file ends there).
      if (isUtf16(enc) && (n & 1) && this.scanned + n < src.size) n -= 1;
      const bytes = n === got.length ? got : got.subarray(0, n);
      breakEnds(bytes, enc, this.scanned, (end) => {
        this.breaks++;
        if (this.breaks % every === 0) this.marks.push(end);
      });
      this.scanned += n;
      options.onProgress?.(this.scanned);
      if (options.until?.()) return;
    }
  }

  /** Where 0-based line n starts (n clamped to the lines counted). */
  async lineStart(src, enc, n0) {
    const n = Math.max(0, Math.min(this.breaks, Math.trunc(n0) || 0));
    const k = Math.min(Math.floor(n / this.every), this.marks.length - 1);
    let at = this.marks[k], left = n - k * this.every;
    while (left > 0) {
      const b = await src.read(at, LINE_CHUNK);
      if (!b.length) return at;
      let found = -1;
      breakEnds(b, enc, at, (end) => { if (--left === 0) { found = end; return false; } return true; });
      if (found >= 0) return found;
      at += isUtf16(enc) ? b.length & ~1 : b.length;
      if (b.length < 2) return at;
    }
    return at;
  }

  /** The 0-based number of the line that holds byte t. */
  async lineOf(src, enc, t) {
    let lo = 0, hi = this.marks.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.marks[mid] <= t) lo = mid; else hi = mid - 1;
    }
    let at = this.marks[lo], count = 0;
    while (at < t) {
      const len = Math.min(LINE_CHUNK, t - at);
      const b = await src.read(at, len);
      if (!b.length) break;
      breakEnds(b, enc, at, (end) => { if (end <= t) count++; });
      at += isUtf16(enc) ? (b.length & ~1) || b.length : b.length;
    }
    return lo * this.every + count;
  }
}
