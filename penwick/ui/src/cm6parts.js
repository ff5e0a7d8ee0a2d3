// The pieces the CodeMirror engine adds to the component: colouring on the
// page's own tokenizers, search marks, compare line marks, version-control
// change marks, bookmarks with their gutter, and the theme bound to the
// skin's variables. Each state field maps its positions through every change.
import { StateField, StateEffect, Annotation, RangeSetBuilder, RangeSet, MapMode } from '@codemirror/state';
import { EditorView, ViewPlugin, Decoration, WidgetType, GutterMarker, gutter } from '@codemirror/view';
import { foldable, foldedRanges, foldEffect, unfoldEffect } from '@codemirror/language';
import { completionStatus } from '@codemirror/autocomplete';
import { TOKEN_TYPES, COLOURED_LINE_CHARS, hasTokenizer } from './tokenizers.js';
import { LineTokenCache } from './tokencache.js';
import { CM6_LARGE } from './lineedits.js';

/** Changes passed on from a linked editor. */
export const remoteEdit = Annotation.define();
/** Asks the spell linter to run again. */
export const spellRefresh = Annotation.define();
export const languageChanged = StateEffect.define();
export const moreColouring = StateEffect.define();

export const isLargeDoc = (doc) => doc.length > CM6_LARGE.length || doc.lines > CM6_LARGE.lines;

// --- colouring ----------------------------------------------------------------

const TOKEN_MARKS = TOKEN_TYPES.map((t) => Decoration.mark({ class: 'tok-' + t }));

class EolWidget extends WidgetType {
  eq() { return true; }
  toDOM() {
    const s = document.createElement('span');
    s.className = 'tok-eol';
    s.textContent = '¶';
    return s;
  }
  ignoreEvent() { return false; }
}
const EOL = Decoration.widget({ widget: new EolWidget(), side: 1 });

// Tokenizing time a drawing may spend: an edit or a scroll must leave room in
// its frame for the rest of the update and the layout, so it takes little and
// shows provisional colours; the pass that goes on between events takes
// slices short enough that a key pressed meanwhile waits less than a frame.
const DRAW_BUDGET_MS = 3;
const SLICE_MS = 8;
// While keys come in, the pass waits this long after the last edit, and a key's own drawing
// tokenizes no further than it must: each key's frame goes to the key, and the lines shown
// keep their provisional colours until typing pauses.
const TYPING_QUIET_MS = 300;
// An edit over more visible lines than this draws the viewport's marks again rather than patching them.
const MAX_PATCHED_LINES = 50;

/**
 * The colouring plugin of an editor: `host` answers `language` and
 * `showWhitespace`. Only visible lines get decorations; tokenizing runs for a
 * few milliseconds per drawing and continues on zero-delay timers.
 */
