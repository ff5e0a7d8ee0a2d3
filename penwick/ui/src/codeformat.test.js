import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { transformSync } from 'esbuild';
import { formatText, formatTextAsync, minifyText, unminifyText, formatterKind, canFormat, indentWidth, minifyRefuses, FormatTooLarge, UnclosedString } from './codeformat.js';

const L = (...lines) => lines.join('\n') + '\n';

test('formatter kinds and the indent width', () => {
  assert.deepEqual(['rust', 'xml', 'php', 'python', 'markdown', 'shell'].map(formatterKind), ['braces', 'html', 'php', 'python', 'plain', 'plain']);
  assert.equal(canFormat('plaintext'), false);
  assert.deepEqual([0, 2.4, 2.6, 40, 'x'].map(indentWidth), [1, 2, 3, 16, 4]);
});

test('the braces indenter', () => {
  const cases = [
    ['a closer, else and an opener: one level less, depth unchanged', 'c',
      L('if (a) {', 'x();', '} else {', 'y();', '}'), L('if (a) {', '  x();', '} else {', '  y();', '}')],
    ['two leading closers', 'c', L('f({', 'a', '})', 'b'), L('f({', '    a', '})', 'b')],
    ['braces in strings and comments do not count', 'c',
      L('s = "}";', 'c = \'{\';', '// }', 'x /* { */ y', 'z'), L('s = "}";', 'c = \'{\';', '// }', 'x /* { */ y', 'z')],
    ['a block comment over lines hides its brackets', 'javascript',
      L('/* {', '{ {', '*/ {', 'a', '}'), L('/* {', '{ {', '*/ {', '  a', '}')],
    ['the language marker ends the scan', 'ruby', L('a = [ # ]', '1', ']'), L('a = [ # ]', '  1', ']')],
    ['unmatched closers stop at depth 0', 'c', L('}}', 'a'), L('}}', 'a')],
    ['blank lines become empty, trailing blank lines go', 'c', '  {  \n   \n x\n}\n\n\n', L('{', '', '  x', '}')],
    ['an empty text stays empty', 'c', '', ''],
    ['blank lines only become empty', 'c', '\n  \n\t\n', ''],
    ['css: // in url() is no comment', 'css', L('a { background: url(//cdn.x/a.png); }', 'b {', 'c: d;', '}'),
      L('a { background: url(//cdn.x/a.png); }', 'b {', '  c: d;', '}')],
  ];
  for (const [what, lang, input, want] of cases) assert.equal(formatText(input, lang, 2), want, what);
  assert.equal(formatText('{\nx\n}', 'c', 4), '{\n    x\n}\n');
});

