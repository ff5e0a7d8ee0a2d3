// The language-server client in the real page against the real back end, with
// a stand-in server that answers the way clangd does and can keep an answer
// back: a rename asked in a header (a C document) changes the C++ sources that
// use the name, unsaved edits included, and refuses only a file really edited
// meanwhile; a hover or completion list never shows over a dialog or menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';
import { freshEditorPage } from './editor_page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const run = (page, id) => page.evaluate((c) => { window.penwick.exec(c); }, id);
const open = async (page, abs) => assert.ok(await page.evaluate((p) => window.penwick.openAbsolutePath(p), abs), abs);
// The texts of the documents opened from files.
const texts = (page) => page.evaluate(() => Object.fromEntries(window.penwick.docs.filter((d) => d.path).map((d) => [d.name, d.editor.getValue()])));
const activate = (page, name) => page.evaluate((n) => window.penwick.activate(window.penwick.docs.find((d) => d.name === n)), name);
// The caret on the first occurrence of a word in the active document, the keys in its text.
const caretOn = (page, word) => page.evaluate((w) => { const ed = window.penwick.active.editor; ed.setSelection(ed.getValue().indexOf(w) + 2); ed.focus(); }, word);
// The stand-in's own notifications, and the requests the page still waits for.
const tell = (page, method, params = {}) => page.evaluate(([m, p]) => window.penwick.lspClients.get('clangd').notify(m, p), [method, params]);
const waitingFor = (page, test) => page.waitForFunction(`(${test})(window.penwick.lspClients.get('clangd').pending.size)`);
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
async function toastIs(page, text) {
  try {
    await page.waitForFunction((t) => document.querySelector('.toast.show')?.textContent === t, text);
  } catch (e) {
    throw new Error(`${e.message} The toast says: ${await page.textContent('.toast')}`);
  }
}

let root, server, browser;
before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-lspclient-'));
  const bin = path.join(root, 'bin');
  fs.mkdirSync(bin);
  // The server table starts "clangd" by name: the stand-in answers to it first on the path.
  fs.writeFileSync(path.join(bin, 'clangd'), `#!/bin/sh\nexec "${process.execPath}" "${path.join(here, 'lsp_stand_in.mjs')}" "$@"\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(root, 'c'));
  server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [],
    { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${path.join(root, 'c')}`, PATH: [bin, '/usr/bin', '/bin'].join(':') });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(root, { recursive: true, force: true });
});

async function lspOn(page) {
  await run(page, 'editor.lsp');
  await page.waitForFunction(() => window.penwick.lspClients.get('clangd')?.running === true);
}

