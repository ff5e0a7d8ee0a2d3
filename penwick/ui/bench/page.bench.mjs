// Throughput of the page's hot paths: decoding and encoding 256 MiB in three
// encodings, ranking 20,000 names, and a session save of 100 documents.
import { decodeText, encodeText } from '../src/encoding.js';
import { fuzzyRank } from '../src/fuzzy.js';
import { buildSession, mergeSessions, staleKeys, readSessionRecord, newRunId } from '../src/session.js';
import { MemoryTextStore } from '../src/stores.js';

const MiB = 1024 * 1024;
const SIZE = Number(process.env.PAGE_BENCH_MIB ?? 256) * MiB;

function time(label, bytes, fn, repeat = 1) {
  fn();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < repeat; i++) fn();
  const ms = Number(process.hrtime.bigint() - t0) / 1e6 / repeat;
  const rate = bytes ? `  ${(bytes / MiB / (ms / 1000)).toFixed(0)} MiB/s` : '';
  console.log(`${label.padEnd(44)} ${ms.toFixed(2).padStart(10)} ms${rate}`);
}

// Text of mixed words and line breaks, so the line-ending pass has work to do.
const words = ['alpha', 'beta', 'gamma', 'café', 'naïve', 'Straße', 'delta', 'epsilon'];
let unit = '';
for (let i = 0; unit.length < 64 * 1024; i++) unit += words[i % words.length] + (i % 9 === 8 ? '\r\n' : ' ');
const ascii = unit.replace(/[^\x00-\x7f]/g, 'e');

const text8 = unit.repeat(Math.ceil(SIZE / Buffer.byteLength(unit)));
const bytes8 = encodeText(text8, 'utf-8', false, '\n');
time(`decodeText utf-8 ${bytes8.length / MiB | 0} MiB`, bytes8.length, () => decodeText(bytes8, 'utf-8'));
time(`decodeText detect utf-8 ${bytes8.length / MiB | 0} MiB`, bytes8.length, () => decodeText(bytes8));
const decoded8 = decodeText(bytes8, 'utf-8').text;
time(`encodeText utf-8 CRLF ${bytes8.length / MiB | 0} MiB`, bytes8.length, () => encodeText(decoded8, 'utf-8', false, '\r\n'));

const textL = unit.repeat(Math.ceil(SIZE / unit.length)).slice(0, SIZE);
const bytesL = encodeText(textL, 'latin1', false, '\n');
time(`decodeText latin1 ${bytesL.length / MiB | 0} MiB`, bytesL.length, () => decodeText(bytesL, 'latin1'));
time(`encodeText latin1 ${bytesL.length / MiB | 0} MiB`, bytesL.length, () => encodeText(textL, 'latin1', false, '\n'));

const text16 = ascii.repeat(Math.ceil(SIZE / 2 / ascii.length)).slice(0, SIZE / 2);
const bytes16 = encodeText(text16, 'utf-16le', true, '\n');
time(`decodeText utf-16le ${bytes16.length / MiB | 0} MiB`, bytes16.length, () => decodeText(bytes16));
time(`encodeText utf-16le ${bytes16.length / MiB | 0} MiB`, bytes16.length, () => encodeText(text16, 'utf-16le', true, '\n'));

const names = Array.from({ length: 20000 }, (_, i) => ({ text: `src/${words[i % 8]}/${words[(i * 7) % 8]}_${i}.js`, value: i }));
time('fuzzyRank "gmdlt" over 20,000 names', 0, () => fuzzyRank('gmdlt', names), 20);
time('fuzzyRank "src/alpha" over 20,000 names', 0, () => fuzzyRank('src/alpha', names), 20);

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
