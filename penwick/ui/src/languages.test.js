import { test } from 'node:test';
import assert from 'node:assert/strict';
import { detectLanguage, languageName, lineCommentOf } from './languages.js';

test('languages from the file name, then the first line', () => {
  const cases = [['Makefile', '', 'makefile'], ['CMakeLists.txt', '', 'cmake'], ['Dockerfile.dev', '', 'dockerfile'], ['a.PY', '', 'python'],
    ['notes', '#!/bin/bash\necho', 'shell'], ['run', '#!/usr/bin/env python3', 'python'], ['x.unknown', 'text', 'plaintext'], ['README.md', '', 'markdown']];
  for (const [name, text, want] of cases) assert.equal(detectLanguage(name, text), want, name);
  assert.equal(languageName('nope'), 'Plain text');
  assert.equal(lineCommentOf('markdown'), null);
  assert.equal(lineCommentOf('sql'), '--');
});

test('outline symbols', async () => {
  const { extractSymbols } = await import('./languages.js');
  const js = 'export async function load(a) {\n  if (a) {\n}\nclass Store {\n  put(k, v) {\n  }\n}\nconst add = (a, b) => a + b;';
  assert.deepEqual(extractSymbols('javascript', js), [
    { line: 0, name: 'load', kind: 'function' }, { line: 3, name: 'Store', kind: 'type' }, { line: 4, name: 'put', kind: 'method' }, { line: 7, name: 'add', kind: 'function' }]);
  assert.deepEqual(extractSymbols('markdown', '# Title\ntext\n## Second one ##'), [{ line: 0, name: 'Title', kind: 'heading' }, { line: 2, name: 'Second one', kind: 'heading' }]);
  assert.deepEqual(extractSymbols('python', 'def f():\n    pass\nclass K:\n'), [{ line: 0, name: 'f', kind: 'function' }, { line: 2, name: 'K', kind: 'type' }]);
  assert.deepEqual(extractSymbols('plaintext', 'def f'), []);
});
