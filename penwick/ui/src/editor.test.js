import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

let TextEditor;
before(async () => {
  const dom = new JSDOM('<!doctype html><body></body>', { pretendToBeVisual: true });
  for (const k of ['window', 'document', 'Node', 'getComputedStyle']) globalThis[k] = dom.window[k];
  ({ TextEditor } = await import('./editor.js'));
});

test('replaceAll changes only the differing middle and keeps the caret in range', () => {
  const ed = new TextEditor();
  document.body.append(ed.el);
  let changes = 0;
  ed.onChange = () => changes++;
  ed.setValue('hello big world');
  ed.setSelection(15);
  ed.replaceAll('hello world');
  assert.equal(ed.getValue(), 'hello world');
  assert.equal(ed.selectionStart, 11);
  const n = changes;
  ed.replaceAll('hello world');
  assert.equal(changes, n, 'an equal text changes nothing');
});

test('status, line moves and clamped selections', () => {
  const ed = new TextEditor();
  document.body.append(ed.el);
  ed.setValue('ab\ncde\nf');
  ed.gotoLine(2, 3);
  assert.deepEqual(ed.status(), { line: 2, col: 3, totalLines: 3, length: 8, large: false });
  ed.gotoLine(99, 99);
  assert.deepEqual([ed.status().line, ed.status().col], [3, 2]);
  ed.setSelection(-4, 100);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 8]);
  ed.setValue('');
  assert.equal(ed.status().totalLines, 1);
  ed.setBookmarks([3, 1, 1, -1]);
  assert.deepEqual(ed.bookmarks(), [1, 3]);
  assert.equal(ed.link(ed), false);
  assert.equal(ed.link({}), false);
});

test('linked editors share one text until one is disposed', () => {
  const a = new TextEditor(), b = new TextEditor();
  let bChanges = 0;
  b.onChange = () => bChanges++;
  a.setValue('shared');
  assert.equal(a.link(b), true);
  assert.equal(b.getValue(), 'shared');
  b.edit(6, 6, ' text');
  assert.equal(a.getValue(), 'shared text');
  a.replaceAll('other text');
  assert.equal(b.getValue(), 'other text');
  assert.ok(bChanges >= 2);
  a.dispose();
  b.setValue('alone');
  assert.equal(a.getValue(), 'other text');
});