export function colouringPlugin(host) {
  return ViewPlugin.fromClass(class {
    constructor(view) {
      this.view = view;
      this.cache = null;
      this.lang = null;
      this.timer = 0;
      this.lastEdit = -Infinity;
      this.provisional = false;
      this.resetCache(view.state.doc);
      this.decorations = this.build(view);
    }
    // A language without a tokenizer (plain text) colours nothing: no pass over its lines is needed.
    wantsCache(doc) { return !isLargeDoc(doc) && hasTokenizer(host.language); }
    resetCache(doc) {
      this.lang = host.language;
      this.cache = this.wantsCache(doc) ? new LineTokenCache(this.lang) : null;
    }
    update(u) {
      if (u.docChanged) this.lastEdit = performance.now();
      const fresh = u.transactions.some((tr) => tr.effects.some((e) => e.is(languageChanged)));
      const more = u.transactions.some((tr) => tr.effects.some((e) => e.is(moreColouring)));
      let retokenized = null, reset = false;
      if (fresh || host.language !== this.lang || (!this.cache && this.wantsCache(u.state.doc))) { this.resetCache(u.state.doc); reset = true; }
      else if (u.docChanged) {
        // A text grown past the large size loses its colours at once.
        if (isLargeDoc(u.state.doc)) { reset = !!this.cache; this.cache = null; }
        else if (this.cache) retokenized = this.repair(u);
      }
      // A viewport only mapped through the change (`viewportChanged` without `viewportMoved`) shows the same lines.
      if (reset || more || u.viewportMoved) this.decorations = this.build(u.view);
      else if (u.docChanged) this.decorations = this.patch(u, retokenized) ?? this.build(u.view);
    }
    /** The lines (0-based, first and count) whose tokens the change made again, or null. */
    repair(u) {
      let minA = Infinity, maxA = -1, maxB = -1;
      u.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
        if (fromA < minA) minA = fromA;
        if (toA > maxA) maxA = toA;
        if (toB > maxB) maxB = toB;
      });
      if (maxB < 0) return null;
      const oldDoc = u.startState.doc, doc = u.state.doc;
      // An edit within one line past its coloured part changes neither its tokens nor the state after it.
      const oldLine = oldDoc.lineAt(minA);
      if (maxA <= oldLine.to && minA - oldLine.from >= COLOURED_LINE_CHARS && doc.lines === oldDoc.lines) return null;
      const firstOld = oldLine.number - 1;
      const lastNew = doc.lineAt(maxB).number - 1;
      const vr = u.view.visibleRanges;
      const viewLast = vr.length ? doc.lineAt(Math.min(doc.length, vr[vr.length - 1].to)).number - 1 : lastNew;
      const count = this.cache.repair(doc, firstOld, lastNew, doc.lines - oldDoc.lines, Math.max(lastNew, viewLast) + 64);
      return { first: firstOld, count };
    }
    /**
     * The decorations mapped through a typed change, with those of the changed visible lines
     * (and of the lines after them that the change coloured again) made anew; null when the
     * whole viewport is better made again. A key then compares and redraws its own line only.
     */
    patch(u, retokenized) {
      if (this.provisional) return null;
      const doc = u.state.doc, ranges = u.view.visibleRanges;
      if (!ranges.length) return null;
      const cache = this.cache;
      const lastShown = doc.lineAt(ranges[ranges.length - 1].to).number;
      if (cache && !cache.ensure(doc, lastShown - 1, performance.now())) return null;
      let first = Infinity, last = -1;
      u.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
        first = Math.min(first, doc.lineAt(fromB).number);
        last = Math.max(last, doc.lineAt(toB).number);
      });
      if (retokenized) {
        first = Math.min(first, retokenized.first + 1);
        last = Math.max(last, retokenized.first + retokenized.count);
      }
      first = Math.max(first, doc.lineAt(ranges[0].from).number);
      last = Math.min(last, lastShown);
      let set = this.decorations.map(u.changes);
      if (first > last) return set;
      if (last - first >= MAX_PATCHED_LINES) return null;
      const add = [];
      const put = (from, to, deco) => add.push(deco.range(from, to));
      for (let n = first; n <= last; n++) {
        const line = doc.line(n);
        if (ranges.some((r) => line.to >= r.from && line.from <= r.to)) this.decorateLine(line, cache?.tokensOf(doc, n - 1), put);
      }
      return set.update({ filter: () => false, filterFrom: doc.line(first).from, filterTo: doc.line(last).to, add });
    }
    decorateLine(line, toks, put) {
      if (toks) {
        const len = line.length;
        for (let i = 0; i < toks.length; i += 3) {
          const s = toks[i], e = toks[i + 1];
          if (e > len || s >= e) continue;
          put(line.from + s, line.from + e, TOKEN_MARKS[toks[i + 2]]);
        }
      }
      if (host.showWhitespace) put(line.to, line.to, EOL);
    }
    build(view) {
      const b = new RangeSetBuilder();
      const doc = view.state.doc;
      const ranges = view.visibleRanges;
      if (!ranges.length) return b.finish();
      const cache = this.cache;
      // A viewport that the exact pass has not reached yet (a jump far down)
      // is coloured at once from a few lines above it; the exact colours
      // replace these as the pass arrives.
      let early = null;
      if (cache) {
        const last = doc.lineAt(ranges[ranges.length - 1].to).number - 1;
        const now = performance.now();
        if (!cache.ensure(doc, last, now - this.lastEdit < TYPING_QUIET_MS ? now : now + DRAW_BUDGET_MS)) {
          this.scheduleMore();
          early = cache.provisional(doc, doc.lineAt(ranges[0].from).number - 1, last);
        }
      }
      this.provisional = !!early;
      const put = (from, to, deco) => b.add(from, to, deco);
      let done = 0;
      for (const { from, to } of ranges) {
        for (let pos = from; pos <= to;) {
          const line = doc.lineAt(pos);
          pos = line.to + 1;
          if (line.number <= done) continue;
          done = line.number;
          this.decorateLine(line, cache?.tokensOf(doc, line.number - 1) ?? early?.get(line.number - 1), put);
        }
      }
      return b.finish();
    }
    scheduleMore() {
      if (this.timer) return;
      const typing = TYPING_QUIET_MS - (performance.now() - this.lastEdit);
      this.timer = setTimeout(() => {
        this.timer = 0;
        if (performance.now() - this.lastEdit < TYPING_QUIET_MS) { this.scheduleMore(); return; }
        // The exact pass goes on by itself until it reaches the viewport, and
        // only then redraws: a view update per step would repaint the window
        // many times over while a long document is tokenized.
        const view = this.view, cache = this.cache, ranges = view.visibleRanges;
        if (cache && ranges.length) {
          const doc = view.state.doc;
          const last = doc.lineAt(Math.min(doc.length, ranges[ranges.length - 1].to)).number - 1;
          if (!cache.ensure(doc, last, performance.now() + SLICE_MS)) { this.scheduleMore(); return; }
        }
        view.dispatch({ effects: moreColouring.of(null) });
      }, Math.max(0, typing));
    }
    destroy() { clearTimeout(this.timer); }
  }, { decorations: (v) => v.decorations });
}

