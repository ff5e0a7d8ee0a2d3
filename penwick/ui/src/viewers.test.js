// The hex viewer, the huge-file viewer and the table view over in-memory
// files: offsets, paging, selection and copy, line counts, search wrap,
// growth, and the table's parse, detect, sort and quoting.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let hex, huge, csv;
before(async () => {
  installDom();
  hex = await import('./hexview.js');
  huge = await import('./hugeview.js');
  csv = await import('./csvview.js');
});

/** A file in memory, as a viewer's source; `grow` appends bytes as another program would. */
function memSource(bytes) {
  const src = {
    data: bytes,
    size: bytes.length,
    reads: 0,
    async read(offset, length) { src.reads++; return src.data.slice(offset, Math.min(src.data.length, offset + length)); },
    async refreshSize() { src.size = src.data.length; return src.size; },
    grow(more) { const n = new Uint8Array(src.data.length + more.length); n.set(src.data); n.set(more, src.data.length); src.data = n; },
  };
  return src;
}
const host = () => {
  const h = { toasts: [], copied: [], toast: (t, k = 'info') => h.toasts.push([t, k]), onStatus() {}, copy: async (t, what) => { h.copied.push([await t, what]); } };
  return h;
};
const enc = (s) => new TextEncoder().encode(s);

test('hex offsets: decimal, 0x, separators; refused texts and the end of the file', async () => {
  for (const [t, want] of [['0x1A0', 416], ['416', 416], ['4 1 6', 416], ["1'000", 1000], ['0x', NaN], ['-5', NaN], ['12ab', NaN], ['', NaN]]) {
    assert.deepEqual(hex.parseOffset(t), want, t);
  }
  const h = host();
  const v = new hex.HexViewer(memSource(new Uint8Array(1000)), h);
  await v.open();
  await v.gotoTyped('0x1A0');
  assert.deepEqual(v.sel, { start: 416, end: 417 });
  assert.equal(v.hexStatus(), '0x000001a0');
  await v.gotoTyped('12ab');
  await v.gotoTyped('1000');
  assert.deepEqual(h.toasts, [['Type a byte offset.', 'error'], ['The file has 1,000 bytes.', 'error']]);
  v.close();
});

test('hex pages: End on 100,000 bytes, the empty file, the text column, a file that grows and shrinks', async () => {
  const bytes = new Uint8Array(100_000).map((_, i) => i & 255);
  const src = memSource(bytes);
  const h = host();
  const end = await hex.readHexPage(src, 100_000 - hex.HEX_PAGE_BYTES, hex.HEX_PAGE_BYTES);
  assert.deepEqual([end.start, end.end], [34_464, 100_000], 'End with pages of 64 KiB');
  const v = new hex.HexViewer(src, h, 4000);
  await v.open();
  await v.last();
  assert.deepEqual([v.page.start, v.page.end], [96_000, 100_000]);
  await v.next();
  assert.deepEqual(h.toasts.at(-1), ['This is the end of the file.', 'info']);
  await v.load(4001);
  assert.deepEqual([v.page.start, v.page.end], [4000, 8001], 'a page starts on a multiple of 16 and reads what the lowering added');
  assert.deepEqual([0x00, 0x1f, 0x20, 0x7e, 0x7f, 0x80].map(hex.byteChar), ['.', '.', ' ', '~', '.', '.']);
  await v.last();
  src.grow(new Uint8Array(500));
  await v.refresh();
  assert.equal(v.page.end, 100_500, 'the end shown is followed as the file grows');
  await v.last();
  src.data = src.data.slice(0, 20_000);
  await v.refresh();
  assert.deepEqual([v.page.start, v.page.end], [19_984, 20_000], 'a file shrunk below the page shows its new last bytes');
  v.close();

  const e = new hex.HexViewer(memSource(new Uint8Array(0)), host());
  await e.open();
  assert.equal(e.rows.children.length, 0);
  assert.equal(e.info.textContent, 'bytes 0 B–0 B');
  assert.equal(e.copyHexBtn.disabled, true);
  e.close();
});

