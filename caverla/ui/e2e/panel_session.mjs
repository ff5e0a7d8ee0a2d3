// The reverb page's browser tests each run against the panel's test bridge: a real instance with a data
// folder of its own, in a fresh browser, with the page's uncaught errors collected for the test to check.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, patience, startServer } from '../../../tools/testing/browser.mjs';

/**
 * Opens the panel and, unless `boot` is false, waits until it shows the instance's document. `viewport`
 * sizes the page and `init` runs in it before its own scripts. `close()` ends all of it and removes the folder.
 */
export async function openPanel(prefix, { viewport, init, boot = true, timeout = patience } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const opened = [];
  const close = async () => {
    for (const end of opened.reverse()) await end();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    const server = await startServer(path.join(binaryDir, 'caverla/plugin/src/caverla_panel_serve'), [], { CAVERLA_DATA_DIR: dir });
    opened.push(() => server.stop());
    const browser = await launchBrowser();
    opened.push(() => browser.close());
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    if (init) await page.addInitScript(init);
    if (viewport) await page.setViewportSize(viewport);
    await page.goto(server.url);
    if (boot) await page.waitForFunction(() => window.cv?.state().doc?.format === 'caverla-preset', null, { timeout, polling: 50 });
    return { dir, server, browser, page, errors, close };
  } catch (e) {
    await close();
    throw e;
  }
}
