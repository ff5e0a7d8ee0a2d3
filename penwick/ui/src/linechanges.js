// Where a text changed since someone last looked, in whole lines: the lines
// at its top and at its bottom that no edit since has touched. Work that
// keeps something per line (the outline, the minimap) redoes only the lines
// between, however many edits came in the meantime: an edit narrows the two
// untouched ends, and ends counted from the top and from the bottom stay
// true through every later edit elsewhere.

export class LineChanges {
  /** `lines`: the line count of the text as it is when the looking starts. */
  constructor(lines) { this.restart(lines); }
  restart(lines) {
    this.before = lines;
    this.lines = lines;
    this.head = Infinity;
    this.tail = Infinity;
    this.whole = false;
  }
  /**
   * An edit that left the first `head` and the last `tail` lines of the text alone (line
   * counts of the text before and after it agree on both); `lines`: the count after it.
   */
  edit(head, tail, lines) {
    this.head = Math.min(this.head, Math.max(0, head));
    this.tail = Math.min(this.tail, Math.max(0, tail));
    this.lines = lines;
  }
  /** The whole text was replaced. */
  replaced(lines) {
    this.whole = true;
    this.lines = lines;
  }
  get changed() { return this.whole || this.head !== Infinity; }
  /**
   * What changed since the start or the last take, then starts again from the text as it is:
   * null when nothing did; { whole: true, lines } when the text was replaced; otherwise
   * { from, to, toBefore, lines, before }: lines `from` to `to` (not included) of the text now
   * take the place of lines `from` to `toBefore` of the text then, and the lines after them
   * moved by `lines` − `before`.
   */
  take() {
    if (!this.changed) return null;
    const { before, lines, head, tail, whole } = this;
    this.restart(lines);
    if (whole) return { whole: true, lines, before };
    // Each edit touched at least its own line, so the two ends never meet; clamp all the same.
    const from = Math.min(head, lines, before);
    const t = Math.min(tail, lines - from, before - from);
    return { whole: false, from, to: lines - t, toBefore: before - t, lines, before };
  }
}

/**
 * The untouched ends of one edit: `changes` are its changed ranges in order, each
 * { fromA, toA } in the text before it; `lineOf(pos)` the 0-based line of a position there.
 */
export function untouchedEnds(changes, lineOf, linesBefore) {
  if (!changes.length) return null;
  const head = lineOf(changes[0].fromA);
  const tail = linesBefore - 1 - lineOf(changes[changes.length - 1].toA);
  return { head, tail };
}
