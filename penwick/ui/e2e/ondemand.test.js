// Features whose code comes after the start, in the real page against the real
// back end: the start fetches none of them, a feature used while its code is
// still on the way waits for it, and code that cannot be fetched is reported
// in a toast.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

let root, drive, server, browser;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-ondemand-'));
  drive = path.join(root, 'c');
  fs.mkdirSync(drive);
  server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${drive}` });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(root, { recursive: true, force: true });
});

const chunkOf = (url) => /\/chunks\/([a-z_]+)-[A-Z0-9]+\.js$/.exec(new URL(url).pathname)?.[1] ?? null;

/**
 * A fresh page whose code of one feature (`chunk`) goes through `gate` (a route handler); `fetched`
 * lists the feature chunks asked for; `settings` are stored before the page starts.
 */
async function startPage(gate, chunk = 'codeformat', settings = {}) {
  const page = await browser.context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.fetched = [];
  page.on('request', (r) => { const c = chunkOf(r.url()); if (c && c !== 'chunk') page.fetched.push(c); });
  await page.route((url) => chunkOf(url.href) === chunk, gate);
  await page.addInitScript(() => {
    // Every error toast shown is kept: a toast goes after a few seconds, which a busy machine's start can outlast.
    window.errorToasts = [];
    new MutationObserver(() => {
      const t = document.querySelector('.toast.show.error');
      if (t && window.errorToasts.at(-1) !== t.textContent) window.errorToasts.push(t.textContent);
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['class'] });
  });
  await page.addInitScript((stored) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(stored)) localStorage.setItem('penwick.' + k, JSON.stringify(v));
  }, settings);
  await page.goto(server.url);
  await page.waitForSelector('body[data-booted="true"]');
  return page;
}

/** `startPage` for the formatter, with a document of unformatted JSON. */
async function openPage(gate) {
  const page = await startPage(gate);
  await page.evaluate(() => {
    const a = window.penwick;
    a.active.editor.setValue('{\n"a": 1\n}');
    a.active.language = 'json';
    a.applyDocLanguage(a.active);
  });
  return page;
}
const errorToastShown = (page, text) => page.waitForFunction((t) => window.errorToasts.includes(t), text);
const textOf = (page) => page.evaluate(() => window.penwick.active.editor.getValue());
const UNFORMATTED = '{\n"a": 1\n}';

test('a feature used while its code is on the way waits for it; code already here is not fetched again', { timeout: 300000 }, async () => {
  let arrived, release;
  const asked = new Promise((r) => { arrived = r; });
  const held = new Promise((r) => { release = r; });
  const page = await openPage(async (route) => { arrived(); await held; await route.continue(); });
  assert.deepEqual(page.fetched, [], 'the start fetches no feature code');
  const formatting = page.evaluate(() => window.penwick.exec('edit.format'));
  await asked;
  assert.equal(await textOf(page), UNFORMATTED, 'nothing changes while the code is on its way');
  release();
  await formatting;
  assert.match(await textOf(page), /^\{\n\s+"a": 1\n\}/, 'formatted once the code is here');
  await page.evaluate(() => window.penwick.exec('edit.minify'));
  assert.equal(await textOf(page), '{"a":1}');
  assert.deepEqual(page.fetched, ['codeformat'], 'fetched once for both commands');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('code that cannot be fetched is reported in a toast and changes nothing', async () => {
  const page = await openPage((route) => route.abort());
  await page.evaluate(() => window.penwick.exec('edit.format'));
  await errorToastShown(page, 'A part of Penwick could not be loaded (codeformat). Restart Penwick to use it.');
  assert.equal(await textOf(page), UNFORMATTED);
  assert.deepEqual(page.errors, []);
  await page.close();
});

const engineOf = (page) => page.evaluate(() => ({
  setting: window.penwick.editorEngine, classic: !!document.querySelector('.ed-ta'), cm6: !!document.querySelector('.cm-editor'),
  text: window.penwick.active.editor.getValue() }));
const NOT_LOADED = 'A part of Penwick could not be loaded (classiceditor). Restart Penwick to use it.';

test('the classic engine comes when first used: a switch waits for it, a start on it fetches it first', { timeout: 300000 }, async () => {
  let arrived, release;
  const asked = new Promise((r) => { arrived = r; });
  const held = new Promise((r) => { release = r; });
  const page = await startPage(async (route) => { arrived(); await held; await route.continue(); }, 'classiceditor');
  assert.deepEqual(page.fetched, [], 'a start on the default engine fetches no engine code');
  await page.evaluate(() => window.penwick.active.editor.setValue('kept\ntext'));
  const switching = page.evaluate(() => window.penwick.exec('editor.engine'));
  await asked;
  assert.deepEqual(await engineOf(page), { setting: 'cm6', classic: false, cm6: true, text: 'kept\ntext' }, 'nothing changes while the code is on its way');
  release();
  await switching;
  assert.deepEqual(await engineOf(page), { setting: 'classic', classic: true, cm6: false, text: 'kept\ntext' });
  assert.deepEqual(page.fetched, ['classiceditor']);
  assert.deepEqual(page.errors, []);
  await page.close();

  const again = await startPage((route) => route.continue(), 'classiceditor', { editorEngine: 'classic' });
  const e = await engineOf(again);
  assert.deepEqual([e.setting, e.classic, e.cm6], ['classic', true, false], 'the start opens its document in the chosen engine');
  assert.deepEqual(again.errors, []);
  await again.close();
});

test('classic engine code that cannot be fetched is reported, and the default engine goes on', async () => {
  const page = await startPage((route) => route.abort(), 'classiceditor');
  await page.evaluate(() => window.penwick.active.editor.setValue('kept'));
  await page.evaluate(() => window.penwick.exec('editor.engine'));
  await errorToastShown(page, NOT_LOADED);
  assert.deepEqual(await engineOf(page), { setting: 'cm6', classic: false, cm6: true, text: 'kept' });
  assert.deepEqual(page.errors, []);
  await page.close();

  const start = await startPage((route) => route.abort(), 'classiceditor', { editorEngine: 'classic' });
  await errorToastShown(start, NOT_LOADED);
  const e = await engineOf(start);
  assert.deepEqual([e.setting, e.classic, e.cm6], ['cm6', false, true], 'the start goes on in the default engine');
  assert.deepEqual(start.errors, []);
  await start.close();
});

test('the language-server client comes when the feature is on and a document has a server; code that cannot be fetched is reported', { timeout: 300000 }, async () => {
  const toCpp = () => { const a = window.penwick; a.active.language = 'cpp'; a.applyDocLanguage(a.active); };
  const page = await startPage((route) => route.continue(), 'app_lspclient');
  await page.evaluate(toCpp);
  assert.deepEqual(page.fetched, [], 'neither the start nor a document while the feature is off fetches it');
  await page.evaluate(() => window.penwick.exec('editor.lsp'));
  await page.waitForFunction(() => typeof window.penwick.lspAttach === 'function');
  assert.deepEqual(page.fetched, ['app_lspclient']);
  assert.deepEqual(page.errors, []);
  await page.close();

  const failed = await startPage((route) => route.abort(), 'app_lspclient', { lspOn: true });
  assert.deepEqual(failed.fetched, [], 'a start with the feature on and no document with a server fetches nothing');
  await failed.evaluate(toCpp);
  await errorToastShown(failed, 'A part of Penwick could not be loaded (lspclient). Restart Penwick to use it.');
  assert.equal(await failed.evaluate(() => window.penwick.active.editor.getValue()), '');
  assert.deepEqual(failed.errors, []);
  await failed.close();
});

test('the workspace panel comes with the first workspace opened; code that cannot be fetched leaves the workspace closed', { timeout: 300000 }, async () => {
  fs.writeFileSync(path.join(drive, 'w.txt'), 'w');
  const open = (p) => p.evaluate(() => window.penwick.setWorkspace({ drive: 'C', path: [], name: 'C:' }).then(() => true, () => false));
  const page = await startPage((route) => route.continue(), 'workspacepanel');
  assert.deepEqual(page.fetched, [], 'a start with no workspace fetches none of it');
  assert.equal(await open(page), true);
  await page.waitForSelector('.ws-panel:not([hidden]) .ws-row');
  assert.deepEqual(page.fetched, ['workspacepanel']);
  assert.deepEqual(page.errors, []);
  await page.close();

  const failed = await startPage((route) => route.abort(), 'workspacepanel');
  assert.equal(await open(failed), false);
  await errorToastShown(failed, 'A part of Penwick could not be loaded (workspacepanel). Restart Penwick to use it.');
  assert.deepEqual(await failed.evaluate(() => [window.penwick.ws, !!document.querySelector('.ws-panel')]), [null, false]);
  assert.deepEqual(failed.errors, []);
  await failed.close();
});
