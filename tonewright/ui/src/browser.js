// The patch browser: one window, floating (a dialog) or docked beside the
// panel, with a folder list, the patch table, a details pane and the search
// and filter bar. It reaches the library only through panel commands and
// applies patches through the page's patch state; soundbank export and import
// are the bank dialogs' (set with configureBrowser).
import { call } from './ipc.js';
import { tr } from './i18n.js';
import { readSetting, writeSetting } from './settings.js';
import { getMirror, setPatchMirror, rebuildPanel, showStatus, schedulePatchSave } from './shared.js';
import { patchState, paintPatchBar, resetHistory, markPatchClean, forgetPatchList } from './patchstate.js';
import { clone, completePerformanceRoutes, ensurePluckVibrato } from './prepare.js';
import {
  el, button, makeLedButton, openDialog, askDelete, askText, askConfirm, showContextMenu, closeContextMenu, busyDial, dialogOpen,
} from './widgets.js';
import {
  CATEGORIES, FOLDER_COLOURS, USES_CHIPS, WAVE_CHIPS, EXTRA_VOLUME, SQ80_VOLUME, WAVE_VOLUME, keepEntry, patchId, folderKey,
  displayedFolder, visibleRows, folderEntries, folderExportName, folderTree, folderRows, colourOf, categoryArg, slotText,
  patchSummary, starText,
} from './browsermodel.js';

const hooks = {
  send: call,
  openExport: () => showStatus(tr('Soundbank export is not available in this build')),
  startImport: () => showStatus(tr('Soundbank import is not available in this build')),
  labels: {},
};
/** The bank dialogs and the panel's display labels, given by the page at start. */
export function configureBrowser(options) { Object.assign(hooks, options); }

let current = null;  // the open browser window
/** Selects a folder once the list is read again; only while a browser is open. */
export let selectFolderAfterReload = null;
export const browserOpen = () => current !== null;

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
const compare = (a, b) => collator.compare(a, b);
const readList = (key) => { const v = readSetting(key, []); return Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []; };
const COLUMNS = [['slot', 'Patch #', 46, 34], ['name', 'Name', 150, 60], ['category', 'Category', 84, 44],
  ['designer', 'Designer', 54, 44], ['mood', 'Mood', 58, 44]];
const SORT_OF = { slot: 'bank', name: 'name', category: 'category', designer: 'designer', mood: 'mood' };

function columnWidths() {
  const stored = readSetting('patchColumns', {});
  const out = Object.fromEntries(COLUMNS.map(([k, , d]) => [k, d]));
  if (Array.isArray(stored)) ['', 'slot', 'category', 'designer', 'mood'].forEach((k, i) => { if (k && typeof stored[i] === 'number') out[k] = stored[i]; });
  else if (stored && typeof stored === 'object') for (const [k, , , min] of COLUMNS) if (typeof stored[k] === 'number') out[k] = Math.max(min, stored[k]);
  return out;
}

async function applyDocument(doc, { resetUndo = true } = {}) {
  const answer = await hooks.send('set_all', { params: doc });
  setPatchMirror(answer);
  rebuildPanel(answer);
  if (resetUndo) resetHistory(answer);
  schedulePatchSave();
  return answer;
}

function setLoaded(record) {
  const st = patchState();
  st.loadedPatch = record;
  st.storage.write('loadedPatch', record);
  paintPatchBar();
}

const currentName = () => patchState().loadedPatch?.name || getMirror()?.patchName || '';
const prepareLoaded = (text) => {
  const doc = typeof text === 'string' ? JSON.parse(text) : text;
  return ensurePluckVibrato({ ...doc, mods: completePerformanceRoutes(doc.mods) });
};

/** Opens the browser, docked when the stored choice says so unless `docked` is given. */
export async function openBrowser({ docked } = {}) {
  const dock = docked ?? readSetting('pbDocked', false) === true;
  if (current?.docked) current.close();
  const m = getMirror();
  const w = {
    docked: dock, entries: [], userFolders: [], search: '', sort: 'name', selected: null, ticks: new Set(),
    bankInfo: new Map(), seq: 0, start: { doc: m ? clone(m) : null, name: m?.patchName ?? '', loaded: clone(patchState().loadedPatch) },
    favourites: new Set(readList('patchFavorites')), folder: readSetting('pbFolder', 'All'),
    uses: readList('pbFilters'), waves: readList('pbWaveFilters'), collapsed: new Set(readList('pbCollapsedFolders')),
    colours: readSetting('pbFolderColors', {}) ?? {}, widths: columnWidths(), rowsShown: [],
  };
  if (typeof w.folder !== 'string') w.folder = 'All';
  if (!w.colours || typeof w.colours !== 'object') w.colours = {};
  current = w;
  buildWindow(w);
  busyDial.begin();
  try {
    const p = await hooks.send('patch_progress_state', {}).catch(() => null);
    busyDial.set(tr('Reading patches'), p?.stage === 'listing' ? p.percent : 0);
    await reload(w, false);
  } finally {
    busyDial.end();
  }
  selectFolderAfterReload = async (key) => {
    await reload(w);
    if (w.entries.some((e) => { const f = displayedFolder(e, w.favourites); return f === key || f.startsWith(`${key}/`); })) {
      w.folder = key;
      writeSetting('pbFolder', key);
      draw(w);
    }
  };
  const watch = setInterval(() => {
    if (!w.root.isConnected) {
      clearInterval(watch);
      if (current === w) current = null;
      selectFolderAfterReload = null;
      document.removeEventListener('keydown', w.keys, true);
    }
  }, 1000);
  return w;
}

