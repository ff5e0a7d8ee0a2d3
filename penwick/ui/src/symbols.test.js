import { test } from 'node:test';
import assert from 'node:assert/strict';
import { extractSymbols } from './symbols.js';

test('outline symbols', () => {
  const js = 'export async function load(a) {\n  if (a) {\n}\nclass Store {\n  put(k, v) {\n  }\n}\nconst add = (a, b) => a + b;';
  assert.deepEqual(extractSymbols('javascript', js), [
    { line: 0, name: 'load', kind: 'function' }, { line: 3, name: 'Store', kind: 'type' }, { line: 4, name: 'put', kind: 'method' }, { line: 7, name: 'add', kind: 'function' }]);
  assert.deepEqual(extractSymbols('markdown', '# Title\ntext\n## Second one ##'), [{ line: 0, name: 'Title', kind: 'heading' }, { line: 2, name: 'Second one', kind: 'heading' }]);
  assert.deepEqual(extractSymbols('python', 'def f():\n    pass\nclass K:\n'), [{ line: 0, name: 'f', kind: 'function' }, { line: 2, name: 'K', kind: 'type' }]);
  assert.deepEqual(extractSymbols('plaintext', 'def f'), []);
});
