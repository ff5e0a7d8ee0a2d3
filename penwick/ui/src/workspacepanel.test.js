// The workspace tree in a page over a file client in memory: rows, keys,
// the heavy-folder question, and creating, renaming and deleting entries.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let WorkspacePanel;
before(async () => {
  installDom();
  ({ WorkspacePanel } = await import('./workspacepanel.js'));
});
const tick = () => new Promise((r) => setTimeout(r, 0));
const overlay = () => document.querySelector('.overlay');
async function answer(value) {
  for (let i = 0; i < 20 && !overlay(); i++) await tick();
  const input = overlay().querySelector('input');
  if (input && value !== undefined) input.value = value;
  overlay().querySelector('.dlg-btns button').click();
  await tick();
}

// Folders as key → list of names ("/" ending a folder name, "@/" a link to a folder).
function memoryFs(tree) {
  const trashed = [];
  const entries = (segs) => tree[segs.join('/')];
  const bare = (n) => n.replace(/@?\/$/, '');
  return {
    trashed,
    list: async (segs) => { const e = entries(segs); if (!e) throw new Error('Not found'); return e.map((n) => ({ name: bare(n), isDir: n.endsWith('/'), link: n.endsWith('@/') })); },
    stat: async (segs) => (entries(segs.slice(0, -1)) ?? []).some((n) => bare(n) === segs.at(-1)) ? {} : null,
    write: async (segs) => { tree[segs.slice(0, -1).join('/')].push(segs.at(-1)); },
    mkdir: async (segs) => { tree[segs.slice(0, -1).join('/')].push(segs.at(-1) + '/'); tree[segs.join('/')] = []; },
    rename: async (from, to) => { const l = tree[from.slice(0, -1).join('/')]; const i = l.findIndex((n) => bare(n) === from.at(-1)); l[i] = to.at(-1) + (l[i].endsWith('/') ? '/' : ''); },
    remove: async (segs, o) => { trashed.push([segs.join('/'), o.trash]); const l = tree[segs.slice(0, -1).join('/')]; l.splice(l.findIndex((n) => bare(n) === segs.at(-1)), 1); },
  };
}

function panel(tree, inside = 0) {
  const calls = { opened: [], states: [], changed: 0 };
  const fs = memoryFs(tree);
  const p = new WorkspacePanel({ openFile: (s) => calls.opened.push(s.join('/')), stateChanged: (k) => calls.states.push(k), copyPath() {},
    filesChanged: () => calls.changed++, openDocsInside: () => inside, renamed: (from, to) => { calls.renamed = [from, to]; }, deleted: (segs) => { calls.deleted = segs; },
    toast: (text, kind) => { calls.toasts = [...(calls.toasts ?? []), [text, kind]]; } }, () => {}, () => fs);
  document.body.append(p.el);
  return { p, calls, fs };
}
const names = (p) => [...p.el.querySelectorAll('.ws-row .ws-name')].map((e) => e.textContent);
const key = (p, k) => p.body.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

test('rows in tree order, keys, and the question before a heavy folder', async () => {
  const { p, calls } = panel({ w: ['b.txt', 'node_modules/', 'a/', 'A10.txt', 'a2.txt'], 'w/a': ['x.txt'], 'w/node_modules': ['m.js'] });
  await p.setWorkspace({ drive: 'C', path: ['w'], name: 'w' });
  assert.deepEqual(names(p), ['a', 'node_modules', 'a2.txt', 'A10.txt', 'b.txt']);
  p.select(0);
  key(p, 'ArrowRight');
  await tick(); await tick();
  assert.deepEqual(names(p), ['a', 'x.txt', 'node_modules', 'a2.txt', 'A10.txt', 'b.txt']);
  assert.deepEqual(calls.states.at(-1), ['w/a']);
  key(p, 'ArrowDown');
  key(p, 'ArrowLeft');
  assert.equal(p.sel, 0, 'left on a file selects its folder');
  key(p, 'End');
  key(p, 'Enter');
  await tick();
  assert.deepEqual(calls.opened, ['w/b.txt']);
  assert.equal(key(p, 'ContextMenu'), false, 'the Menu key is taken');
  assert.deepEqual([...document.querySelectorAll('.ctx-menu .menu-item')].map((i) => i.textContent.trim()).slice(0, 1), ['Open'], 'the selected row\'s menu');
  document.querySelector('.ctx-overlay').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  assert.equal(document.querySelector('.ctx-overlay'), null);
  const opening = p.toggleDir(p.rows[2]);
  await tick();
  assert.match(overlay().textContent, /"node_modules" usually holds thousands of files/);
  overlay().querySelectorAll('.dlg-btns button')[1].click();
  await opening;
  assert.equal(names(p).includes('m.js'), false, 'refused: stays closed');
});

