// Files changed by other programs: the watch list sent to the back end, its
// change events, the focus and periodic checks, reloads and the question
// for tabs with unsaved changes, deleted files, viewer refreshes; autosave
// and "Save all".
import { readSetting, writeSetting } from './settings.js';
import { tr, trPlural } from './i18n.js';
import { errorText, choiceBox, isDialogOpen } from './kit.js';
import { isNative, listen } from './native.js';
import { NativeFS } from './fs.js';
import { decodeChecked, unencodableChars } from './encoding.js';
import { keepReadBytes } from './app_files.js';
import { EDITOR_LIMIT, formatSize } from './format.js';

/** The saved text of a tab whose file is gone: no real text equals it. */
export const DELETED_MARK = '\u0000(deleted)';
const TICK_MS = 4000;

const dialogShown = () => isDialogOpen() || !!globalThis.document?.querySelector?.('.overlay');
const segsOf = (d) => [...d.path, d.name];

export const diskFeature = {
  initDisk() {
    this.autoReload = readSetting('autoReload', true) !== false;
    const m = Number(readSetting('autosaveMinutes', 0));
    this.autosaveMinutes = Number.isFinite(m) ? Math.max(0, Math.min(120, Math.round(m))) : 0;
    this.autosaveOnBlur = readSetting('autosaveOnBlur', false) === true;
    this.autosaveTimer = 0;
    this.checkingDisk = false;
    this.diskTimer = 0;
    this.changedSoon = new Set();
    this.changedTimer = 0;
    this.watchSyncTimer = 0;
    this.watchedKey = '';
    this.nativeWatch = false;
  },
  diskActions() {
    const A = this;
    return { 'file.autoReload': () => A.toggleAutoReload() };
  },

  /** Starts the focus check, the change events and the periodic check. */
  watchDisk() {
    this.listenOn(window, 'focus', () => this.checkDiskChanges());
    this.listenDiskChanges();
    let ticks = 0;
    this.diskTimer = setInterval(() => {
      ticks++;
      // A file gone from disk may come back in a folder no watch reaches yet: it is looked for at every tick.
      if (this.nativeWatch && ticks % 8 !== 0 && !this.docs.some((d) => d.missing && !d.newFile)) return;
      if (document.hidden) return;
      this.checkDiskChanges();
    }, TICK_MS);
    this.diskTimer.unref?.();
    this.cleanups.push(() => clearInterval(this.diskTimer));
  },
  async listenDiskChanges() {
    if (!isNative()) return;
    try {
      const off = await listen('fs-changed', (e) => this.onFsChanged(e?.payload));
      if (typeof off === 'function') this.cleanups.push(off);
      this.nativeWatch = true;
      this.syncWatch();
    } catch {
      this.nativeWatch = false;
    }
  },
  onFsChanged(p) {
    if (!p || typeof p.drive !== 'string' || !Array.isArray(p.path)) return;
    const want = p.path.join('/');
    for (const d of this.docs) {
      if (!(d.vfs instanceof NativeFS) || d.vfs.drive !== String(p.drive).toUpperCase() || !d.path) continue;
      if (segsOf(d).join('/') === want) this.changedSoon.add(d);
    }
    if (this.changedSoon.size) this.restartChangedTimer(150);
  },
  restartChangedTimer(ms) {
    clearTimeout(this.changedTimer);
    this.changedTimer = this.later(() => {
      const set = new Set(this.changedSoon);
      this.changedSoon.clear();
      this.checkDiskChanges(set);
    }, ms);
  },
  /** Called by every tab change; the list goes to the back end 300 ms later, only when it changed. */
  syncWatch() {
    if (!this.nativeWatch) return;
    clearTimeout(this.watchSyncTimer);
    this.watchSyncTimer = this.later(() => {
      const files = this.docs.filter((d) => d.vfs instanceof NativeFS && d.path).map((d) => ({ drive: d.vfs.drive, path: segsOf(d) }));
      const key = JSON.stringify(files);
      if (key === this.watchedKey) return;
      this.watchedKey = key;
      NativeFS.watch(files).catch(() => { this.watchedKey = ''; });
    }, 300);
  },
  scheduleWatchSync() { this.syncWatch(); },

  /** Checks every document, or those of a set, against its file's modification time. */
  async checkDiskChanges(only) {
    if (!this.autoReload || dialogShown()) return;
    if (this.checkingDisk) {
      if (only) { for (const d of only) this.changedSoon.add(d); this.restartChangedTimer(300); }
      return;
    }
    this.checkingDisk = true;
    try {
      const seen = new Set();
      for (const d of [...this.docs]) {
        if (only && !only.has(d) && !(d.twin && only.has(d.twin))) continue;
        // A document being read is looked at once it is whole; a change meanwhile shows then, by its time.
        if (!d.vfs || !d.path || this.saving.has(d.id) || d.loading || !this.docs.includes(d)) continue;
        if (d.twin && seen.has(d.twin)) continue;
        seen.add(d);
        let st;
        try { st = await d.vfs.stat(segsOf(d)); } catch { continue; }
        if (!this.docs.includes(d) || this.saving.has(d.id) || d.loading) continue;
        if (st && st.isDir) st = null;
        if (d.viewer || d.hex) { await this.checkViewer(d, st); continue; }
        if (!st) { this.markMissing(d); continue; }
        if (d.missing || st.mtime !== d.mtime) {
          await this.onDiskChange(d, st.mtime, st.size);
          const twin = this.twinOf(d);
          if (twin) for (const k of ['encoding', 'bom', 'eol', 'mtime', 'missing', 'dirty']) twin[k] = d[k];
        }
      }
    } finally {
      this.checkingDisk = false;
    }
  },
  async checkViewer(d, st) {
    if (st) {
      if (!d.missing && st.mtime === d.mtime) return;
      d.missing = false;
      d.mtime = st.mtime;
      try { await (d.viewer ?? d.hex).refresh(); } catch (e) { this.toast(errorText(e), 'error'); }
      return;
    }
    if (d.missing) return;
    this.toast(tr('"{name}" was deleted or moved by another program.', { name: d.name }), 'error');
    d.missing = true;
    // Bytes no longer on disk are not shown as if they were: the viewer goes to an empty page.
    try { await (d.viewer ?? d.hex).refresh(); } catch (e) { this.toast(errorText(e), 'error'); }
  },
  /** `say`: false when the user already knows (the file was deleted in this editor). */
  markMissing(d, say = true) {
    if (d.missing) return;
    d.missing = true;
    this.lastSaved.set(d.id, DELETED_MARK);
    d.dirty = true;
    this.updateTab(d);
    this.updateTitle();
    if (say) this.toast(tr('"{name}" was deleted or moved by another program. The tab is kept: save it to write the file again.', { name: d.name }), 'error');
  },

  /** A changed file of an editor tab: reload, ask, or keep the tab's text. */
  async onDiskChange(d, mtime, size) {
    // A replacement too big for the editor is never read whole: the tab keeps its text and the viewers are offered.
    if (size > EDITOR_LIMIT) {
      if (d.bigOnDisk === mtime) return;
      d.bigOnDisk = mtime;
      d.mtime = mtime;
      d.missing = false;
      this.lastSaved.set(d.id, DELETED_MARK);
      d.dirty = true;
      this.updateTab(d);
      this.updateTitle();
      const v = await choiceBox(tr('File changed on disk'), tr('"{name}" was replaced by another program with a file of {size}, too big for the editor. The tab keeps its text as unsaved; the viewers show the new file.',
        { name: d.name, size: formatSize(size) }), [
        { label: tr('Open in the viewer'), value: 'viewer', primary: true }, { label: tr('View as hex...'), value: 'hex' }, { label: tr('Keep the tab'), value: null }]);
      if (v === 'viewer') await this.openViewer(d.vfs, d.path, d.name);
      else if (v === 'hex') await this.openHex(d.vfs, d.path, d.name);
      return;
    }
    let dec, bytes;
    try {
      bytes = await d.vfs.readBytes(segsOf(d));
      dec = decodeChecked(bytes);
      // A code page the user chose is one detection cannot tell from its single-byte guess: kept, as a restored session keeps it.
      if (dec.encoding === 'latin1' && d.encoding?.startsWith('cp:')) dec = decodeChecked(bytes, d.encoding);
    } catch { return; }
    if (!this.docs.includes(d)) return;
    const wasMissing = !!d.missing;
    d.missing = false;
    // A file back where it was may be in a folder made anew, whose watch went with the old one:
    // the list is sent again, so its changes come as events and not only at the slow check.
    if (wasMissing) { this.watchedKey = ''; this.syncWatch(); }
    if (dec.text === d.editor.getValue()) {
      d.mtime = mtime;
      Object.assign(d, { encoding: dec.encoding, bom: dec.bom, eol: dec.eol });
      keepReadBytes(d, dec, bytes);
      this.markSaved(d, dec.text);
      this.computeDirty(d);
      this.updateTab(d);
      this.updateTitle();
      // The same text in another encoding or with other line breaks: the status names what is on disk now.
      if (d === this.active) this.updateStatus(d.editor.status());
      return;
    }
    if (d.dirty && !wasMissing) {
      this.activate(d);
      const v = await choiceBox(tr('File changed on disk'), tr('"{name}" was changed by another program, and it has unsaved changes here. Keep your version, or reload the file from disk?', { name: d.name }), [
        // It comes up unasked, maybe mid-word: a typed "r" must not throw the unsaved text away.
        { label: tr('Keep mine'), value: 'keep', primary: true, key: 'k' }, { label: tr('Reload from disk'), value: 'reload', key: 'r', altKey: true }]);
      if (!this.docs.includes(d)) return;
      if (v !== 'reload') { d.mtime = mtime; return; }
    } else if (d.dirty && wasMissing) {
      d.mtime = mtime;
      this.lastSaved.set(d.id, dec.text);
      this.updateTab(d);
      this.toast(tr('"{name}" is back on disk with other content; your version in the tab is kept as unsaved.', { name: d.name }));
      return;
    }
    this.reloadFromDisk(d, dec, mtime, bytes);
    this.toast(tr('"{name}" was changed by another program and has been reloaded.', { name: d.name }));
  },
  reloadFromDisk(d, dec, mtime, bytes) {
    Object.assign(d, { encoding: dec.encoding, bom: dec.bom, eol: dec.eol });
    if (bytes) keepReadBytes(d, dec, bytes);
    this.markSaved(d, dec.text);
    d.editor.replaceAll(dec.text);
    d.mtime = mtime;
    d.dirty = false;
    this.computeDirty(d);
    this.updateTab(d);
    this.updateTitle();
    if (d === this.active) this.updateStatus(d.editor.status());
  },
  toggleAutoReload() {
    this.autoReload = !this.autoReload;
    writeSetting('autoReload', this.autoReload);
    this.toast(this.autoReload ? tr('Files changed by other programs are reloaded') : tr('Files changed by other programs are no longer checked'));
    if (this.autoReload) this.checkDiskChanges();
  },

  // --- autosave -----------------------------------------------------------------

  startAutosave() {
    clearInterval(this.autosaveTimer);
    this.autosaveTimer = 0;
    if (this.autosaveMinutes > 0) {
      this.autosaveTimer = setInterval(() => this.autosaveTick(), this.autosaveMinutes * 60_000);
      this.autosaveTimer.unref?.();
    }
  },
  setAutosaveMinutes(v) {
    const n = Math.round(Number(v));
    this.autosaveMinutes = Number.isFinite(n) ? Math.max(0, Math.min(120, n)) : 0;
    writeSetting('autosaveMinutes', this.autosaveMinutes);
    this.startAutosave();
  },
  setAutosaveOnBlur(v) {
    this.autosaveOnBlur = !!v;
    writeSetting('autosaveOnBlur', this.autosaveOnBlur);
  },
  onBlurAutosave() { if (this.autosaveOnBlur) return this.autosaveTick(); },
  /** Saves the dirty files that are safe to save without a question; answers how many were saved. */
  async autosaveTick() {
    if (dialogShown() || this.saving.size) return 0;
    let n = 0;
    for (const d of [...this.docs]) {
      if (!d.dirty || d.compare || d.viewer || d.hex || !d.vfs || !d.path || (d.isClone && this.twinOf(d)) || this.saving.has(d.id)) continue;
      let st;
      try { st = await d.vfs.stat(segsOf(d)); } catch { st = null; }
      if (!st || st.isDir) continue;
      // A change on disk is left to the disk check and its question; autosave never overwrites it.
      if (d.mtime && st.mtime !== d.mtime) continue;
      if (unencodableChars(d.editor.getValue(), d.encoding).count) continue;
      if (!this.docs.includes(d) || !d.dirty) continue;
      if (await this.saveDoc(d, true)) n++;
    }
    return n;
  },
  async saveAll() {
    let n = 0;
    for (const d of [...this.docs]) {
      if (!this.docs.includes(d) || !d.dirty || (d.isClone && this.twinOf(d))) continue;
      this.activate(d);
      if (!(await this.saveDoc(d))) return;
      n++;
    }
    this.toast(n > 0 ? trPlural('{n} file saved', '{n} files saved', n) : tr('Nothing to save.'));
  },

  /** At start: autosave, the focus-loss listener and the disk checks. */
  startDiskAndAutosave() {
    this.startAutosave();
    this.cleanups.push(() => clearInterval(this.autosaveTimer));
    this.listenOn(window, 'blur', () => this.onBlurAutosave());
    this.watchDisk();
    // Files changed while their tabs were kept unsaved are asked about at once, not at the next periodic check.
    const away = [...this.changedWhileClosed].filter((d) => this.docs.includes(d));
    this.changedWhileClosed.clear();
    if (away.length) this.checkDiskChanges(new Set(away));
  },
};
