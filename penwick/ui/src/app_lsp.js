// Language servers on the hub: the switch, the actions, and what a document
// is given while the feature is off. The client itself (app_lspclient.js) is
// fetched when a document with a server needs it while the feature is on, or
// by a command.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { serverFor } from './lspservers.js';
import { onDemand } from './ondemand.js';

const loadLspClient = onDemand('lspclient', () => import('./app_lspclient.js'));

export const lspFeature = {
  initLsp() {
    this.lspOn = readSetting('lspOn', false) === true;
    // The running servers and the starts on their way, by server command (`serverKeyOf`).
    this.lspClients = new Map();
    this.lspStarting = new Map();
    this.lspDocState = new Map();
    this.lspUris = new Map();
    // Servers that could not start: their documents wait for a command or the feature's next switch-on, so the error shows once.
    this.lspFailed = new Set();
    // A test gives its own server transport; otherwise the back end's.
    this.lspTransport = null;
    // The fetch of the client's code (a test gives a loader of its own), and whether it failed: documents
    // then wait for a command or the next switch-on, so the failure shows once.
    this.lspLoader = loadLspClient;
    this.lspLoadFailed = false;
  },
  lspActions() {
    // A failed fetch has shown its toast already.
    const then = (act) => () => this.lspLoaded().then(act, () => {});
    return { 'editor.lsp': () => this.toggleLsp(), 'lsp.definition': then(() => this.lspDefinition()), 'lsp.rename': then(() => this.lspRename()) };
  },
  /**
   * Brings the client's members (app_lspclient.js) into the hub: the first document with a server while
   * the feature is on, or a command. Once they are in, every open document is synced as things stand
   * then: its editor, its language, the switch or the documents themselves may have changed meanwhile.
   */
  async lspLoaded() {
    const m = await this.lspLoader();
    if (this.lspAttach) return;
    Object.defineProperties(Object.getPrototypeOf(this), Object.getOwnPropertyDescriptors(m.lspClientFeature));
    this.lspLoadFailed = false;
    for (const d of this.docs) this.syncLspSource(d);
  },
  /** The server entry of a document language, or null. */
  serverFor(language) { return serverFor(language); },
  /** Documents a server can follow: not viewers, hex views or temporary copies. */
  lspEligible(doc) { return !!doc && !doc.viewer && !doc.hex && !doc.temp; },

  toggleLsp() {
    this.lspOn = !this.lspOn;
    writeSetting('lspOn', this.lspOn);
    this.lspFailed.clear();
    this.lspLoadFailed = false;
    if (!this.lspOn) {
      const clients = [...this.lspClients.values()];
      this.lspClients.clear();
      this.lspStarting.clear();
      for (const c of clients) c.stop();
    }
    for (const d of this.docs) this.syncLspSource(d);
    this.toast(this.lspOn ? tr('Language server on') : tr('Language server off'));
  },

  syncLspSource(doc) {
    const ed = doc?.editor;
    if (!ed) return;
    if (!this.lspOn || !this.lspEligible(doc) || !serverFor(doc.language)) {
      ed.setLspSource?.(null);
      ed.setHoverSource?.(null);
      ed.onDocChanges = null;
      this.lspForget(doc);
      return;
    }
    if (this.lspAttach) { this.lspAttach(doc); return; }
    // Every document that asks while the code is on its way shares one fetch (and one failure toast).
    if (!this.lspLoadFailed) this.lspLoaded().catch(() => { this.lspLoadFailed = true; });
  },

  lspForget(doc) {
    const st = this.lspDocState.get(doc.id);
    const twin = st ? this.twinOf(doc) : null;
    // A document and its clone are one text at the server: it stays open there while the other view does.
    if (twin && this.lspDocState.get(twin.id) === st) this.lspFlush(doc);
    else if (st) {
      clearTimeout(st.timer);
      if (st.opened && st.uri && st.client.running) st.client.notify('textDocument/didClose', { textDocument: { uri: st.uri } });
    }
    this.lspDocState.delete(doc.id);
    this.lspUris.delete(doc.id);
    doc.editor?.setDiagnostics?.([]);
  },
  /** Formats the active document with its server; false when there is none or it cannot. */
  async lspFormat() {
    try { await this.lspLoaded(); } catch { return false; }
    return this.lspFormatNow();
  },
};
