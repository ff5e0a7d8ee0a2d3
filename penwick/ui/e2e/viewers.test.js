// The viewers in the real editor page against the real back end: a sparse
// log of several gigabytes in the huge-file viewer (first page, end, go to
// line, find both ways, growth), a binary file in the hex viewer and a CSV
// file in the table view, each opened through the page's own dialog; and go
// to anything's line number typed in a viewer tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const GiB = 1024 ** 3;
const run = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
// The status line follows the caret a frame later: its position field, once it matches.
const statusShows = (page, pattern) => page.waitForFunction((src) => new RegExp(src).test(document.querySelector('.st-lncol').textContent), pattern.source);

async function pick(page, name) {
  await page.waitForSelector('.fb-dlg .fb-row');
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
}

/** A log of `size` bytes: numbered lines at the start and at the end, a hole of zeros between (no line breaks there). */
function sparseLog(file, size, headLines, tailLines) {
  const head = Array.from({ length: headLines }, (_, i) => `head line ${i + 1}\n`).join('');
  const tail = '\n' + Array.from({ length: tailLines }, (_, i) => `tail line ${i + 1}${i === tailLines - 10 ? ' NEEDLE' : ''}\n`).join('');
  const fd = fs.openSync(file, 'w');
  fs.writeSync(fd, head, 0);
  fs.writeSync(fd, tail, size - Buffer.byteLength(tail));
  fs.closeSync(fd);
  return { tailStart: size - Buffer.byteLength(tail) };
}

/** Runs `body` on the page served over the drive `c`, with the page's errors checked after it; removes `root` after. */
async function withPage(root, c, body, viewport = null) {
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    if (viewport) await page.setViewportSize(viewport);
    page.setDefaultTimeout(120000);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
}

