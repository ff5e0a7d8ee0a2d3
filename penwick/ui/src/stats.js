// Text statistics for the status line and the statistics dialog.

const segmenter = typeof Intl !== 'undefined' && Intl.Segmenter ? new Intl.Segmenter(undefined, { granularity: 'word' }) : null;
const WORD_RUNS = /[\p{L}\p{N}_]+(?:['’-][\p{L}\p{N}_]+)*/gu;

export function countWords(text, useSegmenter = true) {
  if (!text) return 0;
  if (segmenter && useSegmenter) {
    let n = 0;
    for (const s of segmenter.segment(text)) if (s.isWordLike) n++;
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
