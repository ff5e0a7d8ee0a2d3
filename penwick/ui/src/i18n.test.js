import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tr, trPlural, detectUiLanguage, loadUiLanguage, uiLanguage, setDictionary, initialUiLanguage, flagSvg, linkHanFonts, textCollator } from './i18n.js';

test('detection takes the first supported two-letter code', () => {
  const cases = [
    [['pt-BR', 'en-US'], 'pt'], [['de-DE', 'nl'], 'en'], [['zh-TW'], 'zh'], [[], 'en'],
  ];
  for (const [languages, want] of cases) assert.equal(detectUiLanguage({ languages }), want, languages.join());
  assert.equal(detectUiLanguage({ language: 'FR-ca' }), 'fr');
  assert.equal(detectUiLanguage({ get languages() { throw new Error('x'); } }), 'en');
});

test('a stored code that is not in the table falls back to detection', () => {
  globalThis.localStorage = { getItem: (k) => (k === 'penwick.lang' ? '"de"' : null) };
  assert.equal(initialUiLanguage({ languages: ['ru'] }), 'ru');
});

test('placeholders are filled after translation and never expanded again', () => {
  setDictionary('en', {});
  assert.equal(tr('Save changes to "{name}"?', { name: 'a{n}.txt' }), 'Save changes to "a{n}.txt"?');
  assert.equal(tr('{a} and {b}', { a: 1 }), '1 and {b}');
  assert.equal(tr('{a}'), '{a}');
  assert.equal(trPlural('{n} tab', '{n} tabs', 0), '0 tabs');
  assert.equal(trPlural('{n} tab', '{n} tabs', 1), '1 tab');
  setDictionary('fr', { 'Saved {name}': 'Enregistré {name}', Empty: '' });
  assert.equal(tr('Saved {name}', { name: '{name}' }), 'Enregistré {name}');
  assert.equal(tr('Empty'), 'Empty', 'an empty translation shows English');
  assert.equal(tr('Unknown'), 'Unknown');
});

test('loading a table: default export, module object, or English on failure', async () => {
  await loadUiLanguage('es', async () => ({ default: { Open: 'Abrir' } }));
  assert.equal(uiLanguage(), 'es');
  assert.equal(tr('Open'), 'Abrir');
  await loadUiLanguage('ja', async () => ({ Open: '開く' }));
  assert.equal(tr('Open'), '開く');
  await loadUiLanguage('ar', async () => { throw new Error('missing'); });
  assert.equal(uiLanguage(), 'ar');
  assert.equal(tr('Open'), 'Open');
  await loadUiLanguage('en');
});

test('flags are vector pictures with the fixed view box', () => {
  assert.match(flagSvg('zh'), /viewBox="0 0 30 20"/);
  assert.match(flagSvg('zh'), /6\.00,2\.40/, 'star starts at the top');
});

test('the Han faces follow the language: Japanese forms for Japanese, Chinese for every other', () => {
  const links = [];
  const doc = { createElement: () => ({}), head: { append: (l) => links.push(l) } };
  for (const code of ['ja', 'zh', 'th']) linkHanFonts(code, doc);
  assert.deepEqual(links.map((l) => [l.rel, l.href]), [['stylesheet', 'fonts/han-ja.css'], ['stylesheet', 'fonts/han-zh.css'], ['stylesheet', 'fonts/han-zh.css']]);
});

test('a collator of the system\'s "C" locale still ignores case at base strength', () => {
  const c = textCollator({ sensitivity: 'base' }, 'en-US-u-va-posix');
  assert.equal(c.compare('a', 'B') < 0, true);
  assert.equal(c.compare('b', 'B'), 0);
  assert.deepEqual(['b', 'B', 'a'].sort((x, y) => c.compare(x, y) || (x < y ? -1 : x > y ? 1 : 0)), ['a', 'B', 'b']);
  assert.equal(textCollator({ sensitivity: 'base' }, 'de').resolvedOptions().locale, 'de');
});
