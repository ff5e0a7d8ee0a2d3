// Printing and HTML export: the exported document byte for byte, the
// highlighting limit, line numbers, the colour check and the print copy.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let P, exportName;
before(async () => {
  installDom();
  P = await import('./printexport.js');
  ({ exportName } = await import('./app_print.js'));
});

test('the exported document of a small C file, exactly', () => {
  const html = P.toHtml('int x = 1; // <b> & \'q\'', { title: 'a&b.c', language: 'c', lineNumbers: true, tabSize: 2,
    colors: { type: '#00f', comment: '#080', number: 'red;}body{x:y' }, fg: '#111', bg: ' #fafafa ', dim: 'url(x)' });
  assert.equal(html, [
    '<!DOCTYPE html>',
    '<html><head><meta charset="utf-8">',
    '<title>a&amp;b.c</title>',
    '<meta name="generator" content="Penwick">',
    '<style>',
    'body{margin:0;background:#fafafa;color:#111}',
    ".zq-code{font-family:Consolas, 'JetBrains Mono', Menlo, monospace;font-size:10.5pt;line-height:1.45;tab-size:2;-moz-tab-size:2;margin:0;padding:12px 16px;white-space:pre-wrap;word-break:break-all}",
    '.zq-code .ln{display:inline-block;min-width:4ch;margin-right:1.5ch;text-align:right;color:url(x);user-select:none}',
    '.t-emphasis{font-style:italic}.t-heading{font-weight:bold}.t-link{text-decoration:underline}',
    '.t-comment{color:#080}',
    '.t-type{color:#00f}',
    '@media print{body{background:#fff}.zq-code{padding:0}}',
    '</style>',
    '</head><body>',
    '<pre class="zq-code"><span class="ln">1</span><span class="t-type">int</span> x = 1; <span class="t-comment">// &lt;b&gt; &amp; \'q\'</span>',
    '</pre>',
    '</body></html>',
    '',
  ].join('\n'));
});

test('line numbers padded to the widest, an empty document, the 8,000,000-character limit', () => {
  const text = Array.from({ length: 1234 }, (_, i) => 'x' + i).join('\n');
  const block = P.codeBlock(text, { lineNumbers: true, language: 'plaintext' });
  assert.ok(block.includes('<span class="ln">   1</span>x0\n'));
  assert.ok(block.includes('<span class="ln"> 999</span>'));
  assert.ok(block.includes('<span class="ln">1234</span>x1233\n</pre>'));
  assert.equal(P.codeBlock('', { lineNumbers: true }), '<pre class="zq-code"><span class="ln">1</span>\n</pre>');
  // Long diff lines: tokenizing costs little per character, so the limit itself is tested.
  const colors = { add: '#0a0' };
  const line = '+' + 'x'.repeat(99) + '\n';
  const at = (n) => line.repeat(Math.ceil(n / line.length)).slice(0, n);
  assert.ok(P.highlightLines(at(P.MAX_HIGHLIGHT_CHARS), 'diff', colors)[0].startsWith('<span class="t-add">'), '8,000,000 characters are highlighted');
  assert.ok(!P.highlightLines(at(P.MAX_HIGHLIGHT_CHARS + 1), 'diff', colors).some((l) => l.includes('<span')), 'one more is plain text');
});

test('export names and the colour check', () => {
  assert.deepEqual(['archive.tar.gz', '.bashrc', '', 'notes'].map(exportName), ['archive.tar.html', '.html', 'untitled.html', 'notes.html']);
  for (const [v, want] of [['#abc', '#abc'], [' rgb(1, 2, 3) ', 'rgb(1, 2, 3)'], ['red;', null], ['', null], ['   ', null], [5, null], ['a<b', null]]) {
    assert.equal(P.validColor(v), want, String(v));
  }
  document.documentElement.style.setProperty('--tok-keyword', 'blue;x');
  document.documentElement.style.setProperty('--tok-string', '#0a0');
  document.documentElement.style.setProperty('--fg', '#123');
  const c = P.colorsFromCss();
  assert.equal(c.fg, '#123');
  assert.equal(c.bg, '#0b151c');
  const html = P.toHtml('"s" if', { language: 'python', colors: c.colors });
  assert.equal(c.colors.keyword, 'blue;x');
  assert.ok(html.includes('<span class="t-string">&quot;s&quot;</span>'));
  assert.ok(!html.includes('t-keyword'), 'a skin colour that fails the check leaves keywords plain');
});

test('printing twice leaves one print copy, which goes after "afterprint"', async () => {
  let printed = 0;
  await P.printHtml('a\nb', { colors: P.PRINT_COLORS }, window, async () => { printed++; });
  await P.printHtml('c <d>', { colors: P.PRINT_COLORS, lineNumbers: true, fg: '#1f2328' }, window, async () => { printed++; });
  const boxes = document.querySelectorAll('#zq-print');
  assert.equal(boxes.length, 1);
  assert.equal(printed, 2);
  assert.ok(boxes[0].textContent.includes('c <d>'));
  const sheet = boxes[0].querySelector('style').textContent;
  assert.ok(sheet.startsWith('#zq-print{color:#1f2328}\n#zq-print .zq-code{'), 'the body rule is left out, its text colour kept: plain text prints dark whatever the skin');
  assert.ok(sheet.includes('#zq-print .t-comment{color:#6a737d}'));
  assert.ok(sheet.endsWith('#zq-print{display:none}\n@media print{body>*:not(#zq-print){display:none!important}#zq-print{display:block}html,body{background:#fff!important;height:auto!important;overflow:visible!important}}'));
  window.dispatchEvent(new Event('afterprint'));
  assert.equal(document.querySelectorAll('#zq-print').length, 0);
});