test('hex selection: the plural text, copy as hex and text, a selection across pages read whole, and the cap', async () => {
  const bytes = enc('ABCDEFGHIJ'.repeat(20_000));
  const src = memSource(bytes);
  const h = host();
  const v = new hex.HexViewer(src, h, 4096);
  await v.open();
  v.select(0, 3);
  assert.equal(v.info.textContent, 'Selected: 3 bytes · 0x00000000–0x00000002');
  await v.copy('hex');
  await v.copy('ascii');
  assert.deepEqual(h.copied, [['41 42 43', 'hex'], ['ABC', 'ASCII']]);
  v.select(5, 6);
  assert.equal(v.info.textContent, 'Selected: 1 byte · 0x00000005–0x00000005');
  // Shift+click on a later page grows the selection across the pages between.
  v.select(10, 11);
  await v.next();
  await v.next();
  v.select(v.sel.start, v.page.start + 100);
  await v.copy('ascii');
  const text = h.copied.at(-1)[0];
  assert.equal(text.length, 2 * 4096 + 100 - 10, 'every selected byte, not the part on the page');
  assert.equal(text, new TextDecoder().decode(bytes.slice(10, 2 * 4096 + 100)));
  v.select(0, hex.HEX_COPY_LIMIT + 1);
  await v.guard(() => v.copy('hex'));
  assert.match(h.toasts.at(-1)[0], /^The selection is .* at most 16\.0 MB can be copied at once\.$/);
  v.close();
});

test('hex row width: the count that fits, lowered to a multiple of 4, at least 1', () => {
  const fit = (room) => hex.bytesThatFit({ room, charWidth: 8, byteCell: 20, offsetCell: 78, asciiPad: 14, groupGap: 8 });
  assert.equal(fit(96 + 29 * 40), 40);
  assert.equal(fit(96 + 29 * 42), 40, 'lowered to a multiple of 4');
  assert.equal(fit(96 + 29 * 3), 3);
  assert.equal(fit(10), 1);
});

/** A stand-in for the read-only editor the huge-file viewer shows its page in. */
function fakeEditor() {
  return {
    text: '', a: 0, b: 0, base: 1, el: document.createElement('div'),
    getValue() { return this.text; }, setValue(t) { this.text = t; this.a = this.b = 0; },
    get selectionStart() { return this.a; }, get selectionEnd() { return this.b; },
    setSelection(a, b = a) { this.a = Math.min(a, this.text.length); this.b = Math.min(b, this.text.length); },
    setLineNumberBase(n) { this.base = n; }, status() { return { line: 1, col: 1 }; },
    top: 0, lineColOf(i) { return { line: this.text.slice(0, i).split('\n').length - 1, col: 0 }; },
    topLine() { return this.top; }, visibleLines() { return 10; }, scrollToLine(n) { this.top = n; },
  };
}
async function openHuge(bytes, pageBytes = 4096) {
  const h = host();
  const src = memSource(bytes);
  const v = new huge.HugeViewer(src, fakeEditor(), h, pageBytes);
  await v.open();
  await v.scanning;
  return { v, h, src };
}
const numbered = (n) => Array.from({ length: n }, (_, i) => 'line ' + (i + 1)).join('\n') + '\n';

test('huge viewer: go to line, the line beyond the end, numbers of a page further on, the info texts', async () => {
  const { v, h } = await openHuge(enc(numbered(5000)));
  assert.equal(v.index.lines, 5001);
  await v.gotoLine(4321);
  assert.equal(v.editor.getValue().slice(v.editor.selectionStart).split('\n')[0], 'line 4321');
  assert.ok(v.base > 1, 'the page is numbered from its first line');
  assert.equal(v.editor.getValue().split('\n')[0], 'line ' + v.base);
  await v.gotoLine(5002);
  assert.deepEqual(h.toasts.at(-1), ['The file has 5,001 lines.', 'error']);
  assert.match(v.info.textContent, /^5,001 lines · bytes /);
  assert.match(v.sizeLabel(), / · 5,001 lines$/);
  v.close();
});

