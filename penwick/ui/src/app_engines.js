// The editing engines on the hub: making a document's editor, switching the
// engine with every document kept, the document language and its picker,
// folding and several cursors, and the hooks later features fill.
import { writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { pickFromList } from './kit.js';
import { createTextEditor, loadClassicEngine, selectionRangesOf } from './texteditor.js';
import { LANGUAGES, languageById, detectLanguage } from './languages.js';

/** Whether the selected text occurs more often than the component selects at once (1,000 and one). */
function tooManyToSelect(ed) {
  const [r] = selectionRangesOf(ed);
  if (!r || r.from === r.to) return false;
  const text = ed.getValue(), needle = text.slice(r.from, r.to);
  let n = 0;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) if (++n > 1001) return true;
  return false;
}

export const engineFeature = {
  /** A new editor of an engine (default: the engine setting) with the hub's preferences, that tells the hub nothing. */
  bareEditor(engine = this.editorEngine) {
    return createTextEditor(engine, { fontSize: this.fontSize, tabWidth: this.tabWidth, insertSpaces: this.insertSpaces, wordWrap: this.wordWrap,
      lineNumbers: this.lineNumbers, showWhitespace: this.showWhitespace, autocomplete: this.autocomplete });
  },
  /** `bareEditor` with the hub's change hooks: a document's editor. */
  makeEditor(engine = this.editorEngine) {
    const ed = this.bareEditor(engine);
    ed.onChange = () => this.editorChanged(ed);
    ed.onEdits = (changes, textAfter, mayAdd) => {
      const d = this.snippetFields && this.docOfEditor(ed);
      return d ? this.followSnippetEdits(d, changes, textAfter, mayAdd) : null;
    };
    ed.hearsEdits = () => !!this.snippetFields;
    ed.onCursor = () => {
      const d = this.docOfEditor(ed);
      if (d) this.snippetCaretMoved(d);
      if (d && d === this.active) this.statusSoon();
      this.scheduleSession();
      if (this.outlineOn || this.breadcrumbsOn) this.scheduleOutline();
    };
    ed.onCompletion = (c) => this.recordCompletion(c);
    ed.onGutterBookmark = (line) => {
      const d = this.docOfEditor(ed);
      if (!d) return;
      if (d !== this.active) this.activate(d);
      this.toggleBookmarkAtLine(line);
    };
    ed.lineCommentMarker = '';
    return ed;
  },
  editorChanged(ed) {
    const d = this.docOfEditor(ed);
    if (!d) return;
    const wasDirty = d.dirty;
    this.computeDirty(d);
    this.changeCount.set(d.id, (this.changeCount.get(d.id) ?? 0) + 1);
    this.forgetOutline(d);
    if (this.outlineOn) this.scheduleOutline();
    this.scheduleStats(d);
    this.scheduleCompare(d);
    this.scheduleGitMarks(d);
    // The tab and the title show only the dirty mark of the text: typing on does not redraw them.
    if (d.dirty !== wasDirty) {
      this.updateTab(d);
      this.updateTitle();
    }
    this.minimapChanged(d);
    if (this.preview?.doc === d) this.schedulePreview();
  },

  /** Language id and comment marker of a document on its editor, then its language-server and spell hooks. */
  applyDocLanguage(doc) {
    const lang = languageById(doc.language);
    doc.editor.setLanguage(lang.id);
    doc.editor.lineCommentMarker = lang.lineComment ?? '';
    this.syncLspSource(doc);
    this.applySpellFor(doc);
  },
  redetectLanguage() {
    const d = this.active;
    if (!d) return;
    d.manualLanguage = false;
    d.language = detectLanguage(d.name, d.editor.getValue()).id;
    this.applyDocLanguage(d);
    this.updateStatus(d.editor.status());
    this.scheduleSession();
    this.toast(tr('Language: {name}', { name: languageById(d.language).name }));
  },
  async languagePicker() {
    const d = this.active;
    if (!d) return;
    const start = Math.max(0, LANGUAGES.findIndex((l) => l.id === d.language));
    const id = await pickFromList(tr('Document language'), LANGUAGES.map((l) => ({ label: l.name, value: l.id })),
      { noFilter: true, start, help: tr('Syntax highlighting follows the document language; it never changes the interface language.') });
    if (!id || !this.docs.includes(d)) return;
    d.language = id;
    d.manualLanguage = true;
    this.applyDocLanguage(d);
    const twin = this.twinOf(d);
    if (twin) {
      const before = twin.language;
      this.syncTwin(d, twin);
      if (twin.language !== before) this.applyDocLanguage(twin);
    }
    this.updateStatus(d.editor.status());
    this.scheduleSession();
  },
  toggleLineComment() {
    const d = this.active;
    if (!d) return;
    const lang = languageById(d.language);
    if (!lang.lineComment) { this.toast(tr('{language} files have no line comments.', { language: lang.name })); return; }
    if (d.editor.isReadOnly()) return;
    d.editor.toggleLineComment(lang.lineComment);
  },

  /** Switches the engine; every document keeps its text, selection and bookmarks, clones close, undo restarts. */
  async toggleEngine() {
    // The classic engine's code comes first; a failed fetch is reported and nothing changes.
    if (this.editorEngine === 'cm6') {
      try { await loadClassicEngine(); } catch { return; }
    }
    const loading = this.docs.find((d) => d.loading);
    if (loading) return this.refuseLoading(loading);
    this.editorEngine = this.editorEngine === 'cm6' ? 'classic' : 'cm6';
    writeSetting('editorEngine', this.editorEngine);
    // The classic engine has no compare view: a running compare ends, its read-only copies close.
    if (this.editorEngine === 'classic' && this.cmp) this.endCompare();
    this.clearSearch();
    for (const clone of this.docs.filter((d) => d.isClone && this.twinOf(d))) {
      const twin = this.twinOf(clone);
      const wasActive = this.active === clone;
      this.lspForget(clone);
      this.detachFromPane(clone);
      this.docs = this.docs.filter((d) => d !== clone);
      this.wordCounts.delete(clone.id);
      this.wordTallies.delete(clone.id);
      clone.editor.dispose();
      twin.twin = undefined;
      twin.isClone = false;
      if (wasActive) this.active = twin;
    }
    this.normalizePanes();
    if (!this.docs.includes(this.active)) this.active = this.docs[0] ?? null;
    for (const d of this.docs) {
      if (d.viewer || d.hex) continue;
      const old = d.editor;
      const a = old.selectionStart, b = old.selectionEnd;
      const marks = old.bookmarks ? old.bookmarks() : [];
      const readOnly = old.isReadOnly();
      const ed = this.makeEditor();
      d.editor = ed;
      // Line by line: a long text is never joined into one string and split again.
      if (old.lineTexts && ed.setLines) ed.setLines(old.lineTexts(0, old.lineCount()));
      else ed.setValue(old.getValue());
      // A read-only copy (a commit, a kept version, the file on disk) stays one in the new engine.
      if (readOnly) ed.setReadOnly(true);
      if (marks.length && ed.setBookmarks) ed.setBookmarks(marks);
      this.applyDocLanguage(d);
      ed.setSelection(a, b);
      this.applyEditorPrefs(d);
      // The file's git marks, which the old editor showed.
      this.updateGitMarks(d);
      for (const p of this.panes ?? []) p.minimap?.carryOver(old, ed);
      old.dispose();
    }
    for (const p of this.panes) {
      const d = p.active && this.docs.includes(p.active) ? p.active : null;
      if (d) this.showInPane(p.n, d);
    }
    if (this.preview) this.preview.doc.editor.onScroll = () => this.syncPreviewScroll();
    this.syncMinimaps();
    this.renderTabs();
    if (this.active) {
      this.active.editor.focus();
      this.updateStatus(this.active.editor.status());
    }
    this.toast(this.editorEngine === 'cm6' ? tr('New editor engine on (undo history restarts)') : tr('Classic editor engine on (undo history restarts)'));
  },

  fold(kind) {
    const e = this.active?.editor;
    if (!e) return;
    const r = e.fold(kind);
    if (r === false) this.toast(tr('Folding needs the new editor engine (Config menu)'));
    else if (r === null) {
      this.toast({ fold: tr('No block to fold at the caret.'), unfold: tr('Nothing is folded at the caret.'), foldAll: tr('No block to fold.') }[kind]
        ?? tr('Nothing is folded.'));
    }
  },
  multiCursor(kind) {
    const e = this.active?.editor;
    if (!e) return;
    const empty = e.selectionStart === e.selectionEnd;
    const ok = kind === 'all' ? e.selectAllOccurrences() : e.selectNextOccurrence();
    if (!ok) this.toast(tr('Several cursors need the new editor engine (Settings > Editor).'));
    // All occurrences of nothing: the selection is what is looked for.
    else if (kind === 'all' && empty) this.toast(tr('Nothing is selected.'));
    // The component selects no more than about a thousand, and refuses more without a word.
    else if (kind === 'all' && selectionRangesOf(e).length === 1 && tooManyToSelect(e)) {
      this.toast(tr('More than 1,000 occurrences: too many to select at once.'));
    }
  },

};
