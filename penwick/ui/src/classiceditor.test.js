import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let ClassicEditor, colouredLines, matchBracketAt;
before(async () => {
  installDom();
  ({ ClassicEditor, colouredLines, matchBracketAt } = await import('./classiceditor.js'));
});

const make = (opts) => {
  const ed = new ClassicEditor(opts);
  document.body.append(ed.el);
  return ed;
};
const key = (ed, k, o = {}) => {
  const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...o });
  ed.ta.dispatchEvent(e);
  return e.defaultPrevented;
};

test('the coloured copy escapes the text and draws whitespace', () => {
  assert.deepEqual(colouredLines('html', '<b a="&">x</b>\n1 < 2 & 3', false, 4), [
    '&lt;<span class="tok-tag">b</span> <span class="tok-attr">a</span>=<span class="tok-string">"&amp;"</span>&gt;x'
      + '<span class="tok-punctuation">&lt;/</span><span class="tok-tag">b</span>&gt;',
    '1 &lt; 2 &amp; 3']);
  assert.deepEqual(colouredLines('plaintext', 'a\tb c', true, 4), ['a→  b·c<span class="tok-eol">¶</span>'], 'a tab after one character fills to the stop');
  assert.deepEqual(colouredLines('plaintext', '<script>', false, 4), ['&lt;script&gt;']);
});

test('matching brackets at or before the caret', () => {
  assert.deepEqual(matchBracketAt('f(x)', 4), [1, 3], 'right after ")"');
  assert.deepEqual(matchBracketAt('(())', 2), [1, 2], 'between "((" and "))" the inner pair');
  assert.equal(matchBracketAt('(a', 0), null);
  assert.equal(matchBracketAt('abc', 1), null);
});

test('text, status, selection and edits on the text area', () => {
  const ed = make();
  let changes = 0;
  ed.onChange = () => changes++;
  ed.setValue('ab\n\tcde\nf');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 0]);
  // A column inside a character of two code units goes past it: typed there, a letter would break it.
  ed.setValue('x\n\u{1F1EB}\u{1F1F7} flag');
  ed.gotoLine(2, 2);
  assert.equal(ed.selectionStart, 4, 'after the first half of the flag, not inside it');
  ed.setValue('ab\n\tcde\nf');
  ed.gotoLine(2, 3);
  assert.deepEqual(ed.status(), { line: 2, col: 6, totalLines: 3, length: 9, large: false });
  ed.edit(0, 2, 'AB', 'select');
  assert.equal(ed.getValue(), 'AB\n\tcde\nf');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 2]);
  assert.ok(changes >= 1, 'a direct replacement still reports the change');
  ed.setSelection(9);
  ed.replaceAll('AB\n\tcd');
  assert.equal(ed.getValue(), 'AB\n\tcd');
  assert.equal(ed.selectionStart, 6);
  ed.gotoLine(1);
  ed.duplicateLine();
  assert.equal(ed.getValue(), 'AB\nAB\n\tcd');
  ed.gotoLine(3);
  ed.deleteLine();
  assert.equal(ed.getValue(), 'AB\nAB');
  ed.setSelection(0, 5);
  ed.selectLine();
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 5]);
  assert.equal(ed.selectNextOccurrence(), false);
  assert.equal(ed.link(make()), false);
  assert.equal(ed.fold('fold'), false);
  ed.dispose();
});

test('keys: Home, End, Tab, Enter and the comment key', () => {
  const ed = make({ insertSpaces: true, tabWidth: 4 });
  ed.setValue('one\ntwo three\n\tfour');
  ed.ta.setSelectionRange(8, 8);
  assert.ok(key(ed, 'Home', { shiftKey: true }));
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [4, 8], 'Shift+Home selects to the start of the line');
  // Plain Home and End keep to the caret's line; the text's ends are Ctrl+Home and Ctrl+End.
  ed.ta.setSelectionRange(6, 6);
  key(ed, 'Home');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [4, 4], 'Home goes to the start of the line');
  key(ed, 'End');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [13, 13], 'End goes to the end of the line');
  ed.ta.setSelectionRange(16, 16);
  key(ed, 'Home');
  assert.equal(ed.selectionStart, 14, 'the last line, without a line feed after it');
  key(ed, 'End');
  assert.equal(ed.selectionStart, ed.getValue().length);
  assert.ok(key(ed, 'Home', { ctrlKey: true }));
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, 0], 'Ctrl+Home goes to the start of the text');
  ed.ta.setSelectionRange(6, 6);
  key(ed, 'End', { ctrlKey: true, shiftKey: true });
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [6, ed.getValue().length], 'Ctrl+Shift+End selects to the end of the text');
  ed.ta.setSelectionRange(6, 6);
  key(ed, 'Tab');
  assert.equal(ed.getValue(), 'one\ntw  o three\n\tfour', 'spaces up to the next stop');
  ed.ta.setSelectionRange(ed.getValue().length, ed.getValue().length);
  assert.ok(key(ed, 'Enter'));
  assert.equal(ed.getValue(), 'one\ntw  o three\n\tfour\n\t', 'Enter keeps the tab indent');
  ed.ta.setSelectionRange(2, 2);
  assert.equal(key(ed, 'Enter'), false, 'an unindented line gets the text area\'s own line break');
  ed.lineCommentMarker = '//';
  ed.ta.setSelectionRange(0, 0);
  key(ed, '/', { ctrlKey: true });
  assert.ok(ed.getValue().startsWith('//one'));
  ed.dispose();
});

