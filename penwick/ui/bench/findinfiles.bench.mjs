// Find in files as the user sees it beside ripgrep: trees made of the system's
// header tree searched from the dialog, in Chromium through the test bridge
// and in the desktop window under Xvfb, each with the real back end, timed
// from "Find all" to the frame after the last result is shown; ripgrep counts
// the same matches in the same tree. Interleaved and repeated; the counts must
// agree; the ratio's minimum and median.
//   FIF_BENCH_SIZES=5000,25000  trees of about these many files (0: the source as it is)
//   FIF_BENCH_CASES=0,2         only these of the cases below, by their place
//   FIF_BENCH_SIDES=chromium,desktop  FIF_BENCH_ROUNDS=5  FIF_BENCH_TREE=/usr/include
//   FIF_BENCH_CPU=1  the desktop window's processor time (and page faults) per search, by process and thread
//                    (main or others): the page's and the window's main threads carry its
//                    critical path, and their time is less bent by a busy machine than a clock's
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, startServer, withDisplay } from '../../../tools/testing/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binaryDir = process.env.TRAMSEL_BINARY_DIR ?? path.resolve(here, '../../../build');
const SOURCE = process.env.FIF_BENCH_TREE ?? '/usr/include';
const ROUNDS = Number(process.env.FIF_BENCH_ROUNDS ?? 5);
// Trees of about these many files, made from the source (0: the source as it is).
const SIZES = (process.env.FIF_BENCH_SIZES ?? '5000,25000').split(',').map(Number);
// Where ours runs: Chromium through the test bridge, the desktop window under Xvfb, or both.
const SIDES = (process.env.FIF_BENCH_SIDES ?? 'chromium,desktop').split(',');
const now = () => Number(process.hrtime.bigint()) / 1e6;
const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return { min: s[0], median: s[s.length >> 1] }; };

// The same work on both sides: every file (hidden ones too, no ignore files, links not followed, binary files
// skipped), case ignored; a regular expression may span lines, as the page's does.
// A regular expression may span lines, as the page's does; one that cannot is matched line by line.
const CASES = [
  { query: 'size_t', regex: false, rg: ['-F'] },
  { query: 'static_assert\\s*\\(', regex: true, rg: ['-U'] },
  { query: 'static_assert *\\(', regex: true, rg: ['-U'] },
].filter((c, i) => !process.env.FIF_BENCH_CASES || process.env.FIF_BENCH_CASES.split(',').map(Number).includes(i));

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

// One search as the user makes it, run in the page: the dialog filled in, the
// clock from the click on "Find all" to the frame after the final title.
// The same function runs in Chromium and in the desktop window.
async function searchInPage(c, folder) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  window.penwick.exec('search.findInFiles');
  while (!document.querySelector('.fif-dlg')) await frame();
  const dlg = document.querySelector('.fif-dlg');
  const field = (label, value) => { dlg.querySelector(`input[aria-label="${label}"]`).value = value; };
  field('Find what:', c.query);
  field('Folder:', folder);
  field('Files (e.g. *.ts;*.md):', '');
  field('Leave out (folders or files):', '');
  const boxes = { 'Include subfolders': true, 'Match case': false, 'Whole word': false, 'Regular expression': c.regex, 'Skip files ignored by .gitignore': false };
  for (const label of dlg.querySelectorAll('label')) {
    const name = label.textContent.trim();
    if (name in boxes) label.querySelector('input').checked = boxes[name];
  }
  // The dialog as the user sees it before the click: drawn, and filled in (a frame's callbacks run before it is drawn).
  for (let k = 0; k < 2; k++) {
    await frame();
    await new Promise((r) => setTimeout(r, 0));
  }
  return new Promise((resolve) => {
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
  });
}

