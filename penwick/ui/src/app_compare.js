// Compare and version control on the hub: two documents side by side with
// their changed lines coloured and a bar to step and copy changes; gutter
// marks of every file in a git working tree against its last commit; the
// branch in the status bar; and the source-control picker.
import { tr, trPlural } from './i18n.js';
import { el, pickFromList, progressBox, errorText } from './kit.js';
import { isNative, invoke } from './native.js';
import { decodeText } from './encoding.js';
import { lineDiff, diffCounts } from './linediff.js';
import { compareBlocks, blockLineMarks, mapLineAcross, changeIndexFrom, blockAtLine, copyBlock, changeMarksOf } from './compare.js';
import { versionTime } from './historydialog.js';
import { engineOf } from './texteditor.js';
import { paneOf } from './tabs.js';

const MARKS_LIMIT = 2_000_000;
const frames = (n, fn) => (n <= 0 ? fn() : requestAnimationFrame(() => frames(n - 1, fn)));

export const compareFeature = {
  initCompare() {
    this.cmp = null;
    this.gitState = new Map();
    this.gitTimers = new Map();
  },
  compareActions() {
    return {
      'compare.tabs': () => this.compareWithTab(), 'compare.disk': () => this.compareWithDisk(), 'compare.version': () => this.compareWithVersion(),
      'compare.git': () => this.compareWithHead(), 'git.panel': () => this.gitPanel(), 'compare.next': () => this.stepChange(1), 'compare.prev': () => this.stepChange(-1),
      'compare.copyRight': () => this.copyChange(true), 'compare.copyLeft': () => this.copyChange(false), 'compare.end': () => (this.cmp ? this.endCompare() : this.toast(tr('Nothing is being compared (View > Compare).'))),
    };
  },
  buildCompareBar() {
    if (this.cmpBar) return this.cmpBar;
    const tip = (id) => { const c = this.cmdById?.get(id); const k = this.keymap?.keysFor(id)?.[0]; return (c?.title ?? '') + (k ? ' (' + k + ')' : ''); };
    const btn = (text, id, fn, cls = 'btn') => el('button', { cls, text, attrs: { type: 'button', tabindex: '-1', title: tip(id) },
      on: { mousedown: (e) => e.preventDefault(), click: fn } });
    this.cmpTitle = el('span', { cls: 'cmp-title' });
    this.cmpBar = el('div', { cls: 'cmp-bar', attrs: { role: 'toolbar', hidden: true } }, this.cmpTitle, el('span', { cls: 'grow' }),
      btn('▲ ' + tr('Previous'), 'compare.prev', () => this.stepChange(-1)), btn(tr('Next') + ' ▼', 'compare.next', () => this.stepChange(1)),
      btn(tr('Copy to the right') + ' →', 'compare.copyRight', () => this.copyChange(true)), btn('← ' + tr('Copy to the left'), 'compare.copyLeft', () => this.copyChange(false)),
      btn('×', 'compare.end', () => this.endCompare(), 'btn dlg-x cmp-x'));
    return this.cmpBar;
  },
  /** A read-only copy of a text beside a document: its encoding and language, no file. */
  makeTempDoc(name, text, base) {
    const editor = this.makeEditor();
    const doc = { id: this.seq++, name, encoding: base.encoding, bom: base.bom, eol: base.eol, language: base.language, manualLanguage: true,
      editor, dirty: false, mtime: 0, temp: true };
    editor.setValue(text);
    this.applyDocLanguage(doc);
    this.applyEditorPrefs?.(doc);
    editor.setReadOnly(true);
    this.markSaved(doc, text);
    return doc;
  },
  startCompare(left, right) {
    if (engineOf(left.editor) !== 'cm6') {
      // A copy made for this compare goes with it.
      if (right.temp && !this.docs.includes(right)) right.editor.dispose();
      return this.toast(tr('Compare needs the new editor engine (Settings > Editor).'));
    }
    if (this.cmp) this.endCompare();
    if (this.preview) this.endPreview?.();
    // A clone in the second view compares as its twin in the first, which shows the same text:
    // moved there itself, it would have sat in one view with its twin.
    const twin = this.twinOf(left);
    if (twin && paneOf(left) === 1 && paneOf(twin) === 0) left = twin;
    if (!this.docs.includes(right)) this.docs.push(right);
    this.cmp = { left, right, blocks: [], timer: 0, syncing: false };
    this.placeCompare(left);
    left.editor.onScroll = () => this.syncCompareScroll(true);
    right.editor.onScroll = () => this.syncCompareScroll(false);
    this.buildCompareBar().hidden = false;
    this.refreshCompare();
    if (this.cmp.blocks.length) this.stepChange(1, true);
  },
  /** The left side in the first view and the right one in the second, `focus` the active one. */
  placeCompare(focus) {
    const { left, right } = this.cmp;
    left.pane = 0;
    right.pane = 1;
    this.normalizePinnedOrder?.();
    this.activate(focus);
    this.showInPane(focus === left ? 1 : 0, focus === left ? right : left);
    this.renderTabs();
  },
  /** Keeps which side of a compare the user worked in last. */
  noteCompareSide(doc) {
    if (this.cmp && (doc === this.cmp.left || doc === this.cmp.right)) this.cmp.lastSide = doc;
  },
  /** Stepping and copying act on what the user sees: a side that another tab hid comes back first. */
  compareOnScreen(c) {
    if (this.panes[0].active === c.left && this.panes[1].active === c.right && paneOf(c.left) === 0 && paneOf(c.right) === 1) return;
    // From the side the user last worked in.
    this.placeCompare(this.active === c.right || (this.active !== c.left && c.lastSide === c.right) ? c.right : c.left);
  },
  scheduleCompare(doc) {
    const c = this.cmp;
    if (!c || (doc !== c.left && doc !== c.right)) return;
    clearTimeout(c.timer);
    c.timer = setTimeout(() => this.refreshCompare(), 250);
  },
  refreshCompare() {
    const c = this.cmp;
    if (!c) return;
    const script = lineDiff(c.left.editor.getValue().split('\n'), c.right.editor.getValue().split('\n'));
    const prefix = c.left.name + ' ↔ ' + c.right.name;
    if (!script) {
      c.blocks = [];
      c.left.editor.setLineMarks([]);
      c.right.editor.setLineMarks([]);
      this.cmpTitle.textContent = prefix + ': ' + tr('too different to compare line by line');
      return;
    }
    c.blocks = compareBlocks(script);
    const marks = blockLineMarks(c.blocks);
    // One reading for every compare, whatever the right side is: from the left text to the
    // right one, so a line only the left side has is removed there.
    c.left.editor.setLineMarks(marks.left);
    c.right.editor.setLineMarks(marks.right);
    const { added, removed } = diffCounts(script);
    this.cmpTitle.textContent = prefix + ': ' + (c.blocks.length
      ? trPlural('{n} change', '{n} changes', c.blocks.length) + ' (+' + added + ' \u2212' + removed + ')' : tr('no differences'));
  },
  syncCompareScroll(fromLeft) {
    const c = this.cmp;
    if (!c || c.syncing) return;
    c.syncing = true;
    const [from, to] = fromLeft ? [c.left, c.right] : [c.right, c.left];
    to.editor.scrollToLine(mapLineAcross(c.blocks, from.editor.topLine(), fromLeft));
    frames(2, () => { if (this.cmp === c) c.syncing = false; });
  },
  stepChange(dir, fromStart = false) {
    const c = this.cmp;
    if (!c) return this.toast(tr('Nothing is being compared (View > Compare).'));
    if (!c.blocks.length) return this.toast(tr('No differences.'));
    this.compareOnScreen(c);
    const onRight = this.active === c.right;
    const side = onRight ? c.right : c.left, other = onRight ? c.left : c.right;
    const caret = fromStart ? -1 : side.editor.status().line - 1;
    const i = changeIndexFrom(c.blocks, caret, !onRight, dir);
    const b = c.blocks[i];
    const mine = onRight ? b.bStart : b.aStart, theirs = onRight ? b.aStart : b.bStart;
    c.syncing = true;
    side.editor.gotoLine(mine + 1);
    side.editor.scrollToLine(Math.max(0, mine - 3));
    other.editor.scrollToLine(Math.max(0, theirs - 3));
    frames(2, () => { if (this.cmp === c) c.syncing = false; });
    this.cmpTitle.dataset.at = String(i + 1);
    this.toast(tr('Change {i} of {n}', { i: i + 1, n: c.blocks.length }));
  },
  copyChange(toRight) {
    const c = this.cmp;
    if (!c) return this.toast(tr('Nothing is being compared (View > Compare).'));
    const target = toRight ? c.right : c.left, source = toRight ? c.left : c.right;
    if (target.editor.isReadOnly()) return this.toast(tr('That side is a read-only copy; copy the change the other way.'));
    this.compareOnScreen(c);
    const onRight = this.active === c.right;
    const caretSide = onRight ? c.right : c.left;
    const i = blockAtLine(c.blocks, caretSide.editor.status().line - 1, !onRight);
    if (i < 0) return this.toast(tr('Put the caret in a coloured change first (Alt+F5 goes to the next one).'));
    target.editor.replaceAll(copyBlock(source.editor.getValue(), target.editor.getValue(), c.blocks[i], toRight));
    this.refreshCompare();
  },
  endCompare() {
    const c = this.cmp;
    if (!c) return;
    this.cmp = null;
    clearTimeout(c.timer);
    for (const d of [c.left, c.right]) {
      d.editor.onScroll = null;
      if (this.docs.includes(d)) d.editor.setLineMarks([]);
    }
    if (this.cmpBar) this.cmpBar.hidden = true;
    for (const d of [c.left, c.right]) if (d.temp && this.docs.includes(d)) this.closeDoc(d);
  },
  /** Before a document closes: a compare showing it ends, its git state goes. */
  compareDocClosing(doc) {
    if (this.cmp && (this.cmp.left === doc || this.cmp.right === doc)) this.endCompare();
    clearTimeout(this.gitTimers.get(doc.id));
    this.gitTimers.delete(doc.id);
    this.gitState.delete(doc.id);
  },

  compareWithTab() {
    const a = this.active;
    if (!a) return;
    const others = this.docs.filter((d) => d !== a && !d.temp && !d.viewer && !d.hex && this.twinOf(a) !== d && this.twinOf(d) !== a);
    if (!others.length) return this.toast(tr('Open a second tab to compare with.'));
    return pickFromList(tr('Compare "{name}" with', { name: a.name }), others.map((d) => ({ label: (d.dirty ? '* ' : '') + d.name, hint: this.fullPath(d) ?? '', value: d })))
      .then((d) => { if (d && this.docs.includes(d) && this.docs.includes(a)) this.startCompare(a, d); });
  },
  async compareWithDisk() {
    const a = this.active;
    if (!a) return;
    if (!a.vfs || !a.path) return this.toast(tr('"{name}" is not saved to a file yet.', { name: a.name }));
    let text;
    try {
      text = decodeText(await a.vfs.readBytes([...a.path, a.name])).text;
    } catch (e) {
      return this.toast(`${tr('Cannot open "{name}".', { name: a.name })} ${errorText(e)}`, 'error');
    }
    if (!this.docs.includes(a)) return;
    this.startCompare(a, this.makeTempDoc(tr('{name} (on disk)', { name: a.name }), text, a));
  },
  async compareWithVersion() {
    const a = this.active;
    if (!a) return;
    if (!a.vfs || !a.path) return this.toast(tr('"{name}" is not saved to a file yet: there is no history.', { name: a.name }));
    const versions = (await this.versionsOf(a)).reverse();
    if (!versions.length) return this.toast(tr('No earlier version of "{name}" yet. Penwick keeps the version on disk each time it saves over it.', { name: a.name }));
    const id = await pickFromList(tr('Compare with a kept version'), versions.map((v) => ({ label: versionTime(v.time), hint: tr('{n} lines', { n: v.lines }), value: v.id })),
      { noFilter: true });
    if (id === null || id === undefined || !this.docs.includes(a)) return;
    const v = await this.history.get(id);
    if (!v) return this.toast(tr('This version is no longer available.'));
    this.startCompare(a, this.makeTempDoc(tr('{name} (version of {when})', { name: a.name, when: versionTime(v.time) }), v.text, a));
  },
  async compareWithHead() {
    const a = this.active;
    if (!a) return;
    if (!a.vfs || !a.path) return this.toast(tr('"{name}" is not saved to a file yet.', { name: a.name }));
    if (a.temp) return this.toast(tr('That side is a read-only copy.'));
    const info = await this.headOf(a);
    if (!info) return this.toast(tr('"{name}" is not in a git repository.', { name: a.name }));
    if (info.head === null) return this.toast(tr('"{name}" is not committed yet: there is no earlier version in git.', { name: a.name }));
    this.startCompare(a, this.makeTempDoc(tr('{name} (last commit)', { name: a.name }), info.head, a));
  },

  /** A document's git state; a clone shows its file's, which its twin keeps. */
  gitOf(doc) { return doc ? this.gitState.get(doc.id) ?? (doc.isClone ? this.gitState.get(this.twinOf(doc)?.id) : undefined) : undefined; },
  gitEligible(doc) { return isNative() && !!doc?.vfs?.native && Array.isArray(doc.path) && !doc.viewer && !doc.hex && !doc.temp; },
  async askGit(doc) {
    try { return await invoke('git_info', { drive: doc.drive, path: [...doc.path, doc.name] }); } catch { return null; }
  },
  async refreshGit(doc) {
    if (!this.gitEligible(doc)) return this.clearGit(doc);
    const where = doc.drive + '|' + [...doc.path, doc.name].join('/');
    const info = await this.askGit(doc);
    if (!this.docs.includes(doc) || doc.drive + '|' + [...(doc.path ?? []), doc.name].join('/') !== where) return;
    if (!info) return this.clearGit(doc);
    this.gitState.set(doc.id, info);
    this.updateGitMarks(doc);
    const twin = this.twinOf(doc);
    if (twin) this.updateGitMarks(twin);
    if (doc === this.active || twin === this.active) this.updateGitStatus();
  },
  clearGit(doc) {
    if (!doc || !this.gitState.has(doc.id)) return;
    this.gitState.delete(doc.id);
    doc.editor.setChangeMarks?.([]);
    if (doc === this.active) this.updateGitStatus();
  },
  scheduleGitMarks(doc) {
    if (!this.gitOf(doc)) return;
    clearTimeout(this.gitTimers.get(doc.id));
    this.gitTimers.set(doc.id, setTimeout(() => { this.gitTimers.delete(doc.id); this.updateGitMarks(doc); }, 400));
  },
  updateGitMarks(doc) {
    const info = this.gitOf(doc);
    const ed = doc.editor;
    if (!info || !ed.setChangeMarks) return;
    const text = ed.getValue();
    if (info.head === null || text.length > MARKS_LIMIT) return ed.setChangeMarks([]);
    const script = lineDiff(info.head.split('\n'), text.split('\n'));
    ed.setChangeMarks(script ? changeMarksOf(script) : []);
  },
  async headOf(doc) {
    if (!this.gitEligible(doc)) return null;
    const info = await this.askGit(doc);
    if (info && this.docs.includes(doc)) {
      this.gitState.set(doc.id, info);
      this.updateGitMarks(doc);
      if (doc === this.active) this.updateGitStatus();
    }
    return info;
  },
  updateGitStatus() {
    if (this.active) this.updateStatus(this.active.editor.status());
  },
  /** When the window gets the focus: the git state of every document shown in a pane that has one. */
  refreshShownGit() {
    for (const p of this.panes ?? []) if (p.active && this.gitState.has(p.active.id)) this.refreshGit(p.active);
  },
  async gitPanel() {
    if (!isNative()) return this.toast(tr('Source control needs the desktop app.'));
    const docs = this.docs.filter((d) => d.vfs && d.path && !d.temp && !d.viewer && !d.hex);
    if (!docs.length) return this.toast(tr('No file of a git repository is open.'));
    const box = progressBox(tr('Source control'), true);
    let infos;
    try { infos = await Promise.all(docs.map((d) => this.headOf(d).catch(() => null))); } finally { box.close(); }
    if (box.cancelled && !infos) return;
    const items = [];
    docs.forEach((d, i) => {
      const info = infos[i];
      if (!info) return;
      let state;
      if (info.head === null) state = tr('new');
      else {
        const s = lineDiff(info.head.split('\n'), d.editor.getValue().split('\n'));
        if (!s) state = tr('changed');
        else { const { added, removed } = diffCounts(s); state = '+' + added + ' \u2212' + removed; }
      }
      items.push({ label: (d.dirty ? '* ' : '') + d.name, hint: '⎇ ' + info.branch + ' · ' + state, value: d });
    });
    if (!items.length) return this.toast(tr('None of the open files is in a git repository.'));
    const d = await pickFromList(tr('Source control'), items, { placeholder: tr('Filter...'), help: tr('Choosing a file compares it with the last commit.') });
    if (!d || !this.docs.includes(d)) return;
    this.activate(d);
    const info = this.gitState.get(d.id);
    if (!info) return;
    if (info.head === null) return this.toast(tr('"{name}" is not committed yet: there is no earlier version in git.', { name: d.name }));
    this.startCompare(d, this.makeTempDoc(tr('{name} (last commit)', { name: d.name }), info.head, d));
  },
};
