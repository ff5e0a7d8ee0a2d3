// The page's interaction blocks: the element builder, the modal dialog and
// its ready-made boxes, the filtering picker, the progress box, the menu bar
// and the context menu. Results come back as promises; texts go through `tr`.
import { tr } from './i18n.js';
import { groupDigits } from './format.js';

let openDialogs = 0;
let menuOpen = false;
export const isDialogOpen = () => openDialogs > 0;
export const isMenuOpen = () => menuOpen;

const MARKUP_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
/** A text made safe to put into markup, in an element or a quoted attribute. */
export const escapeMarkup = (s) => String(s).replace(/[&<>"']/g, (c) => MARKUP_ESCAPES[c]);

/**
 * Builds an element. `text` is inserted as text; `html` is for the page's own
 * markup only, never for names or sentences that come from files or the back end.
 */
export function el(tag, opts = {}, ...children) {
  const e = document.createElement(tag);
  if (opts.cls) e.className = opts.cls;
  if (opts.text !== undefined) e.textContent = opts.text;
  if (opts.html !== undefined) e.innerHTML = opts.html;
  for (const [k, v] of Object.entries(opts.attrs ?? {})) if (v !== null && v !== undefined && v !== false) e.setAttribute(k, v === true ? '' : String(v));
  for (const [k, fn] of Object.entries(opts.on ?? {})) e.addEventListener(k, fn);
  for (const c of children.flat()) {
    if (c === null || c === false || c === undefined) continue;
    e.append(typeof c === 'string' ? document.createTextNode(c) : c);
  }
  return e;
}

const FOLLOWED = 'a[href]:not([download])';

/**
 * Keeps the web view from following the page's links by any button, key or drag: followed, a
 * link to a file beside a document loaded that file in place of the whole page. What a link does
 * is up to the page's own click handlers, which a middle click reaches as a click; a link that
 * none of them takes does nothing. Links made for a download are left alone. Answers the undo.
 */
export function holdLinks(target = window) {
  const link = (e) => e.target?.closest?.(FOLLOWED);
  const on = {
    click: (e) => { if (link(e)) e.preventDefault(); },
    auxclick: (e) => {
      if (!link(e)) return;
      e.preventDefault();
      if (e.button !== 1) return;
      const { clientX, clientY, screenX, screenY, ctrlKey, shiftKey, altKey, metaKey } = e;
      e.target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, view: e.view, clientX, clientY, screenX, screenY,
        ctrlKey, shiftKey, altKey, metaKey }));
    },
    // The press of the middle button starts the engine's own scrolling or following.
    mousedown: (e) => { if (e.button === 1 && link(e)) e.preventDefault(); },
    // A link dropped on the page is loaded in its place.
    dragstart: (e) => { if (link(e)) e.preventDefault(); },
  };
  for (const [type, fn] of Object.entries(on)) target.addEventListener(type, fn, true);
  return () => { for (const [type, fn] of Object.entries(on)) target.removeEventListener(type, fn, true); };
}

/** The text shown for a thrown value, translated. */
export function errorText(e) {
  if (typeof DOMException !== 'undefined' && e instanceof DOMException) return e.name + ': ' + e.message;
  if (e instanceof Error) return tr(e.message);
  return tr(String(e));
}

const FOCUSABLE = 'input:not([disabled]), textarea:not([disabled]), select:not([disabled]), button:not([disabled]), [tabindex]:not([tabindex="-1"])';
const focusables = (root) => [...root.querySelectorAll(FOCUSABLE)];
const visible = (e) => !(e.hidden || e.closest('[hidden]') || e.style.display === 'none');

function labelWithKey(label, key) {
  const i = key ? label.toLowerCase().indexOf(key.toLowerCase()) : -1;
  if (i < 0) return [label];
  return [label.slice(0, i), el('u', { text: label[i] }), label.slice(i + 1)];
}

let focusFallback = null;
let coverListener = null;
/** Where the keys go when a dialog closes and the element it took them from is the page itself. */
export function setFocusFallback(fn) { focusFallback = fn; }
/** Told each time a dialog or menu opens over the page. */
export function setCoverListener(fn) { coverListener = fn; }

/**
 * A modal dialog; answers the chosen value, null for Escape or the close button.
 * With `waiting`, it opens undrawn (class "overlay-wait" on its overlay) and takes
 * the focus only when the caller shows it.
 */