// Processor milliseconds of a process group and its children, by process name and main thread or others; page faults by process.
function cpuOf(group) {
  const out = {};
  const list = (args) => spawnSync('pgrep', args, { encoding: 'utf8' }).stdout.split('\n').filter(Boolean);
  const pids = list(['-g', String(group)]);
  for (const pid of [...pids]) pids.push(...list(['-P', pid]));
  const tick = 1000 / 100;  // clock ticks of /proc's stat files
  for (const pid of new Set(pids)) {
    let name, tasks;
    try { name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); tasks = fs.readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tasks) {
      let stat;
      try { stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'); } catch { continue; }
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const key = `${name} ${tid === pid ? 'main' : 'others'}`;
      out[key] = (out[key] ?? 0) + (Number(f[11]) + Number(f[12])) * tick;
      // Page faults, which a busy machine does not change: a repaint's bitmap is fresh memory each time.
      out[name + ' faults'] = (out[name + ' faults'] ?? 0) + Number(f[7]);
    }
  }
  return out;
}

// Rounds of one case beside ripgrep, the two taking turns; `ours` runs one search.
async function beside(where, cs, tree, ours) {
  // One round of each first, so both sides start with the tree in the page cache.
  ripgrep(tree, cs);
  await ours(cs);
  const a = [], b = [], ratio = [];
  let last;
  for (let r = 0; r < ROUNDS; r++) {
    const first = r % 2 === 0;
    const rg1 = first ? ripgrep(tree, cs) : null;
    const o = await ours(cs);
    const rg = rg1 ?? ripgrep(tree, cs);
    a.push(o.ms);
    b.push(rg.ms);
    ratio.push(o.ms / rg.ms);
    last = { o, rg };
  }
  const same = last.o.files === last.rg.files && last.o.matches === last.rg.matches;
  const so = stats(a), sr = stats(b), sq = stats(ratio);
  console.log(`${where}, "${cs.query}": ours ${last.o.matches} matches in ${last.o.files} files (${last.o.rows} rows listed), ripgrep ${last.rg.matches} in ${last.rg.files}: ${same ? 'counts agree' : 'COUNTS DIFFER'}`);
  if (!same) console.log(`  title: ${last.o.title}`);
  console.log(`  ours min ${so.min.toFixed(0)} ms median ${so.median.toFixed(0)} ms; ripgrep min ${sr.min.toFixed(0)} ms median ${sr.median.toFixed(0)} ms; ratio min ${sq.min.toFixed(2)} median ${sq.median.toFixed(2)}`);
  return same;
}

async function inChromium(root, c, tree) {
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  let agree = true;
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    const run = (cs) => page.evaluate(([search, cs, folder]) => (0, eval)(search)(cs, folder), [`(${searchInPage})`, cs, 'C:\\' + path.basename(tree)]);
    for (const cs of CASES) agree = (await beside('Chromium', cs, tree, run)) && agree;
  } finally {
    await browser.close();
    await server.stop();
  }
  return agree;
}