function buildWindow(w) {
  const root = el('div', 'pb');
  w.root = root;
  if (w.docked) {
    writeSetting('pbDocked', true);
    writeSetting('pbDockOpen', true);
    const width = Math.min(760, Math.max(300, Number(readSetting('pbDockWidth', 430)) || 430));
    const dock = el('aside', 'pb-dock');
    dock.style.width = `${width}px`;
    document.body.style.setProperty('--pb-dock-width', `${width}px`);
    const head = el('div', 'pb-dock-head');
    const title = el('span', 'pb-dock-title', tr('Patches'));
    title.title = tr('Docked beside the panel: click a patch to hear it, then edit it');
    w.back = button('', 'small-button pb-back');
    w.back.addEventListener('click', () => goBack(w));
    w.editing = el('span', 'pb-editing');
    w.editing.title = tr('The patch the panel is editing');
    const float = button(tr('Float'), 'small-button', tr('Show the browser as a window again'));
    float.addEventListener('click', () => { w.close(); openBrowser({ docked: false }); });
    const x = button('✕', 'dialog-x', tr('Close'));
    x.addEventListener('click', () => w.close());
    head.append(title, w.back, w.editing, float, x);
    const grip = el('div', 'pb-grip pb-grip-left');
    grip.title = tr('Drag to resize (double-click to reset)');
    resizeGrip(grip, dock, -1, 300, () => 760, (px) => {
      writeSetting('pbDockWidth', px);
      document.body.style.setProperty('--pb-dock-width', `${px}px`);
      globalThis.dispatchEvent(new Event('resize'));
    }, 430);
    dock.append(grip, head, root);
    document.body.append(dock);
    document.body.classList.add('pb-docked');
    w.close = () => {
      dock.remove();
      document.body.classList.remove('pb-docked');
      writeSetting('pbDockOpen', false);
      globalThis.dispatchEvent(new Event('resize'));
    };
    const stash = readSetting('pbStash', null);
    if (stash && stash.label === dockedName()) writeSetting('pbStash', null);
    paintDockHead(w);
    globalThis.dispatchEvent(new Event('resize'));
  } else {
    writeSetting('pbDocked', false);
    const d = openDialog(tr('Patch Browser'));
    d.element.classList.add('pb-dialog');
    const stored = Number(readSetting('pbModalWidth', 0)) || 0;
    if (stored > 0) d.element.style.width = `${stored}px`;
    const dockBtn = button(tr('Dock'), 'small-button pb-dock-button',
      tr('Dock the browser beside the panel, so patches can be auditioned while the patch is edited'));
    dockBtn.addEventListener('click', () => { d.dismiss(); openBrowser({ docked: true }); });
    d.element.querySelector('.dialog-head').insertBefore(dockBtn, d.element.querySelector('.dialog-x'));
    const grip = el('div', 'pb-grip pb-grip-right');
    grip.title = tr('Drag to resize (double-click to reset)');
    resizeGrip(grip, d.element, 1, 560, () => globalThis.innerWidth - 48 - d.element.getBoundingClientRect().left,
      (px) => writeSetting('pbModalWidth', px), 0);
    d.element.append(grip);
    d.body.append(root);
    const buttons = el('div', 'dialog-buttons');
    const cancel = makeLedButton(tr('Cancel'), 'red');
    const apply = makeLedButton(tr('Apply'), 'cyan', 'primary');
    cancel.addEventListener('click', () => cancelBrowser(w));
    apply.addEventListener('click', () => applySelected(w));
    buttons.append(cancel, apply);
    d.body.append(buttons);
    w.close = () => d.dismiss();
    w.dialog = d;
  }

  const bar = el('div', 'pb-bar');
  w.searchField = el('input', 'pb-search');
  w.searchField.type = 'search';
  w.searchField.placeholder = tr('Search patches…');
  w.searchField.setAttribute('aria-label', tr('Search patches…'));
  w.searchField.addEventListener('input', () => { w.search = w.searchField.value; drawTable(w); });
  const sort = el('select', 'pb-sort');
  for (const [v, t] of [['name', tr('Name A–Z')], ['bank', tr('Patch #')], ['category', tr('Category')], ['designer', tr('Designer')]]) {
    const o = el('option', '', t);
    o.value = v;
    sort.append(o);
  }
  sort.addEventListener('change', () => { w.sort = sort.value; drawTable(w); });
  w.sortSelect = sort;
  const rebuild = button(tr('Rebuild patches'), 'small-button', tr('Rewrite the factory bank. This replaces every factory patch'));
  rebuild.addEventListener('click', () => rebuildFactory(w, rebuild));
  const imp = button(tr('Import .qel'), 'small-button',
    tr('Load an encrypted .qel soundbank (a password is required). You can also drop a .qel on the window'));
  imp.addEventListener('click', () => hooks.startImport());
  const exp = button(tr('Export .qel'), 'small-button', tr('Export the selected patches (or the whole folder) as an encrypted .qel bank'));
  exp.addEventListener('click', () => exportTicked(w));
  w.count = el('span', 'pb-count');
  bar.append(w.searchField, sort, rebuild, imp, exp, w.count);

  w.chipRows = el('div', 'pb-chips');
  const main = el('div', 'pb-main');
  w.folders = el('div', 'pb-folders');
  w.tableBox = el('div', 'pb-table-box');
  w.details = el('div', 'pb-details');
  main.append(w.folders, w.tableBox, w.details);
  w.footer = el('div', 'pb-footer');
  root.append(bar, w.chipRows, main, w.footer);

  w.keys = (e) => browserKeys(w, e);
  document.addEventListener('keydown', w.keys, true);
  w.lastWide = null;
  w.resize = () => { const wide = w.tableBox.clientWidth >= 620 || w.root.clientWidth >= 620; if (wide !== w.lastWide) drawTable(w); };
  globalThis.addEventListener?.('resize', w.resize);
}

