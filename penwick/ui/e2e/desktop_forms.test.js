// The editor page on the Linux desktop against the real back end: the
// association dialog changes the user's desktop entry and default
// applications and restores them, and a user tool's command line reaches a
// terminal program (a stub on PATH that records how it was started). HOME
// and the XDG folders lie in a temporary folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const run = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);

/** A user's folders below `root`, with drive C mapped onto `root/c`. */
function desktopEnv(root, extra = {}) {
  const c = path.join(root, 'c'), home = path.join(c, 'home');
  fs.mkdirSync(home, { recursive: true });
  return {
    c, home,
    env: {
      PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}`,
      HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CURRENT_DESKTOP: '', ...extra,
    },
  };
}

/** Resolves once `name` is in `folder`, told by the folder's change events. */
function arrival(folder, name) {
  return new Promise((resolve) => {
    const done = () => { if (fs.existsSync(path.join(folder, name))) { watcher.close(); resolve(); } };
    const watcher = fs.watch(folder, done);
    done();
  });
}

test('the association dialog on Linux takes extensions over and gives them back', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-assoc-'));
  const { home, env } = desktopEnv(root);
  const apps = path.join(home, '.local', 'share', 'applications'), list = path.join(home, '.config', 'mimeapps.list');
  fs.mkdirSync(apps, { recursive: true });
  fs.mkdirSync(path.dirname(list), { recursive: true });
  fs.writeFileSync(path.join(apps, 'other.desktop'), '[Desktop Entry]\nType=Application\nName=Other Editor\nExec=/bin/true %f\nMimeType=text/markdown;\n');
  fs.writeFileSync(list, '[Default Applications]\ntext/markdown=other.desktop;\n');
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], env);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await run(page, 'assoc');
    await page.waitForSelector('.assoc-dlg .assoc-row');
    const row = (ext) => `.assoc-dlg .assoc-row:has(.assoc-ext:text-is(".${ext}"))`;
    const state = (ext) => page.textContent(`${row(ext)} .assoc-state`);
    assert.equal(await page.locator('.assoc-dlg .assoc-row').count(), 71);
    assert.equal(await state('md'), 'Other Editor');
    assert.equal(await state('txt'), 'no default app');

    await page.click(`${row('md')} .assoc-ext`);
    await page.click(`${row('txt')} .assoc-ext`);
    await page.click('.assoc-actions .btn:text-is("Associate selected")');
    await page.waitForFunction(() => document.querySelector('.assoc-msg').textContent !== '');
    assert.equal(await page.textContent('.assoc-msg'), 'Associated: .md, .txt');
    assert.equal(await page.getAttribute('.assoc-msg', 'class'), 'assoc-msg ok');
    assert.equal(await state('md'), 'opened with Penwick  ·  original: Other Editor');
    assert.equal(await state('txt'), 'opened with Penwick  ·  original: none');
    assert.equal(fs.readFileSync(list, 'utf8'), '[Default Applications]\ntext/markdown=penwick.desktop\ntext/plain=penwick.desktop\n');
    assert.match(fs.readFileSync(path.join(apps, 'penwick.desktop'), 'utf8'), /^Exec=.*penwick_bridge %f$/m);
    assert.match(fs.readFileSync(path.join(apps, 'penwick.desktop'), 'utf8'), /^MimeType=text\/markdown;text\/plain;$/m);
    await page.screenshot({ path: path.join(root, 'associated.png') });

    await page.click('.assoc-actions .btn:text-is("Restore all originals")');
    await page.waitForFunction(() => document.querySelector('.assoc-msg').textContent.startsWith('Restored'));
    assert.equal(await page.textContent('.assoc-msg'), 'Restored: .md, .txt');
    assert.equal(await state('md'), 'changed by another app  ·  original: Other Editor');
    assert.equal(await state('txt'), 'changed by another app  ·  original: none');
    assert.equal(fs.readFileSync(list, 'utf8'), '[Default Applications]\ntext/markdown=other.desktop;\n');
    assert.equal(fs.existsSync(path.join(apps, 'penwick.desktop')), false);
    const backup = JSON.parse(fs.readFileSync(path.join(env.PENWICK_DATA_DIR, 'file-associations.json'), 'utf8'));
    assert.deepEqual(Object.keys(backup.associations), ['md', 'txt']);
    assert.equal(backup.associations.md.prog_id, 'other.desktop;');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('a user tool runs its command line in a new terminal window', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-tool-'));
  const bin = path.join(root, 'bin'), records = path.join(root, 'records');
  fs.mkdirSync(bin);
  fs.mkdirSync(records);
  fs.writeFileSync(path.join(bin, 'x-terminal-emulator'),
    '#!/bin/sh\n' +
    `{ printf 'folder=%s\\n' "$PWD"; for a in "$@"; do printf 'arg=%s\\n' "$a"; done; } > "${records}/record.tmp"\n` +
    `/bin/mv "${records}/record.tmp" "${records}/record"\n`, { mode: 0o755 });
  // Only the stub is on PATH, so that without it no terminal program is found.
  const { home, env } = desktopEnv(root, { PENWICK_TEST_LAUNCHES: 'desktop', PATH: bin });
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], env);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    const recorded = arrival(records, 'record');
    // The example tool "Git status" runs in the home folder when no file is open.
    await run(page, 'tool.git-status');
    await page.waitForFunction(() => document.querySelector('.toast')?.textContent === 'Started: Git status');
    await recorded;
    // The example keeps the window open: the shell waits for Enter after the command.
    assert.equal(fs.readFileSync(path.join(records, 'record'), 'utf8'),
      `folder=${home}\narg=-e\narg=/bin/sh\narg=-c\narg=git status\nprintf '\\n%s' 'Press Enter to close this window.'; read -r answer\narg=penwick\n`);
    // Paths reach the shell as the system names them, not as drive-letter display paths, and as
    // the shell's positional parameters: never read as shell text.
    fs.rmSync(path.join(records, 'record'));
    const again = arrival(records, 'record');
    await page.evaluate(() => window.penwick.setTools([{ id: 'where', name: 'Where', command: 'ls $(HOME)', dir: '', save: 'none', keepOpen: false, keys: '' }], false));
    await run(page, 'tool.where');
    await again;
    assert.equal(fs.readFileSync(path.join(records, 'record'), 'utf8'),
      `folder=${home}\narg=-e\narg=/bin/sh\narg=-c\narg=ls "\${1}"\narg=penwick\narg=${home}\n`);
    // No terminal program at all: said so, quoting the command as the user wrote it.
    fs.rmSync(path.join(bin, 'x-terminal-emulator'));
    await page.evaluate(() => window.penwick.setTools([{ id: 'list', name: 'List', command: 'ls -l', dir: '', save: 'none', keepOpen: true, keys: '' }], false));
    await run(page, 'tool.list');
    await page.waitForFunction(() => document.querySelector('.toast.error'));
    assert.equal(await page.textContent('.toast'), 'Cannot run "ls -l": no terminal program was found: install one (such as xterm) or name it in the TERMINAL variable');
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
