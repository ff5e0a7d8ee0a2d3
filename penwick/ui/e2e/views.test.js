// The text features that draw views, in the real editor page against the
// real back end: outline and breadcrumbs, the minimap, the Markdown preview,
// spell marks with their context menu, and EditorConfig from real files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer, eventually } from '../../../tools/testing/browser.mjs';
import { freshEditorPage } from './editor_page.mjs';
import { outlineOf } from '../src/outline.js';
import { buildTones } from '../src/minimap.js';

let root, drive, server, browser;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-views-'));
  drive = path.join(root, 'c');
  fs.mkdirSync(drive);
  server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [], { PENWICK_DATA_DIR: path.join(root, 'data'), PENWICK_TEST_DRIVES: `C=${drive}` });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(root, { recursive: true, force: true });
});

function write(rel, data) {
  const file = path.join(drive, ...rel.split('/'));
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, data);
}

async function openPage(from = browser) {
  return freshEditorPage(from, server);
}

/** Opens a file of drive C by its path through the page's own open flow. */
async function openPath(page, rel) {
  const segs = rel.split('/');
  await page.evaluate(async (s) => {
    const app = window.penwick;
    const fsClass = app.docs.find((d) => d.vfs).vfs.constructor;
    await app.openNativeFile(new fsClass('C'), s.slice(0, -1), s[s.length - 1]);
  }, segs);
  await page.waitForFunction((n) => document.title === n + ' - Penwick', segs[segs.length - 1]);
}

async function openFirst(page, name) {
  await page.keyboard.press('Control+o');
  await page.waitForSelector('.fb-dlg .fb-row');
  await page.dblclick(`.fb-dlg .fb-row:has(.fb-nm:text-is("${name}"))`);
  await page.waitForFunction((n) => document.title === n + ' - Penwick', name);
}

const exec = (page, id) => page.evaluate((c) => window.penwick.exec(c), id);
const text = (page) => page.evaluate(() => window.penwick.active.editor.getValue());
const waitToast = (page, want) => page.waitForFunction((w) => document.querySelector('.toast.show')?.textContent === w, want);

