// Macros and snippets on the hub: recording typing and editing commands and
// playing them back, expanding a snippet's name with Tab and walking its
// tab stops, the snippet picker and the editor of the user's snippets.
import { readSetting, writeSetting } from './settings.js';
import { tr, trPlural } from './i18n.js';
import { pickFromList, settingsTextDialog } from './kit.js';
import { tabInsertText, leadingIndent, wholeCharOffset } from './lineedits.js';
import { isRecordableCommand, stepOfKey, readMacro } from './macros.js';
import { selectionRangesOf } from './texteditor.js';

/** The code units of the character just before (`side` -1) or after (1) offset `at`: 2 for a surrogate pair. */
function unitsOfCharAt(ed, at, side) {
  const p = ed.positionOf?.(at);
  const text = p ? ed.lineText(p.line) : ed.getValue();
  // One unit away from the caret splits the character exactly when it is a pair.
  const near = (p ? p.character : at) + side;
  return wholeCharOffset(text, near) !== near ? 2 : 1;
}
import { snippetsFor, findSnippet, expandSnippet, indentSnippet, snippetVarsOf, checkSnippetTable, followSnippetChanges, snippetCopyEdits } from './snippets.js';

const WORD_BEFORE = /[\p{L}\p{N}_]+$/u;

const readTable = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});

/** What a run of typed letters and line breaks puts in at `a`: each line break keeps the indent of the line it ends. */
function typedRun(text, a, run) {
  // The caret's line up to the caret, as the run goes on.
  let line = text.slice(text.lastIndexOf('\n', a - 1) + 1, a), t = '';
  for (const step of run) {
    if (step.k === 'type') { t += step.t; line += step.t; continue; }
    const indent = leadingIndent(line, line.length);
    t += '\n' + indent;
    line = indent;
  }
  return t;
}

