import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BUILTIN_SNIPPETS, snippetsFor, findSnippet, expandSnippet, indentSnippet, snippetVarsOf, checkSnippetTable, followSnippetChanges, snippetCopyEdits } from './snippets.js';
import { isRecordableCommand, stepOfKey, readMacro } from './macros.js';

const time = new Date(2025, 2, 7, 9, 5, 4);
const vars = snippetVarsOf('notes.tar.gz');

test('expanding snippet bodies', () => {
  const cases = [
    ['\\$5', { text: '$5', stops: [] }],
    ['${1:a}$1${1:b}', { text: 'aaa', stops: [{ number: 1, from: 0, to: 1 }, { number: 1, from: 1, to: 2 }, { number: 1, from: 2, to: 3 }] }],
    ['$12', { text: '2', stops: [{ number: 1, from: 0, to: 0 }] }, 'one digit a stop'],
    ['a$0b$2c${1:x}', { text: 'abcx', stops: [{ number: 1, from: 3, to: 4 }, { number: 2, from: 2, to: 2 }, { number: 0, from: 1, to: 1 }] }, 'stop 0 last'],
    ['${01:q}', { text: 'q', stops: [{ number: 1, from: 0, to: 1 }] }, 'leading zeros'],
    ['$$ ${x y} ${ $', { text: '$ ${x y} ${ $', stops: [] }],
    ['$FILENAME|$NAME|$EXT|${TM_FILENAME_BASE}|$NOPE|x', { text: 'notes.tar.gz|notes.tar|gz|notes.tar||x', stops: [] }],
    ['$CURRENT_YEAR-$CURRENT_MONTH-$CURRENT_DATE $CURRENT_HOUR:$CURRENT_MINUTE:$CURRENT_SECOND $CURRENT_DAY', { text: '2025-03-07 09:05:04 07', stops: [] }],
    ['a\\', { text: 'a\\', stops: [] }],
  ];
  for (const [body, want, what] of cases) assert.deepEqual(expandSnippet(body, vars, time), want, what ?? body);
  assert.deepEqual(snippetVarsOf('.env'), { filename: '.env', name: '.env', ext: 'env' });
  assert.deepEqual(snippetVarsOf('Makefile'), { filename: 'Makefile', name: 'Makefile', ext: '' });
  assert.deepEqual(snippetVarsOf(''), { filename: '', name: '', ext: '' });
});

test('the tab stops of the built-in for loop', () => {
  const { text, stops } = expandSnippet(findSnippet('javascript', 'for', {}).body, vars, time);
  assert.equal(text, 'for (let i = 0; i < n; i++) {\n\t\n}');
  assert.deepEqual(stops.map((s) => text.slice(s.from, s.to)), ['i', 'i', 'i', 'n', '']);
  assert.equal(stops[4].from, text.indexOf('\t') + 1);
});

// Applies edits one after the other.
const applyEdits = (text, edits) => edits.reduce((t, e) => t.slice(0, e.from) + e.text + t.slice(e.to), text);
// The for loop as inserted: the first i the stop, the other two its copies, then n and the body.
const LOOP = 'for (let i = 0; i < n; i++) {}';
const loopFields = () => [[1, 9, 10, true], [1, 16, 17, false], [1, 23, 24, false], [2, 20, 21, true], [0, 29, 29, true]]
  .map(([number, from, to, stop]) => ({ number, from, to, stop }));
const texts = (text, fields) => fields.map((s) => text.slice(s.from, s.to));

test('a snippet put on an indented line takes its indent, and spaces for its tabs where the document has them', () => {
  const body = 'if ($1) {\n\t$0\n}';
  const cases = [
    // indent, unit, text, stops [from, to]
    ['', '\t', 'if () {\n\t\n}', [[4, 4], [9, 9]]],
    ['    ', '    ', 'if () {\n        \n    }', [[4, 4], [16, 16]]],
    ['\t', '\t', 'if () {\n\t\t\n\t}', [[4, 4], [10, 10]]],
    ['  ', '\t', 'if () {\n  \t\n  }', [[4, 4], [11, 11]]],
  ];
  for (const [indent, unit, text, stops] of cases) {
    const got = indentSnippet(expandSnippet(body, vars, time), indent, unit);
    assert.deepEqual([got.text, got.stops.map((s) => [s.from, s.to])], [text, stops], JSON.stringify(indent + '|' + unit));
  }
  // A stop that starts a line and a tab inside a line: the stop follows the indent, the inner tab stays.
  const got = indentSnippet(expandSnippet('a\n${1:x}\tb', vars, time), '  ', '  ');
  assert.deepEqual([got.text, got.stops], ['a\n  x\tb', [{ number: 1, from: 4, to: 5 }]]);
});

