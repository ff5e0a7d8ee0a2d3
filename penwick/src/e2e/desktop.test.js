// The real program under Xvfb: its page boots from the embedded assets and
// its commands reach the dispatcher, a second launch hands over its
// arguments and ends at once, and the window closes cleanly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { binaryDir, withDisplay, patience, eventually } from '../../../tools/testing/browser.mjs';
import { FONT_FAMILIES } from '../../../skins/table/fonts.js';

// The probes report through backup entries. The page's session keeping deletes
// the entries it takes for stale (its own run's, or of no run's time), so a
// report carries another run's key, written now, which it leaves alone.
const reportRun = Date.now().toString(36);
const reportKey = (name) => `${reportRun}.${name}-1`;

// Runs in the page once it has loaded: one call of each kind, then waits for
// the hand-over and closes the window through the page interface.
const probe = (dir) => `(async () => {
  const dir = ${JSON.stringify(dir.split('/').filter(Boolean))};
  const s = window.__TRAMSEL_SHELL__;
  // A link followed to a file of the page's own origin would put that file in place of the editor.
  location.href = 'later.txt';
  const info = await s.invoke('fs_info');
  const hdr = encodeURIComponent(JSON.stringify({ drive: 'C', path: [...dir, 'w.txt'], tag: 'e2e1', append: false, last: true, mtime: 0 }));
  await s.invoke('fs_write', new TextEncoder().encode('zz\\u00e9'), { headers: { 'x-lm': hdr } });
  const bytes = [...new Uint8Array(await s.invoke('fs_read', { drive: 'C', path: [...dir, 'w.txt'], limit: null }))];
  // Every byte value, large enough to cross beside the answer rather than in it.
  const all = Uint8Array.from({ length: 300000 }, (_, i) => (i * 7 + (i >> 8)) & 255);
  const bigHdr = encodeURIComponent(JSON.stringify({ drive: 'C', path: [...dir, 'all.bin'], tag: 'e2e2', append: false, last: true, mtime: 0 }));
  await s.invoke('fs_write', all, { headers: { 'x-lm': bigHdr } });
  const back = new Uint8Array(await s.invoke('fs_read', { drive: 'C', path: [...dir, 'all.bin'], limit: null }));
  const large = { length: back.length, same: back.length === all.length && back.every((b, i) => b === all[i]) };
  const missing = await s.invoke('FS_INFO').catch((e) => String(e));
  await s.listen('penwick-cli-args', async (e) => {
    await s.invoke('backup_put', { key: '${reportKey('cli')}', text: JSON.stringify(e.payload) });
    s.window.destroy();
  });
  await s.invoke('backup_put', { key: '${reportKey('boot')}', text: JSON.stringify({ drives: info.drives.map((d) => d.id), bytes, large, missing }) });
})();`;

// Every folder the program touches lies under root; the update check goes
// to a closed port; the shell traces what it loads.
function isolatedEnv(root, extra = {}) {
  const env = {
    ...process.env,
    HOME: path.join(root, 'home'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_DATA_HOME: path.join(root, 'share'),
    XDG_RUNTIME_DIR: path.join(root, 'run'),
    PENWICK_DATA_DIR: path.join(root, 'data'),
    PENWICK_UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/update.json',
    TRAMSEL_SHELL_TRACE: '1',
    ...extra,
  };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  return env;
}

test('penwick opens its page, answers commands, takes a second launch and quits', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const drive = path.join(root, 'c');
  fs.mkdirSync(drive);
  fs.writeFileSync(path.join(drive, 'later.txt'), 'x');
  const env = isolatedEnv(root, { TRAMSEL_SHELL_PROBE: probe(drive) });
  const program = path.join(binaryDir, 'penwick/src/penwick');
  // Its own process group, so that a failure stops the program too, not only the display's wrapper.
  const child = spawn(withDisplay, [program], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const lines = readline.createInterface({ input: child.stderr });
  const seen = [];
  const backup = (key) => path.join(env.PENWICK_DATA_DIR, 'backups', `zb-${reportKey(key)}.txt`);
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no boot: ${seen.join('\n')}`)), 40000);
      lines.on('line', (l) => {
        seen.push(l);
        if (fs.existsSync(backup('boot')) && seen.some((s) => s.startsWith('shell: refused navigation to penwick://localhost/later.txt'))) { clearTimeout(timer); resolve(); }
      });
    });
    const boot = JSON.parse(fs.readFileSync(backup('boot'), 'utf8'));
    assert.equal(boot.drives[0], 'C');
    assert.deepEqual({ ...boot, drives: undefined }, { drives: undefined, bytes: [122, 122, 195, 169], large: { length: 300000, same: true }, missing: 'Command FS_INFO not found' });
    assert.ok(seen.some((l) => /^shell: answer \d+ as a memory file/.test(l)), 'the large answer crossed as a memory file');
    assert.ok(seen.some((l) => l.startsWith('shell: loaded penwick://localhost/index.html')), seen.join('\n'));

    const second = spawnSync(program, ['later.txt:3'], { env: { ...env, TRAMSEL_SHELL_PROBE: '' }, cwd: drive, timeout: patience });
    assert.equal(second.status, 0, String(second.stderr));
    assert.equal(await exited, 0);
    assert.deepEqual(JSON.parse(fs.readFileSync(backup('cli'), 'utf8')).list, ['-n3', path.join(drive, 'later.txt')]);
    const state = JSON.parse(fs.readFileSync(path.join(env.XDG_CONFIG_HOME, 'app.tramsel.penwick', '.window-state.json'), 'utf8'));
    assert.equal(state.main.width, 1280);
    // Started from a folder off PATH, it can be started by name from now on.
    assert.equal(fs.readlinkSync(path.join(env.HOME, '.local', 'bin', 'penwick')), fs.realpathSync(program));
  } finally {
    if (child.exitCode === null) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
    }
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('the embedded editor page boots in the window and opens the file named on the command line, its editor keeping the view\'s caret steady', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.txt');
  fs.writeFileSync(file, 'hello\n');
  const env = isolatedEnv(root);
  const child = spawn(withDisplay, [path.join(binaryDir, 'penwick/src/penwick'), file], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const lines = readline.createInterface({ input: child.stderr });
  const calls = [];
  let steady = false, titled = false;
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the page asked: ${calls.join(', ')}${steady ? '' : ' (the caret not held steady)'}${titled ? '' : ' (no title naming the file)'}`)), 40000);
      lines.on('line', (l) => {
        const m = /^shell: call \d+ (\S+)/.exec(l);
        if (m) calls.push(m[1]);
        // The opened document's editor takes the focus; it draws its own caret.
        if (l.startsWith('shell: caret steady')) steady = true;
        // The start reads the file in its one call for the command line; the window's title then names it.
        if (l.startsWith('shell: title notes.txt - Penwick')) titled = true;
        if (calls.includes('cli_read_ahead') && titled && steady) { clearTimeout(timer); resolve(); }
      });
    });
    assert.ok(calls.includes('fs_info'), calls.join(', '));
  } finally {
    // The editor keeps its session on the way out: its folders are removed once it has gone.
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, patience).unref())]);
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  }
});

