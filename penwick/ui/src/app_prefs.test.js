// The settings dialog as it is drawn: its sections' rows with their hints, the
// order each section's reset runs in, and the window zoom it shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './test_dom.js';

installDom();
const { prefsFeature } = await import('./app_prefs.js');
const { writeSetting } = await import('./settings.js');
const { loadZoom } = await import('./zoom.js');

/** A hub with every preference away from its default; each toggle and setter is noted in `calls`. */
function hub() {
  const calls = [];
  const A = {
    ...prefsFeature, calls, docs: [], toast() {}, applyEditorPrefs() {},
    fontSize: 20, tabWidth: 8, insertSpaces: true, wordWrap: true, lineNumbers: false, showWhitespace: true, autocomplete: false, editorEngine: 'classic',
    minimapOn: false, outlineOn: true, breadcrumbsOn: false, commandBarOn: false, lspOn: true, spellOn: true,
    sessionOn: false, autoReload: false, autosaveMinutes: 5, autosaveOnBlur: true, historyOn: false, historyPerFile: 3, ecOn: false,
    newEncoding: 'utf-16le', newEol: '\r\n', keymapPreset: 'penwick', currentSkin: { id: 'tramsel' }, skins: () => [{ id: 'tramsel', name: 'Tramsel' }],
    setFont(v) { calls.push(`setFont ${v}`); prefsFeature.setFont.call(this, v); },
    setTabWidth(v) { calls.push(`setTabWidth ${v}`); prefsFeature.setTabWidth.call(this, v); },
    setAutosaveMinutes(v) { calls.push(`setAutosaveMinutes ${v}`); this.autosaveMinutes = v; },
    setAutosaveOnBlur(v) { calls.push(`setAutosaveOnBlur ${v}`); this.autosaveOnBlur = v; },
  };
  const toggles = { toggleInsertSpaces: 'insertSpaces', toggleWrap: 'wordWrap', toggleLineNumbers: 'lineNumbers', toggleWhitespace: 'showWhitespace',
    toggleAutocomplete: 'autocomplete', toggleMinimap: 'minimapOn', toggleOutline: 'outlineOn', toggleBreadcrumbs: 'breadcrumbsOn',
    toggleCommandBar: 'commandBarOn', toggleLsp: 'lspOn', toggleSpell: 'spellOn', toggleAutoReload: 'autoReload' };
  for (const [name, field] of Object.entries(toggles)) A[name] = () => { calls.push(name); A[field] = !A[field]; };
  A.toggleEngine = () => { calls.push('toggleEngine'); A.editorEngine = A.editorEngine === 'cm6' ? 'classic' : 'cm6'; };
  // The two that take a while: what follows them waits until they are done.
  for (const [name, field] of [['toggleSession', 'sessionOn'], ['toggleEditorConfig', 'ecOn']]) {
    A[name] = async () => { calls.push(name); await new Promise((r) => setTimeout(r, 0)); A[field] = !A[field]; calls.push(name + ' done'); };
  }
  return A;
}

/** Opens the dialog at a section and reads its rows as [kind, label, hint]; the dialog is closed again. */
function rowsOf(A, index) {
  A.openSettings(index);
  const rows = [...document.querySelectorAll('.settings-dlg .set-panel .set-row')].map((r) => {
    const kind = r.querySelector('.chk') ? 'check' : r.querySelector('.set-num') ? 'number' : r.querySelector('select') ? 'select' : 'button';
    const label = (r.querySelector('.row-chk, .lbl, .set-btn')?.textContent ?? '').trim();
    return [kind, label, r.querySelector('.set-hint')?.textContent ?? null];
  });
  document.querySelector('.settings-dlg .dlg-btns .btn').click();
  return rows;
}

