// The command table (ids, titles, menus, default keys), the keymap presets and
// the keymap that layers defaults, a preset and the user's overrides, plus the
// key-combination text of key events.

export const MENUS = ['Files', 'Edit', 'Lines', 'Search', 'View', 'Encoding', 'Language', 'Config', 'Tools', 'Help'];

const F = 'Files', E = 'Edit', L = 'Lines', S = 'Search', V = 'View', EN = 'Encoding', LA = 'Language', C = 'Config', T = 'Tools', H = 'Help';

// [id, title, menu, default keys] in table order; the order decides menus and ties.
export const COMMAND_DEFS = [
  ['file.new', 'New', F, ['Ctrl+N']], ['file.open', 'Open...', F, ['Ctrl+O']], ['file.goto', 'Go to anything...', F, ['Ctrl+P', 'F9']],
  ['file.openViewer', 'Open in the huge-file viewer...', F], ['file.viewHex', 'View as hex...', F, ['Ctrl+H']],
  ['file.recent', 'Recent files', F], ['file.save', 'Save', F, ['Ctrl+S', 'F2']], ['file.history', 'File history...', F],
  ['file.saveAll', 'Save all', F], ['file.saveAs', 'Save as...', F, ['Ctrl+Shift+S']], ['file.print', 'Print...', F, ['Ctrl+Alt+P']],
  ['file.exportHtml', 'Export as HTML...', F], ['file.close', 'Close tab', F, ['Ctrl+W']], ['file.closeAll', 'Close all', F],
  ['file.closeOthers', 'Close other tabs', F], ['file.closeLeft', 'Close tabs to the left', F], ['file.closeRight', 'Close tabs to the right', F],
  ['file.closeSaved', 'Close saved tabs', F], ['file.copyPath', 'Copy full path', F], ['file.openFolder', 'Open containing folder', F],
  ['workspace.open', 'Open folder...', F, ['Ctrl+Shift+O']],
  ['workspace.toggle', 'Workspace sidebar (on/off)', V, ['Ctrl+B']], ['workspace.refresh', 'Refresh the workspace tree', V],
  ['view.outline', 'Outline (on/off)', V, ['Ctrl+Alt+O']], ['view.breadcrumbs', 'Breadcrumbs (on/off)', V],
  ['workspace.close', 'Close the workspace', F], ['file.reopen', 'Reopen closed tab', F, ['Ctrl+Shift+T']], ['app.quit', 'Quit', F, ['Ctrl+Q', 'Alt+X']],
  ['edit.undo', 'Undo', E, ['Ctrl+Z']], ['edit.redo', 'Redo', E, ['Ctrl+Y', 'Ctrl+Shift+Z']], ['edit.cut', 'Cut', E, ['Ctrl+X']],
  ['edit.copy', 'Copy', E, ['Ctrl+C']], ['edit.paste', 'Paste', E, ['Ctrl+V']], ['edit.selectAll', 'Select all', E, ['Ctrl+A']],
  ['edit.duplicateLine', 'Duplicate line', E, ['Ctrl+D']], ['edit.selectLine', 'Select line', E],
  ['edit.selectNext', 'Add the next occurrence to the selection', E], ['edit.selectAllMatches', 'Select all occurrences', E],
  ['edit.deleteLine', 'Delete line', E, ['Ctrl+Shift+K']], ['edit.toggleComment', 'Toggle line comment', E, ['Ctrl+/']],
  ['edit.format', 'Format code', E, ['Shift+Alt+F', 'F6']], ['edit.minify', 'Minify', E, ['Ctrl+Alt+M']], ['edit.unminify', 'Unminify', E, ['Ctrl+Alt+U']],
  ['edit.toSpaces', 'Convert indentation to spaces', E], ['edit.toTabs', 'Convert indentation to tabs', E],
  ['macro.record', 'Start/stop recording a macro', E, ['Ctrl+Shift+R']], ['macro.play', 'Run the macro', E, ['Ctrl+Shift+M']],
  ['snippet.insert', 'Insert snippet...', E],
  ['snippet.edit', 'Edit snippets...', C],
  ['lines.sortAsc', 'Sort lines A to Z', L], ['lines.sortDesc', 'Sort lines Z to A', L], ['lines.sortAscCI', 'Sort lines A to Z, ignoring case', L],
  ['lines.sortDescCI', 'Sort lines Z to A, ignoring case', L], ['lines.sortNumAsc', 'Sort lines by number, smallest first', L],
  ['lines.sortNumDesc', 'Sort lines by number, largest first', L], ['lines.sortLenAsc', 'Sort lines by length, shortest first', L],
  ['lines.sortLenDesc', 'Sort lines by length, longest first', L], ['lines.reverse', 'Reverse line order', L], ['lines.shuffle', 'Shuffle lines', L],
  ['lines.unique', 'Remove duplicate lines', L], ['lines.uniqueConsecutive', 'Remove consecutive duplicate lines', L],
  ['lines.removeEmpty', 'Remove empty lines', L], ['lines.removeBlank', 'Remove empty lines, including blank ones', L],
  ['lines.trimTrailing', 'Trim trailing spaces', L], ['lines.trimLeading', 'Trim leading spaces', L], ['lines.trimBoth', 'Trim leading and trailing spaces', L],
  ['lines.join', 'Join lines', L, ['Ctrl+J']], ['lines.moveUp', 'Move line up', L, ['Ctrl+Shift+Up']], ['lines.moveDown', 'Move line down', L, ['Ctrl+Shift+Down']],
  ['case.upper', 'UPPER CASE', L, ['Ctrl+Shift+U']], ['case.lower', 'lower case', L, ['Ctrl+U']], ['case.title', 'Title Case', L],
  ['case.sentence', 'Sentence case', L], ['case.invert', 'iNVERT cASE', L],
  ['search.find', 'Find', S, ['Ctrl+F']], ['search.replace', 'Replace', S, ['F4']], ['search.next', 'Find next', S, ['F3']],
  ['search.prev', 'Find previous', S, ['Shift+F3']], ['search.findInFiles', 'Find in files...', S, ['Ctrl+Shift+F', 'F7']],
  ['search.findInOpenDocs', 'Find in open documents...', S], ['search.results', 'Find in files results (show / hide)', S],
  ['search.nextResult', 'Next find in files result', S], ['search.prevResult', 'Previous find in files result', S],
  ['search.gotoLine', 'Go to line...', S, ['Ctrl+G']],
  ['tab.next', 'Next tab', V, ['Ctrl+PageDown']], ['tab.prev', 'Previous tab', V, ['Ctrl+PageUp']], ['tab.mru', 'Previously used tab', V, ['Ctrl+Tab']],
  ['tab.mruBack', 'Previously used tab, other direction', V, ['Ctrl+Shift+Tab']], ['tab.moveLeft', 'Move tab left', V, ['Ctrl+Shift+PageUp']],
  ['tab.moveRight', 'Move tab right', V, ['Ctrl+Shift+PageDown']], ['tab.menu', 'Tab menu', V, ['Shift+F10']],
  ['view.moveOther', 'Move to other view', V], ['view.mdPreview', 'Markdown preview (on/off)', V, ['Ctrl+Shift+V']],
  ['compare.tabs', 'Compare with another tab...', V], ['compare.disk', 'Compare with the file on disk', V],
  ['compare.version', 'Compare with a kept version...', V], ['compare.git', 'Compare with the last commit', V],
  ['git.panel', 'Source control: the open files', V, ['Ctrl+Alt+G']], ['compare.next', 'Next change', V, ['Alt+F5']],
  ['compare.prev', 'Previous change', V, ['Shift+Alt+F5']], ['compare.copyRight', 'Copy this change to the right', V],
  ['compare.copyLeft', 'Copy this change to the left', V], ['compare.end', 'End compare', V], ['view.cloneOther', 'Clone to other view', V],
  ['view.focusOther', 'Switch to other view', V, ['F8']], ['view.splitStacked', 'Split view: side by side / one above the other', V],
  ['view.wrap', 'Word wrap', V, ['Alt+Z']], ['view.lineNumbers', 'Line numbers', V], ['view.minimap', 'Minimap (on/off)', V],
  ['view.whitespace', 'Show whitespace', V], ['view.stats', 'Document statistics...', V], ['view.table', 'Table view (CSV / TSV)', V, ['Ctrl+Alt+V']],
  ['bookmark.toggle', 'Toggle bookmark', V, ['Ctrl+F2']], ['bookmark.next', 'Next bookmark', V, ['Ctrl+Shift+F2']],
  ['bookmark.prev', 'Previous bookmark', V, ['Ctrl+Alt+F2']], ['bookmark.list', 'Bookmarks...', V],
  ['bookmark.clear', 'Remove all bookmarks in this file', V], ['view.fold', 'Fold block', V, ['Ctrl+Alt+F']],
  ['view.unfold', 'Unfold block', V, ['Ctrl+Alt+Shift+F']], ['view.foldAll', 'Fold all', V, ['Alt+0']], ['view.unfoldAll', 'Unfold all', V, ['Alt+Shift+0']],
  ['font.in', 'Larger editor font', V, ['Ctrl+Alt+=', 'Ctrl+Num+']], ['font.out', 'Smaller editor font', V, ['Ctrl+Alt+-', 'Ctrl+Num-']],
  ['font.reset', 'Reset editor font', V, ['Ctrl+Alt+0']], ['zoom.in', 'Zoom in', V, ['Ctrl+=', 'Ctrl++', 'Ctrl+Shift++', 'Ctrl+Shift+=']],
  ['zoom.out', 'Zoom out', V, ['Ctrl+-', 'Ctrl+Shift+_']], ['zoom.reset', 'Reset zoom (100%)', V, ['Ctrl+0']],
  ['lang.detect', 'Re-detect language', LA],
  ['enc.reopen', 'Reopen with encoding...', EN], ['enc.convert', 'Convert to encoding...', EN], ['enc.toUtf8', 'Convert to UTF-8', EN],
  ['enc.toUtf8Bom', 'Convert to UTF-8 BOM', EN], ['enc.toUtf16le', 'Convert to UTF-16 LE', EN], ['enc.toUtf16be', 'Convert to UTF-16 BE', EN],
  ['enc.toAnsi', 'Convert to Windows-1252 (ANSI)', EN], ['eol.crlf', 'Line endings: Windows (CRLF)', EN], ['eol.lf', 'Line endings: Unix (LF)', EN],
  ['eol.cr', 'Line endings: classic Mac (CR)', EN],
  ['lang.pick', 'Choose language...', LA],
  ['settings.open', 'Settings...', C, ['Ctrl+,']], ['skin', 'Choose skin', C, ['F10']], ['skin.design', 'Skin designer...', C],
  ['skin.duplicate', 'Customise this skin...', C], ['skin.export', 'Export this skin...', C], ['skin.gallery', 'Skin gallery (more skins)...', C],
  ['lang', 'Interface language', C], ['theme.toggle', 'Bright / dark colours', C, ['Ctrl+Alt+D']], ['tabwidth', 'Tab width...', C],
  ['indent.spaces', 'Indent with spaces (on/off)', C], ['editor.engine', 'Classic editor engine (on/off)', C],
  ['session.restore', 'Remember open tabs and unsaved changes (on/off)', C], ['editorconfig.toggle', 'Use .editorconfig files (on/off)', C],
  ['file.autoReload', 'Reload files changed by other programs (on/off)', C], ['editor.autocomplete', 'Word completion (on/off)', C],
  ['editor.spell', 'Spell check in prose files (on/off)', C, ['Ctrl+Alt+K']], ['spell.words', 'Words added to the dictionary...', C],
  ['skin.import', 'Import skin (.json)', C], ['skin.importNpp', 'Import theme from Notepad++...', C],
  ['keymap.importNpp', 'Import shortcuts from Notepad++...', C], ['keymap.preset', 'Shortcut preset (Penwick / Notepad++ / VS Code)...', C],
  ['keymap.edit', 'Edit keyboard shortcuts', C], ['assoc', 'File associations...', C], ['settings.reset', 'Reset all settings', C],
  ['tools.text', 'Text tools...', T, ['Ctrl+Alt+T']], ['tools.run', 'Run a command...', T, ['F5']], ['tools.manage', 'Manage tools...', T],
  ['help', 'Help and shortcuts', H, ['F1']], ['guide', 'Documentation', H, ['Shift+F1']], ['about', 'About Penwick', H], ['website', 'Visit the web site', H],
  ['menu', 'Open menu', ''], ['palette', 'Command palette', '', ['Ctrl+Shift+P']],
  ['command.bar', 'Command bar (on/off)', C], ['editor.lsp', 'Language server (intellisense) (on/off)', C],
  ['lsp.definition', 'Go to definition', S, ['F12']],
  ['lsp.rename', 'Rename symbol...', E, ['Shift+F6']],
];

