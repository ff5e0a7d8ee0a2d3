// The results panel in a page: its title, the keys, folding, stepping with
// wrap-around, and the check boxes of replace mode.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let FindPanel, fifTitle;
before(async () => {
  installDom();
  ({ FindPanel, fifTitle } = await import('./findpanel.js'));
});
const res = (files, extra = {}) => ({ files, matches: files.reduce((s, f) => s + f.count, 0), skippedBinary: 0, skippedLarge: 0, unreadable: 0,
  truncated: false, cancelled: false, scanned: 9, ...extra });
const file = (name, lines) => ({ path: ['src'], name, lines: lines.map((l) => ({ line: l, col: 2, len: 3, text: 'a <b> c ' + l, textCol: 2 })), count: lines.length });
const key = (panel, k) => panel.list.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

test('titles', () => {
  assert.equal(fifTitle(res([file('a', [1])]), 'q', 'C:\\x'), '"q" in C:\\x: 1 match in 1 file');
  assert.equal(fifTitle(res([], { cancelled: true, truncated: true, limit: 3000, skippedBinary: 1, skippedLarge: 2 }), 'q', 'open documents'),
    '"q" in open documents: No matches (stopped, only the first 3000 files were searched, 1 binary file skipped, 2 files over 8 MB skipped)');
  assert.equal(fifTitle(res([file('a', [1, 2]), file('b', [3])]), 'q', 'w'), '"q" in w: 3 matches in 2 files');
});

test('keys move among unfolded rows, Enter opens, stepping wraps, Escape hides', async () => {
  const opened = [];
  let left = 0;
  const p = new FindPanel({ openRow: (f, m) => opened.push(f.name + ':' + m.line), onLeave: () => left++ });
  document.body.append(p.el);
  p.show(res([file('a.txt', [1, 5]), file('b.txt', [7])]), 'b', 'C:\\src');
  assert.equal(p.el.hidden, false);
  assert.deepEqual([...p.el.querySelectorAll('.fif-path')].map((e) => e.textContent), ['src\\a.txt', 'src\\b.txt']);
  assert.equal(p.el.querySelector('.fif-hit').textContent, '<b>');
  assert.equal(p.cur, 0, 'the first row is selected');
  key(p, 'End');
  assert.equal(p.cur, 2);
  key(p, 'ArrowDown');
  assert.equal(p.cur, 2, 'stops at the end');
  key(p, 'Home');
  key(p, 'Enter');
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(opened, ['a.txt:1']);
  p.el.querySelector('.fif-file').click();
  assert.ok(p.el.querySelector('.fif-lines').classList.contains('closed'));
  assert.equal(p.el.querySelector('.fif-tw').textContent, '▸');
  key(p, 'End');
  key(p, 'ArrowUp');
  assert.equal(p.cur, 2, 'folded rows are passed over');
  p.el.querySelector('.fif-file').click();
  p.select(2);
  assert.equal(p.step(1), true);
  assert.equal(p.cur, 0, 'from the last row forward wraps to the first');
  assert.equal(p.step(-1), true);
  assert.equal(p.cur, 2);
  p.focus();
  key(p, 'Escape');
  assert.equal(p.el.hidden, true);
  assert.equal(left, 1, 'the keyboard the panel held is handed back');
  p.show(res([file('a.txt', [1])]), 'b', 'C:\\src');
  p.list.blur();
  p.hide();
  assert.equal(left, 1, 'a panel hidden without the keyboard takes it from nowhere');
});

test('replace mode: a file box follows its rows, the count and buttons follow the boxes, the checked part is recounted', () => {
  const p = new FindPanel();
  document.body.append(p.el);
  p.show(res([file('a.txt', [1, 5]), file('b.txt', [7])]), 'b', 'w', true);
  const [fa, m1, m2, fb, m3] = p.el.querySelectorAll('.fif-pick');
  assert.equal(p.el.querySelector('.fif-checked').textContent, '3 of 3 matches checked');
  m2.checked = false;
  m2.dispatchEvent(new Event('change', { bubbles: true }));
  assert.equal(fa.indeterminate, true);
  fb.checked = false;
  fb.dispatchEvent(new Event('change', { bubbles: true }));
  assert.equal(m3.checked, false);
  assert.equal(p.el.querySelector('.fif-checked').textContent, '1 of 3 matches checked');
  const part = p.checkedResult();
  assert.deepEqual(part.files.map((f) => [f.name, f.lines.map((l) => l.line)]), [['a.txt', [1]]]);
  assert.equal(part.matches, 1);
  m1.checked = false;
  m1.dispatchEvent(new Event('change', { bubbles: true }));
  assert.equal(p.replaceBtn.disabled, true);
  assert.equal(p.previewBtn.disabled, true);
  p.show(res([]), 'b', 'w', true);
  assert.equal(p.el.querySelectorAll('.fif-pick').length, 0, 'no matches: no boxes');
  assert.equal(p.actions.hidden, true);
});