test('a second start while the first is still starting hands its file to the first window, which opens it once its page is there', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const drive = path.join(root, 'c');
  fs.mkdirSync(drive);
  fs.writeFileSync(path.join(drive, 'early.txt'), 'early\n');
  const env = isolatedEnv(root);
  const program = path.join(binaryDir, 'penwick/src/penwick');
  const child = spawn(withDisplay, [program], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const lines = readline.createInterface({ input: child.stderr });
  const seen = [];
  let started = null, titled = null;
  const toolkit = new Promise((resolve) => { started = resolve; });
  const title = new Promise((resolve) => { titled = resolve; });
  lines.on('line', (l) => {
    seen.push(l);
    if (l.startsWith('shell: toolkit ready')) started();
    if (l.startsWith('shell: title early.txt - Penwick')) titled();
  });
  try {
    // The first start holds the instance's place; its page is far from loaded.
    await toolkit;
    // No display: a second start that made a window of its own would fail.
    const second = spawnSync(program, ['early.txt'], { env: { ...env, DISPLAY: '' }, cwd: drive, timeout: patience });
    assert.equal(second.status, 0, String(second.stderr));
    assert.ok(!seen.some((l) => l.startsWith('shell: loaded')), 'handed over before the page loaded');
    await Promise.race([title, new Promise((resolve, reject) => setTimeout(() => reject(new Error(seen.join('\n'))), patience).unref())]);
  } finally {
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, patience).unref())]);
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  }
});

/**
 * Starts penwick in its own display on a file, with a probe: the body of an async function in the
 * page, which has `say(what, value)` (a 'penwick-WHAT {json}' line, kept in `said`), `a()` (the
 * active document) and `until(ok)` (waits until ok() holds). `xprobe` drives the window; `stop`
 * ends it all.
 */
