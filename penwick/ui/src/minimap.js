// The minimap: a scaled-down picture of the whole document on a canvas at
// the right of a pane, one bar a line, indented like the line and coloured
// after its first highlighted token, with a frame over the lines in view.
// It reads the editor only through the text-editor interface.
import { tokenizeLineInto, colouredPart, sameState, TOKEN_TYPES, NONE } from './tokenizers.js';
import { stepFor } from './slices.js';

export const MINIMAP_MIN_WIDTH = 60;
const TOKENIZE_CHARS = 4_000_000;
const TOKENIZE_LINES = 100_000;
const TONED_LINES = 200_000;
const RETRIES = 40;
// Edited lines toned again at once, and lines after them whose tokenizer state the edit
// changed; beyond either the map is toned anew.
const PATCHED_LINES_AT_MOST = 2000;
const CARRIED_LINES_AT_MOST = 5000;

// Token types whose colour a line takes.
const TONE_TYPES = ['comment', 'string', 'keyword', 'number', 'type', 'tag', 'heading', 'constant'];
const TONE_INDEX = new Map(TONE_TYPES.map((t) => [TOKEN_TYPES.indexOf(t), t]));

/** The plain tone: `--fg` with each channel times 0.45 when it is a hex colour, else `--fg` itself. */
export function plainTone(fg) {
  const s = String(fg ?? '').trim() || '#e0e0e0';
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(s);
  if (!m) return s;
  const h = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
  const ch = [0, 2, 4].map((i) => Math.round(parseInt(h.slice(i, i + 2), 16) * 0.45));
  return `rgb(${ch[0]},${ch[1]},${ch[2]})`;
}

// First characters of a comment line: "//" "/*" "*" "#" ";" "--" "%" "'" (a "/" or "-" only with its second character).
const COMMENT_START = new Set([47, 42, 35, 59, 45, 37, 39]);

/** The tone of a line in cheap mode (no tokenizing), or null for a blank line. */
export function cheapTone(line, colours) {
  // Read in place: a large text's map tones every line, and a trimmed copy of each costs more than its tone.
  let i = 0;
  while (i < line.length && (line.charCodeAt(i) === 32 || line.charCodeAt(i) === 9)) i++;
  let c = line.charCodeAt(i);
  if (c !== c) return null;
  if (c <= 32 || c >= 128) {
    const t = line.slice(i).trimStart();
    if (!t) return null;
    i = line.length - t.length;
    c = line.charCodeAt(i);
  }
  if (COMMENT_START.has(c)) {
    const next = line.charCodeAt(i + 1);
    if (c === 47 ? next === 47 || next === 42 : c !== 45 || next === 45) return colours.comment || colours.plain;
  }
  if (c === 34 || c === 96) return colours.string || colours.plain;
  return colours.plain;
}

/** The tone of a tokenized line (flat triples), or null for a blank line. */
export function tokenTone(line, flat, colours) {
  if (!line.trim()) return null;
  for (let i = 0; i < flat.length; i += 3) {
    const type = TONE_INDEX.get(flat[i + 2]);
    if (type) return colours[type] || colours.plain;
  }
  return colours.plain;
}

/** Line height on the map: the canvas height shared by the lines, 0.5 to 5 px. */
export const mapLineHeight = (canvasHeight, lines) => Math.min(5, Math.max(0.5, canvasHeight / Math.max(1, lines)));

/** The map's scroll offset that keeps the view frame in sight, within the map's content. */
export function mapOffset(offset, frameTop, frameHeight, canvasHeight, contentHeight) {
  let o = offset;
  if (frameTop < o) o = frameTop;
  else if (frameTop + frameHeight > o + canvasHeight) o = frameTop + frameHeight - canvasHeight;
  return Math.max(0, Math.min(o, Math.max(0, contentHeight - canvasHeight)));
}

/** The line under a point `y` pixels from the canvas top. */
export function lineAtY(y, canvasHeight, offset, lineHeight, lines) {
  const yy = Math.max(0, Math.min(canvasHeight, y)) + offset;
  return Math.max(0, Math.min(lines - 1, Math.floor(yy / lineHeight)));
}

