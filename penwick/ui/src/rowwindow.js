// A long list of one-line rows of which only those near the view are made:
// the rest stand in by their height, so the scroll bar and position are the
// whole list's. Thousands of rows made at once held the window for a second.

/** Rows made beyond the view each way, unless the owner asks for more. */
const AROUND = 40;

export class RowWindow {
  /**
   * `scroller` scrolls; `box`, inside it, holds the rows; `rowHtml(i)` is row i's markup, one
   * element; `made(from, to)` is told each time rows are made. Without a layout (no row height
   * known) every row is made.
   */
  constructor(scroller, box, rowHtml, { around = AROUND, made = null } = {}) {
    this.scroller = scroller;
    this.box = box;
    this.rowHtml = rowHtml;
    this.around = around;
    this.made = made;
    this.count = 0;
    this.rowHeight = 0;
    this.drawn = { from: 0, to: 0 };
    this.frame = 0;
    scroller.addEventListener('scroll', () => {
      if (this.frame || !this.live()) return;
      const run = () => { this.frame = 0; if (this.live()) this.draw(); };
      this.frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : setTimeout(run, 16);
    }, { passive: true });
    // A list first drawn while hidden is drawn again once it has a size.
    if (typeof ResizeObserver === 'function') {
      this.resizer = new ResizeObserver(() => { if (this.live()) this.draw(); });
      this.resizer.observe(scroller);
    }
  }

  /** The rows' height is measured again at the next drawing (the font changed). */
  forgetHeight() { this.rowHeight = 0; }

  stop() {
    this.resizer?.disconnect();
    if (this.frame) (typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame : clearTimeout)(this.frame);
    this.frame = 0;
    this.count = 0;
  }

  /** Whether the rows are on show: the owner may have put a message in their place since. */
  live() { return this.count > 0 && this.box.parentNode === this.scroller; }

  /** Shows `count` rows anew. */
  reset(count) {
    this.count = count;
    this.drawn = { from: 0, to: 0 };
    this.draw(true);
  }

  /** Row i's element while it is made, else null. */
  rowAt(i) { return i >= this.drawn.from && i < this.drawn.to ? this.box.children[i - this.drawn.from] ?? null : null; }

  /** The index of the row an event happened in, or -1. */
  indexOf(event) {
    const r = event.target?.closest?.('[data-i]');
    return r && r.parentNode === this.box ? Number(r.dataset.i) : -1;
  }

  /** How many rows a page key moves: those that fit in the view, less one that stays in sight. */
  pageRows() { return this.rowHeight ? Math.max(1, Math.floor(this.scroller.clientHeight / this.rowHeight) - 1) : 8; }

  /** Scrolls as little as it takes to show row i. */
  reveal(i) {
    if (!this.rowHeight) { this.rowAt(i)?.scrollIntoView?.({ block: 'nearest' }); return; }
    const s = this.scroller;
    const top = this.boxTop() + i * this.rowHeight;
    if (top < s.scrollTop) s.scrollTop = top;
    else if (top + this.rowHeight > s.scrollTop + s.clientHeight) s.scrollTop = top + this.rowHeight - s.clientHeight;
    this.draw();
  }

  /** Where the rows begin within the scrolled content (below the scroller's own padding). */
  boxTop() {
    const s = this.scroller;
    return this.box.getBoundingClientRect().top - s.getBoundingClientRect().top - s.clientTop + s.scrollTop;
  }

  draw(force = false) {
    const total = this.count;
    if (!this.rowHeight) {
      this.make(0, Math.min(total, 2 * this.around));
      this.rowHeight = this.box.firstElementChild?.getBoundingClientRect().height || 0;
      if (!this.rowHeight) {
        // Hidden for now: the rest waits until it is shown. With no layout at all, all are made.
        if (this.resizer && !this.scroller.getClientRects().length) return;
        if (this.drawn.to < total) this.make(0, total);
        return;
      }
      // Those first rows may cover the view already: they only need the room of the rest.
      force = false;
    }
    const { from, to } = this.drawn;
    const first = Math.min(total, Math.floor(Math.max(0, this.scroller.scrollTop - this.boxTop()) / this.rowHeight));
    const last = Math.min(total, first + Math.ceil(this.scroller.clientHeight / this.rowHeight) + 1);
    const spare = this.around / 4;
    const covered = first >= from && last <= to && (first - from >= spare || from === 0) && (to - last >= spare || to === total);
    if (!force && covered) { this.pad(); return; }
    this.make(Math.max(0, first - this.around), Math.min(total, last + this.around));
  }

  make(from, to) {
    const html = [];
    for (let i = from; i < to; i++) html.push(this.rowHtml(i));
    this.box.innerHTML = html.join('');
    this.drawn = { from, to };
    this.pad();
    this.made?.(from, to);
  }

  /** The rows not made keep their room. */
  pad() {
    const h = this.rowHeight, { from, to } = this.drawn;
    this.box.style.paddingTop = h ? from * h + 'px' : '';
    this.box.style.paddingBottom = h ? (this.count - to) * h + 'px' : '';
  }
}
