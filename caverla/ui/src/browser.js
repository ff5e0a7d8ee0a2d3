// The preset browser sheet ("Patches"): the folder tree, the preset list and
// the details pane, the preset and folder menus, the Save sheet and the
// library boxes for export and import. Every request goes out through
// `post`; the plug-in's answers come back through the page object, which
// hands them here. Texts from presets and libraries are set as text.
import { folderPicture } from './folder_art.js';
import {
  rowKey, findNode, subtreePresets, visiblePresets, ancestorKeys, saveFolder, saveDestination, pasteTarget,
  dropOnFolder, dropOnRow, filedIn, plural, engineLabel, topCounts, TOP_FOLDERS, TRADEMARKS, subfolderText,
  importedLine, folderDeleteQuestion, placeMenu,
} from './browser_model.js';

const DRAG_TYPE = 'text/caverla-preset';
const LIB_TIMEOUT_MS = 120000;
const PICTURE = /\.(png|jpe?g|webp|bmp|gif)$/i;

const el = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};
const button = (label, cls, onClick, title) => {
  const b = el('button', cls, label);
  b.type = 'button';
  if (title) b.title = title;
  if (onClick) b.addEventListener('click', onClick);
  return b;
};
const store = {
  get(k) { try { return localStorage.getItem('caverla.' + k); } catch { return null; } },
  set(k, v) { try { localStorage.setItem('caverla.' + k, v); } catch { /* not kept */ } },
};

/**
 * The browser over the page's state record `S` (tree, presets, libraries).
 * `page` gives post, flash and the playing document, and runs the audition:
 * beginAudition() when the browser opens, preview(p) for a selected preset,
 * apply(p) to keep one (it closes the sheets), endAudition() when the browser
 * closes without Apply.
 */
