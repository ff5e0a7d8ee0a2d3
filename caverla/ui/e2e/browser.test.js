import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPanel } from './panel_session.mjs';
import { patience } from '../../../tools/testing/browser.mjs';

const until = async (page, fn, arg, ms = patience) => page.waitForFunction(fn, arg, { timeout: ms, polling: 100 });
const flashed = (page, re) => until(page, (src) => new RegExp(src).test(document.getElementById('flash').textContent), re.source);

test('the browser against a real store: save, favourite, rename, a folder, move, export and import a library', async () => {
  const { page, errors, dir, browser, close } = await openPanel('cv-browser-');
  const out = path.join(dir, 'out');
  try {
    await page.click('#btn-presets');
    // The factory set is installed on the first opening.
    await until(page, () => window.cv.state().presets.length > 800);
    const mine = (name) => page.evaluate((n) => window.cv.state().presets.find((p) => !p.factory && p.name === n), name);

    // Save into the Users root: the playing preset is a factory one.
    await page.keyboard.press('F1');
    await page.fill('.br-save-name', 'My Room');
    await page.keyboard.press('Enter');
    await until(page, () => window.cv.state().presets.some((p) => !p.factory && p.name === 'My Room'));
    assert.ok(fs.existsSync(path.join(dir, 'presets', 'Users', 'My Room.zqpv')));

    // Star it from the list of Users.
    await page.click('[data-key="Users:"]');
    await page.click('.br-item:has-text("My Room") .br-star');
    await until(page, () => window.cv.state().presets.find((p) => p.name === 'My Room')?.favourite === true);
    assert.equal((await page.textContent('.br-item:has-text("My Room") .br-star')), '★');

    // Rename with F2: the file and the favourite follow.
    await page.click('.br-item:has-text("My Room") .br-pname');
    await page.keyboard.press('F2');
    await page.fill('.br-rename-field', 'Big Room');
    await page.keyboard.press('Enter');
    await until(page, () => window.cv.state().presets.some((p) => !p.factory && p.name === 'Big Room'));
    assert.equal((await mine('Big Room')).favourite, true);
    assert.ok(!fs.existsSync(path.join(dir, 'presets', 'Users', 'My Room.zqpv')));
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(dir, 'presets', 'favorites.json'), 'utf8')), ['Users//Big Room']);

    // A new folder, then the preset dragged into it.
    await page.click('.br-add');
    await page.fill('.br-folder-name', 'Moved');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-key="Users:Moved"]');
    await page.dragAndDrop('.br-item:has-text("Big Room")', '[data-key="Users:Moved"]');
    await until(page, () => window.cv.state().presets.find((p) => p.name === 'Big Room' && !p.factory)?.category === 'Moved');
    assert.ok(fs.existsSync(path.join(dir, 'presets', 'Users', 'Moved', 'Big Room.zqpv')));

    // Export the folder as a sealed library.
    await page.click('[data-key="Users:Moved"]', { button: 'right' });
    await page.click('.br-menu-item:has-text("Export")');
    await page.waitForSelector('.br-libbox .lib-go');
    const box = page.locator('.br-libbox');
    await box.locator('input[type=password]').nth(0).fill('pass word');
    await box.locator('input[type=password]').nth(1).fill('pass word');
    await box.locator('.lib-dest input').fill(out);
    await box.locator('.lib-go').click();
    await flashed(page, /^Exported to /);
    const file = path.join(out, 'Moved.qel');
    assert.equal(fs.readFileSync(file).subarray(0, 8).toString(), 'CAVERLA1');

    // Drop the file on the page and import it: the user's own folder "Moved" keeps its name, the library gets its own.
    const b64 = fs.readFileSync(file).toString('base64');
    await page.evaluate((data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], 'Moved.qel'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, b64);
    await page.waitForSelector('.br-libbox .lib-name');
    assert.equal(await page.textContent('.br-libbox .lib-name'), 'Moved');
    await page.locator('.br-libbox input[type=password]').fill('wrong');
    await page.click('.br-libbox .lib-go');
    await until(page, () => document.querySelector('.br-libbox .lib-error')?.textContent === 'wrong password (or the library is damaged)');
    await page.locator('.br-libbox input[type=password]').fill('pass word');
    await page.click('.br-libbox .lib-go');
    await flashed(page, /^Imported 1 patch into Users › Moved$/);
    assert.deepEqual(await page.evaluate(() => window.cv.state().browser.folder), 'Moved 2');
    assert.ok(fs.existsSync(path.join(dir, 'presets', 'Users', 'Moved 2', 'Big Room.zqpv')));
    assert.ok(fs.existsSync(path.join(dir, 'presets', 'Users', 'Moved 2', 'library.json')));
    await until(page, () => window.cv.state().presets.filter((p) => p.name === 'Big Room').length === 2);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
