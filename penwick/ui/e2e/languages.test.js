// The editor page in each language whose table the build carries: it boots
// translated, Arabic runs its messages right to left, and the top bar, the
// first menu and the language dialog fit their texts and draw every letter in
// the page's own fonts. A screenshot of each lies in the build folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { binaryDir, launchBrowser } from '../../../tools/testing/browser.mjs';
import { mimeOf } from '../../../tools/pages/build-page.mjs';
import { loadTableFile } from '../../../tools/pages/lang_tables.mjs';
import { unfitTexts, systemDrawnTexts } from '../../../tools/testing/text_fit.mjs';
import { LANGUAGES } from '../src/i18n.js';
import { MENUS } from '../src/commands.js';

const www = path.join(binaryDir, 'pages/penwick_page/www');
const shots = path.join(binaryDir, 'e2e-shots/languages/editor');
// The face each language's own letters must be drawn in (Japanese takes the Japanese Han forms).
const SCRIPT_FONT = { zh: /^Noto Sans SC/, hi: /^Noto Sans Devanagari/, ar: /^Noto Sans Arabic/, bn: /^Noto Sans Bengali/, ru: /^Noto Sans$/, ja: /^Noto Sans JP/, th: /^Noto Sans Thai/ };
const present = LANGUAGES.filter((l) => l.code !== 'en' && fs.existsSync(path.join(www, 'lang', l.code + '.js'))).map((l) => l.code);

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

test('the editor boots in every language it carries, its texts fitting and drawn', async (t) => {
  if (!present.length) t.diagnostic('the build carries no translation table: English only');
  fs.mkdirSync(shots, { recursive: true });
  const server = await serve(www);
  const browser = await launchBrowser({ viewport: { width: 1366, height: 768 } });
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const cdp = await page.context().newCDPSession(page);
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    const problems = [];
    for (const code of ['en', ...present]) {
      const table = code === 'en' ? {} : await loadTableFile(path.join(www, 'lang', code + '.js'));
      const want = (text) => table[text] || text;
      await page.evaluate((c) => localStorage.setItem('penwick.lang', JSON.stringify(c)), code);
      await page.reload();
      await page.waitForSelector('body[data-booted="true"]');
      await page.evaluate(() => document.fonts.ready);
      assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.classList.contains('rtl-text')]),
        [code, code === 'ar'], `${code}: language attribute and direction`);
      assert.deepEqual(await page.$$eval('.topmenu .mb', (m) => m.map((e) => e.textContent)), MENUS.map(want), `${code}: the menu names`);
      const families = new Set();
      const check = async (what, selector) => {
        await page.evaluate(() => { void document.body.offsetWidth; return document.fonts.ready; });
        await page.locator(selector).first().screenshot({ path: path.join(shots, `${code}-${what}.png`) });
        // The skin's name is no translated text: it is the part of the top bar made to give way.
        for (const p of await unfitTexts(page, selector, '.skin-label')) problems.push(`${code} ${what}: ${p}`);
        for (const p of await systemDrawnTexts(page, cdp, selector, families)) problems.push(`${code} ${what}: drawn by a font the page lacks: ${p}`);
      };
      await check('topbar', '.topbar');
      await page.dispatchEvent('.topmenu .mb >> nth=0', 'mousedown');
      await page.waitForSelector('.menu-drop .menu-item');
      await check('menu', '.menu-drop');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.menu-drop', { state: 'detached' });
      await page.click('.lang-btn');
      await page.waitForSelector('.dialog .pick-row');
      assert.equal(await page.textContent('.dialog .dlg-title > span'), want('Language'), `${code}: the dialog's title`);
      assert.equal(await page.$eval('.dialog .dlg-title', (e) => getComputedStyle(e).direction), code === 'ar' ? 'rtl' : 'ltr', `${code}: the title's direction`);
      await check('dialog', '.dialog');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.dialog', { state: 'detached' });
      const otherHan = { ja: /^Noto Sans SC/, zh: /^Noto Sans JP/ }[code];
      if (otherHan) assert.ok(![...families].some((f) => otherHan.test(f)), `${code}: no Han letter in the other language's forms`);
      if (SCRIPT_FONT[code]) assert.ok([...families].some((f) => SCRIPT_FONT[code].test(f)), `${code}: its letters drawn in ${SCRIPT_FONT[code]}, not only in ${[...families]}`);
    }
    assert.deepEqual(problems, []);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
