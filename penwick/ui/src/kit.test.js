import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

let kit;
before(async () => {
  const dom = new JSDOM('<!doctype html><div id="app" tabindex="-1"></div>', { pretendToBeVisual: true });
  for (const k of ['window', 'document', 'Node', 'HTMLElement', 'HTMLButtonElement', 'KeyboardEvent', 'MouseEvent', 'Event', 'DOMException', 'innerWidth', 'innerHeight'])
    globalThis[k] = dom.window[k];
  globalThis.performance ??= dom.window.performance;
  kit = await import('./kit.js');
});
const key = (target, k, o = {}) => target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...o }));
const overlay = () => [...document.querySelectorAll('.overlay')].at(-1);

test('el inserts strings as text and skips empty children', () => {
  const e = kit.el('div', { cls: 'x', attrs: { title: '<b>' } }, '<img src=x onerror=alert(1)>', null, false, kit.el('span', { text: '<i>' }));
  assert.equal(e.querySelector('img'), null);
  assert.equal(e.textContent, '<img src=x onerror=alert(1)><i>');
  assert.equal(e.getAttribute('title'), '<b>');
});

test('prompt: Escape answers null, OK with an empty field answers ""', async () => {
  let p = kit.promptBox('T', 'Name:', 'typed');
  assert.equal(kit.isDialogOpen(), true);
  key(document.activeElement, 'Escape');
  assert.equal(await p, null);
  assert.equal(kit.isDialogOpen(), false);
  p = kit.promptBox('T', 'Name:', '');
  key(document.activeElement, 'Enter');
  assert.equal(await p, '');
  p = kit.promptBox('T', 'Name:', 'notes.txt', { select: 'base' });
  const input = overlay().querySelector('input');
  assert.deepEqual([input.selectionStart, input.selectionEnd], [0, 5]);
  key(input, 'Escape');
  await p;
});

test('dialog keys: Enter in a text area is no choice, access keys and arrows on buttons', async () => {
  const ta = kit.el('textarea');
  const outside = kit.el('button', { text: 'outside' });
  document.body.append(outside);
  outside.focus();
  let p = kit.showDialog('T', ta, { buttons: [{ label: 'Save', value: 's', primary: true, key: 's' }, { label: "Don't save", value: 'd', key: 'd' }], focus: () => ta });
  key(ta, 'Enter');
  assert.equal(kit.isDialogOpen(), true);
  const buttons = overlay().querySelectorAll('.dlg-btns button');
  assert.equal(buttons[0].querySelector('u').textContent, 'S');
  buttons[0].focus();
  key(buttons[0], 'ArrowLeft');
  assert.equal(document.activeElement, buttons[1]);
  key(buttons[1], 'd');
  assert.equal(await p, 'd');
  // A letter taken only with Alt: a plain one does nothing, and the button names its key.
  p = kit.showDialog('T', 'x', { buttons: [{ label: 'Keep', value: 'k', primary: true, key: 'k' }, { label: 'Reload', value: 'r', key: 'r', altKey: true }] });
  const reload = overlay().querySelectorAll('.dlg-btns button')[1];
  assert.equal(reload.title, 'Alt+R');
  key(reload, 'r');
  assert.equal(kit.isDialogOpen(), true);
  key(reload, 'r', { altKey: true });
  assert.equal(await p, 'r');
  assert.equal(document.activeElement, outside, 'focus goes back where it was');
  outside.focus();
  p = kit.messageBox('T', 'x');
  outside.remove();
  key(document.activeElement, 'Escape');
  await p;
  assert.equal(document.activeElement, document.getElementById('app'), 'or to the app root when that element left the page');
});

test('a confirmation that destroys something starts on Cancel and takes no Enter as yes', async () => {
  const ask = (danger) => kit.confirmBox('File exists', '"page.html" already exists in this folder. Replace it?', 'Replace', danger);
  for (const [danger, focused, enter] of [[true, 'Cancel', false], [false, 'Replace', true]]) {
    let p = ask(danger);
    assert.equal(document.activeElement.textContent, focused, `danger ${danger}`);
    // Enter away from the buttons (after a click on the text) answers as the first focus would.
    overlay().querySelector('.dialog').focus();
    key(document.activeElement, 'Enter');
    assert.equal(await p, enter, `danger ${danger}`);
    p = ask(danger);
    overlay().querySelector('.dlg-btns .btn.primary').click();
    assert.equal(await p, true, `danger ${danger}: the button still answers a click`);
  }
});

