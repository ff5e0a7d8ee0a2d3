// The outline and the breadcrumbs on the hub: the symbol cache per document,
// the outline panel in the sidebar, and the bar above each pane that names
// the symbols leading to the caret's line.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { el } from './kit.js';
import { paneOf } from './tabs.js';
import { breadcrumbChain, KIND_GLYPHS, OutlineBuilder, reoutline } from './outline.js';
import { stepFor } from './slices.js';

// Texts from this length on get their outline a slice of lines at a time between other work.
const SLICED_FROM = 300_000;
// Lines a step of a sliced build reads between looks at the clock.
const LINES_A_STEP = 512;
// Edited lines read again at once; more than this and the outline is made anew in slices.
const EDITED_LINES_AT_MOST = 2000;
import { OutlinePanel, kindLabel } from './outline_panel.js';

export const outlineFeature = {
  initOutline() {
    this.outlineOn = readSetting('outline', false);
    this.breadcrumbsOn = readSetting('breadcrumbs', true);
    this.outlineCache = new Map();
    this.outlineKept = new Map();
    this.outlineTimer = null;
    this.outlinePanel = new OutlinePanel((line) => this.gotoOutlineLine(line));
    this.outlineClose = () => { if (this.outlineOn) this.toggleOutline(); };
    this.outlinePanel.onClose = () => this.outlineClose();
    // A bar that would come while a mouse button is held comes when it is let go: appearing under
    // the press (a click that focuses the other view), it moved the text, and the press then read
    // as a drag from the line clicked to the one above, selected, which the next key replaced.
    this.pressHeld = false;
    this.crumbsAfterPress = false;
    if (typeof window !== 'undefined') {
      this.listenOn(window, 'pointerdown', () => { this.pressHeld = true; }, true);
      const released = () => {
        this.pressHeld = false;
        if (!this.crumbsAfterPress) return;
        this.crumbsAfterPress = false;
        this.refreshOutlineNow();
      };
      this.listenOn(window, 'pointerup', released, true);
      this.listenOn(window, 'pointercancel', released, true);
    }
  },
  outlineActions() {
    const A = this;
    return { 'view.outline': () => A.toggleOutline(), 'view.breadcrumbs': () => A.toggleBreadcrumbs() };
  },
  /** The side column shows the outline panel exactly while the outline is on. */
  syncSidebar() {
    const side = this.root.querySelector('.side-col');
    if (!side) return;
    if (this.outlinePanel.el.parentNode !== side) side.append(this.outlinePanel.el);
    const held = this.outlinePanel.el.contains(document.activeElement);
    this.outlinePanel.el.hidden = !this.outlineOn;
    // A hidden panel would keep the keyboard and take the next letters nowhere: they go to the text.
    if (held && !this.outlineOn) this.active?.editor.focus();
    side.hidden = !this.outlineOn && !side.querySelector(':scope > :not(.out-panel):not([hidden])');
    if (this.outlineOn) this.refreshOutlineNow();
  },
  toggleOutline() {
    this.outlineOn = !this.outlineOn;
    writeSetting('outline', this.outlineOn);
    this.syncSidebar();
    this.toast(this.outlineOn ? tr('Outline on') : tr('Outline off'));
    if (this.outlineOn) this.outlinePanel.focus();
  },
  toggleBreadcrumbs() {
    this.breadcrumbsOn = !this.breadcrumbsOn;
    writeSetting('breadcrumbs', this.breadcrumbsOn);
    this.refreshOutlineNow();
    this.toast(this.breadcrumbsOn ? tr('Breadcrumbs on') : tr('Breadcrumbs off'));
  },
  /** The outline of a document, from the cache while its text has not changed; viewers have none. */
  outlineOf(doc) {
    if (!doc || doc.viewer || doc.hex) return [];
    const hit = this.cachedOutline(doc);
    if (hit) return hit;
    const items = this.outlineFromEdits(doc) ?? this.buildOutlineNow(doc);
    this.cacheOutline(doc, items);
    return items;
  },
  cacheOutline(doc, items) {
    const len = doc.editor.docLength ? doc.editor.docLength() : doc.editor.getValue().length;
    this.outlineCache.set(doc.id, { version: this.changeCount.get(doc.id) ?? 0, len, items });
  },
  /** The cached outline while the text has not changed, else null. */
  cachedOutline(doc) {
    const hit = this.outlineCache.get(doc.id);
    const len = doc.editor.docLength ? doc.editor.docLength() : doc.editor.getValue().length;
    return hit && hit.version === (this.changeCount.get(doc.id) ?? 0) && hit.len === len ? hit.items : null;
  },
  buildOutlineNow(doc) {
    const ed = doc.editor;
    const watch = ed.watchLines?.() ?? null;
    const b = new OutlineBuilder(doc.language, ed.getValue());
    b.step(Infinity);
    if (watch) this.keepOutline(doc, b, watch);
    return b.items;
  },
  /**
   * Keeps a document's whole outline with the record of where its text changes from then on,
   * so the next outline reads only the lines edited in between.
   */
  keepOutline(doc, outline, watch) {
    this.dropKeptOutline(doc.id);
    this.outlineKept.set(doc.id, { ed: doc.editor, lang: doc.language, outline: { items: outline.items, levels: outline.levels }, watch });
  },
  dropKeptOutline(id) {
    this.outlineKept.get(id)?.watch.stop();
    this.outlineKept.delete(id);
  },
  /**
   * The kept outline brought up to date by reading again only the lines edited since; null when
   * none is kept for this editor and language, or the edits were too many or replaced the text.
   */
  outlineFromEdits(doc) {
    const kept = this.outlineKept.get(doc.id);
    if (!kept) return null;
    const ed = doc.editor;
    if (kept.ed !== ed || kept.lang !== doc.language || !ed.lineTexts) { this.dropKeptOutline(doc.id); return null; }
    const ch = kept.watch.take();
    if (ch && (ch.whole || ch.to - ch.from > EDITED_LINES_AT_MOST)) { this.dropKeptOutline(doc.id); return null; }
    if (ch) kept.outline = reoutline(doc.language, kept.outline, ch.from, ch.toBefore, ed.lineTexts(ch.from, ch.to), ch.lines - ch.before);
    return kept.outline.items;
  },
  /**
   * Makes a large document's outline in slices, then refreshes; a newer request drops it. It reads
   * the text as it was when it began: an editor that records its edits lets it run on through
   * typing, and the edits are read again afterwards; with any other a change drops it.
   */
  buildOutlineSliced(doc) {
    const version = this.changeCount.get(doc.id) ?? 0;
    const ed = doc.editor;
    const w = this.outlineWork;
    if (w?.doc === doc && w.ed === ed && w.lang === doc.language && (w.watch || w.version === version)) return;
    clearTimeout(w?.timer);
    w?.watch?.stop();
    const watch = ed.watchLines && ed.lineIterator ? ed.watchLines() : null;
    const work = { doc, ed, lang: doc.language, version, watch, builder: new OutlineBuilder(doc.language, ed.lineIterator ? ed.lineIterator() : ed.getValue()), timer: 0 };
    this.outlineWork = work;
    const gone = () => this.outlineWork !== work || !this.docs.includes(doc) || doc.editor !== ed || doc.language !== work.lang
      || (!watch && (this.changeCount.get(doc.id) ?? 0) !== version);
    const slice = () => {
      if (gone()) { if (this.outlineWork === work) this.outlineWork = null; watch?.stop(); return; }
      if (!stepFor(() => work.builder.step(LINES_A_STEP))) { work.timer = setTimeout(slice, 0); return; }
      this.outlineWork = null;
      if (watch) this.keepOutline(doc, work.builder, watch);
      else this.cacheOutline(doc, work.builder.items);
      if (doc === this.active) this.refreshOutlineNow();
    };
    work.timer = setTimeout(slice, 0);
  },
  /** Drops a document's cached outline (its text changed or it closed); the kept one follows its edits. */
  forgetOutline(doc) { this.outlineCache.delete(doc.id); },
  scheduleOutline() {
    clearTimeout(this.outlineTimer);
    this.outlineTimer = setTimeout(() => this.refreshOutlineNow(), 250);
  },
  refreshOutlineNow() {
    clearTimeout(this.outlineTimer);
    for (const id of this.outlineCache.keys()) if (!this.docs.some((d) => d.id === id)) this.outlineCache.delete(id);
    for (const id of [...this.outlineKept.keys()]) if (!this.docs.some((d) => d.id === id)) this.dropKeptOutline(id);
    const d = this.active;
    for (const p of this.panes ?? []) if (!d || p.active !== d) this.showCrumbs(p, false);
    // The last tab closed: nothing of it stays in the bar or the panel.
    if (!d) {
      if (this.outlineOn) { this.outlinePanel.setName(''); this.outlinePanel.setItems([], 0); }
      return;
    }
    if (!this.outlineOn && !this.breadcrumbsOn) { for (const p of this.panes ?? []) this.showCrumbs(p, false); return; }
    // Its outline waits until the document is whole, when it is asked again.
    if (d.loading) return;
    const large = !d.viewer && !d.hex && (d.editor.docLength ? d.editor.docLength() : d.editor.getValue().length) >= SLICED_FROM;
    if (large && !this.cachedOutline(d)) {
      const items = this.outlineFromEdits(d);
      if (!items) { this.buildOutlineSliced(d); return; }
      this.cacheOutline(d, items);
    }
    const outline = this.outlineOf(d);
    const line = d.viewer || d.hex ? 0 : d.editor.lineColOf(d.editor.selectionStart).line;
    if (this.outlineOn) {
      this.outlinePanel.setName(d.name);
      this.outlinePanel.setItems(outline, line);
    }
    this.updateCrumbs(paneOf(d), outline, line);
  },
  updateCrumbs(pane, outline, line) {
    const p = this.panes[pane];
    const d = this.active;
    const chain = this.breadcrumbsOn && d && p.active === d && !d.viewer && !d.hex ? breadcrumbChain(outline, line) : [];
    if (!chain.length) { this.showCrumbs(p, false); p.crumbs.replaceChildren(); p.crumbsKey = ''; return; }
    // The same chain keeps its elements: a changed bar lays out and repaints the whole pane below it.
    const key = JSON.stringify([d.name, ...chain.map((e) => [e.kind, e.name, e.line])]);
    if (key === p.crumbsKey && !p.crumbs.hidden) return;
    p.crumbsKey = key;
    const parts = [el('span', { cls: 'crumb file', text: d.name })];
    for (const e of chain) {
      parts.push(el('span', { cls: 'crumb-sep', text: '›', attrs: { 'aria-hidden': 'true' } }),
        el('button', { cls: 'crumb', attrs: { type: 'button', tabindex: '-1', title: tr('{kind} · line {n}', { kind: kindLabel(e.kind), n: e.line + 1 }) },
          on: { mousedown: (ev) => ev.preventDefault(), click: () => this.gotoOutlineLine(e.line) } },
        el('span', { cls: 'crumb-glyph', text: KIND_GLYPHS[e.kind] ?? '·', attrs: { 'aria-hidden': 'true' } }), e.name));
    }
    p.crumbs.replaceChildren(...parts);
    this.showCrumbs(p, true);
  },
  // The bar takes its room from the top of the pane's text, so the lines at the
  // bottom of the view go out of sight when it appears: a caret that was in view
  // (a match just found, a line just reached) is kept in view.
  // An editor that knows where it last drew says so without a layout of the page, and
  // scrolls as it next draws: reading the view's height before and after the bar comes would
  // lay the page out twice more.
  showCrumbs(p, show) {
    if (p.crumbs.hidden === !show) return;
    if (this.pressHeld) { this.crumbsAfterPress = true; return; }
    const d = p.active;
    const ed = show && d && !d.viewer && !d.hex && d.editor.topLine ? d.editor : null;
    if (ed?.caretInView && ed.revealCaret) {
      const keep = ed.caretInView();
      p.crumbs.hidden = !show;
      if (keep) ed.revealCaret();
      return;
    }
    const top = ed?.topLine(), rows = ed?.visibleLines();
    p.crumbs.hidden = !show;
    if (!ed) return;
    const line = ed.lineColOf(ed.selectionStart).line;
    if (line < top || line > top + rows) return;
    const now = ed.visibleLines();
    if (line >= ed.topLine() + now) ed.scrollToLine(line - now + 1);
  },
  gotoOutlineLine(line) {
    const ed = this.active?.editor;
    if (!ed) return;
    ed.gotoLine(line + 1);
    ed.focus();
  },
};
