// The outline panel over a fake outline: rows kept while only line numbers
// change, the caret's and the chosen entry's marks, a click and the keys.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let OutlinePanel;
before(async () => {
  installDom();
  ({ OutlinePanel } = await import('./outline_panel.js'));
});

const entry = (name, line, depth = 0, kind = 'function') => ({ name, line, depth, kind });

test('outline panel: rows kept across new line numbers, remade for new names; marks, click and keys', () => {
  const opened = [];
  const p = new OutlinePanel((line) => opened.push(line));
  document.body.append(p.el);
  p.setItems([entry('alpha', 1), entry('<beta>', 5, 1, 'method'), entry('gamma', 9)], 6);
  const rows = [...p.list.querySelectorAll('.out-row')];
  assert.deepEqual(rows.map((r) => r.textContent), ['ƒalpha', 'ƒ<beta>', 'ƒgamma'], 'names are shown as text');
  assert.deepEqual(rows.map((r) => r.classList.contains('cur')), [false, true, false], 'the caret is in beta');
  assert.equal(rows[1].style.paddingLeft, '17px');

  // Typing moved every symbol down a line: the same rows, and a click opens the new line.
  p.setItems([entry('alpha', 2), entry('<beta>', 6, 1, 'method'), entry('gamma', 10)], 11);
  const again = [...p.list.querySelectorAll('.out-row')];
  assert.ok(again.every((r, i) => r === rows[i]), 'the rows were kept');
  assert.deepEqual(again.map((r) => r.classList.contains('cur')), [false, false, true]);
  again[1].querySelector('.out-name').dispatchEvent(new Event('click', { bubbles: true }));
  assert.deepEqual(opened, [6]);
  assert.deepEqual(again.map((r) => r.getAttribute('aria-selected')), ['false', 'true', 'false']);
  p.list.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
  p.list.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  assert.deepEqual(opened, [6, 10]);
  assert.deepEqual(again.map((r) => r.classList.contains('on')), [false, false, true]);

  // A renamed symbol remakes the rows; the chosen entry is found again by its name and line.
  p.setItems([entry('alpha', 2), entry('delta', 6), entry('gamma', 10)], 0);
  const made = [...p.list.querySelectorAll('.out-row')];
  assert.notEqual(made[0], rows[0]);
  assert.deepEqual(made.map((r) => r.textContent), ['ƒalpha', 'ƒdelta', 'ƒgamma']);
  assert.deepEqual(made.map((r) => r.classList.contains('on')), [false, false, true]);
  assert.deepEqual(made.map((r) => r.classList.contains('cur')), [false, false, false]);
  p.setItems([], 0);
  assert.equal(p.list.textContent, 'No symbols in this file.');
  p.el.remove();
});