test('picker: empty list, filter resets the highlight, wrapping and page keys', async () => {
  let p = kit.pickFromList('Empty', []);
  assert.equal(overlay().querySelector('.pick-list').textContent, 'Nothing matches.');
  key(document.activeElement, 'Enter');
  key(document.activeElement, 'ArrowDown');
  assert.equal(kit.isDialogOpen(), true, 'Enter does nothing on an empty list');
  key(document.activeElement, 'Escape');
  assert.equal(await p, null);
  const items = Array.from({ length: 20 }, (_, i) => ({ label: 'item ' + i, value: i, hint: i === 3 ? 'marked' : undefined }));
  p = kit.pickFromList('Pick', items, { start: 5 });
  const input = overlay().querySelector('.pick-in');
  input.value = 'mark';
  input.dispatchEvent(new Event('input'));
  assert.equal(overlay().querySelectorAll('.pick-row').length, 1, 'label, a blank and the hint are searched');
  input.value = '';
  input.dispatchEvent(new Event('input'));
  assert.equal(overlay().querySelector('.pick-row.on').textContent, 'item 0');
  key(input, 'ArrowUp');
  assert.equal(overlay().querySelector('.pick-row.on').textContent, 'item 19');
  key(input, 'Enter');
  assert.equal(await p, 19);
  const cases = [['PageDown', false, 19, 20, 19], ['ArrowDown', false, 19, 20, 0], ['PageUp', false, 3, 20, 0], ['End', true, 0, 5, 4], ['Home', false, 2, 5, undefined], ['ArrowDown', false, -1, 3, 0]];
  for (const [k, ctrl, i, n, want] of cases) assert.equal(kit.pickerMove(k, ctrl, i, n), want, `${k} from ${i}`);
});

test('progress updates closer than 40 ms are dropped; a box without cancel still reports Escape', async () => {
  let t = 0;
  const box = kit.progressBox('Copy', false, () => t);
  box.update({ file: 'a', done: 1, total: 4, bytesDone: 1024, bytesTotal: 2048 });
  t = 10;
  box.update({ file: 'b', done: 2, total: 4, bytesDone: 0, bytesTotal: 0 });
  assert.equal(box.elements.file.textContent, 'a');
  assert.equal(box.elements.bar.style.width, '50%');
  assert.equal(box.elements.slim.style.width, '25%');
  assert.equal(box.elements.info.textContent, '1 / 4 items  -  1 024 / 2 048 bytes');
  assert.equal(overlay().querySelector('.dlg-btns'), null);
  key(document.activeElement, 'Escape');
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(box.cancelled, true);
  box.close();
  // Work counted in lines says lines.
  const lines = kit.progressBox('Format', true, () => 0);
  lines.update({ file: 'f', done: 3, total: 9, lines: true });
  assert.equal(lines.elements.info.textContent, '3 / 9 lines');
  lines.close();
});

test('a box drawn after a wait holds the keys and clicks meanwhile, and Escape cancels it', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const outside = document.getElementById('app');
  const seen = [];
  for (const type of ['keydown', 'click']) outside.addEventListener(type, (e) => seen.push(type + ' ' + (e.key ?? '')));
  for (const [after, end] of [[1000, 'shown'], [1000, 'escape'], [1000, 'closed']]) {
    outside.focus();
    const box = kit.progressBox('Find', true, undefined, after);
    const o = overlay();
    assert.equal(o.classList.contains('overlay-wait'), true, end);
    // Not laid out meanwhile: the focus stays where it was.
    assert.equal(document.activeElement, outside, end);
    assert.equal(kit.isDialogOpen(), true);
    key(outside, 'a');
    outside.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    assert.deepEqual(seen, [], end);
    if (end === 'shown') {
      t.mock.timers.tick(after);
      assert.equal(o.classList.contains('overlay-wait'), false);
      assert.equal(document.activeElement.textContent, 'Cancel (Esc)');
      key(document.activeElement, 'Escape');
    } else if (end === 'escape') {
      key(outside, 'Escape');
    } else {
      box.close();
    }
    await new Promise((r) => setImmediate(r));
    assert.equal(box.cancelled, true, end);
    assert.equal(kit.isDialogOpen(), false, end);
    assert.equal(o.isConnected, false, end);
    key(outside, 'b');
    assert.deepEqual(seen, ['keydown b'], end);
    seen.length = 0;
  }
});

test('context menus stay inside the window; the menu bar wraps and swallows F-keys', () => {
  assert.deepEqual(kit.placeMenu(1000, 760, 200, 100, 1024, 768), { left: 820, top: 664 });
  assert.deepEqual(kit.placeMenu(-5, 10, 0, 0, 0, 0), { left: 4, top: 10 });
  const menus = [{ items: [1, 2] }, { items: [1] }, { items: [1, 2, 3] }];
  assert.deepEqual(kit.menuBarKey('ArrowRight', false, 2, 1, menus), { menu: 0, item: 0 });
  assert.deepEqual(kit.menuBarKey('ArrowUp', false, 0, 0, menus), { menu: 0, item: 1 });
  assert.deepEqual(kit.menuBarKey('F5', false, 1, 0, menus), { menu: 1, item: 0 });
  assert.equal(kit.menuBarKey('F10', false, 1, 0, menus), 'close');
  assert.equal(kit.menuBarKey('x', false, 1, 0, menus), null);
});

