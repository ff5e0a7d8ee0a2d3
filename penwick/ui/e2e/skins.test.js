// Skins in the editor page in Chromium: every built-in skin on the window with
// its text measured against its background, the picker's live preview, the
// designer round trip, imports through the file chooser and a gallery served
// over HTTPS from loopback.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import https from 'node:https';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { binaryDir, launchBrowser } from '../../../tools/testing/browser.mjs';
import { mimeOf } from '../../../tools/pages/build-page.mjs';
import { builtinSkins } from '../../../skins/table/skins.js';

const www = path.join(binaryDir, 'pages/penwick_page/www');
const fixtures = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../../skins/tools/testdata');

function serve(handler, tls) {
  const server = tls ? https.createServer(tls, handler) : http.createServer(handler);
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `${tls ? 'https' : 'http'}://127.0.0.1:${server.address().port}/`, close: () => server.close() })));
}
const pageServer = () => serve((req, res) => {
  const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
  const file = path.join(www, rel);
  if (!file.startsWith(www) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'content-type': mimeOf(file) });
  res.end(fs.readFileSync(file));
});

async function openPage(browser, url, init) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (init) await page.addInitScript(init);
  await page.goto(url);
  await page.waitForSelector('body[data-booted="true"]');
  return { page, errors };
}

// Contrast of the text in a screenshot of an element: the background is the
// most common colour, the text the pixel farthest from it in luminance.
async function measuredContrast(page, selector) {
  const png = (await page.locator(selector).screenshot()).toString('base64');
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const lin = (v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
    const lum = (i) => 0.2126 * lin(px[i]) + 0.7152 * lin(px[i + 1]) + 0.0722 * lin(px[i + 2]);
    const counts = new Map();
    for (let i = 0; i < px.length; i += 4) { const k = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2]; counts.set(k, (counts.get(k) ?? 0) + 1); }
    const bgKey = [...counts].sort((a, b) => b[1] - a[1])[0][0];
    const lb = 0.2126 * lin(bgKey >> 16) + 0.7152 * lin((bgKey >> 8) & 255) + 0.0722 * lin(bgKey & 255);
    let best = 1;
    for (let i = 0; i < px.length; i += 4) {
      const l = lum(i);
      best = Math.max(best, (Math.max(l, lb) + 0.05) / (Math.min(l, lb) + 0.05));
    }
    return best;
  }, png);
}

test('every built-in skin on the editor window: variables applied, text readable over its background', async () => {
  const server = await pageServer();
  const browser = await launchBrowser();
  try {
    const { page, errors } = await openPage(browser, server.url);
    await page.click('.pane-0 .cm-content');
    await page.keyboard.type('MM WW ## HH');
    const low = [];
    for (const skin of builtinSkins('editor')) {
      await page.evaluate((id) => window.penwick.setSkin(id), skin.id);
      const seen = await page.evaluate(() => ({ id: document.documentElement.dataset.skin, bg: getComputedStyle(document.documentElement).getPropertyValue('--bg').trim(),
        fg: getComputedStyle(document.body).color, css: document.getElementById('skin-css').textContent }));
      assert.equal(seen.id, skin.id);
      assert.equal(seen.bg, skin.vars.bg);
      assert.equal(seen.css, skin.css ?? '');
      const ratio = await measuredContrast(page, '.pane-0 .cm-content');
      if (ratio < 4.5) low.push(`${skin.id} ${ratio.toFixed(2)}`);
    }
    assert.deepEqual(low, [], 'text over its background reads at 4.5:1 at least');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});

// Contrast of each element's text with what lies under it, from the computed colours: the first
// opaque background colour, or the mean of a gradient's opaque stops, on the way up.
function textContrasts(selectors) {
  const parse = (c) => { const m = /rgba?\(([^)]+)\)/.exec(c); if (!m) return null; const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number); return [p[0], p[1], p[2], p[3] ?? 1]; };
  const lin = (v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
  const lum = (c) => 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
  const under = (e) => {
    const layers = [];
    let base = [255, 255, 255];
    for (let x = e; x; x = x.parentElement) {
      const cs = getComputedStyle(x);
      const b = parse(cs.backgroundColor);
      if (b && b[3] >= 0.95) { base = b; break; }
      if (b && b[3] > 0) layers.push(b);
      const stops = [...cs.backgroundImage.matchAll(/rgba?\([^)]+\)/g)].map((m) => parse(m[0])).filter((c) => c[3] >= 0.95);
      if (stops.length) { base = [0, 1, 2].map((k) => stops.reduce((t, c) => t + c[k], 0) / stops.length); break; }
    }
    return layers.reduceRight((r, l) => r.map((v, k) => v * (1 - l[3]) + l[k] * l[3]), base.slice(0, 3));
  };
  const out = {};
  for (const sel of selectors) {
    const e = [...document.querySelectorAll(sel)].find((x) => x.getClientRects().length && (x.textContent.trim() || /INPUT|SELECT|TEXTAREA/.test(x.tagName)));
    if (!e) continue;
    const bg = under(e);
    const fg = parse(getComputedStyle(e).color);
    const ink = fg.slice(0, 3).map((v, k) => v * fg[3] + bg[k] * (1 - fg[3]));
    const [a, b] = [lum(ink), lum(bg)];
    out[sel] = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  }
  return out;
}