/** Commands whose action is only started: `exec` does not wait for them. */
export const STARTED_ONLY = new Set(('file.open file.goto file.openViewer file.viewHex file.recent file.save file.history file.saveAll '
  + 'file.saveAs file.print file.exportHtml file.closeAll file.closeOthers file.closeLeft file.closeRight file.closeSaved file.copyPath '
  + 'file.openFolder workspace.open workspace.refresh workspace.close app.quit snippet.insert snippet.edit search.findInFiles '
  + 'search.findInOpenDocs search.gotoLine tab.menu compare.tabs compare.disk compare.version compare.git git.panel compare.end view.stats '
  + 'view.table bookmark.list enc.reopen enc.convert enc.toUtf8 enc.toUtf8Bom enc.toUtf16le enc.toUtf16be enc.toAnsi lang.pick '
  + 'settings.open skin skin.design skin.duplicate skin.export skin.gallery lang tabwidth session.restore editorconfig.toggle spell.words '
  + 'skin.import skin.importNpp keymap.importNpp keymap.preset keymap.edit assoc settings.reset tools.text tools.run tools.manage help '
  + 'guide about website palette lsp.definition lsp.rename').split(' '));

const TEXT_EDITS = new Set(['edit.undo', 'edit.redo', 'edit.cut', 'edit.paste', 'edit.duplicateLine', 'edit.deleteLine', 'edit.toggleComment',
  'edit.format', 'edit.minify', 'edit.unminify', 'edit.toSpaces', 'edit.toTabs', 'macro.play', 'snippet.insert']);
