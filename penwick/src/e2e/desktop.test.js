// The real program under Xvfb: its page boots from the embedded assets and
// its commands reach the dispatcher, a second launch hands over its
// arguments and ends at once, and the window closes cleanly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { binaryDir } from '../../../tools/testing/browser.mjs';

// Runs in the page once it has loaded: one call of each kind, then waits for
// the hand-over and closes the window through the page interface.
const probe = (dir) => `(async () => {
  const dir = ${JSON.stringify(dir.split('/').filter(Boolean))};
  const s = window.__TRAMSEL_SHELL__;
  const info = await s.invoke('fs_info');
  const hdr = encodeURIComponent(JSON.stringify({ drive: 'C', path: [...dir, 'w.txt'], tag: 'e2e1', append: false, last: true, mtime: 0 }));
  await s.invoke('fs_write', new TextEncoder().encode('zz\\u00e9'), { headers: { 'x-lm': hdr } });
  const bytes = [...new Uint8Array(await s.invoke('fs_read', { drive: 'C', path: [...dir, 'w.txt'], limit: null }))];
  const missing = await s.invoke('FS_INFO').catch((e) => String(e));
  await s.listen('penwick-cli-args', async (e) => {
    await s.invoke('backup_put', { key: 'cli', text: JSON.stringify(e.payload) });
    s.window.destroy();
  });
  await s.invoke('backup_put', { key: 'boot', text: JSON.stringify({ drives: info.drives.map((d) => d.id), bytes, missing }) });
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

test('penwick opens its page, answers commands, takes a second launch and quits', { timeout: 60000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const drive = path.join(root, 'c');
  fs.mkdirSync(drive);
  fs.writeFileSync(path.join(drive, 'later.txt'), 'x');
  const env = isolatedEnv(root, { TRAMSEL_SHELL_PROBE: probe(drive) });
  const program = path.join(binaryDir, 'penwick/src/penwick');
  // Its own process group, so that a failure stops the program too, not only xvfb-run.
  const child = spawn('xvfb-run', ['-a', program], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const lines = readline.createInterface({ input: child.stderr });
  const seen = [];
  const backup = (key) => path.join(env.PENWICK_DATA_DIR, 'backups', `zb-${key}.txt`);
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no boot: ${seen.join('\n')}`)), 40000);
      lines.on('line', (l) => {
        seen.push(l);
        if (fs.existsSync(backup('boot'))) { clearTimeout(timer); resolve(); }
      });
    });
    const boot = JSON.parse(fs.readFileSync(backup('boot'), 'utf8'));
    assert.equal(boot.drives[0], 'C');
    assert.deepEqual({ ...boot, drives: undefined }, { drives: undefined, bytes: [122, 122, 195, 169], missing: 'Command FS_INFO not found' });
    assert.ok(seen.some((l) => l.startsWith('shell: loaded penwick://localhost/index.html')), seen.join('\n'));

    const second = spawnSync(program, ['later.txt:3'], { env: { ...env, TRAMSEL_SHELL_PROBE: '' }, cwd: drive, timeout: 10000 });
    assert.equal(second.status, 0, String(second.stderr));
    assert.equal(await exited, 0);
    assert.deepEqual(JSON.parse(fs.readFileSync(backup('cli'), 'utf8')), ['-n3', path.join(drive, 'later.txt')]);
    const state = JSON.parse(fs.readFileSync(path.join(env.XDG_CONFIG_HOME, 'app.tramsel.penwick', '.window-state.json'), 'utf8'));
    assert.equal(state.main.width, 1280);
  } finally {
    if (child.exitCode === null) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
    }
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('the embedded editor page boots in the window and opens the file named on the command line', { timeout: 60000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-desktop-'));
  const file = path.join(root, 'notes.txt');
  fs.writeFileSync(file, 'hello\n');
  const env = isolatedEnv(root);
  const child = spawn('xvfb-run', ['-a', path.join(binaryDir, 'penwick/src/penwick'), file], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const lines = readline.createInterface({ input: child.stderr });
  const calls = [];
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the page asked: ${calls.join(', ')}`)), 40000);
      lines.on('line', (l) => {
        const m = /^shell: call \d+ (\S+)/.exec(l);
        if (m) calls.push(m[1]);
        if (calls.includes('cli_args') && calls.includes('fs_read')) { clearTimeout(timer); resolve(); }
      });
    });
    assert.ok(calls.includes('fs_info'), calls.join(', '));
  } finally {
    process.kill(-child.pid, 'SIGTERM');
    fs.rmSync(root, { recursive: true, force: true });
  }
});
