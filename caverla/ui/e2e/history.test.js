import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel } from './panel_session.mjs';

const until = async (page, fn, arg, ms = 60000) => page.waitForFunction(fn, arg, { timeout: ms, polling: 50 });
const state = (page) => page.evaluate(() => window.cv.state());
const flashed = (page, text) => until(page, (t) => document.getElementById('flash').textContent === t, text);
// The edit gesture has ended: its undo step is counted.
const settled = (page) => until(page, () => !window.cv.state().gesture);

// The plug-in's own document, read through the bridge without touching the page.
const pluginDoc = (page) => page.evaluate(async () => {
  const script = await window.__TRAMSEL_SHELL__.invoke('cv', { body: JSON.stringify({ cmd: 'ready' }) });
  let got = null;
  new Function('window', script)({ cv: { load: (text) => { got = JSON.parse(text); } } });
  return got;
});

// Wheel notches sent at once, as a quick flick of the wheel sends them.
const notches = (page, selector, n, deltaY) => page.evaluate(([sel, count, dy]) => {
  const target = document.querySelector(sel);
  for (let i = 0; i < count; i++) target.dispatchEvent(new WheelEvent('wheel', { deltaY: dy, bubbles: true, cancelable: true }));
}, [selector, n, deltaY]);
const MIX = '#st-globals .glob:nth-child(2)';

// Rows of the browser's list other than the playing preset, by index.
const otherRows = (page) => page.evaluate(() => [...document.querySelectorAll('#br-list .br-item')]
  .filter((r) => r.querySelector('.br-pname')?.textContent !== window.cv.state().doc.name)
  .map((r) => ({ index: r.dataset.index, name: r.querySelector('.br-pname').textContent })));

test('auditioning presets: previews make no step, Escape puts back the edited document with its mark, Apply is one step', async () => {
  const { page, errors, close } = await openPanel('cv-audition-', { timeout: 60000 });
  try {
    const original = (await state(page)).doc;
    assert.equal(await page.textContent('#st-preset'), original.name);

    // An edit on the status bar's Mix marks the document unsaved.
    await notches(page, MIX, 1, -100);
    await until(page, (mix) => window.cv.state().doc.global.mix === mix + 1, original.global.mix);
    assert.equal(await page.textContent('#st-preset'), `${original.name} •`);
    const edited = (await state(page)).doc;

    // Two presets previewed in the browser.
    await page.click('#btn-presets');
    await until(page, () => window.cv.state().presets.length > 800 && document.querySelectorAll('#br-list .br-item').length > 2);
    const undoBefore = (await state(page)).undo;
    const [one, two] = await otherRows(page);
    for (const row of [one, two]) {
      await page.click(`#br-list .br-item[data-index="${row.index}"]`);
      await flashed(page, `Preview: ${row.name} — Apply to keep`);
      await until(page, (name) => window.cv.state().doc.name === name, row.name);
    }
    assert.equal((await state(page)).undo, undoBefore, 'a preview is no undo step');

    // Escape: the edited document plays again, still unsaved, in the page and in the plug-in.
    await page.keyboard.press('Escape');
    await until(page, () => !window.cv.state().auditioning);
    await until(page, (want) => JSON.stringify(window.cv.state().doc) === want, JSON.stringify(edited));
    assert.equal(await page.textContent('#st-preset'), `${edited.name} •`);
    assert.equal((await state(page)).dirty, true);
    assert.deepEqual((await pluginDoc(page)).global, edited.global);

    // One Ctrl+Z takes the edit back, not a rejected preview.
    await page.click('#st-chain');
    await page.keyboard.press('Control+z');
    await until(page, (want) => JSON.stringify(window.cv.state().doc) === want, JSON.stringify(original));
    assert.deepEqual((await pluginDoc(page)).global, original.global);

    // Apply keeps the previewed preset as one undo step, which Undo takes back.
    await page.click('#btn-presets');
    await until(page, () => document.querySelectorAll('#br-list .br-item').length > 2);
    const undoOpen = (await state(page)).undo;
    const [kept] = await otherRows(page);
    await page.click(`#br-list .br-item[data-index="${kept.index}"]`);
    await flashed(page, `Preview: ${kept.name} — Apply to keep`);
    await page.keyboard.press('Enter');
    await flashed(page, `Applied ${kept.name}`);
    assert.equal(await page.isHidden('#browser'), true);
    const after = await state(page);
    assert.equal(after.doc.name, kept.name);
    assert.equal(after.undo, undoOpen + 1);
    assert.equal(after.dirty, false);
    assert.equal((await pluginDoc(page)).name, kept.name);
    await page.click('#hist-undo');
    await until(page, (want) => JSON.stringify(window.cv.state().doc) === want, JSON.stringify(original));
    assert.equal((await pluginDoc(page)).name, original.name);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a burst of wheel notches is one undo step; notches after the gesture ended are another; A/B is undoable', async () => {
  const { page, errors, close } = await openPanel('cv-gesture-');
  try {
    await settled(page);
    const start = await state(page);

    // Three notches on the status bar's Mix: one step, which one Undo takes back whole.
    await notches(page, MIX, 3, -100);
    await until(page, (mix) => window.cv.state().doc.global.mix === mix + 3, start.doc.global.mix);
    await settled(page);
    assert.equal((await state(page)).undo, start.undo + 1);
    assert.equal(await page.isDisabled('#hist-undo'), false);

    // Three notches on a dial of the knob bay: one more.
    const dial = await page.evaluate(() => {
      const ctl = document.querySelector('#knob-bank .ctl[data-path]');
      return ctl && `#knob-bank .ctl[data-path="${ctl.dataset.path}"] .dial`;
    });
    assert.ok(dial, 'the bank has a dial');
    const layerBefore = JSON.stringify((await state(page)).doc.layers[0]);
    await notches(page, dial, 3, -100);
    await until(page, (was) => JSON.stringify(window.cv.state().doc.layers[0]) !== was, layerBefore);
    await settled(page);
    assert.equal((await state(page)).undo, start.undo + 2);

    // A notch, the gesture's end, another notch: two steps.
    await notches(page, MIX, 1, 100);
    await settled(page);
    await notches(page, MIX, 1, 100);
    await settled(page);
    assert.equal((await state(page)).undo, start.undo + 4);
    assert.equal((await state(page)).doc.global.mix, start.doc.global.mix + 1);

    await page.click('#hist-undo');
    await page.click('#hist-undo');
    await until(page, (mix) => window.cv.state().doc.global.mix === mix + 3, start.doc.global.mix);
    await page.click('#hist-undo');
    await page.click('#hist-undo');
    await until(page, (want) => JSON.stringify(window.cv.state().doc) === want, JSON.stringify(start.doc));
    assert.deepEqual((await pluginDoc(page)).global, start.doc.global);

    // The first press of B copies what plays into it and is a step of its own.
    const steps = (await state(page)).undo;
    await page.click('#ab-b');
    await flashed(page, 'Setting B');
    assert.equal((await state(page)).undo, steps + 1);
    await page.click('#ab-a', { modifiers: ['Alt'] });
    await flashed(page, 'Copied to A');
    assert.equal((await state(page)).slot, 'B');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
