// The default editing engine ("cm6"): the text-editor interface on the
// CodeMirror 6 component, with the page's own colouring, marks, bookmarks,
// folding, completion, hover, diagnostics, spell marks and clone views.
import { EditorState, EditorSelection, Compartment, Transaction, Prec, Text, Annotation, StateField } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, highlightActiveLineGutter, highlightSpecialChars, drawSelection, dropCursor, rectangularSelection,
  crosshairCursor, highlightActiveLine, highlightWhitespace, hoverTooltip, closeHoverTooltips, tooltips, showTooltip,
} from '@codemirror/view';
import { history, defaultKeymap, historyKeymap, undo, redo, selectLine, isolateHistory, undoDepth, deleteCharBackward, deleteCharForward, deleteGroupBackward, deleteGroupForward } from '@codemirror/commands';
import { indentUnit, foldService, codeFolding, foldKeymap, foldCode, unfoldCode, foldAll, unfoldAll } from '@codemirror/language';
import { highlightSelectionMatches, selectNextOccurrence, selectSelectionMatches } from '@codemirror/search';
import { autocompletion, completeAnyWord, completionStatus, selectedCompletion, closeCompletion, insertCompletionText } from '@codemirror/autocomplete';
import { linter, lintGutter, setDiagnostics } from '@codemirror/lint';
import {
  clampTabWidth, visualColumn, wholeCharOffset, lineHeightFor, tabInsertText, leadingIndent, indentLinesEdit, toggleCommentEdit, duplicateLineEdit,
  deleteLineEdit, convertIndentText, minimalChange, placeSelection, clampRange,
} from './lineedits.js';
import { FoldAnswers } from './folds.js';
import { tr } from './i18n.js';
import { isDialogOpen, isMenuOpen } from './kit.js';
import { keywordListFor } from './syntax.js';
import {
  remoteEdit, spellRefresh, languageChanged, isLargeDoc, colouringPlugin, foldMarkGutter, searchMarkField, searchMarkPlugin, setSearchMarks, lineMarkField,
  setLineMarks, changeMarkExtension, setChangeMarks, changeMarkSet, bookmarkExtension, setBookmarkLines, bookmarkLinesOf,
  penwickTheme, ownTyping, altPressMakesRectangle, rectangleClipboard, selectedPieces, takeOutPieces, bracketMatcher,
} from './cm6parts.js';
import { LineChanges, untouchedEnds } from './linechanges.js';

const PENWICK_EDIT = 'input.penwick';
const WORD_BEFORE = /[A-Za-z0-9_$]+$/;
const HOVER_LIMIT = 4000;
// Word completion in a long document takes its words from this many characters around the cursor.
const WORDS_NEAR = 10_000;

// The fold ranges found so far, carried through each edit that leaves them as they were.
const foldAnswerField = StateField.define({
  create: () => new FoldAnswers(),
  update: (answers, tr) => (tr.docChanged ? answers.mapped(tr.changes) : answers),
});

// The component measures its line heights again after a change of the text or of its theme, not
// of the style around it: the font's metrics are also a theme of their own, one a size, so that
// a new size is measured at once and the line numbers keep beside their lines.
const metricsThemes = new Map();
function metricsTheme(fontSize) {
  let theme = metricsThemes.get(fontSize);
  if (!theme) {
    theme = EditorView.theme({ '&': { fontSize: fontSize + 'px' }, '.cm-scroller': { lineHeight: lineHeightFor(fontSize) + 'px' } });
    metricsThemes.set(fontSize, theme);
  }
  return theme;
}

// Set while a setValue is being passed on to peers, so it is passed on once.
let passingValue = false;
// Marks the text a loading document receives, which its read-only state lets in.
const loadedText = Annotation.define();

/**
 * A text as the document type, split on its line feeds alone when it holds no CR: the component's
 * own split looks for CR too, and costs several times more on a large text.
 */
export function docText(text) {
  const s = String(text ?? '');
  return s.indexOf('\r') < 0 ? Text.of(s.split('\n')) : s;
}

/**
 * Builds a throwaway line tree of many lines: the first long file's tree is then built by
 * compiled code, where the first build of one takes about twice as long.
 */
export function warmDocText() { docText('line\n'.repeat(60000)); }

/**
 * The changes that turn `before` into `after` (at offset `at`), one a line when both have as many
 * lines, so that a caret on a line keeps its place in what the line kept.
 */
function lineByLineChanges(before, after, at) {
  const a = before.split('\n'), b = after.split('\n');
  if (a.length !== b.length) return [{ from: at, to: at + before.length, insert: after }];
  const out = [];
  let pos = at;
  a.forEach((line, i) => {
    const m = minimalChange(line, b[i]);
    if (m.from !== m.to || m.text) out.push({ from: pos + m.from, to: pos + m.to, insert: m.text });
    pos += line.length + 1;
  });
  return out;
}

/** The DocChange records of a transaction, last change first, in positions of the text before it. */
export function docChangesOf(tr) {
  const doc = tr.startState.doc;
  const at = (pos) => { const l = doc.lineAt(pos); return { line: l.number - 1, character: pos - l.from }; };
  const out = [];
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    out.push({ range: { start: at(fromA), end: at(toA) }, text: inserted.toString() });
  });
  return out.reverse();
}

// Words as the component's any-word completion finds them (no language of ours gives it word characters).
const ANY_WORD = /[\p{Alphabetic}\p{Number}_]+/gu;
const ANY_WORD_BEFORE = /[\p{Alphabetic}\p{Number}_]+$/u;
const ANY_WORD_VALID = /^[\p{Alphabetic}\p{Number}_]+/u;
const WORDS_AT_MOST = 2000;
// The distinct words of each leaf of a document's line tree, as completion options. The
// leaves an edit did not touch are shared by the next version of the document, so a key
// finds the words of its own leaf again and takes the others' from here.
const leafWords = new WeakMap();

/**
 * Adds the distinct words of some lines to `out`, skipping the occurrence that starts at offset
 * `skipAt`; with `lo` and `hi`, only of the text between those offsets (from the first line's start).
 */
function wordsOfLines(lines, out, seen, skipAt, lo = 0, hi = Infinity) {
  let pos = 0;
  for (const l of lines) {
    const end = pos + l.length;
    if (end >= lo && pos <= hi) {
      const a = Math.max(0, lo - pos), part = a > 0 || end > hi ? l.slice(a, hi - pos) : l;
      ANY_WORD.lastIndex = 0;
      for (let m; (m = ANY_WORD.exec(part));) {
        if (pos + a + m.index === skipAt || seen.has(m[0])) continue;
        seen.add(m[0]);
        out.push({ type: 'text', label: m[0] });
      }
    }
    pos = end + 1;
  }
}
function wordsOfLeaf(leaf) {
  let words = leafWords.get(leaf);
  if (!words) {
    words = [];
    wordsOfLines(leaf.text, words, new Set(), -1);
    leafWords.set(leaf, words);
  }
  return words;
}
/**
 * The lines of a text, read straight from its leaves (a leaf holds whole lines): a few times
 * faster than the component's own line cursor, which long passes over a large text feel.
 */
