// Penwick's desktop window beside geany, both under one Xvfb server and
// measured the same way, each run starting fresh and the editors taking
// turns:
// - start: launch with a 3-line file until the window's title names it;
// - idle CPU (CPU-s a second of the program and every process it started,
//   over 10 s, from 2 s and from 12 s after the last action) with the 3-line
//   file, and after typing in the 1 MB word list and in the header; and with
//   the 3-line file on a desktop whose carets do not blink (GTK's
//   gtk-cursor-blink off, for both editors);
// - opening (a second launch handing the file to the running editor, until
//   the title names it, and until the window has then stopped changing): the word list,
//   a 4.7 MB / 108k-line C++ header, a 50 MB log and a 100 MB text file
//   (Penwick asks about files over 64 MiB: "Open in the editor" is chosen);
// - keystroke latency at the end of the word list and of the header (key
//   press to the first visible change of the window), and the CPU time of
//   the editor's processes a key;
// - keystroke latency at the end and at the start of a minified file's one 1 MB line (part
//   "minified", a JSON array written here);
// - jump to line 54,000 of the header until the window stops changing (the
//   colours of the new viewport drawn);
// - memory (proportional set size of every process) 5 s and 20 s after each
//   big open;
// - the huge-file viewer on the 100 MB file against geany's editor on it;
// - the classic engine on the word list: the switch to it (the command
//   palette's Enter until the window stops changing) and a keystroke at the
//   end of the text, against geany's keystroke there (and the new engine's
//   keystroke in the same session before the switch);
// - opening from the command line (part "cli"): a fresh start with the header, the 50 MB log or
//   the 100 MB file as its argument (Penwick's question answered "Open in the editor"), until the
//   title names it, until the whole file is read (Penwick's status line no longer says
//   "reading, N%") and the window has then stood still; the memory of the process tree 5 s
//   later; and how late the page's 10 ms timer ran while the file was read (a key pressed then
//   waits as long); and (part "save") the 50 MB log edited with one letter at its start and
//   saved with Ctrl+S, until the title no longer marks it changed (the file checked to hold the edit);
// - starts alone (DESKTOP_BENCH_STARTS of them, interleaved): to the first
//   paint (the window showing more than one flat colour) and to the title, the
//   CPU-s of the process tree until the title, and Penwick's own page timeline
//   (script fetched, parsed and run; first paint; the command line's file
//   opened, with its .editorconfig applied); with DESKTOP_BENCH_BEFORE
//   naming an earlier penwick binary, that one takes its turns as well.
// - the floor (tools/bench/webfloor, when built): a bare web view in a window set up as the
//   shell sets up Penwick's, showing the file in one focused text area, takes its turns as a
//   third side in the starts and the keystrokes (typed into the 3-line file; parts "keys" and
//   "small" also time a key in the 3-line file for the editors). Each such row then shows the
//   floor against geany and Penwick against the floor: what no page code in that window can beat.
//   A second floor takes its turn in the keystrokes beside it: the same window showing the bare
//   editor component (bench/component_floor.js: line numbers, history, default keys) over the
//   file, which tells the component's share of a key from the rest of Penwick's page.
// Prints min and median of each side and the ratios Penwick / geany.
// DESKTOP_BENCH_BEFORE names an earlier build's penwick program (with its libpenwick_editor.so beside it): it takes
// turns with the two, and each row also shows this build against it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const binaryDir = process.env.TRAMSEL_BINARY_DIR ?? path.resolve(here, '../../../build');
const XPROBE = path.join(binaryDir, 'tools/bench/xprobe');
const PENWICK = path.join(binaryDir, 'penwick/src/penwick');
const WEBFLOOR = path.join(binaryDir, 'tools/bench/webfloor');
const FLOOR = fs.existsSync(WEBFLOOR);
const BEFORE = process.env.DESKTOP_BENCH_BEFORE ?? '';
const WORDS = '/usr/share/dict/american-english';
const HEADER = '/usr/include/vulkan/vulkan_structs.hpp';
const RUNS = Number(process.env.DESKTOP_BENCH_RUNS ?? 3);
const STARTS = Number(process.env.DESKTOP_BENCH_STARTS ?? 8);
// A comma-separated subset of: start, small, keys, minified, steady, log50, text100, viewer, classic, cli, save
// ("keys" is the keystrokes of "small" alone, without its idle and jump measures, and keys typed
// 1.55 s apart at the end of the word list: each lands as the backup of the pause before it begins;
// and keys at the start of the header, the whole editor between the line typed and the status line).
const PARTS = new Set((process.env.DESKTOP_BENCH_PARTS ?? 'start,small,steady,log50,text100,viewer,classic').split(','));
// The files of part "cli", a comma-separated subset.
const CLI_FILES = new Set((process.env.DESKTOP_BENCH_CLI ?? 'vulkan_structs.hpp,log50.log,text100.txt').split(','));
const KEYS = 30;
// Memory is read twice after an open has been drawn: soon, and once the
// editors have let go of what the open took on the way.
const MEMORY_SOON = 5000, MEMORY_SETTLED = 20000;
// The pieces of a large file arrive well within this of each other, each changing the status line.
const LARGE_QUIET = 5000;