test('snippet fields follow edits, and what is typed into a stop goes to its copies', () => {
  const cases = [
    // [edits one after the other ({from, to, text}), text then, field texts then, what]
    [[[9, 10, 'k']], 'for (let k = 0; k < n; k++) {}', ['k', 'k', 'k', 'n', ''], 'same length'],
    [[[9, 10, 'idx']], 'for (let idx = 0; idx < n; idx++) {}', ['idx', 'idx', 'idx', 'n', ''], 'longer: the places behind move on'],
    [[[9, 10, ''], [9, 9, 'j']], 'for (let j = 0; j < n; j++) {}', ['j', 'j', 'j', 'n', ''], 'emptied, then typed at the edge of the empty stop'],
    [[[9, 10, ''], [8, 9, ''], [8, 8, 'w']], 'for (letw = 0; w < n; w++) {}', ['w', 'w', 'w', 'n', ''],
      'a Backspace past the empty stop moves it and puts nothing into the copies'],
    [[[16, 16, '!']], 'for (let i = 0; !i < n; i++) {}', ['i', 'i', 'i', 'n', ''], 'typed before a copy: the copy moves, nothing grows'],
    [[[16, 16, '!'], [9, 10, 'k']], 'for (let k = 0; !k < n; k++) {}', ['k', 'k', 'k', 'n', ''], 'and the stop typed into later names the copies alone'],
    [[[10, 10, ' ']], 'for (let i  = 0; i  < n; i ++) {}', ['i ', 'i ', 'i ', 'n', ''], 'typed at the end of the stop goes into it'],
    [[[8, 11, 'X']], 'for (letX= 0; i < n; i++) {}', ['', 'i', 'i', 'n', ''], 'a change across the stop\'s edges empties it and leaves the copies'],
    [[[15, 17, '']], 'for (let i = 0; < n; i++) {}', ['i', '', 'i', 'n', ''], 'a copy cut off by a change outside the stop'],
    [[[21, 21, '0']], 'for (let i = 0; i < n0; i++) {}', ['i', 'i', 'i', 'n0', ''], 'a stop without copies'],
  ];
  for (const [edits, want, wantTexts, what] of cases) {
    let text = LOOP, fields = loopFields();
    for (const [from, to, t] of edits) {
      const after = text.slice(0, from) + t + text.slice(to);
      const moved = followSnippetChanges(fields, [{ from, to, text: t }], 0);
      const copies = snippetCopyEdits(moved.fields, moved.typed, (f, e) => after.slice(f, e));
      text = applyEdits(after, copies.edits);
      fields = copies.fields;
    }
    assert.equal(text, want, what);
    assert.deepEqual(texts(text, fields), wantTexts, what);
  }
});

test('several changes at once, and empty copies side by side', () => {
  // Two carets: one in the stop, one in the other stop; positions are those of the text before.
  const moved = followSnippetChanges(loopFields(), [{ from: 10, to: 10, text: 'x' }, { from: 21, to: 21, text: 'y' }], 0);
  assert.deepEqual([...moved.typed], [0, 3]);
  const after = 'for (let ix = 0; i < ny; i++) {}';
  const r = snippetCopyEdits(moved.fields, moved.typed, (f, t) => after.slice(f, t));
  assert.equal(applyEdits(after, r.edits), 'for (let ix = 0; ix < ny; ix++) {}');
  // $1$1$1, all empty at one place: the letter typed goes to each copy once, in order.
  const same = [{ number: 1, from: 0, to: 0, stop: true }, { number: 1, from: 0, to: 0, stop: false }, { number: 1, from: 0, to: 0, stop: false }];
  const m = followSnippetChanges(same, [{ from: 0, to: 0, text: 'k' }], 0);
  const c = snippetCopyEdits(m.fields, m.typed, (f, t) => 'k'.slice(f, t));
  assert.equal(applyEdits('k', c.edits), 'kkk');
  assert.deepEqual(c.fields.map((s) => [s.from, s.to]), [[0, 1], [1, 2], [2, 3]]);
});

