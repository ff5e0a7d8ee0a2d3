// The LFO menus in Chromium against a real instance: every shape chosen in
// the menu reaches the engine as that shape, in the parameter block and in the
// voice of a note played after the choice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel } from './panel_session.mjs';
import { eventually } from '../../../tools/testing/browser.mjs';

// The engine's shape numbers, in the order the menu offers the shapes.
const SHAPES = ['Sine', 'Triangle', 'Saw Up', 'Saw Down', 'Square', 'Pulse 27%', 'Pulse 13%', 'S&H', 'Noise', 'Random', 'Step'];

/** Asks the bridge until `ok` holds for its answer; the last answer when it never does. */
async function lfosUntil(url, ok) {
  let last;
  await eventually(async () => ok(last = await (await fetch(`${url}__lfos`)).json())).catch(() => {});
  return last;
}

test('each shape of the LFO menu plays as that shape', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-lfo-'));
  const { page, errors, server, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1500, height: 1000 } });
  try {
    await page.click('.mod-tabs [data-tab="lfo"]');
    const menu = '[data-learn="lfo1Wave"] select';
    assert.deepEqual(await page.$$eval(`${menu} option`, (o) => o.map((x) => x.value)), SHAPES);
    const shell = (cmd, args) => page.evaluate(([c, a]) => window.__TRAMSEL_SHELL__.invoke(c, a), [cmd, args]);
    for (const [number, shape] of SHAPES.entries()) {
      await page.selectOption(menu, shape);
      await eventually(() => page.evaluate((s) => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.lfos[0].wave === s), shape));
      assert.equal(await page.$eval(menu, (s) => s.value), shape);
      await shell('note_on', { note: 60, velocity: 0.8 });
      const seen = await lfosUntil(server.url, (a) => a.patch[0] === number && a.voice?.[0] === number);
      assert.deepEqual([seen.patch[0], seen.voice?.[0]], [number, number], shape);
      await shell('note_off', { note: 60 });
    }
    // The step editor belongs to the last shape.
    assert.equal(await page.locator('.pane-lfo .lfo-steps').count(), 1);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
