import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

test('a page built by the pipeline loads from the embedded table and runs its bundle', async () => {
  const server = await startServer(path.join(binaryDir, 'platform/testserve/smoke_serve'));
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    assert.equal(await page.title(), 'Smoke');
    assert.equal(await page.textContent('#out'), 'Hello from the bundle');
    const color = await page.$eval('#out', (el) => getComputedStyle(el).color);
    assert.equal(color, 'rgb(10, 20, 30)');
    const missing = await page.request.get(server.url + 'nope.js');
    assert.equal(missing.status(), 404);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
  }
});
