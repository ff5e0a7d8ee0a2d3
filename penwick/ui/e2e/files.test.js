// The page against the real back end through the test bridge: files made on
// disk are opened through the page's own file dialog, edited, saved and read
// back byte for byte in three encodings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer, eventually } from '../../../tools/testing/browser.mjs';

const utf16le = (s) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(s, 'utf16le')]);

/**
 * Runs `body` with the booted page against the bridge over drive C = `c` (data in `root`), then removes `root`.
 * `fileSizeLimit` (bytes, a multiple of 512): the back end's writes of longer files fail, as on a full disk.
 */
async function withPage(root, c, body, { fileSizeLimit } = {}) {
  const bridge = path.join(binaryDir, 'penwick/src/penwick_bridge');
  const [program, args] = fileSizeLimit ? ['/bin/sh', ['-c', `trap '' XFSZ; ulimit -f ${fileSizeLimit / 512}; exec "$0"`, bridge]] : [bridge, []];
  const server = await startServer(program, args, {
    PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}`,
  });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await body({ server, page });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
}

test('files open through the file dialog and save back byte for byte', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  const cases = [
    ['u8.txt', Buffer.from('héllo ✓\n', 'utf8'), Buffer.from('héllo ✓\n!', 'utf8'), 'UTF-8'],
    ['u16.txt', utf16le('Grüße\r\nzwei\r\n'), utf16le('Grüße\r\nzwei\r\n!'), 'UTF-16 LE'],
    ['w1252.txt', Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x20, 0x80, 0x0a]), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x20, 0x80, 0x0a, 0x21]), 'Windows-1252'],
  ];
  for (const [name, bytes] of cases) fs.writeFileSync(path.join(c, name), bytes);
  await withPage(root, c, async ({ server, page }) => {
    for (const [name, , want, encLabel] of cases) {
      await page.keyboard.press('Control+o');
      await page.waitForSelector('.fb-dlg .fb-row');
      await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
      await page.waitForFunction((n) => document.title === n + ' - Penwick', name);
      assert.equal(await page.textContent('.st-enc'), encLabel, name);
      await page.click('.pane-0 .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('!');
      await page.keyboard.press('Control+s');
      await page.waitForFunction((n) => document.title === n + ' - Penwick', name);
      assert.deepEqual(fs.readFileSync(path.join(c, name)), want, name);
    }

    // A path typed to a file without an extension opens it; a folder that is not there says so plainly.
    fs.writeFileSync(path.join(c, 'Makefile'), 'all:\n');
    await page.keyboard.press('Control+o');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.fill('.fb-dlg .fb-path', 'C:\\nope\\deeper');
    await page.press('.fb-dlg .fb-path', 'Enter');
    await page.waitForSelector('.fb-dlg .fb-err');
    assert.equal(await page.textContent('.fb-dlg .fb-err'), 'Cannot open: Not found');
    await page.fill('.fb-dlg .fb-path', 'C:/Makefile');
    await page.press('.fb-dlg .fb-path', 'Enter');
    await page.waitForSelector('.fb-dlg .fb-row:has(.fb-nm:text-is("Makefile"))');
    assert.equal(await page.inputValue('.fb-dlg .fb-path'), 'C:\\');
    await page.click('.fb-dlg button:text-is("Open")');
    await page.waitForFunction(() => document.title === 'Makefile - Penwick');

    // A folder of 3,000 files: only the rows near the view are made; letters typed go to a name far
    // down, which Enter opens; the list scrolls to its last row.
    fs.mkdirSync(path.join(c, 'many'));
    for (let i = 1; i <= 3000; i++) fs.writeFileSync(path.join(c, 'many', `f_${String(i).padStart(4, '0')}.txt`), `file ${i}\n`);
    await page.keyboard.press('Control+o');
    await page.dblclick('.fb-dlg .fb-row:has(.fb-nm:text-is("many"))');
    await page.waitForSelector('.fb-dlg .fb-row:has(.fb-nm:text-is("f_0001.txt"))');
    assert.ok(await page.$$eval('.fb-dlg .fb-row', (r) => r.length) < 200, 'rows near the view only');
    await page.evaluate(() => { const l = document.querySelector('.fb-dlg .fb-list'); l.scrollTop = l.scrollHeight; });
    await page.waitForSelector('.fb-dlg .fb-row:has(.fb-nm:text-is("f_3000.txt"))');
    await page.focus('.fb-dlg .fb-list');
    await page.keyboard.type('f_2718');
    assert.equal(await page.textContent('.fb-dlg .fb-row.sel .fb-nm'), 'f_2718.txt');
    assert.equal(await page.evaluate(() => {
      const l = document.querySelector('.fb-dlg .fb-list'), r = l.querySelector('.fb-row.sel').getBoundingClientRect(), b = l.getBoundingClientRect();
      return r.top >= b.top - 1 && r.bottom <= b.bottom + 1;
    }), true, 'the marked row is in view');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.title === 'f_2719.txt - Penwick');
    // The same folder as the workspace: its tree makes only the rows near the view too.
    await page.evaluate(() => window.penwick.setWorkspace({ drive: 'C', path: ['many'], name: 'many' }));
    await page.waitForSelector('.ws-panel:not([hidden]) .ws-row');
    assert.ok(await page.$$eval('.ws-row', (r) => r.length) < 200, 'tree rows near the view only');
    await page.focus('.ws-tree');
    await page.keyboard.press('End');
    await page.waitForSelector('.ws-row.on:has(.ws-name:text-is("f_3000.txt"))');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.title === 'f_2999.txt - Penwick');
    // Drawn again while the sidebar is hidden, it still makes only the rows near the view once shown.
    await page.evaluate(() => window.penwick.exec('workspace.toggle'));
    await page.waitForSelector('.ws-panel', { state: 'hidden' });
    await page.evaluate(() => window.penwick.wsPanel.refresh());
    await page.evaluate(() => window.penwick.exec('workspace.toggle'));
    await page.waitForSelector('.ws-panel:not([hidden]) .ws-row');
    await page.waitForFunction(() => { const n = document.querySelectorAll('.ws-row').length; return n > 0 && n < 200; });
    await page.evaluate(() => window.penwick.closeWorkspace());
    await page.click('.pane-0 .tab:has-text("f_2719.txt")');

    // A second launch hands its file to this page, which opens it at the given line.
    fs.writeFileSync(path.join(c, 'cli.txt'), 'one\ntwo\nthree\n');
    server.child.stdin.write(`second-launch\t${c}\tcli.txt:2\n`);
    await page.waitForFunction(() => document.title === 'cli.txt - Penwick');
    await page.waitForFunction(() => document.querySelector('.st-lncol').textContent === 'Ln 2, Col 1');
    await page.click('.pane-0 .tab:has-text("w1252.txt")');

    // An unsaved edit and an untitled text come back after a reload, kept in the back end's backups folder.
    await page.click('.pane-0 .cm-content');
    await page.keyboard.type('?');
    await page.keyboard.press('Control+n');
    await page.click('.pane-0 .cm-content');
    await page.keyboard.type('scratch notes');
    await page.waitForFunction(() => (JSON.parse(localStorage.getItem('penwick.session') ?? 'null')?.docs ?? []).filter((d) => d.backup).length === 2);
    const backups = fs.readdirSync(path.join(root, 'data', 'backups')).filter((f) => f.startsWith('zb-'));
    assert.equal(backups.length, 2, backups.join());
    await page.reload();
    await page.waitForSelector('body[data-booted="true"]');
    const tabs = await page.$$eval('.pane-0 .tab-name', (t) => t.map((x) => x.textContent));
    assert.deepEqual(tabs, ['u8.txt', 'u16.txt', '* w1252.txt', 'Makefile', 'f_2719.txt', 'f_2999.txt', 'cli.txt', '* Untitled']);
    assert.equal(await page.title(), '* Untitled - Penwick', 'the active tab comes back');
    assert.equal(await page.evaluate(() => window.penwick.active.editor.getValue()), 'scratch notes');
  });
});

test('"Save as" onto a file that exists replaces it only when the user says so', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  fs.writeFileSync(path.join(c, 'kept.txt'), 'precious\n');
  await withPage(root, c, async ({ page }) => {
    const saveAs = async (name) => {
      await page.keyboard.press('Control+s');
      await page.waitForSelector('.fb-dlg .fb-row');
      await page.fill('.fb-dlg .fb-name-in', name);
      await page.keyboard.press('Enter');
    };
    const question = () => page.waitForSelector('.dialog:has(.dlg-title:has-text("File exists"))');
    await page.keyboard.press('Control+n');
    await page.click('.pane-0 .cm-content');
    await page.keyboard.type('draft');
    // A name that cannot be written is refused in the dialog, and the text stays a new one that a save asks a name for.
    await saveAs('no/such.txt');
    await page.waitForSelector('.fb-dlg .fb-msg:not([hidden])');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.fb-dlg', { state: 'detached' });
    assert.equal(await page.title(), '* Untitled - Penwick');
    await page.keyboard.press('Control+s');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.fb-dlg', { state: 'detached' });
    // A folder of that name is refused at once, without asking to replace it.
    fs.mkdirSync(path.join(c, 'orig'));
    await saveAs('orig');
    await page.waitForFunction(() => document.querySelector('.toast.show.error')?.textContent === 'Could not save "orig": A folder with this name exists');
    assert.equal(await page.$('.dialog:has(.dlg-title:has-text("File exists"))'), null);
    assert.equal(await page.title(), '* Untitled - Penwick');
    await saveAs('kept.txt');
    assert.match(await (await question()).textContent(), /"kept\.txt" already exists in this folder\. Replace it\?/);
    await page.click('.dialog button:text-is("Cancel")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal(fs.readFileSync(path.join(c, 'kept.txt'), 'utf8'), 'precious\n');
    assert.equal(await page.title(), '* Untitled - Penwick', 'the text stays an unsaved new one');
    // Agreed to, the file is replaced with no second question.
    await saveAs('kept.txt');
    await question();
    await page.click('.dialog button:text-is("Replace")');
    await page.waitForFunction(() => document.title === 'kept.txt - Penwick');
    assert.equal(fs.readFileSync(path.join(c, 'kept.txt'), 'utf8'), 'draft');
    assert.equal(await page.$('.dialog'), null);
    // A new name, and the document's own file, are saved without asking.
    await page.keyboard.type('!');
    await page.keyboard.press('Control+Shift+s');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.fill('.fb-dlg .fb-name-in', 'other.txt');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.title === 'other.txt - Penwick');
    await page.keyboard.type('?');
    await page.keyboard.press('Control+Shift+s');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.title === 'other.txt - Penwick');
    assert.equal(fs.readFileSync(path.join(c, 'other.txt'), 'utf8'), 'draft!?');
    assert.equal(await page.$('.dialog'), null);
    // An export asks the same before it writes over a page of that name.
    fs.writeFileSync(path.join(c, 'other.html'), '<p>mine</p>\n');
    await page.evaluate(() => { window.penwick.exec('file.exportHtml'); });
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.keyboard.press('Enter');
    await question();
    await page.click('.dialog button:text-is("Cancel")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal(fs.readFileSync(path.join(c, 'other.html'), 'utf8'), '<p>mine</p>\n');
  });
});

test('long names save; the file dialog keeps to the folder shown, moves by pages and keeps its width', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(path.join(c, 'sub'), { recursive: true });
  fs.mkdirSync(path.join(c, 'many'));
  const long = 'N'.repeat(240) + '.txt';
  fs.writeFileSync(path.join(c, long), 'old');
  fs.writeFileSync(path.join(c, 'Apple.txt'), 'apple\n');
  fs.writeFileSync(path.join(c, 'sub', 'Cherry.txt'), 'cherry\n');
  for (let i = 1; i <= 100; i++) fs.writeFileSync(path.join(c, 'many', `m_${String(i).padStart(3, '0')}.txt`), `${i}\n`);
  const partFiles = () => fs.readdirSync(c).filter((n) => n.includes('.lm-part-'));
  await withPage(root, c, async ({ page }) => {
    // A name of 244 bytes opens and saves back; the dialog is no wider for it.
    await page.keyboard.press('Control+o');
    await page.waitForSelector('.fb-dlg .fb-row');
    const width = await page.$eval('.fb-dlg', (d) => d.getBoundingClientRect().width);
    assert.ok(width <= 640, `the dialog is ${width} px wide`);
    await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${long}"))`);
    await page.waitForFunction((n) => document.title === n + ' - Penwick', long);
    await page.click('.pane-0 .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('!');
    await page.keyboard.press('Control+s');
    await eventually(() => fs.readFileSync(path.join(c, long), 'utf8') === 'old!', { what: 'the long name saved' });
    await page.waitForFunction((n) => document.title === n + ' - Penwick', long);
    // Save as a name of 80 characters of three bytes, 244 bytes in all.
    const wide = '文'.repeat(80) + '.txt';
    await page.keyboard.press('Control+Shift+s');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.fill('.fb-dlg .fb-name-in', wide);
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => document.title === n + ' - Penwick', wide);
    assert.equal(fs.readFileSync(path.join(c, wide), 'utf8'), 'old!');
    assert.deepEqual(partFiles(), []);
    // A name the disk cannot hold says so in a toast that wraps inside the window.
    await page.keyboard.press('Control+Shift+s');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.fill('.fb-dlg .fb-name-in', 'N'.repeat(300) + '.txt');
    await page.keyboard.press('Enter');
    const toast = await page.waitForSelector('.toast.show.error');
    assert.match(await toast.textContent(), /File name too long/);
    assert.deepEqual(await toast.evaluate((t) => [t.scrollWidth <= t.clientWidth, t.getBoundingClientRect().right <= innerWidth]), [true, true]);
    assert.deepEqual(partFiles(), []);

    // A file clicked in one folder is not opened from the next one.
    await page.keyboard.press('Control+o');
    await page.click('.fb-dlg .fb-row:has(.fb-nm:text-is("Apple.txt"))');
    await page.dblclick('.fb-dlg .fb-row:has(.fb-nm:text-is("sub"))');
    await page.waitForSelector('.fb-dlg .fb-row:has(.fb-nm:text-is("Cherry.txt"))');
    await page.click('.fb-dlg button:text-is("Open")');
    assert.equal(await page.inputValue('.fb-dlg .fb-path'), 'C:\\sub');
    assert.equal(await page.$('.fb-dlg .fb-row.sel'), null, 'nothing is chosen in sub');
    // Page Down moves the marked row a page and keeps it in view; Enter opens it.
    await page.fill('.fb-dlg .fb-path', 'C:\\many');
    await page.press('.fb-dlg .fb-path', 'Enter');
    await page.waitForSelector('.fb-dlg .fb-row:has(.fb-nm:text-is("m_001.txt"))');
    await page.focus('.fb-dlg .fb-list');
    const inView = () => page.evaluate(() => {
      const l = document.querySelector('.fb-dlg .fb-list'), r = l.querySelector('.fb-row.sel')?.getBoundingClientRect(), b = l.getBoundingClientRect();
      return !!r && r.top >= b.top - 1 && r.bottom <= b.bottom + 1;
    });
    await page.keyboard.press('End');
    assert.equal(await page.textContent('.fb-dlg .fb-row.sel .fb-nm'), 'm_100.txt');
    assert.ok(await inView(), 'the last row is in view');
    await page.keyboard.press('Home');
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageDown');
    const picked = await page.textContent('.fb-dlg .fb-row.sel .fb-nm');
    assert.ok(picked > 'm_010.txt' && picked < 'm_100.txt', picked);
    assert.ok(await inView(), 'the row a page down is in view');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => document.title === n + ' - Penwick', picked);

    // A name with a folder in it is refused while the dialog is open.
    await page.keyboard.press('Control+Shift+s');
    await page.waitForSelector('.fb-dlg .fb-row');
    await page.fill('.fb-dlg .fb-name-in', 'sub/Cherry.txt');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.fb-dlg .fb-msg:not([hidden])');
    assert.equal(await page.textContent('.fb-dlg .fb-msg'), 'A file name cannot contain any of these characters: \\ /');
    await page.fill('.fb-dlg .fb-name-in', 'Cherry.txt');
    await page.fill('.fb-dlg .fb-path', 'C:\\sub');
    await page.press('.fb-dlg .fb-path', 'Enter');
    await page.waitForSelector('.fb-dlg .fb-row:has(.fb-nm:text-is("Cherry.txt"))');
    await page.press('.fb-dlg .fb-name-in', 'Enter');
    await page.waitForSelector('.dialog:has(.dlg-title:has-text("File exists"))');
    await page.click('.dialog button:text-is("Cancel")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal(fs.readFileSync(path.join(c, 'sub', 'Cherry.txt'), 'utf8'), 'cherry\n');
  });
});

