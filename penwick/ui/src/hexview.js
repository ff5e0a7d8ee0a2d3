// The hex viewer: a file of any size as a read-only hex dump in pages of
// 64 KiB, with go to offset, a mouse selection copied as hex or text (read
// across pages up to a cap) and rows as wide as the window allows. Only the
// rows in view and a margin around them are made: a page is 64 Ki cells, and
// making them all held the page for a second at every page turn.
import { tr, trPlural } from './i18n.js';
import { el, errorText } from './kit.js';
import { formatSize } from './format.js';
import { RowWindow } from './rowwindow.js';

export const HEX_PAGE_BYTES = 65536;
/** The most bytes one copy reads: a larger selection is refused with a message, never cut short. */
export const HEX_COPY_LIMIT = 16 * 1024 * 1024;

const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));
export const byteHex = (b) => HEX[b];
export const byteChar = (b) => (b >= 32 && b <= 126 ? String.fromCharCode(b) : '.');
const ASCII_HTML = Array.from({ length: 256 }, (_, b) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;' })[byteChar(b)] ?? byteChar(b));
/** An offset in lowercase hexadecimal, at least 8 digits. */
export const offsetText = (n) => n.toString(16).padStart(8, '0');

/** The offset a typed text names, or NaN: decimal, or hexadecimal after "0x"; blanks and separators are ignored. */
export function parseOffset(text) {
  const t = String(text ?? '').replace(/[\s,.'_]/g, '');
  if (/^0x/i.test(t)) return /^[0-9a-f]+$/i.test(t.slice(2)) ? parseInt(t.slice(2), 16) : NaN;
  return /^\d+$/.test(t) ? Number(t) : NaN;
}

/** The page at t: its start lowered to a multiple of 16, its length grown by what that lowering added. */
export async function readHexPage(src, t, length) {
  const start = Math.max(0, Math.floor(t / 16) * 16);
  const want = Math.max(0, Math.min(length + (t - start), src.size - start));
  const bytes = want > 0 ? await src.read(start, want) : new Uint8Array(0);
  return { start, end: start + bytes.length, bytes };
}

/** How many bytes fit in a row of the given measures (pixels). */
export function bytesThatFit({ room, charWidth, byteCell, offsetCell, asciiPad = 14, groupGap = 8 }) {
  const per = byteCell + charWidth + groupGap / 8;
  const n = Math.floor((room - offsetCell - asciiPad - 4) / per);
  if (n >= 4) return n - (n % 4);
  return Math.max(1, n);
}

const fmt = (n) => Math.trunc(n).toLocaleString();
/** Rows made above and below the ones in view, so a scroll of a few screens finds them ready. */
const ROW_MARGIN = 60;

export class HexViewer {
  constructor(src, host, pageBytes = HEX_PAGE_BYTES) {
    this.src = src;
    this.host = host;
    this.pageBytes = pageBytes;
    this.page = { start: 0, end: 0, bytes: new Uint8Array(0) };
    this.sel = null;
    this.closed = false;
    this.cells = [];
    this.highlighted = new Set();
    this.dragFrom = -1;
    this.dragging = false;
    this.perRow = 16;
    this.fitFrame = 0;
    this.refitting = false;
    this.drawPending = false;
    this.fittedFor = '';
    this.fittedCharWidth = 0;
    this.build();
  }

  build() {
    const button = (text, title, fn) => el('button', { cls: 'btn hv-btn', text, attrs: { type: 'button', title, 'aria-label': title }, on: { click: () => this.guard(fn) } });
    this.sizeEl = el('span', { cls: 'hv-size muted' });
    this.slider = el('input', { cls: 'hv-slider', attrs: { type: 'range', min: '0', max: '1000', value: '0', title: tr('Position in the file'), 'aria-label': tr('Position in the file') } });
    this.slider.addEventListener('change', () => this.guard(() => this.load(Math.round((+this.slider.value / 1000) * this.src.size))));
    this.offsetBox = el('input', { cls: 'hv-line', attrs: { type: 'text', placeholder: tr('Offset'), 'aria-label': tr('Go to offset'), title: tr('Go to offset'), spellcheck: 'false' } });
    this.offsetBox.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      this.guard(() => this.gotoTyped(this.offsetBox.value));
    });
    this.copyHexBtn = el('button', { cls: 'btn', text: tr('Copy hex'), attrs: { type: 'button', disabled: true }, on: { click: () => this.guard(() => this.copy('hex')) } });
    this.copyTextBtn = el('button', { cls: 'btn', text: tr('Copy ASCII'), attrs: { type: 'button', disabled: true }, on: { click: () => this.guard(() => this.copy('ascii')) } });
    this.info = el('span', { cls: 'hv-info muted' });
    this.bar = el('div', { cls: 'hv-bar', attrs: { role: 'toolbar', 'aria-label': tr('Hex viewer') } },
      el('span', { cls: 'hv-badge', text: tr('Read-only'), attrs: { title: tr('The file is shown as a hex dump and cannot be edited here.') } }),
      this.sizeEl,
      button('⇤', tr('Start of the file'), () => this.first()),
      button('◀', tr('Previous page (Alt+PageUp)'), () => this.prev()),
      button('▶', tr('Next page (Alt+PageDown)'), () => this.next()),
      button('⇥', tr('End of the file'), () => this.last()),
      this.slider, this.offsetBox, this.copyHexBtn, this.copyTextBtn, this.info);
    this.rows = el('div', { cls: 'hex-rows' });
    this.dump = el('div', { cls: 'hex-dump', attrs: { tabindex: '0' } }, this.rows);
    this.window = new RowWindow(this.dump, this.rows, (row) => this.rowHtml(row), { around: ROW_MARGIN, made: (from, to) => this.rowsMade(from, to) });
    this.probe = el('span', { cls: 'hex-probe', text: '0'.repeat(64), attrs: { 'aria-hidden': 'true' } });
    this.el = el('div', { cls: 'hex-wrap' }, this.bar, this.dump, this.probe);
    this.el.addEventListener('keydown', (e) => {
      if (!e.altKey || e.ctrlKey || (e.key !== 'PageDown' && e.key !== 'PageUp')) return;
      e.preventDefault();
      e.stopPropagation();
      this.guard(() => (e.key === 'PageDown' ? this.next() : this.prev()));
    }, true);
    this.dump.addEventListener('mousedown', (e) => this.mouseDown(e));
    this.dump.addEventListener('mouseover', (e) => this.mouseOver(e));
    this.onUp = () => { this.dragging = false; };
    document.addEventListener('mouseup', this.onUp);
    if (typeof ResizeObserver !== 'undefined') {
      this.resizer = new ResizeObserver(() => this.scheduleFit());
      this.resizer.observe(this.dump);
      this.resizer.observe(this.probe);
    }
  }

  async guard(fn) {
    try { return await fn(); } catch (e) { if (e?.name !== 'CancelError') this.host.toast(errorText(e), 'error'); }
  }

  async open() { await this.load(0); }

  async load(t) {
    const page = await readHexPage(this.src, t, this.pageBytes);
    if (this.closed) return;
    this.page = page;
    // The selection stays while paging, so Shift+click on another page grows it across pages.
    this.fittedFor = '';
    // A new page is read from its top.
    this.dump.scrollTop = 0;
    // Rows drawn out of the page would be drawn again at the width it gives them: the first fit
    // there draws them once.
    if (this.dump.isConnected) this.draw(); else this.drawPending = true;
    this.fitWidth();
    this.refreshInfo();
  }

  first() { return this.load(0); }
  next() {
    if (this.page.end >= this.src.size) return this.host.toast(tr('This is the end of the file.'));
    return this.load(this.page.end);
  }
  prev() {
    if (this.page.start <= 0) return this.host.toast(tr('This is the start of the file.'));
    return this.load(Math.max(0, this.page.start - this.pageBytes));
  }
  last() { return this.load(Math.max(0, this.src.size - this.pageBytes)); }

  focusOffset() { this.offsetBox.focus(); this.offsetBox.select(); }
  /** The dump takes the keys: the arrows and PageUp/PageDown scroll it, Alt+PageUp/PageDown turn the page. */
  focus() { this.dump.focus({ preventScroll: true }); }

  async gotoTyped(text) {
    const n = parseOffset(text);
    if (!Number.isSafeInteger(n) || n < 0) return this.host.toast(tr('Type a byte offset.'), 'error');
    if (n >= this.src.size) return this.host.toast(tr('The file has {n} bytes.', { n: fmt(this.src.size) }), 'error');
    await this.jumpTo(n);
  }
  async jumpTo(t) {
    const at = Math.max(0, Math.min(t, this.src.size - 1));
    await this.load(at);
    if (this.closed) return;
    this.select(at, at + 1);
    this.revealByte(at - this.page.start);
  }
  /** Scrolls the row of the page's byte i into view, as little as it takes. */
  revealByte(i) { this.window.reveal(Math.floor(i / this.perRow)); }

  // --- drawing ------------------------------------------------------------------

  /** Draws the page anew: its rows in view, at the row width chosen. */
  draw() {
    this.drawPending = false;
    this.window.reset(this.rowCount());
  }

  rowCount() { return Math.ceil(this.page.bytes.length / this.perRow); }

  rowHtml(row) {
    const { start, bytes } = this.page;
    const per = this.perRow, r = row * per;
    const selA = this.sel ? this.sel.start - start : 0, selB = this.sel ? this.sel.end - start : 0;
    const html = ['<div class="hex-row"><span class="hex-off">', offsetText(start + r), '</span>'];
    let ascii = '';
    for (let k = 0; k < per; k++) {
      const i = r + k;
      const grp = k > 0 && k % 8 === 0 ? ' hex-grp' : '';
      if (i >= bytes.length) { html.push('<span class="hex-byte hex-gap', grp, '">  </span>'); continue; }
      html.push('<span class="hex-byte', grp, i >= selA && i < selB ? ' hex-sel' : '', '" data-i="', i, '">', HEX[bytes[i]], '</span>');
      ascii += ASCII_HTML[bytes[i]];
    }
    html.push('<span class="hex-ascii">', ascii, '</span></div>');
    return html.join('');
  }

  /** The cells of the rows just made, and which of them the selection painted. */
  rowsMade(from, to) {
    this.cells = [];
    for (const c of this.rows.querySelectorAll('.hex-byte[data-i]')) this.cells[+c.dataset.i] = c;
    this.highlighted = new Set();
    if (!this.sel) return;
    const a = Math.max(this.sel.start - this.page.start, from * this.perRow);
    const b = Math.min(this.sel.end - this.page.start, to * this.perRow, this.page.bytes.length);
    for (let i = a; i < b; i++) this.highlighted.add(i);
  }

  scheduleFit() {
    if (this.fitFrame || this.closed) return;
    const run = () => { this.fitFrame = 0; this.fitWidth(); };
    this.fitFrame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : setTimeout(run, 16);
  }

  fitWidth() {
    if (this.refitting || this.closed || !this.dump.isConnected) return;
    const width = this.dump.clientWidth;
    if (!width) return;
    const charWidth = this.probe.getBoundingClientRect().width / 64;
    const key = width + '|' + charWidth;
    if (key === this.fittedFor) return;
    this.refitting = true;
    try {
      const cs = getComputedStyle(this.dump);
      const room = width - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
      const row = this.rows.querySelector('.hex-row');
      // A byte cell is two digits and a character of space around them.
      const byteCell = row?.querySelector('.hex-byte')?.getBoundingClientRect().width || 3 * charWidth;
      const offsetCell = row?.querySelector('.hex-off')?.getBoundingClientRect().width || 8 * charWidth + 14;
      const ascii = row?.querySelector('.hex-ascii');
      const acs = ascii ? getComputedStyle(ascii) : null;
      const asciiPad = acs ? (parseFloat(acs.paddingLeft) || 0) + (parseFloat(acs.paddingRight) || 0) : 28;
      const groupGap = parseFloat(cs.getPropertyValue('--hex-gap')) || 8;
      const n = bytesThatFit({ room, charWidth, byteCell, offsetCell, asciiPad, groupGap });
      // A new font size gives the rows a new height.
      if (charWidth !== this.fittedCharWidth) { this.window.forgetHeight(); this.fittedCharWidth = charWidth; }
      if (n !== this.perRow || this.drawPending) { this.perRow = n; this.draw(); }
      for (let i = 0; i < 8 && this.dump.scrollWidth - this.dump.clientWidth > 1 && this.perRow > 1; i++) {
        this.perRow = this.perRow > 4 ? this.perRow - 4 : this.perRow - 1;
        this.draw();
      }
      this.fittedFor = key;
    } finally {
      this.refitting = false;
    }
  }

  // --- selection ------------------------------------------------------------------

  indexOfEvent(e) {
    const c = e.target?.closest?.('.hex-byte');
    if (!c || c.dataset.i === undefined) return -1;
    return +c.dataset.i;
  }
  mouseDown(e) {
    if (e.button !== 0) return;
    const i = this.indexOfEvent(e);
    if (i < 0) return;
    e.preventDefault();
    const t = this.page.start + i;
    if (e.shiftKey && this.sel) {
      this.select(Math.min(this.sel.start, t), Math.max(this.sel.end, t + 1));
    } else this.select(t, t + 1);
    this.dragFrom = t;
    this.dragging = true;
    this.dump.focus?.();
  }
  mouseOver(e) {
    if (!this.dragging) return;
    const i = this.indexOfEvent(e);
    if (i < 0) return;
    const t = this.page.start + i;
    this.select(Math.min(this.dragFrom, t), Math.max(this.dragFrom, t) + 1);
  }
  select(start, end) {
    this.sel = end > start ? { start, end } : null;
    this.paintSelection();
    this.refreshInfo();
  }
  paintSelection() {
    const want = new Set();
    if (this.sel) {
      // Only the cells made are painted; rows made later are made painted.
      const { from, to } = this.window.drawn;
      const a = Math.max(from * this.perRow, this.sel.start - this.page.start);
      const b = Math.min(this.page.bytes.length, to * this.perRow, this.sel.end - this.page.start);
      for (let i = a; i < b; i++) want.add(i);
    }
    for (const i of this.highlighted) if (!want.has(i)) this.cells[i]?.classList.remove('hex-sel');
    for (const i of want) if (!this.highlighted.has(i)) this.cells[i]?.classList.add('hex-sel');
    this.highlighted = want;
  }

  /** The selected bytes, read from the file where the selection leaves the page. */
  async selectedBytes() {
    const { start, end } = this.sel;
    const p = this.page;
    if (start >= p.start && end <= p.end) return p.bytes.subarray(start - p.start, end - p.start);
    if (end - start > HEX_COPY_LIMIT) {
      throw new Error(tr('The selection is {size}; at most {max} can be copied at once.', { size: formatSize(end - start), max: formatSize(HEX_COPY_LIMIT) }));
    }
    const out = new Uint8Array(end - start);
    let at = start;
    while (at < end) {
      const got = await this.src.read(at, Math.min(4 * 1024 * 1024, end - at));
      if (!got.length) throw new Error(tr('The file ended before the selection: it was changed on disk.'));
      out.set(got.subarray(0, end - at), at - start);
      at += got.length;
    }
    return out;
  }
  async copy(kind) {
    if (!this.sel) return;
    // Handed over before it is read: bytes off the page come from the file, and the web view
    // lets the clipboard be written only while the click that asked is being handled.
    const text = this.selectedBytes().then((bytes) => {
      if (kind !== 'hex') {
        let out = '';
        for (let i = 0; i < bytes.length; i += 8192) out += Array.from(bytes.subarray(i, i + 8192), byteChar).join('');
        return out;
      }
      const parts = new Array(bytes.length);
      for (let i = 0; i < bytes.length; i++) parts[i] = HEX[bytes[i]];
      return parts.join(' ');
    });
    await this.host.copy(text, kind === 'hex' ? 'hex' : 'ASCII');
  }

  // --- disk changes and texts -----------------------------------------------------

  async refresh() {
    const old = this.src.size;
    const size = await this.src.refreshSize();
    if (this.closed || size === old) return;
    // Bytes cut off the file are no longer selected.
    if (this.sel && this.sel.end > size) this.sel = this.sel.start < size ? { start: this.sel.start, end: size } : null;
    if (size < old) return this.load(Math.max(0, Math.min(this.page.start, size - 1)));
    if (this.page.end >= old) return this.load(Math.max(0, size - this.pageBytes));
    this.refreshInfo();
  }

  close() {
    this.closed = true;
    this.dragging = false;
    if (this.fitFrame) (typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame : clearTimeout)(this.fitFrame);
    this.fitFrame = 0;
    this.window.stop();
    this.resizer?.disconnect();
    document.removeEventListener('mouseup', this.onUp);
  }

  refreshInfo() {
    this.sizeEl.textContent = formatSize(this.src.size);
    const s = this.sel;
    if (s) {
      const n = s.end - s.start;
      this.info.textContent = trPlural('Selected: {n} byte · 0x{a}–0x{b}', 'Selected: {n} bytes · 0x{a}–0x{b}', n, { a: offsetText(s.start), b: offsetText(s.end - 1) });
    } else {
      this.info.textContent = tr('bytes {a}–{b}', { a: formatSize(this.page.start), b: formatSize(this.page.end) });
    }
    this.copyHexBtn.disabled = !s;
    this.copyTextBtn.disabled = !s;
    this.slider.value = String(this.src.size ? Math.round((this.page.start / this.src.size) * 1000) : 0);
    this.host.onStatus?.();
  }
  hexStatus() { return '0x' + offsetText(this.sel ? this.sel.start : this.page.start); }
  sizeLabel() { return formatSize(this.src.size); }
}
