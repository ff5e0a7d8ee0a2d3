// Throughput of the page's hot paths: decoding and encoding 256 MiB in four
// encodings beside the platform's own coders, ranking names, and a session
// save of 100 documents.
import { decodeText, encodeText } from '../src/encoding.js';
import { fuzzyRank } from '../src/fuzzy.js';
import { buildSession, mergeSessions, staleKeys, readSessionRecord, newRunId } from '../src/session.js';
import { MemoryTextStore } from '../src/stores.js';

const MiB = 1024 * 1024;
const SIZE = Number(process.env.PAGE_BENCH_MIB ?? 256) * MiB;
const ROUNDS = Number(process.env.PAGE_BENCH_ROUNDS ?? 5);

const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[s.length >> 1] }; };
const now = () => Number(process.hrtime.bigint()) / 1e6;
const ms = (x) => x.toFixed(2).padStart(9);
const rate = (bytes, t) => (bytes ? ` ${(bytes / MiB / (t / 1000)).toFixed(0).padStart(5)} MiB/s` : '');

const timed = (fn) => { const t = now(); fn(); return now() - t; };

// Ours against a peer doing the same work on the same input: both answers must agree before
// anything is printed, then the two run in turns, each first in every other round (so neither is
// always the one that meets the other's garbage), and the ratio ours / peer is given.
function versus(label, bytes, ours, peer, agree) {
  const a = ours(), b = peer();
  if (!agree(a, b)) throw new Error(`${label}: ours and the peer answer differently`);
  const to = [], tp = [];
  for (let r = 0; r < ROUNDS; r++) {
    if (r % 2 === 0) { to.push(timed(ours)); tp.push(timed(peer)); }
    else { tp.push(timed(peer)); to.push(timed(ours)); }
  }
  const o = stats(to), p = stats(tp);
  console.log(`${label.padEnd(40)} ours min ${ms(o.min)} ms${rate(bytes, o.min)} median ${ms(o.median)} | peer min ${ms(p.min)} ms${rate(bytes, p.min)} median ${ms(p.median)}`
    + ` | ratio min ${(o.min / p.min).toFixed(2)} median ${(o.median / p.median).toFixed(2)}`);
}

// Ours alone, repeated.
function alone(label, bytes, fn, rounds = ROUNDS) {
  fn();
  const t = [];
  for (let r = 0; r < rounds; r++) t.push(timed(fn));
  const o = stats(t);
  console.log(`${label.padEnd(40)} ours min ${ms(o.min)} ms${rate(bytes, o.min)} median ${ms(o.median)}`);
}

const sameBytes = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a.buffer, a.byteOffset, a.length), Buffer.from(b.buffer, b.byteOffset, b.length)) === 0;
// The page hands the coders plain byte arrays, as the bench does.
const u8 = (b) => new Uint8Array(b.buffer, b.byteOffset, b.length);
const lf = (t) => t.replace(/\r\n?/g, '\n');

// Text of mixed words and line breaks, so the line-ending pass has work to do.
const words = ['alpha', 'beta', 'gamma', 'café', 'naïve', 'Straße', 'delta', 'epsilon'];
let unit = '';
for (let i = 0; unit.length < 64 * 1024; i++) unit += words[i % words.length] + (i % 9 === 8 ? '\r\n' : ' ');
const ascii = unit.replace(/[^\x00-\x7f]/g, 'e');

// Decoding: the platform's decoder with the same line-ending pass is the peer.
const text8 = unit.repeat(Math.ceil(SIZE / Buffer.byteLength(unit)));
const bytes8 = u8(Buffer.from(text8, 'utf8'));
const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
versus(`decode utf-8, CRLF, ${bytes8.length / MiB | 0} MiB`, bytes8.length, () => decodeText(bytes8, 'utf-8').text,
  () => lf(utf8.decode(bytes8)), (a, b) => a === b);
versus(`decode detect utf-8 ${bytes8.length / MiB | 0} MiB`, bytes8.length, () => decodeText(bytes8).text,
  () => lf(new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes8)), (a, b) => a === b);

