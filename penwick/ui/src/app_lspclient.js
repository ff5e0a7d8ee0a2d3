// The language-server client on the hub: one server per server command, started
// on first use, every open document of its languages kept in step with it, and
// the editor's completion, hover, diagnostics, go to definition, rename and
// formatting turned into protocol requests. Mixed into the hub by
// `lspLoaded` (app_lsp.js).
import { tr } from './i18n.js';
import { promptBox } from './kit.js';
import { invoke } from './native.js';
import { NativeFS } from './fs.js';
import { LspClient, NativeLspTransport, serverFor, serverKeyOf, fileUriOf, pathOfFileUri, uriKey, hoverText, applyTextEdits, workspaceEditsByUri,
  definitionLocations } from './lsp.js';

const WORD_CHAR = /[A-Za-z0-9_$]/;
const FLUSH_MS = 250;
const SEVERITY = { 1: 'error', 2: 'warning', 3: 'info', 4: 'hint' };
// Where a document is at a server: its address and the language that names the server.
const placeOf = (doc) => JSON.stringify([doc.drive ?? null, doc.path ?? null, doc.name, doc.language]);

export const lspClientFeature = {
  /** A document with a server while the feature is on: completion, hover and changes go to its server. */
  lspAttach(doc) {
    this.lspMoved(doc);
    const ed = doc.editor;
    ed.setLspSource?.(this.lspSource(doc));
    ed.setHoverSource?.((offset) => this.lspHover(doc, offset));
    ed.onDocChanges = (changes) => this.lspQueue(doc, changes);
    const client = this.lspClientFor(doc);
    if (client) this.ensureLspSync(doc, client).catch(() => {});
  },

  /** The running client of the document's server, starting one when there is none; `retry` tries again after a failed start. */
  lspClientFor(doc, retry = false) {
    if (!this.lspOn || !this.lspEligible(doc) || !doc.vfs) return null;
    const entry = serverFor(doc.language);
    if (!entry) return null;
    const key = serverKeyOf(doc.language);
    const running = this.lspClients.get(key);
    if (running?.running) return running;
    if (this.lspFailed.has(key) && !retry) return null;
    if (!this.lspStarting.has(key)) {
      this.lspFailed.delete(key);
      const p = this.startLsp(doc, entry);
      this.lspStarting.set(key, p);
      p.then((client) => {
        if (!this.lspOn) return;
        for (const d of this.docs) {
          if (serverKeyOf(d.language) !== key || !this.lspEligible(d) || this.lspDocState.get(d.id)?.client === client) continue;
          this.ensureLspSync(d, client).catch(() => {});
        }
      }, () => {});
    }
    return null;
  },

  async startLsp(doc, entry) {
    const language = doc.language;
    const key = serverKeyOf(language);
    try {
      let cwd = null;
      if (doc.vfs && Array.isArray(doc.path)) {
        try { cwd = await doc.vfs.absPath(doc.path); } catch { cwd = null; }
      }
      const client = new LspClient(this.lspTransport?.() ?? new NativeLspTransport(), {
        onExit: () => {
          if (this.lspClients.get(key) === client) this.lspClients.delete(key);
          for (const d of this.docs) if (this.lspDocState.get(d.id)?.client === client) this.lspForget(d);
          this.toast(tr('The language server for {language} exited.', { language }));
        },
        onNotification: (method, params) => { if (method === 'textDocument/publishDiagnostics') this.lspDiagnostics(params); },
      });
      await client.start(entry.cmd, cwd, cwd ? fileUriOf(cwd) : null);
      this.lspClients.set(key, client);
      return client;
    } catch (e) {
      this.lspFailed.add(key);
      this.toast(tr('Cannot start the language server for {language}: {error}', { language, error: e?.message ?? String(e) }), 'error');
      throw e;
    } finally {
      this.lspStarting.delete(key);
    }
  },

  async lspUri(doc) {
    const known = this.lspUris.get(doc.id);
    if (known) return known;
    const place = placeOf(doc);
    let uri = null;
    if (doc.vfs && Array.isArray(doc.path)) {
      try { uri = fileUriOf(await doc.vfs.absPath([...doc.path, doc.name])); } catch { uri = null; }
    }
    uri ??= 'untitled:' + doc.name;
    // A document saved elsewhere meanwhile is not given its old address.
    if (placeOf(doc) === place) this.lspUris.set(doc.id, uri);
    return uri;
  },

  /**
   * A document saved under another name, moved or given another language is closed at its old
   * address, in both its views, and the diagnostics of that address leave it; the caller opens it anew.
   */
  lspMoved(doc) {
    const st = this.lspDocState.get(doc.id);
    if (!st || st.place === placeOf(doc)) return;
    clearTimeout(st.timer);
    if (st.opened && st.uri && st.client.running) st.client.notify('textDocument/didClose', { textDocument: { uri: st.uri } });
    for (const d of [doc, this.twinOf(doc)]) {
      if (!d || this.lspDocState.get(d.id) !== st) continue;
      this.lspDocState.delete(d.id);
      this.lspUris.delete(d.id);
      d.editor?.setDiagnostics?.([]);
    }
  },

  lspQueue(doc, changes) {
    const st = this.lspDocState.get(doc.id);
    if (!st?.opened) return;
    // A clone's editor hears every edit its first record's editor hears: one of them is enough.
    const first = doc.isClone ? this.twinOf(doc) : null;
    if (first && this.lspDocState.get(first.id) === st) return;
    if (!changes || st.client.sync !== 2) st.full = true;
    else st.pending.push(...changes);
    clearTimeout(st.timer);
    st.timer = setTimeout(() => this.lspFlush(doc), FLUSH_MS);
  },

  lspFlush(doc) {
    const st = this.lspDocState.get(doc.id);
    if (!st?.opened) return;
    // The classic engine gives no change records: its whole text goes when it differs from what was sent.
    if (!doc.editor.setHoverSource && st.sent !== undefined && doc.editor.getValue() !== st.sent) st.full = true;
    if (!st.full && !st.pending.length) return;
    clearTimeout(st.timer);
    st.timer = 0;
    // The server keeps the text it was opened with: its edits no longer fit.
    if (st.client.sync === 0) { st.pending = []; st.full = false; st.stale = true; return; }
    st.version++;
    const text = doc.editor.getValue();
    const contentChanges = st.full ? [{ text }] : st.pending;
    if (!doc.editor.setHoverSource) st.sent = text;
    st.full = false;
    st.pending = [];
    st.client.notify('textDocument/didChange', { textDocument: { uri: st.uri, version: st.version }, contentChanges });
  },

  async ensureLspSync(doc, client) {
    const entry = serverFor(doc.language);
    if (!entry) return;
    this.lspMoved(doc);
    const live = (s) => s?.client === client && (s.opened || s.opening);
    let st = this.lspDocState.get(doc.id);
    // A clone and its first record are one text: one open at the server, one state for both.
    const twin = live(st) ? null : this.twinOf(doc);
    const shared = twin ? this.lspDocState.get(twin.id) : null;
    if (live(shared)) {
      // The views name different files only while one of them is saved under a new name: the other's open serves both.
      if (shared.place !== placeOf(doc)) return;
      this.lspDocState.set(doc.id, st = shared);
      st.editors.add(doc.editor);
    }
    // An open on its way (a command, hover and a server's start all ask at once) is waited for, not repeated.
    if (live(st) && st.opening) { await st.opening; return this.ensureLspSync(doc, client); }
    if (live(st)) {
      // The address it is open at, whatever a view worked out while it still named the file's old place.
      this.lspUris.set(doc.id, st.uri);
      // A new editor (the engine switched) may hold text whose changes never went: the server gets it whole.
      if (!st.editors.has(doc.editor)) {
        st.editors.add(doc.editor);
        st.full = true;
      }
      this.lspFlush(doc);
      return;
    }
    // `editors`: the editors whose text the server has had, each from its start or as a whole.
    const fresh = { client, opened: false, version: 1, pending: [], full: false, timer: 0, uri: null, opening: null, place: placeOf(doc),
      editors: new WeakSet() };
    let done;
    fresh.opening = new Promise((r) => { done = r; });
    this.lspDocState.set(doc.id, fresh);
    try {
      // Whether it is open is asked after its address is known, not before: a file being opened
      // gets its language before it joins the open documents, and was never opened at the server.
      const uri = await this.lspUri(doc);
      if (this.lspDocState.get(doc.id) !== fresh) return;
      if (!this.docs.includes(doc) || !client.running) { this.lspDocState.delete(doc.id); return; }
      const text = doc.editor.getValue();
      if (!doc.editor.setHoverSource) fresh.sent = text;
      fresh.editors.add(doc.editor);
      fresh.uri = uri;
      fresh.opened = true;
      client.notify('textDocument/didOpen', { textDocument: { uri, languageId: entry.languageId, version: 1, text } });
    } finally {
      fresh.opening = null;
      done();
    }
  },

  lspDiagnostics(params) {
    if (typeof params?.uri !== 'string' || !Array.isArray(params.diagnostics)) return;
    // Servers write URIs their own way (percent-encoding, "file:" spelling): the decoded paths are compared.
    const key = uriKey(params.uri);
    for (const d of this.docs) {
      const uri = this.lspUris.get(d.id);
      const ed = d.editor;
      if (!uri || uriKey(uri) !== key || !ed.setDiagnostics || !ed.offsetOf) continue;
      const list = [];
      for (const x of params.diagnostics) {
        if (!x?.range?.start || !x.range.end || typeof x.message !== 'string') continue;
        list.push({ from: ed.offsetOf(x.range.start.line, x.range.start.character), to: ed.offsetOf(x.range.end.line, x.range.end.character),
          severity: x.severity === undefined ? 'error' : SEVERITY[x.severity] ?? 'error', message: x.message,
          ...(typeof x.source === 'string' ? { source: x.source } : {}) });
      }
      ed.setDiagnostics(list);
    }
  },

  async lspHover(doc, offset) {
    const client = this.lspClientFor(doc);
    if (!client?.supports('hoverProvider') || !doc.editor.positionOf) return null;
    await this.ensureLspSync(doc, client);
    let answer = null;
    try {
      answer = await client.request('textDocument/hover', { textDocument: { uri: await this.lspUri(doc) }, position: doc.editor.positionOf(offset) });
    } catch { answer = null; }
    return hoverText(answer);
  },

  lspSource(doc) {
    return async (context) => {
      try {
        const client = this.lspClientFor(doc);
        if (!client) return null;
        const state = context.state;
        const pos = context.pos;
        const line = state.doc.lineAt(pos);
        let from = pos;
        while (from > line.from && WORD_CHAR.test(state.sliceDoc(from - 1, from))) from--;
        // Right after one of the server's trigger characters ("." of a member) the list opens by itself.
        let trigger = null;
        if (from === pos && !context.explicit) {
          trigger = client.triggerCharacters.find((c) => pos - line.from >= c.length && state.sliceDoc(pos - c.length, pos) === c) ?? null;
          if (!trigger) return null;
        }
        await this.ensureLspSync(doc, client);
        const options = await client.completions(await this.lspUri(doc), line.number - 1, pos - line.from, state.sliceDoc(from, pos), trigger);
        // A shown label that begins with the filtered one keeps the matched letters marked.
        const getMatch = (option, matched) => (matched && option.displayLabel?.startsWith(option.label) ? matched : []);
        return options.length ? { from, options, validFor: /^[A-Za-z0-9_$]*$/, getMatch } : null;
      } catch { return null; }
    };
  },

  async lspReady(capability) {
    const doc = this.active;
    if (!doc) return null;
    if (!this.lspOn) { this.toast(tr('Turn the language server on first (Config > Settings).'), 'error'); return null; }
    let client = this.lspClientFor(doc, true);
    const starting = this.lspStarting.get(serverKeyOf(doc.language));
    if (!client && starting) {
      try { client = await starting; } catch { client = null; }
    }
    if (!client) { this.toast(tr('No language server for {language}.', { language: doc.language }), 'error'); return null; }
    if (!client.supports(capability)) { this.toast(tr('The language server for {language} cannot do this.', { language: doc.language }), 'error'); return null; }
    await this.ensureLspSync(doc, client);
    return { doc, client, uri: await this.lspUri(doc) };
  },

  /**
   * Opens a file a server named: only a file (never a folder, which would
   * become the workspace) on one of the editor's drives. The document, or null.
   */
  async openServerFile(path, line, col) {
    let loc = null;
    try { loc = (await invoke('fs_locate', { paths: [path] }))?.[0] ?? null; } catch { loc = null; }
    if (!loc?.path?.length) return null;
    const vfs = new NativeFS(loc.drive);
    let st = null;
    try { st = await vfs.stat(loc.path); } catch { st = null; }
    if (!st || st.isDir) return null;
    const folder = loc.path.slice(0, -1), name = loc.path[loc.path.length - 1];
    await this.openNativeFile(vfs, folder, name);
    const doc = this.docs.find((d) => d.drive === vfs.drive && d.name === name && d.path?.join('/') === folder.join('/'));
    if (doc && line && !doc.viewer && !doc.hex) doc.editor.gotoLine(line, col || 1);
    return doc ?? null;
  },

  async lspDefinition() {
    const r = await this.lspReady('definitionProvider');
    if (!r || !r.doc.editor.positionOf) return;
    let answer = null;
    try {
      answer = await r.client.request('textDocument/definition', { textDocument: { uri: r.uri }, position: r.doc.editor.positionOf(r.doc.editor.selectionStart) });
    } catch { answer = null; }
    const first = definitionLocations(answer)[0];
    if (!first) return this.toast(tr('No definition found.'));
    const line = first.range.start.line + 1, col = first.range.start.character + 1;
    if (uriKey(first.uri) === uriKey(r.uri)) { r.doc.editor.gotoLine(line, col); return; }
    const path = pathOfFileUri(first.uri);
    const opened = path ? await this.openServerFile(path, line, col) : null;
    if (!opened) this.toast(tr('Cannot open {name}.', { name: first.uri }), 'error');
  },

  /** Moves with every edit of the document, made in either of its views. */
  lspEditCount(d) {
    const twin = this.twinOf(d);
    return (this.changeCount.get(d.id) ?? 0) + (twin ? this.changeCount.get(twin.id) ?? 0 : 0);
  },

  /**
   * Whether a server's edits for a document fit its text: not edited since they were asked for, and
   * either followed by that server with every change sent, or as on disk, where the server read it.
   */
  lspFits(doc, client, asked) {
    if (asked.has(doc) && asked.get(doc) !== this.lspEditCount(doc)) return false;
    const st = this.lspDocState.get(doc.id);
    if (st?.opened && st.client === client && !st.stale) {
      return !st.full && !st.pending.length && (doc.editor.setHoverSource || st.sent === undefined || doc.editor.getValue() === st.sent);
    }
    return !doc.dirty;
  },

  /** Sends what is queued of every document a server follows: the answer of a request made next is about those texts. */
  lspFlushAll(client) {
    for (const d of this.docs) if (this.lspDocState.get(d.id)?.client === client) this.lspFlush(d);
  },

  lspEditedMeanwhile(d) {
    this.toast(tr('"{name}" was left unchanged: it was edited while the language server worked on it. Try again.', { name: d.name }), 'error');
  },

  async lspRename() {
    const r = await this.lspReady('renameProvider');
    if (!r || !r.doc.editor.positionOf) return;
    const ed = r.doc.editor;
    const text = ed.getValue(), at = ed.selectionStart;
    let s = at, e = at;
    while (s > 0 && WORD_CHAR.test(text[s - 1])) s--;
    while (e < text.length && WORD_CHAR.test(text[e])) e++;
    const current = text.slice(s, e);
    const newName = await promptBox(tr('Rename symbol'), tr('New name:'), current);
    if (newName === null || !newName || newName === current) return;
    // The answer's places are in the texts as the server had them: a document edited meanwhile is left alone.
    this.lspFlushAll(r.client);
    const asked = new Map(this.docs.map((d) => [d, this.lspEditCount(d)]));
    let edit;
    try {
      edit = await r.client.request('textDocument/rename', { textDocument: { uri: r.uri }, position: ed.positionOf(at), newName });
    } catch (err) {
      this.toast(err?.message ?? String(err), 'error');
      return;
    }
    const byUri = workspaceEditsByUri(edit);
    if (!byUri.size) return this.toast(tr('Nothing to rename here.'));
    let files = 0, changes = 0;
    const edited = [];
    for (const [uri, edits] of byUri) {
      const key = uriKey(uri);
      // A document shown in both views takes the edits once, in the view the rename was asked in.
      let doc = [r.doc, ...this.docs].find((d) => this.lspUris.has(d.id) && uriKey(this.lspUris.get(d.id)) === key);
      if (!doc) {
        const path = pathOfFileUri(uri);
        doc = path ? await this.openServerFile(path) : null;
      }
      if (!doc || doc.viewer || doc.hex) continue;
      if (!this.lspFits(doc, r.client, asked)) { edited.push(doc); continue; }
      const before = doc.editor.getValue();
      const after = applyTextEdits(before, edits);
      if (after === before) continue;
      // The whole text in one edit; the editor keeps its own caret, limited to the new length.
      doc.editor.replaceAll(after);
      if (doc === r.doc) doc.editor.setSelection?.(Math.min(at, after.length));
      this.computeDirty(doc);
      this.updateTab(doc);
      files++;
      changes += edits.length;
    }
    if (this.docs.includes(r.doc)) this.activate(r.doc);
    // A file left unchanged is what must be seen: no count of changes is shown over it.
    if (edited.length) { for (const d of edited) this.lspEditedMeanwhile(d); return; }
    this.toast(changes === 1 ? tr('{n} change in {files} file(s): review and save.', { n: changes, files })
      : tr('{n} changes in {files} file(s): review and save.', { n: changes, files }));
  },

  async lspFormatNow() {
    const r = await this.lspReady('documentFormattingProvider');
    if (!r) return false;
    const asked = new Map([[r.doc, this.lspEditCount(r.doc)]]);
    let edits;
    try {
      edits = await r.client.request('textDocument/formatting', { textDocument: { uri: r.uri }, options: { tabSize: this.tabWidth, insertSpaces: !!this.insertSpaces } });
    } catch { return false; }
    if (!Array.isArray(edits) || !edits.length) return false;
    if (!this.lspFits(r.doc, r.client, asked)) {
      this.lspEditedMeanwhile(r.doc);
      return true;
    }
    const ed = r.doc.editor;
    const before = ed.getValue();
    const after = applyTextEdits(before, edits);
    if (after !== before) {
      const cursor = ed.selectionStart;
      ed.replaceAll(after);
      ed.setSelection?.(Math.min(cursor, after.length));
      this.computeDirty(r.doc);
      this.updateTab(r.doc);
    }
    return true;
  },
};
