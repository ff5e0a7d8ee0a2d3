// The sound sections in Chromium against a real instance, at the editor's
// default size: a control of each section, moved on the page, reaches the
// back end's document under its flat name; undo takes a change back; no
// section's controls spill out of its box. Screenshots lie in the build folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPanel } from './panel_session.mjs';
import { binaryDir, eventually } from '../../../tools/testing/browser.mjs';

const shots = path.join(binaryDir, 'e2e-shots/sections');
const doc = (page) => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params'));
const at = (d, p) => p.reduce((o, k) => o?.[k], d);

// [what to open first, flat name, action, path in the document, value]
const ROWS = [
  ['osc:1', 'osc1Ratio', 'Home', ['oscs', 0, 'ratio'], -36],
  ['osc:1', 'osc1EnvSustain', 'Home', ['oscs', 0, 'env', 'sustain'], 0],
  ['osc:7', 'osc7KsExcite', 'select:metal', ['oscs', 6, 'ksExcite'], 'metal'],
  ['osc:8', 'osc8Dx7Ratio3', 'End', ['oscs', 7, 'dx7Ratios', 2], 15],
  ['osc:9', 'osc9Level', 'End', ['noise', 0, 'level'], 1],
  ['osc:10', 'osc10Kind', 'select:velvet', ['noise', 1, 'kind'], 'velvet'],
  ['mod:env', 'env1Attack', 'End', ['envs', 0, 'attack'], 8],
  ['mod:env', 'env1Quantize', 'End', ['envs', 0, 'quantize'], 32],
  ['mod:env', 'env1Legato', 'click', ['envs', 0, 'legato'], true],
  ['mod:env', 'env1StageLoop', 'select:delayHold', ['envs', 0, 'stageLoop'], 'delayhold'],
  ['', 'dFilterMorph', 'End', ['dfilter', 'morphDrive'], 128],
  ['', 'dFilterLevel', 'Home', ['dfilter', 'level'], 0],
  ['', 'aFilterModel', 'button:acid', ['afilter', 'model'], 'acid'],
  ['', 'particleMix', 'End', ['particle', 'mix'], 1],
  ['mod:matrix', 'mod1Dest', 'select:osc1Width', ['mods', 0], { source: 'env2', dest: 'osc1Width', amount: 0.5 }],
];

test('each section\'s controls reach the document and fit the panel at its default size', async () => {
  fs.mkdirSync(shots, { recursive: true });
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-sections-'));
  const { page, errors, close } = await openPanel({ TONEWRIGHT_DATA_DIR: data }, { viewport: { width: 1200, height: 1000 } });
  try {
    for (const [open, name, action, where, want] of ROWS) {
      const [kind, arg] = open.split(':');
      if (kind === 'osc') await page.click(`.osc-tabs button[data-osc="${arg}"]`);
      if (kind === 'mod') await page.click(`.mod-tabs button[data-tab="${arg}"]`);
      const control = page.locator(`[data-learn="${name}"]`).first();
      if (action === 'click') await control.click();
      else if (action.startsWith('select:')) await control.locator('select').selectOption(action.slice(7));
      else if (action.startsWith('button:')) await control.locator(`button[data-value="${action.slice(7)}"]`).click();
      else await control.locator('.knob-face').press(action);
      await page.waitForFunction(([w, v]) => window.__TRAMSEL_SHELL__.invoke('get_params')
        .then((d) => JSON.stringify(w.reduce((o, k) => o?.[k], d)) === JSON.stringify(v)), [where, want]);
      assert.deepEqual(at(await doc(page), where), want, name);
    }
    // A kind without a drive calls the knob Morph and hides the drive position.
    await page.locator('[data-learn="dFilterKind"] select').selectOption('vowel');
    await page.waitForFunction(() => document.querySelector('[data-learn="dFilterMorph"] .ctl-label').textContent === 'Morph');
    assert.equal(await page.locator('[data-learn="dFilterDrivePos"]').count(), 0);

    // Undo takes the last change back in the document.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('Control+z');
    await eventually(() => page.evaluate(() => window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.dfilter.kind === 'lpStn12')));

    // Every section box holds its controls within its width.
    await page.evaluate(() => { window.scrollTo(0, 0); return document.fonts.ready; });
    for (const [open] of [['osc:1'], ['osc:8'], ['osc:9'], ['mod:env'], ['mod:lfo'], ['mod:matrix']]) {
      const [kind, arg] = open.split(':');
      if (kind === 'osc') await page.click(`.osc-tabs button[data-osc="${arg}"]`);
      else await page.click(`.mod-tabs button[data-tab="${arg}"]`);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const spills = await page.$$eval('[data-group-key]', (boxes) => boxes
        .filter((b) => b.offsetParent !== null)
        .flatMap((b) => {
          const r = b.getBoundingClientRect();
          return [...b.querySelectorAll('.ctl, .matrix-row')].filter((c) => c.offsetParent !== null)
            .filter((c) => { const q = c.getBoundingClientRect(); return q.right > r.right + 1 || q.left < r.left - 1; })
            .map((c) => `${b.dataset.groupKey}: ${c.dataset.learn || c.className}`);
        }));
      assert.deepEqual(spills, [], open);
      await page.locator('.panel').screenshot({ path: path.join(shots, `upper-${kind}-${arg}.png`) });
    }
    await page.locator('[data-group-key="particle"]').scrollIntoViewIfNeeded();
    await page.locator('.bottom-row').screenshot({ path: path.join(shots, 'lower.png') });
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