test('lines inside strings that run over line ends keep their text', () => {
  const cases = [
    ['template literal', 'javascript',
      'function f() {\nconst s = `\n    keep  \n  ${ {a: `in\n  ner`}.a }\n`;\nreturn s;\n}\n',
      'function f() {\n  const s = `\n    keep  \n  ${ {a: `in\n  ner`}.a }\n`;\n  return s;\n}\n'],
    ['java text block', 'java', 'class A {\nString s = """\n    a {\n  """;\nint x;\n}\n', 'class A {\n  String s = """\n    a {\n  """;\n  int x;\n}\n'],
    ['C++ raw string', 'cpp', 'int f() {\nauto s = R"x(\n  ) "  {\n)x";\nreturn 0;\n}\n', 'int f() {\n  auto s = R"x(\n  ) "  {\n)x";\n  return 0;\n}\n'],
    ['Rust raw and plain strings', 'rust', 'fn f() {\nlet a = r#"\n  "{"\n"#;\nlet b = "\n   x";\n}\n', 'fn f() {\n  let a = r#"\n  "{"\n"#;\n  let b = "\n   x";\n}\n'],
    ['C# verbatim string', 'csharp', 'void F() {\nvar s = @"a ""{""\n    b";\n}\n', 'void F() {\n  var s = @"a ""{""\n    b";\n}\n'],
    ['Go raw string', 'go', 'func f() {\ns := `\n  {`\n}\n', 'func f() {\n  s := `\n  {`\n}\n'],
    ['a backslash at a line end continues a C string', 'c', 'void f() {\nchar *s = "a\\\n    b";\n}\n', 'void f() {\n  char *s = "a\\\n    b";\n}\n'],
    ['PHP here-document', 'php', '<?php\nif ($a) {\n$s = <<<EOT\n    {text\n  EOT;\n$b = 1;\n}\n', '<?php\nif ($a) {\n  $s = <<<EOT\n    {text\n  EOT;\n  $b = 1;\n}\n'],
    ['the first line of a string that goes on keeps its blanks', 'javascript', 'const t = `a   \n  b\t\n`;  \n', 'const t = `a   \n  b\t\n`;\n'],
    ['the same for python', 'python', 's = \"\"\"a   \nb\"\"\"\n', 's = \"\"\"a   \nb\"\"\"\n'],
    ['and a C# verbatim string', 'csharp', 'var s = @"a ""q"" \n b";\n', 'var s = @"a ""q"" \n b";\n'],
    ['XML character data', 'xml', '<root>\n<![CDATA[\n  raw <stuff>\n]]>\n<c>\n</c>\n</root>\n', '<root>\n  <![CDATA[\n  raw <stuff>\n]]>\n  <c>\n  </c>\n</root>\n'],
    ['Ruby here-document', 'ruby', 'def f\nx = [<<~EOS, 1]\n  a]\nEOS\ny\nend\n', 'def f\nx = [<<~EOS, 1]\n  a]\nEOS\ny\nend\n'],
  ];
  for (const [what, lang, input, want] of cases) assert.equal(formatText(input, lang, 2), want, what);
});

test('the html indenter', () => {
  const cases = [
    ['void and self-closing tags do not indent; div does', L('<div>', '<br>', '<img src=x>', '<x/>', '<p>a</p>', '</div>'),
      L('<div>', '  <br>', '  <img src=x>', '  <x/>', '  <p>a</p>', '</div>')],
    ['script content is one level in and not scanned', L('<body>', '<script>', 'if (a) {', 'b()', '</script>', '</body>'),
      L('<body>', '  <script>', '    if (a) {', '    b()', '  </script>', '</body>')],
    ['a template literal in a script keeps its lines', L('<script>', 'let s = `', '   <p>', '`;', '</script>'), L('<script>', '  let s = `', '   <p>', '`;', '</script>')],
    ['pre and textarea keep their text', L('<div>', '<pre>', '  a  ', '    b</pre>', '<textarea>', ' x', '</textarea>', '</div>'),
      L('<div>', '  <pre>', '  a  ', '    b</pre>', '  <textarea>', ' x', '</textarea>', '</div>')],
    ['comments and declarations', L('<!DOCTYPE html>', '<!-- <div> -->', '<?xml x?>', '<a>', 'x', '</a>'), L('<!DOCTYPE html>', '<!-- <div> -->', '<?xml x?>', '<a>', '  x', '</a>')],
    ['style on one line closes', L('<style>p{}</style>', '<p>', 'a', '</p>'), L('<style>p{}</style>', '<p>', '  a', '</p>')],
  ];
  for (const [what, input, want] of cases) assert.equal(formatText(input, 'html', 2), want, what);
});

test('the php indenter and its alternative syntax', () => {
  const input = L('<?php if ($a): ?>', '<p>', 'x', '</p>', '<?php else: ?>', 'y', '<?php endif; ?>', '<?php', 'function f() {', 'return 1;', '}', '?>');
  const want = L('<?php if ($a): ?>', '  <p>', '    x', '  </p>', '<?php else: ?>', '  y', '<?php endif; ?>', '<?php', 'function f() {', '  return 1;', '}', '?>');
  assert.equal(formatText(input, 'php', 2), want);
  assert.equal(formatText(L('<?php', '$s = "a', '   {";', 'if (1) {', 'x;', '}'), 'php', 2), L('<?php', '$s = "a', '   {";', 'if (1) {', '  x;', '}'));
});

