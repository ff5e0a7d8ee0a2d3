// Session save and restore on the hub: the debounced save, the restore at
// start-up and the switch that turns remembering on or off.
import { readSetting, writeSetting, storeSetting } from './settings.js';
import { tr, trPlural } from './i18n.js';
import { errorText, progressBox } from './kit.js';
import { isNative } from './native.js';
import { NativeFS, RAW_BACKUP_FROM } from './fs.js';
import { decodeChecked } from './encoding.js';
import { keepReadBytes } from './app_files.js';
import { EDITOR_LIMIT } from './format.js';
import { detectLanguage } from './languages.js';
import { buildSession, readSessionRecord, mergeSessions, staleKeys, docIdentity } from './session.js';

/**
 * The text to back up: a long one as the editor's snapshot, which the stores read (or turn
 * into the text) themselves, so the save makes no one string of it for the disk store.
 */
function backupText(ed) {
  const snap = ed.snapshot?.();
  if (snap && typeof snap === 'object' && typeof snap.sliceString === 'function' && snap.length >= RAW_BACKUP_FROM) return snap;
  return ed.getValue();
}

// A save follows a pause of 1.5 s in the edits and caret moves. Work that never pauses that long
// is still saved 10 s after its first unsaved change, so a crash in a long stretch of typing
// loses at most those seconds.
const SESSION_PAUSE_MS = 1500;
const SESSION_LONGEST_WAIT_MS = 10_000;

