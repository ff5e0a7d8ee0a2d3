// The status line, document statistics and "Go to anything".
import { writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { el, messageBox, pickFromList } from './kit.js';
import { encodingShortName, eolLabel } from './encoding.js';
import { languageById } from './languages.js';
import { symbolTable } from './outline.js';
import { kindLabel } from './outline_panel.js';
import { textStats, selectionStats, WordTally, countWordsOfTree, seedWordsOfTree, lineWordCounts } from './stats.js';
import { countWordsAhead } from './words_ahead.js';
import { fuzzyRank, fuzzyScore } from './fuzzy.js';
import { drivePathText } from './format.js';
import { NativeFS } from './fs.js';

const fmt = (n) => n.toLocaleString();
// The first number put in the locale's form loads the locale's tables: tens of milliseconds that
// held back a start's first frame. Until a frame has been drawn, the length field leaves the words out.
let wordsWaitForFrame = true;
// Texts longer than this show no word count, and are not counted.
const WORDS_COUNTED_UP_TO = 4_000_000;
// Up to this a text just read that no worker counts is counted on the page at once, in a frame's
// time or less; a longer one is counted in slices once it is shown.
const WORDS_COUNTED_AT_ONCE_UP_TO = 1_500_000;
/** Writes an element's text only when it changes, so typing does not re-lay out the status line. */
const setText = (e, text) => { if (e.textContent !== text) e.textContent = text; };
const setTitle = (e, text) => { if (e.title !== text) e.title = text; };
/** Runs `fn` in the frame after the next one (at once where there are no frames). */
const afterNextFrame = (fn) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => requestAnimationFrame(fn)) : fn());

/** The text length of an editor, without building the text where the engine can. */
export const docLengthOf = (ed) => (ed.docLength ? ed.docLength() : ed.getValue().length);
/** How far a document being read is: "reading, N%". */
export const readingText = (d) => tr('reading, {p}%', { p: Math.floor((100 * d.loading.done) / Math.max(1, d.loading.size)) });

/** The length field's text for a status record and a word count. */
export function lenLabel(status, count) {
  if (count && count.len === status.length && typeof count.words === 'number') {
    return tr('{n} lines · {len} chars · {w} words', { n: status.totalLines, len: status.length, w: fmt(count.words) });
  }
  return tr('{n} lines · {len} chars', { n: status.totalLines, len: status.length });
}

/** What "Go to anything" makes of the typed text: a line, a symbol query or a name query. */
export function gotoQuery(text) {
  const t = text.trim();
  const line = /^:?\s*(\d+)$/.exec(t);
  if (line) return { kind: 'line', n: +line[1] };
  if (t.startsWith('@')) return { kind: 'symbol', q: t.slice(1).trim() };
  return t ? { kind: 'name', q: t } : { kind: 'all' };
}

