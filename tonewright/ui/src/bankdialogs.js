// The soundbank export dialog (with its cover picture), the import flow that
// shows what a soundbank holds before it asks for the password and the
// approval of its legal statement, and the window-wide drops that route a
// picture to an open export dialog and a ".qel" file to the import flow.
// Texts from a soundbank reach the page as text only, never as markup.
import { call, listen } from './ipc.js';
import { tr } from './i18n.js';
import { showStatus } from './shared.js';
import { readSetting, writeSetting } from './settings.js';
import { el, button, openDialog, makeLedButton, busyDial } from './widgets.js';

const PICTURE = /\.(png|jpe?g|webp|bmp|gif)$/i;
const SOUNDBANK = /\.qel$/i;
const blank = (s) => !String(s ?? '').trim();

// What the rest of the page lends these dialogs: the remembered soundbank
// password and the patch browser (whether it is open; reloading it with a
// folder selected).
const hooks = { password: () => '', browserOpen: () => false, reloadBrowser: async () => {} };
export function configureBankDialogs(h) { Object.assign(hooks, h); }

// While an export dialog is open: prepare a dropped picture, and light the picture button.
let coverHooks = null;
export const exportDialogOpen = () => !!coverHooks;

function field(label, input) {
  const l = el('label', 'dialog-field');
  l.append(el('span', '', label), input);
  return l;
}
function input(type, value = '', placeholder = '') {
  const i = el('input');
  i.type = type;
  i.value = value;
  if (placeholder) i.placeholder = placeholder;
  return i;
}

/** The centred square of a picture at 1024 × 1024 on black, as a JPEG data URL. */
export function squareCover(img, d = globalThis.document) {
  const w = img.naturalWidth, h = img.naturalHeight;
  if (!w || !h) throw new Error('no pixels');
  const side = Math.min(w, h);
  const c = d.createElement('canvas');
  c.width = 1024; c.height = 1024;
  const g = c.getContext('2d');
  if (!g) throw new Error('no canvas');
  g.fillStyle = '#000';
  g.fillRect(0, 0, 1024, 1024);
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = 'high';
  g.drawImage(img, (w - side) / 2, (h - side) / 2, side, side, 0, 0, 1024, 1024);
  return c.toDataURL('image/jpeg', 0.9);
}

async function prepareCover(path) {
  const url = await call('read_image', { path });
  const img = new Image();
  await new Promise((resolve, reject) => { img.onload = resolve; img.onerror = reject; img.src = url; });
  try { return squareCover(img); } catch { throw tr('This picture cannot be read'); }
}

