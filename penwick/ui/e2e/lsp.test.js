// Real language servers behind the editor page: clangd and pylsp from the
// system, started through the back end, giving diagnostics for a planted
// error, hover, completion, go to definition, rename and formatting, then
// stopped by switching the feature off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { binaryDir, eventually, launchBrowser, patience, startServer } from '../../../tools/testing/browser.mjs';

const run = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
const activeName = (page) => page.evaluate(() => window.penwick.active?.name);
// Running processes whose program (or script) is the named server.
// Only the servers this test's back end started: other test runs on the machine start their own.
let parentPid = null;
const servers = (name) => {
  const parent = parentPid ? ['-P', String(parentPid)] : [];
  try { return execFileSync('pgrep', [...parent, '-f', `^(\\S*/)?(python3 (\\S*/)?)?${name}( |$)`], { encoding: 'utf8' }).trim().split('\n').filter(Boolean).length; } catch { return 0; }
};

async function open(page, abs) {
  assert.ok(await page.evaluate((p) => window.penwick.openAbsolutePath(p), abs), abs);
}
// The offset just after the first occurrence of a text in the active document.
const offsetAfter = (page, text) => page.evaluate((t) => { const v = window.penwick.active.editor.getValue(); return v.indexOf(t) + t.length; }, text);
const caretAt = (page, offset) => page.evaluate((o) => window.penwick.active.editor.setSelection(o), offset);
// Waits for a condition in the page; a timeout names the last toast and the open documents.
async function until(page, fn, arg, timeout = patience) {
  try {
    await page.waitForFunction(fn, arg, { timeout });
  } catch (e) {
    const state = await page.evaluate(() => ({ toast: document.querySelector('.toast')?.textContent, active: window.penwick.active?.name,
      line: window.penwick.active?.editor.status().line, docs: window.penwick.docs.map((d) => d.name) }));
    throw new Error(e.message + ' ' + JSON.stringify(state));
  }
}
const diagnostics = (page) => page.evaluate(() => [...document.querySelectorAll('.pane-0 .cm-lintRange-error, .pane-0 .cm-lintRange-warning')].map((e) => e.textContent));

