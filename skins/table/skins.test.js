import { test } from 'node:test';
import assert from 'node:assert/strict';
import { builtinSkins, findSkin, makeSkin, SKIN_DEFAULTS, REQUIRED_VARS } from './skins.js';
import { contrast, isHex } from './colour.js';
import { seededRandom, toTenth, svgDataUrl, backdropsFor, ridgeLine, mountainProfile, starPath } from './backdrops.js';
import { uiStack, monoStack, DEFAULT_FONT_UI, FONT_FAMILIES, pageFontFamilies } from './fonts.js';

const ORDER = 'tramsel tramsel-light tcblack harbor daylight nord dracula solarized classic terminal matrix linux cartoon highvis western aquamarine mars chocolate tropical rainy france pizza rockies iceland swamps nude sugar halloween christmas easter lightning metallic underwater aliens bloody channel lightblue sunny purplerain rainforest 8bit moon america pattaya burgers sushi amiga msx colecovision zx-spectrum catlife doglife mario cs chess win10 win11 winvista win7 win95 macos-tahoe macos-sequoia macos-sonoma macos-ventura macos-monterey macos-big-sur macos-catalina macos-mojave macos-sierra osx-el-capitan osx-yosemite osx-mavericks osx-lion osx-leopard osx-tiger ubuntu-resolute ubuntu-noble ubuntu-jammy ubuntu-focal ubuntu-bionic ubuntu-xenial ubuntu-trusty ubuntu-precise ubuntu-natty ubuntu-lucid ubuntu-karmic ubuntu-hardy ubuntu-gutsy ubuntu-dapper'.split(' ');
const BRIGHT = new Set('tramsel-light daylight cartoon western tropical france pizza iceland nude sugar easter lightblue sunny amiga catlife doglife mario win10 win11 win7 win95 macos-tahoe macos-sequoia macos-sonoma macos-ventura macos-monterey macos-big-sur macos-sierra osx-el-capitan osx-yosemite osx-mavericks osx-lion osx-leopard osx-tiger ubuntu-resolute ubuntu-jammy ubuntu-focal ubuntu-bionic ubuntu-xenial ubuntu-precise ubuntu-natty ubuntu-gutsy ubuntu-dapper'.split(' '));
const WITH_CSS = 'tcblack classic matrix linux cartoon highvis western mars tropical france pizza rockies iceland sugar halloween christmas easter lightning metallic underwater aliens bloody channel sunny purplerain rainforest 8bit moon america pattaya burgers sushi amiga msx colecovision zx-spectrum catlife doglife mario cs chess win10 winvista win95 osx-mavericks osx-leopard osx-tiger'.split(' ');

test('the table: 89 skins in order, unique ids, 46 dark and 43 bright, the rules on 47', () => {
  for (const page of ['editor', 'synth']) {
    const list = builtinSkins(page);
    assert.deepEqual(list.map((s) => s.id), ORDER);
    assert.equal(new Set(list.map((s) => s.id)).size, 89);
    assert.deepEqual(list.filter((s) => !s.dark).map((s) => s.id).sort(), [...BRIGHT].sort());
    assert.equal(list.filter((s) => s.dark).length, 46);
    assert.deepEqual(list.filter((s) => s.css).map((s) => s.id).sort(), [...WITH_CSS].sort());
  }
  assert.equal(findSkin(builtinSkins(), 'no-such-skin').id, 'tramsel');
  assert.equal(builtinSkins()[0].name, 'Tramsel Blue (default)');
});

