// The patch library from the panel in Chromium, against a real plug-in
// instance and a real data folder: save the edited patch into a Users folder,
// browse and audition a factory patch, filter, rename and delete an own patch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel, saidInStatus } from './panel_session.mjs';
import { eventually } from '../../../tools/testing/browser.mjs';


function patchFile(name, category, params) {
  return `# Tonewright patch \u2014 do not edit the \`params\` line by hand.\nformat = tonewright-patch\nversion = 1\nname = ${name}\n`
    + `category = ${category}\ndesigner = QA\norigin = factory\nbank = Factory\nslot = 4\nparams = ${params}\n`;
}

const filesBelow = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir, { recursive: true }).map(String).sort() : []);

test('save a patch, browse and audition, filter, rename and delete', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-library-'));
  const { page, errors, browser, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1500, height: 1000 } });
  try {
    const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__TRAMSEL_SHELL__.invoke(c, a), [cmd, args ?? {}]);

    // A factory patch on disk: the init patch at level 33.
    const doc = await invoke('get_params');
    doc.level = 33;
    const factoryDir = path.join(data, 'patches', 'factory', 'Bass');
    fs.mkdirSync(factoryDir, { recursive: true });
    fs.writeFileSync(path.join(factoryDir, 'Deep_Bass.tonewright'), patchFile('Deep Bass', 'Bass', JSON.stringify(doc)));

    // Save: F1 opens the dialog; the name is trimmed; the file lands in the chosen folder.
    await page.keyboard.press('F1');
    await page.waitForSelector('.save-dialog');
    assert.equal(await page.textContent('.save-heading'), 'Save your patch');
    await page.fill('.save-name', '  My Lead  ');
    await page.selectOption('.save-folder', 'Lead');
    await page.selectOption('.save-mood', 'Dark');
    await page.click('.save-dialog .primary');
    await saidInStatus(page, 'Saved My Lead');
    assert.equal(filesBelow(path.join(data, 'patches', 'Users')).length, 2);
    const saved = fs.readdirSync(path.join(data, 'patches', 'Users', 'Lead'));
    assert.equal(saved.length, 1);
    const text = fs.readFileSync(path.join(data, 'patches', 'Users', 'Lead', saved[0]), 'utf8');
    assert.match(text, /\nname = My Lead\ncategory = Lead\nmood = Dark\nauthor = Tonewright\norigin = user\nbank = Users\/Lead\n/);
    assert.match(text, /"solo":-1/);
    assert.equal(await page.textContent('.pb-name'), 'My Lead');

    // Browse: F2 opens the floating browser with both patches.
    await page.keyboard.press('F2');
    await page.waitForSelector('.pb-dialog .pb-row[data-id]');
    const names = () => page.$$eval('.pb-dialog .pb-row[data-id] .pb-col-name', (c) => c.map((x) => x.textContent));
    assert.deepEqual(await names(), ['Deep Bass', 'My Lead']);
    assert.equal(await page.textContent('.pb-count'), '2 patches');
    assert.equal(await page.textContent('.pb-dialog .pb-row[data-id] .pb-col-slot'), '005');

    // Audition the factory patch: the engine gets its document, the patch bar its name.
    await page.click('.pb-dialog .pb-row[data-id]:has-text("Deep Bass")');
    await eventually(() => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level === 33)));
    await page.waitForFunction(() => document.querySelector('.pb-details-name')?.textContent === 'Deep Bass');
    // The bar takes the name once the engine has answered the whole document, a step after the level.
    await page.waitForFunction(() => document.querySelector('.pb-name')?.textContent === 'Deep Bass');
    assert.match(await page.textContent('.pb-details'), /Oscillators/);

    // The search narrows the rows; the folder list counts.
    await page.fill('.pb-search', 'lead');
    await page.waitForFunction(() => document.querySelector('.pb-count').textContent === '1 patches');
    await page.fill('.pb-search', '');
    assert.match(await page.textContent('.pb-folder[data-folder="Users/Lead"]'), /Lead \(1\)/);

    // Rename the own patch through its menu: the file follows the name.
    await page.click('.pb-dialog .pb-row[data-id]:has-text("My Lead")', { button: 'right' });
    await page.click('.context-menu .menu-item:has-text("Rename…")');
    await page.locator('.dialog .dialog-field input').last().fill('Lead Two');
    await page.keyboard.press('Enter');
    await saidInStatus(page, 'Renamed to Lead Two');
    await page.waitForFunction(() => [...document.querySelectorAll('.pb-dialog .pb-col-name')].some((c) => c.textContent === 'Lead Two'));
    const renamed = fs.readdirSync(path.join(data, 'patches', 'Users', 'Lead'));
    assert.equal(renamed.length, 1);
    assert.match(renamed[0], /^Lead_Two-[0-9a-f]{6}\.tonewright$/);
    assert.match(fs.readFileSync(path.join(data, 'patches', 'Users', 'Lead', renamed[0]), 'utf8'), /\nname = Lead Two\n/);

    // A factory patch cannot be renamed or deleted from its menu.
    await page.click('.pb-dialog .pb-row[data-id]:has-text("Deep Bass")', { button: 'right' });
    assert.equal(await page.isDisabled('.context-menu .menu-item:has-text("Delete…")'), true);
    await page.click('.pb-count');
    assert.equal(await page.$('.context-menu'), null);

    // Delete the own patch with its ✕ and the confirmation.
    await page.click('.pb-dialog .pb-row[data-id]:has-text("Lead Two") .pb-action.danger');
    // The confirmation opens after the click; name it, or the browser's own dialog's button could be taken.
    await page.locator('.dialog', { hasText: 'Delete Lead Two?' }).last().locator('.primary').click();
    await saidInStatus(page, 'Deleted Lead Two');
    assert.deepEqual(fs.readdirSync(path.join(data, 'patches', 'Users', 'Lead')), []);
    await page.waitForFunction(() => document.querySelectorAll('.pb-dialog .pb-row[data-id]').length === 1);
    assert.deepEqual(await names(), ['Deep Bass']);

    // Cancel puts back the patch the panel held when the browser opened.
    await page.click('.pb-dialog .dialog-buttons .led-button:has-text("Cancel")');
    await eventually(() => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level === 64)));
    await page.waitForFunction(() => document.querySelector('.pb-name')?.textContent === 'My Lead');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
