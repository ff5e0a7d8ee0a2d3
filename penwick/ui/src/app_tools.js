// User tools on the hub: the user's own command lines in the Tools menu, each
// with its shortcut, run in the working folder through the back end's
// launchers after saving what they ask for; and the one-off "Run a command...".
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { isNative, nativeInfo, invoke } from './native.js';
import { NativeFS } from './fs.js';
import { systemPath } from './workspace.js';
import { normalizeTools, defaultTools, toolNeedsFile, toolCommand, shownToolCommand, keepTerminalOpen, expandToolVars, newToolId } from './tools.js';
import { onDemand } from './ondemand.js';
import { Keymap, normalizeCombo, isShortcut } from './commands.js';

const loadToolsDialog = onDemand('toolsdialog', () => import('./toolsdialog.js'));

const WORD = /[\p{L}\p{N}_$]/u;

export const toolsFeature = {
  toolActions() {
    return { 'tools.run': () => this.runAdhoc(), 'tools.manage': () => this.manageTools() };
  },
  platform() {
    const p = nativeInfo()?.platform;
    if (p === 'windows' || p === 'macos' || p === 'linux') return p;
    const s = String(globalThis.navigator?.platform || globalThis.navigator?.userAgent || '').toLowerCase();
    return s.includes('win') ? 'windows' : s.includes('mac') ? 'macos' : 'linux';
  },
  get sys() {
    return {
      native: () => isNative(),
      platform: () => this.platform(),
      fs: (drive) => new NativeFS(drive),
      locate: async (text) => {
        try { return (await invoke('fs_locate', { paths: [text] }))?.[0] ?? null; } catch { return null; }
      },
    };
  },
  loadTools() { return normalizeTools(readSetting('tools', null)) ?? defaultTools(this.platform()); },
  setTools(list, store = true) {
    const before = this.keymap, had = new Set((this.tools ?? []).map((t) => t.id));
    if (store) list = this.settleToolKeys(list, had, before);
    this.tools = list;
    if (store) writeSetting('tools', list);
    this.buildCommands();
    this.rebuildKeymap();
  },
  /** The tools, each with the key that really runs it: an override in the keymap replaces the tool's own. */
  shownTools() {
    return (this.tools ?? []).map((t) => ({ ...t, keys: this.keymap?.keysFor('tool.' + t.id)[0] ?? '' }));
  },
  /**
   * Before a changed list is stored: a tool given a key it did not have takes it from whoever
   * held it (another tool, an override, a default or a preset), as its dialog says; the override
   * of a tool that is gone, new or given another key in its dialog goes, so that a tool added
   * later under the same id starts without it. Compares with the keys of `shownTools`.
   */
  settleToolKeys(list, had, before) {
    const stored = readSetting('keymap', {});
    const over = stored && typeof stored === 'object' && !Array.isArray(stored) ? { ...stored } : {};
    let changed = false;
    const drop = (id) => { if (('tool.' + id) in over) { delete over['tool.' + id]; changed = true; } };
    const ids = new Set(list.map((t) => t.id));
    for (const id of had) if (!ids.has(id)) drop(id);
    const taking = [];
    for (const t of list) {
      const key = t.keys ? normalizeCombo(t.keys) : '';
      const was = had.has(t.id) ? before?.keysFor('tool.' + t.id)[0] ?? '' : '';
      if (!had.has(t.id) || key !== was) drop(t.id);
      if (key && key !== was && isShortcut(key)) taking.push([t.id, key]);
    }
    for (const [id, key] of taking) {
      list = list.map((t) => (t.id !== id && t.keys && normalizeCombo(t.keys) === key ? { ...t, keys: '' } : t));
    }
    if (taking.length) {
      this.tools = list;
      this.buildCommands();
      for (const [id, key] of taking) {
        // Each round takes the key from its holder; at most one round per command.
        for (let n = this.commands.length; n > 0; n--) {
          const km = new Keymap(this.baseKeys(), over), owner = km.commandFor(key);
          if (owner === 'tool.' + id) break;
          // Nobody holds it when a preset claimed it: only an override of the tool's own gets it back.
          if (owner) over[owner] = km.keysFor(owner).filter((c) => c !== key);
          else over['tool.' + id] = [key];
          changed = true;
        }
      }
    }
    if (changed) writeSetting('keymap', over);
    return list;
  },
  toolCommands() {
    return (this.tools ?? []).map((t) => ({ id: 'tool.' + t.id, title: t.name, menu: 'Tools', keys: t.keys ? [t.keys] : [], run: () => this.runTool(t) }));
  },
  /** Facts about a document for the variables, its paths as the system names them. */
  toolContext(doc) {
    const info = nativeInfo(), home = info?.home;
    const ctx = { fullPath: '', dir: '', fileName: '', line: 1, col: 1, selection: '', word: '', home: home ? systemPath(home.drive, home.path, info) : '' };
    if (!doc) return ctx;
    if (doc.drive && Array.isArray(doc.path)) {
      ctx.dir = systemPath(doc.drive, doc.path, info);
      ctx.fullPath = systemPath(doc.drive, [...doc.path, doc.name], info);
      ctx.fileName = doc.name;
    }
    const ed = doc.editor;
    if (ed && !doc.viewer && !doc.hex) {
      const a = ed.selectionStart, b = ed.selectionEnd;
      const lc = ed.lineColOf ? ed.lineColOf(a) : { line: 0, col: 0 };
      ctx.line = lc.line + 1;
      ctx.col = lc.col + 1;
      const text = ed.getValue();
      ctx.selection = text.slice(Math.min(a, b), Math.max(a, b));
      let s = a, e = a;
      while (s > 0 && WORD.test(text[s - 1])) s--;
      while (e < text.length && WORD.test(text[e])) e++;
      ctx.word = text.slice(s, e);
    }
    return ctx;
  },
  /**
   * The context a run uses: on Linux a document on a network share has no local
   * root in `fs_info`, so its folder is asked of the back end, which knows where
   * the share is mounted (and the run goes on with the display path if not).
   */
  async runContext(doc) {
    const ctx = this.toolContext(doc);
    if (this.platform() !== 'linux' || !doc?.drive || !Array.isArray(doc.path) || ctx.dir.startsWith('/')) return ctx;
    try {
      const dir = await this.sys.fs(doc.drive).absPath(doc.path);
      if (typeof dir === 'string' && dir.startsWith('/')) {
        ctx.dir = dir;
        ctx.fullPath = dir.replace(/\/+$/, '') + '/' + doc.name;
      }
    } catch { /* the display path stands */ }
    return ctx;
  },
  toolEnv() {
    return {
      platform: this.platform(), ctx: this.toolContext(this.active),
      keyOwner: (combo, toolId) => {
        const id = this.keymap.commandFor(combo);
        if (!id || id === 'tool.' + toolId) return null;
        return this.cmdById.get(id)?.title || id;
      },
    };
  },
  /** The working folder: the tool's (located), else the document's folder, else the home folder. */
  async toolFolder(tool, ctx, doc) {
    const dir = expandToolVars(tool.dir, ctx).trim();
    if (dir) {
      // A folder that is not there: the program could not start in it, and the failure would be
      // told as a missing program.
      const loc = await this.sys.locate(dir);
      if (!loc) return null;
      try { return (await this.sys.fs(loc.drive).stat(loc.path))?.isDir ? loc : null; } catch { return null; }
    }
    if (doc?.drive && Array.isArray(doc.path)) return { drive: doc.drive, path: [...doc.path] };
    const home = nativeInfo()?.home;
    return home ? { drive: home.drive, path: [...home.path] } : null;
  },
  async saveFilesForTool() {
    for (const d of this.docs) {
      if (!d.dirty || !d.vfs || !d.path || d.temp || (d.isClone && this.twinOf(d))) continue;
      if (!(await this.saveDoc(d))) return false;
    }
    return true;
  },
  async runTool(tool) {
    if (!this.sys.native()) return this.toast(tr('Tools start programs: that needs the desktop app.'), 'error');
    const doc = this.active;
    const saved = !!(doc && doc.vfs && doc.path && !doc.temp);
    if (toolNeedsFile(tool) && !saved) {
      return this.toast('"' + (tool.name || tr('This command')) + '"' + tr(' needs a file saved on disk: save this tab first.'), 'error');
    }
    if (tool.save === 'file' && saved && doc.dirty && !(await this.saveDoc(doc))) return;
    if (tool.save === 'all' && !(await this.saveFilesForTool())) return;
    const ctx = await this.runContext(this.active);
    const folder = await this.toolFolder(tool, ctx, this.active);
    if (!folder) {
      const shown = expandToolVars(tool.dir, ctx).trim() || ctx.home;
      return this.toast(tr('The working folder "{dir}" was not found.', { dir: shown }), 'error');
    }
    const fs = this.sys.fs(folder.drive);
    const { line, args } = tool.terminal ? { line: '', args: [] } : toolCommand(tool, ctx, this.platform());
    const sent = line && this.platform() === 'linux' && tool.keepOpen ? keepTerminalOpen(line) : line;
    const shown = shownToolCommand(tool, ctx, this.platform());
    try {
      if (tool.terminal) await fs.terminal(folder.path);
      else await fs.run(folder.path, sent, args);
      this.toast(tr('Started: {name}', { name: tool.name || shown }));
    } catch (e) {
      // A failure quotes the user's command with its values, not the line with the wait added after it.
      const text = e?.message ?? String(e);
      this.toast(text.replace(sent, shown), 'error');
    }
  },
  async runAdhoc() {
    const last = readSetting('tools.last', null);
    const l = last && typeof last === 'object' ? last : {};
    const tool = { id: 'run', name: '', command: typeof l.command === 'string' ? l.command : '', dir: typeof l.dir === 'string' ? l.dir : '',
      save: l.save === 'file' || l.save === 'all' ? l.save : 'none', keepOpen: l.keepOpen !== false, keys: '' };
    const { editToolDialog } = await loadToolsDialog();
    const r = await editToolDialog(tool, this.tools, this.toolEnv(), 'adhoc');
    if (!r) return;
    const v = r.tool;
    writeSetting('tools.last', { command: v.command, dir: v.dir, save: v.save, keepOpen: v.keepOpen });
    if (r.action === 'run') return this.runTool({ ...v, name: '' });
    if (r.action === 'saveAs') {
      const s = await editToolDialog({ ...v, id: newToolId(this.tools), name: '' }, this.tools, this.toolEnv(), 'new');
      if (!s) return;
      this.setTools([...this.shownTools(), s.tool]);
      this.toast('"' + s.tool.name + '"' + tr(' is in the Tools menu.'));
    }
  },
  async manageTools() {
    const { manageToolsDialog } = await loadToolsDialog();
    const id = await manageToolsDialog(this.shownTools(), { ...this.toolEnv(), saveList: (list) => { this.setTools(list); return this.shownTools(); } });
    const t = id && this.tools.find((x) => x.id === id);
    if (t) await this.runTool(t);
  },
};