export const sessionFeature = {
  initSession() {
    this.sessionOn = readSetting('sessionRestore', true);
    this.changeCount = new Map();
    this.written = new Map();
    this.restoredKeys = new Set();
    this.adoptedKeys = new Set();
    // Restored tabs with unsaved text whose file another program changed meanwhile.
    this.changedWhileClosed = new Set();
    this.sessionReady = false;
    this.sessionTimer = null;
    this.sessionDue = null;
    this.sessionSaving = null;
    this.sessionQueued = null;
  },
  scheduleSession() {
    if (!this.sessionOn || !this.sessionReady) return;
    const now = Date.now();
    this.sessionDue ??= now + SESSION_LONGEST_WAIT_MS;
    clearTimeout(this.sessionTimer);
    this.sessionTimer = setTimeout(() => this.saveSessionNow(), Math.max(0, Math.min(SESSION_PAUSE_MS, this.sessionDue - now)));
  },
  /** Saves the session; answers false when the save failed. */
  async saveSessionNow() {
    if (!this.sessionOn || !this.sessionReady) return true;
    clearTimeout(this.sessionTimer);
    this.sessionDue = null;
    // A save still waiting for the one running takes every change made before it begins: the
    // callers meanwhile (a tab closed after another) share it rather than save one after another.
    if (this.sessionQueued) return this.sessionQueued;
    if (!this.sessionSaving) return this.runSessionSave();
    const queued = this.sessionQueued = (async () => {
      while (this.sessionSaving) await this.sessionSaving;
      this.sessionQueued = null;
      return this.runSessionSave();
    })();
    return queued;
  },
  async runSessionSave() {
    const work = this.saveSessionBody();
    this.sessionSaving = work;
    try { return await work; } finally { this.sessionSaving = null; }
  },
  async saveSessionBody() {
    const list = this.docs.filter((d) => !(d.isClone && this.twinOf(d)) && !d.temp && !d.viewer && !d.hex);
    let active = this.active;
    if (active && active.isClone && this.twinOf(active)) active = this.twinOf(active);
    const snaps = list.map((d) => ({
      id: d.id, name: d.name, drive: d.drive, path: d.path, encoding: d.encoding, bom: d.bom, eol: d.eol, language: d.language,
      manualLanguage: d.manualLanguage, dirty: d.dirty, mtime: d.mtime, caret: [d.editor.selectionStart, d.editor.selectionEnd],
      bookmarks: d.editor.bookmarks?.() ?? [], pinned: d.pinned, text: () => backupText(d.editor), noFile: !d.vfs || !d.path,
      pane: d.pane === 1 ? 1 : 0, shown: this.panes?.[d.pane === 1 ? 1 : 0]?.active === d, newFile: !!d.newFile,
    }));
    const { record, writes } = buildSession(snaps, list.indexOf(active), this.run, this.written, (id) => this.changeCount.get(id) ?? 0);
    try {
      for (const w of writes) {
        await this.store.put(w.key, w.text);
        this.written.set(w.key, w.version);
      }
      const merged = mergeSessions(readSessionRecord(readSetting('session', null)), record, this.run, this.adoptedKeys);
      // Not stored, the record would leave the new texts' backups unreached at the next start.
      storeSetting('session', merged);
      const stale = staleKeys(merged, await this.store.keys(), this.run, this.restoredKeys);
      for (const k of stale) {
        await this.store.delete(k);
        this.written.delete(k);
        this.restoredKeys.delete(k);
      }
      return true;
    } catch (e) {
      this.toast(tr('Could not save the session backup: {msg}', { msg: errorText(e) }), 'error');
      return false;
    }
  },
  async restoreSession() {
    const rec = readSessionRecord(readSetting('session', null));
    if (!rec || !rec.docs.length) return;
    for (const d of rec.docs) {
      if (d.backup) this.restoredKeys.add(d.backup);
      const id = docIdentity(d);
      if (id) this.adoptedKeys.add(id);
    }
    const results = new Array(rec.docs.length);
    // Restores that failed before they could tell whether the tab's text is still kept.
    const unsure = new Set();
    let next = 0, done = 0, box = null;
    const t0 = performance.now();
    const worker = async () => {
      while (next < rec.docs.length) {
        const i = next++;
        const d = rec.docs[i];
        if (!box && performance.now() - t0 > 300) box = progressBox(tr('Reopening your tabs...'), false);
        box?.update({ file: d.name, done, total: rec.docs.length, bytesDone: 0, bytesTotal: 0 });
        try { results[i] = await this.restoreDoc(d); } catch { results[i] = null; unsure.add(i); }
        done++;
      }
    };
    this.ecBatch = new Map();
    try {
      await Promise.all(Array.from({ length: Math.min(6, rec.docs.length) }, worker));
    } finally {
      box?.close();
      this.ecBatch = null;
    }
    const restored = [];
    // For each restored document, its place in the record.
    const places = [];
    let failures = 0;
    const shown = new Set();
    results.forEach((r, i) => {
      const d = rec.docs[i];
      if (!r || r === 'big') {
        failures++;
        // Unsaved text that may still be kept stays, and the record keeps naming it, until the user
        // sees it; a tab with nothing left to bring back is said this once and forgotten.
        if (d.backup && unsure.has(i)) {
          this.restoredKeys.delete(d.backup);
          this.adoptedKeys.delete(docIdentity(d));
        }
        return;
      }
      r.pane = d.pane === 1 ? 1 : 0;
      if (d.shown) shown.add(r);
      restored.push(r);
      places.push(i);
    });
    const said = () => { if (failures) this.toast(trPlural('{n} tab of the last session could not be restored.', '{n} tabs of the last session could not be restored.', failures), 'error'); };
    // Not one tab back is no reason to say nothing of those lost.
    if (!restored.length) return said();
    this.docs.push(...restored);
    // Brought back as saved (or with unsaved text over the file's), each asks git as an opened file
    // does, once it is first shown: a long session does not start a git run for every tab at once.
    for (const d of restored) d.gitUnasked = true;
    this.normalizePanes();
    for (const p of [0, 1]) {
      const list = this.docsIn(p);
      const s = list.find((x) => shown.has(x)) ?? list[0] ?? null;
      if (s) this.showInPane(p, s);
    }
    // The record's active tab, or when it failed the one after it (the one before it when none is).
    const after = places.findIndex((i) => i >= rec.active);
    this.activate(restored[after < 0 ? restored.length - 1 : after]);
    this.renderTabs();
    said();
  },
  async restoreDoc(rec) {
    const saved = rec.backup ? await this.store.get(rec.backup) : undefined;
    let disk, fmt = { encoding: rec.encoding, bom: !!rec.bom, eol: rec.eol ?? '\n' }, mtime = rec.mtime ?? 0, vfs = null, diskMeta, read, changedAway = false;
    let stillNew = false;
    if (rec.drive && rec.path && isNative()) {
      vfs = new NativeFS(rec.drive);
      try {
        const st = await vfs.stat([...rec.path, rec.name]);
        // A tab of a file not made yet, still not there: it comes back as that new tab, empty as its file would be.
        if (rec.newFile && !st) { stillNew = true; disk = ''; }
        if (st && !st.isDir) {
          if (st.size > EDITOR_LIMIT) {
            // Too big for the editor now: a tab without unsaved changes comes back in the huge-file viewer.
            if (!rec.dirty) return (await this.viewerDoc(vfs, rec.path, rec.name, st).catch(() => null)) ?? 'big';
          }
          else {
            const bytes = await vfs.readBytes([...rec.path, rec.name]);
            let dec = decodeChecked(bytes);
            if (dec.encoding === 'latin1' && rec.encoding.startsWith('cp:')) dec = decodeChecked(bytes, rec.encoding);
            read = { dec, bytes };
            disk = dec.text;
            diskMeta = { encoding: dec.encoding, bom: dec.bom, eol: dec.eol };
            // Changed by another program while the tab kept unsaved text: the tab keeps the time it knew,
            // so the disk check asks which version to keep and a save does not overwrite the change unasked.
            changedAway = !!rec.dirty && saved !== undefined && !!rec.mtime && st.mtime !== rec.mtime;
            if (!changedAway) mtime = st.mtime;
            if (!rec.dirty) fmt = diskMeta;
          }
        }
      } catch { disk = undefined; }
    }
    const text = !rec.dirty || saved === undefined ? disk ?? (vfs ? undefined : saved) : saved;
    if (text === undefined) return null;
    const doc = { id: this.seq++, name: rec.name, encoding: fmt.encoding, bom: fmt.bom, eol: fmt.eol, language: rec.language ?? 'plaintext',
      manualLanguage: !!rec.manualLanguage, dirty: false, editor: this.makeEditor(), mtime };
    if (vfs) { doc.drive = rec.drive; doc.path = [...rec.path]; doc.vfs = vfs; }
    if (stillNew) Object.assign(doc, { missing: true, newFile: true });
    if (read) keepReadBytes(doc, read.dec, read.bytes);
    doc.editor.setValue(text);
    if (!doc.manualLanguage) doc.language = detectLanguage(doc.name, text).id;
    this.applyDocLanguage(doc);
    const savedText = vfs ? disk ?? '' : rec.dirty ? '' : text;
    this.lastSaved.set(doc.id, savedText);
    if (diskMeta) this.savedMeta.set(doc.id, diskMeta.encoding + '|' + diskMeta.bom + '|' + diskMeta.eol);
    this.computeDirty(doc);
    const [a, b] = rec.caret;
    doc.editor.setSelection(Math.min(a ?? 0, text.length), Math.min(b ?? 0, text.length));
    if (rec.bookmarks) doc.editor.setBookmarks?.(rec.bookmarks);
    if (rec.pinned) doc.pinned = true;
    await this.loadEditorConfig(doc);
    if (changedAway) this.changedWhileClosed.add(doc);
    return doc;
  },
  async toggleSession() {
    if (!this.sessionOn) {
      this.sessionOn = true;
      writeSetting('sessionRestore', true);
      this.sessionReady = true;
      await this.saveSessionNow();
      this.toast(tr('Penwick will reopen your tabs, unsaved changes included'));
      return;
    }
    this.sessionOn = false;
    writeSetting('sessionRestore', false);
    writeSetting('session', null);
    try { for (const k of await this.store.keys()) await this.store.delete(k); } catch { /* stops silently */ }
    this.written.clear();
    this.restoredKeys.clear();
    this.adoptedKeys.clear();
    this.toast(tr('Open tabs are no longer remembered; Penwick asks about unsaved changes on exit'));
  },
};
