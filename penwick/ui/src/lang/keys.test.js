// The English key table must list exactly the texts the page passes to `tr`,
// so translators see every one and no table keeps dead keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ENGLISH_KEYS, SHOWN_SENTENCES } from './keys.js';
import { COMMAND_DEFS, MENUS, FKEYS } from '../commands.js';
import { TEXT_TOOLS } from '../texttools.js';

const here = path.dirname(fileURLToPath(import.meta.url));

export function usedKeys() {
  const keys = new Set();
  const src = path.join(here, '..');
  const literal = String.raw`'((?:\\.|[^'\\])*)'|"((?:\\.|[^"\\])*)"`;
  const one = new RegExp(String.raw`\btr\(\s*(?:${literal})`, 'g');
  const plural = new RegExp(String.raw`\btrPlural\(\s*(?:${literal})\s*,\s*(?:${literal})`, 'g');
  const unescape = (s) => s.replace(/\\(.)/g, (m, c) => ({ n: '\n', t: '\t' })[c] ?? c);
  for (const f of fs.readdirSync(src)) {
    if (!f.endsWith('.js') || f.endsWith('.test.js')) continue;
    const text = fs.readFileSync(path.join(src, f), 'utf8');
    for (const m of text.matchAll(one)) keys.add(unescape(m[1] ?? m[2]));
    for (const m of text.matchAll(plural)) { keys.add(unescape(m[1] ?? m[2])); keys.add(unescape(m[3] ?? m[4])); }
  }
  for (const [, title] of COMMAND_DEFS) keys.add(title);
  for (const m of MENUS) keys.add(m);
  for (const [, , label] of FKEYS) keys.add(label);
  for (const s of SHOWN_SENTENCES) keys.add(s);
  for (const t of TEXT_TOOLS) { keys.add(t.label); keys.add(t.hint); }
  return keys;
}

test('the English table holds every key the page uses, once, and no other', () => {
  const used = usedKeys();
  const table = new Set(ENGLISH_KEYS);
  assert.equal(table.size, ENGLISH_KEYS.length, 'no key twice');
  assert.deepEqual([...used].filter((k) => !table.has(k)).sort(), [], 'keys missing from the table');
  assert.deepEqual(ENGLISH_KEYS.filter((k) => !used.has(k)), [], 'keys no longer used');
});
