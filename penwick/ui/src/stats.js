// Text statistics for the status line and the statistics dialog.

// Made at the first text that needs it, not at the page's start: making one loads the
// word-break rules, which a text of ASCII alone never uses.
let segmenter;
// Looked up once: a long text's count asks for every line.
const HAS_SEGMENTER = typeof Intl !== 'undefined' && !!Intl.Segmenter;
const wordSegmenter = () => (segmenter ??= new Intl.Segmenter(undefined, { granularity: 'word' }));
const WORD_RUNS = /[\p{L}\p{N}_]+(?:['\u2019-][\p{L}\p{N}_]+)*/gu;

function segmentedWords(text) {
  let n = 0;
  for (const s of wordSegmenter().segment(text)) if (s.isWordLike) n++;
  return n;
}

// Any character below U+0100 outside the runs of letters, digits and "_.:',;·" is a word boundary
// on both sides, and so is every code unit from U+0100 outside runs of its own kind, so a text
// is cut into such runs first. A run of characters below U+0100 is segmented here, by the
// word-boundary rules as they stand for them (Latin-1's letters are letters, its other marks
// and spaces stand alone, the middle dot joins letters); some platform segmenters count no word
// of digits, or break "a.b", and segmenting every word of a long text through them is slow. A
// run that holds anything else (or the soft hyphen, which the rules leave out of the reckoning)
// goes to the platform's segmenter. The runs are found and counted in place, character by
// character: a long text holds as many runs as words, and a match or a copy of each costs more
// than its count.
// 1 letter, 2 digit, 3 "_" (joins anything of 1-3), 4 ":" or "·" (between letters), 5 "." or "'"
// (between letters or between digits), 6 "," or ";" (between digits), 7 for the segmenter; 0 outside the runs.
const WORD_CLASS = new Uint8Array(256);
for (let c = 65; c <= 90; c++) WORD_CLASS[c] = 1;
for (let c = 97; c <= 122; c++) WORD_CLASS[c] = 1;
for (let c = 0xc0; c <= 0xff; c++) if (c !== 0xd7 && c !== 0xf7) WORD_CLASS[c] = 1;
WORD_CLASS[0xaa] = 1; WORD_CLASS[0xb5] = 1; WORD_CLASS[0xba] = 1;
for (let c = 48; c <= 57; c++) WORD_CLASS[c] = 2;
WORD_CLASS[95] = 3; WORD_CLASS[58] = 4; WORD_CLASS[0xb7] = 4; WORD_CLASS[46] = 5; WORD_CLASS[39] = 5; WORD_CLASS[44] = 6; WORD_CLASS[59] = 6;
WORD_CLASS[0xad] = 7;

/** Where the run of word characters that starts at `i` ends. */
function runEnd(text, i, len) {
  for (; i < len; i++) {
    const c = text.charCodeAt(i);
    if (!(c < 256 ? WORD_CLASS[c] : 7)) break;
  }
  return i;
}

// Where the run `latinRunAt` counted ended.
let runStop = 0;

/**
 * The words of the run of word characters that starts at `i`, found and counted in one pass
 * (segments holding a letter or a digit), with `runStop` set to where the run ends; -1 when the
 * run holds a character for the segmenter.
 */
function latinRunAt(text, i, len) {
  let n = 0;
  while (i < len) {
    let c = text.charCodeAt(i);
    let k = c < 256 ? WORD_CLASS[c] : 7;
    if (k === 0) break;
    if (k === 7) return -1;
    i++;
    if (k > 3) continue;
    let word = k !== 3;
    for (let prev = k; i < len;) {
      c = text.charCodeAt(i);
      k = c < 256 ? WORD_CLASS[c] : 7;
      if (k <= 3) {
        if (k === 0) break;
        prev = k;
        if (k !== 3) word = true;
        i++;
        continue;
      }
      if (k === 7) return -1;
      const d = i + 1 < len ? text.charCodeAt(i + 1) : 0;
      const next = d < 256 ? WORD_CLASS[d] : 7;
      if ((prev === 1 && next === 1 && (k === 4 || k === 5)) || (prev === 2 && next === 2 && (k === 5 || k === 6))) { i += 2; continue; }
      break;
    }
    if (word) n++;
  }
  runStop = i;
  return n;
}

/** The words of the run that starts at `i`, with `runStop` set to its end. */
function runWordsAt(text, i, len) {
  const n = latinRunAt(text, i, len);
  if (n >= 0) return n;
  runStop = runEnd(text, i, len);
  return segmentedWords(text.slice(i, runStop));
}

export function countWords(text, useSegmenter = true) {
  if (!text) return 0;
  if (useSegmenter && HAS_SEGMENTER) {
    let n = 0;
    for (let i = 0, len = text.length; i < len;) {
      const c = text.charCodeAt(i);
      if (c < 256 && !WORD_CLASS[c]) { i++; continue; }
      n += runWordsAt(text, i, len);
      i = runStop;
    }
    return n;
  }
  return (text.match(WORD_RUNS) || []).length;
}

export function countLines(text) {
  if (text === '') return 1;
  let n = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return text.endsWith('\n') ? n - 1 : n;
}

export function textStats(text) {
  const words = countWords(text);
  return {
    chars: text.length,
    charsNoSpace: text.replace(/\s/gu, '').length,
    words,
    lines: countLines(text),
    paragraphs: text.split(/\n[ \t\r]*\n/).filter((p) => p.trim() !== '').length,
    readingMinutes: words === 0 ? 0 : Math.max(1, Math.floor(words / 200 + 0.5)),
  };
}

/** Statistics of the text between the two selection ends, clamped to the text. */
export function selectionStats(text, a, b) {
  const clamp = (x) => Math.max(0, Math.min(text.length, x));
  const from = Math.min(clamp(a), clamp(b)), to = Math.max(clamp(a), clamp(b));
  return textStats(text.slice(from, to));
}

const blockWords = new WeakMap();

/**
 * Word count of a text kept as a tree of blocks of whole lines that successive
 * versions share (`children`: the blocks of a branch, null for a leaf, whose
 * `toString()` is its text): each block's count is kept, so after an edit only
 * the blocks on the changed path are counted again. No word crosses a line
 * break, so the counts of the blocks add up to the whole text's. Past
 * `deadline` (a `now()` time) it stops and answers -1; a later call goes on
 * from the counts kept.
 */
export function countWordsOfTree(node, deadline = Infinity, now = () => performance.now()) {
  const known = blockWords.get(node);
  if (known !== undefined) return known;
  let n = 0;
  if (node.children) {
    for (const child of node.children) {
      const w = countWordsOfTree(child, deadline, now);
      if (w < 0) return -1;
      n += w;
    }
  } else {
    if (now() > deadline) return -1;
    // A block that lists its lines is counted line by line: no word crosses a line break, and the lines need not be joined.
    const lines = node.text;
    if (Array.isArray(lines)) for (const line of lines) n += countWords(line);
    else n = countWords(node.toString());
  }
  blockWords.set(node, n);
  return n;
}

/**
 * The word count of each line of `text`, its lines cut as the editor cuts them (at "\r\n", "\r"
 * or "\n"): a text counted elsewhere (a worker) is handed back in this form, so the counts of the
 * editor's blocks can be kept (`seedWordsOfTree`).
 */
export function lineWordCounts(text) {
  if (!HAS_SEGMENTER) return perLineWordCounts(text);
  // One pass over the whole text: a run of word characters never holds a line break, so the runs
  // are those of each line alone, without a copy and a call for each of a long file's lines.
  let counts = new Uint32Array(1024);
  let lines = 0;
  const keep = (n) => {
    if (lines === counts.length) {
      const more = new Uint32Array(lines * 2);
      more.set(counts);
      counts = more;
    }
    counts[lines++] = n;
  };
  let n = 0;
  for (let i = 0, len = text.length; i < len;) {
    const c = text.charCodeAt(i);
    if (c < 256 && !WORD_CLASS[c]) {
      if (c === 10 || c === 13) {
        keep(n);
        n = 0;
        i += c === 13 && text.charCodeAt(i + 1) === 10 ? 2 : 1;
      } else i++;
      continue;
    }
    n += runWordsAt(text, i, len);
    i = runStop;
  }
  keep(n);
  return counts.slice(0, lines);
}

/**
 * A first count of some lines of words, digits and accented letters, made while the page is idle:
 * the count's code is then compiled for the first long file, which it would otherwise count at
 * half speed or less.
 */
export function warmWordCounts() {
  lineWordCounts(Array.from({ length: 20_000 }, (_, i) => `word${i} it's ${i * 7}.5 ${i % 3 ? 'naïve' : 'café'}`).join('\n'));
}

function perLineWordCounts(text) {
  const counts = [];
  for (let at = 0; ;) {
    let end = at;
    while (end < text.length) {
      const c = text.charCodeAt(end);
      if (c === 10 || c === 13) break;
      end++;
    }
    counts.push(countWords(text.slice(at, end)));
    if (end >= text.length) break;
    at = end + (text.charCodeAt(end) === 13 && text.charCodeAt(end + 1) === 10 ? 2 : 1);
  }
  return Uint32Array.from(counts);
}

/**
 * Keeps the counts of a tree's blocks (see `countWordsOfTree`) from the word count of each of its
 * lines, in order; answers the whole count, or -1 when the lines are not the tree's.
 */
export function seedWordsOfTree(tree, lineWords) {
  const counted = [];
  let line = 0;
  const seed = (node) => {
    let n = 0;
    if (node.children) {
      for (const child of node.children) {
        const w = seed(child);
        if (w < 0) return -1;
        n += w;
      }
    } else {
      const lines = node.text;
      if (!Array.isArray(lines) || line + lines.length > lineWords.length) return -1;
      for (let i = 0; i < lines.length; i++) n += lineWords[line++];
    }
    counted.push(node, n);
    return n;
  };
  const total = seed(tree);
  // Kept only once every line has matched: a shifted count would stay wrong for the blocks' lifetime.
  if (total < 0 || line !== lineWords.length) return -1;
  for (let i = 0; i < counted.length; i += 2) blockWords.set(counted[i], counted[i + 1]);
  return total;
}

const WORDS_SLICE = 4096;
const isBlank = (c) => c === 32 || c === 9 || c === 10 || c === 13;

/**
 * Word counts of successive versions of one text, in slices that end at a
 * blank: only the slices a change touched are counted again, so a count after
 * typing in a long text costs little more than the change.
 */
export class WordTally {
  constructor() { this.text = ''; this.slices = []; }
  /** Slices of text[from, to) that end at blanks, with their word counts. */
  static sliceUp(text, from, to) {
    const out = [];
    for (let at = from; at < to;) {
      let end = Math.min(to, at + WORDS_SLICE);
      while (end < to && !isBlank(text.charCodeAt(end))) end++;
      out.push({ start: at, end, words: countWords(text.slice(at, end)) });
      at = end;
    }
    return out;
  }
  count(text) {
    const old = this.text;
    if (old === text) return this.total();
    const max = Math.min(old.length, text.length);
    // Common start and end, a block at a time first (native compares), then by character.
    const B = 4096;
    let p = 0;
    while (p + B <= max && old.slice(p, p + B) === text.slice(p, p + B)) p += B;
    while (p < max && old.charCodeAt(p) === text.charCodeAt(p)) p++;
    let q = 0;
    while (q + B <= max - p && old.slice(old.length - q - B, old.length - q) === text.slice(text.length - q - B, text.length - q)) q += B;
    while (q < max - p && old.charCodeAt(old.length - 1 - q) === text.charCodeAt(text.length - 1 - q)) q++;
    const shift = text.length - old.length;
    // Slices wholly before the change keep their counts, and so do those wholly after it, shifted.
    const head = this.slices.filter((sl) => sl.end < p);
    const tail = this.slices.filter((sl) => sl.start > old.length - q).map((sl) => ({ start: sl.start + shift, end: sl.end + shift, words: sl.words }));
    const from = head.length ? head[head.length - 1].end : 0;
    const to = tail.length ? tail[0].start : text.length;
    this.slices = [...head, ...WordTally.sliceUp(text, from, to), ...tail];
    this.text = text;
    return this.total();
  }
  total() { return this.slices.reduce((n, sl) => n + sl.words, 0); }
  /** Counts a whole new text a few slices per timer tick, then calls `done` with the total. */
  prime(text, done) {
    this.priming = true;
    const slices = [];
    let at = 0;
    const step = () => {
      const stop = Math.min(text.length, at + 32 * WORDS_SLICE);
      const part = WordTally.sliceUp(text, at, stop);
      slices.push(...part);
      at = part.length ? part[part.length - 1].end : stop;
      if (at < text.length) { this.timer = setTimeout(step, 0); return; }
      this.slices = slices;
      this.text = text;
      this.priming = false;
      done(this.total());
    };
    step();
  }
  stop() { clearTimeout(this.timer); this.priming = false; }
}
