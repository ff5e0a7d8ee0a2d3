import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flatValues, flatMode, plotFrame, reverbPicture, echoPicture, echoModel, patternTaps, patternPicture, irPicture,
  smoothResponse, responseAt, t246Picture, duckLane, flatScene, cardPlace, pressValues, spanTarget, timeMarks, MAGENTA, CYAN,
} from './flat.js';

const near = (a, b, eps = 1e-6) => assert.ok(Math.abs(a - b) <= eps, `${a} vs ${b}`);
const byId = (pic, id) => pic.handles.find((h) => h.id === id);
const F = plotFrame(600, 300);
const drag = (h, dx, dy, v) => Object.fromEntries(h.drag(dx, dy, pressValues(v), h.x));

test('values: finite numbers from the record, the defaults for everything missing or of the wrong type', () => {
  const d = flatValues(null);
  assert.equal(d.type, 'hall');
  assert.deepEqual([d.size, d.time, d.pre, d.hiDamp, d.loDamp, d.mix], [64, 2, 20, 64, 32, 25]);
  assert.deepEqual([d.echoTime, d.taps, d.feedback, d.pan, d.echoMix], [0.35, 3, 64, 'off', 30]);
  assert.deepEqual([d.irMix, d.lowCut, d.highCut, d.duck, d.duckRelease, d.t246Mix], [40, 20, 20000, 0, 300, 30]);
  const v = flatValues({ reverb: { timeS: 'long', size: NaN, hiDamp: 10 }, reverbMix: Infinity, echo: { sync: 1 } });
  assert.deepEqual([v.time, v.size, v.hiDamp, v.mix, v.sync], [2, 64, 10, 25, false]);
  assert.deepEqual(['echo', 'ir', 't246', 'reverb', 'reverb', 'reverb'], ['echo', 'ir', 't246', 'l480', 'mv4', undefined].map((k) => flatMode({ kind: k })));
});

test('plot frame: the margins, never smaller than 10 x 10', () => {
  assert.deepEqual(plotFrame(600, 300), { w: 600, h: 300, left: 26, top: 30, right: 578, floor: 254, W: 552, H: 224 });
  const tiny = plotFrame(20, 20);
  assert.equal(tiny.W, 10);
  assert.equal(tiny.H, 10);
});

test('reverb: handles sit on their curves and drag the document fields the knobs write', () => {
  const rec = { kind: 'reverb', reverb: { kind: 'hall', timeS: 3, predelayMs: 40, hiDamp: 64, loDamp: 32, size: 64, erLevel: 64 }, reverbMix: 50 };
  const v = flatValues(rec);
  const span = spanTarget('reverb', v);
  near(span, (0.04 + 3) * 1.15);
  const pic = reverbPicture(v, F, span, 0);
  const pre = byId(pic, 'pre');
  near(pre.x, F.left + Math.sqrt(0.04 / span) * F.W);
  assert.equal(pre.y, F.floor);
  // Pre-delay: a tenth of the plot width is a tenth of the span.
  near(drag(pre, F.W / 100, 0, v)['reverb.predelay'], 40 + span * 10);
  assert.equal(drag(pre, -F.W, 0, v)['reverb.predelay'], 0.5);
  near(drag(byId(pic, 'mix'), 0, -F.H / 4, v).reverbMix, 75);
  // TIME: the handle sits at p + time/3; dragging it back onto itself keeps the time.
  near(drag(byId(pic, 'time'), 0, 0, v)['reverb.time'], 3, 1e-9);
  assert.ok(drag(byId(pic, 'time'), 40, 0, v)['reverb.time'] > 3);
  // Dragging HI DAMP left raises the damping, and the raised damping moves the handle left.
  const hi = drag(byId(pic, 'hiDamp'), -F.W / 10, 0, v)['reverb.hiDamp'];
  near(hi, 64 + 26);
  const moved = reverbPicture(flatValues({ ...rec, reverb: { ...rec.reverb, hiDamp: hi } }), F, span, 0);
  assert.ok(byId(moved, 'hiDamp').x < byId(pic, 'hiDamp').x);
  assert.ok(drag(byId(pic, 'loDamp'), -20, 0, v)['reverb.loDamp'] > 32);
  assert.equal(byId(pic, 'hiDamp').ly, 18);
  // EARLY: up raises the level; sideways beyond 2 px also writes the size.
  const early = byId(pic, 'early');
  assert.equal(early.color, MAGENTA);
  assert.deepEqual(Object.keys(drag(early, 2, -10, v)), ['reverb.er']);
  const both = drag(early, F.W / 10, -F.H / 10, v);
  near(both['reverb.er'], 64 + 16);
  near(both['reverb.size'], 64 + 40);
  assert.deepEqual(pic.captions, ['decay', 'early reflections']);
});