class LeafLines {
  // One result, written again for each line: a large text's walk would make an object a line.
  constructor(doc) { this.stack = [doc]; this.leaf = null; this.at = 0; this.result = { value: undefined, done: false }; }
  next() {
    const r = this.result;
    for (;;) {
      if (this.leaf && this.at < this.leaf.length) { r.value = this.leaf[this.at++]; return r; }
      const node = this.stack.pop();
      if (!node) { r.value = undefined; r.done = true; return r; }
      if (node.children) {
        for (let k = node.children.length - 1; k >= 0; k--) this.stack.push(node.children[k]);
        this.leaf = null;
      } else {
        this.leaf = node.text;
        this.at = 0;
      }
    }
  }
  [Symbol.iterator]() { return this; }
}
/** Calls `fn` (leaf, start offset) for the leaves of a line tree that reach into lo .. hi. */
function leavesAround(node, start, lo, hi, fn) {
  if (!node.children) { fn(node, start); return; }
  for (const child of node.children) {
    if (start > hi) return;
    const end = start + child.length;
    if (end >= lo) leavesAround(child, start, lo, hi, fn);
    start = end + 1;
  }
}

/**
 * Any-word completion; in a long document over the text around the cursor,
 * since gathering a whole large document's distinct words on every query
 * would hold up typing.
 */
export function nearbyWords(context) {
  const doc = context.state.doc;
  if (doc.length <= 2 * WORDS_NEAR) return completeAnyWord(context);
  const token = context.matchBefore(ANY_WORD_BEFORE);
  if (!token && !context.explicit) return null;
  const from = token ? token.from : context.pos;
  const lo = Math.max(0, context.pos - WORDS_NEAR), hi = Math.min(doc.length, context.pos + WORDS_NEAR);
  const options = [], seen = new Set();
  leavesAround(doc, 0, lo, hi, (leaf, start) => {
    if (options.length >= WORDS_AT_MOST) return;
    // The word being typed is no option: its own leaf is looked through again without it, near
    // the cursor alone (a minified file's one line is a leaf of its own).
    const own = from >= start && from <= start + leaf.length;
    const words = own ? [] : wordsOfLeaf(leaf);
    if (own) wordsOfLines(leaf.text, words, new Set(), from - start, lo - start, hi - start);
    for (const w of words) {
      if (seen.has(w.label)) continue;
      seen.add(w.label);
      options.push(w);
      if (options.length >= WORDS_AT_MOST) return;
    }
  });
  return { from, options, validFor: ANY_WORD_VALID };
}

// A language's keyword options, made once: every key of a word asks for them.
const keywordCache = new Map();
function keywordOptions(lang) {
  let options = keywordCache.get(lang);
  if (!options) keywordCache.set(lang, options = keywordListFor(lang).map((label) => ({ label, type: 'keyword' })));
  return options;
}

// The word typed before the caret, as any of the completion sources reads one.
const TYPED_WORD = /[\p{Alphabetic}\p{Number}_$]+$/u;

/**
 * Enter on an offered word that is already typed out in full (at every caret, where there are
 * several: typed at each, the word is offered from the others): accepting it would change
 * nothing and swallow the key, so the list closes and the key goes on to make its new lines.
 */
function enterPastTypedWord(view) {
  if (completionStatus(view.state) !== 'active') return false;
  const option = selectedCompletion(view.state);
  const apply = option && (option.apply === undefined ? option.label : option.apply);
  if (typeof apply !== 'string' || !apply) return false;
  const typedOut = (r) => r.empty && TYPED_WORD.exec(view.state.sliceDoc(Math.max(0, r.head - 64), r.head))?.[0] === apply;
  if (!view.state.selection.ranges.every(typedOut)) return false;
  closeCompletion(view);
  return false;
}

/** What an accepted completion did at the main caret: the code units it took before and after it, and its text. */
function completionEditOf(tr) {
  const head = tr.startState.selection.main.head;
  let edit = null;
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    if (!edit && fromA <= head && toA >= head) edit = { back: head - fromA, ahead: toA - head, text: inserted.toString() };
  });
  return edit ?? { back: 0, ahead: 0, text: "" };
}

function wordRuleHolds(context) {
  if (context.explicit) return true;
  const m = WORD_BEFORE.exec(context.state.sliceDoc(Math.max(0, context.pos - 64), context.pos));
  return !!m && m[0].length >= 2;
}

/** The words the editor component itself shows (fold markers, special characters, the completion list), translated. */
const editorPhrases = () => EditorState.phrases.of({
  'Fold line': tr('Fold line'), 'Unfold line': tr('Unfold line'), 'folded code': tr('folded code'), unfold: tr('unfold'),
  'Control character': tr('Control character'), Completions: tr('Completions'),
});

