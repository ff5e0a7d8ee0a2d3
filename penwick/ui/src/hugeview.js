// The huge-file viewer: one page of about 2 MiB of a file in a read-only
// editor, further pages read on demand, the lines counted in the background,
// go to line and a search over the whole file with progress and a stop.
import { tr } from './i18n.js';
import { el, errorText } from './kit.js';
import { formatSize } from './format.js';
import { CancelError } from './fs.js';
import {
  detectViewerEncoding, encodingLabel, encodedByteLength, readTextPage, previousPageStart, nextLineStart, lineStartAtOrBefore,
  headSignature, findForward, findBackward, LineIndex, decodeViewerBytes,
} from './bigfile.js';

export const PAGE_BYTES = 2 * 1024 * 1024;
const HEAD_BYTES = 65536;
const fmt = (n) => Math.trunc(n).toLocaleString();

/** A typed number with blanks, commas, points, apostrophes and underscores removed; NaN unless whole. */
export function readTypedNumber(text) {
  const t = String(text ?? '').replace(/[\s,.'_]/g, '');
  return /^\d+$/.test(t) ? Number(t) : NaN;
}

export class HugeViewer {
  constructor(src, editor, host, pageBytes = PAGE_BYTES) {
    this.src = src;
    this.editor = editor;
    this.host = host;
    this.pageBytes = pageBytes;
    this.encoding = 'utf-8';
    this.bom = 0;
    this.index = new LineIndex();
    this.page = null;
    this.base = 0;
    this.closed = false;
    this.scanGen = 0;
    this.scanning = null;
    this.waiters = [];
    this.busy = 0;
    this.stopSearch = false;
    this.headSig = '';
    this.lastPaint = 0;
    this.build();
  }

  build() {
    const button = (text, title, fn) => el('button', { cls: 'btn hv-btn', text, attrs: { type: 'button', title, 'aria-label': title }, on: { click: () => this.guard(fn) } });
    this.sizeEl = el('span', { cls: 'hv-size muted' });
    this.slider = el('input', { cls: 'hv-slider', attrs: { type: 'range', min: '0', max: '1000', value: '0', title: tr('Position in the file'), 'aria-label': tr('Position in the file') } });
    this.slider.addEventListener('change', () => this.guard(() => this.jumpTo(Math.round((+this.slider.value / 1000) * this.src.size))));
    this.lineBox = el('input', { cls: 'hv-line', attrs: { type: 'text', placeholder: tr('Line'), 'aria-label': tr('Go to line'), spellcheck: 'false' } });
    this.lineBox.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      const n = readTypedNumber(this.lineBox.value);
      if (!(n >= 1)) return this.host.toast(tr('Type a line number.'), 'error');
      this.guard(() => this.gotoLine(n));
    });
    this.findBox = el('input', { cls: 'hv-find', attrs: { type: 'text', placeholder: tr('Find in the whole file'), 'aria-label': tr('Find in the whole file'), spellcheck: 'false' } });
    this.findBox.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); this.guard(() => this.find(e.shiftKey ? -1 : 1)); }
      else if (e.key === 'Escape' && this.busy) { e.preventDefault(); e.stopPropagation(); this.stopSearch = true; }
    });
    const toggle = (text, title) => {
      const b = el('button', { cls: 'btn hv-tog', text, attrs: { type: 'button', title, 'aria-label': title, 'aria-pressed': 'false' } });
      b.addEventListener('click', () => b.setAttribute('aria-pressed', b.getAttribute('aria-pressed') === 'true' ? 'false' : 'true'));
      return b;
    };
    this.caseBtn = toggle('Aa', tr('Match case'));
    this.regexBtn = toggle('.*', tr('Regular expression'));
    this.stopBtn = el('button', { cls: 'btn hv-stop', text: tr('Stop'), attrs: { type: 'button', hidden: true }, on: { click: () => { this.stopSearch = true; } } });
    this.info = el('span', { cls: 'hv-info muted' });
    this.bar = el('div', { cls: 'hv-bar', attrs: { role: 'toolbar', 'aria-label': tr('Huge-file viewer') } },
      el('span', { cls: 'hv-badge', text: tr('Read-only viewer'), attrs: { title: tr('The file is shown a page at a time, so files of any size open at once. It cannot be edited here.') } }),
      this.sizeEl,
      button('⇤', tr('Start of the file'), () => this.first()),
      button('◀', tr('Previous page (Alt+PageUp)'), () => this.prev()),
      button('▶', tr('Next page (Alt+PageDown)'), () => this.next()),
      button('⇥', tr('End of the file'), () => this.last()),
      this.slider, this.lineBox, this.findBox, this.caseBtn, this.regexBtn,
      button('▲', tr('Find previous (Shift+F3)'), () => this.find(-1)),
      button('▼', tr('Find next (F3)'), () => this.find(1)),
      this.stopBtn, this.info);
    const edBox = el('div', { cls: 'hv-ed' }, this.editor.el);
    this.el = el('div', { cls: 'huge-wrap' }, this.bar, edBox);
    this.el.addEventListener('keydown', (e) => {
      if (!e.altKey || e.ctrlKey || (e.key !== 'PageDown' && e.key !== 'PageUp')) return;
      e.preventDefault();
      e.stopPropagation();
      this.guard(() => (e.key === 'PageDown' ? this.next() : this.prev()));
    }, true);
  }

  /** Runs a toolbar action; failures are toasted, a cancel is quiet. */
  async guard(fn) {
    try { return await fn(); } catch (e) { if (!(e instanceof CancelError) && e?.name !== 'CancelError') this.host.toast(errorText(e), 'error'); }
  }

  query() {
    return { text: this.findBox.value, matchCase: this.caseBtn.getAttribute('aria-pressed') === 'true', regex: this.regexBtn.getAttribute('aria-pressed') === 'true' };
  }

  async open() {
    const head = await this.src.read(0, HEAD_BYTES);
    const det = detectViewerEncoding(head);
    this.encoding = det.encoding;
    this.bom = det.bom;
    this.headSig = headSignature(head);
    this.headLen = head.length;
    this.index = new LineIndex();
    await this.load(0);
    this.scan();
  }

  async load(start, length = this.pageBytes) {
    const page = await readTextPage(this.src, this.encoding, start, length);
    if (this.closed) return;
    this.page = page;
    this.base = page.start === 0 ? 1 : 0;
    this.editor.setLineNumberBase(this.base);
    this.editor.setValue(page.text);
    this.slider.value = String(this.src.size ? Math.round((page.start / this.src.size) * 1000) : 0);
    await this.refreshBase();
    this.refreshInfo();
  }

  async refreshBase() {
    const page = this.page;
    if (!page || this.base !== 0 || this.index.scanned < page.start) return;
    const n = await this.index.lineOf(this.src, this.encoding, page.start);
    if (this.page !== page || this.closed) return;
    this.base = n + 1;
    this.editor.setLineNumberBase(this.base);
    this.host.onStatus?.();
  }

  atEnd() { return !this.page || this.page.end >= this.src.size; }

  async first() { await this.load(0); }
  async next() {
    if (this.atEnd()) return this.host.toast(tr('This is the end of the file.'));
    await this.load(this.page.end);
  }
  async prev() {
    if (!this.page || this.page.start <= 0) return this.host.toast(tr('This is the start of the file.'));
    const end = this.page.start;
    const s = await previousPageStart(this.src, this.encoding, end, this.pageBytes);
    await this.load(s, end - s);
    this.caretToEnd();
  }
  async last() {
    const s = await previousPageStart(this.src, this.encoding, this.src.size, this.pageBytes);
    // To the size known now: a disk check may have seen the file grow while the start was sought.
    await this.load(s, this.src.size - s);
    this.caretToEnd();
  }
  caretToEnd() { const n = this.editor.getValue().length; this.editor.setSelection(n, n); }
  async jumpTo(t) {
    const at = Math.max(0, Math.min(t, this.src.size - 1));
    await this.load(await lineStartAtOrBefore(this.src, this.encoding, at));
  }

  /** The character index on the page of a byte offset in the file. */
  charIndexOf(t) {
    const p = this.page;
    const skip = p.start === 0 ? this.bom : 0;
    const upTo = Math.max(0, Math.min(p.bytes.length, t - p.start));
    if (upTo <= skip) return 0;
    return decodeViewerBytes(p.bytes.subarray(0, upTo), this.encoding, p.start === 0).length;
  }
  /** The byte offset in the file of a character index on the page. */
  byteOffsetOf(i) {
    const p = this.page;
    return p.start + (p.start === 0 ? this.bom : 0) + encodedByteLength(this.editor.getValue().slice(0, i), this.encoding);
  }

  inPage(start, end) {
    const p = this.page;
    if (!p || start < p.start || end > p.end) return false;
    return start < p.end || p.end >= this.src.size;
  }

  async show(start, end = start) {
    if (!this.inPage(start, end)) {
      let s = await nextLineStart(this.src, this.encoding, Math.max(0, start - Math.floor(this.pageBytes / 4)));
      if (s > start) s = await lineStartAtOrBefore(this.src, this.encoding, start);
      await this.load(s);
    }
    if (this.closed) return;
    // A target off the screen comes to a third of the way down, clear of the foot where toasts show.
    const ed = this.editor, from = this.charIndexOf(start), line = ed.lineColOf(from).line;
    const top = ed.topLine(), rows = ed.visibleLines();
    ed.setSelection(from, this.charIndexOf(end));
    if (line < top || line >= top + rows - 1) ed.scrollToLine(Math.max(0, line - Math.floor(rows / 3)));
  }

  // --- line count -------------------------------------------------------------

  wake() { for (const w of this.waiters.splice(0)) w(); }
  waitForCount() { return new Promise((resolve) => this.waiters.push(resolve)); }

  scan() {
    if (this.scanning || this.closed) return this.scanning;
    const gen = ++this.scanGen;
    const done = () => {
      this.scanning = null;
      this.wake();
      this.refreshBase().catch(() => {});
      this.refreshInfo();
    };
    this.scanning = this.index.extend(this.src, this.encoding, {
      cancelled: () => this.closed || this.scanGen !== gen,
      onProgress: () => {
        this.wake();
        const now = Date.now();
        if (now - this.lastPaint >= 250) {
          this.lastPaint = now;
          this.refreshBase().catch(() => {});
          this.refreshInfo();
        }
      },
    }).then(done, done);
    return this.scanning;
  }

  async gotoLine(n) {
    if (n > this.index.lines && !this.index.done(this.src)) {
      this.busy++;
      try {
        this.info.textContent = tr('Counting lines up to {n}…', { n: fmt(n) });
        while (n > this.index.lines && !this.index.done(this.src) && !this.closed) {
          const w = this.waitForCount();
          if (!this.scanning) this.scan();
          await w;
          if (!this.scanning && !this.index.done(this.src)) break;
        }
      } finally {
        this.busy--;
        this.refreshInfo();
      }
    }
    if (this.closed) return;
    if (n > this.index.lines) return this.host.toast(tr('The file has {n} lines.', { n: fmt(this.index.lines) }), 'error');
    await this.show(await this.index.lineStart(this.src, this.encoding, n - 1));
  }

  // --- search -----------------------------------------------------------------

  focusFind() {
    const ed = this.editor;
    const sel = ed.getValue().slice(Math.min(ed.selectionStart, ed.selectionEnd), Math.max(ed.selectionStart, ed.selectionEnd));
    if (sel && !sel.includes('\n')) this.findBox.value = sel;
    this.findBox.focus();
    this.findBox.select();
  }
  focusLine() { this.lineBox.focus(); this.lineBox.select(); }

  async find(dir) {
    const q = this.query();
    if (!q.text) return this.focusFind();
    if (this.busy) return;
    const ed = this.editor;
    const from = this.byteOffsetOf(dir > 0 ? Math.max(ed.selectionStart, ed.selectionEnd) : Math.min(ed.selectionStart, ed.selectionEnd));
    this.busy++;
    this.stopSearch = false;
    this.stopBtn.hidden = false;
    const options = {
      cancelled: () => this.stopSearch || this.closed,
      onProgress: (f) => { this.info.textContent = tr('Searching… {p}%', { p: Math.floor(f * 100) }); },
    };
    try {
      let hit = dir > 0 ? await findForward(this.src, this.encoding, this.bom, from, q, options) : await findBackward(this.src, this.encoding, this.bom, from, q, options);
      if (!hit) {
        hit = dir > 0 ? await findForward(this.src, this.encoding, this.bom, 0, q, options) : await findBackward(this.src, this.encoding, this.bom, this.src.size, q, options);
        if (hit) this.host.toast(dir > 0 ? tr('Search went on from the start of the file.') : tr('Search went on from the end of the file.'));
      }
      if (hit) await this.show(hit.start, hit.end);
      else this.host.toast(tr('"{text}" was not found.', { text: q.text }));
    } catch (e) {
      if (e instanceof CancelError || e?.name === 'CancelError') { if (!this.closed) this.host.toast(tr('Search stopped.')); }
      else this.host.toast(errorText(e), 'error');
    } finally {
      this.busy--;
      this.stopBtn.hidden = true;
      this.refreshInfo();
    }
  }

  // --- disk changes -------------------------------------------------------------

  async refresh() {
    const oldSize = this.src.size;
    const size = await this.src.refreshSize();
    if (this.closed) return;
    if (size < oldSize || size < this.index.scanned) return this.reload();
    // The head as long as it was: bytes a small file gained at its end are growth, not a new start.
    const head = await this.src.read(0, this.headLen);
    if (head.length !== this.headLen || headSignature(head) !== this.headSig) return this.reload();
    if (size === oldSize) return;
    const p = this.page;
    if (p && p.end >= oldSize) {
      const ed = this.editor;
      const len = ed.getValue().length;
      const atEnd = ed.selectionStart === len && ed.selectionEnd === len;
      const sel = [this.byteOffsetOf(ed.selectionStart), this.byteOffsetOf(ed.selectionEnd)];
      // The page again from its start to the new end; a page grown past twice its size becomes the last page.
      const grown = size - p.start;
      if (grown <= 2 * this.pageBytes) await this.load(p.start, grown);
      else await this.load(await previousPageStart(this.src, this.encoding, size, this.pageBytes));
      if (atEnd) this.caretToEnd();
      else if (this.inPage(sel[0], sel[1])) ed.setSelection(this.charIndexOf(sel[0]), this.charIndexOf(sel[1]));
    }
    this.scan();
    this.refreshInfo();
  }

  async reload() {
    this.scanGen++;
    if (this.scanning) await this.scanning;
    const head = await this.src.read(0, HEAD_BYTES);
    this.headSig = headSignature(head);
    this.headLen = head.length;
    this.index.reset();
    const size = this.src.size;
    const at = Math.min(this.page?.start ?? 0, size);
    await this.load(at === 0 ? 0 : await lineStartAtOrBefore(this.src, this.encoding, at));
    this.scan();
  }

  close() {
    this.closed = true;
    this.stopSearch = true;
    this.scanGen++;
    this.wake();
  }

  // --- texts ------------------------------------------------------------------

  linesText() {
    if (this.index.done(this.src)) return tr('{n} lines', { n: fmt(this.index.lines) });
    const p = this.src.size ? Math.floor((this.index.scanned / this.src.size) * 100) : 100;
    return tr('{n}+ lines (counting, {p}%)', { n: fmt(this.index.lines), p });
  }
  refreshInfo() {
    this.sizeEl.textContent = formatSize(this.src.size) + ' · ' + encodingLabel(this.encoding, this.bom > 0);
    if (!this.busy && this.page) {
      this.info.textContent = this.linesText() + ' · ' + tr('bytes {a}–{b}', { a: formatSize(this.page.start), b: formatSize(this.page.end) });
    }
    this.host.onStatus?.();
  }
  /** The position field of the status line for the editor's caret. */
  lineLabel(st) {
    if (this.base > 0) return tr('Ln {line}, Col {col}', { line: fmt(this.base + st.line - 1), col: st.col });
    return tr('Byte {n}, Col {col}', { n: fmt(this.page ? this.byteOffsetOf(this.editor.selectionStart) : 0), col: st.col });
  }
  sizeLabel() {
    const n = fmt(this.index.lines);
    return formatSize(this.src.size) + ' · ' + (this.index.done(this.src) ? tr('{n} lines', { n }) : tr('{n}+ lines', { n }));
  }
}
