import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  spaceValues, spaceMode, roomExtent, projectRoom, projectCorridor, CAMERA, turnCamera, wheelZoom, dragAmount,
  corridorTaps, irWet, spaceHandles, glyphCursor, lookAlpha, tipPlace, spread,
} from './space.js';

const near = (a, b, eps = 1e-6) => assert.ok(Math.abs(a - b) <= eps, `${a} vs ${b}`);
const glyph = (list, label) => list.find((g) => g.label === label);
const edit = (g, d, v) => Object.fromEntries(g.drag(d, v));

test('values: the defaults of the space (feedback 48, pan bounce), modes', () => {
  const v = spaceValues({});
  assert.deepEqual([v.size, v.time, v.width, v.modRate, v.feedback, v.pan, v.panSpeed], [64, 2.4, 96, 0.6, 48, 'bounce', 60]);
  assert.deepEqual(['echo', 'ir', 'reverb', 'reverb'], ['echo', 'ir', 't246', 'reverb'].map((k) => spaceMode({ kind: k })));
});

test('room: extents from size and width, the projection with its camera', () => {
  const R = roomExtent(128, 128);
  near(R.z, 1.4);
  near(R.x, 1.4 * 1.7);
  near(R.y, 0.78 * 1.4);
  // The centre projects to the middle at 0.56 of the height; the perspective shrinks what is farther.
  const c = projectRoom([0, 0, 0], CAMERA, 800, 400);
  near(c.x, 400);
  near(c.y, 224);
  const flat = { yaw: 0, tilt: 0, zoom: 1 };
  const nearP = projectRoom([1, 0, -1], flat, 800, 400), farP = projectRoom([1, 0, 1], flat, 800, 400);
  assert.ok(nearP.k > farP.k);
  assert.ok(nearP.x - 400 > farP.x - 400);
  const up = projectRoom([0, 1, 0], { yaw: 0, tilt: 0.5, zoom: 1 }, 800, 400);
  assert.ok(up.y < 224);
  const cor = projectCorridor([0.5, 0.2, 0.95], 1, 800, 400);
  near(cor.x, 400 + (0.5 * 500) / 2);
  near(cor.k, 0.5);
});

test('camera: the tilt stops at -0.30 and 1.25, the wheel zoom stays within 0.55..2.2', () => {
  assert.equal(turnCamera(CAMERA, 0, 10000).tilt, 1.25);
  assert.equal(turnCamera(CAMERA, 0, -10000).tilt, -0.30);
  near(turnCamera(CAMERA, 100, 0).yaw, -0.58 + 0.8);
  near(wheelZoom(1, -120), 1.12);
  near(wheelZoom(1, -1200), 1.12);
  let z = 1;
  for (let i = 0; i < 40; i++) z = wheelZoom(z, -120);
  assert.equal(z, 2.2);
  for (let i = 0; i < 40; i++) z = wheelZoom(z, 120);
  assert.equal(z, 0.55);
  near(dragAmount(30, -20, 300, 200), 0.2);
  near(dragAmount(10, 0, 20, 20), 10 / 60);
});

test('room glyphs: the Part\'s drags, the log scale of the decay time', () => {
  const v = spaceValues({ reverb: { size: 64, timeS: 2, diffusion: 64, erLevel: 64, predelayMs: 20 } });
  const gl = spaceHandles('reverb', v, CAMERA, 800, 400, 0);
  assert.deepEqual(gl.map((g) => g.label), ['ROOM', 'TAIL', 'SPRAY', 'EARLY', 'PRE']);
  near(edit(glyph(gl, 'ROOM'), 0.1, v)['reverb.size'], 84);
  assert.equal(edit(glyph(gl, 'ROOM'), 1, v)['reverb.size'], 128);
  near(edit(glyph(gl, 'TAIL'), 0, v)['reverb.time'], 2);
  near(edit(glyph(gl, 'TAIL'), 1 / 1.2, v)['reverb.time'], 90);
  near(edit(glyph(gl, 'PRE'), -1, v)['reverb.predelay'], 0.5);
  near(edit(glyph(gl, 'EARLY'), 0.1, v)['reverb.er'], 88);
  assert.deepEqual(['ROOM', 'TAIL', 'FBK', 'SPRAY', 'TAPS', 'EARLY', 'PRE', 'LOW CUT'].map(glyphCursor),
    ['nwse-resize', 'ns-resize', 'ns-resize', 'move', 'move', 'crosshair', 'ew-resize', 'ew-resize']);
});

