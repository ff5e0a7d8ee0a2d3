// The tool dialogs in a page: problems block saving, the preview follows the
// fields, a shortcut names the command it takes over; the manage dialog
// restores the examples once.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

let editToolDialog, manageToolsDialog;
before(async () => {
  installDom();
  ({ editToolDialog, manageToolsDialog } = await import('./toolsdialog.js'));
});
const tick = () => new Promise((r) => setTimeout(r, 0));
const type = (input, value) => { input.value = value; input.dispatchEvent(new Event('input', { bubbles: true })); };
const button = (label) => [...document.querySelectorAll('.overlay .dlg-btns button')].find((b) => b.textContent === label);

test('editing a tool: unknown variables block saving, the preview and the shortcut note follow the fields', async () => {
  const env = { platform: 'linux', ctx: { fullPath: 'C:\\a b.py', dir: 'C:\\', fileName: 'a b.py', line: 1, col: 1, selection: '', word: '', home: '' },
    keyOwner: (combo) => (combo === 'Ctrl+S' ? 'Save' : null) };
  const p = editToolDialog({ id: 'tool1', name: '', command: '', dir: '', save: 'file', keepOpen: true, keys: '' }, [], env, 'new');
  await tick();
  const [name, command] = document.querySelectorAll('.overlay .tool-form input.input');
  type(name, 'Py');
  type(command, 'python3 $(target)');
  assert.equal(document.querySelector('.tool-problems').textContent, 'Unknown variable: $(TARGET)');
  assert.equal(button('Save').disabled, true);
  type(command, 'python3 $(FULL_CURRENT_PATH)');
  assert.equal(document.querySelector('.tool-problems').textContent, '');
  assert.equal(document.querySelector('.tool-preview').textContent, "Runs: python3 'C:\\a b.py'");
  const key = document.querySelector('.overlay input[aria-label="Shortcut"]');
  key.dispatchEvent(new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true, bubbles: true, cancelable: true }));
  assert.equal(key.value, 'Ctrl+S');
  assert.match(document.querySelector('.overlay').textContent, /Ctrl\+S is used by "Save"; this tool takes it over\./);
  button('Save').click();
  const r = await p;
  assert.equal(r.action, 'save');
  assert.deepEqual([r.tool.name, r.tool.command, r.tool.keys], ['Py', 'python3 $(FULL_CURRENT_PATH)', 'Ctrl+S']);
});

test('managing tools: restoring the examples adds the missing ones once', async () => {
  const saved = [];
  const p = manageToolsDialog([{ id: 'python', name: 'Mine', command: 'x', dir: '', save: 'file', keepOpen: true, keys: '' }],
    { platform: 'linux', ctx: {}, keyOwner: () => null, saveList: (l) => saved.push(l) });
  await tick();
  const side = (label) => [...document.querySelectorAll('.overlay .tool-side button')].find((b) => b.textContent === label);
  side('Restore the examples').click();
  await tick();
  assert.match(document.querySelector('.overlay').textContent, /4 examples added\./);
  assert.deepEqual(saved.at(-1).map((t) => t.id), ['python', 'terminal', 'node', 'git-status', 'open-default']);
  side('Restore the examples').click();
  await tick();
  assert.match(document.querySelector('.overlay').textContent, /All the examples are already in the list\./);
  assert.equal(saved.length, 1);
  button('Close').click();
  assert.equal(await p, null);
});
