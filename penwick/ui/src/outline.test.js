import { test } from 'node:test';
import assert from 'node:assert/strict';
import { symbolTable, outlineOf, breadcrumbChain, typedFunctionName, methodName, markdownHeading, OutlineBuilder, reoutline, symbolOfLine } from './outline.js';

const names = (lang, text) => symbolTable(lang, text).map((s) => `${s.kind}:${s.name}`);

/** `count` lines of 1 to `most` pieces each, the same ones for the same seed. */
function* randomLines(pieces, seed, count, most) {
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  for (let k = 0; k < count; k++) {
    let line = '';
    const len = 1 + rand(most);
    for (let j = 0; j < len; j++) line += pieces[rand(pieces.length)];
    yield line;
  }
}

test('the rules of each language', () => {
  const cases = [
    ['python', 'class K(B):\ndef f():\n    def m(self):\nfunction f()\n  class Inner:', ['type:K', 'function:f', 'method:m']],
    ['markdown', '# A\n## Title ##\n####### seven\n#nospace\n###   \n  # indented', ['heading:A', 'heading:Title']],
    ['shell', 'build() {\nfunction deploy ()\nx()   \nrun() x', ['function:build', 'function:deploy', 'function:x']],
    ['makefile', 'all: build\nsrc/main.o: x\n\tcc', ['section:all', 'section:src/main.o']],
    ['ini', '[core]\n  [a b]\nx=1', ['section:core', 'section:a b']],
    ['sql', 'create or replace function f1()\n  PROCEDURE p2', ['function:f1', 'function:p2']],
    ['typescript', 'export abstract class Store {\n  constructor(x) {\n  render() {\n  if (x) {\n  private async load(a: T): Promise<void> {\n}',
      ['type:Store', 'method:render', 'function:load']],
    ['rust', 'pub async fn go(x: u8) {\nimpl Foo {\n    fn bar(&self) {', ['function:go', 'type:Foo', 'function:bar']],
    ['javascript', 'const add = (a, b) => a + b;\nlet x = y;\nvar f = async () => 1;\nelse if (x) {\n    if (x) {', ['function:add', 'function:x', 'function:f', 'function:if']],
    ['plaintext', 'Call me (maybe)\nreturn total(x)\nJust prose.', ['function:me', 'function:total']],
    ['c', 'static inline Map<K, V> find(const K& k) const\nunsigned long long count (void);', ['function:find', 'function:count']],
  ];
  for (const [lang, text, want] of cases) assert.deepEqual(names(lang, text), want, lang);
});

