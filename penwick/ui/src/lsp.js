// The language-server client: a JSON-RPC 2.0 client over the back end's
// server bridge, the table of known servers, and the pure helpers that turn
// protocol answers into what the editor shows (completion options, hover
// text, text edits, workspace edits) and file paths into URIs and back.
import { invoke, Channel, newOp } from './native.js';

export { lspServerTable, serverFor, serverKeyOf } from './lspservers.js';

export const clientCapabilities = Object.freeze({
  general: { positionEncodings: ['utf-16'] },
  textDocument: {
    synchronization: { didSave: true, dynamicRegistration: false },
    completion: { completionItem: { snippetSupport: false, documentationFormat: ['plaintext', 'markdown'] } },
    hover: { contentFormat: ['plaintext', 'markdown'] },
    definition: { linkSupport: true },
    rename: { prepareSupport: false },
    formatting: {},
    publishDiagnostics: { relatedInformation: false },
  },
  workspace: { workspaceFolders: true, configuration: true, applyEdit: false },
  window: { workDoneProgress: false },
});

// ---- URIs -------------------------------------------------------------------------

// What a path segment may keep of itself in a URI; everything else is percent-encoded (UTF-8).
const URI_KEEP = /[A-Za-z0-9\-._~!$&'()*+,;=:@/]/;

/**
 * A file URI for a path: backslashes become "/", characters outside the URI
 * alphabet (spaces, "#", "%", non-ASCII) are percent-encoded, as servers
 * write them back in their answers.
 */
export function fileUriOf(path) {
  const p = String(path).replace(/\\/g, '/');
  let enc = '';
  for (const ch of p) enc += URI_KEEP.test(ch) ? ch : [...new TextEncoder().encode(ch)].map((b) => '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');
  return (p.startsWith('/') ? 'file://' : 'file:///') + enc;
}

/** The path of a "file://" URI (percent-decoded; Windows drive and host forms with backslashes), or null. */
export function pathOfFileUri(uri) {
  if (typeof uri !== 'string' || uri.slice(0, 7).toLowerCase() !== 'file://') return null;
  let rest = uri.slice(7);
  try { rest = decodeURIComponent(rest); } catch { return null; }
  if (/^\/[A-Za-z]:/.test(rest)) return rest.slice(1).replace(/\//g, '\\');
  if (!rest.startsWith('/')) return '\\\\' + rest.replace(/\//g, '\\');
  return rest;
}

/** A URI in a form two spellings of one file share: decoded, and a lower-case scheme. */
export function uriKey(uri) {
  if (typeof uri !== 'string') return '';
  const path = pathOfFileUri(uri);
  if (path !== null) return 'file:' + path;
  return uri;
}

// ---- answers ----------------------------------------------------------------------

/** The synchronisation kind of an initialize answer: 0 none, 2 incremental, anything else 1 (whole text). */
export function syncKindOf(answer) {
  const s = answer?.capabilities?.textDocumentSync;
  const k = typeof s === 'number' ? s : s?.change;
  return k === 0 || k === 2 ? k : 1;
}

const COMPLETION_KINDS = [null, 'text', 'method', 'function', 'constructor', 'field', 'variable', 'class', 'interface', 'module', 'property', 'unit',
  'value', 'enum', 'keyword', 'snippet', 'color', 'file', 'reference', 'folder', 'enumMember', 'constant', 'struct', 'event', 'operator', 'typeParameter'];
const UNTYPED = new Set(['text', 'unit', 'value', 'color', 'file', 'reference', 'folder']);

/**
 * Completion options of an answer for the typed prefix. The list filters and
 * ranks by the item's filterText (else its label, without the blanks some
 * servers pad it with); the padded label is only shown. The inserted text is
 * the item's edit, else its insertText, else the label; a text that does not
 * begin with the prefix replaces the word as it is (the server matched it
 * loosely, so the prefix is not put in front of it). Where the typed text
 * matches options equally well, the server's order (sortText) decides and puts
 * its options before the editor's own words.
 */
export function completionOptions(answer, prefix) {
  const items = Array.isArray(answer) ? answer : Array.isArray(answer?.items) ? answer.items : [];
  const usable = items.filter((it) => it && typeof it.label === 'string');
  const sortKey = (it) => (typeof it.sortText === 'string' ? it.sortText : it.label.trim());
  const order = usable.map((it, i) => i).sort((a, b) => {
    const x = sortKey(usable[a]), y = sortKey(usable[b]);
    return x < y ? -1 : x > y ? 1 : a - b;
  });
  const rank = new Array(usable.length);
  order.forEach((at, r) => { rank[at] = r; });
  const out = [];
  usable.forEach((it, i) => {
    const shown = it.label.trim() || it.label;
    const filter = typeof it.filterText === 'string' && it.filterText ? it.filterText : shown;
    const o = { label: filter };
    if (shown !== filter) o.displayLabel = shown;
    const kind = COMPLETION_KINDS[it.kind];
    if (kind && !UNTYPED.has(kind)) o.type = kind;
    if (typeof it.detail === 'string') o.detail = it.detail;
    const doc = it.documentation;
    if (typeof doc === 'string') o.info = doc;
    else if (doc && typeof doc.value === 'string') o.info = doc.value;
    const insert = typeof it.textEdit?.newText === 'string' ? it.textEdit.newText : typeof it.insertText === 'string' ? it.insertText : shown;
    if (insert !== filter) o.apply = insert;
    // Boosts stay below the list's gap between match kinds (a prefix against a mid-word match), so they only break ties.
    o.boost = Math.max(1, 50 - Math.floor((rank[i] * 50) / Math.max(1, usable.length)));
    out.push(o);
  });
  return out;
}

/** The text of a hover answer, code fences removed, or null. */
export function hoverText(answer) {
  const c = answer?.contents;
  const one = (x) => (typeof x === 'string' ? x : x && typeof x.value === 'string' ? x.value : '');
  let text = Array.isArray(c) ? c.map(one).filter((t) => t).join('\n\n') : one(c);
  text = text.trim().replace(/^```[\w+#.-]*[ \t]*\r?\n/gm, '').replace(/\r?\n```[ \t]*$/gm, '').replace(/^```[ \t]*$/gm, '').trim();
  return text || null;
}

/** The offset of a protocol position in a text. */
export function offsetOfPosition(text, pos) {
  let at = 0;
  const line = Math.max(0, Math.trunc(Number(pos?.line)) || 0);
  for (let l = 0; l < line; l++) {
    const nl = text.indexOf('\n', at);
    if (nl < 0) return text.length;
    at = nl + 1;
  }
  const end = text.indexOf('\n', at);
  const lineEnd = end < 0 ? text.length : end;
  return Math.min(lineEnd, at + Math.max(0, Math.trunc(Number(pos?.character)) || 0));
}

/** Text edits applied to a text, all positions taken from the text before any edit; inserts at one place keep their order. */
export function applyTextEdits(text, edits) {
  const list = (edits ?? []).filter((e) => e?.range).map((e, i) => ({ from: offsetOfPosition(text, e.range.start), to: offsetOfPosition(text, e.range.end),
    text: String(e.newText ?? ''), i }));
  for (const e of list) if (e.to < e.from) e.to = e.from;
  list.sort((a, b) => b.from - a.from || b.to - a.to || b.i - a.i);
  let out = text;
  for (const e of list) out = out.slice(0, e.from) + e.text + out.slice(e.to);
  return out;
}

/** URI → list of text edits of a workspace edit (`changes` first, then `documentChanges`), in first-seen order; a URI without edits is left out. */
export function workspaceEditsByUri(edit) {
  const out = new Map();
  const add = (uri, edits) => {
    if (!edits.length) return;
    if (!out.has(uri)) out.set(uri, []);
    out.get(uri).push(...edits);
  };
  if (edit?.changes && typeof edit.changes === 'object') {
    for (const [uri, edits] of Object.entries(edit.changes)) if (Array.isArray(edits)) add(uri, edits);
  }
  if (Array.isArray(edit?.documentChanges)) {
    for (const dc of edit.documentChanges) if (typeof dc?.textDocument?.uri === 'string' && Array.isArray(dc.edits)) add(dc.textDocument.uri, dc.edits);
  }
  return out;
}

/** The locations of a definition answer as [{uri, range}], items without a start dropped. */
export function definitionLocations(answer) {
  const items = Array.isArray(answer) ? answer : answer ? [answer] : [];
  const out = [];
  for (const it of items) {
    if (typeof it?.uri === 'string' && it.range?.start) out.push({ uri: it.uri, range: it.range });
    else if (typeof it?.targetUri === 'string') {
      const range = it.targetSelectionRange ?? it.targetRange;
      if (range?.start) out.push({ uri: it.targetUri, range });
    }
  }
  return out;
}

/** The name of a workspace folder: the root URI without trailing slashes, after its last "/". */
export function rootName(uri) {
  const s = uri.replace(/\/+$/, '');
  const cut = s.slice(s.lastIndexOf('/') + 1);
  return cut || uri;
}

// ---- transport and client ------------------------------------------------------------

/** Talks to one server through `lsp_start`, `lsp_write` and `lsp_stop`. */
export class NativeLspTransport {
  constructor(call = invoke, makeChannel = Channel) {
    this.id = newOp();
    this.call = call;
    this.onMessageCb = null;
    this.channel = makeChannel((text) => this.onMessageCb?.(text));
    // The last write on its way, while there is one.
    this.writing = null;
    this.stopped = false;
  }
  async start(cmd, cwd) {
    try {
      await this.call('lsp_start', { id: this.id, cmd, cwd: cwd ?? null, out: this.channel });
    } catch (e) {
      throw new Error(typeof e === 'string' ? e : e?.message ?? String(e));
    }
  }
  /**
   * The back end writes each call on a pool thread of its own, so two calls in flight can reach the
   * server in either order (a completion request before the change it follows): a message goes once
   * the one before it has been written, the first at once.
   */
  write(text) {
    const send = () => (this.stopped ? null : Promise.resolve(this.call('lsp_write', { id: this.id, json: text })).catch(() => {}));
    const done = this.writing ? this.writing.then(send) : send();
    this.writing = done;
    done?.then(() => { if (this.writing === done) this.writing = null; });
  }
  /** Ends the server at once; messages still waiting to be written are dropped. */
  stop() {
    this.stopped = true;
    this.writing = null;
    Promise.resolve(this.call('lsp_stop', { id: this.id })).catch(() => {});
  }
  onMessage(fn) { this.onMessageCb = fn; }
}

export class LspClient {
  constructor(transport, events = {}) {
    this.transport = transport;
    this.events = events;
    this.seq = 1;
    this.pending = new Map();
    this.started = false;
    this.sync = 1;
    this.capabilities = {};
    transport.onMessage((text) => this.dispatch(text));
  }
  get running() { return this.started; }

  async start(cmd, cwd, rootUri) {
    await this.transport.start(cmd, cwd);
    this.started = true;
    const answer = await this.request('initialize', {
      processId: null, clientInfo: { name: 'Penwick' }, rootUri: rootUri ?? null,
      workspaceFolders: rootUri ? [{ uri: rootUri, name: rootName(rootUri) }] : null, capabilities: clientCapabilities,
    });
    this.sync = syncKindOf(answer);
    this.capabilities = answer?.capabilities && typeof answer.capabilities === 'object' ? answer.capabilities : {};
    this.notify('initialized', {});
  }
  request(method, params) {
    const id = this.seq++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.send({ jsonrpc: '2.0', id, method, params });
    });
  }
  notify(method, params) { this.send({ jsonrpc: '2.0', method, params }); }
  supports(name) { const v = this.capabilities?.[name]; return v !== undefined && v !== false && v !== null; }
  /** `trigger` is the character that opened the list by itself (one of the server's trigger characters), else none. */
  async completions(uri, line, character, prefix, trigger = null) {
    const context = trigger ? { triggerKind: 2, triggerCharacter: trigger } : { triggerKind: 1 };
    try {
      return completionOptions(await this.request('textDocument/completion', { textDocument: { uri }, position: { line, character }, context }), prefix);
    } catch { return []; }
  }
  /** The characters after which the server offers completion by itself (a member's "." and the like). */
  get triggerCharacters() {
    const list = this.capabilities?.completionProvider?.triggerCharacters;
    return Array.isArray(list) ? list.filter((c) => typeof c === 'string' && c.length > 0) : [];
  }
  stop() {
    this.started = false;
    const waiting = [...this.pending.values()];
    this.pending.clear();
    for (const p of waiting) p.reject(new Error('The language server was stopped.'));
    this.transport.stop();
    this.events.onExit?.();
  }
  send(message) { this.transport.write(JSON.stringify(message)); }
  dispatch(text) {
    let m;
    try { m = JSON.parse(text); } catch { return; }
    if (!m || typeof m !== 'object') return;
    const hasId = m.id !== undefined && m.id !== null;
    if (hasId && typeof m.method === 'string') {
      let result = null;
      if (m.method === 'workspace/configuration') result = Array.isArray(m.params?.items) ? m.params.items.map(() => null) : [];
      else if (m.method === 'workspace/applyEdit') result = { applied: false };
      this.send({ jsonrpc: '2.0', id: m.id, result });
      return;
    }
    if (hasId) {
      const p = this.pending.get(m.id);
      if (!p) return;
      this.pending.delete(m.id);
      if (m.error) p.reject(new Error(String(m.error.message ?? 'error')));
      else p.resolve(m.result);
      return;
    }
    if (typeof m.method === 'string') {
      if (m.method === '$/exit') this.stop();
      else this.events.onNotification?.(m.method, m.params);
    }
  }
}