// --- fold markers -------------------------------------------------------------

class FoldMarker extends GutterMarker {
  constructor(open) { super(); this.open = open; }
  eq(other) { return other.open === this.open; }
  toDOM(view) {
    const span = document.createElement('span');
    span.textContent = this.open ? '▾' : '▸';
    span.title = view.state.phrase(this.open ? 'Fold line' : 'Unfold line');
    return span;
  }
}
const CAN_FOLD = new FoldMarker(true), CAN_UNFOLD = new FoldMarker(false);

/** The folded range that starts on a line, or null. */
function foldedOn(state, from, to) {
  let found = null;
  foldedRanges(state).between(from, to, (a, b) => { if (!found || found.from > a) found = { from: a, to: b }; });
  return found;
}
const markerOf = (state, from, to) => (foldedOn(state, from, to) ? CAN_UNFOLD : foldable(state, from, to) ? CAN_FOLD : null);

/** Asks the fold markers to be found again for every visible line. */
const remarkFolds = StateEffect.define();
// A typed change finds the markers of its own lines at once; the others
// (a closing bracket typed can end a block that starts far above) follow
// after this pause, so a key does not search the blocks of every visible line.
const REMARK_AFTER_MS = 300;

export const foldMarkers = ViewPlugin.fromClass(class {
  constructor(view) {
    this.view = view;
    this.timer = 0;
    this.markers = this.build(view);
  }
  update(u) {
    // The folds map through every edit: only folding and unfolding change them otherwise.
    const whole = u.viewportMoved || (!u.docChanged && foldedRanges(u.startState) !== foldedRanges(u.state))
      || u.transactions.some((tr) => tr.reconfigured || tr.effects.some((e) => e.is(remarkFolds) || e.is(languageChanged) || e.is(foldEffect) || e.is(unfoldEffect)));
    if (whole) {
      clearTimeout(this.timer);
      this.timer = 0;
      this.markers = this.build(u.view);
    } else if (u.docChanged) {
      this.markers = this.patch(u) ?? this.build(u.view);
      this.schedule();
    }
  }
  build(view) {
    const b = new RangeSetBuilder();
    for (const line of view.viewportLineBlocks) {
      const mark = markerOf(view.state, line.from, line.to);
      if (mark) b.add(line.from, line.from, mark);
    }
    return b.finish();
  }
  /** The markers mapped through the change, those of the changed visible lines found again; null when that is too many lines. */
  patch(u) {
    const { state } = u, doc = state.doc, vp = u.view.viewport;
    let set = this.markers.map(u.changes), lines = 0, tooMany = false;
    u.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
      if (tooMany) return;
      const from = Math.max(fromB, vp.from), to = Math.min(toB, vp.to);
      if (from > to) return;
      const first = doc.lineAt(from), last = doc.lineAt(to);
      lines += last.number - first.number + 1;
      if (lines > MAX_PATCHED_LINES) { tooMany = true; return; }
      const add = [];
      for (let n = first.number; n <= last.number; n++) {
        const line = doc.line(n);
        const mark = markerOf(state, line.from, line.to);
        if (mark) add.push(mark.range(line.from));
      }
      set = set.update({ filter: () => false, filterFrom: first.from, filterTo: last.to, add });
    });
    return tooMany ? null : set;
  }
  schedule() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => { this.timer = 0; this.view.dispatch({ effects: remarkFolds.of(null) }); }, REMARK_AFTER_MS);
  }
  destroy() { clearTimeout(this.timer); }
});

