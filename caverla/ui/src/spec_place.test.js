import { test } from 'node:test';
import assert from 'node:assert/strict';
import { specLoad, specSaved, specClamp, specMoved, specSized, specKey, specDockedState, windowKey } from './spec_place.js';

const stored = (map) => (k) => (k in map ? map[k] : null);

test('the stored state is read back, with the own window only inside the plug-in', () => {
  assert.deepEqual(specLoad(stored({}), true), { open: false, dock: 'float', x: NaN, y: NaN, w: 520, h: 230 });
  const full = { specDock: 'window', specOpen: '1', specX: '40', specY: '12', specW: '300', specH: '150' };
  assert.deepEqual(specLoad(stored(full), true), { open: true, dock: 'window', x: 40, y: 12, w: 300, h: 150 });
  assert.equal(specLoad(stored(full), false).dock, 'float');
  assert.equal(specLoad(stored({ specDock: 'left', specOpen: 'yes' }), true).dock, 'float');
  assert.equal(specLoad(stored({ specOpen: 'yes' }), true).open, false);
  assert.deepEqual(specSaved({ open: true, dock: 'right', x: 10.4, y: 2.6, w: 520, h: 230 }),
    { specDock: 'right', specOpen: '1', specX: '10', specY: '3', specW: '520', specH: '230' });
});

test('a floating plate stays 240 x 120 or more and 2 px inside the panel', () => {
  const cases = [
    // [state, panel, place, expected x, y, w, h]
    [{ x: NaN, y: NaN, w: 520, h: 230 }, [1200, 864], false, 340, 393, 520, 230],
    [{ x: 5, y: 5, w: 100, h: 50 }, [1200, 864], false, 5, 5, 240, 120],
    [{ x: -40, y: 900, w: 520, h: 230 }, [1200, 864], false, 2, 632, 520, 230],
    [{ x: 1100, y: 10, w: 2000, h: 2000 }, [1200, 864], false, 14, 10, 1184, 848],
    [{ x: 10, y: 10, w: 520, h: 230 }, [1200, 864], true, 340, 393, 520, 230],
  ];
  for (const [s, [w, h], place, x, y, ww, hh] of cases) assert.deepEqual(specClamp({ ...s }, w, h, place), { x, y, w: ww, h: hh }, JSON.stringify(s));
});

test('drags are measured in panel pixels: the screen travel over the zoom', () => {
  const start = { x: 100, y: 100, w: 520, h: 230 };
  assert.deepEqual(specMoved({ ...start }, start, 90, -30, 1.5, 1200, 864), { x: 160, y: 80, w: 520, h: 230 });
  assert.deepEqual(specMoved({ ...start }, start, -500, 0, 1, 1200, 864), { x: 2, y: 100, w: 520, h: 230 });
  assert.deepEqual(specSized({ ...start }, start, 60, -400, 2, 1200, 864), { x: 100, y: 100, w: 550, h: 120 });
  assert.deepEqual(specSized({ ...start }, start, 2000, 2000, 1, 1200, 864), { x: 100, y: 100, w: 1098, h: 762 });
});

test('the keys: toggle, own window, docks and the plate already in a dock', () => {
  const s = (dock, open) => ({ open, dock, x: 0, y: 0, w: 520, h: 230 });
  const open = (name) => ({ cmd: 'spec.window', text: 'open', name });
  const hide = { cmd: 'spec.window', text: 'hide' };
  const cases = [
    [s('float', false), 'toggle', 'float', true, []],
    [s('float', true), 'toggle', 'float', false, []],
    [s('window', false), 'toggle', 'window', true, [open('1,2,300,200,1,0')]],
    [s('window', true), 'toggle', 'window', false, [hide]],
    [s('float', true), 'out', 'window', true, [open('1,2,300,200,1,0')]],
    [s('window', true), 'out', 'float', true, [hide]],
    [s('right', true), 'right', 'float', true, []],
    [s('float', false), 'bottom', 'bottom', true, []],
    [s('window', true), 'right', 'right', true, [hide]],
    [s('float', true), 'float', 'float', true, []],
    [s('window', true), 'hide', 'window', false, [hide]],
  ];
  for (const [state, key, dock, isOpen, posts] of cases) {
    const r = specKey(state, key, '1,2,300,200,1,0');
    assert.deepEqual([r.spec.dock, r.spec.open, r.posts], [dock, isOpen, posts], `${state.dock} ${state.open} ${key}`);
  }
  assert.deepEqual(specKey(s('window', false), 'show', null).posts, [open('')]);
});

test('the window\u2019s notices and the spectrum-only page\u2019s keys', () => {
  const w = { open: true, dock: 'window', x: 0, y: 0, w: 520, h: 230 };
  assert.deepEqual([specDockedState(w, 'closed').open, specDockedState(w, 'closed').dock], [false, 'window']);
  assert.deepEqual([specDockedState({ ...w, open: false }, 'right').open, specDockedState(w, 'right').dock], [true, 'right']);
  assert.deepEqual(specDockedState(w, 'left'), w);
  assert.deepEqual(windowKey('right'), { cmd: 'spec.window', text: 'dock:right' });
  assert.deepEqual(windowKey('bottom'), { cmd: 'spec.window', text: 'dock:bottom' });
  assert.deepEqual(windowKey('float'), { cmd: 'spec.window', text: 'dock:float' });
  assert.deepEqual(windowKey('close'), { cmd: 'spec.window', text: 'close' });
});
