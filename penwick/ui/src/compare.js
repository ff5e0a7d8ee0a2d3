// Compare, the pure parts: the changed blocks of an edit script, their line
// marks on both sides, following a scroll across, stepping through changes,
// copying a change to the other side, and the gutter marks against git's text.

/** The blocks of an edit script: {aStart, aEnd, bStart, bEnd}, half-open ranges of left and right lines. */
export function compareBlocks(script) {
  const out = [];
  let i = 0, j = 0, open = null;
  for (const e of script) {
    if (e.type === ' ') {
      if (open) { out.push(open); open = null; }
      i++; j++;
      continue;
    }
    if (!open) open = { aStart: i, aEnd: i, bStart: j, bEnd: j };
    if (e.type === '-') open.aEnd = ++i;
    else open.bEnd = ++j;
  }
  if (open) out.push(open);
  return out;
}

/** Line marks of both sides: "mod" where a block has lines on both, else "del" on the left and "add" on the right. */
export function blockLineMarks(blocks) {
  const left = [], right = [];
  for (const b of blocks) {
    const both = b.aEnd > b.aStart && b.bEnd > b.bStart;
    for (let l = b.aStart; l < b.aEnd; l++) left.push({ line: l, kind: both ? 'mod' : 'del' });
    for (let l = b.bStart; l < b.bEnd; l++) right.push({ line: l, kind: both ? 'mod' : 'add' });
  }
  return { left, right };
}

/** The other side's line for this side's top line. */
export function mapLineAcross(blocks, line, fromLeft) {
  let offset = 0;
  for (const b of blocks) {
    const [s0, s1, d0, d1] = fromLeft ? [b.aStart, b.aEnd, b.bStart, b.bEnd] : [b.bStart, b.bEnd, b.aStart, b.aEnd];
    if (line < s0) return Math.max(0, line + offset);
    if (line < s1) return d1 > d0 ? Math.min(d0 + (line - s0), d1 - 1) : Math.max(0, d0 - 1);
    offset = d1 - s1;
  }
  return Math.max(0, line + offset);
}

const sideOf = (b, left) => (left ? [b.aStart, b.aEnd] : [b.bStart, b.bEnd]);

/** The block to go to from a caret line: forward the first starting after it (else the first), backward the last ending at or before it (else the last). */
export function changeIndexFrom(blocks, caretLine, left, dir) {
  if (dir > 0) {
    const i = blocks.findIndex((b) => sideOf(b, left)[0] > caretLine);
    return i < 0 ? 0 : i;
  }
  for (let i = blocks.length - 1; i >= 0; i--) {
    const [s, e] = sideOf(blocks[i], left);
    if (Math.max(e, s + 1) <= caretLine) return i;
  }
  return blocks.length - 1;
}

/** The first block that holds the caret line on that side (an empty range holds its start line), or -1. */
export function blockAtLine(blocks, line, left) {
  return blocks.findIndex((b) => {
    const [s, e] = sideOf(b, left);
    return e > s ? line >= s && line < e : line === s;
  });
}

/** The target text with the block's lines replaced by those of the source. */
export function copyBlock(source, target, block, toRight) {
  const src = source.split('\n'), dst = target.split('\n');
  const [s0, s1] = toRight ? [block.aStart, block.aEnd] : [block.bStart, block.bEnd];
  const [d0, d1] = toRight ? [block.bStart, block.bEnd] : [block.aStart, block.aEnd];
  dst.splice(d0, d1 - d0, ...src.slice(s0, s1));
  return dst.join('\n');
}

/** Gutter marks of the current text against an older one: "modified", "added", and "deleted" on the line above a removal (-1 at the top). */
export function changeMarksOf(script) {
  const out = [];
  let last = -1;
  for (let i = 0; i < script.length;) {
    const e = script[i];
    if (e.type === ' ') { last = e.b; i++; continue; }
    let removed = 0;
    const added = [];
    while (i < script.length && script[i].type !== ' ') {
      if (script[i].type === '-') removed++;
      else added.push(script[i].b);
      i++;
    }
    if (!added.length) out.push({ line: last, kind: 'deleted' });
    added.forEach((b, k) => out.push({ line: b, kind: k < removed ? 'modified' : 'added' }));
    if (added.length) last = added[added.length - 1];
  }
  return out;
}
