// The MIDI-learn bar in Chromium against a real instance: out of sight while
// learning is off. Inside a host learning is refused, so the bar stays away
// when it is asked for; shown and hidden again, it takes its place and leaves it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel, saidInStatus } from './panel_session.mjs';

test('the learn bar shows only while it is not hidden', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-learn-'));
  const { page, errors, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1500, height: 1000 } });
  try {
    const bar = page.locator('.learn-bar');
    assert.equal(await bar.count(), 1);
    const shown = () => bar.evaluate((b) => [b.hidden, getComputedStyle(b).display, b.getBoundingClientRect().height > 10]);
    assert.deepEqual(await shown(), [true, 'none', false]);

    // Asked for inside the host, learning is refused and the bar stays away.
    await page.click('[title="Teach your keyboard what to control, and load a map for it"]');
    await page.click('.midi-learn-switch');
    await saidInStatus(page, "MIDI Learn is the app's; in a DAW, use the host's own MIDI learn on Tonewright's parameters.");
    assert.deepEqual(await shown(), [true, 'none', false]);
    await page.keyboard.press('Escape');

    // The page's own switch of the bar: shown as a row, then gone again.
    await bar.evaluate((b) => { b.hidden = false; });
    assert.deepEqual(await shown(), [false, 'flex', true]);
    assert.equal(await page.locator('.learn-done').isVisible(), true);
    await bar.evaluate((b) => { b.hidden = true; });
    assert.deepEqual(await shown(), [true, 'none', false]);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
