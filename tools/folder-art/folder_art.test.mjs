import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { folderPicture, emblemPicture } from './folder_art.mjs';
import { FOLDER_PICTURES, pictureFile, folderPicture as pictureOf, EMBLEM } from '../../caverla/ui/src/folder_art.js';
import { TOP_FOLDERS } from '../../caverla/ui/src/browser_model.js';

test('every factory top folder has its own small square picture, the same on every build', () => {
  assert.deepEqual([...FOLDER_PICTURES].sort(), Object.keys(TOP_FOLDERS).sort());
  const { DOMParser } = new JSDOM('').window;
  const seen = new Set();
  for (const svg of [...FOLDER_PICTURES.map(folderPicture), emblemPicture()]) {
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    assert.equal(doc.getElementsByTagName('parsererror').length, 0);
    const root = doc.documentElement;
    assert.equal(root.getAttribute('viewBox'), '0 0 512 512');
    assert.ok(root.children.length > 3);
    assert.ok(svg.length < 24 * 1024, `${svg.length} bytes`);
    seen.add(svg);
  }
  assert.equal(seen.size, 17);
  assert.equal(folderPicture('Lush'), folderPicture('Lush'));
  assert.throws(() => folderPicture('Halls'), /no picture for the folder Halls/);
});

test('the details pane finds the pictures by file name, the emblem for any other folder', () => {
  assert.equal(pictureFile('Large Spaces'), 'folders/large-spaces.svg');
  assert.equal(pictureFile('T246 Vintage'), 'folders/t246-vintage.svg');
  assert.equal(pictureFile('480L'), 'folders/480l.svg');
  assert.equal(pictureOf('REV7'), 'folders/rev7.svg');
  assert.equal(pictureOf('Unsorted'), EMBLEM);
  assert.equal(pictureOf(''), EMBLEM);
});
