import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let Cm6Editor, createTextEditor, drawsOwnCaret, searchMarkField;
before(async () => {
  installDom();
  ({ Cm6Editor } = await import('./cm6editor.js'));
  let loadClassicEngine;
  ({ createTextEditor, drawsOwnCaret, loadClassicEngine } = await import('./texteditor.js'));
  await loadClassicEngine();
  ({ searchMarkField } = await import('./cm6parts.js'));
});

const make = (opts) => {
  const ed = new Cm6Editor(opts);
  document.body.append(ed.el);
  return ed;
};

/** Applies DocChange records one after the other to a text. */
function applyDocChanges(text, changes) {
  const offset = (t, p) => {
    const lines = t.split('\n');
    let o = 0;
    for (let i = 0; i < p.line; i++) o += lines[i].length + 1;
    return o + p.character;
  };
  for (const c of changes) text = text.slice(0, offset(text, c.range.start)) + c.text + text.slice(offset(text, c.range.end));
  return text;
}

test('the factory gives the engine by name', () => {
  assert.ok(createTextEditor('cm6') instanceof Cm6Editor);
  assert.ok(!(createTextEditor('classic') instanceof Cm6Editor));
  assert.ok(!(createTextEditor('anything') instanceof Cm6Editor));
});

test('only the new engine\'s text draws its own caret', () => {
  const cm = make(), classic = createTextEditor('classic');
  document.body.append(classic.el);
  assert.equal(drawsOwnCaret(cm.view.contentDOM), true);
  for (const el of [cm.el, classic.ta, classic.el, document.body, null]) assert.equal(drawsOwnCaret(el), false);
});

test('text, selection, status and positions', () => {
  const ed = make();
  let cursors = 0, changes = 0;
  ed.onCursor = () => cursors++;
  ed.onChange = () => changes++;
  ed.setValue('ab\n\tcde\nf');
  assert.equal(changes, 0, 'setValue is no user change');
  assert.equal(cursors, 1);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 0], 'the caret starts at offset 0');
  // A column inside a character of two code units goes past it: typed there, a letter would break it.
  ed.setValue('x\n\u{1F1EB}\u{1F1F7} flag');
  ed.gotoLine(2, 2);
  assert.equal(ed.selectionStart, 4, 'after the first half of the flag, not inside it');
  ed.setValue('ab\n\tcde\nf');
  ed.gotoLine(2, 3);
  assert.deepEqual(ed.status(), { line: 2, col: 6, totalLines: 3, length: 9, large: false }, 'the column is visual');
  ed.gotoLine(99, 99);
  assert.deepEqual([ed.status().line, ed.status().col], [3, 2]);
  ed.setSelection(-4, 100);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 9]);
  assert.deepEqual(ed.lineColOf(6), { line: 1, col: 6 });
  assert.deepEqual(ed.positionOf(6), { line: 1, character: 3 });
  assert.equal(ed.offsetOf(1, 99), 7);
  assert.equal(ed.offsetOf(7, 0), 9);
  assert.equal(ed.offsetOf(-2, 1), 1);
  assert.equal(ed.lineText(1), '\tcde');
  assert.equal(ed.lineText(5), '');
  const snap = ed.snapshot();
  assert.ok(ed.sameAs(snap));
  ed.edit(0, 0, 'x');
  assert.ok(!ed.sameAs(snap));
  ed.setValue('');
  assert.equal(ed.status().totalLines, 1);
  ed.dispose();
});

