// Editing as a new user meets it, in the real page against the real back end:
// Home and End on a line, snippet placeholders typed once and named
// everywhere, line anchors of a regular-expression find, and the line numbers
// beside the text after a font change, in both engines.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';
import { freshEditorPage } from './editor_page.mjs';
import { lineHeightFor } from '../src/lineedits.js';

let root, drive, server, browser;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-editing-'));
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
}

const exec = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
const text = (page) => page.evaluate(() => window.penwick.active.editor.getValue());
const selection = (page) => page.evaluate(() => { const e = window.penwick.active.editor; return [e.selectionStart, e.selectionEnd]; });
const selected = (page) => page.evaluate(() => { const e = window.penwick.active.editor; return e.getValue().slice(e.selectionStart, e.selectionEnd); });
const caretAt = (page, offset) => page.evaluate((o) => { const e = window.penwick.active.editor; e.setSelection(o); e.focus(); }, offset);
// The editing surface of the active document in the first view, whichever engine draws it.
const surface = (engine) => (engine === 'classic' ? '.pane-0 .ed-ta' : '.pane-0 .cm-content');

async function useEngine(page, engine) {
  const now = await page.evaluate(() => window.penwick.active.editor.el.classList.contains('ed-cm') ? 'cm6' : 'classic');
  if (now !== engine) await exec(page, 'editor.engine');
  await page.waitForSelector(surface(engine));
}

