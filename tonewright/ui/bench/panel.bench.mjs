// The panel against a real instance through the test bridge, in Chromium:
// page boot to the first interactive frame, a knob drag of 100 moves to the
// engine (messages sent, rebuild requests, end to end), and the cost of a
// poll with the scope open. Runs several times and prints min and median.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer, eventually } from '../../../tools/testing/browser.mjs';

const runs = Number(process.env.TW_PANEL_BENCH_RUNS ?? 5);
const bridge = path.join(binaryDir, 'tonewright/plugin/src/tonewright_panel_bridge');
const stats = (xs) => { const s = [...xs].sort((a, b) => a - b); return `min ${s[0].toFixed(1)}  median ${s[Math.floor(s.length / 2)].toFixed(1)}`; };

const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-panel-bench-'));
const server = await startServer(bridge, [], { TONEWRIGHT_DATA_DIR: data });
const browser = await launchBrowser({ viewport: { width: 1500, height: 1000 } });
const boot = [], drag = [], sent = [], gens = [], poll = [];
try {
  for (let r = 0; r < runs; r++) {
    const page = await browser.context.newPage();
    const t0 = Date.now();
    await page.goto(server.url);
    await page.waitForSelector('#app[data-ready="1"]');
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    boot.push(Date.now() - t0);
    // The drag: 100 pointer moves of 1 pixel each on the cutoff knob, then until the engine holds the value.
    const s0 = await page.evaluate(() => fetch('__stats').then((x) => x.json()));
    const knob = page.locator('[data-learn="dFilterCutoff"] .knob-face');
    await knob.scrollIntoViewIfNeeded();
    const before = Number(await knob.getAttribute('aria-valuenow'));
    const b = await knob.boundingBox();
    const x = b.x + b.width / 2, y = b.y + b.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    const d0 = Date.now();
    // Down lowers the value; the patch stays between runs, so go where there is room.
    const dir = before > 64 ? 1 : -1;
    for (let i = 1; i <= 100; i++) await page.mouse.move(x, y + dir * i);
    await page.mouse.up();
    const want = Number(await knob.getAttribute('aria-valuenow'));
    if (want === before) throw new Error(`the drag did not move the knob (${before})`);
    await eventually(() => page.evaluate((w) => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => Math.abs(d.dfilter.cutoff - w) < 0.01), want));
    drag.push(Date.now() - d0);
    const g = await page.evaluate(() => fetch('__stats').then((x) => x.json()));
    gens.push(g.patchGeneration - s0.patchGeneration);
    sent.push(g.setParams - s0.setParams);
    // Poll cost: audio_scope with since, as the scope view asks it, and meters.
    poll.push(await page.evaluate(async () => {
      const s = window.__TRAMSEL_SHELL__;
      let since = null;
      const t = performance.now();
      for (let i = 0; i < 50; i++) {
        const r = await s.invoke('audio_scope', since === null ? { frames: 2048 } : { frames: 2048, since });
        since = r.frames;
        await s.invoke('meters', {});
      }
      return (performance.now() - t) / 50;
    }));
    await page.close();
  }
  console.log(`panel boot to first interactive frame (ms): ${stats(boot)}`);
  console.log(`knob drag of 100 moves to the engine (ms): ${stats(drag)}; set_param messages ${stats(sent)}; patch rebuild requests ${stats(gens)}`);
  console.log(`one scope poll plus one meters poll (ms): ${stats(poll)}`);
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(data, { recursive: true, force: true });
}