function resizeGrip(grip, box, sign, min, max, store, reset) {
  grip.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startX = e.clientX, startW = box.getBoundingClientRect().width;
    const move = (m) => { box.style.width = `${Math.round(Math.min(max(), Math.max(min, startW + sign * (m.clientX - startX))))}px`; };
    const up = () => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      store(Math.round(box.getBoundingClientRect().width));
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
  });
  grip.addEventListener('dblclick', () => { box.style.width = reset ? `${reset}px` : ''; store(reset); });
}

async function reload(w, redraw = true, letFail = false) {
  try {
    const list = await hooks.send('list_qelpatches', {});
    w.entries = Array.isArray(list) ? list.map(keepEntry) : [];
  } catch (e) {
    w.entries = [];
    if (letFail) throw e;
  }
  try {
    const f = await hooks.send('list_user_folders', {});
    w.userFolders = Array.isArray(f) ? f.filter((x) => typeof x === 'string') : [];
  } catch { w.userFolders = []; }
  forgetPatchList();
  if (redraw !== null) draw(w);
}

function draw(w) {
  drawChips(w);
  drawFolders(w);
  drawTable(w);
  drawDetails(w, w.selected, null);
  drawFooter(w);
}

const chipLabel = (k) => ({
  analog: tr('Analog filter'), shimmer: tr('Shimmer reverb'), supersaw: tr('Supersaw'), noise: tr('Noise'), karp: tr('Karplus'),
  motion: tr('Arp or Seq'), fmosc: tr('FM oscillator'), fmmod: tr('FM modulation'), particles: tr('Particles'), hydra: tr('Hydra'),
  esq1: tr('ESQ1'), sq8: tr('SQ8'), wave: tr('Wave'), ppg: tr('PPG'), other: tr('Other'),
}[k]);
const colourLabel = (v) => ({
  '': tr('No colour'), '#3FA9F5': tr('Blue'), '#57E39B': tr('Green'), '#FFC94A': tr('Amber'), '#FF6B6B': tr('Red'),
  '#C08BFF': tr('Violet'), '#FF8FD1': tr('Pink'), '#4FDCD8': tr('Cyan'), '#B9C2CC': tr('Grey'),
}[v]);
const columnLabel = (k) => ({ slot: tr('Patch #'), name: tr('Name'), category: tr('Category'), designer: tr('Designer'), mood: tr('Mood') }[k]);
const folderLabel = (k, label) => ({ All: tr('All patches'), favourites: tr('Favourites'), Users: tr('Users') }[k] ?? label);

function drawChips(w) {
  w.chipRows.replaceChildren();
  for (const [rowLabel, group, chips, key, verb] of [
    [tr('Uses'), tr('Show patches that use'), USES_CHIPS, 'uses', (n) => tr('{n} patch(es) use this', { n })],
    [tr('Wave'), tr('Show patches by wavetable source'), WAVE_CHIPS, 'waves', (n) => tr('{n} patch(es) play this', { n })]]) {
    const row = el('div', 'pb-chip-row');
    row.setAttribute('role', 'group');
    row.setAttribute('aria-label', group);
    row.append(el('span', 'pb-chip-label', rowLabel));
    for (const [chip, bit] of chips) {
      const n = w.entries.filter((e) => e.flags & bit).length;
      const active = w[key].includes(chip);
      const b = button(chipLabel(chip), 'pb-chip' + (active ? ' active' : '') + (n === 0 ? ' empty' : ''), verb(n));
      b.dataset.chip = chip;
      b.setAttribute('aria-pressed', active ? 'true' : 'false');
      b.addEventListener('click', () => {
        w[key] = active ? w[key].filter((k) => k !== chip) : [...w[key], chip];
        writeSetting(key === 'uses' ? 'pbFilters' : 'pbWaveFilters', w[key]);
        drawChips(w);
        drawTable(w);
      });
      row.append(b);
    }
    if (key === 'waves') {
      const clear = button(`✕ ${tr('Clear')}`, 'pb-chip pb-chip-clear', tr('Show every patch again'));
      clear.addEventListener('click', () => {
        w.uses = []; w.waves = [];
        writeSetting('pbFilters', []); writeSetting('pbWaveFilters', []);
        drawChips(w); drawTable(w);
      });
      row.append(clear);
    }
    w.chipRows.append(row);
  }
}

