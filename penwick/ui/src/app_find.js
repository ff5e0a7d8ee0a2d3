// The find bar over the active document: find with case and whole-word
// options, step through matches, replace one or all, close.
import { tr } from './i18n.js';
import { el } from './kit.js';

/** Offsets of every match of the needle in the text. */
export function findAll(text, needle, { matchCase = false, wholeWord = false } = {}) {
  if (!needle) return [];
  const hay = matchCase ? text : text.toLowerCase();
  const n = matchCase ? needle : needle.toLowerCase();
  const word = (c) => c !== undefined && /[\p{L}\p{N}_]/u.test(c);
  const out = [];
  for (let i = hay.indexOf(n); i >= 0; i = hay.indexOf(n, i + Math.max(1, n.length))) {
    if (wholeWord && (word(text[i - 1]) || word(text[i + n.length]))) continue;
    out.push(i);
  }
  return out;
}

export const findFeature = {
  buildSearchBar() {
    const input = el('input', { cls: 'input find-in', attrs: { type: 'text', placeholder: tr('Find'), spellcheck: 'false', 'aria-label': tr('Find') } });
    const repl = el('input', { cls: 'input find-repl', attrs: { type: 'text', placeholder: tr('Replace with'), spellcheck: 'false', 'aria-label': tr('Replace with') } });
    const caseBox = el('input', { attrs: { type: 'checkbox' } });
    const wordBox = el('input', { attrs: { type: 'checkbox' } });
    const info = el('span', { cls: 'muted find-info' });
    const b = (text, fn) => el('button', { cls: 'btn', text, attrs: { type: 'button' }, on: { mousedown: (e) => e.preventDefault(), click: fn } });
    const replRow = el('span', { cls: 'find-row' }, repl, b(tr('Replace'), () => this.replaceOne()), b(tr('Replace all'), () => this.replaceAllMatches()));
    this.searchBar = {
      el: el('div', { cls: 'findbar', attrs: { hidden: true } }, input, b('↑', () => this.nextMatch(-1)), b('↓', () => this.nextMatch(1)),
        el('label', {}, caseBox, ' ' + tr('Match case')), el('label', {}, wordBox, ' ' + tr('Whole word')), info, replRow,
        el('button', { cls: 'dlg-x', text: '×', attrs: { type: 'button', title: tr('Close'), 'aria-label': tr('Close') }, on: { click: () => this.clearSearch() } })),
      input, repl, replRow, info,
      options: () => ({ matchCase: caseBox.checked, wholeWord: wordBox.checked }),
    };
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); this.nextMatch(e.shiftKey ? -1 : 1); } else if (e.key === 'Escape') { e.preventDefault(); this.clearSearch(); }
    });
    repl.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); this.replaceOne(); } else if (e.key === 'Escape') { e.preventDefault(); this.clearSearch(); }
    });
    input.addEventListener('input', () => this.countMatches());
    caseBox.addEventListener('change', () => this.countMatches());
    wordBox.addEventListener('change', () => this.countMatches());
    return this.searchBar.el;
  },
  openSearch(withReplace = false) {
    const s = this.searchBar, ed = this.active?.editor;
    s.el.hidden = false;
    s.replRow.hidden = !withReplace;
    if (ed && ed.selectionStart !== ed.selectionEnd) {
      const sel = ed.getValue().slice(ed.selectionStart, ed.selectionEnd);
      if (!sel.includes('\n')) s.input.value = sel;
    }
    s.input.focus();
    s.input.select();
    this.countMatches();
  },
  countMatches() {
    const ed = this.active?.editor, s = this.searchBar;
    if (!ed) return [];
    const hits = findAll(ed.getValue(), s.input.value, s.options());
    s.info.textContent = s.input.value ? tr('{n} found', { n: hits.length }) : '';
    return hits;
  },
  nextMatch(dir) {
    const ed = this.active?.editor;
    if (!ed) return;
    if (this.searchBar.el.hidden || !this.searchBar.input.value) return this.openSearch(false);
    const hits = this.countMatches();
    if (!hits.length) return this.toast(tr('Not found: {text}', { text: this.searchBar.input.value }));
    const len = this.searchBar.input.value.length;
    const from = dir > 0 ? ed.selectionEnd : ed.selectionStart;
    const at = dir > 0 ? hits.find((h) => h >= from) ?? hits[0] : [...hits].reverse().find((h) => h + len <= from && h < ed.selectionStart) ?? hits[hits.length - 1];
    // The caret moves to the match while typing stays in the find field.
    const keep = document.activeElement;
    ed.setSelection(at, at + len);
    ed.setSearchLen(len);
    ed.setSearchMatches(hits, hits.indexOf(at));
    if (keep === this.searchBar.input || keep === this.searchBar.repl) keep.focus();
  },
  replaceOne() {
    const ed = this.active?.editor, s = this.searchBar;
    if (!ed || ed.isReadOnly() || !s.input.value) return;
    const hits = this.countMatches();
    const len = s.input.value.length;
    if (hits.includes(ed.selectionStart) && ed.selectionEnd - ed.selectionStart === len) ed.edit(ed.selectionStart, ed.selectionEnd, s.repl.value);
    this.nextMatch(1);
  },
  replaceAllMatches() {
    const ed = this.active?.editor, s = this.searchBar;
    if (!ed || ed.isReadOnly() || !s.input.value) return;
    const text = ed.getValue();
    const hits = findAll(text, s.input.value, s.options());
    if (!hits.length) return this.toast(tr('Not found: {text}', { text: s.input.value }));
    let out = '', last = 0;
    for (const h of hits) { out += text.slice(last, h) + s.repl.value; last = h + s.input.value.length; }
    ed.replaceAll(out + text.slice(last));
    this.countMatches();
    this.toast(tr('Replaced {n}', { n: hits.length }));
  },
  clearSearch(focus = true) {
    this.searchBar.el.hidden = true;
    this.searchBar.info.textContent = '';
    for (const d of this.docs) d.editor.clearSearchMarks?.();
    if (focus) this.active?.editor.focus();
  },
};
