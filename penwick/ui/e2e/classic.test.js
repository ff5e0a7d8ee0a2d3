// The classic engine on a long text as a user meets it, in the real page
// against the real back end: a 1 MB file switched to the classic engine,
// typed into at its end, selected past the lines the text area holds (select
// all, Shift+click far away), cut, pasted and undone, searched, jumped in, the
// caret moved down across the window's edge, an input method's composition,
// and the switch back with the text and selection kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';
import { freshEditorPage } from './editor_page.mjs';

const exec = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
// A text of megabytes is compared by its length and a hash, not copied out of the page.
const digest = (page) => page.evaluate(() => {
  const e = window.penwick.active.editor, t = e.getValue();
  let h = 0;
  for (let i = 0; i < t.length; i++) h = (h * 31 + t.charCodeAt(i)) | 0;
  return { length: t.length, h, sel: [e.selectionStart, e.selectionEnd], line: e.status().line };
});
const hashOf = (t) => { let h = 0; for (let i = 0; i < t.length; i++) h = (h * 31 + t.charCodeAt(i)) | 0; return h; };
const state = (page) => page.evaluate(() => {
  const e = window.penwick.active.editor;
  return { sel: [e.selectionStart, e.selectionEnd], status: e.status(), top: e.topLine(), held: e.ta.value.length, length: e.docLength() };
});
/** Clicks a line and column of the classic editor where it is drawn (the view must show it). */
/** Runs `body` with a back end whose drive C holds `files` (name to text) and a browser; all of it goes afterwards. */
async function withEditor(files, body) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-classic-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(c, name), text);
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  try {
    await body({ server, browser });
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
}

/** A fresh page showing the file `name` of drive C once read (see freshEditorPage). */
async function openFileIn(browser, server, name) {
  const page = await freshEditorPage(browser, server);
  await page.keyboard.press('Control+o');
  await page.waitForSelector('.fb-dlg .fb-row');
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
  await page.waitForFunction((n) => document.title === n + ' - Penwick' && window.penwick.active && !window.penwick.active.loading, name);
  return page;
}

async function clickAt(page, line, col, shift = false) {
  const { x, y } = await page.evaluate(([l, c]) => {
    const e = window.penwick.active.editor, r = e.sc.getBoundingClientRect();
    return { x: r.left + 14 + (c + 0.3) * e.charW - e.sc.scrollLeft, y: r.top + 6 + (l + 0.5) * e.lineH - e.sc.scrollTop };
  }, [line, col]);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.click(x, y);
  if (shift) await page.keyboard.up('Shift');
}