test('large texts show plainly and search selects the current match', () => {
  const ed = make();
  // The find field keeps the focus while the query typed into it is searched.
  const field = document.createElement('input');
  document.body.append(field);
  field.focus();
  const current = () => ed.marks.map((m) => [m.line, m.col, m.len, m.cls]);
  ed.setValue('x\n'.repeat(200_001));
  ed.render();
  assert.equal(ed.status().large, true);
  assert.ok(ed.el.classList.contains('ed-large'));
  assert.equal(ed.hl.innerHTML, '');
  ed.setSearchMatches([2, 4], 1, [1, 1]);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [4, 5]);
  assert.deepEqual(current(), [[2, 0, 1, 'ed-search cur']], 'only the current match is marked');
  assert.equal(document.activeElement, field);
  ed.setValue('abc\nabc');
  ed.render();
  ed.setSearchLen(3);
  ed.setSearchMatches([0, 4], 0);
  assert.deepEqual(ed.marks.map((m) => [m.line, m.col, m.len, m.cls]), [[0, 0, 3, 'ed-search cur'], [1, 0, 3, 'ed-search']]);
  ed.clearSearchMarks();
  assert.equal(ed.marks.length, 0);
  // A text found thousands of times is not marked match by match: the current one is selected.
  ed.setValue('ab '.repeat(3000));
  ed.render();
  ed.setSearchLen(2);
  ed.setSearchMatches(Array.from({ length: 3000 }, (_, i) => i * 3), 5);
  assert.deepEqual([current(), ed.selectionStart, ed.selectionEnd], [[[0, 15, 2, 'ed-search cur']], 15, 17]);
  assert.equal(document.activeElement, field);
  ed.setValue('abc\nabc');
  ed.render();
  ed.setSearchLen(3);
  ed.setWordWrap(true);
  ed.setSearchMatches([4], 0);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd, ed.marks.length], [4, 7, 0], 'while wrapping the match is selected, not marked');
  assert.equal(document.activeElement, field);
  field.remove();
  ed.dispose();
});

test('the coloured copy follows edits line by line as a whole rebuild would', () => {
  const ed = make();
  const base = Array.from({ length: 120 }, (_, i) => `int v${i} = ${i}; // n${i}`).join('\n');
  ed.setLanguage('c');
  ed.setValue(base);
  ed.render();
  const at = (line) => ed.getValue().split('\n').slice(0, line).join('\n').length + (line ? 1 : 0);
  const cases = [
    ['typing inside a line', () => ed.replaceRange(at(3) + 4, at(3) + 4, 'x')],
    ['a comment opened on line 5 runs over the lines below', () => ed.replaceRange(at(5), at(5), '/* ')],
    ['closing it on line 9 ends it there', () => ed.replaceRange(at(9), at(9), '*/ ')],
    ['a pasted stretch of lines', () => ed.replaceRange(at(20), at(20), 'char *s = "a\\"b";\nfloat f = 1.5;\n')],
    ['a line split in two', () => ed.replaceRange(at(30) + 6, at(30) + 6, '\n')],
    ['two lines joined', () => ed.replaceRange(at(31) - 1, at(31), '')],
    ['lines deleted across the comment', () => ed.replaceRange(at(4), at(12), '')],
    ['a string left open at the end', () => ed.replaceRange(ed.getValue().length, ed.getValue().length, '\n"open')],
    ['the whole text replaced', () => ed.setValue('#define X 1\nint main() { return X; }')],
    ['another language', () => { ed.setValue(base); ed.setLanguage('python'); }],
  ];
  const untouched = ed.hl.children[0];
  for (const [why, change] of cases) {
    change();
    ed.render();
    if (why === 'typing inside a line') assert.equal(ed.hl.children[0], untouched, 'a typed key makes only its own line again');
    const { first, last } = ed.painted;
    // A block a line.
    const want = colouredLines(ed.language, ed.getValue(), false, 4).slice(first, last).map((l) => `<div>${l}</div>`).join('');
    assert.equal(ed.hl.innerHTML, want, why);
  }
  ed.dispose();
});

