import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel } from './panel_session.mjs';
import { patience } from '../../../tools/testing/browser.mjs';

const until = async (page, fn, arg, ms = patience) => page.waitForFunction(fn, arg, { timeout: ms, polling: 100 });
// The picture the details pane shows, once it has loaded.
const picture = (page, sel) => until(page, (s) => {
  const img = document.querySelector(s);
  return img && img.complete && img.naturalWidth > 0 ? img.getAttribute('src') : false;
}, sel).then((h) => h.jsonValue());

test('the details pane shows each factory folder its picture and the emblem for the factory set', async () => {
  const { page, errors, close } = await openPanel('cv-card-');
  try {
    await page.click('#btn-presets');
    await until(page, () => window.cv.state().presets.length > 800);

    await page.click('[data-key="factory:"]');
    assert.equal(await picture(page, '.det-pic img'), 'emblem.svg');
    for (const [folder, file] of [['Lush', 'lush'], ['Large Spaces', 'large-spaces'], ['T246 Vintage', 't246-vintage'], ['480L', '480l']]) {
      await page.click(`[data-key="factory:${folder}"]`);
      assert.equal(await picture(page, '.det-pic img'), `folders/${file}.svg`, folder);
      assert.equal(await page.textContent('.det-title'), folder);
    }
    // A factory patch shows its top folder's picture on its source card.
    await page.click('.br-item .br-pname');
    assert.equal(await picture(page, '.det-source .det-pic img'), 'folders/480l.svg');
    assert.equal(await page.textContent('.det-source strong'), 'Caverla Factory Patch');
    // Users keep their letter.
    await page.click('[data-key="Users:"]');
    assert.equal(await page.textContent('.det-pic'), 'U');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