test('the classic engine on a 1 MB text: typing, wide selections, undo, find, go to line, caret keys, composition, the switch', { timeout: 900000 }, async () => {
  const lines = Array.from({ length: 100_000 }, (_, i) => `word${i} ${(i * 7919) % 1000}`);
  lines[87_654] = 'needle in the haystack';
  const text = lines.join('\n');
  const offsetOf = (line, col = 0) => lines.slice(0, line).reduce((s, l) => s + l.length + 1, 0) + col;
  const files = { 'words.txt': text };
  await withEditor(files, async ({ server, browser }) => {
    const page = await openFileIn(browser, server, 'words.txt');
    const errors = page.errors;
    await page.evaluate(() => window.penwick.active.editor.setSelection(5, 9));
    await exec(page, 'editor.engine');
    await page.waitForSelector('.pane-0 .ed-ta');
    let st = await state(page);
    assert.deepEqual(st.sel, [5, 9], 'the selection comes over');
    assert.equal(st.status.totalLines, 100_000);
    assert.ok(st.held < text.length / 20, `the text area holds a window, not the text (${st.held} characters)`);
    assert.deepEqual(await digest(page).then((d) => [d.length, d.h]), [text.length, hashOf(text)]);
    assert.equal(await page.textContent('.st-large'), '', 'below 4,000,000 characters the text is coloured, not large');

    // Typing at the end, then undo.
    await page.focus('.pane-0 .ed-ta');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' tail');
    await page.waitForFunction((want) => window.penwick.active.editor.getValue().endsWith(want), lines.at(-1) + ' tail');
    st = await state(page);
    assert.equal(st.status.line, 100_000);
    assert.ok(st.top > 99_000, 'the view is at the end');
    assert.ok(await page.evaluate(() => document.querySelector('.pane-0 .ed-hl').textContent.includes(' tail')), 'the coloured copy shows the typing');
    for (let i = 0; i < 5 && (await digest(page)).length !== text.length; i++) await page.keyboard.press('Control+z');
    assert.deepEqual(await digest(page).then((d) => [d.length, d.h]), [text.length, hashOf(text)], 'undo takes the typing back');

    // Select all and type over it; undo brings the whole text and its selection back.
    await page.keyboard.press('Control+a');
    assert.deepEqual((await state(page)).sel, [0, text.length]);
    await page.keyboard.type('X');
    assert.deepEqual(await page.evaluate(() => window.penwick.active.editor.getValue()), 'X');
    await page.keyboard.press('Control+z');
    let d = await digest(page);
    assert.deepEqual([d.length, d.h, d.sel], [text.length, hashOf(text), [0, text.length]]);

    // A caret on line 11, the view far below, Shift+click there: the selection runs from the caret to the click.
    await page.evaluate(() => { window.penwick.active.editor.gotoLine(11, 3); });
    await page.evaluate(() => window.penwick.active.editor.scrollToLine(60_000));
    await page.waitForFunction(() => window.penwick.active.editor.w0 > 50_000);
    await clickAt(page, 60_010, 2, true);
    st = await state(page);
    assert.deepEqual(st.sel, [offsetOf(10, 2), offsetOf(60_010, 2)]);
    // Cut it (the text area holds only a part of it), then undo the cut.
    await page.keyboard.press('Control+x');
    d = await digest(page);
    const cut = text.slice(0, offsetOf(10, 2)) + text.slice(offsetOf(60_010, 2));
    assert.deepEqual([d.length, d.h], [cut.length, hashOf(cut)], 'the cut removed the whole selection');
    assert.ok(d.line === 11, 'the view came to the caret');
    await page.keyboard.press('Control+z');
    d = await digest(page);
    assert.deepEqual([d.length, d.h], [text.length, hashOf(text)], 'undo of the cut');

    // Find a line far down: the caret and the view go there.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Control+f');
    await page.keyboard.type('needle');
    await page.keyboard.press('Enter');
    await page.waitForFunction((o) => window.penwick.active.editor.selectionStart === o, offsetOf(87_654));
    st = await state(page);
    assert.ok(st.top <= 87_654 && 87_654 < st.top + 40, `the match is in view (top line ${st.top})`);
    assert.equal(await page.$$eval('.pane-0 .ed-search.cur', (m) => m.filter((e) => e.style.display !== 'none').length), 1, 'the current match is marked');
    await page.keyboard.press('Escape');

    // Go to line, then down across the edge of the window by pages and lines, and type there.
    await page.keyboard.press('Control+g');
    await page.fill('.overlay input', '30000');
    await page.press('.overlay input', 'Enter');
    await page.waitForFunction(() => window.penwick.active.editor.status().line === 30_000);
    await page.focus('.pane-0 .ed-ta');
    const rows = await page.evaluate(() => window.penwick.active.editor.visibleLines());
    for (let i = 0; i < 12; i++) await page.keyboard.press('PageDown');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Home');
    const target = 30_000 - 1 + 12 * rows + 3;
    st = await state(page);
    assert.equal(st.status.line, target + 1);
    assert.ok(st.top <= target && target < st.top + rows + 1, 'the caret is in view');
    await page.keyboard.type('>');
    assert.equal(await page.evaluate((o) => window.penwick.active.editor.getValue().slice(o, o + 12), offsetOf(target)), '>' + lines[target].slice(0, 11));
    await page.keyboard.press('Control+z');

    // An input method composes into the text area and commits once.
    const cdp = await page.context().newCDPSession(page);
    await page.keyboard.press('End');
    await cdp.send('Input.imeSetComposition', { text: 'に', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: 'にほ', selectionStart: 2, selectionEnd: 2 });
    await cdp.send('Input.insertText', { text: '日本' });
    const end = offsetOf(target) + lines[target].length;
    await page.waitForFunction((o) => window.penwick.active.editor.getValue().slice(o, o + 3) === '日本\n', end);
    d = await digest(page);
    assert.equal(d.length, text.length + 2);
    await page.keyboard.press('Control+z');
    d = await digest(page);
    assert.deepEqual([d.length, d.h], [text.length, hashOf(text)], 'one undo takes the composition back');

    // Back to the new engine: the text and the selection stay.
    await page.evaluate((o) => window.penwick.active.editor.setSelection(o, o + 6), offsetOf(87_654));
    await exec(page, 'editor.engine');
    await page.waitForSelector('.pane-0 .cm-content');
    d = await digest(page);
    assert.deepEqual([d.length, d.h, d.sel], [text.length, hashOf(text), [offsetOf(87_654), offsetOf(87_654) + 6]]);
    assert.deepEqual(errors, []);
  });
});

