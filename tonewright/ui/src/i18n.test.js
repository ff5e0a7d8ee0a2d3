import './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import { chooseLanguage, tr, trPlural, registerTable, loadTable, linkHanFonts, setLanguage, setCurrentLanguage, flagSvg, starPoints, LANGUAGES, languageRecord } from './i18n.js';

test('language: a stored code wins; "pt-BR" is no code; preferences by their first two letters', () => {
  assert.equal(chooseLanguage('de', { languages: ['fr'] }), 'de');
  assert.equal(chooseLanguage('pt-BR', { languages: ['nl-BE'] }), 'nl');
  assert.equal(chooseLanguage('', { languages: ['de-CH', 'fr'] }), 'de');
  assert.equal(chooseLanguage('', { languages: ['sv', 'en-GB'] }), 'en');
  assert.equal(chooseLanguage('', { languages: ['sv'] }), 'en');
  assert.equal(chooseLanguage('', { language: 'ja-JP' }), 'ja');
  assert.equal(chooseLanguage('', { get languages() { throw new Error('blocked'); } }), 'en');
  assert.equal(LANGUAGES.length, 11);
  assert.equal(languageRecord('xx').code, 'en');
});

test('translate: placeholders filled by name, unknown ones kept, missing or empty entries in English', () => {
  assert.equal(tr('{n} patches · will be added to Users › {bank}', { n: 3, bank: 'Pads' }), '3 patches · will be added to Users › Pads');
  assert.equal(tr('{n} patches · will be added to Users › {bank}', { n: 3 }), '3 patches · will be added to Users › {bank}');
  assert.equal(tr('{n} left'), '{n} left');
  registerTable('de', { Save: 'Speichern', Empty: '', '{n} presets': '{n} Presets' });
  setCurrentLanguage('de');
  assert.deepEqual([tr('Save'), tr('Empty'), tr('Unknown text')], ['Speichern', 'Empty', 'Unknown text']);
  assert.equal(trPlural('{n} preset', '{n} presets', 2), '2 Presets');
  assert.equal(trPlural('one {n}', 'many {n}', 1), 'one 1');
  setCurrentLanguage('en');
});

test('loading a table: its default export or the module itself; a failed load leaves English', async () => {
  assert.equal(await loadTable('it', async (c) => ({ default: { Save: c === 'it' ? 'Salva' : '?' } })), true);
  assert.equal(await loadTable('pl', async () => ({ Save: 'Zapisz' })), true);
  assert.equal(await loadTable('nl', async () => { throw new Error('no such module'); }), false);
  assert.equal(await loadTable('en', async () => { throw new Error('never asked'); }), false);
  assert.equal(await loadTable('xx', async () => ({ Save: '?' })), false);
  assert.deepEqual([tr('Save', undefined, 'it'), tr('Save', undefined, 'pl'), tr('Save', undefined, 'nl')], ['Salva', 'Zapisz', 'Save']);
});

test('choosing the current language does not reload; another stores it and reloads', () => {
  const stored = [];
  const s = { write: (k, v) => stored.push([k, v]) };
  let reloads = 0;
  assert.equal(setLanguage('en', s, () => reloads++), false);
  assert.equal(setLanguage('fr', s, () => reloads++), true);
  assert.deepEqual([stored, reloads], [[['lang', 'fr']], 1]);
});

test('flags: bands drawn a little taller than their share; stars with ten points rounded to two decimals', () => {
  assert.match(flagSvg('es'), /height="5.05" fill="#AA151B".*height="10.05" fill="#F1BF00"/);
  assert.match(flagSvg('fr'), /width="10.05"/);
  const pts = starPoints(6, 6, 3.6).split(' ');
  assert.equal(pts.length, 10);
  assert.equal(pts[0], '6,2.4');
  assert.match(flagSvg('zh'), /#FFDE00/);
});

test('the Han faces follow the language: Japanese forms for Japanese, Chinese for every other', () => {
  const links = [];
  const doc = { createElement: () => ({}), head: { append: (l) => links.push(l) } };
  for (const code of ['ja', 'zh', 'de']) linkHanFonts(code, doc);
  assert.deepEqual(links.map((l) => [l.rel, l.href]), [['stylesheet', 'fonts/han-ja.css'], ['stylesheet', 'fonts/han-zh.css'], ['stylesheet', 'fonts/han-zh.css']]);
});