export const statusFeature = {
  initStatus() {
    this.wordCounts = new Map();
    this.wordTallies = new Map();
    // Per document, the text whose words are being counted in slices.
    this.wordTrees = new Map();
    // Per document, its first text's line counts, being made by a worker.
    this.wordsAhead = new Map();
    this.statsTimer = null;
    this.statusFrame = 0;
  },
  buildStatusBar() {
    const span = (cls) => el('span', { cls });
    const btn = (cls) => el('button', { cls, attrs: { type: 'button', tabindex: '-1' } });
    this.statusLine = span('st-lncol');
    this.statusLen = span('st-len muted');
    this.statusLarge = span('st-large');
    this.statusWs = btn('st-ws st-lang tb-btn');
    this.statusGit = span('st-git muted');
    this.statusEc = span('st-ec muted');
    this.statusPortable = span('st-portable');
    this.statusRec = span('st-rec');
    this.statusLang = btn('st-lang tb-btn');
    this.statusEnc = btn('st-lang st-enc');
    this.statusEol = btn('st-lang st-eol');
    this.statusBar = el('div', { cls: 'statusbar' }, this.statusLine, this.statusLen, this.commandBar.el, span('grow'), this.statusLarge, this.statusWs,
      this.statusGit, this.statusEc, this.statusPortable, this.statusRec, this.statusLang, this.statusEnc, this.statusEol);
  },
  /**
   * The status line after a key or a caret move, drawn a frame after the editor's own change:
   * drawn in the same frame, the changed line and the status line are repainted as one box
   * that spans the editor between them.
   */
  statusSoon() {
    if (this.statusFrame) return;
    this.statusFrame = afterNextFrame(() => {
      this.statusFrame = 0;
      if (this.active) this.updateStatus(this.active.editor.status());
    }) || 0;
  },
  updateStatus(st) {
    const d = this.active;
    if (!d || !st) return;
    const ed = d.editor;
    const v = this.viewerStatus?.(d, st);
    if (v) {
      setText(this.statusLine, v.pos);
      setText(this.statusLen, v.len);
      setText(this.statusLarge, v.mode);
      setText(this.statusLang, languageById(d.language).name);
      setText(this.statusEnc, encodingShortName(d.encoding, d.bom));
      setText(this.statusEol, eolLabel(d.eol));
      setText(this.statusEc, '');
      return;
    }
    const sel = Math.abs(ed.selectionEnd - ed.selectionStart);
    setText(this.statusLine, tr('Ln {line}, Col {col}', { line: st.line, col: st.col }) + (sel ? ' · ' + tr('{n} selected', { n: fmt(sel) }) : ''));
    const wc = this.wordCounts.get(d.id);
    setText(this.statusLen, lenLabel(st, this.wordsShownNow() ? wc : null));
    if (!wc || wc.len !== st.length) this.scheduleStats(d);
    setText(this.statusLarge, d.loading ? readingText(d) : st.large ? tr('large file') : '');
    const name = languageById(d.language).name;
    setText(this.statusLang, name);
    setTitle(this.statusLang, tr('Document language') + ' (' + name + ')');
    setText(this.statusEnc, encodingShortName(d.encoding, d.bom));
    setText(this.statusEol, eolLabel(d.eol));
    const git = this.gitOf?.(d);
    setText(this.statusGit, git ? '⎇ ' + git.branch : '');
    setTitle(this.statusGit, git ? tr('Git branch') + ': ' + git.branch : '');
    const ec = this.ecStatus(d);
    setText(this.statusEc, ec.text);
    setTitle(this.statusEc, ec.title);
  },
  /** Whether the length field may show the word count yet; the first time it may not, it is shown again after a frame. */
  wordsShownNow() {
    if (!wordsWaitForFrame) return true;
    if (!this.wordsAfterFrame) {
      this.wordsAfterFrame = true;
      afterNextFrame(() => {
        wordsWaitForFrame = false;
        if (this.active) this.updateStatus(this.active.editor.status());
      });
    }
    return false;
  },
  /** Counts, or has a worker count, the words of `text`, which `doc`'s editor is about to take (`utf8`: its bytes, if it is UTF-8). */
  countWordsAheadOf(doc, text, utf8 = null) {
    if (text.length > WORDS_COUNTED_UP_TO) return;
    const asked = countWordsAhead(text, utf8);
    if (!asked) {
      if (text.length <= WORDS_COUNTED_AT_ONCE_UP_TO) this.wordsAhead.set(doc.id, { lineWords: lineWordCounts(text) });
      return;
    }
    const ahead = { lineWords: null, asked };
    asked.then((lineWords) => { ahead.lineWords = lineWords; });
    this.wordsAhead.set(doc.id, ahead);
  },
  /**
   * A promise that settles once the worker's count of `doc`'s first text is in, or after `ms`;
   * null when none is awaited. The worker's answer is taken only when the page's thread is free,
   * so a document that waits for it here, before it is shown, has it in its first frame.
   */
  wordsAheadOf(doc, ms) {
    const ahead = this.wordsAhead.get(doc.id);
    if (!ahead?.asked || ahead.lineWords) return null;
    let timer = 0;
    return Promise.race([ahead.asked, new Promise((resolve) => { timer = setTimeout(resolve, ms); })]).finally(() => clearTimeout(timer));
  },
  scheduleStats(doc) {
    clearTimeout(this.statsTimer);
    this.statsTimer = setTimeout(() => this.refreshStats(doc), 400);
  },
  /**
   * Counts the document's words for the status line, again only where the
   * text changed since the last count; the first count of a long text runs a
   * few slices at a time on timers, so opening and typing go on meanwhile.
   */
  refreshStats(doc) {
    // A document still being read is counted once it is whole.
    if (!this.docs.includes(doc) || doc.viewer || doc.hex || doc.loading) return;
    const len = docLengthOf(doc.editor);
    const store = (count) => {
      this.wordCounts.set(doc.id, count);
      if (doc === this.active) this.updateStatus(doc.editor.status());
    };
    if (len > WORDS_COUNTED_UP_TO) return store({ len });
    // The editor's text as a tree of line blocks: counted block by block, without making it one string.
    const tree = doc.editor.snapshot?.();
    if (tree && 'children' in tree && typeof tree.toString === 'function') {
      if (this.wordTrees.get(doc.id) === tree) return;
      this.wordTrees.set(doc.id, tree);
      const step = (ms) => {
        if (this.wordTrees.get(doc.id) !== tree) return;
        if (!this.docs.includes(doc) || doc.editor.snapshot?.() !== tree) { this.wordTrees.delete(doc.id); return; }
        const words = countWordsOfTree(tree, performance.now() + ms);
        if (words < 0) { setTimeout(() => step(8), 0); return; }
        this.wordTrees.delete(doc.id);
        store({ len, words });
      };
      const ahead = this.wordsAhead.get(doc.id);
      this.wordsAhead.delete(doc.id);
      const seeded = (lineWords) => {
        const words = lineWords && this.docs.includes(doc) && doc.editor.snapshot?.() === tree ? seedWordsOfTree(tree, lineWords) : -1;
        if (words < 0) return false;
        this.wordTrees.delete(doc.id);
        store({ len, words });
        return true;
      };
      if (ahead?.lineWords) { if (!seeded(ahead.lineWords)) step(1); return; }
      if (ahead) {
        ahead.asked.then((lineWords) => { if (this.wordTrees.get(doc.id) === tree && !seeded(lineWords)) step(1); });
        return;
      }
      // A short first step: a document just opened is drawn before a long count goes on.
      step(1);
      return;
    }
    let tally = this.wordTallies.get(doc.id);
    if (!tally) { tally = new WordTally(); this.wordTallies.set(doc.id, tally); }
    if (tally.priming) return;
    const text = doc.editor.getValue();
    if (!tally.text && len > 256 * 1024) {
      tally.prime(text, (words) => {
        if (!this.docs.includes(doc)) return;
        if (docLengthOf(doc.editor) === len) store({ len, words }); else this.scheduleStats(doc);
      });
      return;
    }
    store({ len, words: tally.count(text) });
  },
  statsDialog() {
    const d = this.active;
    if (!d || d.viewer || d.hex) return;
    const text = d.editor.getValue();
    const s = textStats(text);
    const lines = [tr('Words: {n}', { n: fmt(s.words) }), tr('Characters: {n}', { n: fmt(s.chars) }),
      tr('Characters without spaces: {n}', { n: fmt(s.charsNoSpace) }), tr('Lines: {n}', { n: fmt(d.editor.status().totalLines) }),
      tr('Paragraphs: {n}', { n: fmt(s.paragraphs) }), s.words ? tr('Reading time: about {n} min', { n: s.readingMinutes }) : tr('Reading time: a moment')];
    if (d.editor.selectionStart !== d.editor.selectionEnd) {
      const q = selectionStats(text, d.editor.selectionStart, d.editor.selectionEnd);
      lines.push(tr('Selected: {chars} characters, {words} words, {lines} lines', { chars: fmt(q.chars), words: fmt(q.words), lines: fmt(q.lines) }));
    }
    return messageBox(tr('Document statistics'), lines);
  },
  toggleCommandBar() {
    this.commandBarOn = !this.commandBarOn;
    writeSetting('commandBar', this.commandBarOn);
    this.commandBar.el.hidden = !this.commandBarOn;
    this.toast(this.commandBarOn ? tr('Command bar on') : tr('Command bar off'));
  },
  async gotoAnything() {
    const isOpen = (drive, path, name) => this.docs.some((d) => d.drive === drive && d.name === name && d.path?.join('/') === path.join('/'));
    const entries = [];
    for (const d of this.docs) {
      if (d.temp || d.viewer || d.hex || d.isClone) continue;
      const where = d.drive && d.path ? drivePathText(d.drive, d.path) : '';
      entries.push({ text: d.name + ' ' + where, label: d.name, hint: where, value: { run: () => this.docs.includes(d) && this.activate(d) } });
    }
    const wsFiles = [];
    if (this.ws) {
      for (const f of this.wsIndex) {
        if (isOpen(this.ws.drive, f.path, f.name)) continue;
        const folder = f.rel.includes('/') ? f.rel.slice(0, f.rel.lastIndexOf('/')) : this.ws.name;
        wsFiles.push({ text: f.rel, name: f.name, label: f.name, hint: folder, value: { run: () => this.openFromTree([...f.path, f.name]) } });
      }
    }
    for (const r of this.recent) {
      if (isOpen(r.drive, r.path, r.name)) continue;
      const where = drivePathText(r.drive, r.path);
      entries.push({ recent: true, text: r.name + ' ' + where, label: r.name, hint: where, value: { run: () => this.openNativeFile(new NativeFS(r.drive), r.path, r.name) } });
    }
    const a = this.active;
    const item = (e) => ({ label: e.label, hint: e.hint, value: e.value });
    const symbols = a && !a.viewer && !a.hex ? symbolTable(a.language, a.editor.getValue()).map((sym) => ({
      text: sym.name, label: sym.name, hint: tr('{kind} · line {n}', { kind: kindLabel(sym.kind), n: sym.line + 1 }),
      value: { run: () => this.docs.includes(a) && a.editor.gotoLine(sym.line + 1) } })) : [];
    // Tabs first, then workspace files, then recent files, as the empty list shows them.
    const tabs = entries.filter((e) => !e.recent), recents = entries.filter((e) => e.recent);
    const initial = [...tabs, ...wsFiles, ...recents].slice(0, 60);
    const filter = (text) => {
      const q = gotoQuery(text);
      if (q.kind === 'all') return initial.map(item);
      if (q.kind === 'line') return [{ label: tr('Go to line {n}', { n: q.n }), hint: a?.name ?? '', value: { run: () => a && this.docs.includes(a) && this.gotoDocLine(a, q.n) } }];
      if (q.kind === 'symbol') return (q.q ? fuzzyRank(q.q, symbols.map((x) => ({ text: x.text, value: x }))).map((r) => r.value) : symbols).map(item);
      const ranked = [];
      wsFiles.forEach((f, i) => {
        const byPath = fuzzyScore(q.q, f.text), byName = fuzzyScore(q.q, f.name);
        if (!byPath && !byName) return;
        ranked.push({ f, i, score: Math.max(byPath ? byPath.score : -Infinity, byName ? byName.score + 60 : -Infinity) });
      });
      ranked.sort((x, y) => y.score - x.score || x.i - y.i);
      return [...ranked.slice(0, 40).map((r) => item(r.f)),
        ...fuzzyRank(q.q, entries.map((e) => ({ text: e.text, value: e }))).slice(0, 40).map((r) => item(r.value))];
    };
    const choice = await pickFromList(tr('Go to anything'), initial.map(item), { placeholder: tr('Type a file, @symbol or :line...'), filter });
    if (choice) await choice.run();
  },
};
