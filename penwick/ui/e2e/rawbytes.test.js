// Files whose bytes are not plain text, in the real page against the real back
// end: a program and texts with mixed line endings, zero bytes or broken UTF-8
// opened with Ctrl+O and saved unedited with Ctrl+S come back byte for byte; a
// program is offered in the hex viewer, whose rows are measured in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

async function openWithCtrlO(page, name) {
  await page.keyboard.press('Control+o');
  await page.waitForSelector('.fb-dlg .fb-row');
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
}

/** Answers the question asked for a file that is not text, after checking its wording. */
async function answerNotText(page, name, button) {
  await page.waitForSelector('.overlay:has-text("Not a text file")');
  assert.match(await page.textContent('.overlay'), new RegExp(`"${name.replace('.', '\\.')}" holds bytes that are not text`));
  // The label marks its access key, so it is matched by its whole text.
  const index = await page.$$eval('.overlay .dlg-btns button', (bs, want) => bs.findIndex((b) => b.textContent === want), button);
  assert.ok(index >= 0, button);
  await page.locator('.overlay .dlg-btns button').nth(index).click();
}

async function saveUnedited(page, name) {
  await page.keyboard.press('Control+s');
  await page.waitForFunction((n) => document.querySelector('.toast.show')?.textContent === 'Saved ' + n, name);
}

/** The first row of the hex dump: cell boxes, digit boxes and the room the dump gives. */
const measureHex = (page) => page.evaluate(() => {
  const dump = document.querySelector('.hex-dump');
  const cs = getComputedStyle(dump);
  const row = dump.querySelector('.hex-row');
  const digits = (cell) => { const r = document.createRange(); r.selectNodeContents(cell); return r.getBoundingClientRect(); };
  const cells = [...row.querySelectorAll('.hex-byte')].map((c) => ({ box: c.getBoundingClientRect().toJSON(), text: digits(c).toJSON() }));
  const left = dump.getBoundingClientRect().left + parseFloat(cs.paddingLeft);
  return {
    cells, rowHeight: row.getBoundingClientRect().height, rowsHeight: dump.querySelector('.hex-rows').getBoundingClientRect().height, left, right: left + dump.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight),
    rowEnd: row.lastElementChild.getBoundingClientRect().right, sideways: dump.scrollWidth - dump.clientWidth,
    charWidth: document.querySelector('.hex-probe').getBoundingClientRect().width / 64, gap: parseFloat(cs.getPropertyValue('--hex-gap')),
    paneWidth: dump.closest('.editor-host').getBoundingClientRect().width, dumpWidth: dump.getBoundingClientRect().width,
  };
});

test('bytes that are not plain text are saved back unchanged, and a program is offered as hex', { timeout: 900000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-rawbytes-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  fs.copyFileSync('/bin/true', path.join(c, 'program'));
  fs.copyFileSync('/bin/true', path.join(c, 'program2'));
  const texts = [
    ['crlf.txt', Buffer.from('first\r\nsecond\r\nthird\r\n'), false],
    ['lone-cr.txt', Buffer.from('one\rtwo\rthree'), false],
    ['mixed.txt', Buffer.from('dos\r\nunix\nmac\rend\r\n'), false],
    ['broken-utf8.txt', Buffer.from([0x61, 0xc3, 0x28, 0x0d, 0x0a, 0xe2, 0x82, 0x0a, 0xff]), false],
    ['nul.txt', Buffer.from('key\0value\r\nnext\0line\n'), true],
  ];
  for (const [name, bytes] of texts) fs.writeFileSync(path.join(c, name), bytes);
  const program = fs.readFileSync(path.join(c, 'program'));
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    page.setDefaultTimeout(60000);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');

    // The program: offered as hex, opened in the editor on request, saved unedited.
    await openWithCtrlO(page, 'program');
    await answerNotText(page, 'program', 'Open in the editor');
    await page.waitForFunction(() => document.title === 'program - Penwick');
    const inode = fs.statSync(path.join(c, 'program')).ino;
    await saveUnedited(page, 'program');
    assert.notEqual(fs.statSync(path.join(c, 'program')).ino, inode, 'the file was written again');
    assert.ok(fs.readFileSync(path.join(c, 'program')).equals(program), 'the program is byte-identical');

    for (const [name, bytes, binary] of texts) {
      await openWithCtrlO(page, name);
      if (binary) await answerNotText(page, name, 'Open in the editor');
      await page.waitForFunction((n) => document.title === n + ' - Penwick', name);
      const before = fs.statSync(path.join(c, name)).ino;
      await saveUnedited(page, name);
      assert.notEqual(fs.statSync(path.join(c, name)).ino, before, name + ' was written again');
      assert.deepEqual([...fs.readFileSync(path.join(c, name))], [...bytes], name);
    }

    // An edit is saved as text: one line ending throughout, the dominant one.
    await page.click('.pane-0 .tab:has-text("mixed.txt")');
    await page.click('.pane-0 .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('!');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.title === 'mixed.txt - Penwick');
    assert.equal(fs.readFileSync(path.join(c, 'mixed.txt'), 'latin1'), 'dos\r\nunix\r\nmac\r\nend\r\n!');

    // The second copy in the hex viewer: pairs apart, rows as wide as the pane allows.
    await openWithCtrlO(page, 'program2');
    await answerNotText(page, 'program2', 'Open in the hex viewer');
    await page.waitForSelector('.hex-wrap .hex-row');
    assert.equal(await page.textContent('.hex-row:first-child .hex-byte'), '7f');
    // Each byte is its own character in the text column: no runs joined into one symbol.
    assert.equal(await page.$eval('.hex-row .hex-ascii', (e) => getComputedStyle(e).fontVariantLigatures), 'none');
    for (const width of [1400, 820]) {
      await page.setViewportSize({ width, height: 900 });
      await page.waitForFunction((w) => Math.abs(document.querySelector('.hex-dump').getBoundingClientRect().width - w) < 1 &&
        window.penwick.active.hex.fittedFor.startsWith(String(document.querySelector('.hex-dump').clientWidth) + '|'), width);
      const m = await measureHex(page);
      const per = m.cells.length;
      assert.equal(m.dumpWidth, m.paneWidth, `${width}: the dump takes the pane's width`);
      for (let i = 1; i < per; i++) {
        const gap = m.cells[i].text.left - m.cells[i - 1].text.right;
        assert.ok(gap >= 0.9 * m.charWidth, `${width}: digits of bytes ${i - 1} and ${i} are ${gap.toFixed(1)} px apart`);
        assert.ok(m.cells[i].box.left >= m.cells[i - 1].box.right - 0.01, `${width}: cells ${i - 1} and ${i} overlap`);
        assert.ok(m.cells[i - 1].text.right <= m.cells[i - 1].box.right + 0.01, `${width}: digits of byte ${i - 1} leave their cell`);
      }
      assert.ok(m.rowEnd <= m.right + 0.5 && m.sideways <= 1, `${width}: the row fits (${m.rowEnd} of ${m.right})`);
      // Four more bytes (the step rows change by) would not have fitted.
      const byteWidth = m.cells[1].box.left - m.cells[0].box.left;
      assert.ok(m.right - m.rowEnd < 4 * (byteWidth + m.charWidth) + m.gap, `${width}: ${per} bytes leave ${(m.right - m.rowEnd).toFixed(0)} px unused`);
      // Rows are made near the view only; the page's height is that of all its rows.
      const rows = Math.ceil(Math.min(program.length, 65536) / per);
      assert.ok(Math.abs(m.rowsHeight - rows * m.rowHeight) < 1, `${width}: the height of ${rows} rows of ${per} bytes`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
