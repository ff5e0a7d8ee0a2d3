// The panel in each language whose table the build carries, against a real
// instance: it boots translated, and the title bar, the open language menu and
// the settings dialog fit their texts and draw every letter in the page's own
// fonts. A screenshot of each lies in the build folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel } from './panel_session.mjs';
import { binaryDir } from '../../../tools/testing/browser.mjs';
import { loadTableFile } from '../../../tools/pages/lang_tables.mjs';
import { unfitTexts, systemDrawnTexts } from '../../../tools/testing/text_fit.mjs';
import { LANGUAGES } from '../src/i18n.js';

const www = path.join(binaryDir, 'pages/tonewright_panel_page/www');
const shots = path.join(binaryDir, 'e2e-shots/languages/synth');
// The face each language's own letters must be drawn in (Japanese takes the Japanese Han forms).
const SCRIPT_FONT = { pl: /^Noto Sans$/, ru: /^Noto Sans$/, ja: /^Noto Sans JP/, zh: /^Noto Sans SC/ };
const present = LANGUAGES.filter((l) => l.code !== 'en' && fs.existsSync(path.join(www, 'lang', l.code + '.js'))).map((l) => l.code);

test('the panel boots in every language it carries, its texts fitting and drawn', async (t) => {
  if (!present.length) t.diagnostic('the build carries no translation table: English only');
  fs.mkdirSync(shots, { recursive: true });
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-lang-'));
  const { page, errors, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1500, height: 1000 } });
  try {
    const cdp = await page.context().newCDPSession(page);
    const problems = [];
    for (const code of ['en', ...present]) {
      const table = code === 'en' ? {} : await loadTableFile(path.join(www, 'lang', code + '.js'));
      const want = (text) => table[text] || text;
      await page.evaluate((c) => localStorage.setItem('tonewright.lang', JSON.stringify(c)), code);
      await page.reload();
      await page.waitForSelector('#app[data-ready="1"]');
      assert.equal(await page.evaluate(() => document.documentElement.lang), code, `${code}: the language attribute`);
      assert.equal(await page.getAttribute('.titlebar .lang-button', 'title'), want('Language'), `${code}: the language button's tooltip`);
      const families = new Set();
      const check = async (what, selector) => {
        await page.evaluate(() => { void document.body.offsetWidth; return document.fonts.ready; });
        await page.locator(selector).first().screenshot({ path: path.join(shots, `${code}-${what}.png`) });
        for (const p of await unfitTexts(page, selector)) problems.push(`${code} ${what}: ${p}`);
        for (const p of await systemDrawnTexts(page, cdp, selector, families)) problems.push(`${code} ${what}: drawn by a font the page lacks: ${p}`);
      };
      await check('titlebar', '.titlebar');
      await page.click('.titlebar .lang-button');
      await page.waitForSelector('.lang-menu .lang-item');
      await check('menu', '.lang-menu');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.lang-menu', { state: 'detached' });
      await page.keyboard.press('F3');
      await page.waitForSelector('.dialog .dialog-title');
      assert.equal(await page.textContent('.dialog .dialog-title'), want('Settings'), `${code}: the dialog's title`);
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
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