test('new names are checked; entries are created, renamed and deleted to the recycle bin', async () => {
  const tree = { w: ['sub/', 'old.txt'], 'w/sub': [] };
  const { p, calls, fs } = panel(tree, 2);
  await p.setWorkspace({ drive: 'C', path: ['w'], name: 'w' });
  let done = p.newEntryIn(['w'], false);
  await answer('a?b');
  assert.equal(overlay().textContent.includes('A name cannot contain \\ / : * ? " < > |.'), true);
  await answer();
  await done;
  done = p.newEntryIn(['w'], false);
  await answer('old.txt');
  assert.match(overlay().textContent, /"old.txt" already exists here\./);
  await answer();
  await done;
  done = p.newEntryIn(['w', 'sub'], false);
  await answer('  new.md ');
  await done;
  assert.deepEqual(tree['w/sub'], ['new.md']);
  assert.deepEqual(calls.opened, ['w/sub/new.md']);
  assert.deepEqual(calls.states.at(-1), ['w/sub'], 'the target folder is expanded');
  assert.equal(p.rows[p.sel].name, 'new.md');
  done = p.renameEntry(p.rows.find((r) => r.name === 'old.txt'));
  await answer('renamed.txt');
  await done;
  assert.deepEqual(tree.w, ['sub/', 'renamed.txt']);
  assert.deepEqual(calls.renamed, [['w', 'old.txt'], ['w', 'renamed.txt']], 'the open tabs are told where the file went');
  done = p.deleteEntry(p.rows.find((r) => r.name === 'sub'));
  for (let i = 0; i < 20 && !overlay(); i++) await tick();
  assert.match(overlay().textContent, /Delete the folder "sub" and everything in it\?/);
  assert.match(overlay().textContent, /2 open tabs are in there: they keep their text, but saving one will write the file back\./);
  overlay().querySelector('.dlg-btns button').click();
  await done;
  assert.deepEqual(fs.trashed, [['w/sub', true]]);
  assert.deepEqual(calls.deleted, ['w', 'sub'], 'the open tabs are told their files are gone');
  assert.deepEqual(names(p), ['renamed.txt']);
  assert.equal(calls.changed, 3, 'the index is rebuilt after each change');
});

test('Rename... left as shown renames nothing, whatever the name holds; a name edited for real is taken', async () => {
  // Name on disk, text typed over the field (undefined: Enter at once), name afterwards.
  for (const [name, typed, want] of [
    ['line\nbreak.txt', undefined, 'line\nbreak.txt'],
    ['cr\rname.txt', undefined, 'cr\rname.txt'],
    ['tab\tname.txt', undefined, 'tab\tname.txt'],
    ['trailspace ', undefined, 'trailspace '],
    ['  lead.txt', undefined, '  lead.txt'],
    ['plain.txt', undefined, 'plain.txt'],
    ['plain.txt', ' plain.txt ', 'plain.txt'],
    ['plain.txt', 'edited.txt', 'edited.txt'],
    ['line\nbreak.txt', 'line break.txt', 'line break.txt'],
    ['trailspace ', 'trail space ', 'trail space'],
  ]) {
    const tree = { w: [name] };
    const { p, calls } = panel(tree);
    await p.setWorkspace({ drive: 'C', path: ['w'], name: 'w' });
    const done = p.renameEntry(p.rows[0]);
    for (let i = 0; i < 20 && !overlay(); i++) await tick();
    const input = overlay().querySelector('input');
    if (typed !== undefined) { input.value = typed; input.dispatchEvent(new Event('input', { bubbles: true })); }
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await done;
    assert.equal(overlay(), null, JSON.stringify([name, typed]) + ': no message');
    assert.deepEqual(tree.w, [want], JSON.stringify([name, typed]));
    assert.equal(calls.renamed === undefined, want === name, JSON.stringify([name, typed]) + ': renamed only when the name changed');
    p.el.remove();
  }
});

test('deleting a link to a folder asks about the link, not the folder and everything in it', async () => {
  const tree = { w: ['up@/', 'real/'], 'w/up': ['a.txt'], 'w/real': [] };
  const { p, fs } = panel(tree);
  await p.setWorkspace({ drive: 'C', path: ['w'], name: 'w' });
  for (const [name, question] of [['up', /^Delete the link "up"\? Only the link goes to the recycle bin/], ['real', /^Delete the folder "real" and everything in it\?/]]) {
    const done = p.deleteEntry(p.rows.find((r) => r.name === name));
    for (let i = 0; i < 20 && !overlay(); i++) await tick();
    assert.match(overlay().querySelector('.dlg-body').textContent, question);
    overlay().querySelector('.dlg-btns button').click();
    await done;
  }
  assert.deepEqual(fs.trashed, [['w/up', true], ['w/real', true]]);
});

test('a delete that fails says why, without advice for a permanent delete the tree does not offer', async () => {
  for (const [said, shown] of [
    ['Cannot move to the recycle bin: Permission denied. Use Shift+Delete to delete permanently.', 'Cannot move to the recycle bin: Permission denied.'],
    ['Refusing to delete a drive root', 'Refusing to delete a drive root'],
  ]) {
    const tree = { w: ['a.txt'] };
    const { p, fs, calls } = panel(tree);
    fs.remove = async () => { throw new Error(said); };
    await p.setWorkspace({ drive: 'C', path: ['w'], name: 'w' });
    const done = p.deleteEntry(p.rows[0]);
    await answer();
    assert.equal(overlay().querySelector('.dlg-title span').textContent, 'Delete');
    assert.equal(overlay().querySelector('.dlg-body').textContent, shown);
    await answer();
    await done;
    assert.deepEqual([tree.w, calls.deleted], [['a.txt'], undefined], 'nothing changes');
    p.el.remove();
  }
});

test('a folder the system cannot show in a file manager says why', async () => {
  const tree = { w: ['a.txt'] };
  const { p, calls, fs } = panel(tree);
  fs.open = async () => { throw new Error('Cannot open /w: no program that opens it is installed'); };
  await p.setWorkspace({ drive: 'C', path: ['w'], name: 'w' });
  p.menu(p.rows.find((r) => r.name === 'a.txt'), 10, 10);
  [...document.querySelectorAll('.menu-item')].find((e) => e.textContent.startsWith('Show in the file manager')).click();
  for (let i = 0; i < 20 && !calls.toasts; i++) await tick();
  assert.deepEqual(calls.toasts, [['Cannot open /w: no program that opens it is installed', 'error']]);
});
