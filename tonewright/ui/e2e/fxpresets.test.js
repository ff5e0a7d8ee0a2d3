// The FX preset dialog in Chromium against a real plug-in instance through
// the test bridge: the factory set written on first listing, browsing by
// folder, filter and search, applying a preset to the running patch, and
// saving, renaming and deleting a preset of the user's own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel, saidInStatus } from './panel_session.mjs';


test('FX presets are browsed, applied, saved, renamed and deleted', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-fxp-'));
  const { page, errors, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1500, height: 1000 } });
  try {
    const params = () => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params'));
    const answer = async (text, value) => {
      const dialog = page.locator('.dialog', { hasText: text }).last();
      await dialog.locator('input').fill(value);
      await dialog.locator('.dialog-buttons .primary').click();
    };

    // Opening lists the factory set, written on the way.
    await page.click('.fxp-open');
    await page.waitForFunction(() => document.querySelectorAll('.fxp-row').length === 200);
    assert.equal(await page.textContent('.pb-count'), '200 presets');
    assert.ok(fs.existsSync(path.join(data, 'fxpresets', 'factory', 'Chorus', 'Juno I_II.zqfx')));
    assert.equal(await page.$$eval('.pb-folder', (b) => b.length), 2 + 14);

    // A factory folder, then a filter chip inside it, then the search.
    await page.click('.pb-folder[data-folder="Chorus"]');
    assert.equal(await page.$$eval('.fxp-row', (r) => r.length), 13);
    await page.click('.pb-chip[data-effect="reverb"]');
    assert.deepEqual(await page.$$eval('.fxp-row .pb-row-name', (r) => r.map((x) => x.textContent)), ['Chorus into Hall', 'Ensemble and Plate']);
    assert.equal(await page.getAttribute('.pb-chip[data-effect="bbd"]', 'class'), 'pb-chip empty');
    await page.click('.pb-clear');
    await page.click('.pb-chip:has-text("All")');
    await page.fill('.pb-search', 'juno i+ii');
    assert.equal(await page.$$eval('.fxp-row', (r) => r.length), 1);

    // Applying replaces the patch's effects in the running instance.
    assert.equal((await params()).fx.chorusOn, false);
    await page.click('.fxp-row');
    await saidInStatus(page, 'FX preset: Juno I+II');
    const applied = await params();
    assert.equal(applied.fx.chorusOn, true);
    assert.equal(applied.fx.chorusMode, 'junoboth');
    assert.equal(applied.fx.chorusMix, 52);
    assert.ok((await page.textContent('.fxp-details')).includes('Chorus: junoboth, 52 %'));
    assert.ok((await page.textContent('.fxp-foot-text')).startsWith('This patch: Chorus: junoboth, 52 %'));
    // Factory presets offer no rename or delete.
    assert.equal(await page.$$eval('.fxp-details .pb-rename', (b) => b.length), 0);

    // Save the chain into a folder of the user's own.
    await page.click('.fxp-save');
    await answer('Save the FX preset', 'My Chorus');
    await answer('Where', 'Live');
    await saidInStatus(page, 'Saved My Chorus');
    const saved = path.join(data, 'fxpresets', 'Users', 'Live', 'My Chorus.zqfx');
    const record = JSON.parse(fs.readFileSync(saved, 'utf8'));
    assert.equal(record.name, 'My Chorus');
    assert.equal(record.fx.chorusMode, 'junoboth');
    assert.ok(await page.isVisible('.pb-folder[data-folder="Users/Live"]'));
    await page.fill('.pb-search', '');
    await page.click('.pb-folder[data-folder="Users/Live"]');
    assert.deepEqual(await page.$$eval('.fxp-row .pb-row-name', (r) => r.map((x) => x.textContent)), ['My Chorus']);

    // Rename it from the details pane, then delete it.
    await page.click('.fxp-row');
    await page.waitForSelector('.fxp-details .pb-rename');
    await page.click('.fxp-details .pb-rename');
    await answer('Rename the preset', 'Wide Mine');
    await saidInStatus(page, 'Renamed to Wide Mine');
    const renamed = path.join(data, 'fxpresets', 'Users', 'Live', 'Wide Mine.zqfx');
    assert.ok(fs.existsSync(renamed) && !fs.existsSync(saved));
    assert.equal(JSON.parse(fs.readFileSync(renamed, 'utf8')).name, 'Wide Mine');
    await page.click('.fxp-details .pb-delete');
    await page.locator('.dialog', { hasText: 'Delete Wide Mine?' }).locator('.dialog-buttons .primary').click();
    await saidInStatus(page, 'Wide Mine deleted');
    assert.ok(!fs.existsSync(renamed));
    assert.equal(await page.textContent('.pb-items'), 'No preset matches.');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
