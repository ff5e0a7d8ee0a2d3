import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chainLabel, mixKey, mixPath, toTravel, fromTravel, KNOBS, formatValue } from './layers.js';
import { DocState, MAX_STEPS, GESTURE_MS, toast, mergeDocs } from './history.js';
import { isNewer, pageVersion } from './version.js';
import { framePoints, axisX, binHz } from './spectrum.js';

test('chain labels name each layer by its kind', () => {
  const cases = [
    [{ kind: 'reverb', reverb: { kind: 'lx224' } }, 0, '1 Tramsel Lush'],
    [{ kind: 'reverb', reverb: { kind: 'bogus' } }, 1, '2 Reverb'],
    [{ kind: 'echo' }, 2, '3 Echo'],
    [{ kind: 't246', t246: { program: 'm' } }, 0, '1 T246 M'],
    [{ kind: 't246' }, 0, '1 T246 S'],
    [{ kind: 'l480', l480: { preset: 'HALLS/Large Hall' } }, 3, '4 480L Large Hall'],
    [{ kind: 'l224' }, 0, '1 L224 P3'],
    [{ kind: 'rev7', rev7: { preset: 'LARGE HALL' } }, 0, '1 REV7 LARGE HALL'],
    [{ kind: 'ir' }, 0, '1 IR'],
  ];
  for (const [layer, i, want] of cases) assert.equal(chainLabel(layer, i), want);
});

test('the mix follows the layer kind', () => {
  assert.deepEqual(mixKey('echo'), ['echo', 'mix']);
  assert.deepEqual(mixKey('mv4'), ['mv4Mix']);
  assert.equal(mixPath(2, 'ir'), 'layer.2.ir.mix');
  assert.equal(mixPath(0, 'reverb'), 'layer.0.reverbMix');
});

test('knob travel follows the curve and returns to the value', () => {
  const time = KNOBS.reverb[0];
  assert.ok(Math.abs(fromTravel(time, 0.5) - 5.7375) < 1e-9);
  for (const v of [0.12, 2, 33, 90]) assert.ok(Math.abs(fromTravel(time, toTravel(time, v)) - v) < 1e-9);
  assert.equal(toTravel(time, 500), 1);
  assert.equal(formatValue(time, 2), '2.00 s');
});

// A clock the test moves by hand: the gesture's end comes when the test says 400 ms have passed.
function handClock() {
  const due = new Map();
  let next = 1;
  return {
    timer: { set: (fn, ms) => { due.set(next, { fn, ms }); return next++; }, clear: (id) => due.delete(id) },
    pending: () => [...due.values()].map((t) => t.ms),
    elapse() { const list = [...due.values()]; due.clear(); for (const t of list) t.fn(); },
  };
}
const fresh = (doc) => {
  const clock = handClock();
  const s = new DocState({ timer: clock.timer });
  s.rebase(doc);
  return { s, clock };
};
const edit = (s, v) => { s.noteEdit(); s.doc.v = v; };

test('edits within the gesture window are one undo step; a held pointer keeps it open', () => {
  const { s, clock } = fresh({ v: 0 });
  for (const v of [1, 2, 3]) edit(s, v);  // three wheel notches, each restarting the window
  assert.deepEqual(clock.pending(), [GESTURE_MS]);
  assert.equal(GESTURE_MS, 400);
  assert.equal(s.undo.length, 1);
  assert.equal(s.canUndo(), true);
  clock.elapse();
  assert.equal(s.gesture, false);
  assert.equal(s.stable, JSON.stringify({ v: 3 }));
  edit(s, 4);  // after the window: a second step
  clock.elapse();
  assert.deepEqual(s.undo, [JSON.stringify({ v: 0 }), JSON.stringify({ v: 3 })]);

  // A drag that stands still past the window is still one step; letting go starts its last 400 ms.
  s.hold(true);
  edit(s, 5);
  clock.elapse();
  assert.equal(s.gesture, true);
  edit(s, 6);
  s.hold(false);
  assert.deepEqual(clock.pending(), [GESTURE_MS]);
  clock.elapse();
  assert.equal(s.gesture, false);
  assert.equal(s.undo.length, 3);
  assert.equal(s.dirty, true);
});

