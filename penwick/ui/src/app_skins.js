// The editor's skin tools as members of the hub: choosing a skin with a live
// preview, the bright/dark switch, the designer, skin files, the online
// gallery and the import of another editor's themes and key maps. Every
// preview only applies; the stored skin changes only through `setSkin`.
import { tr } from './i18n.js';
import { el, pickFromList, progressBox, errorText } from './kit.js';
import { isNative } from './native.js';
import { fileDialog } from './filedialog.js';
import { readSetting, writeSetting, StorageFullError } from './settings.js';
import { allSkins, currentSkin, applySkin, selectSkin, addCustomSkin, removeCustomSkin, isCustomSkin, toggledSkinId, skinById } from './skins.js';
import { skinFileName, skinFileText, parseSkinJson, validateGallerySkin, parseGalleryIndex, galleryId, GALLERY_INDEX_URL, MAX_SKIN_FILE } from '../../../skins/tools/skinfile.js';
import { defaultDraft, skinToDraft } from '../../../skins/tools/designer.js';
import { onDemand } from './ondemand.js';
import { isBindable } from './commands.js';

const loadDesigner = onDemand('skin_designer', () => import('./skin_designer.js'));
const loadNpp = onDemand('npp', () => import('../../../skins/tools/npp.js'));

const SUN = '<svg class="ic" viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="3" fill="currentColor"/><path d="M8 1v2M8 13v2M1 8h2M13 8h2M3 3l1.4 1.4M11.6 11.6L13 13M3 13l1.4-1.4M11.6 4.4L13 3" stroke="currentColor"/></svg>';
const MOON = '<svg class="ic" viewBox="0 0 16 16" aria-hidden="true"><path d="M11 2a6 6 0 1 0 3 9A5 5 0 0 1 11 2z" fill="currentColor"/></svg>';

/** The gallery's index address; tests point it at a loopback server through the page's own global. */
const galleryIndexUrl = () => (typeof globalThis.__penwickSkinGallery === 'string' ? globalThis.__penwickSkinGallery : GALLERY_INDEX_URL);

/** A picked file's text, refused when it is larger than any skin or theme file. */
async function fileText(f) {
  if (f.size > MAX_SKIN_FILE) throw new Error(tr('The file is too large.'));
  return await f.text();
}

/** A small card drawn from a skin's variables: title bar, code sample and three chips. */
export function skinSwatch(skin) {
  const v = skin.vars ?? {};
  const g = (n, f) => (typeof v[n] === 'string' ? v[n] : f);
  const t = skin.dark ? { c: '#7a93b0', s: '#ffb86c', k: '#5fc4ff', f: '#3ddc97', n: '#ffd166' } : { c: '#6a7b8c', s: '#a34e0a', k: '#0b5cad', f: '#0f7a4d', n: '#9a6700' };
  const fg = g('fg', '#dcd5c4');
  const span = (text, color) => { const s = el('span', { text }); s.style.color = color; return s; };
  const lines = [
    [span('// Penwick', t.c)],
    [span('fn ', t.k), span('main', t.f), span('() {', fg)],
    [span('    let ', t.k), span('x = ', fg), span('42', t.n), span(';', fg)],
    [span('    println!', t.f), span('(', fg), span('"hi"', t.s), span(');', fg)],
    [span('}', fg)],
  ].map((parts) => el('div', {}, parts));
  const win = el('div', { cls: 'sw-win' });
  win.style.background = g('app-bg', g('bg', '#0b151c'));
  win.style.border = '1px solid ' + g('border', '#1f3a49');
  const bar = el('div', { cls: 'sw-bar', text: 'Penwick — main.rs' });
  bar.style.background = g('header', 'rgba(0,0,0,.3)');
  bar.style.color = g('fg-dim', '#7f949f');
  const code = el('div', { cls: 'sw-code' }, lines);
  code.style.background = g('panel-bg', g('panel', '#112430'));
  code.style.color = fg;
  const chip = (label, bgc) => { const c = el('span', { cls: 'sw-chip', text: label }); c.style.background = bgc; return c; };
  const accent = g('accent', '#1E9BFF');
  win.append(bar, code, el('div', { cls: 'sw-chips' }, chip(tr('Accent'), accent), chip(tr('OK'), accent), chip(tr('Danger'), '#ef6f6c')));
  return el('div', { cls: 'skin-swatch' }, el('div', { cls: 'sw-name' }, el('b', { text: skin.name }), ' ', el('span', { cls: 'muted', text: skin.dark ? tr('dark') : tr('light') })), win);
}

