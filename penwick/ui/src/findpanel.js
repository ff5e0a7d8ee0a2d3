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
  if (res.truncated) notes.push(tr('only the first {n} files were searched', { n: res.limit ?? 5000 }));
  if (res.skippedBinary) notes.push(trPlural('{n} binary file skipped', '{n} binary files skipped', res.skippedBinary));
  if (res.skippedLarge) notes.push(trPlural('{n} file over 8 MB skipped', '{n} files over 8 MB skipped', res.skippedLarge));
  return tr('"{q}" in {where}: {summary}', { q: query, where, summary }) + (notes.length ? ' (' + notes.join(', ') + ')' : '');
}

// The order of the back end's candidate list: segments lower-cased, compared by code points, a prefix first.
// A block's key is its segments joined with a character that no name holds and that sorts before
// all others, lower-cased: keys compare as their lists of segments do.
const sortKey = (f) => [...f.path, f.name].join('\0').toLowerCase();
// Code units order as code points do below the first surrogate.
const HIGH = /[\ud800-\uffff]/;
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
function compareBlocks(x, y) {
  if (x.high || y.high) return compareText(x.key, y.key);
  return x.key < y.key ? -1 : x.key > y.key ? 1 : 0;
}

// Heights a block is laid out with until the page has measured its own.
const GUESS = { head: 22, row: 19, more: 19 };
// How far beyond the view the list keeps blocks, in pixels, so that a scroll finds them made.
const MARGIN = 800;
// The list a search puts up holds only the blocks in view and a row or so more: laying out and drawing
// the rows beyond the view would delay the frame that shows the results. The rest of the margin comes
// this much later, or at the first scroll.
const NEAR = 40;
const WIDEN_AFTER = 120;

// One file's block: its header and its rows, made when the block first comes near the
// view (or a row of it is asked for). A search can list tens of thousands of matches in
// thousands of files, and most are never shown: a row is its block and its place there.
class Block {
  constructor(panel, f) {
    this.panel = panel;
    this.file = f;
    this.key = null;
    this.high = false;  // the key holds a surrogate or a character from U+E000 up
    this.at = 0;  // its place in the panel's order
    this.fileBox = panel.picking ? el('input', { cls: 'chk fif-pick', attrs: { type: 'checkbox', 'aria-label': tr('Use this file') } }) : null;
    // Replace mode: the rows left unchecked, by place. A row's box is made with the row: a search can
    // list a million matches, and a box for each would hold the page's memory for the rows never shown.
    this.off = new Set();
    this.boxes = this.fileBox ? [] : null;
    this.header = null;
    this.tw = null;
    this.closed = false;
    this.els = null;  // the rows' elements, once made
    this._lines = null;
  }
  // The number of rows; a file the back end sent makes its lines only when they are shown.
  get count() { return this.file.listed ?? this.file.lines.length; }
  get more() { return this.file.count > this.count; }
  get lines() {
    if (!this._lines) this._lines = el('div', { cls: this.closed ? 'fif-lines closed' : 'fif-lines' });
    return this._lines;
  }
  build() {
    if (this.els) return;
    this.els = [];
    const f = this.file, lines = this.lines, sel = this.panel.sel;
    for (let k = 0; k < f.lines.length; k++) {
      const m = f.lines[k];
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
      if (this.boxes) {
        const box = el('input', { cls: 'chk fif-pick', attrs: { type: 'checkbox', 'aria-label': tr('Replace this match') } });
        box.checked = !this.off.has(k);
        this.boxes[k] = box;
        rowEl.append(box);
      }
      rowEl.append(ln, tx);
      rowEl.fifBlock = this;
      rowEl.fifK = k;
      if (sel && sel.block === this && sel.k === k) rowEl.classList.add('on');
      this.els.push(rowEl);
      lines.append(rowEl);
    }
    if (this.more) {
      lines.append(el('div', { cls: 'muted fif-more', text: trPlural('... and {n} more match in this file', '... and {n} more matches in this file', f.count - f.lines.length) }));
    }
  }
  head() {
    if (this.header) return this.header;
    const f = this.file;
    this.tw = el('span', { cls: 'fif-tw', text: this.closed ? '▸' : '▾' });
    this.header = el('div', { cls: 'fif-file' }, this.fileBox, this.tw, el('span', { cls: 'fif-path', text: [...f.path, f.name].join('\\') }), ' ',
      el('span', { cls: 'muted fif-count', text: '(' + f.count + ')' }));
    this.header.addEventListener('click', (e) => { if (!e.target.classList?.contains('fif-pick')) this.panel.fold(this, !this.closed); });
    return this.header;
  }
}

