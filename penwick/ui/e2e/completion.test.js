// Language-server completion in the real page against the real back end,
// with a stand-in C++ server that answers the way clangd does: the list opens
// after ".", ranks and filters by filterText, shows labels without their
// padding, and Enter inserts the field typed for. And with no server installed
// for JavaScript, the failure is said once, not on every open and engine switch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const run = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
const text = (page) => page.evaluate(() => window.penwick.active.editor.getValue());
const labels = (page) => page.$$eval('.cm-tooltip-autocomplete li .cm-completionLabel', (l) => l.map((e) => e.textContent));
const selectedLabel = (page) => page.textContent('.cm-tooltip-autocomplete li[aria-selected] .cm-completionLabel');
// The list's selected entry once the server's answer is in (the editor's own words come first, the server's a moment later).
// The editor ignores Enter for a moment after the list changes, so that a key
// pressed as a late answer redraws it does not pick by accident: a user's Enter
// comes once the list has stood still, and so does the test's.
async function listStandsStill(page) {
  await page.evaluate(() => new Promise((resolve) => {
    const list = document.querySelector('.cm-tooltip-autocomplete');
    if (!list) return resolve();
    let timer;
    const done = () => { observer.disconnect(); resolve(); };
    const observer = new MutationObserver(() => { clearTimeout(timer); timer = setTimeout(done, 200); });
    observer.observe(list, { subtree: true, childList: true, attributes: true, characterData: true });
    timer = setTimeout(done, 200);
  }));
}

async function selectedBecomes(page, want) {
  try {
    await page.waitForFunction((w) => document.querySelector('.cm-tooltip-autocomplete li[aria-selected] .cm-completionLabel')?.textContent === w, want);
  } catch {
    assert.fail(`the list selects ${JSON.stringify(await selectedLabel(page).catch(() => null))}, not ${JSON.stringify(want)}`);
  }
}
const requests = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);

test('completion from a server answering like clangd; a missing server is said once', { timeout: 360000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-complete-'));
  const c = path.join(root, 'c');
  const bin = path.join(root, 'bin');
  fs.mkdirSync(c);
  fs.mkdirSync(bin);
  const log = path.join(root, 'requests.jsonl');
  // The server table starts "clangd" by name: the stand-in answers to it first on the path.
  fs.writeFileSync(path.join(bin, 'clangd'), `#!/bin/sh\nexec "${process.execPath}" "${path.join(here, 'lsp_stand_in.mjs')}" "$@"\n`, { mode: 0o755 });
  const searchPath = [bin, '/usr/bin', '/bin'];
  assert.ok(!searchPath.some((d) => fs.existsSync(path.join(d, 'typescript-language-server'))), 'no JavaScript server on the test\'s path');
  fs.writeFileSync(path.join(c, 'shop.cpp'), 'struct Item {\n  int price;\n  int private_note;\n  int quantity;\n};\n\nint main() {\n  Item item;\n  \n}\n');
  fs.writeFileSync(path.join(c, 'a.js'), 'let a = 1;\n');
  fs.writeFileSync(path.join(c, 'b.js'), 'let b = 2;\n');
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [],
    { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}`, PATH: searchPath.join(':'), STAND_IN_LOG: log });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    // Every toast the page shows, in order, also the same text twice.
    await page.evaluate(() => {
      window.shownToasts = [];
      const el = document.querySelector('.toast');
      new MutationObserver(() => window.shownToasts.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
    });
    assert.ok(await page.evaluate((p) => window.penwick.openAbsolutePath(p), path.join(c, 'shop.cpp')));
    await run(page, 'editor.lsp');
    await page.waitForFunction(() => window.penwick.lspClients.get('clangd')?.running === true);

    // "." opens the member list by itself, with the fields shown unpadded.
    const blank = await page.evaluate(() => window.penwick.active.editor.getValue().indexOf('\n  \n}') + 3);
    // The word before the "." is put in place whole, so that no list of its own letters is on the way.
    await page.evaluate((o) => { const e = window.penwick.active.editor; e.edit(o, o, 'item'); e.focus(); }, blank);
    await page.keyboard.type('.');
    await page.waitForFunction(() => [...document.querySelectorAll('.cm-tooltip-autocomplete li .cm-completionLabel')].length === 3);
    assert.deepEqual((await labels(page)).sort(), ['price', 'private_note', 'quantity']);
    const asked = requests(log).at(-1);
    assert.deepEqual(asked.context, { triggerKind: 2, triggerCharacter: '.' });
    assert.deepEqual(asked.position, { line: 8, character: 7 });

    // Typing on filters by filterText; the server's rank beats the editor's keyword "private".
    await page.keyboard.type('pri');
    await page.waitForFunction(() => [...document.querySelectorAll('.cm-tooltip-autocomplete li .cm-completionLabel')].every((e) => e.textContent.startsWith('pri')));
    await selectedBecomes(page, 'price');
    await listStandsStill(page);
    await page.keyboard.press('Enter');
    assert.match(await text(page), /\n {2}item\.price\n\}/);

    // Ctrl+Space on a typed word ranks the same way.
    await page.keyboard.type(';');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Enter');
    await page.keyboard.type('item.pri');
    await page.waitForSelector('.cm-tooltip-autocomplete li');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.cm-tooltip-autocomplete', { state: 'detached' });
    await page.keyboard.press('Control+Space');
    await selectedBecomes(page, 'price');
    await listStandsStill(page);
    await page.keyboard.press('Enter');
    assert.match(await text(page), /item\.price;\n {2}item\.price\n\}/);
    assert.equal(requests(log).at(-1).context.triggerKind, 1, 'asked for, not triggered');

    // No server for JavaScript: one error toast for two documents and two engine switches.
    for (const name of ['a.js', 'b.js']) assert.ok(await page.evaluate((p) => window.penwick.openAbsolutePath(p), path.join(c, name)));
    const failure = 'Cannot start the language server for javascript: ';
    await page.waitForFunction((f) => window.shownToasts.some((t) => t.startsWith(f)), failure);
    await run(page, 'editor.engine');
    await run(page, 'editor.engine');
    for (const name of ['a.js', 'b.js']) {
      await page.evaluate((n) => window.penwick.activate(window.penwick.docs.find((d) => d.name === n)), name);
      await page.keyboard.type('x');
    }
    // Any start asked for has ended (a failed one shows its toast before it ends).
    await page.waitForFunction(() => window.penwick.lspStarting.size === 0);
    const shown = await page.evaluate(() => window.shownToasts);
    assert.equal(shown.filter((t) => t.startsWith(failure)).length, 1, JSON.stringify(shown));
    // A command that needs the server still says why it cannot act.
    await run(page, 'lsp.definition');
    await page.waitForFunction(() => window.shownToasts.at(-1) === 'No language server for javascript.');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
