// The text tools on the hub: the Lines menu's line operations and case
// conversion, moving lines, bookmarks and the Text tools dialog. Each change
// is one edit, so one undo step takes it back.
import { tr, trPlural } from './i18n.js';
import { pickFromList } from './kit.js';
import { lineBlock, joinBlock, transformLines, convertCase, moveLinesEdit, bookmarkHint, bookmarkStep } from './lineops.js';
import { onDemand } from './ondemand.js';
import { selectionRangesOf } from './texteditor.js';
import { lineStartAt } from './lineedits.js';

const loadTextTools = onDemand('texttools_dialog', () => import('./texttools_dialog.js'));

const SORTS = { sortAsc: 'asc', sortDesc: 'desc', sortAscCI: 'ascCI', sortDescCI: 'descCI', sortNumAsc: 'numAsc', sortNumDesc: 'numDesc',
  sortLenAsc: 'lenAsc', sortLenDesc: 'lenDesc' };
const KINDS = ['reverse', 'shuffle', 'unique', 'uniqueConsecutive', 'removeEmpty', 'removeBlank', 'trimTrailing', 'trimLeading', 'trimBoth', 'join'];

/**
 * The span that takes a block's lines out of `text` when none of them stays: the block and one line
 * break beside it, else an emptied block would be left behind as an empty line of its own.
 */
function withoutLines(text, block) {
  if (text[block.to] === '\n') return { from: block.from, to: block.to + 1 };
  return block.from > 0 ? { from: block.from - 1, to: block.to } : block;
}

