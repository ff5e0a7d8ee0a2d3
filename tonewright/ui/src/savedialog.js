// The "Save patch" dialog: saves the panel's current patch document as an
// own patch file, under a name, a Users folder and a mood.
import { call } from './ipc.js';
import { tr } from './i18n.js';
import { getMirror, showStatus } from './shared.js';
import { patchState, paintPatchBar, markPatchClean, forgetPatchList } from './patchstate.js';
import { initPatch } from './prepare.js';
import { el, makeLedButton, openDialog, askText } from './widgets.js';
import { CATEGORIES, MOODS } from './browsermodel.js';

const hooks = { send: call };
/** Tests replace the command call. */
export function configureSaveDialog(options) { Object.assign(hooks, options); }

/** The heading and the name field's first text. */
export function saveHeading(loaded, panelName) {
  const same = !!loaded && (!panelName || panelName === loaded.name);
  const name = same ? loaded.name : panelName || 'My patch';
  let heading;
  if (same && loaded.owned) heading = tr('Save {name} (overwrites your patch)', { name });
  else if (same) heading = tr('Save {name} as your own copy (factory patches are not changed)', { name });
  else heading = tr('Save your patch');
  return { same, name, heading };
}

/** The folder choices: the loaded category (same patch only), the user folders, the fixed categories, each once. */
export function folderChoices(loaded, same, userFolders) {
  const out = [];
  for (const f of [...(same && loaded?.category ? [loaded.category] : []), ...userFolders, ...CATEGORIES])
    if (f && !out.includes(f)) out.push(f);
  return out;
}

/** The document to save: the current one (or the init patch) with `solo` -1. */
export function saveDocument(doc) {
  const d = doc ? JSON.parse(JSON.stringify(doc)) : initPatch();
  d.solo = -1;
  return d;
}

export async function openSaveDialog() {
  const loaded = patchState().loadedPatch;
  const doc = getMirror();
  const { same, name, heading } = saveHeading(loaded, doc?.patchName ?? '');
  let userFolders = [];
  try {
    const f = await hooks.send('list_user_folders', {});
    userFolders = Array.isArray(f) ? f.filter((x) => typeof x === 'string') : [];
  } catch { userFolders = []; }
  const d = openDialog(tr('Save patch'));
  d.element.classList.add('save-dialog');
  d.body.append(el('p', 'dialog-text save-heading', heading));

  const nameLabel = el('label', 'dialog-field');
  nameLabel.append(el('span', '', tr('Name')));
  const nameField = el('input', 'save-name');
  nameField.type = 'text';
  nameField.value = name;
  nameLabel.append(nameField);

  const folderLabel = el('label', 'dialog-field');
  folderLabel.append(el('span', '', tr('Users folder')));
  const folder = el('select', 'save-folder');
  const fill = (choices, chosen) => {
    folder.replaceChildren();
    for (const f of choices) {
      const o = el('option', '', f.split('/').join(' / '));
      o.value = f;
      if (f === chosen) o.selected = true;
      folder.append(o);
    }
  };
  fill(folderChoices(loaded, same, userFolders), same ? loaded?.category : undefined);
  const newFolder = makeLedButton(tr('New folder…'), 'cyan', 'small');
  newFolder.addEventListener('click', async () => {
    const chosen = folder.value;
    const nested = chosen.includes('/');
    const answer = await askText(nested ? tr('New sub-folder') : tr('New folder'), tr('Name'), '', tr('Create'));
    const n = (answer ?? '').trim();
    if (!n) return;
    try {
      const made = await hooks.send('create_user_folder', { name: nested ? `${chosen}/${n}` : n });
      if (!userFolders.includes(made)) userFolders.push(made);
      fill(folderChoices(loaded, same, userFolders), made);
      showStatus(tr('Folder {name} created', { name: made }));
    } catch (e) { showStatus(String(e)); }
  });
  folderLabel.append(folder, newFolder);

  const moodLabel = el('label', 'dialog-field');
  moodLabel.append(el('span', '', tr('Mood')));
  const mood = el('select', 'save-mood');
  for (const m of MOODS) {
    const o = el('option', '', m);
    o.value = m;
    if (same && loaded?.mood === m) o.selected = true;
    mood.append(o);
  }
  moodLabel.append(mood);

  const row = el('div', 'dialog-buttons');
  const cancel = makeLedButton(tr('Cancel'), 'red');
  const save = makeLedButton(tr('Save'), 'green', 'primary');
  row.append(cancel, save);
  d.body.append(nameLabel, folderLabel, moodLabel, row);
  cancel.addEventListener('click', () => d.close());
  const submit = async () => {
    const n = nameField.value.trim();
    if (!n) return;
    try {
      const path = await hooks.send('save_patch', {
        name: n, folder: folder.value, mood: mood.value, paramsJson: JSON.stringify(saveDocument(getMirror())),
      });
      showStatus(tr('Saved {name}', { name: n }));
      const st = patchState();
      st.loadedPatch = { name: n, category: folder.value, mood: mood.value, owned: true, path };
      st.storage.write('loadedPatch', st.loadedPatch);
      markPatchClean();
      paintPatchBar();
      forgetPatchList();
      d.dismiss();
    } catch (e) { showStatus(String(e)); }
  };
  save.addEventListener('click', submit);
  nameField.addEventListener('keydown', (e) => { if (e.key === 'Enter') submit(); });
  nameField.select();
  save.focus();
  return d;
}
