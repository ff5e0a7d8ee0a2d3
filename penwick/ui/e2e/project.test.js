// The project tools in the real page against the real back end: a git
// repository made by git in a temporary folder, opened as the workspace;
// its tree, find in files with the ignore files, replace in files keeping
// the overwritten text in the browser database, the git change marks and
// branch, compare with the last commit, and the file history dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { binaryDir, launchBrowser, patience, startServer } from '../../../tools/testing/browser.mjs';

const run = (page, id) => page.evaluate((c) => { window.penwick.exec(c); }, id);
const git = (cwd, ...args) => execFileSync('git', args, { cwd, encoding: 'utf8', env: { ...process.env, GIT_CONFIG_GLOBAL: '/dev/null', GIT_CONFIG_SYSTEM: '/dev/null' } });

async function until(page, fn, arg, timeout = patience) {
  try {
    await page.waitForFunction(fn, arg, { timeout });
  } catch (e) {
    const state = await page.evaluate(() => ({ toast: document.querySelector('.toast')?.textContent, overlay: document.querySelector('.overlay')?.textContent,
      active: window.penwick.active?.name, docs: window.penwick.docs.map((d) => d.name) }));
    throw new Error(e.message + ' ' + JSON.stringify(state));
  }
}

test('workspace tree, find and replace in files, history, git marks and compare', { timeout: 540000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-project-'));
  const c = path.join(root, 'c');
  const proj = path.join(c, 'proj');
  fs.mkdirSync(path.join(proj, 'src'), { recursive: true });
  fs.mkdirSync(path.join(proj, 'node_modules'));
  fs.writeFileSync(path.join(proj, 'src', 'a.txt'), 'alpha beta\nsecond\n');
  fs.writeFileSync(path.join(proj, 'src', 'b.md'), '# beta\n');
  fs.writeFileSync(path.join(proj, 'node_modules', 'dep.txt'), 'beta\n');
  fs.writeFileSync(path.join(proj, 'build.log'), 'beta\n');
  fs.writeFileSync(path.join(proj, '.gitignore'), '*.log\n');
  git(proj, 'init', '-q', '-b', 'trunk');
  git(proj, 'add', 'src', '.gitignore');
  git(proj, '-c', 'user.name=T', '-c', 'user.email=t@example.org', 'commit', '-q', '-m', 'first');

  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');

    // The folder as the workspace: tree in natural order, folders first, status button.
    await page.evaluate(() => window.penwick.setWorkspace({ drive: 'C', path: ['proj'], name: 'proj' }));
    await page.waitForSelector('.ws-panel:not([hidden]) .ws-row');
    const rows = () => page.$$eval('.ws-row .ws-name', (r) => r.map((x) => x.textContent));
    assert.deepEqual(await rows(), ['.git', 'node_modules', 'src', '.gitignore', 'build.log']);
    assert.equal(await page.textContent('.st-ws'), '⌗ proj');
    assert.ok(await page.$eval('.main-row', (m) => m.classList.contains('has-ws') && getComputedStyle(m).gridTemplateColumns.startsWith('260px')));
    await page.click('.ws-row:has(.ws-name:text-is("src"))');
    await until(page, () => document.querySelectorAll('.ws-row').length === 7);
    await page.click('.ws-row:has(.ws-name:text-is("a.txt"))');
    await until(page, () => window.penwick.active?.name === 'a.txt');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('penwick.workspace'))).expanded, ['proj/src']);
    await until(page, () => window.penwick.wsIndex.length === 4);

    // Git: the branch in the status bar.
    await until(page, () => document.querySelector('.st-git').textContent === '⎇ trunk');

    // Find in files with the ignore files on: node_modules is left out by default, build.log by .gitignore.
    await run(page, 'search.findInFiles');
    await page.waitForSelector('.fif-dlg');
    await page.fill('.fif-dlg input[aria-label="Find what:"]', 'beta');
    assert.equal(await page.inputValue('.fif-dlg input[aria-label="Folder:"]'), 'C:\\proj');
    await page.check('.fif-dlg label:has-text("Skip files ignored by .gitignore") input');
    await page.click('.dlg-btns button:has-text("Find all")');
    await until(page, () => !document.querySelector('.fif-panel').hidden && /matches in/.test(document.querySelector('.fif-title').textContent));
    assert.equal(await page.textContent('.fif-title'), '"beta" in C:\\proj: 2 matches in 2 files');
    assert.deepEqual(await page.$$eval('.fif-path', (r) => r.map((x) => x.textContent)), ['proj\\src\\a.txt', 'proj\\src\\b.md']);

    // Replace in files: the open tab changes unsaved, the other file on disk, its old text kept as a version.
    await run(page, 'search.findInFiles');
    await page.waitForSelector('.fif-dlg');
    await page.fill('.fif-dlg input[aria-label="Replace with:"]', 'gamma');
    await page.click('.dlg-btns button:has-text("Replace in files")');
    await until(page, () => /Replace 2 matches of "beta" with "gamma" in 2 files\?/.test(document.querySelector('.overlay')?.textContent ?? ''));
    assert.match(await page.textContent('.overlay'), /1 of them is open in a tab/);
    await page.click('.overlay .dlg-btns button:has-text("Replace")');
    await until(page, () => document.querySelector('.toast').textContent === '2 replacements in 2 files. 1 file was changed in its tab and is not saved yet.');
    assert.equal(fs.readFileSync(path.join(proj, 'src', 'b.md'), 'utf8'), '# gamma\n');
    assert.equal(fs.readFileSync(path.join(proj, 'src', 'a.txt'), 'utf8'), 'alpha beta\nsecond\n');
    const a = await page.evaluate(() => [window.penwick.active.editor.getValue(), window.penwick.active.dirty]);
    assert.deepEqual(a, ['alpha gamma\nsecond\n', true]);
    const kept = await page.evaluate(async () => ({ dbs: (await indexedDB.databases()).map((d) => d.name), list: await window.penwick.history.list() }));
    assert.ok(kept.dbs.includes('penwick-history'));
    assert.deepEqual(kept.list.map((v) => [v.file, v.reason]), [['C:/proj/src/b.md', 'replace']]);

    // The changed line is marked in the gutter against the last commit.
    await until(page, () => document.querySelectorAll('.pane-0 .zq-chg-modified').length === 1);
    // Its clone shows the marks and the branch as well.
    await run(page, 'view.cloneOther');
    await until(page, () => window.penwick.active?.isClone && document.querySelectorAll('.pane-1 .zq-chg-modified').length === 1);
    assert.equal(await page.textContent('.st-git'), '⎇ trunk');
    // The engine switched there and back (the clone closes): the marks stay.
    await run(page, 'editor.engine');
    await until(page, () => window.penwick.editorEngine === 'classic');
    await run(page, 'editor.engine');
    await until(page, () => window.penwick.editorEngine === 'cm6' && document.querySelector('.pane-0 .cm-editor'));
    await until(page, () => document.querySelectorAll('.pane-0 .zq-chg-modified').length === 1);
    // Brought back by the session of a reloaded page, the file has its marks and branch again.
    await page.evaluate(() => window.penwick.saveSessionNow());
    await page.reload();
    await page.waitForSelector('body[data-booted="true"]');
    await until(page, () => window.penwick.active?.name === 'a.txt' && window.penwick.active.dirty);
    await until(page, () => document.querySelectorAll('.pane-0 .zq-chg-modified').length === 1 && document.querySelector('.st-git').textContent === '⎇ trunk');

    // Compare with the last commit, then end it.
    await run(page, 'compare.git');
    await until(page, () => !document.querySelector('.cmp-bar').hidden);
    assert.equal(await page.textContent('.cmp-title'), 'a.txt ↔ a.txt (last commit): 1 change (+1 \u22121)');
    assert.equal(await page.$$eval('.pane-0 .cm-zq-diff-mod', (l) => l.length), 1);
    assert.equal(await page.$$eval('.pane-1 .cm-zq-diff-mod', (l) => l.length), 1);
    await run(page, 'compare.end');
    await until(page, () => document.querySelector('.cmp-bar').hidden && window.penwick.docs.every((d) => !d.temp));

    // Saving keeps the disk version; the history dialog shows the change since it.
    await page.evaluate(() => window.penwick.active.editor.focus());
    await page.keyboard.press('Control+s');
    await until(page, () => !window.penwick.active.dirty);
    await run(page, 'file.history');
    await page.waitForSelector('.history-dlg .hist-row');
    await until(page, () => /^Since this version: \+1 lines, -1 lines/.test(document.querySelector('.hist-head').textContent));
    assert.deepEqual(await page.$$eval('.hist-line.add, .hist-line.del', (l) => l.map((x) => x.textContent)), ['- alpha beta', '+ alpha gamma']);
    assert.match(await page.textContent('.hist-what'), /3 lines · before a save/);
    await page.click('.overlay .dlg-btns button:has-text("Restore this version")');
    await until(page, () => window.penwick.active.editor.getValue() === 'alpha beta\nsecond\n' && window.penwick.active.dirty);

    // Renamed in the tree, the edited open file keeps its tab, which saves the new file.
    await page.click('.ws-row:has(.ws-name:text-is("a.txt"))', { button: 'right' });
    await page.click('.ctx-menu .menu-item:has-text("Rename...")');
    await page.fill('.overlay input', 'notes.md');
    await page.click('.overlay button:text-is("OK")');
    await until(page, () => document.title === '* notes.md - Penwick');
    await until(page, () => [...document.querySelectorAll('.ws-row .ws-name')].some((n) => n.textContent === 'notes.md'));
    assert.equal(await page.evaluate(() => window.penwick.active.language), 'markdown');
    await page.evaluate(() => window.penwick.active.editor.focus());
    await page.keyboard.press('Control+s');
    await until(page, () => document.title === 'notes.md - Penwick');
    assert.equal(fs.readFileSync(path.join(proj, 'src', 'notes.md'), 'utf8'), 'alpha beta\nsecond\n');
    assert.equal(fs.existsSync(path.join(proj, 'src', 'a.txt')), false, 'the old name is not written back');

    // From the keys alone: the row's menu on the Menu key, Escape, and the tree still has the keys;
    // a rename asked from that menu and cancelled gives them back to the tree too.
    await page.focus('.ws-tree');
    const picked = () => page.$eval('.ws-row.on .ws-name', (n) => n.textContent);
    const before = await picked();
    await page.keyboard.press('ContextMenu');
    await page.waitForSelector('.ctx-menu');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.ctx-menu', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'ws-tree');
    await page.keyboard.press('ArrowUp');
    assert.notEqual(await picked(), before, 'Up moves in the tree');
    await page.keyboard.press('ContextMenu');
    await page.click('.ctx-menu .menu-item:has-text("Rename...")');
    await page.waitForSelector('.overlay input');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.overlay input', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'ws-tree');

    // Closed, the workspace leaves no button in the status bar.
    await page.evaluate(() => window.penwick.exec('workspace.close'));
    await page.waitForSelector('.ws-panel', { state: 'hidden' });
    assert.equal(await page.$eval('.st-ws', (b) => getComputedStyle(b).display), 'none');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