test('the python indenter follows blocks and never moves code out of them', () => {
  const cases = [
    ['else after an indented block', L('if a:', '  x = 1', 'else:', '  y = 2'), L('if a:', '    x = 1', 'else:', '    y = 2')],
    ['a top-level line after a function body goes back to the top level', L('def f():', '  return 1', 'print(f())'), L('def f():', '    return 1', 'print(f())')],
    ['nested blocks close to the right level', L('class A:', ' def f(self):', '  if x:', '   a', ' def g(self):', '  pass', 'z = 1'),
      L('class A:', '    def f(self):', '        if x:', '            a', '    def g(self):', '        pass', 'z = 1')],
    ['a comment at column 0 inside a body does not end it', L('def f():', '    x = 1', '# note', '    return x'), L('def f():', '    x = 1', '    # note', '    return x')],
    ['continuation lines do not end a block', L('def f():', '    x = g(a,', 'b)', '    return x'), L('def f():', '    x = g(a,', '    b)', '    return x')],
    ['a docstring on one line hides nothing', L('def f():', '"""doc"""', 'if x:', 'y'), L('def f():', '    """doc"""', '    if x:', '        y')],
    ['triple-quoted lines keep their text', L('def f():', '    s = """', '  kept  ', 'x:"""', '    return s'), L('def f():', '    s = """', '  kept  ', 'x:"""', '    return s')],
    ['flat source: colons open, clause words close', L('if a:', 'x', 'elif b:', 'y', 'else:', 'z'), L('if a:', '    x', 'elif b:', '    y', 'else:', '    z')],
    ['match and case', L('match v:', '  case 1:', '    a', '  case 2:', '    b', 'c'), L('match v:', '    case 1:', '        a', '    case 2:', '        b', 'c')],
    ['a colon inside brackets or strings opens nothing', L('d = {', "'a':", '1}', 's = "x:"', 't'), L('d = {', "'a':", '1}', 's = "x:"', 't')],
  ];
  for (const [what, input, want] of cases) assert.equal(formatText(input, 'python', 4), want, what);
});

test('plain text only loses trailing blanks', () => {
  assert.equal(formatText('  a  \n\tb\t\n\n', 'markdown', 4), '  a\n\tb\n');
});

test('formatting in slices reports progress and can be cancelled', async () => {
  const text = Array.from({ length: 600 }, (_, i) => (i % 2 ? '}' : 'f() {')).join('\n');
  const seen = [];
  const out = await formatTextAsync(text, 'c', 2, (done, total) => { seen.push([done, total]); return true; });
  assert.equal(out, formatText(text, 'c', 2));
  assert.deepEqual(seen, [[256, 600], [512, 600], [600, 600]]);
  assert.equal(await formatTextAsync(text, 'c', 2, () => false), null);
  const none = [];
  assert.equal(await formatTextAsync('', 'c', 2, (d, t) => { none.push([d, t]); return true; }), '');
  assert.deepEqual(none, []);
});