/** Indentation in columns: a space counts 1, a tab 4. */
export function indentColumns(line) {
  let w = 0;
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c === 32) w++;
    else if (c === 9) w += 4;
    else break;
  }
  return w;
}

/** The widest the grip may make the map: half the host or the window, whichever is smaller, never below 60 px. */
export const widestMinimap = (hostWidth, windowWidth) => Math.max(MINIMAP_MIN_WIDTH, Math.min(hostWidth / 2, windowWidth / 2));

/** The wait before rebuilding after a change, by the size of the last build. */
export const rebuildDelay = (lines) => (lines <= 5000 ? 250 : lines <= 20000 ? 500 : 1000);

/**
 * The tones of a text's lines, made a slice at a time: tokenized, or cheap above 4,000,000
 * characters or 100,000 lines; at most 200,000 lines. `source` is the text, or the editor's own
 * lines: { lines (the first 200,000 at least), total (line count), length (characters) }, which
 * spares a large document a copy of its whole text.
 */
export class ToneBuilder {
  constructor(source, lang, colours) {
    const text = typeof source === 'string';
    this.lines = text ? source.split('\n') : source.lines;
    // Lines handed out one at a time (`next`, `count` of them) are read as they are toned.
    this.nextLine = text ? null : source.next ?? null;
    this.total = text ? this.lines.length : source.total;
    this.lang = lang;
    this.colours = colours;
    this.cheap = (text ? source.length : source.length) > TOKENIZE_CHARS || this.total > TOKENIZE_LINES;
    this.tones = new Array(Math.min(this.nextLine ? source.count : this.lines.length, this.total, TONED_LINES));
    // The tokenizer's state at the end of each line, where an edit takes it up again.
    this.states = this.cheap ? null : new Array(this.tones.length);
    this.next = 0;
    this.state = NONE;
    this.flat = [];
  }
  get done() { return this.next >= this.tones.length; }
  step(count) {
    const end = Math.min(this.tones.length, this.next + count);
    for (let i = this.next; i < end; i++) {
      let line = this.lines[i];
      if (line === undefined && this.nextLine) line = this.lines[i] = this.nextLine();
      if (this.cheap) { this.tones[i] = cheapTone(line, this.colours); continue; }
      this.flat.length = 0;
      this.state = tokenizeLineInto(this.lang, colouredPart(line), this.state, this.flat);
      this.tones[i] = tokenTone(line, this.flat, this.colours);
      this.states[i] = this.state;
    }
    this.next = end;
    return this.done;
  }
}

/**
 * Tones after an edit, in place: `built` holds { lines, tones, states, cheap } as a ToneBuilder
 * left them; `texts` are the lines `from` on that took the place of lines `from` to `toBefore`.
 * Tokenized lines after them are toned again while the edit changed the state they start in.
 * Answers false, leaving `built` as it was, when more than `carryAtMost` lines would be.
 */
export function patchTones(built, lang, colours, from, toBefore, texts, carryAtMost = CARRIED_LINES_AT_MOST) {
  const { lines, tones, states } = built;
  const newTones = new Array(texts.length), newStates = built.cheap ? null : new Array(texts.length);
  const carried = [];
  if (built.cheap) {
    texts.forEach((t, k) => { newTones[k] = cheapTone(t, colours); });
  } else {
    const flat = [];
    let st = from > 0 ? states[from - 1] : NONE;
    texts.forEach((t, k) => {
      flat.length = 0;
      st = tokenizeLineInto(lang, colouredPart(t), st, flat);
      newTones[k] = tokenTone(t, flat, colours);
      newStates[k] = st;
    });
    for (let j = toBefore; j < lines.length && !sameState(st, j > 0 ? states[j - 1] : NONE); j++) {
      if (carried.length >= carryAtMost) return false;
      flat.length = 0;
      st = tokenizeLineInto(lang, colouredPart(lines[j]), st, flat);
      carried.push([j, tokenTone(lines[j], flat, colours), st]);
    }
  }
  for (const [j, tone, st] of carried) { tones[j] = tone; states[j] = st; }
  lines.splice(from, toBefore - from, ...texts);
  tones.splice(from, toBefore - from, ...newTones);
  if (states) states.splice(from, toBefore - from, ...newStates);
  return true;
}