test('a streamed search: blocks take their final place as they come, the title says it is running, then that the limit cut it short', () => {
  const opened = [];
  let left = 0;
  const p = new FindPanel({ openRow: (f, m) => opened.push(f.name + ':' + m.line), onLeave: () => left++ });
  document.body.append(p.el);
  const z = file('z.txt', [4]), a = { ...file('A.txt', [1, 2]), path: ['src', 'deep'] }, b = file('b.txt', [9]), more = { ...file('m.txt', [3]), count: 1004 };
  p.begin('b', 'C:\\src');
  assert.equal(p.title.textContent, '"b" in C:\\src: No matches (searching...)');
  p.add([z]);
  p.add([b, a]);
  p.flush();  // as the timer does a few times a second
  const paths = () => [...p.el.querySelectorAll('.fif-path')].map((e) => e.textContent);
  // Segment by segment, case ignored: "b.txt" before the folder "deep", "deep" before "z.txt".
  assert.deepEqual(paths(), ['src\\b.txt', 'src\\deep\\A.txt', 'src\\z.txt']);
  assert.equal(p.title.textContent, '"b" in C:\\src: 4 matches in 3 files (searching...)');
  // The selected row stays the one selected while blocks come in before it.
  const on = () => [...p.el.querySelectorAll('.fif-row.on')].map((r) => r.textContent);
  assert.deepEqual([p.cur, on()], [0, ['9a <b> c 9']]);
  p.add([more]);
  p.add([{ ...file('0.txt', [5]), path: ['src'] }]);
  p.flush();
  assert.deepEqual([p.cur, on()], [1, ['9a <b> c 9']]);
  assert.equal(p.el.querySelector('.fif-more').textContent, '... and 1003 more matches in this file');
  p.finish(res([b, a, more, z], { truncated: true, limit: 5000 }));
  assert.deepEqual(paths(), ['src\\b.txt', 'src\\deep\\A.txt', 'src\\m.txt', 'src\\z.txt']);
  assert.equal(p.title.textContent, '"b" in C:\\src: 1008 matches in 4 files (only the first 5000 files were searched)');
  // Rows follow the final order: the first is selected (and only it), the last is z's.
  assert.equal(p.cur, 0);
  assert.deepEqual(on(), ['9a <b> c 9']);
  key(p, 'End');
  key(p, 'Enter');
  p.el.querySelectorAll('.fif-row')[1].click();
  assert.deepEqual(opened, ['z.txt:4', 'A.txt:1']);
  p.finish(res([a]));
  assert.deepEqual(paths(), ['src\\deep\\A.txt'], 'files the result leaves out go');
});


