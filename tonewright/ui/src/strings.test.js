// The English table is exactly the texts the page passes to its translation.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { EN_KEYS } from './strings.js';

export function collectTexts(dir) {
  const out = new Set();
  for (const f of fs.readdirSync(dir)) {
    if (!f.endsWith('.js') || f.endsWith('.test.js') || f === 'strings.js') continue;
    const src = fs.readFileSync(path.join(dir, f), 'utf8');
    for (const m of src.matchAll(/\btr\(\s*'((?:[^'\\]|\\.)*)'/g)) out.add(m[1].replace(/\\'/g, "'"));
    for (const m of src.matchAll(/\btr\(\s*"((?:[^"\\]|\\.)*)"/g)) out.add(m[1]);
  }
  return [...out].sort();
}

test('the English table holds every translated text of the page, once', () => {
  const dir = path.dirname(fileURLToPath(import.meta.url));
  const texts = collectTexts(dir);
  assert.deepEqual([...EN_KEYS].sort(), texts);
  assert.equal(new Set(EN_KEYS).size, EN_KEYS.length);
});