const least = (xs) => { const s = xs.filter((x) => x >= 0); return s.length ? Math.min(...s) : NaN; };
const median = (xs) => { const s = xs.filter((x) => x >= 0).sort((a, b) => a - b); return s.length ? s[s.length >> 1] : NaN; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
for (const [what, p] of [['xprobe', XPROBE], ['penwick', PENWICK], ...(BEFORE ? [['the earlier penwick', BEFORE]] : []), ['geany', '/usr/bin/geany'], ['the word list', WORDS], ['the C++ header', HEADER], ['Xvfb', '/usr/bin/Xvfb']]) {
  if (!fs.existsSync(p)) { console.log(`desktop benchmark skipped: ${what} is missing (${p})`); process.exit(0); }
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-bench-'));
const files = path.join(root, 'files');

/** The bare editor component's page for the floor window: the bundled script inline, the text put in by the window. */
async function componentPage() {
  const { build } = await import('esbuild');
  const out = await build({ entryPoints: [path.join(here, 'component_floor.js')], bundle: true, format: 'iife', target: 'es2022',
    minify: true, write: false, logLevel: 'warning' });
  const script = out.outputFiles[0].text.replace(/<\/script/gi, '<\\/script');
  const page = path.join(root, 'component.html');
  fs.writeFileSync(page, '<!doctype html><html><head><meta charset="utf-8"><title>@@TITLE@@</title><style>html,body{margin:0;height:100%;overflow:hidden}'
    + '.cm-editor{height:100%;font:13px monospace}</style></head><body><textarea id="src" hidden>@@TEXT@@</textarea><script>' + script + '</script></body></html>');
  return page;
}
const COMPONENT_PAGE = FLOOR ? await componentPage() : null;
fs.mkdirSync(files);
fs.copyFileSync(WORDS, path.join(files, 'wamerican'));
fs.copyFileSync(HEADER, path.join(files, 'vulkan_structs.hpp'));
fs.writeFileSync(path.join(files, 'start.txt'), 'start\nsecond line\nthird line\n');
/** A server log of `bytes` bytes, the same every time. */
function writeLog(file, bytes) {
  const fd = fs.openSync(file, 'w');
  const levels = ['INFO', 'WARN', 'DEBUG', 'ERROR'];
  let size = 0, i = 0, batch = [];
  while (size < bytes) {
    const t = `${String((i / 3600 | 0) % 24).padStart(2, '0')}:${String((i / 60 | 0) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}.${String(i % 1000).padStart(3, '0')}`;
    let l = `2026-12-17T${t} ${levels[i % 4]} [worker-${i % 16}] request ${i} took ${(i * 7919) % 1000} ms path=/api/v1/items/${(i * 31) % 99991}\n`;
    if (size + l.length > bytes) l = l.slice(0, bytes - size - 1) + '\n';
    batch.push(l); size += l.length; i++;
    if (batch.length === 10000) { fs.writeSync(fd, batch.join('')); batch = []; }
  }
  fs.writeSync(fd, batch.join(''));
  fs.closeSync(fd);
}
/** A minified JSON file of about `bytes` bytes on one line, the same every time. */
function writeMinified(file, bytes) {
  const items = [];
  for (let i = 0, size = 2; size < bytes; i++) {
    const item = JSON.stringify({ id: i, name: `item ${i}`, tags: ['a', 'b', 'c'].slice(0, 1 + (i % 3)), price: (i * 7919) % 1000 / 4, ok: i % 2 === 0 });
    items.push(item);
    size += item.length + 1;
  }
  fs.writeFileSync(file, '[' + items.join(',') + ']');
}
writeLog(path.join(files, 'log50.log'), 50e6);
writeMinified(path.join(files, 'minified.json'), 1e6);
writeLog(path.join(files, 'text100.txt'), 100e6);

// DESKTOP_BENCH_DISPLAY: the X display number to use (by default one of :70-:89 at random).
const display = ':' + (process.env.DESKTOP_BENCH_DISPLAY ?? 70 + Math.floor(Math.random() * 20));
const xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
// On a busy machine the server takes a while to listen.
for (const t = performance.now(); !fs.existsSync(`/tmp/.X11-unix/X${display.slice(1)}`) && performance.now() - t < 30000;) await sleep(100);
await sleep(500);

/** Runs xprobe without blocking this process (its clocks keep running). */
function probe(...args) {
  return new Promise((resolve, reject) => {
    const c = spawn(XPROBE, args, { env: { ...process.env, DISPLAY: display } });
    let out = '', err = '';
    c.stdout.on('data', (d) => { out += d; });
    c.stderr.on('data', (d) => { err += d; });
    c.on('close', (code) => (code === 0 ? resolve(out.trim()) : reject(new Error(`xprobe ${args.join(' ')} failed ${err}`))));
  });
}

function procs() {
  const stats = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const s = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      stats.push({ pid: +d, ppid: +f[1], ticks: +f[11] + +f[12] });
    } catch { /* gone */ }
  }
  return stats;
}
/** The processes of a tree: a process and its descendants. */
function processTree(pid) {
  const stats = procs();
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const s of stats) if (!tree.has(s.pid) && tree.has(s.ppid)) { tree.add(s.pid); grew = true; }
  }
  return stats.filter((s) => tree.has(s.pid));
}
const cpuOfTree = (pid) => processTree(pid).reduce((a, s) => a + s.ticks, 0) / 100;
/**
 * The CPU-ns of each live thread of a tree, to the nanosecond: the clock ticks above come in
 * 10 ms, too coarse for an idle program. `threadCpuSince` sums a window from two of these.
 */
