import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Text, ChangeSet } from '@codemirror/state';
import { foldRangeAt, blockDepthOf, FoldAnswers } from './folds.js';

/** The folded text of a line (1-based) of a text, or null when it does not fold. */
function folded(lang, text, lineNo, tabWidth = 4) {
  const doc = Text.of(text.split('\n'));
  const r = foldRangeAt(doc, doc.line(lineNo).from, tabWidth, lang);
  return r ? doc.sliceString(r.from, r.to) : null;
}

test('fold edges per rule', () => {
  const cases = [
    ['c', 'int a; /*\n x\n */ int b;', 1, '\n x\n '],
    ['c', 'a /* b */\nc', 1, null],
    ['lua', 'x --[[\ny\n]]', 1, '\ny\n'],
    ['markdown', '## A\ntext\n\n### B\nmore\n\n# C', 1, '\ntext\n\n### B\nmore'],
    ['markdown', '## A\n```\n# not\n```\nx\n## B', 1, '\n```\n# not\n```\nx'],
    ['markdown', '```\n```', 1, null],
    ['markdown', '```js\na\nb\n```', 1, '\na\nb'],
    ['ini', '[a]\nx=1\n\n[b]\ny=2', 1, '\nx=1'],
    ['toml', '[a]\n\n[b]', 1, null],
    ['diff', 'diff --git a b\n--- a\n@@ -1 +1 @@\n-x\n+y\ndiff --git c d', 1, '\n--- a\n@@ -1 +1 @@\n-x\n+y'],
    ['diff', 'diff --git a b\n@@ -1 +1 @@\n-x\n@@ -5 +5 @@\n+y', 2, '\n-x'],
    ['html', '<div class="a"><br>\n  <div>in</div>\n</div>', 1, '<br>\n  <div>in</div>\n'],
    ['html', '<p>one</p>', 1, null],
    ['xml', '<a>\n<b/>\n</a>', 1, '\n<b/>\n'],
    ['shell', 'if true; then\n  echo\nfi', 1, '\n  echo'],
    ['shell', 'if a; then b; fi\nc', 1, null],
    ['sql', 'BEGIN TRANSACTION;\nx;\nCOMMIT;', 1, null],
    ['ruby', 'def f\n  x if y\nend', 1, '\n  x if y'],
    ['makefile', 'ifeq ($(A),1)\nB=2\nendif', 1, '\nB=2'],
    ['javascript', 'f(a, {\n  b\n});', 1, '\n  b\n'],
    ['javascript', 'f(a) { b }', 1, null],
    ['javascript', 'call(x,\n  y)', 1, 'x,\n  y'],
    ['python', 'def f():\n    a\n\n    b\nc', 1, '\n    a\n\n    b'],
    ['python', '\n    x', 1, null],
    ['plaintext', 'a\n\tb\n\t\tc\nd', 1, '\n\tb\n\t\tc'],
  ];
  for (const [lang, text, line, want] of cases) assert.equal(folded(lang, text, line), want, `${lang}: ${JSON.stringify(text)} line ${line}`);
});

test('a block ending beyond the scan limits gives no range', () => {
  const body = Array.from({ length: 17_000 }, () => 'xxxxxxxxxxx').join('\n');
  assert.equal(folded('c', '{\n' + body + '\n}', 1), null, 'more than 200,000 characters');
  assert.equal(folded('c', '{\n' + body.slice(0, 150_000) + '\n}', 1).length, 150_002);
  assert.equal(folded('shell', 'if a; then\n' + Array.from({ length: 20_001 }, () => 'x').join('\n') + '\nfi', 1), null, 'more than 20,000 lines');
  assert.ok(folded('shell', 'if a; then\n' + Array.from({ length: 100 }, () => 'x').join('\n') + '\nfi', 1));
  // A line longer than 20,000 characters (a minified file's) opens no block; a shorter one does.
  assert.equal(folded('javascript', 'f(1);'.repeat(4001) + '{\n x\n}', 1), null);
  assert.equal(folded('javascript', 'f(1);'.repeat(3000) + '{\n x\n}', 1), '\n x\n');
});

test('net block depth of keyword languages', () => {
  const cases = [
    ['shell', 'if [ "$a" = "fi" ]; then', 1], ['shell', 'done # if', -1], ['shell', 'for x in y; do', 1],
    ['ruby', 'x = 1 if y', 0], ['ruby', 'while x do', 2], ['ruby', 'end', -1], ['ruby', 'class A', 1],
    ['lua', 'local function f() if x then', 2], ['lua', 'until done', -1],
    ['sql', 'begin', 1], ['sql', 'BEGIN TRAN', 0], ['sql', 'END IF;', 0], ['sql', 'end loop', 0], ['sql', 'CASE WHEN x THEN 1 END', 0],
    ['makefile', 'ifdef X', 1], ['makefile', 'endif', -1], ['makefile', 'x: ifeq', 0],
  ];
  for (const [lang, line, want] of cases) assert.equal(blockDepthOf(line, lang), want, `${lang}: ${line}`);
  assert.equal(blockDepthOf('if x', 'python'), null);
});