test('undo and redo step through whole documents', () => {
  const { s, clock } = fresh({ v: 1 });
  edit(s, 2);
  edit(s, 3);
  // Undo while the gesture is open closes it first and takes all of it back.
  assert.equal(s.step(true), JSON.stringify({ v: 1 }));
  assert.equal(s.doc.v, 1);
  assert.deepEqual(clock.pending(), []);
  assert.equal(s.step(false), JSON.stringify({ v: 3 }));
  assert.equal(s.step(false), null);
  assert.equal(s.step(true), JSON.stringify({ v: 1 }));
  edit(s, 7);  // a new edit after an undo empties the redo list
  assert.equal(s.canRedo(), false);
  assert.equal(s.undo.length, 1);
  for (let i = 0; i < MAX_STEPS + 1; i++) { edit(s, 100 + i); clock.elapse(); }
  assert.equal(s.undo.length, MAX_STEPS);
  assert.equal(s.undo[0], JSON.stringify({ v: 100 }));
});

test('a pushed document keeps the unsaved mark and the open gesture its before', () => {
  const { s, clock } = fresh({ v: 1 });
  edit(s, 2);
  s.rebase({ v: 5 }, false);  // host automation while the drag runs
  assert.equal(s.gesture, true);
  assert.equal(s.dirty, true);
  assert.equal(s.undo.length, 1);
  edit(s, 6);
  clock.elapse();
  assert.equal(s.undo.length, 1);
  assert.equal(s.step(true), JSON.stringify({ v: 1 }));
  s.rebase({ v: 9 }, false);  // outside a gesture the pushed document is the new baseline
  assert.equal(s.stable, JSON.stringify({ v: 9 }));
});

// The plug-in's side as the page meets it: requests are taken one at a time in the order they were
// posted; a "poll" answers with the document when its generation moved since the one last delivered; a
// "set" marks its own document delivered (only its own: a change made before it still goes out); a
// "text" answers with the document. Answers reach the page only
// when the test lets them, so the page may post more before it reads an answer.
function wire(doc) {
  const page = fresh(structuredClone(doc)).s;
  const plug = { doc: structuredClone(doc), gen: 0, delivered: 0 };
  const posted = [], answers = [];
  const answer = (m) => {
    if (m.cmd === 'poll') {
      const push = plug.gen !== plug.delivered ? structuredClone(plug.doc) : null;
      plug.delivered = plug.gen;
      return { poll: true, push };
    }
    const [obj, key] = m.path.split('.');
    plug.doc[obj][key] = m.value;
    const own = ++plug.gen;
    if (m.cmd === 'set') {
      if (plug.delivered === own - 1) plug.delivered = own;
      return null;
    }
    return { poll: false, push: structuredClone(plug.doc) };
  };
  return {
    page, plug,
    poll() { page.asked(); posted.push({ cmd: 'poll' }); },
    edit(cmd, path, value) {
      const [obj, key] = path.split('.');
      page.doc[obj][key] = value;
      page.noteEdit();
      posted.push({ cmd, path, value });
    },
    // Host automation, folded into the plug-in's document.
    host(path, value) { const [obj, key] = path.split('.'); plug.doc[obj][key] = value; plug.gen++; },
    take(n = posted.length) { for (const m of posted.splice(0, n)) { const a = answer(m); if (a) answers.push(a); } },
    read(n = answers.length) {
      for (const a of answers.splice(0, n)) {
        if (a.poll) page.answered();
        if (a.push) page.pushed(a.push);
      }
    },
    settle() { for (let i = 0; i < 3; i++) { this.poll(); this.take(); this.read(); } },
  };
}

