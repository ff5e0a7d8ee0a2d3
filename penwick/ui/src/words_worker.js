// Counts a text's words off the page's thread, line by line: a long file just opened is drawn
// meanwhile, and its count follows soon after. A UTF-8 file comes as its bytes,
// which cross over at once where its text would be copied, and is decoded here.
import { lineWordCounts, warmWordCounts } from './stats.js';

const utf8 = new TextDecoder('utf-8', { fatal: true });

/** The text's length with each CRLF as one character, as the page's text has its line breaks. */
function lengthWithLfBreaks(text) {
  let n = text.length;
  for (let i = text.indexOf('\r\n'); i >= 0; i = text.indexOf('\r\n', i + 2)) n--;
  return n;
}

self.onmessage = ({ data }) => {
  let counts = null;
  try {
    const text = data.bytes ? utf8.decode(data.bytes) : String(data.text ?? '');
    // Bytes the page decoded otherwise (a second byte-order mark, say) are not counted here.
    if (!data.bytes || lengthWithLfBreaks(text) === data.length) counts = lineWordCounts(text);
  } catch {
    // Not UTF-8 after all: the page counts it.
  }
  self.postMessage({ id: data.id, counts }, counts ? [counts.buffer] : []);
};

// Made while the page is idle, before any file needs it.
warmWordCounts();
