// The Text tools dialog in jsdom: results that arrive late, and what a
// read-only target allows.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { installDom } from './test_dom.js';

let openTextTools;
before(async () => {
  installDom();
  ({ openTextTools } = await import('./texttools_dialog.js'));
});

const tick = () => new Promise((r) => setTimeout(r, 0));
const boxes = () => document.querySelectorAll('.tt-dlg textarea');
const buttons = () => [...document.querySelectorAll('.tt-dlg .dlg-btns .btn')];

test('a slow result that arrives after the input changed does not overwrite the newer one', async () => {
  // The digest of the first input is held back until the second has arrived.
  const subtle = globalThis.crypto.subtle;
  const digest = subtle.digest;
  const held = [];
  subtle.digest = (alg, data) => {
    const real = digest.call(subtle, alg, data);
    if (held.length) return real;
    return new Promise((resolve) => held.push(() => resolve(real)));
  };
  try {
    const applied = [];
    const done = openTextTools({ text: 'abc', canApply: true, apply: (r) => applied.push(r), copy: () => {} }, 'sha256');
    assert.equal(document.querySelector('.tt-row.on').textContent, 'SHA-256 hash');
    const [input, output] = boxes();
    input.value = 'abcd';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const sha = (s) => createHash('sha256').update(s).digest('hex');
    for (let i = 0; i < 50 && output.value !== sha('abcd'); i++) await tick();
    assert.equal(output.value, sha('abcd'));
    held[0]();
    for (let i = 0; i < 10; i++) await tick();
    assert.equal(output.value, sha('abcd'), 'the late digest of the old input is dropped');
    const [replace] = buttons();
    assert.equal(replace.disabled, false);
    replace.click();
    assert.equal(await done, sha('abcd'));
    assert.deepEqual(applied, [sha('abcd')]);
  } finally {
    delete subtle.digest;
    if (subtle.digest !== digest) subtle.digest = digest;
  }
});

test('a read-only target can copy the result but not replace the selection', async () => {
  const copied = [];
  const done = openTextTools({ text: 'hi', canApply: false, apply: () => assert.fail('applied'), copy: (r) => copied.push(r) });
  await tick();
  assert.equal(boxes()[1].value, 'aGk=', 'opens on the first tool, Base64');
  const [replace, copy, close] = buttons();
  assert.equal(replace.disabled, true);
  assert.equal(replace.title, 'That side is a read-only copy; copy the result instead.');
  copy.click();
  assert.deepEqual(copied, ['aGk=']);
  assert.ok(document.querySelector('.tt-dlg'), 'copying keeps the dialog open');
  close.click();
  assert.equal(await done, null);
});

test('a long input: the boxes show its start, the tools, Replace and Copy take all of it', async () => {
  const text = 'ab'.repeat(30_000) + '😀';
  const reversed = '😀' + 'ba'.repeat(30_000);
  const copied = [], applied = [];
  const done = openTextTools({ text, canApply: true, apply: (r) => applied.push(r), copy: (r) => copied.push(r) }, 'reverse');
  await tick();
  const [input, output] = boxes();
  assert.deepEqual([input.value, output.value], [text.slice(0, 20_000), reversed.slice(0, 20_000)]);
  assert.equal(input.readOnly, true, 'a part of the input cannot be edited as if it were all of it');
  const n = (x) => x.toLocaleString();
  assert.deepEqual([...document.querySelectorAll('.tt-dlg .tt-note')].map((e) => e.textContent),
    [`The first ${n(20_000)} of ${n(60_002)} characters; the tools take them all.`,
      `The first ${n(20_000)} of ${n(60_002)} characters; Replace and Copy take them all.`]);
  const [replace, copy] = buttons();
  copy.click();
  replace.click();
  assert.equal(await done, reversed);
  assert.deepEqual([copied, applied], [[reversed], [reversed]]);
});

test('keys that arrive together run only the tool they end on', async () => {
  const subtle = globalThis.crypto.subtle;
  const digest = subtle.digest;
  const asked = [];
  subtle.digest = (alg, data) => { asked.push(alg); return digest.call(subtle, alg, data); };
  try {
    const done = openTextTools({ text: 'x'.repeat(100_000), canApply: true, apply: () => {}, copy: () => {} }, 'sha1');
    const list = document.querySelector('.tt-list');
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp']) list.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    assert.equal(document.querySelector('.tt-row.on').textContent, 'SHA-256 hash');
    const sha = createHash('sha256').update('x'.repeat(100_000)).digest('hex');
    for (let i = 0; i < 50 && boxes()[1].value !== sha; i++) await tick();
    assert.equal(boxes()[1].value, sha);
    assert.deepEqual(asked, ['SHA-1', 'SHA-256'], 'the tool it opened on, then the one the keys ended on');
    buttons()[2].click();
    assert.equal(await done, null);
  } finally {
    delete subtle.digest;
    if (subtle.digest !== digest) subtle.digest = digest;
  }
});
test('a short input and its result show whole, without notes', async () => {
  const done = openTextTools({ text: 'hi', canApply: true, apply: () => {}, copy: () => {} }, 'rot13');
  await tick();
  assert.deepEqual([...boxes()].map((b) => [b.value, b.readOnly]), [['hi', false], ['uv', true]]);
  assert.deepEqual([...document.querySelectorAll('.tt-dlg .tt-note')].map((e) => e.hidden), [true, true]);
  buttons()[2].click();
  assert.equal(await done, null);
});
