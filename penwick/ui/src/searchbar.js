// The page's one search bar above the status bar: find and replace fields,
// the three option toggles, the match counter and the buttons. It only
// reports what the user does; the hub searches and marks.
import { tr } from './i18n.js';
import { el } from './kit.js';

export class SearchBar {
  /** `on` holds the five callbacks: find (query, options), next (step), replace (text), replaceAll (text), close (). */
  constructor(on) {
    this.on = on;
    const field = (placeholder) => el('input', { cls: 'input search-in', attrs: { type: 'text', placeholder, spellcheck: 'false',
      'aria-label': placeholder, autocomplete: 'off' } });
    this.findIn = field(tr('Find'));
    this.replaceIn = field(tr('Replace with'));
    this.counter = el('span', { cls: 'search-count muted', attrs: { 'aria-live': 'polite' } });
    const button = (text, title, run, cls = 'btn') => el('button', { cls, text, attrs: { type: 'button', ...(title ? { title } : {}) },
      on: { mousedown: (e) => e.preventDefault(), click: run } });
    const toggle = (text, title) => {
      const b = button(text, title, () => {
        const on = !b.classList.contains('on');
        b.classList.toggle('on', on);
        if (on) b.dataset.on = '1'; else delete b.dataset.on;
        b.setAttribute('aria-pressed', String(on));
        this.on.find(this.query, this.options);
      }, 'btn search-opt');
      b.setAttribute('aria-pressed', 'false');
      return b;
    };
    this.caseBtn = toggle('Aa', tr('Case sensitive'));
    this.wordBtn = toggle('ab', tr('Whole word'));
    this.regexBtn = toggle('.*', tr('Regular expression'));
    this.replaceBtn = button(tr('Replace'), null, () => this.on.replace(this.replaceIn.value));
    this.replaceAllBtn = button(tr('Replace all'), null, () => this.on.replaceAll(this.replaceIn.value));
    this.el = el('div', { cls: 'searchbar', attrs: { role: 'search' } },
      this.findIn, this.replaceIn, this.counter, this.caseBtn, this.wordBtn, this.regexBtn,
      button('↑', tr('Previous match (Shift+Enter)'), () => this.on.next(-1)), button('↓', tr('Next match (Enter)'), () => this.on.next(1)),
      this.replaceBtn, this.replaceAllBtn,
      button('×', tr('Close (Esc)'), () => this.on.close(), 'btn dlg-x search-x'));
    this.findIn.addEventListener('input', () => this.on.find(this.query, this.options));
    this.findIn.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || e.ctrlKey || e.altKey || e.metaKey) return;
      e.preventDefault();
      this.on.next(e.shiftKey ? -1 : 1);
    });
    // Escape closes the bar the way its close button does.
    this.el.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.metaKey) { e.preventDefault(); this.on.close(); }
    });
    this.setReplacing(false);
  }
  setReplacing(on) {
    this.replaceIn.hidden = !on;
    this.replaceBtn.hidden = !on;
    this.replaceAllBtn.hidden = !on;
  }
  /** Shows the bar with the initial text selected in the find field (in the replace field's focus when replacing). */
  open(initial = '', replacing = false) {
    this.findIn.value = initial;
    this.setReplacing(replacing);
    this.el.classList.add('open');
    // With nothing to find yet, the text typed first is what to find, not what to put instead.
    const target = replacing && initial ? this.replaceIn : this.findIn;
    target.focus();
    target.select();
  }
  close() { this.el.classList.remove('open'); }
  get isOpen() { return this.el.classList.contains('open'); }
  get query() { return this.findIn.value; }
  get options() {
    const on = (b) => b.classList.contains('on');
    return { caseSensitive: on(this.caseBtn), wholeWord: on(this.wordBtn), regex: on(this.regexBtn) };
  }
  /** The counter: "No matches", or the current match from 1 of the count. */
  setCount(count, index) {
    this.counter.textContent = count ? `${index + 1} / ${count}` : tr('No matches');
  }
  /** The counter while there is no count yet. */
  setCountText(text) { this.counter.textContent = text; }
  /** Whether the focus is in one of the bar's fields. */
  hasFocus() { return this.el.contains(document.activeElement); }
}
