import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel } from './panel_session.mjs';
import { patience } from '../../../tools/testing/browser.mjs';

const until = async (page, fn, arg, ms = patience) => page.waitForFunction(fn, arg, { timeout: ms, polling: 50 });
const spec = (page) => page.evaluate(() => window.cv.state().spec);
const box = (page, sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });

test('the analyser plate floats, is dragged and sized in panel pixels, docks, and comes back where it was', async () => {
  const { page, errors, close } = await openPanel('cv-spec-', { viewport: { width: 1200, height: 864 } });
  try {
    assert.deepEqual(await spec(page), { open: false, dock: 'float', x: 340, y: 393, w: 520, h: 230 });
    assert.equal(await page.isVisible('#spec-win'), false);

    // F9 shows it floating, centred in the lower part of the panel.
    await page.keyboard.press('F9');
    await until(page, () => !document.getElementById('spec-win').hidden);
    assert.deepEqual(await box(page, '#spec-win'), { x: 340, y: 393, w: 520, h: 230 });
    assert.equal(await page.evaluate(() => document.getElementById('btn-spectrum').classList.contains('on')), true);

    // At 150 % a drag of 90 x -30 screen pixels moves it 60 x -20 panel pixels; the grip sizes it.
    await page.setViewportSize({ width: 1800, height: 1296 });
    await page.keyboard.press('Control+0');
    await until(page, () => document.getElementById('zoom-pct').textContent === '150%');
    const head = await box(page, '.spec-title');
    await page.mouse.move(head.x + 5, head.y + 5);
    await page.mouse.down();
    await page.mouse.move(head.x + 50, head.y - 10, { steps: 3 });
    await page.mouse.move(head.x + 95, head.y - 25, { steps: 3 });
    await page.mouse.up();
    assert.deepEqual(await spec(page), { open: true, dock: 'float', x: 400, y: 373, w: 520, h: 230 });
    const grip = await box(page, '#spec-resize');
    await page.mouse.move(grip.x + grip.w / 2, grip.y + grip.h / 2);
    await page.mouse.down();
    await page.mouse.move(grip.x + grip.w / 2 - 150, grip.y + grip.h / 2 - 600, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await spec(page), { open: true, dock: 'float', x: 400, y: 373, w: 420, h: 120 });
    assert.equal(await page.evaluate(() => localStorage.getItem('caverla.specW') + 'x' + localStorage.getItem('caverla.specH')), '420x120');

    // Docked right it lives in the right dock; its own key again floats it; docked bottom the dock shows.
    await page.click('#spec-right');
    assert.equal(await page.evaluate(() => document.getElementById('spec-win').parentElement.id), 'dock-right');
    assert.equal(await page.evaluate(() => document.getElementById('app').classList.contains('docked-right')), true);
    assert.ok((await box(page, '#dock-right')).w >= 230);
    await page.click('#spec-right');
    assert.equal((await spec(page)).dock, 'float');
    assert.equal(await page.evaluate(() => document.getElementById('app').classList.contains('docked-right')), false);
    await page.click('#spec-bottom');
    assert.equal(await page.evaluate(() => document.getElementById('spec-win').parentElement.id), 'dock-bottom');
    assert.ok((await box(page, '#dock-bottom')).h >= 96);

    // Hidden, then the panel opened again: it comes back closed in the bottom dock, and F9 shows it there.
    await page.click('#spec-close');
    assert.equal(await page.isVisible('#spec-win'), false);
    await page.reload();
    await until(page, () => window.cv?.state().doc?.format === 'caverla-preset');
    assert.deepEqual(await spec(page), { open: false, dock: 'bottom', x: 400, y: 373, w: 420, h: 120 });
    await page.keyboard.press('F9');
    assert.equal(await page.evaluate(() => document.getElementById('app').classList.contains('docked-bottom')), true);

    // The plug-in's notices: the own window ended docked right; its placement is kept for the next opening.
    await page.evaluate(() => window.cv.specPlace('1630,120,560,320,1,0'));
    await page.evaluate(() => window.cv.specDocked('right'));
    assert.deepEqual([(await spec(page)).dock, (await spec(page)).open], ['right', true]);
    assert.equal(await page.evaluate(() => localStorage.getItem('caverla.specOuter')), '1630,120,560,320,1,0');
    await page.evaluate(() => window.cv.specDocked('closed'));
    assert.equal((await spec(page)).open, false);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the spectrum-only page shows the analyser alone and polls for its frames', async () => {
  const { page, errors, close } = await openPanel('cv-spec-only-', { init: () => { window.CV_PLUGIN = true; window.CV_SPEC_ONLY = true; }, viewport: { width: 560, height: 320 }, boot: false });
  try {
    await until(page, () => window.cv?.state().frames > 5);
    assert.equal(await page.evaluate(() => document.body.classList.contains('spec-only')), true);
    assert.deepEqual(await box(page, '#spec-win'), { x: 0, y: 0, w: 560, h: 320 });
    assert.equal(await page.isVisible('#app'), false);
    assert.equal(await page.isVisible('#grip'), false);
    for (const id of ['#spec-out', '#spec-float', '#spec-resize']) assert.equal(await page.isVisible(id), false, id);
    for (const id of ['#spec-right', '#spec-bottom', '#spec-close']) assert.equal(await page.isVisible(id), true, id);
    // Nothing of the panel's own: no document was asked for.
    assert.equal(await page.evaluate(() => window.cv.state().doc), null);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
