// The text features in the real editor page against the real back end:
// the search bar, snippets and their tab walk, macros, formatting with its
// progress box, the Text tools dialog and bookmarks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';
import { freshEditorPage } from './editor_page.mjs';

let root, drive, server, browser;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-text-'));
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

/** A fresh page of the editor with the files written to drive C first. */
async function openPage(files = {}) {
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(drive, name), text);
  return freshEditorPage(browser, server);
}

async function openFile(page, name) {
  await page.keyboard.press('Control+o');
  await page.waitForSelector('.fb-dlg .fb-row');
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
  await page.waitForFunction((n) => document.title === n + ' - Penwick', name);
  await page.click('.pane-0 .cm-content');
  await page.keyboard.press('Control+Home');
}

const text = (page) => page.evaluate(() => window.penwick.active.editor.getValue());
const selection = (page) => page.evaluate(() => { const e = window.penwick.active.editor; return [e.selectionStart, e.selectionEnd]; });
const selected = (page) => page.evaluate(() => { const e = window.penwick.active.editor; return e.getValue().slice(e.selectionStart, e.selectionEnd); });
const toast = (page) => page.textContent('.toast');
const exec = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
async function waitToast(page, want) {
  await page.waitForFunction((w) => document.querySelector('.toast.show')?.textContent === w, want);
}

