import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  findNode, visiblePresets, ancestorKeys, saveFolder, saveDestination, pasteTarget, dropOnFolder, dropOnRow, filedIn,
  engineLabel, topCounts, subfolderText, importedLine, folderDeleteQuestion, placeMenu,
} from './browser_model.js';

const presets = [
  { index: 0, id: 'factory/Plate/Bright', name: 'Bright', category: 'Plate', factory: true, favourite: false, tags: ['Drums'], note: '', order: 0 },
  { index: 1, id: 'factory/Large Spaces/Big Hall', name: 'Big Hall', category: 'Large Spaces', factory: true, favourite: true, tags: [], note: '', order: 0 },
  { index: 2, id: 'Users/Plate/Mine', name: 'Mine', category: 'Plate', factory: false, favourite: false, tags: [], note: 'a HALL of mine', order: 3, folder: 'Plate' },
  { index: 3, id: 'Users/A/B/Deep', name: 'Deep', category: 'A/B', factory: false, favourite: false, tags: [], note: '', order: 0, folder: 'A/B' },
  { index: 4, id: 'Users/X/Stray', name: 'Stray', category: 'Elsewhere', factory: false, favourite: false, tags: [], note: '', order: 0, folder: 'A' },
];
const tree = [
  { name: 'Favorites', path: 'Favorites', children: [], presets: [1] },
  { name: 'factory', path: '', presets: [], children: [
    { name: 'Large Spaces', path: 'Large Spaces', children: [], presets: [1] },
    { name: 'Plate', path: 'Plate', children: [], presets: [0] }] },
  { name: 'Users', path: '', presets: [], children: [
    { name: 'A', path: 'A', presets: [], children: [{ name: 'B', path: 'A/B', children: [], presets: [3] }] },
    { name: 'Elsewhere', path: 'Elsewhere', children: [], presets: [4] },
    { name: 'Plate', path: 'Plate', children: [], presets: [2] }] },
];

test('the list: search across libraries, favourites, a folder walked depth first, a vanished folder', () => {
  const names = (st) => visiblePresets({ presets, tree, ...st }).map((p) => p.name);
  assert.deepEqual(names({ filter: ' hall ' }), ['Big Hall', 'Mine']);
  assert.deepEqual(names({ filter: 'drums' }), ['Bright']);
  assert.deepEqual(names({ root: 'Favorites' }), ['Big Hall']);
  assert.deepEqual(names({ root: '' }), ['Big Hall']);
  assert.deepEqual(names({ root: 'Users', folder: 'A' }), ['Deep']);
  assert.deepEqual(names({ root: 'Users', folder: '' }), ['Deep', 'Stray', 'Mine']);
  assert.deepEqual(names({ root: 'Users', folder: 'Gone' }), ['Mine', 'Deep', 'Stray']);
  assert.deepEqual(names({ root: 'factory', folder: 'Gone' }), ['Bright', 'Big Hall']);
  assert.equal(findNode(tree, 'Users', 'A/B').presets[0], 3);
});

test('the tree opens the ancestors of a selection, never the row itself', () => {
  assert.deepEqual(ancestorKeys('Users', 'A/B/C'), ['Users:', 'Users:A', 'Users:A/B']);
  assert.deepEqual(ancestorKeys('factory', 'Plate'), ['factory:']);
  assert.deepEqual(ancestorKeys('Favorites', ''), []);
  assert.deepEqual(ancestorKeys('Users', ''), []);
});

test('save and paste never go into the factory tree', () => {
  assert.equal(saveFolder({ presets, selected: 0, root: 'factory', folder: 'Plate' }), 'Plate');
  assert.equal(saveFolder({ presets, selected: 1, root: 'factory', folder: 'Large Spaces' }), '');
  assert.equal(saveFolder({ presets, selected: 2, root: 'Users', folder: '' }), 'Plate');
  assert.equal(saveFolder({ presets, selected: -1, root: 'factory', folder: 'A' }), 'A');
  assert.equal(saveDestination('A/B'), 'Users / A / B');
  assert.equal(saveDestination(''), 'Users');
  assert.equal(pasteTarget({ presets, root: 'Users', folder: '', selected: -1 }), '');
  assert.equal(pasteTarget({ presets, root: 'factory', folder: 'Plate', selected: 2 }), 'Plate');
  assert.equal(pasteTarget({ presets, root: 'factory', folder: 'Plate', selected: 0 }), null);
});

