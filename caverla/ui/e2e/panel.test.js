import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel } from './panel_session.mjs';
import { patience, eventually } from '../../../tools/testing/browser.mjs';

const until = async (page, fn, arg, ms = patience) => page.waitForFunction(fn, arg, { timeout: ms, polling: 50 });

test('the panel against a real instance: boot, a kind change heard and shown, undo, A/B, the spectrum', async () => {
  const { page, errors, close } = await openPanel('cv-panel-');
  try {
    assert.equal(await page.title(), 'Caverla');
    const probe = () => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('cv.probe'));
    const first = await page.evaluate(() => window.cv.state().doc.layers[0].kind);
    assert.equal((await page.textContent('#st-chain')).startsWith('IN › '), true);

    // Layer 1 becomes an echo: the page shows it and the audio thread plays it.
    await page.click('.kind-key[data-kind="echo"]');
    await until(page, () => /^Echo · \d+ taps$/.test(document.querySelector('.layer-tab.active .tab-sum')?.textContent));
    await eventually(async () => (await probe()).kinds[0] === 1, { what: 'the audio thread playing the kind' });
    assert.equal((await probe()).kinds[0], 1);
    assert.match(await page.textContent('#st-chain'), /1 Echo/);
    assert.equal(await page.evaluate(() => window.cv.state().dirty), true);

    // Undo brings the kind back, in the page and in the sound.
    await page.click('#hist-undo');
    await until(page, (k) => window.cv.state().doc.layers[0].kind === k, first);
    const kinds = ['reverb', 'echo', 'ir', 't246', 'l480', 'l224', 'rev7', 'p80', 'mv4'];
    await eventually(async () => (await probe()).kinds[0] === kinds.indexOf(first), { what: 'the audio thread playing the kind' });
    assert.equal((await probe()).kinds[0], kinds.indexOf(first));

    // A/B: B starts as a copy of A; a change on B, then back to A.
    await page.click('#ab-b', { modifiers: ['Alt'] });
    await page.click('#ab-b');
    await page.click('.kind-key[data-kind="ir"]');
    await until(page, () => window.cv.state().doc.layers[0].kind === 'ir');
    await page.click('#ab-a');
    await until(page, (k) => window.cv.state().doc.layers[0].kind === k && window.cv.state().slot === 'A', first);
    await page.click('#ab-b');
    await until(page, () => window.cv.state().doc.layers[0].kind === 'ir');
    await eventually(async () => (await probe()).kinds[0] === 2, { what: 'the audio thread playing the kind' });
    assert.equal((await probe()).kinds[0], 2);

    // The analyser takes frames at the host's rate while the bursts play; the meters move.
    const frames = await page.evaluate(() => window.cv.state().frames);
    await until(page, (n) => window.cv.state().frames > n + 10, frames);
    assert.equal(await page.evaluate(() => window.cv.state().rate), 48000);
    await until(page, () => window.cv.state().meters.some((pair) => pair[0] > 0.01));

    // The knob bay: the bank in its group boxes, one fitted dial size; a drag and a typed value write the document.
    await page.click('.kind-key[data-kind="echo"]');
    await until(page, () => document.querySelector('.ctl[data-path="echo.feedback"]'));
    const caps = await page.$$eval('.kbox-cap', (list) => list.map((c) => c.textContent));
    assert.deepEqual(caps, ['Timing', 'Repeats', 'Output', 'Duck']);
    await until(page, () => parseFloat(getComputedStyle(document.getElementById('knob-bank')).getPropertyValue('--knob-size')) >= 18);
    const dial = await page.$('.ctl[data-path="echo.feedback"] .dial');
    const box = await dial.boundingBox();
    const before = await page.evaluate(() => window.cv.state().doc.layers[0].echo.feedback);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 45, { steps: 5 });
    await page.mouse.up();
    // A document the plug-in pushed while the drag ran may hold an earlier step; the last one follows it.
    const want = Math.min(128, before + 32);
    await page.waitForFunction((w) => Math.abs(window.cv.state().doc.layers[0].echo.feedback - w) < 1.5, want)
      .catch(() => {});
    const after = await page.evaluate(() => window.cv.state().doc.layers[0].echo.feedback);
    assert.ok(Math.abs(after - want) < 1.5, `${before} -> ${after}`);
    await page.dblclick('.ctl[data-path="echo.time"] .ctl-value');
    await page.fill('.ctl[data-path="echo.time"] .ctl-edit', '500');
    await page.keyboard.press('Enter');
    await until(page, () => window.cv.state().doc.layers[0].echo.timeS === 0.5);
    await until(page, () => document.querySelector('.ctl[data-path="echo.time"] .ctl-value').textContent === '500 ms');

    // Zoom: Ctrl+0 fits the panel to the window and follows its size; a press of + picks again.
    await page.setViewportSize({ width: 1800, height: 1296 });
    await page.keyboard.press('Control+0');
    await until(page, () => document.getElementById('zoom-pct').textContent === '150%');
    assert.equal(await page.evaluate(() => document.getElementById('tb-zoom').classList.contains('auto')), true);
    await page.setViewportSize({ width: 1500, height: 1296 });
    await until(page, () => document.getElementById('zoom-pct').textContent === '125%');
    await page.click('#zoom-in');
    await until(page, () => document.getElementById('zoom-pct').textContent === '135%');
    assert.equal(await page.evaluate(() => document.getElementById('tb-zoom').classList.contains('auto')), false);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app')).zoom), '1.35');

    // A document text is shown as text, never as markup.
    await page.evaluate(() => {
      const d = structuredClone(window.cv.state().doc);
      d.name = '<img src=x onerror="window.__bad=1">';
      window.cv.loadDocument(JSON.stringify(d));
    });
    assert.equal(await page.textContent('#st-preset'), '<img src=x onerror="window.__bad=1"> •');
    assert.equal(await page.evaluate(() => window.__bad), undefined);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
