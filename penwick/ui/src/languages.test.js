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