// Typing as the text area does it: the selection's text replaced, with the input events around it.
const type = (ed, text, inputType = 'insertText') => {
  const ta = ed.ta;
  const before = new InputEvent('beforeinput', { inputType, data: text, cancelable: true, bubbles: true });
  ta.dispatchEvent(before);
  if (before.defaultPrevented) return;
  ta.setRangeText(text, ta.selectionStart, ta.selectionEnd, 'end');
  ta.dispatchEvent(new InputEvent('input', { inputType, data: text, bubbles: true }));
};
const clipEvent = (kind, data = '') => {
  const store = { 'text/plain': data };
  const e = new Event(kind, { cancelable: true, bubbles: true });
  e.clipboardData = { setData: (t, v) => { store[t] = v; }, getData: (t) => store[t] ?? '' };
  return { e, store };
};

test('a key\'s change is heard where the key made it, and what the hearer adds is undone with it', () => {
  const ed = make();
  // A key at a collapsed caret: [inputType, text, the range the text area changes].
  const press = (inputType, text, from, to) => {
    const ta = ed.ta;
    ta.dispatchEvent(new InputEvent('beforeinput', { inputType, data: text, cancelable: true, bubbles: true }));
    ta.setRangeText(text, from, to, 'end');
    ta.dispatchEvent(new InputEvent('input', { inputType, data: text, bubbles: true }));
  };
  const cases = [
    ['let  x', 4, ['deleteContentBackward', '', 3, 4], { from: 3, to: 4, text: '' }, 'Backspace between two spaces'],
    ['let  x', 4, ['deleteContentForward', '', 4, 5], { from: 4, to: 5, text: '' }, 'Delete before the second space'],
    ['aaa', 2, ['insertText', 'a', 2, 2], { from: 2, to: 2, text: 'a' }, 'a letter typed among its like'],
  ];
  for (const [text, caret, key, want, what] of cases) {
    ed.setValue(text);
    ed.setSelection(caret);
    const heard = [];
    ed.onEdits = (changes) => { heard.push(...changes); return null; };
    press(...key);
    assert.deepEqual(heard, [want], what);
  }
  // What the hearer answers is made after the change, and one undo takes both back.
  ed.setValue('ab|ab');
  ed.setSelection(2);
  ed.onEdits = (changes, textAfter) => (changes[0].text === 'X' ? [{ from: 6, to: 6, text: textAfter(2, 3) }] : null);
  press('insertText', 'X', 2, 2);
  assert.equal(ed.getValue(), 'abX|abX');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [3, 3], 'the caret stays behind the typed letter');
  ed.onEdits = null;
  assert.equal(ed.undo(), true);
  assert.equal(ed.getValue(), 'ab|ab', 'one undo');
  assert.equal(ed.redo(), true);
  assert.equal(ed.getValue(), 'abX|abX', 'one redo');
  ed.dispose();
});

test('text dragged to another place is one undo step, either way round', () => {
  const ed = make();
  for (const order of [['deleteByDrag', 'insertFromDrop'], ['insertFromDrop', 'deleteByDrag']]) {
    ed.setValue('alpha beta gamma');
    const halves = { deleteByDrag: () => { ed.setSelection(6, 11); type(ed, '', 'deleteByDrag'); }, insertFromDrop: () => { ed.setSelection(16); type(ed, ' beta', 'insertFromDrop'); } };
    // Inserted first, at the end, the removal still finds the text where it was.
    for (const half of order) halves[half]();
    assert.equal(ed.getValue(), 'alpha gamma beta', order.join(', '));
    assert.equal(ed.undo(), true);
    assert.equal(ed.getValue(), 'alpha beta gamma', 'one undo takes the move back: ' + order.join(', '));
    assert.equal(ed.redo(), true);
    assert.equal(ed.getValue(), 'alpha gamma beta', 'one redo makes it again');
    ed.undo();
    type(ed, 'x');
    ed.undo();
    assert.equal(ed.getValue(), 'alpha beta gamma', 'typing after it is a step of its own');
  }
  ed.dispose();
});

