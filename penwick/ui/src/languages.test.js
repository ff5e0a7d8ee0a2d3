import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LANGUAGES, detectLanguage, languageById, fileExtension, languageForFence, languageForExtension } from './languages.js';

test('the table has 41 languages with distinct ids, extensions and file names', () => {
  assert.equal(LANGUAGES.length, 41);
  assert.equal(new Set(LANGUAGES.map((l) => l.id)).size, 41);
  const exts = LANGUAGES.flatMap((l) => l.extensions);
  assert.equal(exts.length, 106);
  assert.equal(new Set(exts).size, 106);
  assert.equal(languageById('nope').name, 'Plain text');
  assert.equal(languageById('markdown').lineComment, undefined);
  assert.equal(languageById('sql').lineComment, '--');
  assert.equal(languageForExtension('TSV').id, 'csv');
});

test('detection: file names, base names, extensions, then the first line', () => {
  const cases = [
    ['Makefile', '', 'makefile'], ['makefile.am', '', 'makefile'], ['GNUmakefile', '', 'makefile'], ['CMakeLists.txt', '', 'makefile'],
    ['Dockerfile', '', 'dockerfile'], ['dockerfile', '', 'dockerfile'], ['Dockerfile.prod', '', 'dockerfile'], ['dockerfile-prod', '', 'dockerfile'],
    ['.bashrc', '', 'shell'], ['.profile', '', 'shell'], ['.env.production', '', 'env'], ['.env', '', 'env'], ['.editorconfig', '', 'ini'],
    ['notes.TXT', 'ERROR x', 'plaintext'], ['archive.tar.gz', '#!/usr/bin/perl', 'perl'], ['a.PY', '', 'python'],
    ['script', '#!/usr/bin/env python3\nprint()', 'python'], ['script', '#!/opt/tool', 'shell'], ['run', '#!/usr/bin/env node', 'javascript'],
    ['run', '#!/bin/bash -c python', 'python'], ['data', '2024-01-02 ERROR disk full', 'log'], ['data', '<?xml version="1.0"?>', 'xml'],
    ['data', '<?XML version="1.0"?>', 'plaintext'], ['page', '<!doctype HTML>\n<html>', 'html'], ['x', '<?php echo 1;', 'php'],
    ['a.txt', '#!/bin/sh', 'plaintext'], ['x.unknown', 'text', 'plaintext'], ['README.md', '', 'markdown'], ['first', 'one\r\ntwo error', 'plaintext'],
    ['noname', '', 'plaintext'],
  ];
  for (const [name, text, want] of cases) assert.equal(detectLanguage(name, text).id, want, `${name} / ${text}`);
  assert.equal(fileExtension('.env'), '');
  assert.equal(fileExtension('a.B'), 'b');
  assert.equal(fileExtension('none'), '');
});

test('code fences name their language by id or by extension', () => {
  const cases = [['js {.line-numbers}', 'javascript'], ['C++', 'plaintext'], ['text', 'plaintext'], ['', 'plaintext'], ['py', 'python'],
    ['sh', 'shell'], ['Rust', 'rust'], ['  yaml  ', 'yaml']];
  for (const [info, want] of cases) assert.equal(languageForFence(info), want, info);
});