/** All tones of a text at once. */
export function buildTones(text, lang, colours) {
  const b = new ToneBuilder(text, lang, colours);
  b.step(Infinity);
  return { lines: b.lines, tones: b.tones, cheap: b.cheap, total: b.total };
}

// Texts from this length on are toned a slice of lines at a time, between other work.
const SLICED_FROM = 200_000;
const LINES_A_STEP = 1024;

/**
 * What the map reads of an editor: only the lines it tones where the editor hands out lines, else
 * the text. Lines the editor hands out one by one are read as they are toned, a slice at a time:
 * taken all at once, the first 200,000 lines of a large text held up the frame after its open.
 */
function mapSource(ed) {
  if (!ed.lineTexts || !ed.docLength) return ed.getValue();
  const total = ed.lineCount ? ed.lineCount() : ed.status().totalLines;
  const count = Math.min(total, TONED_LINES);
  if (ed.lineIterator) {
    const lines = ed.lineIterator();
    return { lines: [], count, next: () => lines.next().value ?? '', total, length: ed.docLength() };
  }
  return { lines: ed.lineTexts(0, count), total, length: ed.docLength() };
}

const frame = (fn) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(fn) : setTimeout(fn, 16));
// The numbers at the head of a listed picture: size, scale, offset, view frame and its colour; its bars follow in fours.
const PICTURE_HEAD = 8;
const unframe = (id) => (typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame(id) : clearTimeout(id));

