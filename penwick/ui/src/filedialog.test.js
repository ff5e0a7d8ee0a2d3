import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { parsePathText, driveChoices, fileDialog, nameProblem } from './filedialog.js';
import { installDom } from './test_dom.js';

test('typed paths', () => {
  const cases = [
    ['d:/work/notes.txt', { drive: 'D', path: ['work'], name: 'notes.txt' }],
    ['a\\..\\..\\b', { drive: 'C', path: ['b'], name: '' }],
    ['C:\\dir.old\\sub', { drive: 'C', path: ['dir.old', 'sub'], name: '' }],
    ['archive.tar.gz', { drive: 'C', path: [], name: 'archive.tar.gz' }],
    ['..', { drive: 'C', path: [], name: '' }],
    ['\\\\?\\C:\\x', { drive: 'C', path: ['?', 'C:', 'x'], name: '' }],
    ['C:', { drive: 'C', path: [], name: '' }],
    ['x/./y/...', { drive: 'C', path: ['x', 'y', '...'], name: '' }],
  ];
  for (const [text, want] of cases) assert.deepEqual(parsePathText(text, 'C'), want, text);
  assert.equal(parsePathText('   ', 'C'), null);
});

test('drive choices from the native information, or C alone', () => {
  assert.deepEqual(driveChoices(null), [{ value: 'C', text: 'C:' }]);
  assert.deepEqual(driveChoices({ drives: [{ id: 'C', label: 'Windows', kind: 'fixed' }, { id: 'D', label: '', kind: 'cdrom' }] }),
    [{ value: 'C', text: 'C: Windows' }, { value: 'D', text: 'D: cdrom' }]);
});

// The dialog in jsdom over a fake shell whose drive C holds a few files and folders.
let tree;
const settle = () => new Promise((r) => setImmediate(r));
const rowNamed = (n) => [...document.querySelectorAll('.fb-dlg .fb-row')].find((r) => r.querySelector('.fb-nm').textContent === n);
const mouse = (target, type) => target.dispatchEvent(new MouseEvent(type, { bubbles: true }));
const key = (target, k) => target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
const button = (label) => [...document.querySelectorAll('.fb-dlg button')].find((b) => b.textContent === label);
// Whether the dialog's answer is still to come once everything pending has run.
const pending = async (p) => (await Promise.race([p, settle().then(() => pending)])) === pending;

before(() => {
  installDom('<!doctype html><body><div id="app" tabindex="-1"></div></body>');
  window.__TRAMSEL_SHELL__ = {
    invoke: async (cmd, args) => {
      if (cmd === 'fs_list') {
        const here = tree[args.path.join('/')];
        if (!here) throw 'Not found';
        return Object.entries(here).map(([name, isDir]) => ({ name, isDir, size: isDir ? 0 : 5, mtime: 0, hidden: false }));
      }
      if (cmd === 'fs_stat') return null;
      throw `Unknown command ${cmd}`;
    },
  };
  tree = {
    '': { 'Apple.txt': false, 'Banana.txt': false, sub: true },
    sub: { 'Cherry.txt': false },
    many: Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`f${String(i + 1).padStart(2, '0')}.txt`, false])),
  };
});

test('a name chosen in one folder is not taken into another; the name being saved stays', async () => {
  // Open: Apple.txt clicked, then the folder sub entered.
  let p = fileDialog();
  await settle();
  mouse(rowNamed('Apple.txt'), 'click');
  mouse(rowNamed('sub'), 'dblclick');
  await settle();
  button('Open').click();
  assert.ok(await pending(p), 'nothing is chosen in sub yet');
  mouse(rowNamed('Cherry.txt'), 'click');
  button('Open').click();
  assert.deepEqual(await p.then((c) => [c.path, c.name]), [['sub'], 'Cherry.txt']);

  // Open: a typed path names Apple.txt, then a folder row is clicked; Open goes into that folder.
  p = fileDialog();
  await settle();
  const pathField = document.querySelector('.fb-dlg .fb-path');
  pathField.value = 'C:\\Apple.txt';
  key(pathField, 'Enter');
  await settle();
  mouse(rowNamed('sub'), 'click');
  button('Open').click();
  await settle();
  assert.equal(pathField.value, 'C:\\sub');
  assert.ok(await pending(p));
  key(document.activeElement, 'Escape');
  assert.equal(await p, null);

  // Save as: the name field is the file being saved, wherever the user goes.
  for (const [pick, want] of [['click', 'new.txt'], ['dblclick', 'Apple.txt']]) {
    p = fileDialog({ save: true, defaultName: 'new.txt' });
    await settle();
    mouse(rowNamed('Apple.txt'), pick);
    mouse(rowNamed('sub'), 'dblclick');
    await settle();
    button('Save').click();
    assert.deepEqual(await p.then((c) => [c.path, c.name]), [['sub'], want], pick);
  }
});