export function showDialog(title, body, options = {}) {
  const { buttons = [], cls = '', closeX = true, focus, keys, waiting = false } = options;
  const before = document.activeElement;
  let done = false;
  let settle;
  const promise = new Promise((r) => (settle = r));
  const close = (value) => {
    if (done) return;
    done = true;
    openDialogs--;
    overlay.remove();
    document.removeEventListener('focusin', trap, true);
    const back = before && before.isConnected ? before : document.getElementById('app');
    // Focused as it is, the text's editor was scrolled to its first line by the desktop web view.
    back?.focus?.({ preventScroll: true });
    // Opened with the keys nowhere (from a bar that had let them go), it leaves them where the page says.
    const now = document.activeElement;
    if (!openDialogs && (!now || now === document.body || now.id === 'app')) focusFallback?.();
    settle(value);
  };
  const btnRow = buttons.length ? el('div', { cls: 'dlg-btns' }, buttons.map((b) => {
    // A letter taken only with Alt says so, as its underline alone suggests the plain letter.
    const alt = b.key && b.altKey ? 'Alt+' + b.key.toUpperCase() : null;
    return el('button', { cls: 'btn' + (b.primary ? ' primary' : '') + (b.danger ? ' danger' : ''), on: { click: () => close(b.value) },
      attrs: { type: 'button', ...(alt ? { title: alt, 'aria-keyshortcuts': alt } : {}) } }, labelWithKey(b.label, b.key));
  })) : null;
  const titleBar = closeX
    ? el('div', { cls: 'dlg-title has-x dlg-move' }, el('span', { text: title }),
      el('button', { cls: 'dlg-x', text: '×', attrs: { type: 'button', title: tr('Close'), 'aria-label': tr('Close') }, on: { click: () => close(null) } }))
    : el('div', { cls: 'dlg-title dlg-move', text: title });
  const titleId = 'dlg-t-' + Math.random().toString(36).slice(2);
  titleBar.id = titleId;
  const dialog = el('div', { cls: ('dialog ' + cls).trim(), attrs: { role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': titleId } },
    titleBar, el('div', { cls: 'dlg-body' }, body), btnRow);
  const overlay = el('div', { cls: waiting ? 'overlay overlay-wait' : 'overlay' }, dialog);
  // A press on the dialog's text or on the shade takes the focus to them, not to the page's
  // body, where the dialog's keys (Escape, Enter) would no longer reach it.
  dialog.tabIndex = -1;
  overlay.tabIndex = -1;
  makeDraggable(dialog, titleBar);
  const trap = (e) => {
    const overlays = document.querySelectorAll('.overlay');
    if (overlays[overlays.length - 1] !== overlay) return;
    if (!dialog.contains(e.target)) focusables(dialog)[0]?.focus();
  };
  overlay.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (keys && keys(e, close)) { e.preventDefault(); return; }
    const t = document.activeElement;
    const tag = t?.tagName;
    if (e.key === 'Escape') { e.preventDefault(); close(null); return; }
    if (e.key === 'Enter' && tag !== 'BUTTON' && tag !== 'TEXTAREA' && tag !== 'SELECT') {
      const p = buttons.find((b) => b.primary);
      if (p) { e.preventDefault(); close(p.value); }
      return;
    }
    if ((e.key === 'ArrowLeft' || e.key === 'ArrowRight') && btnRow && btnRow.contains(t)) {
      const list = [...btnRow.children];
      const i = list.indexOf(t);
      list[(i + (e.key === 'ArrowRight' ? 1 : -1) + list.length) % list.length].focus();
      e.preventDefault();
      return;
    }
    if (e.key === 'Tab') {
      const list = focusables(dialog).filter(visible);
      if (list.length) {
        const i = list.indexOf(t);
        list[(i + (e.shiftKey ? -1 : 1) + list.length) % list.length].focus();
      }
      e.preventDefault();
      return;
    }
    if (!e.ctrlKey && !e.metaKey && tag !== 'INPUT' && tag !== 'TEXTAREA' && e.key.length === 1) {
      // A button marked `altKey` answers only Alt with its letter: a question that comes up
      // while the user types must not be answered by a letter meant for the text.
      const b = buttons.find((x) => x.key && x.key.toLowerCase() === e.key.toLowerCase() && (e.altKey ? !!x.altKey : !x.altKey));
      if (b) { e.preventDefault(); close(b.value); }
    }
  });
  document.body.append(overlay);
  openDialogs++;
  coverListener?.();
  document.addEventListener('focusin', trap, true);
  // Focusing lays the page out: an undrawn overlay would be laid out once and then have to be drawn away.
  const first = waiting ? null : focus?.(dialog) ?? dialog.querySelector('.dlg-btns .btn.primary') ?? focusables(dialog)[0];
  first?.focus();
  if (!waiting && !dialog.contains(document.activeElement)) dialog.focus();
  if (first && first.tagName === 'INPUT' && (first.type === 'text' || first.type === 'password')) first.select();
  promise.close = close;
  promise.dialog = dialog;
  return promise;
}

