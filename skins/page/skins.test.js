import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { allSkins, skinById, applySkin, toggledSkinId } from './skins.js';

test('unknown ids give the first built-in skin; bad custom skins are dropped', () => {
  assert.equal(skinById('nope').id, 'tramsel');
  const custom = [{ id: 'mine', name: 'Mine', dark: false, colors: { bg: '#fff' } }, { id: 3 }, null];
  assert.deepEqual(allSkins(custom).map((s) => s.id), ['tramsel', 'tramsel-light', 'mine']);
  assert.equal(toggledSkinId(skinById('tramsel')), 'tramsel-light');
  assert.equal(toggledSkinId(skinById('mine', custom)), 'tramsel');
});

test('applying sets colour properties and refuses values that are not colours', () => {
  const root = new JSDOM('<html></html>').window.document.documentElement;
  applySkin({ id: 'x', dark: true, colors: { editorBg: '#123456', bg: 'red;}body{display:none' } }, root);
  assert.equal(root.style.getPropertyValue('--editor-bg'), '#123456');
  assert.equal(root.style.getPropertyValue('--bg'), '');
  assert.ok(root.classList.contains('skin-dark'));
});
