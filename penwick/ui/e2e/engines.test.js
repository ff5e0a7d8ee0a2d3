// The editing engines in the real editor page against the real back end:
// a large real C++ header opened through the file dialog, coloured, typed
// into, undone, folded and searched; line operations undone; two views of
// one document; the switch to the classic engine and back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const HEADER = '/usr/include/vulkan/vulkan_structs.hpp';

const run = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
const editorState = (page) => page.evaluate(() => {
  const e = window.penwick.active.editor;
  return { text: e.getValue(), sel: [e.selectionStart, e.selectionEnd], status: e.status() };
});
// The same for a text of megabytes, whose whole copy costs seconds on a loaded machine: its length and end only.
const bigState = (page) => page.evaluate(() => {
  const e = window.penwick.active.editor;
  const t = e.getValue();
  return { length: t.length, tail: t.slice(-200), sel: [e.selectionStart, e.selectionEnd], status: e.status() };
});

// Typed keys join one undo step only while they come less than half a second
// apart, so on a slow machine typing can take several: Ctrl+Z until the text is
// `want`, at most one press a typed character. Undo that overshoots or undoes
// the wrong thing never reaches `want`.
async function undoTypingTo(page, want, typed) {
  let st = await editorState(page);
  for (let i = 0; i < typed.length && st.text !== want; i++) {
    await page.keyboard.press('Control+z');
    st = await editorState(page);
  }
  return st;
}
// The same for a text of megabytes, known by its length and end.
async function undoBigTypingTo(page, want, typed) {
  const done = (st) => st.length === want.length && st.tail === want.slice(-200);
  let st = await bigState(page);
  for (let i = 0; i < typed.length && !done(st); i++) {
    await page.keyboard.press('Control+z');
    st = await bigState(page);
  }
  return done(st);
}

async function openThroughDialog(page, name) {
  await page.keyboard.press('Control+o');
  await page.waitForSelector('.fb-dlg .fb-row');
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
  await page.waitForFunction((n) => document.title === n + ' - Penwick', name);
  // A large file shows from its first piece on: wait until the rest has arrived.
  await page.waitForFunction(() => window.penwick.active && !window.penwick.active.loading);
}

