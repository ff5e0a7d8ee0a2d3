// The page's own file dialog on the drives of the back end: open a file, save
// under a name or choose a folder, with typed paths and share paths.
import { tr, textCollator } from './i18n.js';
import { el, errorText, escapeMarkup, showDialog } from './kit.js';
import { NativeFS } from './fs.js';
import { nativeInfo, invoke } from './native.js';
import { formatSize } from './format.js';
import { RowWindow } from './rowwindow.js';

/** A typed path as drive, folder segments and file name; null for blank text. */
export function parsePathText(text, defaultDrive) {
  const t = String(text).trim();
  if (!t) return null;
  let drive = defaultDrive, rest = t;
  const m = /^([A-Za-z]):[\\/]?/.exec(t);
  if (m) { drive = m[1].toUpperCase(); rest = t.slice(m[0].length); }
  const segments = rest.split(/[\\/]+/).filter((p) => p !== '' && p !== '.');
  const path = [];
  let name = '';
  segments.forEach((p, i) => {
    if (p === '..') { path.pop(); return; }
    if (i === segments.length - 1 && /\.[A-Za-z0-9][A-Za-z0-9_-]*$/.test(p) && !/^\.+$/.test(p)) { name = p; return; }
    path.push(p);
  });
  return { drive, path, name };
}

export function driveChoices(info = nativeInfo()) {
  if (!info || !Array.isArray(info.drives) || !info.drives.length) return [{ value: 'C', text: 'C:' }];
  return info.drives.map((d) => ({ value: d.id, text: (d.id + ': ' + (d.label || d.kind || '')).trim() }));
}

/** Why a typed file name cannot be a name in a folder, or '' when it can. */
export function nameProblem(name) {
  if (name === '.' || name === '..') return tr('"{name}" cannot be a file name', { name });
  // Only what the back end refuses: the other characters Windows forbids are good names here.
  if (/[\\/\0]/.test(name)) return tr('A file name cannot contain any of these characters: {chars}', { chars: '\\ /' });
  return '';
}

const MOVE_KEYS = new Set(['ArrowDown', 'ArrowUp', 'PageDown', 'PageUp', 'Home', 'End']);
const isSharePath = (t) => /^[\\/]{2}[^\\/?.]/.test(t);
const pathText = (drive, segs) => drive + ':\\' + segs.join('\\');

