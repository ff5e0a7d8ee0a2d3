// The big-file text functions over files held in memory: encodings, line
// starts, pages that cover every byte once, the line index and the search.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  detectViewerEncoding, decodeViewerBytes, encodedByteLength, snapToCharStart, nextLineStart, lineStartAtOrBefore, readTextPage,
  previousPageStart, findForward, findBackward, LineIndex, headSignature, encodingLabel,
} from './bigfile.js';

/** A file in memory; `reads` counts the calls. */
export class MemorySource {
  constructor(bytes) { this.bytes = bytes; this.size = bytes.length; this.reads = 0; }
  async read(offset, len) { this.reads++; return this.bytes.subarray(offset, Math.min(this.size, offset + len)); }
  async refreshSize() { this.size = this.bytes.length; return this.size; }
}
const utf8 = (s) => new TextEncoder().encode(s);
const utf16le = (s) => new Uint8Array(Buffer.from(s, 'utf16le'));
const utf16be = (s) => { const b = Buffer.from(s, 'utf16le'); b.swap16(); return new Uint8Array(b); };

test('encodings: marks, UTF-16 without a mark, strict UTF-8 in the first bytes', () => {
  assert.deepEqual(detectViewerEncoding(new Uint8Array([0xef, 0xbb, 0xbf, 0x41])), { encoding: 'utf-8', bom: 3 });
  assert.deepEqual(detectViewerEncoding(new Uint8Array([0xff, 0xfe, 0x41, 0])), { encoding: 'utf-16le', bom: 2 });
  assert.deepEqual(detectViewerEncoding(new Uint8Array([0xfe, 0xff, 0, 0x41])), { encoding: 'utf-16be', bom: 2 });
  assert.deepEqual(detectViewerEncoding(utf16le('a'.repeat(4096))), { encoding: 'utf-16le', bom: 0 });
  assert.deepEqual(detectViewerEncoding(utf16be('plain ascii text, long enough')), { encoding: 'utf-16be', bom: 0 });
  assert.deepEqual(detectViewerEncoding(utf8('x'.repeat(100) + 'é')), { encoding: 'utf-8', bom: 0 });
  assert.deepEqual(detectViewerEncoding(utf8('abc€').subarray(0, 5)), { encoding: 'utf-8', bom: 0 }, 'a cut sequence at the end passes');
  assert.deepEqual(detectViewerEncoding(new Uint8Array([0x61, 0xe9, 0x61])), { encoding: 'windows-1252', bom: 0 });
  assert.equal(encodingLabel('utf-8', 3), 'UTF-8 BOM');
  assert.equal(encodingLabel('utf-16le', 0), 'UTF-16 LE');
  assert.equal(decodeViewerBytes(new Uint8Array([0xef, 0xbb, 0xbf, 0x41]), 'utf-8'), 'A');
  assert.equal(decodeViewerBytes(new Uint8Array([0xef, 0xbb, 0xbf, 0x41]), 'utf-8', false), '\uFEFFA', 'a later page keeps a U+FEFF');
  assert.equal(decodeViewerBytes(new Uint8Array([0x80, 0xe9]), 'windows-1252'), '€é');
});

test('encoded lengths count every encoding as it is written', () => {
  const s = 'aé€😀';
  assert.equal(encodedByteLength(s, 'utf-8'), utf8(s).length);
  assert.equal(encodedByteLength('\uD800x', 'utf-8'), 4, 'a lone surrogate counts 3');
  assert.equal(encodedByteLength(s, 'utf-16le'), 10);
  assert.equal(encodedByteLength('aé', 'windows-1252'), 2);
});

