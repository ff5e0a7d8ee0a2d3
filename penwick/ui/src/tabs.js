// Pure rules of the tab list: the pinned tabs of each view come first, and
// moves keep the interleaving of the two views' records in the list.

export const paneOf = (d) => (d.pane === 1 ? 1 : 0);

/** The list with each view's pinned tabs first, each group in its present order. */
export function pinnedOrder(docs) {
  const lists = [0, 1].map((p) => {
    const mine = docs.filter((d) => paneOf(d) === p);
    return [...mine.filter((d) => d.pinned), ...mine.filter((d) => !d.pinned)];
  });
  const at = [0, 0];
  return docs.map((d) => { const p = paneOf(d); return lists[p][at[p]++]; });
}

/** Inserts `doc` (already taken out) before the tab at `index` of its view, else after that view's last tab, else at the end. */
export function insertInPane(docs, doc, pane, index) {
  const others = docs.filter((d) => paneOf(d) === pane);
  const out = [...docs];
  if (index < others.length) out.splice(out.indexOf(others[index]), 0, doc);
  else if (others.length) out.splice(out.indexOf(others[others.length - 1]) + 1, 0, doc);
  else out.push(doc);
  return out;
}

/** Where a pinned (or unpinned) tab goes: at the end of its view's pinned group. */
export function pinPlacement(docs, doc) {
  const rest = docs.filter((d) => d !== doc);
  const pane = paneOf(doc);
  const mine = rest.filter((d) => paneOf(d) === pane);
  const firstUnpinned = mine.findIndex((d) => !d.pinned);
  return insertInPane(rest, doc, pane, firstUnpinned < 0 ? mine.length : firstUnpinned);
}

/** The tab a view shows after `doc` leaves it: the one taking its place, else the one before. */
export function nextShown(paneDocs, doc) {
  const i = paneDocs.indexOf(doc);
  const rest = paneDocs.filter((d) => d !== doc);
  if (!rest.length) return null;
  return rest[Math.min(i, rest.length - 1)] ?? rest[rest.length - 1];
}
