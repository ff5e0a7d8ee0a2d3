// Soundbanks in Chromium against a real plug-in instance hosted by the test
// bridge: a bank is exported through the back end, dropped on the window,
// shown with its author and terms, approved, opened with its password and
// written as a bank folder below Users.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const bridge = path.join(binaryDir, 'tonewright/plugin/src/tonewright_panel_bridge');

test('a soundbank is exported, dropped, approved and imported into Users', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-banks-'));
  const patch = path.join(data, 'patches', 'Users', 'My Patches', 'lead.tonewright');
  fs.mkdirSync(path.dirname(patch), { recursive: true });
  fs.writeFileSync(patch, ['# Tonewright patch — do not edit the `params` line by hand.', 'format = tonewright-patch', 'version = 1',
    'name = Lead One', 'category = My Patches', 'mood = Bright', 'origin = user', 'bank = Users/My Patches/Leads', 'params = {"level":64}', ''].join('\n'));
  const server = await startServer(bridge, [], { TONEWRIGHT_DATA_DIR: data });
  const browser = await launchBrowser({ viewport: { width: 1400, height: 950 } });
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('#app[data-ready="1"]', { timeout: 20000 });
    const out = path.join(data, 'out');
    const written = await page.evaluate(([p, dest]) => window.__TRAMSEL_SHELL__.invoke('export_qel',
      { name: 'Night Drive', paths: [p], password: 'pw', legal: 'Be nice', author: 'Ana', destination: dest }), [patch, out]);
    assert.equal(written, path.join(out, 'Night Drive.qel'));
    const header = fs.readFileSync(written).subarray(0, 200).toString('latin1');
    assert.ok(header.startsWith('QELPACK1{"author":"Ana"'), header);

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
    await page.waitForFunction(() => document.querySelector('.qel-import .dialog-problem')?.textContent === 'wrong password (or the bank is damaged)');
    await dialog.locator('input[type=password]').fill('pw');
    await dialog.locator('input[type=password]').press('Enter');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Imported 1 patches from Night Drive');
    assert.equal(await page.locator('.qel-import').count(), 0);
    const bank = path.join(data, 'patches', 'Users', 'Night Drive');
    assert.ok(fs.existsSync(path.join(bank, 'Leads', '0000_Lead One.tonewright')));
    assert.equal(fs.readFileSync(path.join(bank, 'Terms of use.txt'), 'utf8'), 'Night Drive\n\nBe nice\n');
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(bank, 'bank.json'), 'utf8')), { author: 'Ana', description: '', name: 'Night Drive', patches: 1 });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