test('edits are single undo steps that never merge with typing', () => {
  const ed = make();
  ed.setValue('hello big world');
  ed.setSelection(15);
  ed.replaceAll('hello world');
  assert.equal(ed.getValue(), 'hello world');
  assert.equal(ed.selectionStart, 11, 'the caret is clamped to the new length');
  ed.undo();
  assert.equal(ed.getValue(), 'hello big world', 'undo restores the old text in one step');
  ed.typeText('!');
  ed.edit(0, 5, 'HELLO', 'select');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 5]);
  ed.undo();
  assert.equal(ed.getValue(), 'hello big world!', 'undo takes back only the edit');
  ed.edit(6, 9, 'big', [1, 2]);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [1, 2], 'the same text only moves the selection');
  ed.undo();
  assert.equal(ed.getValue(), 'hello big world', 'and is no undo step');
  ed.setValue('a\nb');
  ed.undo();
  assert.equal(ed.getValue(), 'a\nb', 'setValue restarts the history');
  ed.dispose();
});

test('line operations through the shared functions', () => {
  const ed = make({ insertSpaces: true, tabWidth: 2 });
  ed.setValue('one\n  two\nthree');
  ed.gotoLine(2, 3);
  ed.duplicateLine();
  assert.equal(ed.getValue(), 'one\n  two\n  two\nthree');
  assert.equal(ed.status().line, 3);
  ed.deleteLine();
  assert.equal(ed.getValue(), 'one\n  two\nthree');
  ed.setSelection(0, 8);
  ed.toggleLineComment('#');
  assert.equal(ed.getValue(), '#one\n#  two\nthree');
  ed.toggleLineComment('#');
  assert.equal(ed.getValue(), 'one\n  two\nthree', 'commented and uncommented, the lines are as they were');
  ed.setValue('one\n  two\nthree');
  ed.setSelection(0, 8);
  ed.indentSelection();
  assert.equal(ed.getValue(), '  one\n    two\nthree');
  ed.outdentSelection();
  assert.equal(ed.getValue(), 'one\n  two\nthree');
  ed.convertIndent(true);
  assert.equal(ed.getValue(), 'one\n\ttwo\nthree');
  ed.undo();
  assert.equal(ed.getValue(), 'one\n  two\nthree');
  ed.dispose();
});

test('several ranges: line edits take every block of lines with its ranges, texts go range by range, each as one undo step', async () => {
  const { EditorSelection } = await import('@codemirror/state');
  const { moveLinesEdit } = await import('./lineops.js');
  const ed = make();
  const select = (...pairs) => ed.view.dispatch({ selection: EditorSelection.create(pairs.map(([a, h]) => EditorSelection.range(a, h))) });
  const ranges = () => ed.selectionRanges().map((r) => [r.from, r.to]);
  // Carets on the neighbouring lines a and b make one block; the one on d another.
  ed.setValue('a\nb\nc\nd\ne');
  select([0, 0], [2, 2], [6, 6]);
  ed.duplicateLine();
  assert.equal(ed.getValue(), 'a\nb\na\nb\nc\nd\nd\ne');
  assert.deepEqual(ranges(), [[4, 4], [6, 6], [12, 12]], 'the carets are on the copies');
  ed.undo();
  assert.equal(ed.getValue(), 'a\nb\nc\nd\ne', 'one undo step');
  select([0, 0], [2, 2], [6, 6]);
  const down = () => ed.editLines((t, a, b) => moveLinesEdit(t, a, b, 1));
  assert.equal(down(), true);
  assert.equal(ed.getValue(), 'c\na\nb\ne\nd');
  assert.deepEqual(ranges(), [[2, 2], [4, 4], [8, 8]]);
  assert.equal(down(), true, 'the block that can move does; the last line stays');
  assert.equal(ed.getValue(), 'c\ne\na\nb\nd');
  assert.equal(down(), false, 'nothing can move further');
  ed.deleteLine();
  assert.equal(ed.getValue(), 'c\ne');
  // A selection that ends at the start of a line leaves that line alone.
  ed.setValue('a\nb\nc\nd');
  select([0, 2], [6, 6]);
  ed.deleteLine();
  assert.equal(ed.getValue(), 'b\nc');
  // Selected lines are copied and taken whole, the selection going with the copy.
  ed.setValue('a\nb\nc\nd');
  select([0, 4]);
  ed.duplicateLine();
  assert.deepEqual([ed.getValue(), ranges()], ['a\nb\na\nb\nc\nd', [[4, 8]]]);
  ed.deleteLine();
  assert.equal(ed.getValue(), 'a\nb\nc\nd');
  // A rectangle: one range a line.
  ed.setValue('abc\ndef\nghi');
  select([0, 2], [4, 6], [8, 10]);
  assert.equal(ed.selectedText(), 'ab\nde\ngh');
  assert.equal(ed.replaceSelections((t) => t.toUpperCase(), 'select'), true);
  assert.equal(ed.getValue(), 'ABc\nDEf\nGHi');
  assert.deepEqual(ranges(), [[0, 2], [4, 6], [8, 10]]);
  assert.equal(ed.replaceSelections((t) => t.toUpperCase(), 'select'), false, 'nothing to change');
  assert.equal(ed.replaceSelections((t, i) => ['x', 'yy', ''][i]), true);
  assert.equal(ed.getValue(), 'xc\nyyf\ni');
  assert.deepEqual(ranges(), [[1, 1], [5, 5], [7, 7]]);
  ed.undo();
  assert.equal(ed.getValue(), 'ABc\nDEf\nGHi');
  // Over a short line the rectangle holds an empty range: it keeps its line in the copied text.
  ed.setValue('abc\nd\nghi');
  select([1, 2], [3, 3], [7, 8]);
  assert.equal(ed.selectedText(), 'b\n\nh');
  select([1, 1], [3, 3]);
  assert.equal(ed.selectedText(), '', 'carets alone select nothing');
  ed.dispose();
});

