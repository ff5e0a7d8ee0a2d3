// Checks a page's translation tables against the English texts the page uses:
// each table (lang/<code>.js, default export an object from English text to
// translation) may hold only keys the page still uses, every value must be
// text, and a value must keep every {placeholder} of its key and add none.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const PLACEHOLDER = /\{(\w+)\}/g;
const placeholders = (text) => new Set([...text.matchAll(PLACEHOLDER)].map((m) => m[1]));

/** The table files present in `dir` for the given language codes: [{ code, file }]. */
export function presentTables(dir, codes) {
  return codes.filter((c) => c !== 'en' && fs.existsSync(path.join(dir, c + '.js')))
    .map((code) => ({ code, file: path.join(dir, code + '.js') }));
}

/** The table a module exports, as its default export or the module itself. */
export async function loadTableFile(file) {
  const mod = await import(pathToFileURL(file).href);
  return mod.default ?? mod;
}

/**
 * The faults of one table, each a sentence naming the table and the key; empty
 * when it is sound. `used` is the set of English texts the page passes to its
 * translation functions.
 */
export function tableProblems(name, table, used) {
  if (!table || typeof table !== 'object' || Array.isArray(table)) return [`${name}: the default export is not a table of texts`];
  const out = [];
  for (const [key, value] of Object.entries(table)) {
    if (!used.has(key)) { out.push(`${name}: ${JSON.stringify(key)} is no longer used by the page`); continue; }
    if (typeof value !== 'string') { out.push(`${name}: the value of ${JSON.stringify(key)} is not a string`); continue; }
    if (value === '') continue;  // shows the English text
    const want = placeholders(key);
    const have = placeholders(value);
    for (const p of want) if (!have.has(p)) out.push(`${name}: the value of ${JSON.stringify(key)} lacks the placeholder {${p}}`);
    for (const p of have) if (!want.has(p)) out.push(`${name}: the value of ${JSON.stringify(key)} has the placeholder {${p}}, which its key lacks`);
  }
  return out;
}

/** The number of keys of a table with a non-empty translation. */
export function translatedCount(table) {
  return Object.values(table).filter((v) => typeof v === 'string' && v !== '').length;
}
