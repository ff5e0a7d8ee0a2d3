// The text features on real inputs: find over a 100 MB document (plain and
// regular expression) beside `grep -c` on the same bytes, interleaved and
// repeated, with the counts checked to agree; formatting 1 MB of JavaScript;
// minifying 0.5, 1 and 2 MB of it (the times should grow with the size, not its
// square); spell checking 400,000 characters of prose; rendering 1 MB of Markdown.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { findMatches } from '../src/search.js';
import { formatText, minifyText } from '../src/codeformat.js';
import { spellCheckText } from '../src/spell.js';
import { renderMarkdown } from '../src/markdown.js';
import { scowlWords } from '../../../tools/wordlist/gen_wordlist.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const REPEAT = 5;
const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[s.length >> 1] }; };
const ms = (x) => x.toFixed(1).padStart(8) + ' ms';

/** Text of the given length from real files, each taken whole, repeated as needed. */
function realText(files, length) {
  const parts = files.filter((f) => fs.existsSync(f)).map((f) => fs.readFileSync(f, 'utf8'));
  if (!parts.length) throw new Error('no sample files on this machine');
  let out = '';
  for (let i = 0; out.length < length; i++) out += parts[i % parts.length] + '\n';
  return out;
}

// The lines that hold at least one match: what grep -c counts.
function linesWithMatches(text, matches) {
  let lines = 0, lastLine = -1, pos = 0, line = 0;
  for (const m of matches) {
    for (let nl = text.indexOf('\n', pos); nl >= 0 && nl < m.start; nl = text.indexOf('\n', nl + 1)) { line++; pos = nl + 1; }
    if (line !== lastLine) { lines++; lastLine = line; }
  }
  return lines;
}

function findBench() {
  const header = '/usr/include/vulkan/vulkan_structs.hpp';
  if (!fs.existsSync(header)) { console.log('find: no sample header on this machine'); return; }
  const text = realText([header], 100e6);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-find-')), 'big.hpp');
  fs.writeFileSync(file, text);
  const mb = Buffer.byteLength(text) / 1e6;
  const cases = [
    ['plain', 'pNext', { caseSensitive: false }, ['-c', '-i', '-F', 'pNext']],
    ['plain, case', 'StructureType', { caseSensitive: true }, ['-c', '-F', 'StructureType']],
    ['regex', 'Vk[A-Z]\\w+Info\\b', { regex: true, caseSensitive: true }, ['-c', '-E', 'Vk[A-Z][[:alnum:]_]+Info\\b']],
  ];
  console.log(`find over ${mb.toFixed(0)} MB of C++ beside grep -c (LC_ALL=C):`);
  for (const [name, query, options, grepArgs] of cases) {
    const ours = [], grep = [];
    let count = 0, grepCount = 0;
    for (let r = 0; r < REPEAT; r++) {
      let t0 = performance.now();
      const found = findMatches(text, query, options);
      ours.push(performance.now() - t0);
      count = linesWithMatches(text, found);
      t0 = performance.now();
      grepCount = Number(execFileSync('grep', [...grepArgs, file], { env: { ...process.env, LC_ALL: 'C' } }).toString());
      grep.push(performance.now() - t0);
    }
    if (count !== grepCount) throw new Error(`find ${name}: ${count} lines, grep says ${grepCount}`);
    const o = stats(ours), g = stats(grep);
    console.log(`  ${name.padEnd(12)} ours min ${ms(o.min)} median ${ms(o.median)} | grep min ${ms(g.min)} median ${ms(g.median)} | ratio min ${(o.min / g.min).toFixed(2)} median ${(o.median / g.median).toFixed(2)} | ${count} lines`);
  }
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
}

function timed(label, run, unit) {
  const times = [];
  let out;
  for (let r = 0; r < REPEAT; r++) {
    const t0 = performance.now();
    out = run();
    times.push(performance.now() - t0);
  }
  const s = stats(times);
  console.log(`${label.padEnd(44)} min ${ms(s.min)} median ${ms(s.median)}  ${unit(out)}`);
}

findBench();

const jsLong = realText(['state', 'view', 'language', 'commands', 'autocomplete', 'lint', 'search'].map((p) => path.join(root, 'node_modules/@codemirror', p, 'dist/index.js')), 2e6)
  .slice(0, 2e6);
const js = jsLong.slice(0, 1e6);
timed('format 1 MB of JavaScript', () => formatText(js, 'javascript', 2), (o) => `${o.split('\n').length} lines`);
for (const size of [0.5e6, 1e6, 2e6]) {
  timed(`minify ${size / 1e6} MB of JavaScript`, () => minifyText(jsLong.slice(0, size), 'javascript'), (o) => `${(o.length / 1e6).toFixed(2)} MB`);
}

const prose = realText(['/usr/share/common-licenses/GPL-3', '/usr/share/common-licenses/Apache-2.0', '/usr/share/common-licenses/MPL-2.0',
  '/usr/share/common-licenses/LGPL-2.1', path.join(root, 'README.md')], 400_000).slice(0, 400_000);
const dict = new Set(scowlWords('/usr/share/dict/scowl'));
timed('spell check 400,000 characters of prose', () => spellCheckText(prose, 'plaintext', (w) => dict.has(w)), (o) => `${o.length} marks`);

const readmes = fs.readdirSync(path.join(root, 'node_modules'), { recursive: true }).filter((f) => /(^|\/)(README|CHANGELOG)\.md$/i.test(f))
  .map((f) => path.join(root, 'node_modules', f)).sort();
const md = realText([path.join(root, 'README.md'), ...readmes], 1e6).slice(0, 1e6);
timed('render 1 MB of Markdown', () => renderMarkdown(md), (o) => `${(o.length / 1e6).toFixed(2)} MB of HTML`);
