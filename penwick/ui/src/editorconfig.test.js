import { test } from 'node:test';
import assert from 'node:assert/strict';
import { globToRegExp, parseEditorConfig, propsFor, settingsOf, applyEditorConfigFixes } from './editorconfig.js';

test('globs', () => {
  const cases = [
    ['*', 'a.txt', true], ['*', 'sub/a.txt', true], ['*.js', 'src/x.js', true], ['*.js', 'src/x.jsx', false],
    ['*.{js,ts}', 'a/b.ts', true], ['*.{js,ts}', 'b.md', false], ['src/*.c', 'src/a.c', true], ['src/*.c', 'x/src/a.c', false],
    ['/src/**/*.c', 'src/a/b/c.c', true], ['/src/**/*.c', 'src/c.c', true], ['file[0-9].txt', 'file5.txt', true], ['file[!0-9].txt', 'file5.txt', false],
    ['v{1..3}.txt', 'v2.txt', true], ['v{1..3}.txt', 'v4.txt', false], ['?.md', 'a.md', true], ['Makefile', 'sub/Makefile', true],
  ];
  for (const [glob, rel, want] of cases) assert.equal(globToRegExp(glob).test(rel), want, `${glob} ~ ${rel}`);
});

test('nearer files and later sections win; settings and fixes', () => {
  const near = parseEditorConfig('[*.txt]\nend_of_line = CRLF\n[*]\ntrim_trailing_whitespace = true\n');
  const far = parseEditorConfig('root = true\n[*]\nend_of_line = lf\ncharset = utf-8-bom\nindent_style = space\nindent_size = 2\ninsert_final_newline = true\n');
  assert.equal(far.root, true);
  const props = propsFor([near, far], ['a.txt', 'docs/a.txt']);
  assert.deepEqual(settingsOf(props), { eol: '\r\n', encoding: 'utf-8-bom', bom: true, trimTrailing: true, finalNewline: true, insertSpaces: true, tabWidth: 2 });
  assert.equal(settingsOf({}), null);
  assert.equal(settingsOf({ indent_size: 'tab', tab_width: '8' }).tabWidth, 8);
  assert.equal(applyEditorConfigFixes('a  \nb\t', { trimTrailing: true, finalNewline: true }), 'a\nb\n');
  assert.equal(applyEditorConfigFixes('', { finalNewline: true }), '');
});
