// Editing commands on the active document through the text-editor
// interface: undo, line operations, case changes, macros, bookmarks and
// going to a line. Each operation is one edit, so one undo step.
import { tr } from './i18n.js';
import { promptBox, pickFromList } from './kit.js';
import { tabInsertText } from './lineedits.js';

const lineRange = (text, a, b) => {
  const start = text.lastIndexOf('\n', a - 1) + 1;
  let end = text.indexOf('\n', b > a && text[b - 1] === '\n' ? b - 1 : b);
  if (end < 0) end = text.length;
  return [start, end];
};

/** The text of the lines after a line operation. */
export function lineOp(kind, lines) {
  const coll = new Intl.Collator(undefined, { numeric: false });
  const num = (s) => { const m = /-?\d+(\.\d+)?/.exec(s); return m ? parseFloat(m[0]) : Infinity; };
  switch (kind) {
    case 'sortAsc': return [...lines].sort();
    case 'sortDesc': return [...lines].sort().reverse();
    case 'sortAscCI': return [...lines].sort((x, y) => coll.compare(x.toLowerCase(), y.toLowerCase()));
    case 'sortDescCI': return [...lines].sort((x, y) => coll.compare(y.toLowerCase(), x.toLowerCase()));
    case 'sortNumAsc': return [...lines].sort((x, y) => num(x) - num(y));
    case 'sortNumDesc': return [...lines].sort((x, y) => num(y) - num(x));
    case 'sortLenAsc': return [...lines].sort((x, y) => x.length - y.length);
    case 'sortLenDesc': return [...lines].sort((x, y) => y.length - x.length);
    case 'reverse': return [...lines].reverse();
    case 'unique': return [...new Set(lines)];
    case 'uniqueConsecutive': return lines.filter((l, i) => i === 0 || l !== lines[i - 1]);
    case 'removeEmpty': return lines.filter((l) => l !== '');
    case 'removeBlank': return lines.filter((l) => l.trim() !== '');
    case 'trimTrailing': return lines.map((l) => l.replace(/[ \t]+$/, ''));
    case 'trimLeading': return lines.map((l) => l.replace(/^[ \t]+/, ''));
    case 'trimBoth': return lines.map((l) => l.trim());
    case 'join': return [lines.map((l, i) => (i ? l.trimStart() : l)).join(' ')];
  }
  return lines;
}

