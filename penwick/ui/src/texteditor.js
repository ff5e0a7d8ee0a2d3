// The text-editor interface's factory: every document owns one editor of
// one of two engines, "cm6" (the default) or "classic".
import { Cm6Editor } from './cm6editor.js';
import { ClassicEditor } from './classiceditor.js';

export const ENGINES = Object.freeze(['cm6', 'classic']);

/** A new editor of the named engine: "cm6" gives the CodeMirror engine, any other name the classic one. */
export function createTextEditor(engine, options = {}) {
  return engine === 'cm6' ? new Cm6Editor(options) : new ClassicEditor(options);
}

/** The engine of an editor object. */
export const engineOf = (ed) => (ed instanceof Cm6Editor ? 'cm6' : 'classic');
