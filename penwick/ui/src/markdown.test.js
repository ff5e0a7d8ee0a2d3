import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';
import { renderMarkdown, inline, resolveRelative, headingSlug, addressAllowed, atxHeading } from './markdown.js';

let parse;
before(() => {
  const w = installDom();
  parse = (html) => { const d = w.document.createElement('div'); d.innerHTML = html; return d; };
});

test('the author\'s text is escaped; links and images take safe addresses only', () => {
  const cases = [
    ['<script>alert(1)</script>', '<p data-line="0">&lt;script&gt;alert(1)&lt;/script&gt;</p>'],
    ['[a](javascript:alert(1))', '<p data-line="0">a</p>'],
    ['[a](C:/x.md)', '<p data-line="0">a</p>'],
    ['![x](data:image/png;base64,AA)', '<p data-line="0">x</p>'],
    ['[t](https://e.x/?a=1&b="2" "ti\'tle")', '<p data-line="0"><a href="https://e.x/?a=1&amp;b=&quot;2&quot;" title="ti&#39;tle">t</a></p>'],
    ['![a "b" <c>](pic.png "t")', '<p data-line="0"><img data-src="pic.png" alt="a &quot;b&quot; &lt;c&gt;" title="t" loading="lazy"></p>'],
    ['![](https://e.x/p.png)', '<p data-line="0"><img data-src="https://e.x/p.png" alt="" loading="lazy"></p>'],
    ['[d](docs/b%20c.md) and [e](<a b.md>)', '<p data-line="0"><a href="docs/b%20c.md">d</a> and <a href="a b.md">e</a></p>'],
    ['[p](f(1).md)', '<p data-line="0"><a href="f(1).md">p</a></p>'],
    // Control characters the engine drops when it reads an address would hide a scheme.
    ['[a](\u0003javascript:alert(1))', '<p data-line="0">a</p>'],
    ['[b](<java\tscript:alert(1)>)', '<p data-line="0">b</p>'],
    ['[d](x.md\u007f)', '<p data-line="0">d</p>'],
    ['![e](\u0000javascript:x)', '<p data-line="0">e</p>'],
  ];
  for (const [md, want] of cases) assert.equal(renderMarkdown(md), want, md);
  const html = renderMarkdown('![x](https://e.x/a.png) ![y](b.png)');
  assert.ok(!/\ssrc=/.test(html), 'no image ever gets a src from the text');
  assert.equal(addressAllowed('mailto:a@b'), true);
  assert.equal(addressAllowed('vbscript:x'), false);
});

test('inline text', () => {
  const cases = [
    ['a *b* _c_ **d** __e__ ***f*** ~~g~~', 'a <em>b</em> <em>c</em> <strong>d</strong> <strong>e</strong> <strong><em>f</em></strong> <del>g</del>'],
    ['snake_case_word and 2*3*4', 'snake_case_word and 2*3*4'],
    ['\\*not\\* `a *b* <c>` ``x ` y``', '*not* <code>a *b* &lt;c&gt;</code> <code>x ` y</code>'],
    ['see https://e.x/a_b, (http://f.y/z).', 'see <a href="https://e.x/a_b">https://e.x/a_b</a>, (<a href="http://f.y/z">http://f.y/z</a>).'],
    ['<https://e.x> <mailto:a@b>', '<a href="https://e.x">https://e.x</a> <a href="mailto:a@b">mailto:a@b</a>'],
    ['one  \ntwo\\\nthree', 'one<br>\ntwo<br>\nthree'],
    ['a & b "c"', 'a &amp; b &quot;c&quot;'],
    ['\u0001 0\u0002', '\ufffd 0\ufffd'],
    // A badge: an image that is a link's text.
    ['[![CI](https://e.x/b.svg)](https://e.x/runs?q=1) [![logo](pic.png)](a.md) and [t](u.md)',
      '<a href="https://e.x/runs?q=1"><img data-src="https://e.x/b.svg" alt="CI" loading="lazy"></a> <a href="a.md"><img data-src="pic.png" alt="logo" loading="lazy"></a> and <a href="u.md">t</a>'],
    ['[![x](javascript:y)](z.md) [a] ![b] [c](d.md)', '<a href="z.md">x</a> [a] ![b] <a href="d.md">c</a>'],
  ];
  for (const [md, want] of cases) assert.equal(inline(md), want, md);
});