test('menu bar by mouse: pressing another menu name opens that menu, pressing an item chooses it, outside closes', async () => {
  const menus = [{ name: 'Files', items: [{ title: 'Open' }] }, { name: 'Edit', items: [{ title: 'Undo' }, { title: 'Redo' }] }];
  const press = (e) => e.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  const shown = () => [...document.querySelectorAll('.menu-drop .mi-title')].map((t) => t.textContent);
  let p = kit.showMenuBar(menus, 0);
  assert.deepEqual(shown(), ['Open']);
  press(document.querySelectorAll('.menu-bar .menu-name')[1]);
  assert.equal(kit.isMenuOpen(), true, 'still open');
  assert.deepEqual(shown(), ['Undo', 'Redo']);
  document.querySelectorAll('.menu-drop .menu-item')[0].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 1 }));
  assert.equal(kit.isMenuOpen(), true, 'a middle press chooses nothing');
  press(document.querySelectorAll('.menu-drop .menu-item')[1]);
  assert.equal((await p).title, 'Redo');
  p = kit.showMenuBar(menus, 1);
  press(document.querySelector('.menu-overlay'));
  assert.equal(await p, null);
  assert.equal(kit.isMenuOpen(), false);
});

test('context menu: arrows skip disabled items, Enter runs the chosen one', async () => {
  let ran = '';
  const p = kit.showContextMenu([{ title: 'A', disabled: true }, { title: 'B', run: () => (ran = 'B') }, { title: 'C', disabled: true }], 10, 10);
  assert.equal(kit.isMenuOpen(), true);
  const ov = document.querySelector('.ctx-overlay');
  key(ov, 'ArrowDown');
  key(ov, 'ArrowDown');
  key(ov, 'Enter');
  assert.equal((await p).title, 'B');
  assert.equal(ran, 'B');
  assert.equal(kit.isMenuOpen(), false);
});

test('context menu: the keys go where the caller says when it closes, before its item runs', async () => {
  const field = kit.el('input');
  document.body.append(field);
  for (const [how, item] of [['Escape', null], ['Enter', 'B']]) {
    field.focus();
    let seen = null;
    const p = kit.showContextMenu([{ title: 'B', run: () => { seen = document.activeElement; } }], 10, 10, field);
    assert.notEqual(document.activeElement, field, 'the menu has the keys');
    const ov = document.querySelector('.ctx-overlay');
    if (item) key(ov, 'ArrowDown');
    key(ov, how);
    assert.equal((await p)?.title ?? null, item);
    assert.equal(document.activeElement, field, how);
    // An item that asks something remembers, for its own close, where the keys were.
    if (item) assert.equal(seen, field);
  }
  field.remove();
});

test('error texts', () => {
  assert.equal(kit.errorText(new Error('Not found')), 'Not found');
  assert.equal(kit.errorText('plain'), 'plain');
  assert.equal(kit.errorText(new DOMException('no', 'NotAllowedError')), 'NotAllowedError: no');
});

test('the page\'s links are never followed by the web view: a middle click reaches the page as a click', () => {
  const box = kit.el('div', { html: '<a href="docs/b.md"><b>file</b></a> <a href="#top">top</a> <a href="blob:x" download="x.txt">save</a> <span>text</span>' });
  document.body.append(box);
  const undo = kit.holdLinks(window);
  const clicked = [];
  box.addEventListener('click', (e) => clicked.push(e.target.textContent));
  const send = (target, type, button, Kind = MouseEvent) => {
    const e = new Kind(type, { bubbles: true, cancelable: true, button });
    target.dispatchEvent(e);
    return e.defaultPrevented;
  };
  const [file, top, save, text] = [box.querySelector('b'), box.querySelector('a[href="#top"]'), box.querySelector('a[download]'), box.querySelector('span')];
  const cases = [
    // target, event, button, default prevented, clicks the page saw
    [file, 'auxclick', 1, true, ['file']],
    [file, 'mousedown', 1, true, []],
    [file, 'click', 0, true, ['file']],
    [top, 'click', 0, true, ['top']],
    [file, 'auxclick', 2, true, []],
    [file, 'dragstart', 0, true, []],
    [save, 'click', 0, false, ['save']],
    [text, 'auxclick', 1, false, []],
    [text, 'mousedown', 1, false, []],
  ];
  for (const [target, type, button, prevented, clicks] of cases) {
    clicked.length = 0;
    assert.equal(send(target, type, button, type === 'dragstart' ? Event : MouseEvent), prevented, `${type} ${button} on ${target.textContent}`);
    assert.deepEqual(clicked, clicks, `${type} ${button} on ${target.textContent}`);
  }
  undo();
  assert.equal(send(file, 'click', 0), false, 'undone');
  box.remove();
});