test('DocChange lists applied to the old text give the new text', () => {
  const ed = make();
  ed.setValue('alpha\nbeta\ngamma\ndelta');
  const seen = [];
  ed.onDocChanges = (list) => seen.push(list);
  const before = ed.getValue();
  ed.view.dispatch({ changes: [{ from: 2, to: 8, insert: 'X\nY' }, { from: 12, to: 12, insert: '!!' }, { from: 18, to: 21, insert: '' }] });
  assert.equal(seen.length, 1);
  assert.equal(applyDocChanges(before, seen[0]), ed.getValue());
  assert.deepEqual(seen[0].at(-1), { range: { start: { line: 0, character: 2 }, end: { line: 1, character: 2 } }, text: 'X\nY' });
  ed.setValue('new');
  assert.equal(seen.at(-1), null, 'setValue reports the whole text changed');
  ed.dispose();
});

test('clone views share edits; each keeps its own undo; read-only drops peer edits', () => {
  const a = make(), b = make();
  a.setValue('shared');
  assert.equal(a.link(b), true);
  assert.equal(a.link(a), false);
  assert.equal(a.link(createTextEditor('classic')), false);
  assert.equal(b.getValue(), 'shared');
  a.setSelection(6);
  a.typeText(' text');
  assert.equal(b.getValue(), 'shared text');
  b.edit(0, 0, '>');
  assert.equal(a.getValue(), '>shared text');
  b.undo();
  assert.equal(b.getValue(), 'shared text', 'undo in one view');
  assert.equal(a.getValue(), 'shared text');
  b.undo();
  assert.equal(b.getValue(), 'shared text', 'typing made in the other view is not undone here');
  a.undo();
  assert.equal(a.getValue(), 'shared');
  assert.equal(b.getValue(), 'shared');
  b.setReadOnly(true);
  a.edit(0, 0, 'x');
  assert.equal(b.getValue(), 'shared', 'a read-only peer drops edits');
  b.edit(0, 0, 'y');
  assert.equal(b.getValue(), 'shared', 'and its own operations');
  b.setReadOnly(false);
  a.setValue('reset');
  assert.equal(b.getValue(), 'reset', 'a whole new text reaches the peer');
  a.dispose();
  b.edit(0, 0, 'alone ');
  assert.equal(a.peers.size + b.peers.size, 0);
  b.dispose();
});

