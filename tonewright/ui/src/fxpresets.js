// The FX preset dialog: browses the factory and user FX presets, applies one
// by replacing the current patch's effects (and particle layer), keeps
// favourites and an effect filter, and saves, renames, deletes and organises
// the user's presets and folders. It talks to the plug-in only through the
// FX preset commands and `set_all`. The pure parts (effect lines, filtering,
// the folder tree) are exported for tests.
import { call } from './ipc.js';
import { tr } from './i18n.js';
import { readSetting, writeSetting } from './settings.js';
import { getMirror, setPatchMirror, rebuildPanel, schedulePatchSave, showStatus, queueHistory } from './mirror.js';
import { el, button, makeLedButton, openDialog, askConfirm, askDelete, askText, showContextMenu, busyDial, dialogWidthGrip } from './widgets.js';

/** Effect names in filter order, with their labels (the page translates the labels). */
export const EFFECTS = [['chorus', 'Chorus'], ['flanger', 'Flanger'], ['phaser', 'Phaser'], ['dist', 'Distortion'], ['lofi', 'Lo-Fi'],
  ['wah', 'Wah'], ['rotary', 'Rotary'], ['tremolo', 'Tremolo'], ['vibrato', 'Vibrato'], ['eq', 'EQ'], ['delay', 'Delay'],
  ['bbd', 'BBD Delay'], ['reverb', 'Reverb'], ['rig', 'Guitar Rig'], ['particle', 'Particle']];
const LABELS = new Map(EFFECTS);
export const effectLabel = (name) => LABELS.get(name) ?? name;

const whole = (v) => String(Math.round(Number(v) || 0));
const places = (v, n) => (Number(v) || 0).toFixed(n);
const signed = (v) => `${Number(v) >= 0 ? '+' : ''}${places(v, 0)}`;

/** One line per active effect of a record's `fx` and `particle`, in the rack's listing order. */
export function effectLines(fx, particle) {
  const f = fx ?? {};
  const out = [];
  const w = whole, p = places;
  if (f.chorusOn) out.push(tr('Chorus: {mode}, {mix} %', { mode: f.chorusMode, mix: w(f.chorusMix) }));
  if (f.flangerOn) out.push(tr('Flanger: {rate} Hz, {mix} %', { rate: p(f.flangerRate, 2), mix: w(f.flangerMix) }));
  if (f.phaserOn) out.push(tr('Phaser: {n} stages, {rate} Hz', { n: w(f.phaserStages), rate: p(f.phaserRate, 2) }));
  if (f.distOn) out.push(tr('Distortion: drive {drive}, {mix} %', { drive: w(f.distDrive), mix: w(f.distMix) }));
  if (f.lofiOn) out.push(tr('Lo-Fi: {bits} bit, {rate} kHz', { bits: w(f.lofiBits), rate: p((Number(f.lofiRate) || 0) / 1000, 1) }));
  if (f.wahOn) out.push(tr('Wah: {mode}, {cutoff} Hz', { mode: f.wahMode, cutoff: w(f.wahCutoff) }));
  if (f.rotaryOn) out.push(tr('Rotary: {kind}, speed {speed}', { kind: f.rotaryMode === 'leslie122' ? 'Leslie 122' : tr('cabinet'), speed: w(f.rotarySpeed) }));
  if (f.tremoloOn) out.push(tr('Tremolo: {rate} Hz, depth {depth}', { rate: p(f.tremoloRate, 1), depth: w(f.tremoloDepth) }));
  if (f.vibratoOn) out.push(tr('Vibrato: {rate} Hz, depth {depth}', { rate: p(f.vibratoRate, 1), depth: w(f.vibratoDepth) }));
  if (f.eqOn) out.push(tr('EQ: low {low} dB, high {high} dB', { low: signed(f.eqLowGain), high: signed(f.eqHighGain) }));
  if (f.delayOn) {
    const time = f.delaySync ? tr('synced') : `${p(f.delayTime, 2)} s`;
    const taps = f.delayPattern ? tr('{left}-{right} figure', { left: w(f.delayLeftCount), right: w(f.delayRightCount) })
      : tr('{n} tap(s)', { n: w(f.delayTaps) });
    out.push(tr('Delay: {time}, {taps}, {mix} %', { time, taps, mix: w(f.delayMix) }));
  }
  if (f.bbdOn) out.push(tr('BBD: {time} ms, {n} stages, {mix} %', { time: w(f.bbdTime), n: w(f.bbdStages), mix: w(f.bbdMix) }));
  if (f.reverbOn) out.push(tr('Reverb: {type}, {time} s, {mix} %', { type: f.reverbType, time: p(f.reverbTime, 1), mix: w(f.reverbMix) }));
  if (f.ampOn) {
    const rig = { pedal: f.ampPedal, amp: f.ampModel, cab: f.ampCab, drive: w(f.ampDrive) };
    out.push(f.ampPedal === 'off' ? tr('Rig: {amp} / {cab}, drive {drive}', rig) : tr('Rig: {pedal}, then {amp} / {cab}, drive {drive}', rig));
  }
  if (particle?.on && Number(particle.mix) > 0.001) out.push(tr('Particle: {mix} % mix, size {size}', { mix: w(particle.mix * 100), size: p(particle.size, 2) }));
  return out;
}

