import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { reverbSkinRows, reverbSkinScript, fontAssets, REVERB_DROPPED } from './gen_skins.mjs';
import { builtinSkins } from '../../skins/table/skins.js';
import { KNOB_STYLES, PICTURE_MATERIALS } from '../../skins/synth/materials.js';

const here = path.dirname(fileURLToPath(import.meta.url));

test('the reverb\'s copy: the synthesizer\'s rows with final values, minus what the reverb does not draw', () => {
  const rows = reverbSkinRows();
  const synth = builtinSkins('synth');
  assert.equal(rows.length, 89);
  assert.deepEqual(rows.map((r) => r.id), synth.map((s) => s.id));
  assert.equal(rows.filter((r) => 'css' in r).length, 47);
  for (const [i, r] of rows.entries()) {
    assert.deepEqual(Object.keys(r), 'css' in r ? ['id', 'name', 'dark', 'vars', 'css'] : ['id', 'name', 'dark', 'vars']);
    for (const k of REVERB_DROPPED) assert.equal(k in r.vars, false, `${r.id} ${k}`);
    assert.equal(r.vars['app-bg'], synth[i].vars['app-bg'], 'backdrops are the same text');
    assert.equal(r.vars['font-ui'], synth[i].vars['font-ui']);
    assert.equal(r.css, synth[i].css);
  }
  assert.equal(rows[1].vars.bg, '#CBD9EA', 'the bright default is the synthesizer\'s');
  const g = {};
  vm.runInNewContext(reverbSkinScript(), { globalThis: g });
  assert.deepEqual(JSON.parse(JSON.stringify(g.TRAMSEL_SKINS)), rows);
});

test('fonts: only latin files, variable files or the weights used, one rule each', () => {
  const ed = fontAssets('editor'), rv = fontAssets('reverb');
  assert.deepEqual(rv.files.map((f) => f.name), ['inter-latin-wght-normal.woff2', 'jetbrains-mono-latin-wght-normal.woff2']);
  assert.match(rv.css, /font-family: 'Inter'; font-style: normal; font-weight: 100 900;/);
  assert.equal(ed.css.trim().split('\n').length, ed.files.length);
  for (const f of ed.files) { assert.ok(fs.existsSync(f.from), f.name); assert.match(f.name, /-latin-/); }
  assert.equal(new Set(fontAssets('synth').files.map((f) => f.name)).has('inter-latin-wght-normal.woff2'), false);
});

test('the build step writes every page\'s assets, and the same bytes twice', () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'gen-skins-'));
  try {
    const pics = path.join(tmp, 'pics');
    for (const d of ['knobs', 'knobs-small', 'materials']) fs.mkdirSync(path.join(pics, d), { recursive: true });
    for (const k of KNOB_STYLES.filter((x) => x.image)) {
      fs.writeFileSync(path.join(pics, 'knobs', k.id + '.png'), 'big ' + k.id);
      fs.writeFileSync(path.join(pics, 'knobs-small', k.id + '.png'), 'small ' + k.id);
    }
    for (const m of PICTURE_MATERIALS) fs.writeFileSync(path.join(pics, 'materials', m.id + '.jpg'), 'tile ' + m.id);
    const run = (out) => execFileSync(process.execPath, [path.join(here, 'gen_skins.mjs'), '--out', out, '--pictures', pics]);
    run(path.join(tmp, 'a'));
    run(path.join(tmp, 'b'));
    const list = (dir) => fs.readdirSync(dir, { recursive: true }).sort();
    assert.deepEqual(list(path.join(tmp, 'a')), list(path.join(tmp, 'b')));
    for (const f of list(path.join(tmp, 'a'))) {
      const p = path.join(tmp, 'a', f);
      if (fs.statSync(p).isFile()) assert.ok(fs.readFileSync(p).equals(fs.readFileSync(path.join(tmp, 'b', f))), f);
    }
    const a = (...p) => path.join(tmp, 'a', ...p);
    assert.equal(fs.readdirSync(a('synth', 'knobs')).length, 21);
    assert.equal(fs.readdirSync(a('synth', 'materials')).length, 14);
    assert.equal(fs.readdirSync(a('editor', 'fonts')).length, fontAssets('editor').files.length);
    const look = fs.readFileSync(a('reverb', 'look.css'), 'utf8');
    assert.ok(look.includes(`url("data:image/png;base64,${Buffer.from('small walnut').toString('base64')}")`));
    assert.ok(look.includes(`--tile-cork: url("data:image/jpeg;base64,${Buffer.from('tile cork').toString('base64')}")`));
    assert.ok(fs.readFileSync(a('reverb', 'tramsel-skins.js'), 'utf8').startsWith('// Generated'));
    assert.equal(fs.existsSync(a('editor', 'tramsel-skins.js')), false);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
