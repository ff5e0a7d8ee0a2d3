import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { skinFileName, skinFileText, parseSkinJson, validateGallerySkin, parseGalleryIndex, galleryId, uniqueSkinId, completeCustomSkin, freeId, storedCustomSkins } from './skinfile.js';
import { draftToSkin, skinToDraft, validateDraft, problemSentences, defaultDraft } from './designer.js';
import { parseStylers, stylersToSkin, parseShortcuts, nppColor, isNppXml } from './npp.js';
import { builtinSkins } from '../table/skins.js';
import { contrast } from '../table/colour.js';

const fixture = (n) => fs.readFileSync(new URL('./testdata/' + n, import.meta.url), 'utf8');
const BUILTIN = builtinSkins().map((s) => s.id);
const DARK = builtinSkins()[0].vars;

test('skin files: name, exact text and the import\'s checks', () => {
  assert.equal(skinFileName('  Night Owl! v2  '), 'Night-Owl-v2.skin.json');
  assert.equal(skinFileName('***'), 'skin.skin.json');
  assert.equal(skinFileText({ id: 'a', name: 'A', dark: false, vars: { bg: '#fff' } }), '{\n  "id": "a",\n  "name": "A",\n  "dark": false,\n  "vars": {\n    "bg": "#fff"\n  }\n}\n');
  assert.match(skinFileText({ id: 'a', name: 'A', dark: true, vars: {}, css: 'x{}' }), /"vars": \{\},\n  "css": "x\{\}"\n\}\n$/);
  const s = parseSkinJson('{"name":"Night Owl!","vars":{"bg":"#011627"}}');
  assert.deepEqual([s.id, s.name, s.dark], ['custom-night-owl-', 'Night Owl!', true]);
  assert.equal(parseSkinJson('{"vars":{}}').name, 'Custom skin');
  for (const [text, err] of [['[1]', 'Skin JSON needs a "vars" object.'], ['{"vars":[]}', 'Skin JSON needs a "vars" object.'],
    ['{"vars":{"bg":"url(x)"}}', 'vars.bg'], ['{"vars":{"bg":1}}', 'vars.bg'], ['{"vars":{},"css":"@import \'x\';"}', 'css'],
    ['{"vars":{"a":"' + 'x'.repeat(601) + '"}}', 'vars.a too long']]) {
    assert.throws(() => parseSkinJson(text), { message: err }, text.slice(0, 40));
  }
  assert.throws(() => parseSkinJson('{'), /JSON/);
});

test('gallery skins: the checks in order and their words', () => {
  const many = Object.fromEntries(Array.from({ length: 401 }, (_, i) => ['v' + i, '#000']));
  const cases = [
    ['nope', 'not JSON'], ['[]', 'not a skin'], ['{"name":"x"}', 'no vars'], ['{"name":"x","vars":[]}', 'no vars'],
    ['{"name":"x","vars":{"bg":2}}', 'vars.bg'], ['{"name":" ","vars":{}}', 'no name'],
    [JSON.stringify({ name: 'x', vars: many }), 'too many vars'],
    ['{"name":"x","vars":{"bg":"URL (http://a)"}}', 'vars.bg'], ['{"name":"x","vars":{"bg":"ExPrEsSiOn  (1)"}}', 'vars.bg'],
    ['{"name":"x","vars":{"bg":"@IMPORT"}}', 'vars.bg'],
  ];
  for (const [text, word] of cases) assert.equal(validateGallerySkin(text).error, word, text.slice(0, 40));
  const ok = validateGallerySkin('{"id":"night","name":" Night ","dark":false,"vars":{"bg":"#000"},"css":"body{}"}').skin;
  assert.deepEqual(ok, { id: 'night', name: 'Night', dark: false, vars: { bg: '#000' } }, 'a gallery skin never brings rules');
  assert.equal(galleryId(ok, 'Night Sky!', BUILTIN), 'night');
  assert.equal(galleryId({ ...ok, id: 'tramsel' }, 'Night Sky!', BUILTIN), 'gallery-night-sky-');
  assert.equal(galleryId({ ...ok, id: '' }, 'Night', ['gallery-night']), 'gallery-night', 'kept again, it replaces the one kept before');
});

