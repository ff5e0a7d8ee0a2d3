// The viewers' own work on real files beside the system tools: the
// huge-file viewer on a 6 GB log (first page, the line count against wc -l,
// the last line, a find near the end against grep -b), a hex page turn, and
// the table view's parse of a 100 MB CSV. The file is read through the same
// ranged reads the viewer asks of the back end, here straight from the disk.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { JSDOM } from 'jsdom';

const dom = new JSDOM('<!doctype html><body></body>', { pretendToBeVisual: true });
for (const k of ['window', 'document', 'Node', 'HTMLElement', 'Event', 'KeyboardEvent', 'getComputedStyle']) globalThis[k] = dom.window[k];
const { LineIndex, readTextPage, findBackward, detectViewerEncoding } = await import('../src/bigfile.js');
const { HugeViewer } = await import('../src/hugeview.js');
const { readHexPage } = await import('../src/hexview.js');
const { parseTable } = await import('../src/csvview.js');

const GB = Number(process.env.VIEWER_BENCH_GB ?? 6);
const runs = Number(process.env.VIEWER_BENCH_RUNS ?? 3);
const dir = fs.mkdtempSync(path.join(process.env.VIEWER_BENCH_DIR ?? os.tmpdir(), 'penwick-viewers-bench-'));

function fileSource(file) {
  const fd = fs.openSync(file, 'r');
  return {
    size: fs.fstatSync(fd).size,
    async read(offset, length) {
      const n = Math.max(0, Math.min(length, this.size - offset));
      const b = Buffer.allocUnsafe(n);
      const got = n ? fs.readSync(fd, b, 0, n, offset) : 0;
      return new Uint8Array(b.buffer, b.byteOffset, got);
    },
    async refreshSize() { this.size = fs.fstatSync(fd).size; return this.size; },
    close() { fs.closeSync(fd); },
  };
}

/** A log of real lines (written once in 64 MiB blocks), with a known line near the end. */
function makeLog(file, bytes) {
  const line = (i) => `2026-12-16T03:${String(i % 60).padStart(2, '0')}:00Z host app[${i % 997}]: request ${i} served in ${i % 250} ms\n`;
  let block = '';
  for (let i = 0; block.length < 64 * 1024 * 1024; i++) block += line(i);
  const buf = Buffer.from(block);
  const fd = fs.openSync(file, 'w');
  let at = 0;
  while (at + buf.length < bytes) { fs.writeSync(fd, buf, 0, buf.length, at); at += buf.length; }
  const needle = Buffer.from('2026-12-16T04:00:00Z host app[0]: THE KNOWN LINE near the end\n');
  fs.writeSync(fd, needle, 0, needle.length, at);
  fs.closeSync(fd);
  return at;
}

const time = async (fn) => { const t = performance.now(); const r = await fn(); return [performance.now() - t, r]; };
const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[Math.floor(s.length / 2)] }; };
const ms = (x) => x.toFixed(1) + ' ms';
const editor = () => ({ text: '', a: 0, b: 0, el: document.createElement('div'), getValue() { return this.text; }, setValue(t) { this.text = t; },
  get selectionStart() { return this.a; }, get selectionEnd() { return this.b; }, setSelection(a, b = a) { this.a = a; this.b = b; },
  setLineNumberBase() {}, status: () => ({ line: 1, col: 1 }) });

try {
  const log = path.join(dir, 'big.log');
  console.log(`writing a ${GB} GB log...`);
  const needleAt = makeLog(log, GB * 1024 ** 3);
  const rows = { open: [], count: [], wc: [], last: [], find: [], grep: [] };
  for (let r = 0; r < runs; r++) {
    const src = fileSource(log);
    const v = new HugeViewer(src, editor(), { toast() {}, onStatus() {} });
    const [open] = await time(async () => { await v.open(); v.close(); });
    rows.open.push(open);
    const idx = new LineIndex();
    const [count] = await time(() => idx.extend(src, 'utf-8'));
    rows.count.push(count);
    const [wcT, wcOut] = await time(() => execFileSync('wc', ['-l', log]).toString());
    rows.wc.push(wcT);
    if (+wcOut.trim().split(/\s+/)[0] !== idx.breaks) throw new Error(`line counts differ: wc ${wcOut.trim()} vs ${idx.breaks}`);
    const [last] = await time(async () => {
      const at = await idx.lineStart(src, 'utf-8', idx.breaks - 1);
      return readTextPage(src, 'utf-8', at, 2 * 1024 * 1024);
    });
    rows.last.push(last);
    const q = { text: 'THE KNOWN LINE', matchCase: true, regex: false };
    // From the last page back to the line, as Shift+F3 on the end of the file does.
    const [find, hit] = await time(() => findBackward(src, 'utf-8', 0, src.size, q));
    rows.find.push(find);
    const [grepT, grepOut] = await time(() => execFileSync('grep', ['-b', '-F', 'THE KNOWN LINE', log]).toString());
    rows.grep.push(grepT);
    const grepAt = +grepOut.split(':')[0];
    if (hit.start !== needleAt + 34 || grepAt !== needleAt) throw new Error(`find results differ: ${hit.start} ${grepAt} ${needleAt}`);
    src.close();
  }
  const show = (name, xs, peer) => {
    const a = stats(xs);
    let line = `${name}: min ${ms(a.min)}, median ${ms(a.median)}`;
    if (peer) { const b = stats(peer); line += ` | ratio min ${(a.min / b.min).toFixed(2)}, median ${(a.median / b.median).toFixed(2)}`; }
    console.log(line);
  };
  show('huge viewer, open to the first page', rows.open);
  show('huge viewer, line count of the whole file', rows.count, rows.wc);
  show('wc -l', rows.wc);
  show('huge viewer, go to the last line', rows.last);
  show('huge viewer, find backward from the end (the line sits in the last 8 MiB window)', rows.find, rows.grep);
  show('grep -b -F (from the start)', rows.grep);

  const src = fileSource(log);
  const turns = [];
  for (let i = 0; i < 200; i++) turns.push((await time(() => readHexPage(src, (i * 7919 * 65536) % (src.size - 65536), 65536)))[0]);
  show('hex viewer, read one page of 64 KiB at a random place', turns);
  src.close();
  fs.rmSync(log);

  let csv = 'id,name,city,score,note\n';
  const parts = [];
  for (let i = 0; csv.length + parts.length * 60 < 100 * 1024 * 1024; i++) parts.push(`${i},"Name ${i % 1000}, Jr.",City ${i % 313},${(i * 37) % 1000}.5,"said ""hi"""`);
  csv += parts.join('\n') + '\n';
  const parse = [];
  for (let r = 0; r < runs; r++) parse.push((await time(() => parseTable(csv, { header: true })))[0]);
  show(`table view, parse of a ${(csv.length / 1048576).toFixed(0)} MB CSV (200,000 rows kept)`, parse);
  void detectViewerEncoding;
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
