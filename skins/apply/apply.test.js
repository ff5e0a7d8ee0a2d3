import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { applyEditorSkin, usableFontStack } from './apply.js';
import { lift, plateSurface } from './plate.js';
import { builtinSkins, findSkin } from '../table/skins.js';

const page = () => new JSDOM('<!doctype html><html><head><meta name="theme-color" content="#04091c"></head><body></body></html>').window.document;
const props = (el) => [...el.style].filter((n) => n.startsWith('--'));

test('skin A then B leaves none of A\'s variables, and the page follows B', () => {
  const doc = page(), root = doc.documentElement;
  applyEditorSkin({ id: 'a', name: 'A', dark: true, vars: { bg: '#111111', 'only-a': '1px', 'tok-keyword': '#ff0000' }, css: '.a { color: red; }' }, doc);
  assert.equal(root.style.getPropertyValue('--only-a'), '1px');
  applyEditorSkin({ id: 'b', name: 'B', dark: false, vars: { '--bg': '#eeeeee', header: '#abcdef' } }, doc);
  assert.equal(root.style.getPropertyValue('--only-a'), '');
  assert.equal(root.style.getPropertyValue('--tok-keyword'), '');
  assert.equal(root.style.getPropertyValue('--bg'), '#eeeeee', 'a name with "--" is used as it is');
  assert.equal(root.style.getPropertyValue('--row-h'), '27px', 'the defaults come with every skin');
  assert.deepEqual([root.dataset.skin, root.dataset.dark, root.style.colorScheme], ['b', '0', 'light']);
  assert.equal(doc.getElementById('skin-css').textContent, '', 'a skin without rules leaves the element empty');
  assert.equal(doc.querySelectorAll('#skin-css').length, 1);
  assert.equal(doc.querySelector('meta[name="theme-color"]').getAttribute('content'), '#abcdef');
  applyEditorSkin({ id: 'c', name: 'C', dark: true, vars: { '--header': '#123456' } }, doc);
  assert.equal(doc.querySelector('meta[name="theme-color"]').getAttribute('content'), '#123456');
  applyEditorSkin({ id: 'd', name: 'D', dark: true, vars: {} }, doc);
  assert.equal(doc.querySelector('meta[name="theme-color"]').getAttribute('content'), '#000');
});

test('a font list keeps the generic families, the fonts the pages carry and the families the system has', () => {
  // As the window lists a system with only these, its generic aliases among them.
  const system = new Set(['dejavu sans', 'dejavu sans mono', 'noto sans cjk sc', 'monospace', 'sans', 'system-ui']);
  for (const [stack, kept] of [
    ["'Inter', 'Tramsel Scripts', system-ui, -apple-system, 'Segoe UI', 'Noto Sans', 'Microsoft YaHei', 'Noto Sans CJK SC', sans-serif",
      "'Inter', 'Tramsel Scripts', system-ui, 'Noto Sans CJK SC', sans-serif"],
    ["'JetBrains Mono', ui-monospace, 'Cascadia Code', Menlo, 'Tramsel Scripts', monospace", "'JetBrains Mono', 'Tramsel Scripts', monospace"],
    // Names as written: unquoted, double quotes, other cases, spaces around.
    ['Consolas ,  "DejaVu Sans Mono",DEJAVU SANS, Courier New, serif', '"DejaVu Sans Mono", DEJAVU SANS, serif'],
    ["'Press Start 2P', cursive", "'Press Start 2P', cursive"],
    // Nothing left to draw with: the list stays as it was.
    ["'Segoe UI', Menlo", "'Segoe UI', Menlo"],
  ]) assert.equal(usableFontStack(stack, system), kept, stack);
  assert.equal(usableFontStack("'Segoe UI', sans-serif", null), "'Segoe UI', sans-serif", 'before the system is known, nothing is left out');
  const doc = page(), root = doc.documentElement;
  applyEditorSkin({ id: 'f', name: 'F', dark: true, vars: { 'font-ui': "'Segoe UI', 'Inter', sans-serif", '--font-mono': "Menlo, 'JetBrains Mono'", gap: "'Segoe UI'" } }, doc, system);
  assert.deepEqual(['--font-ui', '--font-mono', '--gap'].map((n) => root.style.getPropertyValue(n)), ["'Inter', sans-serif", "'JetBrains Mono'", "'Segoe UI'"],
    'only the font lists are filtered');
});

test('every built-in skin applies with its whole variable set', () => {
  const doc = page();
  for (const s of builtinSkins()) {
    applyEditorSkin(s, doc);
    assert.equal(props(doc.documentElement).length, Object.keys(s.vars).length, s.id);
    assert.equal(doc.getElementById('skin-css').textContent, s.css ?? '');
  }
});

test('lift multiplies channels and keeps the hue; the plate steps away from the background', () => {
  assert.equal(lift('#08142F', 1.95), 'rgb(16, 39, 92)');
  assert.equal(lift('#08142F', 2.7), 'rgb(22, 54, 127)');
  assert.equal(lift('#fff', 1.5), 'rgb(255, 255, 255)');
  assert.equal(lift('rgba(1,2,3,.5)', 1), 'rgb(128, 128, 128)', 'a colour that is not hex counts as grey');
  const dark = plateSurface(findSkin(builtinSkins('synth'), 'tramsel'));
  assert.deepEqual([dark['group-bg'], dark['group-border'], dark['plate-hi']], ['rgb(16, 39, 92)', 'rgb(22, 54, 127)', 'rgba(255,255,255,0.22)']);
  const bright = plateSurface({ dark: false, vars: { bg: '#ffffff', panel: '#eeeeee' } });
  assert.equal(bright['group-bg'], lift('#eeeeee', 0.965), 'a panel darker than the page goes darker still');
  assert.equal(bright['group-border'], lift('#eeeeee', 0.8));
  assert.equal(plateSurface({ dark: false, vars: {} })['group-bg'], 'rgb(255, 255, 255)');
  assert.equal(plateSurface({ dark: false, vars: {} }, true)['group-bg'], lift('#12161c', 1.95), 'the reverb falls back to a dark panel');
});
