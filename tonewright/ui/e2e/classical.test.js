// The classical panel in Chromium against a real plug-in instance through the
// test bridge: the idle key and the drawn score of the stored seed, a library
// patch chosen for a section, a real SoundFont sound set loading with its
// progress line while Play waits for it, the piece heard and followed, the
// MIDI tile writing the movement's file, and pause.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel, saidInStatus } from './panel_session.mjs';
import { eventually, patience } from '../../../tools/testing/browser.mjs';

// Debian's small General MIDI SoundFont (scripts/debian-packages.txt).
const soundFont = '/usr/share/sounds/sf3/MuseScore_General_Lite.sf3';

async function level(url, ms = 500) {
  const r = await fetch(`${url}__level?ms=${ms}`);
  return (await r.json()).rms;
}

const meters = (page) => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('meters').then((m) => m.cls));

// Pixels of the score canvas that are not its background.
const litPixels = (page) => page.evaluate(() => {
  const c = document.querySelector('.cls-score');
  const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let lit = 0;
  for (let i = 0; i < px.length; i += 4) if (px[i] + px[i + 1] + px[i + 2] > 120) lit++;
  return lit;
});

test('the classical panel draws, takes a section patch, loads a sound set, plays and exports', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-cls-panel-'));
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-cls-run-'));
  const patch = path.join(data, 'patches', 'Users', 'My Patches', 'lead.tonewright');
  fs.mkdirSync(path.dirname(patch), { recursive: true });
  fs.writeFileSync(patch, ['# Tonewright patch — do not edit the `params` line by hand.', 'format = tonewright-patch', 'version = 1',
    'name = Lead One', 'category = My Patches', 'mood = Bright', 'origin = user', 'bank = Users/My Patches/Leads', 'params = {"level":64}', ''].join('\n'));
  fs.mkdirSync(path.join(data, 'SoundFonts'));
  fs.copyFileSync(soundFont, path.join(data, 'SoundFonts', path.basename(soundFont)));
  const { page, errors, server, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data, XDG_RUNTIME_DIR: runtime }, { viewport: { width: 1500, height: 1100 } });
  try {
    const card = page.locator('.cls-card');
    await card.scrollIntoViewIfNeeded();
    assert.ok(await card.evaluate((c) => c.classList.contains('dimmed')), 'off at first');

    // Idle: the key of movement 0 of seed 2024 and its score, drawn.
    await page.waitForFunction(() => / (major|minor)$/.test(document.querySelectorAll('.cls-now-line')[0]?.textContent ?? ''));
    assert.match(await page.locator('.cls-now-line').nth(1).textContent(), / (majeur|mineur)$/);
    assert.match(await page.locator('.cls-now-line').nth(3).textContent(), /^\d+ BPM$/);
    await page.waitForFunction(() => document.querySelector('.cls-score') && true);
    let lit = 0;
    await eventually(async () => (lit = await litPixels(page)) >= 500, { every: 250 }).catch(() => {});
    assert.ok(lit >= 500, `the score is drawn (${lit} lit pixels)`);

    // A library patch for the strings: the chooser lists it, a click applies it at once.
    const strings = page.locator('.cls-strip').first();
    assert.equal(await strings.locator('.cls-patch').textContent(), 'Browse');
    await strings.locator('.cls-patch').click();
    await page.waitForSelector('.dialog .patch-row');
    assert.equal(await page.textContent('.dialog-title'), 'Sound for Violins, violas, cellos');
    assert.deepEqual(await page.$$eval('.dialog .patch-row .patch-name', (r) => r.map((x) => x.textContent)), ['Built-in', 'Lead One']);
    await page.locator('.dialog .patch-row', { hasText: 'Lead One' }).click();
    assert.equal(await strings.locator('.cls-patch').textContent(), 'lead');
    await page.click('.dialog button:has-text("OK")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.match(await strings.locator('.cls-patch').getAttribute('title'), /^Violins, violas, cellos: lead — click/);
    let stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tonewright.clsMusic')));
    assert.equal(fs.realpathSync(stored.patches[0]), fs.realpathSync(patch));

    // The sound set: the real SoundFont of the data folder.
    const sound = card.locator('label', { has: page.locator('.ctl-label', { hasText: /^Sound$/ }) }).locator('select');
    await page.waitForFunction(() => [...document.querySelectorAll('.cls-card select')].some((s) => [...s.options].some((o) => o.textContent === 'MuseScore')));
    await sound.selectOption({ label: 'MuseScore' });
    await saidInStatus(page, 'Loading the orchestra from MuseScore_General_Lite.sf3…');
    assert.equal((await meters(page)).ready, 0, 'nothing loaded while the player is off');

    // Play waits for the orchestra ("…"), switching it on so that it loads, and shows the progress.
    await page.click('.cls-card .cls-play');
    assert.equal(await page.textContent('.cls-card .cls-play .led-text'), '…');
    assert.ok(!(await card.evaluate((c) => c.classList.contains('dimmed'))), 'Play switched it on');
    await page.waitForFunction(() => /^Loading the orchestra… \d+\/\d+ \(\d+\.\d s\)$/.test(document.querySelector('.cls-loading').textContent)
      && document.querySelector('.cls-loading').style.display !== 'none');
    const progress = await page.textContent('.cls-loading');
    const [, total] = progress.match(/\/(\d+)/);
    assert.ok(Number(total) > 20, `instruments counted (${progress})`);
    // Ready: the line goes and the music starts by itself.
    await page.waitForFunction(() => document.querySelector('.cls-card .cls-play .led-text').textContent === '❚❚', null, { timeout: 2 * patience });
    assert.equal(await page.locator('.cls-loading').evaluate((l) => l.style.display), 'none');
    let loud = 0;
    await eventually(async () => (loud = await level(server.url, 500)) > 0.003).catch(() => {});
    assert.ok(loud > 0.003, `the piece is heard (rms ${loud})`);
    await page.waitForFunction(() => /^.+ · bar \d+\/\d+ · \d+ BPM$/.test(document.querySelectorAll('.cls-now-line')[3].textContent));
    assert.match(await page.locator('.cls-now-line').nth(2).textContent(), /^I\. .+ · .+$/);
    const first = await meters(page);
    const later = await eventually(async () => { const m = await meters(page); return m.tick > first.tick && m; }, { every: 100 })
      .catch(() => meters(page));
    assert.equal(later.playing, true);
    assert.equal(later.ready, 1);
    assert.ok(later.tick > first.tick, `the playhead moves (${first.tick} then ${later.tick})`);
    stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tonewright.clsMusic')));
    assert.equal(stored.on, true);
    assert.equal(stored.soundSet, 'MuseScore_General_Lite.sf3');

    // The MIDI tile writes the movement playing; the bridge has no window to drag it out of.
    const tile = await card.locator('.midi-tile .midi-tile-title').boundingBox();
    await page.mouse.move(tile.x + tile.width / 2, tile.y + tile.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    await saidInStatus(page, 'no window to drag from');
    const folder = path.join(runtime, 'Tonewright MIDI');
    const files = fs.readdirSync(folder);
    assert.deepEqual(files, [`Tonewright Cinematic Piano concerto - seed 2024 - movement 1.mid`]);
    assert.equal(fs.readFileSync(path.join(folder, files[0])).subarray(0, 4).toString('latin1'), 'MThd');

    // Pause: the status says it stopped.
    await page.click('.cls-card .cls-play');
    let st = await meters(page);
    await eventually(async () => !(st = await meters(page)).playing, { every: 100 }).catch(() => {});
    assert.equal(st.playing, false);
    assert.equal(await page.textContent('.cls-card .cls-play .led-text'), '▶');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
    fs.rmSync(runtime, { recursive: true, force: true });
  }
});
