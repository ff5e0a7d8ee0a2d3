import { test } from 'node:test';
import assert from 'node:assert/strict';
import { plainTone, cheapTone, tokenTone, mapLineHeight, mapOffset, lineAtY, indentColumns, widestMinimap, rebuildDelay, buildTones, ToneBuilder, patchTones, Minimap }
  from './minimap.js';
import { TOKEN_TYPES } from './tokenizers.js';

const colours = { plain: 'P', comment: 'C', string: 'S', keyword: 'K', number: '', type: 'T', tag: 'G', heading: 'H', constant: 'N', accent: 'A' };

test('the plain tone and the tones of lines', () => {
  assert.equal(plainTone('#ffffff'), 'rgb(115,115,115)');
  assert.equal(plainTone('#abc'), 'rgb(77,84,92)');
  assert.equal(plainTone('rgb(1, 2, 3)'), 'rgb(1, 2, 3)');
  assert.equal(plainTone(''), 'rgb(101,101,101)', 'the default #e0e0e0');
  const cheap = [['', null], ['   ', null], ['  // c', 'C'], ['/* c', 'C'], [' * c', 'C'], ['# h', 'C'], ['; x', 'C'], ['-- s', 'C'], ['% t', 'C'], ["' v", 'C'],
    ['"s"', 'S'], ['`t`', 'S'], ['code', 'P'], ['-x', 'P'], ['/x', 'P'], ['/', 'P'], ['\u00a0// c', 'C'], ['\t\r\v"s"', 'S'], ['\u3000\u2028', null],
    ['\x01#', 'P'], ['\u00e9#', 'P']];
  for (const [line, want] of cheap) assert.equal(cheapTone(line, colours), want, JSON.stringify(line));
  const t = (type) => TOKEN_TYPES.indexOf(type);
  assert.equal(tokenTone('x = 1', [0, 1, t('variable'), 4, 5, t('number')], colours), 'P', 'an empty colour falls back to the plain tone');
  assert.equal(tokenTone('if x', [0, 2, t('keyword')], colours), 'K');
  assert.equal(tokenTone(' \t ', [], colours), null);
  assert.equal(tokenTone('words', [], colours), 'P');
});

test('map geometry', () => {
  assert.equal(mapLineHeight(400, 100), 4);
  assert.equal(mapLineHeight(400, 10_000), 0.5);
  assert.equal(mapLineHeight(400, 10), 5);
  assert.equal(mapLineHeight(400, 0), 5);
  // The map scrolls with the view frame and stays within its content.
  assert.equal(mapOffset(0, 1000, 40, 400, 5000), 640, 'down just enough to show the frame');
  assert.equal(mapOffset(640, 100, 40, 400, 5000), 100, 'up to the frame top');
  assert.equal(mapOffset(0, 4990, 40, 400, 5000), 4600, 'not past the end');
  assert.equal(mapOffset(50, 10, 40, 400, 200), 0, 'content shorter than the map');
  assert.equal(lineAtY(100, 400, 200, 4, 10_000), 75);
  assert.equal(lineAtY(-5, 400, 0, 4, 100), 0);
  assert.equal(lineAtY(900, 400, 0, 4, 50), 49, 'at most the last line');
  assert.deepEqual(['    x', '\tx', ' \t x', 'x'].map(indentColumns), [4, 4, 6, 0]);
  assert.equal(widestMinimap(1000, 800), 400);
  assert.equal(widestMinimap(90, 2000), 60);
  assert.deepEqual([5000, 5001, 20_000, 20_001].map(rebuildDelay), [250, 500, 500, 1000]);
});

test('tokenized up to 100,000 lines, cheap tones above; at most 200,000 lines get a tone', () => {
  const exactly = Array.from({ length: 100_000 }, (_, i) => (i % 2 ? '// c' : 'x')).join('\n');
  const tokenized = buildTones(exactly, 'javascript', colours);
  assert.equal(tokenized.cheap, false);
  assert.equal(tokenized.tones[1], 'C');
  const over = buildTones(exactly + '\n"s"', 'javascript', colours);
  assert.equal(over.cheap, true);
  assert.equal(over.tones[100_000], 'S');
  const huge = buildTones('a\n'.repeat(250_000), 'plaintext', colours);
  assert.equal(huge.tones.length, 200_000);
  assert.equal(huge.lines.length, 250_001);
  assert.deepEqual(buildTones('a\n  \n\tb', 'plaintext', colours).tones, ['P', null, 'P'], 'plain text: every non-blank line in the plain tone');
  const sliced = new ToneBuilder(exactly, 'javascript', colours);
  let steps = 0;
  while (!sliced.step(30_000)) steps++;
  assert.equal(steps, 3);
  assert.deepEqual(sliced.tones, tokenized.tones, 'slices give the same tones');
});

