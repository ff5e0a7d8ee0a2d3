// What a macro records: which commands are recordable, and the step a key
// press in an editor gives.

const NOT_RECORDED = new Set(['edit.cut', 'edit.copy', 'edit.paste', 'edit.selectAll', 'edit.selectNext', 'edit.selectAllMatches']);
const FOLDING = new Set(['view.fold', 'view.unfold', 'view.foldAll', 'view.unfoldAll']);

/** Whether a command is recorded in a macro: editing, line and case commands and folding. */
export function isRecordableCommand(id) {
  const s = String(id);
  if (s.startsWith('macro.') || NOT_RECORDED.has(s)) return false;
  return /^(edit|lines|case)\./.test(s) || FOLDING.has(s);
}

/** The step of a key press (its key name, Shift and Ctrl), or null for keys that are not recorded. */
export function stepOfKey(key, shift, ctrl = false) {
  // With Ctrl held the word deletions are recorded; the caret moves with Ctrl are not.
  if (ctrl) return shift ? null : key === 'Backspace' ? { k: 'bsword' } : key === 'Delete' ? { k: 'delword' } : null;
  switch (key) {
    case 'Backspace': return { k: 'bs' };
    case 'Delete': return { k: 'del' };
    case 'Enter': return { k: 'enter' };
    case 'Tab': return { k: shift ? 'outdent' : 'tab' };
  }
  return typeof key === 'string' && [...key].length === 1 ? { k: 'type', t: key } : null;
}

const units = (n) => Number.isSafeInteger(n) && n >= 0;

/** The steps of a stored macro that are well formed. */
export function readMacro(value) {
  if (!Array.isArray(value)) return [];
  return value.filter((s) => s && typeof s === 'object' && typeof s.k === 'string'
    && (s.k !== 'cmd' || typeof s.id === 'string') && (s.k !== 'type' || typeof s.t === 'string')
    && (s.k !== 'complete' || (typeof s.t === 'string' && units(s.back) && (s.ahead === undefined || units(s.ahead)))));
}