test('every built-in skin: the settings dialog, the shortcut editor and the skin name in the top bar are readable', async () => {
  const server = await pageServer();
  const browser = await launchBrowser();
  const settings = ['.overlay .set-tab', '.overlay .set-title', '.overlay .lbl', '.overlay .row-chk', '.overlay .set-hint', '.overlay input.set-num',
    '.overlay select', '.overlay .set-btn', '.overlay .dlg-btns button'];
  const keymap = ['.overlay .muted', '.overlay .keymap-ta', '.overlay .dlg-btns button'];
  try {
    const { page, errors } = await openPage(browser, server.url);
    const low = [];
    for (const skin of builtinSkins('editor')) {
      await page.evaluate((id) => window.penwick.setSkin(id), skin.id);
      const found = { ...await page.evaluate(textContrasts, ['.skin-label']) };
      await page.evaluate(() => { window.penwick.openSettings(); });
      await page.waitForSelector('.overlay .set-num');
      Object.assign(found, await page.evaluate(textContrasts, settings));
      await page.click('.overlay .dlg-btns button');
      await page.evaluate(() => { window.penwick.keymapEditor(); });
      await page.waitForSelector('.overlay .keymap-ta');
      for (const [sel, ratio] of Object.entries(await page.evaluate(textContrasts, keymap))) found['keymap ' + sel] = ratio;
      await page.click('.overlay .dlg-btns button:text-is("Cancel")');
      await page.waitForSelector('.overlay', { state: 'detached' });
      assert.equal(Object.keys(found).length, 1 + settings.length + keymap.length, skin.id);
      for (const [sel, ratio] of Object.entries(found)) if (ratio < 3.5) low.push(`${skin.id} ${sel} ${ratio.toFixed(2)}`);
    }
    assert.deepEqual(low, [], 'every text reads at 3.5:1 at least over what lies under it');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});

test('the picker previews live and puts the skin back on cancel; the designer saves a skin and opens it again', async () => {
  const server = await pageServer();
  const browser = await launchBrowser();
  try {
    const { page, errors } = await openPage(browser, server.url);
    const skinNow = () => page.evaluate(() => document.documentElement.dataset.skin);
    await page.keyboard.press('F10');
    await page.waitForSelector('.skin-swatch');
    await page.keyboard.press('ArrowDown');
    assert.equal(await skinNow(), 'tramsel-light', 'highlighting previews');
    assert.equal(await page.textContent('.skin-swatch .sw-name b'), 'Tramsel Bright');
    await page.keyboard.press('Escape');
    assert.equal(await skinNow(), 'tramsel');

    await page.evaluate(() => window.penwick.exec('skin.design'));
    await page.waitForSelector('.skin-designer');
    await page.fill('.sd-name', 'Deep Sea');
    const setHex = async (key, value) => {
      await page.fill(`.sd-row[data-key="${key}"] .sd-hex`, value);
      await page.press(`.sd-row[data-key="${key}"] .sd-hex`, 'Tab');
    };
    await setHex('bg', '#000000');
    await setHex('fg', '#111111');
    assert.match(await page.textContent('.sd-problem'), /contrast 1\.1:1/);
    // The whole warning is in view without scrolling, in a window of the usual height and in low ones.
    for (const height of [840, 560, 720]) {
      await page.setViewportSize({ width: 1280, height });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const box = await page.evaluate(() => {
        const body = document.querySelector('.skin-designer .dlg-body'), problem = document.querySelector('.sd-problem');
        const b = body.getBoundingClientRect(), p = problem.getBoundingClientRect();
        return { top: p.top - b.top - body.clientTop, bottom: p.bottom - b.top - body.clientTop, shown: body.clientHeight, clipped: problem.scrollHeight > problem.clientHeight };
      });
      assert.ok(box.top >= 0 && box.bottom <= box.shown && !box.clipped, `${height} px: the warning is in view ${JSON.stringify(box)}`);
    }
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim()), '#000000', 'the page previews the design');
    await page.click('.skin-designer .btn.primary');
    await page.waitForSelector('text=This skin cannot be saved');
    assert.ok(await page.isVisible('text=The text is too close in colour to the background.'));
    await page.click('.dialog:not(.skin-designer) .btn.primary');
    await page.waitForSelector('.skin-designer');
    assert.equal(await page.inputValue('.sd-name'), 'Deep Sea', 'the designer opens again with the name kept');
    await setHex('fg', '#e0f0ff');
    await setHex('keyword', '#ff00aa');
    await page.click('.skin-designer .btn.primary');
    await page.waitForSelector('.skin-designer', { state: 'detached' });
    const after = await page.evaluate(() => ({ id: document.documentElement.dataset.skin, stored: JSON.parse(localStorage.getItem('penwick.skin')),
      custom: JSON.parse(localStorage.getItem('penwick.customSkins')), label: document.querySelector('.skin-label').textContent,
      kw: getComputedStyle(document.documentElement).getPropertyValue('--tok-keyword').trim() }));
    assert.deepEqual([after.id, after.stored, after.label, after.kw], ['custom-deep-sea', 'custom-deep-sea', 'Deep Sea', '#ff00aa']);
    assert.equal(after.custom.length, 1);
    assert.equal(after.custom[0].vars.fg, '#e0f0ff');
    // Token classes of either engine take the skin's token colours, the page's bright set for a bright skin without its own.
    const tokenColour = () => page.evaluate(() => {
      const s = document.createElement('span');
      s.className = 'tok-keyword';
      document.body.append(s);
      const c = getComputedStyle(s).color;
      s.remove();
      return c;
    });
    assert.equal(await tokenColour(), 'rgb(255, 0, 170)');
    await page.evaluate(() => window.penwick.setSkin('daylight'));
    assert.equal(await tokenColour(), 'rgb(11, 92, 173)');
    await page.evaluate(() => window.penwick.setSkin('custom-deep-sea'));

    await page.evaluate(() => window.penwick.exec('skin.duplicate'));
    await page.waitForSelector('.skin-designer');
    assert.deepEqual(await page.$$eval('.sd-row[data-key] .sd-hex', (els) => Object.fromEntries(els.map((e) => [e.closest('.sd-row').dataset.key, e.value]))).then((v) => [v.bg, v.fg, v.keyword]), ['#000000', '#e0f0ff', '#ff00aa']);
    assert.equal(await page.inputValue('.sd-name'), '');
    await page.keyboard.press('Escape');
    assert.equal(await skinNow(), 'custom-deep-sea', 'cancelling selects the skin in use again');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});

