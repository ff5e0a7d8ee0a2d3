// The generative panel in Chromium against a real plug-in instance through
// the test bridge: Play starts seeded music that is heard and metered, the
// key display shows the seed's key, a mute silences its layer's meter, and
// pause lets the music fade.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel } from './panel_session.mjs';
import { eventually } from '../../../tools/testing/browser.mjs';


async function level(url, ms = 500) {
  const r = await fetch(`${url}__level?ms=${ms}`);
  return (await r.json()).rms;
}

test('the generative panel plays a seed, shows its key and meters, and pauses', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-gen-panel-'));
  const { page, errors, server, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1500, height: 1100 } });
  try {
    const card = page.locator('.gen-card');
    await card.scrollIntoViewIfNeeded();
    assert.ok(await card.evaluate((c) => c.classList.contains('group-off')), 'off at first');
    // The key display follows the idle status of the stored seed 12345.
    await page.waitForFunction(() => document.querySelector('.gen-key-us')?.textContent === 'A double harmonic');
    assert.equal(await page.textContent('.gen-key-fr'), 'LA double harmonique');
    assert.equal(await page.textContent('.gen-key-tempo'), '46 BPM');
    const silent = await level(server.url, 300);
    assert.ok(silent < 1e-4, `silent before Play (rms ${silent})`);

    await page.click('.gen-card .gen-play');
    assert.ok(!(await card.evaluate((c) => c.classList.contains('group-off'))), 'Play switched it on');
    // The player is built off the audio thread, then fades in over four seconds.
    let loud = 0;
    await eventually(async () => (loud = await level(server.url, 500)) > 0.01).catch(() => {});
    assert.ok(loud > 0.01, `the music is heard (rms ${loud})`);
    await page.waitForFunction(() => document.querySelector('.gen-key').classList.contains('playing'));
    await page.waitForFunction(() => parseFloat(document.querySelector('.gen-strip[data-layer="0"] .gen-meter-fill').style.height) > 0);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tonewright.genMusic')));
    assert.equal(stored.on, true);
    assert.equal(stored.seed, 12345);

    // Muting the pads empties their meter.
    await page.click('.gen-strip[data-layer="0"] .gen-mute');
    assert.ok(await page.locator('.gen-strip[data-layer="0"]').evaluate((s) => s.classList.contains('muted')));
    await page.waitForFunction(() => parseFloat(document.querySelector('.gen-strip[data-layer="0"] .gen-meter-fill').style.height) === 0,
      null);
    await page.click('.gen-strip[data-layer="0"] .gen-mute');

    // Pause: the music fades out and the status says it stopped.
    await page.click('.gen-card .gen-play');
    await page.waitForFunction(() => !document.querySelector('.gen-key').classList.contains('playing'));
    // The session fades with a 2/3 s time constant; the music reverb rings on for a few seconds.
    let after = Infinity;
    await eventually(async () => (after = await level(server.url, 500)) < loud / 5).catch(() => {});
    assert.ok(after < loud / 5, `paused music fades (rms ${after} against ${loud})`);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
