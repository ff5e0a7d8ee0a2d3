// The page's document state: the current document, its unsaved mark, undo
// and redo of whole documents, the A/B slots and the audition of presets
// from the browser. Edits sent within 400 ms of each other are one gesture
// and one undo step. The plug-in gets every whole-document change as
// "replace"; the caller posts it with the text these methods answer.

export const MAX_STEPS = 100;
export const GESTURE_MS = 400;
// Preset loads whose answer has not come yet; without a host nothing answers.
const MAX_LOADS = 64;
// Polls whose answer has not come yet, likewise.
const MAX_ASKS = 1024;

/** The toasts of loading, auditioning and A/B. */
export const toast = {
  loaded: (name) => `Loaded ${name}`,
  preview: (name) => `Preview: ${name} — Apply to keep`,
  applied: (name) => `Applied ${name}`,
  copied: (slot) => `Copied to ${slot}`,
  setting: (slot) => `Setting ${slot}`,
};

const realTimer = { set: (fn, ms) => setTimeout(fn, ms), clear: (t) => clearTimeout(t) };

export class DocState {
  /**
   * `timer` {set(fn, ms), clear(handle)} runs the gesture's end; `changed()`
   * is called whenever what the undo, redo and A/B keys show may have changed.
   */
  constructor({ timer = realTimer, changed = () => {} } = {}) {
    this.doc = null;
    this.dirty = false;
    this.undo = [];
    this.redo = [];
    this.stable = null;   // the text before the open gesture: what Undo returns to
    this.gesture = false; // an edit gesture is open
    this.held = false;    // a pointer is down: the gesture does not end on its own
    this.timer = null;
    this.slots = { A: null, B: null };
    this.slot = 'A';
    // {before, dirty, previewed, outcome} while the browser auditions presets.
    this.audition = null;
    // One entry per preset load sent and not answered yet, oldest first: the
    // audition it was sent in, or null. Answers come back in order.
    this.loads = [];
    // Per poll sent and not answered yet, oldest first: the document text as
    // it stood when the poll went out. `since` is that of the last answered
    // poll, moved on by every pushed document.
    this.asks = [];
    this.since = null;
    this.version = 0;
    this.seen = { version: -1, text: null };
    this.clock = timer;
    this.changed = changed;
  }
  text() { return this.doc ? JSON.stringify(this.doc) : null; }
  canUndo() { return this.undo.length > 0 || this.gesture; }
  canRedo() { return this.redo.length > 0; }

  // ---- edits and gestures ----

  /** Every edit sent: the first of a gesture makes the text before it one undo step. */
  noteEdit() {
    if (!this.gesture) {
      if (this.stable !== null) this.push(this.undo, this.stable);
      this.redo = [];
      this.gesture = true;
    }
    this.dirty = true;
    this.version++;
    this.arm();
    this.changed();
  }
  /** While a pointer is held down the gesture stays open; letting go starts its last 400 ms. */
  hold(down) {
    this.held = !!down;
    if (!down && this.gesture) this.arm();
  }
  /** Ends the open gesture: what it made is the new baseline. */
  settle() {
    if (!this.gesture) return;
    this.gesture = false;
    this.disarm();
    this.stable = this.text();
    this.changed();
  }
  arm() {
    this.disarm();
    this.timer = this.clock.set(() => {
      this.timer = null;
      if (!this.held) this.settle();
    }, GESTURE_MS);
  }
  disarm() {
    if (this.timer !== null) this.clock.clear(this.timer);
    this.timer = null;
  }
  push(list, t) {
    list.push(t);
    if (list.length > MAX_STEPS) list.shift();
  }

  /**
   * A document from the plug-in. With `record` the baseline becomes an undo
   * step (a preset load); an open gesture keeps its baseline.
   */
  rebase(doc, record = false) {
    if (record && this.stable !== null && this.stable !== JSON.stringify(doc)) {
      this.push(this.undo, this.stable);
      this.redo = [];
    }
    this.doc = doc;
    this.version++;
    if (!this.gesture) this.stable = this.text();
    this.changed();
  }
  /** Shows a whole document as the new baseline, with no gesture open. */
  put(t) {
    this.doc = JSON.parse(t);
    this.version++;
    this.stable = t;
    this.gesture = false;
    this.disarm();
    this.changed();
  }

  // ---- documents pushed while edits are on their way ----

  /** A poll goes out. */
  asked() {
    if (this.seen.version !== this.version) this.seen = { version: this.version, text: this.text() };
    this.asks.push(this.seen.text);
    if (this.asks.length > MAX_ASKS) this.asks.shift();
  }
  /** A poll's answer arrived (answers come back in the order the polls went out). */
  answered() {
    if (this.asks.length) this.since = this.asks.shift();
  }
  /**
   * A document the plug-in pushed, made before it took the edits the page
   * sent after the last answered poll: those edits (what changed in the
   * mirror since that poll went out) stay on top of it, or a drag's last
   * steps would give way to an older value and, the plug-in holding them,
   * never come back.
   */
  pushed(doc) {
    const base = this.since === null ? null : JSON.parse(this.since);
    const t = JSON.stringify(doc);
    const mine = this.doc;
    const over = (b, m) => (b === null || m === null ? doc : mergeDocs(b, m, doc));
    // Polls sent while the mirror stood still share one text: each is merged once.
    const moved = new Map([[this.since, t], [null, null]]);
    this.asks = this.asks.map((a) => {
      if (!moved.has(a)) moved.set(a, JSON.stringify(over(base, JSON.parse(a))));
      return moved.get(a);
    });
    this.since = t;
    this.rebase(over(base, mine), false);
  }

