// The application hub: one object per page load that holds the open
// documents, the two views and every feature's state, and runs every user
// flow as a member. Features live in their own modules and are mixed in.
import { readSetting, writeSetting } from './settings.js';
import { tr, uiLanguage, uiLanguageRecord, flagSvg, LANGUAGES, setUiLanguage } from './i18n.js';
import { el, showMenuBar, isMenuOpen, isDialogOpen, errorText, pickFromList, confirmBox, promptBox, messageBox, settingsTextDialog, setFocusFallback, setCoverListener, holdLinks } from './kit.js';
import { isNative, loadNativeInfo, nativeInfo, shellWindow, shellWebview } from './native.js';
import { askCliReadAhead, takeStartAsks, answerCloseWith } from './start_asks.js';
import { DiskBackupStore } from './fs.js';
import { LayeredTextStore, fallbackStore } from './stores.js';
import { COMMAND_DEFS, MENUS, STARTED_ONLY, FKEYS, KEYMAP_PRESETS, presetById, applyPreset, Keymap, comboOfEvent, normalizeCombo, isShortcut, unknownModifier, unknownKey, NAMED_KEYS, editsText } from './commands.js';
import { newRunId } from './session.js';
import { loadZoom, applyZoom, currentZoom, onZoom, setZoomApplier, zoomIn, zoomOut, zoomReset, zoomText } from './zoom.js';
import { CommandBar } from './cmdbar.js';
import { currentSkin, setInstalledFonts } from './skins.js';
import { tabsFeature } from './app_tabs.js';
import { filesFeature } from './app_files.js';
import { sessionFeature } from './app_session.js';
import { statusFeature } from './app_status.js';
import { editingFeature } from './app_editing.js';
import { prefsFeature } from './app_prefs.js';
import { findFeature } from './app_find.js';
import { workspaceFeature } from './app_workspace.js';
import { editorConfigFeature } from './app_editorconfig.js';
import { skinsFeature } from './app_skins.js';
import { engineFeature } from './app_engines.js';
import { formatFeature } from './app_format.js';
import { linesFeature } from './app_lines.js';
import { macrosFeature } from './app_macros.js';
import { outlineFeature } from './app_outline.js';
import { minimapFeature } from './app_minimap.js';
import { previewFeature } from './app_preview.js';
import { spellFeature } from './app_spell.js';
import { lspFeature } from './app_lsp.js';
import { historyFeature } from './app_history.js';
import { toolsFeature } from './app_tools.js';
import { fifFeature } from './app_fif.js';
import { compareFeature } from './app_compare.js';
import { defaultHistoryStore } from './history.js';
import { viewersFeature } from './app_viewers.js';
import { printFeature } from './app_print.js';
import { diskFeature } from './app_disk.js';
import { helpFeature } from './app_help.js';
import { assocFeature } from './app_assoc.js';
import { onLoadFailure } from './ondemand.js';
import { loadClassicEngine, drawsOwnCaret } from './texteditor.js';
import { warmWordsWorker } from './words_ahead.js';
import { warmDocText } from './cm6editor.js';
import { warmWordCounts } from './stats.js';
import { warmDecoding } from './encoding.js';

// The longest the start waits for its first answers before it builds the window all the same.
const START_ANSWERS_MS = 60;
// After the start, once the page has settled, the word-count worker is made and the code a file's
// opening runs (decoding, the editor's line tree, the word count) is run once.
const WARM_AFTER_START_MS = 1000;
// Commands whose keys a text field has a meaning for of its own.
const CLIPBOARD_COMMANDS = new Set(['edit.cut', 'edit.copy', 'edit.paste']);
const FIELD_KEYS = new Set([...CLIPBOARD_COMMANDS, 'edit.selectAll', 'edit.undo', 'edit.redo']);
// Where a typed character or an editing key has a use of its own: text, and Space or Enter on a control.
const TAKES_TEXT = 'textarea, input, select, [contenteditable="true"], [contenteditable=""], [contenteditable="plaintext-only"]';
const CONTROLS = 'button, a[href], summary, label, [role="button"], [role="checkbox"], [role="switch"], [role="radio"], [role="option"], [role="menuitem"]';

/**
 * A character, Backspace, Delete or Enter pressed where nothing takes text: a list, a tab, the
 * window itself. The web view keeps the editor's selection when the focus goes there, and would
 * make the edit in the document out of sight.
 */
function editsNowhere(e) {
  const { key } = e;
  if (typeof key !== 'string' || e.isComposing) return false;
  const char = [...key].length === 1;
  if (char ? e.ctrlKey || e.altKey || e.metaKey : key !== 'Backspace' && key !== 'Delete' && key !== 'Enter') return false;
  const t = e.target;
  if (!t?.closest) return true;
  return !t.closest(TAKES_TEXT) && !((key === ' ' || key === 'Enter') && t.closest(CONTROLS));
}

