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
  assert.equal(key(ed, 'Home', { ctrlKey: true }), false, 'Ctrl+Home is left to the text area');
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
  ed.setValue('x\n'.repeat(200_001));
  ed.render();
  assert.equal(ed.status().large, true);
  assert.ok(ed.el.classList.contains('ed-large'));
  assert.equal(ed.hl.innerHTML, '');
  ed.setSearchMatches([2, 4], 1, [1, 1]);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [4, 5]);
  assert.equal(ed.marks.length, 0);
  ed.setValue('abc\nabc');
  ed.render();
  ed.setSearchLen(3);
  ed.setSearchMatches([0, 4], 0);
  assert.deepEqual(ed.marks.map((m) => [m.line, m.col, m.len, m.cls]), [[0, 0, 3, 'ed-search cur'], [1, 0, 3, 'ed-search']]);
  ed.clearSearchMarks();
  assert.equal(ed.marks.length, 0);
  ed.setWordWrap(true);
  ed.setSearchMatches([4], 0);
  assert.deepEqual([ed.selectionStart, ed.selectionEnd], [4, 7], 'while wrapping the match is selected');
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
    ['lines deleted across the comment', () => ed.replaceRange(at(4), at(12), '')],
    ['a string left open at the end', () => ed.replaceRange(ed.getValue().length, ed.getValue().length, '\n"open')],
    ['the whole text replaced', () => ed.setValue('#define X 1\nint main() { return X; }')],
    ['another language', () => { ed.setValue(base); ed.setLanguage('python'); }],
  ];
  for (const [why, change] of cases) {
    change();
    ed.render();
    const want = colouredLines(ed.language, ed.getValue(), false, 4).join('\n');
    assert.equal(ed.hl.innerHTML, want, why);
  }
  ed.dispose();
});
