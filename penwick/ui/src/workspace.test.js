import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readWorkspace, indexWorkspace, naturalCompare, sortEntries, rankWorkspaceFiles, nameProblem, clampWsWidth, displayPath, systemPath } from './workspace.js';

test('stored workspace records', () => {
  assert.equal(readWorkspace({ drive: '', path: [] }), null);
  assert.equal(readWorkspace({ drive: 'C', path: ['a', 3] }), null);
  assert.equal(readWorkspace('C:\\src'), null);
  assert.deepEqual(readWorkspace({ drive: 'C', path: ['src', 'app'], expanded: 'x' }), { drive: 'C', path: ['src', 'app'], name: 'app' });
  assert.deepEqual(readWorkspace({ drive: 'D', path: [], expanded: ['a', 4, 'b'] }), { drive: 'D', path: [], name: 'D:', expanded: ['a', 'b'] });
});

// A folder tree in memory: folder key → entries.
const treeFs = (tree, calls = []) => ({
  list: async (p) => {
    calls.push(p.join('/'));
    const e = tree[p.join('/')];
    if (!e) throw new Error('gone');
    return e.map((n) => ({ name: n.replace(/\/$/, ''), isDir: n.endsWith('/') }));
  },
});

test('the index walks breadth first in tree order, without heavy or dot folders, and keeps dot files', async () => {
  const tree = { r: ['b.txt', '.env', 'sub/', 'node_modules/', 'Build/', '.git/', '.hidden/', 'gone/'], 'r/sub': ['file10', 'file9', 'File2', 'deep/'],
    'r/sub/deep': ['c.txt'], 'r/node_modules': ['x.js'], 'r/Build': ['o.o'], 'r/.hidden': ['h.txt'] };
  const calls = [];
  const all = await indexWorkspace(treeFs(tree, calls), ['r']);
  assert.deepEqual(all.map((e) => e.rel), ['.env', 'b.txt', 'sub/File2', 'sub/file9', 'sub/file10', 'sub/deep/c.txt']);
  assert.deepEqual(all[5], { path: ['r', 'sub', 'deep'], name: 'c.txt', rel: 'sub/deep/c.txt' });
  assert.ok(!calls.some((c) => /node_modules|Build|\.git|\.hidden/.test(c)), calls.join(' '));
});

test('the index stops at exactly 20,000 files and does not enter folders at depth 24', async () => {
  const tree = { w: ['a/', 'b/', 'c/'] };
  for (const f of ['a', 'b', 'c']) tree['w/' + f] = Array.from({ length: 8334 }, (_, i) => 'f' + i + '.txt');
  const all = await indexWorkspace(treeFs(tree), ['w']);
  assert.equal(all.length, 20000);
  const deep = { d: ['l1/'] };
  let key = 'd';
  for (let i = 1; i <= 26; i++) { deep[key] = ['f' + i + '.txt', 'l' + i + '/']; key += '/l' + i; }
  const files = await indexWorkspace(treeFs(deep), ['d']);
  // The workspace folder's own files are at depth 0; folders at depth 24 are listed by the tree only.
  assert.equal(files.length, 25);
  assert.equal(files[files.length - 1].rel.split('/').length, 25);
});

test('natural order of names', () => {
  assert.deepEqual(['file10', 'file9', 'File2'].sort(naturalCompare), ['File2', 'file9', 'file10']);
  assert.ok(naturalCompare('a1', 'a01') < 0, 'equal values: the shorter run first');
  assert.ok(naturalCompare('a', 'a.b') < 0, 'fewer tokens first');
  assert.ok(naturalCompare('x2y', 'x10') < 0);
  assert.deepEqual(sortEntries([{ name: 'z', isDir: false }, { name: 'b', isDir: true }, { name: 'a', isDir: false }]).map((e) => e.name), ['b', 'a', 'z']);
});

test('ranking workspace files: a name match weighs 60 more than a path match', () => {
  const files = [{ rel: 'src/util/main.c', name: 'main.c' }, { rel: 'main/src/x.c', name: 'x.c' }, { rel: 'docs/readme', name: 'readme' }];
  const r = rankWorkspaceFiles('main', files);
  assert.equal(r[0].name, 'main.c');
  assert.ok(!r.some((f) => f.name === 'readme'));
  assert.equal(rankWorkspaceFiles('c', files, 1).length, 1);
});

test('new names, the sidebar width and display paths', () => {
  const msg = 'A name cannot contain \\ / : * ? " < > |.';
  for (const bad of ['a?b', '.', '..', 'a/b', 'x|y', 'q"']) assert.equal(nameProblem(bad), msg, bad);
  assert.equal(nameProblem('ok.txt'), null);
  assert.equal(nameProblem('.gitignore'), null);
  assert.equal(clampWsWidth(100, 1600), 160);
  assert.equal(clampWsWidth(900, 1600), 600);
  assert.equal(clampWsWidth(500, 800), 400, 'half the window');
  assert.equal(clampWsWidth(300, 300), 200, 'at least 200 as the upper limit');
  assert.equal(clampWsWidth(NaN, 0), 260);
  assert.equal(displayPath('c', ['Users', 'ann']), 'C:\\Users\\ann');
  assert.equal(displayPath('home', ['ann']), '/ann');
});

test('system paths: Linux drives name their mount folders, shares and other platforms keep the display path', () => {
  const linux = { platform: 'linux', drives: [{ id: 'C', root: '/' }, { id: 'D', root: '/media/ann/USB STICK/' }, { id: 'Z', root: '\\\\srv\\data' }] };
  for (const [drive, segs, info, want] of [
    ['C', ['home', 'ann', 'a b.py'], linux, '/home/ann/a b.py'],
    ['c', [], linux, '/'],
    ['D', ['x'], linux, '/media/ann/USB STICK/x'],
    ['D', [], linux, '/media/ann/USB STICK'],
    ['Z', ['a'], linux, 'Z:\\a'],
    ['Q', ['a'], linux, 'Q:\\a'],
    ['C', ['Users', 'ann'], { platform: 'windows', drives: [{ id: 'C', root: 'C:\\' }] }, 'C:\\Users\\ann'],
    ['C', ['a'], null, 'C:\\a'],
  ]) assert.equal(systemPath(drive, segs, info), want, drive + ':' + segs.join('/'));
});
