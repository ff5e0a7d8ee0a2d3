// Tabs and the two views: activation, tab strips, moving, pinning, closing
// with the unsaved-changes question, reopening and cycling by recent use.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { el, choiceBox, showContextMenu, errorText } from './kit.js';
import { shellWindow, isNative, nativeInfo } from './native.js';
import { fullPathText } from './format.js';
import { systemPath } from './workspace.js';
import { paneOf, pinnedOrder, insertInPane, pinPlacement, nextShown } from './tabs.js';
import { docLengthOf } from './app_status.js';
import { selectionRangesOf } from './texteditor.js';

/**
 * The reopen list keeps its last 20 tabs, and no more text than this altogether (in characters):
 * each entry holds a whole text, so a few closed big files would otherwise fill the memory.
 * The newest entry stays whatever its size.
 */
const REOPEN_TEXT_BUDGET = 64 * 1024 * 1024;
const entryLength = (c) => c.text.length + (c.saved?.length ?? 0);
export function trimReopenList(closed) {
  let total = closed.reduce((n, c) => n + entryLength(c), 0);
  while (closed.length > 20 || (closed.length > 1 && total > REOPEN_TEXT_BUDGET)) total -= entryLength(closed.shift());
}

/**
 * The clipboard's text for `ed`. The desktop web view's script interface answers an empty text when
 * the clipboard's owner offers it only in the X forms (as terminals do), though its own paste reads
 * those: the text is then taken from that paste, kept from the editor, so that it is pasted as any other.
 */