export class Minimap {
  /** `onContextMenu` (x, y) opens the map's context menu. */
  constructor({ onContextMenu } = {}) {
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'minimap';
    this.canvas.setAttribute('aria-hidden', 'true');
    this.editor = null;
    this.detachScroll = null;
    this.lines = [];
    this.tones = [];
    this.toned = 0;
    this.total = 0;
    this.builtFor = null;
    this.builtLang = null;
    this.stale = true;
    this.scaleY = 1;
    this.offset = 0;
    this.colours = null;
    this.debounce = 0;
    this.buildFrame = 0;
    this.paintFrame = 0;
    this.retries = RETRIES;
    this.retryToken = 0;
    this.sliceToken = 0;
    this.sliceRun = null;
    this.states = null;
    this.cheap = false;
    // Where the editor's text changed since the tones were taken from it.
    this.watch = null;
    this.size = { w: 0, h: 0 };
    // What the canvas shows, as paint() lists it; null when unknown.
    this.shown = null;
    this.canvas.addEventListener('pointerdown', (e) => this.press(e));
    this.canvas.addEventListener('contextmenu', (e) => { e.preventDefault(); onContextMenu?.(e.clientX, e.clientY); });
    this.onWindowResize = () => this.requestBuild();
    this.observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => this.requestBuild()) : null;
  }

  /** Attaches to an editor (or none: detaches and clears); the editor it is built for already does nothing. */
  bind(editor) {
    if (editor === this.editor) return;
    this.detachScroll?.();
    this.detachScroll = null;
    this.observer?.disconnect();
    window.removeEventListener('resize', this.onWindowResize);
    clearTimeout(this.debounce);
    this.sliceToken++;
    this.sliceRun = null;
    this.stopWatch();
    this.editor = editor ?? null;
    this.lines = [];
    this.tones = [];
    this.toned = 0;
    this.total = 0;
    this.builtFor = null;
    this.stale = true;
    this.offset = 0;
    if (!this.editor) { this.clear(); return; }
    this.detachScroll = this.editor.addScrollListener(() => this.schedulePaint());
    if (this.observer) {
      this.observer.observe(this.canvas);
      if (this.canvas.parentElement) this.observer.observe(this.canvas.parentElement);
    }
    window.addEventListener('resize', this.onWindowResize);
    // Built on the next frame, with the layout that frame makes anyway, not one forced now.
    this.requestBuild();
  }
  /**
   * `to` now holds the text `from` held (the other engine took the document): the tones made
   * for `from` stay when they are current, so the map is not toned again from the start.
   */
  carryOver(from, to) {
    if (this.editor !== from || !to || to === from) return;
    const current = !this.stale && this.builtFor === from && this.tones.length > 0 && !this.sliceRun && !this.watch?.changed;
    const kept = { lines: this.lines, tones: this.tones, states: this.states, cheap: this.cheap, toned: this.toned, total: this.total, lang: this.builtLang };
    this.bind(to);
    if (!current) return;
    Object.assign(this, { lines: kept.lines, tones: kept.tones, states: kept.states, cheap: kept.cheap, toned: kept.toned, total: kept.total });
    this.builtFor = to;
    this.builtLang = kept.lang;
    this.watch = to.watchLines?.() ?? null;
    this.stale = false;
  }
  refresh() {
    this.retries = RETRIES;
    this.requestBuild();
  }
  /** The document changed: rebuild after a pause that grows with its size. */
  changed() {
    this.stale = true;
    if (this.sliceRun) this.sliceRun.outdated = true;
    clearTimeout(this.debounce);
    this.debounce = setTimeout(() => this.build(), rebuildDelay(this.total));
  }
  themeChanged() {
    this.colours = null;
    // Every tone has the old colours: toned anew, whatever was under way.
    this.sliceToken++;
    this.sliceRun = null;
    this.stopWatch();
    this.stale = true;
    this.build();
  }
  requestBuild() {
    if (this.buildFrame) return;
    this.buildFrame = frame(() => { this.buildFrame = 0; this.build(); });
  }
  resolveColours() {
    if (this.colours) return this.colours;
    const cs = getComputedStyle(this.canvas);
    const v = (name) => cs.getPropertyValue(name).trim();
    const plain = plainTone(v('--fg') || '#e0e0e0');
    const colours = { plain, accent: v('--accent') || '#1E9BFF' };
    for (const t of TONE_TYPES) colours[t] = v('--tok-' + t);
    this.colours = colours;
    return colours;
  }
  layoutSize() {
    let r = this.canvas.getBoundingClientRect();
    if ((!r.width || !r.height) && this.canvas.parentElement) r = this.canvas.parentElement.getBoundingClientRect();
    return { w: Math.max(1, Math.round(r.width)), h: Math.max(1, Math.round(r.height)) };
  }
  build() {
    const ed = this.editor;
    if (!ed) return false;
    const size = this.layoutSize();
    if (size.w < 4 || size.h < 4) { this.retry(); return false; }
    try {
      const lang = ed.getLanguage();
      // Text the editor took without an edit being told (a file's later pieces as it is read).
      if (this.watch?.changed) this.stale = true;
      if (this.stale || this.builtFor !== ed || this.builtLang !== lang || !this.tones.length) {
        const run = this.sliceRun;
        // A run that hears the edits goes on: they are toned once it ends.
        if (run && run.ed === ed && run.lang === lang && (run.watch || !run.outdated)) return false;
        if (!this.patch(ed, lang)) {
          this.stopWatch();
          const watch = ed.watchLines?.() ?? null;
          const source = mapSource(ed);
          const builder = new ToneBuilder(source, lang, this.resolveColours());
          if (source.length >= SLICED_FROM) { this.buildSliced(builder, ed, lang, watch, size); return false; }
          builder.step(Infinity);
          this.takeTones(builder, ed, lang, watch);
        }
      }
    } catch {
      this.retry();
      return false;
    }
    this.present(size);
    return true;
  }
  /** Draws the tones taken on a canvas of `size`. */
  present(size) {
    this.scaleY = mapLineHeight(size.h, this.total);
    this.size = size;
    const dpr = typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Setting a canvas's size, even to the one it has, drops and reallocates its bitmap.
    const cw = Math.floor(size.w * dpr), ch = Math.floor(size.h * dpr);
    if (this.canvas.width !== cw || this.canvas.height !== ch) this.shown = null;
    if (this.canvas.width !== cw) this.canvas.width = cw;
    if (this.canvas.height !== ch) this.canvas.height = ch;
    this.dpr = dpr;
    this.retries = RETRIES;
    this.paint();
  }
  /**
   * A map that has no picture of this editor yet is drawn as soon as the lines on its first screen
   * are toned, while the view frame is there too: the lines below are toned after, out of sight,
   * and the finished map draws that screen the same.
   */
  showEarly(builder, ed, lang) {
    if (this.builtFor === ed) return;
    const size = this.layoutSize();
    if (size.w < 4 || size.h < 4) return;
    const s = mapLineHeight(size.h, builder.total);
    if (ed.topLine() * s > size.h / 2 || builder.next * s < size.h + 1) return;
    // Still toned: a build meanwhile leaves the run alone, and its end takes the tones as usual.
    Object.assign(this, { lines: builder.lines, tones: builder.tones, states: builder.states, cheap: builder.cheap, toned: builder.tones.length,
      total: builder.total, builtFor: ed, builtLang: lang, stale: true });
    this.present(size);
  }
  takeTones(builder, ed, lang, watch) {
    this.lines = builder.lines;
    this.tones = builder.tones;
    this.states = builder.states;
    this.cheap = builder.cheap;
    this.toned = builder.tones.length;
    this.total = builder.total;
    this.builtFor = ed;
    this.builtLang = lang;
    this.watch = watch;
    // Edits made while the tones were being made are toned by the next build.
    this.stale = !!watch?.changed;
  }
  stopWatch() {
    this.watch?.stop();
    this.watch = null;
  }
  /**
   * Tones again only the lines edited since the tones were made; false when that cannot be
   * done (no record of the edits, the text replaced, too many lines, or a change of mode).
   */
  patch(ed, lang) {
    const w = this.watch;
    if (!w || this.builtFor !== ed || this.builtLang !== lang || !this.tones.length || !ed.lineTexts || !ed.docLength) return false;
    const ch = w.take();
    if (!ch) { this.stale = false; return true; }
    if ((ed.docLength() > TOKENIZE_CHARS || ch.lines > TOKENIZE_LINES) !== this.cheap) return false;
    // In a text longer than the lines toned, a change past them (typing at the end of a large
    // file) leaves every tone as it is: only the line count the picture is scaled to moves.
    if (!ch.whole && ch.before === this.total && this.tones.length === TONED_LINES && ch.from >= TONED_LINES && ch.lines > TONED_LINES) {
      this.total = ch.lines;
      this.stale = false;
      return true;
    }
    if (ch.whole || ch.to - ch.from > PATCHED_LINES_AT_MOST || ch.before !== this.total || this.total !== this.lines.length
      || this.tones.length !== this.total || ch.lines > TONED_LINES) return false;
    const built = { lines: this.lines, tones: this.tones, states: this.states, cheap: this.cheap };
    if (!patchTones(built, lang, this.resolveColours(), ch.from, ch.toBefore, ed.lineTexts(ch.from, ch.to))) return false;
    this.toned = this.tones.length;
    this.total = ch.lines;
    this.stale = false;
    return true;
  }
  // A large text is toned between other work; the map keeps its last picture meanwhile.
  buildSliced(builder, ed, lang, watch, size) {
    const token = ++this.sliceToken;
    const run = { ed, lang, outdated: false, watch };
    this.sliceRun = run;
    const slice = () => {
      if (token !== this.sliceToken || this.editor !== ed) { watch?.stop(); return; }
      if (!stepFor(() => builder.step(LINES_A_STEP))) { this.showEarly(builder, ed, lang); setTimeout(slice, 0); return; }
      this.sliceRun = null;
      this.stopWatch();
      this.takeTones(builder, ed, lang, watch);
      this.build();
      if (run.outdated && !watch) this.stale = true;
    };
    // A map with no picture of this editor tones the lines of its first screen at once, so the
    // frame under way (a build runs in one) shows them; the rest go on between other work.
    if (this.builtFor !== ed && !builder.step(Math.ceil((size.h + 1) / mapLineHeight(size.h, builder.total)))) this.showEarly(builder, ed, lang);
    setTimeout(slice, 0);
  }
  retry() {
    if (this.retries <= 0) return;
    this.retries--;
    const token = ++this.retryToken;
    const once = () => { if (token === this.retryToken) { this.retryToken++; this.build(); } };
    frame(once);
    setTimeout(once, 60);
  }
  schedulePaint() {
    if (this.paintFrame) return;
    this.paintFrame = frame(() => { this.paintFrame = 0; this.paint(); });
  }
  clear() {
    this.shown = null;
    const ctx = this.canvas.getContext?.('2d');
    if (ctx) ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
  }
  /** Where the view frame lies: {top, height} in map pixels. */
  frameBox() {
    const ed = this.editor;
    return { top: ed.topLine() * this.scaleY, height: Math.max(6, Math.min(this.size.h, ed.visibleLines() * this.scaleY)) };
  }
  paint() {
    const ed = this.editor;
    const ctx = this.canvas.getContext?.('2d');
    if (!ed || !ctx) return;
    const { w, h } = this.size;
    const s = this.scaleY;
    const f = this.frameBox();
    this.offset = mapOffset(this.offset, f.top, f.height, h, this.toned * s);
    const first = Math.max(0, Math.floor(this.offset / s));
    const last = Math.min(this.toned - 1, Math.ceil((this.offset + h) / s));
    const colours = this.resolveColours();
    // Neighbouring bars of one tone and indent are drawn as one rectangle: a
    // map of a long text has thousands of bars, each a fraction of a pixel high.
    // The picture is listed first and drawn only when it differs from the one
    // shown: a letter typed seldom changes it, and drawing anything on the
    // canvas has the web view repaint all of it.
    const pic = [w, h, this.dpr, s, this.offset, f.top, f.height, colours.accent];
    let runTone = null, runX = 0, runFrom = 0, runTo = 0;
    for (let i = first; i <= last; i++) {
      const tone = this.tones[i];
      if (!tone) continue;
      const x = Math.min(w, indentColumns(this.lines[i]) * 0.5);
      if (tone === runTone && x === runX && i === runTo) { runTo = i + 1; continue; }
      if (runTone !== null) pic.push(runTone, runX, runFrom, runTo);
      runTone = tone; runX = x; runFrom = i; runTo = i + 1;
    }
    if (runTone !== null) pic.push(runTone, runX, runFrom, runTo);
    const shown = this.shown;
    if (shown && shown.length === pic.length && pic.every((v, i) => v === shown[i])) return;
    this.shown = pic;
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.globalAlpha = 0.9;
    let style = null;
    for (let k = PICTURE_HEAD; k < pic.length; k += 4) {
      const tone = pic[k];
      if (style !== tone) { ctx.fillStyle = tone; style = tone; }
      ctx.fillRect(pic[k + 1], pic[k + 2] * s - this.offset, w - pic[k + 1], (pic[k + 3] - pic[k + 2]) * s);
    }
    const top = f.top - this.offset;
    ctx.globalAlpha = 0.28;
    ctx.fillStyle = colours.accent;
    ctx.fillRect(0, top, w, f.height);
    ctx.globalAlpha = 1;
    ctx.strokeStyle = colours.accent;
    ctx.lineWidth = 3;
    ctx.strokeRect(1.5, top + 1.5, Math.max(0, w - 3), Math.max(3, f.height) - 3);
  }
  lineAt(clientY) {
    const r = this.canvas.getBoundingClientRect();
    return lineAtY(clientY - r.top, this.size.h || r.height, this.offset, this.scaleY, this.total);
  }
  press(e) {
    if (!this.editor || !this.total) return;
    e.preventDefault();
    this.editor.scrollToLine(this.lineAt(e.clientY));
    const move = (ev) => this.editor?.scrollToLine(this.lineAt(ev.clientY));
    const up = () => {
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', up, true);
      window.removeEventListener('pointercancel', up, true);
    };
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', up, true);
    window.addEventListener('pointercancel', up, true);
  }
}
