// The guide's Markdown and its dialog: anchors, safe links, blocks, and the
// English guide's chapters.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let G;
before(async () => {
  installDom();
  G = await import('./guide.js');
});

test('headings: explicit ids, slugs, repeats numbered, explicit ids count as used', () => {
  const { headings, html } = G.renderGuide('# Top\n## Tabs\n## Tabs\n## Über Ähnliches\n## `code` and **bold** {#files}\n## Files\n## ???');
  assert.deepEqual(headings.map((h) => [h.level, h.id, h.text]), [
    [1, 'top', 'Top'], [2, 'tabs', 'Tabs'], [2, 'tabs-2', 'Tabs'], [2, 'uber-ahnliches', 'Über Ähnliches'],
    [2, 'files', 'code and bold'], [2, 'files-2', 'Files'], [2, 'section', '???']]);
  assert.ok(html.includes('<h2 id="files"><code>code</code> and <strong>bold</strong></h2>'));
});

test('inline marks and links: safe addresses only, code untouched, emphasis rules', () => {
  const r = (t) => G.renderInline(t);
  assert.equal(r('[x](ftp://host/f)'), 'x');
  assert.equal(r('[x](images/pic.png)'), '<a href="images/pic.png">x</a>');
  assert.equal(r('[x](javascript:alert(1))'), 'x)');
  assert.equal(r('[s](https://a.b/c)'), '<a href="https://a.b/c" target="_blank" rel="noopener">s</a>');
  assert.equal(r('`<b>*x*</b>` & *em* a*b*c 2 * 3 * 4'), '<code>&lt;b&gt;*x*&lt;/b&gt;</code> &amp; <em>em</em> a*b*c 2 * 3 * 4');
});

test('blocks: code, figure, note, lists with continuations, tables with and without a header, paragraphs', () => {
  const md = [
    '```js', 'a < b', '```', '![A *pic*](p.png)', '> one', '>', '> two', '- a', '  more', '- b', '1. x', '2. y',
    '| h1 | h2 |', '|---|:--:|', '| a \\| b | c |', '', '| 1 | 2 |', 'text', 'goes on', '', '---'].join('\n');
  const { html } = G.renderGuide(md, { img: (a) => 'img/' + a });
  assert.equal(html.split('\n').join('|'), [
    '<pre><code>a &lt; b</code></pre>',
    '<figure><img loading="lazy" src="img/p.png" alt="A pic"><figcaption>A <em>pic</em></figcaption></figure>',
    '<div class="note"><p>one</p><p>two</p></div>',
    '<ul><li>a more</li><li>b</li></ul>',
    '<ol><li>x</li><li>y</li></ol>',
    '<div class="table-wrap"><table><thead><tr><th>h1</th><th>h2</th></tr></thead><tbody><tr><td>a | b</td><td>c</td></tr></tbody></table></div>',
    '<div class="table-wrap"><table><tbody><tr><td>1</td><td>2</td></tr></tbody></table></div>',
    '<p>text goes on</p>',
    '<hr>'].join('|'));
});

test('the English guide: its title, the chapters in order, and the fallback for other languages', () => {
  const { headings } = G.renderGuide(G.guideSource('en').text);
  assert.deepEqual(headings[0], { level: 1, id: 'penwick-documentation', text: 'Penwick documentation' });
  const chapters = headings.filter((h) => h.level === 2);
  assert.equal(chapters.length, 46);
  assert.deepEqual(chapters.slice(0, 3).map((h) => h.text), ['The screen', 'Opening and saving', 'Workspace (a project folder)']);
  for (const [text, id] of [['Huge-file viewer', 'hugefile'], ['Portable mode', 'portable'], ['Getting help', 'help'], ['Open tabs and unsaved changes are kept', 'session']]) {
    assert.equal(chapters.find((h) => h.text === text)?.id, id, text);
  }
  assert.deepEqual(G.guideSource('de').code, 'en');
});

test('the guide dialog: contents links, anchors scroll, web links go to the opener, Enter on the article does not close it', async () => {
  const opened = [];
  const p = G.openGuide((u) => opened.push(u), 'en');
  const dlg = document.querySelector('.guide-dlg');
  const links = dlg.querySelectorAll('.guide-toc a');
  assert.equal(links.length, 46);
  assert.ok(links[0].classList.contains('on'));
  const article = dlg.querySelector('.guide-content');
  assert.equal(document.activeElement, article);
  let scrolled = null;
  article.scrollTo = (o) => { scrolled = o; };
  links[3].click();
  assert.equal(scrolled?.behavior, 'smooth');
  article.querySelector('a[href^="https:"]').click();
  assert.deepEqual(opened, ['https://penwick.tramsel.app']);
  article.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  assert.ok(document.querySelector('.guide-dlg'), 'Enter on the article keeps the guide open');
  document.querySelector('.guide-dlg').closest('.overlay').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  assert.equal(await p, null);
});
