// The per-line token cache behind incremental colouring: for one language,
// the tokens and entry states of the first k lines of a document and the
// state after line k. Lines are tokenized on demand under a deadline, and a
// text change re-tokenizes from the first changed line only until the line
// states agree with the old ones again. Documents are texts with `line(n)`
// (1-based) and `lines`, such as the editor's.
import { NONE, sameState, tokenizeLineInto } from './tokenizers.js';

const EMPTY = Object.freeze([]);

export class LineTokenCache {
  constructor(lang, now = () => performance.now()) {
    this.lang = lang;
    this.now = now;
    this.tokens = [];
    this.states = [];
    this.after = NONE;
  }
  /** Number of cached lines. */
  get size() { return this.tokens.length; }
  /** Flat token triples (start, end, type index) of a cached 0-based line, or null. */
  tokensOf(line) { return line < this.tokens.length ? this.tokens[line] : null; }

  tokenizeOne(text, state) {
    const out = [];
    const next = tokenizeLineInto(this.lang, text, state, out);
    return { flat: out.length ? out : EMPTY, next };
  }

  /**
   * Tokenizes the lines up to `last` (0-based, bounded by the document); the
   * clock is checked before every 256th line and tokenizing stops once it is
   * past the deadline. Answers whether every line up to `last` is cached.
   */
  ensure(doc, last, deadline = Infinity) {
    const end = Math.min(last, doc.lines - 1);
    let k = this.tokens.length;
    let st = this.after;
    while (k <= end) {
      if ((k & 255) === 0 && k !== 0 && this.now() > deadline) break;
      const { flat, next } = this.tokenizeOne(doc.line(k + 1).text, st);
      this.tokens.push(flat);
      this.states.push(st);
      st = next;
      k++;
    }
    this.after = st;
    return k > end;
  }

  /**
   * Repairs the cache after a change: `firstOld` is the first changed line in
   * the old document, `lastNew` the last changed line in the new one, `delta`
   * the change of line count. Lines from `firstOld` are tokenized again until,
   * past `lastNew`, a line's entry state equals the old entry state of the
   * same line; the old tokens of the rest are then reused. Tokenizing stops
   * where the old cache ended, or past `stopAfter` (the cache then ends there
   * and is continued on demand). Answers the number of lines tokenized.
   */
  repair(newDoc, firstOld, lastNew, delta, stopAfter = Infinity) {
    const oldTokens = this.tokens, oldStates = this.states, oldSize = oldTokens.length, oldAfter = this.after;
    if (firstOld >= oldSize) return 0;
    const tokens = oldTokens.slice(0, firstOld), states = oldStates.slice(0, firstOld);
    let st = oldStates[firstOld];
    let line = firstOld, work = 0;
    for (;;) {
      if (line >= newDoc.lines) break;
      if (line > lastNew) {
        const oldLine = line - delta;
        if (oldLine >= oldSize) break;
        if (sameState(st, oldStates[oldLine])) {
          for (let o = oldLine; o < oldSize; o++) { tokens.push(oldTokens[o]); states.push(oldStates[o]); }
          st = oldAfter;
          break;
        }
        if (line > stopAfter) break;
      }
      const { flat, next } = this.tokenizeOne(newDoc.line(line + 1).text, st);
      tokens.push(flat);
      states.push(st);
      st = next;
      line++;
      work++;
    }
    this.tokens = tokens;
    this.states = states;
    this.after = st;
    return work;
  }
}