test('a long text sits in the text area as a window of lines, the document and its offsets whole', () => {
  const ed = make();
  const lines = Array.from({ length: 5000 }, (_, i) => `line ${i}\tend`);
  const text = lines.join('\n');
  const at = (l) => lines.slice(0, l).join('\n').length + (l ? 1 : 0);
  ed.setValue(text);
  assert.ok(ed.ta.value.length < text.length / 10, 'the text area holds a window');
  assert.equal(ed.ta.value, lines.slice(0, ed.ta.value.split('\n').length).join('\n'), 'the window starts at the top');
  assert.equal(ed.getValue(), text);
  assert.deepEqual(ed.status(), { line: 1, col: 1, totalLines: 5000, length: text.length, large: false });
  // Typing in the window, an edit far below it, and both undone and redone.
  ed.setSelection(at(3) + 4);
  for (const c of 'xyz') type(ed, c);
  const typed = text.slice(0, at(3) + 4) + 'xyz' + text.slice(at(3) + 4);
  assert.equal(ed.getValue(), typed);
  ed.replaceRange(at(4000) + 3, at(4001) + 3, 'far\nlines\n');
  const far = typed.slice(0, at(4000) + 3) + 'far\nlines\n' + typed.slice(at(4001) + 3);
  assert.equal(ed.getValue(), far);
  assert.equal(ed.status().totalLines, 5001);
  assert.deepEqual(ed.lineColOf(at(4000) + 3 + 6), { line: 4001, col: 2 });
  assert.equal(ed.ta.value, ed.getValue().slice(ed.winStart, ed.winStart + ed.ta.value.length), 'the window shows the text at its place');
  ed.gotoLine(2500, 3);
  assert.equal(ed.selectionStart, at(2500 - 1) + 3 + 2, 'go to line counts the lines of the document');
  assert.equal(ed.ta.value.split('\n')[2500 - 1 - ed.w0], lines[2499], 'the window came to the line');
  assert.equal(ed.undo(), true);
  assert.equal(ed.getValue(), typed);
  assert.equal(ed.undo(), true, 'the three typed letters are one step');
  assert.equal(ed.getValue(), text);
  assert.equal(ed.undo(), false, 'nothing more to undo');
  assert.equal(ed.redo(), true);
  assert.equal(ed.redo(), true);
  assert.equal(ed.getValue(), far);
  assert.equal(ed.redo(), false);
  ed.dispose();
});

test('a selection past the window: select all, copy, typing over it, cut, paste, and an end moved in the window', () => {
  const ed = make();
  const text = Array.from({ length: 3000 }, (_, i) => `row ${i}`).join('\n');
  ed.setValue(text);
  ed.selectAll();
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [0, text.length]);
  assert.deepEqual([ed.ta.selectionStart, ed.ta.selectionEnd], [0, ed.ta.value.length], 'the text area shows the part in its window');
  let { e, store } = clipEvent('copy');
  ed.ta.dispatchEvent(e);
  assert.ok(e.defaultPrevented);
  assert.equal(store['text/plain'], text, 'copy takes the whole selection');
  type(ed, 'Z');
  assert.equal(ed.getValue(), 'Z');
  assert.equal(ed.undo(), true);
  assert.equal(ed.getValue(), text);
  // From the end of the text to a place in the window (as Shift+click does), then the text area moves that end.
  ed.scrollToLine(0);
  ed.setSelection(text.length, 4);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [4, text.length]);
  ed.ta.setSelectionRange(2, ed.ta.selectionEnd, 'backward');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [2, text.length], 'the far end keeps its place');
  ({ e, store } = clipEvent('cut'));
  ed.ta.dispatchEvent(e);
  assert.equal(store['text/plain'], text.slice(2));
  assert.equal(ed.getValue(), text.slice(0, 2));
  ed.undo();
  ed.setSelection(5, text.length - 3);
  ({ e } = clipEvent('paste', 'A\r\nB'));
  ed.ta.dispatchEvent(e);
  assert.equal(ed.getValue(), text.slice(0, 5) + 'A\nB' + text.slice(-3), 'a paste replaces the selection, with line feeds');
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [8, 8]);
  // Deleting a selection past the window, and the page keys and text ends of the engine.
  ed.undo();
  ed.setSelection(1, text.length - 1);
  type(ed, '', 'deleteContentBackward');
  assert.equal(ed.getValue(), text[0] + text.slice(-1));
  ed.undo();
  ed.setSelection(0);
  key(ed, 'End', { ctrlKey: true });
  assert.equal(ed.selectionStart, text.length);
  assert.equal(ed.ta.value, text.slice(ed.winStart), 'the window holds the end of the text');
  type(ed, '!');
  assert.ok(ed.getValue().endsWith('row 2999!'));
  key(ed, 'PageUp');
  assert.equal(ed.lineColOf(ed.selectionStart).line, 2999 - ed.visibleLines());
  ed.dispose();
});

test('a closed undo step takes no more typing: undo stops where it was closed', () => {
  const ed = make({});
  ed.setValue('abc');
  ed.setSelection(3);
  type(ed, 'd');
  ed.closeUndoStep();
  type(ed, 'e');
  type(ed, 'f');
  assert.equal(ed.undo(), true);
  assert.equal(ed.getValue(), 'abcd');
  assert.equal(ed.undo(), true);
  assert.equal(ed.getValue(), 'abc');
  ed.dispose();
});
