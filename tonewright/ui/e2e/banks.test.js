// Soundbanks in Chromium against a real plug-in instance hosted by the test
// bridge: a folder of the browser is exported through the export dialog, the
// file is dropped on the window, shown with its author and terms, approved,
// opened with its password and written as a bank folder below Users, which
// the browser then shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel, saidInStatus } from './panel_session.mjs';
import { patience } from '../../../tools/testing/browser.mjs';


test('a soundbank is exported, dropped, approved and imported into Users', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-banks-'));
  const patch = path.join(data, 'patches', 'Users', 'My Patches', 'lead.tonewright');
  fs.mkdirSync(path.dirname(patch), { recursive: true });
  fs.writeFileSync(patch, ['# Tonewright patch — do not edit the `params` line by hand.', 'format = tonewright-patch', 'version = 1',
    'name = Lead One', 'category = My Patches', 'mood = Bright', 'origin = user', 'bank = Users/My Patches/Leads', 'params = {"level":64}', ''].join('\n'));
  const { page, errors, browser, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1400, height: 950 } });
  try {
    // Export: the browser's folder, then its "Export .qel" button and the dialog.
    const out = path.join(data, 'out');
    await page.keyboard.press('F2');
    await page.waitForSelector('.pb-dialog .pb-row[data-id]');
    await page.click('.pb-folder[data-folder="Users/My Patches"]');
    await page.click('.pb-dialog button:has-text("Export .qel")');
    const ex = page.locator('.qel-export');
    await ex.waitFor();
    assert.match(await ex.textContent(), /1 patches will be packed into one encrypted \.qel soundbank\./);
    const fieldOf = (d, label) => d.locator('.dialog-field', { has: page.locator(`span:text-is("${label}")`) }).locator('input, textarea').first();
    await fieldOf(ex, 'Soundbank name').fill('Night Drive');
    await fieldOf(ex, 'Author').fill('Ana');
    await fieldOf(ex, 'Password').fill('pw');
    await fieldOf(ex, 'Confirm password').fill('pw');
    await ex.locator('.qel-legal-on input').check();
    await ex.locator('.qel-legal-on + textarea').fill('Be nice');
    await fieldOf(ex, 'Destination folder').fill(out);
    await ex.locator('button.primary').click();
    const written = path.join(out, 'Night Drive.qel');
    // Sealing and opening a bank each run the 600,000-round key derivation, which a busy machine can stretch well past the usual wait.
    const sealWait = 2 * patience;
    await saidInStatus(page, `Exported to ${written}`, sealWait);
    assert.equal(await page.locator('.qel-export').count(), 0);
    const header = fs.readFileSync(written).subarray(0, 200).toString('latin1');
    assert.ok(header.startsWith('QELPACK1{"author":"Ana"'), header);

    // Import: the file dropped on the window.
    await page.evaluate((p) => window.__TRAMSEL_SHELL__.emit('shell:drag-drop', { type: 'drop', paths: [p] }), written);
    const dialog = page.locator('.qel-import');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.qel-bank-name').textContent(), 'Night Drive');
    assert.match(await dialog.textContent(), /by Ana/);
    assert.equal(await dialog.locator('.qel-legal').textContent(), 'Be nice');
    const go = dialog.locator('button', { hasText: 'Import' }).last();
    await dialog.locator('input[type=password]').fill('wrong');
    assert.equal(await go.isDisabled(), true);
    await dialog.locator('.qel-approve').click();
    await go.click();
    await page.waitForFunction(() => document.querySelector('.qel-import .dialog-problem')?.textContent === 'wrong password (or the bank is damaged)', null, { timeout: sealWait });
    await dialog.locator('input[type=password]').fill('pw');
    await dialog.locator('input[type=password]').press('Enter');
    await saidInStatus(page, 'Imported 1 patches from Night Drive', sealWait);
    assert.equal(await page.locator('.qel-import').count(), 0);
    const bank = path.join(data, 'patches', 'Users', 'Night Drive');
    assert.ok(fs.existsSync(path.join(bank, 'Leads', '0000_Lead One.tonewright')));
    assert.equal(fs.readFileSync(path.join(bank, 'Terms of use.txt'), 'utf8'), 'Night Drive\n\nBe nice\n');
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(bank, 'bank.json'), 'utf8')), { author: 'Ana', description: '', name: 'Night Drive', patches: 1 });
    await page.waitForSelector('.pb-folder[data-folder="Users/Night Drive"]');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