test('huge viewer: find forward and backward with wrap, not found, a stopped search', async () => {
  const { v, h } = await openHuge(enc(numbered(3000)));
  v.findBox.value = 'line 2999';
  await v.find(1);
  const at = () => v.byteOffsetOf(v.editor.selectionStart);
  const first = at();
  assert.equal(v.editor.getValue().slice(v.editor.selectionStart, v.editor.selectionEnd), 'line 2999');
  await v.find(1);
  assert.equal(at(), first, 'the only match again');
  assert.deepEqual(h.toasts.at(-1), ['Search went on from the start of the file.', 'info']);
  await v.first();
  await v.find(-1);
  assert.equal(at(), first);
  assert.deepEqual(h.toasts.at(-1), ['Search went on from the end of the file.', 'info']);
  v.findBox.value = 'nowhere';
  await v.find(1);
  assert.deepEqual(h.toasts.at(-1), ['"nowhere" was not found.', 'info']);
  v.findBox.value = 'line';
  v.stopSearch = true;
  const src = v.src;
  const read = src.read;
  src.read = async (o, n) => { v.stopSearch = true; return read(o, n); };
  v.findBox.value = 'zzz';
  await v.find(1);
  assert.deepEqual(h.toasts.at(-1), ['Search stopped.', 'info']);
  v.close();
});

test('huge viewer: a growing log keeps the caret at the end; a rewritten start reloads and counts again', async () => {
  const { v, src } = await openHuge(enc(numbered(100)), 1 << 20);
  v.caretToEnd();
  src.grow(enc('line 101\nline 102\n'));
  await v.refresh();
  await v.scanning;
  assert.ok(v.editor.getValue().endsWith('line 102\n'));
  assert.equal(v.editor.selectionStart, v.editor.getValue().length, 'the caret stays at the end');
  assert.equal(v.index.lines, 103);
  src.data = enc('other\nstart\n');
  await v.refresh();
  await v.scanning;
  assert.equal(v.editor.getValue(), 'other\nstart\n');
  assert.equal(v.index.lines, 3);
  src.data = new Uint8Array(0);
  await v.refresh();
  assert.equal(v.editor.getValue(), '', 'a file gone shows an empty page');
  v.close();
});

test('huge viewer: "UTF-8 BOM" and byte positions that count the mark', async () => {
  const { v } = await openHuge(new Uint8Array([0xef, 0xbb, 0xbf, ...enc('héllo\nwörld\n')]));
  assert.equal(v.sizeEl.textContent, '17 B · UTF-8 BOM');
  assert.equal(v.editor.getValue(), 'héllo\nwörld\n');
  assert.equal(v.byteOffsetOf(6), 3 + 7, 'the second line starts after the mark and the two-byte letter');
  assert.equal(v.charIndexOf(10), 6);
  v.close();
});

test('table: delimiter from names and detection', () => {
  assert.deepEqual(['a.tsv', 'b.TAB', 'c.csv', 'd.txt', 'e'].map(csv.delimiterFromName), ['\t', '\t', ',', '', '']);
  assert.equal(csv.detectDelimiter('a,b,c;d\n1,2,3;4\n5,6,7;8\n'), ',');
  assert.equal(csv.detectDelimiter('a;b;c\n'), ',', 'one line only falls back to the comma');
  assert.equal(csv.detectDelimiter('a\tb\tc\n1\t2\t3\n'), '\t');
  assert.equal(csv.detectDelimiter('"a,b";c\n"d,e";f\n'), ';', 'delimiters inside quotes do not count');
});