function startOnFile(root, file, body, extraEnv = {}) {
  const probe = `(async () => {
    const say = (what, v) => window.webkit.messageHandlers.tramsel.postMessage({ cmd: 'penwick-' + what + ' ' + JSON.stringify(v), body: '', headers: {} }).catch(() => {});
    const a = () => window.penwick?.active;
    const until = async (ok) => { while (!ok()) await new Promise((r) => setTimeout(r, 50)); };
${body}
  })();`;
  const env = isolatedEnv(root, { TRAMSEL_SHELL_PROBE: probe, ...extraEnv });
  const shown = path.join(root, 'display');
  const child = spawn(withDisplay, ['bash', '-c', 'echo "$DISPLAY" > "$1" && exec "$2" "$3"', 'sh', shown, path.join(binaryDir, 'penwick/src/penwick'), file],
    { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const said = {}, traced = [];
  readline.createInterface({ input: child.stderr }).on('line', (l) => {
    traced.push(l);
    const m = /penwick-([a-z]+) (\{.*\})/.exec(l);
    if (m) said[m[1]] = JSON.parse(m[2]);
  });
  const xprobe = (...args) => {
    const r = spawnSync(path.join(binaryDir, 'tools/bench/xprobe'), args, { env: { ...env, DISPLAY: fs.readFileSync(shown, 'utf8').trim() }, encoding: 'utf8', timeout: patience });
    assert.equal(r.status, 0, r.stderr);
    return r.stdout.trim();
  };
  const stop = async () => {
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    await new Promise((r) => setTimeout(r, 1000));
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    fs.rmSync(root, { recursive: true, force: true });
  };
  return { said, traced, xprobe, stop, child };
}

test('keys typed into the window before its page is there reach the document, in order', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.txt');
  fs.writeFileSync(file, 'hello\n');
  const { traced, xprobe, stop } = startOnFile(root, file, '');
  try {
    // The window shows before its page has loaded: the first keys come while it is still blank.
    await eventually(() => fs.existsSync(path.join(root, 'display')), { what: 'the display to be named' });
    const [, win] = xprobe('wait-title', 'Penwick', String(patience)).split(' ');
    xprobe('keys', win, 'a', 'b', 'c', 'ctrl+s');
    await eventually(() => fs.readFileSync(file, 'utf8') === 'abchello\n', { timeout: 2 * patience, what: 'the typed letters to be saved' });
    await eventually(() => traced.some((l) => l.startsWith('shell: keys given')), { what: 'the shell to say it held the keys' });
  } finally {
    await stop();
  }
});

test('in the window the interface\'s font lists name only families the system has, the fonts the page carries and generic ones', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.txt');
  fs.writeFileSync(file, 'hello\n');
  const probe = `
    while (document.body.dataset.booted !== 'true') await new Promise((r) => setTimeout(r, 50));
    const st = document.documentElement.style;
    say('fonts', { families: await window.__TRAMSEL_SHELL__.webview.fontFamilies(), ui: st.getPropertyValue('--font-ui'), mono: st.getPropertyValue('--font-mono') });`;
  const { said, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.fonts, { timeout: 2 * patience, what: 'the page to say its fonts' });
    const { families, ui, mono } = said.fonts;
    assert.ok(families.length > 0 && families.every((f) => typeof f === 'string'), 'the window names the system\'s families');
    const usable = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'tramsel scripts', ...FONT_FAMILIES.map((f) => f.family), ...families].map((f) => f.toLowerCase()));
    for (const stack of [ui, mono]) {
      const names = stack.split(',').map((f) => f.trim().replace(/^(["'])(.*)\1$/, '$2'));
      assert.ok(names.length > 1, stack);
      assert.deepEqual(names.filter((n) => !usable.has(n.toLowerCase())), [], stack);
    }
    assert.match(ui, /^(["'])Inter\1, (["'])Tramsel Scripts\2/, 'the default skin\'s own fonts come first');
    assert.match(mono, /^(["'])JetBrains Mono\1/);
  } finally {
    await stop();
  }
});

test('started with a large file, Ctrl+End typed into the window reaches its last line once it is read', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  // Over 4 MiB, so that it is read in pieces after the first is shown.
  const file = path.join(root, 'big.hpp');
  const line = '  VULKAN_HPP_NAMESPACE::StructureType sType = StructureType::eApplicationInfo;\n';
  const lines = Math.ceil((4.5 * 1024 * 1024) / line.length);
  fs.writeFileSync(file, line.repeat(lines));
  // Says through the shell's trace when the file is read and the page has started, then where the caret goes.
  const probe = `
    while (document.body.dataset.booted !== 'true' || a()?.name !== 'big.hpp' || a().loading) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    say('ready', a().editor.status());
    while (a().editor.status().line === 1) await new Promise((r) => setTimeout(r, 50));
    say('caret', a().editor.status());`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be read' });
    assert.equal(said.ready.totalLines, lines + 1, 'the whole file is in the editor');
    const [, win] = xprobe('wait-title', 'big.hpp - Penwick', String(patience)).split(' ');
    xprobe('keys', win, 'ctrl+End');
    await eventually(() => said.caret, { what: 'the caret to move' });
    assert.deepEqual([said.caret.line, said.caret.col], [lines + 1, 1], 'Ctrl+End: the last line, not the last line drawn');
  } finally {
    await stop();
  }
});

test('in the window a find in files that sends megabytes of matching text counts it all, in order, and a stop keeps what came', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  // Every line holds the expression's text, so the whole of each file goes to the page: several slices of it.
  const tree = path.join(root, 'tree');
  const files = 300, perFile = 200 * 3;
  for (let d = 0; d < 10; d++) {
    fs.mkdirSync(path.join(tree, 'd' + d), { recursive: true });
    for (let f = 0; f < files / 10; f++) fs.writeFileSync(path.join(tree, 'd' + d, `f${f}.txt`), 'lorem ipsum needle lorem dolor lorem amet\n'.repeat(200));
  }
  const file = path.join(root, 'start.txt');
  fs.writeFileSync(file, 'start\n');
  const probe = `
    while (document.body.dataset.booted !== 'true' || a()?.name !== 'start.txt') await new Promise((r) => setTimeout(r, 50));
    const FS = a().vfs.constructor, app = window.penwick;
    const opts = { query: 'l.r[e]m', regex: true, filters: '*', subfolders: true, gitignore: false, exclude: '', caseSensitive: false, wholeWord: false };
    const where = ${JSON.stringify(tree.split('/').filter(Boolean))};
    // The panel's files (it draws only the rows in view).
    const shown = () => [...app.findPanel.blocks.keys()].reduce((n, f) => n + f.count, 0);
    await app.runFindInFiles(new FS('C'), where, opts, null);
    say('whole', { matches: app.lastFif.res.matches, files: app.lastFif.res.files.length, shown: shown(), title: document.querySelector('.fif-title').textContent });
    // Stopped as the first files come: Escape, as the user presses it.
    const add = app.findPanel.add;
    app.findPanel.add = function (found) {
      add.call(this, found);
      if (this.add === add) return;
      this.add = add;
      document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    };
    await app.runFindInFiles(new FS('C'), where, opts, null);
    say('stopped', { matches: app.lastFif.res.matches, files: app.lastFif.res.files.length, shown: shown(), title: document.querySelector('.fif-title').textContent });`;
  const { said, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.whole, { timeout: 2 * patience, what: 'the search to end' });
    assert.deepEqual([said.whole.files, said.whole.matches, said.whole.shown], [files, files * perFile, files * perFile]);
    await eventually(() => said.stopped, { timeout: 2 * patience, what: 'the stopped search to end' });
    assert.match(said.stopped.title, /stopped/);
    assert.ok(said.stopped.files > 0 && said.stopped.files < files, JSON.stringify(said.stopped));
    assert.equal(said.stopped.shown, said.stopped.matches, 'the rows shown are the result');
  } finally {
    await stop();
  }
});

test('a large file read in pieces, edited in the window and saved with Ctrl+S, is written as exactly its text', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  // Over 8 MiB, so that the save goes in two chunks; letters of two and three bytes lie across the cuts.
  const file = path.join(root, 'big.log');
  const line = '2026-12-17T10:00:00.000 INFO [worker-1] größe ✓ request took 12 ms\n';
  const before = line.repeat(Math.ceil((9 * 1024 * 1024) / Buffer.byteLength(line)));
  fs.writeFileSync(file, before);
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'big.log' && !a().loading);
    say('ready', a().editor.status());
    await until(() => a().dirty);
    await until(() => !a().dirty);
    say('saved', a().editor.status());`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be read' });
    const [, win] = xprobe('wait-title', 'big.log - Penwick', String(patience)).split(' ');
    xprobe('keys', win, 'ctrl+Home', 'x');
    xprobe('wait-title', '* big.log - Penwick', String(patience));
    xprobe('keys', win, 'ctrl+s');
    await eventually(() => said.saved, { timeout: 2 * patience, what: 'the save' });
    assert.ok(fs.readFileSync(file).equals(Buffer.from('x' + before)), 'the file holds the edited text, byte for byte');
    assert.deepEqual(fs.readdirSync(root).filter((n) => n.includes('.lm-part-')), [], 'no part file is left');
  } finally {
    await stop();
  }
});

// Typed keys reach the text the same way wherever they land: inside a coloured line, at a line's
// end and start, and with a completion list open and closed by the next letter; the web view's
// caret follows, and undo takes back the last run typed.
test('keys typed into the window land in the text with the caret after them, and undo takes back the last run', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'keys.c');
  fs.writeFileSync(file, 'int main(void) { return 0; }\n\nplain words\n');
  const probe = `
    const seen = () => {
      const ed = a().editor, s = getSelection();
      const line = s.focusNode?.parentElement?.closest('.cm-line');
      return { text: ed.getValue(), head: ed.view.state.selection.main.head, line: line ? line.textContent : null, open: !!document.querySelector('.cm-tooltip-autocomplete') };
    };
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'keys.c');
    say('ready', {});
    for (const [step, mark] of [['inside', 'int xymain'], ['end', 'wordss'], ['start', 'qint'], ['listed', 'pl\\nplain'], ['closed', 'plz\\n']]) {
      await until(() => a().editor.getValue().includes(mark) && (step !== 'listed' || document.querySelector('.cm-tooltip-autocomplete')));
      say(step, seen());
    }
    await until(() => !a().editor.getValue().includes('plz'));
    say('undone', seen());
    // A caret the program puts between two coloured pieces, as a snippet's empty stop does.
    a().editor.setValue('if () {\\n}\\n');
    a().editor.setSelection(4);
    say('placed', seen());
    await until(() => /if \\(\\w{5}\\)/.test(a().editor.getValue()));
    say('typed', seen());`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be shown' });
    const [, win] = xprobe('wait-title', 'keys.c - Penwick', String(patience)).split(' ');
    const cases = [
      // [keys, step, text, caret, what]
      [['ctrl+Home', 'Right', 'Right', 'Right', 'Right', 'x', 'y'], 'inside', 'int xymain(void) { return 0; }\n\nplain words\n', 6, 'inside a coloured line'],
      [['Down', 'Down', 'End', 's'], 'end', 'int xymain(void) { return 0; }\n\nplain wordss\n', 44, 'at the end of a line'],
      [['ctrl+Home', 'q'], 'start', 'qint xymain(void) { return 0; }\n\nplain wordss\n', 1, 'at the start of a line'],
      [['Down', 'p', 'l'], 'listed', 'qint xymain(void) { return 0; }\npl\nplain wordss\n', 34, 'letters that open a completion list'],
      [['z'], 'closed', 'qint xymain(void) { return 0; }\nplz\nplain wordss\n', 35, 'the letter that closes it'],
    ];
    for (const [keys, step, text, caret, what] of cases) {
      xprobe('keys', win, ...keys);
      await eventually(() => said[step], { timeout: patience, what });
      assert.equal(said[step].text, text, what);
      assert.equal(said[step].head, caret, what + ': the caret after the typed text');
      assert.equal(said[step].line, text.slice(text.lastIndexOf('\n', caret - 1) + 1, text.indexOf('\n', caret)), what + ': the web view\'s caret on that line');
    }
    assert.equal(said.listed.open, true);
    assert.equal(said.closed.open, false, 'a letter no word goes on with closes the list');
    xprobe('keys', win, 'ctrl+z');
    await eventually(() => said.undone, { timeout: patience, what: 'the undo' });
    // The run typed there is one step or two, as the list's coming parted it.
    const [first, typed, third] = said.undone.text.split('\n');
    assert.deepEqual([first, third], ['qint xymain(void) { return 0; }', 'plain wordss'], 'undo leaves the other lines');
    assert.ok(['', 'pl'].includes(typed), `undo takes back the last run typed (left: "${typed}")`);
    await eventually(() => said.placed, { timeout: patience, what: 'the caret put by the program' });
    xprobe('keys', win, 'c', 'o', 'u', 'n', 't');
    await eventually(() => said.typed, { timeout: patience, what: 'a word typed at a caret the program put' });
    assert.equal(said.typed.text, 'if (count) {\n}\n', 'the letters in the order typed, a completion list opening on the way');
    assert.equal(said.typed.head, 9);
  } finally {
    await stop();
  }
});

test('Ctrl+Shift+U in the window is the page\'s UPPER CASE, not the input method\'s character entry', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'case.txt');
  fs.writeFileSync(file, 'quiet words\nmore\n');
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'case.txt');
    say('ready', {});
    await until(() => a().editor.getValue() !== 'quiet words\\nmore\\n');
    say('changed', { text: a().editor.getValue(), sel: [a().editor.selectionStart, a().editor.selectionEnd] });`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be shown' });
    const [, win] = xprobe('wait-title', 'case.txt - Penwick', String(patience)).split(' ');
    // The input method would put its underlined "u" in place of the selection.
    xprobe('keys', win, 'ctrl+Home', 'shift+End', 'ctrl+shift+u');
    await eventually(() => said.changed, { timeout: patience, what: 'the change' });
    assert.deepEqual(said.changed, { text: 'QUIET WORDS\nmore\n', sel: [0, 11] });
  } finally {
    await stop();
  }
});