function drawFolders(w) {
  const tree = folderTree(w.entries, w.userFolders, w.favourites, compare);
  const favCount = w.entries.filter((e) => w.favourites.has(patchId(e))).length;
  w.folderRowsShown = folderRows(tree, w.collapsed, favCount, w.entries.length);
  w.folders.replaceChildren();
  for (const r of w.folderRowsShown) {
    const row = el('div', 'pb-folder' + (r.key === w.folder ? ' selected' : ''));
    row.dataset.folder = r.key;
    row.style.paddingLeft = `${6 + r.depth * 14}px`;
    const colour = w.colours[r.key];
    if (typeof colour === 'string' && colour) row.style.borderLeftColor = colour;
    if (r.children) {
      const caret = el('span', 'pb-caret', w.collapsed.has(r.key) ? '▸' : '▾');
      caret.addEventListener('click', (e) => {
        e.stopPropagation();
        if (w.collapsed.has(r.key)) w.collapsed.delete(r.key); else w.collapsed.add(r.key);
        writeSetting('pbCollapsedFolders', [...w.collapsed]);
        drawFolders(w);
      });
      row.append(caret);
    }
    row.append(el('span', 'pb-folder-label', `${folderLabel(r.key, r.label)} (${r.count})`));
    row.title = r.key === 'Users' ? tr('Your own patches') : `${folderLabel(r.key, r.key)} (${r.count})`;
    row.addEventListener('click', () => selectFolder(w, r.key));
    row.addEventListener('contextmenu', (e) => { e.preventDefault(); selectFolder(w, r.key); folderMenu(w, r.key, e.clientX, e.clientY); });
    w.folders.append(row);
  }
  const add = button(`＋ ${tr('New folder')}`, 'small-button pb-new-folder', tr('Create a folder for your own patches'));
  add.addEventListener('click', () => newFolder(w, w.folder === 'Users' || w.folder.startsWith('Users/') ? w.folder : 'Users'));
  w.folders.append(add);
}

function selectFolder(w, key) {
  w.folder = key;
  writeSetting('pbFolder', key);
  drawFolders(w);
  drawTable(w);
}

function drawTable(w) {
  const rows = visibleRows(w.entries, { folder: w.folder, favourites: w.favourites, uses: w.uses, waves: w.waves, search: w.search, sort: w.sort }, compare);
  w.rowsShown = rows;
  w.count.textContent = tr('{n} patches', { n: rows.length });
  const wide = (w.tableBox.clientWidth || w.root.clientWidth || 1000) >= 620;
  w.lastWide = wide;
  const cols = COLUMNS.filter(([k]) => wide || (k !== 'category' && k !== 'designer' && k !== 'mood'));
  const table = el('div', 'pb-table');
  const head = el('div', 'pb-row pb-head');
  const star = el('span', 'pb-cell pb-star', '★');
  star.title = tr('Favourite');
  head.append(star);
  for (const [k, , , min] of cols) {
    const cell = el('span', `pb-cell pb-col-${k}`);
    if (k !== 'name') cell.style.width = `${w.widths[k]}px`;
    const t = el('span', 'pb-head-label', columnLabel(k));
    t.title = tr('Sort by {c}', { c: columnLabel(k) });
    t.addEventListener('click', () => { w.sort = SORT_OF[k]; w.sortSelect.value = ['name', 'bank', 'category', 'designer'].includes(w.sort) ? w.sort : w.sortSelect.value; drawTable(w); });
    const grip = el('span', 'pb-col-grip');
    grip.title = tr('Drag to resize this column (double-click to reset)');
    grip.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      const x0 = e.clientX, w0 = w.widths[k];
      const move = (m) => { w.widths[k] = Math.max(min, Math.round(w0 + m.clientX - x0)); cell.style.width = `${w.widths[k]}px`; };
      const up = () => { document.removeEventListener('pointermove', move); document.removeEventListener('pointerup', up); writeSetting('patchColumns', w.widths); drawTable(w); };
      document.addEventListener('pointermove', move);
      document.addEventListener('pointerup', up);
    });
    grip.addEventListener('dblclick', () => { w.widths[k] = COLUMNS.find((c) => c[0] === k)[2]; writeSetting('patchColumns', w.widths); drawTable(w); });
    cell.append(t, grip);
    head.append(cell);
  }
  head.append(el('span', 'pb-cell pb-actions'));
  table.append(head);
  if (rows.length === 0) table.append(el('div', 'pb-empty', w.entries.length === 0 ? tr('No patch banks found.') : tr('No patch matches.')));
  for (const e of rows) table.append(patchRow(w, e, cols));
  w.tableBox.replaceChildren(table);
}

function patchRow(w, e, cols) {
  const id = patchId(e);
  const row = el('div', 'pb-row' + (w.selected && patchId(w.selected) === id ? ' selected' : '') + (w.ticks.has(id) ? ' ticked' : ''));
  row.tabIndex = 0;
  row.dataset.id = id;
  const colour = colourOf(folderKey(e), w.colours);
  if (colour) row.style.borderLeftColor = colour;
  row.title = [e.name, e.bank, e.category, e.mood].filter((t) => t && t.trim()).join(' — ');
  const fav = w.favourites.has(id);
  const star = button(fav ? '★' : '☆', 'pb-cell pb-star');
  star.addEventListener('click', (ev) => { ev.stopPropagation(); toggleFavourite(w, e); });
  row.append(star);
  const text = { slot: slotText(e.slot), name: e.name, category: e.category, designer: e.designer, mood: e.mood ?? '' };
  for (const [k] of cols) {
    const c = el('span', `pb-cell pb-col-${k}`, text[k]);
    if (k !== 'name') c.style.width = `${w.widths[k]}px`;
    row.append(c);
  }
  const actions = el('span', 'pb-cell pb-actions');
  if (e.path) {
    const move = button('⇄', 'pb-action', e.owned ? tr('Move to another category') : tr('Copy to my patches, in a category'));
    move.addEventListener('click', (ev) => { ev.stopPropagation(); moveDialog(w, e); });
    actions.append(move);
    if (e.owned) {
      const del = button('✕', 'pb-action danger', tr('Delete this patch'));
      del.addEventListener('click', (ev) => { ev.stopPropagation(); deletePatch(w, e); });
      actions.append(del);
    }
  }
  row.append(actions);
  row.addEventListener('click', (ev) => {
    if (w.dragEnded) { w.dragEnded = false; return; }
    if (ev.ctrlKey || ev.metaKey) {
      if (w.ticks.has(id)) w.ticks.delete(id); else w.ticks.add(id);
      row.classList.toggle('ticked', w.ticks.has(id));
      showStatus(tr('{n} patch(es) selected for export', { n: w.ticks.size }));
      return;
    }
    audition(w, e);
  });
  row.addEventListener('dblclick', () => {
    audition(w, e);
    if (!w.docked) w.close();
    showStatus(tr('Patch: {name}', { name: e.name }));
  });
  row.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter') audition(w, e);
    else if (ev.key === 'F2' && e.owned && e.path) { ev.preventDefault(); renamePatch(w, e); } else if (ev.key === 'Delete' && e.owned && e.path) deletePatch(w, e);
  });
  row.addEventListener('contextmenu', (ev) => {
    if (!e.path) return;
    ev.preventDefault();
    const items = e.owned ? [
      { label: tr('Rename…'), action: () => renamePatch(w, e) },
      { label: tr('Move to category…'), action: () => moveDialog(w, e) },
      { label: tr('Duplicate'), action: () => copyTo(w, e, folderKey(e)) },
      { label: tr('Delete…'), danger: true, action: () => deletePatch(w, e) },
    ] : [
      { label: tr('Copy to my patches…'), action: () => moveDialog(w, e) },
      { label: tr('Rename…'), disabled: true, tooltip: tr('Factory patches are copied first: Copy to my patches') },
      { label: tr('Delete…'), danger: true, disabled: true, tooltip: tr('Factory patches cannot be deleted') },
    ];
    showContextMenu(ev.clientX, ev.clientY, items);
  });
  if (e.path) dragSource(w, row, e);
  return row;
}

