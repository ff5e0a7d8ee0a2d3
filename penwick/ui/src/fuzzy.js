// The fuzzy scorer of the command bar and "Go to anything": query letters in
// order, with bonuses for word starts, case changes and runs.

const BOUNDARY = new Set(['/', '\\', '_', '-', '.', ' ', '(', '[']);
const isUpper = (c) => c >= 'A' && c <= 'Z';
const isLower = (c) => c >= 'a' && c <= 'z';

// The same boundaries as char codes, for the ASCII path.
const BOUNDARY_CODE = new Uint8Array(128);
for (const c of BOUNDARY) BOUNDARY_CODE[c.charCodeAt(0)] = 1;

/** Score and matched positions of the query in the text, or null when it does not match. */
export function fuzzyScore(query, text) {
  const q = String(query).trim().toLowerCase();
  if (q === '') return { score: 0, positions: [] };
  if (!text) return null;
  return scoreAny(q, text);
}

// Any text: through toLowerCase, whose result can be longer than the text.
function scoreAny(q, text) {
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
  return finish(score, positions, text.length);
}

function finish(score, positions, length) {
  if (positions.length) {
    const first = positions[0], last = positions[positions.length - 1];
    score -= Math.floor((last - first) / 4) + Math.floor((length - last - 1) / 3);
  }
  return { score, positions };
}

const MATCH = 0, ASCII_MISS = 1, NOT_ASCII = 2;

// Lower case of single code units beyond ASCII, learnt as they are met. A unit whose lower case
// is longer sends the text down the general path, where positions follow the lowered copy.
// Surrogates stay as they are: no pair lowers into ASCII, which is all an ASCII query looks for.
const LONGER = -2;
// Made at the first ranking: a start has no use for its 256 KB.
let lowerUnits = null;
function lowered(c) {
  lowerUnits ??= new Int32Array(65536).fill(-1);
  let l = lowerUnits[c];
  if (l === -1) {
    if (c >= 0xd800 && c <= 0xdfff) l = c;
    else {
      const t = String.fromCharCode(c).toLowerCase();
      l = t.length === 1 ? t.charCodeAt(0) : LONGER;
    }
    lowerUnits[c] = l;
  }
  return l;
}

// An ASCII query (lower case, as codes) in a text read code by code, without a lowered copy.
// Answers MATCH (score and positions left in `positions`), ASCII_MISS, or NOT_ASCII when the
// scan meets a unit whose lower case is longer, so the general path decides.
function scoreAscii(codes, text, positions) {
  let from = 0, score = 0, run = 0, prev = -2, n = 0;
  const len = text.length;
  for (let k = 0; k < codes.length; k++) {
    const want = codes[k];
    if (want === 32) { run = 0; prev = -2; continue; }
    let u = from;
    for (; u < len; u++) {
      let c = text.charCodeAt(u);
      if (c >= 65 && c <= 90) c += 32;
      else if (c >= 128) {
        c = lowered(c);
        if (c === LONGER) return NOT_ASCII;
      }
      if (c === want) break;
    }
    if (u >= len) return ASCII_MISS;
    let s = 1;
    if (u === 0) s += 12;
    else {
      const p = text.charCodeAt(u - 1), c = text.charCodeAt(u);
      if (BOUNDARY_CODE[p]) s += 10;
      else if (c >= 65 && c <= 90 && p >= 97 && p <= 122) s += 8;
      else if (c >= 97 && c <= 122 && p >= 65 && p <= 90) s += 6;
    }
    if (u === prev + 1) run++; else run = 0;
    if (run > 0) s += 2 * Math.min(run, 8);
    score += s;
    positions[n++] = u;
    prev = u;
    from = u + 1;
  }
  if (n) score -= Math.floor((positions[n - 1] - positions[0]) / 4) + Math.floor((len - positions[n - 1] - 1) / 3);
  positions.count = n;
  positions.score = score;
  return MATCH;
}

/** The matching items' values with their scores, best first; ties keep input order. */
export function fuzzyRank(query, items) {
  const q = String(query).trim().toLowerCase();
  const out = [];
  if (q === '') {
    for (let i = 0; i < items.length; i++) out.push({ value: items[i].value, score: 0, positions: [], i });
    return out;
  }
  let codes = null;
  if (/^[\x00-\x7f]*$/.test(q)) codes = Array.from(q, (ch) => ch.charCodeAt(0));
  const scratch = [];
  for (let i = 0; i < items.length; i++) {
    const text = items[i].text;
    if (!text) continue;
    let m = null;
    if (codes) {
      const status = scoreAscii(codes, text, scratch);
      if (status === ASCII_MISS) continue;
      if (status === MATCH) m = { score: scratch.score, positions: scratch.slice(0, scratch.count) };
    }
    if (!m) m = scoreAny(q, text);
    if (m) out.push({ value: items[i].value, score: m.score, positions: m.positions, i });
  }
  out.sort((a, b) => b.score - a.score || a.i - b.i);
  return out;
}
