// The English texts the page passes to `tr` and `trPlural`, read from the
// page's modules and the tables that hold command, menu and tool texts; the
// key tests and the translation-table check compare against it (node only).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SHOWN_SENTENCES } from './keys.js';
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
