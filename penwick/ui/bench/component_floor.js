// The editor component alone, for the desktop benchmark's second floor: the
// component with its line numbers, history and default keys over the text of
// the page's hidden text area, caret at the end, in a page of nothing else.
// What a keystroke costs here is the component's share of Penwick's.
import { EditorView, keymap, lineNumbers, drawSelection, highlightActiveLine } from '@codemirror/view';
import { EditorState } from '@codemirror/state';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';

const text = document.getElementById('src').value;
const view = new EditorView({
  parent: document.body,
  state: EditorState.create({ doc: text, extensions: [lineNumbers(), history(), drawSelection(), highlightActiveLine(), keymap.of([...defaultKeymap, ...historyKeymap])] }),
});
view.dispatch({ selection: { anchor: text.length } });
view.focus();
addEventListener('load', () => window.webkit.messageHandlers.floor.postMessage(document.title));