/** Whether an entry is in a folder id ("Users/Live" holds "Users/Live/Pads", not "Users/Lively"). */
export const inFolder = (entry, folder) => entry.folder === folder || entry.folder.startsWith(`${folder}/`);

/** The entries the list shows, by name. */
export function visibleEntries(entries, { folder = '', filter = [], search = '', favourites = new Set() }) {
  const q = search.trim().toLowerCase();
  return entries.filter((e) => {
    if (folder === 'favourites') { if (!favourites.has(e.path)) return false; } else if (folder && !inFolder(e, folder)) return false;
    if (!filter.every((n) => e.uses.includes(n))) return false;
    if (!q) return true;
    return [e.name, e.folder, e.mood, e.note].some((t) => String(t ?? '').toLowerCase().includes(q));
  }).sort((a, b) => a.name.localeCompare(b.name));
}

/** The user folder tree, depth first: { id: "Users/a/b", label, depth, count, children }. */
export function userTree(entries, folders) {
  const owned = entries.filter((e) => e.owned);
  const paths = new Set();
  const add = (p) => { const parts = p.split('/'); for (let i = 1; i <= parts.length; i++) paths.add(parts.slice(0, i).join('/')); };
  for (const e of owned) if (e.folder.startsWith('Users/')) add(e.folder.slice(6));
  for (const f of folders) if (f) add(f);
  const nodes = new Map();
  for (const p of paths) nodes.set(p, { id: `Users/${p}`, label: p.split('/').pop(), depth: p.split('/').length, children: [],
    count: owned.filter((e) => inFolder(e, `Users/${p}`)).length });
  const roots = [];
  for (const [p, n] of nodes) {
    const parent = p.includes('/') ? nodes.get(p.slice(0, p.lastIndexOf('/'))) : null;
    (parent ? parent.children : roots).push(n);
  }
  const order = (list) => { list.sort((a, b) => a.label.localeCompare(b.label)); for (const n of list) order(n.children); return list; };
  return order(roots);
}

/** The factory folders with the count in each (and below). */
export function factoryFolders(entries) {
  const ids = [...new Set(entries.filter((e) => !e.owned).map((e) => e.folder))].sort((a, b) => a.localeCompare(b));
  return ids.map((id) => ({ id, count: entries.filter((e) => !e.owned && inFolder(e, id)).length }));
}

const setting = (key, fallback) => { const v = readSetting(key, fallback); return Array.isArray(fallback) && !Array.isArray(v) ? fallback : v; };