test('a document pushed before the plug-in took the last steps of a drag keeps them, and brings its own changes', () => {
  const w = wire({ echo: { feedback: 64, time: 0.25 }, reverb: { size: 40 } });
  w.poll();
  for (const v of [70.4, 76.8, 83.2]) w.edit('set', 'echo.feedback', v);
  w.take();
  w.host('reverb.size', 90);  // automation of another knob while the drag runs
  w.poll();
  w.take();
  // The page posts the last two steps before it reads the poll that carries the plug-in's document.
  w.edit('set', 'echo.feedback', 89.6);
  w.edit('set', 'echo.feedback', 96);
  w.read();
  assert.equal(w.page.doc.echo.feedback, 96);
  assert.equal(w.page.doc.reverb.size, 90);
  w.take();
  w.settle();
  assert.deepEqual(w.page.doc, w.plug.doc);
  assert.equal(w.page.doc.echo.feedback, 96);

  // Automation of the dragged knob itself, after the plug-in took the step, wins over it.
  w.edit('set', 'echo.feedback', 100);
  w.poll();
  w.take();
  w.host('echo.feedback', 20);
  w.poll();
  w.take();
  w.read();
  assert.equal(w.page.doc.echo.feedback, 20);
  w.settle();
  assert.deepEqual(w.page.doc, w.plug.doc);
});

test('the answer to a text edit keeps the steps posted after it, and so do the polls still out', () => {
  const w = wire({ echo: { feedback: 64, time: 0.25 }, reverb: { size: 40 } });
  w.settle();
  w.poll();
  w.edit('text', 'echo.time', 0.5);
  w.poll();
  w.take();
  w.host('reverb.size', 12);
  // Three more steps, then polls, all before any answer is read.
  w.edit('set', 'echo.feedback', 80);
  w.poll();
  w.edit('set', 'echo.feedback', 90);
  w.poll();
  w.take(2);
  w.edit('set', 'echo.feedback', 100);
  w.read();
  assert.deepEqual(w.page.doc, { echo: { feedback: 100, time: 0.5 }, reverb: { size: 12 } });
  w.take();
  w.settle();
  assert.deepEqual(w.page.doc, w.plug.doc);
});

test('three-way merge: the page keeps what it changed, the plug-in the rest', () => {
  const base = { a: 1, b: { c: 2, d: [1, 2, 3] }, e: 'x', gone: 1 };
  const mine = { a: 1, b: { c: 5, d: [1, 2, 3] }, e: 'x', gone: 1, added: true };
  const theirs = { a: 7, b: { c: 2, d: [1, 9, 3] }, e: 'y' };
  assert.deepEqual(mergeDocs(base, mine, theirs), { a: 7, b: { c: 5, d: [1, 9, 3] }, e: 'y', added: true });
  // Both sides changed one value: the page's, made after the plug-in's document.
  assert.deepEqual(mergeDocs({ v: 1 }, { v: 2 }, { v: 3 }), { v: 2 });
  // A list that changed length on one side is taken whole from the side that changed it.
  assert.deepEqual(mergeDocs({ l: [1] }, { l: [1] }, { l: [1, 2] }), { l: [1, 2] });
  assert.deepEqual(mergeDocs({ l: [1], n: 0 }, { l: [1, 2], n: 0 }, { l: [3], n: 4 }), { l: [1, 2], n: 4 });
  const same = { v: 1 };
  assert.equal(mergeDocs({ v: 1 }, { v: 1 }, same), same);
});

test('A and B hold two documents; a switch is an undo step; Alt copies', () => {
  assert.equal(new DocState().choose('B'), null);  // nothing plays yet
  const { s, clock } = fresh({ v: 'a' });
  assert.equal(s.choose('A'), null);  // the slot already active
  // The first switch to B: a copy of what plays, and a step Undo takes back.
  assert.deepEqual(s.choose('B'), { text: JSON.stringify({ v: 'a' }), toast: 'Setting B' });
  assert.equal(s.slot, 'B');
  assert.equal(s.undo.length, 1);
  edit(s, 'b');
  assert.deepEqual(s.choose('A'), { text: JSON.stringify({ v: 'a' }), toast: 'Setting A' });
  assert.deepEqual(clock.pending(), []);
  assert.equal(s.doc.v, 'a');
  assert.equal(s.choose('B').text, JSON.stringify({ v: 'b' }));
  // Undo after a switch returns to what showed before it.
  assert.equal(s.step(true), JSON.stringify({ v: 'a' }));
  assert.deepEqual(s.choose('A', true), { text: null, toast: 'Copied to A' });
  assert.equal(s.slots.A, JSON.stringify({ v: 'a' }));
  assert.equal(s.slot, 'B');
});