test('a long unsaved text is backed up at each pause in typing and comes back after a reload as it was', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  // Long enough to go to the back end as raw bytes; letters of two to four bytes, quotes and backslashes.
  const long = Array.from({ length: 6000 }, (_, i) => `line ${i}: "ünï" \\ ✓ 😀 tab\there`).join('\n');
  await withPage(root, c, async ({ page }) => {
    const backupOf = async (want) => {
      const file = await eventually(() => {
        if (!fs.existsSync(path.join(root, 'data', 'backups'))) return false;
        const names = fs.readdirSync(path.join(root, 'data', 'backups')).filter((f) => f.startsWith('zb-') && f.endsWith('.txt'));
        const f = names.map((n) => path.join(root, 'data', 'backups', n)).find((n) => fs.readFileSync(n, 'utf8') === want);
        return f ?? false;
      }, { timeout: 60000, what: 'the backup of the text as typed' });
      assert.deepEqual(fs.readFileSync(file), Buffer.from(want, 'utf8'), 'the backup holds the text\'s UTF-8 bytes');
    };
    await page.keyboard.press('Control+n');
    await page.evaluate((t) => window.penwick.active.editor.setValue(t), long);
    await page.click('.pane-0 .cm-content');
    await page.evaluate((n) => window.penwick.active.editor.setSelection(n), long.length);
    await page.keyboard.type(' typed');
    await backupOf(long + ' typed');
    // The next pause backs up the text again, with what was typed since.
    await page.keyboard.type(' ünd more');
    await backupOf(long + ' typed ünd more');
    await page.reload();
    await page.waitForSelector('body[data-booted="true"]');
    await page.waitForFunction(() => window.penwick.active?.name === 'Untitled');
    assert.equal(await page.evaluate(() => window.penwick.active.editor.getValue()), long + ' typed ünd more');
  });
});

