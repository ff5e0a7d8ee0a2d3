// Preferences in the real editor page against the real back end: the line
// numbers beside the text after a font change, in both engines.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';
import { lineHeightFor } from '../src/lineedits.js';

let root, drive, server, browser;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-prefs-'));
  drive = path.join(root, 'c');
  fs.mkdirSync(drive);
  server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${drive}` });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(root, { recursive: true, force: true });
});

/** A fresh page of the editor with the files written to drive C first. */
async function openPage(files = {}) {
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(drive, name), text);
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 840 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('fresh')) { localStorage.clear(); sessionStorage.setItem('fresh', '1'); }
  });
  await page.goto(server.url);
  await page.waitForSelector('body[data-booted="true"]');
  return page;
}

async function openFile(page, name) {
  await page.keyboard.press('Control+o');
  await page.waitForSelector('.fb-dlg .fb-row');
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
  await page.waitForFunction((n) => document.title === n + ' - Penwick', name);
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Each line's text names its number, so a number is matched with its line wherever the view stands.
const numbered = (n) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n');

for (const engine of ['cm6', 'classic']) {
  test(`${engine}: after a font change each line number stands beside its line, inside the gutter`, { timeout: 300000 }, async () => {
    const page = await openPage({ 'three.txt': numbered(3), 'long.txt': numbered(20000) });
    // [file, line scrolled to the top]
    for (const [file, top] of [['three.txt', 0], ['long.txt', 12000]]) {
      await openFile(page, file);
      if (engine === 'classic' && await page.evaluate(() => window.penwick.editorEngine) !== 'classic') await page.evaluate(() => window.penwick.exec('editor.engine'));
      await page.waitForSelector(engine === 'classic' ? '.pane-0 .ed-ln' : '.pane-0 .cm-line');
      await page.evaluate((n) => window.penwick.active.editor.scrollToLine(n), top);
      // Up, down past the first size, to the smallest and back to the default.
      for (const size of [48, 22, 8, 15, 48, 15]) {
        await page.evaluate((s) => window.penwick.setFont(s), size);
        await frames(page);
        const got = await page.evaluate((classic) => {
          const pane = document.querySelector('.pane-0');
          const gutter = pane.querySelector(classic ? '.ed-gutter' : '.cm-gutters').getBoundingClientRect();
          const mid = (r) => (r.top + r.bottom) / 2;
          const lines = new Map([...pane.querySelectorAll(classic ? '.ed-hl > div' : '.cm-line')].map((l) => [l.textContent, l.getBoundingClientRect()]));
          const shown = [...pane.querySelectorAll(classic ? '.ed-ln' : '.cm-lineNumbers .cm-gutterElement')]
            .filter((n) => getComputedStyle(n).visibility !== 'hidden' && /^\d+$/.test(n.textContent))
            .map((n) => [n, n.getBoundingClientRect()]).filter(([, r]) => r.bottom > gutter.top && r.top < gutter.bottom);
          return {
            lineHeight: Math.round(lines.values().next().value.height),
            numbers: shown.map(([n]) => n.textContent),
            off: shown.map(([n, r]) => { const l = lines.get('line ' + n.textContent); return l ? Math.abs(mid(r) - mid(l)) : Infinity; }),
            fits: shown.every(([n, r]) => r.left >= gutter.left - 1 && r.right <= gutter.right + 1 && n.scrollWidth <= n.clientWidth),
          };
        }, engine === 'classic');
        const what = `${file}, ${size} px`;
        assert.equal(got.lineHeight, lineHeightFor(size), `${what}: the text has its new line height`);
        assert.ok(got.numbers.length >= 3, `${what}: numbers are shown ${JSON.stringify(got)}`);
        assert.ok(got.off.every((d) => d <= 1), `${what}: each number beside its line ${JSON.stringify(got)}`);
        assert.equal(got.fits, true, `${what}: each number fits in the gutter`);
      }
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
