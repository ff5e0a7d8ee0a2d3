// Local history on the hub: the version on disk is kept before a save or a
// replace in files overwrites it, the list of a file's versions, and restoring
// one into its tab.
import { tr } from './i18n.js';
import { decodeText } from './encoding.js';
import { historyKey, pruneHistory, lineCount, byTimeThenId, HISTORY_MAX_FILE, HISTORY_TOTAL } from './history.js';
import { onDemand } from './ondemand.js';
import { nativeInfo } from './native.js';

const loadHistoryDialog = onDemand('historydialog', () => import('./historydialog.js'));

export const historyFeature = {
  historyActions() {
    return { 'file.history': () => this.openHistory(this.active) };
  },
  /** Lettered drives ignore letter case on Windows only; here they are case-sensitive file systems. */
  historyFoldsCase() { return nativeInfo()?.platform === 'windows'; },
  historyKey(drive, folder, name) { return historyKey(drive, folder, name, this.historyFoldsCase()); },
  fileKey(doc) { return this.historyKey(doc.drive, doc.path, doc.name); },

  /**
   * The kept versions of a document, oldest first. Versions stored before keys kept their case
   * (no `exactCase`) sit under the lower-cased key and may belong to any spelling of the path:
   * they are shown only while no other spelling of the path exists on the drive.
   */
  async versionsOf(doc) {
    const key = this.fileKey(doc);
    const own = await this.history.list(key);
    if (this.historyFoldsCase() || String(doc.drive).length !== 1) return own;
    const folded = historyKey(doc.drive, doc.path, doc.name, true);
    const older = (key === folded ? own : await this.history.list(folded)).filter((v) => !v.exactCase);
    const mine = own.filter((v) => v.exactCase);
    if (!older.length || !(await this.onlySpelling(doc))) return mine;
    return [...older, ...mine].sort(byTimeThenId);
  },
  /** Whether no folder on the document's path holds another entry that differs from it in letter case only. */
  async onlySpelling(doc) {
    const segs = [...doc.path, doc.name];
    try {
      for (let i = 0; i < segs.length; i++) {
        const low = segs[i].toLowerCase();
        const entries = await doc.vfs.list(segs.slice(0, i));
        if (entries.some((e) => e.name !== segs[i] && e.name.toLowerCase() === low)) return false;
      }
      return true;
    } catch { return false; }
  },

  /** Keeps the file's content on disk as a version before it is overwritten; every failure is swallowed. */
  async keepFromDisk(vfs, segs, reason, text) {
    if (!this.historyOn) return;
    try {
      if (vfs.stat) {
        const st = await vfs.stat(segs);
        if (!st || st.isDir || st.size > HISTORY_MAX_FILE) return;
      }
      const bytes = await vfs.readBytes(segs);
      if (bytes.length > HISTORY_MAX_FILE) return;
      const old = decodeText(bytes).text;
      if (text !== undefined && text !== null && old === text) return;
      await this.keepVersion(this.historyKey(vfs.drive, segs.slice(0, -1), segs[segs.length - 1]), old, reason);
    } catch { /* the history never stops a save */ }
  },
  async keepVersion(file, text, reason) {
    const h = this.history;
    const mine = await h.list(file);
    const newest = mine[mine.length - 1];
    if (newest && newest.size === text.length) {
      const v = await h.get(newest.id);
      if (v && v.text === text) return;
    }
    const version = { file, time: Date.now(), size: text.length, lines: lineCount(text), reason, text };
    // Marks the key as spelled like the path, unlike the lower-cased keys of earlier versions.
    if (!this.historyFoldsCase()) version.exactCase = true;
    await h.add(version);
    for (const id of pruneHistory(await h.list(), this.historyPerFile, HISTORY_TOTAL)) await h.delete(id);
  },

  async openHistory(doc = this.active) {
    if (!doc) return;
    if (doc.viewer) return this.toast(tr('The huge-file viewer keeps no history: the file is never changed here.'));
    if (doc.hex) return this.toast(tr('The hex viewer keeps no history: the file is never changed here.'));
    if (!doc.vfs || !doc.path || !doc.drive) return this.toast(tr('"{name}" is not saved to a file yet: there is no history.', { name: doc.name }));
    const versions = (await this.versionsOf(doc)).reverse();
    if (!versions.length) {
      return this.toast(this.historyOn ? tr('No earlier version of "{name}" yet. Penwick keeps the version on disk each time it saves over it.', { name: doc.name })
        : tr('Local history is off (Settings > Files).'));
    }
    const { historyDialog } = await loadHistoryDialog();
    const text = await historyDialog({ name: doc.name, versions, load: (id) => this.history.get(id), current: () => doc.editor.getValue() });
    if (text === null || text === undefined || !this.docs.includes(doc)) return;
    this.activate(doc);
    doc.editor.replaceAll(text);
    this.toast(tr('Version restored in the tab. Save to write it to the file, or Ctrl+Z to go back.'));
  },
};