test('each section shows its rows in order, with their hints', () => {
  const sections = [
    ['Editor', [
      ['number', 'Font size', null],
      ['number', 'Tab width', null],
      ['check', 'Tab inserts spaces', null],
      ['check', 'Word wrap', null],
      ['check', 'Line numbers', null],
      ['check', 'Minimap', 'A scaled-down view of the whole document on the right; click it to jump.'],
      ['check', 'Outline', 'The functions, types and headings of the file, in the sidebar; click one to jump to it.'],
      ['check', 'Breadcrumbs', 'The file and the symbol under the caret, above the text.'],
      ['check', 'Command bar', 'A command line in the status bar: type a command name and press Enter.'],
      ['check', 'Language server', 'Intellisense from a language server (typescript-language-server, pylsp, rust-analyzer...) installed on the PATH.'],
      ['check', 'Show whitespace', null],
      ['check', 'Word completion', 'Words of the document and the language after 2 letters; Ctrl+Space any time.'],
      ['check', 'Spell check in prose files', 'Marks the words a 163,000-word English dictionary does not know, in plain text, Markdown, HTML, LaTeX and similar files. Right-click a marked word for suggestions.'],
      ['button', 'Words added to the dictionary...', null],
      ['select', 'Editor engine', 'The classic engine is the one of Penwick 1.2: no folding, completion or clones. The undo history restarts when switching.'],
    ]],
    ['Files', [
      ['check', 'Remember open tabs and unsaved changes', 'Closing Penwick asks nothing; the next start brings everything back.'],
      ['check', 'Reload files changed by other programs', null],
      ['check', 'Open the same folder again at start', 'The workspace folder, its open folders and the sidebar come back with the tabs.'],
      ['number', 'Autosave every N minutes', '0 turns it off. Files saved on disk are saved again while they have unsaved changes; tabs without a file are left alone.'],
      ['check', 'Autosave when the window loses the focus', null],
      ['check', 'Keep the versions Penwick saves over (local history)', 'Files > File history shows them and restores one. Kept in Penwick, not next to your files.'],
      ['number', 'Versions kept per file', null],
      ['button', 'Delete all local history...', null],
      ['check', 'Use .editorconfig files', 'Indentation, line endings and clean-ups on save from the project\'s .editorconfig (https://editorconfig.org)'],
      ['select', 'Encoding of new files', null],
      ['select', 'Line endings of new files', null],
    ]],
    ['Appearance', [
      ['select', 'Skin', null],
      ['button', 'Bright / dark colours', null],
      ['select', 'Window zoom', 'Everything grows, like Ctrl+ / Ctrl- in a browser. The editor font has its own size (Editor).'],
      ['button', 'Interface language...', 'Penwick restarts in that language; your tabs come back.'],
    ]],
    ['Keys and system', [
      ['select', 'Shortcut preset', 'Use the shortcuts you know: Notepad++ (Ctrl+Q comment, Ctrl+Shift+L delete line...) or VS Code (Ctrl+D next occurrence, Alt+Up/Down move line...). Your own changes stay on top.'],
      ['button', 'Edit keyboard shortcuts...', null],
      ['button', 'Manage tools...', 'Your own commands in the Tools menu: run the file with Python, git status... with a shortcut each.'],
      ['button', 'File associations...', 'Open file types with Penwick from Explorer (desktop app).'],
      ['button', 'Reset all settings...', 'Skin, shortcuts, font size, recent files... Your open tabs and documents are kept.'],
    ]],
  ];
  const A = hub();
  assert.deepEqual(A.settingsSections().map((s) => s.title), sections.map(([title]) => title));
  sections.forEach(([title, rows], i) => assert.deepEqual(rowsOf(A, i), rows, title));
});

test('a section\'s reset puts its settings back in order, waiting for those that take a while', async () => {
  const A = hub();
  const [editor, files] = A.settingsSections();
  await editor.reset();
  assert.deepEqual(A.calls, ['setFont 15', 'setTabWidth 4', 'toggleInsertSpaces', 'toggleWrap', 'toggleLineNumbers', 'toggleMinimap', 'toggleWhitespace',
    'toggleAutocomplete', 'toggleEngine', 'toggleOutline', 'toggleSpell', 'toggleBreadcrumbs']);
  assert.deepEqual([A.commandBarOn, A.lspOn], [false, true], 'the command bar and the language server stay as they were');
  A.calls.length = 0;
  await files.reset();
  assert.deepEqual(A.calls, ['toggleSession', 'toggleSession done', 'toggleAutoReload', 'setAutosaveMinutes 0', 'setAutosaveOnBlur false',
    'toggleEditorConfig', 'toggleEditorConfig done']);
  assert.deepEqual([A.historyOn, A.historyPerFile, A.newEncoding, A.newEol], [true, 20, 'utf-8', '\n']);
});

test('the window zoom list shows the zoom in force, a stored one between two levels too', () => {
  // [stored factor, option shown, number of options]
  const cases = [[1.05, '105%', 16], [1.1, '110%', 15], [0.25, '25%', 15], [2.2, '220%', 16], [1, '100%', 15]];
  for (const [stored, shown, count] of cases) {
    writeSetting('zoom', stored);
    loadZoom();
    hub().openSettings(2);
    const row = [...document.querySelectorAll('.settings-dlg .set-row')].find((r) => r.querySelector('.lbl')?.textContent === 'Window zoom');
    const sel = row.querySelector('select');
    assert.equal(sel.selectedOptions[0]?.textContent, shown, String(stored));
    const factors = [...sel.options].map((o) => Number(o.value));
    assert.equal(factors.length, count, String(stored));
    assert.deepEqual(factors, [...factors].sort((a, b) => a - b), `${stored}: the list is in order`);
    document.querySelector('.settings-dlg .dlg-btns .btn').click();
  }
});