const textL = unit.repeat(Math.ceil(SIZE / unit.length)).slice(0, SIZE);
const bytesL = u8(Buffer.from(textL, 'latin1'));
const w1252 = new TextDecoder('windows-1252');
versus(`decode windows-1252 ${bytesL.length / MiB | 0} MiB`, bytesL.length, () => decodeText(bytesL, 'latin1').text,
  () => lf(w1252.decode(bytesL)), (a, b) => a === b);

const text16 = ascii.repeat(Math.ceil(SIZE / 2 / ascii.length)).slice(0, SIZE / 2);
const bytes16 = u8(Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text16, 'utf16le')]));
versus(`decode utf-16le ${bytes16.length / MiB | 0} MiB`, bytes16.length, () => decodeText(bytes16).text,
  () => lf(Buffer.from(bytes16.buffer, bytes16.byteOffset + 2, bytes16.length - 2).toString('utf16le')), (a, b) => a === b);

// Encoding: the platform's encoders on text whose line ends are already as wanted (the
// windows-1252 text holds no character where that encoding and latin1 part).
const plain8 = lf(text8), plainL = lf(textL), plain16 = lf(text16);
versus(`encode utf-8 ${bytes8.length / MiB | 0} MiB`, bytes8.length, () => encodeText(plain8, 'utf-8', false, '\n'),
  () => Buffer.from(plain8, 'utf8'), sameBytes);
versus(`encode utf-8 CRLF ${bytes8.length / MiB | 0} MiB`, bytes8.length, () => encodeText(plain8, 'utf-8', false, '\r\n'),
  () => Buffer.from(plain8.replace(/\n/g, '\r\n'), 'utf8'), sameBytes);
versus(`encode windows-1252 ${bytesL.length / MiB | 0} MiB`, bytesL.length, () => encodeText(plainL, 'latin1', false, '\n'),
  () => Buffer.from(plainL, 'latin1'), sameBytes);
versus(`encode utf-16le ${bytes16.length / MiB | 0} MiB`, bytes16.length, () => encodeText(plain16, 'utf-16le', false, '\n'),
  () => Buffer.from(plain16, 'utf16le'), sameBytes);

// Name ranking has no peer; three sizes show whether the time grows with the names alone.
for (const n of [2000, 20000, 200000]) {
  const names = Array.from({ length: n }, (_, i) => ({ text: `src/${words[i % 8]}/${words[(i * 7) % 8]}_${i}.js`, value: i }));
  alone(`fuzzyRank "src/alpha" over ${n.toLocaleString('en')} names`, 0, () => fuzzyRank('src/alpha', names), 21);
  alone(`fuzzyRank "gmdlt" over ${n.toLocaleString('en')} names`, 0, () => fuzzyRank('gmdlt', names), 21);
}

const run = newRunId();
const snaps = Array.from({ length: 100 }, (_, i) => ({ id: i + 1, name: `f${i}.txt`, drive: 'C', path: ['work'], encoding: 'utf-8', bom: false,
  eol: '\n', language: 'plaintext', manualLanguage: false, dirty: i % 2 === 0, mtime: 1, caret: [0, 0], bookmarks: [], pinned: false,
  noFile: i % 5 === 0, pane: 0, shown: false, text: () => unit }));
const store = new MemoryTextStore();
let written = new Map();
const save = async () => {
  const { record, writes } = buildSession(snaps, 3, run, written, () => 1);
  for (const w of writes) { await store.put(w.key, w.text); written.set(w.key, w.version); }
  const merged = mergeSessions(readSessionRecord(JSON.parse(JSON.stringify(record))), record, run, new Set());
  JSON.stringify(merged);
  for (const k of staleKeys(merged, await store.keys(), run, new Set())) await store.delete(k);
};
const t0 = process.hrtime.bigint();
await save();
const first = Number(process.hrtime.bigint() - t0) / 1e6;
const t1 = process.hrtime.bigint();
for (let i = 0; i < 20; i++) await save();
console.log(`${'session save, 100 documents (first, texts)'.padEnd(44)} ${first.toFixed(2).padStart(10)} ms`);
console.log(`${'session save, 100 documents (unchanged)'.padEnd(44)} ${(Number(process.hrtime.bigint() - t1) / 1e6 / 20).toFixed(2).padStart(10)} ms`);
written = null;