export function caseOp(kind, s) {
  switch (kind) {
    case 'upper': return s.toUpperCase();
    case 'lower': return s.toLowerCase();
    case 'title': return s.toLowerCase().replace(/(^|[^\p{L}\p{N}'])(\p{L})/gu, (m, a, b) => a + b.toUpperCase());
    case 'sentence': return s.toLowerCase().replace(/(^\s*|[.!?]\s+)(\p{L})/gu, (m, a, b) => a + b.toUpperCase());
    case 'invert': return [...s].map((c) => (c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase())).join('');
  }
  return s;
}

/** Commands a macro records. */
export function isRecordableCommand(id) {
  if (id.startsWith('macro.')) return false;
  if (['edit.cut', 'edit.copy', 'edit.paste', 'edit.selectAll', 'edit.selectNext', 'edit.selectAllMatches'].includes(id)) return false;
  return /^(edit|lines|case)\./.test(id) || ['view.fold', 'view.unfold', 'view.foldAll', 'view.unfoldAll'].includes(id);
}

export const editingFeature = {
  editingActions() {
    const A = this;
    const ed = () => A.active?.editor;
    const acts = {
      'edit.undo': () => ed()?.undo(), 'edit.redo': () => ed()?.redo(), 'edit.selectAll': () => ed()?.selectAll(),
      'edit.duplicateLine': () => A.duplicateLine(), 'edit.deleteLine': () => A.deleteLine(), 'edit.selectLine': () => ed()?.selectLine(),
      'edit.selectNext': () => A.multiCursor('next'), 'edit.selectAllMatches': () => A.multiCursor('all'),
      'view.fold': () => A.fold('fold'), 'view.unfold': () => A.fold('unfold'), 'view.foldAll': () => A.fold('foldAll'), 'view.unfoldAll': () => A.fold('unfoldAll'),
      'editor.engine': () => A.toggleEngine(),
      'lines.moveUp': () => A.moveLines(-1), 'lines.moveDown': () => A.moveLines(1),
      'search.gotoLine': () => A.gotoLinePrompt(), 'lang.detect': () => A.redetectLanguage(), 'lang.pick': () => A.languagePicker(),
      'edit.toggleComment': () => A.toggleLineComment(), 'edit.toSpaces': () => A.convertIndent(false), 'edit.toTabs': () => A.convertIndent(true),
      'macro.record': () => A.toggleRecord(), 'macro.play': () => A.playMacro(),
      'bookmark.toggle': () => A.toggleBookmarkAtLine(), 'bookmark.next': () => A.stepBookmark(1), 'bookmark.prev': () => A.stepBookmark(-1),
      'bookmark.list': () => A.bookmarkPicker(), 'bookmark.clear': () => A.clearBookmarks(),
      'search.find': () => A.openSearch(false), 'search.replace': () => A.openSearch(true),
      'search.next': () => A.nextMatch(1), 'search.prev': () => A.nextMatch(-1),
    };
    for (const k of ['sortAsc', 'sortDesc', 'sortAscCI', 'sortDescCI', 'sortNumAsc', 'sortNumDesc', 'sortLenAsc', 'sortLenDesc', 'reverse',
      'unique', 'uniqueConsecutive', 'removeEmpty', 'removeBlank', 'trimTrailing', 'trimLeading', 'trimBoth', 'join']) acts['lines.' + k] = () => A.onLines((ls) => lineOp(k, ls), k !== 'join');
    acts['lines.shuffle'] = () => A.onLines((ls) => { const o = [...ls]; for (let i = o.length - 1; i > 0; i--) { const j = Math.floor(Math.random() * (i + 1)); [o[i], o[j]] = [o[j], o[i]]; } return o; }, true);
    for (const k of ['upper', 'lower', 'title', 'sentence', 'invert']) acts['case.' + k] = () => A.onSelection((s) => caseOp(k, s));
    return acts;
  },
  /** Applies `fn` to the selected lines; without a selection to the caret line, or to every line when `whole`. */
  onLines(fn, whole = false) {
    const e = this.active?.editor;
    if (!e || e.isReadOnly()) return;
    const text = e.getValue();
    const [a, b] = whole && e.selectionStart === e.selectionEnd ? [0, text.length] : lineRange(text, e.selectionStart, e.selectionEnd);
    const out = fn(text.slice(a, b).split('\n'));
    if (out === null) { e.edit(a, Math.min(text.length, b + 1), ''); return; }
    e.edit(a, b, out.join('\n'));
  },
  onSelection(fn) {
    const e = this.active?.editor;
    if (!e || e.isReadOnly()) return;
    let a = e.selectionStart, b = e.selectionEnd;
    const text = e.getValue();
    if (a === b) { a = 0; b = text.length; }
    e.edit(a, b, fn(text.slice(a, b)), 'select');
  },
  writableEditor() {
    const e = this.active?.editor;
    return e && !e.isReadOnly() ? e : null;
  },
  duplicateLine() { this.writableEditor()?.duplicateLine(); },
  deleteLine() { this.writableEditor()?.deleteLine(); },
  moveLines(dir) {
    const e = this.active?.editor;
    if (!e) return;
    const text = e.getValue();
    const [a, b] = lineRange(text, e.selectionStart, e.selectionEnd);
    const block = text.slice(a, b);
    if (dir < 0 && a > 0) {
      const pa = text.lastIndexOf('\n', a - 2) + 1;
      e.edit(pa, b, block + '\n' + text.slice(pa, a - 1));
      e.setSelection(pa, pa + block.length);
    } else if (dir > 0 && b < text.length) {
      let nb = text.indexOf('\n', b + 1);
      if (nb < 0) nb = text.length;
      const next = text.slice(b + 1, nb);
      e.edit(a, nb, next + '\n' + block);
      e.setSelection(a + next.length + 1, a + next.length + 1 + block.length);
    }
  },
  convertIndent(toTabs) { this.writableEditor()?.convertIndent(toTabs); },

  // --- macros ---------------------------------------------------------------

  toggleRecord() {
    if (this.recording) {
      this.macro = this.recording;
      this.recording = null;
      this.statusRec.textContent = '';
      this.toast(tr('Macro recorded: {n} steps', { n: this.macro.length }));
    } else {
      this.recording = [];
      this.statusRec.textContent = '● REC';
      this.toast(tr('Recording a macro: Ctrl+Shift+R stops'));
    }
  },
  recordStep(step) {
    if (!this.recording) return;
    const last = this.recording[this.recording.length - 1];
    if (step.k === 'type' && last?.k === 'type') last.t += step.t;
    else this.recording.push(step);
  },
  isRecordableCommand: (id) => isRecordableCommand(id),
  async playMacro() {
    const e = this.active?.editor;
    if (!this.macro?.length) return this.toast(tr('No macro has been recorded yet.'));
    if (!e || e.isReadOnly()) return;
    for (const step of this.macro) {
      const a = e.selectionStart, b = e.selectionEnd;
      if (step.k === 'type') e.edit(a, b, step.t);
      else if (step.k === 'enter') e.edit(a, b, '\n');
      else if (step.k === 'tab') {
        if (a !== b) e.indentSelection();
        else e.edit(a, b, tabInsertText(e.getValue(), a, e.insertSpaces, e.tabWidth));
      }
      else if (step.k === 'bs') { if (a !== b) e.edit(a, b, ''); else if (a > 0) e.edit(a - 1, a, ''); }
      else if (step.k === 'del') { if (a !== b) e.edit(a, b, ''); else e.edit(a, Math.min(e.getValue().length, a + 1), ''); }
      else if (step.k === 'outdent') e.outdentSelection();
      else if (step.k === 'cmd') await this.exec(step.id);
    }
  },

  // --- bookmarks ------------------------------------------------------------

  caretLine(e) { return e.lineColOf(e.selectionStart).line; },
  toggleBookmarkAtLine(at) {
    const e = this.bookmarkEditor();
    if (!e) return;
    const line = Number.isInteger(at) ? at : this.caretLine(e);
    const marks = e.bookmarks();
    e.setBookmarks(marks.includes(line) ? marks.filter((l) => l !== line) : [...marks, line]);
    this.scheduleSession();
    this.toast(marks.includes(line) ? tr('Bookmark removed from line {n}', { n: line + 1 }) : tr('Bookmark on line {n}', { n: line + 1 }));
  },
  stepBookmark(dir) {
    const e = this.bookmarkEditor();
    if (!e) return;
    const marks = e.bookmarks();
    if (!marks.length) return this.toast(tr('No bookmark in this file.'));
    const line = this.caretLine(e);
    const next = dir > 0 ? marks.find((l) => l > line) ?? marks[0] : [...marks].reverse().find((l) => l < line) ?? marks[marks.length - 1];
    e.gotoLine(next + 1);
  },
  async bookmarkPicker() {
    const e = this.bookmarkEditor();
    if (!e) return;
    const marks = e.bookmarks();
    if (!marks.length) return this.toast(tr('No bookmark in this file.'));
    const line = await pickFromList(tr('Bookmarks'), marks.map((l) => ({ label: e.lineText(l).trim() || tr('(empty line)'), hint: tr('line {n}', { n: l + 1 }), value: l })));
    if (line !== null && line !== undefined) e.gotoLine(line + 1);
  },
  clearBookmarks() {
    const e = this.bookmarkEditor();
    if (!e) return;
    e.setBookmarks([]);
    this.scheduleSession();
  },

  async gotoLinePrompt() {
    const e = this.active?.editor;
    if (!e) return;
    const v = await promptBox(tr('Go to line'), tr('Line number:'), String(e.status().line));
    const n = parseInt(v ?? '', 10);
    if (Number.isFinite(n)) e.gotoLine(n);
  },
};
