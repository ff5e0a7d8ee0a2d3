import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tokenizeLine, tokenizeText, sameState, NONE } from './tokenizers.js';
import { keywordListFor } from './syntax.js';
import { LANGUAGES } from './languages.js';

/** The tokens of a line as "type:text" words. */
const toks = (lang, line, state) => tokenizeLine(lang, line, state).tokens.map((t) => t.type + ':' + line.slice(t.start, t.end)).join(' ');

test('line cases per language', () => {
  const cases = [
    ['c', 'x = 0x1F + .5e-3;', 'operator:= number:0x1F operator:+ number:.5e-3 punctuation:;'],
    ['c', 'a /* b */ c', 'comment:/* b */'],
    ['cpp', 'std::vector<int> v;', 'type:std operator::: type:vector operator:< type:int operator:> punctuation:;'],
    ['sql', 'select * from t -- note', 'keyword:select operator:* keyword:from comment:-- note'],
    ['sql', '-- whole line', 'comment:-- whole line'],
    ['batch', 'rem a comment', 'comment:rem a comment'],
    ['batch', 'remark x', ''],
    ['batch', 'REM upper', 'keyword:REM'],
    ['batch', 'set X=%PATH%', 'keyword:set operator:= variable:%PATH%'],
    ['batch', ':: label', 'comment::: label'],
    ['java', 'obj.class', 'punctuation:. property:class'],
    ['python', 'print  (x)', 'function:print punctuation:( punctuation:)'],
    ['python', 'def f(): return None', 'keyword:def function:f punctuation:( punctuation:) operator:: keyword:return type:None'],
    ['php', '$name = 1;', 'variable:$name operator:= number:1 punctuation:;'],
    ['javascript', '$name = 1;', 'operator:= number:1 punctuation:;'],
    ['javascript', 'x => y ?? z?.w', 'operator:=> operator:?? operator:?.'],
    ['rust', 'let v: Vec<u8> = Some(1);', 'keyword:let operator:: type:Vec operator:< type:u8 operator:> operator:= constant:Some punctuation:( number:1 punctuation:) punctuation:;'],
    ['shell', 'echo $HOME # done', 'keyword:echo variable:$HOME comment:# done'],
    ['lua', 'x = 1 --[[ c ]] y', 'operator:= number:1 comment:--[[ c ]]'],
    ['json', '{"a": true, "b": 1.5e3}', 'punctuation:{ string:"a" operator:: constant:true punctuation:, string:"b" operator:: number:1.5e3 punctuation:}'],
    ['toml', 'on = true # c', 'operator:= constant:true comment:# c'],
    ['dockerfile', 'from debian', 'keyword:from'],
    ['html', '</div>', 'punctuation:</ tag:div'],
    ['html', '<a href="x" data-id=\'y\'>t</a>', 'tag:a attr:href string:"x" attr:data-id string:\'y\' punctuation:</ tag:a'],
    ['html', '<!DOCTYPE html> <b>', 'tag:b'],
    ['xml', 'a < b', ''],
    ['markdown', '# Title', 'heading:# Title'],
    ['markdown', '- item *em* `code` [l](u)', 'punctuation:- emphasis:* emphasis:* code:`code` link:[l] link:(u)'],
    ['markdown', '> quoted **bold**', 'punctuation:> emphasis:** emphasis:**'],
    ['markdown', '---', 'comment:---'],
    ['markdown', '12. step', 'punctuation:12.'],
    ['yaml', 'enabled: yes', 'key:enabled punctuation:: constant:yes'],
    ['yaml', 'name: piano', 'key:name punctuation::'],
    ['yaml', '- 12 # n', 'punctuation:- number:12 comment:# n'],
    ['yaml', 'v: "a\\"b" ~', 'key:v punctuation:: string:"a\\"b" constant:~'],
    ['ini', 'port=8080', 'key:port punctuation:= number:8080'],
    ['ini', 'port = 8080', 'key:port  punctuation:='],
    ['ini', '[section]', 'heading:[section]'],
    ['ini', '; note', 'comment:; note'],
    ['ini', 'name="x y"', 'key:name punctuation:= string:"x y"'],
    ['env', 'export FOO=on', 'keyword:export  key:FOO punctuation:= constant:on'],
    ['env', '# c', 'comment:# c'],
    ['diff', '--- a/file', 'comment:--- a/file'],
    ['diff', '-removed', 'del:-removed'],
    ['diff', '+added', 'add:+added'],
    ['diff', '@@ -1 +1 @@', 'hunk:@@ -1 +1 @@'],
    ['log', 'WARNING: ERROR in module', 'constant:WARNING'],
    ['log', '12:00 error INFO x', 'keyword:INFO'],
    ['log', 'FATAL x', 'del:FATAL'],
    ['plaintext', 'if (x) { "y" }', ''],
    ['csv', 'a,"b",1', ''],
    ['no-such-language', 'if x', ''],
  ];
  for (const [lang, line, want] of cases) assert.equal(toks(lang, line), want, `${lang}: ${line}`);
});

