// The find-in-files results under the editor: one block per file with its
// matched lines, folding, keyboard moves, a height grip, and in replace mode
// a check box per file and per match with the preview and replace buttons.
import { tr, trPlural } from './i18n.js';
import { el } from './kit.js';

const clampHeight = (h) => {
  const max = Math.max(120, 0.7 * (globalThis.innerHeight || 800));
  return Math.round(Math.max(90, Math.min(max, h)));
};

/** The panel's title: ""q" in where: summary (notes)". */
export function fifTitle(res, query, where) {
  const summary = res.matches
    ? trPlural('{n} match', '{n} matches', res.matches) + ' ' + trPlural('in {n} file', 'in {n} files', res.files.length)
    : tr('No matches');
  const notes = [];
  if (res.searching) notes.push(tr('searching...'));
  if (res.cancelled) notes.push(tr('stopped'));
  if (res.truncated && res.notSearched) {
    notes.push(trPlural('the search stopped at its limit of {limit} files: {n} more file was not searched',
      'the search stopped at its limit of {limit} files: {n} more files were not searched', res.notSearched, { limit: res.limit ?? 5000 }));
  } else if (res.truncated) notes.push(tr('only the first {n} files were searched', { n: res.limit ?? 5000 }));
  if (res.skippedBinary) notes.push(trPlural('{n} binary file skipped', '{n} binary files skipped', res.skippedBinary));
  if (res.skippedLarge) notes.push(trPlural('{n} file over 8 MB skipped', '{n} files over 8 MB skipped', res.skippedLarge));
  return tr('"{q}" in {where}: {summary}', { q: query, where, summary }) + (notes.length ? ' (' + notes.join(', ') + ')' : '');
}