/** The fold gutter: a marker on each visible line where a block starts (or is folded); a click folds or unfolds it. */
export const foldMarkGutter = [
  foldMarkers,
  gutter({
    class: 'cm-foldGutter',
    markers: (view) => view.plugin(foldMarkers)?.markers ?? RangeSet.empty,
    initialSpacer: () => CAN_UNFOLD,
    domEventHandlers: {
      click: (view, line) => {
        const folded = foldedOn(view.state, line.from, line.to);
        if (folded) { view.dispatch({ effects: unfoldEffect.of(folded) }); return true; }
        const range = foldable(view.state, line.from, line.to);
        if (range) { view.dispatch({ effects: foldEffect.of(range) }); return true; }
        return false;
      },
    },
  }),
];

// --- matching brackets --------------------------------------------------------

const BRACKETS = '()[]{}';
// The editor component's own default scan distance, which its matcher keeps only between
// lines: within one line it reads on to the line's end, the whole of a minified file's at
// every key.
const BRACKET_SCAN = 10_000;
const MATCHED_BRACKET = Decoration.mark({ class: 'cm-matchingBracket' });
const UNMATCHED_BRACKET = Decoration.mark({ class: 'cm-nonmatchingBracket' });

/**
 * The bracket just after `pos` (dir 1) or just before it (dir -1) and its partner, at most
 * BRACKET_SCAN characters away: {start, end, matched}, {start, matched: false} when the text
 * ends first, null when there is no bracket there or the partner lies further.
 */
export function matchBracket(doc, pos, dir) {
  if (dir < 0 ? pos <= 0 : pos >= doc.length) return null;
  const b = BRACKETS.indexOf(dir < 0 ? doc.sliceString(pos - 1, pos) : doc.sliceString(pos, pos + 1));
  if (b < 0 || (b % 2 === 0) !== (dir > 0)) return null;
  const start = { from: dir < 0 ? pos - 1 : pos, to: dir > 0 ? pos + 1 : pos };
  let at = dir > 0 ? start.to : start.from, depth = 1;
  const end = dir > 0 ? Math.min(doc.length, at + BRACKET_SCAN) : Math.max(0, at - BRACKET_SCAN);
  // Read a line at a time in the scan's direction: the partner is mostly near.
  for (const iter = doc.iterRange(at, end); !iter.next().done;) {
    const text = iter.value, base = dir > 0 ? at : at - text.length;
    for (let i = dir > 0 ? 0 : text.length - 1; i >= 0 && i < text.length; i += dir) {
      const f = BRACKETS.indexOf(text[i]);
      if (f < 0) continue;
      if ((f % 2 === 0) === (dir > 0)) depth++;
      else if (--depth === 0) return { start, end: { from: base + i, to: base + i + 1 }, matched: f >> 1 === b >> 1 };
    }
    at += dir * text.length;
  }
  return end === (dir > 0 ? doc.length : 0) ? { start, matched: false } : null;
}

function bracketMarks(state) {
  const marks = [], doc = state.doc;
  for (const r of state.selection.ranges) {
    if (!r.empty) continue;
    const h = r.head;
    const m = matchBracket(doc, h, -1) || (h > 0 && matchBracket(doc, h - 1, 1)) || matchBracket(doc, h, 1) || (h < doc.length && matchBracket(doc, h + 1, -1));
    if (!m) continue;
    const mark = m.matched ? MATCHED_BRACKET : UNMATCHED_BRACKET;
    marks.push(mark.range(m.start.from, m.start.to));
    if (m.end) marks.push(mark.range(m.end.from, m.end.to));
  }
  return Decoration.set(marks, true);
}

/** The brackets at the cursor and their partners marked, as the component marks them (during a composition the marks are only mapped). */
export const bracketMatcher = ViewPlugin.fromClass(class {
  constructor(view) { this.paused = false; this.decorations = bracketMarks(view.state); }
  update(u) {
    if (!u.docChanged && !u.selectionSet && !this.paused) return;
    if (u.view.composing) { this.decorations = this.decorations.map(u.changes); this.paused = true; }
    else { this.decorations = bracketMarks(u.state); this.paused = false; }
  }
}, { decorations: (v) => v.decorations });