test('tones from an editor\'s lines match the tones of its text', () => {
  const text = Array.from({ length: 300 }, (_, i) => (i % 3 ? '  // c' + i : 'let x = "s";')).join('\n');
  const whole = buildTones(text, 'javascript', colours);
  const lines = text.split('\n');
  const b = new ToneBuilder({ lines, total: lines.length, length: text.length }, 'javascript', colours);
  b.step(Infinity);
  assert.deepEqual(b.tones, whole.tones);
  assert.equal(b.total, 300);
  // Lines handed out one at a time, read as they are toned in steps.
  let k = 0;
  const lazy = new ToneBuilder({ lines: [], count: lines.length, next: () => lines[k++], total: lines.length, length: text.length }, 'javascript', colours);
  assert.equal(k, 0, 'nothing read before the first step');
  while (!lazy.step(7));
  assert.equal(k, 300);
  assert.deepEqual(lazy.tones, whole.tones);
  assert.deepEqual(lazy.lines, lines);
  assert.deepEqual(lazy.states, b.states);
  // A large text hands over only its first lines: the count still comes from the whole.
  const big = new ToneBuilder({ lines: lines.slice(0, 10), total: 250_000, length: 5_000_000 }, 'javascript', colours);
  assert.equal(big.cheap, true);
  assert.equal(big.tones.length, 10);
  assert.equal(big.total, 250_000);
});

test('tones patched after an edit are the tones of the edited text', () => {
  const js = ['const a = 1;', '// note', 'let s = "x";', '', 'function f() {', '  return 2;', '}', 'f();'];
  // [language, lines, from, toBefore, new lines, cheap]
  const cases = [
    ['javascript', js, 1, 2, ['const b = 2;']],
    ['javascript', js, 0, 1, ['/* open', 'still open'], false, 'a comment opened: the lines after it take its tone'],
    ['javascript', ['/* a', 'b', '*/', 'x = 1'], 0, 1, ['a'], false, 'a comment closed: the lines after it lose its tone'],
    ['javascript', js, 3, 3, ['', '"str"']],
    ['javascript', js, 6, 8, []],
    ['plaintext', js, 2, 5, ['# now a comment', '"s"'], true],
  ];
  for (const [lang, lines, from, toBefore, texts, cheap = false, why] of cases) {
    const b = new ToneBuilder(lines.join('\n'), lang, colours);
    b.cheap = cheap;
    b.states = cheap ? null : b.states;
    b.step(Infinity);
    const after = [...lines.slice(0, from), ...texts, ...lines.slice(toBefore)];
    const want = new ToneBuilder(after.join('\n'), lang, colours);
    want.cheap = cheap;
    want.states = cheap ? null : want.states;
    want.step(Infinity);
    assert.equal(patchTones(b, lang, colours, from, toBefore, texts), true);
    assert.deepEqual(b.tones, want.tones, why ?? `${lang} ${from}-${toBefore}`);
    assert.deepEqual(b.lines, after);
    if (!cheap) assert.deepEqual(b.states, want.states);
  }
  // A comment opened above many lines would tone them all again: the caller tones anew.
  const long = Array.from({ length: 50 }, () => 'x = 1');
  const b = new ToneBuilder(long.join('\n'), 'javascript', colours);
  b.step(Infinity);
  const before = [...b.tones];
  assert.equal(patchTones(b, 'javascript', colours, 0, 1, ['/* x'], 10), false);
  assert.deepEqual(b.tones, before, 'left as it was');
  assert.equal(b.lines.length, 50);
});

test('the map is drawn again only when its picture changes', () => {
  // A canvas whose context counts what is drawn on it.
  const drawn = [];
  const ctx = { setTransform() {}, clearRect() { drawn.push('clear'); }, fillRect(...r) { drawn.push(r.join(',')); }, strokeRect() {} };
  const canvas = { className: '', setAttribute() {}, addEventListener() {}, getContext: () => ctx };
  const saved = globalThis.document;
  globalThis.document = { createElement: () => canvas };
  let m;
  try { m = new Minimap(); } finally { globalThis.document = saved; }
  let top = 0;
  m.editor = { topLine: () => top, visibleLines: () => 4 };
  Object.assign(m, { size: { w: 50, h: 100 }, scaleY: 2, dpr: 1, colours: { accent: 'A' }, lines: ['a', '  b', '  c', 'd'], tones: ['P', 'K', 'K', 'P'], toned: 4 });
  const paints = () => { drawn.length = 0; m.paint(); return drawn.length ? drawn.filter((d) => d !== 'clear').length : 0; };
  // [what changes before the paint, bars and frame drawn (0: nothing drawn)]
  const cases = [
    [() => {}, 4, 'the first picture: three bars and the view frame'],
    [() => {}, 0, 'the same picture again'],
    [() => { m.lines = ['ab', '  bc', '  c', 'de']; }, 0, 'letters typed within lines'],
    [() => { m.tones = ['P', 'K', 'S', 'P']; }, 5, 'a line of another tone'],
    [() => { m.lines = ['a', '    b', '  c', 'd']; }, 5, 'a line indented'],
    [() => { top = 1; }, 5, 'the view scrolled'],
    [() => { m.colours = { accent: 'B' }; }, 5, 'another colour of the frame'],
    [() => { m.clear(); }, 5, 'the canvas cleared'],
    [() => { m.size = { w: 60, h: 100 }; }, 5, 'another size'],
  ];
  for (const [change, want, what] of cases) {
    change();
    assert.equal(paints(), want, what);
  }
});

