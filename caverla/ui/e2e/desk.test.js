import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPanel } from './panel_session.mjs';
import { patience, eventually } from '../../../tools/testing/browser.mjs';

const until = async (page, fn, arg, ms = patience) => page.waitForFunction(fn, arg, { timeout: ms, polling: 50 });

function findFile(dir, name) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) {
      const f = findFile(p, name);
      if (f) return f;
    } else if (e.name.startsWith(name)) return p;
  }
  return null;
}

test('the desk and mixer against a real instance: kind keys, head fields, knobs or sliders, the guide, Save', async () => {
  const { page, errors, dir, close } = await openPanel('cv-desk-', { viewport: { width: 1400, height: 1000 } });
  try {
    const probe = () => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('cv.probe'));
    const layer0 = () => page.evaluate(() => window.cv.state().doc.layers[0]);
    assert.equal(await page.locator('.kind-key').count(), 10);
    assert.equal(await page.locator('#layer-tabs .layer-tab').count(), 4);

    // A kind key makes layer 1 a REV7: the document, the panel and the sound follow.
    await page.click('.kind-key[data-kind="rev7"]');
    await until(page, () => window.cv.state().doc.layers[0].kind === 'rev7');
    assert.equal(await page.textContent('.kind-key.lit'), 'REV7');
    assert.equal(await page.textContent('.desk-attr'), 'Inspired by Yamaha REV7');
    assert.match(await page.textContent('.kind-desc'), /^Inspired by the Yamaha REV7/);
    assert.match(await page.textContent('.layer-tab.active .tab-sum'), /^REV7 · /);
    await eventually(async () => (await probe()).kinds[0] === 6, { what: 'the audio thread playing the kind' });
    assert.equal((await probe()).kinds[0], 6);

    // Head fields: the Mode drop-down and the Freeze switch write the layer.
    const modes = await page.$$eval('.hf[data-field="Mode"] option', (o) => o.map((x) => x.value));
    assert.ok(modes.includes('plate') && modes.length === 15, modes.join());
    await page.selectOption('.hf[data-field="Mode"] select', 'plate');
    await until(page, () => window.cv.state().doc.layers[0].rev7.mode === 'plate');
    assert.equal((await layer0()).rev7.preset, '');
    assert.equal(await page.textContent('.layer-tab.active .tab-sum'), 'REV7 · Plate');
    await page.click('.hf[data-field="Freeze"] .hf-btn:nth-of-type(2)');
    await until(page, () => window.cv.state().doc.layers[0].rev7.freeze === true);
    assert.equal(await page.textContent('.hf[data-field="Freeze"] .hf-btn.on'), 'On');
    const presets = await page.$$eval('.hf[data-field="Preset"] option:not([disabled])', (o) => o.map((x) => x.value));
    assert.ok(presets.length > 20, 'the REV7 presets from the catalogue');

    // The title bar's Save opens the Save sheet; the saved file holds what the plug-in plays.
    await page.click('#btn-save');
    await page.waitForSelector('.br-savebox .br-save-name');
    await page.fill('.br-savebox .br-save-name', 'Desk Check');
    await page.press('.br-savebox .br-save-name', 'Enter');
    await until(page, () => !document.querySelector('.br-savebox'));
    let file = null;
    file = await eventually(() => findFile(path.join(dir), 'Desk Check'), { what: 'the saved preset file' });
    assert.ok(file, 'the preset file is written');
    const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
    assert.equal(saved.layers[0].kind, 'rev7');
    assert.equal(saved.layers[0].rev7.mode, 'plate');
    assert.equal(saved.layers[0].rev7.freeze, true);
    // F1 opens it too, and Escape closes it.
    await page.keyboard.press('F1');
    await page.waitForSelector('.br-savebox');
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.br-savebox'));

    // Lush has no Space drop-down; Classic Reverbs brings a classic type back.
    await page.click('.kind-key[data-kind="lush"]');
    await until(page, () => window.cv.state().doc.layers[0].reverb?.kind === 'lx224' && window.cv.state().doc.layers[0].kind === 'reverb');
    assert.equal(await page.textContent('.layer-tab.active .tab-sum'), 'Tramsel Lush');
    assert.equal(await page.locator('.hf[data-field="Space"]').count(), 0);
    await page.click('.kind-key[data-kind="reverb"]');
    await until(page, () => window.cv.state().doc.layers[0].reverb?.kind !== 'lx224');
    assert.equal(await page.locator('.hf[data-field="Space"]').count(), 1);

    // Knobs or sliders: a T246 on layer 2 shows levers until its channel is switched to knobs.
    const steps = await page.evaluate(() => window.cv.state().undo);
    await page.keyboard.press('2');
    await until(page, () => window.cv.state().layer === 1);
    assert.equal(await page.evaluate(() => window.cv.state().undo), steps, 'selecting a layer is no undo step');
    assert.equal(await page.getAttribute('.layer-tab.active', 'data-layer'), '1');
    await page.click('.kind-key[data-kind="t246"]');
    await until(page, () => window.cv.state().doc.layers[1].kind === 't246');
    await until(page, () => document.getElementById('knob-bank').classList.contains('levers'));
    const key = '.strip.ret[data-strip="1"] .ctl-key';
    assert.equal(await page.textContent(`${key} .ctl-word`), 'Sliders');
    await page.click(key);
    await until(page, () => !document.getElementById('knob-bank').classList.contains('levers'));
    assert.equal(await page.textContent(`${key} .ctl-word`), 'Knobs');
    assert.equal(await page.evaluate(() => localStorage.getItem('caverla.ctl2')), 'knobs');
    assert.equal(await page.locator('#knob-bank .dial').count() > 0, true);

    // The mixer writes the strip: a wheel notch on the first return fader, mute.
    const slot = await page.$('.strip.ret[data-strip="0"] .fader-slot');
    const b = await slot.boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.wheel(0, -100);
    await until(page, () => window.cv.state().doc.strips[0].volumeDb === 0.5);
    assert.equal(await page.textContent('.strip.ret[data-strip="0"] .strip-level'), '+0.5');
    // Dragged to its bottom the fader reads "−∞" and sends -60; a typed "+12" gives +6.
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height + 400, { steps: 6 });
    await page.mouse.up();
    await until(page, () => window.cv.state().doc.strips[0].volumeDb === -60);
    assert.equal(await page.textContent('.strip.ret[data-strip="0"] .strip-level'), '−∞');
    await page.dblclick('.strip.ret[data-strip="0"] .strip-level');
    await page.fill('.strip.ret[data-strip="0"] .strip-level input', '+12');
    await page.keyboard.press('Enter');
    await until(page, () => window.cv.state().doc.strips[0].volumeDb === 6);
    await page.click('.strip.ret[data-strip="0"] .strip-m');
    await until(page, () => window.cv.state().doc.strips[0].mute === true);
    assert.equal(await page.locator('.strip.ret[data-strip="0"].muted').count(), 1);
    await until(page, () => document.querySelectorAll('.strip.end.output .rung.on').length > 0);
    // The Vintage lamp and Warm are one control.
    const lampOn = await page.evaluate(() => window.cv.state().doc.strips[0].vintage);
    await page.click('.strip.ret[data-strip="0"] .vint-lamp');
    await until(page, (was) => window.cv.state().doc.strips[0].vintage === !was, lampOn);
    const s0 = await page.evaluate(() => window.cv.state().doc.strips[0]);
    assert.equal(s0.vintage ? s0.warm > 0 : s0.warm === 0, true, JSON.stringify(s0));
    assert.equal(await page.locator('.strip.ret[data-strip="0"] .vint-lamp.lit').count(), s0.vintage ? 1 : 0);

    // The guide: contents from its headings, the first lit; F3 opens it, Escape closes it.
    await page.click('#btn-guide');
    await page.waitForSelector('#guide:not([hidden])');
    assert.equal(await page.locator('#guide-toc a').count(), 15);
    await until(page, () => document.querySelector('#guide-toc a.lit')?.textContent === 'The chain');
    await page.click('#guide-toc a:nth-child(3)');
    await until(page, () => document.querySelector('#guide-toc a.lit')?.textContent === 'The vintage emulations');
    await page.click('#btn-close-guide');
    await until(page, () => document.getElementById('guide').hidden);
    await page.keyboard.press('F3');
    await page.waitForSelector('#guide:not([hidden])');
    await page.keyboard.press('Escape');
    await until(page, () => document.getElementById('guide').hidden);

    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