test('minify', () => {
  const cases = [
    ['JSON with comments keeps numbers, escapes and repeated names as written', 'json',
      '{\n  // c\n  "a": 1.50e+3, /* b */ "a": "\\u00e9\\n",\n  "n": 12345678901234567890, "x": [ ]\n}\n',
      '{"a":1.50e+3,"a":"\\u00e9\\n","n":12345678901234567890,"x":[]}'],
    ['invalid JSON still loses comments and blanks', 'json', '{ "a": 1, // c\n  }', '{ "a": 1, }'],
    ['batch markers count as whole words only', 'batch', 'set premium=1\nrem gone\n::also\necho x', 'set premium=1 echo x'],
    ['html keeps a web address in text, comments go', 'html', '<p>\n  see http://a.example/x  <!-- note -->\n</p>', '<p> see http://a.example/x </p>'],
    ['strings stay whole, comments go, blanks collapse', 'javascript', 'let s = "a  //b";   // c\n/* d */  f( s )\n', 'let s = "a  //b"; f( s )'],
    ['css url() without quotes is no comment', 'css', 'a {\n  background: url(//cdn.x/a.png);  // gone\n}', 'a { background: url(//cdn.x/a.png); }'],
    ['a raw string keeps its insides', 'cpp', 'auto s = R"(a  " // b)";  // c', 'auto s = R"(a  " // b)";'],
    ['sql and lua markers', 'lua', 'a = 1 -- c\n--[[ block\n]] b = 2', 'a = 1 b = 2'],
    ['a lua long string keeps what looks like a comment', 'lua', 'local s = [[line -- not a comment\nnext]] -- c\nx = [==[a]]b]==]', 'local s = [[line -- not a comment\nnext]] x = [==[a]]b]==]'],
    ['a regular expression keeps "/*", "//" and quotes', 'javascript',
      'function f(p) {\n  return p.replace(/\\/*$/, "");\n}\nconst re = /[/*]+"/g; // c\nlet d = a / b / c; /* e */ x = (y) / 2;',
      'function f(p) { return p.replace(/\\/*$/, ""); }\nconst re = /[/*]+"/g; let d = a / b / c; x = (y) / 2;'],
    ['a line break that can end a statement stays', 'javascript', 'let x = 1\nlet y = x++\n  + 2\nf(a,\n  b)\n', 'let x = 1\nlet y = x++\n+ 2\nf(a, b)'],
    ['go, ruby and the rest of that kind too', 'ruby', 'def f\n  puts "a"\nend\n', 'def f\nputs "a"\nend'],
    ['a preprocessor line ends at its line', 'c', '#include <stdio.h>\n#define N \\\n  10\nint main(void) {\n  return N;\n}\n',
      '#include <stdio.h>\n#define N \\\n10\nint main(void) { return N; }'],
    ['pre, script and CDATA keep their insides', 'html', '<p>\n a  b\n</p>\n<pre>  keep   this\n</pre>\n<script>\n// init\nvar a = 1;\n</script>',
      '<p> a b </p> <pre>  keep   this\n</pre> <script>\n// init\nvar a = 1;\n</script>'],
    ['xml CDATA', 'xml', '<a>\n  <![CDATA[  two  spaces ]]>\n</a>', '<a> <![CDATA[  two  spaces ]]> </a>'],
    ['plain text never changes', 'markdown', '  a  \n', '  a  \n'],
  ];
  for (const [what, lang, input, want] of cases) assert.equal(minifyText(input, lang), want, what);
  for (const lang of ['python', 'yaml', 'shell', 'powershell', 'toml', 'env', 'makefile', 'ini', 'batch', 'dockerfile']) assert.equal(minifyRefuses(lang), true, lang);
  assert.equal(minifyRefuses('javascript'), false);
});