export const linesFeature = {
  linesActions() {
    const A = this;
    const acts = {
      'lines.moveUp': () => A.moveLines(-1), 'lines.moveDown': () => A.moveLines(1),
      'bookmark.toggle': () => A.toggleBookmarkAtLine(), 'bookmark.next': () => A.stepBookmark(1), 'bookmark.prev': () => A.stepBookmark(-1),
      'bookmark.list': () => A.bookmarkPicker(), 'bookmark.clear': () => A.clearBookmarks(), 'tools.text': () => A.textTools(),
    };
    for (const [id, mode] of Object.entries(SORTS)) acts['lines.' + id] = () => A.lineOp({ kind: 'sort', mode });
    for (const kind of KINDS) acts['lines.' + kind] = () => A.lineOp({ kind });
    for (const mode of ['upper', 'lower', 'title', 'sentence', 'invert']) acts['case.' + mode] = () => A.caseOp(mode);
    return acts;
  },
  /** The active document when it is an editor tab (not a viewer). */
  textDoc() {
    const d = this.active;
    return d && !d.viewer && !d.hex ? d : null;
  },
  lineOp(op) {
    const d = this.textDoc();
    if (!d) return;
    const ed = d.editor;
    if (selectionRangesOf(ed).length > 1) return this.lineOpOnBlocks(ed, op);
    const text = ed.getValue();
    const a = ed.selectionStart, b = ed.selectionEnd;
    // Join lines at a caret joins its line with the next, as in every editor: taking the whole
    // text, as the other operations do, made the document one line.
    const atCaret = op.kind === 'join' && a === b;
    const block = atCaret ? joinBlock(text, a) : lineBlock(text, a, b);
    if (!block) { this.toast(tr('Nothing to change.')); return; }
    const old = text.slice(block.from, block.to);
    const before = old.split('\n'), lines = transformLines(op, before);
    const next = lines.join('\n');
    // A block of one empty line that goes joins to the same empty text.
    if (next === old && lines.length === before.length) { this.toast(tr('Nothing to change.')); return; }
    if (!lines.length && !block.whole) {
      const gone = withoutLines(text, block);
      ed.edit(gone.from, gone.to, '', 'select');
    } else if (atCaret) {
      const joint = block.from + old.slice(0, old.indexOf('\n')).replace(/[ \t]+$/, '').length;
      ed.edit(block.from, block.to, next, [joint, joint]);
    } else if (block.whole) ed.replaceAll(next + text.slice(block.to));
    else ed.edit(block.from, block.to, next, 'select');
    ed.focus();
  },
  /**
   * A rectangle or several carets: each block of lines that holds a range on its own (a rectangle
   * is one), so the lines between scattered carets stay as they are. A caret's line alone joins
   * with the next one.
   */
  lineOpOnBlocks(ed, op) {
    const changed = ed.editLines((t, a, b) => {
      const from = lineStartAt(t, a), end = t.indexOf('\n', from);
      const block = op.kind === 'join' && (end < 0 || end >= b) ? joinBlock(t, a) : { from, to: b };
      if (!block) return null;
      const old = t.slice(block.from, block.to);
      const before = old.split('\n'), lines = transformLines(op, before);
      const next = lines.join('\n');
      if (next === old && lines.length === before.length) return null;
      return lines.length ? { from: block.from, to: block.to, text: next, select: 'select' } : { ...withoutLines(t, block), text: '', select: 'select' };
    });
    if (!changed) this.toast(tr('Nothing to change.'));
    ed.focus();
  },
  caseOp(mode) {
    const d = this.textDoc();
    if (!d) return;
    const ed = d.editor;
    if (selectionRangesOf(ed).every((r) => r.from === r.to)) {
      const text = ed.getValue();
      const next = convertCase(mode, text);
      if (next !== text) ed.replaceAll(next);
      else this.toast(tr('Nothing to change.'));
      return;
    }
    // Each piece of a rectangle or of several selections on its own, as one edit.
    if (!ed.replaceSelections((part) => convertCase(mode, part), 'select')) this.toast(tr('Nothing to change.'));
  },
  moveLines(dir) {
    const d = this.textDoc();
    if (!d) return;
    // Every block of lines that has a range moves, with its ranges.
    if (!d.editor.editLines((t, a, b) => moveLinesEdit(t, a, b, dir))) this.toast(dir < 0 ? tr('The line is already the first one.') : tr('The line is already the last one.'));
  },

  // --- bookmarks ----------------------------------------------------------

  bookmarksOf(doc) { return doc?.editor?.bookmarks ? doc.editor.bookmarks() : null; },
  /** The active editor when it keeps bookmarks; the classic engine says it needs the other one. */
  bookmarkEditor() {
    const d = this.textDoc();
    if (!d) return null;
    if (!d.editor.bookmarks) { this.toast(tr('Bookmarks need the new editor engine (Config menu)')); return null; }
    return d.editor;
  },
  caretLine(ed) { return ed.lineColOf(ed.selectionStart).line; },
  toggleBookmarkAtLine(at) {
    const ed = this.bookmarkEditor();
    if (!ed) return;
    const line = Number.isInteger(at) ? at : this.caretLine(ed);
    const marks = ed.bookmarks();
    const had = marks.includes(line);
    ed.setBookmarks(had ? marks.filter((l) => l !== line) : [...marks, line]);
    this.scheduleSession();
    this.toast(had ? tr('Bookmark removed: line {n}', { n: line + 1 }) : tr('Bookmark added: line {n}', { n: line + 1 }));
  },
  stepBookmark(dir) {
    const ed = this.bookmarkEditor();
    if (!ed) return;
    const marks = ed.bookmarks();
    if (!marks.length) { this.toast(tr('No bookmarks in this file.')); return; }
    const i = bookmarkStep(marks, this.caretLine(ed), dir);
    ed.gotoLine(marks[i] + 1);
    ed.focus();
    this.toast(tr('Bookmark {n} of {total}', { n: i + 1, total: marks.length }));
  },
  async bookmarkPicker() {
    const ed = this.bookmarkEditor();
    if (!ed) return;
    const marks = ed.bookmarks();
    if (!marks.length) { this.toast(tr('No bookmarks in this file.')); return; }
    const doc = this.active;
    const line = await pickFromList(tr('Bookmarks'), marks.map((l) => ({ label: tr('Line {n}', { n: l + 1 }), hint: bookmarkHint(ed.lineText?.(l) ?? ''), value: l })),
      { placeholder: tr('Filter...') });
    if (line === null || line === undefined || !this.docs.includes(doc)) return;
    ed.gotoLine(line + 1);
    ed.focus();
  },
  clearBookmarks() {
    const ed = this.bookmarkEditor();
    if (!ed) return;
    const n = ed.bookmarks().length;
    if (!n) { this.toast(tr('No bookmarks in this file.')); return; }
    ed.setBookmarks([]);
    this.scheduleSession();
    this.toast(trPlural('{n} bookmark removed.', '{n} bookmarks removed.', n));
  },

  // --- the Text tools dialog -------------------------------------------------

  async textTools(id) {
    const d = this.textDoc();
    if (!d) return null;
    const ed = d.editor;
    const a = ed.selectionStart, b = ed.selectionEnd;
    const text = ed.getValue();
    const [from, to] = a === b ? [0, text.length] : [a, b];
    const { openTextTools } = await loadTextTools();
    return openTextTools({
      text: text.slice(from, to),
      canApply: !d.temp && !ed.isReadOnly(),
      apply: (result, tool) => {
        if (!this.docs.includes(d)) return;
        // A tool that reads nothing (a date, an identifier) puts its text in at the caret: with
        // nothing selected the whole text is only the input of the tools that convert it.
        if (tool?.noInput && a === b) ed.edit(a, a, result, 'select');
        else ed.edit(from, to, result, 'select');
        ed.focus();
      },
      copy: (result) => this.copyText(result, tr('the result')),
    }, id);
  },
};
