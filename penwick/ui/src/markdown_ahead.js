// The Markdown preview's blocks of a long text, rendered by a worker: reading a page of
// hundreds of kilobytes held the window's thread a quarter of a second at each pause in the typing.
import { pageWorker } from './page_worker.js';

// Below this the page renders the text itself in less time than handing it over would save.
const AHEAD_FROM = 64 * 1024;

const renderer = pageWorker('src/markdown_worker.js', (data) => (Array.isArray(data.blocks) ? data.blocks : null));

/** Starts the worker for a long text before its first edit, so that the edit does not wait for it to load. */
export function warmMarkdownWorker(text) {
  if (typeof text === 'string' && text.length >= AHEAD_FROM) renderer.warm();
}

/**
 * The blocks `renderMarkdownBlocks` makes of `text`, from the worker: null when the text is short
 * or there is no worker, a promise of null when the worker fails.
 */
export function renderBlocksAhead(text) {
  if (typeof text !== 'string' || text.length < AHEAD_FROM) return null;
  return renderer.ask({ text });
}