test('a bookmark stays with its line when text comes in at the line\'s start: a letter, a line break, an undone deletion above', () => {
  const ed = make();
  ed.setValue('l1\nl2\nl3');
  ed.setBookmarks([1]);
  ed.edit(3, 3, 'x');
  assert.deepEqual(ed.bookmarks(), [1], 'a letter typed there');
  ed.edit(3, 3, '\n');
  assert.deepEqual(ed.bookmarks(), [2], 'Enter at the start pushes the line down, the mark with it');
  ed.edit(0, 3, '');
  assert.deepEqual(ed.bookmarks(), [1], 'the line above taken out');
  ed.undo();
  assert.deepEqual(ed.bookmarks(), [2], 'and put back by Undo');
  ed.dispose();
});

test('bookmarks survive edits and a new text by line; marks and options', () => {
  const ed = make();
  ed.setValue('a\nb\nc\nd');
  ed.setBookmarks([3, 1, 1, -1, 9, 1.5]);
  assert.deepEqual(ed.bookmarks(), [1, 3]);
  ed.edit(0, 0, 'new\n');
  assert.deepEqual(ed.bookmarks(), [2, 4], 'marks move with the text');
  ed.edit(0, 4, '');
  assert.deepEqual(ed.bookmarks(), [1, 3], 'deleting a whole line above moves them up with their lines');
  ed.edit(0, 0, 'new\n');
  ed.replaceAll('x\ny\nz\nw\nv');
  assert.deepEqual(ed.bookmarks(), [2, 4], 'replaceAll keeps them by line');
  ed.setValue('only\ntwo\nthree');
  assert.deepEqual(ed.bookmarks(), [2], 'setValue keeps the lines that still exist');
  ed.setSearchLen(0);
  ed.setSearchMatches([0, 5, 99], 1, [4]);
  assert.deepEqual(ed.view.state.field(searchMarkField), [{ from: 0, to: 4, cur: false }, { from: 5, to: 6, cur: true }],
    'a missing length takes the last one (0 here, so one character); past the end nothing is marked');
  ed.edit(0, 2, '');
  assert.deepEqual(ed.view.state.field(searchMarkField), [{ from: 0, to: 2, cur: false }, { from: 3, to: 4, cur: true }]);
  ed.clearSearchMarks();
  assert.deepEqual(ed.view.state.field(searchMarkField), []);
  ed.setLineNumberBase(1001);
  assert.equal(ed.el.querySelector('.cm-lineNumbers .cm-gutterElement:not([style*="hidden"])')?.textContent !== undefined, true);
  ed.setLineNumberBase(0);
  assert.equal(ed.lineBase, 0);
  for (const [set, v] of [['setWordWrap', true], ['setShowWhitespace', true], ['setLineNumbers', false], ['setAutocomplete', false], ['setTabWidth', 0]]) ed[set](v);
  assert.ok(ed.el.classList.contains('ed-wrap'));
  assert.equal(ed.tabWidth, 1);
  assert.equal(ed.fold('nonsense'), null, 'nothing folded: nothing to unfold');
  ed.setValue('a {\n  b\n}\nc');
  ed.setLanguage('javascript');
  const folds = [[0, 'fold', true], [0, 'unfold', true], [0, 'unfold', null], [13, 'fold', null, 'off a block'],
    [13, 'foldAll', true], [13, 'nonsense', true, 'any other kind unfolds all'], [13, 'unfoldAll', null]];
  for (const [at, kind, want, what] of folds) {
    ed.setSelection(at);
    assert.equal(ed.fold(kind), want, what ?? `${kind} at ${at}`);
  }
  ed.setDiagnostics([{ from: -3, to: 999, severity: 'error', message: 'bad' }]);
  assert.ok(ed.hasDiagnostics);
  ed.setChangeMarks([]);
  assert.ok(!ed.hasChangeMarks, 'an empty list installs nothing');
  ed.setChangeMarks([{ line: -1, kind: 'deleted' }, { line: 0, kind: 'added' }, { line: 1, kind: 'modified' }]);
  assert.ok(ed.hasChangeMarks);
  ed.dispose();
});

