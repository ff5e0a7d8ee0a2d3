// The decoding and encoding cases of the page benchmark, shared by its run under node and its run
// in the web view's engine (WebKitGTK, the engine of the desktop program): ours against the
// platform's own coders on the same input, both answers checked to agree first, then the two in
// turns over several rounds, the order swapped every round, with a collection before each timed
// run where the engine offers one (node with --expose-gc); elsewhere a pause lets the collector
// run untimed.
import { decodeText, encodeText } from '../src/encoding.js';

const MiB = 1024 * 1024;
const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[s.length >> 1] }; };
const ms = (x) => x.toFixed(2).padStart(9);
const rate = (bytes, t) => (bytes ? ` ${(bytes / MiB / (t / 1000)).toFixed(0).padStart(5)} MiB/s` : '');
const mib = (b) => `${b.length / MiB | 0} MiB`;
const pause = (t) => new Promise((done) => setTimeout(done, t));

async function untimedCollect() {
  if (typeof globalThis.gc === 'function') globalThis.gc();
  else await pause(300);
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Ours against a peer doing the same work on the same input; a text answer is read in the middle
// so that a lazily joined text is made whole inside the timing on both sides.
async function versus(log, rounds, label, bytes, ours, peer, agree) {
  if (!agree(ours(), peer())) throw new Error(`${label}: ours and the peer answer differently`);
  const to = [], tp = [];
  const timed = (fn) => {
    const t = performance.now();
    const out = fn();
    if (typeof out === 'string') out.charCodeAt(out.length >> 1);
    return performance.now() - t;
  };
  for (let r = 0; r < rounds; r++) {
    const sides = r % 2 === 0 ? [[ours, to], [peer, tp]] : [[peer, tp], [ours, to]];
    for (const [fn, times] of sides) {
      await untimedCollect();
      times.push(timed(fn));
    }
  }
  const o = stats(to), p = stats(tp);
  await log(`${label.padEnd(40)} ours min ${ms(o.min)} ms${rate(bytes, o.min)} median ${ms(o.median)} | peer min ${ms(p.min)} ms${rate(bytes, p.min)} median ${ms(p.median)}`
    + ` | ratio min ${(o.min / p.min).toFixed(2)} median ${(o.median / p.median).toFixed(2)}`);
}

const lf = (t) => t.replace(/\r\n?/g, '\n');

// The plain form of single-byte encoding, one table look-up a unit: the peer where the platform
// has no single-byte encoder of its own. Its table is built from the platform's decoder.
function windows1252Table() {
  const decoded = new TextDecoder('windows-1252').decode(new Uint8Array(256).map((_, i) => i));
  const table = new Uint8Array(65536).fill(0x3f);
  for (let i = 255; i >= 0; i--) table[decoded.charCodeAt(i)] = i;
  return table;
}
function tableLoop(text, table) {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = table[text.charCodeAt(i)];
  return out;
}

// The same words with LF line ends only, as most files are: nothing to normalise, so the
// platform's decoder alone is the peer. Their inputs go when these cases are done.
async function decodeLf(log, rounds, size, unit) {
  const encoder = new TextEncoder(), utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
  const words = lf(unit), ascii = words.replace(/[^\x00-\x7f]/g, 'e');
  for (const [what, piece] of [['utf-8', words], ['utf-8 ASCII', ascii]]) {
    const bytes = encoder.encode(piece.repeat(Math.ceil(size / encoder.encode(piece).length)));
    await versus(log, rounds, `decode ${what}, LF, ${mib(bytes)}`, bytes.length, () => decodeText(bytes, 'utf-8').text,
      () => utf8.decode(bytes), (a, b) => a === b);
  }
  const text = words.repeat(Math.ceil(size / words.length)).slice(0, size);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  const w1252 = new TextDecoder('windows-1252');
  await versus(log, rounds, `decode windows-1252, LF, ${mib(bytes)}`, bytes.length, () => decodeText(bytes, 'latin1').text,
    () => w1252.decode(bytes), (a, b) => a === b);
}

/**
 * Runs the cases on `size` bytes. `log` takes a line; `buffer`, where given, is node's Buffer, the
 * peer of the encoders (elsewhere TextEncoder is the UTF-8 peer and the UTF-16 encoder has none).
 * The windows-1252 encoder is set against the plain table loop in every engine as well.
 */
export async function runCoding({ size, rounds, log, buffer = null }) {
  // Text of mixed words and line breaks, so the line-ending pass has work to do.
  const words = ['alpha', 'beta', 'gamma', 'café', 'naïve', 'Straße', 'delta', 'epsilon'];
  let unit = '';
  for (let i = 0; unit.length < 64 * 1024; i++) unit += words[i % words.length] + (i % 9 === 8 ? '\r\n' : ' ');
  const ascii = unit.replace(/[^\x00-\x7f]/g, 'e');
  const utf8Encoder = new TextEncoder();

  // Decoding: the platform's decoder with the same line-ending pass is the peer.
  const text8 = unit.repeat(Math.ceil(size / utf8Encoder.encode(unit).length));
  const bytes8 = utf8Encoder.encode(text8);
  const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
  await versus(log, rounds, `decode utf-8, CRLF, ${mib(bytes8)}`, bytes8.length, () => decodeText(bytes8, 'utf-8').text,
    () => lf(utf8.decode(bytes8)), (a, b) => a === b);
  await versus(log, rounds, `decode detect utf-8 ${mib(bytes8)}`, bytes8.length, () => decodeText(bytes8).text,
    () => lf(new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes8)), (a, b) => a === b);

  const textL = unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
  const bytesL = new Uint8Array(textL.length);
  for (let i = 0; i < textL.length; i++) bytesL[i] = textL.charCodeAt(i);
  const w1252 = new TextDecoder('windows-1252');
  await versus(log, rounds, `decode windows-1252 ${mib(bytesL)}`, bytesL.length, () => decodeText(bytesL, 'latin1').text,
    () => lf(w1252.decode(bytesL)), (a, b) => a === b);

  await decodeLf(log, rounds, size, unit);

  const text16 = ascii.repeat(Math.ceil(size / 2 / ascii.length)).slice(0, size / 2);
  const bytes16 = new Uint8Array(2 + text16.length * 2);
  bytes16.set([0xff, 0xfe]);
  for (let i = 0; i < text16.length; i++) bytes16[2 + 2 * i] = text16.charCodeAt(i);
  // Node's TextDecoder refuses UTF-16 inputs this large, so there Buffer is the peer.
  const utf16 = new TextDecoder('utf-16le', { ignoreBOM: true });
  const fromUtf16 = buffer ? (b) => buffer.from(b.buffer, b.byteOffset, b.length).toString('utf16le') : (b) => utf16.decode(b);
  await versus(log, rounds, `decode utf-16le ${mib(bytes16)}`, bytes16.length, () => decodeText(bytes16).text,
    () => lf(fromUtf16(bytes16.subarray(2))), (a, b) => a === b);

  // Encoding: the platform's encoders on text whose line ends are already as wanted (the
  // windows-1252 text holds no character where that encoding and latin1 part).
  const plain8 = lf(text8), plainL = lf(textL), plain16 = lf(text16);
  const toUtf8 = buffer ? (t) => buffer.from(t, 'utf8') : (t) => utf8Encoder.encode(t);
  await versus(log, rounds, `encode utf-8 ${mib(bytes8)}`, bytes8.length, () => encodeText(plain8, 'utf-8', false, '\n'),
    () => toUtf8(plain8), sameBytes);
  await versus(log, rounds, `encode utf-8 CRLF ${mib(bytes8)}`, bytes8.length, () => encodeText(plain8, 'utf-8', false, '\r\n'),
    () => toUtf8(plain8.replace(/\n/g, '\r\n')), sameBytes);
  const table = windows1252Table();
  await versus(log, rounds, `encode windows-1252, table loop ${mib(bytesL)}`, bytesL.length, () => encodeText(plainL, 'latin1', false, '\n'),
    () => tableLoop(plainL, table), sameBytes);
  if (!buffer) return;
  await versus(log, rounds, `encode windows-1252 ${mib(bytesL)}`, bytesL.length, () => encodeText(plainL, 'latin1', false, '\n'),
    () => buffer.from(plainL, 'latin1'), sameBytes);
  await versus(log, rounds, `encode utf-16le ${mib(bytes16)}`, bytes16.length, () => encodeText(plain16, 'utf-16le', false, '\n'),
    () => buffer.from(plain16, 'utf16le'), sameBytes);
}
