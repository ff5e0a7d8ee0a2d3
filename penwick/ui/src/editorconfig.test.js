import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { globToRegExp, parseEditorConfig, mergeEditorConfig, settingsOf, applyEditorConfigFixes, editorConfigFor, configFolders, editorConfigStatus }
  from './editorconfig.js';

test('globs', () => {
  const cases = [
    ['*', 'a.txt', true], ['*', 'sub/a.txt', true], ['*.js', 'src/x.js', true], ['*.js', 'src/x.jsx', false],
    ['*.{js,ts}', 'a.ts', true], ['*.{js,ts}', 'b.md', false], ['src/*.js', 'src/a.js', true], ['src/*.js', 'lib/src/a.js', false],
    ['/src/*.js', 'src/a.js', true], ['src/**', 'src/a/b.c', true], ['*.js', 'x.JS', false],
    ['file{1..3}.txt', 'file2.txt', true], ['file{1..3}.txt', 'file4.txt', false], ['f{3..-1}', 'f-1', true], ['f{0..5000}', 'f123456', true],
    ['{a,{b,c}}.x', 'c.x', true], ['{abc}.x', '{abc}.x', true], ['{a.x', '{a.x', true], ['a\\*b', 'a*b', true], ['a\\*b', 'axb', false],
    ['[ab].c', 'b.c', true], ['[!ab].c', 'b.c', false], ['[!ab].c', 'x.c', true], ['[a/b].c', '[a/b].c', true], ['[ab.c', '[ab.c', true],
    ['?.md', 'a.md', true], ['?.md', 'ab.md', false], ['Makefile', 'sub/Makefile', true], ['a.b', 'aXb', false], ['{a,b', '{a,b', true],
  ];
  for (const [glob, rel, want] of cases) assert.equal(globToRegExp(glob).test(rel), want, `${glob} ~ ${rel}`);
});

test('parsing, merging, unset and the settings', () => {
  const text = '; c\nroot=TRUE\nignored = 1\n\n[*.txt]\nEnd_Of_Line : CRLF\nx_key = UnSet\ncolor = Blue # not a comment\n[*]\ntrim_trailing_whitespace = true\nbad line\n= nothing\n';
  const near = parseEditorConfig(text.replace('\n', '\r\n'));
  assert.equal(near.root, true);
  assert.deepEqual(near.sections, [
    { glob: '*.txt', props: { end_of_line: 'crlf', x_key: 'UnSet', color: 'Blue # not a comment' } },
    { glob: '*', props: { trim_trailing_whitespace: 'true' } }]);
  const far = parseEditorConfig('[*]\nindent_style = tab\nindent_size = 2\ncharset = utf-16le\nx_key = 1\nend_of_line = lf\n');
  const props = mergeEditorConfig([{ config: near, rel: 'a.txt' }, { config: far, rel: 'p/a.txt' }]);
  assert.deepEqual(props, { indent_style: 'tab', indent_size: '2', charset: 'utf-16le', x_key: 'UnSet', end_of_line: 'crlf', color: 'Blue # not a comment',
    trim_trailing_whitespace: 'true' }, 'nearer files win; "UnSet" of an unknown key is a value');
  assert.deepEqual(settingsOf(props), { insertSpaces: false, tabWidth: 2, eol: '\r\n', encoding: 'utf-16le', bom: true, trimTrailing: true });
  const unsetting = parseEditorConfig('[*]\nindent_size = UNSET\n');
  assert.ok(!('indent_size' in mergeEditorConfig([{ config: unsetting, rel: 'a' }, { config: far, rel: 'p/a' }])), 'unset removes a farther value');
  const cases = [
    [{ tab_width: '8', indent_size: '2' }, { tabWidth: 8 }], [{ tab_width: '17', indent_size: '3' }, { tabWidth: 3 }], [{ tab_width: '0' }, {}],
    [{ indent_size: 'tab' }, {}], [{ indent_style: 'weird' }, {}], [{ charset: 'latin1' }, { encoding: 'latin1', bom: false }],
    [{ insert_final_newline: 'false' }, { finalNewline: false }], [{ charset: 'constructor' }, {}],
  ];
  for (const [p, want] of cases) assert.deepEqual(settingsOf(p), want, JSON.stringify(p));
  assert.equal(applyEditorConfigFixes('a  \nb\t\n c', { trimTrailing: true, finalNewline: true }), 'a\nb\n c\n');
  assert.equal(applyEditorConfigFixes('', { finalNewline: true }), '');
  assert.equal(applyEditorConfigFixes('x\n', { finalNewline: false }), 'x\n', 'false never removes a line feed');
  assert.deepEqual(editorConfigStatus({ charset: 'utf-8', foo: 'x', indent_style: 'tab' }), { text: 'EditorConfig', lines: ['indent_style = tab', 'charset = utf-8'] });
  assert.equal(editorConfigStatus({ foo: 'x' }), null);
});

