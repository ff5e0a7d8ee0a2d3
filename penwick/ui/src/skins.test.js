// The editor's skins on its page: once the window has named the system's font families, a
// built-in skin's font lists keep only what the system has, and a custom skin's stay the user's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { SKINS, applySkin, setInstalledFonts, addCustomSkin, customSkins, skinById, isCustomSkin, allSkins } from './skins.js';
import { StorageFullError } from './settings.js';
import { parseSkinJson } from '../../../skins/tools/skinfile.js';
import { parseStylers, stylersToSkin } from '../../../skins/tools/npp.js';

/** Runs `fn` over a settings storage of its own, with room for `room` custom skins. */
function withStorage(room, fn) {
  const kept = new Map();
  globalThis.localStorage = {
    getItem: (k) => kept.get(k) ?? null,
    setItem: (k, v) => { if (k.endsWith('customSkins') && JSON.parse(v).length > room) throw new Error('quota'); kept.set(k, v); },
    removeItem: (k) => kept.delete(k),
  };
  try { fn(); } finally { delete globalThis.localStorage; }
}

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
  withStorage(1, () => {
    const first = addCustomSkin({ id: 'custom-first', name: 'First', dark: true, vars: { bg: '#101010' } });
    assert.throws(() => addCustomSkin({ id: 'custom-second', name: 'Second', dark: true, vars: { bg: '#202020' } }), StorageFullError);
    assert.deepEqual(customSkins().map((s) => s.id), [first.id]);
  });
});

test('a skin imported again replaces the one stored under its id and goes last; one with a built-in id is stored under it', () => {
  const monokai = '<NotepadPlus><LexerStyles/><GlobalStyles><WidgetStyle name="Default Style" fgColor="F8F8F2" bgColor="272822"/></GlobalStyles></NotepadPlus>';
  const cases = [
    // [what is imported, in order; the stored ids after it]
    [[parseSkinJson('{"name":"Mine","vars":{"bg":"#101010"}}'), parseSkinJson('{"name":"Mine","vars":{"bg":"#202020"}}')], ['custom-mine']],
    [[stylersToSkin(parseStylers(monokai, 'Monokai')), stylersToSkin(parseStylers(monokai, 'Monokai'))], ['npp-monokai']],
    [[parseSkinJson('{"id":"a","name":"A","vars":{}}'), parseSkinJson('{"id":"b","name":"B","vars":{}}'), parseSkinJson('{"id":"a","name":"A2","vars":{}}')], ['b', 'a']],
    [[parseSkinJson('{"id":"tramsel","name":"Look-alike","vars":{"bg":"#202020"}}')], ['tramsel']],
  ];
  for (const [imports, ids] of cases) {
    withStorage(10, () => {
      let last;
      for (const skin of imports) last = addCustomSkin(skin);
      assert.deepEqual(customSkins().map((s) => s.id), ids, imports[0].name);
      assert.equal(customSkins().at(-1).vars.bg, last.vars.bg, 'the newer one is kept');
    });
  }
  withStorage(10, () => {
    addCustomSkin(parseSkinJson('{"id":"tramsel","name":"Look-alike","vars":{"bg":"#202020"}}'));
    assert.equal(skinById('tramsel'), SKINS[0], 'the built-in skin still answers to its id');
    assert.deepEqual(allSkins().filter(isCustomSkin).map((s) => s.name), ['Look-alike'], 'the stored one can still be told apart and removed');
  });
});