function threadTimes(pid) {
  const times = new Map();
  for (const s of processTree(pid)) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${s.pid}/task`); } catch { continue; }
    for (const t of tasks) {
      try { times.set(t, Number(fs.readFileSync(`/proc/${s.pid}/task/${t}/schedstat`, 'utf8').split(' ')[0])); } catch { /* gone */ }
    }
  }
  return times;
}
/**
 * CPU-s between two readings: each thread's growth, a thread started meanwhile counted whole.
 * A thread that ended meanwhile (the engine lets idle helper threads go) takes its time in the
 * window with it, which is little in a window without work.
 */
function threadCpuSince(before, after) {
  let ns = 0;
  for (const [t, v] of after) ns += v - (before.get(t) ?? 0);
  return ns / 1e9;
}
/** Proportional set size of a process tree in MB (shared pages counted once across the tree). */
function pssOfTree(pid) {
  let kb = 0;
  for (const s of processTree(pid)) {
    try { kb += Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${s.pid}/smaps_rollup`, 'utf8'))[1]); } catch { /* gone */ }
  }
  return kb / 1024;
}
function killTree(pid) {
  for (const s of processTree(pid).reverse()) { try { process.kill(s.pid, 'SIGKILL'); } catch { /* already gone */ } }
}

/** `gtkSettings`: lines for the desktop settings both editors' toolkit reads. */
function editors(run, gtkSettings = '') {
  const home = path.join(root, `home-${run}`);
  for (const d of ['config', 'share', 'data', 'geany']) fs.mkdirSync(path.join(home, d), { recursive: true });
  if (gtkSettings) {
    fs.mkdirSync(path.join(home, 'config/gtk-3.0'));
    fs.writeFileSync(path.join(home, 'config/gtk-3.0/settings.ini'), `[Settings]\n${gtkSettings}\n`);
  }
  fs.mkdirSync(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  const base = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'share'),
    XDG_RUNTIME_DIR: path.join(home, 'run'), NO_AT_BRIDGE: '1' };
  return {
    geany: { env: base, argv: (file) => ['/usr/bin/geany', '-c', path.join(home, 'geany'), '--no-msgwin', file], title: (n) => n, gotoLine: 'ctrl+l' },
    penwick: { env: { ...base, PENWICK_DATA_DIR: path.join(home, 'data'), PENWICK_UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/update.json' },
      argv: (file) => [PENWICK, file], title: (n) => n + ' - Penwick', gotoLine: 'ctrl+g' },
    before: { env: { ...base, PENWICK_DATA_DIR: path.join(home, 'data'), PENWICK_UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/update.json' },
      argv: (file) => [BEFORE, file], title: (n) => n + ' - Penwick', gotoLine: 'ctrl+g' },
    floor: { env: base, argv: (file) => [WEBFLOOR, file], title: (n) => n + ' - Floor' },
    component: { env: base, argv: (file) => [WEBFLOOR, file, '--page', COMPONENT_PAGE], title: (n) => n + ' - Floor' },
  };
}

const results = { geany: {}, penwick: {}, before: {}, floor: {}, component: {} };
const note = (ed, key, v) => { (results[ed][key] ??= []).push(...[].concat(v)); };

/**
 * Starts an editor on the 3-line file; answers the process and its window once the title shows.
 * `started` hears the process at once, so one whose title never shows is ended all the same.
 */
async function launch(name, ed, started) {
  const [cmd, ...args] = ed.argv(path.join(files, 'start.txt'));
  const s0 = performance.now();
  const main = spawn(cmd, args, { env: ed.env, stdio: 'ignore', cwd: files });
  started(main);
  const [, win] = (await probe('wait-title', ed.title('start.txt'), '90000')).split(' ');
  note(name, 'start', performance.now() - s0);
  await probe('settle', win, '400', '30000');
  return { main, win };
}

// Run in the page once it has loaded: the page's own marks once it has
// booted and painted, sent as the name of a call, which the shell's trace
// prints at once (its console lines wait in the web process's buffer).
const TIMELINE_PROBE = `(function wait() {
  const fcp = performance.getEntriesByName('first-contentful-paint')[0];
  if (document.body.dataset.booted !== 'true' || !fcp) { setTimeout(wait, 50); return; }
  const nav = performance.getEntriesByType('navigation')[0];
  const marks = {};
  for (const m of performance.getEntriesByType('mark')) marks[m.name] = m.startTime;
  const cmd = 'penwick-timeline ' + JSON.stringify({ page: nav.responseEnd, fcp: fcp.startTime, marks });
  window.webkit.messageHandlers.tramsel.postMessage({ cmd, body: '', headers: {} }).catch(() => {});
})();`;

/**
 * One start alone on the 3-line file: to the first paint and to the title, the CPU-s until the
 * title, and for Penwick its page timeline (times from the page's own request).
 */
async function startOnly(name) {
  const ed = editors(`${name}-${sessions++}`)[name];
  const [cmd, ...args] = ed.argv(path.join(files, 'start.txt'));
  const penwick = name === 'penwick' || name === 'before';
  const env = penwick ? { ...ed.env, TRAMSEL_SHELL_TRACE: '1', TRAMSEL_SHELL_PROBE: TIMELINE_PROBE } : ed.env;
  const s0 = performance.now();
  const main = spawn(cmd, args, { env, stdio: ['ignore', 'ignore', 'pipe'], cwd: files });
  let out = '';
  main.stderr.on('data', (d) => { out += d; });
  try {
    // The floor's few lines of text on white are too plain for a first paint to be told apart.
    const drawn = name === 'floor' ? null : probe('wait-drawn', name === 'geany' ? 'start.txt' : 'Penwick', '90000').then(() => performance.now() - s0);
    await probe('wait-title', ed.title('start.txt'), '90000');
    const titled = performance.now() - s0;
    note(name, 'start cpu', cpuOfTree(main.pid));
    note(name, 'start alone', titled);
    if (drawn) note(name, 'first paint', await drawn);
    if (penwick) {
      for (const t = performance.now(); !out.includes('penwick-timeline') && performance.now() - t < 30000;) await sleep(50);
      const line = /penwick-timeline (\{.*\}) @/.exec(out);
      if (line) {
        const { page, fcp, marks } = JSON.parse(line[1]);
        note(name, 'page fcp', fcp - page);
        if (marks['penwick:script'] !== undefined) note(name, 'page script', marks['penwick:script'] - page);
        if (marks['penwick:evaluate'] !== undefined) note(name, 'page parse', marks['penwick:evaluate'] - page);
        if (marks['penwick:command-line'] !== undefined) note(name, 'page files', marks['penwick:command-line'] - page);
      }
    }
  } catch (e) {
    console.log(`${name}: ${e.message.split('\n')[0]}`);
  } finally {
    killTree(main.pid);
    await windowGone(ed.title('start.txt'));
    await sleep(800);
  }
}

// Run in the page with a file on the command line: once its document is shown and no longer being
// read, says when (the shell's trace stamps the call) and how late a 10 ms timer ran meanwhile.
const openProbe = (name) => `(function () {
  const lags = [];
  let last = performance.now(), seen = false;
  const tick = setInterval(() => {
    const now = performance.now();
    if (seen) lags.push(Math.max(0, now - last - 10));
    last = now;
    if (!document.title.includes(${JSON.stringify(name)})) return;
    seen = true;
    if (/reading, /.test(document.querySelector('.st-large')?.textContent ?? '')) return;
    clearInterval(tick);
    lags.sort((a, b) => a - b);
    const q = (f) => lags.length ? lags[Math.min(lags.length - 1, Math.floor(f * lags.length))] : 0;
    const cmd = 'penwick-read ' + JSON.stringify({ max: q(1), p95: q(0.95), over50: lags.filter((l) => l > 50).length });
    window.webkit.messageHandlers.tramsel.postMessage({ cmd, body: '', headers: {} }).catch(() => {});
  }, 10);
})();`;

/**
 * A fresh start with a file on the command line: to the title, to the whole file read and drawn,
 * memory 5 s later; `answer`: keys for Penwick's large-file question.
 */
async function cliOpen(name, file, answer, save = false) {
  const ed = editors(`${name}-cli-${sessions++}`)[name];
  const [cmd, ...args] = ed.argv(path.join(files, file));
  const env = name === 'geany' ? ed.env : { ...ed.env, TRAMSEL_SHELL_TRACE: '1', TRAMSEL_SHELL_PROBE: openProbe(file) };
  const s0 = performance.now();
  const main = spawn(cmd, args, { env, stdio: ['ignore', 'ignore', 'pipe'], cwd: files });
  let out = '';
  main.stderr.on('data', (d) => { out += d; });
  try {
    let answeredAt = null;
    if (answer && name !== 'geany') {
      const [, w] = (await probe('wait-title', 'Penwick', '90000')).split(' ');
      // The question is the last thing a start with this file draws: answer once the window stands.
      for (const t = performance.now(); performance.now() - t < 60000 && !/call \d+ (fs_stat|cli_read_ahead)/.test(out);) await sleep(20);
      await probe('settle', w, '1000', '60000');
      await probe('keys', w, ...answer);
      answeredAt = performance.now() - s0;
    }
    const [, win] = (await probe('wait-title', ed.title(file), '300000')).split(' ');
    const titled = performance.now() - s0;
    let read = titled;
    if (name !== 'geany') {
      for (const t = performance.now(); !out.includes('penwick-read') && performance.now() - t < 300000;) await sleep(20);
      read = performance.now() - s0;
      const m = /penwick-read (\{.*?\}) @/.exec(out);
      if (m) {
        const lag = JSON.parse(m[1]);
        note(name, `cli lag max ${file}`, lag.max);
        note(name, `cli lag p95 ${file}`, lag.p95);
      }
    }
    const drawn = read + Number(await probe('settle', win, '400', '300000'));
    note(name, `cli titled ${file}`, titled);
    note(name, `cli open ${file}`, drawn);
    if (answeredAt !== null) note(name, `cli answered ${file}`, drawn - answeredAt);
    await sleep(MEMORY_SOON);
    note(name, `cli mem ${file}`, pssOfTree(main.pid));
    if (save) {
      // One letter typed at the start, then Ctrl+S until the title loses its mark of unsaved changes.
      const dirty = name === 'geany' ? '*' + file : '* ' + file;
      const before = fs.readFileSync(path.join(files, file));
      await probe('keys', win, 'ctrl+Home', 'x');
      await probe('wait-title', dirty, '60000');
      await sleep(800);
      const t0 = performance.now();
      await probe('keys', win, 'ctrl+s');
      // Each look must have time to find the title on a busy machine.
      for (let held = true; held;) held = await probe('wait-title', dirty, '300').then(() => true, () => false);
      note(name, `cli save ${file}`, performance.now() - t0);
      if (!fs.readFileSync(path.join(files, file)).equals(Buffer.concat([Buffer.from('x'), before]))) console.log(`${name}: the saved ${file} is not the edited text`);
    }
  } catch (e) {
    console.log(`${name}: ${e.message.split('\n')[0]}`);
  } finally {
    killTree(main.pid);
    await windowGone(ed.title(file));
    await sleep(800);
  }
}

/** Waits until no window's title holds `text`: a busy X server may show a killed editor's window a while. */
async function windowGone(text) {
  for (const t = performance.now(); performance.now() - t < 30000;) {
    try { await probe('wait-title', text, '1'); } catch { return; }
    await sleep(100);
  }
}

/**
 * Hands a file to the running editor; `answer` are keys for a question that may come first.
 * `quiet`: how long the window must stand still to count as drawn; a large file's document
 * shows before all of it has arrived, and its status line changes until then.
 */
async function handOver(name, ed, file, answer, quiet = 400) {
  const t0 = performance.now();
  const [c2, ...a2] = ed.argv(path.join(files, file));
  const second = spawn(c2, a2, { env: ed.env, stdio: 'ignore', cwd: files });
  // The second launch ends once the running instance has taken the file: heard from the start,
  // as it may end before the window is found below.
  const handed = new Promise((resolve) => second.on('exit', resolve));
  let answered = null;
  if (answer && name !== 'geany') {
    // The question's box changes the window: wait until it stands, then answer.
    const [, w] = (await probe('wait-title', 'Penwick', '30000')).split(' ');
    answered = (async () => {
      await handed;
      // Settling at once means nothing has changed yet.
      for (const t = performance.now(); performance.now() - t < 60000;) if (Number(await probe('settle', w, '300', '60000')) > 0) break;
      await probe('keys', w, ...answer);
      return performance.now();
    })();
  }
  const [, win] = (await probe('wait-title', ed.title(file), '300000')).split(' ');
  const answeredAt = await answered;
  const titled = performance.now() - t0;
  const drawn = titled + Number(await probe('settle', win, String(quiet), '300000'));
  second.kill();
  // The title names the file once its document is shown; a large file may still be arriving then.
  return { win, ms: drawn, titled, fromAnswer: answeredAt ? drawn - (answeredAt - t0) : null, titledFromAnswer: answeredAt ? titled - (answeredAt - t0) : null };
}

/** CPU-s a second over two 10 s windows: 2 s after the last action (carets still blinking), then at rest. */
async function idle(name, main, key) {
  await sleep(2000);
  for (const k of [key + ' soon', key]) {
    const c0 = threadTimes(main.pid), w0 = performance.now();
    await sleep(10000);
    note(name, k, threadCpuSince(c0, threadTimes(main.pid)) / ((performance.now() - w0) / 1000));
  }
}

/**
 * One fresh start of an editor, with settings of its own (neither editor reopens what an earlier
 * session had open); a step that fails or times out is reported and the next one goes on.
 */
let sessions = 0;
async function session(name, body, gtkSettings = '') {
  const ed = editors(`${name}-${sessions++}`, gtkSettings)[name];
  let main = null;
  try {
    const l = await launch(name, ed, (p) => { main = p; });
    await body(ed, main, l.win);
  } catch (e) {
    console.log(`${name}: ${e.message.split('\n')[0]}`);
  } finally {
    if (main) killTree(main.pid);
    await sleep(800);
  }
}

try {
  const sides = ['geany', 'penwick', ...(BEFORE ? ['before'] : [])];
  if (PARTS.has('start')) {
    const starters = [...sides, ...(FLOOR ? ['floor'] : [])];
    for (let run = 0; run < STARTS; run++) {
      for (let i = 0; i < starters.length; i++) await startOnly(starters[(run + i) % starters.length]);
    }
  }
  /**
   * 30 keys at the end of a document shown (`go`: ctrl+Home for its start): each key's latency,
   * and the CPU time of all processes a key.
   */
  const typeAtEnd = async (name, main, win, file, go = 'ctrl+End') => {
    const at = go === 'ctrl+End' ? file : `top ${file}`;
    await probe('keys', win, go);
    await sleep(800);
    const cpu0 = cpuOfTree(main.pid);
    note(name, `keys ${at}`, (await probe('type', win, String(KEYS))).split('\n').map(Number));
    note(name, `key cpu ${at}`, ((cpuOfTree(main.pid) - cpu0) / KEYS) * 1000);
  };
  if (PARTS.has('cli')) {
    for (let run = 0; run < RUNS; run++) {
      for (const [file, answer] of [['vulkan_structs.hpp'], ['log50.log'], ['text100.txt', ['Tab', 'Return']]].filter(([f]) => CLI_FILES.has(f))) {
        for (let i = 0; i < sides.length; i++) await cliOpen(sides[(run + i) % sides.length], file, answer);
      }
    }
  }
  if (PARTS.has('save')) {
    for (let run = 0; run < RUNS; run++) {
      for (let i = 0; i < sides.length; i++) {
        fs.copyFileSync(path.join(files, 'log50.log'), path.join(files, 'edit50.log'));
        await cliOpen(sides[(run + i) % sides.length], 'edit50.log', null, true);
      }
    }
  }
  for (let run = 0; run < RUNS; run++) {
    const order = BEFORE ? [['geany', 'penwick', 'before'], ['before', 'geany', 'penwick'], ['penwick', 'before', 'geany']][run % 3]
      : run % 2 ? ['penwick', 'geany'] : ['geany', 'penwick'];
    // The floor takes its turn among them wherever keys are typed.
    if (FLOOR && (PARTS.has('small') || PARTS.has('keys'))) {
      order.splice(run % (order.length + 1), 0, 'floor');
      order.splice((run + 2) % (order.length + 1), 0, 'component');
    }
    for (const name of order) {
      if (name === 'floor' || name === 'component') {
        await session(name, async (ed, main, win) => { await typeAtEnd(name, main, win, 'start.txt'); });
        continue;
      }
      if (PARTS.has('small')) {
        await session(name, async (ed, main, startWin) => {
          await idle(name, main, 'idle 3 lines');
          note(name, 'mem 3 lines', pssOfTree(main.pid));
          await typeAtEnd(name, main, startWin, 'start.txt');
          for (const file of ['wamerican', 'vulkan_structs.hpp']) {
            const { win, ms, titled } = await handOver(name, ed, file);
            note(name, `open ${file}`, ms);
            note(name, `titled ${file}`, titled);
            await typeAtEnd(name, main, win, file);
            await idle(name, main, `idle ${file}`);
          }
          const win = (await probe('wait-title', ed.title('vulkan_structs.hpp'), '5000')).split(' ')[1];
          await probe('keys', win, ed.gotoLine);
          await sleep(600);
          await probe('keys', win, '5', '4', '0', '0', '0');
          await sleep(400);
          const t0 = performance.now();
          await probe('keys', win, 'Return');
          const t1 = performance.now();
          note(name, 'jump 54000', t1 - t0 + Number(await probe('settle', win, '400', '60000')));
        });
      }
      if (PARTS.has('keys')) {
        await session(name, async (ed, main, startWin) => {
          await typeAtEnd(name, main, startWin, 'start.txt');
          for (const file of ['wamerican', 'vulkan_structs.hpp']) {
            const { win } = await handOver(name, ed, file);
            await typeAtEnd(name, main, win, file);
            if (file === 'wamerican') note(name, 'keys after a pause wamerican', (await probe('type', win, '8', '1550')).split('\n').map(Number));
            // The editor's whole height lies between its first line and the status line.
            if (file === 'vulkan_structs.hpp') await typeAtEnd(name, main, win, file, 'ctrl+Home');
          }
        });
      }
      if (PARTS.has('minified')) {
        await session(name, async (ed, main) => {
          const { win } = await handOver(name, ed, 'minified.json');
          await typeAtEnd(name, main, win, 'minified.json');
          await typeAtEnd(name, main, win, 'minified.json', 'ctrl+Home');
        });
      }
      if (PARTS.has('steady')) {
        await session(name, async (ed, main) => { await idle(name, main, 'idle steady caret'); }, 'gtk-cursor-blink=false');
      }
      for (const [part, file, answer] of [['log50', 'log50.log'], ['text100', 'text100.txt', ['Tab', 'Return']]]) {
        if (!PARTS.has(part)) continue;
        await session(name, async (ed, main) => {
          const { ms, titled, fromAnswer, titledFromAnswer } = await handOver(name, ed, file, answer, LARGE_QUIET);
          note(name, `open ${file}`, ms);
          note(name, `titled ${file}`, titled);
          if (fromAnswer !== null) { note(name, `answered ${file}`, fromAnswer); note(name, `titled answered ${file}`, titledFromAnswer); }
          await sleep(MEMORY_SOON);
          note(name, `mem ${file}`, pssOfTree(main.pid));
          await sleep(MEMORY_SETTLED - MEMORY_SOON);
          note(name, `settled mem ${file}`, pssOfTree(main.pid));
        });
      }
      if (PARTS.has('classic')) {
        await session(name, async (ed) => {
          const { win, ms } = await handOver(name, ed, 'wamerican');
          note(name, 'classic open wamerican', ms);
          if (name !== 'geany') {
            // The new engine's keystroke in the same session, for reference.
            await probe('keys', win, 'ctrl+End');
            await sleep(800);
            note(name, 'keys new engine wamerican', (await probe('type', win, String(KEYS))).split('\n').map(Number));
            await probe('keys', win, 'ctrl+shift+p');
            await sleep(600);
            await probe('keys', win, ...'classic editor'.split('').map((c) => (c === ' ' ? 'space' : c)));
            await sleep(600);
            const t0 = performance.now();
            await probe('keys', win, 'Return');
            const t1 = performance.now();
            note(name, 'switch classic wamerican', t1 - t0 + Number(await probe('settle', win, '400', '60000')));
          }
          await probe('keys', win, 'ctrl+End');
          await sleep(800);
          note(name, 'keys classic wamerican', (await probe('type', win, String(KEYS))).split('\n').map(Number));
        });
      }
      if (PARTS.has('viewer') && name !== 'geany') {
        await session(name, async (ed, main) => {
          const { ms, fromAnswer } = await handOver(name, ed, 'text100.txt', ['Return'], LARGE_QUIET);
          note(name, 'viewer text100.txt', ms);
          note(name, 'viewer answered text100.txt', fromAnswer);
          await sleep(MEMORY_SOON);
          note(name, 'viewer mem text100.txt', pssOfTree(main.pid));
          await sleep(MEMORY_SETTLED - MEMORY_SOON);
          note(name, 'viewer settled mem text100.txt', pssOfTree(main.pid));
        });
      }
    }
  }
  // The floor's own figure beside each row it bounds: its keys are always in its text area.
  const FLOOR_OF = { 'start alone': 'start alone', 'start cpu': 'start cpu', 'keys start.txt': 'keys start.txt',
    'keys wamerican': 'keys start.txt', 'keys vulkan_structs.hpp': 'keys start.txt', 'keys after a pause wamerican': 'keys start.txt',
    'keys top vulkan_structs.hpp': 'keys start.txt', 'key cpu start.txt': 'key cpu start.txt', 'key cpu wamerican': 'key cpu start.txt',
    'key cpu vulkan_structs.hpp': 'key cpu start.txt', 'key cpu top vulkan_structs.hpp': 'key cpu start.txt' };
  const row = (label, key, unit, digits = 0, geanyKey = key, penwick = 'penwick') => {
    const [p, g] = [results[penwick][key] ?? [], results.geany[geanyKey] ?? []];
    if (!p.length || !g.length) return; // a part not run this time
    const [pm, gm, pl, gl] = [median(p), median(g), least(p), least(g)];
    const f = (v) => v.toFixed(digits).padStart(8);
    console.log(`${label.padEnd(44)} penwick ${f(pm)} ${unit} (min ${pl.toFixed(digits)})  geany ${f(gm)} ${unit} (min ${gl.toFixed(digits)})  ratio median ${(pm / gm).toFixed(2)} min ${(pl / gl).toFixed(2)}`);
    const fl = results.floor[FLOOR_OF[key]] ?? [];
    if (fl.length) {
      const [fm, fmin] = [median(fl), least(fl)];
      console.log(`${'  the floor (bare web view, text area)'.padEnd(44)} floor   ${f(fm)} ${unit} (min ${fmin.toFixed(digits)})  floor / geany median ${(fm / gm).toFixed(2)} min ${(fmin / gl).toFixed(2)}  penwick / floor median ${(pm / fm).toFixed(2)} min ${(pl / fmin).toFixed(2)}`);
    }
    const co = results.component[FLOOR_OF[key]] ?? [];
    if (co.length) {
      const [cm, cmin] = [median(co), least(co)];
      console.log(`${'  the editor component alone (same window)'.padEnd(44)} comp.   ${f(cm)} ${unit} (min ${cmin.toFixed(digits)})  comp. / floor median ${(cm / median(fl)).toFixed(2)}  penwick / comp. median ${(pm / cm).toFixed(2)} min ${(pl / cmin).toFixed(2)}`);
    }
    const b = results.before[key] ?? [];
    if (b.length) {
      const [bm, bl] = [median(b), least(b)];
      console.log(`${'  the earlier build'.padEnd(44)} before  ${f(bm)} ${unit} (min ${bl.toFixed(digits)})  to geany median ${(bm / gm).toFixed(2)} min ${(bl / gl).toFixed(2)}  this build / before: median ${(pm / bm).toFixed(2)} min ${(pl / bl).toFixed(2)}`);
    }
  };
  /** Penwick against the earlier binary, for the figures geany has no side of. */
  const beside = (label, key, unit, digits = 0) => {
    const [p, b] = [results.penwick[key] ?? [], results.before[key] ?? []];
    if (!p.length) return;
    const f = (v) => v.toFixed(digits).padStart(8);
    console.log(`${label.padEnd(44)} penwick ${f(median(p))} ${unit} (min ${least(p).toFixed(digits)})` +
      (b.length ? `  before ${f(median(b))} ${unit} (min ${least(b).toFixed(digits)})  ratio median ${(median(p) / median(b)).toFixed(2)} min ${(least(p) / least(b)).toFixed(2)}` : ''));
  };
  console.log(`load average at the end: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  if (PARTS.has('start')) {
    console.log(`starts alone, ${STARTS} each, interleaved`);
    row('start to the first paint', 'first paint', 'ms');
    row('start to the window title', 'start alone', 'ms');
    row('CPU until the title (all processes)', 'start cpu', 'CPU-s', 2);
    beside('page: script fetched, parsed and run', 'page script', 'ms');
    beside('page: script fetched and parsed', 'page parse', 'ms');
    beside('page: its first paint', 'page fcp', 'ms');
    beside('page: the command line\'s file opened', 'page files', 'ms');
  }
  if (PARTS.has('cli')) {
    console.log(`files on the command line, ${RUNS} starts each, interleaved`);
    for (const [file, label] of [['vulkan_structs.hpp', 'the 4.7 MB header'], ['log50.log', 'a 50 MB log'], ['text100.txt', 'a 100 MB file']]) {
      row(`start with ${label} to the title`, `cli titled ${file}`, 'ms');
      row('  to the whole file read and drawn', `cli open ${file}`, 'ms');
      if (file === 'text100.txt') row('  the same from the answer to the question', `cli answered ${file}`, 'ms', 0, `cli open ${file}`);
      row('  memory 5 s after', `cli mem ${file}`, 'MB');
      beside('  page timer late while read, worst', `cli lag max ${file}`, 'ms');
      beside('  page timer late while read, 95th percentile', `cli lag p95 ${file}`, 'ms');
    }
  }
  if (PARTS.has('save')) {
    console.log(`the 50 MB log edited and saved, ${RUNS} starts each, interleaved`);
    row('Ctrl+S to the title without its mark', 'cli save edit50.log', 'ms');
  }
  console.log(`desktop window beside geany${BEFORE ? ' and an earlier build' : ''}, ${RUNS} runs each, interleaved`);
  row('start to the window title', 'start', 'ms');
  row('idle CPU with the 3-line file, 2-12 s after start', 'idle 3 lines soon', 'CPU-s/s', 4);
  row('  12-22 s after', 'idle 3 lines', 'CPU-s/s', 4);
  row('idle CPU with the 1 MB word list, 2-12 s after typing', 'idle wamerican soon', 'CPU-s/s', 4);
  row('  12-22 s after', 'idle wamerican', 'CPU-s/s', 4);
  row('idle CPU with the header, 2-12 s after typing', 'idle vulkan_structs.hpp soon', 'CPU-s/s', 4);
  row('  12-22 s after', 'idle vulkan_structs.hpp', 'CPU-s/s', 4);
  row('idle CPU, 3-line file, carets not blinking, 2-12 s', 'idle steady caret soon', 'CPU-s/s', 4);
  row('  12-22 s after', 'idle steady caret', 'CPU-s/s', 4);
  row('memory with the 3-line file', 'mem 3 lines', 'MB');
  row('keystroke at the end of the 3-line file', 'keys start.txt', 'ms', 1);
  row('  CPU of all processes a key', 'key cpu start.txt', 'ms', 1);
  row('open the 1 MB word list (hand-over to drawn)', 'open wamerican', 'ms');
  row('keystroke at the end of the word list', 'keys wamerican', 'ms', 1);
  row('  CPU of all processes a key', 'key cpu wamerican', 'ms', 1);
  row('  keys 1.55 s apart (as a pause\'s backup starts)', 'keys after a pause wamerican', 'ms', 1);
  row('open the 4.7 MB header', 'open vulkan_structs.hpp', 'ms');
  row('  to the title (its document shown)', 'titled vulkan_structs.hpp', 'ms');
  row('keystroke at the end of the 108k-line header', 'keys vulkan_structs.hpp', 'ms', 1);
  row('  CPU of all processes a key', 'key cpu vulkan_structs.hpp', 'ms', 1);
  row('keystroke at the start of the header', 'keys top vulkan_structs.hpp', 'ms', 1);
  row('  CPU of all processes a key', 'key cpu top vulkan_structs.hpp', 'ms', 1);
  row('keystroke at the end of a minified 1 MB line', 'keys minified.json', 'ms', 1);
  row('  CPU of all processes a key', 'key cpu minified.json', 'ms', 1);
  row('keystroke at the start of that line', 'keys top minified.json', 'ms', 1);
  row('  CPU of all processes a key', 'key cpu top minified.json', 'ms', 1);
  row('jump to line 54,000 until drawn', 'jump 54000', 'ms');
  row('open a 50 MB log', 'open log50.log', 'ms');
  row('  to the title (its document shown)', 'titled log50.log', 'ms');
  row('memory with the 50 MB log, 5 s after', 'mem log50.log', 'MB');
  row('  and 20 s after', 'settled mem log50.log', 'MB');
  row('open a 100 MB text file in the editor', 'open text100.txt', 'ms');
  row('  the same from the answer to the question', 'answered text100.txt', 'ms', 0, 'open text100.txt');
  row('  from the answer to the title (its document shown)', 'titled answered text100.txt', 'ms', 0, 'titled text100.txt');
  row('memory with the 100 MB file in the editor, 5 s after', 'mem text100.txt', 'MB');
  row('  and 20 s after', 'settled mem text100.txt', 'MB');
  row('open it in the huge-file viewer (geany: editor)', 'viewer text100.txt', 'ms', 0, 'open text100.txt');
  row('  the same from the answer to the question', 'viewer answered text100.txt', 'ms', 0, 'open text100.txt');
  row('memory with it in the viewer, 5 s after (geany: editor)', 'viewer mem text100.txt', 'MB', 0, 'mem text100.txt');
  row('  and 20 s after', 'viewer settled mem text100.txt', 'MB', 0, 'settled mem text100.txt');
  row('switch to the classic engine, word list (geany: open it)', 'switch classic wamerican', 'ms', 0, 'classic open wamerican');
  row('keystroke at the end of the word list, classic engine', 'keys classic wamerican', 'ms', 1);
  row('  the new engine in the same sessions', 'keys new engine wamerican', 'ms', 1, 'keys classic wamerican');
} finally {
  xvfb.kill();
  fs.rmSync(root, { recursive: true, force: true });
}
