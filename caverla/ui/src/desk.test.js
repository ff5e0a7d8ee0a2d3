import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

const { window } = new JSDOM('<div id="tabs"></div><div id="head"></div>');
globalThis.document = window.document;
const { createDesk } = await import('./desk.js');

function desk(layers, units = {}) {
  const sent = [], posted = [];
  const S = { layer: 0, units, irs: [], irFailures: ['', '', '', ''] };
  const d = createDesk({
    S, layerOf: (i) => layers?.[i], tabs: document.getElementById('tabs'), head: document.getElementById('head'),
    send: (m) => sent.push(m), post: (m) => posted.push(m), repaint() { d.renderTabs(); d.renderHead(); }, sync() {},
  });
  d.renderTabs();
  d.renderHead();
  return { d, S, sent, posted };
}
const head = () => document.getElementById('head');
const click = (sel) => head().querySelector(sel).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));

test('without a document the head has no fields and the keys write nothing', () => {
  const { sent } = desk(null);
  assert.equal(head().querySelectorAll('.hf').length, 0);
  assert.equal(head().querySelectorAll('.kind-key').length, 10);
  click('.kind-key[data-kind="echo"]');
  assert.deepEqual(sent, []);
  assert.deepEqual([...document.querySelectorAll('.tab-sum')].map((t) => t.textContent), ['—', '—', '—', '—']);
});

test('a kind key writes absolute paths and redraws the head; a tab selects without an undo step', () => {
  const layers = [{ on: true, kind: 'reverb', reverb: { kind: 'hall' } }, { on: false, kind: 'echo' }];
  const { S, sent, posted, d } = desk(layers);
  assert.equal(head().querySelector('.kind-key.lit').dataset.kind, 'reverb');
  assert.equal(head().querySelector('.kind-desc').textContent.startsWith('Comb filters'), true);
  click('.kind-key[data-kind="lush"]');
  assert.deepEqual(sent, [{ cmd: 'text', path: 'layer.0.reverb.type', text: 'lx224' }]);
  assert.equal(head().querySelector('.kind-key.lit').dataset.kind, 'lush');
  assert.equal(head().querySelector('.hf[data-field="Space"]'), null);
  const tab = document.querySelectorAll('.layer-tab')[1];
  assert.equal(tab.classList.contains('bypassed'), true);
  assert.equal(tab.title, 'Layer 2 is bypassed — the signal passes through it');
  tab.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.equal(S.layer, 1);
  assert.deepEqual(posted, [{ cmd: 'selectLayer', index: 1 }]);
  assert.equal(sent.length, 1);
  d.selectLayer(9);
  assert.equal(S.layer, 3);
});

test('a switch and a drop-down write their paths and the mirror', () => {
  const layers = [{ on: true, kind: 'l224', l224: { program: '2' } }];
  const units = { l224: { programs: [1, 2, 3, 4, 5, 6].map((n) => ({ id: String(n), name: `Program ${n}` })), presets: [{ name: 'Vox', program: '2', voice: { timeS: 1.5 } }] } };
  const { sent } = desk(layers, units);
  assert.equal(head().querySelector('.hf[data-field="Program"] select').value, '2');
  click('.hf[data-field="Structure"] .hf-btn:nth-of-type(2)');
  assert.deepEqual(sent.pop(), { cmd: 'set', path: 'layer.0.l224.tank', value: 1 });
  assert.equal(layers[0].l224.tank, true);
  assert.equal(head().querySelector('.hf[data-field="Structure"] .hf-btn.on').textContent, 'Tank');
  const pick = head().querySelector('.hf[data-field="Preset"] select');
  assert.deepEqual([...pick.options].map((o) => o.textContent), ['----- none -----', '----- Program 2 -----', 'Vox']);
  pick.selectedIndex = 2;
  pick.dispatchEvent(new window.Event('change'));
  assert.deepEqual(sent.pop(), { cmd: 'text', path: 'layer.0.l224.preset', text: 'Vox' });
  assert.equal(layers[0].l224.timeS, 1.5);
  assert.equal(head().querySelector('.desk-summary').textContent, 'L224 · P2 1.50 s');
});