const TEXT_INPUTS = new Set(['text', 'search', 'url', 'email', 'password', 'number', 'tel']);

export class App {
  constructor(root, options = {}) {
    this.root = root;
    this.docs = [];
    this.active = null;
    this.seq = 1;
    this.run = newRunId();
    this.closed = [];
    this.quitting = false;
    this.timers = new Set();
    this.cleanups = [];
    if (options.store) this.store = options.store;
    else if (isNative()) this.store = new LayeredTextStore(new DiskBackupStore(), fallbackStore());
    else this.store = fallbackStore();
    this.history = options.history ?? defaultHistoryStore();
    this.historyOn = readSetting('historyOn', true);
    this.historyPerFile = readSetting('historyPerFile', 20);
    onLoadFailure((text) => this.toast(text, 'error'));
    this.initPrefs();
    this.initTabs();
    this.initFiles();
    this.initSession();
    this.initStatus();
    this.initWorkspace();
    this.initEditorConfig();
    this.initLsp();
    this.initFif();
    this.initCompare();
    this.initDisk();
    this.initUpdate();
    this.keymapPreset = presetById(readSetting('keymapPreset', 'penwick')).id;
    this.tools = this.loadTools();
    this.initMacros();
    this.initOutline();
    this.initMinimap();
    this.initSpell();
    this.preview = null;
    this.buildCommands();
    this.commandBarOn = readSetting('commandBar', true);
    // Left with Escape or a command run, the bar gives the keys back to the text, unless the command took them.
    this.commandBar = new CommandBar(() => this.commandItems(), (id) => Promise.resolve(this.exec(id)).finally(() => this.keysBackToText()),
      () => this.keysBackToText());
    this.rebuildKeymap();
  }

  // --- commands ---------------------------------------------------------