test('line starts: forward, backward, characters, and no look beyond 1 MiB without a break', async () => {
  const src = new MemorySource(utf8('ab\ncd\n\nef'));
  assert.deepEqual(await Promise.all([0, 1, 3, 4, 6, 7, 8, 9, 20].map((t) => nextLineStart(src, 'utf-8', t))), [0, 3, 3, 6, 6, 7, 9, 9, 9]);
  assert.deepEqual(await Promise.all([0, 2, 3, 5, 6, 7, 9, 50].map((t) => lineStartAtOrBefore(src, 'utf-8', t))), [0, 0, 3, 3, 6, 7, 7, 7]);
  const u = new MemorySource(utf8('é€😀'));
  assert.deepEqual(await Promise.all([1, 2, 3, 4, 6, 9, 12].map((t) => snapToCharStart(u, 'utf-8', t))), [2, 2, 5, 5, 9, 9, 9]);
  const w = new MemorySource(utf16le('ab\ncd'));
  assert.equal(await nextLineStart(w, 'utf-16le', 1), 6);
  assert.equal(await lineStartAtOrBefore(w, 'utf-16le', 9), 6);
  assert.equal(await snapToCharStart(w, 'utf-16le', 3), 4);
  const be = new MemorySource(utf16be('ab\ncd\n'));
  assert.equal(await nextLineStart(be, 'utf-16be', 2), 6);
  assert.equal(await lineStartAtOrBefore(be, 'utf-16be', 11), 6);
  const flat = new MemorySource(new Uint8Array(3 * 1024 * 1024).fill(0x61));
  assert.equal(await nextLineStart(flat, 'utf-8', 100), 100, 'no break within 1 MiB: the offset itself');
  assert.equal(await lineStartAtOrBefore(flat, 'utf-8', 500_000), 0, 'near the start: 0');
  assert.equal(await lineStartAtOrBefore(flat, 'utf-8', 2_500_000), 2_500_000);
});

test('paging forward over a 5 MiB text without breaks shows every byte once, each page cut at a character', async () => {
  const unit = 'ab€😀';
  const text = unit.repeat(Math.ceil((5 * 1024 * 1024) / utf8(unit).length));
  const bytes = utf8(text);
  const src = new MemorySource(bytes);
  const pages = [];
  for (let at = 0; at < src.size;) {
    const p = await readTextPage(src, 'utf-8', at, 2 * 1024 * 1024);
    assert.ok(p.end > at);
    assert.equal(p.text.includes('\uFFFD'), false, 'no character is cut');
    pages.push(p);
    at = p.end;
  }
  assert.ok(pages.length >= 3 && pages.length <= 4);
  assert.equal(pages.map((p) => p.text).join(''), text);
  // And back again from the end: the pages before each start meet exactly.
  let end = src.size, back = '';
  while (end > 0) {
    const s = await previousPageStart(src, 'utf-8', end, 2 * 1024 * 1024);
    back = decodeViewerBytes(bytes.subarray(s, end), 'utf-8', s === 0) + back;
    end = s;
  }
  assert.equal(back, text);
});

test('pages end after their last line break; UTF-16 pages are whole code units', async () => {
  const src = new MemorySource(utf8('one\ntwo\nthree'));
  const p = await readTextPage(src, 'utf-8', 0, 10);
  assert.deepEqual([p.start, p.end, p.text], [0, 8, 'one\ntwo\n']);
  const last = await readTextPage(src, 'utf-8', 8, 10);
  assert.deepEqual([last.end, last.text], [13, 'three'], 'a page that reaches the end keeps everything');
  const w = new MemorySource(new Uint8Array([0xff, 0xfe, ...utf16le('xy\nzz')]));
  const q = await readTextPage(w, 'utf-16le', 0, 9);
  assert.deepEqual([q.end, q.text], [8, 'xy\n'], 'the page at 0 drops the mark, its bytes keep it');
  const odd = await readTextPage(new MemorySource(utf16le('abcdef')), 'utf-16le', 0, 5);
  assert.equal(odd.end, 4);
  assert.equal(headSignature(utf8('a')), 'e40c292c');
  assert.equal(headSignature(new Uint8Array(0)), '811c9dc5');
});

function logText(lines) {
  return Array.from({ length: lines }, (_, i) => `line ${i + 1} ${'x'.repeat(i % 37)}`).join('\n') + '\n';
}

