// The editing engines in Chromium through the test bridge and the real back
// end: the time from the last file-read answer to the first painted (and,
// where the engine colours it, coloured) view for 10 MB and 100 MB files, and
// the keystroke-to-paint latency at the end of a 1,000,000-line document, in
// each engine. Repeated; medians and 99th percentiles.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binaryDir = process.env.TRAMSEL_BINARY_DIR ?? path.resolve(here, '../../../build');
const HEADER = '/usr/include/vulkan/vulkan_structs.hpp';
const quantile = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };

function makeFiles(dir) {
  const src = fs.existsSync(HEADER) ? fs.readFileSync(HEADER, 'utf8')
    : Array.from({ length: 100_000 }, (_, i) => `struct S${i} { int a = ${i}; /* note */ const char* s = "x"; };`).join('\n');
  const sized = (mb) => { const n = Math.ceil((mb * 1e6) / src.length); return src.repeat(n).slice(0, mb * 1e6); };
  fs.writeFileSync(path.join(dir, 'ten.hpp'), sized(10));
  fs.writeFileSync(path.join(dir, 'hundred.hpp'), sized(100));
  const lines = new Array(1_000_000);
  for (let i = 0; i < lines.length; i++) lines[i] = `int v${i} = ${i}; // line ${i}`;
  fs.writeFileSync(path.join(dir, 'million.c'), lines.join('\n'));
}

// Runs in the page: remembers when the last file read was answered.
const INSTRUMENT = () => {
  const s = window.__TRAMSEL_SHELL__;
  const inv = s.invoke.bind(s);
  const wrapped = async (cmd, ...rest) => {
    const r = await inv(cmd, ...rest);
    if (cmd === 'fs_read' || cmd === 'fs_read_range') { window.__lastRead = performance.now(); window.__lastReadSeen = true; }
    return r;
  };
  try { s.invoke = wrapped; } catch { /* a frozen shell object keeps its own */ }
};

async function open(page, name) {
  await page.evaluate(() => { window.__lastRead = 0; window.__lastReadSeen = false; });
  await page.keyboard.press('Control+o');
  await page.waitForSelector('.fb-dlg .fb-row');
  // Shell objects may be frozen; where the read answer cannot be seen, the clock starts at the open request.
  await page.evaluate(() => { if (!window.__lastReadSeen) window.__lastRead = performance.now(); });
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
  const big = await Promise.race([
    page.waitForSelector('.overlay .dialog button:text-is("Open in the editor")', { timeout: 60000 }).then(() => true),
    page.waitForFunction((n) => document.title === n + ' - Penwick', name, { timeout: 120000 }).then(() => false),
  ]);
  if (big) await page.click('.overlay .dialog button:text-is("Open in the editor")');
  // The first frame that shows the document's first line, coloured where the engine colours it.
  return page.evaluate((n) => new Promise((resolve) => {
    const check = () => {
      const d = window.penwick.active;
      if (d?.name === n) {
        const e = d.editor, st = e.status();
        const shown = e.view ? e.view.dom.querySelector('.cm-line') : e.hl;
        const coloured = e.view ? !!e.view.dom.querySelector('.cm-line [class^="tok-"]') : !!e.hl.querySelector('[class^="tok-"]');
        const wantsColour = e.view ? !st.large : !st.large;
        if (shown && window.__lastRead && (coloured || !wantsColour)) {
          requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - window.__lastRead, fromRead: !!window.__lastReadSeen, coloured, large: st.large,
            heapMB: performance.memory ? performance.memory.usedJSHeapSize / 1e6 : null })));
          return;
        }
      }
      requestAnimationFrame(check);
    };
    check();
  }), name);
}

/** Keystroke-to-paint latencies: keydown to the frame after the change, at the document's end. */
async function typingLatency(page, count) {
  await page.evaluate(() => {
    window.__lat = [];
    document.addEventListener('keydown', (e) => {
      if (e.key.length !== 1) return;
      const t0 = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t0), 0));
    }, true);
  });
  const ed = await page.evaluate(() => (window.penwick.active.editor.view ? '.pane-0 .cm-content' : '.pane-0 .ed-ta'));
  await page.click(ed);
  await page.keyboard.press('Control+End');
  for (let i = 0; i < count; i++) {
    await page.keyboard.press(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(200);
  return page.evaluate(() => window.__lat);
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-bench-'));
const c = path.join(root, 'c');
fs.mkdirSync(c);
makeFiles(c);
const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${c}` });
const browser = await launchBrowser();
try {
  for (const engine of ['cm6', 'classic']) {
    for (const name of ['ten.hpp', 'hundred.hpp']) {
      const runs = [];
      for (let r = 0; r < Number(process.env.CHROMIUM_BENCH_RUNS ?? 3); r++) {
        const page = await browser.context.newPage();
        await page.setViewportSize({ width: 1280, height: 840 });
        await page.addInitScript((e) => { localStorage.setItem('penwick.editorEngine', JSON.stringify(e)); localStorage.setItem('penwick.sessionRestore', 'false'); }, engine);
        await page.goto(server.url);
        await page.waitForSelector('body[data-booted="true"]');
        await page.evaluate(INSTRUMENT);
        runs.push(await open(page, name));
        await page.close();
      }
      const ms = runs.map((x) => x.ms);
      console.log(`${engine.padEnd(8)} ${name.padEnd(12)} ${runs[0].fromRead ? 'read answer' : 'open request'} to first ${runs[0].coloured ? 'coloured ' : ''}paint: median ${quantile(ms, 0.5).toFixed(0)} ms, min ${Math.min(...ms).toFixed(0)} ms`
        + `${runs[0].large ? ' (large: no colouring)' : ''}; JS heap ${runs.map((x) => x.heapMB?.toFixed(0)).join('/')} MB`);
    }
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    await page.addInitScript((e) => { localStorage.setItem('penwick.editorEngine', JSON.stringify(e)); localStorage.setItem('penwick.sessionRestore', 'false'); }, engine);
    await page.goto(server.url);
    await page.waitForSelector('body[data-booted="true"]');
    await page.evaluate(INSTRUMENT);
    const opened = await open(page, 'million.c');
    const lat = await typingLatency(page, 200);
    console.log(`${engine.padEnd(8)} million.c    keystroke to paint at the end of 1,000,000 lines: median ${quantile(lat, 0.5).toFixed(1)} ms, `
      + `p99 ${quantile(lat, 0.99).toFixed(1)} ms over ${lat.length} keys (${opened.large ? 'large' : 'coloured'})`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(root, { recursive: true, force: true });
}