  buildCommands() {
    const actions = this.commandActions();
    this.commands = COMMAND_DEFS.map(([id, title, menu, keys]) => ({ id, title: tr(title), menu, keys: keys ?? [],
      run: actions[id] ?? (() => this.notAvailable(title)) }));
    const at = this.commands.findIndex((c) => c.id === 'tools.manage') + 1;
    this.commands.splice(at, 0, ...this.toolCommands());
    this.cmdById = new Map(this.commands.map((c) => [c.id, c]));
  }
  notAvailable(title) { this.toast(tr('"{name}" is not available in this edition.', { name: tr(title) })); }
  baseKeys() {
    const defaults = Object.fromEntries(this.commands.map((c) => [c.id, c.keys]));
    return applyPreset(defaults, presetById(this.keymapPreset).keys);
  }
  rebuildKeymap() {
    this.keymap = new Keymap(this.baseKeys(), readSetting('keymap', {}));
    this.updateZoomTips?.();
    // The desktop's input method takes Ctrl+Shift+U for typing a character by its code unless
    // the window hands it to the page; it does while a command has the key.
    const unicodeKey = !!this.keymap.commandFor('Ctrl+Shift+U');
    if (unicodeKey !== this.unicodeKeyToPage) {
      this.unicodeKeyToPage = unicodeKey;
      shellWebview()?.setUnicodeKeyToPage?.(unicodeKey).catch(() => {});
    }
  }
  keysText(id, n = 2) { return this.keymap.keysFor(id).slice(0, n).join(' / '); }
  commandItems() {
    return this.commands.map((c) => ({ id: c.id, title: c.title, hint: this.keysText(c.id) || c.id }));
  }
  async exec(id) {
    const cmd = this.cmdById.get(id);
    if (!cmd) return;
    this.clearSnippetSession();
    if (this.recording && this.isRecordableCommand(id)) this.recordStep({ k: 'cmd', id });
    // A viewer tab handles or refuses the commands that would search or change its text.
    if (this.viewerRefuses(id)) return;
    try {
      const r = cmd.run();
      if (STARTED_ONLY.has(id)) {
        Promise.resolve(r).catch((e) => { if (e?.name !== 'CancelError') this.toast(errorText(e), 'error'); });
        return;
      }
      await r;
    } catch (e) {
      if (e?.name !== 'CancelError') this.toast(errorText(e), 'error');
    }
  }
  onKey(e) {
    const t = e.target;
    // Asked only for the keys it matters to: whether an element is editable is read from its
    // style, which the web view would bring up to date first at every key.
    const inField = () => !!t && (t.tagName === 'TEXTAREA' || (t.tagName === 'INPUT' && TEXT_INPUTS.has(t.type)) || t.isContentEditable);
    if (isMenuOpen() || isDialogOpen()) {
      // Outside a text field the web view's own select-all would select the text of the whole window.
      if (comboOfEvent(e) === 'Ctrl+A' && !inField()) e.preventDefault();
      // A dialog opened by a click leaves the editor's selection behind it, where typing would go.
      else if (editsNowhere(e)) e.preventDefault();
      return;
    }
    const combo = comboOfEvent(e);
    const id = combo ? this.keymap.commandFor(combo) : undefined;
    if ((FIELD_KEYS.has(id) || editsText(id)) && inField()) {
      // The clipboard keys are the field's own, the editor's surface included; select all, undo
      // and redo in the find bar or another field act on that field, not on the document, and
      // the other editing keys would change the text out of sight while the field keeps the keys.
      if (CLIPBOARD_COMMANDS.has(id) || !this.docs.some((d) => d.editor.el.contains(t))) return;
    }
    if (this.handleSnippetKey(e)) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (!id) {
      if (editsNowhere(e)) e.preventDefault();
      // Plain typing has no combination but still belongs in a macro being recorded.
      this.recordKey(e);
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    this.exec(id);
  }
  palette() {
    return pickFromList(tr('Command palette'), this.commands.map((c) => ({ label: c.title, hint: this.keysText(c.id) || c.id, value: c.id })),
      { placeholder: tr('Type a command...') }).then((id) => id && this.exec(id));
  }
  setKeymapPreset(id) {
    const p = presetById(id);
    this.keymapPreset = p.id;
    writeSetting('keymapPreset', p.id);
    this.rebuildKeymap();
    const own = Object.keys(readSetting('keymap', {}) ?? {}).length > 0;
    this.toast(tr('Shortcuts: {name}', { name: p.name }) + (own ? ' — ' + tr('your own changes are kept on top') : ''));
  }
  presetPicker() {
    const start = KEYMAP_PRESETS.findIndex((p) => p.id === this.keymapPreset);
    return pickFromList(tr('Shortcut preset'), KEYMAP_PRESETS.map((p) => ({ label: p.name, value: p.id, hint: p.id === this.keymapPreset ? tr('current') : '' })),
      { noFilter: true, start, help: tr('Use the shortcuts you know. Your own changes (Edit keyboard shortcuts) stay on top.') })
      .then((id) => id && this.setKeymapPreset(id));
  }
  async keymapEditor() {
    const v = await settingsTextDialog(tr('Edit keyboard shortcuts'),
      tr('Each command id maps to a list of key combos, e.g. "file.save": ["Ctrl+S"]. Remove a command to restore its default.'),
      JSON.stringify(this.keymap.all(), null, 2), (text) => {
        try {
          const parsed = JSON.parse(text);
          if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) {
            throw new Error(tr('The shortcuts must be an object of command ids, each with a list of keys.'));
          }
          const base = this.baseKeys();
          const kept = {};
          for (const [id, list] of Object.entries(parsed)) {
            if (!this.cmdById.has(id)) throw new Error(tr('Unknown command "{id}"', { id }));
            if (!Array.isArray(list)) throw new Error(tr('"{id}" must be a list', { id }));
            // A key the command has already stands whatever its name: a tool's key is taken from a key press.
            const own = new Set((base[id] ?? []).map(normalizeCombo));
            for (const key of list) {
              if (typeof key !== 'string' || !key.trim()) throw new Error(tr('Each key of "{id}" must be a key combination in quotes, such as "Ctrl+S".', { id }));
              // Dropping a word that is no modifier would bind another key than the one written.
              const word = unknownModifier(key);
              if (word !== null) throw new Error(tr('"{key}" of "{id}" holds "{word}", which is not a modifier: use Ctrl, Alt or Shift.', { key, id, word }));
              // No key press gives such a name, so the combination could never run its command.
              const name = own.has(normalizeCombo(key)) ? null : unknownKey(key);
              if (name !== null) {
                throw new Error(tr('"{key}" of "{id}" holds "{word}", which is not a key: use one character, F1 to F24 or one of {names}.', { key, id, word: name, names: NAMED_KEYS.join(', ') }));
              }
              // Such a key would swallow the character it types everywhere, and could never be pressed as a shortcut.
              if (!isShortcut(normalizeCombo(key))) throw new Error(tr('"{key}" of "{id}" types a character and cannot be a shortcut: add Ctrl or Alt.', { key, id }));
            }
            if (JSON.stringify(list) !== JSON.stringify((base[id] ?? []).map(normalizeCombo))) kept[id] = list;
          }
          writeSetting('keymap', kept);
          this.rebuildKeymap();
          // Of two commands given one key, the later runs it: said, as the other one loses it.
          const lost = [];
          for (const [id, list] of Object.entries(kept)) {
            for (const c of new Set(list.map(normalizeCombo))) {
              const owner = this.keymap.commandFor(c);
              if (owner && owner !== id) lost.push(tr('{key} runs "{kept}" only, not "{lost}".', { key: c, kept: this.cmdById.get(owner).title, lost: this.cmdById.get(id).title }));
            }
          }
          this.toast([tr('Shortcuts saved.'), ...lost].join(' '));
          return true;
        } catch (e) {
          this.toast(tr('Could not save shortcuts: {err}', { err: e.message }), 'error');
          return false;
        }
      });
    if (v === 'reset') {
      writeSetting('keymap', {});
      this.rebuildKeymap();
      this.toast(tr('Shortcuts reset to the {name} preset.', { name: presetById(this.keymapPreset).name }));
    }
  }
  buildFkeyBar() {
    this.fkeyBar.replaceChildren(...FKEYS.map(([key, id, label]) => el('button', {
      cls: 'fkey', attrs: { type: 'button', title: tr(label) + ' (' + key + ')', tabindex: '-1' },
      on: { mousedown: (e) => e.preventDefault(), click: () => this.exec(id) },
    }, el('span', { cls: 'fkey-n', text: key }), el('span', { cls: 'fkey-t', text: tr(label) }))));
  }
  menus() {
    return MENUS.map((name) => ({ name: tr(name), items: this.commands.filter((c) => c.menu === name)
      .map((c) => ({ title: c.title, keys: this.keysText(c.id), run: () => this.exec(c.id) })) }));
  }
  async openMenu(index = 0) {
    const chosen = await showMenuBar(this.menus(), index);
    if (chosen) await chosen.run();
    this.keysBackToText();
  }
  /**
   * After a menu, the keys go back to the text unless something else took them (a dialog, a bar,
   * a panel): left with the page's frame, the letters typed next went nowhere.
   */
  keysBackToText() {
    const f = document.activeElement;
    if (f && f !== document.body && f !== this.root) return;
    if (!this.active || isDialogOpen() || isMenuOpen()) return;
    this.focusDoc(this.active);
  }

