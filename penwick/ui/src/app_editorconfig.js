// EditorConfig on the hub: reading the ".editorconfig" files of a document's
// folder and the folders above it, applying the merged settings to that
// document alone, and the status item.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { decodeText } from './encoding.js';
import { parseEditorConfig, editorConfigFor, settingsOf, editorConfigStatus } from './editorconfig.js';

// Larger files are not read: nobody writes 256 KiB of EditorConfig.
const MAX_CONFIG_BYTES = 256 * 1024;

export const editorConfigFeature = {
  initEditorConfig() {
    this.ecOn = readSetting('editorConfig', true) !== false;
    this.ecBatch = null;
  },
  /** The parsed ".editorconfig" of a folder, or null when there is none or it cannot be read. */
  async editorConfigIn(vfs, drive, folder) {
    void drive;
    try {
      const segs = [...folder, '.editorconfig'];
      const st = await vfs.stat(segs);
      if (!st || st.isDir || st.size > MAX_CONFIG_BYTES) return null;
      const bytes = await vfs.readBytes(segs);
      if (bytes.length > MAX_CONFIG_BYTES) return null;
      return parseEditorConfig(decodeText(bytes).text);
    } catch {
      return null;
    }
  },
  // One read a folder; during a session restore the documents share them.
  readConfigAt(vfs, folder) {
    const key = vfs.drive + '|' + folder.join('/');
    const shared = this.ecBatch?.get(key);
    if (shared) return shared;
    const work = this.editorConfigIn(vfs, vfs.drive, folder);
    this.ecBatch?.set(key, work);
    return work;
  },
  async loadEditorConfig(doc) {
    const twin = this.twinOf(doc);
    if (doc.isClone && twin) {
      doc.ecProps = twin.ecProps;
      doc.ec = twin.ec;
      this.applyEditorPrefs(doc);
      if (doc === this.active) this.updateStatus(doc.editor.status());
      return;
    }
    let props = {};
    if (this.ecOn && doc.vfs && doc.path) props = await editorConfigFor((f) => this.readConfigAt(doc.vfs, f), doc.path, doc.name);
    // A document closed while its files were read keeps nothing (before a restore lists its documents, there are none).
    if (!this.docs.includes(doc) && this.docs.length) return;
    const any = Object.keys(props).length > 0;
    for (const d of [doc, this.twinOf(doc)]) {
      if (!d) continue;
      d.ecProps = any ? props : undefined;
      d.ec = any ? settingsOf(props) : undefined;
      this.applyEditorPrefs(d);
      if (d === this.active) this.updateStatus(d.editor.status());
    }
  },
  applyEditorPrefs(doc) {
    doc.editor.setTabWidth(doc.ec?.tabWidth ?? this.tabWidth);
    doc.editor.setInsertSpaces(doc.ec?.insertSpaces ?? this.insertSpaces);
  },
  async toggleEditorConfig() {
    this.ecOn = !this.ecOn;
    writeSetting('editorConfig', this.ecOn);
    for (const d of [...this.docs]) await this.loadEditorConfig(d);
    this.toast(this.ecOn ? tr('.editorconfig files are used') : tr('.editorconfig files are ignored'));
  },
  ecStatus(doc) {
    const s = editorConfigStatus(doc?.ecProps);
    return s ? { text: s.text, title: tr('Settings from .editorconfig for this file:') + '\n' + s.lines.join('\n') } : { text: '', title: '' };
  },
};