test('the viewers on real files, opened through the page dialog', { timeout: 900000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-viewers-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  const log = path.join(c, 'server.log');
  const size = 3 * GiB;
  sparseLog(log, size, 2000, 2000);
  const bin = Buffer.alloc(100_000);
  for (let i = 0; i < bin.length; i++) bin[i] = i & 255;
  fs.writeFileSync(path.join(c, 'blob.bin'), bin);
  fs.writeFileSync(path.join(c, 'data.csv'), 'id,name,score\n' + Array.from({ length: 3000 }, (_, i) => `${3000 - i},"n, ${i}",${(i * 7) % 101}`).join('\n') + '\n');
  await withPage(root, c, async (page) => {

    // The huge-file viewer: the first page at once, then the end, a far line, both searches and growth.
    const opened = run(page, 'file.openViewer');
    await pick(page, 'server.log');
    await opened;
    await page.waitForSelector('.huge-wrap .hv-bar', { timeout: 120000 });
    assert.deepEqual(await page.evaluate(() => ['.huge-wrap', '.editor-host'].map((s) => document.querySelector(s).getBoundingClientRect().width)), [1280, 1280], 'the viewer takes the pane\'s width');
    const ed = () => page.evaluate(() => {
      const a = window.penwick.active;
      const e = a.editor;
      const t = e.getValue();
      return { first: t.split('\n')[0], line: t.slice(t.lastIndexOf('\n', e.selectionStart - 1) + 1).split('\n')[0], base: a.viewer.base, lines: a.viewer.index.lines,
        done: a.viewer.index.done(a.viewer.src), size: a.viewer.sizeEl.textContent };
    });
    // The count reaches the page through the test bridge at a few MB/s and holds the page for a while at
    // every chunk, so it is stopped once the head is counted (the page tests cover the count itself).
    await page.waitForFunction(() => window.penwick.active.viewer.index.scanned > 0);
    await page.evaluate(() => { window.penwick.active.viewer.scanGen++; });
    let st = await ed();
    assert.equal(st.first, 'head line 1');
    assert.match(st.size, /^3\.00 GB · UTF-8$/);
    // A line in the part already counted, then the end of the file and the searches there: the count
    // of all 3 GB through the test bridge would take far longer than a test may (see the benchmark).
    await page.fill('.hv-line', '1,500');
    await page.press('.hv-line', 'Enter');
    await page.waitForFunction(() => {
      const e = window.penwick.active.editor;
      return e.getValue().slice(e.selectionStart).startsWith('head line 1500\n');
    }, null, { timeout: 120000 });
    await statusShows(page, /^Ln 1,500, Col 1$/);
    // The far line comes into the upper part of the view, not onto its last row where a toast covers it.
    const placed = await page.evaluate(() => { const e = window.penwick.active.editor; return { top: e.topLine(), rows: e.visibleLines() }; });
    assert.ok(1499 - placed.top >= placed.rows / 5 && 1499 - placed.top <= placed.rows / 2, `line 1,500 at row ${1499 - placed.top} of ${placed.rows}`);
    // A click in the text leaves the viewer its keys: Alt+PageDown turns the page from there.
    const shownFirst = (await ed()).first;
    await page.click('.huge-wrap .cm-content', { position: { x: 60, y: 40 } });
    assert.equal(await page.evaluate(() => !!document.activeElement.closest('.huge-wrap .cm-editor')), true, 'a click in the text gives it the keys');
    await page.keyboard.press('Alt+PageDown');
    await page.waitForFunction((was) => window.penwick.active.editor.getValue().split('\n')[0] !== was, shownFirst, { timeout: 120000 });
    await page.click('.hv-bar button[aria-label="End of the file"]');
    await page.waitForFunction(() => window.penwick.active.editor.getValue().endsWith('tail line 2000\n'), null, { timeout: 120000 });
    await statusShows(page, /^Byte [\d,]+, Col \d+$/);
    st = await ed();
    assert.equal(st.base, 0, 'a page beyond the counted part has no line numbers yet');
    await page.fill('.hv-find', 'needle');
    await page.press('.hv-find', 'Shift+Enter');
    await page.waitForFunction(() => { const e = window.penwick.active.editor; return e.getValue().slice(e.selectionStart, e.selectionEnd) === 'NEEDLE'; }, null, { timeout: 120000 });
    assert.equal((await ed()).line, 'tail line 1991 NEEDLE');
    await page.fill('.hv-find', 'tail line 1995');
    await page.press('.hv-find', 'Enter');
    await page.waitForFunction(() => { const e = window.penwick.active.editor; return e.getValue().slice(e.selectionStart, e.selectionEnd) === 'tail line 1995'; }, null, { timeout: 120000 });
    // The page is the last one already, so the caret at the end tells that the button's work is done.
    await page.click('.hv-bar button[aria-label="End of the file"]');
    await page.waitForFunction(() => {
      const e = window.penwick.active.editor;
      const t = e.getValue();
      return t.endsWith('tail line 2000\n') && e.selectionStart === t.length && e.selectionEnd === t.length;
    });
    fs.appendFileSync(log, 'grown line 1\ngrown line 2\n');
    // The disk check may be running already (a change event, the timer), so ask until the new lines are in.
    await page.waitForFunction(() => {
      if (window.penwick.active.editor.getValue().endsWith('grown line 2\n')) return true;
      window.penwick.checkDiskChanges();
      return false;
    }, null, { timeout: 120000, polling: 2000 });
    assert.equal(await page.evaluate(() => { const e = window.penwick.active.editor; return e.selectionStart === e.getValue().length; }), true, 'the caret stays at the end');
    await page.evaluate(() => window.penwick.closeDoc(window.penwick.active));

    // The hex viewer: rows as wide as the window, drawn once when it opens and only near the
    // view (a page is 64 Ki cells), the keys its own at once, go to an offset, a selection kept.
    await page.evaluate(() => {
      const d = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
      window.__hexDraws = 0;
      Object.defineProperty(Element.prototype, 'innerHTML', { configurable: true, get: d.get, set(v) { if (this.classList?.contains('hex-rows')) window.__hexDraws++; d.set.call(this, v); } });
      window.__innerHTML = d;
    });
    const hexOpened = run(page, 'file.viewHex');
    await pick(page, 'blob.bin');
    await hexOpened;
    await page.waitForSelector('.hex-wrap .hex-row', { timeout: 120000 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const perRow = await page.$$eval('.hex-row:first-child .hex-byte', (c) => c.length);
    assert.ok(perRow >= 8 && perRow % 4 === 0, 'bytes per row follow the width: ' + perRow);
    assert.equal(await page.evaluate(() => { Object.defineProperty(Element.prototype, 'innerHTML', window.__innerHTML); return window.__hexDraws; }), 1, 'the first page is drawn once, at the width shown');
    assert.equal(await page.textContent('.hex-row:first-child .hex-off'), '00000000');
    const rowsOf = () => page.evaluate(() => {
      const d = document.querySelector('.hex-dump'), rows = [...d.querySelectorAll('.hex-row')], box = d.getBoundingClientRect();
      const seen = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
      return { made: rows.length, seen: seen.map((r) => parseInt(r.querySelector('.hex-off').textContent, 16)), top: d.scrollTop, room: d.scrollHeight - d.clientHeight };
    });
    const atOpen = await rowsOf();
    assert.ok(atOpen.made < 65536 / perRow / 4, `only rows near the view are made: ${atOpen.made}`);
    assert.equal(atOpen.seen[0], 0);
    // The page's full height scrolls: its last row is made when scrolled to.
    await page.evaluate(() => { const d = document.querySelector('.hex-dump'); d.scrollTop = d.scrollHeight; });
    await page.waitForFunction((per) => [...document.querySelectorAll('.hex-row .hex-off')].some((o) => parseInt(o.textContent, 16) === Math.floor(65535 / per) * per), perRow);
    const bottom = await rowsOf();
    assert.ok(bottom.top > 0 && bottom.top >= bottom.room - 1, 'scrolled to the end of the page');
    assert.equal(bottom.seen.at(-1), Math.floor(65535 / perRow) * perRow, 'the last row shown is the page\'s last');
    for (let i = 1; i < bottom.seen.length; i++) assert.equal(bottom.seen[i] - bottom.seen[i - 1], perRow, 'rows shown follow each other');
    // The dump has the keys from the start: Alt+PageDown turns the page without a click first.
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('hex-dump')), true);
    await page.keyboard.press('Alt+PageDown');
    await page.waitForFunction(() => window.penwick.active.hex.page.start === 65536);
    assert.deepEqual((await rowsOf()).seen.slice(0, 2), [65536, 65536 + perRow], 'the next page is read from its top');
    await page.keyboard.press('Alt+PageUp');
    await page.waitForFunction(() => window.penwick.active.hex.page.start === 0);
    await page.fill('.hex-wrap .hv-line', '0x1A0');
    await page.press('.hex-wrap .hv-line', 'Enter');
    await page.waitForSelector('.hex-byte.hex-sel');
    assert.equal(await page.textContent('.hex-byte.hex-sel'), 'a0');
    await statusShows(page, /^0x000001a0$/);
    // A selection made, scrolled out of view and back, is still shown.
    await page.evaluate(() => window.penwick.active.hex.select(0x1a0, 0x1a0 + 3 * 4096));
    await page.evaluate(() => { const d = document.querySelector('.hex-dump'); d.scrollTop = d.scrollHeight / 2; });
    await page.waitForFunction(() => [...document.querySelectorAll('.hex-row .hex-off')].some((o) => parseInt(o.textContent, 16) > 0x1a0 + 3 * 4096));
    assert.equal(await page.evaluate(() => {
      const h = window.penwick.active.hex;
      return [...document.querySelectorAll('.hex-byte[data-i]')].every((c) => { const t = h.page.start + +c.dataset.i; return c.classList.contains('hex-sel') === (t >= h.sel.start && t < h.sel.end); });
    }), true, 'the cells made while scrolling are painted as the selection says');
    await page.evaluate(() => window.penwick.active.hex.select(0x1a0, 0x1a1));
    await page.click('.hex-wrap .hv-bar button[aria-label="End of the file"]');
    // The button reads the last page in the background: wait for it.
    await page.waitForFunction(() => { const p = window.penwick.active.hex.page; return p.start === 34_464 && p.end === 100_000; }, null, { timeout: 60000 });
    assert.match(await page.textContent('.hex-wrap .hv-info'), /^Selected: 1 byte · 0x000001a0–0x000001a0$/, 'the selection stays while paging');

    // The table view of a CSV file: its rows, a numeric sort and the count.
    await run(page, 'file.open').catch(() => {});
    await pick(page, 'data.csv');
    await page.waitForFunction(() => document.title === 'data.csv - Penwick');
    const table = run(page, 'view.table');
    await page.waitForSelector('.csv-dlg .csv-table');
    assert.equal(await page.textContent('.csv-count'), '3000 rows · 3 columns · showing the first 2000; Copy takes them all');
    // What is typed first goes to the filter.
    await page.keyboard.type('n, 299');
    await page.waitForFunction(() => document.querySelector('.csv-count').textContent.startsWith('11 of 3000 rows'));
    await page.fill('.csv-filter', '');
    // The filter redraws the table a moment after the typing: the header is clicked once it has.
    await page.waitForFunction(() => document.querySelector('.csv-count').textContent.startsWith('3000 rows'));
    await page.click('.csv-th');
    assert.equal(await page.textContent('.csv-table tr:nth-child(2) .csv-td'), '1');
    // The keys reach the grid: Tab from the filter, Page Down scrolls it, Enter on a column's name sorts.
    await page.focus('.csv-filter');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('csv-body')), true);
    await page.keyboard.press('PageDown');
    await page.waitForFunction(() => document.querySelector('.csv-body').scrollTop > 0);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('.csv-table tr:nth-child(2) .csv-td'), '3000');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-sort')), 'descending');
    assert.equal(await page.locator('.csv-dlg').count(), 1, 'Enter on a column name leaves the dialog open');
    await page.keyboard.press('Escape');
    await table;
  }, { width: 1280, height: 840 });
});

