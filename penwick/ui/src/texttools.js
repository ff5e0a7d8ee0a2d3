// The twenty small converters of the Text tools dialog. Each takes text and
// gives text (or a promise of it), throwing on input it cannot read; bytes
// are the text's UTF-8 encoding.

const utf8 = (s) => new TextEncoder().encode(s);
const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const two = (n) => String(n).padStart(2, '0');

function base64Encode(text) {
  const bytes = utf8(text);
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

function base64Decode(text) {
  let s = text.replace(/\s+/g, '').replace(/-/g, '+').replace(/_/g, '/');
  while (s.length % 4) s += '=';
  const bin = atob(s);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new TextDecoder('utf-8').decode(bytes);
}

const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

function htmlUnescape(text) {
  return text.replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z]+);/g, (whole, ref) => {
    if (ref[0] !== '#') return NAMED[ref.toLowerCase()] ?? whole;
    const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
    if (!(code >= 1 && code <= 0x10ffff) || (code >= 0xd800 && code <= 0xdfff)) return whole;
    return String.fromCodePoint(code);
  });
}

function jsonUnescape(text) {
  let out = '', slashes = 0;
  for (const ch of text) {
    if (ch === '"' && slashes % 2 === 0) out += '\\';
    out += ch;
    slashes = ch === '\\' ? slashes + 1 : 0;
  }
  return JSON.parse('"' + out + '"');
}

let crcTable = null;
/** CRC-32 as in zip of the text's UTF-8 bytes, 8 lower-case hex digits. */
export function crc32(text) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let crc = 0xffffffff;
  for (const b of utf8(text)) crc = crcTable[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
}

async function digest(name, text) {
  return hex(new Uint8Array(await crypto.subtle.digest(name, utf8(text))));
}

/** A new version-4 UUID from the cryptographic random source. */
export function uuid4() {
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = hex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** The local date and time "YYYY-MM-DD HH:MM", or for a file name "YYYY-MM-DD_HHMM". */
export function dateStamp(d = new Date(), forFile = false) {
  const day = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  return forFile ? `${day}_${two(d.getHours())}${two(d.getMinutes())}` : `${day} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

const rot13 = (text) => text.replace(/[A-Za-z]/g, (c) => {
  const base = c <= 'Z' ? 65 : 97;
  return String.fromCharCode(((c.charCodeAt(0) - base + 13) % 26) + base);
});

/** Numbers every line ("1. "), right-aligned to the widest number; a final line break gets none. */
export function numberLines(text) {
  if (text === '') return '';
  const parts = text.split(/(\r?\n)/);
  const count = parts.length % 2 === 1 && parts[parts.length - 1] === '' ? (parts.length - 1) / 2 : (parts.length + 1) / 2;
  const width = String(count).length;
  let out = '';
  for (let i = 0, n = 1; i < parts.length; i += 2) {
    const last = i === parts.length - 1;
    if (!(last && parts[i] === '' && i > 0)) out += String(n++).padStart(width, ' ') + '. ' + parts[i];
    if (!last) out += parts[i + 1];
  }
  return out;
}

export function unnumberLines(text) {
  return text.split('\n').map((l) => l.replace(/^[ \t]*\d{1,9}[.):\]]\s+/, '').replace(/^[ \t]*\d{1,9} {2,}/, '')).join('\n');
}

/** Words kept in their first occurrence (ignoring case), white space between kept words as one separator. */
export function dedupeWords(text) {
  let out = '', sep = null, seen = new Set(), afterKept = false;
  for (const [tok] of text.matchAll(/\s+|\S+/g)) {
    if (/^\s/.test(tok)) {
      if (afterKept && out !== '') sep = tok.includes('\r\n') ? '\r\n' : tok.includes('\n') ? '\n' : ' ';
      afterKept = false;
      continue;
    }
    const key = tok.toLowerCase();
    if (seen.has(key)) { afterKept = false; continue; }
    seen.add(key);
    if (sep !== null) out += sep;
    sep = null;
    out += tok;
    afterKept = true;
  }
  return out.replace(/\s+$/, '');
}

const T = (id, label, hint, run, noInput = false) => Object.freeze({ id, label, hint, run, noInput });

/** The tools in list order. */
export const TEXT_TOOLS = Object.freeze([
  T('b64e', 'Base64: encode', 'UTF-8 text → Base64', base64Encode),
  T('b64d', 'Base64: decode', 'Base64 → text (URL-safe and unpadded accepted)', base64Decode),
  T('urle', 'URL: encode', 'Percent-encode a value for a query string', (s) => encodeURIComponent(s).replace(/%20/g, '+')),
  T('urld', 'URL: decode', '%20 and + become spaces again', (s) => decodeURIComponent(s.replace(/\+/g, ' '))),
  T('htmle', 'HTML: escape', '& < > " \' become entities', (s) => s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c])),
  T('htmld', 'HTML: unescape', 'Entities become characters again', htmlUnescape),
  T('jsone', 'JSON: escape', 'A text as the inside of a JSON string', (s) => JSON.stringify(s).slice(1, -1)),
  T('jsond', 'JSON: unescape', 'Read a JSON string back', jsonUnescape),
  T('sha1', 'SHA-1 hash', 'Lowercase hex', (s) => digest('SHA-1', s)),
  T('sha256', 'SHA-256 hash', 'Lowercase hex', (s) => digest('SHA-256', s)),
  T('sha512', 'SHA-512 hash', 'Lowercase hex', (s) => digest('SHA-512', s)),
  T('crc32', 'CRC32 checksum', 'The 8-hex-digit checksum of a zip entry', crc32),
  T('uuid', 'UUID (version 4)', 'A new random identifier, no input needed', () => uuid4(), true),
  T('date', 'Insert the date and time', 'YYYY-MM-DD HH:MM', () => dateStamp(new Date(), false), true),
  T('datefile', 'Insert the date for a file name', 'YYYY-MM-DD_HHMM', () => dateStamp(new Date(), true), true),
  T('rot13', 'ROT13', 'Letters shifted by 13 (it undoes itself)', rot13),
  T('reverse', 'Reverse the text', 'Character by character', (s) => [...s].reverse().join('')),
  T('number', 'Number the lines', '1. first line, 2. second...', numberLines),
  T('unnumber', 'Remove line numbers', 'Take a leading "12. " or "12  " off each line', unnumberLines),
  T('dedupe', 'Remove repeated words', 'Words on one line or several, keeping the first', dedupeWords),
]);

export const toolById = (id) => TEXT_TOOLS.find((t) => t.id === id) ?? null;