test('a document of more than 1,000,000 lines is large but keeps its features', () => {
  const ed = make();
  ed.setValue('\n'.repeat(1_000_000));
  assert.equal(ed.status().large, true);
  ed.setBookmarks([999_999]);
  assert.deepEqual(ed.bookmarks(), [999_999]);
  ed.gotoLine(1_000_001);
  assert.equal(ed.status().line, 1_000_001);
  ed.dispose();
});

test('text read later is added at the end: a caret or a selection end at the old end moves to the new end, others stay', () => {
  const first = 'one\ntwo\n', more = 'three\nfour', end = first.length, whole = end + more.length;
  // [anchor, head] before the text is added, and after.
  const cases = [
    [[end, end], [whole, whole]],
    [[0, 0], [0, 0]],
    [[4, 6], [4, 6]],
    [[2, end], [2, whole]],
    [[end, 2], [end, 2]],
  ];
  for (const [before, after] of cases) {
    const ed = make();
    ed.setValue(first);
    ed.setLoading(true);
    ed.view.dispatch({ selection: { anchor: before[0], head: before[1] } });
    ed.appendText(more);
    const r = ed.view.state.selection.main;
    assert.deepEqual([r.anchor, r.head], after, `from ${before}`);
    assert.equal(ed.getValue(), first + more);
    assert.equal(ed.undo(), false, 'no undo step');
    ed.dispose();
  }
});

test('line texts and the line iterator give the lines of the text, later edits not reaching an iterator', () => {
  const ed = make();
  ed.setValue('one\ntwo\n\nfour');
  assert.equal(ed.lineCount(), 4);
  assert.deepEqual(ed.lineTexts(0, 10), ['one', 'two', '', 'four']);
  assert.deepEqual(ed.lineTexts(1, 3), ['two', '']);
  assert.deepEqual(ed.lineTexts(3, 3), []);
  const it = ed.lineIterator();
  assert.equal(it.next().value, 'one');
  ed.edit(0, 0, 'zero\n');
  const rest = [];
  for (let r = it.next(); !r.done; r = it.next()) rest.push(r.value);
  assert.deepEqual(rest, ['two', '', 'four']);
  // A text of many blocks of lines, and an empty one, give every line once and in order.
  for (const lines of [Array.from({ length: 5000 }, (_, i) => (i % 7 ? 'line ' + i : '')), ['']]) {
    ed.setValue(lines.join('\n'));
    assert.deepEqual([...ed.lineIterator()], lines);
  }
  ed.dispose();
});

test('fold markers: a typed change marks its own lines at once, every visible line after a pause', async () => {
  const { foldMarkers } = await import('./cm6parts.js');
  const ed = make({});
  ed.setLanguage('cpp');
  ed.setValue('void f() {\n  a();\n}\nint g;\nvoid h()\n{\n  b();\n}\n');
  const plugin = () => ed.view.plugin(foldMarkers);
  const linesOf = (set) => { const out = []; set.between(0, ed.view.state.doc.length, (from, to, m) => { out.push(ed.view.state.doc.lineAt(from).number + (m.open ? '' : ' folded')); }); return out; };
  const settled = async () => { while (plugin().timer) await new Promise((r) => setTimeout(r, 20)); };
  assert.deepEqual(linesOf(plugin().markers), ['1', '6']);
  // [what, from (line, column), to (line, column), text, line that must be marked at once]
  const edits = [
    ['a block typed on line 4', [4, 6], [4, 6], ' {\n  x();\n}', 4],
    ['the closer of the first block removed', [3, 0], [3, 1], '', null],
    ['it typed back', [3, 0], [3, 0], '}', null],
    ['a line typed inside the last block', [9, 0], [9, 0], '  c();\n', null],
  ];
  const at = ([line, col]) => ed.view.state.doc.line(line).from + col;
  for (const [what, from, to, text, marked] of edits) {
    ed.view.dispatch({ changes: { from: at(from), to: at(to), insert: text }, userEvent: 'input.type' });
    if (marked) assert.ok(linesOf(plugin().markers).includes(String(marked)), `${what}: its line is marked at once`);
    await settled();
    assert.deepEqual(linesOf(plugin().markers), linesOf(plugin().build(ed.view)), `${what}: after the pause every line as a full pass finds it`);
  }
  // Folding shows at once.
  const { foldable, foldEffect } = await import('@codemirror/language');
  const first = ed.view.state.doc.line(1);
  ed.view.dispatch({ effects: foldEffect.of(foldable(ed.view.state, first.from, first.to)) });
  assert.equal(linesOf(plugin().markers)[0], '1 folded');
  ed.dispose();
});