test('find and replace through the search bar', { timeout: 300000 }, async () => {
  const lines = Array.from({ length: 130 }, (_, i) => `line ${i + 1} x`);
  lines[0] = 'banana';
  lines[1] = 'aa aa';
  lines[2] = 'top-down';
  const page = await openPage({ 'find.txt': lines.join('\n') });
  await openFile(page, 'find.txt');
  await page.keyboard.press('Control+f');
  assert.equal(await page.isVisible('.searchbar.open .search-in:not([hidden])'), true);
  assert.equal(await page.isHidden('.searchbar .search-in >> nth=1'), true, 'no replace field when finding');
  await page.keyboard.type('a');
  assert.equal(await page.textContent('.search-count'), '1 / 7');
  assert.deepEqual(await selection(page), [1, 1], 'the caret sits at the first match');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('search-in')), true, 'typing stays in the bar');
  await page.keyboard.press('Shift+Enter');
  assert.equal(await page.textContent('.search-count'), '7 / 7', 'previous from the first wraps to the last');
  assert.equal(await page.locator('.pane-0 .cm-zq-search').count() >= 7, true, 'every match is marked');

  // Whole word, then the regular expression with groups.
  await page.fill('.search-in >> nth=0', 'aa');
  await page.click('.search-opt[title="Whole word"]');
  assert.equal(await page.getAttribute('.search-opt[title="Whole word"]', 'data-on'), '1');
  assert.equal(await page.textContent('.search-count'), '1 / 2');
  await page.click('.search-opt[title="Whole word"]');
  await page.click('.search-opt[title="Regular expression"]');
  await page.fill('.search-in >> nth=0', '(\\w+)-(\\w+');
  assert.equal(await page.textContent('.search-count'), 'No matches', 'a broken expression finds nothing and says no more');
  await page.fill('.search-in >> nth=0', '(\\w+)-(\\w+)');
  await page.keyboard.press('F4');
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelectorAll('.search-in')[1]), true, 'replace focuses its field');
  await page.keyboard.type('$2-$1$3');
  await page.click('.searchbar button:text-is("Replace all")');
  await waitToast(page, 'Replaced 1 occurrence');
  assert.equal((await text(page)).split('\n')[2], 'down-top$3');
  await page.click('.pane-0 .cm-content');
  await page.keyboard.press('Control+z');
  assert.equal((await text(page)).split('\n')[2], 'top-down', 'one undo step');

  // Replace one: the match after the replaced one becomes the current one.
  await page.keyboard.press('Control+f');
  await page.click('.search-opt[title="Regular expression"]');
  await page.fill('.search-in >> nth=0', 'aa');
  await page.click('.search-opt[title="Whole word"]');
  await page.keyboard.press('F4');
  await page.fill('.search-in >> nth=1', 'a');
  await page.click('.searchbar button:text-is("Replace")');
  assert.equal((await text(page)).split('\n')[1], 'a aa');
  assert.equal(await page.textContent('.search-count'), '1 / 1');
  assert.deepEqual(await selection(page), [9, 9], 'the caret moved to the match that followed');

  // Escape closes the bar and keeps the marks; F3 goes on with them.
  await page.fill('.search-in >> nth=0', 'x');
  await page.click('.search-opt[title="Whole word"]');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('.searchbar'), false);
  assert.ok(await page.locator('.pane-0 .cm-zq-search').count() > 0, 'marks stay after closing');
  const before = await selection(page);
  await page.keyboard.press('F3');
  assert.notDeepEqual(await selection(page), before);

  // Go to line.
  await page.keyboard.press('Control+g');
  await page.fill('.overlay input', '120:8');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.penwick.active.editor.status()).then((s) => [s.line, s.col]), [120, 8]);
  await page.keyboard.press('Control+g');
  await page.fill('.overlay input', 'x');
  await page.keyboard.press('Enter');
  assert.equal((await page.evaluate(() => window.penwick.active.editor.status())).line, 120, 'a letter goes nowhere');

  // Another tab closes the bar and removes the marks.
  await page.keyboard.press('Control+f');
  await exec(page, 'file.new');
  assert.equal(await page.isVisible('.searchbar'), false);
  await exec(page, 'tab.prev');
  assert.equal(await page.locator('.pane-0 .cm-zq-search').count(), 0, 'the marks went with the switch');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('snippets expand with Tab and walk their stops; macros record and replay', { timeout: 300000 }, async () => {
  const page = await openPage({ 'walk.js': '\n' });
  await openFile(page, 'walk.js');
  await page.keyboard.type('fn');
  await page.keyboard.press('Tab');
  assert.equal(await text(page), 'function name() {\n\t\n}\n');
  assert.equal(await selected(page), 'name');
  await page.keyboard.type('add');
  await page.keyboard.press('Tab');
  assert.deepEqual(await selection(page), [13, 13], 'between the parentheses, behind the typed name');
  await page.keyboard.type('a, b');
  await page.keyboard.press('Tab');
  const t = await text(page);
  assert.equal(t, 'function add(a, b) {\n\t\n}\n');
  assert.deepEqual(await selection(page), [t.indexOf('\t') + 1, t.indexOf('\t') + 1], 'the body line');
  await page.keyboard.press('Tab');
  assert.equal(await text(page), t, 'the last Tab ends the walk and inserts nothing');
  await page.keyboard.press('Tab');
  assert.equal(await text(page), 'function add(a, b) {\n\t\t\n}\n', 'after the walk Tab indents as usual');

  // The for loop selects its loop variable, whose copies follow it, then n.
  await page.keyboard.press('Control+End');
  await page.keyboard.type('for');
  await page.keyboard.press('Tab');
  const seen = [await selected(page)];
  await page.keyboard.press('Tab');
  seen.push(await selected(page));
  assert.deepEqual(seen, ['i', 'n']);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  assert.equal(await selected(page), '', 'Escape ended the walk: Tab no longer selects a stop');

  // A macro of typing, Enter and a command, replayed in another document.
  await exec(page, 'file.new');
  await page.click('.pane-0 .cm-content');
  await page.keyboard.type('  q');
  await page.keyboard.press('Control+Shift+R');
  assert.equal(await page.textContent('.st-rec'), '● REC');
  await page.keyboard.type('ab');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await exec(page, 'case.upper');
  await page.keyboard.press('Control+s');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+Shift+R');
  await waitToast(page, 'Macro recorded: 4 steps.');
  assert.equal(await page.textContent('.st-rec'), '');
  assert.equal(await text(page), '  QAB\n  ');
  await exec(page, 'file.new');
  await page.click('.pane-0 .cm-content');
  await page.keyboard.type('\tz');
  await page.keyboard.press('Control+Shift+M');
  await waitToast(page, 'Macro run: 4 steps.');
  assert.equal(await text(page), '\tZAB\n\t');

  // Played back, a macro does what its keys did: Tab on selected lines indents them, and an undo
  // takes back the letters typed before it as the typing did, not the last one alone.
  const recordOn = async (keys, setUp, steps) => {
    await exec(page, 'file.new');
    await page.click('.pane-0 .cm-content');
    await setUp();
    await page.keyboard.press('Control+Shift+R');
    await keys();
    await page.keyboard.press('Control+Shift+R');
    await waitToast(page, `Macro recorded: ${steps} step${steps === 1 ? '' : 's'}.`);
    const recorded = await text(page);
    await exec(page, 'file.new');
    await page.click('.pane-0 .cm-content');
    await setUp();
    await page.keyboard.press('Control+Shift+M');
    await waitToast(page, `Macro run: ${steps} step${steps === 1 ? '' : 's'}.`);
    return [recorded, await text(page)];
  };
  const lines = async () => { await page.keyboard.type('one\ntwo'); await page.keyboard.press('Control+a'); };
  const [indented, played] = await recordOn(() => page.keyboard.press('Tab'), lines, 1);
  assert.match(indented, /^\s+one\n\s+two$/);
  assert.equal(played, indented);
  const [undone, replayed] = await recordOn(async () => { await page.keyboard.type('abc'); await page.keyboard.press('Control+z'); },
    async () => {}, 4);
  assert.equal(undone, '');
  assert.equal(replayed, '');
  const [brokenUndone, brokenReplayed] = await recordOn(async () => {
    await page.keyboard.type('  ab');
    await page.keyboard.press('Enter');
    await page.keyboard.type('cd');
    await page.keyboard.press('Control+z');
  }, async () => {}, 8);
  assert.equal(brokenUndone, '', 'typing with a line break is one undo step');
  assert.equal(brokenReplayed, '');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('format code with its progress box; minify refuses line-sensitive languages and text it cannot read', { timeout: 300000 }, async () => {
  const big = Array.from({ length: 12000 }, (_, i) => (i % 3 === 0 ? 'void f() {' : i % 3 === 1 ? 'x();' : '}')).join('\n') + '\n';
  const rust = "fn first<'a>(x: &'a str) -> &'a str {\n    x // it's fine\n}\n\nfn second() {}\n";
  const broken = "let a = 1;\nlet b = 'it\nlet c = 2 // x'\nf()\n";
  const page = await openPage({ 'big.c': big, 'notes.txt': 'plain\n', 'run.py': 'x = 1\ny = 2\n', 'a.json': '{\n  "n": 1.50, // c\n  "s": "\\u00e9"\n}\n',
    'lt.rs': rust, 'open.js': broken });
  await openFile(page, 'big.c');
  assert.ok(big.length >= 50000);
  // The page's clock stands still while the box is looked at and cancelled: on a busy machine a
  // format of this size could otherwise end before the test sees its box.
  await page.clock.install();
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await page.keyboard.press('Shift+Alt+F');
  await page.waitForSelector('.overlay .prog');
  assert.equal(await page.textContent('.overlay .dlg-title span'), 'Formatting code');
  await page.keyboard.press('Escape');
  await page.clock.resume();
  await waitToast(page, 'Formatting cancelled.');
  assert.equal(await text(page), big, 'cancelling changes nothing');
  await page.keyboard.press('F6');
  await waitToast(page, 'Code formatted. Press Undo to revert.');
  assert.ok((await text(page)).startsWith('void f() {\n    x();\n}\n'));
  await page.keyboard.press('Control+z');
  assert.equal(await text(page), big, 'one undo step');

  await openFile(page, 'notes.txt');
  await page.keyboard.press('Shift+Alt+F');
  await waitToast(page, 'Code format is not available for Plain text files.');
  await openFile(page, 'run.py');
  await page.keyboard.press('Control+Alt+M');
  await waitToast(page, 'Minify is not available for Python files: their line breaks carry meaning.');
  assert.equal(await text(page), 'x = 1\ny = 2\n');
  await openFile(page, 'a.json');
  await page.keyboard.press('Control+Alt+M');
  await waitToast(page, 'Minified. Press Undo to revert.');
  assert.equal(await text(page), '{"n":1.50,"s":"\\u00e9"}');
  await page.keyboard.press('Control+Alt+U');
  assert.equal(await text(page), '{\n    "n": 1.50,\n    "s": "\\u00e9"\n}\n');
  await openFile(page, 'lt.rs');
  await page.keyboard.press('Control+Alt+M');
  await waitToast(page, 'Minified. Press Undo to revert.');
  assert.equal(await text(page), "fn first<'a>(x: &'a str) -> &'a str { x } fn second() {}", 'lifetimes open no string');
  await openFile(page, 'open.js');
  await page.keyboard.press('Control+Alt+M');
  await waitToast(page, 'Minify stopped: a string on line 2 is not closed on its line, so the code cannot be read safely. The text is unchanged.');
  assert.equal(await text(page), broken);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the Text tools dialog and bookmarks', { timeout: 300000 }, async () => {
  const page = await openPage({ 'tools.txt': 'alpha\nbeta\ngamma\ndelta\n' });
  await openFile(page, 'tools.txt');
  await page.evaluate(() => window.penwick.active.editor.setSelection(6, 10));
  await page.keyboard.press('Control+Alt+T');
  await page.waitForSelector('.tt-dlg');
  assert.equal(await page.inputValue('.tt-dlg textarea >> nth=0'), 'beta');
  assert.equal(await page.inputValue('.tt-dlg textarea >> nth=1'), 'YmV0YQ==');
  for (let i = 0; i < 9; i++) await page.keyboard.press('ArrowDown');
  assert.equal(await page.textContent('.tt-row.on'), 'SHA-256 hash');
  const sha = (s) => crypto.createHash('sha256').update(s).digest('hex');
  const resultIs = (want) => page.waitForFunction((w) => document.querySelectorAll('.tt-dlg textarea')[1].value === w, want);
  await resultIs(sha('beta'));
  await page.fill('.tt-dlg textarea >> nth=0', 'beta!');
  await resultIs(sha('beta!'));
  await page.click('.tt-row:has-text("Base64: decode")');
  await page.fill('.tt-dlg textarea >> nth=0', 'a');
  await page.waitForFunction(() => document.querySelector('.tt-err').textContent.startsWith('This text cannot be converted: '));
  assert.equal(await page.isDisabled('.tt-dlg .dlg-btns .btn.primary'), true);
  await page.fill('.tt-dlg textarea >> nth=0', 'QkVUQQ');
  await page.waitForFunction(() => document.querySelectorAll('.tt-dlg textarea')[1].value === 'BETA');
  await page.click('.tt-dlg .dlg-btns .btn.primary');
  assert.equal(await text(page), 'alpha\nBETA\ngamma\ndelta\n');
  assert.equal(await selected(page), 'BETA');

  // Bookmarks: toggle, step with wrapping, follow their lines.
  await page.evaluate(() => window.penwick.active.editor.gotoLine(2));
  await page.keyboard.press('Control+F2');
  await waitToast(page, 'Bookmark added: line 2');
  await page.evaluate(() => window.penwick.active.editor.gotoLine(4));
  await page.keyboard.press('Control+F2');
  await page.keyboard.press('Control+Shift+F2');
  await waitToast(page, 'Bookmark 1 of 2');
  assert.equal((await page.evaluate(() => window.penwick.active.editor.status())).line, 2, 'from below the last it wraps to the first');
  assert.equal(await page.locator('.pane-0 .zq-bm').count(), 2, 'drawn in their gutter');
  await page.evaluate(() => window.penwick.active.editor.edit(0, 6, ''));
  assert.deepEqual(await page.evaluate(() => window.penwick.active.editor.bookmarks()), [0, 2], 'deleting a line above moves them up');
  await exec(page, 'bookmark.clear');
  await waitToast(page, '2 bookmarks removed.');
  await exec(page, 'bookmark.next');
  await waitToast(page, 'No bookmarks in this file.');
  assert.deepEqual(page.errors, []);
  await page.close();
});
