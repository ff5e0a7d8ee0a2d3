// Word counts of long texts just opened, made by a worker while the page builds their editor: the
// page goes on meanwhile, and a file just read waits a moment for its count before it is shown.

import { pageWorker } from './page_worker.js';

// Below this a text is counted on the page as quickly as it would be handed over.
const AHEAD_FROM = 64 * 1024;

const counter = pageWorker('src/words_worker.js', (data) => (data.counts instanceof Uint32Array ? data.counts : null));

/** Starts the worker before a long text needs it: it loads in the time a first count would take. */
export function warmWordsWorker() { counter.warm(); }

/**
 * The word count of each line of `text` (a Uint32Array, see `lineWordCounts`), made by the
 * worker; null when the text is short or there is no worker, and a promise of null if the
 * worker fails. `utf8`: the UTF-8 bytes `text` was decoded from, if it was, which the worker
 * takes in its place (a copy).
 */
export function countWordsAhead(text, utf8 = null) {
  if (typeof text !== 'string' || text.length < AHEAD_FROM) return null;
  if (!(utf8 instanceof Uint8Array)) return counter.ask({ text });
  const bytes = new Uint8Array(utf8);
  return counter.ask({ bytes, length: text.length }, [bytes.buffer]);
}