test('the folder walk stops at the root file and reads at most 32 folders', async () => {
  const files = {
    'p/.editorconfig': 'root = true\n[*.js]\nindent_size = 2\n[src/*.js]\ncharset = latin1\n',
    '.editorconfig': '[*]\nindent_style = tab\n',
    'p/src/.editorconfig': '[*]\nend_of_line = crlf\n',
  };
  const reads = [];
  const read = async (folder) => { reads.push(folder.join('/')); const t = files[[...folder, '.editorconfig'].join('/')]; return t ? parseEditorConfig(t) : null; };
  assert.deepEqual(await editorConfigFor(read, ['p', 'src'], 'a.js'), { indent_size: '2', charset: 'latin1', end_of_line: 'crlf' });
  assert.deepEqual(reads, ['p/src', 'p', ''], 'every folder up to the drive root is read at once');
  assert.deepEqual(await editorConfigFor(read, ['p', 'lib', 'src'], 'a.js'), { indent_size: '2' }, 'src/*.js is anchored at its folder');
  const deep = Array.from({ length: 40 }, (_, i) => 'd' + i);
  assert.equal(configFolders(deep).length, 32);
  assert.deepEqual(configFolders(deep).at(-1), deep.slice(0, 9));
});

const here = path.dirname(fileURLToPath(import.meta.url));
const project = path.resolve(here, '../../..');

test('the project\'s own folders under one .editorconfig give what the EditorConfig C core gives', async () => {
  const top = [
    'root = true', '', '[*]', 'indent_style = space', 'indent_size = 4', 'end_of_line = lf', 'charset = utf-8', 'insert_final_newline = true',
    '[*.{js,mjs,json}]', 'indent_size = 2', '[*.{cpp,h}]', 'trim_trailing_whitespace = true', '[*_test.cpp]', 'trim_trailing_whitespace = false',
    '[CMakeLists.txt]', 'indent_size = 2', 'x_reviewers = Core Team', '[*.md]', 'max_line_length = 110', '[penwick/**]', 'x_area = editor',
    '[tools/*/*.mjs]', 'tab_width = 8', '[{package,package-lock}.json]', 'indent_style = tab', '[scripts/*]', 'end_of_line = crlf',
    '[*.[ch]]', 'charset = latin1', '[**/e2e/*.test.js]', 'x_browser = chromium', '[Makefile]', 'indent_style = tab',
  ].join('\n') + '\n';
  const root = fs.mkdtempSync(path.join(fs.realpathSync(os.tmpdir()), 'penwick-ec-'));
  try {
    fs.writeFileSync(path.join(root, '.editorconfig'), top);
    fs.symlinkSync(project, path.join(root, 'tramsel'));
    const rels = execFileSync('git', ['-C', project, 'ls-files'], { encoding: 'utf8' }).split('\n').filter(Boolean);
    assert.ok(rels.length > 300);
    const read = async (folder) => {
      try { return parseEditorConfig(fs.readFileSync(path.join(root, ...folder, '.editorconfig'), 'latin1')); } catch { return null; }
    };
    // The C core prints "[path]" and then key=value lines for every file it is given.
    const core = new Map();
    for (let i = 0; i < rels.length; i += 200) {
      const chunk = rels.slice(i, i + 200).map((r) => path.join(root, 'tramsel', r));
      let cur = null;
      for (const line of execFileSync('editorconfig', chunk, { encoding: 'utf8' }).split('\n')) {
        const head = /^\[(.*)\]$/.exec(line);
        if (head) { cur = {}; core.set(head[1], cur); continue; }
        const kv = /^([^=]+)=(.*)$/.exec(line);
        if (kv && cur) cur[kv[1]] = kv[2];
      }
    }
    let checked = 0;
    for (const rel of rels) {
      const segs = ['tramsel', ...rel.split('/')];
      const ours = await editorConfigFor(read, segs.slice(0, -1), segs.at(-1));
      const theirs = core.get(path.join(root, 'tramsel', rel));
      assert.ok(theirs, rel);
      for (const [k, v] of Object.entries(ours)) assert.equal(theirs[k]?.toLowerCase(), v.toLowerCase(), `${rel}: ${k}`);
      // The core also fills tab_width from indent_size; nothing else may differ.
      for (const [k, v] of Object.entries(theirs)) if (!(k in ours)) assert.ok(k === 'tab_width' && v === ours.indent_size, `${rel}: ${k}=${v}`);
      checked++;
    }
    assert.equal(checked, rels.length);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