/**
 * A setting written as text, in a dialog with Save, "Reset to defaults" and Cancel. `save` takes the
 * text and answers whether it was stored (it reports its own error); text it refuses comes back in
 * the dialog as typed, caret in place, so nothing typed is lost. Answers "save", "reset" or null.
 */
export async function settingsTextDialog(title, help, text, save) {
  let caret = null;
  for (;;) {
    const ta = el('textarea', { cls: 'ed-ta keymap-ta', attrs: { rows: '20', spellcheck: 'false' } });
    ta.value = text;
    const focus = () => { if (caret !== null) ta.setSelectionRange(caret, caret); return ta; };
    const v = await showDialog(title, el('div', {}, el('p', { cls: 'muted', text: help }), ta), { cls: 'wide', focus, buttons: [
      { label: tr('Save'), value: 'save', primary: true }, { label: tr('Reset to defaults'), value: 'reset', danger: true }, { label: tr('Cancel'), value: null }] });
    if (v !== 'save' || (await save(ta.value))) return v;
    text = ta.value;
    caret = ta.selectionStart;
  }
}

function makeDraggable(dialog, bar) {
  let x = 0, y = 0, start = null;
  bar.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('button')) return;
    e.preventDefault();
    try { bar.setPointerCapture(e.pointerId); } catch { /* refused capture: the drag still works */ }
    start = { px: e.clientX, py: e.clientY, x, y };
    dialog.classList.add('dragging');
  });
  bar.addEventListener('pointermove', (e) => {
    if (!start) return;
    const r = dialog.getBoundingClientRect();
    const baseLeft = r.left - x, baseTop = r.top - y;
    const h = bar.getBoundingClientRect().height || 40;
    let nx = start.x + e.clientX - start.px, ny = start.y + e.clientY - start.py;
    nx = Math.max(80 - r.width - baseLeft, Math.min(innerWidth - 80 - baseLeft, nx));
    ny = Math.max(-baseTop, Math.min(innerHeight - h - baseTop, ny));
    x = nx; y = ny;
    dialog.style.transform = `translate(${x}px, ${y}px)`;
  });
  const end = () => { start = null; dialog.classList.remove('dragging'); };
  bar.addEventListener('pointerup', end);
  bar.addEventListener('pointercancel', end);
  bar.addEventListener('dblclick', (e) => { if (e.target.closest('button')) return; x = 0; y = 0; dialog.style.transform = ''; });
}

const paragraphs = (content) => el('div', { cls: 'msg' }, (Array.isArray(content) ? content : [content]).map((t) => el('p', { text: t })));

export function messageBox(title, content, ok = tr('OK')) {
  const body = content instanceof Node ? content : paragraphs(content);
  return showDialog(title, body, { cls: 'wide-ish', buttons: [{ label: ok, value: true, primary: true }] });
}

/**
 * Asks yes or no. With `danger` the yes destroys something (a file, kept versions, settings):
 * the keys start on Cancel and Enter never means yes, so a second Enter after the one that led
 * here cannot answer it; the red button takes a click (or Tab to it and Enter).
 */
export async function confirmBox(title, message, ok = tr('OK'), danger = false) {
  const safe = danger ? {
    focus: (dialog) => dialog.querySelector('.dlg-btns .btn:not(.danger)'),
    keys: (e, close) => {
      if (e.key !== 'Enter' || document.activeElement?.tagName === 'BUTTON') return false;
      close(null);
      return true;
    },
  } : {};
  const v = await showDialog(title, paragraphs(message), { ...safe, buttons: [
    { label: ok, value: true, primary: true, danger }, { label: tr('Cancel'), value: null }] });
  return v === true;
}