test('reverb: the span eases, marks follow the step rule', () => {
  assert.equal(spanTarget('reverb', flatValues({ reverb: { timeS: 0.12, predelayMs: 0 } })), 0.6);
  assert.equal(spanTarget('reverb', flatValues({ reverb: { timeS: 90 } })), 40);
  assert.deepEqual(timeMarks(3.45, 0.5), [0.5, 1, 1.5, 2, 3]);
  assert.deepEqual(timeMarks(40, 5), [5, 10, 15, 20, 30]);
});

test('echo: between 2 and 24 repeats, ping-pong colours, the synced time only moves the mix', () => {
  assert.equal(echoModel(flatValues({ echo: { feedback: 0 } })).repeats, 2);
  assert.equal(echoModel(flatValues({ echo: { feedback: 128 } })).repeats, 24);
  const rec = { kind: 'echo', echo: { timeS: 0.5, feedback: 100, taps: 2, pan: 'bounce', mix: 40 } };
  const v = flatValues(rec);
  const m = echoModel(v);
  const pic = echoPicture(v, F, m.span);
  const spikes = pic.items.filter((it) => it.type === 'spike');
  assert.equal(spikes.length, m.repeats * 2);
  for (const s of spikes) assert.equal(s.color, s.repeat % 2 === 0 ? MAGENTA : CYAN);
  assert.deepEqual(pic.captions, ['repeats', 'ping-pong']);
  const time = byId(pic, 'time');
  const free = drag(time, 40, 0, v);
  assert.ok(free['echo.time'] > 0.5);
  assert.equal(free['echo.mix'], undefined);
  const synced = flatValues({ ...rec, echo: { ...rec.echo, sync: true } });
  const sp = echoPicture(synced, F, m.span);
  assert.equal(byId(sp, 'time').label, 'TIME · SYNC');
  const only = drag(byId(sp, 'time'), 80, -F.H / 10, synced);
  assert.deepEqual(Object.keys(only), ['echo.mix']);
  near(only['echo.mix'], 50);
  assert.equal(drag(byId(pic, 'taps'), 30 * 9, 0, v)['echo.taps'], 8);
  assert.equal(drag(byId(pic, 'taps'), -45, 0, v)['echo.taps'], 1);
  near(drag(byId(pic, 'feedback'), 0, -F.H / 10, v)['echo.feedback'], 120);
});

test('pattern: the side rule, ping-pong, both counts 0, beats from the note divisions', () => {
  const side = (o) => patternTaps(flatValues({ echo: { pattern: true, ...o } })).map((t) => (t.left ? 'L' : 'R')).join('');
  assert.equal(side({ taps: 5, leftCount: 2, rightCount: 1 }), 'LLRLL');
  assert.equal(side({ taps: 5, leftCount: 2, rightCount: 1, first: 'right' }), 'RLLRL');
  assert.equal(side({ taps: 4, leftCount: 0, rightCount: 0 }), 'LLLL');
  assert.equal(side({ taps: 4, pingPong: true, first: 'right' }), 'RLRL');
  const taps = patternTaps(flatValues({ echo: { pattern: true, taps: 3, leftCount: 1, rightCount: 1, leftDiv: 13, rightDiv: 7 } }));
  assert.deepEqual(taps.map((t) => t.beat), [1, 1.25, 2.25]);
  const pic = patternPicture(flatValues({ echo: { pattern: true, taps: 3, leftDiv: 13, rightDiv: 7 } }), F);
  assert.equal(pic.span, 4);
  assert.deepEqual(pic.captions, ['beats', '1-1 figure']);
  assert.equal(byId(pic, 'taps').label, 'TAPS 3');
});