/** Whether a command edits the active document's text (not its selection, file or view). */
export const editsText = (id) => TEXT_EDITS.has(id) || /^(lines|case)\./.test(id);

export const KEYMAP_PRESETS = [
  { id: 'penwick', name: 'Penwick', keys: {} },
  { id: 'notepadpp', name: 'Notepad++', keys: {
    'edit.toggleComment': ['Ctrl+Q', 'Ctrl+/'], 'edit.deleteLine': ['Ctrl+Shift+L'], 'file.saveAs': ['Ctrl+Alt+S'],
    'file.saveAll': ['Ctrl+Shift+S'], 'file.closeAll': ['Ctrl+Shift+W'], 'app.quit': ['Alt+F4'], 'font.reset': ['Ctrl+Alt+0', 'Ctrl+Num/'] } },
  { id: 'vscode', name: 'VS Code', keys: {
    'edit.selectNext': ['Ctrl+D'], 'edit.selectAllMatches': ['Ctrl+Shift+L'], 'edit.selectLine': ['Ctrl+L'],
    'edit.duplicateLine': ['Shift+Alt+Down'], 'lines.moveUp': ['Alt+Up'], 'lines.moveDown': ['Alt+Down'], 'lines.join': [],
    'case.upper': [], 'case.lower': [], 'view.wrap': ['Alt+Z'], 'view.moveOther': ['Ctrl+Alt+Right'], palette: ['Ctrl+Shift+P', 'F1'], help: [] } },
];