export class Cm6Editor {
  constructor(options = {}) {
    this.onChange = null;
    this.onCursor = null;
    this.onScroll = null;
    this.onDocChanges = null;
    // Called with { back, ahead, text } when a completion is accepted: what it took around the caret and put there.
    this.onCompletion = null;
    /**
     * Hears every change the user or the page makes to the text (not undo, redo, loading or a
     * linked editor's), before it is shown: (changes {from, to, text} in positions of the text
     * before, in order; textAfter (from, to); true). The changes it answers are made after it, one
     * after the other, in the same undo step.
     */
    this.onEdits = null;
    // Whether onEdits wants the changes now: the texts of a large change are not made for nothing.
    this.hearsEdits = null;
    this.onGutterBookmark = null;
    this.lineCommentMarker = '';
    this.fontSize = options.fontSize ?? 15;
    this.tabWidth = clampTabWidth(options.tabWidth ?? 4);
    this.insertSpaces = !!options.insertSpaces;
    this.wordWrap = !!options.wordWrap;
    this.lineNumbers = options.lineNumbers ?? true;
    this.showWhitespace = !!options.showWhitespace;
    this.autocomplete = options.autocomplete ?? true;
    this.readOnly = false;
    this.loading = false;
    this.language = 'plaintext';
    this.lineBase = 1;
    this.lastSearchLen = 0;
    this.lspSource = null;
    this.spellSource = null;
    this.hoverSource = null;
    // Times the keys left the text for another part of the page.
    this.keysLeft = 0;
    this.hasDiagnostics = false;
    this.hasChangeMarks = false;
    this.peers = new Set();
    this.scrollListeners = new Set();
    this.lineWatchers = new Set();
    this.silent = false;
    this.spellTimer = 0;
    this.c = Object.fromEntries(['metrics', 'lineNumbers', 'tab', 'wrap', 'whitespace', 'completion', 'readOnly', 'diagnostics', 'spell', 'changeMarks', 'hover']
      .map((k) => [k, new Compartment()]));
    this.el = document.createElement('div');
    this.el.className = 'ed ed-cm' + (this.wordWrap ? ' ed-wrap' : '');
    this.tipHost = document.createElement('div');
    this.tipHost.className = 'ed-tips';
    this.writeMetrics();
    // The caret blinks by a timer of ours: an endless style animation keeps
    // some web views drawing frames all the time. Like the desktop's own
    // text fields it stops blinking after 10 s without typing or moving.
    this.blinkTimer = 0;
    this.blinkUntil = 0;
    this.solidUntil = 0;
    this.caretOff = false;
    this.clippedAt = 0;
    this.builtView = null;
  }
  /**
   * The component's view, made on first use: an editor given its text first is made with it,
   * where an empty one made at once would have its state and every part of the view made again.
   */
  get view() { return this.builtView ?? this.buildView(''); }
  buildView(text) {
    const view = this.builtView = new EditorView({ state: this.newState(text), parent: this.el });
    this.el.append(this.tipHost);
    view.scrollDOM.addEventListener('scroll', () => this.scrolled(), { passive: true });
    view.contentDOM.addEventListener('focus', () => this.restartBlink());
    view.contentDOM.addEventListener('blur', (e) => {
      this.stopBlink();
      // The keys gone to a dialog or another part of the page: a hover box would stay over it, as the
      // pointer never leaves the text beneath. A press on the box itself (nothing focusable there) keeps it.
      if (!e.relatedTarget || this.el.contains(e.relatedTarget)) return;
      this.keysLeft++;
      if (this.hoverSource) view.dispatch({ effects: closeHoverTooltips });
    });
    // A middle-click paste of the selection's text (X11's primary selection) comes as a paste with
    // nothing in its data: the component would take that as an empty paste and stop the web view's
    // own, which puts the text in. It is left to the web view; the component reads what it put in.
    // What it puts in is no word being typed: no completion list opens for it.
    view.dom.addEventListener('paste', (e) => {
      if (!e.clipboardData || e.clipboardData.types.length || view.state.readOnly) return;
      e.stopPropagation();
      this.primaryPaste = true;
      setTimeout(() => { this.primaryPaste = false; }, 0);
    }, true);
    return view;
  }
  // Typing or moving keeps the caret solid for one blink: a running timer is only told when
  // the caret last moved, as clearing and setting a timer and the layer's class at every key
  // cost more than the rest of the key's bookkeeping.
  restartBlink() {
    if (!this.view.hasFocus) { this.stopBlink(); return; }
    const now = Date.now();
    this.blinkUntil = now + 10_000;
    this.solidUntil = now + 600;
    if (this.caretOff) this.setCaretOff(false);
    if (!this.blinkTimer) this.blinkTimer = setTimeout(this.blinkTick, 600);
  }
  blinkTick = () => {
    const now = Date.now();
    if (now > this.blinkUntil) { this.stopBlink(); return; }
    if (now < this.solidUntil) { this.blinkTimer = setTimeout(this.blinkTick, this.solidUntil - now); return; }
    this.setCaretOff(!this.caretOff);
    this.blinkTimer = setTimeout(this.blinkTick, 600);
  };
  stopBlink() {
    clearTimeout(this.blinkTimer);
    this.blinkTimer = 0;
    if (this.caretOff) this.setCaretOff(false);
  }
  setCaretOff(off) {
    this.caretOff = off;
    this.caretLayer()?.classList.toggle('ed-caret-off', off);
  }
  // The blink touches only the caret's own layer: a class changed on the
  // editor's root would restyle, and some web views repaint, the whole editor
  // twice a second.
  caretLayer() { return this.view.dom.querySelector('.cm-cursorLayer'); }

  // --- state ---------------------------------------------------------------

  newState(text) {
    return EditorState.create({ doc: text instanceof Text ? text : docText(text), extensions: this.extensions() });
  }
  extensions() {
    const ed = this;
    return [
      editorPhrases(),
      this.c.metrics.of(metricsTheme(this.fontSize)),
      this.c.lineNumbers.of(this.lineNumberExt()),
      highlightSpecialChars(), history(), drawSelection({ cursorBlinkRate: 0 }), dropCursor(), EditorState.allowMultipleSelections.of(true),
      altPressMakesRectangle, rectangleClipboard, rectangularSelection(), crosshairCursor(), highlightActiveLine(), bracketMatcher, highlightSelectionMatches(),
      this.c.tab.of(this.tabExt()),
      this.c.wrap.of(this.wordWrap ? EditorView.lineWrapping : []),
      this.c.whitespace.of(this.showWhitespace ? highlightWhitespace() : []),
      colouringPlugin(this),
      searchMarkField, searchMarkPlugin, lineMarkField,
      this.c.readOnly.of(this.readOnlyExt()),
      foldAnswerField,
      foldService.of((state, from) => state.field(foldAnswerField).rangeAt(state.doc, from, ed.tabWidth, ed.language)),
      codeFolding({ placeholderText: '…' }),
      foldMarkGutter,
      this.c.completion.of(this.completionExt()),
      this.c.diagnostics.of(this.hasDiagnostics ? lintGutter() : []),
      this.c.spell.of(this.spellExt()),
      this.c.changeMarks.of(this.hasChangeMarks ? changeMarkExtension : []),
      this.c.hover.of(this.hoverExt()),
      bookmarkExtension((line) => ed.onGutterBookmark?.(line)),
      penwickTheme,
      // Completion lists and hovers placed in the editor's box: a fixed-position list that
      // opens or closes makes the web view repaint the whole window. They sit in a host of
      // their own, laid out apart: one that closes as a child of the editor's element has the
      // whole editor laid out and repainted.
      tooltips({ position: 'absolute', parent: this.tipHost }),
      EditorView.contentAttributes.of({ spellcheck: 'false', autocapitalize: 'off', autocorrect: 'off' }),
      ownTyping,
      Prec.high(keymap.of(this.ownKeys())),
      keymap.of([...defaultKeymap, ...historyKeymap, ...foldKeymap]),
      EditorView.updateListener.of((u) => this.updated(u)),
      // Last of the filters: what it adds belongs to a change that is sure to be made.
      Prec.highest(EditorState.transactionFilter.of((tr) => this.joinEdits(tr))),
    ];
  }
  lineNumberExt() {
    if (!this.lineNumbers) return [];
    const base = this.lineBase;
    const format = base === 1 ? undefined : base === 0 ? () => '' : (n) => String(base + n - 1);
    return [lineNumbers(format ? { formatNumber: format } : {}), highlightActiveLineGutter()];
  }
  tabExt() {
    return [EditorState.tabSize.of(this.tabWidth), indentUnit.of(this.insertSpaces ? ' '.repeat(Math.max(1, this.tabWidth)) : '\t')];
  }
  readOnlyExt() {
    // Not editable, but it takes the focus: a click in the text left the keys (copy, the arrows,
    // a viewer's page keys) with the page's body.
    if (this.readOnly) {
      return [EditorState.readOnly.of(true), EditorView.editable.of(false), EditorView.contentAttributes.of({ tabindex: '0' }),
        EditorState.transactionFilter.of((tr) => (tr.docChanged ? [] : tr))];
    }
    // A loading document can be read, scrolled and selected in, and takes only the text still arriving.
    if (this.loading) return [EditorState.readOnly.of(true), EditorState.transactionFilter.of((tr) => (tr.docChanged && !tr.annotation(loadedText) ? [] : tr))];
    return [];
  }
  completionExt() {
    if (!this.autocomplete) return [];
    const ed = this;
    const words = (context) => (wordRuleHolds(context) ? nearbyWords(context) : null);
    const keywords = (context) => {
      if (!wordRuleHolds(context)) return null;
      const options = keywordOptions(ed.language);
      if (!options.length) return null;
      const m = WORD_BEFORE.exec(context.state.sliceDoc(Math.max(0, context.pos - 64), context.pos));
      return { from: m ? context.pos - m[0].length : context.pos, options, validFor: /^[A-Za-z0-9_$]*$/ };
    };
    const sources = [...(this.lspSource ? [this.lspSource] : []), words, keywords];
    // Ahead of the list's own keys, which take Enter at the same precedence.
    return [Prec.highest(keymap.of([{ key: 'Enter', run: enterPastTypedWord }])),
      autocompletion({ activateOnTyping: true, maxRenderedOptions: 60, icons: false, override: sources })];
  }
  spellExt() {
    const fn = this.spellSource;
    if (!fn) return [];
    return linter((view) => {
      const doc = view.state.doc, out = [];
      for (const { from, to } of view.visibleRanges) {
        if (to <= from) continue;
        let marks;
        try { marks = fn(doc.sliceString(from, to)) ?? []; } catch { marks = []; }
        for (const m of marks) {
          const a = Math.min(doc.length, from + Math.max(0, m.from)), b = Math.min(doc.length, from + Math.max(m.from, m.to));
          if (b > a) out.push({ from: a, to: b, severity: 'info', source: 'spell', markClass: 'cm-spell', message: String(m.message ?? '') });
        }
      }
      return out;
    }, { delay: 700, needsRefresh: (u) => u.transactions.some((tr) => tr.annotation(spellRefresh)) });
  }
  hoverExt() {
    const fn = this.hoverSource;
    if (!fn) return [];
    return hoverTooltip(async (view, pos) => {
      const left = this.keysLeft;
      let text = null;
      try { text = await fn(pos); } catch { text = null; }
      // An answer that comes after the keys went elsewhere would open over what they went to.
      if (!text || this.keysLeft !== left) return null;
      const s = String(text);
      return { pos, above: true, create: () => {
        const dom = document.createElement('div');
        dom.className = 'zq-hover';
        dom.textContent = s.length > HOVER_LIMIT ? s.slice(0, HOVER_LIMIT) + '…' : s;
        return { dom };
      } };
    // What it says is about the text as it was.
    }, { hideOn: (tr) => tr.docChanged });
  }
  reconfigure(name, ext) { this.view.dispatch({ effects: this.c[name].reconfigure(ext) }); }