test('Home, End, Page Down and Page Up move the marked row, which Enter opens', async () => {
  const p = fileDialog({ start: { drive: 'C', path: ['many'] } });
  await settle();
  const list = document.querySelector('.fb-dlg .fb-list');
  const index = () => [...document.querySelectorAll('.fb-dlg .fb-row')].findIndex((r) => r.classList.contains('sel'));
  const steps = [];
  for (const k of ['End', 'PageDown', 'Home', 'PageDown', 'PageDown', 'PageUp', 'PageUp', 'PageUp', 'End', 'PageUp']) {
    key(list, k);
    steps.push(index());
  }
  const [end, endDown, home, down1, down2, up1, up2, up3, end2, endUp] = steps;
  assert.deepEqual([end, endDown, home, up3, end2], [30, 30, 0, 0, 30], 'the ends, and no step past them');
  assert.ok(down1 > 1 && down2 > down1 && up1 === down1 && up2 === 0, `pages: ${steps}`);
  assert.equal(endUp, 30 - down1, 'a page up from the end');
  key(list, 'Enter');
  assert.deepEqual(await p.then((c) => [c.path, c.name]), [['many'], `f${String(endUp).padStart(2, '0')}.txt`]);
});

test('a name the folder cannot hold is refused while the dialog stays open', async () => {
  const p = fileDialog({ save: true });
  await settle();
  const name = document.querySelector('.fb-dlg .fb-name-in');
  const msg = document.querySelector('.fb-dlg .fb-msg');
  const chars = 'A file name cannot contain any of these characters: \\ /';
  for (const [typed, want] of [['sub/u16be.txt', chars], ['a\\b.txt', chars], ['..', '".." cannot be a file name'], ['.', '"." cannot be a file name']]) {
    name.value = typed;
    key(name, 'Enter');
    assert.ok(await pending(p), typed);
    assert.equal(msg.hidden, false, typed);
    assert.equal(msg.textContent, want, typed);
    assert.equal(document.activeElement, name, typed);
  }
  name.value = '.hidden.txt';
  name.dispatchEvent(new Event('input', { bubbles: true }));
  assert.equal(msg.hidden, true, 'the message goes when the name is edited');
  button('Save').click();
  assert.deepEqual(await p.then((c) => [c.path, c.name]), [[], '.hidden.txt']);
  for (const ok of ['notes.txt', 'a.b.c', '...x', 'name with blanks', 'c:x.txt', 'what?.txt', '*.txt', 'a"b".txt', '<x>|y']) assert.equal(nameProblem(ok), '', ok);
});

test('Save as takes a name left as the field shows it as the name it was given; a typed name is trimmed', async () => {
  tree.odd = { 'trail ': false, 'line\nbreak.txt': false };
  // The name given (or the file picked in the list), the text typed over it (undefined: untouched), the answer.
  for (const [given, picked, typed, want] of [
    ['line\nbreak.txt', null, undefined, 'line\nbreak.txt'],
    ['cr\rname.txt', null, undefined, 'cr\rname.txt'],
    ['tab\tname.txt', null, undefined, 'tab\tname.txt'],
    ['trailspace ', null, undefined, 'trailspace '],
    ['new.txt', 'trail ', undefined, 'trail '],
    ['new.txt', 'line\nbreak.txt', undefined, 'line\nbreak.txt'],
    ['trailspace ', null, ' other.txt ', 'other.txt'],
    ['line\nbreak.txt', null, 'line break.txt', 'line break.txt'],
  ]) {
    const p = fileDialog({ save: true, defaultName: given, start: { drive: 'C', path: ['odd'] } });
    await settle();
    const name = document.querySelector('.fb-dlg .fb-name-in');
    if (picked) mouse(rowNamed(picked), 'dblclick');
    if (typed !== undefined) { name.value = typed; name.dispatchEvent(new Event('input', { bubbles: true })); }
    key(name, 'Enter');
    assert.deepEqual(await p.then((c) => [c.path, c.name]), [['odd'], want], JSON.stringify([given, picked, typed]));
  }
});