// The desktop window: a script in its page runs one search each time the
// benchmark leaves a note in the backups folder, and answers there.
async function inDesktop(root, tree) {
  const program = path.join(binaryDir, 'penwick/src/penwick');
  if (!fs.existsSync(program) || !fs.existsSync('/usr/bin/Xvfb')) {
    console.log('desktop window skipped: the program or Xvfb is missing');
    return true;
  }
  const home = path.join(root, 'home');
  const backups = path.join(root, 'data-desktop-' + path.basename(tree), 'backups');
  fs.mkdirSync(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  fs.mkdirSync(backups, { recursive: true });
  const probe = `(async () => {
    const s = window.__TRAMSEL_SHELL__;
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    while (document.body?.dataset.booted !== 'true') await sleep(20);
    const search = (${searchInPage});
    const cases = ${JSON.stringify(CASES)};
    const at = (await s.invoke('fs_locate', { paths: [${JSON.stringify(tree)}] }))[0];
    const folder = at.drive + ':' + [''].concat(at.path).join(String.fromCharCode(92));
    await s.invoke('backup_put', { key: 'ready', text: folder });
    for (let i = 0; ; i++) {
      let go = null;
      while (go === null) { go = await s.invoke('backup_get', { key: 'go-' + i }); if (go === null) await sleep(5); }
      if (go === 'end') break;
      const r = await search(cases[Number(go)], folder);
      await s.invoke('backup_put', { key: 'res-' + i, text: JSON.stringify(r) });
    }
    s.window.destroy();
  })();`;
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'share'), XDG_RUNTIME_DIR: path.join(home, 'run'),
    PENWICK_DATA_DIR: path.dirname(backups), PENWICK_UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/update.json', TRAMSEL_SHELL_PROBE: probe };
  // Its own process group, so that a failure ends the program too, not only the display's wrapper.
  const child = spawn(withDisplay, [program], { env, stdio: 'ignore', detached: true });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const note = (key) => path.join(backups, `zb-${key}.txt`);
  const answer = async (key) => {
    while (!fs.existsSync(note(key))) {
      if (child.exitCode !== null) throw new Error('the desktop window ended before it answered');
      await new Promise((r) => setTimeout(r, 5));
    }
    return fs.readFileSync(note(key), 'utf8');
  };
  let agree = true, n = 0;
  try {
    await answer('ready');
    const run = async (cs) => {
      const i = n++;
      const before = process.env.FIF_BENCH_CPU ? cpuOf(child.pid) : null;
      fs.writeFileSync(note('go-' + i), String(CASES.indexOf(cs)));
      const r = JSON.parse(await answer('res-' + i));
      if (before) {
        const after = cpuOf(child.pid);
        const used = Object.keys(after).filter((k) => after[k] > (before[k] ?? 0)).map((k) => `${k} ${Math.round(after[k] - (before[k] ?? 0))}`);
        console.log(`  search ${i} (${Math.round(r.ms)} ms), processor ms (and faults): ${used.join(', ')}`);
      }
      return r;
    };
    for (const cs of CASES) agree = (await beside('desktop window', cs, tree, run)) && agree;
    fs.writeFileSync(note('go-' + n), 'end');
    await exited;
  } finally {
    if (child.exitCode === null) process.kill(-child.pid, 'SIGTERM');
  }
  return agree;
}

// A tree of about `files` regular files: whole copies of the source, then its
// top-level entries in name order until the count is reached.
function makeTree(at, source, files) {
  const count = (p) => spawnSync('find', [p, '-type', 'f'], { encoding: 'utf8', maxBuffer: 1 << 28 }).stdout.split('\n').filter(Boolean).length;
  fs.mkdirSync(at, { recursive: true });
  if (!files) { spawnSync('cp', ['-a', source, path.join(at, 'all')]); return count(at); }
  const tops = fs.readdirSync(source, { withFileTypes: true }).filter((e) => e.isDirectory() || e.isFile()).map((e) => e.name).sort()
    .map((name) => ({ name, n: count(path.join(source, name)) }));
  const total = tops.reduce((s, t) => s + t.n, 0);
  let have = 0;
  for (let k = 1; total && have + total <= files; k++, have += total) spawnSync('cp', ['-a', source, path.join(at, 'copy' + k)]);
  fs.mkdirSync(path.join(at, 'part'));
  for (const t of tops) {
    if (have >= files) break;
    if (!t.n || have + t.n > files + files / 20) continue;
    spawnSync('cp', ['-a', path.join(source, t.name), path.join(at, 'part', t.name)]);
    have += t.n;
  }
  return count(at);
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-fif-bench-'));
const c = path.join(root, 'c');
let agree = true;
try {
  for (const size of SIZES) {
    const tree = path.join(c, 't' + size);
    const count = makeTree(tree, SOURCE, size);
    console.log(`find in files: ${count} files from ${SOURCE}, ${ROUNDS} rounds beside ripgrep (${SIDES.join(', ')}); load ${os.loadavg().map((x) => x.toFixed(0)).join(' ')}`);
    if (SIDES.includes('chromium')) agree = (await inChromium(root, c, tree)) && agree;
    if (SIDES.includes('desktop')) agree = (await inDesktop(root, tree)) && agree;
    fs.rmSync(tree, { recursive: true, force: true });
  }
} finally {
  fs.rmSync(root, { recursive: true, force: true });
}
if (!agree) process.exitCode = 1;
