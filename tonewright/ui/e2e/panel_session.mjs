// The synthesizer page's browser tests each run against the panel bridge: a real instance over the data
// folder the test prepared, in a fresh browser, with the page's uncaught errors collected for the test.
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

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
    await page.waitForSelector('#app[data-ready="1"]', { timeout: 20000 });
    return { server, browser, page, errors, close };
  } catch (e) {
    await close();
    throw e;
  }
}