test('every skin carries the layout and required variables and reads at 4.5:1', () => {
  const plain = new Set(['harbor', 'daylight', 'nord', 'dracula', 'solarized', 'classic', 'terminal']);
  for (const s of builtinSkins()) {
    for (const v of [...Object.keys(SKIN_DEFAULTS), ...REQUIRED_VARS]) assert.equal(typeof s.vars[v], 'string', `${s.id} ${v}`);
    for (const v of ['bg', 'panel', 'fg', 'accent', 'accent-fg']) assert.ok(isHex(s.vars[v]), `${s.id} ${v} is a hex colour`);
    for (const under of ['bg', 'panel']) assert.ok(contrast(s.vars.fg, s.vars[under]) >= 4.5, `${s.id}: text on ${under} reads at ${contrast(s.vars.fg, s.vars[under]).toFixed(2)}`);
    assert.ok(contrast(s.vars['accent-fg'], s.vars.accent) >= 4.5, `${s.id}: accent ink`);
    const optional = ['accent-soft', 'accent-hover', 'track', 'glow', 'glow-soft', 'app-bg', 'panel-bg', 'dialog-bg'];
    if (plain.has(s.id)) assert.deepEqual(optional.filter((v) => v in s.vars), [], s.id);
    else for (const v of ['accent-soft', 'accent-hover', 'track', 'glow', 'glow-soft']) assert.ok(v in s.vars, `${s.id} ${v}`);
    assert.equal(Object.keys(s.vars).some((k) => k.startsWith('tok-')), false, 'no built-in skin sets token colours');
  }
  const sizes = { classic: ['13px', '22px', '4px', '0px'], terminal: ['14px', '23px', '10px', '2px'] };
  for (const [id, [size, row, gap, radius]] of Object.entries(sizes)) {
    const v = findSkin(builtinSkins(), id).vars;
    assert.deepEqual([v['font-size'], v['row-h'], v.gap, v.radius], [size, row, gap, radius], id);
  }
});