/** Opens "Export soundbank" for the given patch files. */
export async function openExportDialog(name, paths, factory) {
  if (!paths.length) { showStatus(tr('This folder has no patches to export')); return null; }
  let defaultDir = '';
  try { defaultDir = (await call('default_export_dir', {})) ?? ''; } catch { /* left empty */ }
  const d = openDialog(tr('Export soundbank'));
  d.element.classList.add('qel-export');
  d.body.append(el('p', 'dialog-text', tr('{n} patches will be packed into one encrypted .qel soundbank.', { n: paths.length })));

  // Cover picture.
  let cover = null, busyCount = 0;
  const pic = button('', 'qel-cover', tr('Click to choose a picture, or drop one here. Square, ideally 2048 × 2048; saved at 1024 × 1024'));
  const remove = makeLedButton(tr('Remove'), 'red', 'qel-cover-remove');
  const paintCover = () => {
    pic.replaceChildren();
    if (cover) { const i = el('img'); i.src = cover; i.alt = ''; pic.append(i); } else pic.append(el('span', '', tr('Cover picture (optional): click or drop')));
    remove.hidden = !cover;
    pic.classList.toggle('busy', busyCount > 0);
  };
  const prepare = async (path) => {
    busyCount++; paintCover();
    try { cover = await prepareCover(path); } catch (e) { showStatus(String(e?.message ?? e)); }
    busyCount--; paintCover();
  };
  pic.addEventListener('click', async () => {
    try { const p = await call('pick_image_file', {}); if (p) await prepare(p); } catch (e) { showStatus(String(e)); }
  });
  remove.addEventListener('click', () => { cover = null; paintCover(); });
  paintCover();
  const coverRow = el('div', 'qel-cover-row');
  coverRow.append(pic, remove);

  const nameIn = input('text', name);
  const author = input('text', readSetting('qelAuthor', ''), tr('Your name, or your studio’s'));
  const description = el('textarea'); description.rows = 3; description.placeholder = tr('What is in this bank, who it is for…');
  const remembered = hooks.password() ?? '';
  const pw = input('password', factory ? '' : remembered, factory ? tr('Factory patches use the built-in key') : tr('Password'));
  const pw2 = input('password', factory ? '' : remembered, factory ? tr('Factory patches use the built-in key') : tr('Password again'));
  pw.disabled = pw2.disabled = !!factory;
  const legalOn = input('checkbox');
  legalOn.checked = !!readSetting('qelLegalOn', false);
  const legalText = el('textarea'); legalText.rows = 7; legalText.value = readSetting('qelLegalText', '');
  legalText.placeholder = tr('Terms of use: licence, what the buyer may and may not do…');
  const legalBox = el('label', 'qel-legal-on');
  legalBox.append(legalOn, el('span', '', tr('Attach a legal statement (the buyer must approve it to import)')));
  const showLegal = () => { legalText.hidden = !legalOn.checked; };
  legalOn.addEventListener('change', showLegal);
  showLegal();
  const dest = input('text', readSetting('qelExportDir', '') || defaultDir);
  const browse = button(tr('Browse…'), 'small-button');
  browse.addEventListener('click', async () => {
    const start = dest.value.trim() || defaultDir || null;
    try { const f = await call('pick_folder', { start }); if (f) dest.value = f; } catch (e) { showStatus(String(e)); }
  });
  const destRow = el('div', 'qel-dest');
  destRow.append(dest, browse);
  const problem = el('div', 'dialog-problem');
  d.body.append(coverRow, field(tr('Soundbank name'), nameIn), field(tr('Author'), author), field(tr('Description'), description),
    field(tr('Password'), pw), field(tr('Confirm password'), pw2), legalBox, legalText, field(tr('Destination folder'), destRow), problem);

  const row = el('div', 'dialog-buttons');
  const cancel = makeLedButton(tr('Cancel'), 'red');
  const go = makeLedButton(tr('Export'), 'green', 'primary');
  row.append(cancel, go);
  d.body.append(row);
  cancel.addEventListener('click', () => d.close());
  const refuse = (text, focus) => { problem.textContent = text; focus.focus(); };
  go.addEventListener('click', async () => {
    if (blank(nameIn.value)) return refuse(tr('Give the soundbank a name.'), nameIn);
    if (!factory && blank(pw.value)) return refuse(tr('A password is required: the bank is encrypted with it.'), pw);
    if (!factory && pw.value !== pw2.value) return refuse(tr('The two passwords differ.'), pw2);
    if (legalOn.checked && blank(legalText.value)) return refuse(tr('Write the legal statement, or untick it.'), legalText);
    writeSetting('qelLegalOn', legalOn.checked);
    if (!blank(legalText.value)) writeSetting('qelLegalText', legalText.value);
    writeSetting('qelExportDir', dest.value.trim());
    writeSetting('qelAuthor', author.value.trim());
    problem.textContent = '';
    go.disabled = true;
    busyDial.begin();
    busyDial.set(tr('Exporting the soundbank'), 0);
    try {
      const path = await call('export_qel', {
        name: nameIn.value.trim(), paths, category: null, kind: factory ? 'factory' : 'user',
        password: factory ? null : pw.value, description: blank(description.value) ? null : description.value.trim(),
        legal: legalOn.checked ? legalText.value : null, destination: blank(dest.value) ? null : dest.value.trim(),
        author: blank(author.value) ? null : author.value.trim(), cover,
      });
      d.close();
      showStatus(tr('Exported to {path}', { path }));
    } catch (e) {
      problem.textContent = String(e);
      go.disabled = false;
    } finally {
      busyDial.end();
    }
  });

  coverHooks = { prepare, highlight: (on) => pic.classList.toggle('drop-target', !!on) };
  // The hooks go within half a second after the dialog is gone.
  const watch = setInterval(() => {
    if (d.element.isConnected) return;
    clearInterval(watch);
    coverHooks = null;
  }, 500);
  nameIn.focus();
  nameIn.select();
  return d;
}