test('setLines of both engines gives what setValue of the joined text gives, and carries a text between engines', () => {
  const long = Array.from({ length: 3000 }, (_, i) => `line ${i}\t${'x'.repeat(i % 7)}`).join('\n');
  const texts = ['', 'one', 'a\nb\n', '\n\n', long];
  for (const engine of ['cm6', 'classic']) {
    for (const text of texts) {
      const want = createTextEditor(engine, {}), got = createTextEditor(engine, {});
      document.body.append(want.el, got.el);
      let changed = 0, cursors = 0;
      got.onChange = () => changed++;
      got.onCursor = () => cursors++;
      want.setValue(text);
      got.setValue('before');
      got.setLines(text.split('\n'));
      assert.equal(got.getValue(), text, `${engine}: the text`);
      assert.deepEqual(got.status(), want.status(), `${engine}: the status`);
      assert.equal(got.docLength(), text.length, `${engine}: the length`);
      assert.equal(got.lineCount(), text.split('\n').length, `${engine}: the line count (the minimap asks for it)`);
      assert.equal(got.selectionStart, 0);
      assert.equal(got.undo(), false, `${engine}: the history starts anew`);
      assert.equal(changed, 0, `${engine}: a new text is no edit`);
      assert.ok(cursors > 0);
      want.dispose();
      got.dispose();
    }
  }
  const a = createTextEditor('cm6', {}), b = createTextEditor('classic', {}), c = createTextEditor('cm6', {});
  a.setValue(long);
  b.setLines(a.lineTexts(0, a.lineCount()));
  b.replaceRange(5, 5, 'typed\nin ');
  c.setLines(b.lineTexts(0, b.lineCount()));
  assert.equal(c.getValue(), long.slice(0, 5) + 'typed\nin ' + long.slice(5));
  for (const e of [a, b, c]) e.dispose();
});

test('word completion in a long document: the words around the cursor, as the text is after each edit', async () => {
  const { nearbyWords } = await import('./cm6editor.js');
  const { EditorState } = await import('@codemirror/state');
  const { CompletionContext } = await import('@codemirror/autocomplete');
  const filler = (tag, n) => Array.from({ length: n }, (_, i) => `${tag}${i % 50} = value_${tag}_${i % 7};`).join('\n');
  const text = ['farword = 1;', filler('a', 1500), 'nearby_one = 2; twice = 3;', filler('b', 200), 'twi', filler('c', 1500)].join('\n');
  let state = EditorState.create({ doc: text });
  const labels = (pos) => new Set(nearbyWords(new CompletionContext(state, pos, false))?.options.map((o) => o.label) ?? []);
  const edit = (from, to, insert) => { state = state.update({ changes: { from, to, insert } }).state; };
  const typedAt = () => state.doc.toString().indexOf('\ntwi\n') + 4;
  let got = labels(typedAt());
  assert.ok(got.has('nearby_one') && got.has('twice') && got.has('b3'), 'words of nearby lines');
  assert.ok(!got.has('twi'), 'the word being typed, found only there, is no option');
  assert.ok(!got.has('farword'), 'a word only far away is not looked for');
  // Lines near the cursor edited: their words follow the edit, the untouched ones stay.
  const at = state.doc.toString().indexOf('nearby_one');
  edit(at, at + 'nearby_one'.length, 'renamed_word');
  got = labels(typedAt());
  assert.ok(got.has('renamed_word') && !got.has('nearby_one') && got.has('twice') && got.has('b3'));
  const typed = typedAt();
  edit(typed, typed, 'st');
  got = labels(typed + 2);
  assert.ok(!got.has('twist') && got.has('twice'), 'typing on: the longer word is still only where it is typed');
  edit(typed - 3, typed - 3, 'twist ');
  got = labels(typed + 8);
  assert.ok(got.has('twist'), 'the typed word is offered where it is found elsewhere too');
  assert.equal(nearbyWords(new CompletionContext(state, typed + 8, false))?.from, typed + 3, 'the options replace the word before the cursor');
  // One long line (a minified file's): its words near the cursor are offered, those far back in it are not.
  const line = 'farstart ' + 'x1 '.repeat(20_000) + 'close_one tw';
  state = EditorState.create({ doc: line });
  got = labels(line.length);
  assert.ok(got.has('close_one') && got.has('x1') && !got.has('farstart') && !got.has('tw'), [...got].join(' '));
});