test('blocks carry their first source line', () => {
  const md = [
    '# Intro', '', 'Text  with', 'two lines', '', '## Intro ##', '', '```js', 'let a = "<b>";', '```', '    code', '      more', '', '> quote', 'lazy', '',
    '---', '', 'Setext', '===', '', '| a | b | c |', '|:--|:-:|--:|', '| 1 | 2 \\| 3 |', '| x |', '', '1) one', '2) two', '3. three', '- other',
  ].join('\n');
  const d = parse(renderMarkdown(md));
  const tops = [...d.children].map((e) => `${e.tagName.toLowerCase()}@${e.dataset.line}`);
  assert.deepEqual(tops, ['h1@0', 'p@2', 'h2@5', 'pre@7', 'pre@10', 'blockquote@13', 'hr@16', 'h1@18', 'div@21', 'ol@26', 'ul@29']);
  assert.deepEqual([...d.querySelectorAll('h1, h2')].map((h) => h.id), ['intro', 'intro-1', 'setext']);
  assert.equal(d.querySelector('h2').textContent, 'Intro');
  assert.equal(d.querySelector('pre code.lang-javascript .tok-string').textContent, '"<b>"');
  assert.equal(d.querySelectorAll('pre code')[1].textContent, 'code\n  more');
  assert.equal(d.querySelector('blockquote p').textContent, 'quote\nlazy');
  const cells = [...d.querySelectorAll('tbody tr')].map((r) => [...r.children].map((c) => c.textContent));
  assert.deepEqual(cells, [['1', '2 | 3', ''], ['x', '', '']], 'short rows are padded, "\\|" is a pipe');
  assert.deepEqual([...d.querySelectorAll('th')].map((t) => t.style.textAlign), ['left', 'center', 'right']);
  assert.deepEqual([...d.querySelectorAll('ol > li')].map((li) => li.textContent), ['one', 'two', 'three'], '"3." continues the ")" list');
  assert.equal(d.querySelector('ol').getAttribute('start'), null);
  assert.equal(parse(renderMarkdown('7. seven')).querySelector('ol').getAttribute('start'), '7');
});

test('lists nest, take tasks and lazy lines', () => {
  const md = ['- [ ] open', '- [x] done', '  - [ ] nested', '', '  after blank', '- plain', 'lazy line', '', '- [X]\tlast'].join('\n');
  const d = parse(renderMarkdown(md));
  const boxes = [...d.querySelectorAll('input.md-task')].map((b) => [b.dataset.task, b.checked]);
  assert.deepEqual(boxes, [['0', false], ['1', true], ['2', false], ['8', true]]);
  // A box shares its line with the item's text, also in an item whose lines are blocks (a nested list).
  assert.deepEqual([...d.querySelectorAll('input.md-task')].map((b) => b.nextSibling?.textContent), [' open', ' done', ' nested', ' last']);
  assert.equal(d.querySelectorAll('li.task').length, 4);
  assert.equal(d.querySelector('ul ul li').textContent.trim(), 'nested');
  assert.ok(d.querySelector('ul > li:nth-child(2)').textContent.includes('after blank'), 'a blank line before an indented line stays in the item');
  assert.equal(d.querySelector('ul > li:nth-child(3)').textContent, 'plain\nlazy line');
  assert.equal(d.children.length, 1, 'one list; blank lines between items are skipped');
});

test('headings, slugs and addresses', () => {
  assert.deepEqual(atxHeading('### a # b ###  '), { level: 3, text: 'a # b' });
  assert.deepEqual(atxHeading('#'), { level: 1, text: '' });
  assert.equal(atxHeading('#x'), null);
  assert.equal(atxHeading('####### x'), null);
  assert.equal(headingSlug('Hello, <b>World</b>!  2'), 'hello-world-2');
  assert.equal(headingSlug('?!'), 'section');
  const cases = [
    [['docs'], 'img/a%20b.png#x', ['docs', 'img', 'a b.png']], [['docs'], '../up.md?q=1', ['up.md']], [['docs'], '/abs.md', ['docs', 'abs.md']],
    [['docs'], '../../etc/passwd', null], [[], '..', null], [['d'], '#only', null], [['d'], '%2e%2e/%2e%2e/x', null], [['d'], 'a%2fb', null],
    [['d'], './x/./y', ['d', 'x', 'y']], [['d'], '%zz', ['d', '%zz']],
  ];
  for (const [folder, addr, want] of cases) assert.deepEqual(resolveRelative(folder, addr), want, addr);
});
