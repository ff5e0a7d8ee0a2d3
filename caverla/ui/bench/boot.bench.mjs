// Panel boot time: from the page's open request to its first document drawn,
// in Chromium against a real instance through the loopback test bridge.
// Repeated; prints the minimum and the median in milliseconds.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const runs = Number(process.env.CAVERLA_BOOT_RUNS ?? 10);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cv-boot-'));
const server = await startServer(path.join(binaryDir, 'caverla/plugin/src/caverla_panel_serve'), [], { CAVERLA_DATA_DIR: dir });
const browser = await launchBrowser();
const times = [];
try {
  for (let i = 0; i < runs; i++) {
    const page = await browser.context.newPage();
    const start = performance.now();
    await page.goto(server.url);
    await page.waitForFunction(() => window.cv?.state().doc && document.querySelector('#knob-bank .knob'), null, { polling: 5 });
    times.push(performance.now() - start);
    await page.close();
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
times.sort((a, b) => a - b);
console.log(`panel boot: min ${times[0].toFixed(1)} ms, median ${times[Math.floor(times.length / 2)].toFixed(1)} ms over ${runs} runs`);
