// The synthesizer page's browser tests each run against the panel bridge: a real instance over the data
// folder the test prepared, in a fresh browser, with the page's uncaught errors collected for the test.
import path from 'node:path';
import { binaryDir, launchBrowser, patience, startServer } from '../../../tools/testing/browser.mjs';

const bridge = path.join(binaryDir, 'tonewright/plugin/src/tonewright_panel_bridge');

/** Opens the panel with the bridge's environment `env` and waits until it is ready; `close()` ends both. */
export async function openPanel(env, browserOptions) {
  const server = await startServer(bridge, [], env);
  let browser = null;
  const close = async () => {
    if (browser) await browser.close();
    await server.stop();
  };
  try {
    browser = await launchBrowser(browserOptions);
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector('#app[data-ready="1"]');
    // The status line shows the audio state every second, over any message: keep every text it shows.
    // Two texts set in one task reach the observer in one call, so each is read from its own record's
    // new node, not from the line (which by then holds only the last).
    await page.evaluate(() => {
      const line = document.getElementById('status');
      window.__said = [line.textContent];
      window.__saidFrom = 0;
      new MutationObserver((records) => {
        for (const r of records) {
          if (r.type === 'characterData') window.__said.push(r.target.data);
          else for (const n of r.addedNodes) window.__said.push(n.textContent);
        }
      }).observe(line, { childList: true, characterData: true, subtree: true });
    });
    return { server, browser, page, errors, close };
  } catch (e) {
    await close();
    throw e;
  }
}

/** Waits until the status line has shown `text` since the last text this found (so a repeat needs a new showing). */
export async function saidInStatus(page, text, timeout = patience) {
  await page.waitForFunction((t) => {
    const i = window.__said.indexOf(t, window.__saidFrom);
    if (i < 0) return false;
    window.__saidFrom = i + 1;
    return true;
  }, text, { timeout });
}
