// Throughput of the page's hot paths: decoding and encoding 256 MiB in four
// encodings beside the platform's own coders, under node and in the web view's
// engine (WebKitGTK, which the desktop program shows the page in), ranking
// names, and a session save of 100 documents.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runCoding } from './page_coding.mjs';
import { fuzzyRank } from '../src/fuzzy.js';
import { buildSession, mergeSessions, staleKeys, readSessionRecord, newRunId } from '../src/session.js';
import { MemoryTextStore } from '../src/stores.js';

const MiB = 1024 * 1024;
const SIZE = Number(process.env.PAGE_BENCH_MIB ?? 256) * MiB;
const ROUNDS = Number(process.env.PAGE_BENCH_ROUNDS ?? 5);
const MINIBROWSER = process.env.PAGE_BENCH_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[s.length >> 1] }; };
const now = () => Number(process.hrtime.bigint()) / 1e6;
const ms = (x) => x.toFixed(2).padStart(9);
const timed = (fn) => { const t = now(); fn(); return now() - t; };

// Ours alone, repeated.
function alone(label, bytes, fn, rounds = ROUNDS) {
  fn();
  const t = [];
  for (let r = 0; r < rounds; r++) t.push(timed(fn));
  const o = stats(t);
  console.log(`${label.padEnd(40)} ours min ${ms(o.min)} ms median ${ms(o.median)}`);
}

console.log(`node ${process.version}${typeof gc === 'function' ? '' : ' (without --expose-gc: no collection between runs)'}`);
await runCoding({ size: SIZE, rounds: ROUNDS, log: (line) => console.log(line), buffer: Buffer });

// The same cases in a WebKitGTK view under its own Xvfb server: a loopback server hands it the
// page's modules and takes its lines back.
async function inWebKit() {
  if (!fs.existsSync(MINIBROWSER)) { console.log(`web view run skipped: ${MINIBROWSER} is missing`); return; }
  const token = Math.random().toString(36).slice(2);
  let xvfb = null, browser = null, timer = null, finish;
  const finished = new Promise((done) => { finish = done; });
  const page = `<!doctype html><meta charset="utf-8"><script type="module">
const post = (what, body) => fetch('/${token}/' + what, { method: 'POST', body });
try {
  const { runCoding } = await import('/bench/page_coding.mjs');
  await runCoding({ size: ${SIZE}, rounds: ${ROUNDS}, log: (line) => post('line', line) });
} catch (e) { await post('line', 'web view run failed: ' + e); }
await post('done', '');
</script>`;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (req.method === 'POST' && url.pathname.startsWith(`/${token}/`)) {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        res.end();
        if (url.pathname.endsWith('/line')) console.log(`webkit: ${body}`);
        else finish();
      });
      return;
    }
    if (url.pathname === `/${token}/`) { res.setHeader('content-type', 'text/html'); res.end(page); return; }
    const file = path.join(ui, path.normalize(url.pathname));
    const inside = file.startsWith(path.join(ui, 'src') + path.sep) || file.startsWith(path.join(ui, 'bench') + path.sep);
    if (!inside || !/\.m?js$/.test(file) || !fs.existsSync(file)) { res.statusCode = 404; res.end(); return; }
    res.setHeader('content-type', 'text/javascript');
    res.end(fs.readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  try {
    const display = ':' + (110 + Math.floor(Math.random() * 80));
    xvfb = spawn('Xvfb', [display, '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    await new Promise((done) => setTimeout(done, 1500));
    browser = spawn(MINIBROWSER, [`http://127.0.0.1:${server.address().port}/${token}/`], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
    const limit = new Promise((done) => { timer = setTimeout(() => done('timeout'), 30 * 60 * 1000); });
    if (await Promise.race([finished, limit]) === 'timeout') console.log('webkit: no answer within 30 minutes');
  } finally {
    // Nothing of the web view run may keep the benchmark alive once it has answered.
    clearTimeout(timer);
    browser?.kill();
    xvfb?.kill();
    server.closeAllConnections();
    server.close();
  }
}
if (process.env.PAGE_BENCH_WEBKIT !== '0') await inWebKit();

// Names and session texts made of the same words as the coding cases.
const words = ['alpha', 'beta', 'gamma', 'café', 'naïve', 'Straße', 'delta', 'epsilon'];
let unit = '';
for (let i = 0; unit.length < 64 * 1024; i++) unit += words[i % words.length] + (i % 9 === 8 ? '\r\n' : ' ');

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