test('the classic engine sizes its text area to the room it is given: no scroll bars over a short text', { timeout: 300000 }, async () => {
  const files = { 'short.txt': 'start\nsecond line\nthird line\n' };
  await withEditor(files, async ({ server, browser }) => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await page.keyboard.press('Control+o');
    await page.dblclick('.fb-dlg .fb-row:has(.fb-nm:text-is("short.txt"))');
    await page.waitForFunction(() => document.title === 'short.txt - Penwick');
    await exec(page, 'editor.engine');
    await page.waitForSelector('.pane-0 .ed-ta');
    const overflow = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => {
      const sc = window.penwick.active.editor.sc;
      r({ x: sc.scrollWidth - sc.clientWidth, y: sc.scrollHeight - sc.clientHeight });
    }))));
    assert.deepEqual(await overflow(), { x: 0, y: 0 });
    // The search bar takes room below the text, and the window gets smaller.
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.searchbar.open');
    assert.deepEqual(await overflow(), { x: 0, y: 0 }, 'with the search bar open');
    await page.setViewportSize({ width: 900, height: 600 });
    assert.deepEqual(await overflow(), { x: 0, y: 0 }, 'in a smaller window');
    await page.setViewportSize({ width: 1280, height: 840 });
    assert.deepEqual(await overflow(), { x: 0, y: 0 }, 'in a larger one');
  });
});

test('typing a query into the find field: the keys stay in the field while a wrapped, large or much matched text selects its match', { timeout: 600000 }, async () => {
  const filler = (n) => Array.from({ length: n }, (_, i) => `line ${i} of the filler text, long enough to be wrapped somewhere`).join('\n');
  const cases = [
    { name: 'wrapped', text: 'banana\n' + filler(40), wrap: true, matches: 1 },
    { name: 'large', text: 'banana\n' + filler(85_000), wrap: false, matches: 1 },
    { name: 'many', text: 'banana\n' + Array.from({ length: 2500 }, (_, i) => `banana ${i}`).join('\n'), wrap: false, matches: 2501 },
  ];
  const files = Object.fromEntries(cases.map((k) => [k.name + '.txt', k.text]));
  await withEditor(files, async ({ server, browser }) => {
    for (const k of cases) {
      const page = await openFileIn(browser, server, k.name + '.txt');
      const errors = page.errors;
      if (!(await page.evaluate(() => window.penwick.active.editor.ta))) await exec(page, 'editor.engine');
      await page.waitForSelector('.pane-0 .ed-ta');
      if (k.wrap) await exec(page, 'view.wrap');
      assert.equal(await page.evaluate(() => window.penwick.active.editor.wordWrap), k.wrap, k.name);
      await page.focus('.pane-0 .ed-ta');
      await page.keyboard.press('Control+Home');
      await page.keyboard.press('Control+f');
      await page.waitForSelector('.searchbar.open');
      // Key by key, each search run (a long text's search waits for the keys queued) before the next key.
      for (const ch of 'banana') {
        await page.keyboard.press(ch);
        await page.waitForFunction(() => !window.penwick.pendingFind);
      }
      const got = await page.evaluate(() => {
        const e = window.penwick.active.editor, t = e.getValue();
        return {
          field: document.querySelector('.search-in').value, inField: document.activeElement === document.querySelector('.search-in'),
          length: t.length, first: t.slice(0, t.indexOf('\n')), sel: [e.selectionStart, e.selectionEnd], dirty: !!window.penwick.active.dirty,
          count: document.querySelector('.search-count').textContent, large: e.status().large,
          marked: [...document.querySelectorAll('.pane-0 .ed-search.cur')].filter((m) => m.style.display !== 'none').length,
        };
      });
      assert.deepEqual(got, {
        field: 'banana', inField: true, length: k.text.length, first: 'banana', sel: [0, 6], dirty: false, count: `1 / ${k.matches}`,
        large: k.name === 'large', marked: k.wrap ? 0 : 1,
      }, k.name);
      // The query found is the one Replace all takes.
      await page.keyboard.press('F4');
      await page.keyboard.type('kiwi');
      await page.click('.searchbar button:text-is("Replace all")');
      assert.equal(await page.evaluate(() => window.penwick.active.editor.getValue().split('banana').length - 1), 0, k.name);
      assert.equal(await page.evaluate(() => window.penwick.active.editor.lineText(0)), 'kiwi', k.name);
      assert.deepEqual(errors, [], k.name);
      await page.close();
    }
  });
});