test('an audition cancelled with Escape puts back the edited document, its mark and its undo', () => {
  const { s } = fresh({ name: 'Default', v: 0 });
  edit(s, 1);  // the edit's gesture is still open when the browser opens
  s.beginAudition();
  assert.equal(s.gesture, false);
  assert.equal(s.preview('factory/Halls/One'), true);
  assert.equal(s.preview('factory/Halls/One'), false);  // the selection did not move
  assert.deepEqual(s.loaded({ name: 'One' }, 'One'), { show: true, toast: 'Preview: One — Apply to keep' });
  assert.equal(s.dirty, false);
  assert.equal(s.preview('factory/Halls/Two'), true);
  assert.deepEqual(s.loaded({ name: 'Two' }, 'Two').toast, 'Preview: Two — Apply to keep');
  assert.equal(s.undo.length, 1);  // previews make no step
  const edited = JSON.stringify({ name: 'Default', v: 1 });
  assert.equal(s.cancel(), edited);
  assert.equal(s.text(), edited);
  assert.equal(s.dirty, true);
  assert.equal(s.step(true), JSON.stringify({ name: 'Default', v: 0 }));
  assert.equal(s.step(true), null);
});

test('Apply keeps the previewed preset as one step; a load sent outside an audition says Loaded', () => {
  const { s } = fresh({ name: 'Default' });
  s.beginAudition();
  s.preview('id-one');
  s.loaded({ name: 'One' }, 'One');
  assert.equal(s.apply('id-one'), true);
  assert.deepEqual(s.undo, [JSON.stringify({ name: 'Default' })]);
  assert.equal(s.stable, JSON.stringify({ name: 'One' }));
  assert.equal(s.cancel(), null);  // the browser closing after Apply puts nothing back
  assert.equal(toast.applied('One'), 'Applied One');
  s.loadSent();
  assert.deepEqual(s.loaded({ name: 'Two' }, 'Two'), { show: true, toast: 'Loaded Two' });
  assert.equal(s.undo.length, 2);
  // Opening the browser without a document runs no audition: nothing to preview.
  const empty = new DocState();
  empty.beginAudition();
  assert.equal(empty.preview('id-one'), false);
});

test('answers to previews that arrive after the audition ended follow its outcome', () => {
  // Escape before the preview's answer: the plug-in took the earlier document after it.
  let { s } = fresh({ name: 'Mine', v: 1 });
  s.beginAudition();
  s.preview('x');
  assert.equal(s.cancel(), JSON.stringify({ name: 'Mine', v: 1 }));
  assert.deepEqual(s.loaded({ name: 'X' }, 'X'), { show: false, toast: null });
  assert.equal(s.doc.name, 'Mine');
  // Apply (a double-click) before the answer: it arrives as the kept document, without a step.
  ({ s } = fresh({ name: 'Mine' }));
  s.beginAudition();
  s.preview('x');
  assert.equal(s.apply('x'), true);
  assert.deepEqual(s.loaded({ name: 'X' }, 'X'), { show: true, toast: null });
  assert.deepEqual(s.undo, [JSON.stringify({ name: 'Mine' })]);
  assert.equal(s.stable, JSON.stringify({ name: 'X' }));
  // Apply of a preset not previewed: the previews' answers are passed over; Undo returns to what played before them.
  ({ s } = fresh({ name: 'Mine' }));
  s.beginAudition();
  s.preview('x');
  s.loaded({ name: 'X' }, 'X');
  s.preview('y');
  assert.equal(s.apply('z'), false);
  s.loadSent();
  assert.equal(s.loaded({ name: 'Y' }, 'Y').show, false);
  assert.deepEqual(s.loaded({ name: 'Z' }, 'Z'), { show: true, toast: 'Loaded Z' });
  assert.equal(s.step(true), JSON.stringify({ name: 'Mine' }));
});