test('a large file shows while it is read, arrives whole and saves back unedited byte for byte', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  // About 9 MB: letters of two and three bytes across the piece ends, line feeds, then CR LF at the end.
  const line = 'ünïcödé ✓ text of a line that is long enough\n';
  const text = line.repeat(Math.ceil(9e6 / Buffer.byteLength(line))) + 'last\r\nlines\r\n';
  const bytes = Buffer.from(text, 'utf8');
  fs.writeFileSync(path.join(c, 'big.log'), bytes);
  await withPage(root, c, async ({ server, page }) => {
    server.child.stdin.write(`second-launch\t${c}\tbig.log\n`);
    await page.waitForFunction(() => document.title === 'big.log - Penwick');
    // Ctrl+End while the rest is read: the caret keeps to the end as the text grows.
    await page.click('.pane-0 .cm-content');
    const readingAtKey = await page.evaluate(() => !!window.penwick.active.loading);
    await page.keyboard.press('Control+End');
    await page.waitForFunction(() => window.penwick.active?.name === 'big.log' && !window.penwick.active.loading, null, { timeout: 240000 });
    const lines = text.split('\n').length;
    await page.waitForFunction((n) => document.querySelector('.st-lncol').textContent === `Ln ${n}, Col 1`, lines);
    assert.deepEqual(await page.evaluate(() => { const e = window.penwick.active.editor; return [e.selectionStart, e.docLength()]; }),
      Array(2).fill(text.length - 2), `the end of the whole file (the key came ${readingAtKey ? 'while' : 'after'} it was read)`);
    const got = await page.evaluate(() => {
      const d = window.penwick.active;
      const t = d.editor.getValue();
      return { length: t.length, head: t.slice(0, 200), tail: t.slice(-200), cr: t.indexOf('\r'), enc: d.encoding, eol: d.eol, dirty: d.dirty };
    });
    const want = text.replace(/\r\n/g, '\n');
    assert.deepEqual(got, { length: want.length, head: want.slice(0, 200), tail: want.slice(-200), cr: -1, enc: 'utf-8', eol: '\n', dirty: false });
    assert.equal(await page.textContent('.st-enc'), 'UTF-8');
    await page.click('.pane-0 .cm-content');
    await page.keyboard.press('Control+s');
    await page.waitForSelector('.toast:has-text("Saved big.log")');
    assert.ok(fs.readFileSync(path.join(c, 'big.log')).equals(bytes), 'the mixed line endings are written back as they were');
  });
});

