// The English key table must list exactly the texts the page passes to `tr`,
// so translators see every one and no table keeps dead keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ENGLISH_KEYS } from './keys.js';
import { usedKeys } from './used_keys.js';

test('the English table holds every key the page uses, once, and no other', () => {
  const used = usedKeys();
  const table = new Set(ENGLISH_KEYS);
  assert.equal(table.size, ENGLISH_KEYS.length, 'no key twice');
  assert.deepEqual([...used].filter((k) => !table.has(k)).sort(), [], 'keys missing from the table');
  assert.deepEqual(ENGLISH_KEYS.filter((k) => !used.has(k)), [], 'keys no longer used');
});
