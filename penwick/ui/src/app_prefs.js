// Editor-view preferences, the window zoom, the settings dialog and the
// reset of all settings.
import { readSetting, writeSetting, clearSettings } from './settings.js';
import { tr } from './i18n.js';
import { el, showDialog, promptBox, confirmBox } from './kit.js';
import { zoomChoices, currentZoom, setZoom, zoomIn, zoomOut, zoomReset, zoomText } from './zoom.js';
import { encodingTable } from './encoding.js';
import { KEYMAP_PRESETS } from './commands.js';

const clampNum = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
/** A stored preference when it has its default's type, else the default: a hand-edited "big" is no font size. */
function readPref(name, fallback) {
  const v = readSetting(name, fallback);
  return typeof v === typeof fallback && (typeof v !== 'number' || Number.isFinite(v)) ? v : fallback;
}

export const prefsFeature = {
  initPrefs() {
    this.fontSize = readPref('fontSize', 15);
    this.tabWidth = readPref('tabWidth', 4);
    this.wordWrap = readPref('wordWrap', false);
    this.lineNumbers = readPref('lineNumbers', true);
    this.showWhitespace = readPref('showWhitespace', false);
    this.insertSpaces = readPref('insertSpaces', false);
    this.autocomplete = readPref('autocomplete', true);
    this.editorEngine = readSetting('editorEngine', 'cm6') === 'classic' ? 'classic' : 'cm6';
  },
  prefActions() {
    const A = this;
    return {
      'view.wrap': () => A.toggleWrap(), 'view.lineNumbers': () => A.toggleLineNumbers(), 'view.whitespace': () => A.toggleWhitespace(),
      'indent.spaces': () => A.toggleInsertSpaces(), 'editor.autocomplete': () => A.toggleAutocomplete(), tabwidth: () => A.tabWidthPicker(),
      'font.in': () => A.fontCmd(A.fontSize + 1), 'font.out': () => A.fontCmd(A.fontSize - 1), 'font.reset': () => A.fontCmd(15),
      'zoom.in': () => zoomIn(), 'zoom.out': () => zoomOut(), 'zoom.reset': () => zoomReset(),
      'settings.open': () => A.openSettings(), 'settings.reset': () => A.resetSettings(),
    };
  },
  eachEditor(fn) { for (const d of this.docs) fn(d.editor); },
  flip(field, setter, on, off) {
    this[field] = !this[field];
    writeSetting(field, this[field]);
    this.eachEditor((e) => e[setter](this[field]));
    if (on) this.toast(this[field] ? on : off);
  },
  toggleWrap() { this.flip('wordWrap', 'setWordWrap', tr('Word wrap on'), tr('Word wrap off')); },
  toggleInsertSpaces() {
    this.flip('insertSpaces', 'setInsertSpaces', tr('Tab inserts spaces'), tr('Tab inserts a tab character'));
    for (const d of this.docs) this.applyEditorPrefs(d);
  },
  toggleLineNumbers() { this.flip('lineNumbers', 'setLineNumbers'); },
  toggleWhitespace() { this.flip('showWhitespace', 'setShowWhitespace'); },
  toggleAutocomplete() { this.flip('autocomplete', 'setAutocomplete', tr('Word completion on'), tr('Word completion off')); },
  /** The font commands: at a bound, or already the default, the font cannot change and a toast says so. */
  fontCmd(size) {
    if (clampNum(size, 8, 48) === this.fontSize) this.toast(tr('The editor font is already {size} px.', { size: this.fontSize }));
    else this.setFont(size);
  },
  setFont(size) {
    this.fontSize = clampNum(size, 8, 48);
    writeSetting('fontSize', this.fontSize);
    this.eachEditor((e) => e.setFontSize(this.fontSize));
  },
  setTabWidth(w) {
    this.tabWidth = clampNum(Math.round(w), 1, 100);
    writeSetting('tabWidth', this.tabWidth);
    for (const d of this.docs) this.applyEditorPrefs(d);
  },
  async tabWidthPicker() {
    const v = await promptBox(tr('Tab width'), tr('Spaces per tab:'), String(this.tabWidth), { ok: tr('OK') });
    if (v === null) return;
    const n = v.trim() === '' ? NaN : Number(v);
    if (!Number.isFinite(n) || n < 1 || n > 100) return this.toast(tr('Tab width must be a number between {min} and {max}.', { min: 1, max: 100 }), 'error');
    this.setTabWidth(n);
  },
  /**
   * A zoom step from a top-bar button keeps that button under the pointer. The right-hand group
   * grows with the zoom (and tightens when the bar is full), which put another zoom button under
   * the pointer for the next click. The group is shifted by the difference until the pointer
   * leaves it. Only where the view itself zooms: a client pixel is then a screen pixel divided by
   * the factor.
   */
  async zoomByButton(button, id, e) {
    const before = currentZoom(), wide = innerWidth * before;
    await this.exec(id);
    const after = currentZoom();
    const group = button.closest('.topbar-right');
    if (!group || !e.detail || after === before || !this.viewZooms) return;
    // The view lays the page out at the new factor a few frames later, and the bar is fitted
    // to it in the frame after that.
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    for (let i = 0; i < 30 && Math.abs(innerWidth * after - wide) > 2; i++) await frame();
    await frame();
    await frame();
    const box = button.getBoundingClientRect(), [x, y] = this.zoomShift ?? [0, 0];
    // On a narrow window the group may have gone to the row below the menus, or come back.
    this.zoomShift = [x + e.clientX * before / after - (box.left + box.right) / 2, y + e.clientY * before / after - (box.top + box.bottom) / 2];
    group.style.transform = `translate(${this.zoomShift[0]}px, ${this.zoomShift[1]}px)`;
    if (group.classList.contains('held')) return;
    group.classList.add('held');
    // The web view reports the pointer leaving as the bar is laid out anew; only a pointer seen
    // outside the group lets it go.
    const release = (ev) => {
      const r = group.getBoundingClientRect();
      if (ev.type === 'pointermove' && ev.clientX >= r.left && ev.clientX <= r.right && ev.clientY >= r.top && ev.clientY <= r.bottom) return;
      document.removeEventListener('pointermove', release, true);
      document.documentElement.removeEventListener('pointerleave', release);
      this.zoomShift = null;
      group.classList.remove('held');
      group.style.transform = '';
    };
    document.addEventListener('pointermove', release, true);
    document.documentElement.addEventListener('pointerleave', release);
  },
  updateZoomTips() {
    if (!this.zoomOutBtn) return;
    for (const [b, id] of [[this.zoomOutBtn, 'zoom.out'], [this.zoomInBtn, 'zoom.in'], [this.zoomPctBtn, 'zoom.reset']]) {
      const keys = this.keymap.keysFor(id);
      b.title = this.cmdById.get(id).title + (keys.length ? ' (' + keys.join(' / ') + ')' : '');
    }
  },
  settingsSections() {
    const A = this;
    const check = (label, get, toggle, hint) => ({ kind: 'check', label, hint, get, set: (v) => { if (v !== get()) return toggle(); } });
    return [
      { id: 'editor', title: tr('Editor'), items: [
        { kind: 'number', label: tr('Font size'), min: 8, max: 48, get: () => A.fontSize, set: (v) => A.setFont(v) },
        { kind: 'number', label: tr('Tab width'), min: 1, max: 100, get: () => A.tabWidth, set: (v) => A.setTabWidth(v) },
        check(tr('Tab inserts spaces'), () => A.insertSpaces, () => A.toggleInsertSpaces()),
        check(tr('Word wrap'), () => A.wordWrap, () => A.toggleWrap()),
        check(tr('Line numbers'), () => A.lineNumbers, () => A.toggleLineNumbers()),
        check(tr('Minimap'), () => A.minimapOn, () => A.toggleMinimap(), tr('A scaled-down view of the whole document on the right; click it to jump.')),
        check(tr('Outline'), () => A.outlineOn, () => A.toggleOutline(), tr('The functions, types and headings of the file, in the sidebar; click one to jump to it.')),
        check(tr('Breadcrumbs'), () => A.breadcrumbsOn, () => A.toggleBreadcrumbs(), tr('The file and the symbol under the caret, above the text.')),
        check(tr('Command bar'), () => A.commandBarOn, () => A.toggleCommandBar(), tr('A command line in the status bar: type a command name and press Enter.')),
        check(tr('Language server'), () => A.lspOn, () => A.toggleLsp(), tr('Intellisense from a language server (typescript-language-server, pylsp, rust-analyzer...) installed on the PATH.')),
        check(tr('Show whitespace'), () => A.showWhitespace, () => A.toggleWhitespace()),
        check(tr('Word completion'), () => A.autocomplete, () => A.toggleAutocomplete(), tr('Words of the document and the language after 2 letters; Ctrl+Space any time.')),
        check(tr('Spell check in prose files'), () => A.spellOn, () => A.toggleSpell(),
          tr('Marks the words a 163,000-word English dictionary does not know, in plain text, Markdown, HTML, LaTeX and similar files. Right-click a marked word for suggestions.')),
        { kind: 'button', label: tr('Words added to the dictionary...'), run: () => A.spellWordsDialog() },
        { kind: 'select', label: tr('Editor engine'), options: [{ value: 'cm6', label: tr('New (recommended)') }, { value: 'classic', label: tr('Classic (1.2)') }],
          hint: tr('The classic engine is the one of Penwick 1.2: no folding, completion or clones. The undo history restarts when switching.'),
          get: () => A.editorEngine, set: (v) => { if (v !== A.editorEngine) A.toggleEngine(); } },
      ], reset: async () => {
        A.setFont(15); A.setTabWidth(4);
        if (A.insertSpaces) A.toggleInsertSpaces();
        if (A.wordWrap) A.toggleWrap();
        if (!A.lineNumbers) A.toggleLineNumbers();
        if (!A.minimapOn) A.toggleMinimap();
        if (A.showWhitespace) A.toggleWhitespace();
        if (!A.autocomplete) A.toggleAutocomplete();
        if (A.editorEngine !== 'cm6') A.toggleEngine();
        if (A.outlineOn) A.toggleOutline();
        if (A.spellOn) A.toggleSpell();
        if (!A.breadcrumbsOn) A.toggleBreadcrumbs();
      } },
      { id: 'files', title: tr('Files'), items: [
        check(tr('Remember open tabs and unsaved changes'), () => A.sessionOn, () => A.toggleSession(), tr('Closing Penwick asks nothing; the next start brings everything back.')),
        check(tr('Reload files changed by other programs'), () => A.autoReload, () => A.toggleAutoReload()),
        { kind: 'check', label: tr('Open the same folder again at start'), hint: tr('The workspace folder, its open folders and the sidebar come back with the tabs.'),
          get: () => readSetting('workspaceReopen', true), set: (v) => writeSetting('workspaceReopen', v) },
        { kind: 'number', label: tr('Autosave every N minutes'), min: 0, max: 120, get: () => A.autosaveMinutes, set: (v) => A.setAutosaveMinutes(v),
          hint: tr('0 turns it off. Files saved on disk are saved again while they have unsaved changes; tabs without a file are left alone.') },
        { kind: 'check', label: tr('Autosave when the window loses the focus'), get: () => A.autosaveOnBlur, set: (v) => A.setAutosaveOnBlur(v) },
        { kind: 'check', label: tr('Keep the versions Penwick saves over (local history)'), hint: tr('Files > File history shows them and restores one. Kept in Penwick, not next to your files.'), get: () => A.historyOn, set: (v) => { A.historyOn = v; writeSetting('historyOn', v); } },
        { kind: 'number', label: tr('Versions kept per file'), min: 1, max: 200, get: () => A.historyPerFile, set: (v) => { A.historyPerFile = v; writeSetting('historyPerFile', v); } },
        { kind: 'button', label: tr('Delete all local history...'), run: () => A.clearHistory() },
        check(tr('Use .editorconfig files'), () => A.ecOn, () => A.toggleEditorConfig(),
          tr('Indentation, line endings and clean-ups on save from the project\'s .editorconfig') + ' (https://editorconfig.org)'),
        { kind: 'select', label: tr('Encoding of new files'), options: encodingTable.map((e) => ({ value: e.encoding, label: e.name })),
          get: () => A.newEncoding, set: (v) => { A.newEncoding = v; writeSetting('newEncoding', v); } },
        { kind: 'select', label: tr('Line endings of new files'), options: [{ value: 'crlf', label: tr('Windows (CRLF)') }, { value: 'lf', label: tr('Unix (LF)') }, { value: 'cr', label: tr('classic Mac (CR)') }],
          get: () => ({ '\r\n': 'crlf', '\r': 'cr' })[A.newEol] ?? 'lf', set: (v) => { A.newEol = { crlf: '\r\n', cr: '\r' }[v] ?? '\n'; writeSetting('newEol', A.newEol); } },
      ], reset: async () => {
        if (!A.sessionOn) await A.toggleSession();
        if (!A.autoReload) A.toggleAutoReload();
        A.setAutosaveMinutes(0); A.setAutosaveOnBlur(false);
        if (!A.ecOn) await A.toggleEditorConfig();
        A.historyOn = true; writeSetting('historyOn', true); A.historyPerFile = 20; writeSetting('historyPerFile', 20);
        A.newEncoding = 'utf-8'; writeSetting('newEncoding', 'utf-8'); A.newEol = '\n'; writeSetting('newEol', '\n');
      } },
      { id: 'appearance', title: tr('Appearance'), items: [
        { kind: 'select', label: tr('Skin'), options: A.skins().map((s) => ({ value: s.id, label: s.name })), get: () => A.currentSkin.id,
          set: (v) => { A.setSkin(v); A.refreshSkinLabel(); A.refreshThemeBtn(); } },
        { kind: 'button', label: tr('Bright / dark colours'), run: () => A.toggleTheme() },
        { kind: 'select', label: tr('Window zoom'), hint: tr('Everything grows, like Ctrl+ / Ctrl- in a browser. The editor font has its own size (Editor).'),
          options: zoomChoices(currentZoom()).map((z) => ({ value: String(z), label: zoomText(z) })), get: () => String(currentZoom()), set: (v) => setZoom(Number(v)) },
        { kind: 'button', label: tr('Interface language...'), hint: tr('Penwick restarts in that language; your tabs come back.'), run: () => A.interfaceLanguagePicker() },
      ], reset: async () => { A.setSkin('tramsel'); A.refreshSkinLabel(); A.refreshThemeBtn(); await setZoom(1); } },
      { id: 'keys', title: tr('Keys and system'), items: [
        { kind: 'select', label: tr('Shortcut preset'), options: KEYMAP_PRESETS.map((p) => ({ value: p.id, label: p.name })), get: () => A.keymapPreset, set: (v) => A.setKeymapPreset(v),
          hint: tr('Use the shortcuts you know: Notepad++ (Ctrl+Q comment, Ctrl+Shift+L delete line...) or VS Code (Ctrl+D next occurrence, Alt+Up/Down move line...). Your own changes stay on top.') },
        { kind: 'button', label: tr('Edit keyboard shortcuts...'), run: () => A.keymapEditor() },
        { kind: 'button', label: tr('Manage tools...'), hint: tr('Your own commands in the Tools menu: run the file with Python, git status... with a shortcut each.'), run: () => A.manageTools() },
        { kind: 'button', label: tr('File associations...'), hint: tr('Open file types with Penwick from Explorer (desktop app).'), run: () => A.associationsOpen() },
        { kind: 'button', label: tr('Reset all settings...'), hint: tr('Skin, shortcuts, font size, recent files... Your open tabs and documents are kept.'), run: () => A.resetSettings() },
      ] },
    ];
  },
  openSettings(index = 0) {
    const sections = this.settingsSections();
    let cur = Math.max(0, Math.min(sections.length - 1, index));
    const nav = el('div', { cls: 'set-nav', attrs: { role: 'tablist' } });
    const panel = el('div', { cls: 'set-panel', attrs: { role: 'tabpanel' } });
    const refreshers = [];
    const act = async (fn) => { try { await fn(); } catch { /* rows show what is in force */ } refreshers.forEach((r) => r()); };
    const draw = () => {
      // The tabs are made anew: the chosen one takes the focus its button had, or the keys leave the dialog.
      nav.replaceChildren(...sections.map((s, i) => el('button', { cls: 'set-tab' + (i === cur ? ' on' : ''), text: s.title,
        attrs: { type: 'button', role: 'tab', 'aria-selected': String(i === cur) }, on: { click: () => { cur = i; draw(); nav.querySelector('.set-tab.on')?.focus(); } } })));
      refreshers.length = 0;
      const s = sections[cur];
      const rows = s.items.map((it) => {
        const hint = it.hint ? el('div', { cls: 'muted set-hint', text: it.hint }) : null;
        if (it.kind === 'check') {
          const box = el('input', { cls: 'chk', attrs: { type: 'checkbox' } });
          refreshers.push(() => { box.checked = !!it.get(); });
          box.addEventListener('change', () => act(() => it.set(box.checked)));
          return el('div', { cls: 'set-row' }, el('label', { cls: 'row-chk' }, box, ' ' + it.label), hint);
        }
        if (it.kind === 'number') {
          const input = el('input', { cls: 'input set-num', attrs: { type: 'number', step: '1', min: it.min, max: it.max } });
          refreshers.push(() => { input.value = String(it.get()); });
          const take = () => {
            const n = Math.round(Number(input.value));
            if (!Number.isFinite(n) || input.value.trim() === '') return refreshers.forEach((r) => r());
            act(() => it.set(clampNum(n, it.min, it.max)));
          };
          input.addEventListener('change', take);
          // Enter closes the dialog before the field would tell its change: the value typed is taken first.
          input.addEventListener('keydown', (e) => { if (e.key === 'Enter') take(); });
          return el('div', { cls: 'set-row frow' }, el('label', { cls: 'lbl', text: it.label }), input, hint);
        }
        if (it.kind === 'select') {
          const sel = el('select', { cls: 'input' }, it.options.map((o) => el('option', { text: o.label, attrs: { value: o.value } })));
          refreshers.push(() => { sel.value = it.get(); });
          sel.addEventListener('change', () => act(() => it.set(sel.value)));
          return el('div', { cls: 'set-row frow' }, el('label', { cls: 'lbl', text: it.label }), sel, hint);
        }
        return el('div', { cls: 'set-row' }, el('button', { cls: 'btn set-btn', text: it.label, attrs: { type: 'button' }, on: { click: () => act(it.run) } }), hint);
      });
      // A section without a reset has no foot at all (replaceChildren would write a null as text).
      const foot = s.reset ? [el('div', { cls: 'set-foot' }, el('button', { cls: 'btn set-reset', text: tr('Reset this section'), attrs: { type: 'button' }, on: { click: () => act(s.reset) } }))] : [];
      panel.replaceChildren(el('div', { cls: 'set-title', text: s.title }), ...rows, ...foot);
      refreshers.forEach((r) => r());
    };
    draw();
    return showDialog(tr('Settings'), el('div', { cls: 'set-body' }, nav, panel), { cls: 'wide settings-dlg',
      buttons: [{ label: tr('Close'), value: true, primary: true }], focus: () => nav.querySelector('.set-tab.on') });
  },
  async clearHistory() {
    if (!(await confirmBox(tr('Delete local history'), tr('Delete every kept version of every file? The files themselves are not touched.'), tr('Delete'), true))) return;
    await this.history.clear();
    this.toast(tr('Local history deleted.'));
  },
  async resetSettings() {
    if (!(await confirmBox(tr('Reset settings'), tr('Reset skin, shortcuts, font size and remembered files? Your documents are not touched.'), tr('Reset'), true))) return;
    const wasOn = this.sessionOn;
    await this.restart(() => {
      const session = readSetting('session', undefined);
      clearSettings();
      if (wasOn && session !== undefined) writeSetting('session', session);
      location.reload();
    });
  },
};
