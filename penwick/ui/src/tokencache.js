// The per-line token cache behind incremental colouring: for one language,
// the entry states of the first k lines of a document and the state after
// line k, with the token lists of the lines that were drawn. Lines are
// tokenized on demand under a deadline, and a text change re-tokenizes from
// the first changed line only until the line states agree with the old ones
// again. Token lists are kept for the lines asked for (the visible ones) and
// made again from the line's entry state when needed: a whole document's
// tokens would cost far more memory and collection time than tokenizing the
// few lines on screen. Documents are texts with `line(n)` (1-based) and
// `lines`, such as the editor's.
import { NONE, sameState, tokenizeLineInto, colouredPart } from './tokenizers.js';

const EMPTY = Object.freeze([]);
const KEEP_TOKENS = 4096;
const KEEP_CHANGED = 256;

export class LineTokenCache {
  constructor(lang, now = () => performance.now()) {
    this.lang = lang;
    this.now = now;
    this.states = [];
    this.after = NONE;
    this.kept = new Map();
    this.scratch = [];
  }
  /** Number of cached lines. */
  get size() { return this.states.length; }

  /** Tokenizes one line into the scratch list and answers the state after it. */
  step(text, state) {
    this.scratch.length = 0;
    return tokenizeLineInto(this.lang, colouredPart(text), state, this.scratch);
  }

  /** Flat token triples (start, end, type index) of a cached 0-based line, or null. */
  tokensOf(doc, line) {
    if (line >= this.states.length) return null;
    const kept = this.kept.get(line);
    if (kept) return kept;
    const out = [];
    tokenizeLineInto(this.lang, colouredPart(doc.line(line + 1).text), this.states[line], out);
    const flat = out.length ? out : EMPTY;
    this.keep(line, flat);
    return flat;
  }
  keep(line, flat) {
    if (this.kept.size >= KEEP_TOKENS) this.kept.clear();
    this.kept.set(line, flat);
  }

  /**
   * Tokenizes the lines up to `last` (0-based, bounded by the document); the
   * clock is checked before every 256th line and tokenizing stops once it is
   * past the deadline. Answers whether every line up to `last` is cached.
   */
  ensure(doc, last, deadline = Infinity) {
    const end = Math.min(last, doc.lines - 1);
    const states = this.states;
    let k = states.length;
    let st = this.after;
    while (k <= end) {
      if ((k & 255) === 0 && k !== 0 && this.now() > deadline) break;
      states.push(st);
      st = this.step(doc.line(k + 1).text, st);
      k++;
    }
    this.after = st;
    return k > end;
  }

  /**
   * Token lists of lines `first` .. `last` (0-based) past the cached ones, for
   * showing a far viewport before the exact pass reaches it: tokenizing starts
   * `lead` lines above `first` (or at the cache's end, with its exact state)
   * from the plain state, so a construct opened further up (a long comment)
   * can be coloured wrongly until the exact pass replaces these lists.
   * Answers a map from line to flat token triples.
   */
  provisional(doc, first, last, lead = 200) {
    const out = new Map();
    const end = Math.min(last, doc.lines - 1);
    let line = Math.max(this.states.length, first - lead);
    let st = line === this.states.length ? this.after : NONE;
    for (; line <= end; line++) {
      const toks = [];
      st = tokenizeLineInto(this.lang, colouredPart(doc.line(line + 1).text), st, toks);
      if (line >= first) out.set(line, toks.length ? toks : EMPTY);
    }
    return out;
  }

  /**
   * Repairs the cache after a change: `firstOld` is the first changed line in
   * the old document, `lastNew` the last changed line in the new one, `delta`
   * the change of line count. Lines from `firstOld` are tokenized again until,
   * past `lastNew`, a line's entry state equals the old entry state of the
   * same line; the old states of the rest are then reused. Tokenizing stops
   * where the old cache ended, or past `stopAfter` (the cache then ends there
   * and is continued on demand). Answers the number of lines tokenized.
   */
  repair(newDoc, firstOld, lastNew, delta, stopAfter = Infinity) {
    const old = this.states, oldSize = old.length, oldAfter = this.after;
    if (firstOld >= oldSize) return 0;
    // Lines above the change keep their entry states, and so their tokens.
    for (const line of [...this.kept.keys()]) if (line >= firstOld) this.kept.delete(line);
    const seg = [];
    let st = old[firstOld];
    let line = firstOld, reuseFrom = -1;
    for (;;) {
      if (line >= newDoc.lines) break;
      if (line > lastNew) {
        const oldLine = line - delta;
        if (oldLine >= oldSize) break;
        if (sameState(st, old[oldLine])) { reuseFrom = oldLine; break; }
        if (line > stopAfter) break;
      }
      seg.push(st);
      st = this.step(newDoc.line(line + 1).text, st);
      // The lines typed into are drawn next: their tokens are kept rather than made again.
      if (line <= lastNew && line - firstOld < KEEP_CHANGED) this.keep(line, this.scratch.length ? this.scratch.slice() : EMPTY);
      line++;
    }
    if (reuseFrom >= 0) {
      // The old states from there on still hold; only the changed stretch is replaced.
      if (seg.length < 10_000) old.splice(firstOld, reuseFrom - firstOld, ...seg);
      else this.states = old.slice(0, firstOld).concat(seg, old.slice(reuseFrom));
      this.after = oldAfter;
    } else {
      old.length = firstOld;
      for (const x of seg) old.push(x);
      this.after = st;
    }
    return seg.length;
  }
}
