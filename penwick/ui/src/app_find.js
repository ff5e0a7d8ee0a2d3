// Find and replace in the active document on the hub: the search bar's
// callbacks, the match list with its current match, replace one or all,
// and go to line.
import { tr, trPlural } from './i18n.js';
import { promptBox } from './kit.js';
import { SearchBar } from './searchbar.js';
import { findMatches, expandReplacement, parseLineAnswer } from './search.js';
import { docLengthOf, readingText } from './app_status.js';

// From this length on a search from the bar's field waits for the keys already
// queued, so fast typing in a long text scans it once for the last query
// instead of once for every key.
const COALESCE_FROM = 1_000_000;

export const findFeature = {
  findActions() {
    const A = this;
    return {
      'search.find': () => A.openSearch(false), 'search.replace': () => A.openSearch(true),
      'search.next': () => A.nextMatch(1), 'search.prev': () => A.nextMatch(-1), 'search.gotoLine': () => A.gotoLine(),
    };
  },
  buildSearchBar() {
    this.searchMatches = [];
    this.searchIndex = 0;
    this.searchDoc = null;
    this.searchBar = new SearchBar({
      find: (q, o) => this.findFromBar(q, o),
      next: (step) => this.nextMatch(step),
      replace: (text) => this.replaceOne(text),
      replaceAll: (text) => this.replaceAllMatches(text),
      close: () => { this.searchBar.close(); this.focusDoc(this.active); },
    });
    return this.searchBar.el;
  },
  openSearch(replacing) {
    const d = this.active;
    if (!d) return;
    const ed = d.editor;
    // Without a selection the bar keeps the query it had.
    const sel = ed.selectionStart === ed.selectionEnd ? this.searchBar.query : ed.getValue().slice(ed.selectionStart, ed.selectionEnd);
    this.searchBar.open(sel.includes('\n') ? '' : sel, !!replacing);
  },
  findFromBar(query, options) {
    const d = this.active;
    if (!d) return;
    if (docLengthOf(d.editor) < COALESCE_FROM) { this.cancelPendingFind(); this.runFind(query, options); return; }
    this.cancelPendingFind();
    this.pendingFind = setTimeout(() => { this.pendingFind = null; this.runFind(query, options); }, 0);
  },
  cancelPendingFind() {
    if (this.pendingFind) clearTimeout(this.pendingFind);
    this.pendingFind = null;
  },
  /** Runs a search the bar's field still has waiting, before anything uses the matches. */
  flushFind() {
    if (!this.pendingFind) return;
    this.cancelPendingFind();
    this.runFind(this.searchBar.query, this.searchBar.options);
  },
  runFind(query, options) {
    this.cancelPendingFind();
    const d = this.active;
    if (!d) return;
    if (this.searchDoc && this.searchDoc !== d) this.searchDoc.editor.clearSearchMarks();
    this.searchDoc = d;
    // A document still being read is searched once it is whole: matches of a part would be counted wrong.
    this.searchWaits = !!(d.loading && query);
    if (this.searchWaits) {
      this.searchMatches = [];
      this.searchIndex = 0;
      d.editor.clearSearchMarks();
      this.searchOnRead(d);
      return;
    }
    this.searchMatches = findMatches(d.editor.getValue(), query, options);
    this.searchFoundAt = this.changeCount.get(d.id);
    this.searchIndex = 0;
    d.editor.setSearchLen(query ? query.length : 1);
    this.refreshSearch();
  },
  /**
   * Finds the matches again when the text changed since they were found, as their offsets no
   * longer hold: the current one is where the editor's mark of it went, or else the first match
   * from where it was. Answers false when the current match is another than the one shown.
   */
  refreshStaleMatches() {
    const d = this.searchDoc;
    if (!d || d !== this.active || this.searchFoundAt === this.changeCount.get(d.id)) return true;
    const old = this.searchMatches[this.searchIndex];
    const mark = d.editor.currentSearchMark?.() ?? null;
    this.searchMatches = findMatches(d.editor.getValue(), this.searchBar.query, this.searchBar.options);
    this.searchFoundAt = this.changeCount.get(d.id);
    const same = mark ? this.searchMatches.findIndex((m) => m.start === mark.from && m.end === mark.to) : -1;
    const from = mark ? mark.from : old ? old.start : 0;
    const next = same >= 0 ? same : this.searchMatches.findIndex((m) => m.start >= from);
    this.searchIndex = next < 0 ? 0 : next;
    return same >= 0;
  },
  refreshSearch() {
    const d = this.active;
    if (!d) return;
    const list = this.searchMatches;
    // Typing in the bar goes on while the caret follows the current match.
    const keep = this.searchBar.hasFocus() ? document.activeElement : null;
    // The caret moves first, so that the marks' scroll (to the middle for a match off the screen) is the one kept.
    if (list.length) d.editor.gotoOffset(list[this.searchIndex].start);
    d.editor.setSearchMatches(list.map((m) => m.start), this.searchIndex, list.map((m) => m.end - m.start));
    if (keep && document.activeElement !== keep) keep.focus();
    this.searchBar.setCount(list.length, this.searchIndex);
  },
  nextMatch(step) {
    if (!this.active) return;
    this.flushFind();
    // After an edit the current match may be gone: the first one after it is then the next.
    const kept = this.refreshStaleMatches();
    const count = this.searchMatches.length;
    if (!count || this.searchDoc !== this.active) {
      // With nothing to look for the key asks for it; a miss is told when the bar that counts is closed.
      const query = this.searchBar.query;
      if (!query && !this.searchBar.isOpen) return this.openSearch(false);
      this.runFind(query, this.searchBar.options);
      if (query && !this.searchMatches.length && !this.searchWaits && !this.searchBar.isOpen) this.toast(tr('"{text}" was not found.', { text: query }));
      return;
    }
    this.searchIndex = (this.searchIndex + (kept || step < 0 ? step : 0) + count) % count;
    this.refreshSearch();
  },
  /** The active editor when it can take a replacement; a read-only one says so. */
  replaceTarget() {
    this.flushFind();
    const ed = this.active?.editor;
    if (!ed || !this.searchMatches.length) return null;
    if (ed.isReadOnly()) { this.toast(tr('This tab is read-only.')); return null; }
    return ed;
  },
  replaceOne(replacement) {
    const ed = this.replaceTarget();
    if (!ed) return;
    // Only the match shown is replaced: when an edit since has moved or broken it, the match
    // now current is shown instead, and the next Replace takes it.
    if (!this.refreshStaleMatches() || !this.searchMatches.length) { this.refreshSearch(); return; }
    const query = this.searchBar.query, options = this.searchBar.options;
    const match = this.searchMatches[this.searchIndex];
    const text = expandReplacement(replacement, match, options.regex);
    ed.replaceRange(match.start, match.end, text);
    this.searchMatches = findMatches(ed.getValue(), query, options);
    this.searchFoundAt = this.changeCount.get(this.active.id);
    ed.setSearchLen(query ? query.length : 1);
    const after = this.searchMatches.findIndex((m) => m.start >= match.start + text.length);
    this.searchIndex = after < 0 ? 0 : after;
    this.refreshSearch();
  },
  replaceAllMatches(replacement) {
    this.flushFind();
    const ed = this.active?.editor;
    if (!ed) return;
    const query = this.searchBar.query, options = this.searchBar.options;
    const text = ed.getValue();
    const list = findMatches(text, query, options);
    if (!list.length) return;
    if (ed.isReadOnly()) return this.toast(tr('This tab is read-only.'));
    const parts = [];
    let last = 0;
    for (const m of list) {
      parts.push(text.slice(last, m.start), expandReplacement(replacement, m, options.regex));
      last = m.end;
    }
    parts.push(text.slice(last));
    ed.replaceAll(parts.join(''));
    this.toast(trPlural('Replaced {n} occurrence', 'Replaced {n} occurrences', list.length));
    this.runFind(query, options);
  },
  /** A piece of a document being read has come: a search waiting for it shows how far the read is, and runs once it is whole. */
  searchOnRead(d) {
    if (!this.searchWaits || this.searchDoc !== d || this.active !== d) return;
    if (d.loading) this.searchBar.setCountText(readingText(d));
    else this.runFind(this.searchBar.query, this.searchBar.options);
  },
  /** Forgets the matches, closes the bar and removes the marks; a document switch and an engine switch call it. */
  clearSearch() {
    this.searchWaits = false;
    this.cancelPendingFind();
    this.searchMatches = [];
    this.searchIndex = 0;
    this.searchBar?.close();
    // The count was of the matches just forgotten: the bar opened again counts nothing until it searches.
    this.searchBar?.setCountText('');
    for (const d of new Set([this.searchDoc, this.active])) d?.editor.clearSearchMarks();
    this.searchDoc = null;
  },
  /** Goes to a line; a document still being read refuses one it has not reached (answers false). */
  gotoDocLine(d, line, col = 1) {
    // A viewer's editor holds one page: the file's line is the viewer's to find. A hex dump has
    // no lines, so its offset box takes the keys, as Go to line does there.
    if (d.viewer) { d.viewer.guard(() => d.viewer.gotoLine(line)); return true; }
    if (d.hex) { d.hex.focusOffset(); return true; }
    if (d.loading && line > d.editor.status().totalLines) return !this.refuseLoading(d);
    d.editor.gotoLine(line, col);
    return true;
  },
  async gotoLine() {
    const d = this.active;
    if (!d) return;
    const answer = await promptBox(tr('Go to line'), tr('Line number (or line:column):'), String(d.editor.status().line), { ok: tr('Go') });
    const at = parseLineAnswer(answer);
    if (!at || !this.docs.includes(d) || !this.gotoDocLine(d, at.line, at.col)) return;
    // The breadcrumbs of the line reached are drawn with the jump, not in a frame of their own after the pause.
    if (this.outlineOn || this.breadcrumbsOn) this.refreshOutlineNow();
  },
};
