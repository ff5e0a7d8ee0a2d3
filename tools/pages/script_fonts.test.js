// The script faces a page carries follow the characters its texts use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { scriptFontAssets, parseRanges } from './script_fonts.mjs';

const covers = (css, ch) => [...css.matchAll(/unicode-range: ([^;]+);/g)].some((m) => parseRanges(m[1]).some(([lo, hi]) => ch.codePointAt(0) >= lo && ch.codePointAt(0) <= hi));

test('only the scripts and Han slices the texts use are carried, Han faces holding CJK characters alone', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'script-fonts-'));
  try {
    fs.writeFileSync(path.join(dir, 'names.js'), "export const NAMES = ['English', 'हिन्दी', '日本語'];\n");
    fs.mkdirSync(path.join(dir, 'lang'));
    fs.writeFileSync(path.join(dir, 'lang', 'ja.js'), "export default { Open: 'ファイルを開く', Save: '保存' };\n");
    fs.writeFileSync(path.join(dir, 'lang', 'keys.js'), "export const KEYS = ['Русский is no table'];\n");
    const out = scriptFontAssets(path.join(dir, 'names.js'), path.join(dir, 'lang'));
    const sheet = out['fonts/scripts.css'];
    assert.equal(sheet.match(/@font-face/g).length, 1, 'Devanagari only: no Cyrillic from a file that is no table');
    assert.ok(covers(sheet, 'ह'));
    for (const ch of 'ファイル開保日本語') assert.ok(covers(out['fonts/han-ja.css'], ch), `${ch} in the Japanese faces`);
    for (const ch of '日本語') assert.ok(covers(out['fonts/han-zh.css'], ch), `${ch} in the Chinese faces`);
    for (const css of [out['fonts/han-ja.css'], out['fonts/han-zh.css']]) {
      for (const ch of 'Aa1ßé') assert.ok(!covers(css, ch), `no Han face takes over "${ch}"`);
    }
    const named = [...Object.values(out).filter((v) => typeof v === 'string').join('\n').matchAll(/url\("([^"]+)"\)/g)].map((m) => 'fonts/' + m[1]);
    assert.deepEqual(named.sort(), Object.keys(out).filter((k) => k.endsWith('.woff2')).sort(), 'every face named is carried, and only those');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the page\'s own symbols are carried in the faces that hold them, limited to those characters', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'script-fonts-'));
  try {
    fs.writeFileSync(path.join(dir, 'names.js'), "export const NAMES = ['English'];\n");
    const out = scriptFontAssets(path.join(dir, 'names.js'), path.join(dir, 'lang'), '⌗📌');
    const sheet = out['fonts/scripts.css'];
    assert.equal(sheet.match(/@font-face/g).length, 2, 'one face from each package');
    for (const ch of '⌗📌') assert.ok(covers(sheet, ch), ch);
    // The other symbols those faces hold stay with the system's fonts.
    for (const ch of '⌘⏎▸●★😀') assert.ok(!covers(sheet, ch), ch);
    // A face is chosen by the glyphs it has, not by the block its range names: the symbols face's range
    // takes in ⌘, which it does not draw.
    for (const cp of [0xF0000, 0x2318]) {
      assert.throws(() => scriptFontAssets(path.join(dir, 'names.js'), path.join(dir, 'lang'), String.fromCodePoint(cp)), new RegExp(`no symbol font holds U\\+${cp.toString(16).toUpperCase()}`));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