export function choiceBox(title, message, buttons) {
  const body = message instanceof Node ? message : paragraphs(message);
  return showDialog(title, body, { buttons });
}

export function promptBox(title, label, initial = '', opts = {}) {
  const input = el('input', { cls: 'input', attrs: { type: opts.password ? 'password' : 'text', spellcheck: 'false', autocomplete: 'off' } });
  input.value = initial;
  // The field drops line breaks: left as it was shown, it answers the text it was given.
  const shown = input.value;
  const body = el('div', { cls: 'form' }, el('label', { cls: 'lbl', text: label }), input, opts.hint ? el('div', { cls: 'muted', text: opts.hint }) : null);
  const OK = {};
  const p = showDialog(title, body, {
    buttons: [{ label: opts.ok ?? tr('OK'), value: OK, primary: true }, { label: tr('Cancel'), value: null }],
    focus: () => input,
  });
  if (opts.select === 'base') {
    const dot = input.value.lastIndexOf('.');
    input.setSelectionRange(0, dot > 0 ? dot : input.value.length);
  }
  return p.then((v) => (v !== OK ? null : input.value === shown ? initial : input.value));
}

/** The built-in picker filter: label, a blank and the hint contain the text. */
export function filterItems(text, items) {
  const t = text.trim().toLowerCase();
  if (!t) return items;
  return items.filter((i) => (i.label + ' ' + (i.hint ?? '')).toLowerCase().includes(t));
}

/** Highlight after a picker key, or undefined when the key is not the list's. */
export function pickerMove(key, ctrl, index, count) {
  if (count === 0) return key === 'ArrowDown' || key === 'ArrowUp' ? index : undefined;
  const cur = index < 0 ? -1 : index;
  switch (key) {
    case 'ArrowDown': return (cur + 1) % count;
    case 'ArrowUp': return cur <= 0 ? count - 1 : cur - 1;
    case 'PageDown': return Math.min(count - 1, Math.max(0, cur) + 8);
    case 'PageUp': return Math.max(0, cur - 8);
    case 'Home': return ctrl ? 0 : undefined;
    case 'End': return ctrl ? count - 1 : undefined;
  }
  return undefined;
}

