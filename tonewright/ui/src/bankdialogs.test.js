import { fakeBackend, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';
import { configureBankDialogs, openExportDialog, startImport, handleFileDrag, exportDialogOpen } from './bankdialogs.js';

const status = document.createElement('div');
m.setStatusLine(status);
const settle = async () => { for (let i = 0; i < 6; i++) await flush(); };
const buttonOf = (d, text) => [...d.element.querySelectorAll('button')].find((b) => b.textContent.includes(text));
const fieldOf = (d, label) => [...d.element.querySelectorAll('.dialog-field')].find((f) => f.firstChild.textContent === label)?.querySelector('input, textarea');

test('a factory export sends no password, even with one remembered, and never compares the two', async () => {
  const backend = fakeBackend({ default_export_dir: () => '/x/exports', export_qel: () => '/x/exports/F.qel' });
  configureBankDialogs({ password: () => 'remembered' });
  const d = await openExportDialog('F', ['/p/a.tonewright'], true);
  assert.equal(fieldOf(d, 'Password').disabled, true);
  assert.equal(fieldOf(d, 'Password').value, '');
  assert.equal(fieldOf(d, 'Password').placeholder, 'Factory patches use the built-in key');
  assert.equal(fieldOf(d, 'Destination folder').value, '/x/exports');
  buttonOf(d, 'Export').click();
  await settle();
  const [, args] = backend.calls.find(([n]) => n === 'export_qel');
  assert.equal(args.password, null);
  assert.equal(args.kind, 'factory');
  assert.equal(args.category, null);
  assert.equal(status.textContent, 'Exported to /x/exports/F.qel');
  assert.equal(d.element.isConnected, false);
});

test('the export dialog refuses its own input before anything is sent', async () => {
  const backend = fakeBackend({ default_export_dir: () => '', export_qel: () => { throw 'the description is too long (at most 4096 bytes)'; } });
  configureBankDialogs({ password: () => 'pw' });
  const d = await openExportDialog('  ', ['/p/a.tonewright'], false);
  const problem = d.element.querySelector('.dialog-problem');
  const go = buttonOf(d, 'Export');
  go.click();
  assert.equal(problem.textContent, 'Give the soundbank a name.');
  fieldOf(d, 'Soundbank name').value = 'Mine';
  fieldOf(d, 'Confirm password').value = 'other';
  go.click();
  assert.equal(problem.textContent, 'The two passwords differ.');
  fieldOf(d, 'Confirm password').value = 'pw';
  const tick = d.element.querySelector('.qel-legal-on input');
  tick.checked = true;
  tick.dispatchEvent(new Event('change'));
  go.click();
  assert.equal(problem.textContent, 'Write the legal statement, or untick it.');
  assert.equal(backend.calls.filter(([n]) => n === 'export_qel').length, 0);
  d.element.querySelector('.qel-legal-on + textarea').value = 'typed, then unticked';
  tick.checked = false;
  tick.dispatchEvent(new Event('change'));
  go.click();
  await settle();
  const [, args] = backend.calls.find(([n]) => n === 'export_qel');
  assert.equal(args.legal, null);
  assert.equal(args.password, 'pw');
  assert.equal(args.name, 'Mine');
  // The command's sentence shows in the dialog, which stays open for another try.
  assert.equal(problem.textContent, 'the description is too long (at most 4096 bytes)');
  assert.equal(go.disabled, false);
  d.close();
});

test('import needs the password and, for a bank with terms, the approval; it sends the statement it showed', async () => {
  const backend = fakeBackend({
    inspect_qel: ({ path }) => ({ path, name: 'Night <b>Drive</b>', author: 'Ana', description: '', legal: 'Be nice', count: 3, cover: null }),
    import_qel: () => ({ bank: 'Night Drive', owner: '', written: 3, categories: ['Pad'] }),
  });
  const d = await startImport('/b/night.qel');
  assert.equal(d.element.querySelector('.qel-bank-name').textContent, 'Night <b>Drive</b>');
  assert.equal(d.element.querySelector('b'), null);
  assert.match(d.body.textContent, /by Ana/);
  assert.match(d.body.textContent, /3 patches · will be added to Users › Night <b>Drive<\/b>/);
  const go = buttonOf(d, 'Import');
  const approve = d.element.querySelector('.qel-approve');
  const pw = fieldOf(d, 'Password');
  pw.value = 'secret';
  pw.dispatchEvent(new Event('input'));
  assert.equal(go.disabled, true);
  approve.click();
  assert.equal(approve.textContent, '✓ Approved');
  assert.equal(go.disabled, false);
  approve.click();
  assert.equal(go.disabled, true);
  approve.click();
  go.click();
  await settle();
  assert.deepEqual(backend.calls.find(([n]) => n === 'import_qel')[1], { path: '/b/night.qel', password: 'secret', approved: 'Be nice' });
  assert.equal(status.textContent, 'Imported 3 patches from Night Drive');
});

test('a file that is no soundbank ends the flow with its reason', async () => {
  fakeBackend({ inspect_qel: () => { throw 'not a Tonewright soundbank (.qel)'; } });
  await startImport('/b/x.qel');
  const box = [...document.querySelectorAll('.dialog')].pop();
  assert.match(box.textContent, /Not a Tonewright soundbank/);
  assert.match(box.textContent, /This file cannot be imported: not a Tonewright soundbank \(\.qel\)/);
  buttonOf({ element: box }, 'OK').click();
});

test('drops: a picture becomes the open export dialog’s cover, else a soundbank starts the import', async () => {
  const backend = fakeBackend({ default_export_dir: () => '', read_image: () => { throw 'not a picture: x'; },
    inspect_qel: ({ path }) => ({ path, name: 'B', author: '', description: '', legal: null, count: 1, cover: null }) });
  let browserOpen = true;
  configureBankDialogs({ browserOpen: () => browserOpen });
  const d = await openExportDialog('E', ['/p/a.tonewright'], false);
  assert.equal(exportDialogOpen(), true);
  handleFileDrag({ type: 'enter' });
  assert.ok(d.element.querySelector('.qel-cover').classList.contains('drop-target'));
  handleFileDrag({ type: 'drop', paths: ['/d/bank.qel', '/d/Cover.PNG'] });
  await settle();
  assert.deepEqual(backend.calls.filter(([n]) => n === 'read_image' || n === 'inspect_qel').map(([n, a]) => [n, a.path]), [['read_image', '/d/Cover.PNG']]);
  d.close();
  await new Promise((r) => setTimeout(r, 600));
  assert.equal(exportDialogOpen(), false);
  handleFileDrag({ type: 'drop', paths: ['/d/bank.QEL', '/d/Cover.png'] });
  await settle();
  assert.equal(backend.calls.filter(([n]) => n === 'inspect_qel').length, 1);
  [...document.querySelectorAll('.dialog')].pop().querySelector('.dialog-x').click();
  handleFileDrag({ type: 'drop', paths: ['/d/notes.txt'] });
  assert.equal(status.textContent, 'Drop a .qel soundbank to import it');
  status.textContent = '';
  browserOpen = false;
  handleFileDrag({ type: 'drop', paths: ['/d/notes.txt'] });
  assert.equal(status.textContent, '');
});
