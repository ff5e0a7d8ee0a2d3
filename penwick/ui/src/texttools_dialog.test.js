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