test('versions compare piece by piece', () => {
  assert.equal(isNewer('0.1.10', '0.1.9'), true);
  assert.equal(isNewer('1.0', '1.0.0'), false);
  assert.equal(isNewer('0.2.0-beta', '0.1.62'), true);
  assert.equal(isNewer('0.1.62', '0.1.62'), false);
  assert.equal(pageVersion(' v0.1.62 '), '0.1.62');
  assert.equal(pageVersion('v'), '0.1.0');
});

test('the analyser axis takes the host rate', () => {
  const levels = new Array(1024).fill(0.5);
  const at48 = framePoints(levels, 48000), at96 = framePoints(levels, 96000);
  // At 96 kHz each bin stands for twice the frequency, so fewer bins fit below 20 kHz.
  assert.ok(at96.length < at48.length);
  assert.equal(binHz(1024, 96000), 48000);
  const k = 100;
  assert.ok(Math.abs(framePoints([...new Array(k).fill(0), 1], 96000).at(-1)[0] - axisX(binHz(k, 96000))) < 1e-12);
  assert.deepEqual(framePoints('junk'), []);
  assert.equal(framePoints([0, NaN, 0.5], 48000).every(([, v]) => Number.isFinite(v)), true);
});

test('the zoom fits the window, never below 1, and picks stay in range', async () => {
  const { fittedZoom, pickedZoom, hostScaleChanges, zoomLabel, gripRequest, zoomKey } = await import('./zoom.js');
  assert.equal(fittedZoom(1800, 1296), 1.5);
  assert.ok(Math.abs(fittedZoom(3000, 1000) - 1000 / 864) < 1e-12);
  assert.equal(fittedZoom(1000, 700), 1);
  assert.equal(fittedZoom(9000, 9000), 2.4);
  let z = 1;
  for (let i = 0; i < 20; i++) z = pickedZoom(z + 0.1);
  assert.equal(z, 2.4);
  for (let i = 0; i < 30; i++) z = pickedZoom(z - 0.1);
  assert.equal(z, 0.6);
  assert.equal(hostScaleChanges(1.005, 1), false);
  assert.equal(hostScaleChanges(1.25, 1), true);
  assert.deepEqual(zoomLabel(1.157, true), { text: '116%', zoomed: true, auto: true, title: 'Fitted to this window — click to choose a size' });
  assert.equal(zoomLabel(1, false).zoomed, false);
  assert.equal(gripRequest(1200, 864, -500, 10), '900x874');
  assert.equal(gripRequest(1200, 864, 100.4, -400), '1300x640');
  assert.equal(zoomKey({ ctrlKey: true, key: '=' }), 'in');
  assert.equal(zoomKey({ metaKey: true, key: '_' }), 'out');
  assert.equal(zoomKey({ ctrlKey: true, key: 'x', code: 'Numpad0' }), 'fit');
  assert.equal(zoomKey({ key: '+' }), null);
});

