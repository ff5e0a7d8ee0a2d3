// Tokenizing throughput per language family over real files: a large C++
// header, a Python module, a Markdown document and a log, through the line
// cache as the CodeMirror engine fills it and through the whole-text form
// the classic engine uses. Repeated, min and median in MB/s.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Text } from '@codemirror/state';
import { LineTokenCache } from '../src/tokencache.js';
import { tokenizeText } from '../src/tokenizers.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const first = (...paths) => paths.find((p) => fs.existsSync(p));
const files = [
  ['cpp', first('/usr/include/vulkan/vulkan_structs.hpp')],
  ['python', first('/usr/lib/python3.11/_pydecimal.py', '/usr/lib/python3/dist-packages/_pydecimal.py')],
  ['markdown', first('/usr/share/doc/nodejs/api/fs.md', path.join(root, 'node_modules/@codemirror/view/CHANGELOG.md'))],
  ['log', first('/var/log/dpkg.log', '/var/log/apt/history.log')],
  ['html', first(path.join(root, 'build/pages/penwick_page/www/index.html'))],
];

const REPEAT = 7;
const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[s.length >> 1] }; };

for (const [lang, file] of files) {
  if (!file) { console.log(`${lang.padEnd(10)} (no sample file on this machine)`); continue; }
  let text = fs.readFileSync(file, 'utf8');
  // Small files are repeated to about 4 MB so the clock has something to measure.
  if (text.length < 4e6) text = text.repeat(Math.ceil(4e6 / text.length));
  const mb = Buffer.byteLength(text) / 1e6;
  const doc = Text.of(text.split('\n'));
  const cacheMs = [], wholeMs = [];
  for (let r = 0; r < REPEAT; r++) {
    let t0 = performance.now();
    const cache = new LineTokenCache(lang);
    cache.ensure(doc, doc.lines - 1);
    cacheMs.push(performance.now() - t0);
    t0 = performance.now();
    tokenizeText(lang, text);
    wholeMs.push(performance.now() - t0);
  }
  const c = stats(cacheMs), w = stats(wholeMs);
  const rate = (ms) => (mb / (ms / 1000)).toFixed(0).padStart(4);
  console.log(`${lang.padEnd(10)} ${path.basename(file).padEnd(24)} ${mb.toFixed(1).padStart(5)} MB  line cache ${rate(c.min)} MB/s (median ${rate(c.median)})`
    + `  whole text ${rate(w.min)} MB/s (median ${rate(w.median)})`);
}