test('looking snippets up', () => {
  const user = { javascript: [{ name: 'fn', body: 'mine' }, { name: 'mylog', body: 'x' }], python: [{ name: 'FN', body: 'py' }], '*': [{ name: 'sig', body: 's' }] };
  assert.equal(findSnippet('javascript', 'fn', user).body, BUILTIN_SNIPPETS.javascript[1].body, 'built-in wins');
  assert.equal(findSnippet('javascript', 'FN', user).body, BUILTIN_SNIPPETS.javascript[1].body);
  assert.equal(findSnippet('python', 'fn', user).body, 'py', 'names compare ignoring case');
  assert.equal(findSnippet('plaintext', 'todo', user).body, 'TODO($CURRENT_YEAR): $1');
  assert.equal(findSnippet('plaintext', 'nope', user), null);
  assert.deepEqual(snippetsFor('css', user).map((s) => s.name), ['mq', 'flex', 'grid', 'date', 'todo', 'sig']);
  assert.equal(expandSnippet(findSnippet('plaintext', 'date', {}).body, vars, time).text, '2025-03-07');
});

test('checking a snippet table', () => {
  const cases = [['[]', 'object'], ['null', 'object'], ['{"python": {}}', 'list for python'], ['{"x": [{"name": "a"}]}', 'snippet shape'],
    ['{"x": [1]}', 'snippet shape']];
  for (const [text, err] of cases) assert.equal(checkSnippetTable(text).error, err, text);
  assert.ok(checkSnippetTable('{').error.length > 0, 'the parser message');
  assert.deepEqual(checkSnippetTable('{"any key": [{"name": "a", "body": "b", "desc": 3}]}').table, { 'any key': [{ name: 'a', body: 'b', desc: 3 }] });
});

test('what a macro records', () => {
  const ids = ['edit.undo', 'edit.format', 'lines.join', 'case.upper', 'view.fold', 'view.unfoldAll', 'edit.copy', 'edit.selectAll', 'edit.selectNext',
    'macro.play', 'file.save', 'search.find', 'view.wrap', 'settings.open'];
  assert.deepEqual(ids.filter(isRecordableCommand), ['edit.undo', 'edit.format', 'lines.join', 'case.upper', 'view.fold', 'view.unfoldAll']);
  assert.deepEqual(['Backspace', 'Delete', 'Enter', 'a', 'ArrowLeft', 'F5', 'Home'].map((k) => stepOfKey(k, false)),
    [{ k: 'bs' }, { k: 'del' }, { k: 'enter' }, { k: 'type', t: 'a' }, null, null, null]);
  assert.deepEqual([stepOfKey('Tab', false), stepOfKey('Tab', true)], [{ k: 'tab' }, { k: 'outdent' }]);
  // With Ctrl: the word deletions, which change the text; not the caret moves.
  assert.deepEqual(['Backspace', 'Delete', 'ArrowLeft', 'End', 'a'].map((k) => stepOfKey(k, false, true)), [{ k: 'bsword' }, { k: 'delword' }, null, null, null]);
  assert.equal(stepOfKey('Backspace', true, true), null);
  assert.deepEqual(readMacro([{ k: 'type', t: 'a' }, { k: 'cmd' }, null, 'x', { k: 'bs' }]), [{ k: 'type', t: 'a' }, { k: 'bs' }]);
  const complete = [{ k: 'complete', back: 2, t: 'myLong' }, { k: 'complete', back: 0, ahead: 1, t: 'x' }];
  assert.deepEqual(readMacro([...complete, { k: 'complete', back: -1, t: 'x' }, { k: 'complete', back: 1 }, { k: 'complete', back: 1, ahead: 'a', t: 'x' }]), complete);
  assert.deepEqual(readMacro({}), []);
});
