// Editing commands on the active document through the text-editor
// interface: undo, duplicating and deleting lines, several cursors, folding,
// comments and indentation. Each operation is one edit, so one undo step.

import { tr } from './i18n.js';

export const editingFeature = {
  editingActions() {
    const A = this;
    const ed = () => A.active?.editor;
    return {
      'edit.undo': () => A.undoRedo('undo'), 'edit.redo': () => A.undoRedo('redo'), 'edit.selectAll': () => ed()?.selectAll(),
      'edit.duplicateLine': () => A.duplicateLine(), 'edit.deleteLine': () => A.deleteLine(), 'edit.selectLine': () => ed()?.selectLine(),
      'edit.selectNext': () => A.multiCursor('next'), 'edit.selectAllMatches': () => A.multiCursor('all'),
      'view.fold': () => A.fold('fold'), 'view.unfold': () => A.fold('unfold'), 'view.foldAll': () => A.fold('foldAll'), 'view.unfoldAll': () => A.fold('unfoldAll'),
      'editor.engine': () => A.toggleEngine(), 'lang.detect': () => A.redetectLanguage(), 'lang.pick': () => A.languagePicker(),
      'edit.toggleComment': () => A.toggleLineComment(), 'edit.toSpaces': () => A.convertIndent(false), 'edit.toTabs': () => A.convertIndent(true),
    };
  },
  writableEditor() {
    const e = this.active?.editor;
    return e && !e.isReadOnly() ? e : null;
  },
  /** Undo or redo; with no step left, a toast says so instead of nothing happening. */
  undoRedo(kind) {
    const e = this.active?.editor;
    if (!e) return;
    if (e[kind]() === false) this.toast(kind === 'undo' ? tr('Nothing to undo.') : tr('Nothing to redo.'));
  },
  duplicateLine() { this.writableEditor()?.duplicateLine(); },
  deleteLine() { this.writableEditor()?.deleteLine(); },
  convertIndent(toTabs) {
    const e = this.writableEditor();
    if (!e) return;
    const before = e.snapshot ? e.snapshot() : e.getValue();
    e.convertIndent(toTabs);
    if (e.sameAs ? e.sameAs(before) : e.getValue() === before) this.toast(tr('Nothing to change.'));
  },
};