test('gallery index: entries kept, resolved and refused', () => {
  const base = 'https://penwick.tramsel.app/skins/index.json';
  const rows = parseGalleryIndex({ skins: [
    { name: ' Dusk ', url: 'dusk.skin.json', author: ' Ann ', about: '' }, { name: 'Day', url: 'https://x.test/day.json', dark: false },
    { name: 'Local', url: 'file:///etc/passwd' }, { name: 'Plain', url: 'http://x.test/a.json' }, { name: '', url: 'a.json' },
    { url: 'a.json' }, 'text', null, { name: 'Bad', url: 'https://[' },
  ] }, base);
  assert.deepEqual(rows, [
    { name: 'Dusk', dark: true, url: 'https://penwick.tramsel.app/skins/dusk.skin.json', author: 'Ann' },
    { name: 'Day', dark: false, url: 'https://x.test/day.json' },
  ]);
  assert.deepEqual(parseGalleryIndex([{ name: 'A', url: '/a.json' }], base).map((r) => r.url), ['https://penwick.tramsel.app/a.json']);
  assert.deepEqual(parseGalleryIndex({ nothing: 1 }, base), []);
});

test('ids: a designed skin gets an id no other skin has; an imported one keeps its own', () => {
  const name45 = 'A'.repeat(45);
  assert.equal(uniqueSkinId(name45, []), 'custom-' + 'a'.repeat(40));
  assert.equal(uniqueSkinId(name45, ['custom-' + 'a'.repeat(40)]), 'custom-' + 'a'.repeat(40) + '-2');
  assert.equal(uniqueSkinId('  ', []), 'custom-skin');
  assert.equal(freeId('x', ['x', 'x-2']), 'x-3');
  const imported = completeCustomSkin({ id: 'tramsel', name: 'Mine', dark: true, vars: { bg: '#101010' } }, DARK);
  assert.equal(imported.id, 'tramsel', 'an import with a built-in id is stored under it');
  assert.equal(imported.vars.bg, '#101010');
  assert.equal('app-bg' in imported.vars, false, 'its own background shows, not the default picture');
  assert.equal(imported.vars.panel, DARK.panel, 'what it leaves out comes from the default dark skin');
  assert.equal(imported.vars['panel-bg'], DARK['panel-bg']);
  const again = completeCustomSkin({ id: 'mine', name: 'Mine', dark: true, vars: { '--panel': '#202020' } }, DARK);
  assert.equal('panel-bg' in again.vars, false, 'a "--" name counts too');
  assert.deepEqual(storedCustomSkins([{ id: 'a', name: 'A', vars: { bg: '#000', n: 3 } }, { id: 1 }, null, { id: 'b', name: 'B', vars: [] }]),
    [{ id: 'a', name: 'A', dark: false, vars: { bg: '#000' } }]);
});

test('designer: the derived skin, the way back and the problems', () => {
  const d = { ...defaultDraft(true), name: ' Deep ', tokens: { ...defaultDraft(true).tokens, number: '#ABC' } };
  const s = draftToSkin(d, 'custom-deep');
  assert.deepEqual([s.id, s.name, s.dark, 'css' in s], ['custom-deep', 'Deep', true, false]);
  assert.equal(s.vars.marked, '#ABC', 'taken as typed');
  assert.equal(s.vars['tok-number'], '#aabbcc', 'normalised');
  assert.equal(s.vars['tok-emphasis'], '#aabbcc');
  assert.equal(s.vars['accent-fg'], '#04122B', 'white reads below 3:1 on this accent');
  assert.equal(draftToSkin({ ...d, accent: '#0b3d91' }, 'x').vars['accent-fg'], '#FFFFFF');
  assert.deepEqual([s.vars.radius, s.vars['radius-sm']], ['14px', '9px']);
  assert.deepEqual([draftToSkin({ ...d, radius: 3 }, 'x').vars['radius-sm'], draftToSkin({ ...d, name: '' }, 'x').name], ['0px', 'My skin']);
  assert.equal(s.vars['bg-alt'], '#03071' + '7', 'shade towards black by 0.18');
  assert.equal(s.vars['fg-dim'], s.vars['tok-operator']);
  assert.equal(s.vars['font-ui'], undefined);
  assert.equal(draftToSkin({ ...d, fontUi: '  Serif ' }, 'x').vars['font-ui'], 'Serif');
  const back = skinToDraft(s);
  assert.deepEqual([back.bg, back.tokens.number, back.radius, back.dark], ['#04091c', '#aabbcc', 14, true]);
  assert.equal(skinToDraft({ dark: false, vars: { radius: '0px' } }).radius, 0);
  assert.equal(skinToDraft({ dark: false, vars: { radius: 'big' } }).radius, 10);
  assert.equal(skinToDraft({ dark: false, vars: {} }).bg, '#EEF5FF');
  assert.deepEqual(validateDraft(d), []);
  assert.deepEqual(validateDraft({ ...d, name: '', bg: '#000000', fg: '#111111' }), ['name', 'contrast']);
  assert.deepEqual(validateDraft({ ...d, bg: 'red', tokens: { ...d.tokens, func: '#12' }, radius: 25 }), ['bg', 'token:func', 'radius']);
  assert.deepEqual(validateDraft({ ...d, radius: NaN }), ['radius']);
  assert.deepEqual(problemSentences(['name', 'bg', 'fg', 'contrast']), ['It needs a name.', 'One of the colours is not a valid colour value.', 'The text is too close in colour to the background.']);
});

