// Penwick's desktop window beside geany, both under one Xvfb server and
// measured the same way: the time to open the wamerican word list and a
// 20 MB source file (a second launch handing the file to the running editor,
// until the title names the file and the window has stopped changing),
// keystroke latency at the end of each file (key press to the first visible
// change of the window), the start (launch to the window's title) and idle
// CPU with a blinking caret. The editors take
// turns, each run starting fresh; medians and the ratio Penwick / geany.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const binaryDir = process.env.TRAMSEL_BINARY_DIR ?? path.resolve(here, '../../../build');
const XPROBE = path.join(binaryDir, 'tools/bench/xprobe');
const PENWICK = path.join(binaryDir, 'penwick/src/penwick');
const WORDS = '/usr/share/dict/american-english';
const HEADER = '/usr/include/vulkan/vulkan_structs.hpp';
const RUNS = Number(process.env.DESKTOP_BENCH_RUNS ?? 3);
const KEYS = 40;

const least = (xs) => { const s = xs.filter((x) => x >= 0); return s.length ? Math.min(...s) : NaN; };
const median = (xs) => { const s = xs.filter((x) => x >= 0).sort((a, b) => a - b); return s.length ? s[s.length >> 1] : NaN; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
for (const [what, p] of [['xprobe', XPROBE], ['penwick', PENWICK], ['geany', '/usr/bin/geany'], ['the word list', WORDS]]) {
  if (!fs.existsSync(p)) { console.log(`desktop benchmark skipped: ${what} is missing (${p})`); process.exit(0); }
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-bench-'));
const files = path.join(root, 'files');
fs.mkdirSync(files);
fs.copyFileSync(WORDS, path.join(files, 'wamerican'));
const src = fs.existsSync(HEADER) ? fs.readFileSync(HEADER, 'utf8') : Array.from({ length: 50_000 }, (_, i) => `int v${i} = ${i}; /* c */`).join('\n');
fs.writeFileSync(path.join(files, 'big20.cpp'), src.repeat(Math.ceil(20e6 / src.length)).slice(0, 20e6));
fs.writeFileSync(path.join(files, 'start.txt'), 'start\n');

const display = ':' + (70 + Math.floor(Math.random() * 20));
const xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
await sleep(1500);

const probe = (...args) => {
  const r = spawnSync(XPROBE, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 180000 });
  if (r.status !== 0) throw new Error(`xprobe ${args.join(' ')} failed: ${r.stderr}`);
  return r.stdout.trim();
};

/** The processes of a tree: a process and its descendants. */
function processTree(pid) {
  const stats = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const s = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      stats.push({ pid: +d, ppid: +f[1], ticks: +f[11] + +f[12] });
    } catch { /* gone */ }
  }
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const s of stats) if (!tree.has(s.pid) && tree.has(s.ppid)) { tree.add(s.pid); grew = true; }
  }
  return stats.filter((s) => tree.has(s.pid));
}
/** CPU seconds of a process and its descendants. */
const cpuOfTree = (pid) => processTree(pid).reduce((a, s) => a + s.ticks, 0) / 100;
/** Ends a process this benchmark started and every process it started. */
function killTree(pid) {
  for (const s of processTree(pid).reverse()) { try { process.kill(s.pid, 'SIGKILL'); } catch { /* already gone */ } }
}

function editors(run) {
  const home = path.join(root, `home-${run}`);
  for (const d of ['config', 'share', 'data', 'geany']) fs.mkdirSync(path.join(home, d), { recursive: true });
  fs.mkdirSync(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  const base = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'share'),
    XDG_RUNTIME_DIR: path.join(home, 'run'), NO_AT_BRIDGE: '1' };
  return {
    geany: { env: base, argv: (file) => ['/usr/bin/geany', '-c', path.join(home, 'geany'), '--no-msgwin', file], title: (n) => n },
    penwick: { env: { ...base, PENWICK_DATA_DIR: path.join(home, 'data'), PENWICK_UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/update.json' },
      argv: (file) => [PENWICK, file], title: (n) => n + ' - Penwick' },
  };
}

const results = { geany: {}, penwick: {} };
const note = (ed, key, v) => { (results[ed][key] ??= []).push(...[].concat(v)); };

try {
  for (let run = 0; run < RUNS; run++) {
    const eds = editors(run);
    for (const name of run % 2 ? ['penwick', 'geany'] : ['geany', 'penwick']) {
      const ed = eds[name];
      for (const file of ['wamerican', 'big20.cpp']) {
        const [cmd, ...args] = ed.argv(path.join(files, 'start.txt'));
        const s0 = performance.now();
        const main = spawn(cmd, args, { env: ed.env, stdio: 'ignore', cwd: files });
        try {
          probe('wait-title', ed.title('start.txt'), '60000');
          note(name, 'start', performance.now() - s0);
          await sleep(1500);
          const t0 = performance.now();
          const [c2, ...a2] = ed.argv(path.join(files, file));
          const second = spawn(c2, a2, { env: ed.env, stdio: 'ignore', cwd: files });
          const [, win] = probe('wait-title', ed.title(file), '120000').split(' ');
          const titled = performance.now() - t0;
          const drawn = titled + Number(probe('settle', win, '400', '60000'));
          second.kill();
          note(name, `open ${file}`, drawn);
          probe('keys', win, 'ctrl+End');
          await sleep(800);
          note(name, `keys ${file}`, probe('type', win, String(KEYS)).split('\n').map(Number));
          await sleep(2000);
          const c0 = cpuOfTree(main.pid), w0 = performance.now();
          await sleep(10000);
          note(name, `idle ${file}`, ((cpuOfTree(main.pid) - c0) / ((performance.now() - w0) / 1000)) * 100);
        } finally {
          killTree(main.pid);
          await sleep(800);
        }
      }
    }
  }
  const row = (label, key, unit, digits = 0) => {
    const [p, g] = [results.penwick[key] ?? [], results.geany[key] ?? []];
    const [pm, gm, pl, gl] = [median(p), median(g), least(p), least(g)];
    console.log(`${label.padEnd(42)} penwick ${pm.toFixed(digits).padStart(7)} ${unit} (min ${pl.toFixed(digits)})   geany ${gm.toFixed(digits).padStart(7)} ${unit} (min ${gl.toFixed(digits)})   ratio median ${(pm / gm).toFixed(2)} min ${(pl / gl).toFixed(2)}`);
  };
  row('start to the window title', 'start', 'ms');
  for (const f of ['wamerican', 'big20.cpp']) {
    row(`open ${f} (hand-over to drawn)`, `open ${f}`, 'ms');
    row(`keystroke at the end of ${f} (median)`, `keys ${f}`, 'ms', 1);
    row(`idle CPU with ${f} open`, `idle ${f}`, '% core', 2);
  }
} finally {
  xvfb.kill();
  fs.rmSync(root, { recursive: true, force: true });
}
