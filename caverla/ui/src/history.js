// The page's document state: the current document, its unsaved mark, undo
// and redo of whole documents (an edit gesture is one step), and the A/B
// slots. The plug-in gets every whole-document change as "replace".

export const MAX_STEPS = 100;

export class DocState {
  constructor() {
    this.doc = null;
    this.dirty = false;
    this.undo = [];
    this.redo = [];
    this.stable = null;   // the text of the last settled state
    this.gesture = false; // an edit gesture is open
    this.slots = { A: null, B: null };
    this.slot = 'A';
  }
  text() { return this.doc ? JSON.stringify(this.doc) : null; }

  /** A document the plug-in sent: the new baseline; with `step`, the old one can be undone to. */
  rebase(doc, step = false) {
    this.settle();
    if (step && this.stable && this.stable !== JSON.stringify(doc)) this.push(this.undo, this.stable), (this.redo = []);
    this.doc = doc;
    this.stable = this.text();
  }
  /** Before the first change of a gesture, the settled state becomes one undo step. */
  noteEdit() {
    if (this.gesture) return;
    this.gesture = true;
    if (this.stable) this.push(this.undo, this.stable);
    this.redo = [];
    this.dirty = true;
  }
  /** Ends the open gesture: what it made is the settled state. */
  settle() {
    if (!this.gesture) return;
    this.gesture = false;
    this.stable = this.text();
  }
  push(list, t) {
    list.push(t);
    if (list.length > MAX_STEPS) list.shift();
  }
  /** Undo or redo one step; answers the document text to send, or null. */
  step(back) {
    this.settle();
    const from = back ? this.undo : this.redo, to = back ? this.redo : this.undo;
    if (!from.length) return null;
    const t = from.pop();
    if (this.stable) to.push(this.stable);
    this.doc = JSON.parse(t);
    this.stable = t;
    this.dirty = true;
    return t;
  }
  /** Switches to slot `name`, keeping the current document in the other; answers the text to send or null. */
  switchSlot(name) {
    if (name === this.slot) return null;
    this.settle();
    this.slots[this.slot] = this.text();
    this.slot = name;
    const t = this.slots[name];
    if (!t) return null;
    this.push(this.undo, this.stable);
    this.redo = [];
    this.doc = JSON.parse(t);
    this.stable = t;
    this.dirty = true;
    return t;
  }
  /** Alt+click: the other slot takes a copy of the current document. */
  copyInto(name) { this.slots[name] = this.text(); }
}