function dragSource(w, row, e) {
  row.addEventListener('pointerdown', (down) => {
    if (down.button !== 0 || down.target.closest('button')) return;
    let ghost = null, target = null;
    const zoomK = () => { const r = row.getBoundingClientRect(); return row.offsetWidth ? r.width / row.offsetWidth : 1; };
    const move = (m) => {
      if (!ghost && Math.abs(m.clientX - down.clientX) < 6 && Math.abs(m.clientY - down.clientY) < 6) return;
      if (!ghost) { ghost = el('div', 'pb-ghost', e.owned ? e.name : tr('{name} (copy)', { name: e.name })); document.body.append(ghost); }
      const k = zoomK();
      ghost.style.left = `${(m.clientX + 12) / k}px`;
      ghost.style.top = `${(m.clientY + 8) / k}px`;
      target?.classList.remove('drop-target');
      const over = document.elementFromPoint(m.clientX, m.clientY)?.closest('.pb-folder');
      target = over && over.dataset.folder !== 'All' && over.dataset.folder !== 'favourites' ? over : null;
      target?.classList.add('drop-target');
    };
    const up = () => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      if (!ghost) return;
      ghost.remove();
      w.dragEnded = true;
      setTimeout(() => { w.dragEnded = false; }, 0);
      target?.classList.remove('drop-target');
      if (target) dropOn(w, e, target.dataset.folder);
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
  });
}

async function dropOn(w, e, folder) {
  if (!e.owned) { await copyTo(w, e, folder); return; }
  const cat = categoryArg(folder);
  if (cat === e.category) return;
  try {
    await hooks.send('move_patch', { path: e.path, name: null, category: cat });
    const lp = patchState().loadedPatch;
    if (lp && lp.owned && lp.name === e.name && lp.category === e.category) setLoaded({ ...lp, category: cat, path: undefined });
    showStatus(tr('Moved {name} to {c}', { name: e.name, c: folder }));
    await reload(w);
  } catch (err) { showStatus(String(err)); }
}

async function copyTo(w, e, folder) {
  try {
    await hooks.send('copy_patch', { path: e.path, category: categoryArg(folder), name: null });
    showStatus(tr('Copied {name} to {c}', { name: e.name, c: folder }));
    await reload(w);
  } catch (err) { showStatus(String(err)); }
}

function moveDialog(w, e) {
  const d = openDialog(tr('Move to another category'));
  const label = el('label', 'dialog-field');
  label.append(el('span', '', tr('Category')));
  const select = el('select');
  for (const c of CATEGORIES) {
    const o = el('option', '', c);
    o.value = c;
    if (c === e.category) o.selected = true;
    select.append(o);
  }
  label.append(select);
  const row = el('div', 'dialog-buttons');
  const cancel = makeLedButton(tr('Cancel'), 'red');
  const go = makeLedButton(tr('Move'), 'cyan', 'primary');
  row.append(cancel, go);
  d.body.append(label, row);
  cancel.addEventListener('click', () => d.close());
  go.addEventListener('click', async () => {
    const c = select.value;
    d.dismiss();
    if (!e.owned) { await copyTo(w, e, c); return; }
    try {
      await hooks.send('move_patch', { path: e.path, name: null, category: c });
      showStatus(tr('Moved {name} to {c}', { name: e.name, c }));
      await reload(w);
    } catch (err) { showStatus(String(err)); }
  });
}

async function renamePatch(w, e) {
  const answer = await askText(tr('Rename patch'), tr('Name'), e.name, tr('Rename'));
  const name = (answer ?? '').trim();
  if (!name || name === e.name) return;
  try {
    await hooks.send('move_patch', { path: e.path, name, category: null });
    const lp = patchState().loadedPatch;
    if (lp && lp.owned && lp.name === e.name && lp.category === e.category) setLoaded({ ...lp, name, path: undefined });
    showStatus(tr('Renamed to {name}', { name }));
    await reload(w);
  } catch (err) { showStatus(String(err)); }
}

