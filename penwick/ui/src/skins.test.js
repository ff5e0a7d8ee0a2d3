// The editor's skins on its page: once the window has named the system's font families, a
// built-in skin's font lists keep only what the system has, and a custom skin's stay the user's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { SKINS, applySkin, setInstalledFonts, addCustomSkin, customSkins } from './skins.js';
import { StorageFullError } from './settings.js';

test('a built-in skin loses the families the system lacks; a custom skin keeps its own', () => {
  const doc = new JSDOM('<!doctype html><html><head></head><body></body></html>').window.document;
  const root = doc.documentElement;
  const builtin = SKINS[0];
  applySkin(builtin, doc);
  assert.match(root.style.getPropertyValue('--font-ui'), /Segoe UI/, 'before the system is known, the whole list');
  assert.equal(setInstalledFonts([]), false, 'an empty answer changes nothing');
  assert.equal(setInstalledFonts(['DejaVu Sans', 'Monospace', 'Sans']), true);
  applySkin(builtin, doc);
  assert.equal(root.style.getPropertyValue('--font-ui'), "'Inter', 'Tramsel Scripts', sans-serif");
  assert.equal(root.style.getPropertyValue('--font-mono'), "'JetBrains Mono', 'Tramsel Scripts', monospace");
  // A font the user named in the designer may have been installed after the start.
  applySkin({ id: 'mine', name: 'Mine', dark: true, vars: { ...builtin.vars, 'font-ui': "'Fresh Font', sans-serif" } }, doc);
  assert.equal(root.style.getPropertyValue('--font-ui'), "'Fresh Font', sans-serif");
});

test('a skin the full storage cannot take is refused, and the stored skins stay as they were', () => {
  const kept = new Map();
  // Room for one custom skin.
  globalThis.localStorage = {
    getItem: (k) => kept.get(k) ?? null,
    setItem: (k, v) => { if (k.endsWith('customSkins') && JSON.parse(v).length > 1) throw new Error('quota'); kept.set(k, v); },
    removeItem: (k) => kept.delete(k),
  };
  try {
    const first = addCustomSkin({ name: 'First', dark: true, vars: { bg: '#101010' } });
    assert.throws(() => addCustomSkin({ name: 'Second', dark: true, vars: { bg: '#202020' } }), StorageFullError);
    assert.deepEqual(customSkins().map((s) => s.id), [first.id]);
  } finally {
    delete globalThis.localStorage;
  }
});