for (const engine of ['cm6', 'classic']) {
  test(`files handed over at once: the one given a line shows that line when its tab is shown (${engine})`, { timeout: 300000 }, async () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
    const c = path.join(root, 'c');
    fs.mkdirSync(c);
    fs.writeFileSync(path.join(c, 'e.txt'), Array.from({ length: 400 }, (_, i) => `line ${i + 1}`).join('\n'));
    fs.writeFileSync(path.join(c, 'f.txt'), 'other\n');
    await withPage(root, c, async ({ server, page }) => {
      if (engine === 'classic') {
        await page.evaluate(() => window.penwick.exec('editor.engine'));
        await page.waitForSelector('.pane-0 .ed-ta');
      }
      const caretShown = async () => {
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        return page.evaluate(() => {
          const e = window.penwick.active.editor, line = e.status().line - 1, top = e.topLine();
          return line >= top && line < top + e.visibleLines();
        });
      };
      server.child.stdin.write(`second-launch\t${c}\te.txt:200\tf.txt\n`);
      await page.waitForFunction(() => document.title === 'f.txt - Penwick' && window.penwick.docs.some((d) => d.name === 'e.txt'));
      await page.click('.pane-0 .tab:has-text("e.txt")');
      await page.waitForFunction(() => document.querySelector('.st-lncol').textContent === 'Ln 200, Col 1');
      assert.ok(await caretShown(), 'the caret line is in view');
      // Sent to a line and hidden before the next frame draws the scroll, the tab still shows that line when shown again.
      await page.evaluate(() => {
        const p = window.penwick;
        p.active.editor.gotoLine(50);
        p.activate(p.docs.find((d) => d.name === 'f.txt'));
      });
      await page.click('.pane-0 .tab:has-text("e.txt")');
      await page.waitForFunction(() => document.querySelector('.st-lncol').textContent === 'Ln 50, Col 1');
      assert.ok(await caretShown(), 'the line gone to just before the tab was hidden is in view');
    });
  });
}