async function deletePatch(w, e) {
  if (!(await askDelete(tr('Delete {name}?', { name: e.name }), tr('The file is removed from disk. This cannot be undone.')))) return;
  try {
    await hooks.send('delete_patch', { path: e.path });
    showStatus(tr('Deleted {name}', { name: e.name }));
    await reload(w);
  } catch (err) { showStatus(String(err)); }
}

function toggleFavourite(w, e) {
  const id = patchId(e);
  if (w.favourites.has(id)) w.favourites.delete(id); else w.favourites.add(id);
  writeSetting('patchFavorites', [...w.favourites]);
  drawFolders(w);
  drawTable(w);
  if (w.selected && patchId(w.selected) === id) drawDetails(w, w.selected, w.selectedDoc);
}

async function audition(w, e) {
  const seq = ++w.seq;
  w.selected = e;
  w.selectedDoc = null;
  drawFooter(w);
  drawDetails(w, e, null);
  for (const r of w.tableBox.querySelectorAll('.pb-row.selected')) r.classList.remove('selected');
  const row = [...w.tableBox.querySelectorAll('.pb-row')].find((r) => r.dataset.id === patchId(e));
  row?.classList.add('selected');
  row?.scrollIntoView?.({ block: 'nearest' });
  if (!e.path) {
    if (e.name) showStatus(tr('{name} is an ASM bank patch — Hydra conversion is not available yet', { name: e.name }));
    return;
  }
  try {
    const doc = prepareLoaded(await hooks.send('load_qelpatch', { path: e.path }));
    if (seq !== w.seq) return;
    w.selectedDoc = doc;
    drawDetails(w, e, doc);
    if (w.docked) {
      const m = getMirror();
      const name = currentName();
      if (m && name !== e.name) writeSetting('pbStash', { params: clone(m), loaded: clone(patchState().loadedPatch), label: name });
    }
    await applyDocument(doc);
    if (seq !== w.seq) return;
    setLoaded({ name: e.name, category: e.category, mood: e.mood, owned: e.owned, path: e.path });
    showStatus(tr('Patch: {name}', { name: e.name }));
    if (w.docked) paintDockHead(w);
  } catch (err) { showStatus(String(err)); }
}

function dockedName() { return currentName() || tr('current patch'); }

function paintDockHead(w) {
  if (!w.docked || !w.back) return;
  const stash = readSetting('pbStash', null);
  w.back.hidden = !stash;
  if (stash) {
    w.back.textContent = `↩ ${tr('Back')}`;
    w.back.title = tr('Return to {name}, with your edits', { name: stash.label });
  }
  w.editing.textContent = tr('Editing {name}', { name: dockedName() });
}

async function goBack(w) {
  const stash = readSetting('pbStash', null);
  if (!stash) return;
  try {
    await applyDocument(stash.params);
    setLoaded(stash.loaded ?? null);
    writeSetting('pbStash', null);
    showStatus(tr('Back to {name}', { name: stash.label }));
    paintDockHead(w);
  } catch (err) { showStatus(String(err)); }
}

async function cancelBrowser(w) {
  if (w.start.doc) {
    try { await applyDocument(w.start.doc, { resetUndo: false }); } catch { /* keeps what plays */ }
  } else if (getMirror()) {
    getMirror().patchName = w.start.name;
  }
  setLoaded(w.start.loaded ?? null);
  w.close();
}

async function applySelected(w) {
  const e = w.selected;
  if (e?.path) {
    try {
      const doc = prepareLoaded(await hooks.send('load_qelpatch', { path: e.path }));
      await applyDocument(doc);
      setLoaded({ name: e.name, category: e.category, mood: e.mood, owned: e.owned, path: e.path });
      showStatus(tr('Patch: {name}', { name: e.name }));
    } catch (err) { showStatus(String(err)); }
  } else if (e?.name) {
    showStatus(tr('{name} is an ASM bank patch — Hydra conversion is not available yet', { name: e.name }));
  }
  writeSetting('pbStash', null);
  w.close();
}

function drawFooter(w) {
  const name = currentName();
  w.footer.textContent = name ? tr('Selected: {name}', { name }) : tr('No patch selected');
}

function summaryList(title, lines) {
  const box = el('div', 'pb-summary');
  box.append(el('div', 'pb-summary-title', title));
  if (lines.length === 0) box.append(el('div', 'pb-summary-line', tr('none')));
  for (const l of lines) box.append(el('div', 'pb-summary-line', l));
  return box;
}

