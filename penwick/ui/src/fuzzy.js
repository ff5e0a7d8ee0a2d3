// The fuzzy scorer of the command bar and "Go to anything": query letters in
// order, with bonuses for word starts, case changes and runs.

const BOUNDARY = new Set(['/', '\\', '_', '-', '.', ' ', '(', '[']);
const isUpper = (c) => c >= 'A' && c <= 'Z';
const isLower = (c) => c >= 'a' && c <= 'z';

/** Score and matched positions of the query in the text, or null when it does not match. */
export function fuzzyScore(query, text) {
  const q = String(query).trim().toLowerCase();
  if (q === '') return { score: 0, positions: [] };
  if (!text) return null;
  const low = text.toLowerCase();
  let from = 0, score = 0, run = 0, prev = -2;
  const positions = [];
  for (const ch of q) {
    if (ch === ' ') { run = 0; prev = -2; continue; }
    const u = low.indexOf(ch, from);
    if (u < 0) return null;
    let s = 1;
    if (u === 0) s += 12;
    else if (BOUNDARY.has(text[u - 1])) s += 10;
    else if (isUpper(text[u]) && isLower(text[u - 1])) s += 8;
    else if (isLower(text[u]) && isUpper(text[u - 1])) s += 6;
    if (u === prev + 1) run++; else run = 0;
    if (run > 0) s += 2 * Math.min(run, 8);
    score += s;
    positions.push(u);
    prev = u;
    from = u + 1;
  }
  if (positions.length) {
    const first = positions[0], last = positions[positions.length - 1];
    score -= Math.floor((last - first) / 4) + Math.floor((text.length - last - 1) / 3);
  }
  return { score, positions };
}

/** The matching items' values with their scores, best first; ties keep input order. */
export function fuzzyRank(query, items) {
  const out = [];
  for (let i = 0; i < items.length; i++) {
    const m = fuzzyScore(query, items[i].text);
    if (m) out.push({ value: items[i].value, score: m.score, positions: m.positions, i });
  }
  out.sort((a, b) => b.score - a.score || a.i - b.i);
  return out;
}
