// The editor's skins on its page: once the window has named the system's font families, a
// built-in skin's font lists keep only what the system has, and a custom skin's stay the user's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { SKINS, applySkin, setInstalledFonts } from './skins.js';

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