test('impulse: smoothing, the placeholder, cuts dragged on a log axis', () => {
  // Edges leave the missing neighbours out of the weights.
  const sm = smoothResponse([0, 0, 0, 16, 0, 0, 0]);
  [1.6, 32 / 13, 3.2, 4, 3.2, 32 / 13, 1.6].forEach((x, i) => near(sm[i], x, 1e-9));
  near(responseAt([0, 1], 0.25), 0.25);
  const v = flatValues({ kind: 'ir', ir: { lowCut: 100, highCut: 8000, mix: 60 } });
  const none = irPicture(v, F, null, 0);
  assert.ok(none.items.some((it) => it.type === 'text' && it.text === 'load a response to see its spectrum'));
  const pic = irPicture(v, F, smoothResponse(new Array(64).fill(0.7)), 0.2);
  assert.ok(!pic.items.some((it) => it.type === 'text'));
  // A full plot width is three decades.
  near(drag(byId(pic, 'lowCut'), F.W / 3, 0, v)['ir.lowCut'], 500);
  near(drag(byId(pic, 'lowCut'), F.W / 6, 0, v)['ir.lowCut'], 100 * Math.sqrt(10));
  assert.equal(drag(byId(pic, 'highCut'), -F.W, 0, v)['ir.highCut'], 1000);
  assert.equal(byId(pic, 'highCut').value, '8.0 kHz');
  near(drag(byId(pic, 'mix'), 0, F.H / 5, v)['ir.mix'], 40);
});

test('T246: programme N draws its section, and no LATE handle when Late RT is off', () => {
  const s = flatValues({ kind: 't246', t246: { program: 's', delay: 20, rt: 8 } });
  const pic = t246Picture(s, F, spanTarget('t246', s));
  assert.deepEqual(pic.handles.map((h) => h.id), ['delay', 'ampl', 'rt', 'hf', 'lf']);
  assert.deepEqual(pic.captions, ['decay · open', 'T246 · S']);
  assert.equal(drag(byId(pic, 'ampl'), 0, -F.H / 5, s)['t246.ampl'], 10);
  assert.equal(drag(byId(pic, 'hf'), 36, 0, s)['t246.hf'], 9);
  assert.equal(drag(byId(pic, 'lf'), -140, 0, s)['t246.lf'], 0);
  assert.equal(drag(byId(pic, 'rt'), 0, 0, s)['t246.rt'], 8);
  const n = flatValues({ kind: 't246', t246: { program: 'n', hf: 0 } });
  const np = t246Picture(n, F, spanTarget('t246', n));
  assert.deepEqual(np.handles.map((h) => h.id), ['delay', 'span', 'early']);
  assert.equal(np.items.filter((it) => it.type === 'curve').length, 1);
  const withLate = t246Picture(flatValues({ kind: 't246', t246: { program: 'n' } }), F, 2);
  assert.ok(withLate.handles.some((h) => h.id === 'late'));
  assert.equal(drag(byId(np, 'early'), 0, 16 * 20, n)['t246.lf'], 0);
});

test('ducking lane: depth, release and their drags; every scene carries its two handles', () => {
  const v = flatValues({ duck: 50, duckReleaseMs: 300 });
  const lane = duckLane(v, F);
  assert.equal(lane.text, 'DUCK  -12 dB');
  assert.equal(duckLane(flatValues({}), F).text, 'DUCK  off');
  const duck = lane.handles[0];
  near(duck.y, lane.y0 + 0.5 * lane.lh);
  near(drag(duck, 0, lane.lh / 4, v).duck, 75);
  near(drag(lane.handles[1], (lane.x1 - lane.x0) / 34, 0, v).duckRelease, 400);
  assert.equal(lane.handles[1].value, '300 ms');
  for (const mode of ['reverb', 'echo', 'ir', 't246']) {
    const ids = flatScene(mode, flatValues({}), F, 2, 0, null, 0).handles.map((h) => h.id);
    assert.deepEqual(ids.slice(-2), ['duck', 'release']);
  }
});

test('cards flip at the canvas edges', () => {
  assert.deepEqual(cardPlace(100, 100, 80, 34, 600, 300), { x: 114, y: 114 });
  assert.deepEqual(cardPlace(560, 280, 80, 34, 600, 300), { x: 466, y: 232 });
});
