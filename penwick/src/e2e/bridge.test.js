import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

test('the page reaches the real back end through the bridge: files, backups and a second launch', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-bridge-'));
  fs.mkdirSync(path.join(root, 'c'));
  fs.writeFileSync(path.join(root, 'c', 'notes.txt'), 'line\n');
  const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], {
    PENWICK_DATA_DIR: path.join(root, 'data'),
    PENWICK_TEST_DRIVES: `C=${path.join(root, 'c')}`,
  });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    // The page's own session keeping deletes backups it takes for stale (its run's, or of no
    // run's time): the key is another run's, written now, which it leaves alone.
    const key = `${Date.now().toString(36)}.b1dge0-1`;
    const out = await page.evaluate(async (key) => {
      const s = window.__TRAMSEL_SHELL__;
      const r = {};
      r.info = await s.invoke('fs_info');
      const hdr = encodeURIComponent(JSON.stringify({ drive: 'C', path: ['new', 'a.txt'], tag: 'k3x9', append: false, last: true, mtime: 1700000000123 }));
      r.write = await s.invoke('fs_write', new TextEncoder().encode('héllo'), { headers: { 'x-lm': hdr } });
      r.stat = await s.invoke('fs_stat', { drive: 'C', path: ['new', 'a.txt'] });
      r.read = new TextDecoder().decode(await s.invoke('fs_read', { drive: 'C', path: ['new', 'a.txt'], limit: null }));
      r.missing = await s.invoke('fs_read', { drive: 'C', path: ['nope.txt'], limit: null }).catch((e) => e);
      await s.invoke('backup_put', { key, text: 'unsaved' });
      r.keys = await s.invoke('backup_keys');
      r.events = [];
      await s.listen('penwick-cli-args', (e) => r.events.push(e.payload));
      window.__r = r;
      return r;
    }, key);
    assert.equal(out.info.drives[0].id, 'C');
    assert.equal(out.write, null);
    assert.deepEqual(out.stat, { name: 'a.txt', isDir: false, size: 6, mtime: 1700000000123, hidden: false });
    assert.equal(out.read, 'héllo');
    assert.equal(out.missing, 'Not found');
    assert.ok(out.keys.includes(key), String(out.keys));
    assert.equal(fs.readFileSync(path.join(root, 'data', 'backups', `zb-${key}.txt`), 'utf8'), 'unsaved');

    server.child.stdin.write(`second-launch\t${path.join(root, 'c')}\tnotes.txt:2\n`);
    await page.waitForFunction(() => window.__r.events.length > 0);
    const events = await page.evaluate(() => window.__r.events);
    const notes = path.join(root, 'c', 'notes.txt');
    assert.deepEqual(events.map((e) => e.list), [['-n2', notes]]);
    // Located and stat'ed on the way, not read: the page reads it whole.
    assert.deepEqual(events[0].files.map((f) => [f.at, f.text, f.file.loc, f.file.stat?.name, f.file.bytes]), [[1, notes, { drive: 'C', path: ['notes.txt'] }, 'notes.txt', null]]);
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