test('a large real header is coloured, edited, undone, folded and searched in the new engine', { timeout: 900000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-engines-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  fs.copyFileSync(HEADER, path.join(c, 'vulkan_structs.hpp'));
  const lines = fs.readFileSync(HEADER, 'utf8').split('\n');
  fs.writeFileSync(path.join(c, 'list.txt'), 'pear\napple\nfig\n');
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await openThroughDialog(page, 'vulkan_structs.hpp');
    let st = await bigState(page);
    assert.deepEqual(st.sel, [0, 0], 'the caret starts at the beginning of the file');
    assert.equal(st.status.totalLines, lines.length);
    assert.equal(await page.$eval('.pane-0 .cm-scroller', (s) => s.scrollTop), 0, 'line 1 is shown');
    assert.equal(await page.textContent('.statusbar > .st-lang.tb-btn:not(.st-ws)'), 'C++');

    // Colours: token classes on the visible lines, in the skin's token colours.
    await page.waitForSelector('.pane-0 .cm-line .tok-comment');
    const colours = await page.evaluate(() => {
      const out = {};
      for (const s of document.querySelectorAll('.pane-0 .cm-line [class^="tok-"]')) out[s.className] = getComputedStyle(s).color;
      return out;
    });
    assert.ok(Object.keys(colours).length >= 3, JSON.stringify(colours));
    assert.ok(new Set(Object.values(colours)).size >= 3, 'distinct colours per token type');
    await page.screenshot({ path: path.join(root, 'coloured.png') });
    assert.ok(fs.statSync(path.join(root, 'coloured.png')).size > 10000);

    // Typing at the end, then undo.
    await page.click('.pane-0 .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('// end');
    st = await bigState(page);
    assert.ok(st.tail.endsWith('// end'));
    assert.equal(await page.textContent('.pane-0 .tab.on .tab-name'), '* vulkan_structs.hpp');
    assert.ok(await undoBigTypingTo(page, lines.join('\n'), '// end'), 'undo takes the typing back');
    await page.waitForSelector('.pane-0 .cm-line:last-child');

    // A match far down is brought into view by Find next.
    const far = lines.findIndex((l, i) => i > lines.length * 0.8 && /struct \w+/.test(l));
    const word = /struct (\w+)/.exec(lines[far])[1];
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Control+f');
    await page.keyboard.type(word);
    await page.keyboard.press('Enter');
    // The editor scrolls at its next measure, so the match shows a frame or two later.
    const shown = await page.waitForFunction(() => {
      const e = window.penwick.active.editor;
      const r = e.view.coordsAtPos(e.selectionStart);
      const box = e.view.scrollDOM.getBoundingClientRect();
      return !!r && r.top >= box.top && r.bottom <= box.bottom;
    }).then(() => true, () => false);
    assert.ok(shown, 'the found match is inside the view');
    assert.ok((await page.$$('.pane-0 .cm-zq-search-cur')).length === 1, 'the current match is marked');
    await page.keyboard.press('Escape');

    // Fold the block of the first struct, then unfold it.
    const opener = lines.findIndex((l) => /^\s*struct \w+.*$/.test(l) && !l.includes(';'));
    const braceLine = lines.findIndex((l, i) => i >= opener && l.includes('{'));
    await page.evaluate((n) => window.penwick.active.editor.gotoLine(n), braceLine + 1);
    await run(page, 'view.fold');
    await page.waitForSelector('.pane-0 .cm-foldPlaceholder');
    await run(page, 'view.unfoldAll');
    assert.equal((await page.$$('.pane-0 .cm-foldPlaceholder')).length, 0);

    // Switch to the classic engine and back: text and selection stay.
    await page.evaluate(() => window.penwick.active.editor.setSelection(10, 20));
    await run(page, 'editor.engine');
    await page.waitForSelector('.pane-0 .ed-ta');
    st = await editorState(page);
    assert.deepEqual(st.sel, [10, 20]);
    assert.equal(st.text, lines.join('\n'));
    assert.equal(await page.textContent('.st-large'), 'large file', 'over 4,000,000 characters the classic engine shows plain text');
    await run(page, 'editor.engine');
    await page.waitForSelector('.pane-0 .cm-content');
    assert.deepEqual((await bigState(page)).sel, [10, 20]);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('line operations undo, the classic engine colours, two views keep their own undo', { timeout: 360000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-engines-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  fs.writeFileSync(path.join(c, 'list.txt'), 'pear\napple\nfig');
  fs.writeFileSync(path.join(c, 'small.js'), 'function f(x) {\n  return "s" + 1; // note\n}\n');
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await openThroughDialog(page, 'list.txt');
    await page.click('.pane-0 .cm-content');
    // Earlier typing survives the line operations' undo steps.
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nkiwi');
    await page.keyboard.press('Control+Home');
    for (const [id, want] of [['lines.sortAsc', 'apple\nfig\nkiwi\npear'], ['case.upper', 'APPLE\nFIG\nKIWI\nPEAR'], ['edit.duplicateLine', 'APPLE\nAPPLE\nFIG\nKIWI\nPEAR']]) {
      await run(page, id);
      assert.equal((await editorState(page)).text, want, id);
    }
    for (const want of ['APPLE\nFIG\nKIWI\nPEAR', 'apple\nfig\nkiwi\npear', 'pear\napple\nfig\nkiwi']) {
      await page.keyboard.press('Control+z');
      assert.equal((await editorState(page)).text, want);
    }
    assert.equal((await undoTypingTo(page, 'pear\napple\nfig', '\nkiwi')).text, 'pear\napple\nfig');

    // Two views of one document: typing shows in both, Ctrl+Z in each view takes back its own typing.
    await run(page, 'view.cloneOther');
    await page.waitForSelector('.pane-1 .cm-content');
    await page.click('.pane-1 .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' tree');
    assert.equal(await page.evaluate(() => window.penwick.docs.find((d) => d.pane !== 1 && d.name === 'list.txt').editor.getValue()), 'pear\napple\nfig tree');
    await page.click('.pane-0 .cm-content');
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('A ');
    await undoTypingTo(page, 'pear\napple\nfig tree', 'A ');
    const texts = await page.evaluate(() => window.penwick.docs.filter((d) => d.name === 'list.txt').map((d) => d.editor.getValue()));
    assert.deepEqual(texts, ['pear\napple\nfig tree', 'pear\napple\nfig tree'], 'undo in the first view leaves the clone\'s typing');
    await page.click('.pane-1 .cm-content');
    assert.equal((await undoTypingTo(page, 'pear\napple\nfig', ' tree')).text, 'pear\napple\nfig');

    // The classic engine colours its copy and keeps the text editable.
    await page.click('.pane-0 .cm-content');
    await openThroughDialog(page, 'small.js');
    await run(page, 'editor.engine');
    await page.waitForSelector('.pane-0 .ed-hl .tok-keyword');
    assert.equal(await page.textContent('.pane-0 .ed-hl .tok-comment'), '// note');
    assert.equal(await page.$$eval('.pane-1', (p) => p[0].hidden), true, 'the clone view closed');
    await page.click('.pane-0 .ed-ta');
    await page.keyboard.press('End');
    await page.keyboard.type('let y;');
    await page.waitForFunction(() => [...document.querySelectorAll('.pane-0 .ed-hl .tok-keyword')].some((k) => k.textContent === 'let'));
    const original = 'function f(x) {\n  return "s" + 1; // note\n}\n';
    assert.equal((await undoTypingTo(page, original, 'let y;')).text, original, 'the text area undoes typing');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