test('table: quoting, line breaks in fields, filling rows, headers, the row limit', () => {
  const t = csv.parseTable('name,note\n"a, ""b""\nc",x\nd\n', { delimiter: ',', header: true });
  assert.deepEqual(t.names, ['name', 'note']);
  assert.deepEqual(t.rows, [['a, "b"\nc', 'x'], ['d', '']]);
  assert.deepEqual(csv.parseTable(',,x\n', { delimiter: ',', header: true }).names, ['Column 1', 'Column 2', 'x']);
  assert.deepEqual(csv.parseTable('a;b\r\nc;d', { delimiter: ';' }).rows, [['a', 'b'], ['c', 'd']]);
  const many = 'v\n'.repeat(250_000);
  const plain = csv.parseTable(many, { delimiter: ',' });
  assert.deepEqual([plain.rows.length, plain.truncated], [200_000, 50_000]);
  const headed = csv.parseTable(many, { delimiter: ',', header: true });
  assert.deepEqual([headed.rows.length, headed.truncated], [199_999, 50_000]);
});

test('table: numeric and text sorts, stable; filtering; CSV written back', () => {
  const rows = [['10', 'b'], ['9', 'a'], ['100', 'B'], ['', 'c']];
  assert.equal(csv.isNumericColumn(rows, 0), true);
  assert.deepEqual(csv.sortRows(rows, { column: 0, dir: 1, numeric: true }).map((r) => r[0]), ['', '9', '10', '100']);
  assert.equal(csv.isNumericColumn([['1'], ['x']], 0), false);
  assert.deepEqual(csv.sortRows(rows, { column: 1, dir: -1, numeric: false }).map((r) => r[1]), ['c', 'b', 'B', 'a'], 'b and B stay in text order');
  assert.deepEqual(csv.sortRows(rows, null), rows);
  assert.deepEqual(csv.filterRows([['xAbCy'], ['no']], '  AbC '), [['xAbCy']]);
  assert.equal(csv.formatDelimited([['a,b', 'say "hi"', 'plain']], ','), '"a,b","say ""hi""",plain');
  assert.equal(csv.formatDelimited([['a\tb', 'c']], '\t'), '"a\tb"\tc');
});

test('table dialog: the header row, sort cycle, the count, Copy as CSV of the rows shown', async () => {
  let copied = null;
  const p = csv.openTableView({ text: 'n,w\n10,x\n9,"y,z"\n100,x\n', name: 'd.csv', copy: (t) => { copied = t; } }, ',');
  const dlg = document.querySelector('.csv-dlg');
  assert.equal(dlg.querySelector('.csv-count').textContent, '3 rows · 2 columns');
  const th = () => dlg.querySelectorAll('.csv-th')[0];
  const col = () => [...dlg.querySelectorAll('tr')].slice(1).map((r) => r.children[1].textContent);
  th().click();
  assert.deepEqual(col(), ['9', '10', '100']);
  assert.equal(th().textContent, 'n ▲');
  th().click();
  assert.deepEqual(col(), ['100', '10', '9']);
  th().click();
  assert.deepEqual(col(), ['10', '9', '100'], 'a third click restores the order of the text');
  [...dlg.querySelectorAll('.btn')].find((b) => b.textContent === 'Copy as CSV').click();
  await p;
  assert.equal(copied, 'n,w\n10,x\n9,"y,z"\n100,x');
});

test('huge viewer: growth shown on a full last page too, the caret kept at the end', async () => {
  const { v, src } = await openHuge(enc(numbered(2000)), 4096);
  await v.last();
  assert.ok(v.page.end - v.page.start > 3000, 'a full page');
  src.grow(enc('grown 1\ngrown 2\n'));
  await v.refresh();
  assert.ok(v.editor.getValue().endsWith('line 2000\ngrown 1\ngrown 2\n'));
  assert.equal(v.editor.selectionStart, v.editor.getValue().length);
  v.close();
});
