// Renders a long Markdown text into the preview's blocks off the page's thread: the page then
// only puts in the blocks that changed, and the keys keep coming while a long page is read.
import { renderMarkdownBlocks } from './markdown.js';

self.onmessage = ({ data }) => {
  let blocks = null;
  try {
    blocks = renderMarkdownBlocks(String(data.text ?? ''));
  } catch {
    // The page renders it itself.
  }
  self.postMessage({ id: data.id, blocks });
};
