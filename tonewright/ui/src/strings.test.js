// The English table is exactly the texts the page passes to its translation.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { EN_KEYS } from './strings.js';
import { collectTexts } from './lang/used_texts.js';

test('the English table holds every translated text of the page, once', () => {
  const dir = path.dirname(fileURLToPath(import.meta.url));
  const texts = collectTexts(dir);
  assert.deepEqual([...EN_KEYS].sort(), texts);
  assert.equal(new Set(EN_KEYS).size, EN_KEYS.length);
});