test('streamed blocks in batches take the back end\'s order by code points, and the end of the search keeps the rows drawn', () => {
  const p = new FindPanel({ openRow: () => {} });
  document.body.append(p.el);
  p.begin('b', 'C:\\src');
  const at = (name, path = ['src']) => ({ ...file(name, [1]), path });
  // A folder before a file whose name it begins; U+FF21 (lower-cased U+FF41) before U+1F600, which code units would turn round.
  const batches = [[at('\u{1F600}.txt'), at('x.txt', ['src', 'a'])], [at('\uFF21.txt'), at('a b.txt'), at('B.txt')], [at('a.txt'), at('y.txt', ['src', 'a'])]];
  for (const b of batches) p.add(b);
  p.flush();
  const paths = () => [...p.el.querySelectorAll('.fif-path')].map((e) => e.textContent);
  const want = ['src\\a\\x.txt', 'src\\a\\y.txt', 'src\\a b.txt', 'src\\a.txt', 'src\\B.txt', 'src\\\uFF21.txt', 'src\\\u{1F600}.txt'];
  assert.deepEqual(paths(), want);
  const rows = [...p.el.querySelectorAll('.fif-row')];
  const files = [...p.found.files].sort((x, y) => want.indexOf([...x.path, x.name].join('\\')) - want.indexOf([...y.path, y.name].join('\\')));
  p.finish(res(files));
  assert.deepEqual(paths(), want);
  assert.ok([...p.el.querySelectorAll('.fif-row')].every((r, i) => r === rows[i]), 'the same rows stay in the list');
  assert.equal(p.el.querySelectorAll('.fif-row.on').length, 1);
});
test('a long list holds only the blocks near the view; keys scroll to far rows and bring their blocks in; folding moves the blocks below', () => {
  // A page that lays out (here: a view of 200 pixels, the guessed heights of 22 a header and 19 a row).
  globalThis.ResizeObserver = class { observe() {} };
  try {
    const opened = [];
    const p = new FindPanel({ openRow: (f, m) => opened.push(f.name + ':' + m.line) });
    document.body.append(p.el);
    Object.defineProperty(p.list, 'clientHeight', { value: 200 });
    const files = Array.from({ length: 500 }, (_, i) => file('f' + String(i).padStart(3, '0') + '.txt', [1, 2]));
    p.show(res(files), 'b', 'w');
    const shown = () => [...p.el.querySelectorAll('.fif-path')].map((e) => e.textContent);
    const pad = () => [parseFloat(p.body.style.paddingTop), parseFloat(p.body.style.paddingBottom)];
    assert.ok(shown().length > 3 && shown().length < 40, String(shown().length));
    assert.equal(shown()[0], 'src\\f000.txt');
    // Each block takes 60 pixels; the body's padding stands in for those not shown.
    assert.deepEqual(pad(), [0, (500 - shown().length) * 60]);
    assert.equal(p.title.textContent, '"b" in w: 1000 matches in 500 files');
    // Page keys move by the rows that fit in the view less one, and stay in the list.
    assert.equal(key(p, 'PageDown'), false, 'the list takes the key');
    assert.equal(p.cur, 9);
    key(p, 'PageDown');
    assert.equal(p.cur, 18);
    assert.ok(p.rows[18].el.isConnected && p.list.scrollTop > 0);
    key(p, 'PageUp');
    assert.equal(p.cur, 9);
    assert.equal(key(p, 'PageUp'), false);
    assert.equal(p.cur, 0, 'stops at the first row');
    key(p, 'End');
    assert.equal(p.cur, 999);
    key(p, 'PageDown');
    assert.equal(p.cur, 999, 'and at the last');
    assert.equal(p.list.scrollTop, 500 * 60 - 200, 'the last row at the bottom of the view');
    assert.equal(shown().at(-1), 'src\\f499.txt');
    assert.ok(p.rows[999].el.isConnected && p.rows[999].el.classList.contains('on'));
    assert.equal(pad()[0] + pad()[1] + shown().length * 60, 500 * 60);
    key(p, 'Enter');
    key(p, 'ArrowUp');
    assert.equal(p.cur, 998);
    assert.ok(!p.rows[999].el.classList.contains('on') && p.rows[998].el.classList.contains('on'));
    // A click on a row that the page shows selects and opens it.
    p.rows[997].el.click();
    assert.equal(p.cur, 997);
    // Folding the first block moves every block below it up by its rows.
    key(p, 'Home');
    assert.equal(p.list.scrollTop, 0);
    p.el.querySelector('.fif-file').click();
    assert.equal(p.tops[1], 22);
    assert.equal(p.tops[500], 500 * 60 - 38);
    key(p, 'ArrowDown');
    assert.equal(p.cur, 2, 'folded rows are passed over');
    key(p, 'PageDown');
    key(p, 'PageUp');
    assert.equal(p.cur, 2, 'by page keys too');
    assert.equal(p.step(-1), true);
    assert.equal(p.cur, 1, 'stepping into a folded block opens it');
    assert.equal(p.tops[500], 500 * 60);
    return new Promise((r) => setTimeout(r, 0)).then(() => assert.deepEqual(opened, ['f499.txt:2', 'f498.txt:2']));
  } finally {
    delete globalThis.ResizeObserver;
  }
});

test('a search puts up the blocks in view first and those around them a moment later, leaving the first ones in place', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  globalThis.ResizeObserver = class { observe() {} };
  try {
    const p = new FindPanel();
    document.body.append(p.el);
    Object.defineProperty(p.list, 'clientHeight', { value: 200 });
    const heads = () => [...p.el.querySelectorAll('.fif-file')];
    for (const widen of ['later', 'scroll']) {
      // Blocks of 60 pixels in a view of 200.
      p.show(res(Array.from({ length: 500 }, (_, i) => file('f' + String(i).padStart(3, '0') + '.txt', [1, 2]))), 'b', 'w');
      const first = heads();
      assert.ok(first.length >= 4 && first.length <= 5, widen + ' ' + first.length);
      const moved = new MutationObserver(() => {});
      moved.observe(p.body, { childList: true });
      if (widen === 'later') t.mock.timers.tick(1000);
      else {
        p.list.dispatchEvent(new Event('scroll'));
        await new Promise((r) => requestAnimationFrame(() => r()));
      }
      const all = heads();
      assert.ok(all.length >= 16, widen + ' ' + all.length);
      assert.deepEqual(all.slice(0, first.length), first, widen);
      assert.equal(moved.takeRecords().reduce((n, r) => n + r.removedNodes.length, 0), 0, widen);
      moved.disconnect();
      assert.deepEqual([parseFloat(p.body.style.paddingTop), parseFloat(p.body.style.paddingBottom)], [0, (500 - all.length) * 60], widen);
      assert.equal(p.rows[0].el.classList.contains('on'), true, widen);
    }
  } finally {
    delete globalThis.ResizeObserver;
  }
});