  // --- events -----------------------------------------------------------------

  updated(u) {
    // Until the component has measured the page its line height is a default of its own, not ours.
    if (u.geometryChanged && this.view.dom.isConnected) this.measuredLineHeight = this.view.defaultLineHeight;
    if ((u.docChanged || u.selectionSet) && this.view.hasFocus) this.restartBlink();
    if (u.docChanged && this.primaryPaste) {
      this.primaryPaste = false;
      queueMicrotask(() => closeCompletion(this.view));
    }
    if (u.docChanged) {
      if (this.peers.size) {
        for (const tr of u.transactions) if (tr.docChanged && !tr.annotation(remoteEdit)) for (const p of this.peers) p.applyRemote(tr);
      }
      if (this.onDocChanges) for (const tr of u.transactions) if (tr.docChanged) this.onDocChanges(docChangesOf(tr));
      if (this.lineWatchers.size) for (const tr of u.transactions) if (tr.docChanged) this.noteLineChanges(tr);
      if (this.onCompletion) for (const tr of u.transactions) if (tr.docChanged && tr.isUserEvent('input.complete')) this.onCompletion(completionEditOf(tr));
    }
    // Nothing of the text shows over a dialog or menu: a hover or list that comes while one is open
    // (its answer was on its way, or the pointer rested on a word as it opened) goes at once.
    if ((isDialogOpen() || isMenuOpen()) && u.state.facet(showTooltip) !== u.startState.facet(showTooltip)) queueMicrotask(() => this.closeTips());
    if (this.silent) return;
    if (u.docChanged) this.onChange?.();
    if (u.docChanged || u.selectionSet) this.onCursor?.();
  }
  /** Closes the hover and completion boxes, as a dialog or menu comes over the text. */
  closeTips() {
    const view = this.builtView;
    if (!view?.state.facet(showTooltip).some((t) => t)) return;
    closeCompletion(view);
    view.dispatch({ effects: closeHoverTooltips });
  }
  joinEdits(tr) {
    if (!this.onEdits || !tr.docChanged || this.hearsEdits?.() === false || tr.annotation(remoteEdit) || tr.annotation(loadedText) || tr.isUserEvent('undo') || tr.isUserEvent('redo')) return tr;
    const changes = [];
    tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => changes.push({ from: fromA, to: toA, text: inserted.toString() }));
    const doc = tr.newDoc;
    const more = this.onEdits(changes, (from, to) => doc.sliceString(from, to), true);
    if (!more?.length) return tr;
    return [tr, ...more.map((c) => ({ changes: { from: c.from, to: c.to, insert: c.text }, sequential: true }))];
  }
  /** A linked editor's change, applied here outside this editor's undo history. */
  applyRemote(tr) {
    if (this.view.state.doc.length !== tr.startState.doc.length) return;
    this.view.dispatch({ changes: tr.changes, annotations: [remoteEdit.of(true), Transaction.addToHistory.of(false)] });
  }
  scrolled() {
    this.clipUnderGutter();
    this.onScroll?.();
    for (const fn of this.scrollListeners) fn();
    if (this.spellSource) {
      clearTimeout(this.spellTimer);
      this.spellTimer = setTimeout(() => { if (this.spellSource) this.view.dispatch({ annotations: spellRefresh.of(true) }); }, 350);
    }
  }
  // The gutter is see-through in most skins and stays in place over a line scrolled to the side:
  // what passes beneath it is clipped away, the text and the caret's and selection's layers alike.
  clipUnderGutter() {
    const scroller = this.view.scrollDOM, left = Math.round(scroller.scrollLeft);
    if (left === this.clippedAt) return;
    this.clippedAt = left;
    const gutters = left > 0 ? scroller.querySelector(':scope > .cm-gutters')?.offsetWidth ?? 0 : 0;
    this.view.contentDOM.style.clipPath = left > 0 ? `inset(0 0 0 ${left}px)` : '';
    // A layer's own box is empty (its marks overflow it): the clip reaches far past it but on the left.
    const far = '-10000000px';
    for (const layer of scroller.querySelectorAll(':scope > .cm-layer')) layer.style.clipPath = left > 0 ? `inset(${far} ${far} ${far} ${left + gutters}px)` : '';
  }
  noteLineChanges(tr) {
    const a = tr.startState.doc, ranges = [];
    tr.changes.iterChangedRanges((fromA, toA) => ranges.push({ fromA, toA }));
    const ends = untouchedEnds(ranges, (pos) => a.lineAt(pos).number - 1, a.lines);
    if (ends) for (const w of this.lineWatchers) w.edit(ends.head, ends.tail, tr.state.doc.lines);
  }
  /**
   * Starts keeping where the text changes, in lines (a LineChanges whose `take` answers the lines
   * changed since the last take); `stop()` on it ends that.
   */
  watchLines() {
    const w = new LineChanges(this.doc.lines);
    w.stop = () => this.lineWatchers.delete(w);
    this.lineWatchers.add(w);
    return w;
  }
  addScrollListener(fn) {
    this.scrollListeners.add(fn);
    return () => this.scrollListeners.delete(fn);
  }

  // --- text -----------------------------------------------------------------------

  get doc() { return this.view.state.doc; }
  getValue() { return this.doc.toString(); }
  docLength() { return this.doc.length; }
  snapshot() { return this.doc; }
  sameAs(handle) { return handle === this.doc || (!!handle && typeof handle.eq === 'function' && handle.length === this.doc.length && this.doc.eq(handle)); }
  lineText(n) { return Number.isInteger(n) && n >= 0 && n < this.doc.lines ? this.doc.line(n + 1).text : ''; }
  lineCount() { return this.doc.lines; }
  /** The texts of lines `from` to `to` (0-based, `to` not included), without joining the whole text. */
  lineTexts(from, to) {
    const out = [];
    const a = Math.max(0, from), b = Math.min(this.doc.lines, to);
    if (b > a) for (const line of this.doc.iterLines(a + 1, b + 1)) out.push(line);
    return out;
  }
  /** Every line's text in order, of the text as it is now (later edits do not reach it). */
  lineIterator() { return new LeafLines(this.doc); }
  setValue(text) {
    const t = String(text ?? '');
    this.replaceDoc(docText(t), (p) => p.setValue(t));
  }
  /** `setValue` with the text's lines (none holding a line break), which need not be joined first. */
  setLines(lines) {
    this.replaceDoc(Text.of(lines.length ? lines : ['']), (p) => p.setLines(lines));
  }
  replaceDoc(doc, passOn) {
    const marks = this.builtView ? this.bookmarks() : [];
    this.silent = true;
    try {
      const fresh = !this.builtView;
      if (fresh) this.buildView(doc); else this.view.setState(this.newState(doc));
      for (const w of this.lineWatchers) w.replaced(this.doc.lines);
      // A view just made is at the top; setting its scroll would lay the page out at once.
      if (!fresh) this.view.scrollDOM.scrollTop = 0;
      if (marks.length) this.view.dispatch({ effects: setBookmarkLines.of(marks) });
    } finally {
      this.silent = false;
    }
    this.onDocChanges?.(null);
    if (!passingValue && this.peers.size) {
      passingValue = true;
      try { for (const p of this.peers) passOn(p); } finally { passingValue = false; }
    }
    this.onCursor?.();
  }

  // --- selection ------------------------------------------------------------------

  get selectionStart() { return this.view.state.selection.main.from; }
  get selectionEnd() { return this.view.state.selection.main.to; }
  clamp(n) { return Math.max(0, Math.min(this.doc.length, Math.trunc(Number(n)) || 0)); }
  setSelection(from, to = from) {
    this.focus();
    this.view.dispatch({ selection: EditorSelection.single(this.clamp(from), this.clamp(to)), scrollIntoView: true });
  }
  selectAll() {
    this.focus();
    this.view.dispatch({ selection: EditorSelection.single(0, this.doc.length) });
  }
  selectLine() { this.focus(); selectLine(this.view); }
  selectNextOccurrence() { this.focus(); selectNextOccurrence(this.view); return true; }
  selectAllOccurrences() { this.focus(); selectSelectionMatches(this.view); return true; }
  lineColOf(offset) {
    const pos = this.clamp(offset);
    const line = this.doc.lineAt(pos);
    return { line: line.number - 1, col: visualColumn(this.doc.sliceString(line.from, pos), this.tabWidth) };
  }
  status() {
    const doc = this.doc, head = this.view.state.selection.main.head;
    const line = doc.lineAt(head);
    return { line: line.number, col: visualColumn(doc.sliceString(line.from, head), this.tabWidth) + 1, totalLines: doc.lines, length: doc.length, large: isLargeDoc(doc) };
  }
  gotoLine(line, col = 1) {
    const doc = this.doc;
    const l = Math.max(1, Math.min(doc.lines, Math.trunc(Number(line)) || 1));
    const ln = doc.line(l);
    const c = wholeCharOffset(ln.text, Math.max(0, Math.min(ln.length, (Math.trunc(Number(col)) || 1) - 1)));
    const reveal = EditorView.scrollIntoView(ln.from + c, { y: 'center' });
    // A tab not shown cannot scroll: its line is brought into view once it is shown.
    if (!this.el.isConnected) {
      this.view.dispatch({ selection: { anchor: ln.from + c } });
      this.place = reveal;
      return;
    }
    this.focus();
    this.view.dispatch({ selection: { anchor: ln.from + c }, effects: reveal });
    // Hidden before the scroll is drawn, the tab would take back the place it had before it.
    this.revealing = reveal;
    this.view.requestMeasure({ key: 'revealing', read: () => { this.revealing = null; } });
  }
  gotoOffset(offset) { this.setSelection(this.clamp(offset)); }
  focus() {
    if (this.view.hasFocus) return;
    this.view.focus();
    // Focused after being put back into the page, the web view puts its caret at the text's
    // start, and the component read that back as the user's: the selection went to the start.
    // The page's selection is set from the editor's at once, so there is nothing to read back.
    const { anchor, head } = this.view.state.selection.main;
    const domSel = this.view.dom.ownerDocument.getSelection();
    if (!domSel) return;
    const a = this.view.domAtPos(anchor), h = this.view.domAtPos(head);
    domSel.setBaseAndExtent(a.node, a.offset, h.node, h.offset);
  }
  /** Taken out of the page, the scroller forgets where it was: kept until the editor is shown again. */
  detaching() { this.place = this.revealing ?? this.view.scrollSnapshot(); }
  attached() {
    if (!this.place) return;
    const place = this.place;
    this.place = null;
    this.view.dispatch({ effects: place });
  }
  posAtCoords(x, y) {
    try { return this.view.posAtCoords({ x, y }) ?? null; } catch { return null; }
  }
  positionOf(offset) {
    const pos = this.clamp(offset);
    const line = this.doc.lineAt(pos);
    return { line: line.number - 1, character: pos - line.from };
  }
  offsetOf(line, character) {
    const doc = this.doc;
    const n = Math.trunc(Number(line)) || 0;
    if (n >= doc.lines) return doc.length;
    const l = doc.line(Math.max(0, n) + 1);
    return l.from + Math.max(0, Math.min(l.length, Math.trunc(Number(character)) || 0));
  }

  // --- editing ----------------------------------------------------------------------

  edit(from, to, text, placement = 'end') {
    const doc = this.doc;
    const insert = String(text ?? '');
    const [f, t] = clampRange(from, to, doc.length);
    const [anchor, head] = placeSelection(placement, f, insert.length, doc.length - (t - f) + insert.length);
    if (t - f === insert.length && doc.sliceString(f, t) === insert) {
      this.view.dispatch({ selection: { anchor, head }, scrollIntoView: true });
      return;
    }
    this.view.dispatch({ changes: { from: f, to: t, insert }, selection: { anchor, head }, scrollIntoView: true, userEvent: PENWICK_EDIT,
      annotations: isolateHistory.of('full') });
  }
  insertText(text) { this.edit(this.selectionStart, this.selectionEnd, text, 'end'); }
  replaceRange(from, to, text) { this.edit(from, to, text, 'end'); }
  /** Every range of the selection (a rectangle is one a line), in the text's order. */
  selectionRanges() { return this.view.state.selection.ranges.map((r) => ({ from: r.from, to: r.to })); }
  /** The selected texts, one a line, as the copy keys put them on the clipboard. */
  selectedText() { return selectedPieces(this.view.state); }
  /**
   * Each range replaced by what `fn` (its text, its index) answers, all in one edit; each new text
   * is selected ("select") or has the caret after it ("end"). False when nothing changed.
   */
  replaceSelections(fn, placement = 'end') {
    const state = this.view.state;
    let i = 0, changed = false;
    const edits = state.changeByRange((r) => {
      const old = state.sliceDoc(r.from, r.to);
      const text = String(fn(old, i++) ?? old);
      if (text === old) return { range: r };
      changed = true;
      const end = r.from + text.length;
      return { changes: { from: r.from, to: r.to, insert: text }, range: placement === 'select' ? EditorSelection.range(r.from, end) : EditorSelection.cursor(end) };
    });
    if (!changed) return false;
    this.view.dispatch(edits, { scrollIntoView: true, userEvent: PENWICK_EDIT, annotations: isolateHistory.of('full') });
    return true;
  }
  replaceAll(text) {
    const next = String(text ?? '');
    const old = this.getValue();
    if (old === next) return;
    const ch = minimalChange(old, next);
    const cursor = Math.min(this.view.state.selection.main.head, next.length);
    const marks = this.bookmarks();
    this.view.dispatch({ changes: { from: ch.from, to: ch.to, insert: ch.text }, selection: { anchor: cursor }, effects: setBookmarkLines.of(marks),
      userEvent: PENWICK_EDIT, annotations: isolateHistory.of('full') });
  }
  /** The next change starts an undo step of its own: undo then stops at the text as it is now (as saved). */
  closeUndoStep() {
    const view = this.builtView;
    if (view && undoDepth(view.state) > 0) view.dispatch({ annotations: isolateHistory.of('full') });
  }
  /** Undo and redo give false when the history has no step to take. */
  undo() { return undo(this.view); }
  redo() { return redo(this.view); }

  /** The text of the lines around a range, with its start offset, for the line functions. */
  lineWindow(a, b) {
    const doc = this.doc;
    const first = doc.lineAt(a).number, last = doc.lineAt(b).number;
    const from = doc.line(Math.max(1, first - 1)).from, to = doc.line(Math.min(doc.lines, last + 1)).to;
    return { base: from, text: doc.sliceString(from, to) };
  }
  applyLineEdit(r, base) {
    if (!r) return;
    const placement = Array.isArray(r.select) ? [r.select[0] + base, r.select[1] + base] : r.select;
    this.edit(r.from + base, r.to + base, r.text, placement);
  }
  /** Runs a line function over the lines of the main selection. */
  onMainLines(fn) {
    const { from, to } = this.view.state.selection.main;
    const w = this.lineWindow(from, to);
    this.applyLineEdit(fn(w.text, from - w.base, to - w.base, false), w.base);
  }
  /**
   * The selection's ranges by lines: ranges on the same or neighbouring lines make one block, so
   * that no two blocks' line edits touch the same line. A block runs from its first range to the
   * end of its last line; a line that a range only reaches the start of is left out.
   */
  lineBlocks() {
    const doc = this.doc, blocks = [];
    let upto = -1;
    for (const r of this.view.state.selection.ranges) {
      const end = doc.lineAt(!r.empty && doc.lineAt(r.to).from === r.to ? r.to - 1 : r.to);
      const first = doc.lineAt(r.from).number;
      if (upto >= first) {
        const b = blocks.at(-1);
        b.to = Math.max(b.to, end.to);
        b.ranges.push(r);
      } else blocks.push({ from: r.from, to: end.to, ranges: [r] });
      upto = Math.max(upto, end.number + 1);
    }
    return blocks;
  }
  /**
   * Runs a line function over each block of the selection's lines (the caret's line alone when
   * the selection is one caret), all in one edit. The function is told when it works on the lines
   * of selected text or of several ranges. False when nothing changed.
   */
  editLines(fn, keepCarets = false) {
    const sel = this.view.state.selection;
    if (sel.ranges.length === 1 && sel.main.empty) {
      const before = this.doc;
      this.onMainLines(fn);
      return this.doc !== before;
    }
    const changes = [], ranges = [];
    let shift = 0, mainAt = 0;
    for (const b of this.lineBlocks()) {
      const w = this.lineWindow(b.from, b.to);
      const r = fn(w.text, b.from - w.base, b.to - w.base, true);
      if (b.ranges.includes(sel.main)) mainAt = ranges.length;
      const changed = r && (r.text !== w.text.slice(r.from, r.to));
      if (!changed) {
        for (const x of b.ranges) ranges.push(EditorSelection.range(x.anchor + shift, x.head + shift));
        continue;
      }
      const from = r.from + w.base, end = from + r.text.length;
      if (keepCarets) changes.push(...lineByLineChanges(w.text.slice(r.from, r.to), r.text, from));
      else changes.push({ from, to: r.to + w.base, insert: r.text });
      // Lines moved or copied keep their ranges, shifted with them; other edits select their result.
      if (Array.isArray(r.select)) {
        const d = r.select[0] + w.base - b.from + shift;
        for (const x of b.ranges) ranges.push(EditorSelection.range(x.anchor + d, x.head + d));
      } else if (r.select === 'select') ranges.push(EditorSelection.range(from + shift, end + shift));
      else ranges.push(EditorSelection.cursor(end + shift));
      shift += r.text.length - (r.to - r.from);
    }
    if (!changes.length) return false;
    // Carets alone (no text selected) stay carets where the line edit leaves them.
    const selection = keepCarets && sel.ranges.every((r) => r.empty) ? sel.map(this.view.state.changes(changes)) : EditorSelection.create(ranges, mainAt);
    this.view.dispatch({ changes, selection, scrollIntoView: true, userEvent: PENWICK_EDIT,
      annotations: isolateHistory.of('full') });
    return true;
  }
  indentSelection() { this.editLines((t, a, b) => indentLinesEdit(t, a, b, 1, this.insertSpaces, this.tabWidth)); }
  outdentSelection() { this.editLines((t, a, b) => indentLinesEdit(t, a, b, -1, this.insertSpaces, this.tabWidth), true); }
  toggleLineComment(marker) {
    if (!marker) return;
    this.editLines((t, a, b) => toggleCommentEdit(t, a, b, marker));
  }
  // With one caret, the caret's line; with selected text or several carets, every line a range is on.
  duplicateLine() { this.editLines((t, a, b, many) => duplicateLineEdit(t, a, many ? b : a)); }
  deleteLine() { this.editLines((t, a, b, many) => deleteLineEdit(t, a, many ? b : a)); }
  convertIndent(toTabs) { this.replaceAll(convertIndentText(this.getValue(), !!toTabs, this.tabWidth)); }
  /** With both selected text and empty pieces in the selection, the selected text goes; false otherwise. */
  deleteSelectedPieces() { return takeOutPieces(this.view, 'delete.selection'); }
  /** Backspace and Delete at every range, as the keys do them. */
  deleteBackward() { deleteCharBackward(this.view); }
  deleteForward() { deleteCharForward(this.view); }
  /** Ctrl+Backspace and Ctrl+Delete at every range, as the keys do them. */
  deleteWordBackward() { deleteGroupBackward(this.view); }
  deleteWordForward() { deleteGroupForward(this.view); }
  /** An accepted completion again: `back` code units before the main caret and `ahead` after it become `text`, at every caret that has the same text there. */
  insertCompletion(text, back, ahead = 0) {
    const { state } = this.view, head = state.selection.main.head;
    this.view.dispatch(insertCompletionText(state, String(text), Math.max(0, head - back), Math.min(state.doc.length, head + ahead)));
  }
  /** Inserts text at the cursor the way typing does. */
  typeText(text) {
    this.view.dispatch(this.view.state.replaceSelection(text), { userEvent: 'input.type', scrollIntoView: true });
  }

  ownKeys() {
    const ed = this;
    const lineOf = (pos) => ed.doc.lineAt(pos);
    return [
      { key: 'Tab', run: () => {
        const sel = ed.view.state.selection;
        if (ed.readOnly) return true;
        if (sel.ranges.some((r) => !r.empty)) { ed.indentSelection(); return true; }
        // At each caret what Tab puts at one: a tab or the spaces to the next stop.
        ed.view.dispatch(ed.view.state.changeByRange((r) => {
          const l = lineOf(r.head);
          const t = tabInsertText(l.text, r.head - l.from, ed.insertSpaces, ed.tabWidth);
          return { changes: { from: r.head, insert: t }, range: EditorSelection.cursor(r.head + t.length) };
        }), { userEvent: 'input.type', scrollIntoView: true });
        return true;
      }, shift: () => { if (!ed.readOnly) ed.outdentSelection(); return true; } },
      { key: 'Enter', run: () => {
        const sel = ed.view.state.selection;
        if (sel.ranges.length > 1 || !sel.main.empty || ed.readOnly) return false;
        const l = lineOf(sel.main.head);
        ed.typeText('\n' + leadingIndent(l.text, sel.main.head - l.from));
        return true;
      } },
      // Home and End keep to the line, as in every desktop editor; Ctrl+Home and Ctrl+End (the default keys) go to the document's ends.
      { key: 'Home', run: () => { ed.moveEach((r) => lineOf(r.head).from); return true; },
        shift: () => { ed.extendEach((r) => lineOf(r.head).from); return true; } },
      { key: 'End', run: () => { ed.moveEach((r) => lineOf(r.head).to); return true; },
        shift: () => { ed.extendEach((r) => lineOf(r.head).to); return true; } },
      // A rectangle over short or empty lines: the keys take out the text inside it, not a
      // character beside each empty piece.
      { key: 'Backspace', run: () => ed.deleteSelectedPieces() },
      { key: 'Delete', run: () => ed.deleteSelectedPieces() },
      { key: 'Mod-/', run: () => {
        if (!ed.lineCommentMarker) return false;
        ed.toggleLineComment(ed.lineCommentMarker);
        return true;
      } },
    ];
  }
  moveEach(target) {
    const sel = this.view.state.selection;
    this.view.dispatch({ selection: EditorSelection.create(sel.ranges.map((r) => EditorSelection.cursor(target(r))), sel.mainIndex), scrollIntoView: true });
  }
  extendEach(target) {
    const sel = this.view.state.selection;
    this.view.dispatch({ selection: EditorSelection.create(sel.ranges.map((r) => EditorSelection.range(r.anchor, target(r))), sel.mainIndex), scrollIntoView: true });
  }

  // --- presentation ---------------------------------------------------------------

  writeMetrics() {
    this.el.style.setProperty('--ed-font-size', this.fontSize + 'px');
    this.el.style.setProperty('--ed-line-height', lineHeightFor(this.fontSize) + 'px');
    this.el.style.setProperty('--ed-tab-size', String(this.tabWidth));
  }
  setFontSize(px) {
    const n = Number(px);
    if (!Number.isFinite(n) || n <= 0 || n === this.fontSize) return;
    this.fontSize = n;
    this.writeMetrics();
    if (this.builtView) this.reconfigure('metrics', metricsTheme(n));
  }
  // A setting given again as it is reconfigures nothing: each reconfiguration sets up the whole
  // state's configuration again, which every opened document would pay twice (its editor settings).
  setTabWidth(n) {
    const width = clampTabWidth(n);
    if (width === this.tabWidth) return;
    this.tabWidth = width;
    this.writeMetrics();
    this.reconfigure('tab', this.tabExt());
  }
  setInsertSpaces(flag) {
    if (!!flag === this.insertSpaces) return;
    this.insertSpaces = !!flag;
    this.reconfigure('tab', this.tabExt());
  }
  setWordWrap(flag) {
    this.wordWrap = !!flag;
    this.el.classList.toggle('ed-wrap', this.wordWrap);
    this.reconfigure('wrap', this.wordWrap ? EditorView.lineWrapping : []);
  }
  setLineNumbers(flag) { this.lineNumbers = !!flag; this.reconfigure('lineNumbers', this.lineNumberExt()); }
  setShowWhitespace(flag) {
    this.showWhitespace = !!flag;
    this.view.dispatch({ effects: [this.c.whitespace.reconfigure(this.showWhitespace ? highlightWhitespace() : []), languageChanged.of(null)] });
  }
  setAutocomplete(flag) { this.autocomplete = !!flag; this.reconfigure('completion', this.completionExt()); }
  // Setting a source an editor already has changes nothing: each reconfiguration rebuilds its whole configuration.
  setLspSource(src) {
    if ((src ?? null) === this.lspSource) return;
    this.lspSource = src ?? null;
    this.reconfigure('completion', this.completionExt());
  }
  setLanguage(id) {
    const lang = String(id ?? 'plaintext');
    if (lang === this.language) return;
    this.language = lang;
    this.view.dispatch({ effects: languageChanged.of(lang) });
  }
  getLanguage() { return this.language; }
  setReadOnly(flag) { this.readOnly = !!flag; this.reconfigure('readOnly', this.readOnlyExt()); }
  /** While a document loads its text cannot be edited; only `appendText` adds to it. */
  setLoading(flag) { this.loading = !!flag; this.reconfigure('readOnly', this.readOnlyExt()); }
  /**
   * Adds text that has just been read at the end of the document, outside the undo history and
   * without telling the hub of an edit (`onDocChanges` still hears it, so a language server stays in step).
   */
  appendText(text) {
    if (!text) return;
    const end = this.doc.length, add = Text.of(String(text).split('\n'));
    // A caret put at the end (Ctrl+End while the file is read) stays at the end, not where the end was.
    const sel = this.view.state.selection;
    const follow = end > 0 && sel.ranges.some((r) => r.head === end);
    const selection = follow ? EditorSelection.create(sel.ranges.map((r) => (r.head !== end ? r : r.empty
      ? EditorSelection.cursor(end + add.length) : EditorSelection.range(r.anchor, end + add.length))), sel.mainIndex) : undefined;
    const inView = follow && this.view.visibleRanges.some((r) => r.to >= end);
    this.silent = true;
    try {
      this.view.dispatch({ changes: { from: end, insert: add }, selection, scrollIntoView: inView,
        annotations: [loadedText.of(true), Transaction.addToHistory.of(false)] });
    } finally {
      this.silent = false;
    }
  }
  isReadOnly() { return this.readOnly; }
  setLineNumberBase(n) {
    const base = Math.max(0, Math.trunc(Number(n)) || 0);
    if (base === this.lineBase) return;
    this.lineBase = base;
    this.reconfigure('lineNumbers', this.lineNumberExt());
  }

  // --- scrolling ------------------------------------------------------------------

  /** The first line of which at least half shows: `scrollToLine` leaves a few pixels of the line before it in view. */
  topLine() {
    const view = this.view;
    const y = Math.max(0, view.scrollDOM.scrollTop - view.documentPadding.top);
    const block = view.lineBlockAtHeight(y);
    const line = this.doc.lineAt(block.from).number - 1;
    if (block.bottom - y >= Math.min(block.height, view.defaultLineHeight) / 2 || block.to >= this.doc.length) return line;
    return this.doc.lineAt(block.to + 1).number - 1;
  }
  /** Whether the caret was in view when the editor last drew (asks for no layout). */
  caretInView() {
    const head = this.view.state.selection.main.head;
    return this.view.visibleRanges.some((r) => r.from <= head && head <= r.to);
  }
  /** Scrolls the least that brings the caret into view, as the editor next draws. */
  revealCaret() {
    this.view.dispatch({ effects: EditorView.scrollIntoView(this.view.state.selection.main.head, { y: 'nearest' }) });
  }
  scrollToLine(n) {
    const doc = this.doc;
    const l = Math.max(0, Math.min(doc.lines - 1, Math.trunc(Number(n)) || 0));
    this.view.dispatch({ effects: EditorView.scrollIntoView(doc.line(l + 1).from, { y: 'start' }) });
  }
  visibleLines() {
    const h = this.view.scrollDOM.clientHeight;
    const lh = this.measuredLineHeight || lineHeightFor(this.fontSize);
    return Math.max(1, Math.floor(h / lh));
  }

  // --- marks and features ---------------------------------------------------------

  setSearchLen(n) { this.lastSearchLen = Math.max(0, Math.trunc(Number(n)) || 0); }
  setSearchMatches(offsets, current = 0, lengths) {
    const len = this.doc.length;
    const marks = [];
    let curFrom = -1, curTo = -1;
    (offsets ?? []).forEach((off, i) => {
      const from = this.clamp(off);
      const l = lengths && lengths[i] !== undefined ? lengths[i] : this.lastSearchLen;
      const to = Math.min(len, from + Math.max(1, Math.trunc(Number(l)) || 0));
      if (to <= from) return;
      if (i === current) { curFrom = from; curTo = to; }
      marks.push({ from, to, cur: i === current });
    });
    const effects = [setSearchMarks.of(marks)];
    // A match already on the screen leaves the view still; one off it comes to the middle. The
    // whole match is brought into sight, also far along a long line.
    if (curFrom >= 0) effects.push(EditorView.scrollIntoView(EditorSelection.range(curTo, curFrom), { y: this.lineOnScreen(curFrom) ? 'nearest' : 'center' }));
    this.view.dispatch({ effects });
  }
  /** Whether the whole line at `pos` lies in the scroller's visible height (by the height map, no layout). */
  lineOnScreen(pos) {
    const sc = this.view.scrollDOM, top = sc.scrollTop - this.view.documentPadding.top;
    const b = this.view.lineBlockAt(pos);
    return b.top >= top && b.bottom <= top + sc.clientHeight;
  }
  /** The current match's mark as edits since have moved it, or null. */
  currentSearchMark() {
    const m = this.view.state.field(searchMarkField).find((x) => x.cur);
    return m ? { from: m.from, to: m.to } : null;
  }
  clearSearchMarks() {
    // Without marks there is nothing to clear: a transaction would still update the whole view.
    if (this.view.state.field(searchMarkField).length) this.view.dispatch({ effects: setSearchMarks.of([]) });
  }
  bookmarks() { return bookmarkLinesOf(this.view.state); }
  setBookmarks(lines) { this.view.dispatch({ effects: setBookmarkLines.of(Array.isArray(lines) ? lines : []) }); }
  setLineMarks(list) {
    const n = this.doc.lines;
    const ok = (list ?? []).filter((m) => Number.isInteger(m?.line) && m.line >= 0 && m.line < n).sort((a, b) => a.line - b.line);
    this.view.dispatch({ effects: setLineMarks.of(ok) });
  }
  setChangeMarks(list) {
    if (!this.hasChangeMarks) {
      if (!list?.length) return;
      this.hasChangeMarks = true;
      this.reconfigure('changeMarks', changeMarkExtension);
    }
    this.view.dispatch({ effects: setChangeMarks.of(changeMarkSet(this.doc, list)) });
  }
  setDiagnostics(list) {
    const len = this.doc.length;
    const diags = (list ?? []).map((d) => {
      const from = this.clamp(d.from);
      const to = Math.max(from, Math.min(len, Math.trunc(Number(d.to)) || 0));
      return { from, to, severity: d.severity, message: String(d.message ?? ''), ...(d.source ? { source: d.source } : {}) };
    });
    if (!this.hasDiagnostics) {
      if (!diags.length) return;
      this.hasDiagnostics = true;
      this.reconfigure('diagnostics', lintGutter());
    }
    this.view.dispatch(setDiagnostics(this.view.state, diags));
  }
  setSpellSource(fn) {
    if ((typeof fn === 'function' ? fn : null) === this.spellSource) return;
    this.spellSource = typeof fn === 'function' ? fn : null;
    if (!this.spellSource) clearTimeout(this.spellTimer);
    this.reconfigure('spell', this.spellExt());
  }
  setHoverSource(fn) {
    if ((typeof fn === 'function' ? fn : null) === this.hoverSource) return;
    this.hoverSource = typeof fn === 'function' ? fn : null;
    this.reconfigure('hover', this.hoverExt());
  }
  fold(kind) {
    const cmd = { fold: foldCode, unfold: unfoldCode, foldAll }[kind] ?? unfoldAll;
    const view = this.view, whole = kind === 'foldAll' || kind === 'unfoldAll';
    // Folding or unfolding the whole text moves every line under a fixed scroll offset: the caret's
    // line is kept where it stood on the screen (in the middle when it was off it).
    let at = null;
    if (whole) {
      const c = view.coordsAtPos(view.state.selection.main.head), box = view.scrollDOM.getBoundingClientRect();
      if (c && c.top >= box.top && c.bottom <= box.top + view.scrollDOM.clientHeight) at = c.top - box.top;
    }
    // true: folded or unfolded; null: the engine folds, but there was nothing to (the caret off a block, nothing folded).
    if (!cmd(view)) return null;
    if (whole) view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head, at === null ? { y: 'center' } : { y: 'start', yMargin: at }) });
    return true;
  }
  link(other) {
    if (!(other instanceof Cm6Editor) || other === this) return false;
    if (!other.sameAs(this.doc)) other.setValue(this.getValue());
    this.peers.add(other);
    other.peers.add(this);
    return true;
  }
  unlink() {
    for (const p of this.peers) p.peers.delete(this);
    this.peers.clear();
  }
  dispose() {
    clearTimeout(this.spellTimer);
    this.stopBlink();
    this.unlink();
    this.scrollListeners.clear();
    this.view.destroy();
    this.el.remove();
  }
}
