// Builds the editor's English word list from Debian's SCOWL lists: the
// American spelling up to size 70 (common words, upper-case words, proper
// names, contractions and abbreviations), lower-cased, only words of the letters a-z and
// the apostrophe up to 24 characters, sorted and without repeats, gzipped.
//
//   node tools/wordlist/gen_wordlist.mjs --scowl DIR --out DIR [--licence FILE]
//
// Writes OUT/dict/en.words.gz and OUT/dict/LICENSE.txt through temporary
// files and renames, so a failed run leaves no half-written list.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

export const CATEGORIES = ['english-words', 'american-words', 'english-upper', 'american-upper', 'english-contractions', 'english-proper-names',
  'american-proper-names', 'english-abbreviations', 'american-abbreviations'];
export const SIZES = [10, 20, 35, 40, 50, 55, 60, 70];
const WORD = /^[a-z']{1,24}$/;

/** The sorted, distinct words of the chosen SCOWL lists found in `dir`. */
export function scowlWords(dir) {
  const words = new Set();
  let files = 0;
  for (const cat of CATEGORIES) {
    for (const size of SIZES) {
      const file = path.join(dir, `${cat}.${size}`);
      if (!fs.existsSync(file)) continue;
      files++;
      // SCOWL lists are ISO-8859-1; words with other letters drop out below.
      for (const line of fs.readFileSync(file, 'latin1').split('\n')) {
        const w = line.trim().toLowerCase();
        if (WORD.test(w)) words.add(w);
      }
    }
  }
  if (!files) throw new Error(`no SCOWL lists in ${dir}`);
  return [...words].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

function writeAtomically(file, data) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const tmp = file + '.part';
  fs.writeFileSync(tmp, data);
  fs.renameSync(tmp, file);
}

function main() {
  const argv = process.argv.slice(2);
  const opt = {};
  for (let i = 0; i < argv.length; i += 2) opt[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!opt.scowl || !opt.out) throw new Error('usage: gen_wordlist.mjs --scowl DIR --out DIR [--licence FILE]');
  const words = scowlWords(opt.scowl);
  const text = words.join('\n') + '\n';
  writeAtomically(path.join(opt.out, 'dict', 'en.words.gz'), zlib.gzipSync(Buffer.from(text, 'utf8'), { level: 9 }));
  const licence = opt.licence && fs.existsSync(opt.licence) ? fs.readFileSync(opt.licence) : Buffer.from('SCOWL (Spell Checker Oriented Word Lists), Copyright 2000-2011 by Kevin Atkinson.\n');
  writeAtomically(path.join(opt.out, 'dict', 'LICENSE.txt'), licence);
  process.stdout.write(`word list: ${words.length} words, ${text.length} bytes\n`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try { main(); } catch (e) { process.stderr.write(`gen_wordlist: ${e.message}\n`); process.exit(1); }
}