test('a long text cut away and brought back by undo or paste never goes whole into the text area', { timeout: 600000 }, async () => {
  const lines = Array.from({ length: 25_000 }, (_, i) => `let v${i} = ["alpha", "beta", ${i % 97}];`);
  const text = lines.join('\n') + '\n';
  const at10 = lines.slice(0, 9).reduce((s, l) => s + l.length + 1, 0);
  const head = text.slice(0, at10), tail = text.slice(at10);
  const files = { 'long.js': text };
  await withEditor(files, async ({ server, browser }) => {
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const page = await openFileIn(browser, server, 'long.js');
    const errors = page.errors;
    await exec(page, 'editor.engine');
    await page.waitForSelector('.pane-0 .ed-ta');
    await page.focus('.pane-0 .ed-ta');
    await page.keyboard.press('Control+g');
    await page.fill('.overlay input', '10');
    await page.press('.overlay input', 'Enter');
    await page.waitForFunction(() => window.penwick.active.editor.status().line === 10);
    await page.keyboard.press('Control+Shift+End');
    await page.keyboard.press('Control+x');
    assert.deepEqual(await digest(page).then((d) => [d.length, d.h]), [head.length, hashOf(head)], 'the cut leaves ten lines');
    // The most text the text area is given from here on, set by the engine or put in by the browser itself.
    await page.evaluate(() => {
      const ed = window.penwick.active.editor, ta = ed.ta, own = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value');
      window.heldMost = 0;
      const note = (n) => { window.heldMost = Math.max(window.heldMost, n); };
      Object.defineProperty(ta, 'value', { configurable: true, get() { return own.get.call(this); }, set(v) { note(v.length); own.set.call(this, v); } });
      // Heard before the engine's own handler, which makes the window again.
      ed.el.addEventListener('input', () => note(ta.value.length), true);
    });
    const held = () => page.evaluate(() => { const n = window.heldMost; window.heldMost = 0; return n; });
    // The line of the selection's moving end lies wholly inside the scroller's view.
    const inView = () => page.evaluate(() => {
      const e = window.penwick.active.editor, y = 6 + e.lineColOf(e.readSel()[1]).line * e.lineH;
      return y >= e.sc.scrollTop && y + e.lineH <= e.sc.scrollTop + e.sc.clientHeight;
    });
    const bound = text.length / 10;

    await page.keyboard.press('Control+z');
    let d = await digest(page);
    assert.deepEqual([d.length, d.h, d.sel], [text.length, hashOf(text), [at10, text.length]], 'undo brings the text and the selection back');
    let most = await held();
    assert.ok(most < bound, `the text area held ${most} characters of ${text.length}`);
    assert.ok(await inView(), 'the selection\'s moving end is in view');

    // The cut again, and its text pasted at the top of the ten lines left.
    await page.keyboard.press('Control+y');
    assert.equal((await digest(page)).length, head.length);
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Control+v');
    await page.waitForFunction((n) => window.penwick.active.editor.docLength() === n, text.length);
    d = await digest(page);
    const pasted = tail + head;
    assert.deepEqual([d.length, d.h, d.sel], [pasted.length, hashOf(pasted), [tail.length, tail.length]], 'the paste goes in whole, the caret after it');
    most = await held();
    assert.ok(most < bound, `the text area held ${most} characters of ${text.length}`);
    assert.ok(await inView(), 'the caret after the paste is in view');
    await page.keyboard.press('Control+z');
    d = await digest(page);
    assert.deepEqual([d.length, d.h], [head.length, hashOf(head)], 'one undo takes the paste out');
    assert.deepEqual(errors, []);
  });
});