// --- search marks -------------------------------------------------------------

export const setSearchMarks = StateEffect.define();

/** Search marks: sorted {from, to, cur}; `from` maps forward, `to` backward, empty ones go. */
export const searchMarkField = StateField.define({
  create: () => [],
  update(marks, tr) {
    for (const e of tr.effects) if (e.is(setSearchMarks)) return e.value;
    if (!tr.docChanged || !marks.length) return marks;
    const out = [];
    for (const m of marks) {
      const from = tr.changes.mapPos(m.from, 1), to = tr.changes.mapPos(m.to, -1);
      if (to > from) out.push({ from, to, cur: m.cur });
    }
    return out;
  },
});

const SEARCH = Decoration.mark({ class: 'cm-zq-search' });
const SEARCH_CUR = Decoration.mark({ class: 'cm-zq-search cm-zq-search-cur' });

/** Index of the first mark whose end lies after `pos`. */
function firstEndingAfter(marks, pos) {
  let lo = 0, hi = marks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (marks[mid].to <= pos) lo = mid + 1; else hi = mid;
  }
  return lo;
}

export const searchMarkPlugin = ViewPlugin.fromClass(class {
  constructor(view) { this.decorations = this.build(view); }
  update(u) {
    if (u.viewportChanged || u.docChanged || u.startState.field(searchMarkField) !== u.state.field(searchMarkField)) this.decorations = this.build(u.view);
  }
  build(view) {
    const marks = view.state.field(searchMarkField);
    const b = new RangeSetBuilder();
    if (!marks.length) return b.finish();
    let last = -1;
    for (const { from, to } of view.visibleRanges) {
      for (let i = firstEndingAfter(marks, from); i < marks.length && marks[i].from <= to; i++) {
        if (i <= last) continue;
        last = i;
        b.add(marks[i].from, marks[i].to, marks[i].cur ? SEARCH_CUR : SEARCH);
      }
    }
    return b.finish();
  }
}, { decorations: (v) => v.decorations });

// --- compare line marks -----------------------------------------------------------

export const setLineMarks = StateEffect.define();
const LINE_CLASSES = { add: Decoration.line({ class: 'cm-zq-diff-add' }), del: Decoration.line({ class: 'cm-zq-diff-del' }), mod: Decoration.line({ class: 'cm-zq-diff-mod' }) };

export const lineMarkField = StateField.define({
  create: () => Decoration.none,
  update(deco, tr) {
    for (const e of tr.effects) {
      if (!e.is(setLineMarks)) continue;
      const b = new RangeSetBuilder();
      for (const m of e.value) if (LINE_CLASSES[m.kind]) b.add(tr.state.doc.line(m.line + 1).from, tr.state.doc.line(m.line + 1).from, LINE_CLASSES[m.kind]);
      return b.finish();
    }
    return tr.docChanged ? deco.map(tr.changes) : deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// --- change marks and bookmarks (gutters) ------------------------------------------

class ChangeMarker extends GutterMarker {
  constructor(kind) { super(); this.kind = kind; }
  eq(o) { return o instanceof ChangeMarker && o.kind === this.kind; }
  toDOM() {
    const d = document.createElement('div');
    d.className = 'zq-chg zq-chg-' + this.kind;
    return d;
  }
}
const CHANGE_MARKERS = Object.fromEntries(['added', 'modified', 'deleted', 'deleted-top'].map((k) => [k, new ChangeMarker(k)]));

export const setChangeMarks = StateEffect.define();
export const changeMarkField = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    for (const e of tr.effects) if (e.is(setChangeMarks)) return e.value;
    return tr.docChanged ? set.map(tr.changes) : set;
  },
});

/** The change-mark extension, installed on first use. */
export const changeMarkExtension = [changeMarkField, gutter({ class: 'zq-chg-gutter', markers: (v) => v.state.field(changeMarkField) })];

/** Change-mark markers of a list for a document: one per line, "deleted" kinds giving way to others. */
export function changeMarkSet(doc, list) {
  const perLine = new Map();
  for (const m of list ?? []) {
    let line = Math.trunc(Number(m?.line));
    let kind = m?.kind;
    if (!Number.isFinite(line)) continue;
    if (line < 0) { line = 0; kind = 'deleted-top'; }
    if (line >= doc.lines || !CHANGE_MARKERS[kind]) continue;
    const prev = perLine.get(line);
    if (prev === undefined || prev === 'deleted' || prev === 'deleted-top') perLine.set(line, kind);
  }
  const b = new RangeSetBuilder();
  for (const line of [...perLine.keys()].sort((a, c) => a - c)) {
    const at = doc.line(line + 1).from;
    b.add(at, at, CHANGE_MARKERS[perLine.get(line)]);
  }
  return b.finish();
}