test('the hand-matched generic rules give what their expressions give', () => {
  const typed = /^\s*(?:export\s+)?[A-Za-z_][\w.<>,[\]? ]*\s+([A-Za-z_][\w]*)\s*\(/;
  const method = /^\s+(?:(?:public|private|protected|static|async|override|readonly|get|set|abstract|virtual|inline|export)\s+)*([A-Za-z_][\w]*)\s*\([^;{]*\)\s*(?::\s*[^{;]+)?\{\s*$/;
  const heading = /^(#{1,6})\s+(.*?)\s*#*\s*$/;
  const pieces = [' ', '\t', 'a', 'B', '_', '1', '(', ')', '{', ';', ':', '<', '>', ',', '.', '?', '#', 'export', 'static', 'get', 'x1', '  ', 'int ', 'f(', ') {', '[]'];
  for (const line of randomLines(pieces, 12345, 40000, 9)) {
    assert.equal(typedFunctionName(line), typed.exec(line)?.[1] ?? null, JSON.stringify(line));
    assert.equal(methodName(line), method.exec(line)?.[1] ?? null, JSON.stringify(line));
    const h = heading.exec(line);
    assert.deepEqual(markdownHeading(line), h ? { level: h[1].length, name: h[2].trim() } : null, JSON.stringify(line));
  }
});

test('the generic list\'s quick refusals give what its expressions give', () => {
  const rules = [
    ['type', /^\s*(?:export\s+)?(?:abstract\s+|sealed\s+|final\s+|open\s+)?(?:class|struct|enum|interface|trait|impl|object|type|namespace|module|record)\s+([A-Za-z_][\w]*)/],
    ['function', /^\s*(?:export\s+)?(?:pub\s+)?(?:async\s+)?(?:fn|func|function|def|sub)\s+([A-Za-z_][\w]*)/],
    ['function', /^\s*(?:export\s+)?[A-Za-z_][\w.<>,[\]? ]*\s+([A-Za-z_][\w]*)\s*\(/],
    ['function', /^\s*(?:export\s+)?(?:const|let|var)\s+([A-Za-z_][\w]*)\s*=\s*(?:async\s*)?(?:\(|[A-Za-z_])/],
    ['method', /^\s+(?:(?:public|private|protected|static|async|override|readonly|get|set|abstract|virtual|inline|export)\s+)*([A-Za-z_][\w]*)\s*\([^;{]*\)\s*(?::\s*[^{;]+)?\{\s*$/],
  ];
  const skipped = new Set(['if', 'for', 'while', 'switch', 'case', 'catch', 'return', 'function', 'class', 'else', 'do', 'try', 'finally', 'new', 'await',
    'delete', 'typeof', 'throw', 'with', 'foreach', 'using', 'lock', 'fixed', 'match', 'when', 'constructor']);
  const byExpressions = (line) => {
    for (const [kind, re] of rules) {
      const name = re.exec(line)?.[1]?.trim();
      if (name && !(kind === 'method' && skipped.has(name.toLowerCase()))) return { name, kind };
    }
    return null;
  };
  // Lines that start with white space, a number, a mark, a letter outside ASCII or a keyword.
  const pieces = [' ', '\t', '\u00a0', 'é', '1', '2026-12-17', '-', '#', '(', ')', '{', '=', 'a', '_x', 'class ', 'fn ', 'const ', 'export ', 'static ', 'int ', 'f(', ') {', 'x = '];
  for (const line of randomLines(pieces, 777, 40000, 7)) {
    assert.deepEqual(symbolOfLine('plaintext', line), byExpressions(line), JSON.stringify(line));
  }
});

test('a line of 100,000 characters is matched without backtracking', () => {
  const long = [
    'int ' + 'a '.repeat(50000) + 'x',
    '  f(' + ')'.repeat(50000) + ' : x',
    '# ' + ' #'.repeat(50000) + 'x',
    'f()' + ' '.repeat(100000) + 'x',
    ' '.repeat(100000) + 'x',
  ];
  for (const lang of ['plaintext', 'markdown', 'shell', 'makefile', 'ini', 'sql', 'python']) {
    for (const line of long) symbolTable(lang, line);
  }
});

test('nesting depths and the breadcrumb chain', () => {
  const md = '# A\ntext\n## B\n### C\nmore\n## D';
  const o = outlineOf('markdown', md);
  assert.deepEqual(o.map((e) => [e.name, e.depth]), [['A', 0], ['B', 1], ['C', 2], ['D', 1]]);
  assert.deepEqual(breadcrumbChain(o, 4).map((e) => e.name), ['A', 'B', 'C']);
  assert.deepEqual(breadcrumbChain(o, 5).map((e) => e.name), ['A', 'D']);
  const ts = 'class Store {\n  render() {\n  }\n  save() {\n}\nclass Next {';
  assert.deepEqual(outlineOf('typescript', ts).map((e) => [e.name, e.depth]), [['Store', 0], ['render', 1], ['save', 1], ['Next', 0]]);
  assert.deepEqual(breadcrumbChain(outlineOf('typescript', ts), 4).map((e) => e.name), ['Store', 'save'], 'a function that ended above still shows');
  assert.deepEqual(breadcrumbChain(outlineOf('markdown', 'x\n# A'), 0), []);
  const deep = Array.from({ length: 30 }, (_, i) => ' '.repeat(i) + `function f${i}() {`).join('\n');
  assert.equal(Math.max(...outlineOf('javascript', deep).map((e) => e.depth)), 20);
});

test('an outline read from an iterator of lines, in slices, is the outline of the text', () => {
  const text = ['# Title', 'intro', '## Part', 'body', '### Deeper', '', '## Next'].join('\n').repeat(3);
  const whole = outlineOf('markdown', text);
  const b = new OutlineBuilder('markdown', text.split('\n')[Symbol.iterator]());
  let steps = 1;
  while (!b.step(4)) steps++;
  assert.deepEqual(b.items, whole);
  assert.ok(steps > 3, 'read a few lines a step');
  const empty = new OutlineBuilder('markdown', [][Symbol.iterator]());
  assert.equal(empty.step(10), true);
  assert.deepEqual(empty.items, []);
});

test('an outline after an edit, reading only the edited lines, is the outline of the edited text', () => {
  const ts = ['class Store {', '  render() {', '  }', '  save() {', '  }', '}', 'function top() {', '}', 'class Next {', '  go() {', '  }', '}'];
  const md = ['# A', 'text', '## B', '### C', 'more', '## D', '# E', '## F'];
  // [language, lines, from, toBefore, new lines in their place]
  const cases = [
    ['typescript', ts, 3, 4, ['  store() {']],
    ['typescript', ts, 1, 1, ['  added() {', '  }']],
    ['typescript', ts, 1, 5, []],
    ['typescript', ts, 0, 1, ['  class Store {'], 'indented: what follows nests differently'],
    ['typescript', ts, 8, 12, ['function tail() {']],
    ['typescript', ts, 0, 12, ['function only() {']],
    ['markdown', md, 2, 3, ['# B']],
    ['markdown', md, 7, 8, ['## F', '### G', '#### H']],
    ['markdown', md, 4, 4, ['# Lifted']],
  ];
  for (const [lang, lines, from, toBefore, texts, why] of cases) {
    const b = new OutlineBuilder(lang, lines.join('\n'));
    b.step(Infinity);
    const after = [...lines.slice(0, from), ...texts, ...lines.slice(toBefore)];
    const got = reoutline(lang, b, from, toBefore, texts, texts.length - (toBefore - from));
    assert.deepEqual(got.items, outlineOf(lang, after.join('\n')), why ?? `${lang} ${from}-${toBefore}`);
    const again = new OutlineBuilder(lang, after.join('\n'));
    again.step(Infinity);
    assert.deepEqual(got.levels, again.levels, 'levels kept for the next edit');
    if (from > 0) assert.equal(got.items[0], b.items[0], 'items above the edit are kept as they were');
  }
});
