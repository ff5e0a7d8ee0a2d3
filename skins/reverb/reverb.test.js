import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { ReverbLook, reverbSkins } from './look.js';
import { REVERB_MATERIALS, REVERB_KNOB_STYLES, SKINS_FALLBACK, reverbLookCss } from './tables.js';
import { builtinSkins } from '../table/skins.js';

const storage = (init = {}) => { const m = new Map(Object.entries(init)); return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), map: m }; };
const rows = builtinSkins('synth').map((s) => ({ id: s.id, name: s.name, dark: s.dark, vars: { ...s.vars }, css: s.css }));

test('the reverb tables', () => {
  assert.equal(REVERB_MATERIALS.length, 20);
  assert.equal(REVERB_KNOB_STYLES.length, 22);
  assert.deepEqual([REVERB_KNOB_STYLES[0].name, REVERB_KNOB_STYLES[0].note], ['Painted brass', 'follows the skin']);
  const m = Object.fromEntries(REVERB_MATERIALS.map((x) => [x.id, x]));
  assert.deepEqual([m.hydrasynth.name, m.hydrasynth.note, m.glass.note], ['Hydrasynth', 'matte black, cyan', 'smoked']);
  assert.deepEqual([m.marble.vars.panel, m.cork.vars.panel, m.moog.vars['flute-a'], m.cork.vars['accent-soft']], ['#eef0f2', '#15171a', '#2a2216', '#C08040']);
  assert.equal('panel-bg' in m.glass.vars, false);
  assert.equal(REVERB_MATERIALS.some((x) => x.css), false, 'no material carries rules');
  assert.equal(SKINS_FALLBACK.length, 17);
  assert.deepEqual(reverbSkins({}).map((s) => s.id).slice(0, 2), ['tramsel', 'tramsel-light']);
  assert.equal(reverbSkins({ TRAMSEL_SKINS: [] }), SKINS_FALLBACK);
  assert.equal(reverbSkins({ TRAMSEL_SKINS: rows }), rows);
  const css = reverbLookCss({ walnut: 'data:image/png;base64,AA' }, { cork: 'data:image/jpeg;base64,BB' });
  assert.match(css, /:root\[data-knob="walnut"\] \.knob-img \{ background-image: url\("data:image\/png;base64,AA"\); \}/);
  assert.match(css, /--tile-cork: url\("data:image\/jpeg;base64,BB"\);/);
  assert.match(css, /\.look-chip\[data-knob="walnut"\] \{ background: url\("data:image\/png;base64,AA"\)/, 'the sheet\'s knob chips show their pictures');
});

test('the look: zoom kept, plate always derived, sunk colours, pending and committed', () => {
  const doc = new JSDOM('<!doctype html><html><head></head><body><span class="theme-glyph"></span></body></html>').window.document;
  const st = storage({ 'caverla.skin': 'harbor', 'caverla.knob': 'nope' });
  const look = new ReverbLook({ storage: st, doc, skins: rows });
  const root = doc.documentElement;
  root.style.setProperty('--zoom', '1.25');
  root.style.setProperty('--stale', 'x');
  look.applyLook();
  assert.deepEqual([root.style.getPropertyValue('--zoom'), root.style.getPropertyValue('--stale')], ['1.25', '']);
  assert.deepEqual([root.dataset.skin, root.dataset.knob, root.dataset.material, root.dataset.theme], ['harbor', 'painted', 'original', 'dark']);
  assert.equal(root.style.getPropertyValue('--sunk'), 'rgba(0,0,0,0.26)');
  assert.equal(doc.querySelector('.theme-glyph').textContent, '☾');
  const note = doc.createElement('span');
  let closed = 0;
  look.beginLook({ note, draw() {}, close() { closed++; } });
  assert.equal(note.textContent, 'applied');
  look.choose('skin', 'daylight');
  look.choose('material', 'marble');
  assert.equal(note.textContent, 'preview — press Apply');
  assert.ok(note.classList.contains('dirty'));
  assert.equal(root.style.getPropertyValue('--panel'), '#eef0f2', 'the material sets the legends\' surface');
  assert.equal(root.style.getPropertyValue('--sunk-strong'), 'rgba(16,38,72,0.13)');
  assert.equal(st.map.get('caverla.skin'), 'harbor');
  look.cancelLook();
  assert.deepEqual([root.dataset.skin, closed], ['harbor', 1]);
  look.beginLook({ note, draw() {}, close() { closed++; } });
  look.choose('skin', 'nord');
  look.commitLook();
  assert.deepEqual([st.map.get('caverla.skin'), st.map.get('caverla.material'), st.map.get('caverla.knob'), closed], ['nord', 'original', 'painted', 2]);
  const own = { id: 'g', name: 'G', dark: true, vars: { bg: '#000000', panel: '#101010', 'group-bg': 'red' } };
  new ReverbLook({ storage: storage({ 'caverla.skin': 'g' }), doc, skins: [own] }).applyLook();
  assert.notEqual(root.style.getPropertyValue('--group-bg'), 'red', 'the reverb always draws the derived plate');
});

test('bright/dark: the defaults swap, other skins go to the first of the other kind', () => {
  const look = new ReverbLook({ storage: storage(), doc: new JSDOM('').window.document, skins: rows });
  const toggle = (id) => { look.committed.skin = id; return look.toggleDark().id; };
  assert.deepEqual([toggle('tramsel'), toggle('tramsel-light'), toggle('nord'), toggle('daylight')], ['tramsel-light', 'tramsel', 'tramsel-light', 'tramsel']);
  assert.equal(look.storage.map.get('caverla.skin'), 'tramsel');
  assert.deepEqual(look.shownSkins('  NORD ').map((s) => s.id), ['nord']);
});

test('the sheet: search with its count, pending choices, apply and Escape', async () => {
  const { openLookSheet } = await import('./sheet.js');
  const doc = new JSDOM('<!doctype html><html><head></head><body></body></html>').window.document;
  const st = storage();
  const look = new ReverbLook({ storage: st, doc, skins: rows });
  openLookSheet(look, { doc });
  const sheet = doc.querySelector('.look-sheet');
  assert.equal(sheet.querySelector('.look-count').textContent, '89 of 89');
  assert.equal(sheet.querySelector('.look-note').textContent, 'applied');
  const search = sheet.querySelector('.look-search');
  search.value = ' ubuntu ';
  search.dispatchEvent(new doc.defaultView.Event('input'));
  assert.equal(sheet.querySelector('.look-count').textContent, '14 of 89');
  search.value = 'zzz';
  search.dispatchEvent(new doc.defaultView.Event('input'));
  assert.equal(sheet.querySelector('.look-empty').textContent, 'No skin by that name.');
  sheet.querySelector('.look-materials [data-id="cork"]').click();
  assert.equal(doc.documentElement.dataset.material, 'cork');
  assert.equal(sheet.querySelector('.look-note').textContent, 'preview — press Apply');
  doc.dispatchEvent(new doc.defaultView.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(doc.querySelector('.look-sheet'), null);
  assert.equal(doc.documentElement.dataset.material, 'original');
  openLookSheet(look, { doc });
  doc.querySelector('.look-knobs [data-id="walnut"]').click();
  [...doc.querySelectorAll('.look-foot .btn')].find((b) => b.textContent === 'Apply').click();
  assert.deepEqual([st.map.get('caverla.knob'), doc.documentElement.dataset.knob, doc.querySelector('.look-sheet')], ['walnut', 'walnut', null]);
});