class BookmarkMarker extends GutterMarker {
  // Gutter markers die with the character before them; a bookmark lives until the text on both sides goes.
  get mapMode() { return MapMode.TrackDel; }
  // Text put in at the line's start goes before the mark: the mark stays with the line's own text.
  get startSide() { return 1; }
  get endSide() { return 1; }
  eq(o) { return o instanceof BookmarkMarker; }
  toDOM() {
    const d = document.createElement('div');
    d.className = 'zq-bm';
    d.title = '';
    return d;
  }
}
const BOOKMARK = new BookmarkMarker();

export const setBookmarkLines = StateEffect.define();
export const bookmarkField = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    for (const e of tr.effects) {
      if (!e.is(setBookmarkLines)) continue;
      const b = new RangeSetBuilder();
      for (const line of bookmarkLinesFor(tr.state.doc, e.value)) { const at = tr.state.doc.line(line + 1).from; b.add(at, at, BOOKMARK); }
      return b.finish();
    }
    return tr.docChanged ? set.map(tr.changes) : set;
  },
});

/** Valid 0-based lines of a list for a document, without repeats, ascending. */
export function bookmarkLinesFor(doc, lines) {
  const ok = new Set();
  for (const n of lines ?? []) if (Number.isInteger(n) && n >= 0 && n < doc.lines) ok.add(n);
  return [...ok].sort((a, b) => a - b);
}

/** The bookmarked lines of a state, ascending. */
export function bookmarkLinesOf(state) {
  const out = [];
  let last = -1;
  state.field(bookmarkField).between(0, state.doc.length, (from) => {
    const n = state.doc.lineAt(from).number - 1;
    if (n !== last) { out.push(n); last = n; }
  });
  return out;
}

/** The bookmark field and its gutter; a mouse-down on a line calls `onLine` with its 0-based number. */
export function bookmarkExtension(onLine) {
  return [bookmarkField, gutter({
    class: 'zq-bm-gutter',
    markers: (v) => v.state.field(bookmarkField),
    domEventHandlers: {
      mousedown(view, block, event) {
        event.preventDefault();
        onLine(view.state.doc.lineAt(block.from).number - 1);
        return true;
      },
    },
  })];
}

// --- theme ------------------------------------------------------------------------

const mix = (v, p) => `color-mix(in srgb, var(${v}) ${p}%, transparent)`;
const underline = (style, color) => ({ textDecorationLine: 'underline', textDecorationStyle: style, textDecorationColor: color, textUnderlineOffset: '3px' });

/**
 * A character typed into an empty selection is put in by the editor itself: the web view's own
 * typing runs its editing command and the component then reads the change back from the page,
 * a few milliseconds of every key before the frame. At the start of a line the web view's
 * selection is let go of first: the component draws such a line's text into a new node, and a
 * web view whose selection is still in the node taken out repaints its whole window. The
 * drawing that follows sets the selection again.
 */
export const ownTyping = EditorView.domEventHandlers({
  beforeinput(e, view) {
    if (e.inputType !== 'insertText' || !e.data || e.isComposing || view.composing || view.state.readOnly) return false;
    const { state } = view, sel = state.selection.main;
    // With a completion list open the web view's own typing stays: closing a list from inside
    // this event has the web view repaint its whole window.
    if (!sel.empty || state.facet(EditorView.inputHandler).length || completionStatus(state)) return false;
    e.preventDefault();
    const domSel = view.dom.ownerDocument.getSelection();
    if (state.doc.lineAt(sel.head).from === sel.head) domSel?.removeAllRanges();
    view.dispatch(state.replaceSelection(e.data), { userEvent: 'input.type', scrollIntoView: true });
    // A caret the component leaves at the start of the piece after the new letter is the same
    // place to it, but the web view kept the place it had before the letter: its own typing of
    // the next key (with a completion list open) went in front of it. Set anew at the letter's end.
    if (domSel?.rangeCount) {
      const at = view.domAtPos(view.state.selection.main.head, -1);
      if (domSel.focusNode !== at.node || domSel.focusOffset !== at.offset) domSel.collapse(at.node, at.offset);
    }
    return true;
  },
});