// The order of the back end's candidate list: segments lower-cased, compared by code points, a prefix first.
const sortKey = (f) => [...f.path, f.name].map((x) => x.toLowerCase());
function compareText(a, b) {
  if (a === b) return 0;
  for (let i = 0, j = 0; i < a.length && j < b.length;) {
    const x = a.codePointAt(i), y = b.codePointAt(j);
    if (x !== y) return x < y ? -1 : 1;
    i += x > 0xffff ? 2 : 1;
    j += y > 0xffff ? 2 : 1;
  }
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}
function compareKeys(a, b) {
  for (let i = 0; i < a.length && i < b.length; i++) {
    const c = compareText(a[i], b[i]);
    if (c) return c;
  }
  return a.length - b.length;
}
/** Where a block with this key goes among blocks sorted by key (after equal keys). */
function insertionPoint(placed, key) {
  let lo = 0, hi = placed.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (compareKeys(placed[mid].key, key) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export class FindPanel {
  constructor({ height = 220, onHeight = () => {}, openRow = () => {} } = {}) {
    this.height = clampHeight(height);
    this.onHeight = onHeight;
    this.openRow = openRow;
    this.rows = [];
    this.cur = -1;
    this.boxes = [];
    this.groups = [];
    this.onPreview = null;
    this.onReplace = null;
    this.result = null;
    this.title = el('span', { cls: 'fif-title' });
    this.count = el('span', { cls: 'muted fif-checked' });
    this.previewBtn = el('button', { cls: 'btn fif-act', text: tr('Preview changes...'), attrs: { type: 'button' }, on: { click: () => this.onPreview?.() } });
    this.replaceBtn = el('button', { cls: 'btn btn-primary fif-act', text: tr('Replace checked'), attrs: { type: 'button' }, on: { click: () => this.onReplace?.() } });
    this.actions = el('div', { cls: 'fif-actions', attrs: { hidden: true } }, this.count, this.previewBtn, this.replaceBtn);
    this.list = el('div', { cls: 'fif-list', attrs: { role: 'listbox', tabindex: '0' } });
    this.grip = el('div', { cls: 'fif-grip', attrs: { title: tr('Drag to resize') } });
    const close = el('button', { cls: 'dlg-x', text: '×', attrs: { type: 'button', title: tr('Close (Esc)'), 'aria-label': tr('Close (Esc)') }, on: { click: () => this.hide() } });
    this.el = el('div', { cls: 'fif-panel', attrs: { hidden: true } }, this.grip, el('div', { cls: 'fif-head' }, this.title, this.actions, close), this.list);
    this.el.style.height = this.height + 'px';
    this.list.addEventListener('keydown', (e) => this.onKey(e));
    this.observer = typeof IntersectionObserver === 'function' ? new IntersectionObserver((seen) => {
      for (const e of seen) {
        if (!e.isIntersecting) continue;
        this.observer.unobserve(e.target);
        e.target.fifBuild?.();
      }
    }, { root: this.list, rootMargin: '600px 0px' }) : null;
    this.list.addEventListener('click', (e) => {
      const rowEl = e.target.closest?.('.fif-row');
      if (!rowEl || rowEl.fifRow === undefined || e.target.classList.contains('fif-pick')) return;
      this.select(rowEl.fifRow);
      this.open(rowEl.fifRow);
    });
    this.list.addEventListener('change', (e) => { if (e.target.classList.contains('fif-pick')) this.refreshChecked(); });
    let drag = null;
    this.grip.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      try { this.grip.setPointerCapture(e.pointerId); } catch { /* the drag still works */ }
      drag = { y: e.clientY, h: this.height };
    });
    this.grip.addEventListener('pointermove', (e) => { if (drag) this.setHeight(drag.h + drag.y - e.clientY); });
    const end = () => { if (drag) { drag = null; this.onHeight(this.height); } };
    this.grip.addEventListener('pointerup', end);
    this.grip.addEventListener('pointercancel', end);
  }
  setHeight(h) { this.height = clampHeight(h); this.el.style.height = this.height + 'px'; }
  isOpen() { return !this.el.hidden; }
  hide() { this.el.hidden = true; }
  focus() { this.list.focus(); }

  show(res, query, where, replace = false) {
    this.begin(query, where, replace && res.matches > 0);
    this.add(res.files);
    this.finish(res);
  }
  /** Empties the panel for a search whose files come in with `add`; `finish` gives the final result. */
  begin(query, where, picking = false) {
    this.result = null;
    this.query = query;
    this.where = where;
    this.picking = picking;
    this.rows = [];
    this.boxes = [];
    this.groups = [];
    this.blocks = new Map();
    this.placed = [];
    this.pending = new Set();
    clearTimeout(this.flushTimer);
    this.flushTimer = 0;
    this.observer?.disconnect();
    this.cur = -1;
    this.found = { files: [], matches: 0 };
    this.title.textContent = fifTitle({ files: [], matches: 0, searching: true }, query, where);
    this.el.classList.toggle('fif-has-actions', picking);
    this.actions.hidden = !picking;
    this.list.replaceChildren();
    this.el.hidden = false;
  }
  /** Appends the blocks of files with matches, as they are found. */
  add(files) {
    if (!files.length) return;
    // Each block goes where the final order will have it, so the end of the search moves nothing.
    for (const f of files) {
      const block = this.block(f);
      block.key = sortKey(f);
      this.blocks.set(f, block);
      this.placed.splice(insertionPoint(this.placed, block.key), 0, block);
      this.pending.add(block);
      this.found.files.push(f);
      this.found.matches += f.count;
    }
    // The page draws the list a few times a second while results stream in, not once a batch.
    if (!this.flushTimer) this.flushTimer = setTimeout(() => this.flush(), 150);
    if (!this.result) this.title.textContent = fifTitle({ ...this.found, searching: true }, this.query, this.where);
    if (this.cur < 0 && this.rows.length) this.select(0);
  }
  /** Puts the blocks that came in since the last time into the list, each before its successor. */
  flush() {
    clearTimeout(this.flushTimer);
    this.flushTimer = 0;
    if (!this.pending.size) return;
    let after = null;
    for (let i = this.placed.length - 1; i >= 0; i--) {
      const b = this.placed[i];
      if (this.pending.has(b)) {
        if (after) this.list.insertBefore(b.lines, after);
        else this.list.append(b.lines);
        this.list.insertBefore(b.header, b.lines);
      }
      after = b.header;
    }
    this.pending.clear();
  }
  block(f) {
    const picking = this.picking;
    const lines = el('div', { cls: 'fif-lines' });
    // The height a block takes before it is first laid out (rows of about 19 px).
    lines.style.containIntrinsicSize = 'auto ' + (19 * (f.lines.length + (f.count > f.lines.length ? 1 : 0))) + 'px';
    const tw = el('span', { cls: 'fif-tw', text: '▾' });
    const fileBox = picking ? el('input', { cls: 'chk fif-pick', attrs: { type: 'checkbox', 'aria-label': tr('Use this file') } }) : null;
    const group = { box: fileBox, lines: [], file: f };
    const header = el('div', { cls: 'fif-file' }, fileBox, tw, el('span', { cls: 'fif-path', text: [...f.path, f.name].join('\\') }), ' ',
      el('span', { cls: 'muted fif-count', text: '(' + f.count + ')' }));
    header.addEventListener('click', (e) => {
      if (e.target === fileBox) return;
      lines.classList.toggle('closed');
      tw.textContent = lines.classList.contains('closed') ? '▸' : '▾';
    });
    // Rows are made when their block comes near the view (or is selected): a search can find tens of
    // thousands of lines, and making them all would cost seconds the user does not see.
    let built = false;
    const build = () => {
      if (built) return;
      built = true;
      lines.style.minHeight = '';
      lines.classList.add('fif-built');
      for (const row of rows) {
        const m = row.line;
        const rowEl = document.createElement('div');
        rowEl.className = 'fif-row';
        rowEl.setAttribute('role', 'option');
        const ln = document.createElement('span');
        ln.className = 'fif-ln';
        ln.textContent = String(m.line);
        const tx = document.createElement('span');
        tx.className = 'fif-tx';
        const hit = document.createElement('span');
        hit.className = 'fif-hit';
        hit.textContent = m.text.slice(m.textCol, m.textCol + m.len);
        tx.append(m.text.slice(0, m.textCol), hit, m.text.slice(m.textCol + m.len));
        if (row.box) rowEl.append(row.box);
        rowEl.append(ln, tx);
        rowEl.fifRow = row.i;
        if (row.i === this.cur) rowEl.classList.add('on');
        row._el = rowEl;
        lines.append(rowEl);
      }
      if (f.count > f.lines.length) {
        lines.append(el('div', { cls: 'muted fif-more', text: trPlural('... and {n} more match in this file', '... and {n} more matches in this file', f.count - f.lines.length) }));
      }
    };
    const rows = [];
    for (const m of f.lines) {
      const box = picking ? el('input', { cls: 'chk fif-pick', attrs: { type: 'checkbox', 'aria-label': tr('Replace this match') } }) : null;
      const row = { _el: null, get el() { build(); return this._el; }, file: f, line: m, lines, box, i: this.rows.length };
      this.rows.push(row);
      rows.push(row);
      if (box) {
        box.checked = true;
        const b = { box, file: f, line: m };
        this.boxes.push(b);
        group.lines.push(b);
      }
    }
    if (picking || !this.observer) build();
    else {
      lines.style.minHeight = lines.style.containIntrinsicSize.slice(5);
      lines.fifBuild = build;
      this.observer.observe(lines);
    }
    if (fileBox) {
      fileBox.checked = true;
      fileBox.addEventListener('change', () => { for (const b of group.lines) b.box.checked = fileBox.checked; this.refreshChecked(); });
      this.groups.push(group);
    }
    return { header, lines, rows, group };
  }
  /** The search ended: its title, and the blocks in the result's order. */
  finish(res) {
    this.result = res;
    if (this.picking && !res.matches) {
      this.picking = false;
      this.actions.hidden = true;
      this.el.classList.remove('fif-has-actions');
    }
    this.title.textContent = fifTitle(res, this.query, this.where);
    const missing = res.files.filter((f) => !this.blocks.has(f));
    if (missing.length) this.add(missing);
    this.flush();
    const order = [];
    const keep = new Set(res.files);
    for (const [f, b] of this.blocks) if (!keep.has(f)) { b.header.remove(); b.lines.remove(); }
    this.rows = [];
    for (const f of res.files) {
      const b = this.blocks.get(f);
      for (const r of b.rows) {
        r.i = this.rows.length;
        if (r._el) r._el.fifRow = r.i;
        this.rows.push(r);
      }
      order.push(b.group);
    }
    // Blocks already in the result's order stay where they are (moving them all costs a full restyle).
    const inPlace = res.files.length === this.list.children.length / 2
      && res.files.every((f, i) => this.list.children[2 * i] === this.blocks.get(f).header);
    if (!inPlace) {
      const frag = document.createDocumentFragment();
      for (const f of res.files) frag.append(this.blocks.get(f).header, this.blocks.get(f).lines);
      this.list.replaceChildren(frag);
    }
    if (this.picking) {
      this.groups = order;
      this.boxes = order.flatMap((g) => g.lines);
    }
    this.cur = -1;
    if (this.rows.length) this.select(0);
    this.refreshChecked();
  }
  refreshChecked() {
    if (this.actions.hidden) return;
    const on = this.boxes.filter((b) => b.box.checked).length;
    this.count.textContent = tr('{on} of {total} matches checked', { on, total: this.boxes.length });
    this.previewBtn.disabled = this.replaceBtn.disabled = on === 0;
    for (const g of this.groups) {
      const n = g.lines.filter((b) => b.box.checked).length;
      g.box.checked = n === g.lines.length;
      g.box.indeterminate = n > 0 && n < g.lines.length;
    }
  }
  /** The result with only the checked rows: files without rows dropped, matches recounted. */
  checkedResult() {
    const res = this.result;
    if (!res) return null;
    const files = [];
    const groupOf = new Map(this.groups.map((g) => [g.file, g]));
    for (const f of res.files) {
      const lines = (groupOf.get(f)?.lines ?? []).filter((b) => b.box.checked).map((b) => b.line);
      if (lines.length) files.push({ ...f, lines, count: lines.length });
    }
    return { ...res, files, matches: files.reduce((s, f) => s + f.count, 0) };
  }
  clearActions() {
    for (const b of this.boxes) b.box.remove();
    for (const g of this.groups) g.box.remove();
    this.boxes = [];
    this.groups = [];
    this.actions.hidden = true;
    this.el.classList.remove('fif-has-actions');
    this.onPreview = this.onReplace = null;
  }
  visibleRows() { return this.rows.map((r, i) => i).filter((i) => !this.rows[i].lines.classList.contains('closed')); }
  select(i) {
    this.rows[this.cur]?.el.classList.remove('on');
    this.cur = i;
    this.rows[i]?.el.classList.add('on');
    this.rows[i]?.el.scrollIntoView?.({ block: 'nearest' });
  }
  /** Moves the selection one row, wrapping at the ends; false when there are no rows. */
  step(dir) {
    if (!this.rows.length) return false;
    const i = this.cur < 0 ? (dir > 0 ? 0 : this.rows.length - 1) : (this.cur + dir + this.rows.length) % this.rows.length;
    const r = this.rows[i];
    if (r.lines.classList.contains('closed')) { r.lines.classList.remove('closed'); r.lines.previousSibling?.querySelector('.fif-tw')?.replaceChildren('▾'); }
    this.select(i);
    return true;
  }
  open(i) { const r = this.rows[i]; return r ? Promise.resolve(this.openRow(r.file, r.line)) : Promise.resolve(); }
  onKey(e) {
    const vis = this.visibleRows();
    const at = vis.indexOf(this.cur);
    let handled = true;
    if (e.key === 'ArrowDown') { if (vis.length) this.select(vis[Math.min(vis.length - 1, at + 1)]); }
    else if (e.key === 'ArrowUp') { if (vis.length) this.select(vis[Math.max(0, at - 1)]); }
    else if (e.key === 'Home') { if (vis.length) this.select(vis[0]); }
    else if (e.key === 'End') { if (vis.length) this.select(vis[vis.length - 1]); }
    else if (e.key === 'Enter') { if (this.cur >= 0) this.open(this.cur).then(() => this.focus(), () => this.focus()); }
    else if (e.key === 'Escape') this.hide();
    else handled = false;
    if (handled) { e.preventDefault(); e.stopPropagation(); }
  }
}