/** Process ids whose parent is pid, from /proc. */
function childrenOf(pid) {
  const out = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (+fields[1] === pid) out.push({ pid: +d, name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch { /* the process ended meanwhile */ }
  }
  return out;
}
const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };

test('Shift+Tab typed into the window reaches the page as Tab with Shift, so Ctrl+Shift+Tab goes back to the previous tab', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'second.txt');
  fs.writeFileSync(file, 'two\n');
  fs.writeFileSync(path.join(root, 'first.txt'), 'one\n');
  // The probe opens a first file beside the one named, shows the named one again, and tells the keys it sees.
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'second.txt');
    const named = a();
    await window.penwick.openNativeFile(named.vfs, named.path, 'first.txt');
    window.penwick.activate(named);
    const keys = [];
    addEventListener('keydown', (e) => { if (!['Shift', 'Control'].includes(e.key)) keys.push((e.ctrlKey ? 'Ctrl+' : '') + (e.shiftKey ? 'Shift+' : '') + e.key); }, true);
    say('ready', {});
    await until(() => a() !== named);
    say('switched', { keys, active: a().name });`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'both files to be open' });
    const [, win] = xprobe('wait-title', 'second.txt - Penwick', String(patience)).split(' ');
    xprobe('keys', win, 'ctrl+shift+Tab');
    await eventually(() => said.switched, { timeout: patience, what: 'the tab switch' });
    assert.deepEqual(said.switched, { keys: ['Ctrl+Shift+Tab'], active: 'first.txt' });
  } finally {
    await stop();
  }
});

test('dragging with the mouse in the window moves a tab and the views\' divider and selects no text on the way', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'second.txt');
  fs.writeFileSync(file, 'two words\n');
  fs.writeFileSync(path.join(root, 'first.txt'), 'one word\n');
  fs.writeFileSync(path.join(root, 'third.txt'), 'three\n');
  // Two tabs in the main view, one in the second; the probe tells where to drag and then what the drags did.
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'second.txt');
    const named = a();
    await window.penwick.openNativeFile(named.vfs, named.path, 'first.txt');
    await window.penwick.openNativeFile(named.vfs, named.path, 'third.txt');
    await window.penwick.exec('view.moveOther');
    await until(() => !window.penwick.panes[1].el.hidden);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const box = (e) => { const r = e.getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }; };
    const names = () => [...document.querySelectorAll('.pane-0 .tab-name')].map((t) => t.textContent);
    say('ready', { tab: box(document.querySelector('.pane-0 .tab')), divider: box(window.penwick.divider), names: names() });
    await until(() => names()[0] !== 'second.txt');
    say('moved', { names: names(), selected: getSelection().toString() });
    // Stored when the button is let go.
    await until(() => localStorage.getItem('penwick.splitRatio') !== null);
    const dropped = new Promise((r) => window.addEventListener('pointerup', r, { once: true, capture: true }));
    say('resized', { ratio: window.penwick.splitRatio, selected: getSelection().toString() });
    await dropped;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    say('dropped', { names: names(), selected: getSelection().toString() });`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the two views' });
    assert.deepEqual(said.ready.names, ['second.txt', 'first.txt']);
    const [, win] = xprobe('wait-title', 'Penwick', String(patience)).split(' ');
    const { tab, divider } = said.ready;
    xprobe('drag', win, String(tab.x), String(tab.y), String(divider.x - 20), String(tab.y));
    await eventually(() => said.moved, { timeout: patience, what: 'the tab drag' });
    assert.deepEqual(said.moved, { names: ['first.txt', 'second.txt'], selected: '' });
    xprobe('drag', win, String(divider.x), String(divider.y), String(divider.x - 200), String(divider.y + 50));
    await eventually(() => said.resized, { timeout: patience, what: 'the divider drag' });
    assert.ok(said.resized.ratio < 0.45, String(said.resized.ratio));
    assert.equal(said.resized.selected, '');
    // A tab dragged down over the text and let go there stays, and the line numbers on the way are not selected.
    xprobe('drag', win, String(tab.x), String(tab.y), String(tab.x), String(tab.y + 300));
    await eventually(() => said.dropped, { timeout: patience, what: 'the drag into the text' });
    assert.deepEqual(said.dropped, { names: ['first.txt', 'second.txt'], selected: '' });
  } finally {
    await stop();
  }
});

test('clicking the zoom "+" in the window three times zooms in three steps', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'zoom.txt');
  fs.writeFileSync(file, 'zoom\n');
  // The bar beside the button grows with each step and is laid out again over the next frames.
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'zoom.txt');
    const plus = window.penwick.zoomInBtn, r = plus.getBoundingClientRect();
    say('ready', { x: Math.round((r.left + r.right) / 2), y: Math.round((r.top + r.bottom) / 2) });
    const frames = (n) => new Promise((done) => { const next = (k) => (k ? requestAnimationFrame(() => next(k - 1)) : done()); next(n); });
    for (const [step, shown] of [['one', '110%'], ['two', '125%'], ['three', '150%']]) {
      await until(() => window.penwick.zoomPctBtn.textContent === shown);
      await frames(4);
      say(step, { shown });
    }`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be shown' });
    const [, win] = xprobe('wait-title', 'zoom.txt - Penwick', String(patience)).split(' ');
    for (const [step, shown] of [['one', '110%'], ['two', '125%'], ['three', '150%']]) {
      xprobe('click', win, String(said.ready.x), String(said.ready.y));
      await eventually(() => said[step], { timeout: patience, what: `zoom step ${step}` });
      assert.equal(said[step].shown, shown);
    }
  } finally {
    await stop();
  }
});

/** Waits for the probe's "ready" (a point of the window), then for the window titled `title`, and clicks that point: answers the window. */
async function clickWhenReady(said, xprobe, title, what) {
  await eventually(() => said.ready, { timeout: 2 * patience, what });
  const [, win] = xprobe('wait-title', title, String(patience)).split(' ');
  xprobe('click', win, String(said.ready.x), String(said.ready.y));
  return win;
}

/** Probe lines that open `name` of the folder `root` beside the shown document and move it to the second view. */
const intoSecondView = (root, name) => `
    await window.penwick.openAbsolutePath(${JSON.stringify(root + '/' + name)});
    await until(() => a()?.name === ${JSON.stringify(name)});
    window.penwick.exec('view.moveOther');
    await until(() => window.penwick.panes[1].active === a());`;

test('with more tabs than the strip shows, a click low on a tab in the window chooses it', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const names = Array.from({ length: 16 }, (_, i) => `file-number-${i + 1}.txt`);
  for (const n of names) fs.writeFileSync(path.join(root, n), n + '\n');
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === ${JSON.stringify(names[0])});
    for (const n of ${JSON.stringify(names.slice(1))}) await window.penwick.openAbsolutePath(${JSON.stringify(root)} + '/' + n);
    await until(() => a()?.name === ${JSON.stringify(names[15])});
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const strip = document.querySelector('.pane-0 .tabs');
    const tab = [...strip.querySelectorAll('.tab')].find((t) => !t.classList.contains('on') && t.getBoundingClientRect().left >= 0);
    const r = tab.getBoundingClientRect();
    say('ready', { x: Math.round(r.left + 20), y: Math.round(r.bottom - 4), name: tab.querySelector('.tab-name').textContent, overflows: strip.scrollWidth > strip.clientWidth });
    await until(() => a()?.name !== ${JSON.stringify(names[15])});
    say('chosen', { name: a().name });`;
  const { said, xprobe, stop } = startOnFile(root, path.join(root, names[0]), probe);
  try {
    await clickWhenReady(said, xprobe, `${names[15]} - Penwick`, 'the files to be shown');
    assert.equal(said.ready.overflows, true, 'the tabs overflow the strip');
    await eventually(() => said.chosen, { timeout: patience, what: 'the tab clicked to be chosen' });
    assert.equal(said.chosen.name, said.ready.name);
  } finally {
    await stop();
  }
});