/**
 * The selected text as copying gives it: each range's text, one a line. A rectangle over short
 * or empty lines holds empty ranges beside the others; they keep their lines too, so that a
 * paste into as many carets puts each piece back on its line. Empty when nothing is selected.
 */
export function selectedPieces(state) {
  const { ranges } = state.selection;
  if (ranges.every((r) => r.empty)) return '';
  return ranges.map((r) => state.sliceDoc(r.from, r.to)).join(state.lineBreak);
}

/** Copy and cut of a rectangle that holds empty ranges, which the component would leave out. */
export const rectangleClipboard = EditorView.domEventHandlers({
  copy: (e, view) => copyPieces(e, view, false),
  cut: (e, view) => copyPieces(e, view, true),
});

/** Whether the selection holds both selected text and empty pieces (a rectangle over short lines). */
const mixedPieces = ({ ranges }) => ranges.length > 1 && ranges.some((r) => r.empty) && ranges.some((r) => !r.empty);

/** Takes out the selected text of such a selection, leaving its empty pieces; false for any other selection. */
export function takeOutPieces(view, userEvent) {
  const { state } = view;
  if (state.readOnly || !mixedPieces(state.selection)) return false;
  view.dispatch({ changes: state.selection.ranges.filter((r) => !r.empty).map((r) => ({ from: r.from, to: r.to })), scrollIntoView: true, userEvent });
  return true;
}

function copyPieces(e, view, cut) {
  if (!e.clipboardData || !mixedPieces(view.state.selection)) return false;
  e.preventDefault();
  e.clipboardData.clearData();
  e.clipboardData.setData('text/plain', selectedPieces(view.state));
  if (cut) takeOutPieces(view, 'delete.cut');
  return true;
}

/**
 * Alt and the mouse make a rectangle. Pressed inside the selection, the component would start
 * dragging the selected text instead and drop it where the drag ends: the press puts the caret
 * where it is first.
 */
export const altPressMakesRectangle = EditorView.domEventHandlers({
  mousedown(e, view) {
    if (!e.altKey || e.button !== 0) return false;
    const main = view.state.selection.main;
    if (main.empty) return false;
    const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
    if (pos !== null && pos >= main.from && pos <= main.to) view.dispatch({ selection: { anchor: pos } });
    return false;
  },
});

