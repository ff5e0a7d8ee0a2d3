import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel } from './panel_session.mjs';
import { eventually, patience } from '../../../tools/testing/browser.mjs';

const until = async (page, fn, arg, ms = patience) => page.waitForFunction(fn, arg, { timeout: ms, polling: 50 });

// The plug-in's own document, read through the bridge without touching the page.
const pluginLoad = (page) => page.evaluate(async () => {
  const script = await window.__TRAMSEL_SHELL__.invoke('cv', { body: JSON.stringify({ cmd: 'ready' }) });
  let got = null;
  new Function('window', script)({ cv: { load: (text, state) => { got = { doc: JSON.parse(text), state }; } } });
  return got;
});
const pluginDoc = async (page) => (await pluginLoad(page)).doc;
// The plug-in takes a drag's changes from the page's messages a moment later: its value, read again
// until `ok` holds for it (or patience runs out, leaving the caller's assertion to say what it was).
async function pluginValue(page, pick, ok) {
  let v;
  await eventually(async () => ok((v = pick(await pluginDoc(page))))).catch(() => {});
  return v;
}

// Where a point of a drawing (in canvas pixels) lies on the page.
const onPage = (page, canvasId, p) => page.evaluate(([id, q]) => {
  const c = document.getElementById(id);
  const r = c.getBoundingClientRect();
  return { x: r.left + (q.x * r.width) / c.clientWidth, y: r.top + (q.y * r.height) / c.clientHeight };
}, [canvasId, p]);

// Frames drawn after this call: handles are read from a frame that shows the document as it is now.
async function freshFrames(page) {
  const n = await page.evaluate(() => window.CVFlat.state().drawn);
  await until(page, (m) => window.CVFlat.state().drawn > m + 2, n);
}

// A kind change with the desk's kind keys; the plug-in's reply pushes the document back.
async function setKind(page, kind) {
  await page.click(`.kind-key[data-kind="${kind}"]`);
  await until(page, (k) => window.cv.state().doc.layers[0].kind === k, kind);
}

async function dragBy(page, from, dx, dy) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 6 });
  await page.mouse.up();
}