test('a tab left and chosen again in the window keeps its caret and its scroll', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  fs.writeFileSync(path.join(root, 'long.txt'), Array.from({ length: 500 }, (_, i) => `line ${i + 1} of the long text`).join('\n') + '\n');
  fs.writeFileSync(path.join(root, 'other.txt'), 'other\n');
  const probe = `
    const frames = (n) => new Promise((done) => { const next = (k) => (k ? requestAnimationFrame(() => next(k - 1)) : done()); next(n); });
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'long.txt');
    await window.penwick.openAbsolutePath(${JSON.stringify(root)} + '/other.txt');
    await until(() => a()?.name === 'other.txt');
    window.penwick.activate(window.penwick.docs.find((d) => d.name === 'long.txt'));
    a().editor.gotoLine(300, 1);
    await frames(3);
    const view = a().editor.view, target = view.state.doc.line(302).from + 4, at = view.coordsAtPos(target);
    say('ready', { x: Math.round(at.left + 1), y: Math.round((at.top + at.bottom) / 2), target });
    await until(() => view.state.selection.main.head === target);
    await frames(2);
    say('clicked', { head: view.state.selection.main.head, top: view.scrollDOM.scrollTop });
    await until(() => a()?.name === 'other.txt');
    await until(() => a()?.name === 'long.txt');
    await frames(3);
    await new Promise((r) => setTimeout(r, 300));
    say('back', { head: view.state.selection.main.head, empty: view.state.selection.main.empty, top: view.scrollDOM.scrollTop });`;
  const { said, xprobe, stop } = startOnFile(root, path.join(root, 'long.txt'), probe);
  try {
    const win = await clickWhenReady(said, xprobe, 'long.txt - Penwick', 'the files to be shown');
    await eventually(() => said.clicked, { timeout: patience, what: 'the click to put the caret' });
    assert.ok(said.clicked.top > 1000, 'the text is scrolled down');
    xprobe('keys', win, 'ctrl+Next', 'ctrl+Prior');
    await eventually(() => said.back, { timeout: patience, what: 'the tab chosen again' });
    assert.deepEqual([said.back.head, said.back.empty], [said.ready.target, true], 'the caret where it was');
    assert.ok(Math.abs(said.back.top - said.clicked.top) < 2, `scrolled as it was (${said.back.top} against ${said.clicked.top})`);
  } finally {
    await stop();
  }
});

test('a click in the view without the keyboard puts the caret where it was made, though the breadcrumbs come with the focus', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  fs.writeFileSync(path.join(root, 'util.h'), '#pragma once\n\nstruct point {\n  int x;\n  int y;\n};\n\nint sub(int a, int b);\nint add(int a, int b);\nint mul(int a, int b);\n');
  fs.writeFileSync(path.join(root, 'util.c'), '#include "util.h"\n');
  const probe = `
    const frames = (n) => new Promise((done) => { const next = (k) => (k ? requestAnimationFrame(() => next(k - 1)) : done()); next(n); });
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'util.h');
    const app = window.penwick, header = a();${intoSecondView(root, 'util.c')}
    const other = a();
    app.activate(header);
    header.editor.gotoLine(5, 3);
    app.refreshOutlineNow();
    await until(() => !app.panes[0].crumbs.hidden);
    app.activate(other);
    await until(() => app.panes[0].crumbs.hidden);
    await frames(3);
    const view = header.editor.view, target = view.state.doc.line(9).from + 4, at = view.coordsAtPos(target);
    say('ready', { x: Math.round(at.left + 1), y: Math.round((at.top + at.bottom) / 2), target });
    await until(() => a() === header && !app.panes[0].crumbs.hidden);
    await frames(3);
    const sel = view.state.selection.main;
    say('clicked', { head: sel.head, empty: sel.empty });`;
  const { said, xprobe, stop } = startOnFile(root, path.join(root, 'util.h'), probe);
  try {
    await clickWhenReady(said, xprobe, 'util.c - Penwick', 'the two views to be shown');
    await eventually(() => said.clicked, { timeout: patience, what: 'the click to focus the view with its breadcrumbs' });
    assert.deepEqual([said.clicked.head, said.clicked.empty], [said.ready.target, true], 'the caret where the click was, nothing selected');
  } finally {
    await stop();
  }
});