test('colours while typing far down a long text: the shown lines keep their provisional colours, the exact ones come at a pause', async () => {
  const ed = make({});
  ed.setLanguage('c');
  // A comment opened on line 1 and never closed: every line is comment, which only the exact pass from the top can know.
  ed.setValue('/*\n' + 'int x;\n'.repeat(100_000));
  const end = () => ed.view.state.doc.length;
  ed.view.dispatch({ selection: { anchor: end() }, scrollIntoView: true });
  const lastLine = () => [...ed.view.contentDOM.querySelectorAll('.cm-line')].at(-2);
  const classes = () => [...lastLine().querySelectorAll('[class^="tok-"]')].map((s) => s.className);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  assert.ok(!classes().includes('tok-comment'), 'a far viewport is coloured at once from a few lines above it');
  for (let i = 0; i < 20; i++) {
    ed.view.dispatch({ changes: { from: end(), insert: 'a' }, selection: { anchor: end() + 1 }, userEvent: 'input.type' });
    await sleep(20);
    assert.ok(!classes().includes('tok-comment'), `key ${i + 1}: the exact pass waits while keys come in`);
  }
  for (const t = performance.now(); !classes().includes('tok-comment') && performance.now() - t < 60_000;) await sleep(20);
  assert.deepEqual([...new Set(classes())], ['tok-comment'], 'once typing pauses the exact colours arrive');
  ed.dispose();
});

test('colours kept through edits, line by line, are those of the same text coloured afresh', () => {
  const colours = (ed) => [...ed.view.contentDOM.querySelectorAll('.cm-line')].map((l) =>
    [...l.querySelectorAll('[class^="tok-"]')].map((s) => s.className + ':' + s.textContent).join(' '));
  const text = Array.from({ length: 30 }, (_, i) => `int v${i} = ${i}; // note ${i}`).join('\n');
  const at = (ed, line, col = 0) => ed.view.state.doc.line(line).from + col;
  const edits = [
    ['a letter inside a word', (ed) => ({ from: at(ed, 4, 5), insert: 'x' })],
    ['a comment opened at a line start colours the lines below', (ed) => ({ from: at(ed, 3), insert: '/*' })],
    ['and closed two lines down', (ed) => ({ from: at(ed, 5, 3), insert: '*/' })],
    ['three lines taken out', (ed) => ({ from: at(ed, 8), to: at(ed, 11) })],
    ['a pasted block with a string', (ed) => ({ from: at(ed, 12, 4), insert: '"a\nb" + 1;\nchar *s = "q";\n' })],
    ['a line broken in two', (ed) => ({ from: at(ed, 14, 7), insert: '\n' })],
    ['a letter at a line end with whitespace shown', (ed) => ({ from: ed.view.state.doc.line(6).to, insert: 'z' }), true],
    ['a string opened and left open', (ed) => ({ from: at(ed, 2, 4), insert: '"' }), true],
  ];
  const ed = make({});
  ed.setLanguage('c');
  ed.setValue(text);
  for (const [what, change, ws] of edits) {
    if (ws && !ed.showWhitespace) ed.setShowWhitespace(true);
    ed.view.dispatch({ changes: change(ed), userEvent: 'input.type' });
    const fresh = make({});
    fresh.setLanguage('c');
    if (ws) fresh.setShowWhitespace(true);
    fresh.setValue(ed.view.state.doc.toString());
    assert.deepEqual(colours(ed), colours(fresh), what);
    fresh.dispose();
  }
  ed.dispose();
});