export function pickFromList(title, items, opts = {}) {
  let all = items;
  let shown = all;
  let hi = opts.start === undefined ? 0 : opts.start < 0 ? -1 : Math.min(opts.start, Math.max(0, all.length - 1));
  const input = el('input', { cls: 'input pick-in', attrs: { type: 'text', placeholder: opts.placeholder ?? tr('Type to filter...'), spellcheck: 'false', autocomplete: 'off' } });
  if (opts.noFilter) input.hidden = true;
  const list = el('div', { cls: 'pick-list', attrs: { role: 'listbox' } });
  const previewPane = opts.preview ? el('div', { cls: 'pick-preview' }) : null;
  let dlg;
  const handle = {
    get items() { return all; },
    setItems(next, keep = true) { all = next; if (!keep) hi = 0; refilter(keep); },
    current: () => (hi >= 0 ? shown[hi] : undefined),
    refresh: () => render(),
    close: (v) => dlg.close(v === null ? null : { v }),
  };
  const choose = (i) => { if (i >= 0 && shown[i]) dlg.close({ v: shown[i].value }); };
  function render() {
    list.replaceChildren();
    if (!shown.length) list.append(el('div', { cls: 'muted', text: tr('Nothing matches.') }));
    shown.forEach((it, i) => {
      const row = el('div', { cls: 'pick-row' + (i === hi ? ' on' : ''), attrs: { role: 'option', 'aria-selected': String(i === hi) }, on: {
        click: () => { hi = i; render(); if (!opts.stayOpen) choose(i); },
        dblclick: () => { if (opts.stayOpen) choose(i); },
      } }, it.icon ? el('span', { cls: 'pick-ico', html: it.icon }) : null, el('span', { cls: 'pick-label', text: it.label }),
      it.hint ? el('span', { cls: 'pick-hint muted', text: it.hint }) : null);
      list.append(row);
    });
    list.children[hi]?.scrollIntoView?.({ block: 'nearest' });
    const cur = shown[hi];
    if (cur) opts.onHighlight?.(cur);
    if (previewPane) previewPane.replaceChildren(cur ? opts.preview(cur, handle) ?? '' : el('div', { cls: 'muted', text: tr('Nothing matches.') }));
  }
  function refilter(keep) {
    shown = opts.filter ? opts.filter(input.value.trim(), all) : filterItems(input.value, all);
    if (!keep) hi = 0;
    hi = Math.min(hi, shown.length - 1);
    if (hi < 0 && shown.length && keep === false) hi = 0;
    render();
  }
  input.addEventListener('input', () => { hi = 0; refilter(false); });
  const left = el('div', { cls: 'pick-main' }, input, list, opts.help ? el('div', { cls: 'muted pick-help', text: opts.help }) : null);
  const body = previewPane ? el('div', { cls: 'pick-cols' }, left, previewPane) : left;
  const buttons = opts.stayOpen ? [{ label: opts.stayOpen.ok, value: '__ok', primary: true }, { label: opts.stayOpen.cancel, value: null }] : [];
  dlg = showDialog(title, body, {
    cls: previewPane ? 'picker-dlg picker-preview-dlg' : 'picker-dlg', buttons,
    focus: () => (opts.noFilter ? list : input),
    keys: (e) => {
      if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) { choose(hi); return true; }
      if (e.key === 'Escape') return false;
      const next = pickerMove(e.key, e.ctrlKey, hi, shown.length);
      if (next !== undefined) { hi = next; render(); return true; }
      return !!opts.onKey?.(e, handle);
    },
  });
  list.tabIndex = -1;
  shown = opts.filter ? opts.filter('', all) : all;
  render();
  return dlg.then((r) => {
    if (r === '__ok') return hi >= 0 && shown[hi] ? shown[hi].value : null;
    if (r && typeof r === 'object' && 'v' in r) return r.v;
    opts.onCancel?.();
    return null;
  });
}

// What an overlay would have caught while its box waits to be drawn.
const WAIT_BLOCKED = ['pointerdown', 'mousedown', 'mouseup', 'click', 'dblclick', 'contextmenu', 'wheel', 'keydown', 'keypress', 'keyup', 'beforeinput'];

/**
 * A box for long work. With `showAfter` (milliseconds) it is drawn only once the work has lasted
 * that long: until then it is open all the same, holding the page's keys (Escape cancels it) and
 * clicks, but not laid out, so work that ends sooner draws no box. A window drawn without
 * compositing repaints whole for a full-window overlay when it comes and again when it goes.
 */
export function progressBox(title, cancellable = true, now = () => performance.now(), showAfter = 0) {
  const file = el('div', { cls: 'prog-file', text: tr('Preparing...') });
  const bar = el('div', { cls: 'prog-fill' }), slim = el('div', { cls: 'prog-fill' });
  const info = el('div', { cls: 'muted prog-info' });
  const body = el('div', { cls: 'prog' }, file, el('div', { cls: 'prog-bar' }, bar), el('div', { cls: 'prog-bar slim' }, slim), info);
  let closed = false;
  let last = -Infinity;
  const dlg = showDialog(title, body, { cls: 'wide-ish', closeX: cancellable, waiting: showAfter > 0,
    buttons: cancellable ? [{ label: tr('Cancel (Esc)'), value: null, primary: true }] : [] });
  dlg.then(() => { closed = true; });
  if (showAfter > 0) {
    const dialog = dlg.dialog, overlay = dialog.parentElement;
    const block = (e) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.type === 'keydown' && e.key === 'Escape') dlg.close(null);
    };
    let waiting = true;
    const show = () => {
      if (!waiting) return;
      waiting = false;
      clearTimeout(timer);
      for (const t of WAIT_BLOCKED) document.removeEventListener(t, block, true);
      overlay.classList.remove('overlay-wait');
      if (closed) return;
      // The focus it could not take while it was not laid out.
      (dialog.querySelector('.dlg-btns .btn.primary') ?? focusables(dialog)[0])?.focus();
      if (!dialog.contains(document.activeElement)) dialog.focus();
    };
    for (const t of WAIT_BLOCKED) document.addEventListener(t, block, true);
    const timer = setTimeout(show, showAfter);
    dlg.then(show);
  }
  const pct = (a, b) => (b ? Math.max(0, Math.min(100, (a / b) * 100)) : 0) + '%';
  return {
    update(u) {
      const t = now();
      if (t - last < 40) return;
      last = t;
      file.textContent = u.file ?? '';
      bar.style.width = u.bytesTotal ? pct(u.bytesDone, u.bytesTotal) : pct(u.done, u.total);
      slim.style.width = pct(u.done, u.total);
      const counts = { done: u.done ?? 0, total: u.total ?? 0 };
      let line = u.lines ? tr('{done} / {total} lines', counts) : tr('{done} / {total} items', counts);
      if (u.bytesTotal) line += '  -  ' + tr('{done} / {total} bytes', { done: groupDigits(u.bytesDone ?? 0), total: groupDigits(u.bytesTotal) });
      info.textContent = line;
    },
    text(t) { file.textContent = t; },
    close() { dlg.close(null); },
    get cancelled() { return closed; },
    elements: { file, bar, slim, info },
  };
}