test('fold answers kept through edits are the ranges found anew', () => {
  const c = ['namespace n {', 'int f(int a,', '       int b) {', '  /* note', '  */', '  return a;', '}', '', 'struct S {', '  int x;', '};', '}', 'tail'].join('\n');
  const md = ['# A', 'text', '```', '# in a fence', '```', '## B', 'more', '', '# C', 'end'].join('\n');
  const py = ['def f():', '    a', '', '    b', 'c', '  d', '    e', 'f'].join('\n');
  // [language, text, edits, each { from, to, insert } in the text before it]
  const cases = [
    ['cpp', c, [{ from: c.length, insert: 'x' }], 'typed at the end'],
    ['cpp', c, [{ from: c.indexOf('return') + 6, insert: ' }' }], 'a closer typed inside blocks that start above'],
    ['cpp', c, [{ from: c.indexOf('  */'), to: c.indexOf('  */') + 4 }], 'a comment closer deleted'],
    ['cpp', c, [{ from: 0, insert: '{\n' }], 'a line opened at the start'],
    ['cpp', c, [{ from: c.indexOf('struct'), insert: '\n' }, { from: c.indexOf('tail'), to: c.length, insert: '' }], 'two changes'],
    ['cpp', c, [{ from: c.indexOf('};') + 2, to: c.indexOf('};') + 3 }], 'two lines joined'],
    ['cpp', c, [{ from: c.indexOf('};'), to: c.indexOf('};') + 1 }], 'a closer deleted'],
    ['cpp', c, [{ from: c.indexOf('};') + 1, insert: '{' }], 'an opener typed right after a closer'],
    ['cpp', c, [{ from: c.indexOf('};'), insert: '{' }], 'an opener typed right before a closer'],
    ['markdown', md, [{ from: md.indexOf('```'), to: md.indexOf('```') + 1 }], 'a fence broken'],
    ['markdown', md, [{ from: md.indexOf('more'), insert: '# ' }], 'a heading made'],
    ['python', py, [{ from: py.indexOf('c'), insert: '    ' }], 'a line indented'],
    ['python', py, [{ from: py.length, insert: '\n    g' }], 'an indented line added at the end'],
  ];
  for (const [lang, text, edits, what] of cases) {
    let doc = Text.of(text.split('\n'));
    let answers = new FoldAnswers(4, lang);
    const all = (d, a) => Array.from({ length: d.lines }, (_, i) => a.rangeAt(d, d.line(i + 1).from, 4, lang));
    const fresh = (d) => Array.from({ length: d.lines }, (_, i) => foldRangeAt(d, d.line(i + 1).from, 4, lang));
    assert.deepEqual(all(doc, answers), fresh(doc), `${what}: before`);
    for (const e of edits) {
      const changes = ChangeSet.of([e], doc.length);
      doc = changes.apply(doc);
      answers = answers.mapped(changes);
      assert.deepEqual(all(doc, answers), fresh(doc), `${what}: after ${JSON.stringify(e)}`);
    }
  }
});

test('fold answers are searched again only where an edit reaches', () => {
  const lines = ['{', '  a', '}', '{', '  b', '}', 'tail'];
  const doc = Text.of(lines);
  const answers = new FoldAnswers(4, 'c');
  for (let n = 1; n <= doc.lines; n++) answers.rangeAt(doc, doc.line(n).from, 4, 'c');
  // A letter typed in the second block: the first block's answer is kept, moved by nothing; the second's is dropped.
  const changes = ChangeSet.of([{ from: doc.line(5).to, insert: 'x' }], doc.length);
  const after = answers.mapped(changes);
  assert.deepEqual(after.kept.get(0), { range: { from: 1, to: 6 }, reach: 7 }, "read up to its closer");
  assert.equal(after.kept.has(doc.line(4).from), false);
  // Typed above both: both kept, moved by the letter.
  const above = answers.mapped(ChangeSet.of([{ from: 0, insert: 'x' }], doc.length));
  assert.equal(above.kept.has(0), false, 'the line typed in');
  assert.deepEqual(above.kept.get(doc.line(4).from + 1)?.range, { from: doc.line(4).from + 2, to: doc.line(6).from + 1 });
  // Another tab width or language asks again.
  const n = answers.kept.size;
  answers.rangeAt(doc, 0, 8, 'c');
  assert.equal(answers.kept.size, 1, `the ${n} answers for width 4 dropped`);
});