test('a text whose backup the disk refuses comes back after a restart as typed last, not as the older backup', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
  const c = path.join(root, 'c');
  fs.mkdirSync(c);
  const backups = path.join(root, 'data', 'backups');
  const backupHolding = (want) => eventually(() => fs.existsSync(backups) &&
    fs.readdirSync(backups).some((n) => n.endsWith('.txt') && fs.readFileSync(path.join(backups, n), 'utf8') === want), { what: 'the backup on disk' });
  const newer = 'older' + ' and newer'.repeat(1000);
  await withPage(root, c, async ({ page }) => {
    await page.keyboard.press('Control+n');
    await page.click('.pane-0 .cm-content');
    await page.keyboard.type('older');
    await backupHolding('older');
    // Too long for the disk now: its backup goes to the browser database only.
    await page.keyboard.insertText(newer.slice(5));
    const key = await page.evaluate(() => JSON.parse(localStorage.getItem('penwick.session')).docs.find((d) => d.backup).backup);
    await eventually(() => page.evaluate(([k, t]) => window.penwick.store.legacy.get(k).then((v) => v === t), [key, newer]));
    await page.reload();
    await page.waitForSelector('body[data-booted="true"]');
    await page.waitForFunction(() => window.penwick.active?.name === 'Untitled');
    assert.equal(await page.evaluate(() => window.penwick.active.editor.getValue()), newer);
  }, { fileSizeLimit: 4096 });
});