async function clipboardText(cb, ed) {
  const text = await cb.readText();
  if (text) return text;
  let pasted = '';
  const take = (e) => {
    pasted = e.clipboardData?.getData('text/plain') ?? '';
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  ed.focus();
  window.addEventListener('paste', take, true);
  try { document.execCommand('paste'); } catch { /* no paste of its own: the clipboard is empty */ } finally { window.removeEventListener('paste', take, true); }
  return pasted;
}

const clampRatio = (r) => Math.min(0.85, Math.max(0.15, Number.isFinite(r) ? r : 0.5));

export const tabsFeature = {
  initTabs() {
    this.focusPane = 0;
    this.splitRatio = clampRatio(readSetting('splitRatio', 0.5));
    this.splitStacked = !!readSetting('splitStacked', false);
    this.mru = [];
    this.cycling = null;
    this.lastSaved = new Map();
    this.savedMeta = new Map();
  },
  tabActions() {
    const A = this;
    return {
      'file.close': () => A.closeActive(), 'file.closeAll': () => A.closeAll(), 'file.closeOthers': () => A.closeOthers(),
      'file.closeLeft': () => A.closeSide(-1), 'file.closeRight': () => A.closeSide(1), 'file.closeSaved': () => A.closeSaved(),
      'file.reopen': () => A.reopenClosed(), 'tab.next': () => A.stepTab(1), 'tab.prev': () => A.stepTab(-1),
      'tab.mru': () => A.mruStep(1), 'tab.mruBack': () => A.mruStep(-1), 'tab.moveLeft': () => A.moveActiveTab(-1),
      'tab.moveRight': () => A.moveActiveTab(1), 'view.moveOther': () => A.moveToOtherView(), 'view.cloneOther': () => A.cloneToOtherView(),
      'view.focusOther': () => A.focusOtherView(), 'view.splitStacked': () => A.toggleSplitStacked(), 'tab.menu': () => A.activeTabMenu(),
      'file.copyPath': () => A.copyPath('full'), 'file.openFolder': () => A.openFolder(),
      'edit.cut': () => A.clipboard('cut'), 'edit.copy': () => A.clipboard('copy'), 'edit.paste': () => A.clipboard('paste'),
    };
  },
  buildPanes() {
    this.panes = [0, 1].map((n) => {
      const tabbar = el('div', { cls: 'tabs', attrs: { role: 'tablist', 'aria-label': tr('Open documents') } });
      const crumbs = el('div', { cls: 'crumbs', attrs: { role: 'navigation', 'aria-label': tr('Breadcrumbs'), hidden: true } });
      const host = el('div', { cls: 'editor-host' });
      return { n, el: el('div', { cls: 'pane pane-' + n }, tabbar, crumbs, host), tabbar, crumbs, host, active: null };
    });
    this.divider = el('div', { cls: 'split-divider', attrs: { role: 'separator' } });
    this.panesEl = el('div', { cls: 'panes' }, this.panes[0].el, this.divider, this.panes[1].el);
  },
  get tabbar() { return this.panes[this.focusPane].tabbar; },
  get editorHost() { return this.panes[this.focusPane].host; },
  setupPaneEvents() {
    // A strip's height is fixed to what its tabs measure, so that the strip lays itself out alone: a tab's text
    // changing then leaves the editor below unlaid and unpainted. The strip and every part of its tabs are watched,
    // so a font, zoom, skin or scroll bar that changes their size, or tabs taken away (their size drops to nothing),
    // refits it.
    // The fit waits for the frame that showed the change: fitted at once, it would lay the page out
    // twice in that frame, the start's first frame among them.
    if (typeof ResizeObserver === 'function') {
      this.tabFit = new ResizeObserver(() => {
        clearTimeout(this.tabFitTimer);
        this.tabFitTimer = setTimeout(() => { for (const p of this.panes) this.fitTabbar(p); }, 0);
      });
      this.cleanups.push(() => { this.tabFit.disconnect(); clearTimeout(this.tabFitTimer); });
    }
    for (const p of this.panes) {
      p.tabbar.addEventListener('wheel', (e) => {
        if (e.ctrlKey || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
        p.tabbar.scrollLeft += e.deltaY;
        e.preventDefault();
      }, { passive: false });
      p.el.addEventListener('focusin', () => this.focusView(p.n));
      p.host.addEventListener('contextmenu', (e) => { e.preventDefault(); this.editorMenu(p.n, e.clientX, e.clientY); });
      // Before the editor's own copy: a selection that runs into the part still being read would be copied short.
      for (const kind of ['copy', 'cut']) p.host.addEventListener(kind, (e) => { if (this.refuseShortCopy(p.active)) { e.preventDefault(); e.stopPropagation(); } }, true);
    }
  },
  /** Whether a copy of a document's selection is refused because the document is still being read up to it. */
  refuseShortCopy(d) {
    return !!d?.loading && d.editor.selectionEnd >= docLengthOf(d.editor) && this.refuseLoading(d);
  },
  docOfEditor(ed) { return this.docs.find((d) => d.editor === ed) ?? null; },
  docsIn(pane) { return this.docs.filter((d) => paneOf(d) === pane); },
  twinOf(d) { return d.twin && this.docs.includes(d.twin) ? d.twin : null; },

  markSaved(doc, text) {
    this.lastSaved.set(doc.id, text);
    this.savedMeta.set(doc.id, doc.encoding + '|' + doc.bom + '|' + doc.eol);
    // The clone takes the file's state at once: a text put in next (a reload) reaches it first,
    // and it would pass its older saved text back to the document.
    const twin = this.twinOf(doc);
    if (twin) this.syncTwin(doc, twin);
    // Typing on after a save must not join the step before it, or one undo would pass the saved text.
    for (const d of [doc, twin]) d?.editor?.closeUndoStep?.();
    if (!doc.temp) this.refreshGit(doc);
  },
  computeDirty(doc) {
    if (doc.viewer || doc.hex) { doc.dirty = false; return false; }
    const meta = this.savedMeta.get(doc.id);
    const now = doc.encoding + '|' + doc.bom + '|' + doc.eol;
    const saved = this.lastSaved.get(doc.id) ?? '';
    const ed = doc.editor;
    let dirty;
    if (meta !== undefined && meta !== now) dirty = true;
    else if (ed.docLength && ed.docLength() !== saved.length) dirty = true;
    // A text read in pieces is kept as the editor's snapshot, compared without making it one string.
    else if (typeof saved !== 'string' && ed.snapshot && typeof ed.snapshot().eq === 'function') dirty = !ed.sameAs(saved);
    else dirty = ed.getValue() !== String(saved);
    doc.dirty = dirty;
    return dirty;
  },

  activate(doc) {
    if (!doc) return;
    // Tab and typing go to this document now, so they must not walk another one's stops.
    this.clearSnippetSession();
    if (doc.pane === undefined) doc.pane = this.focusPane;
    this.previewActivating(doc);
    const pane = paneOf(doc);
    if (this.active === doc && this.panes[pane].active === doc && this.focusPane === pane) return;
    if (this.active !== doc) this.clearSearch();
    this.active = doc;
    this.focusPane = pane;
    this.noteCompareSide?.(doc);
    if (!this.cycling) this.touchMru(doc);
    this.showInPane(pane, doc);
    this.renderTabs();
    this.updateTitle();
    const wc = this.wordCounts.get(doc.id);
    if (!doc.viewer && (!wc || wc.len !== docLengthOf(doc.editor))) this.refreshStats(doc);
    this.updateStatus(doc.editor.status());
    this.refreshOutlineNow();
    // Focused last: the focus lays the window out at once, which then holds every change above.
    this.focusDoc(doc);
  },
  /** Gives the keys to what the tab shows: its editor, or the hex viewer's dump. */
  focusDoc(doc) {
    if (doc?.hex) doc.hex.focus(); else doc?.editor.focus();
  },
  focusView(pane) {
    // The preview's pane shows no document of its own.
    if (this.preview?.pane === pane) return;
    const doc = this.panes[pane].active;
    if (!doc || (this.active === doc && this.focusPane === pane)) return;
    if (this.active !== doc) { this.clearSearch(); this.clearSnippetSession(); }
    this.focusPane = pane;
    this.active = doc;
    this.noteCompareSide?.(doc);
    if (!this.cycling) this.touchMru(doc);
    this.renderTabs();
    this.updateStatus(doc.editor.status());
    this.updateTitle();
    this.refreshOutlineNow();
  },
  showInPane(pane, doc) {
    if (doc?.gitUnasked) { doc.gitUnasked = false; this.refreshGit(doc); }
    const p = this.panes[pane];
    const before = p.active;
    p.active = doc;
    if (this.preview?.pane === pane) { this.layoutPanes(); return; }
    let arrived = null;
    if (doc) {
      const shown = (doc.viewer ?? doc.hex)?.el ?? doc.editor.el;
      if (p.host.firstChild !== shown) {
        this.emptyPaneHost(p, before);
        p.host.replaceChildren(shown);
        if (!doc.viewer && !doc.hex) arrived = doc.editor;
      }
      p.host.hidden = false;
    } else this.emptyPaneHost(p, before);
    this.syncMinimapForPane(pane);
    this.layoutPanes();
    // Once the pane is shown and sized: a scroller that is not laid out cannot take its place back.
    arrived?.attached?.();
  },
  /** Empties a pane's host; the editor it showed keeps its place for when it is shown again. */
  emptyPaneHost(p, shown = p.active) {
    if (shown?.editor && p.host.firstChild === shown.editor.el) shown.editor.detaching?.();
    p.host.replaceChildren();
  },
  renderTabs() {
    this.scheduleSession();
    this.scheduleWatchSync?.();
    this.tabFit?.disconnect();
    for (const p of this.panes) {
      const previewed = this.preview?.pane === p.n;
      p.tabbar.replaceChildren(...(previewed ? [this.previewTab()] : []), ...this.docsIn(p.n).map((d) => this.tabEl(d, d === p.active && !previewed)));
      this.watchTabbar(p);
    }
    this.revealSelectedTabs();
    this.layoutPanes();
  },
  /**
   * Scrolls each strip's selected tab into view, in the next frame: scrolling lays the page out,
   * which done at once would be done again for whatever else changes before that frame.
   */
  revealSelectedTabs() {
    const reveal = () => { for (const p of this.panes) p.tabbar.querySelector('.tab.on')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' }); };
    if (typeof requestAnimationFrame !== 'function') { reveal(); return; }
    if (this.revealFrame) return;
    this.revealFrame = requestAnimationFrame(() => { this.revealFrame = 0; reveal(); });
  },
  updateTab(doc) {
    const twin = this.twinOf(doc);
    if (twin) this.syncTwin(doc, twin);
    if (!this.retextTabs()) this.renderTabs();
  },
  /**
   * When the strips hold the very tabs a rebuild would make, brings their names and tips up to date in place
   * and answers true, with the rest of a rebuild's effects; a rebuild would lay out the strip and the editor
   * below it again, and repaint both, for a dirty mark.
   */
  retextTabs() {
    const strips = this.panes.map((p) => {
      const previewed = this.preview?.pane === p.n;
      const list = this.docsIn(p.n);
      const tabs = p.tabbar.children;
      if (tabs.length !== list.length + (previewed ? 1 : 0)) return null;
      const own = previewed ? [...tabs].slice(1) : [...tabs];
      if (previewed && !tabs[0].classList.contains('preview-tab')) return null;
      const same = own.every((t, i) => t.doc === list[i] && t.className === this.tabClass(list[i], list[i] === p.active && !previewed));
      return same ? { p, own, previewed } : null;
    });
    if (strips.includes(null)) return false;
    this.scheduleSession();
    this.scheduleWatchSync?.();
    for (const { p, own, previewed } of strips) {
      if (previewed) {
        const fresh = this.previewTab();
        if (fresh.title !== p.tabbar.firstChild.title) { p.tabbar.firstChild.replaceWith(fresh); this.watchTabbar(p); }
      }
      for (const t of own) {
        const title = this.tabTitle(t.doc);
        if (t.title !== title) t.title = title;
        const name = t.querySelector('.tab-name');
        const text = this.tabName(t.doc);
        if (name.textContent !== text) name.textContent = text;
      }
    }
    this.revealSelectedTabs();
    this.layoutPanes();
    return true;
  },
  /** Watches a strip and every part of its tabs for a change of size that calls for a new height. */
  watchTabbar(p) {
    if (!this.tabFit) return;
    this.tabFit.observe(p.tabbar);
    for (const t of p.tabbar.children) for (const c of t.children) this.tabFit.observe(c);
  },
  /**
   * Fixes a shown strip's height to what its content takes: the tallest tab's parts with the tab's padding and
   * border, the strip's border and its scroll bar when the tabs overflow. With the height fixed, the strip is
   * contained: nothing inside it reaches the layout around it.
   */
  fitTabbar(p) {
    const bar = p.tabbar;
    if (!bar.isConnected) return;
    const cs = getComputedStyle(bar);
    const outer = parseFloat(cs.height);
    const box = bar.getBoundingClientRect().height;
    if (cs.display === 'none' || !(outer > 0) || !(box > 0)) return;
    // Under the style sheet's zoom an engine may give rectangles and computed sizes in different pixels: the strip's own pair gives the ratio.
    const scale = box / outer;
    const px = (v) => parseFloat(v) || 0;
    let tabs = 0;
    for (const t of bar.children) {
      const ts = getComputedStyle(t);
      let inner = 0;
      for (const c of t.children) {
        const m = getComputedStyle(c);
        inner = Math.max(inner, c.getBoundingClientRect().height / scale + px(m.marginTop) + px(m.marginBottom));
      }
      tabs = Math.max(tabs, inner + px(ts.paddingTop) + px(ts.paddingBottom) + px(ts.borderTopWidth) + px(ts.borderBottomWidth));
    }
    const borders = px(cs.borderTopWidth) + px(cs.borderBottomWidth);
    const scrollBar = Math.max(0, bar.offsetHeight - bar.clientHeight - Math.round(borders));
    const h = Math.round((tabs + borders + scrollBar) * 1000) / 1000;
    if (p.tabHeight === h) return;
    p.tabHeight = h;
    bar.style.height = h + 'px';
    bar.style.contain = 'strict';
  },
  syncTwin(doc, twin) {
    for (const k of ['name', 'drive', 'path', 'vfs', 'encoding', 'bom', 'eol', 'language', 'manualLanguage', 'mtime', 'missing', 'dirty']) twin[k] = doc[k];
    if (this.lastSaved.has(doc.id)) this.lastSaved.set(twin.id, this.lastSaved.get(doc.id));
    if (this.savedMeta.has(doc.id)) this.savedMeta.set(twin.id, this.savedMeta.get(doc.id)); else this.savedMeta.delete(twin.id);
  },
  tabTip(d) {
    let t = this.fullPath(d) ?? tr('{name} (not saved to a file yet)', { name: d.name });
    if (d.missing && !d.newFile) t += ' — ' + tr('deleted on disk');
    else if (d.dirty) t += ' — ' + tr('unsaved changes');
    if (this.twinOf(d)) t += ' — ' + tr('also shown in the other view');
    return t;
  },
  fullPath(d) { return d.drive && d.path ? fullPathText(d.drive, d.path, d.name) : null; },
  tabClass(d, on) { return 'tab' + (on ? ' on' : '') + (d.pinned ? ' pinned' : ''); },
  tabTitle(d) { return (d.pinned ? tr('Pinned') + '. ' : '') + this.tabTip(d); },
  tabName(d) { return (d.dirty ? '* ' : '') + d.name; },
  tabEl(d, on) {
    const x = d.pinned ? null : el('button', { cls: 'tab-x', text: '×', attrs: { type: 'button', tabindex: '-1', 'aria-label': tr('Close') },
      // The press takes no focus: focusing the other view would draw its tabs anew under the
      // pointer, and the click that follows would find no button to close with.
      on: { mousedown: (e) => { if (e.button === 0) e.preventDefault(); }, click: (e) => { e.stopPropagation(); this.closeDoc(d); } } });
    const tab = el('div', {
      cls: this.tabClass(d, on),
      attrs: { title: this.tabTitle(d), role: 'tab', 'aria-selected': String(on) },
      on: {
        mousedown: (e) => {
          if (e.button === 1) { e.preventDefault(); return; }
          if (e.button === 0 && !(x && x.contains(e.target))) {
            // Else the desktop web view starts a text selection that follows a drag into the line numbers.
            e.preventDefault();
            this.activate(d);
            this.startTabDrag(e, d);
          }
        },
        auxclick: (e) => {
          if (e.button !== 1) return;
          if (d.pinned) this.toast(tr('This tab is pinned: unpin it first (right-click the tab).'));
          else this.closeDoc(d);
        },
        contextmenu: (e) => { e.preventDefault(); this.activate(d); this.tabMenu(d, e.clientX, e.clientY); },
      },
    }, d.pinned ? el('span', { cls: 'tab-pin', text: '📌', attrs: { 'aria-hidden': 'true' } }) : null,
    el('span', { cls: 'tab-name', text: this.tabName(d) }), x);
    tab.doc = d;
    return tab;
  },
  layoutPanes() {
    const split = this.docs.some((d) => d.pane === 1) || this.preview?.pane === 1;
    this.panesEl.classList.toggle('split', split);
    this.panesEl.classList.toggle('stacked', split && this.splitStacked);
    this.panes[1].el.hidden = !split;
    this.divider.hidden = !split;
    const ratio = this.clampSplitRatio(this.splitRatio);
    this.panesEl.style.setProperty('--split-a', ratio + 'fr');
    this.panesEl.style.setProperty('--split-b', 1 - ratio + 'fr');
    for (const p of this.panes) p.el.classList.toggle('focused', split && p.n === this.focusPane);
  },
  /** The split ratio within the divider's limits; the preview leaves the text's pane at least half. */
  clampSplitRatio(r) {
    const c = clampRatio(r);
    if (this.preview?.pane === 1) return Math.max(0.5, c);
    if (this.preview?.pane === 0) return Math.min(0.5, c);
    return c;
  },
  setupDivider() {
    const d = this.divider;
    d.title = tr('Drag to resize the views; double-click for half and half');
    d.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      // Else the desktop web view starts a text selection that follows the drag across the views.
      e.preventDefault();
      try { d.setPointerCapture(e.pointerId); } catch { /* the drag still works */ }
      const move = (ev) => {
        const r = this.panesEl.getBoundingClientRect();
        const ratio = this.splitStacked ? (ev.clientY - r.top) / (r.height || 1) : (ev.clientX - r.left) / (r.width || 1);
        this.splitRatio = this.clampSplitRatio(ratio);
        this.layoutPanes();
      };
      const up = () => {
        d.removeEventListener('pointermove', move);
        d.removeEventListener('pointerup', up);
        d.removeEventListener('pointercancel', up);
        writeSetting('splitRatio', this.splitRatio);
      };
      d.addEventListener('pointermove', move);
      d.addEventListener('pointerup', up);
      d.addEventListener('pointercancel', up);
    });
    d.addEventListener('dblclick', () => { this.splitRatio = 0.5; writeSetting('splitRatio', 0.5); this.layoutPanes(); });
  },
  toggleSplitStacked() {
    this.splitStacked = !this.splitStacked;
    writeSetting('splitStacked', this.splitStacked);
    this.layoutPanes();
    this.toast(this.splitStacked ? tr('Split view: one above the other') : tr('Split view: side by side'));
  },
  cloneToOtherView(doc = this.active) {
    if (!doc) return;
    if (doc.viewer) return this.toast(tr('The huge-file viewer cannot be cloned; open the file a second time in the other view instead.'));
    if (doc.hex) return this.toast(tr('The hex viewer cannot be cloned; open the file a second time in the other view instead.'));
    if (this.refuseLoading(doc)) return;
    const twin = this.twinOf(doc);
    if (twin) return this.activate(twin);
    const ed = this.makeEditor();
    if (!doc.editor.link(ed)) {
      ed.dispose();
      return this.toast(tr('Clone to other view needs the new editor engine (Config > Classic editor engine: off).'));
    }
    const clone = { ...doc, id: this.seq++, editor: ed, pane: paneOf(doc) === 0 ? 1 : 0, twin: doc, isClone: true, pinned: false,
      path: doc.path ? [...doc.path] : undefined };
    doc.twin = clone;
    if (this.lastSaved.has(doc.id)) this.lastSaved.set(clone.id, this.lastSaved.get(doc.id));
    if (this.savedMeta.has(doc.id)) this.savedMeta.set(clone.id, this.savedMeta.get(doc.id));
    this.computeDirty(clone);
    this.docs.push(clone);
    this.applyDocLanguage(clone);
    this.applyEditorPrefs?.(clone);
    this.updateGitMarks?.(clone);
    ed.setSelection(doc.editor.selectionStart, doc.editor.selectionEnd);
    this.activate(clone);
    // The clone opens on the lines its original shows.
    ed.scrollToLine(doc.editor.topLine());
  },
  moveToOtherView(doc = this.active) {
    if (!doc) return;
    if (this.twinOf(doc)) return this.toast(tr('Its clone is already in the other view.'));
    if (paneOf(doc) === 0 && this.docsIn(0).length < 2) return this.toast(tr('Open a second tab first: the main view cannot be left empty.'));
    this.detachFromPane(doc);
    doc.pane = paneOf(doc) === 0 ? 1 : 0;
    this.normalizePanes();
    this.activate(doc);
    this.renderTabs();
  },
  detachFromPane(doc) {
    const p = this.panes[paneOf(doc)];
    if (p.active !== doc) return;
    this.showInPane(p.n, nextShown(this.docsIn(p.n), doc));
  },
  normalizePanes() {
    if (this.docsIn(0).length || !this.docsIn(1).length) return;
    const shown = this.panes[1].active;
    for (const d of this.docs) d.pane = 0;
    this.emptyPaneHost(this.panes[1]);
    this.panes[1].active = null;
    if (this.focusPane === 1) this.focusPane = 0;
    this.showInPane(0, shown ?? this.docs[0]);
  },
  focusOtherView() {
    const other = this.panes[this.focusPane === 0 ? 1 : 0].active;
    if (!other) return this.toast(tr('There is no second view: use "Move to other view" on a tab first.'));
    this.activate(other);
  },
  stepTab(delta) {
    if (!this.active) return;
    const list = this.docsIn(paneOf(this.active));
    if (list.length < 2) { this.toast(tr('There is no other tab.')); return; }
    const i = list.indexOf(this.active);
    this.activate(list[(i + delta + list.length) % list.length]);
  },
  moveTab(from, to) {
    if (from === to || from < 0 || from >= this.docs.length) return;
    const [d] = this.docs.splice(from, 1);
    this.docs.splice(Math.max(0, Math.min(this.docs.length, to)), 0, d);
    this.normalizePinnedOrder();
    this.renderTabs();
  },
  moveActiveTab(delta) {
    const d = this.active;
    if (!d) return;
    const list = this.docsIn(paneOf(d));
    const n = list[list.indexOf(d) + delta];
    if (n) this.moveTab(this.docs.indexOf(d), this.docs.indexOf(n));
    else this.toast(delta < 0 ? tr('The tab is already the first one.') : tr('The tab is already the last one.'));
  },
  startTabDrag(e, doc) {
    const x0 = e.clientX;
    let dragging = false;
    let target = null;
    const clear = () => document.querySelectorAll('.tab.dragging, .tab.drop-before, .tab.drop-after').forEach((t) => t.classList.remove('dragging', 'drop-before', 'drop-after'));
    const move = (ev) => {
      if (!dragging && Math.abs(ev.clientX - x0) < 5) return;
      dragging = true;
      clear();
      const pane = this.paneAt(ev.clientX, ev.clientY, paneOf(doc));
      const index = this.dropIndexAt(pane, ev.clientX);
      target = { pane, index };
      const tabs = [...this.panes[pane].tabbar.querySelectorAll('.tab')];
      tabs.find((t) => t.doc === doc)?.classList.add('dragging');
      if (tabs[index]) tabs[index].classList.add('drop-before'); else tabs[tabs.length - 1]?.classList.add('drop-after');
    };
    const up = () => {
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', up, true);
      if (dragging && target) { clear(); this.dropTab(doc, target.pane, target.index); }
    };
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', up, true);
  },
  dropIndexAt(pane, x) {
    const tabs = [...this.panes[pane].tabbar.querySelectorAll('.tab')];
    const i = tabs.findIndex((t) => { const r = t.getBoundingClientRect(); return r.left + r.width / 2 > x; });
    return i < 0 ? tabs.length : i;
  },
  paneAt(x, y, fallback) {
    for (const p of this.panes) {
      if (p.el.hidden) continue;
      const r = p.tabbar.getBoundingClientRect();
      if (r.width && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return p.n;
    }
    return fallback;
  },
  dropTab(doc, pane, index) {
    const own = paneOf(doc);
    if (pane === own) {
      const list = this.docsIn(pane);
      const at = list.indexOf(doc);
      if (index > at) index--;
      if (index === at) return this.renderTabs();
    } else {
      if (own === 0 && this.docsIn(0).length < 2) return this.renderTabs();
      // A document and its clone always sit in different views.
      if (this.twinOf(doc)) { this.renderTabs(); return this.toast(tr('Its clone is already in the other view.')); }
      this.detachFromPane(doc);
    }
    const rest = this.docs.filter((d) => d !== doc);
    doc.pane = pane;
    this.docs = insertInPane(rest, doc, pane, index);
    this.normalizePanes();
    this.normalizePinnedOrder();
    this.activate(doc);
    this.renderTabs();
  },
  setPinned(doc, on) {
    if (!!doc.pinned === !!on) return;
    doc.pinned = !!on;
    this.docs = pinPlacement(this.docs, doc);
    this.renderTabs();
    this.scheduleSession();
    this.toast(on ? tr('Tab pinned') : tr('Tab unpinned'));
  },
  normalizePinnedOrder() { this.docs = pinnedOrder(this.docs); },

  async closeDoc(doc = this.active) {
    if (!doc || !this.docs.includes(doc)) return;
    const twin = this.twinOf(doc);
    if (doc.dirty && !twin) {
      const v = await choiceBox(tr('Unsaved changes'), tr('Save changes to "{name}"?', { name: doc.name }), [
        { label: tr('Save'), value: 'save', primary: true, key: 's' }, { label: tr("Don't save"), value: 'discard', key: 'd' }, { label: tr('Cancel'), value: null }]);
      if (!v) return;
      if (v === 'save' && !(await this.saveDoc(doc))) return;
      if (!this.docs.includes(doc)) return;
    }
    this.compareDocClosing(doc);
    this.lspForget(doc);
    const pane = paneOf(doc);
    const wasActive = this.active === doc;
    if (this.preview?.doc === doc) this.endPreview();
    this.detachFromPane(doc);
    this.docs = this.docs.filter((d) => d !== doc);
    if (twin) { twin.twin = undefined; twin.isClone = false; doc.twin = undefined; }
    // A document closed while it was still being read holds only part of its file.
    else if (!doc.temp && !doc.viewer && !doc.hex && !doc.loading) {
      // A clean text is its own saved text: it is kept once.
      this.closed.push({ name: doc.name, text: doc.editor.getValue(), saved: doc.dirty ? this.lastSaved.get(doc.id) : undefined, savedMeta: this.savedMeta.get(doc.id), doc: { name: doc.name, drive: doc.drive, path: doc.path, vfs: doc.vfs,
        encoding: doc.encoding, bom: doc.bom, eol: doc.eol, language: doc.language, manualLanguage: doc.manualLanguage, mtime: doc.mtime, dirty: false } });
      trimReopenList(this.closed);
    }
    this.forgetDoc(doc);
    this.normalizePanes();
    if (wasActive) {
      this.active = null;
      const next = this.panes[pane].active ?? this.panes[pane === 0 ? 1 : 0].active ?? this.panes[0].active;
      if (next) this.activate(next); else this.renderEmpty();
    } else this.renderTabs();
    this.sessionAfterClose();
  },
  /**
   * Saves the session at once rather than after the pause: until then the record still names a
   * closed tab's unsaved text, which a crash would bring back. Not awaited, so the tab goes first.
   */
  sessionAfterClose() { this.saveSessionNow(); },
  /** Everything the page keeps for a document it has just taken out of `docs`: a closed file's text must not stay behind. */
  forgetDoc(doc) {
    this.wordCounts.delete(doc.id);
    this.wordTallies.get(doc.id)?.stop();
    this.wordTallies.delete(doc.id);
    this.wordsAhead.delete(doc.id);
    this.wordTrees.delete(doc.id);
    this.lastSaved.delete(doc.id);
    this.savedMeta.delete(doc.id);
    this.forgetOutline(doc);
    this.dropKeptOutline(doc.id);
    doc.viewer?.close();
    doc.hex?.close();
    doc.editor.dispose();
  },
  closeActive() { return this.closeDoc(this.active); },
  async closeMany(list) {
    if (!list.length) { this.toast(tr('No tabs to close.')); return; }
    for (const d of list) {
      if (!this.docs.includes(d)) continue;
      await this.closeDoc(d);
      if (this.docs.includes(d)) return;
    }
  },
  closeOthers(doc = this.active) { return this.closeMany(this.docs.filter((d) => d !== doc && !d.pinned)); },
  closeSide(dir, doc = this.active) {
    if (!doc) return;
    const list = this.docsIn(paneOf(doc));
    const i = list.indexOf(doc);
    return this.closeMany((dir < 0 ? list.slice(0, i) : list.slice(i + 1)).filter((d) => !d.pinned));
  },
  closeSaved() { return this.closeMany(this.docs.filter((d) => !d.pinned && !d.dirty)); },
  async resolveUnsaved() {
    for (const d of [...this.docs]) {
      if (!d.dirty || (d.isClone && this.twinOf(d))) continue;
      if (!this.docs.includes(d)) continue;
      this.activate(d);
      const v = await choiceBox(tr('Unsaved changes'), tr('Save changes to "{name}"?', { name: d.name }), [
        { label: tr('Save'), value: 'save', primary: true, key: 's' }, { label: tr("Don't save"), value: 'discard', key: 'd' }, { label: tr('Cancel'), value: null }]);
      if (!v) return false;
      if (v === 'save' && !(await this.saveDoc(d))) return false;
    }
    return true;
  },
  async closeAll() {
    if (!(await this.resolveUnsaved())) return;
    this.endPreview();
    for (const d of this.docs.filter((x) => !x.pinned)) {
      // Ending a comparison closes its own documents.
      if (!this.docs.includes(d)) continue;
      this.compareDocClosing(d);
      this.lspForget(d);
      this.detachFromPane(d);
      this.docs = this.docs.filter((x) => x !== d);
      this.forgetDoc(d);
      this.normalizePanes();
    }
    this.active = null;
    const last = this.docs[this.docs.length - 1];
    if (last) this.activate(last); else this.renderEmpty();
    this.sessionAfterClose();
  },
  renderEmpty() {
    for (const p of this.panes) { p.active = null; p.host.replaceChildren(); p.tabbar.replaceChildren(); }
    this.focusPane = 0;
    this.panes[0].host.hidden = true;
    this.layoutPanes();
    for (const s of [this.statusLine, this.statusLen, this.statusLang, this.statusEnc, this.statusEol, this.statusLarge, this.statusGit, this.statusEc]) { s.textContent = ''; s.removeAttribute('title'); }
    this.refreshOutlineNow();
    document.title = 'Penwick';
    this.shownTitle = 'Penwick';
    shellWindow()?.setTitle('Penwick').catch(() => {});
  },
  reopenClosed() {
    const c = this.closed.pop();
    if (!c) return this.toast(tr('No closed tab to reopen.'));
    const doc = { id: this.seq++, ...c.doc, path: c.doc.path ? [...c.doc.path] : undefined, dirty: false, editor: this.makeEditor(), pinned: false };
    doc.editor.setValue(c.text);
    this.applyDocLanguage(doc);
    // The text as last saved comes back too, so a tab closed with unsaved changes is dirty again.
    this.lastSaved.set(doc.id, c.saved ?? c.text);
    if (c.savedMeta !== undefined) this.savedMeta.set(doc.id, c.savedMeta); else this.savedMeta.delete(doc.id);
    this.computeDirty(doc);
    this.docs.push(doc);
    doc.pane = this.focusPane;
    this.activate(doc);
  },
  touchMru(doc) {
    const open = new Set(this.docs.map((d) => d.id));
    this.mru = [doc.id, ...this.mru.filter((id) => id !== doc.id && open.has(id))];
  },
  mruDocs() {
    const byId = new Map(this.docs.map((d) => [d.id, d]));
    const list = this.mru.map((id) => byId.get(id)).filter(Boolean);
    return [...list, ...this.docs.filter((d) => !list.includes(d))];
  },
  mruStep(delta) {
    if (this.docs.length < 2) { this.toast(tr('There is no other tab.')); return; }
    if (!this.cycling) {
      this.cycling = { list: this.mruDocs(), index: 0 };
      const endKey = (e) => { if (e.key === 'Control' || e.key === 'Meta') this.endCycle(); };
      const other = (e) => { if (!['Tab', 'Control', 'Shift', 'Meta'].includes(e.key)) this.endCycle(); };
      const end = () => this.endCycle();
      window.addEventListener('keyup', endKey, true);
      window.addEventListener('keydown', other, true);
      window.addEventListener('mousedown', end, true);
      window.addEventListener('blur', end);
      this.cycleOff = () => {
        window.removeEventListener('keyup', endKey, true);
        window.removeEventListener('keydown', other, true);
        window.removeEventListener('mousedown', end, true);
        window.removeEventListener('blur', end);
      };
    }
    const c = this.cycling;
    c.index = (c.index + delta + c.list.length) % c.list.length;
    const d = c.list[c.index];
    if (this.docs.includes(d)) this.activate(d);
  },
  endCycle() {
    if (!this.cycling) return;
    this.cycleOff?.();
    this.cycling = null;
    if (this.active) this.touchMru(this.active);
  },
  updateTitle() {
    if (!this.active) return;
    const t = (this.active.dirty ? '* ' : '') + this.active.name + ' - Penwick';
    if (t === document.title && t === this.shownTitle) return;
    document.title = t;
    this.shownTitle = t;
    if (isNative()) shellWindow()?.setTitle(t)?.catch?.(() => {});
  },

  // --- tab and editor menus, clipboard and paths --------------------------

  tabMenu(doc, x, y) {
    const list = this.docsIn(paneOf(doc));
    const i = list.indexOf(doc);
    const noFile = !doc.vfs || !doc.path;
    const k = (id) => this.keymap.keysFor(id)[0] ?? '';
    const second = paneOf(doc) === 1;
    return showContextMenu([
      { title: tr('Close'), keys: k('file.close'), run: () => this.closeDoc(doc) },
      { title: tr('Close other tabs'), disabled: this.docs.length < 2, run: () => this.closeOthers(doc) },
      { title: tr('Close tabs to the left'), disabled: i === 0, run: () => this.closeSide(-1, doc) },
      { title: tr('Close tabs to the right'), disabled: i === list.length - 1, run: () => this.closeSide(1, doc) },
      { title: tr('Close saved tabs'), disabled: !this.docs.some((d) => !d.dirty), run: () => this.closeSaved() },
      { title: tr('Reopen closed tab'), keys: k('file.reopen'), disabled: !this.closed.length, run: () => this.reopenClosed() },
      { sep: true, title: doc.pinned ? tr('Unpin the tab') : tr('Pin the tab'), run: () => this.setPinned(doc, !doc.pinned) },
      { title: tr('File history...'), disabled: noFile, run: () => this.openHistory(doc) },
      { title: tr('Copy full path'), disabled: noFile, run: () => this.copyPath('full', doc) },
      { title: tr('Copy file name'), run: () => this.copyPath('name', doc) },
      { title: tr('Copy folder path'), disabled: noFile, run: () => this.copyPath('folder', doc) },
      { title: tr('Open containing folder'), disabled: noFile || !isNative(), run: () => this.openFolder(doc) },
      { title: tr('Open in hex editor'), disabled: noFile || !!doc.viewer || !!doc.hex, run: () => this.openHex(doc.vfs, doc.path, doc.name) },
      { sep: true, title: tr('Move tab left'), keys: k('tab.moveLeft'), disabled: i === 0, run: () => this.moveActiveTab(-1) },
      { title: tr('Move tab right'), keys: k('tab.moveRight'), disabled: i === list.length - 1, run: () => this.moveActiveTab(1) },
      { title: second ? tr('Move back to the main view') : tr('Move to other view'), keys: k('view.moveOther'),
        disabled: (!second && this.docsIn(0).length < 2) || !!this.twinOf(doc), run: () => this.moveToOtherView(doc) },
      { title: this.twinOf(doc) ? tr('Go to the clone in the other view') : tr('Clone to other view'), keys: k('view.cloneOther'),
        disabled: this.editorEngine !== 'cm6', run: () => this.cloneToOtherView(doc) },
    ], x, y).finally(() => this.keysBackToText());
  },
  activeTabMenu() {
    const d = this.active;
    if (!d) return;
    const tab = [...this.panes[paneOf(d)].tabbar.querySelectorAll('.tab')].find((t) => t.doc === d);
    const r = tab?.getBoundingClientRect();
    return this.tabMenu(d, r ? r.left : 40, r ? r.bottom : 60);
  },
  editorMenu(pane, x, y) {
    this.focusView(pane);
    const d = this.panes[pane].active;
    const ed = d?.editor;
    // A right click outside the selection puts the caret there, as a press does, so that Paste and
    // Toggle bookmark act where the menu was asked for. The desktop web view leaves the caret.
    // A click inside any piece of a rectangle or of several selections keeps them all.
    const at = !d?.viewer && !d?.hex ? ed?.posAtCoords?.(x, y) : null;
    const selected = () => (ed ? selectionRangesOf(ed).filter((r) => r.from < r.to) : []);
    if (typeof at === 'number' && !selected().some((r) => at >= r.from && at <= r.to)) ed.setSelection(at);
    const empty = !selected().length;
    const viewer = !!(d?.viewer || d?.hex);
    const k = (id) => this.keymap.keysFor(id)[0] ?? '';
    const spelling = this.spellMenuItems(d, x, y);
    return showContextMenu([
      ...spelling,
      { sep: spelling.length > 0, title: tr('Cut'), keys: k('edit.cut'), disabled: viewer || empty, run: () => this.clipboard('cut') },
      { title: tr('Copy'), keys: k('edit.copy'), disabled: empty, run: () => this.clipboard('copy') },
      { title: tr('Paste'), keys: k('edit.paste'), disabled: viewer, run: () => this.clipboard('paste') },
      { title: tr('Select all'), keys: k('edit.selectAll'), run: () => ed?.selectAll() },
      { sep: true, title: tr('Toggle bookmark'), keys: k('bookmark.toggle'), disabled: !d || viewer, run: () => this.exec('bookmark.toggle') },
      { title: tr('Bookmarks...'), disabled: !d || viewer, run: () => this.exec('bookmark.list') },
      { sep: true, title: tr('Open in hex editor'), keys: k('file.viewHex'), disabled: !d?.vfs || !d?.path || viewer, run: () => this.exec('file.viewHex') },
      ...(!this.minimapOn && d && !viewer ? [{ sep: true, title: tr('Open preview'), run: () => this.toggleMinimap() }] : []),
    ], x, y).finally(() => this.keysBackToText());
  },
  async clipboard(kind) {
    const d = this.active;
    if (!d) return;
    const ed = d.editor;
    if (kind === 'copy' ? this.refuseShortCopy(d) : this.refuseLoading(d)) return;
    try {
      const cb = navigator.clipboard;
      if (!cb) throw new Error('no clipboard');
      // Every range of the selection, as the keys do: the texts one a line, and a paste of as many
      // lines as there are ranges gives each range its line.
      if (kind === 'paste') {
        const text = (await clipboardText(cb, ed)).replace(/\r\n?/g, '\n');
        const lines = text.split('\n'), n = selectionRangesOf(ed).length;
        ed.replaceSelections(n > 1 && lines.length === n ? (_, i) => lines[i] : () => text);
      } else if (selectionRangesOf(ed).some((r) => r.from < r.to)) {
        await cb.writeText(ed.selectedText());
        if (kind === 'cut') ed.replaceSelections(() => '');
      } else this.toast(tr('Nothing is selected.'));
      ed.focus();
    } catch {
      ed.focus();
      let ok = false;
      try { ok = document.execCommand(kind); } catch { ok = false; }
      if (!ok) this.toast(tr('The clipboard is not available here; use Ctrl+X / Ctrl+C / Ctrl+V.'), 'error');
    }
  },
  /** Copies `text`, or the text a promise answers; a promise that fails fails the copy with its own error. */
  async copyText(text, what) {
    const coming = typeof text === 'string' ? null : Promise.resolve(text);
    try {
      const cb = navigator.clipboard;
      // Text still to come goes in as a clipboard item at once: the web view lets a page write
      // the clipboard only while the click that asked is being handled, not after a wait.
      if (coming && typeof ClipboardItem === 'function' && cb?.write) {
        await cb.write([new ClipboardItem({ 'text/plain': coming.then((t) => new Blob([t], { type: 'text/plain' })) })]);
      } else await cb.writeText(coming ? await coming : text);
      this.toast(tr('Copied: {what}', { what }));
    } catch {
      // A text that could not be made fails the copy with its own error.
      if (coming) await coming;
      this.toast(tr('The clipboard is not available here; use Ctrl+X / Ctrl+C / Ctrl+V.'), 'error');
    }
  },
  copyPath(kind, doc = this.active) {
    if (!doc) return;
    if (kind === 'name') return this.copyText(doc.name, doc.name);
    if (!this.fullPath(doc)) return this.toast(tr('"{name}" is not saved to a file yet.', { name: doc.name }));
    const text = systemPath(doc.drive, kind === 'full' ? [...doc.path, doc.name] : doc.path, nativeInfo());
    return this.copyText(text, text);
  },
  async openFolder(doc = this.active) {
    if (!doc) return;
    if (!doc.vfs || !doc.path) return this.toast(tr('"{name}" is not saved to a file yet.', { name: doc.name }));
    try { await doc.vfs.open(doc.path); } catch (e) { this.toast(errorText(e), 'error'); }
  },
};