test('Rust: a quote opens a character literal, a lifetime or a label opens nothing', () => {
  // Source, formatted with 4 spaces, minified.
  const cases = [
    ['lifetimes, and a comment with an apostrophe',
      String.raw`fn first<'a>(x: &'a str) -> &'a str {
x // it's fine
}

fn second() {}
`, String.raw`fn first<'a>(x: &'a str) -> &'a str {
    x // it's fine
}

fn second() {}
`, String.raw`fn first<'a>(x: &'a str) -> &'a str { x } fn second() {}`],
    ['labels, the static and the anonymous lifetime',
      String.raw`'outer: loop {
break 'outer; // don't
}
fn f(x: &'static str, y: Foo<'_>) {
// a 'quote
g::<'a>();
}
`, String.raw`'outer: loop {
    break 'outer; // don't
}
fn f(x: &'static str, y: Foo<'_>) {
    // a 'quote
    g::<'a>();
}
`, String.raw`'outer: loop { break 'outer; } fn f(x: &'static str, y: Foo<'_>) { g::<'a>(); }`],
    ['character literals, escapes and brackets included',
      String.raw`fn f() {
let q = '\''; // it's
let b = '\\'; let n = '\n'; let u = '\u{1F600}'; let e = '😀';
let o = '{'; let c = '}'; let x = b'\''; let s = '"';
}
`, String.raw`fn f() {
    let q = '\''; // it's
    let b = '\\'; let n = '\n'; let u = '\u{1F600}'; let e = '😀';
    let o = '{'; let c = '}'; let x = b'\''; let s = '"';
}
`, String.raw`fn f() { let q = '\''; let b = '\\'; let n = '\n'; let u = '\u{1F600}'; let e = '😀'; let o = '{'; let c = '}'; let x = b'\''; let s = '"'; }`],
    ['strings and raw strings hold quotes and comment markers',
      String.raw`fn f() {
let s = "it's // no comment"; let t = "'";
let r = r#"a "quoted" 'x // y"#; // c
let c = cr#"'"#;
}
`, String.raw`fn f() {
    let s = "it's // no comment"; let t = "'";
    let r = r#"a "quoted" 'x // y"#; // c
    let c = cr#"'"#;
}
`, String.raw`fn f() { let s = "it's // no comment"; let t = "'"; let r = r#"a "quoted" 'x // y"#; let c = cr#"'"#; }`],
    ['a string over two lines and a block comment with a quote',
      String.raw`fn f() {
let m = "a
  }b"; /* it's */ g::<'a>();
h();
}
`, String.raw`fn f() {
    let m = "a
  }b"; /* it's */ g::<'a>();
    h();
}
`, 'fn f() { let m = "a\n  }b"; g::<\'a>(); h(); }'],
  ];
  for (const [what, src, formatted, minified] of cases) {
    assert.equal(formatText(src, 'rust', 4), formatted, 'format: ' + what);
    assert.equal(minifyText(src, 'rust'), minified, 'minify: ' + what);
  }
});

test('minify stops at a string left open at a line end where the language ends strings there', () => {
  const cases = [
    ['javascript', "let a = 'it\nlet b = 2 // x'\nf()", 1],
    ['c', 'int a;\nchar *s = "x;\nint b; // y"', 2],
    ['cpp', "int n = 1'000;\nint f() { return 0; } // it's\nint g();", 1],
  ];
  for (const [lang, text, line] of cases) {
    assert.throws(() => minifyText(text, lang), (e) => e instanceof UnclosedString && e.line === line, lang);
  }
  // Strings that do run over lines in their language, and markup, which has no line comments, go on.
  assert.equal(minifyText('$s = \'a\n  b\'; # c\n$t = 1;', 'php'), '$s = \'a\n  b\'; $t = 1;');
  assert.equal(minifyText("select 'a\n  b' -- c\nfrom t", 'sql'), "select 'a\n  b' from t");
  assert.doesNotThrow(() => minifyText("<p>It's\n  fine</p>", 'html'));
});

test('unminify', () => {
  assert.equal(unminifyText('{"a":[1,{"b":2.0}],"c":{},"d":[],"a":"\\/"}', 'json', 2),
    '{\n  "a": [\n    1,\n    {\n      "b": 2.0\n    }\n  ],\n  "c": {},\n  "d": [],\n  "a": "\\/"\n}\n');
  assert.equal(unminifyText('void f(){a();b();}', 'c', 4), 'void f(){\n    a();\n    b();\n}\n');
  assert.equal(unminifyText('for(i=0;i<n;i++){x="a;{";}', 'c', 2), 'for(i=0;i<n;i++){\n  x="a;{";\n}\n');
  assert.equal(unminifyText('<div><p>a</p><pre><b>x</b><i>y</i></pre></div>', 'html', 2), '<div>\n  <p>a</p>\n  <pre><b>x</b><i>y</i></pre>\n</div>\n');
  assert.equal(unminifyText('{"a":1,}', 'json', 2), '{\n  "a":1,}\n', 'invalid JSON takes the braces route');
  assert.equal(unminifyText('x = 1', 'python', 4), 'x = 1\n');
  assert.equal(unminifyText('const r = /[{;}]/g; const a = "x;y".replace(r, "");', 'javascript', 2), 'const r = /[{;}]/g;\nconst a = "x;y".replace(r, "");\n',
    'a regular expression is not broken at its braces');
});