/** Shows what a soundbank holds, asks for its password (and approval), imports it. */
export async function startImport(path) {
  if (!path) {
    try { path = await call('pick_qel_file', {}); } catch (e) { showStatus(String(e)); return null; }
    if (!path) return null;
  }
  let info;
  try {
    info = await call('inspect_qel', { path });
  } catch (e) {
    const m = openDialog(tr('Not a Tonewright soundbank'));
    m.body.append(el('p', 'dialog-text', tr('This file cannot be imported: {why}', { why: String(e) })));
    const ok = makeLedButton(tr('OK'), 'cyan', 'primary');
    ok.addEventListener('click', () => m.close());
    const row = el('div', 'dialog-buttons'); row.append(ok); m.body.append(row);
    ok.focus();
    return null;
  }
  const d = openDialog(tr('Import soundbank'));
  d.element.classList.add('qel-import');
  d.body.append(el('h3', 'qel-bank-name', info.name));
  if (!blank(info.author)) d.body.append(el('p', 'qel-author', tr('by {author}', { author: info.author })));
  d.body.append(el('p', 'qel-count', tr('{n} patches · will be added to Users › {bank}', { n: info.count, bank: info.name })));
  if (info.cover) { const i = el('img', 'qel-cover-view'); i.src = info.cover; i.alt = ''; d.body.append(i); }
  if (!blank(info.description)) d.body.append(el('p', 'qel-description', info.description));
  const pw = input('password', '', tr('Password'));
  d.body.append(field(tr('Password'), pw));
  const hasLegal = typeof info.legal === 'string';
  let approved = !hasLegal;
  const go = makeLedButton(tr('Import'), 'green', 'primary');
  const update = () => { go.disabled = !(approved && !blank(pw.value)); };
  if (hasLegal) {
    const box = el('div', 'qel-legal', info.legal);
    box.tabIndex = 0;
    const approve = button(tr('I approve'), 'small-button qel-approve');
    approve.addEventListener('click', () => {
      approved = !approved;
      approve.textContent = approved ? tr('✓ Approved') : tr('I approve');
      approve.classList.toggle('on', approved);
      update();
    });
    d.body.append(el('div', 'dialog-caption', tr('Legal statement')), box,
      el('p', 'dialog-text', tr('This soundbank comes with terms of use. Read them, then click I approve to import it.')), approve);
  }
  const problem = el('div', 'dialog-problem');
  const row = el('div', 'dialog-buttons');
  const cancel = makeLedButton(tr('Cancel'), 'red');
  row.append(cancel, go);
  d.body.append(problem, row);
  cancel.addEventListener('click', () => d.close());
  pw.addEventListener('input', update);
  const run = async () => {
    if (go.disabled) return;
    go.disabled = true;
    problem.textContent = '';
    busyDial.begin();
    busyDial.set(tr('Importing the soundbank'), 0);
    try {
      const r = await call('import_qel', { path, password: pw.value, approved: hasLegal ? info.legal : null });
      d.close();
      showStatus(tr('Imported {n} patches from {bank}', { n: r.written, bank: r.bank }));
      if (hooks.browserOpen()) await hooks.reloadBrowser(`Users/${r.bank}`);
    } catch (e) {
      problem.textContent = String(e);
      update();
    } finally {
      busyDial.end();
    }
  };
  go.addEventListener('click', run);
  pw.addEventListener('keydown', (e) => { if (e.key === 'Enter') run(); });
  update();
  pw.focus();
  return d;
}

/** One event of the shell's file drags: enter/over/leave light the cover button; a drop routes the files. */
export function handleFileDrag(e) {
  const type = e?.type;
  if (type === 'enter' || type === 'over') { coverHooks?.highlight(true); return; }
  if (type === 'leave' || type === 'cancel') { coverHooks?.highlight(false); return; }
  if (type !== 'drop') return;
  coverHooks?.highlight(false);
  const paths = Array.isArray(e.paths) ? e.paths.filter((p) => typeof p === 'string') : [];
  const picture = paths.find((p) => PICTURE.test(p));
  if (coverHooks && picture) { coverHooks.prepare(picture); return; }
  const bank = paths.find((p) => SOUNDBANK.test(p));
  if (bank) { startImport(bank); return; }
  if (paths.length && hooks.browserOpen()) showStatus(tr('Drop a .qel soundbank to import it'));
}

/** Listens to the shell's file drags for as long as the page lives. */
export function installBankDrops() {
  listen('shell:drag-drop', handleFileDrag).catch(() => { /* no shell: nothing is dropped */ });
}

