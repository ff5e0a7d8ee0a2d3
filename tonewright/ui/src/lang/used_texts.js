// The English texts the page passes to its translation function, read from
// the page's modules; the key test and the translation-table check compare
// against it (node only).
import fs from 'node:fs';
import path from 'node:path';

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
