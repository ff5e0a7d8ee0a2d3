// EditorConfig on the hub: finding the ".editorconfig" files above a
// document, applying their indentation, and their fixes when saving.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { decodeText } from './encoding.js';
import { parseEditorConfig, propsFor, settingsOf } from './editorconfig.js';

const MAX_CONFIG_BYTES = 256 * 1024;
const MAX_LEVELS = 32;

export const editorConfigFeature = {
  initEditorConfig() {
    this.editorConfigOn = readSetting('editorConfig', true);
    this.ecBatch = null;
  },
  async readConfigAt(vfs, folder) {
    const key = vfs.drive + '|' + folder.join('/');
    const cached = this.ecBatch?.get(key);
    if (cached) return cached;
    const work = (async () => {
      try {
        const segs = [...folder, '.editorconfig'];
        const st = await vfs.stat(segs);
        if (!st || st.isDir || st.size > MAX_CONFIG_BYTES) return null;
        return parseEditorConfig(decodeText(await vfs.readBytes(segs)).text);
      } catch {
        return null;
      }
    })();
    this.ecBatch?.set(key, work);
    return work;
  },
  async loadEditorConfig(doc) {
    doc.ec = undefined;
    doc.ecProps = undefined;
    const usable = this.editorConfigOn && doc.vfs && doc.path && !(doc.isClone && this.twinOf(doc));
    if (usable) {
      const configs = [], rels = [];
      for (let up = 0; up < MAX_LEVELS && up <= doc.path.length; up++) {
        const folder = doc.path.slice(0, doc.path.length - up);
        const cfg = await this.readConfigAt(doc.vfs, folder);
        if (!cfg) continue;
        configs.push(cfg);
        rels.push([...doc.path.slice(folder.length), doc.name].join('/'));
        if (cfg.root) break;
      }
      const props = propsFor(configs, rels);
      const ec = settingsOf(props);
      if (ec) { doc.ec = ec; doc.ecProps = props; }
    }
    this.applyEditorPrefs(doc);
    if (doc === this.active) this.updateStatus(doc.editor.status());
  },
  applyEditorPrefs(doc) {
    doc.editor.setTabWidth(doc.ec?.tabWidth ?? this.tabWidth);
    doc.editor.setInsertSpaces(doc.ec?.insertSpaces ?? this.insertSpaces);
  },
  async toggleEditorConfig() {
    this.editorConfigOn = !this.editorConfigOn;
    writeSetting('editorConfig', this.editorConfigOn);
    for (const d of this.docs) await this.loadEditorConfig(d);
    this.toast(this.editorConfigOn ? tr('.editorconfig files are used') : tr('.editorconfig files are ignored'));
  },
  ecStatus(doc) {
    if (!doc?.ecProps) return { text: '', title: '' };
    return { text: 'EditorConfig', title: tr('Settings from .editorconfig for this file:') + '\n' + Object.entries(doc.ecProps).map(([k, v]) => k + ' = ' + v).join('\n') };
  },
};