test('corridor: a swept pan moves the taps, a pattern holds them to its sides', () => {
  const sweep = spaceValues({ echo: { pan: 'pan', taps: 4 } });
  const c = corridorTaps(sweep, 0), later = corridorTaps(sweep, 1);
  assert.notEqual(c.tap(1)[0], later.tap(1)[0]);
  const pat = spaceValues({ echo: { pan: 'pan', pattern: true, taps: 4, leftCount: 2, rightCount: 1 } });
  const a = corridorTaps(pat, 0), b = corridorTaps(pat, 5);
  assert.deepEqual([0, 1, 2, 3].map((i) => a.tap(i)[0]), [-0.55, -0.55, 0.55, -0.55]);
  assert.deepEqual([0, 1, 2, 3].map((i) => b.tap(i)[0]), [-0.55, -0.55, 0.55, -0.55]);
  const bounce = corridorTaps(spaceValues({ echo: {} }), 0);
  assert.deepEqual([bounce.tap(0)[0], bounce.tap(1)[0]], [-0.55, 0.55]);
  assert.equal(bounce.tap(9)[2], 2.55);
  const gl = spaceHandles('echo', spaceValues({ echo: { taps: 3, timeS: 0.35 } }), CAMERA, 800, 400, 0);
  assert.deepEqual(gl.map((g) => g.label), ['TAPS', 'TIME', 'FBK', 'PAN']);
  const v = spaceValues({ echo: { taps: 3 } });
  assert.equal(edit(glyph(gl, 'TAPS'), 1, v)['echo.taps'], 8);
  assert.equal(edit(glyph(gl, 'TAPS'), -1, v)['echo.taps'], 1);
  near(edit(glyph(gl, 'TIME'), 0, v)['echo.time'], 0.35);
  assert.equal(glyph(gl, 'PAN').tip, 'Pan: bounce');
  // TAPS and PAN stand on the same tap: the second is moved below the first.
  const [taps, pan] = spread(gl).filter((g) => g.label === 'TAPS' || g.label === 'PAN');
  assert.equal(pan.x, taps.x);
  assert.equal(pan.y, taps.y + 24);
});

test('impulse plot: mix 0 lies at the bottom, the cuts rise to the right within their bounds', () => {
  const zero = spaceValues({ ir: { mix: 0 } });
  assert.equal(irWet(1, 1000, zero), 0);
  const full = spaceValues({ ir: { mix: 100 } });
  near(irWet(1, 1000, full), 1, 0.01);
  assert.ok(irWet(1, 30, spaceValues({ ir: { mix: 100, lowCut: 400 } })) < irWet(1, 2000, spaceValues({ ir: { mix: 100, lowCut: 400 } })));
  const v = spaceValues({ ir: { lowCut: 100, highCut: 5000, mix: 50 } });
  const gl = spaceHandles('ir', v, CAMERA, 800, 400, 0);
  assert.ok(edit(glyph(gl, 'LOW CUT'), 0.1, v)['ir.lowCut'] > 100);
  assert.equal(edit(glyph(gl, 'LOW CUT'), 1, v)['ir.lowCut'], 500);
  assert.equal(edit(glyph(gl, 'HIGH CUT'), -1, v)['ir.highCut'], 1000);
  assert.equal(edit(glyph(gl, 'MIX'), 1, v)['ir.mix'], 100);
  assert.equal(glyph(gl, 'HIGH CUT').value, '5.0 kHz');
});

test('light look and tooltips', () => {
  near(lookAlpha(150, 215, 255, 0.1, true), 0.23);
  assert.equal(lookAlpha(150, 215, 255, 0.1, false), 0.1);
  assert.equal(lookAlpha(100, 100, 100, 0.1, true), 0.1);
  assert.equal(lookAlpha(255, 255, 255, 0.9, true), 1);
  assert.equal(lookAlpha(255, 255, 255, 0, true), 0);
  assert.deepEqual(tipPlace(100, 100, 80, 34, 800, 400), { x: 114, y: 56 });
  assert.deepEqual(tipPlace(760, 20, 80, 34, 800, 400), { x: 666, y: 30 });
});