  // --- the page frame --------------------------------------------------

  toast(text, kind = 'info') {
    if (!this.toastEl) return;
    this.toastEl.textContent = text;
    this.toastEl.className = 'toast show ' + kind;
    // Above the bars open at the page's foot (search, find in files, compare), not over what is typed there.
    if (this.mainRow) this.toastEl.style.bottom = Math.max(8, window.innerHeight - this.mainRow.getBoundingClientRect().bottom + 12) + 'px';
    clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => this.toastEl.classList.remove('show'), kind === 'error' ? 7000 : 3500);
  }
  later(fn, ms) {
    const t = setTimeout(() => { this.timers.delete(t); fn(); }, ms);
    this.timers.add(t);
    return t;
  }
  listenOn(target, type, fn, opts) {
    target.addEventListener(type, fn, opts);
    this.cleanups.push(() => target.removeEventListener(type, fn, opts));
  }

  buildLayout() {
    const btn = (cls, extra = {}) => el('button', { cls: 'tb-btn ' + cls, attrs: { type: 'button', tabindex: '-1' }, ...extra });
    this.menuBarEl = el('div', { cls: 'topmenu' });
    this.skinLabel = el('span', { cls: 'skin-label muted' });
    this.formatBtn = btn('fmt-btn');
    this.undoBtn = btn('undo-btn');
    this.zoomOutBtn = el('button', { cls: 'zoom-btn', text: '−', attrs: { type: 'button', tabindex: '-1' } });
    this.zoomPctBtn = el('button', { cls: 'zoom-pct', attrs: { type: 'button', tabindex: '-1' } });
    this.zoomInBtn = el('button', { cls: 'zoom-btn', text: '+', attrs: { type: 'button', tabindex: '-1' } });
    this.zoomBox = el('span', { cls: 'tb-zoom', attrs: { role: 'group' } }, this.zoomOutBtn, this.zoomPctBtn, this.zoomInBtn);
    this.langBtn = btn('lang-btn');
    this.guideBtn = btn('guide-btn', { html: '<svg class="ic" viewBox="0 0 16 16" aria-hidden="true"><path d="M3 2h7l3 3v9H3z" fill="none" stroke="currentColor"/></svg>' });
    this.infoBtn = btn('icon', { html: '<svg class="ic" viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor"/><path d="M8 7v5M8 4.5v.5" stroke="currentColor" stroke-width="1.5"/></svg>' });
    this.themeBtn = btn('icon');
    const topbar = el('div', { cls: 'topbar' },
      el('div', { cls: 'brand' }, el('span', { cls: 'brand-mark', attrs: { 'aria-hidden': 'true' } }), el('span', { text: 'Penwick' })),
      this.menuBarEl,
      el('div', { cls: 'topbar-right' }, this.skinLabel, this.formatBtn, this.undoBtn, this.zoomBox, this.langBtn, this.guideBtn, this.infoBtn, this.themeBtn));
    this.buildPanes();
    const mainRow = el('div', { cls: 'main-row' }, el('div', { cls: 'side-col', attrs: { hidden: true } }), this.panesEl);
    this.placeWorkspace(mainRow);
    this.buildStatusBar();
    this.fkeyBar = el('div', { cls: 'fkeybar', attrs: { role: 'toolbar', 'aria-label': tr('Quick access') } });
    this.toastEl = el('div', { cls: 'toast', attrs: { role: 'status' } });
    this.root.replaceChildren(topbar, mainRow, this.buildCompareBar(), this.findPanel.el, this.buildSearchBar(), this.statusBar, this.fkeyBar, this.toastEl);
  }
  buildMenuBar() {
    this.menuBarEl.replaceChildren(...MENUS.map((name, i) => el('span', { cls: 'mb', text: tr(name), on: {
      mousedown: (e) => { e.preventDefault(); this.openMenu(i); } } })));
  }
  /** Longer languages fill the top bar: then it tightens and the language and guide buttons keep only their icons. */
  fitTopBar() {
    const bar = this.root.querySelector('.topbar');
    if (!bar || typeof ResizeObserver === 'undefined') return;
    // The right-hand group wraps below the menus when the row is full (read from the layout, as
    // the group may be shifted to keep a zoom button under the pointer).
    const right = bar.querySelector('.topbar-right'), menus = bar.querySelector('.topmenu');
    const full = () => (right && menus ? right.offsetTop >= menus.offsetTop + menus.offsetHeight - 1 : bar.scrollWidth > bar.clientWidth + 1);
    // Tightened when that keeps the bar one row; on two rows there is room for the labels again.
    const fit = () => {
      bar.classList.remove('compact');
      if (!full()) return;
      bar.classList.add('compact');
      if (full()) bar.classList.remove('compact');
    };
    const watch = new ResizeObserver(fit);
    watch.observe(bar);
    this.cleanups.push(() => watch.disconnect());
    // Texts widen when their web fonts arrive (and with a skin's other fonts).
    // The observer's first report comes with the first layout: fitting now would force one.
    if (document.fonts) this.listenOn(document.fonts, 'loadingdone', fit);
  }
  buildTopButtons() {
    const rec = uiLanguageRecord();
    this.langBtn.replaceChildren(el('span', { html: flagSvg(rec.code) }), el('span', { cls: 'tb-label', text: rec.native }));
    this.langBtn.title = tr('Language');
    this.infoBtn.title = tr('About Penwick');
    this.guideBtn.append(el('span', { cls: 'tb-label', text: tr('Help') }));
    this.guideBtn.title = tr('Documentation') + ' (Shift+F1)';
    this.formatBtn.textContent = tr('Format code');
    this.formatBtn.title = tr('Format code') + ' (Shift+Alt+F)';
    this.undoBtn.textContent = tr('Undo');
    this.undoBtn.title = tr('Undo') + ' (Ctrl+Z)';
    for (const b of [this.langBtn, this.infoBtn, this.guideBtn, this.formatBtn, this.undoBtn, this.themeBtn, this.zoomOutBtn, this.zoomPctBtn, this.zoomInBtn])
      b.addEventListener('mousedown', (e) => e.preventDefault());
    this.updateZoomTips();
    const wire = (b, id) => b.addEventListener('click', () => this.exec(id));
    for (const [b, id] of [[this.zoomOutBtn, 'zoom.out'], [this.zoomInBtn, 'zoom.in'], [this.zoomPctBtn, 'zoom.reset']])
      b.addEventListener('click', (e) => this.zoomByButton(b, id, e));
    wire(this.langBtn, 'lang'); wire(this.guideBtn, 'guide'); wire(this.infoBtn, 'about'); wire(this.themeBtn, 'theme.toggle');
    wire(this.formatBtn, 'edit.format'); wire(this.undoBtn, 'edit.undo');
    const zoomShown = (z) => { this.zoomPctBtn.textContent = zoomText(z); this.zoomBox.classList.toggle('zoomed', z !== 1); };
    zoomShown(currentZoom());
    this.cleanups.push(onZoom(zoomShown));
    this.statusLang.addEventListener('click', () => this.languagePicker());
    this.statusEnc.title = tr('Encoding: reopen with or convert to another encoding');
    this.statusEol.title = tr('Line endings: convert to Windows, Unix or classic Mac');
    this.statusEnc.addEventListener('click', () => this.encodingStatusClick());
    this.statusEol.addEventListener('click', () => this.eolStatusClick());
  }

  // --- language ---------------------------------------------------------

  async interfaceLanguagePicker() {
    const cur = uiLanguage();
    const items = LANGUAGES.map((l) => ({ label: l.native, hint: l.code === 'en' ? '' : l.name, value: l.code, icon: flagSvg(l.code) }));
    const start = Math.max(0, LANGUAGES.findIndex((l) => l.code === cur));
    const code = await pickFromList(tr('Language'), items, { noFilter: true, start, help: tr('Enter selects; Penwick restarts in that language.'),
      stayOpen: { ok: tr('OK'), cancel: tr('Cancel') } });
    if (!code || code === cur) return;
    await this.restart(() => setUiLanguage(code));
  }

  // --- life cycle -------------------------------------------------------

  /**
   * Opens a long text once in an editor of its own, out of sight, and throws it away: the first
   * long file the user opens then runs code already compiled, about a tenth faster. The editor is
   * no document's, and hears nothing of the hub. False when the engine is not the one it warms.
   */
  warmLongOpen() {
    if (this.editorEngine !== 'cm6') return false;
    const box = this.panes[this.focusPane]?.host?.getBoundingClientRect();
    const host = document.createElement('div');
    host.className = 'warm-host';
    host.setAttribute('aria-hidden', 'true');
    host.style.cssText = `position:fixed;left:0;top:0;width:${Math.round(box?.width || 800)}px;height:${Math.round(box?.height || 600)}px;` +
      'visibility:hidden;pointer-events:none;contain:strict;z-index:-1';
    const ed = this.bareEditor();
    const text = Array.from({ length: 60_000 }, (_, i) => `word${i % 977}${i % 3 ? "'s" : ''}`).join('\n');
    ed.setValue(text);
    document.body.append(host);
    host.append(ed.el);
    ed.attached?.();
    ed.status();
    host.getBoundingClientRect();
    const done = () => { ed.dispose(); host.remove(); };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(done)); else done();
    return true;
  }
  async start() {
    // The start's back-end calls go out together and before the layout is
    // built, each round trip costing more than its work; the files named on
    // the command line, which the first paint shows, are asked for first.
    const early = takeStartAsks();
    const cliArgs = early?.cli ?? (isNative() ? askCliReadAhead() : null);
    const nativeInfoAsked = early?.info ?? (isNative() ? loadNativeInfo() : null);
    nativeInfoAsked?.catch(() => {});
    const closeRequest = this.listenCloseRequest(early?.close).catch(() => { /* the window closes without asking */ });
    this.setSkin(currentSkin().id);
    // The skin's font lists keep only the families the system has, before the first layout.
    const fontsAsked = (early ? early.fonts : shellWebview()?.fontFamilies?.())?.then((names) => { if (setInstalledFonts(names)) this.reapplySkin(); }, () => {}) ?? null;
    setZoomApplier(async (z) => {
      const wv = shellWebview();
      if (wv) {
        try { await wv.setZoom(z); document.documentElement.style.zoom = ''; this.viewZooms = true; return; } catch { /* fall back to CSS zoom */ }
      }
      this.viewZooms = false;
      document.documentElement.style.zoom = z === 1 ? '' : String(z);
    });
    // Applied at 100% too: a reload in the same web view keeps the view's zoom from before it.
    // Only another zoom is waited for: a view just made is at 100%, and the start goes on meanwhile.
    if (loadZoom() !== 1) await applyZoom(); else applyZoom();
    this.listenOn(window, 'wheel', (e) => { if (e.ctrlKey) { e.preventDefault(); if (e.deltaY < 0) zoomIn(); else zoomOut(); } }, { passive: false });
    // The desktop web view pastes the system's primary selection where the keys are at a middle
    // click, whatever the click was on: closing a tab that way pasted into the text. Only a middle
    // click in a text pastes.
    this.listenOn(window, 'mouseup', (e) => {
      if (e.button === 1 && !e.target?.closest?.('.cm-content, textarea, input, [contenteditable="true"]')) e.preventDefault();
    }, true);
    this.cleanups.push(holdLinks(window));
    const rec = uiLanguageRecord();
    document.documentElement.lang = uiLanguage();
    document.documentElement.classList.toggle('rtl-text', !!rec.rtl);
    // The start's answers come in before the window is built: from then on nothing is waited
    // for until the command line's document is shown, so the window's first frame shows it,
    // where a wait in between would first draw the empty window (a whole frame of its own).
    // A file that is slow to read (a network folder) does not keep the window blank past a
    // few frames: it is built then, and the document comes when it is read.
    let patience = 0;
    await Promise.race([Promise.allSettled([cliArgs, nativeInfoAsked, closeRequest, fontsAsked]), new Promise((r) => { patience = setTimeout(r, START_ANSWERS_MS); })]);
    clearTimeout(patience);
    performance.mark('penwick:answers');
    this.buildLayout();
    this.statusWs.hidden = true;
    this.buildMenuBar();
    this.buildTopButtons();
    this.fitTopBar();
    this.buildFkeyBar();
    this.setupPaneEvents();
    this.syncSidebar();
    this.setupDivider();
    this.commandBar.el.hidden = !this.commandBarOn;
    this.layoutPanes();
    this.refreshSkinLabel();
    this.refreshThemeBtn();
    performance.mark('penwick:layout');
    // The classic engine's code comes only when it is the chosen engine; without it this load uses the default one.
    const classic = this.editorEngine === 'classic' ? loadClassicEngine().catch(() => { this.editorEngine = 'cm6'; }) : null;
    if (isNative()) {
      try { await nativeInfoAsked; } catch { /* left unknown */ }
      this.setTools(this.loadTools(), false);
    }
    performance.mark('penwick:native-info');
    const portable = !!nativeInfo()?.portable;
    this.statusPortable.textContent = portable ? tr('Portable') : '';
    this.statusPortable.title = portable ? tr('Portable mode: settings, session and history are kept in a data folder next to the program.') : '';
    // Before anything can make an editor: dropped and forwarded files too.
    await classic;
    this.listenNativeDrops();
    // Files handed over meanwhile wait for the session and the command line: opened before them,
    // a file the session brings back too was opened twice, as two documents of one file.
    let started = () => {};
    this.whenStarted = new Promise((resolve) => { started = resolve; });
    this.listenCliForwarding();
    await closeRequest;
    setFocusFallback(() => this.keysBackToText());
    // A hover or list shown over the text, in either view, would stay over a dialog or menu: the pointer never left the word.
    setCoverListener(() => { for (const d of this.docs) d.editor?.closeTips?.(); });
    this.keyHandler = (e) => this.onKey(e);
    document.addEventListener('keydown', this.keyHandler, true);
    this.listenCaretOwner();
    this.listenOn(window, 'beforeunload', (e) => {
      if (this.sessionOn) { this.saveSessionNow(); return; }
      if (this.docs.some((d) => d.dirty)) { e.preventDefault(); e.returnValue = ''; }
    });
    // A question asked on the way (a large or binary file named on the command line) takes the
    // keys held for the start at once: it is what they were typed for. A progress box (the
    // session's tabs coming back) asks nothing and would drop them: they wait for the document.
    const asks = (e) => {
      const box = e.target instanceof Element ? e.target.closest('.overlay') : null;
      if (box && !box.querySelector('.prog')) this.welcomeKeys();
    };
    document.addEventListener('focusin', asks);
    if (this.sessionOn) {
      try { await this.restoreSession(); } catch (e) { this.toast(errorText(e), 'error'); }
    }
    performance.mark('penwick:session');
    this.sessionReady = true;
    try { await this.reopenWorkspace(); } catch { /* the workspace stays closed */ }
    this.listenOn(window, 'focus', () => this.refreshShownGit());
    try { await this.openCliFiles(cliArgs ?? undefined); } finally { started(); }
    performance.mark('penwick:command-line');
    if (!this.docs.length) this.newDoc();
    this.startDiskAndAutosave();
    this.checkForUpdates();
    this.listenOn(window, 'pagehide', () => { this.saveSessionNow(); });
    // Out of the start's way, and ready before a long file is opened.
    // The long open builds a long line tree too; the classic engine, which has no such open, still gets one.
    this.later(() => { warmWordsWorker(); warmDecoding(); warmWordCounts(); if (!this.warmLongOpen()) warmDocText(); }, WARM_AFTER_START_MS);
    performance.mark('penwick:booted');
    document.body.dataset.booted = 'true';
    // The document shown takes the keys typed right after the start, unless the user has gone
    // elsewhere meanwhile (the find bar, a dialog: a large file can still be read); the
    // application root only when there is none, so keys still reach the hub. Left on the root,
    // Ctrl+End would be the web view's own, which puts the caret on the last line drawn.
    const at = document.activeElement;
    if (!(at && at !== document.body && at !== this.root && !this.docs.some((d) => d.editor.el.contains(at) || d.hex?.el.contains(at)))) {
      if (this.active) this.focusDoc(this.active);
      else this.root.focus();
    }
    document.removeEventListener('focusin', asks);
    this.welcomeKeys();
  }

  /**
   * The keys typed while the window was still starting, which the shell held, go where the keys
   * are now: typed into a window that showed nothing yet, they were lost.
   */
  welcomeKeys() {
    if (this.keysWelcomed) return;
    this.keysWelcomed = true;
    shellWebview()?.takeKeys?.().catch(() => {});
  }

  /** While an editor that draws its own caret has the focus, the web view's hidden caret under it need not blink. */
  listenCaretOwner() {
    const wv = shellWebview();
    if (!wv?.setSteadyCaret) return;
    let steady = false;
    this.listenOn(document, 'focusin', (e) => {
      const own = drawsOwnCaret(e.target);
      if (own === steady) return;
      steady = own;
      wv.setSteadyCaret(own).catch(() => {});
    });
  }

  stop() {
    setFocusFallback(null);
    setCoverListener(null);
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    clearTimeout(this.sessionTimer);
    this.sessionDue = null;
    clearTimeout(this.statsTimer);
    this.endCycle?.();
    for (const c of this.cleanups.splice(0)) c();
    this.sessionReady = false;
    if (this.keyHandler) document.removeEventListener('keydown', this.keyHandler, true);
  }

  async quit() {
    if (this.quitting) return;
    this.quitting = true;
    try {
      if (!(await this.readyToLeave())) return;
      if (!isNative()) { this.toast(tr('Close this browser tab or window to exit.')); return; }
      await shellWindow().destroy();
    } finally {
      this.quitting = false;
    }
  }

  /** `asked`: the close button's listener made as the page began, which this answers from now on. */
  async listenCloseRequest(asked) {
    const answer = (e) => {
      if (!this.sessionOn && !this.docs.some((d) => d.dirty)) return;
      e.preventDefault();
      this.quit();
    };
    if (asked) { answerCloseWith(answer); await asked; return; }
    const w = shellWindow();
    if (!w) return;
    await w.onCloseRequested(answer);
  }

  async restart(action) {
    if (await this.readyToLeave()) await action();
  }

  /** Keeps the unsaved texts in the session, or asks about them when session restore is off; false keeps the window open. */
  async readyToLeave() {
    if (!this.sessionOn) return !!(await this.resolveUnsaved());
    if (await this.saveSessionNow()) return true;
    // The window stays open when the unsaved texts could not be kept.
    this.toast(tr('Penwick stays open: the session backup failed, so unsaved changes would be lost.'), 'error');
    return false;
  }

  commandActions() {
    const A = this;
    return {
      ...A.tabActions(), ...A.fileActions(), ...A.editingActions(), ...A.prefActions(), ...A.workspaceActions(),
      ...A.findActions(), ...A.formatActions(), ...A.linesActions(), ...A.macroActions(), ...A.outlineActions(), ...A.minimapActions(),
      ...A.previewActions(), ...A.spellActions(),
      ...A.viewerActions(), ...A.printActions(), ...A.diskActions(), ...A.helpActions(), ...A.assocActions(),
      'workspace.toggle': () => A.toggleWorkspacePane(), 'editorconfig.toggle': () => A.toggleEditorConfig(),
      'app.quit': () => A.quit(), palette: () => A.palette(), menu: () => A.openMenu(0),
      'keymap.preset': () => A.presetPicker(), 'keymap.edit': () => A.keymapEditor(),
      ...A.lspActions(), ...A.historyActions(), ...A.toolActions(), ...A.fifActions(), ...A.compareActions(),
      ...A.skinActions(), lang: () => A.interfaceLanguagePicker(),
      'session.restore': () => A.toggleSession(), 'view.stats': () => A.statsDialog(), 'file.goto': () => A.gotoAnything(),
      'command.bar': () => A.toggleCommandBar(),
    };
  }
}

// Descriptors, not values, so the features' accessors stay accessors.
for (const f of [tabsFeature, filesFeature, sessionFeature, statusFeature, editingFeature, prefsFeature, findFeature, workspaceFeature, editorConfigFeature,
  skinsFeature, engineFeature, formatFeature, linesFeature, macrosFeature, outlineFeature, minimapFeature,
  previewFeature, spellFeature, lspFeature, historyFeature, toolsFeature, fifFeature, compareFeature,
  viewersFeature, printFeature, diskFeature, helpFeature, assocFeature]) {
  Object.defineProperties(App.prototype, Object.getOwnPropertyDescriptors(f));
}
export { confirmBox, promptBox };
