// Counts a text's words off the page's thread, line by line: a long file just opened is drawn
// meanwhile, and its count comes with it instead of after it.
import { lineWordCounts } from './stats.js';

self.onmessage = ({ data }) => {
  const counts = lineWordCounts(String(data.text ?? ''));
  self.postMessage({ id: data.id, counts }, [counts.buffer]);
};
