// The translation-table check on broken tables: each fault names the table and the key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadTableFile, tableProblems, translatedCount } from './lang_tables.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const used = new Set(['Save changes to "{name}"?', 'Characters: {n}', 'Close', 'Find', 'Line {line}']);

test('a broken table fails with the table and the key named', async () => {
  const table = await loadTableFile(path.join(here, 'testdata/broken-table.js'));
  assert.deepEqual(tableProblems('lang/fr.js', table, used), [
    'lang/fr.js: the value of "Save changes to \\"{name}\\"?" lacks the placeholder {name}',
    'lang/fr.js: the value of "Save changes to \\"{name}\\"?" has the placeholder {nom}, which its key lacks',
    'lang/fr.js: the value of "Characters: {n}" is not a string',
    'lang/fr.js: "Open the old dialog" is no longer used by the page',
    'lang/fr.js: the value of "Line {line}" has the placeholder {total}, which its key lacks',
  ]);
  assert.equal(translatedCount(table), 4, 'the empty value counts as untranslated');
});

test('a sound table passes; what is not a table of texts is refused', () => {
  assert.deepEqual(tableProblems('lang/de.js', { 'Characters: {n}': 'Zeichen: {n}', Close: 'Schließen', Find: '' }, used), []);
  for (const bad of [null, 'text', ['Close']]) {
    assert.deepEqual(tableProblems('lang/de.js', bad, used), ['lang/de.js: the default export is not a table of texts']);
  }
});