/** A panel in the page whose list shows `height` px. */
function panelOfHeight(height) {
  const p = new FindPanel();
  document.body.append(p.el);
  Object.defineProperty(p.list, 'clientHeight', { value: height });
  return p;
}
/** Match rows as the back end sends them, whose text counts how often it is read. */
function countedRows() {
  const seen = { reads: 0 };
  const row = (line) => {
    const r = [line, null, 0, 3, 4, 3];
    Object.defineProperty(r, 1, { get: () => { seen.reads++; return 'hit hit'; } });
    return r;
  };
  return { row, seen };
}

test('files the back end sent with their matches make their rows only when shown, with the right sizes and "more" lines', async () => {
  const { sentFileMatches } = await import('./findinfiles.js');
  globalThis.ResizeObserver = class { observe() {} };
  try {
    const p = panelOfHeight(200);
    const { row, seen } = countedRows();
    const files = Array.from({ length: 300 }, (_, i) => sentFileMatches({ path: ['src', 'f' + String(i).padStart(3, '0') + '.txt'], count: i === 0 ? 1500 : 2, lines: i === 0 ? Array.from({ length: 600 }, (_, k) => row(k + 1)) : [row(1)] }));
    p.show(res(files), 'hit', 'w');
    assert.equal(p.total, 1000 + 299 * 2);
    assert.equal(p.el.querySelector('.fif-more').textContent, '... and 500 more matches in this file');
    // The first block fills the view: only its lines were made (a text is read for each of its two matches).
    assert.equal(seen.reads, 1000);
    assert.equal(p.tops[1], 22 + 1000 * 19 + 19);
    p.select(p.total - 1);
    assert.equal(p.rows[p.total - 1].line.line, 1);
    assert.ok(seen.reads < 1000 + 80, String(seen.reads));
    assert.equal(p.title.textContent, '"hit" in w: 2098 matches in 300 files');
  } finally {
    delete globalThis.ResizeObserver;
  }
});

test('replace mode makes a row\'s check box with its row: the counts cover every row, a file box holds for rows not made yet', async () => {
  const { sentFileMatches } = await import('./findinfiles.js');
  globalThis.ResizeObserver = class { observe() {} };
  try {
    const p = panelOfHeight(200);
    const { row, seen } = countedRows();
    // 2000 files of 500 listed matches each: a box for every one would be a million elements.
    const files = Array.from({ length: 2000 }, (_, i) => sentFileMatches({ path: ['src', 'f' + String(i).padStart(4, '0') + '.txt'], count: 1000, lines: Array.from({ length: 250 }, (_, k) => row(k + 1)) }));
    p.show(res(files), 'hit', 'w', true);
    assert.equal(p.el.querySelector('.fif-checked').textContent, '1000000 of 1000000 matches checked');
    assert.ok(seen.reads <= 1000, String(seen.reads));
    assert.ok(p.el.querySelectorAll('.fif-pick').length <= 1001, String(p.el.querySelectorAll('.fif-pick').length));
    // A row unchecked in view, and a far file left out by its box before its rows are made.
    const [, first] = p.el.querySelectorAll('.fif-pick');
    first.checked = false;
    first.dispatchEvent(new Event('change', { bubbles: true }));
    const far = p.blocks.get(files[1999]);
    far.head().querySelector('.fif-pick').checked = false;
    far.fileBox.dispatchEvent(new Event('change', { bubbles: true }));
    assert.equal(p.el.querySelector('.fif-checked').textContent, '999499 of 1000000 matches checked');
    p.select(p.total - 1);
    assert.equal(p.rows[p.total - 1].box.checked, false, 'made after its file was left out');
    assert.equal(p.rows[0].box.checked, false);
    assert.equal(p.blocks.get(files[0]).fileBox.indeterminate, true);
    const part = p.checkedResult();
    assert.deepEqual([part.files.length, part.files[0].lines.length, part.files[0].lines[0].line, part.matches], [1999, 499, 1, 999499]);
    p.clearActions();
    assert.equal(p.el.querySelectorAll('.fif-pick').length, 0);
  } finally {
    delete globalThis.ResizeObserver;
  }
});
