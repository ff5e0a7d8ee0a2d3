// The text-editor interface's factory: every document owns one editor of
// one of two engines, "cm6" (the default) or "classic".
import { Cm6Editor } from './cm6editor.js';
import { onDemand } from './ondemand.js';

export const ENGINES = Object.freeze(['cm6', 'classic']);

let Classic = null;

/**
 * Fetches the classic engine's code: a start on the default engine does without it, so every
 * way to the classic engine waits for this first.
 */
export const loadClassicEngine = onDemand('classiceditor', () => import('./classiceditor.js').then((m) => { Classic = m.ClassicEditor; return m; }));

/**
 * A new editor of the named engine: "cm6" gives the CodeMirror engine, any other name the classic
 * one, whose code `loadClassicEngine` must have brought.
 */
export function createTextEditor(engine, options = {}) {
  if (engine === 'cm6') return new Cm6Editor(options);
  if (!Classic) throw new Error('The classic editor engine is not loaded');
  return new Classic(options);
}

/** Whether an element is the text of a "cm6" editor, which draws its caret over a hidden one of the web view. */
export const drawsOwnCaret = (el) => !!el?.closest?.('.ed-cm .cm-content');

/** The ranges of an editor's selection; an editor of one selection has one. */
export const selectionRangesOf = (ed) => ed.selectionRanges?.() ?? [{ from: ed.selectionStart, to: ed.selectionEnd }];

/** The engine of an editor object. */
export const engineOf = (ed) => (ed instanceof Cm6Editor ? 'cm6' : 'classic');
