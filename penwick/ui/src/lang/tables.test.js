// Every translation table beside the page against the texts the page uses:
// no dead keys, text values, the key's placeholders kept. Each table's size is
// printed; a text a table lacks shows in English.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { LANGUAGES } from '../i18n.js';
import { usedKeys } from './used_keys.js';
import { presentTables, loadTableFile, tableProblems, translatedCount } from '../../../../tools/pages/lang_tables.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// Thai translates this share of the interface; the rest shows in English.
const THAI_SHARE = 955 / 1369;

test('each translation table holds only used keys, as text, with their placeholders', async (t) => {
  const used = usedKeys();
  const tables = presentTables(here, LANGUAGES.map((l) => l.code));
  if (!tables.length) t.diagnostic('no translation table yet: every language shows English');
  for (const { code, file } of tables) {
    await t.test(`lang/${code}.js`, async () => {
      const table = await loadTableFile(file);
      assert.deepEqual(tableProblems(`lang/${code}.js`, table, used), []);
      const n = translatedCount(table);
      console.log(`editor table lang/${code}.js: ${n} of ${used.size} keys translated`);
      if (code === 'th') assert.ok(n >= Math.floor(THAI_SHARE * used.size), `lang/th.js translates ${n} keys, fewer than ${Math.floor(THAI_SHARE * used.size)}`);
    });
  }
});
