// The least workspace the page needs: one folder remembered as the
// workspace, its file index for "Go to anything", and the status item.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { errorText } from './kit.js';
import { NativeFS } from './fs.js';
import { fileDialog } from './filedialog.js';

export const WS_INDEX_LIMIT = 20000;

/** A stored workspace record when it is well formed, else null. */
export function readWorkspace(v) {
  if (!v || typeof v !== 'object' || typeof v.drive !== 'string' || !v.drive || !Array.isArray(v.path) || !v.path.every((p) => typeof p === 'string')) return null;
  const name = typeof v.name === 'string' && v.name ? v.name : v.path.length ? v.path[v.path.length - 1] : v.drive + ':';
  const ws = { drive: v.drive, name, path: [...v.path] };
  if (Array.isArray(v.expanded) && v.expanded.every((p) => typeof p === 'string')) ws.expanded = [...v.expanded];
  return ws;
}

/** Lists the files below a folder breadth first, at most `limit`, as {rel, name, path}. */
export async function indexFolder(vfs, root, limit = WS_INDEX_LIMIT) {
  const out = [];
  const queue = [[]];
  while (queue.length && out.length < limit) {
    const rel = queue.shift();
    let entries;
    try { entries = await vfs.list([...root, ...rel]); } catch { continue; }
    for (const e of entries) {
      if (e.isDir) { if (!e.link && !e.name.startsWith('.')) queue.push([...rel, e.name]); continue; }
      out.push({ rel: [...rel, e.name].join('/'), name: e.name, path: [...root, ...rel] });
      if (out.length >= limit) break;
    }
  }
  return out;
}

export const workspaceFeature = {
  initWorkspace() {
    this.ws = null;
    this.wsIndex = [];
  },
  workspaceActions() {
    const A = this;
    return { 'workspace.open': () => A.openWorkspaceCmd(), 'workspace.close': () => A.closeWorkspace(), 'workspace.refresh': () => A.refreshWorkspace() };
  },
  async setWorkspace(ws, announce = true) {
    this.ws = ws;
    writeSetting('workspace', ws);
    this.statusWs.hidden = !ws;
    this.statusWs.textContent = ws ? '⌗ ' + ws.name : '';
    if (!ws) { this.wsIndex = []; return; }
    if (announce) this.toast(tr('Workspace: {name}', { name: ws.name }));
    await this.refreshWorkspace();
  },
  async refreshWorkspace() {
    if (!this.ws) return;
    this.wsIndex = await indexFolder(new NativeFS(this.ws.drive), this.ws.path);
  },
  async reopenWorkspace() {
    if (!readSetting('workspaceReopen', true)) return;
    const ws = readWorkspace(readSetting('workspace', null));
    if (ws) await this.setWorkspace(ws, false);
  },
  async openWorkspaceCmd() {
    const c = await fileDialog({ folder: true, title: tr('Open folder...'), start: this.ws ? { drive: this.ws.drive, path: this.ws.path } : undefined });
    if (!c) return;
    const name = c.path.length ? c.path[c.path.length - 1] : c.vfs.drive + ':';
    await this.setWorkspace({ drive: c.vfs.drive, name, path: c.path });
  },
  closeWorkspace() { return this.setWorkspace(null); },
  openFromTree(segs) {
    if (!this.ws || !segs.length) return;
    return this.openNativeFile(new NativeFS(this.ws.drive), segs.slice(0, -1), segs[segs.length - 1]);
  },
  toggleWorkspacePane() {
    if (!this.ws) return this.toast(tr('No folder is open. Files > Open folder... starts a workspace.'));
    this.toast(tr('Workspace: {name}', { name: this.ws.name }));
  },
  async workspaceFromPath(drive, segs) {
    try {
      await this.setWorkspace({ drive, name: segs[segs.length - 1], path: [...segs] });
      return true;
    } catch (e) {
      this.toast(errorText(e), 'error');
      return false;
    }
  },
};