test('one click on the close button of a tab in the view without the keyboard closes it', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  for (const n of ['left.txt', 'right.txt', 'second.txt']) fs.writeFileSync(path.join(root, n), n + '\n');
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'left.txt');
    const app = window.penwick, left = a();${intoSecondView(root, 'right.txt')}
    // Opened while the second view has the keyboard, it joins that view.
    await app.openAbsolutePath(${JSON.stringify(root)} + '/second.txt');
    await until(() => a()?.name === 'second.txt' && app.panes[1].active === a());
    app.activate(left);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const tab = [...app.panes[1].tabbar.querySelectorAll('.tab')].find((t) => t.querySelector('.tab-name').textContent === 'right.txt');
    const r = tab.querySelector('.tab-x').getBoundingClientRect();
    say('ready', { x: Math.round((r.left + r.right) / 2), y: Math.round((r.top + r.bottom) / 2), focused: app.focusPane });
    await until(() => !app.docs.some((d) => d.name === 'right.txt'));
    say('closed', { names: app.docs.map((d) => d.name) });`;
  const { said, xprobe, stop } = startOnFile(root, path.join(root, 'left.txt'), probe);
  try {
    await clickWhenReady(said, xprobe, 'left.txt - Penwick', 'the two views to be shown');
    assert.equal(said.ready.focused, 0, 'the first view has the keyboard');
    await eventually(() => said.closed, { timeout: patience, what: 'the tab to close at the first click' });
    assert.deepEqual(said.closed.names, ['left.txt', 'second.txt']);
  } finally {
    await stop();
  }
});

test('a middle click on a tab in the window closes it and pastes nothing into the text', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  fs.writeFileSync(path.join(root, 'a.txt'), 'alpha beta\n');
  fs.writeFileSync(path.join(root, 'b.txt'), 'one two\n');
  fs.writeFileSync(path.join(root, 'c.txt'), 'c\n');
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'a.txt');
    const app = window.penwick, first = a();
    for (const n of ['b.txt', 'c.txt']) await app.openAbsolutePath(${JSON.stringify(root)} + '/' + n);
    await until(() => a()?.name === 'c.txt');
    app.activate(first);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const mid = (r) => ({ x: Math.round((r.left + r.right) / 2), y: Math.round((r.top + r.bottom) / 2) });
    const tab = (n) => mid([...document.querySelectorAll('.pane-0 .tab')].find((t) => t.querySelector('.tab-name').textContent === n).getBoundingClientRect());
    const word = first.editor.view.coordsAtPos(2);
    say('ready', { word: mid({ left: word.left, right: word.right, top: word.top, bottom: word.bottom }), b: tab('b.txt'), c: tab('c.txt') });
    await until(() => !app.docs.some((d) => d.name === 'c.txt'));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    say('closed', { docs: app.docs.map((d) => [d.name, d.dirty, d.editor.getValue()]) });`;
  const { said, xprobe, stop } = startOnFile(root, path.join(root, 'a.txt'), probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the three files to be shown' });
    const [, win] = xprobe('wait-title', 'a.txt - Penwick', String(patience)).split(' ');
    const { word, b, c } = said.ready;
    // A word chosen with a double click is the system's primary selection.
    xprobe('click', win, String(word.x), String(word.y), '1', '2');
    xprobe('click', win, String(b.x), String(b.y));
    xprobe('wait-title', 'b.txt - Penwick', String(patience));
    xprobe('click', win, String(c.x), String(c.y), '2');
    await eventually(() => said.closed, { timeout: patience, what: 'the tab to close at the middle click' });
    assert.deepEqual(said.closed.docs, [['a.txt', false, 'alpha beta\n'], ['b.txt', false, 'one two\n']]);
  } finally {
    await stop();
  }
});

test('a right click in the window puts the caret where it was made, so the menu\'s Toggle bookmark marks that line', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'menu.txt');
  fs.writeFileSync(file, 'first line\nsecond line\nthird line\n');
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'menu.txt');
    const view = a().editor.view, at = view.coordsAtPos(view.state.doc.line(3).from + 3);
    say('ready', { x: Math.round(at.left), y: Math.round((at.top + at.bottom) / 2) });
    await until(() => document.querySelector('.ctx-overlay'));
    say('menu', { head: view.state.selection.main.head });
    const item = [...document.querySelectorAll('.ctx-overlay .menu-item')].find((e) => e.textContent.startsWith('Toggle bookmark'));
    item.click();
    await until(() => window.penwick.bookmarksOf(a())?.length);
    say('marked', { lines: window.penwick.bookmarksOf(a()) });`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be shown' });
    const [, win] = xprobe('wait-title', 'menu.txt - Penwick', String(patience)).split(' ');
    xprobe('click', win, String(said.ready.x), String(said.ready.y), '3');
    await eventually(() => said.menu, { timeout: patience, what: 'the editor menu' });
    assert.equal(said.menu.head, 'first line\nsecond line\n'.length + 3, 'the caret where the right click was');
    await eventually(() => said.marked, { timeout: patience, what: 'the bookmark' });
    assert.deepEqual(said.marked.lines, [2]);
  } finally {
    await stop();
  }
});

test('Paste from the editor\'s menu and from Edit in the window puts in the X clipboard\'s text, with LF line breaks and a line to each of several selections', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'paste.txt');
  const before = 'one two three\n', copied = 'P1\r\nP2\rP3';
  // The form the clipboard's owner offers its text in: the X form alone (as terminals do) or the MIME type.
  const cases = [
    { menu: 'editor', form: 'UTF8_STRING', ranges: [[4, 4]], at: 4, text: 'one P1\nP2\nP3two three\n' },
    { menu: 'editor', form: 'UTF8_STRING', ranges: [[0, 3], [4, 7], [8, 13]], at: 5, text: 'P1 P2 P3\n' },
    { menu: 'Edit', form: 'text/plain', ranges: [[0, 3], [4, 7], [8, 13]], text: 'P1 P2 P3\n' },
    { menu: 'Edit', form: 'UTF8_STRING', ranges: [[14, 14]], text: 'one two three\nP1\nP2\nP3' },
  ];
  fs.writeFileSync(file, before);
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'paste.txt');
    const ed = a().editor, view = ed.view, S = view.state.selection.constructor;
    const mid = (r) => ({ x: Math.round((r.left + r.right) / 2), y: Math.round((r.top + r.bottom) / 2) });
    const cases = ${JSON.stringify(cases)};
    for (const [i, c] of cases.entries()) {
      ed.setValue(${JSON.stringify(before)});
      view.dispatch({ selection: S.create(c.ranges.map(([from, to]) => S.range(from, to))) });
      ed.focus();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const at = c.menu === 'editor' ? view.coordsAtPos(c.at) : null;
      say('ready', { i, point: at ? { x: Math.round(at.left) + 1, y: Math.round((at.top + at.bottom) / 2) }
        : mid([...document.querySelectorAll('.topmenu .mb')].find((e) => e.textContent === 'Edit').getBoundingClientRect()) });
      await until(() => document.querySelector('.menu-overlay .menu-item'));
      const paste = [...document.querySelectorAll('.menu-overlay .menu-item')].find((e) => e.querySelector('.mi-title').textContent === 'Paste');
      say('menu', { i, point: mid(paste.getBoundingClientRect()) });
      await until(() => ed.getValue() !== ${JSON.stringify(before)} || document.querySelector('.toast.show.error'));
      say('pasted', { i, text: ed.getValue(), error: document.querySelector('.toast.show.error')?.textContent ?? '' });
    }`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be shown' });
    const [, win] = xprobe('wait-title', 'paste.txt - Penwick', String(patience)).split(' ');
    const env = { ...process.env, DISPLAY: fs.readFileSync(path.join(root, 'display'), 'utf8').trim() };
    // xclip stays behind to hand the text out, until another owner takes the clipboard.
    const put = (form) => spawnSync('xclip', ['-selection', 'clipboard', '-t', form, '-i'], { env, input: copied, stdio: ['pipe', 'ignore', 'ignore'], timeout: patience });
    const read = (target) => spawnSync('xclip', ['-selection', 'clipboard', '-o', '-t', target], { env, encoding: 'utf8', timeout: patience }).stdout;
    for (const [i, c] of cases.entries()) {
      const what = `${c.menu} menu, ${c.form}, ${c.ranges.length} selection(s)`;
      await eventually(() => said.ready?.i === i, { timeout: patience, what: `the text set for ${what}` });
      assert.equal(put(c.form).status, 0);
      await eventually(() => read('TARGETS').split('\n').includes(c.form) && read(c.form) === copied,
        { timeout: patience, what: 'the text on the clipboard' });
      xprobe('click', win, String(said.ready.point.x), String(said.ready.point.y), c.menu === 'editor' ? '3' : '1');
      await eventually(() => said.menu?.i === i, { timeout: patience, what: `the ${c.menu} menu` });
      xprobe('click', win, String(said.menu.point.x), String(said.menu.point.y));
      await eventually(() => said.pasted?.i === i, { timeout: patience, what: `the paste (${what})` });
      assert.deepEqual([said.pasted.text, said.pasted.error], [c.text, ''], what);
    }
  } finally {
    await stop();
  }
});

