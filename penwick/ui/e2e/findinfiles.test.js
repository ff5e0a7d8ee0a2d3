// Find in files in the real page against the real back end, on a planted
// tree whose counts are known: a plain query over CR LF, CR and LF lines with
// a binary file skipped and a file with more matches than it lists; a regular
// expression that spans a line break and ones that cannot; and a folder with more matching files
// than the search takes, where the title says how many were left out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, patience, startServer } from '../../../tools/testing/browser.mjs';

const run = (page, id) => page.evaluate((c) => { window.penwick.exec(c); }, id);

async function until(page, fn, arg, timeout = patience) {
  try {
    await page.waitForFunction(fn, arg, { timeout });
  } catch (e) {
    const state = await page.evaluate(() => ({ toast: document.querySelector('.toast')?.textContent, title: document.querySelector('.fif-title')?.textContent }));
    throw new Error(e.message + ' ' + JSON.stringify(state));
  }
}

// Runs one search from the dialog and waits for its final title (the progress box closed).
async function search(page, query, folder, { regex = false } = {}) {
  await run(page, 'search.findInFiles');
  await page.waitForSelector('.fif-dlg');
  await page.fill('.fif-dlg input[aria-label="Find what:"]', query);
  await page.fill('.fif-dlg input[aria-label="Folder:"]', folder);
  const rx = page.locator('.fif-dlg label:has-text("Regular expression") input');
  if (regex) await rx.check(); else await rx.uncheck();
  await page.click('.dlg-btns button:has-text("Find all")');
  await until(page, () => !document.querySelector('.fif-dlg') && !document.querySelector('.prog') && !document.querySelector('.fif-panel').hidden
    && !/searching/.test(document.querySelector('.fif-title').textContent));
  // Only the blocks near the view are in the page: the files and their listed lines are read from the panel's model.
  return page.evaluate(() => {
    const panel = window.penwick.findPanel;
    const rows = panel.rows;
    return {
      title: document.querySelector('.fif-title').textContent,
      files: panel.order.map((b) => [[...b.file.path, b.file.name].join('\\'), '(' + b.file.count + ')', rows.filter((r) => r.lines === b.lines).length]),
      more: [...document.querySelectorAll('.fif-more')].map((m) => m.textContent),
      rows: rows.length,
    };
  });
}

