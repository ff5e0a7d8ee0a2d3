import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readWorkspace, indexFolder } from './app_workspace.js';

test('stored workspace records', () => {
  assert.equal(readWorkspace({ drive: '', path: [] }), null);
  assert.equal(readWorkspace({ drive: 'C', path: ['a', 3] }), null);
  assert.deepEqual(readWorkspace({ drive: 'C', path: ['src', 'app'], expanded: 'x' }), { drive: 'C', name: 'app', path: ['src', 'app'] });
  assert.deepEqual(readWorkspace({ drive: 'D', path: [], expanded: ['a'] }), { drive: 'D', name: 'D:', path: [], expanded: ['a'] });
});

test('the index walks folders breadth first up to its limit, skipping links and dot folders', async () => {
  const tree = { '': ['a.txt', 'sub/', '.git/', 'ln/'], sub: ['b.txt', 'deep/'], 'sub/deep': ['c.txt'] };
  const vfs = { list: async (p) => (tree[p.slice(1).join('/')] ?? []).map((n) => ({ name: n.replace('/', ''), isDir: n.endsWith('/'), link: n === 'ln/' })) };
  const all = await indexFolder(vfs, ['root']);
  assert.deepEqual(all.map((e) => e.rel), ['a.txt', 'sub/b.txt', 'sub/deep/c.txt']);
  assert.deepEqual(all[2].path, ['root', 'sub', 'deep']);
  assert.equal((await indexFolder(vfs, ['root'], 2)).length, 2);
});