test('drops: moves for the user\u2019s presets, copies for the factory\u2019s, row orders around the target', () => {
  assert.deepEqual(dropOnFolder(presets, 'factory/Plate/Bright', ''), { cmd: 'preset.copy', id: 'factory/Plate/Bright', category: '' });
  assert.equal(dropOnFolder(presets, 'Users/Plate/Mine', 'Plate'), null);
  assert.deepEqual(dropOnFolder(presets, 'Users/Plate/Mine', 'A'), { cmd: 'preset.move', id: 'Users/Plate/Mine', category: 'A', order: 0 });
  assert.deepEqual(dropOnRow(presets, 'Users/A/B/Deep', presets[2], true), { cmd: 'preset.move', id: 'Users/A/B/Deep', category: 'Plate', order: 2 });
  assert.deepEqual(dropOnRow(presets, 'Users/A/B/Deep', presets[2], false).order, 4);
  assert.equal(dropOnRow(presets, 'Users/Plate/Mine', presets[2], true), null);
});

test('a folder delete counts the files that lie in it', () => {
  assert.equal(filedIn(presets, 'A'), 2);
  assert.equal(filedIn(presets, 'Elsewhere'), 0);
  assert.equal(folderDeleteQuestion(0), 'Delete this empty folder?');
  assert.equal(folderDeleteQuestion(1), 'Delete this folder and its 1 patch for good?');
  assert.equal(folderDeleteQuestion(3), 'Delete this folder and its 3 patches for good?');
});

test('engine labels, counts, folder texts and the import line', () => {
  const rows = [['lush', 'Tramsel Lush'], ['reverb:lx224', 'Tramsel Lush'], ['reverb:hall', 'Reverb · Hall'], ['reverb:odd', 'Reverb · odd'],
    ['ir:Booth', 'IR · Booth'], ['l480', '480L'], ['other', 'other']];
  for (const [id, label] of rows) assert.equal(engineLabel(id), label);
  assert.deepEqual(topCounts(['b', 'a', 'b', 'c', 'a', 'b']), [['b', 3], ['a', 2], ['c', 1]]);
  assert.equal(subfolderText('L224/Taps'), 'The 224\u2019s programs as their taps: the reflections laid out one by one, clear and spacious.');
  assert.equal(subfolderText('Large Spaces/Halls'), 'Concert halls: a clear onset and a long, even tail.');
  assert.equal(subfolderText('Reverse/Preverb'), 'The tail comes before the note.');
  assert.equal(importedLine({ written: 1, bank: 'Rooms', replaced: 0, kept: 0, unchanged: 0 }), 'Imported 1 patch into Users › Rooms');
  assert.equal(importedLine({ written: 3, bank: 'R', replaced: 1, kept: 2, unchanged: 4 }),
    'Imported 3 patches into Users › R (1 overwritten, 2 skipped, 4 already there)');
});

test('menus stay 6 pixels inside the zoomed panel', () => {
  assert.deepEqual(placeMenu(110, 60, { x: 10, y: 10 }, 2, { w: 40, h: 20 }, { w: 100, h: 100 }), { x: 50, y: 25 });
  assert.deepEqual(placeMenu(400, 400, { x: 0, y: 0 }, 1, { w: 40, h: 20 }, { w: 100, h: 100 }), { x: 54, y: 74 });
  assert.deepEqual(placeMenu(-5, -5, { x: 0, y: 0 }, 1, { w: 40, h: 20 }, { w: 100, h: 100 }), { x: 6, y: 6 });
});