export const penwickTheme = EditorView.theme({
  '&': { height: '100%', flex: '1', color: 'var(--fg)', backgroundColor: 'transparent', fontSize: 'var(--ed-font-size, 15px)' },
  '&.cm-focused': { outline: 'none' },
  // The scroller takes its size from the editor, never from its lines: with
  // size and layout contained, a line growing as it is typed is laid out and
  // repainted inside it, instead of the page's whole layout and every pane
  // around it being laid out and painted again at each key.
  '.cm-scroller': { fontFamily: 'var(--font-mono)', lineHeight: 'var(--ed-line-height, 23px)', contain: 'size layout' },
  '.cm-content': { padding: '6px 0', caretColor: 'var(--fg)' },
  '.cm-line': { padding: '0 14px' },
  // Gutter columns stretch in the gutters' row already; the stock minimum
  // height of 100% makes every layout of a tall document measure each column
  // again (several ms a frame on a long file).
  '.cm-gutter': { minHeight: '0' },
  '.cm-gutters': { backgroundColor: 'var(--header)', color: 'var(--fg-dim)', borderRight: '1px solid var(--border)', minWidth: '4.2em' },
  '.cm-lineNumbers .cm-gutterElement': { padding: '0 10px 0 6px' },
  '.cm-activeLine': { backgroundColor: 'var(--cursor-off)' },
  '.cm-activeLineGutter': { backgroundColor: 'transparent', color: 'var(--fg)' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--fg)' },
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': { backgroundColor: mix('--accent', 32) },
  '&.cm-focused .cm-matchingBracket': { backgroundColor: mix('--marked', 50), outline: 'none' },
  '.cm-matchingBracket': { backgroundColor: mix('--marked', 50), outline: 'none' },
  '.cm-nonmatchingBracket, &.cm-focused .cm-nonmatchingBracket': { backgroundColor: 'transparent', color: 'var(--tok-del, red)' },
  '.cm-selectionMatch': { backgroundColor: mix('--marked', 18) },
  '.cm-zq-search': { backgroundColor: mix('--marked', 30) },
  '.cm-zq-search.cm-zq-search-cur': { backgroundColor: mix('--accent', 50) },
  '.cm-foldGutter .cm-gutterElement': { padding: '0 4px', cursor: 'pointer', color: 'var(--fg-dim)' },
  '.cm-foldGutter .cm-gutterElement:hover': { color: 'var(--accent)' },
  '.cm-foldPlaceholder': { backgroundColor: mix('--accent', 18), border: '1px solid var(--border)', color: 'var(--fg)', padding: '0 6px', margin: '0 4px' },
  '.cm-tooltip': { backgroundColor: 'var(--dialog, var(--panel))', color: 'var(--fg)', border: '1px solid var(--border)', borderRadius: 'var(--radius-sm, 4px)' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul': { fontFamily: 'var(--font-mono)', maxHeight: '16em' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: mix('--accent', 35), color: 'var(--fg)' },
  '.cm-completionMatchedText': { fontWeight: 'bold', color: 'var(--accent)', textDecoration: 'none' },
  '.zq-bm-gutter': { width: '13px', cursor: 'pointer' },
  '.zq-bm-gutter .cm-gutterElement:hover .zq-bm': { opacity: '.55' },
  '.zq-bm': { width: '7px', height: '11px', marginLeft: '3px', marginTop: 'calc((var(--ed-line-height, 23px) - 11px) / 2)', backgroundColor: 'var(--accent)',
    borderRadius: '1px 1px 0 0', clipPath: 'polygon(0 0, 100% 0, 100% 100%, 50% 72%, 0 100%)' },
  '.zq-chg-gutter': { width: '4px', paddingLeft: '1px' },
  '.zq-chg-gutter .cm-gutterElement': { position: 'relative' },
  '.zq-chg': { position: 'absolute', top: '0', bottom: '0', left: '0' },
  '.zq-chg-added': { width: '3px', backgroundColor: 'var(--tok-add, #3ddc97)' },
  '.zq-chg-modified': { width: '3px', backgroundColor: 'var(--accent, #4aa3df)' },
  '.zq-chg-deleted': { top: 'auto', bottom: '0', width: '0', height: '0', borderLeft: '4px solid var(--danger, #ef6f6c)', borderTop: '4px solid transparent' },
  '.zq-chg-deleted-top': { bottom: 'auto', top: '0', width: '0', height: '0', borderLeft: '4px solid var(--danger, #ef6f6c)', borderBottom: '4px solid transparent' },
  '.zq-hover': { fontFamily: 'var(--font-mono)', fontSize: '0.92em', whiteSpace: 'pre-wrap', maxWidth: '70ch', maxHeight: '22em', overflow: 'auto', padding: '6px 9px' },
  '.cm-diagnostic': { fontFamily: 'var(--font-mono)', fontSize: '0.92em', padding: '4px 9px', whiteSpace: 'pre-wrap', maxWidth: '70ch' },
  '.cm-diagnostic-error': { borderLeft: '4px solid var(--danger, #ff6b7a)' },
  '.cm-diagnostic-warning': { borderLeft: '4px solid var(--warn, #f0b429)' },
  '.cm-diagnostic-info, .cm-diagnostic-hint': { borderLeft: '4px solid var(--accent)' },
  // Longhands: the desktop web view drops a text-decoration shorthand that names a style or a colour.
  '.cm-lintRange-error': { backgroundImage: 'none', ...underline('wavy', 'var(--danger, #ff6b7a)') },
  '.cm-lintRange-warning': { backgroundImage: 'none', ...underline('wavy', 'var(--warn, #f0b429)') },
  '.cm-lintRange-info, .cm-lintRange-hint': { backgroundImage: 'none', ...underline('dotted', 'var(--accent)') },
  '.cm-lintRange-info.cm-spell': { ...underline('wavy', 'color-mix(in srgb, var(--warn, #f0b429) 85%, transparent)'), textDecorationSkipInk: 'none' },
  '.cm-zq-diff-add': { backgroundColor: mix('--tok-add', 18) },
  '.cm-zq-diff-del': { backgroundColor: mix('--tok-del', 18) },
  '.cm-zq-diff-mod': { backgroundColor: mix('--marked', 20) },
  '.cm-highlightSpace, .cm-highlightTab': { opacity: '.5' },
});