test('another editor\'s theme: colours, classes and the skin', () => {
  assert.deepEqual([nppColor('abcdef'), nppColor('#ABCDEF'), nppColor('11223344'), nppColor('xyz'), nppColor('')], ['#ABCDEF', '#ABCDEF', '#112233', undefined, undefined]);
  const theme = parseStylers(fixture('stylers.xml'), 'Zenburn');
  assert.equal(theme.dark, true);
  assert.deepEqual(theme.tokens, { keyword: '#DFC47D', type: '#CEDF99', number: '#8CD0D3', string: '#CC9393', comment: '#7F9F7F', constant: '#FFCFAF', operator: '#9F9D6D', tag: '#E3CEAB', attr: '#DFDFBF' });
  assert.deepEqual([theme.colors.marked, theme.colors.cursor, theme.colors.cursorOff, theme.colors.fgDim], ['#00FF00', '#5F5F5F', '#474747', '#8A8A8A']);
  const skin = stylersToSkin(theme);
  assert.deepEqual([skin.id, skin.name, skin.vars.accent, skin.vars.dir, skin.vars['tok-attr'], skin.vars['accent-fg']], ['npp-zenburn', 'Notepad++ · Zenburn', '#DFC47D', '#CEDF99', '#DFDFBF', '#FFFFFF']);
  assert.equal(skin.vars.panel, '#454545', 'a 4 % step from the background to the text');
  const bare = stylersToSkin(parseStylers('<NotepadPlus><WordsStyle name="KEYWORD" fgColor="0000FF"/></NotepadPlus>'));
  assert.deepEqual([bare.id, bare.name, bare.dark, bare.vars.bg, bare.vars.fg, bare.vars['accent-fg']], ['npp-default', 'Notepad++', false, '#FFFFFF', '#000000', '#FFFFFF']);
  assert.ok(contrast(bare.vars.fg, bare.vars.bg) > 20);
  assert.equal(isNppXml('<NotepadPlus>'), true);
  assert.equal(isNppXml('<NotepadPlusPlus>'), false);
  for (const bad of ['<NotepadPlus><WidgetStyle name="Default Style" bgColor="000000"', '<NotepadPlus><WordsStyle name="A" fgColor=00FF00 /></NotepadPlus>', '<NotepadPlus></NotepadPlus>'])
    assert.throws(() => parseStylers(bad), /damaged|no styles/, bad);
});

test('another editor\'s key map: known commands and keys only', () => {
  const { bindings, count, skipped } = parseShortcuts(fixture('shortcuts.xml'));
  assert.deepEqual(bindings, { 'file.save': ['Ctrl+S', 'F2'], 'edit.deleteLine': ['Ctrl+Shift+L'], 'search.gotoLine': ['Ctrl+Alt+G'], 'zoom.in': ['Ctrl+Num+'] });
  assert.deepEqual([count, skipped], [5, 3], 'an unknown command, a key number without a name and a key that is no number are skipped');
  const refused = parseShortcuts(fixture('shortcuts.xml'), (combo) => combo !== 'F2');
  assert.deepEqual([refused.bindings['file.save'], refused.count, refused.skipped], [['Ctrl+S'], 4, 4], 'a combination the key map refuses is skipped');
  assert.equal(parseShortcuts('<NotepadPlus><Shortcut id="1" Key="65"/></NotepadPlus>').count, 0);
  assert.throws(() => parseShortcuts('<NotepadPlus><Shortcut id="41006" Key="83" <x>'), /damaged near line 1/);
});