test('matching brackets: as the component matches them, and at most 10,000 characters away within a long line too', async () => {
  const { matchBracket } = await import('./cm6parts.js');
  const { EditorState } = await import('@codemirror/state');
  const { matchBrackets } = await import('@codemirror/language');
  const text = 'f(a[1], {b: (c)});\n}) x ( [\n{\n  y]\n}\n(';
  const state = EditorState.create({ doc: text });
  for (let pos = 0; pos <= text.length; pos++) {
    for (const dir of [-1, 1]) assert.deepEqual(matchBracket(state.doc, pos, dir), matchBrackets(state, pos, dir), `at ${pos}, dir ${dir}`);
  }
  const far = (n) => EditorState.create({ doc: '[' + 'x'.repeat(n) + ']' }).doc;
  assert.deepEqual(matchBracket(far(9_000), 0, 1)?.end, { from: 9_001, to: 9_002 });
  assert.equal(matchBracket(far(20_000), 0, 1), null, 'a partner further along the line is not looked for');
  assert.equal(matchBracket(far(20_000), 20_002, -1), null);
});

test('before the component has measured the page, the visible lines follow the editor\'s own line height', () => {
  for (const fontSize of [15, 22]) {
    const ed = make({ fontSize });
    ed.setValue('x\n'.repeat(2000));
    Object.defineProperty(ed.view.scrollDOM, 'clientHeight', { value: 722, configurable: true });
    // The component's own default (14 px) would count 51 lines here: a map's view frame drawn
    // from it was too tall until the next build.
    assert.equal(ed.visibleLines(), Math.floor(722 / Math.round(fontSize * 1.55)), `font size ${fontSize}`);
    ed.el.remove();
  }
});

test('Tab and Shift+Tab at several carets keep them carets: a letter typed next goes in at each, no line is replaced', async () => {
  const { EditorSelection } = await import('@codemirror/state');
  const ed = make();
  const key = (shiftKey = false) => ed.view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', code: 'Tab', keyCode: 9, shiftKey, bubbles: true, cancelable: true }));
  const carets = () => ed.view.state.selection.ranges.map((r) => (r.empty ? r.head : [r.from, r.to]));
  const cases = [
    // text, carets, Shift, text after, carets after
    ['ab\ncd\n', [1, 4], false, 'a\tb\nc\td\n', [2, 6]],
    ['\tab\n\tcd\n\tef\n', [2, 10], true, 'ab\n\tcd\nef\n', [1, 8]],
  ];
  for (const [text, at, shift, want, after] of cases) {
    ed.setValue(text);
    ed.view.dispatch({ selection: EditorSelection.create(at.map((p) => EditorSelection.cursor(p))) });
    key(shift);
    assert.equal(ed.getValue(), want, JSON.stringify(text));
    assert.deepEqual(carets(), after, 'still carets');
    ed.typeText('x');
    assert.equal(ed.getValue().split('x').length - 1, at.length, 'the letter at every caret');
  }
  // A selection still indents its lines.
  ed.setValue('ab\ncd');
  ed.view.dispatch({ selection: EditorSelection.create([EditorSelection.range(0, 4)]) });
  key();
  assert.equal(ed.getValue(), '\tab\n\tcd');
  ed.el.remove();
});
