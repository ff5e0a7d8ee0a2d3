// The editor page in Chromium as a plain browser page (no desktop shell):
// boot, typing, the command bar, the second view and the session after a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { binaryDir, launchBrowser } from '../../../tools/testing/browser.mjs';
import { mimeOf } from '../../../tools/pages/build-page.mjs';

function serve(dir) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(dir, rel);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) { res.writeHead(404); res.end('not found'); return; }
    res.writeHead(200, { 'content-type': mimeOf(file) });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() })));
}

/**
 * Serves the built page and opens a fresh browser tab on it (not loaded yet), then runs
 * `body(page, errors, url)`; `errors` gathers the page's uncaught errors. Closes both after.
 */
async function withPage(body) {
  const server = await serve(path.join(binaryDir, 'pages/penwick_page/www'));
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await body(page, errors, server.url);
  } finally {
    await browser.close();
    server.close();
  }
}

test('the page boots, edits, runs commands and brings its session back', () => withPage(async (page, errors, url) => {
    await page.goto(url);
    await page.waitForSelector('body[data-booted="true"]');
    assert.equal(await page.title(), 'Untitled - Penwick');
    assert.deepEqual(await page.$$eval('#app > *', (els) => els.map((e) => e.className)), ['topbar', 'main-row', 'cmp-bar', 'fif-panel', 'searchbar', 'statusbar', 'fkeybar', 'toast']);
    assert.equal(await page.$$eval('.pane-0 .tab', (t) => t.length), 1, 'one new empty document');
    assert.equal(await page.textContent('.st-len'), '1 lines · 0 chars · 0 words');

    await page.click('.pane-0 .cm-content');
    await page.keyboard.type('first document');
    assert.equal(await page.textContent('.pane-0 .tab.on .tab-name'), '* Untitled');

    // Ctrl+F finds in the document and Escape goes back to the text.
    await page.keyboard.press('Control+f');
    await page.keyboard.type('doc');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => [window.penwick.active.editor.selectionStart, window.penwick.active.editor.selectionEnd]), [6, 6],
      'the caret sits at the start of the match');
    await page.keyboard.press('Escape');
    assert.ok(await page.$eval('.searchbar', (f) => !f.classList.contains('open')));

    // The command bar finds "New" and runs it; the keyboard moves it to the second view.
    await page.click('.cmdb-input');
    await page.keyboard.type('new');
    assert.equal(await page.textContent('.cmdb-row.cmdb-sel .cmdb-title'), 'New');
    assert.equal(await page.$eval('.cmdb-row.cmdb-sel', (row) => {
      const r = row.getBoundingClientRect();
      return row.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    }), true, 'the list shows above the status bar, not cut off by it');
    await page.keyboard.press('Enter');
    assert.equal(await page.$$eval('.pane-0 .tab', (t) => t.length), 2);
    await page.click('.pane-0 .cm-content');
    await page.keyboard.type('second');
    await page.click('.cmdb-input');
    await page.keyboard.type('move to other');
    await page.keyboard.press('Enter');
    assert.ok(await page.$eval('.panes', (e) => e.classList.contains('split')));
    assert.equal(await page.$$eval('.pane-1 .tab', (t) => t.length), 1);

    // Ctrl+W on a dirty tab asks; Cancel keeps it.
    await page.keyboard.press('Control+w');
    await page.waitForSelector('.overlay .dialog');
    assert.match(await page.textContent('.overlay .msg'), /Save changes to "Untitled"\?/);
    await page.keyboard.press('Escape');
    assert.equal(await page.$$eval('.pane-1 .tab', (t) => t.length), 1);

    // The session is saved 1.5 s after the last change and restored, unsaved texts included.
    await page.waitForFunction(() => (JSON.parse(localStorage.getItem('penwick.session') ?? 'null')?.docs ?? []).filter((d) => d.backup).length === 2);
    await page.reload();
    await page.waitForSelector('body[data-booted="true"]');
    const texts = await page.evaluate(() => window.penwick.docs.map((d) => d.editor.getValue()).sort());
    assert.ok(texts.includes('first document') && texts.includes('second'), JSON.stringify(texts));
    assert.equal(await page.$$eval('.pane-1 .tab', (t) => t.length), 1, 'the second view comes back');
    assert.deepEqual(errors, []);
}));

test('the fonts the page asks for before its script are the default skin\'s first interface and code fonts', () => withPage(async (page, errors, url) => {
    await page.goto(url);
    await page.waitForSelector('body[data-booted="true"]');
    const seen = await page.evaluate(async () => {
      const abs = (u) => new URL(u, location.href).href;
      const preloaded = [...document.querySelectorAll('link[rel="preload"][as="font"]')].map((l) => l.href).sort();
      const first = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).split(',')[0].trim().replace(/^['"]|['"]$/g, '');
      const families = [first('--font-ui'), first('--font-mono')];
      const named = [];
      for (const sheet of document.styleSheets) {
        for (const r of sheet.cssRules) {
          if (!(r instanceof CSSFontFaceRule) || !families.includes(r.style.getPropertyValue('font-family').replace(/^['"]|['"]$/g, ''))) continue;
          for (const m of r.style.getPropertyValue('src').matchAll(/url\("?([^")]+)"?\)/g)) named.push(abs(new URL(m[1], sheet.href).href));
        }
      }
      const fetched = await Promise.all(preloaded.map((u) => fetch(u).then((r) => r.ok)));
      return { preloaded, named: named.sort(), families, fetched };
    });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.skin), 'tramsel', 'the default skin');
    assert.equal(seen.preloaded.length, 2, JSON.stringify(seen));
    assert.deepEqual(seen.preloaded, seen.named, JSON.stringify(seen.families));
    assert.deepEqual(seen.fetched, [true, true]);
}));

test('a long text\'s words are counted by the page\'s worker, as the page itself counts them', () => withPage(async (page, errors, url) => {
    // The page's workers, and the answers they send.
    await page.addInitScript(() => {
      const Base = window.Worker;
      window.__workerAnswers = 0;
      window.Worker = class extends Base {
        constructor(...args) { super(...args); this.addEventListener('message', () => window.__workerAnswers++); }
      };
    });
    await page.goto(url);
    await page.waitForSelector('body[data-booted="true"]');
    // Words of ASCII and Latin-1 letters, which every segmenter cuts alike; CRLF lines, and a last line without a break.
    const label = await page.evaluate(async () => {
      const text = Array.from({ length: 70_000 }, (_, i) => `word${i} café's naïve ${i}`).join('\r\n') + '\r\nlast line';
      window.penwick.addDecodedDoc('long.txt', { text, encoding: 'utf-8', bom: false, eol: '\r\n' });
      const len = document.querySelector('.st-len');
      for (let i = 0; i < 400 && !/words/.test(len.textContent); i++) await new Promise((r) => setTimeout(r, 10));
      return len.textContent;
    });
    assert.match(label, /· 280,002 words$/);
    const fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((r) => new URL(r.name).pathname));
    assert.ok(fetched.includes('/src/words_worker.js'), 'the worker was loaded');
    assert.equal(await page.evaluate(() => window.__workerAnswers), 1, 'and it answered');
    assert.deepEqual(errors, []);
}));