function drawDetails(w, e, doc) {
  w.details.replaceChildren();
  if (!e) { w.details.append(el('p', 'pb-hint', tr('Click a patch to see its details.'))); return; }
  w.details.append(el('div', 'pb-details-title', tr('Details')));
  const cover = el('div', 'pb-cover', tr('No cover'));
  w.details.append(cover, el('div', 'pb-details-name', e.name));
  w.details.append(el('div', '', tr('Soundbank: {bank}', { bank: e.bank ? e.bank.replace(/^Users\//, '') : '—' })));
  const by = el('div', 'pb-by', e.designer ? tr('by {author}', { author: e.designer }) : '');
  w.details.append(by);
  w.details.append(el('div', '', [e.category, e.mood].filter((t) => t && t.trim()).join(' · ')));
  const fav = button(w.favourites.has(patchId(e)) ? `★ ${tr('Favourite')}` : `☆ ${tr('Not a favourite')}`, 'small-button', tr('Favourite'));
  fav.addEventListener('click', () => toggleFavourite(w, e));
  w.details.append(fav);
  if (e.bank.startsWith('Users/')) {
    let info = w.bankInfo.get(e.bank);
    if (!info) { info = hooks.send('bank_info', { bank: e.bank }).catch(() => null); w.bankInfo.set(e.bank, info); }
    info.then((b) => {
      if (!b || w.selected !== e) return;
      if (typeof b.cover === 'string' && /^data:image\/(jpeg|png);base64,/.test(b.cover)) {
        const img = el('img', 'pb-cover-img');
        img.src = b.cover;
        img.alt = '';
        cover.replaceChildren(img);
      }
      if (!e.designer && typeof b.author === 'string' && b.author) by.textContent = tr('by {author}', { author: b.author });
    });
  }
  if (doc) {
    const s = patchSummary(doc, e.flags, hooks.labels);
    const stars = el('div', 'pb-complexity', `${tr('Complexity')} ${starText(s.stars)}`);
    stars.title = tr('Complexity: {n} of 5', { n: s.stars });
    w.details.append(stars, summaryList(tr('Oscillators'), s.oscillators), summaryList(tr('Filters'), s.filters),
      summaryList(tr('FM and ring modulation'), s.fm), summaryList(tr('Effects'), s.effects),
      summaryList(tr('Arpeggiator, sequencer and motion'), s.motion));
  }
}

// ---- folders ---------------------------------------------------------------------------------

function folderMenu(w, key, x, y) {
  const items = [
    { label: tr('Export as soundbank (.qel)…'), action: () => exportFolder(w, key) },
    { label: tr('Import a soundbank (.qel)…'), action: () => hooks.startImport() },
  ];
  if (key !== 'All' && key !== 'favourites') {
    const currentColour = typeof w.colours[key] === 'string' ? w.colours[key] : '';
    items.push({ label: tr('Folder colour') });
    items.push({
      swatches: FOLDER_COLOURS.map(([value]) => ({ value, label: colourLabel(value) })), current: currentColour,
      onPick: (value) => {
        if (value) w.colours[key] = value; else delete w.colours[key];
        writeSetting('pbFolderColors', w.colours);
        drawFolders(w);
        drawTable(w);
        showStatus(value ? tr('{folder} is now {color}', { folder: key, color: colourLabel(value) }) : tr('{folder} has no colour', { folder: key }));
      },
    });
  }
  const inUsers = key === 'Users' || key.startsWith('Users/');
  if (inUsers) items.push({ label: key === 'Users' ? tr('New folder…') : tr('New sub-folder…'), action: () => newFolder(w, key) });
  if (key.startsWith('Users/')) items.push({ label: tr('Delete this folder…'), danger: true, action: () => deleteFolder(w, key) });
  if (key === 'Users') items.push({ label: tr('Delete everything in Users…'), danger: true, action: () => clearUsers(w) });
  // `ready` makes the report from the written count; without `failTitle` a failure only reaches the status line.
  const generator = (cmd, overlay, ready, failTitle, select) => async () => {
    busyDial.begin();
    busyDial.set(overlay, 0);
    try {
      const r = await hooks.send(cmd, {});
      showStatus(ready(r?.written ?? 0));
      if (r?.errors?.length) showStatus(String(r.errors[0]));
      await reload(w);
      if (select) { selectFolder(w, select); await reload(w); }
    } catch (err) {
      if (failTitle) messageBox(failTitle, String(err)); else showStatus(String(err));
    } finally { busyDial.end(); }
  };
  const extraReady = (n) => tr('{name} rebuilt: {n} patches', { name: 'Glimt Extra Volume 01', n });
  if (key === 'Users' || key === SQ80_VOLUME)
    items.push({ label: key === 'Users' ? tr('Create the SQ-80 volume (300 patches)…') : tr('Rebuild the SQ-80 volume'),
      action: generator('generate_sq80_volume', tr('Generating the SQ-80 volume'), (n) => tr('SQ-80 volume ready: {n} patches', { n }),
        tr('The SQ-80 volume could not be generated'), SQ80_VOLUME) });
  if (key === 'Users' || key === WAVE_VOLUME)
    items.push({ label: key === 'Users' ? tr('Create the WAVE volume (200 patches)…') : tr('Rebuild the WAVE volume'),
      action: generator('generate_wave_volume', tr('Generating the WAVE volume'), (n) => tr('WAVE volume ready: {n} patches', { n }),
        tr('The WAVE volume could not be generated'), WAVE_VOLUME) });
  if (key === 'Users' && !w.userFolders.includes(EXTRA_VOLUME.slice(6)))
    items.push({ label: tr('Create the extra volume (500 patches)…'),
      action: generator('generate_extra_volume', tr('Rebuilding the extra volume'), extraReady, tr('The extra volume could not be built')) });
  if (key === EXTRA_VOLUME)
    items.push({ label: tr('Rebuild this volume'), action: generator('generate_extra_volume', tr('Rebuilding the extra volume'), extraReady, null) });
  showContextMenu(x, y, items);
}

function messageBox(title, text) {
  const d = openDialog(title);
  d.body.append(el('p', 'dialog-text', text));
  const row = el('div', 'dialog-buttons');
  const ok = makeLedButton(tr('OK'), 'cyan', 'primary');
  ok.addEventListener('click', () => d.close());
  row.append(ok);
  d.body.append(row);
  ok.focus();
}

async function newFolder(w, parentKey) {
  const answer = await askText(parentKey === 'Users' ? tr('New folder') : tr('New sub-folder'), tr('Name'), '', tr('Create'));
  const name = (answer ?? '').trim();
  if (!name) return;
  const below = categoryArg(parentKey);
  try {
    const made = await hooks.send('create_user_folder', { name: below ? `${below}/${name}` : name });
    w.folder = `Users/${made}`;
    writeSetting('pbFolder', w.folder);
    await reload(w);
    showStatus(tr('Folder {name} created', { name: made }));
  } catch (err) { showStatus(String(err)); }
}

async function deleteFolder(w, key) {
  const name = key.slice(6);
  const n = w.entries.filter((e) => { const k = folderKey(e); return k === key || k.startsWith(`${key}/`); }).length;
  const text = n ? tr('The {n} patch(es) in it, and in any folder inside it, are deleted with it. This cannot be undone.', { n }) : tr('The folder is empty.');
  if (!(await askDelete(tr('Delete the folder {name}?', { name }), text))) return;
  try {
    const count = await hooks.send('delete_user_folder', { folder: name });
    if (w.folder === key || w.folder.startsWith(`${key}/`)) { w.folder = 'Users'; writeSetting('pbFolder', 'Users'); }
    await reload(w, true, true).catch(() => {});
    showStatus(count > 0 ? tr('Folder {name} deleted, with {n} patch(es)', { name, n: count }) : tr('Folder {name} deleted', { name }));
  } catch (err) { messageBox(tr('Could not delete {name}', { name }), String(err)); }
}

async function clearUsers(w) {
  const n = w.entries.filter((e) => folderKey(e).startsWith('Users')).length;
  if (!(await askDelete(tr('Delete everything in Users?'), tr('All {n} patch(es) and every folder under Users are deleted. This cannot be undone.', { n })))) return;
  busyDial.begin();
  busyDial.set(tr('Clearing Users'), 0);
  try {
    const [f, p] = await hooks.send('delete_all_user_patches', {});
    selectFolder(w, 'Users');
    await reload(w);
    showStatus(tr('Users cleared: {n} patch(es) and {f} folder(s) deleted', { n: p, f }));
  } catch (err) {
    messageBox(tr('Users could not be fully cleared'), String(err));
    await reload(w);
  } finally { busyDial.end(); }
}

function exportFolder(w, key) {
  const list = folderEntries(w.entries, key, w.favourites);
  hooks.openExport(folderExportName(key), list.map((e) => e.path), list.length > 0 && list.every((e) => !e.owned));
}

function exportTicked(w) {
  if (w.ticks.size) {
    const list = w.entries.filter((e) => w.ticks.has(patchId(e)) && e.path);
    hooks.openExport('My Soundbank', list.map((e) => e.path), list.length > 0 && list.every((e) => !e.owned));
  } else if (w.folder !== 'All') exportFolder(w, w.folder);
  else showStatus(tr('Select patches, or right-click a folder to export it whole'));
}

async function rebuildFactory(w, btn) {
  if (!(await askConfirm(tr('Rebuild the factory patches?'),
    tr('This resets every factory patch to its original value. All changes you have made to factory patches will be lost. Your own patches in Users are not affected.'),
    tr('Yes, reset the factory')))) return;
  const label = btn.textContent;
  btn.disabled = true;
  btn.textContent = tr('Rebuilding…');
  busyDial.begin();
  busyDial.set(tr('Building the factory bank'), 0);
  try {
    const r = await hooks.send('generate_factory_bank', {});
    showStatus(tr('Created {n} patches in {c} categories', { n: r?.written ?? 0, c: r?.banks ?? 0 }));
    if (r?.errors?.length) showStatus(String(r.errors[0]));
    await reload(w);
  } catch (err) { showStatus(String(err)); } finally {
    busyDial.end();
    btn.disabled = false;
    btn.textContent = label;
  }
}

// ---- keys ------------------------------------------------------------------------------------

function browserKeys(w, e) {
  if (!w.root.isConnected) return;
  const menuOpen = !!document.querySelector('.context-menu');
  if (e.key === 'Escape' && w.docked && !dialogOpen() && !menuOpen) { w.close(); return; }
  if (!['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(e.key)) return;
  if (e.altKey || e.ctrlKey || e.metaKey || menuOpen) return;
  const top = document.querySelectorAll('.dialog');
  if (w.docked ? dialogOpen() : top[top.length - 1] !== w.dialog?.element) return;
  const f = document.activeElement;
  const inSearch = f === w.searchField;
  if (f && !inSearch && (f.matches('input, textarea, select') || (!w.root.contains(f) && f !== document.body && f.closest('button, [tabindex]')))) return;
  if (inSearch && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return;
  e.preventDefault();
  if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
    const rows = w.rowsShown;
    if (!rows.length) return;
    const i = w.selected ? rows.findIndex((r) => patchId(r) === patchId(w.selected)) : -1;
    const next = i < 0 ? (e.key === 'ArrowDown' ? 0 : rows.length - 1) : i + (e.key === 'ArrowDown' ? 1 : -1);
    if (next < 0 || next >= rows.length) return;
    audition(w, rows[next]);
    if (!inSearch) [...w.tableBox.querySelectorAll('.pb-row')].find((r) => r.dataset.id === patchId(rows[next]))?.focus();
  } else {
    closeContextMenu();
    const keys = (w.folderRowsShown ?? []).map((r) => r.key);
    const i = keys.indexOf(w.folder);
    const next = keys[i + (e.key === 'ArrowRight' ? 1 : -1)];
    if (next === undefined) return;
    selectFolder(w, next);
    w.folders.querySelector('.pb-folder.selected')?.scrollIntoView?.({ block: 'nearest' });
  }
}