test('imports through the file chooser: skin files, another editor\'s theme and key map, and damaged files', async () => {
  const server = await pageServer();
  const browser = await launchBrowser();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'skin-import-'));
  try {
    const { page, errors } = await openPage(browser, server.url);
    const pick = async (command, file) => {
      const chooser = page.waitForEvent('filechooser');
      await page.evaluate((c) => { window.penwick.exec(c); }, command);
      await (await chooser).setFiles(file);
      await page.waitForSelector('.toast.show');
      const text = await page.textContent('.toast');
      await page.evaluate(() => document.querySelector('.toast').classList.remove('show'));
      return text;
    };
    const write = (name, text) => { const f = path.join(tmp, name); fs.writeFileSync(f, text); return f; };
    assert.equal(await pick('skin.import', write('a.skin.json', JSON.stringify({ id: 'tramsel', name: 'Look-alike', dark: true, vars: { bg: '#202020' } }))), 'Skin "Look-alike" imported.');
    const state = () => page.evaluate(() => ({ id: document.documentElement.dataset.skin, custom: JSON.parse(localStorage.getItem('penwick.customSkins') ?? '[]').map((s) => s.id) }));
    assert.deepEqual(await state(), { id: 'tramsel', custom: ['tramsel'] }, 'stored under the built-in id, which still answers with the built-in skin');
    assert.equal(await pick('skin.import', write('mine.skin.json', JSON.stringify({ name: 'Mine', dark: true, vars: { bg: '#202020' } }))), 'Skin "Mine" imported.');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundImage), 'none', 'its own background shows');
    assert.equal(await pick('skin.import', write('mine.skin.json', JSON.stringify({ name: 'Mine', dark: true, vars: { bg: '#303030' } }))), 'Skin "Mine" imported.');
    assert.deepEqual(await state(), { id: 'custom-mine', custom: ['tramsel', 'custom-mine'] }, 'imported again, it replaces the first');
    assert.equal(await pick('skin.import', write('b.skin.json', '{"name":"x","vars":{"bg":"url(https://x.test/t.png)"}}')), 'Invalid skin file: vars.bg');
    assert.equal(await pick('skin.importNpp', path.join(fixtures, 'stylers.xml')), 'Theme "stylers" imported from Notepad++.');
    assert.equal(await pick('skin.importNpp', path.join(fixtures, 'stylers.xml')), 'Theme "stylers" imported from Notepad++.');
    assert.equal((await state()).id, 'npp-stylers');
    assert.match(await pick('skin.importNpp', write('broken.xml', '<NotepadPlus><WidgetStyle name="Default Style" bgColor="000000"')), /^Invalid skin file: the file is damaged near line 1/);
    assert.equal(await pick('skin.importNpp', write('other.xml', '<xml/>')), 'Invalid skin file: Not a Notepad++ stylers.xml file.');
    assert.deepEqual((await state()).custom, ['tramsel', 'custom-mine', 'npp-stylers'], 'failed imports store nothing');
    assert.equal(await pick('keymap.importNpp', path.join(fixtures, 'shortcuts.xml')), 'Shortcuts imported from Notepad++: 5 commands.');
    assert.deepEqual(await page.evaluate(() => window.penwick.keymap.keysFor('search.gotoLine')), ['Ctrl+Alt+G']);
    assert.equal(await pick('keymap.importNpp', write('none.xml', '<NotepadPlus><Shortcut id="1" Key="65"/></NotepadPlus>')), 'No shortcuts from Notepad++ could be matched.');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