/** Opens the dialog. */
export async function openFxPresets() {
  const s = {
    entries: [], folders: [], favourites: new Set(setting('fxPresetFavourites', [])), folder: String(setting('fxPresetFolder', '')),
    search: '', filter: new Set(setting('fxPresetFilters', [])), collapsed: new Set(setting('fxPresetCollapsed', [])),
    selected: null, loaded: null, request: 0,
  };
  const d = openDialog(tr('FX Presets'));
  d.element.classList.add('modal-patches', 'modal-fxpresets');
  dialogWidthGrip(d.element);
  const bar = el('div', 'pb-bar');
  const search = el('input', 'pb-search');
  search.type = 'search';
  search.placeholder = tr('Search FX presets…');
  search.setAttribute('aria-label', tr('Search FX presets…'));
  const all = button(tr('All'), 'pb-chip', tr('Show every preset again, in every folder'));
  const rebuild = makeLedButton(tr('Rebuild factory'), 'green', 'fxp-rebuild');
  rebuild.title = tr('Rewrite the 200 factory FX presets. Your own presets are not affected.');
  const countText = el('span', 'pb-count');
  bar.append(search, all, rebuild, countText);
  const chips = el('div', 'pb-filters');
  chips.setAttribute('role', 'group');
  chips.setAttribute('aria-label', tr('Show presets that use'));
  const split = el('div', 'pb-split');
  const details = el('div', 'pb-details fxp-details');
  const folderCol = el('div', 'pb-folders');
  const items = el('div', 'pb-items');
  split.append(details, folderCol, items);
  const foot = el('div', 'fxp-foot');
  const footText = el('span', 'fxp-foot-text');
  const saveChain = makeLedButton(tr('Save this chain…'), 'amber', 'fxp-save');
  foot.append(footText, saveChain);
  d.body.append(bar, chips, split, foot);

  const storeFavourites = () => writeSetting('fxPresetFavourites', [...s.favourites]);
  const selectFolder = (id) => { s.folder = id; writeSetting('fxPresetFolder', id); drawFolders(); drawList(); };

  async function reload() {
    busyDial.begin();
    busyDial.set(tr('Reading FX presets'), 0);
    try {
      try { s.entries = await call('list_fxpresets', {}); } catch (e) { showStatus(String(e)); s.entries = []; }
      if (!Array.isArray(s.entries)) s.entries = [];
      try { s.folders = await call('list_fx_folders', {}); } catch { s.folders = []; }
      if (!Array.isArray(s.folders)) s.folders = [];
      s.favourites = new Set(setting('fxPresetFavourites', []));
      if (s.selected) s.selected = s.entries.find((e) => e.path === s.selected.path) ?? null;
    } finally {
      busyDial.end();
    }
  }
  const drawAll = () => { drawFolders(); drawList(); drawChips(); drawDetails(); drawFooter(); };

  function folderButton(id, label, count, tip, depth = 0, caret = null) {
    const b = button('', 'pb-folder' + (s.folder === id ? ' selected' : '') + (depth ? ' pb-sub' : ''), tip);
    b.dataset.folder = id;
    if (depth) b.style.setProperty('--pb-depth', String(depth));
    if (caret !== null) {
      const c = el('span', 'pb-caret', caret ? '▸' : '▾');
      c.addEventListener('click', (e) => {
        e.stopPropagation();
        if (s.collapsed.has(id)) s.collapsed.delete(id); else s.collapsed.add(id);
        writeSetting('fxPresetCollapsed', [...s.collapsed]);
        drawFolders();
      });
      b.append(c);
    }
    b.append(el('span', 'pb-folder-label', `${label} (${count})`));
    b.addEventListener('click', () => selectFolder(id));
    return b;
  }
  function drawFolders() {
    folderCol.replaceChildren();
    folderCol.append(folderButton('favourites', tr('Favourites'), s.entries.filter((e) => s.favourites.has(e.path)).length, tr('Your starred presets')));
    const tree = userTree(s.entries, s.folders);
    const users = folderButton('Users', tr('Users'), s.entries.filter((e) => e.owned).length, tr('Your own presets'), 0,
      tree.length ? s.collapsed.has('Users') : null);
    users.addEventListener('contextmenu', (e) => { e.preventDefault(); showContextMenu(e.clientX, e.clientY, [{ label: tr('New folder…'), action: () => newFolder('Users') }]); });
    folderCol.append(users);
    const walk = (nodes) => {
      for (const n of nodes) {
        const b = folderButton(n.id, n.label, n.count, n.id, n.depth, n.children.length ? s.collapsed.has(n.id) : null);
        b.addEventListener('contextmenu', (e) => {
          e.preventDefault();
          showContextMenu(e.clientX, e.clientY, [{ label: tr('New sub-folder…'), action: () => newFolder(n.id) },
            { label: tr('Rename folder…'), action: () => renameFolder(n) }, { label: tr('Delete this folder…'), danger: true, action: () => deleteFolder(n) }]);
        });
        folderCol.append(b);
        if (!s.collapsed.has(n.id)) walk(n.children);
      }
    };
    if (!s.collapsed.has('Users')) walk(tree);
    for (const f of factoryFolders(s.entries)) folderCol.append(folderButton(f.id, f.id, f.count, `${f.id} (${f.count})`));
    const add = button(`＋ ${tr('New folder')}`, 'pb-newfolder', tr('Create a folder for your own FX presets'));
    add.addEventListener('click', () => newFolder(s.folder === 'Users' || s.folder.startsWith('Users/') ? s.folder : 'Users'));
    folderCol.append(add);
  }
  function toggleFavourite(entry) {
    if (s.favourites.has(entry.path)) s.favourites.delete(entry.path); else s.favourites.add(entry.path);
    storeFavourites();
    drawList();
    drawFolders();
    if (s.selected?.path === entry.path) drawDetails();
  }
  function drawList() {
    const shown = visibleEntries(s.entries, { folder: s.folder, filter: [...s.filter], search: s.search, favourites: s.favourites });
    countText.textContent = tr('{n} presets', { n: shown.length });
    items.replaceChildren();
    if (!shown.length) items.append(el('div', 'pb-empty', s.entries.length ? tr('No preset matches.') : tr('No FX presets yet.')));
    for (const e of shown) {
      const row = el('div', 'pb-row fxp-row' + (s.selected?.path === e.path ? ' selected' : ''));
      row.tabIndex = 0;
      row.dataset.path = e.path;
      row.title = [e.name, e.folder, e.mood, e.note].filter(Boolean).join(' — ');
      const fav = s.favourites.has(e.path);
      const star = button(fav ? '★' : '☆', 'pb-star' + (fav ? ' on' : ''), tr('Favourite'));
      star.addEventListener('click', (ev) => { ev.stopPropagation(); toggleFavourite(e); });
      row.append(star, el('span', 'pb-row-name', e.name), el('span', 'fxp-uses', e.uses.map((u) => tr(effectLabel(u))).join(' · ')));
      row.addEventListener('click', () => apply(e));
      row.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter') apply(e);
        else if (ev.key === 'F2' && e.owned) { ev.preventDefault(); renamePreset(e); } else if (ev.key === 'Delete' && e.owned) deletePreset(e);
      });
      row.addEventListener('contextmenu', (ev) => {
        ev.preventDefault();
        const menu = [{ label: tr('Apply'), action: () => apply(e) },
          { label: s.favourites.has(e.path) ? tr('Remove from favourites') : tr('Add to favourites'), action: () => toggleFavourite(e) },
          { label: tr('Save a copy in Users…'), action: () => saveCopy(e) }];
        if (e.owned) menu.push({ label: tr('Rename…'), action: () => renamePreset(e) }, { label: tr('Delete…'), danger: true, action: () => deletePreset(e) });
        showContextMenu(ev.clientX, ev.clientY, menu);
      });
      items.append(row);
    }
  }
  function drawChips() {
    chips.replaceChildren(el('span', 'pb-filters-label', tr('Uses')));
    for (const [name, label] of EFFECTS) {
      const n = s.entries.filter((e) => e.uses.includes(name)).length;
      const on = s.filter.has(name);
      const c = button(tr(label), 'pb-chip' + (on ? ' on' : '') + (n ? '' : ' empty'), tr('{n} preset(s) use this', { n }));
      c.dataset.effect = name;
      c.setAttribute('aria-pressed', on ? 'true' : 'false');
      c.addEventListener('click', () => {
        if (s.filter.has(name)) s.filter.delete(name); else s.filter.add(name);
        writeSetting('fxPresetFilters', [...s.filter]);
        drawChips();
        drawList();
      });
      chips.append(c);
    }
    const clear = button(`✕ ${tr('Clear')}`, 'pb-chip pb-clear', tr('Show every preset again'));
    clear.addEventListener('click', () => { s.filter.clear(); writeSetting('fxPresetFilters', []); drawChips(); drawList(); });
    chips.append(clear);
  }
  function drawDetails() {
    details.replaceChildren();
    const e = s.selected;
    if (!e || !s.loaded) { details.append(el('p', 'pb-hint', tr('Click a preset to hear it. Its effects are listed here.'))); return; }
    details.append(el('div', 'pb-caption', tr('Preset')), el('div', 'pb-details-name', e.name),
      el('div', 'pb-details-where', [e.folder, e.mood].filter(Boolean).join(' · ')));
    if (e.note) details.append(el('p', 'pb-details-note', e.note));
    details.append(el('div', 'pb-caption', tr('Effects')));
    const lines = effectLines(s.loaded.fx, s.loaded.particle);
    if (!lines.length) details.append(el('div', 'fxp-line muted', tr('none')));
    for (const l of lines) details.append(el('div', 'fxp-line', l));
    const fav = s.favourites.has(e.path);
    const favB = button(fav ? `★ ${tr('Favourite')}` : `☆ ${tr('Not a favourite')}`, 'pb-fav');
    favB.addEventListener('click', () => toggleFavourite(e));
    const copy = button(tr('Save a copy in Users…'), 'pb-copy');
    copy.addEventListener('click', () => saveCopy(e));
    details.append(favB, copy);
    if (e.owned) {
      const ren = button(tr('Rename…'), 'pb-rename');
      ren.addEventListener('click', () => renamePreset(e));
      const del = button(tr('Delete…'), 'pb-delete');
      del.addEventListener('click', () => deletePreset(e));
      details.append(ren, del);
    }
  }
  function drawFooter() {
    const m = getMirror();
    const lines = m ? effectLines(m.fx, m.particle) : [];
    footText.textContent = lines.length ? tr('This patch: {list}', { list: lines.join(' · ') }) : tr('This patch has no effects.');
    footText.title = lines.join('\n');
  }

  async function apply(entry) {
    const mine = ++s.request;
    s.selected = entry;
    drawList();
    try {
      const text = await call('load_fxpreset', { path: entry.path });
      if (mine !== s.request) return;
      const record = JSON.parse(text);
      s.loaded = record;
      drawDetails();
      const m = getMirror();
      if (m) {
        queueHistory();
        const copy = structuredClone(m);
        copy.fx = record.fx;
        if (record.particle) copy.particle = record.particle;
        try {
          const answer = await call('set_all', { params: copy });
          setPatchMirror(answer);
          rebuildPanel(answer);
          schedulePatchSave();
          showStatus(tr('FX preset: {name}', { name: entry.name }));
        } catch (e) {
          showStatus(String(e));
        }
      }
      drawFooter();
    } catch (e) {
      if (mine === s.request) showStatus(String(e));
    }
  }

  async function saveRecord(record, initialName, initialFolder, mood, note) {
    const name = await askText(tr('Save the FX preset'), tr('Name'), initialName, tr('Save'));
    if (name === undefined || !name.trim()) return;
    const folder = await askText(tr('Where'), tr('Folder inside Users'), initialFolder, tr('Save'));
    if (folder === undefined) return;
    try {
      const path = await call('save_fxpreset', { name: name.trim(), folder: folder.trim() || 'My Presets', mood, note, json: JSON.stringify(record) });
      await reload();
      s.selected = s.entries.find((e) => e.path === path) ?? null;
      drawAll();
      showStatus(tr('Saved {name}', { name: name.trim() }));
    } catch (e) {
      showStatus(String(e));
    }
  }
  function saveChainNow() {
    const m = getMirror();
    if (!m) return;
    const record = { format: 'tonewright-fxpreset', version: 1, name: '', category: '', mood: '', note: '',
      fx: structuredClone(m.fx), particle: structuredClone(m.particle) };
    const initial = s.folder.startsWith('Users/') ? s.folder.slice(6) : 'My Presets';
    return saveRecord(record, '', initial, '', '');
  }
  async function saveCopy(entry) {
    let record;
    try { record = JSON.parse(await call('load_fxpreset', { path: entry.path })); } catch (e) { showStatus(String(e)); return; }
    const initial = entry.owned ? (entry.folder.startsWith('Users/') ? entry.folder.slice(6) : '') : 'My Presets';
    return saveRecord(record, `${entry.name} copy`, initial, entry.mood, entry.note);
  }
  async function renamePreset(entry) {
    const name = await askText(tr('Rename the preset'), tr('Name'), entry.name, tr('Rename'));
    if (name === undefined || !name.trim() || name.trim() === entry.name.trim()) return;
    try {
      const path = await call('rename_fxpreset', { path: entry.path, name: name.trim() });
      await reload();
      s.selected = s.entries.find((e) => e.path === path) ?? null;
      drawAll();
      showStatus(tr('Renamed to {name}', { name: name.trim() }));
    } catch (e) {
      await askConfirm(tr('Could not rename the preset'), String(e), tr('OK'));
    }
  }
  async function deletePreset(entry) {
    if (!(await askDelete(tr('Delete {name}?', { name: entry.name }), tr('The preset file is deleted. This cannot be undone.')))) return;
    try {
      await call('delete_fxpreset', { path: entry.path });
      if (s.selected?.path === entry.path) { s.selected = null; s.loaded = null; }
      await reload();
      drawAll();
      showStatus(tr('{name} deleted', { name: entry.name }));
    } catch (e) {
      await askConfirm(tr('Could not delete the preset'), String(e), tr('OK'));
    }
  }
  async function newFolder(parent) {
    const name = await askText(parent === 'Users' ? tr('New folder') : tr('New sub-folder'), tr('Name'), '', tr('Create'));
    if (name === undefined || !name.trim()) return;
    const below = parent === 'Users' ? name.trim() : `${parent.slice(6)}/${name.trim()}`;
    try {
      const made = await call('create_fx_folder', { name: below });
      s.folder = `Users/${made}`;
      writeSetting('fxPresetFolder', s.folder);
      await reload();
      drawAll();
      showStatus(tr('Folder {name} created', { name: made }));
    } catch (e) {
      showStatus(String(e));
    }
  }
  async function renameFolder(node) {
    const name = await askText(tr('Rename the folder'), tr('Name'), node.label, tr('Rename'));
    if (name === undefined || !name.trim() || name.trim() === node.label) return;
    try {
      const made = await call('rename_fx_folder', { folder: node.id.slice(6), name: name.trim() });
      s.folder = `Users/${made}`;
      writeSetting('fxPresetFolder', s.folder);
      await reload();
      drawAll();
      showStatus(tr('Folder renamed to {name}', { name: made }));
    } catch (e) {
      await askConfirm(tr('Could not rename the folder'), String(e), tr('OK'));
    }
  }
  async function deleteFolder(node) {
    const below = node.id.slice(6);
    const n = s.entries.filter((e) => e.owned && inFolder(e, node.id)).length;
    const text = n > 0 ? tr('The {n} preset(s) in it, and in any folder inside it, are deleted with it. This cannot be undone.', { n })
      : tr('The folder is empty.');
    if (!(await askDelete(tr('Delete the folder {name}?', { name: below }), text))) return;
    try {
      const count = await call('delete_fx_folder', { folder: below });
      await reload();
      if (inFolder({ folder: s.folder }, node.id)) { s.folder = 'Users'; writeSetting('fxPresetFolder', 'Users'); }
      drawAll();
      showStatus(count > 0 ? tr('Folder {name} deleted, with {n} preset(s)', { name: below, n: count }) : tr('Folder {name} deleted', { name: below }));
    } catch (e) {
      await askConfirm(tr('Could not delete {name}', { name: below }), String(e), tr('OK'));
    }
  }
  async function rebuildFactory() {
    if (!(await askConfirm(tr('Rebuild the factory FX presets?'),
      tr('This resets every factory FX preset to its original settings. Your own presets in Users are not affected.'), tr('Yes, rebuild')))) return;
    rebuild.disabled = true;
    busyDial.begin();
    busyDial.set(tr('Rebuilding the factory FX presets'), 0);
    try {
      const report = await call('rebuild_factory_fx', {});
      showStatus(tr('{n} factory FX presets ready', { n: report?.written ?? 0 }));
      await reload();
      drawFolders();
      drawList();
    } catch (e) {
      showStatus(String(e));
    } finally {
      busyDial.end();
      rebuild.disabled = false;
    }
  }

  search.addEventListener('input', () => { s.search = search.value; drawList(); });
  all.addEventListener('click', () => selectFolder(''));
  rebuild.addEventListener('click', rebuildFactory);
  saveChain.addEventListener('click', saveChainNow);
  await reload();
  drawAll();
  search.focus();
  return d;
}