export const skinsFeature = {
  skins() { return allSkins(); },
  get currentSkin() { return currentSkin(); },
  setSkin(id) {
    selectSkin(id);
    this.skinApplied();
  },
  /** The current skin applied again, not stored (the system's font families have come). */
  reapplySkin() {
    applySkin(currentSkin());
    this.skinApplied();
  },
  skinApplied() {
    for (const d of this.docs ?? []) d.editor?.skinChanged?.();
    this.syncMinimapTheme?.();
  },
  toggleTheme() {
    this.setSkin(toggledSkinId(this.currentSkin));
    this.refreshSkinLabel();
    this.refreshThemeBtn();
  },
  refreshSkinLabel() { if (this.skinLabel) this.skinLabel.textContent = this.currentSkin.name; },
  refreshThemeBtn() {
    if (!this.themeBtn) return;
    const dark = this.currentSkin.dark;
    this.themeBtn.innerHTML = dark ? SUN : MOON;
    this.themeBtn.title = (dark ? tr('Bright colours') : tr('Dark blue (default)')) + ' (Ctrl+Alt+D)';
  },
  afterSkinTool() { this.refreshSkinLabel(); this.refreshThemeBtn(); },

  async skinPicker() {
    const inUse = this.currentSkin;
    const rows = () => allSkins().map((s) => ({ label: s.name, value: s.id, skin: s,
      hint: (s.dark ? tr('dark') : tr('light')) + (isCustomSkin(s) ? tr(' - custom (Del removes)') : '') }));
    let follow = null;
    const items = rows();
    const id = await pickFromList(tr('Skins (live preview)'), items, {
      noFilter: true, start: Math.max(0, items.findIndex((r) => r.value === inUse.id)),
      stayOpen: { ok: tr('Keep this skin'), cancel: tr('Cancel') },
      help: tr('Click or Up/Down to preview. Enter or "Keep this skin" applies it. D designs a new skin; E exports this one.'),
      onHighlight: (row) => applySkin(row.skin),
      preview: (row) => skinSwatch(row.skin),
      onKey: (e, h) => {
        const row = h.current();
        if (e.key === 'Delete' && row && isCustomSkin(row.skin)) {
          removeCustomSkin(row.value);
          h.setItems(rows());
          return true;
        }
        const k = e.key.toLowerCase();
        if ((k === 'd' || k === 'e') && !e.ctrlKey && !e.altKey && !e.metaKey) {
          follow = k;
          h.close(null);
          return true;
        }
        return false;
      },
    });
    if (id) this.setSkin(id);
    else applySkin(currentSkin());
    this.afterSkinTool();
    if (follow === 'd') await this.designSkin(true);
    else if (follow === 'e') await this.exportSkin();
  },

  async designSkin(fromCurrent) {
    const { openSkinDesigner } = await loadDesigner();
    const before = this.currentSkin;
    const base = fromCurrent ? { ...skinToDraft(before), name: '' } : defaultDraft(before.dark);
    let saved = null;
    try {
      saved = await openSkinDesigner({ before, allSkins, addCustomSkin, applySkin }, base, true);
    } catch (e) {
      this.toast(errorText(e), 'error');
    }
    if (saved) {
      this.setSkin(saved.id);
      this.toast(tr('Skin "{name}" saved.', { name: saved.name }));
    } else this.setSkin(before.id);
    this.afterSkinTool();
  },

  async exportSkin() {
    const skin = this.currentSkin;
    const name = skinFileName(skin.name);
    const blob = new Blob([skinFileText(skin)], { type: 'application/json' });
    if (!isNative()) { this.download(blob, name); return; }
    const c = await fileDialog({ title: tr('Export this skin'), save: true, defaultName: name });
    if (!c) return;
    const file = c.name || name;
    if ((await this.mayReplace({ ...c, name: file })) === false) return;
    try {
      await c.vfs.write([...c.path, file], new File([blob], file, { type: 'application/json', lastModified: Date.now() }));
      this.toast(tr('Exported: {name}', { name: file }));
    } catch (e) {
      this.toast(e instanceof Error ? tr(e.message) : String(e), 'error');
    }
  },

  async importSkinCmd() {
    const [f] = await this.pickFiles();
    if (!f) return;
    try {
      const stored = addCustomSkin(parseSkinJson(await fileText(f)));
      this.setSkin(stored.id);
      this.toast(tr('Skin "{name}" imported.', { name: stored.name }));
    } catch (e) {
      this.toast(e instanceof StorageFullError ? errorText(e) : tr('Invalid skin file: {err}', { err: tr(e.message) }), 'error');
    }
    this.afterSkinTool();
  },

  async skinGallery() {
    const indexUrl = galleryIndexUrl();
    const prog = progressBox(tr('Skin gallery'), false);
    let rows;
    try {
      rows = parseGalleryIndex(JSON.parse(await fetchText(indexUrl)), indexUrl);
    } catch (e) {
      prog.close();
      this.toast(tr('The skin gallery is not reachable: {msg}', { msg: e instanceof Error ? e.message : String(e) }), 'error');
      return;
    }
    prog.close();
    if (!rows.length) { this.toast(tr('The skin gallery is empty for now.')); return; }
    const inUse = this.currentSkin;
    const loaded = new Map();
    let highlighted = null;
    let handle = null;
    const load = (row) => {
      if (!loaded.has(row.url)) {
        const p = fetchText(row.url).then((text) => {
          const r = validateGallerySkin(text);
          if (r.error) throw new Error(r.error);
          return { ...r.skin, id: galleryId(r.skin, row.name, allSkins().map((s) => s.id)) };
        });
        const entry = { promise: p, skin: null, failed: false };
        p.then((s) => { entry.skin = s; }, () => { entry.failed = true; })
          .finally(() => { if (highlighted === row) handle?.refresh(); });
        loaded.set(row.url, entry);
      }
      return loaded.get(row.url);
    };
    const items = rows.map((r) => ({ label: r.author ? r.name + ' — ' + r.author : r.name, hint: r.about ?? (r.dark ? tr('dark') : tr('light')), value: r.url, row: r }));
    const url = await pickFromList(tr('Skin gallery'), items, {
      noFilter: true, stayOpen: { ok: tr('Keep this skin'), cancel: tr('Cancel') },
      help: tr('Click or Up/Down to preview. Enter or "Keep this skin" downloads and keeps it.'),
      onHighlight: (item) => {
        highlighted = item.row;
        const entry = load(item.row);
        if (entry.skin) applySkin(entry.skin);
        else if (entry.failed) applySkin(inUse);
      },
      preview: (item, h) => {
        handle = h;
        const entry = load(item.row);
        if (entry.skin) return skinSwatch(entry.skin);
        if (entry.failed) return el('div', { cls: 'muted', text: tr('That skin could not be read.') });
        return el('div', { cls: 'muted', text: tr('Loading the skin...') });
      },
    });
    if (!url) { applySkin(currentSkin()); this.afterSkinTool(); return; }
    const entry = loaded.get(url) ?? load(items.find((i) => i.value === url).row);
    let skin = null;
    try { skin = entry.skin ?? (await entry.promise); } catch { skin = null; }
    if (!skin) {
      this.setSkin(inUse.id);
      this.toast(tr('That skin could not be read.'), 'error');
    } else {
      try {
        const stored = addCustomSkin(skin);
        this.setSkin(stored.id);
        this.toast(tr('Skin "{name}" is in your skins.', { name: stored.name }));
      } catch (e) {
        this.setSkin(inUse.id);
        this.toast(errorText(e), 'error');
      }
    }
    this.afterSkinTool();
  },

  async importNppThemeCmd() {
    const [f] = await this.pickFiles();
    if (!f) return;
    try {
      const { isNppXml, parseStylers, stylersToSkin } = await loadNpp();
      const text = await fileText(f);
      if (!isNppXml(text)) throw new Error(tr('Not a Notepad++ stylers.xml file.'));
      const name = f.name.replace(/\.xml$/i, '');
      const stored = addCustomSkin(stylersToSkin(parseStylers(text, name)));
      this.setSkin(stored.id);
      this.toast(tr('Theme "{name}" imported from Notepad++.', { name }));
    } catch (e) {
      this.toast(e instanceof StorageFullError ? errorText(e) : tr('Invalid skin file: {err}', { err: tr(e.message) }), 'error');
    }
    this.afterSkinTool();
  },

  async importNppShortcutsCmd() {
    const [f] = await this.pickFiles();
    if (!f) return;
    try {
      const { isNppXml, parseShortcuts } = await loadNpp();
      const text = await fileText(f);
      if (!isNppXml(text)) throw new Error(tr('Not a Notepad++ shortcuts.xml file.'));
      // A combination the keymap editor would refuse is skipped: a plain letter would eat the typing.
      const { bindings, count } = parseShortcuts(text, isBindable);
      if (!count) { this.toast(tr('No shortcuts from Notepad++ could be matched.'), 'error'); return; }
      writeSetting('keymap', { ...(readSetting('keymap', {}) ?? {}), ...bindings });
      this.rebuildKeymap();
      this.toast(tr('Shortcuts imported from Notepad++: {n} commands.', { n: count }));
    } catch (e) {
      this.toast(tr('Could not import: {err}', { err: tr(e.message) }), 'error');
    }
  },

  skinActions() {
    return {
      skin: () => this.skinPicker(), 'theme.toggle': () => this.toggleTheme(),
      'skin.design': () => this.designSkin(false), 'skin.duplicate': () => this.designSkin(true),
      'skin.export': () => this.exportSkin().finally(() => this.afterSkinTool()), 'skin.gallery': () => this.skinGallery(),
      'skin.import': () => this.importSkinCmd(), 'skin.importNpp': () => this.importNppThemeCmd(),
      'keymap.importNpp': () => this.importNppShortcutsCmd().finally(() => this.afterSkinTool()),
    };
  },
};

/** A gallery download: always revalidated; a failed answer fails with its status and text. */
async function fetchText(url) {
  const r = await fetch(url, { cache: 'no-cache' });
  if (!r.ok) throw new Error((r.status + ' ' + r.statusText).trim());
  if (new URL(url).pathname.toLowerCase().endsWith('.json')) return JSON.stringify(await r.json());
  return await r.text();
}

export { skinById };