test('the gallery over HTTPS from loopback: preview, refused entries, keep', async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'skin-gallery-'));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-keyout', path.join(tmp, 'key.pem'), '-out', path.join(tmp, 'cert.pem')], { stdio: 'ignore' });
  const files = {
    '/skins/index.json': JSON.stringify({ skins: [
      { name: 'Dusk', url: 'dusk.skin.json', author: 'Ann' }, { name: 'Broken', url: 'broken.skin.json', about: 'not a skin' },
      { name: 'Local', url: 'file:///etc/passwd' }] }),
    '/skins/dusk.skin.json': JSON.stringify({ id: 'dusk', name: 'Dusk', dark: true, vars: { bg: '#2a1a3a', panel: '#3a2a4a', fg: '#f0e0ff' } }),
    '/skins/broken.skin.json': '{"name":"Broken","vars":{"bg":"expression(alert(1))"}}',
  };
  const gallery = await serve((req, res) => {
    const body = files[new URL(req.url, 'https://x').pathname];
    res.writeHead(body ? 200 : 404, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
    res.end(body ?? '');
  }, { key: fs.readFileSync(path.join(tmp, 'key.pem')), cert: fs.readFileSync(path.join(tmp, 'cert.pem')) });
  const server = await pageServer();
  const browser = await launchBrowser({ ignoreHTTPSErrors: true });
  try {
    const { page, errors } = await openPage(browser, server.url, `window.__penwickSkinGallery = ${JSON.stringify(gallery.url + 'skins/index.json')};`);
    await page.evaluate(() => { window.penwick.exec('skin.gallery'); });
    await page.waitForSelector('.pick-row');
    assert.deepEqual(await page.$$eval('.pick-row .pick-label', (r) => r.map((x) => x.textContent)), ['Dusk — Ann', 'Broken'], 'a file: entry is not offered');
    await page.waitForFunction(() => document.documentElement.dataset.skin === 'dusk');
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('text=That skin could not be read.');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.skin), 'tramsel');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.documentElement.dataset.skin === 'dusk');
    await page.keyboard.press('Enter');
    await page.waitForSelector('text=Skin "Dusk" is in your skins.');
    assert.deepEqual(await page.evaluate(() => [JSON.parse(localStorage.getItem('penwick.skin')), JSON.parse(localStorage.getItem('penwick.customSkins'))[0].id]), ['dusk', 'dusk']);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
    gallery.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