test('go to anything with a line number, typed in a viewer tab: the file\'s line, or the hex viewer\'s offset box', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-viewer-goto-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  // About three pages, so that the line asked for is not the line of the page shown.
  fs.writeFileSync(path.join(c, 'lines.txt'), Array.from({ length: 450_000 }, (_, i) => `line ${i + 1}\n`).join(''));
  await withPage(root, c, async (page) => {
    const opened = run(page, 'file.openViewer');
    await pick(page, 'lines.txt');
    await opened;
    await page.waitForSelector('.huge-wrap .hv-bar');
    await page.click('.hv-bar button[aria-label="Next page (Alt+PageDown)"]');
    await page.waitForFunction(() => window.penwick.active.viewer.page.start > 0);
    const gotoTyped = async (typed, label) => {
      await page.keyboard.press('Control+P');
      await page.waitForSelector('.overlay .pick-in');
      await page.keyboard.type(typed);
      await page.waitForSelector(`.overlay .pick-label:text-is("${label}")`);
      await page.keyboard.press('Enter');
      await page.waitForSelector('.overlay', { state: 'detached' });
    };
    await gotoTyped(':5', 'Go to line 5');
    await page.waitForFunction(() => {
      const a = window.penwick.active, e = a.editor;
      return a.viewer.page.start === 0 && e.getValue().slice(e.selectionStart).startsWith('line 5\n');
    });
    await statusShows(page, /^Ln 5, Col 1$/);
    // The hex viewer of the same file: the line form gives its offset box the keys, as Ctrl+G does there.
    await run(page, 'file.viewHex');
    await page.waitForSelector('.hex-wrap .hex-row');
    await gotoTyped('12', 'Go to line 12');
    await page.waitForFunction(() => document.activeElement?.matches('.hex-wrap .hv-line'));
    await page.keyboard.type('0xE');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.hex-byte.hex-sel');
    assert.equal(await page.textContent('.hex-byte.hex-sel'), '6c', 'the first byte of line 3');
  });
});