test('outline panel, breadcrumbs and the minimap', { timeout: 300000 }, async () => {
  const body = Array.from({ length: 96 }, (_, i) => `text line ${i}`);
  const md = ['# A', '## B', '### C', ...body, '## render', '## reload'].join('\n');
  write('doc.md', md);
  const page = await openPage();
  await openFirst(page, 'doc.md');
  await page.evaluate(() => window.penwick.active.editor.gotoLine(3));
  await page.waitForFunction(() => document.querySelectorAll('.pane-0 .crumbs:not([hidden]) .crumb').length === 4);
  assert.equal(await page.textContent('.pane-0 .crumbs'), 'doc.md›§A›§B›§C');
  assert.equal(await page.getAttribute('.pane-0 .crumbs button.crumb >> nth=0', 'title'), 'heading · line 1');
  await page.click('.pane-0 .crumbs button.crumb >> nth=0');
  assert.equal((await page.evaluate(() => window.penwick.active.editor.status())).line, 1);

  await page.keyboard.press('Control+Alt+O');
  await page.waitForSelector('.side-col:not([hidden]) .out-panel:not([hidden])');
  assert.equal(await page.textContent('.out-title'), 'doc.md (5)');
  assert.deepEqual(await page.$$eval('.out-row', (rows) => rows.map((r) => [r.textContent, r.style.paddingLeft])),
    [['§A', '4px'], ['§B', '17px'], ['§C', '30px'], ['§render', '17px'], ['§reload', '17px']]);
  assert.equal(await page.textContent('.out-row.cur'), '§A');
  await page.fill('.out-filter', 'rd');
  assert.deepEqual(await page.$$eval('.out-row', (rows) => rows.map((r) => r.textContent)), ['§render', '§reload']);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal((await page.evaluate(() => window.penwick.active.editor.status())).line, 100);
  await page.fill('.out-filter', 'zz');
  assert.equal(await page.textContent('.out-tree'), 'No symbol matches.');
  await page.click('.out-x');
  assert.equal(await page.isVisible('.out-panel'), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('penwick.outline')), 'false', 'closing the panel turns the outline off');

  // The minimap: 101 lines in a tall map draw at 5 px at most, each bar indented and coloured.
  const mm = await page.evaluate(() => {
    const m = window.penwick.panes[0].minimap;
    return { h: m.size.h, w: m.size.w, scale: m.scaleY, toned: m.toned, shown: getComputedStyle(m.canvas).display };
  });
  assert.equal(mm.shown, 'block');
  assert.equal(mm.w, 112);
  assert.equal(mm.toned, 101);
  assert.equal(mm.scale, Math.min(5, Math.max(0.5, mm.h / 101)));
  const painted = await page.evaluate(() => {
    const m = window.penwick.panes[0].minimap;
    const ctx = m.canvas.getContext('2d');
    const row = (line) => ctx.getImageData(Math.round(60 * m.dpr), Math.floor((line + 0.5) * m.scaleY * m.dpr), 1, 1).data[3];
    return { bar: row(50), below: row(140) };
  });
  assert.ok(painted.bar > 0, 'a bar is drawn for a line');
  // Pressing on the map scrolls the editor there.
  const box = await page.locator('.pane-0 .minimap').boundingBox();
  await page.mouse.click(box.x + 50, box.y + 80 * mm.scale);
  await page.waitForFunction(() => window.penwick.active.editor.topLine() > 40);
  // The grip sets the width for every pane and stores it.
  const grip = await page.locator('.pane-0 .minimap-grip').boundingBox();
  await page.mouse.move(grip.x + 3, grip.y + 100);
  await page.mouse.down();
  await page.mouse.move(grip.x - 2000, grip.y + 100);
  await page.mouse.up();
  const host = await page.locator('.pane-0 .editor-host').boundingBox();
  assert.equal(await page.evaluate(() => localStorage.getItem('penwick.minimapWidth')), String(Math.round(host.width / 2)), 'at most half the pane');
  // A pane made narrower later (a smaller window, a split, the zoom) keeps the map to half of it, and the grip at its edge.
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: Math.round(viewport.width * 0.6), height: viewport.height });
  await page.waitForFunction(() => {
    const h = document.querySelector('.pane-0 .editor-host').getBoundingClientRect(), m = document.querySelector('.pane-0 .minimap').getBoundingClientRect();
    const g = document.querySelector('.pane-0 .minimap-grip').getBoundingClientRect();
    return m.width <= Math.max(60, h.width / 2) + 1 && Math.abs(g.left + g.width / 2 - m.left) <= 2;
  });
  await page.setViewportSize(viewport);
  await exec(page, 'theme.toggle');
  assert.notEqual(await page.evaluate(() => window.penwick.panes[0].minimap.colours), null);
  await exec(page, 'view.minimap');
  await waitToast(page, 'Minimap off');
  assert.equal(await page.locator('.pane-0 .minimap').isVisible(), false);

  // With the last tab closed, neither the bar nor the panel shows what it held.
  await page.evaluate(() => window.penwick.active.editor.gotoLine(3));
  await exec(page, 'view.outline');
  await page.waitForFunction(() => document.querySelector('.out-title')?.textContent === 'doc.md (5)');
  await page.waitForSelector('.pane-0 .crumbs:not([hidden])');
  await exec(page, 'file.closeAll');
  await page.waitForFunction(() => !window.penwick.docs.length);
  assert.equal(await page.$eval('.pane-0 .crumbs', (c) => c.hidden), true);
  assert.equal(await page.textContent('.out-title'), '');
  assert.equal(await page.textContent('.out-tree'), 'No symbols in this file.');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('typing in a long document: the outline and the minimap follow the edits as if built anew', { timeout: 600000 }, async () => {
  // Above the lengths from which both are built in slices (about 330,000 characters); tokenized (under 100,000 lines).
  const lines = [];
  for (let i = 0; i < 4200; i++) lines.push(`class Shape${i} {`, '  area() {', `    return ${i}; // the area of shape ${i}`, '  }', '}', '');
  write('long.ts', lines.join('\n'));
  const page = await openPage();
  await page.evaluate(() => window.penwick.exec('view.outline'));
  await openFirst(page, 'long.ts');
  const state = () => page.evaluate(() => {
    const app = window.penwick, d = app.active, m = app.panes[0].minimap;
    return { text: d.editor.getValue(), outline: app.cachedOutline(d), tones: m.stale ? null : [...m.tones], colours: m.colours, lang: d.language };
  });
  const check = async (why) => {
    const s = await eventually(async () => { const st = await state(); return st.outline && st.tones ? st : false; },
      { timeout: 120000, what: `the outline and the map made (${why})` });
    assert.deepEqual(s.outline, outlineOf(s.lang, s.text), why + ': outline');
    assert.deepEqual(s.tones, buildTones(s.text, s.lang, s.colours).tones, why + ': minimap');
  };
  await check('opened');
  // An edit in the middle: a new class, a comment opened that reaches over the lines after it, and a deletion.
  await page.evaluate(() => { const ed = window.penwick.active.editor; ed.gotoLine(12001); });
  await page.keyboard.type('class Inserted {\n  made() {\n');
  await check('typed');
  await page.keyboard.type('/* open ');
  await check('a comment opened');
  await page.keyboard.press('Control+z');
  await page.evaluate(() => { const ed = window.penwick.active.editor; ed.gotoLine(12); });
  for (let i = 0; i < 3; i++) await page.keyboard.press('Control+Shift+k');
  await check('lines deleted');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a caret at the bottom of the view stays in view when the breadcrumbs bar appears above the text', { timeout: 300000 }, async () => {
  const lines = ['/* notes */', ...Array.from({ length: 400 }, (_, i) => `int v${i} = ${i};`)];
  lines[300] = 'int far_function(int x) {';
  write('far.c', lines.join('\n'));
  const page = await openPage();
  await openFirst(page, 'far.c');
  assert.equal(await page.$eval('.pane-0 .crumbs', (c) => c.hidden), true, 'no symbol above the first line, no bar');
  // Moving the caret down to a line out of view scrolls just enough: the line sits at the bottom edge.
  await page.evaluate(() => { const e = window.penwick.active.editor; e.setSelection(e.offsetOf(320, 0)); });
  await page.waitForSelector('.pane-0 .crumbs:not([hidden])');
  assert.equal(await page.textContent('.pane-0 .crumbs'), 'far.c›ƒfar_function');
  const inView = await page.waitForFunction(() => {
    const v = window.penwick.active.editor.view;
    const r = v.coordsAtPos(v.state.selection.main.head);
    const box = v.scrollDOM.getBoundingClientRect();
    return !!r && r.top >= box.top && r.bottom <= box.bottom;
  }).then(() => true, () => false);
  assert.ok(inView, 'the caret line is still in view');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the Markdown preview: escaping, local and web images, links, tasks and following', { timeout: 300000 }, async () => {
  const page = await openPage();
  const png = await page.screenshot({ clip: { x: 0, y: 0, width: 40, height: 30 } });
  write('docs/pic.png', png);
  write('docs/b.md', '# Bee\n\nsecond file, see https://example.org/' + 'x'.repeat(300) + '\n\n```js\nconst b = 1;\n```\n');
  write('docs/readme.md', ['# Intro', '', '<script>window.hacked = 1</script>', '', '![local](pic.png) ![web](https://images.example/x.png) ![gone](nope.png)', '',
    '- [ ] first task', '- [x] done', '', '[b](b.md) [js](javascript:alert(1)) [go](#intro-1)', '', '# Intro', '', 'plain.txt'].join('\n'));
  write('plain.txt', 'not markdown\n');
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await openFirst(page, 'plain.txt');
  await page.keyboard.press('Control+Shift+V');
  await waitToast(page, 'The preview is for Markdown files (.md). Choose Markdown in the Language menu to preview this one.');
  await openPath(page, 'docs/readme.md');
  await page.keyboard.press('Control+Shift+V');
  await page.waitForSelector('.pane-1 .md-preview h1');
  assert.equal(await page.getAttribute('.pane-1 .preview-tab', 'title'), 'Markdown preview of readme.md');
  assert.equal(await page.textContent('.pane-1 .md-preview p'), '<script>window.hacked = 1</script>');
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  await page.waitForFunction(() => document.querySelector('.md-preview img[alt="local"]')?.naturalWidth === 40);
  assert.match(await page.getAttribute('.md-preview img[alt="local"]', 'src'), /^blob:/);
  assert.equal(await page.textContent('.md-preview .md-img-off >> nth=0'), '[web]');
  assert.equal(await page.getAttribute('.md-preview .md-img-off >> nth=0', 'title'), 'Images from the web are not loaded: https://images.example/x.png');
  await page.waitForFunction(() => document.querySelectorAll('.md-preview .md-img-off').length === 2);
  assert.equal(await page.getAttribute('.md-preview .md-img-off >> nth=1', 'title'), 'Image not found: nope.png');
  assert.equal(requests.filter((u) => u.includes('images.example')).length, 0, 'the web image was never fetched');
  assert.equal(await page.$$eval('.md-preview a', (as) => as.map((a) => a.textContent).join(',')), 'b,go');
  assert.deepEqual(await page.$$eval('.md-preview h1', (hs) => hs.map((h) => h.id)), ['intro', 'intro-1']);

  // A task box ticks its own line in the text.
  await page.click('.md-preview input.md-task >> nth=0');
  assert.equal((await text(page)).split('\n')[6], '- [x] first task');
  await page.waitForFunction(() => document.querySelectorAll('.md-preview input.md-task:checked').length === 2);

  // An edit draws only the blocks it changed: the others stay as they are, their images too,
  // renumbered when lines came in above them.
  await page.evaluate(() => { for (const [i, n] of [...document.querySelector('.md-preview').children].entries()) n.dataset.kept = String(i); });
  await page.evaluate(() => { const e = window.penwick.active.editor; const at = e.getValue().indexOf('\n') + 1; e.edit(at, at, '\nnew words\n'); });
  await page.waitForFunction(() => [...document.querySelectorAll('.md-preview p')].some((p) => p.textContent === 'new words'));
  assert.deepEqual(await page.$$eval('.md-preview > *', (ns) => ns.map((n) => [n.tagName, n.dataset.line, n.dataset.kept ?? null])), [
    ['H1', '0', '0'], ['P', '2', null], ['P', '4', '1'], ['P', '6', '2'], ['UL', '8', '3'], ['P', '11', '4'], ['H1', '13', '5'], ['P', '15', '6']]);
  assert.equal(await page.evaluate(() => document.querySelector('.md-preview img[alt="local"]').naturalWidth), 40);
  await page.click('.md-preview input.md-task >> nth=1');
  assert.equal((await text(page)).split('\n')[9], '- [ ] done', 'a moved task box ticks its new line');
  await page.waitForFunction(() => document.querySelectorAll('.md-preview input.md-task:checked').length === 1);

  // A link to a file beside it opens it in the editor and the preview follows.
  await page.click('.md-preview a:text-is("b")');
  await page.waitForFunction(() => document.title === 'b.md - Penwick');
  await page.waitForFunction(() => document.querySelector('.md-preview h1')?.textContent === 'Bee');
  assert.equal(await page.evaluate(() => { const p = document.querySelector('.md-preview'); return p.scrollWidth <= p.clientWidth; }), true,
    'a long web address breaks in the text; the preview does not scroll sideways');
  assert.equal(await page.getAttribute('.pane-1 .preview-tab', 'title'), 'Markdown preview of b.md');
  // Code in the skin's token colours at 85 % brightness, without a filter on each token: those had a
  // long page repaint so slowly that its scrolling fell behind the text's.
  const keyword = await page.evaluate(() => {
    const channels = (c) => {
      const m = /^rgba?\(([^)]*)\)$/.exec(c) ?? /^color\(srgb ([^)]*)\)$/.exec(c);
      const v = m[1].split(/[ ,/]+/).slice(0, 3).map(Number);
      return c.startsWith('color(') ? v.map((x) => x * 255) : v;
    };
    const probe = document.body.appendChild(document.createElement('span'));
    probe.style.color = 'var(--tok-keyword)';
    const plain = channels(getComputedStyle(probe).color);
    probe.remove();
    const tok = document.querySelector('.md-preview pre code .tok-keyword');
    return { filter: getComputedStyle(tok).filter, shown: channels(getComputedStyle(tok).color).map(Math.round), want: plain.map((x) => Math.round(x * 0.85)) };
  });
  assert.equal(keyword.filter, 'none');
  assert.ok(keyword.shown.every((x, i) => Math.abs(x - keyword.want[i]) <= 1), `${keyword.shown} is ${keyword.want}`);
  assert.equal(await page.locator('.pane-1 .minimap').count(), 0, 'no minimap in the preview\'s pane');
  // A long text is rendered in the page's worker after an edit.
  await page.evaluate(() => { const e = window.penwick.active.editor; e.edit(e.getValue().length, e.getValue().length, '\n' + 'Many words here.\n\n'.repeat(4000) + 'The end.\n'); });
  await page.waitForFunction(() => [...document.querySelectorAll('.md-preview p')].at(-1)?.textContent === 'The end.');
  assert.ok(requests.some((u) => u.endsWith('/src/markdown_worker.js')), 'the worker was loaded');
  await page.click('.pane-1 .preview-tab .tab-x');
  assert.equal(await page.isVisible('.pane-1'), false, 'closing the preview tidies the empty pane');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('spell marks, suggestions and the user\'s words', { timeout: 300000 }, async () => {
  write('note.txt', 'This sentense has teh errors and NASA is fine.\n');
  const page = await openPage();
  await openFirst(page, 'note.txt');
  await page.keyboard.press('Control+Alt+K');
  await waitToast(page, 'Spell check on (prose files)');
  await page.waitForFunction(() => document.querySelectorAll('.pane-0 .cm-spell').length === 2);
  assert.deepEqual(await page.$$eval('.pane-0 .cm-spell', (m) => m.map((x) => x.textContent)), ['sentense', 'teh']);
  const teh = page.locator('.pane-0 .cm-spell >> nth=1');
  await teh.click({ button: 'right' });
  await page.waitForSelector('.ctx-menu');
  const items = await page.$$eval('.ctx-menu .mi-title', (m) => m.map((x) => x.textContent));
  assert.deepEqual(items.slice(0, 7), ['tea', 'ted', 'tee', 'tel', 'ten', 'Add "teh" to the dictionary', 'Ignore "teh" in this file']);
  await page.click('.ctx-menu .menu-item:has-text("ten")');
  assert.equal(await text(page), 'This sentense has ten errors and NASA is fine.\n');
  await page.locator('.pane-0 .cm-spell >> nth=0').click({ button: 'right' });
  await page.click('.ctx-menu .menu-item:has-text("Add \\"sentense\\" to the dictionary")');
  await waitToast(page, '"sentense" is in the dictionary now.');
  await page.waitForFunction(() => document.querySelectorAll('.pane-0 .cm-spell').length === 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('penwick.spellWords')), '["sentense"]');
  await exec(page, 'editor.engine');
  await exec(page, 'editor.spell');
  await exec(page, 'editor.spell');
  await waitToast(page, 'Spell check needs the new editor engine (Config menu)');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('EditorConfig from the files above a document', { timeout: 300000 }, async () => {
  write('.editorconfig', '[*]\nindent_style = tab\n');
  write('p/.editorconfig', 'root = true\n[*.js]\nindent_style = space\nindent_size = 2\ntrim_trailing_whitespace = true\ninsert_final_newline = true\nend_of_line = crlf\n');
  write('p/src/a.js', 'function f() {  \nx\n}');
  write('top.txt', 'x\n');
  const page = await openPage();
  await openFirst(page, 'top.txt');
  await openPath(page, 'p/src/a.js');
  assert.equal(await page.textContent('.st-ec'), 'EditorConfig');
  assert.equal(await page.getAttribute('.st-ec', 'title'), 'Settings from .editorconfig for this file:\nindent_style = space\nindent_size = 2\nend_of_line = crlf\n'
    + 'trim_trailing_whitespace = true\ninsert_final_newline = true');
  await page.click('.pane-0 .cm-content');
  await page.evaluate(() => window.penwick.active.editor.gotoLine(2));
  await page.keyboard.press('Tab');
  assert.equal((await text(page)).split('\n')[1], '  x', 'Tab indents with two spaces here');
  await page.keyboard.press('Control+s');
  await waitToast(page, 'Saved a.js');
  assert.equal(fs.readFileSync(path.join(drive, 'p/src/a.js'), 'utf8'), 'function f() {\r\n  x\r\n}\r\n');
  await page.keyboard.press('Control+z');
  assert.equal(await text(page), 'function f() {  \n  x\n}', 'one undo takes the clean-up back');
  // The top file is beyond the root; the global settings hold for the file above it.
  await exec(page, 'tab.prev');
  assert.equal(await page.textContent('.st-ec'), 'EditorConfig');
  assert.match(await page.getAttribute('.st-ec', 'title'), /indent_style = tab/);
  await exec(page, 'editorconfig.toggle');
  await waitToast(page, '.editorconfig files are ignored');
  assert.equal(await page.textContent('.st-ec'), '');
  await exec(page, 'editorconfig.toggle');
  await waitToast(page, '.editorconfig files are used');
  await page.waitForFunction(() => document.querySelector('.st-ec').textContent === 'EditorConfig');
  // With the last tab closed, the status bar keeps nothing of the files.
  exec(page, 'file.closeAll');
  await page.click('.overlay .dialog .dlg-btns button >> nth=1');
  await page.waitForFunction(() => !window.penwick.docs.length);
  assert.deepEqual(await page.$$eval('.st-ec, .st-git', (s) => s.map((e) => [e.textContent, e.title])), [['', ''], ['', '']]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a narrow window keeps every control of the top bar, the status bar and the function keys in view', { timeout: 300000 }, async () => {
  write('narrow.c', 'int main(void) { return 0; }\n');
  const page = await openPage();
  await openFirst(page, 'narrow.c');
  for (const width of [1280, 1100, 800, 640]) {
    await page.setViewportSize({ width, height: 700 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const hidden = await page.evaluate(() => {
      const out = [];
      const controls = [...document.querySelectorAll('.topmenu .mb, .topbar-right button, .statusbar button:not([hidden]), .statusbar .st-lncol, .fkey')];
      for (const e of controls) {
        if (!e.getClientRects().length) continue;
        const r = e.getBoundingClientRect();
        const hit = document.elementFromPoint(Math.min(r.right - 2, r.left + 6), r.top + r.height / 2);
        if (r.left < 0 || r.right > innerWidth + 0.5 || !(hit && (e === hit || e.contains(hit)))) out.push(e.className + ' ' + (e.textContent || e.title));
      }
      return out;
    });
    assert.deepEqual(hidden, [], `at ${width} px`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a menu of the bar is as tall as the window leaves below the bar before it scrolls', { timeout: 300000 }, async () => {
  const page = await openPage();
  const drop = () => page.evaluate(() => {
    const d = document.querySelector('.menu-drop');
    return { bottom: d.getBoundingClientRect().bottom, scrolls: d.scrollHeight > d.clientHeight, last: d.lastElementChild.textContent };
  });
  const config = async () => {
    await page.click('.topmenu .mb:text-is("Config")');
    await page.waitForSelector('.menu-drop .menu-item');
  };
  await page.setViewportSize({ width: 1280, height: 840 });
  await config();
  const tall = await drop();
  assert.equal(tall.scrolls, false, 'the whole menu shows in a window with room for it');
  assert.ok(tall.bottom <= 840, `the menu ends at ${tall.bottom}`);
  await page.keyboard.press('Escape');
  await page.setViewportSize({ width: 1280, height: 480 });
  await config();
  const low = await drop();
  assert.equal(low.scrolls, true);
  assert.ok(low.bottom <= 480 && low.bottom > 440, `the menu ends at ${low.bottom}, at the window's foot`);
  // The last item comes into view from the keyboard.
  await page.keyboard.press('End');
  assert.ok(await page.evaluate(() => { const d = document.querySelector('.menu-drop'); const r = d.lastElementChild.getBoundingClientRect(); return r.bottom <= d.getBoundingClientRect().bottom + 1; }));
  await page.keyboard.press('Escape');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the settings keep their list of sections in view while a long section is scrolled', { timeout: 300000 }, async () => {
  const page = await openPage();
  await page.setViewportSize({ width: 1280, height: 840 });
  await exec(page, 'settings.open');
  await page.waitForSelector('.settings-dlg .set-tab');
  const shown = await page.evaluate(() => {
    const body = document.querySelector('.settings-dlg .dlg-body');
    body.scrollTop = body.scrollHeight;
    const b = body.getBoundingClientRect();
    return { scrolled: body.scrollTop > 0, tabs: [...body.querySelectorAll('.set-tab')].map((t) => { const r = t.getBoundingClientRect(); return r.top >= b.top - 1 && r.bottom <= b.bottom + 1; }) };
  });
  assert.equal(shown.scrolled, true, 'the editor section is longer than the dialog');
  assert.deepEqual(shown.tabs, [true, true, true, true]);
  await page.keyboard.press('Escape');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the settings from the keyboard: a section chosen keeps the focus, and Enter in a number field keeps the number typed', { timeout: 300000 }, async () => {
  const page = await openPage();
  await exec(page, 'settings.open');
  await page.waitForSelector('.settings-dlg .set-tab.on');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('set-tab') && document.activeElement.classList.contains('on')), true,
    'the chosen section\'s tab has the focus');
  await page.keyboard.press('Escape');
  assert.equal(await page.$$eval('.overlay', (o) => o.length), 0, 'Escape still closes the dialog');
  await exec(page, 'settings.open');
  await page.waitForSelector('.settings-dlg .set-num');
  await page.focus('.settings-dlg .set-num');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('20');
  await page.keyboard.press('Enter');
  assert.equal(await page.$$eval('.overlay', (o) => o.length), 0);
  assert.equal(await page.evaluate(() => window.penwick.fontSize), 20);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('in a low window (a large zoom) the dialogs keep their buttons inside them and on the screen', { timeout: 300000 }, async () => {
  const page = await openPage();
  await page.setViewportSize({ width: 1280, height: 420 });
  for (const [open, sel, buttons] of [['Control+o', '.fb-dlg', '.fb-btns'], ['Control+,', '.settings-dlg', '.dlg-btns']]) {
    await page.keyboard.press(open);
    await page.waitForSelector(`${sel} ${buttons} .btn`);
    const box = await page.evaluate(([s, bs]) => {
      const d = document.querySelector(s).getBoundingClientRect(), b = document.querySelector(`${s} ${bs}`).getBoundingClientRect();
      return { dialogBottom: d.bottom, buttonsBottom: b.bottom, buttonsTop: b.top, dialogTop: d.top, height: innerHeight };
    }, [sel, buttons]);
    assert.ok(box.buttonsBottom <= box.dialogBottom + 1 && box.buttonsTop >= box.dialogTop, `${sel}: the buttons lie in the dialog ${JSON.stringify(box)}`);
    assert.ok(box.dialogBottom <= box.height, `${sel}: the dialog ends on the screen ${JSON.stringify(box)}`);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.overlay', { state: 'detached' });
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the help page scrolls from the keyboard', { timeout: 300000 }, async () => {
  const page = await openPage();
  await page.keyboard.press('F1');
  await page.waitForSelector('.dialog .help');
  await page.keyboard.press('PageDown');
  await page.waitForFunction(() => document.querySelector('.dialog .help').closest('.dlg-body').scrollTop > 0);
  await page.keyboard.press('Escape');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a press on a dialog\'s text or on its shade leaves the dialog its keys', { timeout: 300000 }, async () => {
  const page = await openPage();
  const open = () => page.$$eval('.overlay', (o) => o.length);
  for (const [what, where, key] of [['a hint of the settings', '.settings-dlg .set-hint', 'Escape'], ['the shade around them', 'shade', 'Escape'],
    ['a hint, then Enter', '.settings-dlg .set-hint', 'Enter']]) {
    await exec(page, 'settings.open');
    await page.waitForSelector('.settings-dlg .set-hint');
    if (where === 'shade') await page.mouse.click(5, 830);
    else await page.click(where, { position: { x: 2, y: 2 } });
    assert.equal(await page.evaluate(() => !!document.activeElement.closest('.overlay')), true, `${what}: the focus stays in the dialog`);
    await page.keyboard.press(key);
    assert.equal(await open(), 0, `${what}: ${key} closes the dialog`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

/**
 * Each shown tab strip: its tabs' names, whether they are as a rebuild makes them, the height it holds against the
 * height its content takes when it is left to size itself, and whether its tabs overflow it.
 */
async function strips(page, rebuild = true) {
  // The strips are fitted when their sizes have been observed, before the next frame is drawn.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate((rebuild) => {
    const app = window.penwick;
    const shown = app.panes.filter((p) => !p.el.hidden);
    const before = shown.map((p) => [...p.tabbar.children].map((t) => t.outerHTML));
    if (rebuild) app.renderTabs();
    return shown.map((p, i) => {
      const bar = p.tabbar;
      const held = bar.getBoundingClientRect().height;
      const contained = getComputedStyle(bar).contain;
      const { height, contain } = bar.style;
      bar.style.height = '';
      bar.style.contain = '';
      const natural = bar.getBoundingClientRect().height;
      bar.style.height = height;
      bar.style.contain = contain;
      return { names: [...bar.querySelectorAll('.tab-name')].map((t) => t.textContent), asBuilt: [...bar.children].every((t, k) => t.outerHTML === before[i][k]),
        held, natural, contained, overflows: bar.scrollWidth > bar.clientWidth, scrollBar: bar.offsetHeight - bar.clientHeight - 1 };
    });
  }, rebuild);
}

test('tab strips: names and dirty marks changed in place as a rebuild makes them, a height that follows the tabs', { timeout: 300000 }, async (t) => {
  for (let i = 0; i < 16; i++) write(`tabs/t${String(i).padStart(2, '0')}.txt`, `tab ${i}\n`);
  write('strip.txt', 'strip\n');
  // With scroll bars that take room, as a desktop may draw them.
  const shown = await launchBrowser({ ignoreDefaultArgs: ['--hide-scrollbars'] });
  t.after(() => shown.close());
  const page = await openPage(shown);
  await openFirst(page, 'strip.txt');
  const check = async (what, want, rebuild) => {
    const got = await strips(page, rebuild);
    assert.deepEqual(got.map((s) => s.names), want, what + ': names');
    for (const s of got) {
      assert.ok(s.asBuilt, what + ': the tabs are as a rebuild makes them');
      assert.equal(s.contained, 'strict', what + ': the strip is contained');
      assert.ok(Math.abs(s.held - s.natural) < 0.5, `${what}: the strip holds ${s.held} px, its tabs take ${s.natural} px`);
    }
    return got;
  };
  await check('one tab', [['Untitled', 'strip.txt']]);
  await page.click('.pane-0 .cm-content');
  await page.keyboard.press('End');
  await page.keyboard.type('y');
  await check('typed', [['Untitled', '* strip.txt']]);
  assert.equal(await page.getAttribute('.pane-0 .tab.on', 'title'), 'C:\\strip.txt — unsaved changes');
  await page.keyboard.press('Control+s');
  await waitToast(page, 'Saved strip.txt');
  await check('saved', [['Untitled', 'strip.txt']]);
  assert.equal(await page.getAttribute('.pane-0 .tab.on', 'title'), 'C:\\strip.txt');
  // Away from the last edit, so that undo takes back this key alone.
  await page.keyboard.press('Home');
  await page.keyboard.type('z');
  await check('typed after the save', [['Untitled', '* strip.txt']]);
  await page.keyboard.press('Control+z');
  await check('undone back to the saved text', [['Untitled', 'strip.txt']]);

  // Larger type from a skin, from the page's own font size, and the window zoom.
  await page.evaluate(() => window.penwick.setSkin('8bit'));
  const big = await check('a skin with larger type', [['Untitled', 'strip.txt']]);
  await page.evaluate(() => window.penwick.setSkin('daylight'));
  const small = await check('a skin with smaller type', [['Untitled', 'strip.txt']]);
  assert.ok(big[0].held > small[0].held + 2, 'the strip follows the skin\'s type');
  await page.evaluate(() => document.documentElement.style.setProperty('--font-size', '24px'));
  const grown = await check('the font size set on the page', [['Untitled', 'strip.txt']]);
  assert.ok(grown[0].held > big[0].held, 'the strip follows the page\'s font size');
  await page.evaluate(() => document.documentElement.style.removeProperty('--font-size'));
  await check('the font size back', [['Untitled', 'strip.txt']]);
  await exec(page, 'zoom.in');
  await exec(page, 'zoom.in');
  await check('zoomed in', [['Untitled', 'strip.txt']]);
  await exec(page, 'zoom.reset');
  await check('zoom reset', [['Untitled', 'strip.txt']]);

  // A pinned tab shows its pin; many tabs overflow the strip, which then shows its scroll bar.
  await page.evaluate(() => window.penwick.setPinned(window.penwick.active, true));
  await check('pinned', [['strip.txt', 'Untitled']]);
  for (let i = 0; i < 16; i++) await openPath(page, `tabs/t${String(i).padStart(2, '0')}.txt`);
  const names = ['strip.txt', 'Untitled', ...Array.from({ length: 16 }, (_, i) => `t${String(i).padStart(2, '0')}.txt`)];
  const over = await check('overflowing', [names]);
  assert.ok(over[0].overflows, 'the tabs overflow the strip');
  assert.ok(over[0].scrollBar > 0, 'the strip holds its scroll bar below the tabs');
  await page.keyboard.type('q');
  await check('typed with the strip overflowing', [[...names.slice(0, -1), '* t15.txt']]);
  await exec(page, 'zoom.in');
  await exec(page, 'zoom.in');
  assert.ok((await check('overflowing and zoomed in', [[...names.slice(0, -1), '* t15.txt']]))[0].overflows);
  await exec(page, 'zoom.reset');

  // Two views: the first tab's clone in the second view shares its text and its dirty mark.
  await exec(page, 'tab.next');
  assert.equal(await page.title(), 'strip.txt - Penwick');
  await exec(page, 'view.cloneOther');
  await page.waitForSelector('.pane-1:not([hidden]) .tab.on');
  await page.keyboard.type('w');
  await check('typed in the clone', [[...names.slice(0, -1).map((n, i) => (i === 0 ? '* ' + n : n)), '* t15.txt'], ['* strip.txt']]);
  await page.keyboard.press('Control+z');
  await check('undone in the clone', [[...names.slice(0, -1), '* t15.txt'], ['strip.txt']]);
  assert.match(await page.getAttribute('.pane-1 .tab.on', 'title'), /also shown in the other view/);
  // Dragging the divider resizes the views and selects nothing on the way.
  const bar = await page.locator('.split-divider').boundingBox();
  await page.mouse.move(bar.x + bar.width / 2, bar.y + 300);
  await page.mouse.down();
  await page.mouse.move(bar.x - 300, bar.y + 320, { steps: 8 });
  await page.mouse.up();
  assert.ok(Math.abs(await page.evaluate(() => window.penwick.splitRatio) - (bar.x - 300) / 1280) < 0.02);
  assert.equal(await page.evaluate(() => getSelection().toString()), '');
  // With no tab left the strip shrinks to its border, as it is drawn when nothing is open: "Close all" asks about
  // the unsaved tab and leaves the pinned one, which "Close tab" then closes.
  page.evaluate(() => { window.penwick.exec('file.closeAll'); });
  await page.waitForSelector('.dialog .dlg-title:has-text("Unsaved changes")');
  await page.keyboard.press('d');
  await page.waitForFunction(() => window.penwick.docs.length === 1);
  await check('the pinned tab left', [['strip.txt']]);
  await exec(page, 'file.close');
  await page.waitForFunction(() => window.penwick.docs.length === 0);
  await check('no tab', [[]], false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a long file name is cut short on its tab, in both views and pinned, and the other tabs stay in view', { timeout: 300000 }, async () => {
  const long = 'n'.repeat(250) + '.txt';
  write(long, 'long\n');
  write('short.txt', 'short\n');
  const page = await openPage();
  await openFirst(page, 'short.txt');
  await openPath(page, long);
  const check = async (what, views) => {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const got = await page.evaluate(() => window.penwick.panes.filter((p) => !p.el.hidden).map((p) => {
      const bar = p.tabbar.getBoundingClientRect();
      return [...p.tabbar.querySelectorAll('.tab')].map((t) => {
        const r = t.getBoundingClientRect(), n = t.querySelector('.tab-name');
        return { name: n.textContent, title: t.title, width: r.width, inView: r.left >= bar.left - 0.5 && r.right <= bar.right + 0.5,
          cut: n.scrollWidth > n.clientWidth, ellipsis: getComputedStyle(n).textOverflow === 'ellipsis' };
      });
    }));
    assert.deepEqual(got.map((v) => v.map((t) => t.name)), views, what + ': names');
    for (const t of got.flat()) {
      assert.ok(t.inView, `${what}: "${t.name.slice(0, 20)}" is in view`);
      assert.equal(t.cut, t.name === long, `${what}: only the long name is cut (${t.name.slice(0, 20)})`);
      if (t.name !== long) continue;
      assert.ok(t.ellipsis, what + ': the cut ends in an ellipsis');
      assert.ok(t.width <= 360, `${what}: the long tab takes ${t.width} px`);
      assert.ok(t.title.includes(long), what + ': the tooltip holds the whole name');
    }
  };
  await check('one view', [['Untitled', 'short.txt', long]]);
  await exec(page, 'view.cloneOther');
  await page.waitForSelector('.pane-1:not([hidden]) .tab.on');
  await check('two views', [['Untitled', 'short.txt', long], [long]]);
  await page.evaluate(() => window.penwick.setPinned(window.penwick.docs.find((d) => d.name.length > 200 && d.pane !== 1), true));
  await check('pinned', [[long, 'Untitled', 'short.txt'], [long]]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a document moved or cloned to the other view shows the same lines there, its caret in view', { timeout: 300000 }, async () => {
  write('long.txt', Array.from({ length: 500 }, (_, i) => `line ${i + 1}`).join('\n') + '\n');
  write('short.txt', 'short\n');
  const page = await openPage();
  await openFirst(page, 'short.txt');
  await openPath(page, 'long.txt');
  const shown = () => page.evaluate(() => {
    const app = window.penwick, ed = app.active.editor;
    const pane = document.querySelector(`.pane-${app.focusPane}`).getBoundingClientRect();
    const caret = [...ed.el.querySelectorAll('.cm-line')].find((l) => l.textContent === 'line 250')?.getBoundingClientRect();
    return { pane: app.focusPane, top: ed.topLine(), line: ed.status().line, caretShown: !!caret && caret.top >= pane.top && caret.bottom <= pane.bottom };
  });
  for (const engine of ['cm6', 'classic']) {
    if (engine === 'classic') {
      await exec(page, 'editor.engine');
      await page.waitForFunction(() => !window.penwick.active.editor.el.classList.contains('ed-cm'));
    }
    await page.evaluate(() => window.penwick.active.editor.gotoLine(250));
    await page.waitForFunction(() => window.penwick.active.editor.topLine() > 200);
    const before = await shown();
    await exec(page, 'view.moveOther');
    await page.waitForFunction(() => window.penwick.focusPane === 1 && window.penwick.panes[1].host.getBoundingClientRect().width > 0);
    const moved = await shown();
    if (engine === 'cm6') assert.equal(moved.caretShown, true, `${engine}: the caret's line is drawn in the view`);
    assert.deepEqual({ ...moved, caretShown: undefined }, { pane: 1, top: before.top, line: 250, caretShown: undefined }, `${engine}: moved, the same top line`);
    await exec(page, 'view.moveOther');
    await page.waitForFunction(() => window.penwick.focusPane === 0);
    assert.equal((await shown()).top, before.top, `${engine}: moved back, the same top line`);
  }
  // A clone (the new engine only) opens at its original's lines.
  await exec(page, 'editor.engine');
  await page.waitForFunction(() => window.penwick.active.editor.el.classList.contains('ed-cm'));
  await page.evaluate(() => window.penwick.active.editor.gotoLine(250));
  await page.waitForFunction(() => window.penwick.active.editor.topLine() > 200);
  const original = await shown();
  await exec(page, 'view.cloneOther');
  await page.waitForFunction(() => window.penwick.focusPane === 1 && window.penwick.active.isClone);
  const clone = await shown();
  assert.deepEqual(clone, { ...original, pane: 1 }, 'the clone shows the same lines');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a middle click on a link of the Markdown preview opens it as a click does; the page itself goes nowhere', { timeout: 300000 }, async () => {
  write('middle.md', '# A\n\nSee [the other](mid/b.md) file.\n');
  write('mid/b.md', '# B\n');
  const page = await openPage();
  const popups = [];
  browser.context.on('page', (p) => popups.push(p.url()));
  const address = page.url();
  await openFirst(page, 'middle.md');
  await page.keyboard.press('Control+Shift+V');
  await page.waitForSelector('.pane-1 .md-preview a');
  await page.click('.md-preview a:text-is("the other")', { button: 'middle' });
  await page.waitForFunction(() => document.title === 'b.md - Penwick');
  await page.waitForFunction(() => document.querySelector('.md-preview h1')?.textContent === 'B');
  assert.equal(page.url(), address, 'the page stays where it is');
  assert.deepEqual(popups, [], 'no window of its own');
  assert.deepEqual(page.errors, []);
  await page.close();
});