test('Rust: character literals are strings, lifetimes and labels are not', () => {
  // A line, its string tokens; no line leaves a string open.
  const cases = [
    [String.raw`fn first<'a>(x: &'a str) -> &'a str {`, []],
    [String.raw`'outer: loop { break 'outer; } // it's`, []],
    [String.raw`let q = '\''; let b = '\\'; let n = '\n'; let u = '\u{1F600}';`, [String.raw`'\''`, String.raw`'\\'`, String.raw`'\n'`, String.raw`'\u{1F600}'`]],
    [String.raw`let e = '😀'; let s = "it's"; let d = '"'; let x = b'a';`, [String.raw`'😀'`, String.raw`"it's"`, String.raw`'"'`, String.raw`'a'`]],
    [String.raw`impl<'a, 'b: 'a> T for &'static U<'_> {}`, []],
  ];
  for (const [line, strings] of cases) {
    const r = tokenizeLine('rust', line);
    assert.deepEqual(r.tokens.filter((t) => t.type === 'string').map((t) => line.slice(t.start, t.end)), strings, line);
    assert.deepEqual(r.state, NONE, line);
  }
  assert.equal(toks('rust', "&'static str"), 'operator:& type:str', 'a lifetime is plain, name and all');
  assert.equal(toks('javascript', "x = 'a + b"), "operator:= string:'a + b", 'other languages keep their quotes');
});

test('states carry comments, strings and fences to the next line', () => {
  const c = tokenizeText('c', 'a /* open\nstill\nend */ b = 1');
  assert.equal(c.states[1].kind, 'block');
  assert.deepEqual(c.lines[1], [{ start: 0, end: 5, type: 'comment' }]);
  assert.deepEqual(c.lines[2].map((t) => t.type), ['comment', 'operator', 'number'], 'the rest of the closing line is tokenized normally');
  const py = tokenizeText('python', 's = """doc\n"""\nx = 1');
  assert.deepEqual(py.lines[1], [{ start: 0, end: 3, type: 'string' }]);
  assert.deepEqual(py.states[2], NONE);
  assert.deepEqual(py.lines[2].map((t) => t.type), ['operator', 'number']);
  const js = tokenizeText('javascript', 'let s = "abc\nx \\" y" + 1');
  assert.deepEqual(js.states[1], { kind: 'string', delim: '"' });
  assert.equal(toks('javascript', 'x \\" y" + 1', js.states[1]), 'string:x \\" y" operator:+ number:1', 'an escaped quote does not close');
  const md = tokenizeText('markdown', '```js\n# not a heading\n  `closes\nafter *x*');
  assert.deepEqual(md.lines.map((l) => l.map((t) => t.type).join(' ')), ['code', 'code', 'code', 'emphasis emphasis']);
  assert.deepEqual(tokenizeText('markdown', '```js```\n# h').lines[1].map((t) => t.type), ['heading'], 'a fence closed on its line opens nothing');
  const html = tokenizeText('html', '<!-- a\nb --> <p>');
  assert.deepEqual(html.lines[1].map((t) => t.type), ['comment', 'tag']);
  assert.ok(sameState({ kind: 'block', close: '*/' }, { kind: 'block', close: '*/' }));
  assert.ok(!sameState({ kind: 'block', close: '*/' }, { kind: 'block', close: '-->' }));
  assert.ok(!sameState(NONE, { kind: 'string', delim: '"' }));
});

test('any text colours without an exception: binary bytes, long lines, unbalanced openers', () => {
  const binary = Array.from({ length: 4096 }, (_, i) => String.fromCharCode((i * 7919) % 256)).join('');
  const long = (s) => s.repeat(Math.ceil(20_000 / s.length)).slice(0, 20_000);
  const lines = [binary, long('['), long('*_'), long('`'), long('/*'), long('"\\'), long('<a '), long('%x'), long('a.'), long('$'), long('0x'),
    long('<!--'), long('**x'), long('[a]'), long(' '), long('"""')];
  for (const { id } of LANGUAGES) {
    for (const line of lines) {
      const r = tokenizeLine(id, line);
      for (const tk of r.tokens) assert.ok(tk.start < tk.end && tk.end <= line.length, id);
    }
  }
  const { lines: unbalanced } = tokenizeText('c', '/* a\n"b\n*/ "\n/*');
  assert.equal(unbalanced.length, 4);
});

test('keyword lists for completion', () => {
  assert.equal(keywordListFor('sql')[0], 'ADD');
  assert.equal(keywordListFor('lua').filter((w) => w === 'nil').length, 1);
  assert.deepEqual(keywordListFor('json'), ['false', 'null', 'true']);
  assert.deepEqual(keywordListFor('markdown'), []);
  const rust = keywordListFor('rust');
  assert.ok(rust.indexOf('Self') < rust.indexOf('as'), 'sorted by code units: upper case first');
  assert.equal(keywordListFor('rust'), rust, 'built once');
});