test('in a text longer than the lines toned, a change past them keeps the tones and only moves the count', () => {
  const saved = globalThis.document;
  globalThis.document = { createElement: () => ({ className: '', setAttribute() {}, addEventListener() {} }) };
  let m;
  try { m = new Minimap(); } finally { globalThis.document = saved; }
  const TONED = 200_000;
  const ed = { lineTexts: (a, b) => Array.from({ length: b - a }, () => 'x'), docLength: () => 30_000_000 };
  const setUp = (change) => {
    const tones = new Array(TONED).fill('P');
    Object.assign(m, { lines: new Array(TONED).fill('x'), tones, states: null, cheap: true, toned: TONED, total: 250_000, builtFor: ed, builtLang: 'plaintext',
      watch: { take: () => change } });
    return tones;
  };
  // [the change as the editor's line watch gives it, whether the tones stand, the count after]
  const cases = [
    [{ whole: false, from: 249_999, to: 250_003, toBefore: 250_000, lines: 250_003, before: 250_000 }, true, 250_003, 'lines typed at the end'],
    [{ whole: false, from: TONED, to: TONED + 1, toBefore: TONED + 2, lines: 249_999, before: 250_000 }, true, 249_999, 'a line joined just past the toned ones'],
    [{ whole: false, from: 10, to: 11, toBefore: 11, lines: 250_000, before: 250_000 }, false, 250_000, 'a line among the toned ones'],
    [{ whole: false, from: TONED - 1, to: TONED + 5, toBefore: TONED + 1, lines: 250_004, before: 250_000 }, false, 250_000, 'the last toned line'],
    [{ whole: true, lines: 250_000, before: 250_000 }, false, 250_000, 'the text replaced'],
  ];
  for (const [change, kept, total, what] of cases) {
    const tones = setUp(change);
    assert.equal(m.patch(ed, 'plaintext'), kept, what);
    if (kept) assert.equal(m.tones, tones, what + ': the same tones');
    assert.equal(m.total, total, what + ': the count');
  }
});

test('a long text\'s map is drawn once its first screen is toned, and the finished map leaves that picture as it is', async () => {
  const drawn = [];
  let run = [];
  const ctx = { setTransform() {}, clearRect() { run.push(m.sliceRun !== null); drawn.push('clear'); }, fillRect(...r) { drawn.push(r.join(',')); }, strokeRect() {} };
  const canvas = { className: '', width: 0, height: 0, setAttribute() {}, addEventListener() {}, getContext: () => ctx, getBoundingClientRect: () => ({ width: 80, height: 400 }) };
  const saved = { document: globalThis.document, window: globalThis.window, getComputedStyle: globalThis.getComputedStyle };
  globalThis.document = { createElement: () => canvas };
  globalThis.window = { addEventListener() {}, removeEventListener() {} };
  globalThis.getComputedStyle = () => ({ getPropertyValue: () => '' });
  let m;
  try {
    m = new Minimap();
    // Tokenized lines, enough to be toned over many slices.
    const lines = Array.from({ length: 90_000 }, (_, i) => (i % 5 ? `const v${i} = "${i}"; // note` : `  if (v) { call(${i}); }`));
    const length = lines.reduce((n, l) => n + l.length + 1, 0);
    const editorAt = (top) => ({ lineTexts: (a, b) => lines.slice(a, b), docLength: () => length, lineCount: () => lines.length, lineIterator: () => lines[Symbol.iterator](),
      getLanguage: () => 'javascript', topLine: () => top, visibleLines: () => 40, addScrollListener: () => () => {} });
    const finished = (ed) => new Promise((resolve) => { const poll = () => (m.builtFor === ed && !m.sliceRun && !m.stale ? resolve() : setTimeout(poll, 5)); poll(); });
    // [where the view is, whether a picture comes before the toning ends, what]
    const cases = [[0, true, 'the view at the top'], [60_000, false, 'the view far down: its lines are toned last']];
    for (const [top, early, what] of cases) {
      drawn.length = 0;
      run = [];
      const ed = editorAt(top);
      m.bind(ed);
      // The build runs in a frame: that frame shows the first screen already.
      m.build();
      assert.equal(run.length, early ? 1 : 0, what + ': a picture drawn by the build itself');
      await finished(ed);
      assert.ok(run.length >= 1, what + ': the map is drawn');
      assert.equal(run[0], early, what + ': the first picture comes while the lines are still toned');
      assert.equal(run.length, 1, what + ': the finished map draws nothing new');
      assert.ok(drawn.length > 2, what + ': bars are drawn');
    }
  } finally {
    m?.bind(null);
    Object.assign(globalThis, saved);
  }
});