export const presetById = (id) => KEYMAP_PRESETS.find((p) => p.id === id) ?? KEYMAP_PRESETS[0];

export const FKEYS = [
  ['F1', 'help', 'Help'], ['F2', 'file.save', 'Save'], ['F3', 'search.next', 'Find next'], ['F4', 'search.replace', 'Replace'],
  ['F5', 'tools.run', 'Run'], ['F6', 'edit.format', 'Format'], ['F7', 'search.findInFiles', 'In files'], ['F8', 'view.focusOther', '2nd view'],
  ['F9', 'file.goto', 'Goto'], ['F10', 'skin', 'Skin'],
];

const ALIASES = {
  escape: 'Esc', esc: 'Esc', del: 'Delete', delete: 'Delete', ins: 'Insert', insert: 'Insert', return: 'Enter', enter: 'Enter',
  pgup: 'PageUp', pageup: 'PageUp', pgdn: 'PageDown', pagedown: 'PageDown', space: 'Space', tab: 'Tab', backspace: 'Backspace',
  home: 'Home', end: 'End', up: 'Up', down: 'Down', left: 'Left', right: 'Right',
};

/** The modifier words and the key of a combination text, as written ("Ctrl++" has the key "+", "Ctrl+Num+" the keypad's plus). */
function comboParts(text) {
  const parts = String(text).split('+').map((p) => p.trim());
  let key = parts.pop();
  let mods = parts;
  if (key === '') {
    if (String(text).endsWith('++')) { key = '+'; mods = mods.filter((m, i) => !(m === '' && i === mods.length - 1)); }
    if (mods.length && mods[mods.length - 1].toLowerCase() === 'num') { mods = mods.slice(0, -1); key = 'Num+'; }
  }
  return { mods, key };
}