test('clangd and pylsp: diagnostics, hover, completion, definition, rename, format, stop', { timeout: 4 * patience }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-lsp-'));
  // A folder name with a space and a non-ASCII letter, so URIs must be encoded and compared decoded.
  const c = path.join(root, 'c');
  const cpp = path.join(c, 'my projé');
  const py = path.join(c, 'py');
  fs.mkdirSync(cpp, { recursive: true });
  fs.mkdirSync(py);
  fs.writeFileSync(path.join(cpp, 'util.h'), '#pragma once\n/// Adds two numbers.\ninline int add_numbers(int a, int b) { return a + b; }\n');
  fs.writeFileSync(path.join(cpp, 'main.cpp'), '#include "util.h"\nint main() {\n  int total = add_numbers(1, 2);\n  return totl;\n}\n');
  fs.writeFileSync(path.join(cpp, 'compile_flags.txt'), '-std=c++17\n');
  fs.writeFileSync(path.join(py, 'app.py'), 'from lib import helper\n\n\ndef greet(name):\n    return "hi " + name\n\n\nprint(greet("a"), helper())\nprint(undefined_thing)\n');
  fs.writeFileSync(path.join(py, 'lib.py'), 'def helper():\n    return 1\n');
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  parentPid = server.child.pid;
  const browser = await launchBrowser();
  const before = { clangd: servers('clangd'), pylsp: servers('pylsp') };
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await open(page, path.join(cpp, 'main.cpp'));
    await page.waitForTimeout(300);
    assert.equal(servers('clangd'), before.clangd, 'with the feature off no server starts');
    await run(page, 'editor.lsp');
    assert.equal(await page.evaluate(() => window.penwick.lspOn), true);

    // The planted error is marked once clangd has parsed the file.
    await page.waitForFunction(() => document.querySelectorAll('.pane-0 .cm-lintRange-error').length > 0);
    assert.ok((await diagnostics(page)).includes('totl'), JSON.stringify(await diagnostics(page)));

    // Fixing it by typing clears the mark after the change reaches the server.
    const at = await offsetAfter(page, 'return tot');
    await caretAt(page, at);
    await page.evaluate(() => window.penwick.active.editor.focus());
    await page.keyboard.type('a');
    await page.waitForFunction(() => document.querySelectorAll('.pane-0 .cm-lintRange-error').length === 0);

    // Hover on the call names the function and its comment.
    const hover = await page.evaluate(async () => {
      const a = window.penwick.active;
      return window.penwick.lspHover(a, a.editor.getValue().indexOf('add_numbers') + 3);
    });
    assert.match(hover ?? '', /add_numbers/);
    assert.match(hover, /Adds two numbers/);
    // The pointer on the name shows it, each line as wide as it is up to the cap, not cut at every word.
    // With the caret in a function the breadcrumbs bar comes above the text, which moves it down.
    await page.evaluate(() => { const ed = window.penwick.active.editor; ed.setSelection(ed.getValue().indexOf('add_numbers') + 3); });
    await page.waitForSelector('.pane-0 .crumbs:not([hidden])');
    const name = await page.evaluate(async () => {
      const ed = window.penwick.active.editor;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const c = ed.view.coordsAtPos(ed.getValue().indexOf('add_numbers') + 3);
      return { x: c.left, y: (c.top + c.bottom) / 2 };
    });
    await page.mouse.move(name.x - 3, name.y);
    await page.mouse.move(name.x, name.y);
    const tip = await page.waitForSelector('.zq-hover');
    const fit = await tip.evaluate((d) => {
      const probe = document.createElement('span');
      probe.style.whiteSpace = 'pre';
      d.append(probe);
      const widest = Math.max(...d.firstChild.textContent.split('\n').map((line) => { probe.textContent = line; return probe.offsetWidth; }));
      probe.remove();
      const cs = getComputedStyle(d);
      return { inner: d.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight), widest, cap: parseFloat(cs.maxWidth) };
    });
    assert.ok(fit.inner >= Math.min(fit.widest, fit.cap) - 1, JSON.stringify(fit));
    // The keys going elsewhere (a dialog, the command bar) close the box, though the pointer stays on the name.
    await page.focus('.cmdb-input');
    await page.waitForSelector('.zq-hover', { state: 'detached' });
    // So does a change of the text it speaks of (a rename, typing).
    await page.evaluate(() => window.penwick.active.editor.focus());
    await page.mouse.move(name.x + 2, name.y);
    await page.waitForSelector('.zq-hover');
    await page.keyboard.type('x');
    await page.waitForSelector('.zq-hover', { state: 'detached' });
    await page.keyboard.press('Backspace');

    // Completion in the editor's own list.
    await caretAt(page, await offsetAfter(page, 'int total = add_numbers(1, 2);'));
    await page.keyboard.press('Enter');
    await page.keyboard.type('add_');
    await page.keyboard.press('Control+Space');
    await page.waitForSelector('.cm-tooltip-autocomplete li');
    assert.ok((await page.textContent('.cm-tooltip-autocomplete')).includes('add_numbers'));
    await page.keyboard.press('Escape');
    for (let i = 0; i < 5; i++) await page.keyboard.press('Backspace');

    // Go to definition opens the header at the function.
    await caretAt(page, (await offsetAfter(page, 'add_numbers(')) - 4);
    await run(page, 'lsp.definition');
    await until(page, () => window.penwick.active?.name === 'util.h' && window.penwick.active.editor.status().line === 3);

    // Rename of a local changes its uses in the tab, unsaved.
    await page.evaluate(() => window.penwick.activate(window.penwick.docs.find((d) => d.name === 'main.cpp')));
    await caretAt(page, await offsetAfter(page, 'int tot'));
    const renamed = run(page, 'lsp.rename');
    await page.waitForSelector('.overlay input');
    assert.equal(await page.inputValue('.overlay input'), 'total');
    await page.fill('.overlay input', 'sum');
    await page.keyboard.press('Enter');
    await renamed;
    await until(page, () => document.querySelector('.toast').textContent === '2 changes in 1 file(s): review and save.');
    assert.match(await page.evaluate(() => window.penwick.active.editor.getValue()), /int sum = add_numbers\(1, 2\);\s+return sum;/);
    assert.equal(await page.evaluate(() => window.penwick.active.dirty), true);
    assert.match(fs.readFileSync(path.join(cpp, 'main.cpp'), 'utf8'), /total/, 'nothing is saved');

    // A clone is the same document at the server: a line typed in it moves the server's symbols too, and
    // closing it leaves the document open there for the first view (the formatting below edits it).
    await run(page, 'view.cloneOther');
    await until(page, () => window.penwick.active.isClone);
    await caretAt(page, 0);
    await page.keyboard.type('// note\n');
    await caretAt(page, await offsetAfter(page, 'int su'));
    const cloneRenamed = run(page, 'lsp.rename');
    await page.waitForSelector('.overlay input');
    await page.fill('.overlay input', 'count');
    await page.keyboard.press('Enter');
    await cloneRenamed;
    await until(page, () => window.penwick.docs.filter((d) => d.name === 'main.cpp').every((d) => /^\/\/ note\n[^]*int count = add_numbers\(1, 2\);\s+return count;/.test(d.editor.getValue())));
    await run(page, 'file.close');
    await until(page, () => window.penwick.docs.filter((d) => d.name === 'main.cpp').length === 1);

    // Formatting by the server.
    await page.evaluate(() => { const a = window.penwick.docs.find((d) => d.name === 'main.cpp'); window.penwick.activate(a); a.editor.replaceAll('int   f( ){return 1;}\n'); });
    // The server may still be busy with the rename's edits and answer the first request with nothing.
    let formatted = false;
    await eventually(async () => (formatted = await page.evaluate(() => window.penwick.lspFormat())), { every: 250 }).catch(() => {});
    assert.equal(formatted, true);
    assert.equal(await page.evaluate(() => window.penwick.active.editor.getValue()), 'int f() { return 1; }\n');

    // Python: pyflakes through pylsp marks the undefined name; definition and rename within the file.
    await open(page, path.join(py, 'app.py'));
    await page.waitForFunction(() => [...document.querySelectorAll('.pane-0 .cm-lintRange-error, .pane-0 .cm-lintRange-warning')]
      .some((e) => e.textContent.includes('undefined_thing')));
    const pyHover = await page.evaluate(async () => {
      const a = window.penwick.active;
      return window.penwick.lspHover(a, a.editor.getValue().indexOf('greet("a")') + 1);
    });
    assert.match(pyHover ?? '', /greet/);
    await caretAt(page, (await offsetAfter(page, 'print(greet')) - 2);
    await run(page, 'lsp.definition');
    await until(page, () => window.penwick.active.editor.status().line === 4);
    // Renaming a function of another file opens that file in a tab and changes it there, unsaved.
    await caretAt(page, (await offsetAfter(page, 'helper()')) - 3);
    const pyRename = run(page, 'lsp.rename');
    await page.waitForSelector('.overlay input');
    await page.fill('.overlay input', 'assist');
    await page.keyboard.press('Enter');
    await pyRename;
    await until(page, () => / in 2 file\(s\): review and save\./.test(document.querySelector('.toast').textContent));
    const py2 = await page.evaluate(() => Object.fromEntries(window.penwick.docs.map((d) => [d.name, [d.editor.getValue(), d.dirty]])));
    assert.deepEqual(py2['lib.py'], ['def assist():\n    return 1\n', true]);
    assert.match(py2['app.py'][0], /from lib import assist\n[^]*assist\(\)/);
    assert.equal(await activeName(page), 'app.py', 'the tab where the rename started is active again');
    assert.equal(fs.readFileSync(path.join(py, 'lib.py'), 'utf8'), 'def helper():\n    return 1\n');

    // Switching off stops both servers.
    assert.ok(servers('clangd') > before.clangd && servers('pylsp') > before.pylsp);
    await run(page, 'editor.lsp');
    await page.waitForFunction(() => window.penwick.lspClients.size === 0);
    await eventually(() => servers('clangd') <= before.clangd && servers('pylsp') <= before.pylsp, { every: 200 }).catch(() => {});
    assert.deepEqual({ clangd: servers('clangd'), pylsp: servers('pylsp') }, before, 'no server is left running');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.pane-0 .cm-lintRange-error').length), 0);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
