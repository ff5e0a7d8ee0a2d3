// Find in files as the user sees it beside ripgrep: a copy of the system's
// header tree searched from the dialog in Chromium through the test bridge and
// the real back end, timed from "Find all" to the frame after the last result
// is shown; ripgrep counts the same matches in the same tree. Interleaved and
// repeated; the counts must agree; the ratio's minimum and median.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binaryDir = process.env.TRAMSEL_BINARY_DIR ?? path.resolve(here, '../../../build');
const SOURCE = process.env.FIF_BENCH_TREE ?? '/usr/include';
const ROUNDS = Number(process.env.FIF_BENCH_ROUNDS ?? 5);
const now = () => Number(process.hrtime.bigint()) / 1e6;
const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[s.length >> 1] }; };

// The same work on both sides: every file (hidden ones too, no ignore files, links not followed, binary files
// skipped), case ignored; a regular expression may span lines, as the page's does.
const CASES = [
  { query: 'size_t', regex: false, rg: ['-F'] },
  { query: 'static_assert\\s*\\(', regex: true, rg: ['-U'] },
];

function ripgrep(tree, c) {
  const t = now();
  const r = spawnSync('rg', ['--no-config', '-uu', '-i', '--no-messages', '--count-matches', ...c.rg, '-e', c.query, '.'], { cwd: tree, encoding: 'utf8', maxBuffer: 1 << 28 });
  const ms = now() - t;
  if (r.error) throw r.error;
  let files = 0, matches = 0;
  for (const line of r.stdout.split('\n')) {
    if (!line) continue;
    files++;
    matches += Number(line.slice(line.lastIndexOf(':') + 1));
  }
  return { ms, files, matches };
}

async function ours(page, folder, c) {
  await page.evaluate(() => window.penwick.exec('search.findInFiles'));
  await page.waitForSelector('.fif-dlg');
  await page.fill('.fif-dlg input[aria-label="Find what:"]', c.query);
  await page.fill('.fif-dlg input[aria-label="Folder:"]', folder);
  await page.fill('.fif-dlg input[aria-label="Files (e.g. *.ts;*.md):"]', '');
  await page.fill('.fif-dlg input[aria-label="Leave out (folders or files):"]', '');
  for (const [label, on] of [['Include subfolders', true], ['Match case', false], ['Whole word', false], ['Regular expression', c.regex], ['Skip files ignored by .gitignore', false]]) {
    const box = page.locator(`.fif-dlg label:has-text("${label}") input`);
    if (on) await box.check(); else await box.uncheck();
  }
  // The clock runs in the page, from the click to the frame after the final title.
  return page.evaluate(() => new Promise((resolve) => {
    const title = document.querySelector('.fif-title');
    const t0 = performance.now();
    [...document.querySelectorAll('.dlg-btns button')].find((b) => b.textContent === 'Find all').click();
    const check = () => {
      const done = !document.querySelector('.prog') && !document.querySelector('.fif-panel').hidden && !/searching/.test(title.textContent) && /: /.test(title.textContent);
      if (!done) { requestAnimationFrame(check); return; }
      requestAnimationFrame(() => setTimeout(() => {
        const t = title.textContent;
        const m = /: ([\d]+) match(?:es)? in ([\d]+) files?/.exec(t);
        resolve({ ms: performance.now() - t0, matches: m ? Number(m[1]) : 0, files: m ? Number(m[2]) : 0, title: t, rows: window.penwick.findPanel.rows.length });
      }, 0));
    };
    requestAnimationFrame(check);
  }));
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-fif-bench-'));
const c = path.join(root, 'c');
const tree = path.join(c, 'headers');
fs.mkdirSync(c, { recursive: true });
spawnSync('cp', ['-a', SOURCE, tree]);
const count = spawnSync('find', [tree, '-type', 'f'], { encoding: 'utf8', maxBuffer: 1 << 28 }).stdout.split('\n').filter(Boolean).length;
console.log(`find in files: a copy of ${SOURCE} (${count} files), ${ROUNDS} rounds, Chromium through the test bridge beside ripgrep`);

const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
const browser = await launchBrowser();
let agree = true;
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.goto(server.url);
  await page.waitForSelector('body[data-booted="true"]');
  for (const cs of CASES) {
    // One round of each first, so both sides start with the tree in the page cache.
    ripgrep(tree, cs);
    await ours(page, 'C:\\headers', cs);
    const a = [], b = [], ratio = [];
    let last;
    for (let r = 0; r < ROUNDS; r++) {
      const first = r % 2 === 0;
      const rg1 = first ? ripgrep(tree, cs) : null;
      const o = await ours(page, 'C:\\headers', cs);
      const rg = rg1 ?? ripgrep(tree, cs);
      a.push(o.ms);
      b.push(rg.ms);
      ratio.push(o.ms / rg.ms);
      last = { o, rg };
    }
    const same = last.o.files === last.rg.files && last.o.matches === last.rg.matches;
    agree &&= same;
    const so = stats(a), sr = stats(b), sq = stats(ratio);
    console.log(`"${cs.query}": ours ${last.o.matches} matches in ${last.o.files} files (${last.o.rows} rows listed), ripgrep ${last.rg.matches} in ${last.rg.files}: ${same ? 'counts agree' : 'COUNTS DIFFER'}`);
    if (!same) console.log(`  title: ${last.o.title}`);
    console.log(`  ours min ${so.min.toFixed(0)} ms median ${so.median.toFixed(0)} ms; ripgrep min ${sr.min.toFixed(0)} ms median ${sr.median.toFixed(0)} ms; ratio min ${sq.min.toFixed(2)} median ${sq.median.toFixed(2)}`);
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(root, { recursive: true, force: true });
}
if (!agree) process.exitCode = 1;