const MODIFIER_WORDS = new Set(['ctrl', 'cmd', 'alt', 'shift']);

/** A combination text in the fixed form "Ctrl+Alt+Shift+Key". */
export function normalizeCombo(text) {
  const { mods, key: written } = comboParts(text);
  let key = written;
  const numOp = /^num([-*/+])$/i.exec(key);
  if (numOp) key = 'Num' + numOp[1];
  else if (ALIASES[key.toLowerCase()]) key = ALIASES[key.toLowerCase()];
  else if (/^f\d{1,2}$/i.test(key) || key.length === 1) key = key.toUpperCase();
  const has = new Set(mods.map((m) => m.toLowerCase()));
  return (has.has('ctrl') || has.has('cmd') ? 'Ctrl+' : '') + (has.has('alt') ? 'Alt+' : '') + (has.has('shift') ? 'Shift+' : '') + key;
}

/**
 * The first modifier word of a combination text that `normalizeCombo` would drop (for example
 * "Foo" of "Ctrl+Foo+Bar"), or null when every modifier is one it knows. An empty part (a
 * doubled "+") names no key of its own, so dropping it changes nothing.
 */
export function unknownModifier(text) {
  return comboParts(text).mods.find((m) => m !== '' && !MODIFIER_WORDS.has(m.toLowerCase())) ?? null;
}

/** One printed character, also one beyond the 16-bit range (two code units). */
function isOneCharacter(key) {
  return typeof key === 'string' && key.length > 0 && key.length <= 2 && [...key].length === 1;
}

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'Dead']);
const NUMPAD = { NumpadAdd: 'Num+', NumpadSubtract: 'Num-', NumpadMultiply: 'Num*', NumpadDivide: 'Num/' };

/** The key names a combination may end in beside one character and F1 to F24, in the form `normalizeCombo` gives. */
export const NAMED_KEYS = [...new Set([...Object.values(ALIASES), ...Object.values(NUMPAD)])];
const NAMED = new Set(NAMED_KEYS);

/**
 * The key of a combination text, as written, when it names no key a combination can end in
 * ("Flurb" of "Ctrl+Flurb", "f25"), or null when it names one.
 */
export function unknownKey(text) {
  const key = normalizeCombo(text).replace(/^(Ctrl\+)?(Alt\+)?(Shift\+)?/, '');
  return NAMED.has(key) || isOneCharacter(key) || /^F([1-9]|1\d|2[0-4])$/.test(key) ? null : comboParts(text).key;
}