test('the line index counts in chunks; lineOf(lineStart(n)) is n; grow and shrink', async () => {
  for (const enc of ['utf-8', 'utf-16le', 'utf-16be']) {
    const text = logText(5500);
    const bytes = enc === 'utf-8' ? utf8(text) : enc === 'utf-16le' ? utf16le(text) : utf16be(text);
    const src = new MemorySource(bytes);
    const idx = new LineIndex();
    let reports = 0;
    await idx.extend(src, enc, { chunk: 4097, onProgress: () => reports++ });
    assert.equal(idx.done(src), true);
    assert.equal(idx.lines, 5501, enc);
    assert.equal(idx.marks.length, 6, 'one mark per 1000 lines and the start');
    assert.ok(reports > 10);
    const unit = enc === 'utf-8' ? 1 : 2;
    for (const n of [0, 1, 999, 1000, 1001, 4321, 5499, 5500]) {
      const at = await idx.lineStart(src, enc, n);
      const want = n === 0 ? 0 : text.split('\n').slice(0, n).join('\n').length * unit + unit;
      assert.equal(at, want, `${enc} lineStart(${n})`);
      assert.equal(await idx.lineOf(src, enc, at), n, `${enc} lineOf(lineStart(${n}))`);
    }
    assert.equal(await idx.lineOf(src, enc, (await idx.lineStart(src, enc, 2000)) - unit), 1999, 'the break belongs to its line');
  }
  // Growth: counting goes on from where it stopped.
  const grow = new MemorySource(utf8('a\nb\n'));
  const idx = new LineIndex();
  await idx.extend(grow, 'utf-8');
  grow.bytes = utf8('a\nb\nc\nd');
  await grow.refreshSize();
  assert.equal(idx.done(grow), false);
  await idx.extend(grow, 'utf-8');
  assert.equal(idx.lines, 4);
  let stops = 0;
  await idx.extend(new MemorySource(utf8('\n'.repeat(50))), 'utf-8', { chunk: 10, until: () => ++stops === 2 });
  idx.reset();
  const big = new MemorySource(utf8('\n'.repeat(100)));
  await assert.rejects(idx.extend(big, 'utf-8', { chunk: 10, cancelled: () => idx.scanned >= 30 }), { name: 'CancelError' });
  assert.equal(idx.breaks, 30);
});

test('search forward and backward in windows, byte offsets in every encoding, cancel before a window', async () => {
  const text = 'alpha\nBeta gamma\nbeta\n' + 'filler line\n'.repeat(2000) + 'é beta end\n';
  for (const enc of ['utf-8', 'utf-16le']) {
    const body = enc === 'utf-8' ? utf8(text) : utf16le(text);
    const bytes = new Uint8Array([...(enc === 'utf-8' ? [0xef, 0xbb, 0xbf] : [0xff, 0xfe]), ...body]);
    const bom = enc === 'utf-8' ? 3 : 2;
    const src = new MemorySource(bytes);
    const byteOf = (i) => bom + (enc === 'utf-8' ? utf8(text.slice(0, i)).length : i * 2);
    const hits = [...text.matchAll(/beta/gi)].map((m) => byteOf(m.index));
    const q = { text: 'beta', matchCase: false, regex: false };
    const opts = { chunk: 1000 };
    const f1 = await findForward(src, enc, bom, 0, q, opts);
    assert.deepEqual(f1, { start: hits[0], end: hits[0] + 4 * (enc === 'utf-8' ? 1 : 2) }, enc);
    assert.equal((await findForward(src, enc, bom, f1.start + 1, q, opts)).start, hits[1]);
    assert.equal((await findForward(src, enc, bom, hits[1] + 1, q, opts)).start, hits[2], 'found across many windows');
    assert.equal(await findForward(src, enc, bom, hits[2] + 1, q, opts), null);
    assert.equal((await findBackward(src, enc, bom, src.size, q, opts)).start, hits[2]);
    assert.equal((await findBackward(src, enc, bom, hits[2], q, opts)).start, hits[1], 'back across many windows');
    assert.equal(await findBackward(src, enc, bom, hits[0], q, opts), null);
    assert.equal((await findForward(src, enc, bom, 0, { text: 'beta', matchCase: true, regex: false }, opts)).start, hits[1]);
    assert.equal((await findForward(src, enc, bom, 0, { text: '^b.ta$', matchCase: false, regex: true }, opts)).start, hits[1]);
    assert.equal(await findForward(src, enc, bom, 0, { text: 'a.b', matchCase: false, regex: false }, opts), null, 'a plain query is escaped');
    let asked = 0;
    await assert.rejects(findForward(src, enc, bom, 0, { text: 'zzz', matchCase: false, regex: false }, { chunk: 1000, cancelled: () => ++asked > 3 }),
      { name: 'CancelError' });
    let last = 0;
    await findForward(src, enc, bom, 0, { text: 'zzz', matchCase: false, regex: false }, { chunk: 1000, onProgress: (p) => { last = p; } });
    assert.equal(last, 1);
  }
});