test('find in files: complete counts, lines of every kind of break, and a limit that says it cut the search short', { timeout: 720000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-fif-'));
  const c = path.join(root, 'c');
  const tree = path.join(c, 'tree');
  fs.mkdirSync(path.join(tree, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(tree, 'one.h'), 'size_t a;\nint b;\r\nsize_t c; SIZE_T d;\n');
  fs.writeFileSync(path.join(tree, 'two.c'), 'static_assert (sizeof(size_t) == 8);\rstatic_assert\n  (1);\nvoid f();\n');
  fs.writeFileSync(path.join(tree, 'three.h'), 'nothing here\n');
  fs.writeFileSync(path.join(tree, 'bin.dat'), Buffer.from('size_t static_assert(\0', 'latin1'));
  fs.writeFileSync(path.join(tree, 'sub', 'four.hpp'), 'size_t\n'.repeat(1003));
  const big = path.join(c, 'big');
  for (let d = 0; d < 10; d++) {
    fs.mkdirSync(path.join(big, 'd' + d), { recursive: true });
    for (let i = 0; i < 501; i++) fs.writeFileSync(path.join(big, 'd' + d, `f${i}.txt`), 'x size_t\n');
  }

  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');

    // A plain query: case ignored, a CR LF and a CR counted as one line break each, the binary file skipped,
    // 1003 matches in one file of which 1000 are listed and the rest named.
    const plain = await search(page, 'size_t', 'C:\\tree');
    assert.equal(plain.title, '"size_t" in C:\\tree: 1007 matches in 3 files (1 binary file skipped)');
    assert.deepEqual(plain.files, [['tree\\one.h', '(3)', 3], ['tree\\sub\\four.hpp', '(1003)', 1000], ['tree\\two.c', '(1)', 1]]);
    assert.deepEqual(plain.more, ['... and 3 more matches in this file']);
    assert.deepEqual(await page.$$eval('.fif-body > .fif-file:first-child + .fif-lines .fif-row', (r) => r.map((x) => [x.querySelector('.fif-ln').textContent,
      x.querySelector('.fif-hit').textContent])), [['1', 'size_t'], ['3', 'size_t'], ['3', 'SIZE_T']]);
    // A row opens its file at the match.
    await page.click('.fif-row:has(.fif-hit:text-is("SIZE_T"))');
    // The file opens first; the match is selected once its text is in the editor.
    await until(page, () => {
      const a = window.penwick.active;
      return a?.name === 'one.h' && a.editor.getValue().slice(a.editor.selectionStart, a.editor.selectionEnd) === 'SIZE_T';
    }).catch(() => {});
    const sel = await page.evaluate(() => { const e = window.penwick.active.editor; return e.getValue().slice(e.selectionStart, e.selectionEnd); });
    assert.equal(sel, 'SIZE_T');

    // A regular expression whose matches span a line break: the files come whole, and only those holding its text are read.
    const rx = await search(page, 'static_assert\\s*\\(', 'C:\\tree', { regex: true });
    assert.equal(rx.title, '"static_assert\\s*\\(" in C:\\tree: 2 matches in 1 file (1 binary file skipped)');
    assert.deepEqual(await page.$$eval('.fif-row .fif-ln', (r) => r.map((x) => x.textContent)), ['1', '2']);

    // One that cannot span a break is matched in the lines holding its text: anchors at line starts, the same counts.
    const anchored = await search(page, '^size_t [a-z]', 'C:\\tree', { regex: true });
    assert.equal(anchored.title, '"^size_t [a-z]" in C:\\tree: 2 matches in 1 file (1 binary file skipped)');
    assert.deepEqual(await page.$$eval('.fif-row .fif-ln', (r) => r.map((x) => x.textContent)), ['1', '3']);
    const spaced = await search(page, 'static_assert *\\(', 'C:\\tree', { regex: true });
    assert.equal(spaced.title, '"static_assert *\\(" in C:\\tree: 1 match in 1 file (1 binary file skipped)');

    // 5010 matching files: the search takes 5000 and says it stopped there.
    const over = await search(page, 'size_t', 'C:\\big');
    assert.equal(over.title, '"size_t" in C:\\big: 5000 matches in 5000 files (only the first 5000 files were searched)');
    assert.equal(over.rows, 5000);
    // Of 5000 blocks only those near the view are in the page; End goes to the last row, which is shown, selected and opens.
    assert.ok(await page.$$eval('.fif-file', (f) => f.length) < 200);
    await page.focus('.fif-list');
    await page.keyboard.press('End');
    await until(page, () => {
      const p = window.penwick.findPanel;
      const el = p.rows[p.cur]?._el;
      if (p.cur !== p.rows.length - 1 || !el?.isConnected || !el.classList.contains('on')) return false;
      const a = el.getBoundingClientRect(), b = p.list.getBoundingClientRect();
      return a.top >= b.top - 1 && a.bottom <= b.bottom + 1;
    });
    const last = await page.evaluate(() => {
      const p = window.penwick.findPanel;
      const f = p.rows[p.cur].file;
      const head = [...document.querySelectorAll('.fif-path')].at(-1).textContent;
      return { name: f.name, path: [...f.path, f.name].join('\\'), head, lastBlock: p.order.at(-1).file === f };
    });
    assert.ok(last.lastBlock);
    assert.equal(last.head, last.path, 'the block of the row is in the page with its header');
    await page.keyboard.press('Enter');
    await until(page, (name) => window.penwick.active?.name === name, last.name);
    // Home goes back to the first row, at the top.
    await page.focus('.fif-list');
    await page.keyboard.press('Home');
    await until(page, () => window.penwick.findPanel.cur === 0 && window.penwick.findPanel.list.scrollTop === 0 && window.penwick.findPanel.rows[0]._el?.isConnected);
    // Escape hides the panel and the keys go on into the text.
    await page.keyboard.press('Escape');
    await until(page, () => window.penwick.findPanel.el.hidden);
    // The row opened holds its match selected: the letter takes its place.
    await page.keyboard.type('Q');
    await until(page, () => /^x Q\n$/.test(window.penwick.active.editor.getValue()));
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
