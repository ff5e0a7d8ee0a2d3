import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { SynthLook, SKINS } from './panel.js';
import { MATERIALS, KNOB_STYLES, materialById, knobStyleById } from './materials.js';
import { openSkinsDialog } from './dialog.js';
import { lift } from '../apply/plate.js';

function memoryStorage(init = {}) {
  const m = new Map(Object.entries(init));
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), map: m };
}
const setup = (init) => {
  const dom = new JSDOM('<!doctype html><html><head></head><body></body></html>');
  const storage = memoryStorage(init);
  return { doc: dom.window.document, storage, look: new SynthLook({ storage, doc: dom.window.document }) };
};

test('materials and knob styles: tables, aliases and fallbacks', () => {
  assert.equal(MATERIALS.length, 20);
  assert.equal(MATERIALS.filter((m) => m.vars['group-bg']?.startsWith('url("/materials/')).length, 14);
  assert.equal(KNOB_STYLES.length, 22);
  assert.equal(KNOB_STYLES.filter((k) => k.image).length, 21);
  assert.deepEqual([materialById('metallic').name, materialById('wooden').id, materialById('metal-wood').id, materialById('zzz').name], ['Brushed metal', 'original', 'original', 'Original']);
  assert.equal(knobStyleById('zzz').name, 'Painted');
  const cork = materialById('cork').vars;
  assert.deepEqual([cork.accent, cork['arc-glow'], cork['group-border'], cork.fg], ['#C08040', '#C0804088', 'rgba(255,255,255,0.20)', '#F4F0E8']);
  assert.equal(materialById('marble').css, '.group { text-shadow: 0 1px 0 rgba(255,255,255,0.65); }\n.env-tab.active { background: color-mix(in srgb, var(--panel-alt) 74%, var(--accent) 26%); }');
  assert.equal(knobStyleById('gold-black').hasMark, false);
});

test('applying: skin, plate where the skin leaves it, material, knob style, rules', () => {
  const { doc, look } = setup({ 'tonewright.material': '"metallic"', 'tonewright.knobStyle': '"walnut"' });
  const root = doc.documentElement;
  look.selectSkin(look.currentSkin().id);
  assert.equal(root.style.getPropertyValue('--group-bg').startsWith('url("/materials/brushed-metal.jpg")'), true, 'the material wins over the plate');
  assert.deepEqual([root.dataset.skin, root.dataset.theme, root.dataset.material, root.dataset.knob, root.style.colorScheme], ['tramsel', 'dark', 'brushed-metal', 'walnut', 'dark']);
  assert.match(doc.getElementById('knob-sheet').textContent, /:root\[data-knob="walnut"\] \{ --knob-mark: #FFFFFF; \}/);
  assert.match(doc.getElementById('knob-sheet').textContent, /:root\[data-knob="tech-ring"\]\[data-glow="colored"\] \{ --knob-mark: var\(--glow-color, var\(--arc, var\(--accent\)\)\); \}/);
  assert.match(doc.getElementById('knob-sheet').textContent, /:root\[data-knob="knurl-cyan"\] \.knob-mark \{ display: none; \}/);
  assert.equal(doc.getElementById('skin-extra'), null, 'no rules, no element');
  assert.ok(doc.getElementById('material-extra'));
  look.settings.write('material', 'original');
  look.applySkin({ id: 'own', name: 'Own', dark: true, vars: { panel: '#08142F', bg: '#04091C', 'group-bg': 'red' }, css: '.x{}' });
  assert.equal(root.style.getPropertyValue('--group-bg'), 'red', 'a skin\'s own plate stays');
  assert.equal(root.style.getPropertyValue('--group-border'), lift('#08142F', 2.7));
  assert.equal(root.style.getPropertyValue('--fg'), '', 'the previous skin\'s variables are gone');
  assert.equal(doc.getElementById('material-extra'), null);
  assert.equal(doc.getElementById('skin-extra').textContent, '.x{}');
  for (let i = 0; i < 5; i++) look.applySkin(SKINS[i]);
  assert.equal(doc.querySelectorAll('#knob-sheet').length, 1, 'the knob sheet is built once');
});

test('bright/dark toggling and storage failures', () => {
  const { look, storage } = setup();
  assert.equal(look.toggleDarkSkin(look.skinById('nord')).id, 'tramsel-light');
  assert.equal(look.toggleDarkSkin(look.skinById('daylight')).id, 'tramsel');
  assert.equal(storage.map.get('tonewright.skin'), '"tramsel"');
  const broken = new SynthLook({ storage: { getItem: () => '{bad', setItem: () => { throw new Error('full'); } }, doc: new JSDOM('').window.document });
  assert.equal(broken.currentSkin().id, 'tramsel');
  assert.equal(broken.selectSkin('nord').id, 'nord', 'a failed write never stops applying');
});

test('the Skins dialog previews without storing, cancel restores, apply stores', async () => {
  const { doc, look, storage } = setup({ 'tonewright.skin': '"nord"' });
  const root = doc.documentElement;
  look.selectSkin('nord');
  let dlg = openSkinsDialog(look, { doc });
  const modal = doc.querySelector('.modal-skins');
  assert.equal(modal.querySelectorAll('.swatch').length, 89);
  assert.equal(modal.querySelector('.swatch.selected').dataset.id, 'nord');
  modal.querySelector('.swatch[data-id="dracula"]').click();
  modal.querySelectorAll('.material-list')[0].querySelector('[data-id="korg"]').click();
  modal.querySelectorAll('.material-list')[1].querySelector('[data-id="glass"]').click();
  assert.deepEqual([root.dataset.skin, root.dataset.material, root.dataset.knob], ['dracula', 'korg', 'glass']);
  assert.equal(storage.map.get('tonewright.skin'), '"nord"', 'nothing stored while open');
  doc.dispatchEvent(new doc.defaultView.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(await dlg, false);
  assert.deepEqual([root.dataset.skin, root.dataset.material, root.dataset.knob], ['nord', 'original', 'painted']);
  assert.equal(doc.querySelector('.modal-skins'), null);
  dlg = openSkinsDialog(look, { doc });
  const m2 = doc.querySelector('.modal-skins');
  m2.querySelector('.swatch[data-id="dracula"]').click();
  m2.querySelectorAll('.material-list')[1].querySelector('[data-id="oak"]').click();
  [...m2.querySelectorAll('.modal-foot .btn')].find((b) => b.textContent === 'Apply').click();
  assert.equal(await dlg, true);
  assert.deepEqual([storage.map.get('tonewright.skin'), storage.map.get('tonewright.knobStyle'), root.dataset.knob], ['"dracula"', '"oak"', 'oak']);
});