/** Opens the dialog; answers {vfs, path, name} or null. */
export function fileDialog(opts = {}) {
  const mode = opts.folder ? 'folder' : opts.save ? 'save' : 'open';
  const choices = driveChoices();
  let drive = opts.start?.drive ?? choices[0]?.value ?? 'C';
  let folder = opts.start?.path ? [...opts.start.path] : [];
  let chosen = '';
  const driveSel = el('select', { cls: 'input fb-drive', attrs: { 'aria-label': tr('Drive') } },
    choices.map((c) => el('option', { text: c.text, attrs: { value: c.value } })));
  const up = el('button', { cls: 'btn fb-up', text: '↑ ' + tr('Up'), attrs: { type: 'button' } });
  const pathField = el('input', { cls: 'input fb-path', attrs: { type: 'text', spellcheck: 'false', 'aria-label': tr('Path') } });
  const list = el('div', { cls: 'fb-list', attrs: { role: 'listbox', tabindex: '0' } });
  const nameField = el('input', { cls: 'input fb-name-in', attrs: { type: 'text', spellcheck: 'false', 'aria-label': tr('File name') } });
  // A name put into the field is taken as it was given while the field shows it untouched: the
  // field drops line breaks, and a typed name is trimmed.
  let givenName = '', shownName = '';
  const putName = (n) => { nameField.value = n; givenName = n; shownName = nameField.value; };
  putName(opts.defaultName ?? '');
  const nameMsg = el('div', { cls: 'fb-msg', attrs: { role: 'alert' } });
  nameMsg.hidden = true;
  const main = el('button', { cls: 'btn primary', text: mode === 'folder' ? tr('Use this folder') : mode === 'save' ? tr('Save') : tr('Open'), attrs: { type: 'button' } });
  const cancel = el('button', { cls: 'btn', text: tr('Cancel'), attrs: { type: 'button' } });
  const body = el('div', { cls: 'fb' },
    el('div', { cls: 'fb-top' }, driveSel, up), pathField, list,
    mode === 'save' ? el('div', { cls: 'fb-name' }, el('span', { text: tr('File name') }), nameField) : null,
    mode === 'save' ? nameMsg : null,
    el('div', { cls: 'fb-btns' }, cancel, main));
  const dlg = showDialog(opts.title ?? (mode === 'save' ? tr('Save as') : tr('Open file')), body, { cls: 'fb-dlg', focus: () => (mode === 'save' ? nameField : list) });
  const finish = () => dlg.close('ok');
  const showDrive = () => {
    if (![...driveSel.options].some((o) => o.value === drive)) driveSel.append(el('option', { text: drive + ':', attrs: { value: drive } }));
    driveSel.value = drive;
  };
  let loadSeq = 0;
  // What the list shows (null for ".."), and the index marked. Only the rows near the view are
  // made: a folder of thousands of files made whole held the window for a second or more.
  let shown = [], at = -1;
  const box = el('div', { cls: 'fb-rows' });
  const rows = new RowWindow(list, box, (i) => {
    const e = shown[i];
    const cls = !e || e.isDir ? ' dir' : mode === 'folder' ? ' muted' : '';
    return `<div class="fb-row${cls}${i === at ? ' sel' : ''}" role="option" data-i="${i}"><span class="fb-ico">${!e || e.isDir ? '▸' : '·'}</span>`
      + `<span class="fb-nm">${escapeMarkup(e ? e.name : '..')}</span>` + (e && !e.isDir ? `<span class="fb-sz muted">${escapeMarkup(formatSize(e.size))}</span>` : '') + '</div>';
  });
  const mark = (i) => {
    rows.rowAt(at)?.classList.remove('sel');
    at = i;
    rows.rowAt(at)?.classList.add('sel');
    // A folder marked is no file chosen: Open does not take a name marked before.
    const e = shown[i];
    chosen = e && !e.isDir ? e.name : '';
  };
  const activate = (i) => {
    const e = shown[i];
    if (e === undefined) return;
    if (!e) { folder.pop(); load(); return; }
    if (e.isDir) { folder.push(e.name); load(); return; }
    if (mode === 'folder') return;
    chosen = e.name;
    if (mode === 'save') { putName(e.name); nameField.focus(); } else finish();
  };
  list.addEventListener('click', (ev) => { const i = rows.indexOf(ev); if (i >= 0) mark(i); });
  list.addEventListener('dblclick', (ev) => { const i = rows.indexOf(ev); if (i >= 0) activate(i); });
  // Each folder shown starts with no name chosen, or with the one a typed path ended in.
  async function load(name = '') {
    chosen = name;
    pathField.value = pathText(drive, folder);
    list.replaceChildren(el('div', { cls: 'muted', text: tr('Loading...') }));
    shown = [];
    at = -1;
    const seq = ++loadSeq;
    let entries;
    try {
      entries = await new NativeFS(drive).list(folder);
    } catch (e) {
      if (seq === loadSeq) list.replaceChildren(el('div', { cls: 'fb-err', text: tr('Cannot open: {err}', { err: errorText(e) }) }));
      return;
    }
    if (seq !== loadSeq) return;
    const coll = textCollator({ sensitivity: 'base' });
    entries = [...entries].sort((a, b) => (a.isDir === b.isDir ? coll.compare(a.name, b.name) : a.isDir ? -1 : 1));
    shown = folder.length ? [null, ...entries] : entries;
    list.replaceChildren(box);
    list.scrollTop = 0;
    rows.reset(shown.length);
  }
  // Letters typed in the list go to the first name they start: typed within a second of each
  // other they make one prefix.
  let typed = '', typedAt = -Infinity;
  list.addEventListener('keydown', (e) => {
    if (e.key.length === 1 && e.key !== ' ' && !e.ctrlKey && !e.altKey && !e.metaKey) {
      typed = e.timeStamp - typedAt > 1000 ? e.key : typed + e.key;
      typedAt = e.timeStamp;
      const want = typed.toLocaleLowerCase();
      const hit = shown.findIndex((x) => x?.name.toLocaleLowerCase().startsWith(want));
      e.preventDefault();
      if (hit >= 0) { mark(hit); rows.reveal(hit); }
    } else if (e.key === 'Enter') {
      if (at >= 0) { e.preventDefault(); e.stopPropagation(); activate(at); }
    } else if (MOVE_KEYS.has(e.key) && shown.length) {
      e.preventDefault();
      const page = rows.pageRows(), from = Math.max(0, at);
      const to = { ArrowDown: at + 1, ArrowUp: at - 1, PageDown: from + page, PageUp: from - page, Home: 0, End: shown.length - 1 }[e.key];
      const next = Math.max(0, Math.min(shown.length - 1, to));
      mark(next);
      rows.reveal(next);
    }
  });
  async function readPathField() {
    let text = pathField.value.trim();
    if (isSharePath(text)) {
      let located = null;
      try { located = (await invoke('fs_locate', { paths: [text] }))?.[0] ?? null; } catch { located = null; }
      if (!located || !located.drive) { list.replaceChildren(el('div', { cls: 'fb-err', text: tr('Cannot open: {err}', { err: text }) })); return; }
      if (![...driveSel.options].some((o) => o.value === located.drive)) {
        const shareRoot = text.split(/[\\/]+/).filter(Boolean).slice(0, 2).join('\\');
        driveSel.append(el('option', { text: located.drive + ':  ' + shareRoot, attrs: { value: located.drive } }));
      }
      text = pathText(located.drive, located.path ?? []);
    }
    const parsed = parsePathText(text, drive);
    if (!parsed) return;
    // A last piece without an extension can still be a file ("Makefile"): the disk tells.
    if (!parsed.name && parsed.path.length) {
      const st = await new NativeFS(parsed.drive).stat(parsed.path).catch(() => null);
      if (st && !st.isDir) parsed.name = parsed.path.pop();
    }
    drive = parsed.drive;
    folder = parsed.path;
    if (parsed.name && mode === 'save') putName(parsed.name);
    showDrive();
    load(parsed.name);
  }
  pathField.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); readPathField(); } });
  // Leaving the field after Enter reports a change too: the path shown then is no new one to go to.
  pathField.addEventListener('change', () => { if (pathField.value.trim() !== pathText(drive, folder)) readPathField(); });
  up.addEventListener('click', () => { if (folder.length) { folder.pop(); load(); } });
  driveSel.addEventListener('change', () => { drive = driveSel.value; folder = []; load(); });
  const mainAction = () => {
    if (mode === 'folder') return finish();
    if (mode === 'save') {
      const n = nameField.value === shownName ? givenName : nameField.value.trim();
      // A name the folder cannot hold is refused here, while the folder is still the one shown.
      const problem = n ? nameProblem(n) : '';
      nameMsg.textContent = problem;
      nameMsg.hidden = !problem;
      if (!n || problem) { nameField.focus(); return; }
      chosen = n;
      return finish();
    }
    if (chosen) return finish();
    // With a folder marked and no file chosen, Open goes into the folder.
    if (shown[at] === null || shown[at]?.isDir) activate(at);
  };
  nameField.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); mainAction(); } });
  nameField.addEventListener('input', () => { nameMsg.hidden = true; });
  main.addEventListener('click', mainAction);
  cancel.addEventListener('click', () => dlg.close(null));
  showDrive();
  load();
  return dlg.then((v) => {
    if (v !== 'ok') return null;
    if (mode === 'folder') return { vfs: new NativeFS(drive), path: [...folder], name: '' };
    return chosen ? { vfs: new NativeFS(drive), path: [...folder], name: chosen } : null;
  });
}
