import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pinnedOrder, insertInPane, pinPlacement, nextShown } from './tabs.js';

const mk = (layout) => layout.split(' ').map((s) => ({ id: s.replace(/[*']/g, ''), pinned: s.includes('*'), pane: s.includes("'") ? 1 : 0 }));
const ids = (docs) => docs.map((d) => d.id + (d.pinned ? '*' : '') + (d.pane === 1 ? "'" : '')).join(' ');

test('pinned tabs first in each view, interleaving kept', () => {
  assert.equal(ids(pinnedOrder(mk("a b' c* d' e'*"))), "c* e*' a b' d'");
  assert.equal(ids(pinnedOrder(mk('a b c'))), 'a b c');
});

test('drops and pins', () => {
  const docs = mk("p* a b' c");
  const x = { id: 'x', pinned: false, pane: 0 };
  assert.equal(ids(pinnedOrder(insertInPane(docs, x, 0, 0))), "p* x a b' c", 'an unpinned tab dropped before pinned ones lands after them');
  assert.equal(ids(insertInPane(docs, { ...x, pane: 1 }, 1, 5)), "p* a b' x' c");
  assert.equal(ids(insertInPane(mk('a b'), { ...x, pane: 1 }, 1, 0)), "a b x'");
  const d = mk('p* q* a b');
  d[3].pinned = true;
  assert.equal(ids(pinPlacement(d, d[3])), 'p* q* b* a', 'pinning goes to the end of the pinned group');
  d[0].pinned = false;
  assert.equal(ids(pinPlacement(d, d[0])), 'q* p a b*', 'unpinning goes to the start of the unpinned tabs');
});

test('the tab shown after one leaves', () => {
  const [a, b, c] = mk('a b c');
  assert.equal(nextShown([a, b, c], b), c);
  assert.equal(nextShown([a, b, c], c), b);
  assert.equal(nextShown([a], a), null);
});