/** The combination text of a key event: empty for modifier and dead keys; plain typing gives the character typed (Shift and AltGr already in it). */
export function comboOfEvent(e) {
  if (MODIFIER_KEYS.has(e.key)) return '';
  const altGr = typeof e.getModifierState === 'function' && e.getModifierState('AltGraph');
  const ctrl = !altGr && (e.ctrlKey || e.metaKey);
  const alt = !altGr && e.altKey;
  let key;
  if (NUMPAD[e.code]) key = NUMPAD[e.code];
  else if (e.key === ' ') key = 'Space';
  else if (e.key === 'Escape') key = 'Esc';
  else if (e.key?.startsWith('Arrow')) key = e.key.slice(5);
  else if (isOneCharacter(e.key) && !ctrl && !alt) return e.key; // plain typing, never a shortcut
  else if (/^Key[A-Z]$/.test(e.code ?? '')) key = e.code.slice(3);
  else if (/^Digit\d$/.test(e.code ?? '')) key = e.code.slice(5);
  else if (e.key?.length === 1) key = e.key.toUpperCase();
  else key = e.key;
  if (!key) return '';
  const shift = e.shiftKey && (key.length > 1 || ctrl || alt);
  return (ctrl ? 'Ctrl+' : '') + (alt ? 'Alt+' : '') + (shift ? 'Shift+' : '') + key;
}

/** Whether a normalised combination can come from a key event as a shortcut: a key that types a
 * character is plain typing unless Ctrl or Alt is held, and Shift alone is already in the character. */
export function isShortcut(combo) {
  const [, ctrl, alt, , key] = /^(Ctrl\+)?(Alt\+)?(Shift\+)?(.*)$/s.exec(combo);
  return key !== '' && (!!ctrl || !!alt || [...key].length > 1);
}

/** Whether a combination text can be bound as written: modifiers and key known, and not plain typing. */
export function isBindable(text) {
  return unknownModifier(text) === null && unknownKey(text) === null && isShortcut(normalizeCombo(text));
}

/** The combinations of a list that can be shortcuts, normalised; entries that are not texts are dropped. */
function shortcutsOf(list) {
  return list.filter((c) => typeof c === 'string').map(normalizeCombo).filter(isShortcut);
}

/** Defaults with a preset's lists; combinations the preset claims leave other commands. */
export function applyPreset(defaults, presetKeys) {
  const claimed = new Set();
  for (const [id, list] of Object.entries(presetKeys)) if (id in defaults) for (const c of list) claimed.add(normalizeCombo(c));
  const out = {};
  for (const [id, list] of Object.entries(defaults)) {
    out[id] = id in presetKeys ? [...presetKeys[id]] : list.filter((c) => !claimed.has(normalizeCombo(c)));
  }
  return out;
}

/** The resolved keymap; rebuilt whole, never edited. */
export class Keymap {
  constructor(defaults, overrides = {}) {
    this.byCmd = new Map();
    this.byCombo = new Map();
    const over = {};
    if (overrides && typeof overrides === 'object') {
      for (const [id, list] of Object.entries(overrides)) {
        if (!(id in defaults) || !Array.isArray(list)) continue;
        // A hand-edited list whose every entry could never be pressed gives the command no keys
        // of its own: its defaults stay. An empty list still removes them all.
        const keys = shortcutsOf(list);
        if (keys.length || !list.length) over[id] = keys;
      }
    }
    const taken = new Set(Object.values(over).flat());
    for (const [id, list] of Object.entries(defaults)) {
      let keys = id in over ? over[id] : shortcutsOf(list);
      if (!(id in over)) keys = keys.filter((c) => !taken.has(c));
      this.byCmd.set(id, keys);
      for (const c of keys) this.byCombo.set(c, id);
    }
    // A combination two commands claim runs the later one only, so only that one shows it.
    for (const [id, keys] of this.byCmd) {
      if (keys.some((c) => this.byCombo.get(c) !== id)) this.byCmd.set(id, keys.filter((c) => this.byCombo.get(c) === id));
    }
  }
  commandFor(combo) { return this.byCombo.get(combo); }
  keysFor(id) { return this.byCmd.get(id) ?? []; }
  all() { return Object.fromEntries(this.byCmd); }
}