/** Where a context menu goes: inside the window with 4 pixels to spare. */
export function placeMenu(x, y, w, h, winW, winH) {
  const mw = w || 240, mh = h || 200, ww = winW || 1024, wh = winH || 768;
  return { left: Math.max(4, Math.min(x, ww - mw - 4)), top: Math.max(4, Math.min(y, wh - mh - 4)) };
}

/**
 * A menu at (x, y); answers the item chosen, or null. `keysTo` takes the keys when the menu goes,
 * before the item runs (a question it asks gives them back there): the menu's overlay held them,
 * and a caller that does not take them back itself would leave them on nothing.
 */
export function showContextMenu(items, x, y, keysTo = null) {
  menuOpen = true;
  coverListener?.();
  let hi = -1;
  let chosen = null;
  let settle;
  const p = new Promise((r) => (settle = r));
  const menu = el('div', { cls: 'menu-drop ctx-menu', attrs: { role: 'menu' } });
  const rows = [];
  items.forEach((it, i) => {
    if (it.sep) menu.append(el('div', { cls: 'ctx-sep' }));
    const row = el('div', { cls: 'menu-item' + (it.disabled ? ' disabled' : ''), attrs: { role: 'menuitem', 'aria-disabled': String(!!it.disabled) }, on: {
      mousemove: () => { if (!it.disabled) { hi = i; paint(); } },
      click: (e) => { e.stopPropagation(); if (!it.disabled) { chosen = it; close(); } },
    } }, el('span', { cls: 'mi-title', text: it.title }), el('span', { cls: 'mi-keys', text: it.keys ?? '' }));
    rows.push(row);
    menu.append(row);
  });
  const paint = () => rows.forEach((r, i) => r.classList.toggle('on', i === hi));
  const overlay = el('div', { cls: 'menu-overlay ctx-overlay', attrs: { tabindex: '-1' } }, menu);
  const step = (d) => {
    const n = items.length;
    let i = hi < 0 ? (d > 0 ? -1 : n) : hi;
    for (let k = 0; k < n; k++) { i = (i + d + n) % n; if (!items[i].disabled) { hi = i; paint(); return; } }
  };
  function close() {
    if (!menuOpen && !overlay.isConnected) return;
    menuOpen = false;
    const hadKeys = overlay.contains(document.activeElement);
    overlay.remove();
    if (hadKeys && keysTo?.isConnected) keysTo.focus({ preventScroll: true });
    Promise.resolve(chosen?.run?.()).catch(() => {}).finally(() => settle(chosen));
  }
  overlay.addEventListener('mousedown', (e) => { if (!menu.contains(e.target)) { e.preventDefault(); close(); } });
  overlay.addEventListener('contextmenu', (e) => { e.preventDefault(); if (!menu.contains(e.target)) close(); });
  overlay.addEventListener('keydown', (e) => {
    e.stopPropagation();
    e.preventDefault();
    if (e.key === 'ArrowDown') step(1);
    else if (e.key === 'ArrowUp') step(-1);
    else if (e.key === 'Enter') { if (hi >= 0) { chosen = items[hi]; close(); } }
    else if (e.key === 'Escape' || e.key === 'Tab') close();
  });
  document.body.append(overlay);
  const r = menu.getBoundingClientRect();
  const pos = placeMenu(x, y, r.width, r.height, innerWidth, innerHeight);
  menu.style.left = pos.left + 'px';
  menu.style.top = pos.top + 'px';
  overlay.focus();
  return p;
}

