// Word counts of texts just opened, made by a worker while the page builds their editor: the
// count of a long file then comes with its first frame, not several frames after it.

// Below this a text is counted on the page as quickly as it would be handed over.
const AHEAD_FROM = 64 * 1024;

let worker = null;
// Set once a worker could not be made or failed: the page counts for itself from then on.
let failed = false;
let seq = 0;
const waiting = new Map();

function wordsWorker() {
  if (worker || failed) return worker;
  if (typeof Worker !== 'function' || typeof document === 'undefined') return null;
  try {
    worker = new Worker(new URL('src/words_worker.js', document.baseURI), { type: 'module' });
  } catch {
    failed = true;
    return null;
  }
  worker.onmessage = ({ data }) => {
    const done = waiting.get(data.id);
    waiting.delete(data.id);
    done?.(data.counts instanceof Uint32Array ? data.counts : null);
  };
  // A worker that cannot load or fails leaves its texts to the page's own count.
  worker.onerror = () => {
    failed = true;
    worker?.terminate();
    worker = null;
    for (const done of waiting.values()) done(null);
    waiting.clear();
  };
  return worker;
}

/** Starts the worker before a long text needs it: it loads in the time a first count would take. */
export function warmWordsWorker() { wordsWorker(); }

/**
 * The word count of each line of `text` (a Uint32Array, see `lineWordCounts`), made by the
 * worker; null when the text is short or there is no worker, and a promise of null if the
 * worker fails. `utf8`: the UTF-8 bytes `text` was decoded from, if it was, which the worker
 * takes in its place (a copy).
 */
export function countWordsAhead(text, utf8 = null) {
  if (typeof text !== 'string' || text.length < AHEAD_FROM) return null;
  const w = wordsWorker();
  if (!w) return null;
  const id = ++seq;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    if (utf8 instanceof Uint8Array) {
      const bytes = new Uint8Array(utf8);
      w.postMessage({ id, bytes, length: text.length }, [bytes.buffer]);
    } else {
      w.postMessage({ id, text });
    }
  });
}