  // ---- undo, redo, A/B ----

  /** Undo (`back`) or redo one step: the document text to send, or null. */
  step(back) {
    this.settle();
    const from = back ? this.undo : this.redo, to = back ? this.redo : this.undo;
    if (!from.length) return null;
    const t = from.pop();
    if (this.doc) this.push(to, this.text());
    this.dirty = true;
    this.put(t);
    return t;
  }
  /**
   * The A or B key; with `copy` (Alt) the slot takes the current document.
   * Answers {text: the document to send or null, toast}, or null when nothing happens.
   */
  choose(slot, copy = false) {
    if (!this.doc) return null;
    this.settle();
    const now = this.text();
    if (copy) {
      this.slots[slot] = now;
      return { text: null, toast: toast.copied(slot) };
    }
    if (slot === this.slot) return null;
    this.slots[this.slot] = now;
    this.slot = slot;
    // A slot never used starts as a copy of what plays.
    const target = this.slots[slot] ?? now;
    this.push(this.undo, now);
    this.redo = [];
    if (target !== now) this.dirty = true;
    this.put(target);
    return { text: target, toast: toast.setting(slot) };
  }

  // ---- auditioning presets from the browser ----

  /** The browser opens: what plays and its unsaved mark are kept, unless an audition runs or nothing plays. */
  beginAudition() {
    if (this.audition || !this.doc) return;
    this.settle();
    this.audition = { before: this.text(), dirty: this.dirty, previewed: null, outcome: null };
  }
  /** Whether preset `id` is to be loaded for listening: an audition runs and it is not the one previewed already. */
  preview(id) {
    const a = this.audition;
    if (!a || a.previewed === id) return false;
    a.previewed = id;
    this.sent(a);
    return true;
  }
  /** A preset load sent outside an audition. */
  loadSent() { this.sent(null); }
  sent(entry) {
    this.loads.push(entry);
    if (this.loads.length > MAX_LOADS) this.loads.shift();
  }
  /**
   * Apply of preset `id`. When it is the one previewed it stays, and what
   * played before the browser opened becomes one undo step: true. Otherwise
   * the audition ends and the caller loads the preset: false.
   */
  apply(id) {
    const a = this.audition;
    this.audition = null;
    if (!a) return false;
    this.settle();
    if (a.previewed !== null && a.previewed === id) {
      a.outcome = 'kept';
      this.push(this.undo, a.before);
      this.redo = [];
      this.stable = this.text();
      this.dirty = false;
      this.changed();
      return true;
    }
    // The load that follows makes the step, from what played before the previews.
    a.outcome = 'replaced';
    if (a.previewed !== null) this.stable = a.before;
    return false;
  }
  /** The browser closes without Apply: after a preview, the text to put back (its mark is restored); else null. */
  cancel() {
    const a = this.audition;
    this.audition = null;
    if (!a) return null;
    a.outcome = 'cancelled';
    if (a.previewed === null) return null;
    this.put(a.before);
    this.dirty = a.dirty;
    return a.before;
  }
  /**
   * The answer to a preset load: {show, toast}. A preview becomes the
   * baseline without a step; a plain load records one. An answer to a
   * preview of an audition that was cancelled or replaced meanwhile is not
   * shown: the plug-in took the later document after it.
   */
  loaded(doc, name) {
    const a = this.loads.length ? this.loads.shift() : this.audition;
    const running = !!a && a === this.audition;
    if (a && !running && a.outcome !== 'kept') return { show: false, toast: null };
    this.settle();
    if (doc) this.rebase(doc, !a);
    this.dirty = false;
    this.changed();
    return { show: true, toast: !a ? toast.loaded(name) : running ? toast.preview(name) : null };
  }
}

const isObject = (v) => v !== null && typeof v === 'object';

function same(a, b) {
  if (a === b) return true;
  if (!isObject(a) || !isObject(b) || Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a), kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  for (const k of ka) if (!Object.hasOwn(b, k) || !same(a[k], b[k])) return false;
  return true;
}

/**
 * Three documents: `base` as both sides had it, `mine` with the page's edits
 * since, `theirs` as the plug-in has it now. Each value the page changed is
 * the page's; every other is the plug-in's.
 */
export function mergeDocs(base, mine, theirs) {
  if (same(mine, base)) return theirs;
  if (same(theirs, base)) return mine;
  if (!isObject(base) || !isObject(mine) || !isObject(theirs)) return mine;
  const list = Array.isArray(mine);
  if (list !== Array.isArray(base) || list !== Array.isArray(theirs)) return mine;
  if (list) {
    if (mine.length !== base.length || theirs.length !== base.length) return mine;
    return mine.map((m, i) => mergeDocs(base[i], m, theirs[i]));
  }
  const out = {};
  for (const k of new Set([...Object.keys(theirs), ...Object.keys(mine)])) {
    const v = mergeDocs(base[k], mine[k], theirs[k]);
    if (v !== undefined) out[k] = v;
  }
  return out;
}
