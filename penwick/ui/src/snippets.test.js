import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BUILTIN_SNIPPETS, snippetsFor, findSnippet, expandSnippet, snippetVarsOf, checkSnippetTable, mirrorSnippetStops } from './snippets.js';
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

// Applies the mirror edits to a text in the order given.
const applyEdits = (text, edits) => edits.reduce((t, e) => t.slice(0, e.from) + e.text + t.slice(e.to), text);

test('a stop typed into names its mirrors', () => {
  const cases = [
    // [text after typing, stops after following the typing, current, caret, text then, stops then, caret then, what]
    ['for (let k = 0; i < n; i++) {}', [[1, 9, 10], [1, 16, 17], [1, 23, 24], [2, 20, 21]], 0, 10,
      'for (let k = 0; k < n; k++) {}', [[1, 9, 10], [1, 16, 17], [1, 23, 24], [2, 20, 21]], 10, 'same length'],
    ['for (let idx = 0; i < n; i++) {}', [[1, 9, 12], [1, 18, 19], [1, 25, 26], [2, 22, 23]], 0, 12,
      'for (let idx = 0; idx < n; idx++) {}', [[1, 9, 12], [1, 18, 21], [1, 27, 30], [2, 24, 25]], 12, 'longer: the stops behind move on'],
    ['for (let  = 0; i < n; i++) {}', [[1, 9, 9], [1, 15, 16], [1, 22, 23], [2, 19, 20]], 0, 9,
      'for (let  = 0;  < n; ++) {}', [[1, 9, 9], [1, 15, 15], [1, 21, 21], [2, 18, 19]], 9, 'emptied'],
    ['i x ab', [[1, 0, 1], [1, 4, 6]], 1, 6, 'ab x ab', [[1, 0, 2], [1, 5, 7]], 7, 'the second occurrence names the first, the caret moves along'],
    ['k', [[1, 0, 1], [1, 1, 1], [1, 1, 1]], 0, 1, 'kkk', [[1, 0, 1], [1, 1, 2], [1, 2, 3]], 1, 'empty mirrors right behind the stop'],
    ['ab', [[1, 0, 2], [2, 2, 2]], 0, 2, 'ab', [[1, 0, 2], [2, 2, 2]], 2, 'no mirror'],
  ];
  const triple = (list) => list.map(([number, from, to]) => ({ number, from, to }));
  for (const [text, stops, current, caret, want, wantStops, wantCaret, what] of cases) {
    const cur = stops[current];
    const r = mirrorSnippetStops(triple(stops), current, text.slice(cur[1], cur[2]), caret);
    assert.equal(applyEdits(text, r.edits), want, what);
    assert.deepEqual(r.stops, triple(wantStops), what);
    assert.equal(r.caret, wantCaret, what);
  }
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