test('the two default skins and the pages\' differences', () => {
  const ed = builtinSkins('editor'), sy = builtinSkins('synth');
  assert.equal(ed[0].vars['panel-bg'], 'linear-gradient(180deg, #0E224E 0%, #050C24 100%)');
  assert.equal(ed[0].vars.shadow, '0 24px 70px rgba(0,0,0,.65), 0 0 40px rgba(30,155,255,.10)');
  assert.deepEqual([ed[1].vars.bg, sy[1].vars.bg, ed[1].vars['bg-alt'], sy[1].vars['bg-alt']], ['#EEF5FF', '#CBD9EA', '#E3EEFC', '#D9E4F1']);
  const differ = ed.filter((s, i) => JSON.stringify(s) !== JSON.stringify(sy[i])).map((s) => s.id);
  assert.deepEqual(differ, ['tramsel-light', 'amiga', 'zx-spectrum']);
  const svg = (skin) => decodeURIComponent(/data:image\/svg\+xml,([^"]*)"/.exec(skin.vars['app-bg'])[1]);
  const amiga = svg(findSkin(sy, 'amiga'));
  assert.ok(amiga.includes('TONEWRIGHT') && !amiga.includes('PENWICK'));
  assert.ok(svg(findSkin(ed, 'amiga')).includes('PENWICK'));
  assert.ok(svg(findSkin(sy, 'zx-spectrum')).includes('10 PRINT "TONEWRIGHT"'));
});

test('font sets: stacks, sizes and rules appended after the skin\'s own', () => {
  const t = builtinSkins();
  const v = (id) => findSkin(t, id).vars;
  assert.equal(v('harbor')['font-ui'], "'IBM Plex Sans Variable', " + DEFAULT_FONT_UI);
  assert.equal(uiStack('Comic Neue', 'Comic Sans MS'), "'Comic Neue', 'Comic Sans MS', " + DEFAULT_FONT_UI);
  assert.equal(v('classic')['font-ui'], "'IBM Plex Mono', 'JetBrains Mono', ui-monospace, 'Tramsel Scripts', monospace");
  // The pages' own script fonts draw what the skin's Latin fonts lack, in every skin.
  for (const page of ['editor', 'synth']) {
    for (const s of builtinSkins(page)) {
      for (const k of ['font-ui', 'font-mono']) assert.match(s.vars[k], /'Tramsel Scripts', .*(sans-serif|monospace)$/, `${page} ${s.id} ${k}`);
    }
  }
  assert.equal(v('western')['font-mono'], monoStack('Courier Prime', 'Courier New'));
  assert.deepEqual([v('daylight')['font-size'], v('msx')['font-size'], v('8bit')['font-size']], ['14.5px', '18px', '19px']);
  assert.ok(v('ubuntu-noble')['font-ui'].startsWith("Ubuntu, Cantarell, 'DejaVu Sans', 'Inter'"));
  const halloween = findSkin(t, 'halloween').css.split('\n');
  assert.equal(halloween.at(-1), ".brand { font-family: 'Creepster', var(--font-ui); font-size: 19px; letter-spacing: .04em; }");
  assert.ok(halloween.length >= 2, 'the skin\'s own rules come first');
  assert.equal(findSkin(t, 'easter').css.split('\n').at(-1), 'body { font-weight: 500; }');
  assert.equal(FONT_FAMILIES.length, 44);
  assert.equal(pageFontFamilies('synth').length, 42);
  assert.deepEqual(pageFontFamilies('reverb').map((f) => f.family), ['Inter', 'JetBrains Mono']);
  // Every family a stack names from the packages is one the pages carry.
  const carried = new Set(FONT_FAMILIES.map((f) => f.family));
  for (const s of t) for (const m of (s.vars['font-ui'] + s.vars['font-mono'] + (s.css ?? '')).matchAll(/'([^']+)'/g)) {
    if (/Variable$|^(Fira Sans|Barlow|Poppins|VT323|Press Start 2P|Creepster|Nosifer|Share Tech Mono|Ubuntu Mono|IBM Plex Mono|Comic Neue|Atkinson Hyperlegible|Courier Prime|Alegreya Sans|Titillium Web|Mountains of Christmas)$/.test(m[1])) assert.ok(carried.has(m[1]), m[1]);
  }
});

test('makeSkin overlays the defaults and leaves css out when there is none', () => {
  const s = makeSkin('x', 'X', true, { radius: '2px', bg: '#000' });
  assert.equal(s.vars.radius, '2px');
  assert.equal(s.vars['row-h'], '27px');
  assert.equal('css' in s, false);
});

test('the seeded generator and the backdrops are deterministic', () => {
  const first = seededRandom(1)();
  assert.equal(first, (1664525 + 1013904223) / 4294967296);
  for (const seed of [0, 4294967296]) assert.equal(seededRandom(seed)(), first);
  const a = seededRandom(7), b = seededRandom(7);
  for (let i = 0; i < 100; i++) assert.equal(a(), b());
  assert.deepEqual([toTenth(1.25), toTenth(-1.25), toTenth(2.04)], [1.3, -1.2, 2]);
  assert.equal(svgDataUrl('<g/>', 10, 20), 'url("data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20" viewBox="0 0 10 20"><g/></svg>') + '")');
  assert.match(starPath(0, 0, 10, '#fff'), /^<path d="M0 -10L2.4 -3.2L9.5 -3.1/);
  const ys = ridgeLine(5, 780, 160, 4);
  assert.equal(ys.length, 70);
  assert.ok(ys.every((y) => y <= 780 && y >= 620));
  const m = mountainProfile(185, 430, 260, 7);
  assert.equal(m.length, 120);
  assert.ok(m.every((y) => y <= 430 - 260 * 0.15 + 1e-9 && y >= 430 - 260));
  assert.equal(Object.keys(backdropsFor('editor')).length, 16);
  const again = await_import_fresh();
  return again.then((fresh) => {
    for (const page of ['editor', 'synth']) assert.deepEqual(fresh.backdropsFor(page), backdropsFor(page), 'a second load draws the same bytes');
    const withBackdrop = builtinSkins().filter((s) => String(s.vars['app-bg']).startsWith('url("data:image/svg+xml,')).map((s) => s.id);
    assert.deepEqual(withBackdrop.sort(), Object.keys(backdropsFor('editor')).sort());
    for (const id of withBackdrop) assert.ok(findSkin(builtinSkins(), id).vars['app-bg'].includes('center / cover no-repeat, linear-gradient(180deg,'));
  });
});

function await_import_fresh() { return import('./backdrops.js?again=' + Date.now()); }
