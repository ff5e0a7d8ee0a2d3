// The panel in Chromium against a real plug-in instance hosted by the test
// bridge, playing in real time: boot, a knob that changes the sound and undo
// that brings it back, a note from the on-screen keyboard that moves the
// meters and the scope, the Skins dialog, and the layout after a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel } from './panel_session.mjs';
import { eventually } from '../../../tools/testing/browser.mjs';


async function level(url, ms = 300) {
  const r = await fetch(`${url}__level?ms=${ms}`);
  return (await r.json()).rms;
}

test('the panel plays, edits, undoes, meters, skins and keeps its layout', async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-panel-'));
  const { page, errors, server, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1500, height: 1000 } });
  try {
    // Booted on the init patch, inside a host.
    assert.equal(await page.evaluate(() => window.__GLIMT_PLUGIN__), true);
    assert.equal(await page.textContent('.pb-name'), 'Init patch');
    assert.equal(await page.$$eval('.panel [data-group-key]', (b) => b.length), 9);
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('DAW (plugin host) · 48.0 kHz'));
    assert.equal(await page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level)), 64);
    // The brand pictures load from the page's own folder, wherever it is served.
    await page.waitForFunction(() => [...document.querySelectorAll('.brand-icon, .brand-word')].every((i) => i.complete));
    assert.deepEqual(await page.$$eval('.brand-icon, .brand-word', (l) => l.map((i) => i.naturalWidth > 0)), [true, true]);

    // A note from the on-screen keyboard sounds and moves the meters and the scope.
    // The sections above the keyboard may push it below the window: each press brings it into view first.
    const key = page.locator('.key.white[data-note="60"]');
    const press = async () => {
      await key.scrollIntoViewIfNeeded();
      const box = await key.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height * 0.8);
      await page.mouse.down();
    };
    await press();
    const loud = await level(server.url);
    assert.ok(loud > 0.01, `the note is heard (rms ${loud})`);
    await page.waitForFunction(() => document.querySelectorAll('.master-vu .vu-seg.on').length > 4);
    await page.waitForFunction(() => {
      const c = document.querySelector('.scope-canvas');
      const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      for (let i = 3; i < px.length; i += 4) if (px[i] > 0) lit++;
      return lit > 200;
    });

    // Turning the level knob all the way down silences it; undo brings it back.
    const knob = page.locator('[data-learn="level"] .knob-face');
    await page.mouse.up();
    await knob.scrollIntoViewIfNeeded();
    const kb = await knob.boundingBox();
    await page.mouse.move(kb.x + kb.width / 2, kb.y + kb.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 20; i++) await page.mouse.move(kb.x + kb.width / 2, kb.y + kb.height / 2 + i * 8);
    await page.mouse.up();
    await eventually(() => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level === 0)));
    assert.equal(await page.textContent('[data-learn="level"] .ctl-value'), '0');
    // The engine takes the new level off the audio thread; a note struck before that still sounds.
    let quiet = Infinity;
    await eventually(async () => {
      await page.mouse.up();
      await press();
      quiet = await level(server.url);
      return quiet < loud / 100;
    }, { what: 'level 0 silencing a note' }).catch(() => {});
    assert.ok(quiet < loud / 100, `level 0 is silent (rms ${quiet} against ${loud})`);
    assert.ok(await page.evaluate(() => document.querySelector('.key[data-note="60"]').classList.contains('down')), 'the key is held');
    await page.mouse.up();
    // A slow drag may have made more than one history entry; undo walks back to the start.
    // Each entry holds another level, so every undo is seen in the plug-in's parameters.
    const levelNow = () => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level));
    for (let i = 0; i < 4; i++) {
      const was = await levelNow();
      if (was === 64) break;
      await page.keyboard.press('Control+z');
      await eventually(() => page.evaluate((w) => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level !== w), was));
    }
    await eventually(() => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level === 64)));
    // The page redraws once the plug-in's answer has come back to it.
    await page.waitForFunction(() => document.querySelector('[data-learn="level"] .ctl-value')?.textContent === '64');
    // The engine is rebuilt from the restored document off the audio thread; a
    // note struck before the new engine is in place ends with the old one.
    let back = 0;
    await eventually(async () => {
      await press();
      back = await level(server.url);
      await page.mouse.up();
      return back > loud / 3;
    }, { what: 'undo bringing the sound back' }).catch(() => {});
    assert.ok(back > loud / 3, `undo brings the sound back (rms ${back} against ${loud})`);

    // The Skins dialog applies a material and a knob style, and stores them.
    await page.click('.tb-button:has-text("Skins")');
    await page.waitForSelector('.modal-skins');
    const lists = page.locator('.modal-skins .material-list');
    const material = 'glass';
    await lists.nth(0).locator(`[data-id="${material}"]`).click();
    const knobStyle = await lists.nth(1).locator('.material-btn[aria-checked="false"]').first().getAttribute('data-id');
    await lists.nth(1).locator(`[data-id="${knobStyle}"]`).click();
    await page.click('.modal-skins .btn.primary');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.material), material);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.knob), knobStyle);
    assert.equal(await page.evaluate(() => localStorage.getItem('tonewright.material')), JSON.stringify(material));

    // Move the FM box to the left of the oscillators; the arrangement survives a reload.
    const handle = page.locator('[data-group-key="fm"] > .group-drag');
    await handle.scrollIntoViewIfNeeded();
    const hb = await handle.boundingBox();
    const osc = await page.locator('[data-group-key="osc"]').boundingBox();
    await page.mouse.move(hb.x + 3, hb.y + 3);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(hb.x + 3 + ((osc.x + 10 - hb.x) * i) / 10, osc.y + osc.height / 2);
    await page.mouse.up();
    const order = () => page.$$eval('.panel > .panel-col', (cols) => cols.map((c) => [...c.children].map((b) => b.dataset.groupKey).join(',')));
    const moved = await order();
    assert.equal(moved[0], 'fm', `fm leads the first column: ${moved}`);
    await page.reload();
    await page.waitForSelector('#app[data-ready="1"]');
    assert.deepEqual(await order(), moved);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.material), material);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(data, { recursive: true, force: true });
  }
});
