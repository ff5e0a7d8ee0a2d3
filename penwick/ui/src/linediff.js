// The page's one line-by-line difference engine: an edit script of kept,
// removed and added lines between two lists of lines (the greedy forward
// search of the O(ND) difference algorithm after trimming the common ends),
// or null when the texts are too different to compare within fixed bounds;
// with the grouping into hunks and the counts that the callers show.

/** At most this many removed plus added lines in the middle part. */
export const MAX_EDITS = 4000;
/** At most this many integers of search state (about 240 MB). */
export const MAX_TRACE = 60_000_000;

/**
 * The edit script from `a` to `b` (lists of lines): entries {type, text, a, b}
 * where type is " " (kept, both indices), "-" (only in a) or "+" (only in b);
 * null when the middle part needs more than MAX_EDITS edits or MAX_TRACE state.
 */
export function lineDiff(a, b) {
  const n = a.length, m = b.length;
  let p = 0;
  while (p < n && p < m && a[p] === b[p]) p++;
  let s = 0;
  while (s < n - p && s < m - p && a[n - 1 - s] === b[m - 1 - s]) s++;
  const middle = middleDiff(a, p, n - s, b, p, m - s);
  if (!middle) return null;
  const out = [];
  for (let i = 0; i < p; i++) out.push({ type: ' ', text: a[i], a: i, b: i });
  for (const e of middle) out.push(e);
  for (let k = s; k > 0; k--) out.push({ type: ' ', text: a[n - k], a: n - k, b: m - k });
  return out;
}

// Search over a[a0..a1) and b[b0..b1); entries carry indices of the whole lists.
function middleDiff(A, a0, a1, B, b0, b1) {
  const n = a1 - a0, m = b1 - b0;
  if (n === 0) { const out = []; for (let y = 0; y < m; y++) out.push({ type: '+', text: B[b0 + y], b: b0 + y }); return out; }
  if (m === 0) { const out = []; for (let x = 0; x < n; x++) out.push({ type: '-', text: A[a0 + x], a: a0 + x }); return out; }
  const max = n + m;
  const off = max + 1;
  const size = 2 * max + 2;
  let v = new Int32Array(size);
  const trace = [];
  const limit = Math.min(max, MAX_EDITS);
  let reached = -1;
  outer: for (let d = 0; d <= limit; d++) {
    trace.push(v.slice());
    for (let k = -d; k <= d; k += 2) {
      let x;
      if (k === -d || (k !== d && v[off + k - 1] < v[off + k + 1])) x = v[off + k + 1];
      else x = v[off + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && A[a0 + x] === B[b0 + y]) { x++; y++; }
      v[off + k] = x;
      if (x >= n && y >= m) { reached = d; break outer; }
    }
    if (trace.length * size > MAX_TRACE) return null;
  }
  if (reached < 0) return null;
  const out = [];
  let x = n, y = m;
  for (let d = reached; d >= 1; d--) {
    const w = trace[d];
    const k = x - y;
    const prevK = k === -d || (k !== d && w[off + k - 1] < w[off + k + 1]) ? k + 1 : k - 1;
    const prevX = w[off + prevK], prevY = prevX - prevK;
    while (x > prevX && y > prevY) { x--; y--; out.push({ type: ' ', text: A[a0 + x], a: a0 + x, b: b0 + y }); }
    if (x === prevX) { y--; out.push({ type: '+', text: B[b0 + y], b: b0 + y }); } else { x--; out.push({ type: '-', text: A[a0 + x], a: a0 + x }); }
  }
  while (x > 0 && y > 0) { x--; y--; out.push({ type: ' ', text: A[a0 + x], a: a0 + x, b: b0 + y }); }
  out.reverse();
  return out;
}

/** The script grouped into hunks of changes with `context` kept lines around them: {aStart, aLen, bStart, bLen, lines}. */
export function diffHunks(script, context = 3) {
  const changed = [];
  script.forEach((e, i) => { if (e.type !== ' ') changed.push(i); });
  const hunks = [];
  const last = script.length - 1;
  // Entries before an index that are not "+" / not "-", counted once.
  const before = { a: [0], b: [0] };
  for (const e of script) {
    before.a.push(before.a[before.a.length - 1] + (e.type !== '+' ? 1 : 0));
    before.b.push(before.b[before.b.length - 1] + (e.type !== '-' ? 1 : 0));
  }
  for (let c = 0; c < changed.length;) {
    const start = Math.max(0, changed[c] - context);
    let end = Math.min(last, changed[c] + context);
    c++;
    while (c < changed.length && changed[c] - context <= end + 1) { end = Math.min(last, changed[c] + context); c++; }
    const lines = script.slice(start, end + 1);
    hunks.push({ aStart: 1 + before.a[start], bStart: 1 + before.b[start], aLen: before.a[end + 1] - before.a[start], bLen: before.b[end + 1] - before.b[start], lines });
  }
  return hunks;
}

/** Counts of "+" (added) and "-" (removed) entries. */
export function diffCounts(script) {
  let added = 0, removed = 0;
  for (const e of script) { if (e.type === '+') added++; else if (e.type === '-') removed++; }
  return { added, removed };
}
