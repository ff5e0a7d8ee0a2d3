// Local history on the hub: the version on disk is kept before a save or a
// replace in files overwrites it, the list of a file's versions, and restoring
// one into its tab.
import { tr } from './i18n.js';
import { decodeText } from './encoding.js';
import { historyKey, pruneHistory, lineCount, HISTORY_MAX_FILE, HISTORY_TOTAL } from './history.js';
import { onDemand } from './ondemand.js';

const loadHistoryDialog = onDemand('historydialog', () => import('./historydialog.js'));

export const historyFeature = {
  historyActions() {
    return { 'file.history': () => this.openHistory(this.active) };
  },
  historyKey(drive, folder, name) { return historyKey(drive, folder, name); },
  fileKey(doc) { return historyKey(doc.drive, doc.path, doc.name); },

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
      await this.keepVersion(historyKey(vfs.drive, segs.slice(0, -1), segs[segs.length - 1]), old, reason);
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
    await h.add({ file, time: Date.now(), size: text.length, lines: lineCount(text), reason, text });
    for (const id of pruneHistory(await h.list(), this.historyPerFile, HISTORY_TOTAL)) await h.delete(id);
  },

  async openHistory(doc = this.active) {
    if (!doc) return;
    if (doc.viewer) return this.toast(tr('The huge-file viewer keeps no history: the file is never changed here.'));
    if (doc.hex) return this.toast(tr('The hex viewer keeps no history: the file is never changed here.'));
    if (!doc.vfs || !doc.path || !doc.drive) return this.toast(tr('"{name}" is not saved to a file yet: there is no history.', { name: doc.name }));
    const versions = (await this.history.list(this.fileKey(doc))).reverse();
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