/** Next state of the menu bar after a key: {menu, item}, 'close', 'choose', or null when ignored. */
export function menuBarKey(key, shift, menu, item, menus) {
  const n = menus.length, m = menus[menu].items.length || 1;
  switch (key) {
    case 'ArrowDown': return { menu, item: (item + 1) % m };
    case 'ArrowUp': return { menu, item: (item - 1 + m) % m };
    case 'ArrowRight': return { menu: (menu + 1) % n, item: 0 };
    case 'ArrowLeft': return { menu: (menu - 1 + n) % n, item: 0 };
    case 'Tab': return { menu: (menu + (shift ? -1 : 1) + n) % n, item: 0 };
    case 'Home': return { menu, item: 0 };
    case 'End': return { menu, item: m - 1 };
    case 'Enter': return 'choose';
    case 'Escape': case 'F9': case 'F10': return 'close';
  }
  if (/^F\d+$/.test(key)) return { menu, item };
  return null;
}

export function showMenuBar(menus, index = 0) {
  menuOpen = true;
  coverListener?.();
  const strip = document.querySelector('.topmenu');
  const rect = strip?.getBoundingClientRect() ?? { left: 0, top: 0, height: 28, bottom: 28 };
  if (strip) strip.style.visibility = 'hidden';
  let menu = Math.min(index, menus.length - 1), item = 0;
  let settle;
  const p = new Promise((r) => (settle = r));
  const bar = el('div', { cls: 'menu-bar' });
  bar.style.cssText = `left:${rect.left}px;top:${rect.top}px;height:${rect.height}px;padding:0`;
  const drop = el('div', { cls: 'menu-drop', attrs: { role: 'menu' } });
  const overlay = el('div', { cls: 'menu-overlay', attrs: { tabindex: '-1' } }, bar, drop);
  let closed = false;
  const close = (choice) => {
    if (closed) return;
    closed = true;
    menuOpen = false;
    if (strip) strip.style.visibility = '';
    overlay.remove();
    document.getElementById('app')?.focus();
    settle(choice);
  };
  function render() {
    bar.replaceChildren(...menus.map((m, i) => el('span', { cls: 'menu-name' + (i === menu ? ' on' : ''), text: m.name, on: {
      // Not on to the overlay: the name pressed is gone once the bar is drawn again, so the press would read as outside.
      mousedown: (e) => { e.preventDefault(); e.stopPropagation(); menu = i; item = 0; render(); } } })));
    drop.replaceChildren(...menus[menu].items.map((it, i) => el('div', { cls: 'menu-item' + (i === item ? ' on' : ''), attrs: { role: 'menuitem' }, on: {
      mousemove: () => { if (item !== i) { item = i; render(); } },
      // Only the main button chooses: a middle or right press on an entry is no choice of it.
      mousedown: (e) => { e.preventDefault(); if (e.button === 0) close(it); },
    } }, el('span', { cls: 'mi-title', text: it.title }), el('span', { cls: 'mi-keys', text: it.keys ?? '' }))));
    const name = bar.children[menu];
    const left = name ? name.getBoundingClientRect().left : rect.left;
    drop.style.left = Math.max(8, left) + 'px';
    drop.style.top = rect.bottom + 6 + 'px';
    // As tall as the window leaves below the bar: a long menu scrolls only past that.
    drop.style.maxHeight = Math.max(120, innerHeight - rect.bottom - 14) + 'px';
    drop.children[item]?.scrollIntoView?.({ block: 'nearest' });
  }
  overlay.addEventListener('mousedown', (e) => { if (!bar.contains(e.target) && !drop.contains(e.target)) close(null); });
  overlay.addEventListener('keydown', (e) => {
    e.stopPropagation();
    const r = menuBarKey(e.key, e.shiftKey, menu, item, menus);
    if (r === null) return;
    e.preventDefault();
    if (r === 'close') close(null);
    else if (r === 'choose') close(menus[menu].items[item] ?? null);
    else { menu = r.menu; item = r.item; render(); }
  });
  document.body.append(overlay);
  render();
  overlay.focus();
  return p;
}