for (const engine of ['cm6', 'classic']) {
  test(`${engine}: Home and End go to the line's ends, Ctrl+Home and Ctrl+End to the document's`, { timeout: 300000 }, async () => {
    const body = 'first line\n  second line here\nthird\n';
    const page = await openPage({ 'keys.txt': body });
    await openFile(page, 'keys.txt');
    await useEngine(page, engine);
    const second = body.indexOf('second');
    const secondEnd = body.indexOf('\nthird');
    const cases = [
      // [caret before, keys, selection after, what]
      [second + 3, ['End'], [secondEnd, secondEnd], 'End: the end of the line'],
      [second + 3, ['Home'], [body.indexOf('  second'), body.indexOf('  second')], 'Home: the start of the line'],
      [second + 3, ['Shift+End'], [second + 3, secondEnd], 'Shift+End selects to the end of the line'],
      [second + 3, ['Shift+Home'], [body.indexOf('  second'), second + 3], 'Shift+Home selects to the start of the line'],
      [3, ['End'], [10, 10], 'the first line'],
      [body.length - 2, ['Home'], [body.indexOf('third'), body.indexOf('third')], 'the last line'],
      [second + 3, ['Control+End'], [body.length, body.length], 'Ctrl+End: the end of the document'],
      [second + 3, ['Control+Home'], [0, 0], 'Ctrl+Home: the start of the document'],
    ];
    for (const [at, keys, want, what] of cases) {
      await caretAt(page, at);
      for (const k of keys) await page.keyboard.press(k);
      assert.deepEqual(await selection(page), want, what);
    }
    // Typing after End lands on that line.
    await caretAt(page, 2);
    await page.keyboard.press('End');
    await page.keyboard.type(';');
    assert.equal(await text(page), body.replace('first line', 'first line;'));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test(`${engine}: the for snippet names its loop variable once for all three places`, { timeout: 300000 }, async () => {
    const page = await openPage({ 'loop.js': '\n' });
    await openFile(page, 'loop.js');
    await useEngine(page, engine);
    await page.click(surface(engine));
    await caretAt(page, 0);
    await page.keyboard.type('for');
    await page.keyboard.press('Tab');
    assert.equal(await selected(page), 'i');
    await page.keyboard.type('k');
    await page.waitForFunction(() => window.penwick.active.editor.getValue().startsWith('for (let k = 0; k < n; k++)'));
    // One stop a name: Tab goes on to n, then to the body.
    await page.keyboard.press('Tab');
    assert.equal(await selected(page), 'n');
    await page.keyboard.type('10');
    await page.keyboard.press('Tab');
    assert.equal(await text(page), 'for (let k = 0; k < 10; k++) {\n\t\n}\n');
    const body = 'for (let k = 0; k < 10; k++) {\n\t'.length;
    assert.deepEqual(await selection(page), [body, body], 'the caret on the body line');

    // A longer name typed letter by letter, then changed again from Shift+Tab, reaches every place;
    // each undo comes back to a text typed before.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('for');
    await page.keyboard.press('Tab');
    const start = await text(page);
    await page.keyboard.type('index');
    await page.waitForFunction(() => window.penwick.active.editor.getValue().endsWith('for (let index = 0; index < n; index++) {\n\t\n}'));
    await page.keyboard.press('Tab');
    assert.equal(await selected(page), 'n');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await selected(page), 'index');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('j');
    await page.waitForFunction(() => window.penwick.active.editor.getValue().endsWith('for (let j = 0; j < n; j++) {\n\t\n}'));
    const typed = await text(page);
    const named = /for \(let (\w*) = 0; \1 < n; \1\+\+\) \{\n\t\n\}$/;
    for (let i = 0; i < 20 && (await text(page)) !== start; i++) {
      await page.keyboard.press('Control+z');
      const now = await text(page);
      assert.match(now, named, 'each undo gives a loop named alike in all three places');
    }
    assert.equal(await text(page), start);
    for (let i = 0; i < 20 && (await text(page)) !== typed; i++) await page.keyboard.press('Control+y');
    assert.equal(await text(page), typed, 'redo comes back to the last text');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Escape');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test(`${engine}: a regular expression's line anchors match at every line`, { timeout: 300000 }, async () => {
    const body = 'name=Ann\nport=8080\nx=7\nretries=12\nlimit=99x\n';
    const page = await openPage({ 'pairs.ini': body });
    await openFile(page, 'pairs.ini');
    await useEngine(page, engine);
    await page.click(surface(engine));
    await caretAt(page, 0);
    await page.keyboard.press('Control+f');
    await page.click('.search-opt[title="Regular expression"]');
    await page.fill('.search-in >> nth=0', '^(\\w+)=(\\d{2,})$');
    assert.equal(await page.textContent('.search-count'), '1 / 2');
    assert.equal(await selected(page), '', 'the caret, not a selection, marks the match');
    assert.deepEqual(await selection(page), [body.indexOf('port'), body.indexOf('port')]);
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('.search-count'), '2 / 2');
    assert.deepEqual(await selection(page), [body.indexOf('retries'), body.indexOf('retries')]);
    // Replacing with the groups swaps each matching line and no other.
    await page.keyboard.press('F4');
    await page.fill('.search-in >> nth=1', '$2=$1');
    await page.click('.searchbar button:text-is("Replace all")');
    await page.waitForFunction(() => document.querySelector('.toast.show')?.textContent === 'Replaced 2 occurrences');
    assert.equal(await text(page), 'name=Ann\n8080=port\nx=7\n12=retries\nlimit=99x\n');
    // The message sits above the bar, not over the fields typed in.
    const [toastBottom, barTop] = await page.evaluate(() => {
      const t = document.querySelector('.toast.show');
      return [t.offsetTop + t.offsetHeight, document.querySelector('.searchbar').getBoundingClientRect().top];
    });
    assert.ok(toastBottom <= barTop, `the toast ends at ${toastBottom}, the search bar starts at ${barTop}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

for (const engine of ['cm6', 'classic']) {
  test(`${engine}: a match off the screen comes to the middle of the view; one on it leaves the view still`, { timeout: 300000 }, async () => {
    const lines = Array.from({ length: 300 }, (_, i) => ([4, 7, 199, 202].includes(i) ? `needle ${i + 1}` : `line ${i + 1}`));
    const page = await openPage({ 'long.txt': lines.join('\n') + '\n' });
    await openFile(page, 'long.txt');
    await useEngine(page, engine);
    await page.click(surface(engine));
    await caretAt(page, 0);
    const view = () => page.evaluate(() => {
      const e = window.penwick.active.editor;
      return { top: e.topLine(), rows: e.visibleLines(), line: e.lineColOf(e.selectionStart).line };
    });
    // Scrolls land a frame after the key: the view is read once the caret's line is the one wanted.
    const after = async (line) => {
      await page.waitForFunction((l) => { const e = window.penwick.active.editor; return e.lineColOf(e.selectionStart).line === l; }, line);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      return view();
    };
    await page.keyboard.press('Control+f');
    await page.fill('.search-in >> nth=0', 'needle');
    assert.equal((await after(4)).top, 0, 'the first match is on the screen');
    await page.keyboard.press('Enter');
    assert.equal((await after(7)).top, 0, 'so is the next');
    await page.keyboard.press('Enter');
    const far = await after(199);
    const row = 199 - far.top;
    assert.ok(row >= far.rows * 0.3 && row <= far.rows * 0.7, `line 200 at row ${row} of ${far.rows}`);
    await page.keyboard.press('Enter');
    assert.equal((await after(202)).top, far.top, 'a match a few lines on leaves the view where it is');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test(`${engine}: a line scrolled to the top of the view is the line read back as the top one`, { timeout: 300000 }, async () => {
    const page = await openPage({ 'top.txt': Array.from({ length: 300 }, (_, i) => `line ${i + 1}`).join('\n') + '\n' });
    await openFile(page, 'top.txt');
    await useEngine(page, engine);
    for (const line of [50, 150, 0]) {
      await page.evaluate((l) => window.penwick.active.editor.scrollToLine(l), line);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.equal(await page.evaluate(() => window.penwick.active.editor.topLine()), line);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('cm6: folding and unfolding everything keeps the caret\'s line where it stood on the screen', { timeout: 300000 }, async () => {
  const src = Array.from({ length: 120 }, (_, i) => `def f${i}(x):\n    y = x + ${i}\n    return y\n`).join('\n');
  const page = await openPage({ 'many.py': src });
  await openFile(page, 'many.py');
  const caretRow = () => page.evaluate(() => {
    const e = window.penwick.active.editor, v = e.view;
    const c = v.coordsAtPos(v.state.selection.main.head), box = v.scrollDOM.getBoundingClientRect();
    return c ? Math.round(c.top - box.top) : null;
  });
  const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(() => window.penwick.active.editor.gotoLine(241, 1));
  await settle();
  const row = await caretRow();
  assert.ok(row !== null && row >= 0, `caret on the screen at first (${row})`);
  for (const id of ['view.foldAll', 'view.unfoldAll']) {
    await page.evaluate((c) => window.penwick.exec(c), id);
    await settle();
    assert.ok(Math.abs((await caretRow()) - row) <= 2, `${id}: the caret's line stays at row ${row}, not ${await caretRow()}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('cm6: a compare scrolled on one side shows the same first line on the other', { timeout: 300000 }, async () => {
  const lines = Array.from({ length: 300 }, (_, i) => `line ${i + 1}`);
  const added = [...lines.slice(0, 10), 'new A', 'new B', ...lines.slice(10)];
  const page = await openPage({ 'left.txt': added.join('\n') + '\n', 'right.txt': lines.join('\n') + '\n' });
  await openFile(page, 'left.txt');
  await openFile(page, 'right.txt');
  await page.evaluate(() => { const app = window.penwick; app.startCompare(app.docs.find((d) => d.name === 'left.txt'), app.docs.find((d) => d.name === 'right.txt')); });
  // The first line drawn whole at the top of a side, as the user reads it.
  const firstShown = (side) => page.evaluate((s) => {
    const c = window.penwick.cmp, v = (s ? c.right : c.left).editor.view, top = v.scrollDOM.getBoundingClientRect().top;
    return [...v.contentDOM.querySelectorAll('.cm-line')].find((l) => l.getBoundingClientRect().top >= top - 1)?.textContent;
  }, side);
  const settled = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
  await page.click('.pane-0 .cm-content');
  await page.keyboard.press('Control+Home');
  // Past the two lines only the left side has, both sides show the same text at the top.
  for (const [key, times] of [['PageDown', 3], ['PageUp', 1]]) {
    const was = await page.evaluate(() => window.penwick.cmp.right.editor.view.scrollDOM.scrollTop);
    for (let i = 0; i < times; i++) await page.keyboard.press(key);
    // The right side follows once the left one has scrolled.
    await page.waitForFunction((w) => window.penwick.cmp.right.editor.view.scrollDOM.scrollTop !== w, was);
    await settled();
    const l = await firstShown(0), r = await firstShown(1);
    assert.equal(r, l, `left shows "${l}" first, right "${r}"`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The component draws a line typed at its start into a new text node. A web view whose
// selection is still in the node taken out repaints its whole window, so each such key lets
// go of the selection first; the text, the caret and the undo steps stay as typing gives them.
test('cm6: typing at the start of a line leaves no selection in the text node taken out', { timeout: 300000 }, async () => {
  const body = 'const a = 1;\n\nplain words\n';
  const page = await openPage({ 'starts.js': body });
  await openFile(page, 'starts.js');
  await useEngine(page, 'cm6');
  await page.click(surface('cm6'));
  await page.evaluate(() => {
    window.heldRemovals = 0;
    const holds = (node) => { const f = getSelection().focusNode; return !!f && node.contains(f) && !!node.parentElement?.closest('.cm-content'); };
    const removeChild = Node.prototype.removeChild, remove = CharacterData.prototype.remove;
    Node.prototype.removeChild = function (child) { if (holds(child)) window.heldRemovals++; return removeChild.call(this, child); };
    CharacterData.prototype.remove = function () { if (holds(this)) window.heldRemovals++; return remove.call(this); };
  });
  const cases = [
    // [line start, typed, what]
    [0, 'xy', 'a coloured line'],
    [body.indexOf('\n\n') + 1, 'q', 'an empty line'],
    [body.indexOf('plain'), 'ab', 'a plain line'],
  ];
  let want = body;
  for (const [at, typed, what] of cases) {
    const shift = want.length - body.length;
    await caretAt(page, at + (at > 0 ? shift : 0));
    await page.keyboard.type(typed);
    const from = at + (at > 0 ? shift : 0);
    want = want.slice(0, from) + typed + want.slice(from);
    assert.equal(await text(page), want, what);
    assert.deepEqual(await selection(page), [from + typed.length, from + typed.length], what + ': the caret after the typed text');
    const dom = await page.evaluate(() => { const s = getSelection(); return s.focusNode?.parentElement?.closest('.cm-line')?.textContent ?? null; });
    assert.equal(dom, want.slice(want.lastIndexOf('\n', from - 1) + 1, want.indexOf('\n', from)), what + ': the web view\'s caret on the line');
  }
  assert.equal(await page.evaluate(() => window.heldRemovals), 0);
  // Each run typed is one undo step, as typing anywhere else on a line.
  await exec(page, 'edit.undo');
  assert.equal(await text(page), 'xyconst a = 1;\nq\nplain words\n');
  await exec(page, 'edit.undo');
  await exec(page, 'edit.undo');
  assert.equal(await text(page), body);
  // A composition at the start of a line is left to the web view and still lands whole.
  await caretAt(page, body.indexOf('plain'));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: 'é', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: 'é' });
  await page.waitForFunction(() => window.penwick.active.editor.getValue().includes('éplain'));
  assert.equal(await text(page), body.replace('plain', 'éplain'));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('cm6: a line scrolled to the side does not show through the line numbers', { timeout: 300000 }, async () => {
  const long = 'The quick brown fox jumps over the lazy dog. '.repeat(12);
  const page = await openPage({ 'wide.txt': `short\n${long}\nend\n` });
  await openFile(page, 'wide.txt');
  await useEngine(page, 'cm6');
  await caretAt(page, 'short\n'.length);
  const gutter = await page.evaluate(() => {
    const line = document.querySelectorAll('.pane-0 .cm-lineNumbers .cm-gutterElement')[2].getBoundingClientRect();
    const all = document.querySelector('.pane-0 .cm-gutters').getBoundingClientRect();
    return { x: all.x, y: line.y, width: all.width, height: line.height };
  });
  const shot = () => page.screenshot({ clip: gutter });
  const before = await shot();
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.querySelector('.pane-0 .cm-scroller').scrollLeft > 200);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.ok(before.equals(await shot()), 'the gutter over the scrolled line looks as it did');
  await page.evaluate(() => { document.querySelector('.pane-0 .cm-scroller').scrollLeft = 0; });
  await page.waitForFunction(() => document.querySelector('.pane-0 .cm-content').style.clipPath === '');
  assert.ok(before.equals(await shot()), 'scrolled back, the gutter is as it was');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('cm6: a match far along a long line is shown whole', { timeout: 300000 }, async () => {
  const page = await openPage({ 'longline.txt': 'abc '.repeat(5000) + 'needlework ' + 'xyz '.repeat(5000) + '\nend\n' });
  await openFile(page, 'longline.txt');
  await useEngine(page, 'cm6');
  await page.keyboard.press('Control+f');
  await page.keyboard.type('needlework');
  await page.keyboard.press('Enter');
  // The current match's mark lies within the scroller's box, its end too.
  await page.waitForFunction(() => {
    const mark = [...document.querySelectorAll('.pane-0 .cm-content *')].find((e) => e.textContent === 'needlework');
    if (!mark) return false;
    const m = mark.getBoundingClientRect(), box = document.querySelector('.pane-0 .cm-scroller').getBoundingClientRect();
    return m.left >= box.left && m.right <= box.right;
  });
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Completion lists sit in a host of their own that is no positioned layer, and a list is not
// drawn until the component has placed it: it still opens at the caret, over the text, and
// takes the pointer, at the top of the editor and at its foot.
test('cm6: a completion list opens at the caret, over the text, and takes a click', { timeout: 300000 }, async () => {
  const body = 'alphabet alpine\n' + 'filler line\n'.repeat(60);
  const page = await openPage({ 'words.txt': body });
  await openFile(page, 'words.txt');
  await useEngine(page, 'cm6');
  await page.click(surface('cm6'));
  for (const [at, what] of [[body.indexOf('\n'), 'the first line'], [-1, 'the last line']]) {
    await caretAt(page, at < 0 ? (await text(page)).length : at);
    await page.keyboard.type(' al');
    await page.waitForSelector('.cm-tooltip-autocomplete li');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.cm-tooltip-autocomplete')).visibility === 'visible');
    const g = await page.evaluate(() => {
      const list = document.querySelector('.cm-tooltip-autocomplete').getBoundingClientRect();
      const caret = document.querySelector('.pane-0 .cm-cursor-primary').getBoundingClientRect();
      const ed = document.querySelector('.pane-0 .cm-editor').getBoundingClientRect();
      const hit = document.elementFromPoint(list.left + list.width / 2, list.top + list.height / 2);
      return { list: [list.left, list.top, list.bottom], caret: [caret.left, caret.top, caret.bottom], ed: [ed.top, ed.bottom], win: innerHeight, onList: !!hit?.closest('.cm-tooltip-autocomplete') };
    });
    assert.ok(Math.abs(g.list[0] - g.caret[0]) < 40, `${what}: the list starts at the caret (${g.list[0]} / ${g.caret[0]})`);
    assert.ok(Math.abs(g.list[1] - g.caret[2]) < 8 || Math.abs(g.list[2] - g.caret[1]) < 8, `${what}: the list just under or over the caret's line (${g.list} / ${g.caret})`);
    assert.ok(g.list[1] >= g.ed[0] && g.list[2] <= g.win, `${what}: the list below the editor's top, inside the window (${g.list} / ${g.ed} / ${g.win})`);
    assert.ok(g.onList, `${what}: the list is drawn over the text and takes the pointer`);
    await page.click('.cm-tooltip-autocomplete li:has-text("alpine")');
    await page.waitForSelector('.cm-tooltip-autocomplete', { state: 'detached' });
    assert.match(await text(page), at < 0 ? / alpine$/ : /^alphabet alpine alpine\n/, what);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('cm6: Enter after a word typed out in full makes its new line; a longer offered word it takes', { timeout: 300000 }, async () => {
  const page = await openPage({ 'prose.txt': 'the cat sat on the mat\n' });
  await openFile(page, 'prose.txt');
  await useEngine(page, 'cm6');
  await page.click(surface('cm6'));
  await caretAt(page, (await text(page)).length);
  // The list takes Enter only once it has been open a moment (the component's guard against a
  // key meant for the text): the user's Enter comes after reading it.
  const offered = async (word) => {
    await page.waitForFunction((w) => document.querySelector('.cm-tooltip-autocomplete li[aria-selected] .cm-completionLabel')?.textContent === w, word);
    await page.waitForTimeout(300);
  };
  await page.keyboard.type('the dog sat');
  await offered('sat');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.cm-tooltip-autocomplete', { state: 'detached' });
  await page.keyboard.type('ma');
  await offered('mat');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.cm-tooltip-autocomplete', { state: 'detached' });
  await page.keyboard.type('!');
  assert.equal(await text(page), 'the cat sat on the mat\nthe dog sat\nmat!');
  // Typed at two carets, the word is offered from the other one: Enter makes a new line at each.
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Control+Alt+ArrowDown');
  await page.keyboard.type('ca');
  await offered('ca');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.cm-tooltip-autocomplete', { state: 'detached' });
  await page.keyboard.type('!');
  assert.equal(await text(page), 'the cat sat on the mat\nthe dog sat\nmat!\nca\n!\nca\n!');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Commands run where they cannot act: each says why in a toast instead of doing nothing. The state: one
// plain-text tab, no history, no selection, no workspace, no comparison, nothing folded.
const CANNOT_ACT = [
  // [command, caret, toast]
  ['edit.undo', 0, 'Nothing to undo.'],
  ['edit.redo', 0, 'Nothing to redo.'],
  ['edit.cut', 0, 'Nothing is selected.'],
  ['edit.copy', 0, 'Nothing is selected.'],
  ['edit.selectAllMatches', 0, 'Nothing is selected.'],
  ['edit.toggleComment', 0, 'Plain text files have no line comments.'],
  ['edit.toSpaces', 0, 'Nothing to change.'],
  ['edit.toTabs', 0, 'Nothing to change.'],
  ['lines.moveUp', 0, 'The line is already the first one.'],
  ['lines.moveDown', -1, 'The line is already the last one.'],
  ['case.lower', 0, 'Nothing to change.'],
  ['file.closeOthers', 0, 'No tabs to close.'],
  ['file.closeLeft', 0, 'No tabs to close.'],
  ['file.closeRight', 0, 'No tabs to close.'],
  ['tab.moveLeft', 0, 'The tab is already the first one.'],
  ['tab.moveRight', 0, 'The tab is already the last one.'],
  ['tab.next', 0, 'There is no other tab.'],
  ['tab.prev', 0, 'There is no other tab.'],
  ['tab.mru', 0, 'There is no other tab.'],
  ['tab.mruBack', 0, 'There is no other tab.'],
  ['workspace.refresh', 0, 'No folder is open. Files > Open folder... starts a workspace.'],
  ['workspace.close', 0, 'No folder is open. Files > Open folder... starts a workspace.'],
  ['compare.end', 0, 'Nothing is being compared (View > Compare).'],
  ['view.fold', 0, 'No block to fold at the caret.'],
  ['view.unfold', 0, 'Nothing is folded at the caret.'],
  ['view.foldAll', 0, 'No block to fold.'],
  ['view.unfoldAll', 0, 'Nothing is folded.'],
  ['font.reset', 0, 'The editor font is already 15 px.'],
];

test('after the start, keys go into the document: a new one, and one the session brings back', { timeout: 300000 }, async () => {
  const page = await openPage({ 'kept.txt': 'one\ntwo\n' });
  try {
    await page.keyboard.type('abc');
    assert.equal(await text(page), 'abc');
    await openFile(page, 'kept.txt');
    // The session is saved a moment after the last change; the reload comes after it.
    await page.waitForFunction(() => {
      const docs = JSON.parse(localStorage.getItem('penwick.session') ?? 'null')?.docs ?? [];
      return docs.some((d) => d.name === 'kept.txt') && docs.some((d) => d.backup);
    });
    await page.reload();
    await page.waitForSelector('body[data-booted="true"]');
    await page.waitForFunction(() => document.title === 'kept.txt - Penwick');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('three');
    assert.equal(await text(page), 'one\ntwo\nthree');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('after a menu entry or a menu of the text, keys go into the document', { timeout: 300000 }, async () => {
  const page = await openPage();
  try {
    const menuEntry = async (menu, entry) => {
      await page.click(`.topmenu >> text="${menu}"`);
      await page.click(`.menu-drop .menu-item:has(.mi-title:text-is("${entry}"))`);
    };
    await menuEntry('Edit', 'Start/stop recording a macro');
    await page.keyboard.type('ab');
    await menuEntry('Edit', 'Start/stop recording a macro');
    assert.equal(await text(page), 'ab', 'typed after a menu entry');
    await page.click('.pane-0 .cm-content', { button: 'right' });
    await page.click('.ctx-overlay .menu-item:has-text("Toggle bookmark")');
    await page.keyboard.type('c');
    assert.equal(await text(page), 'abc', 'typed after a menu of the text');
    // The tab's menu from the keyboard, and the command bar left with Escape and after a command run.
    await page.keyboard.press('Shift+F10');
    await page.waitForSelector('.ctx-overlay .menu-item:has-text("Pin the tab")');
    await page.click('.ctx-overlay .menu-item:has-text("Pin the tab")');
    await page.keyboard.type('d');
    assert.equal(await text(page), 'abcd', 'typed after the tab\'s menu');
    await page.focus('.cmdb-input');
    await page.keyboard.type('xyz');
    await page.keyboard.press('Escape');
    await page.keyboard.type('e');
    assert.equal(await text(page), 'abcde', 'typed after leaving the command bar');
    const fromBar = async (command) => {
      await page.focus('.cmdb-input');
      await page.keyboard.type(command);
      await page.waitForSelector('.cmdb-row');
      await page.keyboard.press('Enter');
    };
    await fromBar('upper');
    await page.waitForFunction(() => window.penwick.active.editor.getValue() === 'ABCDE');
    await page.keyboard.type('f');
    assert.equal(await text(page), 'ABCDEf', 'typed after a command of the bar');
    await fromBar('Go to line');
    await page.waitForSelector('.overlay input');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.overlay', { state: 'detached' });
    await page.keyboard.type('g');
    assert.equal(await text(page), 'ABCDEfg', 'typed after leaving a dialog the bar opened');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('cm6: a rectangle made with Alt and the mouse, even from inside a selection, is cut and pasted whole by the menus', { timeout: 300000 }, async () => {
  const page = await openPage({ 'rect.txt': 'abcd\nefgh\nijkl\n' });
  try {
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await openFile(page, 'rect.txt');
    await useEngine(page, 'cm6');
    // The screen point of an offset, in the middle of its line.
    const at = (o) => page.evaluate((p) => { const c = window.penwick.active.editor.view.coordsAtPos(p); return { x: c.left + 1, y: (c.top + c.bottom) / 2 }; }, o);
    const ranges = () => page.evaluate(() => window.penwick.active.editor.selectionRanges().map((r) => [r.from, r.to]));
    const altDrag = async (from, to) => {
      const a = await at(from), b = await at(to);
      await page.keyboard.down('Alt');
      await page.mouse.move(a.x, a.y);
      await page.mouse.down();
      for (let i = 1; i <= 5; i++) await page.mouse.move(a.x + ((b.x - a.x) * i) / 5, a.y + ((b.y - a.y) * i) / 5);
      await page.mouse.up();
      await page.keyboard.up('Alt');
    };
    // A selection made with the keys, and the drag starting inside it: a rectangle, the text not moved.
    await caretAt(page, 0);
    for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+ArrowRight');
    await altDrag(1, 13);
    assert.equal(await text(page), 'abcd\nefgh\nijkl\n');
    assert.deepEqual(await ranges(), [[1, 3], [6, 8], [11, 13]]);
    const inside = await at(7);
    await page.mouse.click(inside.x, inside.y, { button: 'right' });
    await page.waitForSelector('.ctx-overlay .menu-item:has-text("Cut"):not(.disabled)');
    await page.click('.ctx-overlay .menu-item:has-text("Cut")');
    await page.waitForFunction(() => window.penwick.active.editor.getValue() === 'ad\neh\nil\n');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'bc\nfg\njk');
    await page.click('.topmenu >> text="Edit"');
    await page.click('.menu-drop .menu-item:has(.mi-title:text-is("Paste"))');
    await page.waitForFunction(() => window.penwick.active.editor.getValue() === 'abcd\nefgh\nijkl\n');
    // Over short and empty lines: the keys cut every line's piece, the empty ones too, and paste them back.
    const ragged = 'abcdefghij\nab\nabcdefghij\n\nabcdefghij\n';
    await page.evaluate((t) => window.penwick.active.editor.setValue(t), ragged);
    await altDrag(3, 33);
    assert.equal((await ranges()).length, 5);
    await page.keyboard.press('Control+x');
    await page.waitForFunction(() => window.penwick.active.editor.getValue() === 'abchij\nab\nabchij\n\nabchij\n');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'defg\n\ndefg\n\ndefg');
    await page.keyboard.press('Control+v');
    await page.waitForFunction((t) => window.penwick.active.editor.getValue() === t, ragged);
    // Backspace takes out the text inside it; the short and empty lines keep theirs.
    await altDrag(3, 33);
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => window.penwick.active.editor.getValue() === 'abchij\nab\nabchij\n\nabchij\n');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('select all, undo and redo in the find bar act on its field; Ctrl+A in a dialog selects no page text', { timeout: 300000 }, async () => {
  const page = await openPage({ 'field.txt': 'alpha words\nbeta words\n' });
  try {
    await openFile(page, 'field.txt');
    for (const engine of ['cm6', 'classic']) {
      await useEngine(page, engine);
      await caretAt(page, 0);
      await page.keyboard.press('Control+f');
      await page.waitForFunction(() => document.activeElement?.matches('.searchbar input'));
      await page.keyboard.press('Control+a');
      await page.keyboard.type('beta');
      await page.keyboard.press('Control+a');
      const field = () => page.evaluate(() => { const a = document.activeElement; return { inBar: !!a.closest('.searchbar'), value: a.value, sel: [a.selectionStart, a.selectionEnd] }; });
      assert.deepEqual(await field(), { inBar: true, value: 'beta', sel: [0, 4] }, `${engine}: Ctrl+A selects the query`);
      await page.keyboard.insertText('gamma');
      await page.keyboard.press('Control+z');
      assert.equal((await field()).value, 'beta', `${engine}: Ctrl+Z undoes the typing in the field`);
      await page.keyboard.press('Control+y');
      assert.equal((await field()).value, 'gamma', `${engine}: Ctrl+Y redoes it`);
      assert.equal(await text(page), 'alpha words\nbeta words\n', `${engine}: the document is untouched`);
      await page.keyboard.press('Escape');
    }
    // In the editor Ctrl+A is still the document's.
    await caretAt(page, 3);
    await page.keyboard.press('Control+a');
    assert.deepEqual(await selection(page), [0, 23]);
    await caretAt(page, 0);
    // A dialog's button has the focus: Ctrl+A leaves the window's text unselected.
    await page.keyboard.press('Control+o');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.focus('.fb-dlg button');
    await page.keyboard.press('Control+a');
    assert.equal(await page.evaluate(() => String(getSelection())), '');
    await page.keyboard.press('Escape');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('commands that cannot act say why', { timeout: 360000 }, async () => {
  const { COMMAND_DEFS } = await import('../src/commands.js');
  const ids = new Set(COMMAND_DEFS.map(([id]) => id));
  assert.deepEqual(CANNOT_ACT.filter(([id]) => !ids.has(id)), [], 'every row names a command of the table');
  const body = 'one\ntwo\n';
  const page = await openPage({ 'quiet.txt': body });
  await openFile(page, 'quiet.txt');
  await exec(page, 'file.closeOthers');
  await page.waitForFunction(() => window.penwick.docs.length === 1);
  await page.evaluate(() => {
    window.toastCount = 0;
    const el = document.querySelector('.toast');
    new MutationObserver(() => { window.toastCount++; window.lastToast = el.textContent; }).observe(document.querySelector('.toast'), { childList: true, characterData: true, subtree: true });
  });
  for (const engine of ['cm6', 'classic']) {
    await useEngine(page, engine);
    for (const [id, caret, want] of CANNOT_ACT) {
      // The classic engine cannot fold or add cursors at all, and says that instead.
      const expected = engine !== 'classic' ? want : id.startsWith('view.') ? 'Folding needs the new editor engine (Config menu)'
        : id === 'edit.selectAllMatches' ? 'Several cursors need the new editor engine (Settings > Editor).' : want;
      await caretAt(page, caret < 0 ? body.length : caret);
      const before = await page.evaluate(() => window.toastCount);
      await exec(page, id);
      try {
        await page.waitForFunction(([n, w]) => window.toastCount > n && document.querySelector('.toast.show')?.textContent === w, [before, expected]);
      } catch {
        const last = await page.evaluate((n) => (window.toastCount > n ? window.lastToast : null), before);
        assert.fail(`${engine}: ${id} showed ${JSON.stringify(last)}, not ${JSON.stringify(expected)}`);
      }
      assert.equal(await text(page), body, `${engine}: ${id} changed nothing`);
      assert.equal(await page.evaluate(() => window.penwick.docs.length), 1);
    }
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Each line's text names its number, so a number is matched with its line wherever the view stands.
const numbered = (n) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n');

for (const engine of ['cm6', 'classic']) {
  test(`${engine}: after a font change each line number stands beside its line, inside the gutter`, { timeout: 300000 }, async () => {
    const page = await openPage({ 'three.txt': numbered(3), 'long.txt': numbered(20000) });
    // [file, line scrolled to the top]
    for (const [file, top] of [['three.txt', 0], ['long.txt', 12000]]) {
      await openFile(page, file);
      if (engine === 'classic' && await page.evaluate(() => window.penwick.editorEngine) !== 'classic') await page.evaluate(() => window.penwick.exec('editor.engine'));
      await page.waitForSelector(engine === 'classic' ? '.pane-0 .ed-ln' : '.pane-0 .cm-line');
      await page.evaluate((n) => window.penwick.active.editor.scrollToLine(n), top);
      // Up, down past the first size, to the smallest and back to the default.
      for (const size of [48, 22, 8, 15, 48, 15]) {
        await page.evaluate((s) => window.penwick.setFont(s), size);
        await frames(page);
        const got = await page.evaluate((classic) => {
          const pane = document.querySelector('.pane-0');
          const gutter = pane.querySelector(classic ? '.ed-gutter' : '.cm-gutters').getBoundingClientRect();
          const mid = (r) => (r.top + r.bottom) / 2;
          const lines = new Map([...pane.querySelectorAll(classic ? '.ed-hl > div' : '.cm-line')].map((l) => [l.textContent, l.getBoundingClientRect()]));
          const shown = [...pane.querySelectorAll(classic ? '.ed-ln' : '.cm-lineNumbers .cm-gutterElement')]
            .filter((n) => getComputedStyle(n).visibility !== 'hidden' && /^\d+$/.test(n.textContent))
            .map((n) => [n, n.getBoundingClientRect()]).filter(([, r]) => r.bottom > gutter.top && r.top < gutter.bottom);
          return {
            lineHeight: Math.round(lines.values().next().value.height),
            numbers: shown.map(([n]) => n.textContent),
            off: shown.map(([n, r]) => { const l = lines.get('line ' + n.textContent); return l ? Math.abs(mid(r) - mid(l)) : Infinity; }),
            fits: shown.every(([n, r]) => r.left >= gutter.left - 1 && r.right <= gutter.right + 1 && n.scrollWidth <= n.clientWidth),
          };
        }, engine === 'classic');
        const what = `${file}, ${size} px`;
        assert.equal(got.lineHeight, lineHeightFor(size), `${what}: the text has its new line height`);
        assert.ok(got.numbers.length >= 3, `${what}: numbers are shown ${JSON.stringify(got)}`);
        assert.ok(got.off.every((d) => d <= 1), `${what}: each number beside its line ${JSON.stringify(got)}`);
        assert.equal(got.fits, true, `${what}: each number fits in the gutter`);
      }
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
