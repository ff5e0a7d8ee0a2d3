// The Markdown preview's blocks of a long text, rendered by a worker: reading a page of
// hundreds of kilobytes held the window's thread a quarter of a second at each pause in the typing.

// Below this the page renders the text itself in less time than handing it over would save.
const AHEAD_FROM = 64 * 1024;

let worker = null;
// Set once a worker could not be made or failed: the page renders for itself from then on.
let failed = false;
let seq = 0;
const waiting = new Map();

function markdownWorker() {
  if (worker || failed) return worker;
  if (typeof Worker !== 'function' || typeof document === 'undefined') return null;
  try {
    worker = new Worker(new URL('src/markdown_worker.js', document.baseURI), { type: 'module' });
  } catch {
    failed = true;
    return null;
  }
  worker.onmessage = ({ data }) => {
    const done = waiting.get(data.id);
    waiting.delete(data.id);
    done?.(Array.isArray(data.blocks) ? data.blocks : null);
  };
  worker.onerror = () => {
    failed = true;
    worker?.terminate();
    worker = null;
    for (const done of waiting.values()) done(null);
    waiting.clear();
  };
  return worker;
}

/** Starts the worker for a long text before its first edit, so that the edit does not wait for it to load. */
export function warmMarkdownWorker(text) {
  if (typeof text === 'string' && text.length >= AHEAD_FROM) markdownWorker();
}

/**
 * The blocks `renderMarkdownBlocks` makes of `text`, from the worker: null when the text is short
 * or there is no worker, a promise of null when the worker fails.
 */
export function renderBlocksAhead(text) {
  if (typeof text !== 'string' || text.length < AHEAD_FROM) return null;
  const w = markdownWorker();
  if (!w) return null;
  const id = ++seq;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    w.postMessage({ id, text });
  });
}