test('the layer drawings against a real instance: the flat graph, the space view, handles that edit the document', async () => {
  const { page, errors, close } = await openPanel('cv-draw-', { viewport: { width: 1200, height: 864 } });
  try {
    await setKind(page, 'reverb');

    // The flat graph draws the selected layer, frame after frame, in the box beside the knobs.
    await until(page, () => window.CVFlat.state().running && window.CVFlat.state().handles.some((h) => h.id === 'mix'));
    assert.equal(await page.getAttribute('#space', 'data-view'), '2d');
    assert.equal(await page.evaluate(() => document.getElementById('view-2d').classList.contains('on')), true);
    assert.equal(await page.isVisible('#space-canvas'), false);
    const drawn = await page.evaluate(() => window.CVFlat.state().drawn);
    await until(page, (n) => window.CVFlat.state().drawn > n + 5, drawn);
    const lit = await page.evaluate(() => {
      const c = document.getElementById('flat-canvas');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let bright = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i + 1] > 150 && d[i + 2] > 150) bright++;
      return { bright, w: c.width, h: c.height };
    });
    assert.ok(lit.w > 100 && lit.h > 100 && lit.bright > 50, JSON.stringify(lit));

    // Dragging MIX up raises the layer's reverb mix in the page and in the plug-in; the gesture is one undo step.
    const before = (await pluginDoc(page)).layers[0].reverbMix;
    // The kind change's own gesture has ended first, so the drag is a step of its own.
    await until(page, () => !window.cv.state().gesture);
    const undo = await page.evaluate(() => window.cv.state().undo);
    const mix = await page.evaluate(() => window.CVFlat.state().handles.find((h) => h.id === 'mix'));
    await dragBy(page, await onPage(page, 'flat-canvas', mix), 0, before > 60 ? 40 : -40);
    const shownMix = () => page.evaluate(() => window.cv.state().doc.layers[0].reverbMix);
    const shown = await shownMix();
    const after = await pluginValue(page, (d) => d.layers[0].reverbMix, (v) => Math.abs(v - shown) < 0.01);
    assert.ok(Math.abs(after - before) > 5, `${before} -> ${after}`);
    assert.ok(Math.abs((await shownMix()) - after) < 0.01);
    assert.equal(await page.evaluate(() => window.cv.state().undo), undo + 1);
    assert.equal(await page.evaluate(() => window.cv.state().dirty), true);

    // A machine layer is drawn as its stand-in room; its TIME handle writes the unit's own time.
    await setKind(page, 'l480');
    await freshFrames(page);
    const t0 = (await pluginDoc(page)).layers[0].l480.timeS;
    const time = await page.evaluate(() => window.CVFlat.state().handles.find((h) => h.id === 'time'));
    await dragBy(page, await onPage(page, 'flat-canvas', time), 60, 0);
    const t1 = await pluginValue(page, (d) => d.layers[0].l480.timeS, (v) => v > t0 + 0.1);
    assert.ok(t1 > t0 + 0.1, `${t0} -> ${t1}`);

    // An echo layer shows the echo picture at once.
    await setKind(page, 'echo');
    await until(page, () => window.CVFlat.state().mode === 'echo' && window.CVFlat.state().handles.some((h) => h.id === 'feedback'));

    // The 3D tab: the space view runs, the flat graph stops; the choice is kept for the next start.
    await page.click('#view-3d');
    await until(page, () => window.CVSpace.state().running && !window.CVFlat.state().running);
    assert.equal(await page.getAttribute('#space', 'data-view'), '3d');
    assert.equal(await page.isVisible('#flat-canvas'), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('view')), '3d');
    await until(page, () => window.CVSpace.state().mode === 'echo' && window.CVSpace.state().glyphs.length === 4);
    const fb0 = (await pluginDoc(page)).layers[0].echo.feedback;
    const fbk = await page.evaluate(() => window.CVSpace.state().glyphs.find((g) => g.label === 'FBK'));
    await dragBy(page, await onPage(page, 'space-canvas', fbk), 0, fb0 > 64 ? 40 : -40);
    const fb1 = await pluginValue(page, (d) => d.layers[0].echo.feedback, (v) => Math.abs(v - fb0) > 5);
    assert.ok(Math.abs(fb1 - fb0) > 5, `${fb0} -> ${fb1}`);

    // An impulse layer: the response the plug-in measures reaches both views at once.
    await setKind(page, 'ir');
    await until(page, () => window.CVSpace.state().mode === 'ir' && window.CVFlat.state().mode === 'ir');
    assert.equal(await page.evaluate(() => window.CVFlat.state().response || window.CVSpace.state().response), false);
    const irs = (await pluginLoad(page)).state.irs;
    assert.ok(irs.length > 0);
    await page.evaluate((ref) => window.ipc.postMessage(JSON.stringify({ cmd: 'text', path: 'layer.0.ir.ref', text: ref })), `factory:${irs[0].name}`);
    await until(page, () => window.CVFlat.state().response && window.CVSpace.state().response, undefined, 30000);

    // Back to a reverb: the empty room turns the camera, its ROOM glyph writes the size.
    await setKind(page, 'reverb');
    await until(page, () => window.CVSpace.state().mode === 'reverb' && window.CVSpace.state().glyphs.length === 5);
    const box = await page.$eval('#space-canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
    const yaw = await page.evaluate(() => window.CVSpace.state().cam.yaw);
    await dragBy(page, { x: box.x + 12, y: box.y + 12 }, 50, 0);
    const turned = await page.evaluate(() => window.CVSpace.state().cam.yaw);
    assert.ok(Math.abs(turned - yaw - 0.4) < 0.05, `${yaw} -> ${turned}`);
    const size0 = (await pluginDoc(page)).layers[0].reverb.size;
    const room = await page.evaluate(() => window.CVSpace.state().glyphs.find((g) => g.label === 'ROOM'));
    await dragBy(page, await onPage(page, 'space-canvas', room), size0 > 64 ? -30 : 30, 0);
    const size1 = await pluginValue(page, (d) => d.layers[0].reverb.size, (v) => Math.abs(v - size0) > 3);
    assert.ok(Math.abs(size1 - size0) > 3, `${size0} -> ${size1}`);

    // The seam: arrow keys move it by 2 %, the ratio is stored.
    await page.focus('#seam');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => localStorage.getItem('split')), '0.52');
    assert.match(await page.evaluate(() => document.getElementById('plate-body').style.gridTemplateColumns), /^52fr 9px 48fr$/);

    // Zoomed, the handles are still hit where they are drawn.
    for (let i = 0; i < 5; i++) await page.click('#zoom-in');
    await until(page, () => document.getElementById('zoom-pct').textContent === '150%');
    await page.click('#view-2d');
    await until(page, () => window.CVFlat.state().running);
    await freshFrames(page);
    const pre0 = (await pluginDoc(page)).layers[0].reverb.predelayMs;
    const pre = await page.evaluate(() => window.CVFlat.state().handles.find((h) => h.id === 'pre'));
    await dragBy(page, await onPage(page, 'flat-canvas', pre), pre0 > 100 ? -30 : 30, 0);
    const pre1 = await pluginValue(page, (d) => d.layers[0].reverb.predelayMs, (v) => Math.abs(v - pre0) > 1);
    assert.ok(Math.abs(pre1 - pre0) > 1, `${pre0} -> ${pre1}`);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