export function createBrowser(S, page) {
  const B = {
    open: false, root: '', folder: '', selected: -1, filter: '', renaming: null, keepSel: null,
    focusOnTree: false, openPaths: null, clipId: null, menu: null, libWaiting: new Map(), libSeq: 0,
    libBox: null, libCovers: new Map(),
  };
  const presets = () => S.presets || [];
  const sel = () => (B.selected >= 0 ? presets()[B.selected] : undefined);

  // ---- the sheet ----------------------------------------------------------------

  const overlay = el('div', 'overlay browser');
  overlay.id = 'browser';
  overlay.hidden = true;
  const sheet = el('div', 'sheet sheet-browser');
  sheet.setAttribute('role', 'dialog');
  const head = el('div', 'sheet-head');
  const search = el('input', 'br-search');
  search.type = 'search';
  search.placeholder = 'Search patches';
  search.id = 'br-search';
  search.addEventListener('input', () => { B.filter = search.value; drawList(); });
  head.append(el('span', 'sheet-title', 'Patches'), search,
    button('Rename', 'br-rename', () => startRename(), 'Rename (F2)'),
    button('Duplicate', 'br-dup', () => duplicatePatch(), 'Duplicate (F3)'),
    button('New folder', 'br-newfolder', () => post({ cmd: 'folder.create', category: newFolderBase() + 'New folder' })),
    button('Save', 'br-save', () => openSave(), 'Save (F1)'),
    button('Close', 'br-close', () => close(), 'Close (Esc)'));
  const panes = el('div', 'br-panes');
  const treePane = el('div', 'br-tree');
  treePane.id = 'br-tree';
  const listPane = el('div', 'br-list');
  listPane.id = 'br-list';
  const detailPane = el('div', 'br-detail');
  detailPane.id = 'br-detail';
  panes.append(treePane, listPane, detailPane);
  sheet.append(head, panes);
  overlay.append(sheet);
  document.body.append(overlay);

  const post = (m) => page.post(m);
  const flash = (t) => page.flash(t);

  // Every press outside an open menu closes it, before anything else sees it.
  document.addEventListener('pointerdown', (e) => {
    if (B.menu && !B.menu.contains(e.target)) closeMenu();
  }, true);

  function open() {
    page.beginAudition();
    B.filter = '';
    search.value = '';
    selectPlaying();
    B.focusOnTree = true;
    B.open = true;
    overlay.hidden = false;
    drawAll();
    post({ cmd: 'tree', index: Math.max(0, B.selected) });
  }
  function close() {
    closeMenu();
    closeLibBox();
    closeSave();
    overlay.hidden = true;
    B.open = false;
    // Leaving without Apply goes back to what was playing.
    page.endAudition();
  }

  function selectPlaying() {
    const d = page.playing();
    const list = presets();
    let i = d ? list.findIndex((p) => p.name === d.name && p.category === d.category) : -1;
    if (i < 0 && d) i = list.findIndex((p) => p.name === d.name);
    if (i < 0) i = list.findIndex((p) => p.factory && p.name === 'Default');
    if (i < 0 && list.length) i = 0;
    B.selected = i;
    const p = list[i];
    if (p) {
      B.root = p.factory ? 'factory' : 'Users';
      B.folder = (p.category || '').split('/')[0];
    }
  }

  function drawAll() {
    if (!B.open) return;
    drawTree();
    drawList();
    renderDetail();
  }

  // ---- tree ---------------------------------------------------------------------

  function newFolderBase() {
    return (B.root === 'factory' || B.root === 'Users') && B.folder ? B.folder + '/' : '';
  }

  function drawTree() {
    if (!B.openPaths) B.openPaths = new Set([rowKey('factory', ''), rowKey('Users', '')]);
    for (const k of ancestorKeys(B.root, B.folder)) B.openPaths.add(k);
    const rows = [];
    for (const root of S.tree || []) rows.push(treeRow(root, root.name, 0));
    const add = el('div', 'br-row br-add', '+ New folder');
    add.addEventListener('click', () => {
      const f = el('input', 'br-folder-name');
      f.placeholder = 'Folder name';
      add.replaceChildren(f);
      f.focus();
      f.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter' && f.value.trim()) {
          post({ cmd: 'folder.create', category: newFolderBase() + f.value.trim() });
          f.value = '';
        } else if (e.key === 'Escape') drawTree();
      });
    }, { once: true });
    treePane.replaceChildren(...rows, add);
  }

  function treeRow(node, root, depth) {
    const wrap = el('div', 'br-node');
    const path = root === 'Favorites' ? '' : node.path;
    const key = rowKey(root, path);
    const kids = node.children || [];
    const isOpen = B.openPaths.has(key);
    const row = el('div', 'br-row');
    row.style.paddingLeft = `${4 + 10 * depth}px`;
    row.dataset.key = key;
    if (B.root === root && (root === 'Favorites' || B.folder === path)) row.classList.add('on');
    const caret = el('span', 'br-caret' + (isOpen ? ' open' : ''), kids.length ? '▶' : '');
    const count = root === 'Favorites' ? (node.presets || []).length : subtreePresets(node).length;
    row.append(caret, el('span', 'br-name', node.name), el('span', 'br-count', String(count)));
    row.addEventListener('click', () => {
      const wasSelected = B.root === root && B.folder === path;
      // What the user picks before the tree's answer comes stays picked.
      B.focusOnTree = false;
      B.root = root;
      B.folder = path;
      B.selected = -1;
      if (kids.length) {
        if (wasSelected && isOpen) B.openPaths.delete(key);
        else B.openPaths.add(key);
      }
      drawAll();
    });
    if (root !== 'Favorites') row.addEventListener('contextmenu', (e) => { e.preventDefault(); folderMenu(e, root, node); });
    row.addEventListener('dragover', (e) => {
      if (![...e.dataTransfer.types].includes(DRAG_TYPE)) return;
      e.preventDefault();
      if (root === 'Users') row.classList.add('drop');
    });
    row.addEventListener('dragleave', () => row.classList.remove('drop'));
    row.addEventListener('drop', (e) => {
      const id = e.dataTransfer.getData(DRAG_TYPE);
      row.classList.remove('drop');
      if (!id) return;
      e.preventDefault();
      e.stopPropagation();
      if (root === 'Favorites') flash('Favorites is a list, not a folder — drop the patch on Users or one of its folders.');
      else if (root !== 'Users') flash('Patches go into Users or one of its folders.');
      else dropPatch(id, path);
    });
    wrap.append(row);
    if (kids.length) {
      const box = el('div', 'br-kids');
      box.hidden = !isOpen;
      for (const c of kids) box.append(treeRow(c, root, depth + 1));
      wrap.append(box);
    }
    return wrap;
  }

  function dropPatch(id, category) {
    const m = dropOnFolder(presets(), id, category);
    if (m) post(m);
  }

  // ---- list ---------------------------------------------------------------------

  function drawList() {
    closeMenu();
    const shown = visiblePresets({ presets: presets(), tree: S.tree, root: B.root, folder: B.folder, filter: B.filter });
    if (!shown.length) {
      listPane.replaceChildren(el('div', 'br-empty', B.filter.trim() ? 'Nothing matches that search.' : 'This folder is empty.'));
      return;
    }
    listPane.replaceChildren(...shown.map(listRow));
    listPane.querySelector('.br-item.on')?.scrollIntoView?.({ block: 'nearest' });
  }

  function listRow(p) {
    const row = el('div', 'br-item' + (p.index === B.selected ? ' on' : ''));
    row.dataset.index = String(p.index);
    const star = el('span', 'br-star', p.favourite ? '★' : '☆');
    star.title = 'Favourite';
    star.addEventListener('click', (e) => { e.stopPropagation(); post({ cmd: 'preset.favourite', id: p.id }); });
    let name;
    if (B.renaming === p.id) {
      name = el('input', 'br-rename-field');
      name.value = p.name;
      name.setAttribute('aria-label', 'Patch name');
      name.addEventListener('click', (e) => e.stopPropagation());
      name.addEventListener('dblclick', (e) => e.stopPropagation());
      name.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') finishRename(p, name.value);
        else if (e.key === 'Escape') { B.renaming = null; drawList(); }
      });
      name.addEventListener('blur', () => { if (B.renaming === p.id) { B.renaming = null; drawList(); } });
      queueMicrotask(() => { name.focus(); name.select(); });
    } else {
      name = el('span', 'br-pname', p.name);
    }
    row.append(star, name, el('span', 'br-pcat', p.category), el('span', 'br-side', p.factory ? 'factory' : 'user'));
    row.draggable = B.renaming !== p.id;
    row.addEventListener('dragstart', (e) => {
      e.dataTransfer.setData(DRAG_TYPE, p.id);
      e.dataTransfer.effectAllowed = p.factory ? 'copy' : 'move';
    });
    row.addEventListener('click', () => { select(p.index); audition(p); });
    row.addEventListener('dblclick', () => applyPatch(p));
    row.addEventListener('contextmenu', (e) => { e.preventDefault(); select(p.index); presetMenu(e, p); });
    row.addEventListener('dragover', (e) => {
      if (![...e.dataTransfer.types].includes(DRAG_TYPE)) return;
      e.preventDefault();
      const r = row.getBoundingClientRect();
      row.classList.toggle('drop-above', e.clientY < r.top + r.height / 2);
      row.classList.toggle('drop-below', e.clientY >= r.top + r.height / 2);
    });
    row.addEventListener('dragleave', () => row.classList.remove('drop-above', 'drop-below'));
    row.addEventListener('drop', (e) => {
      row.classList.remove('drop-above', 'drop-below');
      if (e.dataTransfer.files?.length) return;  // the page's file drop
      const id = e.dataTransfer.getData(DRAG_TYPE);
      e.preventDefault();
      e.stopPropagation();
      if (!id || id === p.id) return;
      if (p.factory) { flash('Patches go into Users or one of its folders.'); return; }
      const r = row.getBoundingClientRect();
      const dragged = presets().find((q) => q.id === id);
      if (!dragged || dragged.factory) { dropPatch(id, p.category); return; }
      const m = dropOnRow(presets(), id, p, e.clientY < r.top + r.height / 2);
      if (m) post(m);
    });
    return row;
  }

  function select(i) {
    B.focusOnTree = false;
    B.selected = i;
    for (const r of listPane.querySelectorAll('.br-item')) r.classList.toggle('on', Number(r.dataset.index) === i);
    renderDetail();
  }
  function audition(p) { if (p) page.preview(p); }
  function applyPatch(p) {
    if (p) page.apply(p);
    else close();
  }

  function startRename() {
    const p = sel();
    if (!p) { flash('Select a patch to rename.'); return; }
    if (p.factory) { flash('Factory patches are read-only — duplicate one and rename the copy.'); return; }
    B.renaming = p.id;
    drawList();
  }
  function finishRename(p, value) {
    const name = value.trim();
    B.renaming = null;
    if (name && name !== p.name) {
      B.keepSel = { name, category: p.category, factory: false };
      post({ cmd: 'preset.rename', id: p.id, name });
    }
    drawList();
  }
  function duplicatePatch() {
    const p = sel();
    if (!p) { flash('Select a patch to duplicate.'); return; }
    post({ cmd: 'preset.duplicate', id: p.id, category: p.category || '' });
  }
  function copyPatch() {
    const p = sel();
    if (!p) { flash('Select a patch to copy.'); return; }
    B.clipId = p.id;
    flash(`Copied “${p.name}” — select Users or one of its folders and paste (Ctrl+V).`);
  }
  function pastePatch(target = pasteTarget({ root: B.root, folder: B.folder, presets: presets(), selected: B.selected })) {
    if (!B.clipId) { flash('Copy a patch first (Ctrl+C).'); return; }
    if (target === null) { flash('Select Users or one of its folders, then paste.'); return; }
    if (!presets().some((p) => p.id === B.clipId)) {
      B.clipId = null;
      flash('The copied patch is not in the library any more.');
      return;
    }
    post({ cmd: 'preset.copy', id: B.clipId, category: target });
  }

  // ---- menus --------------------------------------------------------------------

  function closeMenu() {
    B.menu?.remove();
    B.menu = null;
  }
  function showMenu(e, title, items) {
    closeMenu();
    const m = el('div', 'br-menu');
    m.append(el('div', 'br-menu-head', title));
    for (const it of items) {
      if (it === '-') { m.append(el('div', 'br-menu-sep')); continue; }
      const b = button(it.label, 'br-menu-item' + (it.danger ? ' danger' : ''), () => it.action(m));
      if (it.key) b.append(el('span', 'br-key', it.key));
      if (it.disabled) { b.disabled = true; b.title = it.disabled; }
      m.append(b);
    }
    // The menu lies over the browser sheet, which sits above the zoomed panel.
    const panel = overlay;
    panel.append(m);
    const r = panel.getBoundingClientRect();
    const z = 1;
    const at = placeMenu(e.clientX, e.clientY, { x: r.left, y: r.top }, z, { w: m.offsetWidth, h: m.offsetHeight },
      { w: r.width / z, h: r.height / z });
    m.style.left = `${at.x}px`;
    m.style.top = `${at.y}px`;
    B.menu = m;
  }
  function ask(m, question, yes, no, act, field) {
    const body = [el('div', 'br-menu-q', question)];
    if (field) body.push(field);
    const row = el('div', 'br-menu-row');
    row.append(button(no, 'br-menu-no', () => closeMenu()), button(yes, 'br-menu-yes danger', () => act()));
    body.push(row);
    m.replaceChildren(m.firstChild, ...body);
    (field || row.lastChild).focus();
  }

  function presetMenu(e, p) {
    const target = pasteTarget({ root: B.root, folder: B.folder, presets: presets(), selected: B.selected });
    showMenu(e, p.name, [
      { label: 'Rename', key: 'F2', disabled: p.factory && 'Factory patches are read-only. Duplicate one and rename the copy.', action: () => { closeMenu(); startRename(); } },
      { label: 'Delete', danger: true, disabled: p.factory && 'Factory patches cannot be deleted.', action: (m) => ask(m, 'Delete this patch for good?', 'Delete', 'Keep', () => { closeMenu(); post({ cmd: 'preset.delete', id: p.id }); }) },
      { label: 'Duplicate', key: 'F3', action: () => { closeMenu(); duplicatePatch(); } },
      '-',
      { label: 'Copy', key: 'Ctrl+C', action: () => { closeMenu(); copyPatch(); } },
      { label: 'Paste', key: 'Ctrl+V', disabled: !B.clipId ? 'Copy a patch first.' : target === null && 'Paste goes into Users or one of its folders.', action: () => { closeMenu(); pastePatch(target); } },
      '-',
      { label: p.favourite ? 'Unset favourite' : 'Set favourite', action: () => { closeMenu(); post({ cmd: 'preset.favourite', id: p.id }); } },
    ]);
  }

  function folderMenu(e, root, node) {
    const isRoot = node.path === '';
    const label = isRoot ? (root === 'Users' ? 'Users' : 'Factory') : node.name;
    const items = [];
    if (root === 'Users') {
      items.push(
        { label: 'Rename', disabled: isRoot && 'The Users folder itself keeps its name.', action: (m) => renameFolder(m, node) },
        { label: 'Delete', danger: true, disabled: isRoot && 'The Users folder itself cannot be deleted.', action: (m) => deleteFolder(m, node) },
        { label: 'Paste', disabled: !B.clipId && 'Copy a patch first.', action: () => { closeMenu(); pastePatch(node.path); } },
        '-');
    }
    items.push(
      { label: 'Import *.qel Library…', action: () => { closeMenu(); pickLibraryFile(); } },
      { label: 'Export *.qel Library…', disabled: !subtreePresets(node).length && 'This folder has no patches to export.', action: () => { closeMenu(); openLibraryExport(root, node.path); } });
    showMenu(e, label, items);
  }

  function renameFolder(m, node) {
    const f = el('input', 'br-menu-field');
    f.value = node.name;
    const go = async () => {
      const name = f.value.trim();
      closeMenu();
      if (!name || name === node.name) return;
      const a = await libOp({ op: 'folderRename', path: node.path, name });
      if (!a.ok) { flash(a.error); return; }
      if (B.root === 'Users' && (B.folder === node.path || B.folder.startsWith(node.path + '/'))) B.folder = a.path + B.folder.slice(node.path.length);
      B.openPaths.add(rowKey('Users', a.path));
      drawAll();
      flash(`Renamed to “${name}”`);
    };
    f.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') go();
      else if (e.key === 'Escape') closeMenu();
    });
    ask(m, 'Rename the folder', 'Rename', 'Cancel', go, f);
  }

  function deleteFolder(m, node) {
    // Counted as the delete counts: the files that lie in the folder.
    const n = filedIn(presets(), node.path);
    ask(m, folderDeleteQuestion(n), 'Delete', 'Keep', async () => {
      closeMenu();
      const a = await libOp({ op: 'folderDelete', path: node.path });
      if (!a.ok) { flash(a.error); return; }
      if (B.root === 'Users' && (B.folder === node.path || B.folder.startsWith(node.path + '/'))) {
        B.folder = node.path.includes('/') ? node.path.slice(0, node.path.lastIndexOf('/')) : '';
        B.selected = -1;
      }
      drawAll();
      flash(a.deleted ? `Deleted “${node.name}” and ${plural(a.deleted, 'patch', 'patches')}` : `Deleted “${node.name}”`);
    });
  }

  // ---- the Save sheet -------------------------------------------------------------

  let saveBox = null;
  function closeSave() { saveBox?.remove(); saveBox = null; }
  function openSave() {
    closeSave();
    const folder = saveFolder({ presets: presets(), selected: B.selected, root: B.root, folder: B.folder });
    const d = page.playing();
    const mine = d && presets().some((p) => !p.factory && p.name === d.name && p.category === d.category);
    saveBox = el('div', 'overlay br-savebox');
    const box = el('div', 'sheet sheet-save');
    const field = el('input', 'br-save-name');
    field.value = mine ? d.name : 'newname';
    const chips = el('div', 'br-chips');
    const chipFor = (label, value) => {
      const c = button(label, 'br-chip', () => { field.value = value; mark(); });
      c.dataset.value = value;
      return c;
    };
    chips.append(chipFor('+ newname', 'newname'));
    if (d?.name && d.name !== 'newname') chips.append(chipFor(d.name, d.name));
    const mark = () => { for (const c of chips.children) c.classList.toggle('on', c.dataset.value === field.value.trim()); };
    field.addEventListener('input', mark);
    const confirm = () => {
      const name = field.value.trim();
      if (!name) { flash('Type a name for the patch.'); return; }
      post({ cmd: 'preset.save', name, category: folder, overwrite: true });
      closeSave();
    };
    field.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') confirm();
      else if (e.key === 'Escape') closeSave();
    });
    const headRow = el('div', 'sheet-head');
    headRow.append(el('span', 'sheet-title', 'Save patch'), button('Close', '', closeSave));
    const body = el('div', 'sheet-body');
    body.append(el('div', 'br-dest', saveDestination(folder)), field, chips);
    const foot = el('div', 'sheet-foot');
    foot.append(button('Save', 'br-save-go', confirm));
    box.append(headRow, body, foot);
    saveBox.append(box);
    document.body.append(saveBox);
    mark();
    field.focus();
    field.select();
  }

  // ---- library requests -----------------------------------------------------------

  function libOp(args) {
    const req = ++B.libSeq;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        B.libWaiting.delete(req);
        resolve({ op: args.op, ok: false, error: 'Caverla did not answer.' });
      }, LIB_TIMEOUT_MS);
      B.libWaiting.set(req, (a) => { clearTimeout(timer); resolve(a); });
      post({ cmd: 'lib', text: JSON.stringify({ ...args, req }), index: Math.max(0, B.selected) });
    });
  }
  function onLibReply(a) {
    const w = B.libWaiting.get(a?.req);
    if (w) { B.libWaiting.delete(a.req); w(a); return; }
    if (a && a.ok === false && a.error) flash(a.error);
  }

  // ---- library boxes --------------------------------------------------------------

  function closeLibBox() { B.libBox?.overlay.remove(); B.libBox = null; }
  function libBoxShell(title) {
    closeLibBox();
    const ov = el('div', 'overlay br-libbox');
    const box = el('div', 'sheet sheet-lib');
    const h = el('div', 'sheet-head');
    h.append(el('span', 'sheet-title', title), button('Close', 'lib-close', closeLibBox, 'Close (Esc)'));
    const body = el('div', 'sheet-body');
    box.append(h, body);
    ov.append(box);
    ov.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.stopPropagation(); closeLibBox(); } });
    document.body.append(ov);
    B.libBox = { overlay: ov, body, cover: null, kind: title };
    return B.libBox;
  }
  const field = (label, input) => {
    const l = el('label', 'lib-field');
    l.append(el('span', '', label), input);
    return l;
  };
  const input = (placeholder, value = '', type = 'text') => {
    const i = el('input');
    i.type = type;
    i.placeholder = placeholder;
    i.value = value;
    return i;
  };

  async function openLibraryExport(root, path) {
    const info = await libOp({ op: 'exportInfo', root, path });
    if (!info.ok) { flash(info.error); return; }
    if (!info.count) { flash('This folder has no patches to export.'); return; }
    const factory = !!info.factory;
    const box = libBoxShell('Export *.qel library');
    const b = box.body;
    b.append(el('p', 'lib-count', `${plural(info.count, 'patch', 'patches')} will be packed into one encrypted .qel library.`));
    const coverBtn = button('Cover picture (optional): click or drop', 'lib-cover', null,
      'Click to choose a picture, or drop one here. Square is best; it is saved at 1024 × 1024.');
    const removeCover = button('Remove', 'lib-cover-remove', () => { box.cover = null; showCover(); });
    const showCover = () => {
      coverBtn.replaceChildren();
      if (box.cover) { const img = el('img'); img.src = box.cover; coverBtn.append(img); } else coverBtn.textContent = 'Cover picture (optional): click or drop';
      removeCover.hidden = !box.cover;
    };
    box.takeCover = async (file) => {
      try { box.cover = await squareJpeg(file); showCover(); } catch { flash('This picture cannot be read.'); }
    };
    coverBtn.addEventListener('click', () => chooseFile('image/*', (f) => box.takeCover(f)));
    coverBtn.addEventListener('dragover', (e) => e.preventDefault());
    coverBtn.addEventListener('drop', (e) => {
      const f = [...(e.dataTransfer.files || [])].find((x) => PICTURE.test(x.name));
      if (!f) return;
      e.preventDefault();
      e.stopPropagation();
      box.takeCover(f);
    });
    showCover();
    const name = input('Library name', info.name);
    const author = input('Your name, or your studio\u2019s', store.get('qelAuthor') ?? '');
    const desc = el('textarea');
    desc.rows = 3;
    desc.placeholder = 'What is in this library, who it is for…';
    const pw = input('Password', '', 'password');
    const pw2 = input('Password again', '', 'password');
    if (factory) { pw.disabled = pw2.disabled = true; pw.placeholder = 'Factory patches use Caverla\u2019s built-in key'; pw2.placeholder = ''; }
    const eulaOn = el('input');
    eulaOn.type = 'checkbox';
    eulaOn.checked = store.get('qelEulaOn') === '1';
    const eula = el('textarea');
    eula.rows = 6;
    eula.placeholder = 'Terms of use: licence, what the buyer may and may not do…';
    eula.value = store.get('qelEulaText') ?? '';
    eula.hidden = !eulaOn.checked;
    eulaOn.addEventListener('change', () => { eula.hidden = !eulaOn.checked; });
    const eulaLabel = el('label', 'lib-check');
    eulaLabel.append(eulaOn, el('span', '', 'Attach an EULA (the buyer must approve it to import)'));
    const dest = input('Destination folder', store.get('qelExportDir') || info.destination || '');
    const browse = button('Browse…', 'lib-browse', async () => {
      const a = await libOp({ op: 'pickFolder', start: dest.value.trim() || info.destination });
      if (a.ok && a.path) dest.value = a.path;
      else if (a.ok && !a.path && !/Windows/.test(navigator.userAgent)) flash('Type the folder to write the library to.');
      else if (!a.ok) flash(a.error);
    });
    const destRow = el('div', 'lib-dest');
    destRow.append(dest, browse);
    const error = el('p', 'lib-error');
    const go = button('Export', 'lib-go', async () => {
      error.textContent = '';
      const fail = (text, f) => { error.textContent = text; f.focus(); };
      if (!name.value.trim()) return fail('Give the library a name.', name);
      if (!factory && !pw.value.trim()) return fail('A password is required: the library is encrypted with it.', pw);
      if (!factory && pw.value !== pw2.value) return fail('The two passwords differ.', pw2);
      if (eulaOn.checked && !eula.value.trim()) return fail('Write the EULA, or untick it.', eula);
      store.set('qelEulaOn', eulaOn.checked ? '1' : '0');
      if (eula.value.trim()) store.set('qelEulaText', eula.value);
      store.set('qelExportDir', dest.value.trim());
      store.set('qelAuthor', author.value.trim());
      go.textContent = 'Exporting…';
      go.disabled = true;
      const a = await libOp({
        op: 'export', root, path, name: name.value.trim(), author: author.value.trim(), description: desc.value.trim(),
        legal: eulaOn.checked ? eula.value : '', cover: box.cover || '', password: factory ? '' : pw.value,
        destination: dest.value.trim(),
      });
      go.textContent = 'Export';
      go.disabled = false;
      if (!a.ok) { error.textContent = a.error; return; }
      closeLibBox();
      flash(`Exported to ${a.file}`);
    });
    const coverRow = el('div', 'lib-cover-row');
    coverRow.append(coverBtn, removeCover);
    b.append(coverRow, field('Library name', name), field('Author', author), field('Description', desc),
      field('Password', pw), field('Confirm password', pw2), eulaLabel, eula, field('Destination folder', destRow), error, go);
    name.focus();
  }

  function chooseFile(accept, take) {
    const f = el('input');
    f.type = 'file';
    f.accept = accept;
    f.addEventListener('change', () => { if (f.files?.[0]) take(f.files[0]); });
    f.click();
  }

  function readBase64(file) {
    return new Promise((resolve, reject) => {
      const r = new FileReader();
      r.onload = () => resolve(String(r.result).replace(/^data:[^,]*,/, ''));
      r.onerror = () => reject(r.error);
      r.readAsDataURL(file);
    });
  }

  async function squareJpeg(file) {
    const bitmap = await createImageBitmap(file);
    const side = Math.min(bitmap.width, bitmap.height);
    const c = document.createElement('canvas');
    c.width = c.height = 1024;
    const g = c.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, 1024, 1024);
    g.imageSmoothingEnabled = true;
    g.imageSmoothingQuality = 'high';
    g.drawImage(bitmap, (bitmap.width - side) / 2, (bitmap.height - side) / 2, side, side, 0, 0, 1024, 1024);
    return c.toDataURL('image/jpeg', 0.9);
  }

  function pickLibraryFile() {
    chooseFile('.qel', async (f) => {
      if (!/\.qel$/i.test(f.name)) { flash('Choose a .qel library.'); return; }
      let data;
      try { data = await readBase64(f); } catch { flash('The file could not be read.'); return; }
      openLibraryImport({ data });
    });
  }

  async function openLibraryImport(source) {
    // The file was read once; the same text goes with every step.
    const info = await libOp({ op: 'inspect', ...source });
    if (!info.ok) { flash(`This file cannot be imported: ${info.error}`); return; }
    const box = libBoxShell('Import *.qel library');
    const b = box.body;
    const top = el('div', 'lib-top');
    const texts = el('div', 'lib-texts');
    texts.append(el('h3', 'lib-name', info.name));
    if (info.author) texts.append(el('p', 'lib-author', `by ${info.author}`));
    texts.append(el('p', 'lib-count', `${plural(info.count, 'patch', 'patches')} · will be added to Users › ${info.name}`));
    top.append(texts);
    if (info.cover) {
      const img = el('img', 'lib-cover-img');
      img.src = info.cover;
      img.addEventListener('click', () => {
        const big = el('div', 'lib-cover-big');
        const large = el('img');
        large.src = info.cover;
        big.tabIndex = 0;
        big.append(large);
        const away = () => big.remove();
        big.addEventListener('click', away);
        big.addEventListener('keydown', (e) => { if (['Escape', 'Enter', ' '].includes(e.key)) { e.stopPropagation(); away(); } });
        box.overlay.append(big);
        big.focus();
      });
      top.append(img);
    }
    b.append(top);
    if (info.description) b.append(el('p', 'lib-desc', info.description));
    const pw = input('Password', '', 'password');
    if (!info.factory) b.append(field('Password', pw));
    let approved = info.legal == null;
    const go = button('Import', 'lib-go');
    const refresh = () => { go.disabled = !(approved && (info.factory || pw.value.trim())); };
    if (info.legal != null) {
      b.append(el('h4', '', 'EULA'), el('pre', 'lib-eula', info.legal),
        el('p', '', 'This library comes with terms of use. Read them, then click I approve to import it.'));
      const approve = button('I approve', 'lib-approve', () => {
        approved = !approved;
        approve.textContent = approved ? '✓ Approved' : 'I approve';
        refresh();
      });
      b.append(approve);
    }
    const error = el('p', 'lib-error');
    const actions = el('div', 'lib-actions');
    actions.append(go);
    b.append(error, actions);
    pw.addEventListener('input', refresh);
    pw.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !go.disabled) { e.stopPropagation(); go.click(); } });
    refresh();
    const question = (text, choices, extra) => new Promise((resolve) => {
      const q = el('div', 'lib-question');
      q.append(el('p', '', text));
      if (extra) q.append(extra);
      const row = el('div', 'lib-actions');
      for (const [label, value] of choices) row.append(button(label, '', () => { q.remove(); actions.hidden = false; resolve(value); }));
      q.append(row);
      actions.hidden = true;
      b.append(q);
      row.lastChild.focus();
    });
    go.addEventListener('click', async () => {
      error.textContent = '';
      const args = { ...source, password: info.factory ? '' : pw.value, approved: info.legal != null ? info.legal : null };
      go.textContent = 'Checking…';
      go.disabled = true;
      const plan = await libOp({ op: 'importPlan', ...args });
      const restore = () => { go.textContent = 'Import'; refresh(); };
      if (!plan.ok) { error.textContent = plan.error; restore(); return; }
      if (plan.folderExists) {
        const yes = await question(`The folder Users › ${plan.folder} already exists. Import into it and overwrite its patches of the same name?`,
          [['Cancel', false], ['Overwrite', true]]);
        if (!yes) { restore(); return; }
      }
      const overwrite = [];
      const differing = (plan.conflicts || []).filter((c) => !c.identical);
      let same = null;
      for (let i = 0; i < differing.length; i++) {
        const c = differing[i];
        let answer = same;
        if (answer === null) {
          const rest = differing.length - i - 1;
          let tick = null;
          if (rest > 0) {
            tick = el('label', 'lib-check');
            const cb = el('input');
            cb.type = 'checkbox';
            tick.append(cb, el('span', '', `Do the same for the ${rest} other ${rest === 1 ? 'patch' : 'patches'} of the same name`));
          }
          answer = await question(`A patch “${c.name}” already exists in Users › ${c.category.split('/').join(' › ')}. Overwrite it?`,
            [['Cancel', 'cancel'], ['Skip', 'skip'], ['Overwrite', 'overwrite']], tick);
          if (answer === 'cancel') { restore(); return; }
          if (tick?.firstChild.checked) same = answer;
        }
        if (answer === 'overwrite') overwrite.push(c.key);
      }
      go.textContent = 'Importing…';
      const a = await libOp({ op: 'import', ...args, overwrite });
      if (!a.ok) { error.textContent = a.error; restore(); return; }
      closeLibBox();
      B.root = 'Users';
      B.folder = a.folder;
      B.selected = -1;
      B.openPaths.add(rowKey('Users', ''));
      B.openPaths.add(rowKey('Users', a.folder));
      drawAll();
      flash(importedLine(a));
    });
    (info.factory ? go : pw).focus();
  }

  /** Files dropped anywhere on the page. */
  function fileDrop(files) {
    const list = [...(files || [])];
    const pic = list.find((f) => PICTURE.test(f.name));
    if (pic && B.libBox?.takeCover) { B.libBox.takeCover(pic); return; }
    const qel = list.find((f) => /\.qel$/i.test(f.name));
    if (qel) {
      readBase64(qel).then((data) => openLibraryImport({ data }), () => flash('The file could not be read.'));
      return;
    }
    flash('Drop a .qel library to import it.');
  }

  // ---- details pane --------------------------------------------------------------

  function libraryCover(folder, img) {
    const have = B.libCovers.get(folder);
    if (have !== undefined) {
      if (have && have !== 'pending') img.src = have;
      return;
    }
    B.libCovers.set(folder, 'pending');
    libOp({ op: 'libraryCover', folder }).then((a) => {
      const cover = a.ok ? a.cover ?? null : null;
      B.libCovers.set(folder, cover);
      if (cover && img.isConnected) img.src = cover;
    });
  }

  // A library's cover, a factory folder's picture (`art`), or one large letter.
  function picture(letter, folderForCover, art) {
    const box = el('div', 'det-pic');
    if (art) {
      const img = el('img');
      img.src = art;
      img.alt = '';
      img.addEventListener('error', () => { img.remove(); box.textContent = letter; });
      box.append(img);
      return box;
    }
    if (folderForCover) {
      const img = el('img');
      box.append(img);
      libraryCover(folderForCover, img);
      img.addEventListener('error', () => { img.remove(); box.textContent = letter; });
      box.dataset.letter = letter;
      return box;
    }
    box.textContent = letter;
    return box;
  }

  function section(title, ...children) {
    const s = el('div', 'det-section');
    s.append(el('h4', '', title), ...children);
    return s;
  }

  function renderDetail() {
    if (!B.open) return;
    const p = sel();
    detailPane.replaceChildren(...(p ? presetCard(p) : folderCard()));
  }

  function folderCard() {
    if (!B.root) return [el('h3', '', 'Details'), el('p', '', 'Select a folder or a patch.')];
    const node = findNode(S.tree, B.root, B.folder);
    const list = B.root === 'Favorites' ? presets().filter((p) => p.favourite) : subtreePresets(node).map((i) => presets()[i]).filter(Boolean);
    const top = (B.folder || '').split('/')[0];
    const lib = B.root === 'Users' ? (S.libraries || []).find((l) => l.folder === top) : null;
    const out = [];
    const last = B.folder ? B.folder.split('/').pop() : '';
    let letter = '★';
    if (B.root !== 'Favorites') letter = ((lib ? lib.name : last || (B.root === 'Users' ? 'Users' : 'C'))[0] || '?').toUpperCase();
    out.push(picture(letter, lib?.hasCover ? lib.folder : null, B.root === 'factory' ? folderPicture(top) : null));
    const title = B.root === 'Favorites' ? 'Favorites' : last || (B.root === 'Users' ? 'Users' : 'Factory');
    const sub = B.root === 'Favorites' ? 'Starred patches' : B.root === 'factory' ? (B.folder ? `Factory/${B.folder}` : 'Caverla Factory') : (B.folder ? `Users/${B.folder}` : 'Your own patches');
    out.push(el('h3', 'det-title', title), el('p', 'det-sub', sub));
    const about = [];
    if (B.root === 'Favorites') about.push(el('p', '', 'The patches you starred, wherever they live. Click a star in the list to add or remove one.'));
    else if (B.root === 'factory' && !B.folder) about.push(el('p', '', 'Caverla\u2019s factory set: read-only, installed with Caverla. Duplicate or copy a patch into Users to make it your own.'));
    else if (B.root === 'factory' && !B.folder.includes('/')) about.push(el('p', '', TOP_FOLDERS[B.folder] ?? ''));
    else if (B.root === 'factory') {
      about.push(el('p', '', subfolderText(B.folder)));
      if (TOP_FOLDERS[top]) about.push(el('h5', '', `In ${top}`), el('p', '', TOP_FOLDERS[top]));
    } else if (lib) {
      about.push(el('p', '', lib.description || 'An imported .qel library.'));
      if (B.folder.includes('/')) about.push(el('h5', '', `In ${lib.folder}`), el('p', '', subfolderText(last)));
      about.push(el('p', 'det-by', lib.author ? `Library by ${lib.author}` : 'Imported library'));
    } else if (B.root === 'Users' && !B.folder) about.push(el('p', '', 'Your own patches: save, drag, copy and paste here, and make folders of your own.'));
    else about.push(el('p', '', 'A folder of your own.'));
    out.push(section('About', ...about));
    const facts = el('dl', 'det-facts');
    const fact = (k, v) => facts.append(el('dt', '', k), el('dd', '', String(v)));
    fact('Patches', list.length);
    if (node && (node.children || []).length && B.root !== 'Favorites') {
      fact('Subfolders', node.children.length);
      fact('Directly here', (node.presets || []).length);
    }
    if (B.root !== 'Favorites') fact('Favourites', list.filter((p) => p.favourite).length);
    const withLayers = list.filter((p) => p.details?.layers);
    if (withLayers.length) {
      const on = withLayers.reduce((n, p) => n + p.details.layers.filter((l) => l.on).length, 0) / withLayers.length;
      fact('Layers in use', `${on.toFixed(1)} on average`);
    }
    out.push(section('In this folder', facts));
    const engines = topCounts(list.flatMap((p) => p.uses || []));
    if (engines.length) out.push(section('Engines', ...engines.map(([id, n]) => el('div', 'det-count', `${engineLabel(id)} · ${n}`))));
    const tags = topCounts(list.flatMap((p) => p.tags || []));
    if (tags.length) out.push(section('Style', ...tags.map(([t, n]) => el('div', 'det-count', `${t} · ${n}`))));
    if (B.root === 'factory' && TRADEMARKS[top]) out.push(el('p', 'det-note', TRADEMARKS[top]));
    return out;
  }

  function presetCard(p) {
    const out = [];
    const card = el('div', 'det-source');
    const top = (p.category || '').split('/')[0];
    const lib = p.library ? (S.libraries || []).find((l) => l.folder === p.library) : null;
    if (p.factory) {
      card.append(picture('◐', null, folderPicture(top)), el('strong', '', 'Caverla Factory Patch'), el('span', '', top ? `${top} · by Tramsel` : 'by Tramsel'));
    } else if (lib) {
      card.append(picture((lib.name[0] || '?').toUpperCase(), lib.hasCover ? lib.folder : null), el('strong', '', lib.name),
        el('span', '', lib.author ? `Library by ${lib.author}` : 'Imported library'));
      if (lib.description) { const d = el('span', 'det-libdesc', lib.description); d.title = lib.description; card.append(d); }
      if (lib.hasEula) card.append(el('span', '', 'Comes with an EULA (EULA.txt in its folder)'));
    } else {
      card.append(picture('U'), el('strong', '', 'Your patch'), el('span', '', 'Users'));
    }
    out.push(card, el('h3', 'det-title', p.name), el('p', 'det-sub', p.category));
    if ((p.tags || []).length) out.push(el('p', 'det-tags', p.tags.join(' · ')));
    if (p.note) out.push(section('About', el('p', '', p.note)));
    const made = [];
    const layers = p.details?.layers;
    if (Array.isArray(layers)) {
      layers.forEach((l, i) => {
        const c = el('div', 'det-layer' + (l.on ? '' : ' off'));
        c.append(el('span', 'det-slot', String(i + 1)), el('strong', '', l.on ? l.title || '' : 'Off'), el('span', '', `Mix ${l.mix ?? ''}`));
        if (l.on) {
          const line = [];
          if (i > 0) line.push(l.route === 'serial' ? `Serial (fed by slot ${i})` : 'Parallel (fed by the input)');
          if (l.vintage) line.push(`Vintage · ${l.vintage}`);
          if (line.length) c.append(el('div', 'det-route', line.join(' · ')));
          for (const [k, v] of l.settings || []) c.append(el('div', 'det-set', `${k} ${v}`));
        }
        made.push(c);
      });
      const g = p.details.global || {};
      made.push(el('p', 'det-global', `Input ${g.input ?? ''} · Mix ${g.mix ?? ''} · Output ${g.output ?? ''}`));
    } else {
      (p.layers || []).forEach((line, i) => {
        made.push(el('div', 'det-layer' + (String(line).startsWith('Bypassed') ? ' off' : ''), `L${i + 1} ${line || '—'}`));
      });
    }
    out.push(section('What it is made of', ...made));
    if ((p.uses || []).length) out.push(section('Engines', ...p.uses.map((u) => el('div', 'det-count', engineLabel(u)))));
    const buttons = el('div', 'det-buttons');
    buttons.append(button('Apply', 'det-apply', () => applyPatch(p), 'Keep this preset. Closing the browser without Apply goes back to what was playing.'));
    if (!p.factory) buttons.append(button('Delete', 'det-delete danger', () => post({ cmd: 'preset.delete', id: p.id })));
    out.push(buttons);
    out.push(section('Saving', el('p', '', 'Type a name in the bar at the top and press Save. It goes to Users, or to the folder you have selected, and replaces a patch of the same name.')));
    out.push(section('Drag, copy and paste', el('p', '', 'Drag a patch onto Users or one of its folders: one of yours moves there, any other is copied. Ctrl+C copies the selected patch, Ctrl+V pastes it into the selected Users folder. Drag onto another of your patches to reorder. The star marks a favourite.')));
    return out;
  }

  // ---- calls from the plug-in ------------------------------------------------------

  function onTree() {
    if (B.keepSel) {
      const k = B.keepSel;
      B.keepSel = null;
      const i = presets().findIndex((p) => !p.factory && p.name === k.name && p.category === k.category);
      if (i >= 0) B.selected = i;
    } else if (B.selected >= presets().length) B.selected = -1;
    if (B.focusOnTree) {
      B.focusOnTree = false;
      selectPlaying();
    }
    drawAll();
  }
  function onCopied(name, category, message) {
    B.keepSel = { name, category, factory: false };
    onTree();
    flash(message);
  }

  function handleKey(e) {
    if (!B.open) return false;
    if (e.key === 'Escape') {
      if (B.menu) closeMenu();
      else if (B.libBox) closeLibBox();
      else if (saveBox) closeSave();
      else close();
      return true;
    }
    const t = e.target;
    if (B.libBox || (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA'))) return false;
    if (B.menu && (e.key === 'F2' || e.key === 'F3')) closeMenu();
    const rows = [...listPane.querySelectorAll('.br-item')].map((r) => Number(r.dataset.index));
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      const at = rows.indexOf(B.selected);
      const next = at < 0 ? rows[0] : rows[Math.max(0, Math.min(rows.length - 1, at + (e.key === 'ArrowDown' ? 1 : -1)))];
      if (next !== undefined) {
        select(next);
        audition(presets()[next]);
        listPane.querySelector('.br-item.on')?.scrollIntoView?.({ block: 'nearest' });
      }
    } else if (e.key === 'Enter' && sel()) applyPatch(sel());
    else if (e.key === 'F2') startRename();
    else if (e.key === 'F3') duplicatePatch();
    else if (e.key === 'F1') openSave();
    else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'c') copyPatch();
    else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'v') pastePatch();
    else return false;
    return true;
  }

  return {
    open, close, openSave, closeSave, handleKey, fileDrop, onLibReply,
    saveOpen: () => !!saveBox,
    isOpen: () => B.open,
    onTree,
    onPasted: (name, category) => onCopied(name, category, category ? `Copied into Users/${category} as “${name}”` : `Copied into Users as “${name}”`),
    onDuplicated: (name, category) => onCopied(name, category, `Duplicated as “${name}”`),
    onFavourite: () => { if (B.open) { drawList(); drawTree(); renderDetail(); } },
    state: () => ({ root: B.root, folder: B.folder, selected: B.selected, open: B.open }),
  };
}