test('deep nesting stops formatting before its indentation outgrows the editor', async () => {
  // 2,500 levels would indent to some 25 million characters from a text of 10,000.
  const deep = [
    ['json unminify', () => unminifyText('['.repeat(2500) + ']'.repeat(2500), 'json', 4)],
    ['c unminify', () => unminifyText('{'.repeat(2500) + '}'.repeat(2500), 'c', 4)],
    ['html unminify', () => unminifyText('<b>'.repeat(2500) + '</b>'.repeat(2500), 'html', 4)],
    ['c format', () => formatText('{\n'.repeat(2500) + '}\n'.repeat(2500), 'c', 4)],
    ['c format in slices', () => formatTextAsync('{\n'.repeat(2500) + '}\n'.repeat(2500), 'c', 4, () => true)],
  ];
  for (const [what, run] of deep) await assert.rejects(async () => run(), FormatTooLarge, what);
  const sound = unminifyText('['.repeat(500) + ']'.repeat(500), 'json', 4);
  assert.equal(sound.split('\n').length, 1000, 'a thousand lines of nesting still unminify');
});

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');

test('formatting real JavaScript changes no program: the same code comes out of esbuild', () => {
  const files = [...fs.readdirSync(here).filter((f) => f.endsWith('.js')).map((f) => path.join(here, f)),
    ...['state', 'view', 'language', 'autocomplete'].map((p) => path.join(root, 'node_modules/@codemirror', p, 'dist/index.js'))];
  for (const f of files) {
    const src = fs.readFileSync(f, 'utf8');
    const out = formatText(src, 'javascript', 2);
    const min = (code) => transformSync(code, { minify: true, loader: 'js', format: 'esm' }).code;
    assert.equal(min(out), min(src), path.basename(f));
    assert.equal(formatText(out, 'javascript', 2), out, 'formatting twice changes nothing: ' + path.basename(f));
  }
});

test('minifying and unminifying real JavaScript changes no program: the same code comes out of esbuild', () => {
  const files = [...fs.readdirSync(here).filter((f) => f.endsWith('.js')).map((f) => path.join(here, f)),
    ...['state', 'view', 'language', 'autocomplete', 'commands'].map((p) => path.join(root, 'node_modules/@codemirror', p, 'dist/index.js'))];
  const min = (code) => transformSync(code, { minify: true, loader: 'js', format: 'esm' }).code;
  for (const f of files) {
    const src = fs.readFileSync(f, 'utf8');
    assert.equal(min(minifyText(src, 'javascript')), min(src), 'minified: ' + path.basename(f));
    assert.equal(min(unminifyText(src, 'javascript', 2)), min(src), 'unminified: ' + path.basename(f));
  }
});

test('formatting real Python changes no program: the same syntax tree', () => {
  const lib = fs.readdirSync('/usr/lib').find((d) => /^python3\.\d+$/.test(d));
  const files = fs.readdirSync(path.join('/usr/lib', lib)).filter((f) => f.endsWith('.py')).sort().slice(0, 40).map((f) => path.join('/usr/lib', lib, f));
  const tmp = fs.mkdtempSync(path.join(fs.realpathSync('/tmp'), 'penwick-py-'));
  try {
    const pairs = files.map((f, i) => {
      const out = path.join(tmp, i + '.py');
      fs.writeFileSync(out, formatText(fs.readFileSync(f, 'utf8'), 'python', 4));
      return [f, out];
    });
    const script = 'import ast,sys\nfor a,b in zip(sys.argv[1::2],sys.argv[2::2]):\n'
      + '  x=ast.dump(ast.parse(open(a,encoding="utf-8").read()));y=ast.dump(ast.parse(open(b,encoding="utf-8").read()))\n'
      + '  print(("same " if x==y else "DIFFERENT ")+a)\n';
    const report = execFileSync('python3', ['-c', script, ...pairs.flat()], { encoding: 'utf8', maxBuffer: 1 << 24 });
    assert.deepEqual(report.split('\n').filter((l) => l.startsWith('DIFFERENT')), []);
    assert.equal(report.split('\n').filter((l) => l.startsWith('same')).length, files.length);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
