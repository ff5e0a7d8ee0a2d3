// Counts a text's words off the page's thread, line by line: a long file just opened is drawn
// meanwhile, and its count comes with it instead of after it.
import { lineWordCounts } from './stats.js';

self.onmessage = ({ data }) => {
  const counts = lineWordCounts(String(data.text ?? ''));
  self.postMessage({ id: data.id, counts }, [counts.buffer]);
};

// The worker is made while the page is idle, before any file needs it: a first count of some
// lines of words, digits and accented letters then has its code compiled for the first real
// one, which would otherwise run at half speed or less.
lineWordCounts(Array.from({ length: 20_000 }, (_, i) => `word${i} it's ${i * 7}.5 ${i % 3 ? 'naïve' : 'café'}`).join('\n'));
