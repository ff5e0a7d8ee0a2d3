// The outline panel of the sidebar: the active document's symbols nested by
// depth, a filter box, the current symbol marked; choosing one opens its line.
import { tr } from './i18n.js';
import { el, escapeMarkup } from './kit.js';
import { fuzzyScore } from './fuzzy.js';
import { KIND_GLYPHS } from './outline.js';
import { RowWindow } from './rowwindow.js';

/** The translated label of a symbol kind. */
export function kindLabel(kind) {
  switch (kind) {
    case 'function': return tr('function');
    case 'method': return tr('method');
    case 'type': return tr('type');
    case 'heading': return tr('heading');
    case 'section': return tr('section');
  }
  return String(kind);
}

/** The entries a filter keeps: all of them when it is empty, else the fuzzy matches by falling score. */
export function filterOutline(items, query) {
  const q = String(query ?? '').trim();
  if (!q) return items;
  const scored = [];
  items.forEach((e, i) => {
    const s = fuzzyScore(q, e.name);
    if (s) scored.push({ e, i, score: s.score });
  });
  scored.sort((a, b) => b.score - a.score || a.i - b.i);
  return scored.map((s) => s.e);
}

/** The entry the caret is in: the last whose line is at or before the caret's line, or null. */
export function currentEntry(items, line) {
  let cur = null;
  for (const e of items) { if (e.line > line) break; cur = e; }
  return cur;
}

/** Whether two lists of entries show as the same rows: names, kinds and depths, lines aside. */
function sameRows(a, b) {
  return a.length === b.length && a.every((e, i) => e.name === b[i].name && e.kind === b[i].kind && e.depth === b[i].depth);
}

export class OutlinePanel {
  /** `open` is called with a 0-based line when the user chooses an entry. */
  constructor(open) {
    this.open = open;
    this.onClose = null;
    this.items = [];
    this.shown = [];
    this.marks = { cur: -1, on: -1 };
    this.caretLine = 0;
    this.selected = null;
    this.name = '';
    this.title = el('span', { cls: 'out-title' });
    const close = el('button', { cls: 'dlg-x out-x', text: '×', attrs: { type: 'button', title: tr('Close the outline'), 'aria-label': tr('Close the outline'), tabindex: '-1' },
      on: { mousedown: (e) => e.preventDefault(), click: () => this.hide() } });
    this.filter = el('input', { cls: 'input out-filter', attrs: { type: 'text', placeholder: tr('Filter symbols...'), 'aria-label': tr('Filter symbols'), spellcheck: 'false', autocomplete: 'off' } });
    this.list = el('div', { cls: 'out-tree', attrs: { role: 'tree', tabindex: '0', 'aria-label': tr('Outline') } });
    this.el = el('div', { cls: 'out-panel' }, el('div', { cls: 'out-head' }, this.title, close), this.filter, this.list);
    this.filter.addEventListener('input', () => this.render());
    this.filter.addEventListener('keydown', (e) => {
      if (e.key === 'ArrowDown') {
        e.preventDefault();
        if (!this.shown.includes(this.selected)) this.selected = this.shown[0] ?? null;
        this.list.focus();
        this.render();
      } else if (e.key === 'Escape' && this.filter.value) {
        e.preventDefault();
        this.filter.value = '';
        this.render();
      }
    });
    this.list.addEventListener('keydown', (e) => this.listKey(e));
    this.box = el('div', { cls: 'out-rows' });
    this.window = new RowWindow(this.list, this.box, (i) => this.rowHtml(i));
    this.list.addEventListener('click', (e) => {
      const entry = this.shown[this.window.indexOf(e)];
      if (!entry) return;
      this.selected = entry;
      this.list.focus();
      this.open(entry.line);
      this.render();
    });
  }
  hide() {
    this.el.hidden = true;
    this.onClose?.();
  }
  focus() { (this.filter.value ? this.filter : this.list).focus(); }
  setName(name) { this.name = String(name ?? ''); this.renderHead(); }
  setItems(items, caretLine) {
    this.items = items ?? [];
    this.caretLine = caretLine ?? 0;
    if (this.selected && !this.items.some((e) => e.line === this.selected.line && e.name === this.selected.name)) this.selected = null;
    else if (this.selected) this.selected = this.items.find((e) => e.line === this.selected.line && e.name === this.selected.name);
    this.render();
  }
  renderHead() {
    this.title.textContent = this.name + (this.items.length ? ` (${this.items.length})` : '');
  }
  render() {
    this.renderHead();
    const shown = filterOutline(this.items, this.filter.value);
    const cur = currentEntry(this.items, this.caretLine);
    if (!this.items.length || !shown.length) {
      this.shown = shown;
      this.list.replaceChildren(el('div', { cls: 'muted out-empty', text: this.items.length ? tr('No symbol matches.') : tr('No symbols in this file.') }));
      return;
    }
    // The rows stay while they would show the same names: typing gives a new outline at every
    // pause that mostly differs only in line numbers. Only the rows near the view are made.
    const same = this.box.parentNode === this.list && sameRows(this.shown, shown);
    this.shown = shown;
    const at = { cur: shown.indexOf(cur), on: shown.indexOf(this.selected) };
    if (!same) {
      this.marks = at;
      this.list.replaceChildren(this.box);
      this.window.reset(shown.length);
    } else {
      for (const which of ['cur', 'on']) {
        if (this.marks[which] === at[which]) continue;
        this.markRow(this.marks[which], which, false);
        this.markRow(at[which], which, true);
      }
      this.marks = at;
    }
    if (at.on >= 0) this.window.reveal(at.on);
  }
  markRow(i, which, on) {
    const row = this.window.rowAt(i);
    if (!row) return;
    row.classList.toggle(which, on);
    if (which === 'on') row.setAttribute('aria-selected', String(on));
  }
  rowHtml(i) {
    const e = this.shown[i];
    const cls = (i === this.marks.cur ? ' cur' : '') + (i === this.marks.on ? ' on' : '');
    return `<div class="out-row${cls}" role="treeitem" aria-selected="${i === this.marks.on}" data-i="${i}" style="padding-left:${Math.min(e.depth, 12) * 13 + 4}px"`
      + ` title="${escapeMarkup(`${e.name} — ${kindLabel(e.kind)}`)}"><span class="out-glyph" aria-hidden="true">${escapeMarkup(KIND_GLYPHS[e.kind] ?? '·')}</span>`
      + `<span class="out-name">${escapeMarkup(e.name)}</span></div>`;
  }
  listKey(e) {
    const n = this.shown.length;
    if (!n) return;
    let i = this.shown.indexOf(this.selected);
    switch (e.key) {
      case 'ArrowDown': i = Math.min(n - 1, i + 1); break;
      case 'ArrowUp': i = Math.max(0, i < 0 ? 0 : i - 1); break;
      case 'Home': i = 0; break;
      case 'End': i = n - 1; break;
      case 'Enter': if (this.selected) this.open(this.selected.line); e.preventDefault(); return;
      default: return;
    }
    e.preventDefault();
    this.selected = this.shown[i];
    this.render();
  }
}