test('a rename asked in a header changes every file that uses the name, an unsaved source among them; one edited meanwhile is left', async () => {
  const proj = path.join(root, 'c', 'proj');
  const files = {
    'fsops.cpp': '#include "base/files/files.h"\n\nint copy_part(const char* p) {\n  return files::part_target_of(p);\n}\n',
    'base/files/files.h': '#pragma once\nnamespace files {\nint part_target_of(const char* path);\n}\n',
    'base/files/files.cpp': '#include "files.h"\n\nnamespace files {\nint part_target_of(const char* path) { return path ? 1 : 0; }\n}\n',
    'base/files/files_test.cpp': '#include "files.h"\n\nint main() { return files::part_target_of("a"); }\n',
  };
  fs.mkdirSync(path.join(proj, 'base', 'files'), { recursive: true });
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(proj, name), text);
  const named = (name) => Object.fromEntries(Object.entries(files).map(([f, text]) => [path.basename(f), text.replaceAll('part_target_of', name)]));

  const page = await freshEditorPage(browser, server);
  await open(page, path.join(proj, 'fsops.cpp'));
  await lspOn(page);
  // The source edited and not saved; definition goes to the header's declaration.
  await caretOn(page, 'int copy_part');
  await page.keyboard.press('Home');
  await page.keyboard.type('// edited\n');
  await caretOn(page, 'part_target_of');
  await page.keyboard.press('F12');
  await page.waitForFunction(() => window.penwick.active?.name === 'files.h' && window.penwick.active.editor.status().line === 3);

  await page.keyboard.press('Shift+F6');
  await page.waitForSelector('.overlay input');
  assert.equal(await page.inputValue('.overlay input'), 'part_target_of');
  await page.fill('.overlay input', 'target_of_part');
  await page.keyboard.press('Enter');
  await toastIs(page, '4 changes in 4 file(s): review and save.');
  const renamed = named('target_of_part');
  const edited = (text) => text.replace('int copy_part', '// edited\nint copy_part');
  assert.deepEqual(await texts(page), { ...renamed, 'fsops.cpp': edited(renamed['fsops.cpp']) });
  assert.equal(await page.evaluate(() => window.penwick.active.name), 'files.h');
  assert.equal(await page.evaluate(() => window.penwick.docs.filter((d) => d.path).every((d) => d.dirty)), true);
  assert.equal(fs.readFileSync(path.join(proj, 'fsops.cpp'), 'utf8'), files['fsops.cpp'], 'nothing is saved');
  assert.equal(await page.evaluate(() => window.penwick.lspClients.size), 1, 'one server has the header and the sources');

  // The same again, with a line typed in the source while the server works: that file alone is left.
  await tell(page, 'standIn/hold', { method: 'textDocument/rename' });
  await caretOn(page, 'target_of_part');
  await page.keyboard.press('Shift+F6');
  await page.waitForSelector('.overlay input');
  await page.fill('.overlay input', 'part_target');
  await page.keyboard.press('Enter');
  await waitingFor(page, (n) => n === 1);
  await page.evaluate(() => { const ed = window.penwick.docs.find((d) => d.name === 'fsops.cpp').editor; ed.setSelection(0); ed.insertText('// again\n'); });
  await tell(page, 'standIn/release');
  await toastIs(page, '"fsops.cpp" was left unchanged: it was edited while the language server worked on it. Try again.');
  assert.deepEqual(await texts(page), { ...named('part_target'), 'fsops.cpp': '// again\n' + edited(renamed['fsops.cpp']) });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a hover or completion list that comes while a dialog or menu is open is dropped; one shown when it opens is closed', async () => {
  const folder = path.join(root, 'c', 'shop');
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, 'shop.cpp'), 'struct Item {\n  int price;\n};\n\nint price_of(int n) { return n * 2; }\n\nint main() {\n  Item item;\n  \n  return price_of(item.price);\n}\n');
  const page = await freshEditorPage(browser, server);
  await open(page, path.join(folder, 'shop.cpp'));
  await lspOn(page);
  // A point in the name at its use, and the element there.
  const word = await page.evaluate(() => {
    const ed = window.penwick.active.editor;
    const c = ed.view.coordsAtPos(ed.getValue().indexOf('price_of(item') + 3);
    return { x: c.left, y: (c.top + c.bottom) / 2 };
  });
  await page.evaluate(({ x, y }) => { window.wordElement = document.elementFromPoint(x, y); }, word);
  // The pointer's move over the name, as the editor hears it.
  const pointOnWord = () => page.evaluate(({ x, y }) => window.wordElement.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x, clientY: y })), word);
  const openers = [
    { what: 'the Find in files dialog', open: () => page.keyboard.press('Control+Shift+F'), over: '.overlay' },
    { what: 'the menu bar', open: () => run(page, 'menu'), over: '.menu-overlay' },
  ];
  for (const { what, open: opening, over } of openers) {
    // The pointer rests on the name and the keys open the dialog before the pause is over: the editor
    // asks for the hover once it is open, and the answer comes later still.
    await tell(page, 'standIn/hold', { method: 'textDocument/hover' });
    await page.mouse.click(word.x, word.y);
    await opening();
    await page.waitForSelector(over);
    await pointOnWord();
    await waitingFor(page, (n) => n > 0);
    await tell(page, 'standIn/release');
    await waitingFor(page, (n) => n === 0);
    await frames(page);
    assert.equal(await page.$('.zq-hover'), null, `${what}: no hover over it`);
    await page.keyboard.press('Escape');
    await page.waitForSelector(over, { state: 'detached' });
    await frames(page);
    assert.equal(await page.$('.zq-hover'), null, `${what}: nor once it has closed`);
  }

  // The member list asked for by "." and answered once the dialog is open.
  await tell(page, 'standIn/hold', { method: 'textDocument/completion' });
  await page.evaluate(() => { const ed = window.penwick.active.editor; const at = ed.getValue().indexOf('\n  \n') + 3; ed.edit(at, at, 'item'); ed.focus(); });
  await page.keyboard.type('.');
  await waitingFor(page, (n) => n > 0);
  await page.keyboard.press('Control+Shift+F');
  await page.waitForSelector('.overlay');
  await tell(page, 'standIn/release');
  await waitingFor(page, (n) => n === 0);
  await frames(page);
  assert.equal(await page.$('.cm-tooltip-autocomplete'), null, 'no completion list over the dialog');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.overlay', { state: 'detached' });

  // A hover shown while the keys are elsewhere (the command bar) closes as a dialog opens, though
  // the web view tells the editor of no pointer leaving it (the desktop's does not).
  await page.focus('.cmdb-input');
  await page.mouse.move(4, 836);
  await pointOnWord();
  await page.waitForSelector('.zq-hover');
  await run(page, 'search.findInFiles');
  await page.waitForSelector('.overlay');
  await page.waitForSelector('.zq-hover', { state: 'detached' });
  assert.deepEqual(page.errors, []);
  await page.close();
});