test('part files of backups that a stopped write left go when the back end first serves the folder, unless another editor shares it', async () => {
  for (const shared of [false, true]) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-page-'));
    const c = path.join(root, 'c');
    const backups = path.join(root, 'data', 'backups');
    fs.mkdirSync(c);
    fs.mkdirSync(backups, { recursive: true });
    const leftover = path.join(backups, 'zb-m0.old000-6.txt.part-5IlGJt');
    const other = path.join(backups, 'notes.txt.part-5IlGJt');
    for (const f of [leftover, other]) fs.writeFileSync(f, 'x'.repeat(4096));
    // The back end starts once the file clock has passed the leftovers' last change.
    const probe = path.join(root, 'probe');
    const changed = (f) => fs.statSync(f, { bigint: true }).ctimeNs;
    await eventually(() => { fs.writeFileSync(probe, ''); return changed(probe) > changed(leftover); }, { every: 1, what: 'a later file time' });
    // Another editor's hold on the folder, as the back end takes it.
    const holder = shared ? spawn('flock', ['-s', backups, '-c', 'echo held; cat'], { stdio: ['pipe', 'pipe', 'inherit'] }) : null;
    if (holder) await new Promise((r) => holder.stdout.once('data', r));
    try {
      await withPage(root, c, async ({ page }) => {
        await page.click('.pane-0 .cm-content');
        await page.keyboard.type('x');
        await eventually(() => fs.readdirSync(backups).some((n) => /^zb-.*\.txt$/.test(n)), { what: 'the first backup' });
        assert.equal(fs.existsSync(leftover), shared, shared ? 'kept while another editor shares the folder' : 'the leftover is gone');
        assert.ok(fs.existsSync(other), 'a part file of no backup stays');
      });
    } finally {
      holder?.stdin.end();
    }
  }
});
