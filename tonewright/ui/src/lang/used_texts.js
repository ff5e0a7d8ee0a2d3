// The English texts the page passes to its translation function, read from
// the page's modules and the tables of texts it translates where it shows
// them; the key test and the translation-table check compare against it
// (node only).
import fs from 'node:fs';
import path from 'node:path';
import { CLS_SECTIONS, FORM_LABELS, SOUND_SETS, SYNTHESIZED } from '../classical.js';
import { EFFECTS } from '../fxpresets.js';

export function collectTexts(dir) {
  const out = new Set();
  for (const f of fs.readdirSync(dir)) {
    if (!f.endsWith('.js') || f.endsWith('.test.js') || f === 'strings.js') continue;
    const src = fs.readFileSync(path.join(dir, f), 'utf8');
    for (const m of src.matchAll(/\btr\(\s*'((?:[^'\\]|\\.)*)'/g)) out.add(m[1].replace(/\\'/g, "'"));
    for (const m of src.matchAll(/\btr\(\s*"((?:[^"\\]|\\.)*)"/g)) out.add(m[1]);
  }
  for (const [title, label] of CLS_SECTIONS) out.add(title).add(label);
  for (const t of [...FORM_LABELS, SYNTHESIZED, ...SOUND_SETS.map(([label]) => label), ...EFFECTS.map(([, label]) => label)]) out.add(t);
  return [...out].sort();
}