// A row as the list's users see it: its element (made with its block's), file and match, and the element holding its block's rows.
class Row {
  constructor(block, k, i) {
    this.block = block;
    this.k = k;
    this.i = i;
  }
  get el() { this.block.build(); return this.block.els[this.k]; }
  get _el() { return this.block.els?.[this.k] ?? null; }
  get file() { return this.block.file; }
  get line() { return this.block.file.lines[this.k]; }
  get lines() { return this.block.lines; }
  get box() { return this.block.boxes ? (this.block.build(), this.block.boxes[this.k]) : null; }
}

export class FindPanel {
  constructor({ height = 220, onHeight = () => {}, openRow = () => {}, onLeave = () => {} } = {}) {
    this.height = clampHeight(height);
    this.onHeight = onHeight;
    this.openRow = openRow;
    this.onLeave = onLeave;
    this.sel = null;  // the selected row: {block, k}
    this.onPreview = null;
    this.onReplace = null;
    this.result = null;
    this.order = [];
    this.blocks = new Map();
    this.tops = new Float64Array(1);
    this.firsts = new Float64Array(1);
    this.dirty = false;
    this.indexed = false;
    this.mounted = null;
    this.changedFrom = Infinity;
    this.margin = MARGIN;
    this.widenTimer = 0;
    // The list's scroll position and height as last seen: reading them from the page lays it out, which
    // at the end of a search would be done once for the title and once more for the rows.
    this.scrollPos = 0;
    this.viewHeight = 0;
    this.title = el('span', { cls: 'fif-title' });
    this.count = el('span', { cls: 'muted fif-checked' });
    this.previewBtn = el('button', { cls: 'btn fif-act', text: tr('Preview changes...'), attrs: { type: 'button' }, on: { click: () => this.onPreview?.() } });
    this.replaceBtn = el('button', { cls: 'btn btn-primary fif-act', text: tr('Replace checked'), attrs: { type: 'button' }, on: { click: () => this.onReplace?.() } });
    this.actions = el('div', { cls: 'fif-actions', attrs: { hidden: true } }, this.count, this.previewBtn, this.replaceBtn);
    // The blocks sit in a body whose padding stands in for the blocks above and below the view.
    this.body = el('div', { cls: 'fif-body' });
    this.list = el('div', { cls: 'fif-list', attrs: { role: 'listbox', tabindex: '0' } }, this.body);
    this.grip = el('div', { cls: 'fif-grip', attrs: { title: tr('Drag to resize') } });
    const close = el('button', { cls: 'dlg-x', text: '×', attrs: { type: 'button', title: tr('Close (Esc)'), 'aria-label': tr('Close (Esc)') }, on: { click: () => this.hide() } });
    this.el = el('div', { cls: 'fif-panel', attrs: { hidden: true } }, this.grip, el('div', { cls: 'fif-head' }, this.title, this.actions, close), this.list);
    this.el.style.height = this.height + 'px';
    this.list.addEventListener('keydown', (e) => this.onKey(e));
    // A page that lays out keeps only the blocks near the view in the list: a search can find
    // thousands of files, and laying them all out would cost seconds the user does not see.
    this.h = { ...GUESS };
    this.measured = { head: false, row: false, more: false };
    this.virtual = typeof ResizeObserver === 'function';
    if (this.virtual) {
      // A list hidden and shown again may not be where it was (laid out at this point, the page answers at no cost).
      new ResizeObserver(() => { this.viewHeight = this.list.clientHeight; this.scrollPos = this.list.scrollTop; this.schedule(); }).observe(this.list);
      this.list.addEventListener('scroll', () => { this.scrollPos = this.list.scrollTop; this.widen(false); this.schedule(); });
    }
    this.list.addEventListener('click', (e) => {
      const rowEl = e.target.closest?.('.fif-row');
      if (!rowEl || !rowEl.fifBlock || e.target.classList.contains('fif-pick')) return;
      const i = this.indexOf(rowEl.fifBlock, rowEl.fifK);
      this.select(i);
      this.open(i);
    });
    this.list.addEventListener('change', (e) => {
      const rowEl = e.target.classList.contains('fif-pick') ? e.target.closest('.fif-row') : null;
      const blk = rowEl?.fifBlock;
      if (!blk?.boxes) return;
      if (e.target.checked) blk.off.delete(rowEl.fifK);
      else blk.off.add(rowEl.fifK);
      this.refreshChecked();
    });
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
  /** Hides the panel; the keyboard it held goes back to the text (hidden, it would go nowhere). */
  hide() {
    const held = this.el.contains(document.activeElement);
    this.el.hidden = true;
    if (held) this.onLeave();
  }
  focus() { this.list.focus(); }

  /** The selected row's index, -1 for none. */
  get cur() { return this.sel ? this.indexOf(this.sel.block, this.sel.k) : -1; }
  /** The number of rows. */
  get total() { this.index(); return this.firsts[this.order.length]; }
  /** Every row, made on asking; the list itself works with places. */
  get rows() {
    this.index();
    const out = [];
    for (const b of this.order) for (let k = 0; k < b.count; k++) out.push(new Row(b, k, out.length));
    return out;
  }
  /** Where each block's first row is among all rows, and each block's place. */
  index() {
    if (this.indexed) return;
    this.indexed = true;
    const firsts = new Float64Array(this.order.length + 1);
    let n = 0;
    for (let i = 0; i < this.order.length; i++) {
      const b = this.order[i];
      b.at = i;
      firsts[i] = n;
      n += b.count;
    }
    firsts[this.order.length] = n;
    this.firsts = firsts;
  }
  indexOf(block, k) { this.index(); return this.firsts[block.at] + k; }
  /** The block and place of row i, or null. */
  rowAt(i) {
    this.index();
    if (!(i >= 0 && i < this.firsts[this.order.length])) return null;
    let lo = 0, hi = this.order.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.firsts[mid] <= i) lo = mid;
      else hi = mid - 1;
    }
    return { block: this.order[lo], k: i - this.firsts[lo] };
  }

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
    this.sel = null;
    this.blocks = new Map();
    this.order = [];
    this.indexed = false;
    this.pending = false;
    clearTimeout(this.flushTimer);
    this.flushTimer = 0;
    clearTimeout(this.widenTimer);
    this.widenTimer = 0;
    this.margin = NEAR;
    this.mounted = null;
    this.changedFrom = Infinity;
    this.dirty = true;
    // Heights are taken again for each search (replace mode adds boxes); the last ones are the guess.
    this.measured = { head: false, row: false, more: false };
    this.found = { files: [], matches: 0 };
    this.title.textContent = fifTitle({ files: [], matches: 0, searching: true }, query, where);
    this.el.classList.toggle('fif-has-actions', picking);
    this.actions.hidden = !picking;
    this.body.replaceChildren();
    this.body.style.paddingTop = this.body.style.paddingBottom = '';
    if (this.scrollPos || !this.virtual) this.list.scrollTop = 0;
    this.scrollPos = 0;
    this.el.hidden = false;
  }
  /** Appends the blocks of files with matches, as they are found. */
  add(files) {
    if (!files.length) return;
    const fresh = files.map((f) => {
      const block = this.block(f);
      block.key = sortKey(f);
      block.high = HIGH.test(block.key);
      this.blocks.set(f, block);
      this.found.files.push(f);
      this.found.matches += f.count;
      return block;
    });
    // Each block goes where the final order will have it, so the end of the search moves nothing: the
    // batch in order, merged into the list at once (after blocks with equal keys, in the order they came).
    fresh.sort(compareBlocks);
    const old = this.order, order = new Array(old.length + fresh.length);
    let i = 0, k = 0;
    for (const block of fresh) {
      let lo = i, hi = old.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (compareBlocks(old[mid], block) <= 0) lo = mid + 1;
        else hi = mid;
      }
      while (i < lo) order[k++] = old[i++];
      if (block === fresh[0]) this.changedFrom = Math.min(this.changedFrom, k);
      order[k++] = block;
    }
    while (i < old.length) order[k++] = old[i++];
    this.order = order;
    this.indexed = false;
    this.pending = true;
    this.dirty = true;
    // The page draws the list and its title a few times a second while results stream in, not once a batch.
    if (!this.flushTimer) this.flushTimer = setTimeout(() => this.flush(), 150);
  }
  /** Puts the blocks that came in since the last time into the list. */
  flush() {
    clearTimeout(this.flushTimer);
    this.flushTimer = 0;
    if (!this.pending) return;
    this.pending = false;
    this.render();
    if (!this.sel && this.total) this.select(0);
    if (!this.result) this.title.textContent = fifTitle({ ...this.found, searching: true }, this.query, this.where);
  }
  block(f) {
    const block = new Block(this, f);
    if (block.fileBox) {
      const fileBox = block.fileBox;
      fileBox.checked = true;
      fileBox.addEventListener('change', () => {
        block.off = fileBox.checked ? new Set() : new Set(Array.from({ length: block.count }, (_, k) => k));
        for (const box of block.boxes ?? []) if (box) box.checked = fileBox.checked;
        this.refreshChecked();
      });
    }
    return block;
  }
  /** Folds or unfolds a block's rows. */
  fold(block, closed) {
    if (block.closed === closed) return;
    block.closed = closed;
    block.lines.classList.toggle('closed', closed);
    if (block.tw) block.tw.textContent = closed ? '▸' : '▾';
    this.dirty = true;
    this.mounted = null;
    this.render();
  }
  blockHeight(b) {
    return this.h.head + (b.closed ? 0 : b.count * this.h.row + (b.more ? this.h.more : 0));
  }
  /** Where each block starts in the whole list, and the list's height. */
  layout() {
    this.index();
    if (!this.dirty) return;
    this.dirty = false;
    const tops = new Float64Array(this.order.length + 1);
    let y = 0;
    for (let i = 0; i < this.order.length; i++) {
      tops[i] = y;
      y += this.blockHeight(this.order[i]);
    }
    tops[this.order.length] = y;
    this.tops = tops;
  }
  /** Keeps the whole margin of blocks beyond the view again (and puts them in the list, unless `now` is false). */
  widen(now = true) {
    clearTimeout(this.widenTimer);
    this.widenTimer = 0;
    if (this.margin === MARGIN) return;
    this.margin = MARGIN;
    if (now) this.render();
  }
  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => { this.frame = 0; this.render(); });
  }
  /** Puts the blocks near the view into the list (every block in a page that does not lay out). */
  render() {
    let a = 0, b = this.order.length;
    if (this.virtual) {
      this.layout();
      const top = this.scrollPos - this.margin;
      const bottom = this.scrollPos + (this.viewHeight || this.list.clientHeight || 800) + this.margin;
      let lo = 0, hi = this.order.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (this.tops[mid + 1] <= top) lo = mid + 1;
        else hi = mid;
      }
      a = lo;
      for (b = a; b < this.order.length && this.tops[b] < bottom;) b++;
    }
    // The same blocks in the list, none come in among them: only the room around them may change.
    if (this.mounted && this.mounted.a === a && this.mounted.b === b && this.changedFrom >= b) {
      if (this.virtual) {
        this.pad('paddingTop', this.tops[a]);
        this.pad('paddingBottom', this.tops[this.order.length] - this.tops[b]);
      }
      return;
    }
    const m = this.mounted;
    this.mounted = { a, b };
    const nodes = (from, to) => {
      const out = [];
      for (let i = from; i < to; i++) {
        const blk = this.order[i];
        blk.build();
        out.push(blk.head(), blk.lines);
      }
      return out;
    };
    // More blocks around the same ones, none come in among them: those in the list stay there, so the
    // page neither lays them out nor draws them again.
    const around = m && a <= m.a && b >= m.b && this.changedFrom >= m.b;
    this.changedFrom = Infinity;
    if (this.virtual) {
      // The blocks above and below the view are stood in for by the list's padding.
      this.pad('paddingTop', this.tops[a]);
      this.pad('paddingBottom', this.tops[this.order.length] - this.tops[b]);
    }
    if (around) {
      this.body.prepend(...nodes(a, m.a));
      this.body.append(...nodes(m.b, b));
    } else {
      this.body.replaceChildren(...nodes(a, b));
    }
    if (this.virtual) this.measure(a, b);
  }
  /** Sets the body's padding above or below the blocks in the list, when it changes. */
  pad(side, px) {
    const v = px + 'px';
    if (this.body.style[side] !== v) this.body.style[side] = v;
  }
  /** Takes the heights of a header, a row and a "more" line from the page once it shows them. */
  measure(a, b) {
    let changed = false;
    const take = (kind, node) => {
      if (this.measured[kind] || !node) return;
      const h = node.getBoundingClientRect().height;
      if (!(h > 0)) return;
      this.measured[kind] = true;
      if (Math.abs(h - this.h[kind]) > 0.01) { this.h[kind] = h; changed = true; }
    };
    for (let i = a; i < b; i++) {
      const blk = this.order[i];
      take('head', blk.header);
      if (!blk.closed) {
        take('row', blk.els?.[0]);
        if (!this.measured.more && blk.more) take('more', blk.lines.querySelector('.fif-more'));
      }
    }
    if (changed) {
      this.dirty = true;
      this.schedule();
    }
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
    clearTimeout(this.flushTimer);
    this.flushTimer = 0;
    this.pending = false;
    // The blocks came in where the result has them: the rows drawn stay unless the order differs.
    const order = res.files.map((f) => this.blocks.get(f));
    if (order.length !== this.order.length || order.some((b, i) => b !== this.order[i])) {
      this.order = order;
      this.mounted = null;
    }
    this.indexed = false;
    this.dirty = true;
    this.deselect();
    this.render();
    if (this.total) this.select(0);
    this.refreshChecked();
    if (this.margin !== MARGIN && !this.widenTimer) this.widenTimer = setTimeout(() => this.widen(), WIDEN_AFTER);
  }
  refreshChecked() {
    if (this.actions.hidden) return;
    let on = 0, total = 0;
    for (const b of this.order) {
      if (!b.fileBox) continue;
      const n = b.count - b.off.size;
      on += n;
      total += b.count;
      b.fileBox.checked = n === b.count;
      b.fileBox.indeterminate = n > 0 && n < b.count;
    }
    this.count.textContent = tr('{on} of {total} matches checked', { on, total });
    this.previewBtn.disabled = this.replaceBtn.disabled = on === 0;
  }
  /** The result with only the checked rows: files without rows dropped, matches recounted. */
  checkedResult() {
    const res = this.result;
    if (!res) return null;
    const files = [];
    for (const f of res.files) {
      const b = this.blocks.get(f);
      if (!b?.fileBox || b.off.size >= b.count) continue;
      const lines = b.off.size ? f.lines.filter((_, k) => !b.off.has(k)) : f.lines;
      if (lines.length) files.push({ ...f, lines, count: lines.length });
    }
    return { ...res, files, matches: files.reduce((s, f) => s + f.count, 0) };
  }
  clearActions() {
    // Rows and headers made later come without them too.
    for (const b of this.blocks.values()) {
      b.fileBox?.remove();
      for (const box of b.boxes ?? []) box?.remove();
      b.fileBox = b.boxes = null;
    }
    this.picking = false;
    this.actions.hidden = true;
    this.el.classList.remove('fif-has-actions');
    this.onPreview = this.onReplace = null;
  }
  /** Brings a row into the view (scrolling the least) and into the list. */
  reveal(i) {
    const r = this.rowAt(i);
    if (!r) return;
    if (!this.virtual) { r.block.build(); r.block.els[r.k].scrollIntoView?.({ block: 'nearest' }); return; }
    this.layout();
    const at = r.block.at, k = r.k;
    const y = this.tops[at] + this.h.head + k * this.h.row;
    const view = this.viewHeight || this.list.clientHeight;
    if (view > 0) {
      // The first row of a block comes with its header.
      const from = k === 0 ? this.tops[at] : y;
      // Setting the position lays the page out already: the one it took (within the list's height) is known at once.
      const to = from < this.scrollPos ? from : y + this.h.row > this.scrollPos + view ? y + this.h.row - view : null;
      if (to !== null) {
        this.list.scrollTop = to;
        this.scrollPos = this.list.scrollTop;
      }
    }
    this.render();
  }
  deselect() {
    if (this.sel) this.sel.block.els?.[this.sel.k]?.classList.remove('on');
    this.sel = null;
  }
  select(i) {
    this.deselect();
    const r = this.rowAt(i);
    if (!r) return;
    this.sel = r;
    this.reveal(i);
    r.block.build();
    r.block.els[r.k].classList.add('on');
  }
  /** Moves the selection one row, wrapping at the ends; false when there are no rows. */
  step(dir) {
    const n = this.total;
    if (!n) return false;
    const cur = this.cur;
    const i = cur < 0 ? (dir > 0 ? 0 : n - 1) : (cur + dir + n) % n;
    const r = this.rowAt(i);
    if (r.block.closed) this.fold(r.block, false);
    this.select(i);
    return true;
  }
  open(i) {
    const r = this.rowAt(i);
    return r ? Promise.resolve(this.openRow(r.block.file, r.block.file.lines[r.k])) : Promise.resolve();
  }
  /** The first (dir 1) or last (dir -1) row that is not folded away, from block `from` on in that direction; -1 for none. */
  shownRow(from, dir) {
    this.index();
    for (let b = from; b >= 0 && b < this.order.length; b += dir) {
      const blk = this.order[b];
      if (!blk.closed && blk.count) return this.firsts[b] + (dir > 0 ? 0 : blk.count - 1);
    }
    return -1;
  }
  /** The row after (dir 1) or before (dir -1) row i among those not folded away; -1 at either end. */
  nextShown(i, dir) {
    const { block, k } = this.rowAt(i);
    if (dir > 0) return k + 1 < block.count ? i + 1 : this.shownRow(block.at + 1, 1);
    return k > 0 ? i - 1 : this.shownRow(block.at - 1, -1);
  }
  /** The number of rows a page key moves: those that fit in the view, less one that stays in sight. */
  pageRows() {
    const view = this.viewHeight || this.list.clientHeight;
    return Math.max(1, Math.floor(view / this.h.row) - 1);
  }
  onKey(e) {
    const last = this.order.length - 1;
    const first = this.shownRow(0, 1);
    // Moves n rows among the rows that are not folded away; from none of them, to the first.
    const move = (dir, n = 1) => {
      if (first < 0) return;
      const s = this.sel;
      if (!s || s.block.closed) { this.select(first); return; }
      let i = this.cur;
      for (let j; n > 0 && (j = this.nextShown(i, dir)) >= 0; n--) i = j;
      // At either end the row stays selected and comes into view.
      this.select(i);
    };
    let handled = true;
    if (e.key === 'ArrowDown') move(1);
    else if (e.key === 'ArrowUp') move(-1);
    else if (e.key === 'PageDown') move(1, this.pageRows());
    else if (e.key === 'PageUp') move(-1, this.pageRows());
    else if (e.key === 'Home') { if (first >= 0) this.select(first); }
    else if (e.key === 'End') { if (first >= 0) this.select(this.shownRow(last, -1)); }
    else if (e.key === 'Enter') { if (this.cur >= 0) this.open(this.cur).then(() => this.focus(), () => this.focus()); }
    else if (e.key === 'Escape') this.hide();
    else handled = false;
    if (handled) { e.preventDefault(); e.stopPropagation(); }
  }
}
