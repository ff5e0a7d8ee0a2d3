// Every translation table of the panel against the texts the panel uses: no
// dead keys, text values, the key's placeholders kept. Each table's size is
// printed; a text a table lacks shows in English.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { LANGUAGES } from '../i18n.js';
import { collectTexts } from './used_texts.js';
import { presentTables, loadTableFile, tableProblems, translatedCount } from '../../../../tools/pages/lang_tables.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

test('each translation table holds only used keys, as text, with their placeholders', async (t) => {
  const used = new Set(collectTexts(path.join(here, '..')));
  const tables = presentTables(here, LANGUAGES.map((l) => l.code));
  if (!tables.length) t.diagnostic('no translation table yet: every language shows English');
  for (const { code, file } of tables) {
    await t.test(`lang/${code}.js`, async () => {
      const table = await loadTableFile(file);
      assert.deepEqual(tableProblems(`lang/${code}.js`, table, used), []);
      console.log(`panel table lang/${code}.js: ${translatedCount(table)} of ${used.size} keys translated`);
    });
  }
});