test('a middle click in the window pastes the selected text there, as one undo step and without a completion list', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'primary.c');
  const text = 'int counter_value = 1;\nint other = 2;\nreturn x;\n';
  fs.writeFileSync(file, text);
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'primary.c');
    const view = a().editor.view, point = (pos) => { const c = view.coordsAtPos(pos); return { x: Math.round(c.left) + 2, y: Math.round((c.top + c.bottom) / 2) }; };
    const line = (n) => view.state.doc.line(n);
    say('ready', { word: point(line(1).from + 6), end: point(line(3).to) });
    await until(() => !view.state.selection.main.empty);
    say('selected', { text: view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to) });
    const first = view.state.doc.toString();
    await until(() => view.state.doc.toString() !== first);
    await new Promise((r) => setTimeout(r, 400));
    say('pasted', { text: view.state.doc.toString(), listed: !!document.querySelector('.cm-tooltip-autocomplete') });
    await until(() => view.state.doc.toString() === first);
    say('undone', {});`;
  const { said, xprobe, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the file to be shown' });
    const [, win] = xprobe('wait-title', 'primary.c - Penwick', String(patience)).split(' ');
    const { word, end } = said.ready;
    xprobe('click', win, String(word.x), String(word.y), '1', '2');
    await eventually(() => said.selected, { timeout: patience, what: 'the double click\'s selection' });
    assert.equal(said.selected.text, 'counter_value');
    xprobe('click', win, String(end.x + 30), String(end.y), '2');
    await eventually(() => said.pasted, { timeout: patience, what: 'the middle click\'s paste' });
    assert.equal(said.pasted.text, text.replace('return x;', 'return x;counter_value'));
    assert.equal(said.pasted.listed, false, 'no completion list for the pasted text');
    xprobe('keys', win, 'ctrl+z');
    await eventually(() => said.undone, { timeout: patience, what: 'the undo' });
  } finally {
    await stop();
  }
});

test('in the window misspelt words and diagnostics are underlined, and tabs and menus take no text selection', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.md');
  fs.writeFileSync(file, '# Notes\n\nA sentance with a mistke.\n');
  // The spell marks are the editor's own; a mark of each diagnostic severity is set beside them to read the editor's styles.
  const probe = `
    await until(() => document.body.dataset.booted === 'true' && a()?.name === 'notes.md');
    await window.penwick.exec('editor.spell');
    const root = a().editor.el.querySelector('.cm-editor');
    await until(() => root.querySelectorAll('.cm-spell').length === 2);
    const style = (m) => { const s = getComputedStyle(m); return [s.textDecorationLine, s.textDecorationStyle]; };
    const marks = [...root.querySelectorAll('.cm-spell')].map((m) => [m.textContent, ...style(m)]);
    for (const severity of ['error', 'warning', 'info']) {
      const m = document.createElement('span');
      m.className = 'cm-lintRange cm-lintRange-' + severity;
      root.append(m);
      marks.push([severity, ...style(m)]);
      m.remove();
    }
    const unselectable = ['.tab', '.mb'].map((sel) => [sel, getComputedStyle(document.querySelector(sel)).webkitUserSelect]);
    say('marks', { marks, unselectable });`;
  const { said, stop } = startOnFile(root, file, probe);
  try {
    await eventually(() => said.marks, { timeout: 2 * patience, what: 'the spell marks' });
    assert.deepEqual(said.marks.marks, [['sentance', 'underline', 'wavy'], ['mistke', 'underline', 'wavy'],
      ['error', 'underline', 'wavy'], ['warning', 'underline', 'wavy'], ['info', 'underline', 'dotted']]);
    assert.deepEqual(said.marks.unselectable, [['.tab', 'none'], ['.mb', 'none']]);
  } finally {
    await stop();
  }
});

test('ended by SIGTERM, penwick keeps the unsaved text as on a normal quit and its web process ends with it', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.txt');
  fs.writeFileSync(file, 'hello\n');
  // Once booted, the page types into the open file and says so through a backup entry.
  const probe = `(async () => {
    while (document.body.dataset.booted !== 'true' || !window.penwick?.active?.vfs) await new Promise((r) => setTimeout(r, 50));
    const a = window.penwick.active;
    a.editor.setValue('words typed but not saved');
    window.penwick.editorChanged(a.editor);
    await window.__TRAMSEL_SHELL__.invoke('backup_put', { key: '${reportKey('typed')}', text: 'yes' });
  })();`;
  const env = isolatedEnv(root, { TRAMSEL_SHELL_PROBE: probe });
  const program = path.join(binaryDir, 'penwick/src/penwick');
  const child = spawn(withDisplay, [program, file], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  child.stderr.resume();
  const backups = path.join(env.PENWICK_DATA_DIR, 'backups');
  try {
    const until = async (fn, ms, what) => {
      const end = Date.now() + ms;
      while (!fn()) {
        if (Date.now() > end) throw new Error('timed out waiting for ' + what);
        await new Promise((r) => setTimeout(r, 100));
      }
    };
    await until(() => fs.existsSync(path.join(backups, `zb-${reportKey('typed')}.txt`)), patience, 'the page to type');
    const find = (pid, depth = 0) => childrenOf(pid).flatMap((c) => [c, ...(depth < 3 ? find(c.pid, depth + 1) : [])]);
    const editor = find(child.pid).find((p) => p.name === 'penwick');
    assert.ok(editor, 'the editor process runs on the virtual display');
    const web = find(editor.pid).filter((p) => /WebKit/i.test(p.name));
    assert.ok(web.length > 0, 'the web view runs its own processes');
    process.kill(editor.pid, 'SIGTERM');
    await until(() => !alive(editor.pid), patience, 'the editor to end');
    const kept = fs.readdirSync(backups).map((f) => fs.readFileSync(path.join(backups, f), 'utf8'));
    assert.ok(kept.includes('words typed but not saved'), 'the unsaved text is kept for the next start: ' + JSON.stringify(kept));
    await until(() => web.every((p) => !alive(p.pid)), patience, 'the web processes to end');
    assert.equal(fs.readFileSync(file, 'utf8'), 'hello\n', 'the file itself is not touched');
  } finally {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('ended by SIGTERM with the session not remembered, penwick asks about the unsaved text, waits for the answer past its guard and saves', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.txt');
  fs.writeFileSync(file, 'hello\n');
  // The shell's guard is short here: the question must outlive it several times over.
  const guardMs = 300;
  const { said, stop, child } = startOnFile(root, file, `
    await until(() => document.body.dataset.booted === 'true' && a()?.vfs);
    await window.penwick.toggleSession();
    a().editor.setValue('words typed but not saved');
    window.penwick.editorChanged(a().editor);
    say('typed', { dirty: a().dirty });
    const question = () => [...document.querySelectorAll('.dialog')].find((d) => d.textContent.includes('notes.txt'));
    await until(question);
    say('asked', { text: question().querySelector('.dlg-body').textContent });
    await new Promise((r) => setTimeout(r, ${guardMs} * 5));
    say('held', { open: !!question() });
    [...question().querySelectorAll('.dlg-btns button')].find((b) => b.textContent === 'Save').click();
  `, { TRAMSEL_SHELL_CLOSE_GUARD_MS: String(guardMs) });
  try {
    await eventually(() => said.typed, { timeout: 2 * patience, what: 'the page to type' });
    assert.equal(said.typed.dirty, true);
    const find = (pid, depth = 0) => childrenOf(pid).flatMap((c) => [c, ...(depth < 3 ? find(c.pid, depth + 1) : [])]);
    const editor = find(child.pid).find((p) => p.name === 'penwick');
    assert.ok(editor, 'the editor process runs on the virtual display');
    process.kill(editor.pid, 'SIGTERM');
    await eventually(() => said.asked, { timeout: patience, what: 'the unsaved-changes question' });
    await eventually(() => said.held, { timeout: patience, what: 'the question to stay' });
    assert.equal(said.held.open, true, 'the window is not closed under the question');
    await eventually(() => !alive(editor.pid), { timeout: patience, what: 'the editor to end after the answer' });
    assert.equal(fs.readFileSync(file, 'utf8'), 'words typed but not saved');
  } finally {
    await stop();
  }
});

test('keys typed into the window just before its close button is pressed are all in the text kept', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.txt');
  fs.writeFileSync(file, 'hello\n');
  const { said, traced, xprobe, stop, child } = startOnFile(root, file, `
    await until(() => document.body.dataset.booted === 'true' && a()?.vfs && document.activeElement?.closest('.cm-content'));
    say('ready', {});`);
  const backups = path.join(root, 'data', 'backups');
  const typed = 'keptbeforetheclose';
  try {
    await eventually(() => said.ready, { timeout: 2 * patience, what: 'the page to start' });
    const [, win] = xprobe('wait-title', 'notes.txt - Penwick', String(patience)).split(' ');
    const find = (pid, depth = 0) => childrenOf(pid).flatMap((c) => [c, ...(depth < 3 ? find(c.pid, depth + 1) : [])]);
    const editor = find(child.pid).find((p) => p.name === 'penwick');
    const pages = find(editor.pid).filter((p) => /^WebKitWebProc/.test(p.name));
    assert.ok(pages.length > 0, 'the page runs in a process of its own');
    // With the page's process held, the keys wait in the view as on a busy machine, and the close comes after them.
    for (const p of pages) process.kill(p.pid, 'SIGSTOP');
    try {
      xprobe('keys', win, ...typed);
      xprobe('close', win);
      await eventually(() => traced.some((l) => l.startsWith('shell: close asked')), { what: 'the window to hear the close' });
    } finally {
      for (const p of pages) process.kill(p.pid, 'SIGCONT');
    }
    await eventually(() => !alive(editor.pid), { what: 'the editor to end' });
    const kept = fs.readdirSync(backups).map((f) => fs.readFileSync(path.join(backups, f), 'utf8'));
    assert.ok(kept.includes(typed + 'hello\n'), 'every key is in the text kept: ' + JSON.stringify(kept));
  } finally {
    await stop();
  }
});

// The web engine makes its script context anew after 10 s without a message; an answer that comes
// later must still reach the page, and the window must go on answering.
test('answers that come after the page has been quiet for longer than the engine keeps its script context reach the page, and the window lives on', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const manifest = JSON.stringify({ latest: '99.0.0', url: 'https://example.com/get', notes: ['Faster'] });
  // The page's own check at its start is answered at once, the next two after a quiet spell each.
  let asked = 0;
  const held = [];
  const server = http.createServer((req, res) => {
    const n = asked++;
    const send = () => res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(manifest) }).end(manifest);
    if (n === 1 || n === 2) held.push(setTimeout(send, 11000)); else send();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const probe = `(async () => {
    const s = window.__TRAMSEL_SHELL__;
    while (!window.penwick?.updateInfo) await new Promise((r) => setTimeout(r, 50));
    const info = await s.invoke('fs_info');
    const read = async () => new TextDecoder().decode(new Uint8Array(await s.invoke('fs_read', { drive: info.drives[0].id, path: ${JSON.stringify(root.split('/').filter(Boolean))}.concat('a.txt'), limit: null })));
    const got = [], reads = new Set();
    for (let i = 0; i < 3; i++) {
      got.push(await s.invoke('app_check_update').then((v) => v.latest, (e) => 'error ' + e));
      for (let k = 0; k < 50; k++) reads.add(await read());
    }
    await s.invoke('backup_put', { key: '${reportKey('late')}', text: JSON.stringify({ got, read: [...reads] }) });
  })();`;
  fs.writeFileSync(path.join(root, 'a.txt'), 'read after');
  const env = isolatedEnv(root, { TRAMSEL_SHELL_PROBE: probe, PENWICK_UPDATE_MANIFEST_URL: `http://127.0.0.1:${server.address().port}/update.json` });
  const child = spawn(withDisplay, [path.join(binaryDir, 'penwick/src/penwick')], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let ended = null;
  child.once('exit', (code, signal) => { ended = signal ?? code; });
  child.stderr.resume();
  const report = path.join(env.PENWICK_DATA_DIR, 'backups', `zb-${reportKey('late')}.txt`);
  try {
    await eventually(() => fs.existsSync(report) || ended !== null, { what: 'the page to report' });
    assert.equal(ended, null, 'the window is still there');
    assert.deepEqual(JSON.parse(fs.readFileSync(report, 'utf8')), { got: ['99.0.0', '99.0.0', '99.0.0'], read: ['read after'] });
  } finally {
    held.forEach(clearTimeout);
    server.close();
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('"/p" prints the named file through the web view: the PDF holds its text', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'report.c');
  // Pairs that a code font may draw as one glyph: the PDF must still hold each character.
  fs.writeFileSync(file, 'int main(void) { return 42; } /* printed by penwick */\nstd::vector<int> v; // a && b << 1 != 2 -> 3\n');
  const pdf = path.join(root, 'out.pdf');
  const env = isolatedEnv(root, { TRAMSEL_PRINT_TO_FILE: pdf });
  const child = spawn(withDisplay, [path.join(binaryDir, 'penwick/src/penwick'), '/p', file], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  child.stderr.resume();
  try {
    // The PDF is written while printing runs: read it back until its text is there.
    const end = Date.now() + patience;
    let text = { status: -1, stdout: '', stderr: 'no PDF was printed' };
    while (Date.now() < end) {
      await new Promise((r) => setTimeout(r, 200));
      if (!fs.existsSync(pdf)) continue;
      text = spawnSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
      if (text.status === 0 && text.stdout.includes('printed by penwick')) break;
    }
    assert.equal(text.status, 0, text.stderr);
    assert.match(text.stdout, /^1 int main\(void\) \{ return 42; \}/, 'the code with its line number');
    assert.match(text.stdout, /\/\* printed by penwick \*\//);
    assert.match(text.stdout, /std::vector<int> v; \/\/ a && b << 1 != 2 -> 3/, 'no character lost to a ligature');
    assert.ok(!/Untitled|Penwick help/.test(text.stdout), 'only the print copy of the code is printed');
  } finally {
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    await new Promise((r) => setTimeout(r, 1000));
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    fs.rmSync(root, { recursive: true, force: true });
  }
});
