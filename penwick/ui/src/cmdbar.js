// The command line in the status bar: a drop-down of the twelve best
// commands for the typed text, run with Enter.
import { tr } from './i18n.js';
import { el } from './kit.js';
import { fuzzyRank } from './fuzzy.js';

export function matchCommands(text, items) {
  const t = text.trim();
  if (!t) return items.slice(0, 12);
  return fuzzyRank(t, items.map((i) => ({ text: i.title, value: i }))).slice(0, 12).map((r) => r.value);
}

export class CommandBar {
  /** `leaveFn`: called when Escape leaves the input, to say where the keys go. */
  constructor(itemsFn, runFn, leaveFn = () => {}) {
    this.itemsFn = itemsFn;
    this.runFn = runFn;
    this.leaveFn = leaveFn;
    this.items = [];
    this.sel = -1;
    this.active = false;
    this.input = el('input', { cls: 'cmdb-input', attrs: { type: 'text', placeholder: tr('Type a command...'), 'aria-label': tr('Command bar'), spellcheck: 'false', autocomplete: 'off' } });
    this.list = el('div', { cls: 'cmdb-list', attrs: { role: 'listbox', hidden: true } });
    this.el = el('div', { cls: 'cmdbar' }, el('span', { cls: 'cmdb-prompt', text: '>' }), this.input, this.list);
    this.input.addEventListener('focus', () => { this.active = true; this.input.select(); this.refresh(); });
    this.input.addEventListener('blur', () => { this.active = false; this.draw(); });
    this.input.addEventListener('input', () => this.refresh());
    this.input.addEventListener('keydown', (e) => {
      const n = this.items.length;
      if (e.key === 'ArrowDown' && n) { this.sel = (this.sel + 1) % n; this.draw(); e.preventDefault(); }
      else if (e.key === 'ArrowUp' && n) { this.sel = (this.sel - 1 + n) % n; this.draw(); e.preventDefault(); }
      else if (e.key === 'Enter') { e.preventDefault(); if (this.sel >= 0) this.runItem(this.items[this.sel]); }
      else if (e.key === 'Escape') { e.preventDefault(); this.input.value = ''; this.input.blur(); this.leaveFn(); }
    });
  }
  refresh() {
    this.items = matchCommands(this.input.value, this.itemsFn());
    this.sel = this.items.length ? 0 : -1;
    this.draw();
  }
  draw() {
    if (!this.active || !this.items.length) { this.list.hidden = true; return; }
    this.list.hidden = false;
    // Fixed to the window: the status bar clips what sticks out of it.
    const r = this.input.getBoundingClientRect();
    this.list.style.left = `${Math.round(r.left)}px`;
    this.list.style.bottom = `${Math.round(window.innerHeight - r.top + 4)}px`;
    this.list.replaceChildren(...this.items.map((it, i) => el('div', {
      cls: 'cmdb-row' + (i === this.sel ? ' cmdb-sel' : ''), attrs: { role: 'option', 'aria-selected': String(i === this.sel), 'data-id': it.id },
      on: { mousemove: () => { if (this.sel !== i) { this.sel = i; this.draw(); } }, mousedown: (e) => { e.preventDefault(); this.runItem(it); } },
    }, el('span', { cls: 'cmdb-title', text: it.title }), it.hint ? el('span', { cls: 'cmdb-hint', text: it.hint }) : null)));
    this.list.children[this.sel]?.scrollIntoView?.({ block: 'nearest' });
  }
  runItem(it) {
    this.input.value = '';
    this.items = [];
    this.list.hidden = true;
    this.input.blur();
    this.runFn(it.id);
  }
}