test('the T246 lever tables give values, nearest steps and readouts', async () => {
  const t = (await import('./t246.js')).CVT246;
  const values = [
    ['s', 'rt', 15, 2.5], ['x', 'rt', 0, 0.2], ['l', 'rt', 99, 20], ['n', 'rt', 4, 0], ['e', 'lowpass', 7, 12],
    ['s', 'delay', 1234, 999], ['n', 'ampl', 10, 0.5], ['m', 'ampl', 3, 30], ['n', 'lf', 0, -3], ['s', 'lf', 9, 1],
    ['n', 'hf', 10, 2], ['s', 'hf', 10, 1], ['s', 'hf', -2, 0.1],
  ];
  for (const [p, lever, s, want] of values) assert.ok(Math.abs(t.value(p, lever, s) - want) < 1e-12, `${p} ${lever} ${s}`);
  assert.equal(t.step('l', 'rt', 13), 12);  // 12 and 15 s: ln 13/12 is nearer than ln 15/13
  assert.equal(t.step('s', 'lowpass', 7), 4);  // 6 and 8 kHz tie: the lower step
  assert.equal(t.step('n', 'lf', 5), 14);
  const texts = [
    ['s', 'lowpass', 7, 'open'], ['s', 'lowpass', 3, '5.0 kHz'], ['s', 'delay', 10, '10 ms'], ['s', 'ampl', 8, '80 %'],
    ['n', 'ampl', 2, '0.1 s'], ['n', 'lf', 15, 'flat'], ['n', 'lf', 0, '\u22123.0 s'], ['s', 'lf', 15, '×2.0'],
    ['n', 'rt', 3, '—'], ['l', 'rt', 11, '10 s'], ['n', 'hf', 0, 'off'], ['s', 'hf', 8, '×0.9'],
  ];
  for (const [p, lever, s, want] of texts) assert.equal(t.text(p, lever, s), want, `${p} ${lever} ${s}`);
  assert.deepEqual(['ampl', 'lf', 'rt', 'hf'].map((l) => t.label('n', l)), ['Span', 'Early RT', '(RT)', 'Late RT']);
  assert.equal(t.maxStep('n', 'hf'), 10);
  assert.equal(t.maxStep('s', 'hf'), 9);
});

test('the analyser bands: octave and log-spaced bands over the bins at the host rate', async () => {
  const { buildBands, BandMeter, modeOf, styleOf, vuColour, withAlpha, parseColour } = await import('./spectrum_bands.js');
  const oct = buildBands(8, 1024, 48000);
  assert.equal(oct.length, 11);
  assert.ok(Math.abs(oct[0].centre - 15.625) < 1e-9 && oct[0].hi > 20);
  assert.equal(oct.at(-1).centre, 16000);
  assert.equal(buildBands(0, 1024).length, 64);
  assert.equal(buildBands(10, 1024).length, 220);
  assert.equal(buildBands(11, 1024).length, 160);
  for (const b of buildBands(1, 1024)) assert.ok(b.first >= 1 && b.last <= 1023 && b.last >= b.first);
  // At 96 kHz a bin spans twice the frequency, so a band reaches fewer bins.
  assert.ok(buildBands(0, 1024, 96000).at(-1).first < buildBands(0, 1024, 48000).at(-1).first);
  assert.equal(modeOf(9).value, 0);
  assert.equal(modeOf('x').value, 0);
  assert.equal(styleOf('spiral').id, 'classic');
  assert.equal(vuColour(0.1, { green: '#00ff00', amber: '#ffb454', red: '#ff0000' }, 1), 'rgba(0, 255, 0, 1)');
  assert.equal(vuColour(0.95, { green: '#00ff00', amber: '#ffb454', red: '#ff0000' }, 1), 'rgba(255, 0, 0, 1)');
  assert.equal(withAlpha('#abc', 0.5), 'rgba(170, 187, 204, 0.5)');
  assert.equal(withAlpha('rgba(1, 2, 3, 0.9)', 0.2), 'rgba(1, 2, 3, 0.2)');
  assert.equal(withAlpha('hsl(200, 50%, 40%)', 0.3), 'hsla(200, 50%, 40%, 0.3)');
  assert.deepEqual(parseColour('papayawhip'), [255, 255, 255, 1]);

  const m = new BandMeter();
  const full = new Array(1024).fill(1), none = new Array(1024).fill(0);
  m.take(full, 0, 48000);
  const seen = [];
  for (let i = 0; i < 3; i++) { m.take(none, 0, 48000); seen.push(Math.round(m.values[10] * 100) / 100); }
  assert.deepEqual(seen, [0.72, 0.52, 0.37]);
  assert.equal(m.peaks[10], 1);
  // A peak falls 0.35 a second; a 2 s stall counts as a quarter second.
  m.fall(2);
  assert.ok(Math.abs(m.peaks[10] - (1 - 0.0875)) < 1e-6);
  // A new mode resets every value and peak.
  m.take(none, 1, 48000);
  assert.equal(Math.max(...m.values), 0);
  assert.equal(Math.max(...m.peaks), 0);
});