export const macrosFeature = {
  initMacros() {
    this.recording = null;
    this.lastMacro = readMacro(readSetting('macro', []));
    this.userSnippets = readTable(readSetting('snippets', {}));
    this.snippetStops = null;
    this.snippetFields = null;
    this.snippetIndex = -1;
    this.snippetDoc = null;
  },
  macroActions() {
    const A = this;
    return {
      'macro.record': () => A.toggleRecord(), 'macro.play': () => A.playMacro(),
      'snippet.insert': () => A.insertSnippetPicker(), 'snippet.edit': () => A.editSnippets(),
    };
  },
  isRecordableCommand: (id) => isRecordableCommand(id),

  // --- macros ---------------------------------------------------------------

  recordStep(step) { this.recording?.push(step); },
  /** Records a key press that no command takes, typed into an editor without Alt or Meta (with Ctrl only the word deletions). */
  recordKey(e) {
    if (!this.recording || e.altKey || e.metaKey) return;
    if (!e.target?.closest?.('.cm-editor, .ed-ta')) return;
    const step = stepOfKey(e.key, e.shiftKey, e.ctrlKey);
    if (!step) return;
    this.recordStep(step);
    // The key's own step until the key is over: an accepted completion takes its place.
    this.keyStep = step;
    setTimeout(() => { if (this.keyStep === step) this.keyStep = null; });
  },
  /** A completion accepted while recording is recorded as what it put in, in place of the key that accepted it. */
  recordCompletion({ back, ahead, text }) {
    const steps = this.recording;
    if (!steps) return;
    const step = { k: 'complete', back, t: text };
    if (ahead) step.ahead = ahead;
    if (this.keyStep && steps.at(-1) === this.keyStep) steps[steps.length - 1] = step;
    else steps.push(step);
    this.keyStep = null;
  },
  toggleRecord() {
    if (this.recording) {
      this.lastMacro = this.recording;
      writeSetting('macro', this.lastMacro);
      this.recording = null;
      this.statusRec.textContent = '';
      this.toast(trPlural('Macro recorded: {n} step.', 'Macro recorded: {n} steps.', this.lastMacro.length));
    } else {
      this.recording = [];
      this.statusRec.textContent = '● REC';
      this.toast(tr('Recording — do your changes, then stop with the same shortcut.'));
    }
  },
  async playMacro() {
    const steps = [...(this.lastMacro.length ? this.lastMacro : this.recording ?? [])];
    if (!steps.length) { this.toast(tr('No macro recorded.'), 'error'); return; }
    this.recording = null;
    this.statusRec.textContent = '';
    const d = this.active;
    if (!d) return;
    for (let i = 0; i < steps.length; i++) {
      // Letters and line breaks typed one after another are one edit, as typing them is: a
      // recorded undo then takes them all back, and so does one undo after the run.
      if (steps[i].k === 'type' || steps[i].k === 'enter') {
        const ed = d.editor, text = ed.getValue();
        const run = [];
        for (; i < steps.length && (steps[i].k === 'type' || steps[i].k === 'enter'); i++) run.push(steps[i]);
        i--;
        // At every caret, as the keys typed it at every one.
        const ranges = selectionRangesOf(ed);
        if (ranges.length > 1) ed.replaceSelections((_, k) => typedRun(text, ranges[k].from, run));
        else ed.insertText(typedRun(text, ed.selectionStart, run));
        continue;
      }
      await this.replayStep(d, steps[i]);
    }
    this.toast(trPlural('Macro run: {n} step.', 'Macro run: {n} steps.', steps.length));
  },
  async replayStep(doc, step) {
    const ed = doc.editor;
    const a = ed.selectionStart, b = ed.selectionEnd;
    if (selectionRangesOf(ed).length > 1 && this.replayOnRanges(doc, step)) return;
    switch (step.k) {
      case 'cmd': await this.exec(step.id); return;
      case 'type': ed.insertText(step.t); return;
      // A character of two code units goes whole, as the key took it: half of one would be saved as U+FFFD.
      case 'bs': if (a !== b) ed.edit(a, b, ''); else if (a > 0) ed.edit(a - unitsOfCharAt(ed, a, -1), a, ''); return;
      case 'del': if (a !== b) ed.edit(a, b, ''); else if (a < (ed.docLength ? ed.docLength() : ed.getValue().length)) ed.edit(a, a + unitsOfCharAt(ed, a, 1), ''); return;
      case 'enter': ed.insertText('\n' + leadingIndent(ed.getValue(), a)); return;
      // With a selection the key indents its lines, in both engines.
      case 'tab': if (a !== b) { ed.indentSelection(); return; } ed.insertText(tabInsertText(ed.getValue(), a, doc.ec?.insertSpaces ?? this.insertSpaces, doc.ec?.tabWidth ?? this.tabWidth)); return;
      case 'outdent': ed.outdentSelection(); return;
      case 'bsword': ed.deleteWordBackward(); return;
      case 'delword': ed.deleteWordForward(); return;
      case 'complete': {
        const back = Math.min(step.back, a), ahead = step.ahead ?? 0;
        if (ed.insertCompletion) ed.insertCompletion(step.t, back, ahead);
        else ed.edit(a - back, Math.min(b + ahead, ed.docLength ? ed.docLength() : ed.getValue().length), step.t);
        return;
      }
    }
  },

  /** A key step at several carets or a rectangle: at each range, as the keys did it. False for a step not of keys. */
  replayOnRanges(doc, step) {
    const ed = doc.editor;
    switch (step.k) {
      case 'bs': if (!ed.deleteSelectedPieces()) ed.deleteBackward(); return true;
      case 'del': if (!ed.deleteSelectedPieces()) ed.deleteForward(); return true;
      case 'tab': {
        const ranges = selectionRangesOf(ed);
        if (ranges.some((r) => r.from !== r.to)) { ed.indentSelection(); return true; }
        const text = ed.getValue();
        ed.replaceSelections((_, k) => tabInsertText(text, ranges[k].from, doc.ec?.insertSpaces ?? this.insertSpaces, doc.ec?.tabWidth ?? this.tabWidth));
        return true;
      }
      default: return false;
    }
  },

  // --- snippets ---------------------------------------------------------------

  snippetVars(doc) { return snippetVarsOf(doc?.name ?? ''); },
  /** Tab and Escape for snippets: expands the word before the caret, walks the stops, ends the session. */
  handleSnippetKey(e) {
    if (e.key === 'Escape') {
      if (this.snippetStops) this.clearSnippetSession();
      return false;
    }
    if (e.key !== 'Tab' || e.ctrlKey || e.metaKey || e.altKey) return false;
    const d = this.active;
    if (!d || d.viewer || d.hex) return false;
    // Tab in the page's own fields keeps moving the focus.
    if (!d.editor.el.contains(e.target)) return false;
    if (this.snippetStops) { this.snippetStep(e.shiftKey ? -1 : 1); return true; }
    const ed = d.editor;
    if (ed.selectionStart !== ed.selectionEnd || ed.isReadOnly()) return false;
    const caret = ed.selectionStart;
    const word = WORD_BEFORE.exec(this.textBeforeCaret(ed, caret))?.[0];
    if (!word) return false;
    const snippet = findSnippet(d.language, word, this.userSnippets);
    if (!snippet) return false;
    this.insertSnippet(snippet, d, caret - word.length, caret);
    return true;
  },
  textBeforeCaret(ed, caret) {
    if (ed.positionOf && ed.lineText) {
      const p = ed.positionOf(caret);
      return ed.lineText(p.line).slice(0, p.character);
    }
    const text = ed.getValue();
    return text.slice(text.lastIndexOf('\n', caret - 1) + 1, caret);
  },
  insertSnippet(snippet, doc, from, to) {
    // Its lines go in at the indent of the line it is put on, indented the way the document is.
    const before = this.textBeforeCaret(doc.editor, from);
    const insertSpaces = doc.ec?.insertSpaces ?? this.insertSpaces, tabWidth = doc.ec?.tabWidth ?? this.tabWidth;
    const { text, stops } = indentSnippet(expandSnippet(snippet.body, this.snippetVars(doc), new Date()),
      leadingIndent(before, before.length), insertSpaces ? ' '.repeat(Math.max(1, tabWidth)) : '\t');
    this.clearSnippetSession();
    doc.editor.edit(from, to, text, 'end');
    if (!stops.length) return;
    // One tab stop a number: its other places are copies that take what is typed into it.
    const seen = new Set();
    this.setSnippetFields(stops.map((s) => {
      const stop = !seen.has(s.number);
      seen.add(s.number);
      return { number: s.number, from: s.from + from, to: s.to + from, stop };
    }));
    this.snippetIndex = -1;
    this.snippetDoc = doc;
    this.snippetStep(1);
  },
  setSnippetFields(fields) {
    this.snippetFields = fields;
    this.snippetStops = fields.filter((s) => s.stop).map(({ number, from, to }) => ({ number, from, to }));
  },
  /**
   * The editor's hook for every change of the snippet's document: the fields follow it, and what
   * was typed into a stop goes to its copies in the same undo step.
   */
  followSnippetEdits(doc, changes, textAfter, mayCopy) {
    if (!this.snippetFields || doc !== this.snippetDoc) return null;
    let stop = -1;
    for (let i = 0, k = -1; i < this.snippetFields.length; i++) if (this.snippetFields[i].stop && ++k === this.snippetIndex) stop = i;
    const moved = followSnippetChanges(this.snippetFields, changes, stop);
    if (!mayCopy || !moved.typed.size) { this.setSnippetFields(moved.fields); return null; }
    const { edits, fields } = snippetCopyEdits(moved.fields, moved.typed, textAfter);
    this.setSnippetFields(fields);
    return edits;
  },
  /** A caret moved out of every field of the snippet ends it: Tab is then the editor's again. */
  snippetCaretMoved(doc) {
    if (!this.snippetFields || doc !== this.snippetDoc) return;
    const a = doc.editor.selectionStart, b = doc.editor.selectionEnd;
    if (!this.snippetFields.some((s) => s.from <= a && b <= s.to)) this.clearSnippetSession();
  },
  snippetStep(direction) {
    const stops = this.snippetStops;
    const d = this.snippetDoc;
    if (!stops || !d || !this.docs.includes(d)) { this.clearSnippetSession(); return; }
    let i = this.snippetIndex + direction;
    if (i < 0) i = 0;
    if (i >= stops.length) {
      d.editor.setSelection(stops[stops.length - 1].to);
      this.clearSnippetSession();
      return;
    }
    this.snippetIndex = i;
    d.editor.setSelection(stops[i].from, stops[i].to);
  },
  clearSnippetSession() {
    this.snippetStops = null;
    this.snippetFields = null;
    this.snippetIndex = -1;
    this.snippetDoc = null;
  },
  async insertSnippetPicker() {
    const d = this.active;
    if (!d || d.viewer || d.hex) return;
    const list = snippetsFor(d.language, this.userSnippets);
    if (!list.length) { this.toast(tr('No snippets for this language.'), 'error'); return; }
    const chosen = await pickFromList(tr('Insert snippet'), list.map((s) => ({ label: s.name, hint: typeof s.desc === 'string' ? s.desc : '', value: s })),
      { placeholder: tr('Filter...') });
    if (!chosen || !this.docs.includes(d)) return;
    this.insertSnippet(chosen, d, d.editor.selectionStart, d.editor.selectionEnd);
  },
  async editSnippets() {
    const v = await settingsTextDialog(tr('Edit snippets'),
      tr('Each language maps to a list of snippets { name, desc, body }; "*" applies to every language. A body uses $1, ${1:default} and $0.'),
      JSON.stringify(this.userSnippets, null, 2), (text) => {
        const r = checkSnippetTable(text);
        if (r.error) { this.toast(tr('Could not save snippets: {err}', { err: r.error }), 'error'); return false; }
        this.userSnippets = r.table;
        writeSetting('snippets', r.table);
        this.toast(tr('Snippets saved.'));
        return true;
      });
    if (v === 'reset') {
      this.userSnippets = {};
      writeSetting('snippets', {});
      this.toast(tr('Snippets reset.'));
    }
  },
};
