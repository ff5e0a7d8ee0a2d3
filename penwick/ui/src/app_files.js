// Open and save flows, the recent list, command-line files and drops, and
// the encoding and line-ending actions of the active document.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { errorText, choiceBox, confirmBox, pickFromList, progressBox } from './kit.js';
import { isNative, invoke, listen, shellWindow, bytesFromBase64, nativeInfo } from './native.js';
import { NativeFS } from './fs.js';
import { askCliReadAhead } from './start_asks.js';
import { fileDialog } from './filedialog.js';
import { decodeText, decodeChecked, looksBinary, encodeText, unencodableChars, encodingShortName, eolLabel, encodingTable, encodingEntry, PieceDecoder, sameBytes } from './encoding.js';
import { formatSize, drivePathText, WHOLE_READ_LIMIT, LARGE_FILE_LIMIT, EDITOR_LIMIT } from './format.js';
import { detectLanguage } from './languages.js';
import { paneOf } from './tabs.js';
import { applyEditorConfigFixes } from './editorconfig.js';

const PIECES_IN_FLIGHT = 4;
// The longest a file just read waits for a worker's word count before it is shown. The count
// mostly comes while the editor is built, and the page takes it only once it is free.
const WORDS_AHEAD_WAIT_MS = 8;
// A large file's first piece: a few screens, read and shown before the others are asked for.
const FIRST_PIECE = 256 * 1024;
// Characters of a piece's text the editor takes in one step while a large file is read: a whole
// piece. Each step costs the view an update and a frame whatever its size, so steps of a million
// characters made a 50 MB read take half as long again; a piece's step still takes some 25 ms.
const APPEND_SLICE = WHOLE_READ_LIMIT;
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
/** The text cut after line breaks into slices of about `size` characters (longer where a line is). */
export function lineSlices(text, size) {
  const out = [];
  for (let at = 0; at < text.length;) {
    let end = at + size >= text.length ? text.length : text.indexOf('\n', at + size - 1) + 1 || text.length;
    out.push(text.slice(at, end));
    at = end;
  }
  return out;
}
const openKey = (drive, path, name) => drive + '|' + path.join('/') + '|' + name;
const sameFile = (d, drive, path, name) => d.drive === drive && d.name === name && Array.isArray(d.path) && d.path.join('/') === path.join('/');
const formatKey = (f) => f.encoding + '|' + f.bom + '|' + f.eol;

/**
 * Remembers the bytes a document's text was read from when encoding the text again would not give
 * them back (mixed line endings, malformed sequences), or when they are not text, which text
 * clean-ups would damage: saving the text unedited then writes these bytes, so a file that was
 * only looked at is never changed.
 */
export function keepReadBytes(doc, dec, bytes) {
  const binary = looksBinary(bytes);
  doc.diskBytes = dec.exact === false || binary ? { text: dec.text, format: formatKey(dec), bytes, mixedEol: !!dec.mixedEol && !binary } : null;
}

/**
 * The bytes read for this very text in the document's format, or null when the text must be
 * encoded. They are one array, or the pieces a large file was read in (a list, written as parts
 * of one file); a file read in pieces knows its text by the editor's snapshot of it.
 */
export function readBytesFor(doc, text) {
  const k = doc.diskBytes;
  if (!k || k.format !== formatKey(doc)) return null;
  if (k.snapshot) return doc.editor.sameAs?.(k.snapshot) ? k.bytes : null;
  return k.text === text ? k.bytes : null;
}

/** File parts of bytes as `readBytesFor` answers them. */
export const byteParts = (bytes) => (Array.isArray(bytes) ? bytes : [bytes]);

/** The switches and files of a hand-over list. */
export function parseCliArgs(list) {
  const out = [];
  let enc = null, line = null, col = null, print = false;
  for (const raw of list ?? []) {
    const t = String(raw).trim();
    if (!t) continue;
    const low = t.toLowerCase();
    if (low === '/a' || low === '-a') { enc = 'latin1'; continue; }
    if (low === '/w' || low === '-w') { enc = 'utf-16le'; continue; }
    if (low === '/p' || low === '-p') { print = true; continue; }
    if (low === '/pt' || low === '-pt') continue;
    const m = /^[-/]([nc])(\d+)$/i.exec(t);
    if (m) { const v = +m[2]; if (v > 0) { if (m[1].toLowerCase() === 'n') line = v; else col = v; } continue; }
    out.push({ path: t, encoding: enc, line, col, print });
    enc = null; line = null; col = null; print = false;
  }
  return out;
}

/** What `cli_read_ahead` answered for one file: where it lies, its stat and its bytes (or null). */
const readAheadOf = (file) => ({ loc: file?.loc ?? null, st: file?.stat ?? null, bytes: typeof file?.bytes === 'string' ? bytesFromBase64(file.bytes) : null,
  error: typeof file?.error === 'string' ? file.error : null });
/**
 * Takes what the back end found ahead for `path` out of `ahead` (its `files` entries), as
 * `readAheadOf` makes it; only what was found for this very path: the back end's view of a
 * switch or of white space may differ.
 */
function takeAhead(ahead, path) {
  const k = ahead.findIndex((a) => a?.text === path);
  return k < 0 ? undefined : readAheadOf(ahead.splice(k, 1)[0].file);
}

export const filesFeature = {
  initFiles() {
    this.opening = new Set();
    this.saving = new Set();
    this.autosaveErrors = new Set();
    const recent = readSetting('recent', []);
    this.recent = Array.isArray(recent) ? recent.filter((r) => r && typeof r.drive === 'string' && Array.isArray(r.path) && typeof r.name === 'string') : [];
    this.newEncoding = readSetting('newEncoding', 'utf-8');
    this.newEol = readSetting('newEol', '\n');
  },
  fileActions() {
    const A = this;
    return {
      'file.new': () => A.newDoc(), 'file.open': () => A.openDialog(), 'file.recent': () => A.recentPicker(),
      'file.save': () => A.saveActive(), 'file.saveAs': () => A.saveActiveAs(), 'file.saveAll': () => A.saveAll(),
      'enc.reopen': () => A.reopenWithEncoding(), 'enc.convert': () => A.convertEncodingPicker(),
      'enc.toUtf8': () => A.convertEncoding('utf-8', false), 'enc.toUtf8Bom': () => A.convertEncoding('utf-8-bom', true),
      'enc.toUtf16le': () => A.convertEncoding('utf-16le', true), 'enc.toUtf16be': () => A.convertEncoding('utf-16be', true),
      'enc.toAnsi': () => A.convertEncoding('latin1', false),
      'eol.crlf': () => A.convertEol('\r\n'), 'eol.lf': () => A.convertEol('\n'), 'eol.cr': () => A.convertEol('\r'),
    };
  },
  /** Where the file dialog opens: the folder of the document's file, else the user's home folder. */
  dialogStart(d = this.active) {
    if (d?.vfs && d.path && d.drive && !d.temp) return { drive: d.drive, path: [...d.path] };
    const home = nativeInfo()?.home;
    return home ? { drive: home.drive, path: [...home.path] } : undefined;
  },
  async openDialog() {
    if (!isNative()) return this.openBrowserFiles();
    const c = await fileDialog({ title: tr('Open file'), start: this.dialogStart() });
    if (c) await this.openNativeFile(c.vfs, c.path, c.name);
  },
  async readDecoded(vfs, segs, name, size, encoding) {
    return decodeText(await this.readFileBytes(vfs, segs, name, size), encoding);
  },
  /** The file's bytes: one read up to 4 MiB, pieces with a progress box above. */
  async readFileBytes(vfs, segs, name, size) {
    if (size === 0) {
      // A size of 0 may be a file the system makes as it is read (/proc): read to its end,
      // as far as the editor takes a file.
      const bytes = await vfs.readHead(segs, EDITOR_LIMIT + 1);
      if (bytes.length > EDITOR_LIMIT) throw new Error('The file is too large.');
      return bytes;
    }
    if (size <= WHOLE_READ_LIMIT) return vfs.readBytes(segs);
    const box = progressBox(tr('Loading...'), false);
    box.text(name);
    try {
      const buf = new Uint8Array(size);
      // A few pieces are asked at a time, so the back end reads the next ones
      // while this one crosses over and is copied.
      const ask = (at) => {
        const p = at < size ? vfs.readRange(segs, at, Math.min(WHOLE_READ_LIMIT, size - at)) : null;
        p?.catch(() => {});
        return p;
      };
      const inFlight = Array.from({ length: PIECES_IN_FLIGHT }, (_, i) => ask(i * WHOLE_READ_LIMIT));
      let off = 0;
      while (off < size) {
        const chunk = await inFlight.shift();
        if (!chunk.length) break;
        const got = Math.min(chunk.length, size - off);
        buf.set(chunk.subarray(0, got), off);
        off += got;
        box.update({ file: name, done: 0, total: 0, bytesDone: off, bytesTotal: size });
        // A short piece means the file ended early.
        if (got < Math.min(WHOLE_READ_LIMIT, size - (off - got))) break;
        inFlight.push(ask(off + (PIECES_IN_FLIGHT - 1) * WHOLE_READ_LIMIT));
      }
      return off < size ? buf.subarray(0, off) : buf;
    } finally {
      box.close();
    }
  },
  /** What the size of a file asks for before the editor opens it. */
  largeFileChoice(size) {
    if (size > EDITOR_LIMIT) return 'viewer-only';
    if (size > LARGE_FILE_LIMIT) return 'ask';
    return 'open';
  },
  /**
   * `known`: the file's stat when the caller has just asked for it (one round trip fewer);
   * `readAhead`: the bytes read with that stat, for a file that needs one whole read.
   */
  async openNativeFile(vfs, folder, name, encoding, known, readAhead) {
    const key = openKey(vfs.drive, folder, name);
    if (!encoding && this.opening.has(key)) return;
    this.opening.add(key);
    try {
      if (!encoding) {
        const open = this.docs.find((d) => sameFile(d, vfs.drive, folder, name) && !d.hex);
        if (open) { this.activate(open); return open; }
      }
      const segs = [...folder, name];
      const st = known ?? await vfs.stat(segs);
      const size = st?.size ?? 0;
      // A file named with an encoding still passes the size check: only the editor would read it whole.
      const choice = this.largeFileChoice(size);
      if (choice !== 'open') {
        const s = formatSize(size);
        const v = choice === 'viewer-only'
          ? await choiceBox(tr('Large file'), tr('"{name}" is {size}: too big for the editor. The huge-file viewer shows it at once, a page at a time (read-only), with go to line and search.', { name, size: s }),
            [{ label: tr('Open in the viewer'), value: 'viewer', primary: true }, { label: tr('Cancel'), value: null }])
          : await choiceBox(tr('Large file'), tr('"{name}" is {size}. The huge-file viewer shows it at once, a page at a time (read-only). The editor reads it whole, which takes memory and time.', { name, size: s }),
            [{ label: tr('Open in the viewer'), value: 'viewer', primary: true }, { label: tr('Open in the editor'), value: 'editor' }, { label: tr('Cancel'), value: null }]);
        if (!v) return;
        if (v === 'viewer') return await this.openViewer(vfs, folder, name);
      }
      if (size > WHOLE_READ_LIMIT && !(readAhead && readAhead.length === size)) return await this.openInPieces(vfs, folder, name, size, encoding, st);
      const bytes = readAhead && readAhead.length === size ? readAhead : await this.readFileBytes(vfs, segs, name, size);
      if (!encoding && looksBinary(bytes) && (await this.binaryChoice(name)) !== 'editor') {
        return this.lastBinaryChoice === 'hex' ? await this.openHex(vfs, folder, name) : undefined;
      }
      const dec = decodeChecked(bytes, encoding);
      const doc = this.decodedDoc(name, dec, { drive: vfs.drive, path: [...folder], vfs }, st?.mtime ?? 0, bytes);
      await this.wordsAheadOf(doc, WORDS_AHEAD_WAIT_MS);
      this.showDecodedDoc(doc);
      keepReadBytes(doc, dec, bytes);
      this.addRecent({ drive: vfs.drive, path: [...folder], name });
      await this.loadEditorConfig(doc);
      return doc;
    } catch (e) {
      // The reason alone ("Not found") would not say which file: a link, a recent entry or a name typed.
      if (e?.name !== 'CancelError') this.toast(`${tr('Cannot open "{name}".', { name })} ${errorText(e)}`, 'error');
    } finally {
      this.opening.delete(key);
    }
  },
  /** What to do with a file that is not text: 'hex', 'editor' or null (cancelled). */
  async binaryChoice(name) {
    this.lastBinaryChoice = await choiceBox(tr('Not a text file'), tr('"{name}" holds bytes that are not text: it looks like a program or a data file. The hex viewer shows it read-only. The editor shows it as text: saving it unedited writes the same bytes, saving an edit changes them.', { name }),
      [{ label: tr('Open in the hex viewer'), value: 'hex', primary: true, key: 'h' }, { label: tr('Open in the editor'), value: 'editor', key: 'e' }, { label: tr('Cancel'), value: null }]);
    return this.lastBinaryChoice;
  },
  /**
   * Reads a file a piece at a time; `next` answers the next piece, or null at the end. The first
   * piece is small and asked alone, so that it crosses over at once; from the second on a few
   * pieces are asked ahead, so that the back end reads while one crosses over and is decoded.
   */
  pieceReader(vfs, segs, size) {
    const ends = [];
    for (let at = Math.min(size, FIRST_PIECE); ; at = Math.min(size, at + WHOLE_READ_LIMIT)) { ends.push(at); if (at >= size) break; }
    const ask = (k) => {
      const from = k ? ends[k - 1] : 0;
      const p = k < ends.length ? vfs.readRange(segs, from, ends[k] - from) : null;
      p?.catch(() => {});
      return p;
    };
    const inFlight = [ask(0)];
    let k = 0, off = 0, ended = size <= 0;
    return {
      get done() { return off; },
      /** No piece follows the last one answered. */
      get finished() { return ended || off >= size; },
      async next() {
        if (ended || off >= size) return null;
        if (!inFlight.length) for (let i = 0; i < PIECES_IN_FLIGHT; i++) inFlight.push(ask(k + i));
        const chunk = await inFlight.shift();
        const want = ends[k] - off;
        k++;
        if (!chunk?.length) { ended = true; return null; }
        const got = Math.min(chunk.length, want);
        off += got;
        // A short piece means the file ended early.
        if (got < want) ended = true;
        else if (k > 1) inFlight.push(ask(k + inFlight.length));
        return chunk.subarray(0, got);
      },
    };
  },
  /**
   * Opens a file of more than one piece. Its document shows as soon as the first piece is decoded
   * and takes each further piece as it arrives, read-only until the whole file is in; no text or
   * buffer of the whole file's size is made on the way. Closing the tab meanwhile stops the reading;
   * a read that fails takes the document away again.
   */
  async openInPieces(vfs, folder, name, size, encoding, st) {
    const reader = this.pieceReader(vfs, [...folder, name], size);
    const first = await reader.next() ?? new Uint8Array(0);
    const binary = !encoding && looksBinary(first);
    if (binary && (await this.binaryChoice(name)) !== 'editor') return this.lastBinaryChoice === 'hex' ? await this.openHex(vfs, folder, name) : undefined;
    const dec = new PieceDecoder(encoding, size);
    let r = dec.push(first, reader.finished);
    const ed = this.makeEditor();
    const doc = { id: this.seq++, name, drive: vfs.drive, path: [...folder], vfs, encoding: dec.encoding ?? 'utf-8', bom: dec.bom, eol: '\n',
      language: detectLanguage(name, r.text).id, manualLanguage: false, dirty: false, editor: ed, mtime: st?.mtime ?? 0, loading: { done: reader.done, size } };
    // The classic engine is given the whole text at the end, keeping the caret; it shows the first piece meanwhile.
    const parts = ed.appendText ? null : [r.text];
    if (ed.setLoading) ed.setLoading(true); else ed.setReadOnly(true);
    ed.setValue(r.text);
    this.applyDocLanguage(doc);
    this.docs.push(doc);
    this.activate(doc);
    // The first screen is drawn before the other pieces are asked for.
    await new Promise((resolve) => {
      const later = () => setTimeout(resolve, 0);
      if (typeof requestAnimationFrame === 'function') { requestAnimationFrame(later); setTimeout(resolve, 100); } else later();
    });
    // Shown, it takes the keys typed at the start, not only once the whole file is in.
    this.welcomeKeys?.();
    try {
      for (let last = reader.finished; !last;) {
        const piece = await reader.next();
        // A piece's crossing, its decoding and each slice of its text added are tasks of their
        // own: a key pressed meanwhile waits for one of them, not for the whole piece.
        await nextTask();
        if (!this.docs.includes(doc)) return;
        last = !piece || reader.finished;
        r = dec.push(piece ?? new Uint8Array(0), last);
        if (r.restart) { if (parts) parts.splice(0, parts.length, r.text); else ed.setValue(r.text); } else if (parts) parts.push(r.text);
        else {
          for (const slice of lineSlices(r.text, APPEND_SLICE)) {
            await nextTask();
            if (!this.docs.includes(doc)) return;
            ed.appendText(slice);
          }
        }
        doc.loading.done = reader.done;
        if (doc === this.active) this.updateStatus(ed.status());
        this.searchOnRead(doc);
      }
    } catch (e) {
      if (this.docs.includes(doc)) await this.closeDoc(doc);
      throw e;
    }
    const info = dec.finish(binary);
    if (parts) ed.setLoadedText(parts.join(''));
    Object.assign(doc, { encoding: info.encoding, bom: info.bom, eol: info.eol });
    delete doc.loading;
    if (ed.setLoading) ed.setLoading(false); else ed.setReadOnly(false);
    const snapshot = ed.snapshot ? ed.snapshot() : ed.getValue();
    let exact = info.exact;
    // Only encoding the text again tells (a code page, or UTF-8 holding U+FFFD); done at once, before any edit.
    if (exact === undefined) {
      const all = new Uint8Array(info.bytes.reduce((n, p) => n + p.length, 0));
      info.bytes.reduce((at, p) => { all.set(p, at); return at + p.length; }, 0);
      exact = sameBytes(encodeText(String(snapshot), info.encoding, info.bom, info.eol), all);
    }
    doc.diskBytes = exact && !binary ? null : { snapshot, format: formatKey(doc), bytes: info.bytes ?? [] };
    this.markSaved(doc, snapshot);
    this.computeDirty(doc);
    this.updateTab(doc);
    this.updateTitle();
    if (doc === this.active) {
      this.updateStatus(ed.status());
      this.syncMinimapForPane(doc.pane === 1 ? 1 : 0);
      this.refreshOutlineNow();
      this.searchOnRead(doc);
    }
    this.refreshStats(doc);
    this.addRecent({ drive: vfs.drive, path: [...folder], name });
    await this.loadEditorConfig(doc);
    return doc;
  },
  /**
   * Opens a path of the command line or a drop; answers the opened document (a folder: whether it
   * became the workspace), or false. `ahead`: where the start's read-ahead found this path, its stat and bytes.
   */
  async openAbsolutePath(text, encoding, line, col, ahead) {
    let loc = null, st = null, bytes = null, error = null;
    try {
      ({ loc, st, bytes = null, error = null } = ahead ?? await this.locatePath(text));
    } catch (e) { this.toast(errorText(e), 'error'); return false; }
    if (!loc || !loc.path?.length) { this.toast(tr('Cannot open "{name}".', { name: text }), 'error'); return false; }
    // Not a missing file, which opens as a new one: one that cannot be asked about opens as nothing.
    if (error) { this.toast(`${tr('Cannot open "{name}".', { name: text })} ${errorText(error)}`, 'error'); return false; }
    const vfs = new NativeFS(loc.drive);
    if (st?.isDir) return this.workspaceFromPath(loc.drive, loc.path);
    const folder = loc.path.slice(0, -1), name = loc.path[loc.path.length - 1];
    if (!st && !ahead?.bytes) {
      // A name that is not there yet, in a folder that is, is a new file, as in every editor: an
      // empty tab of that name, which saving makes.
      let parent = null;
      try { parent = folder.length ? await vfs.stat(folder) : { isDir: true }; } catch { parent = null; }
      if (parent?.isDir) return this.newFileDoc(vfs, folder, name);
      // Neither the file nor its folder: say which path, since several may have been given.
      this.toast(tr('Cannot open "{name}".', { name: text }), 'error');
      return false;
    }
    // The document this open made or found, not whichever is active when it ends: opens of a second launch run at once.
    const doc = await this.openNativeFile(vfs, folder, name, encoding ?? undefined, st ?? undefined, bytes ?? undefined);
    if (!doc || !this.docs.includes(doc)) return false;
    if (line && !doc.viewer && !doc.hex) doc.editor.gotoLine(line, col || 1);
    return doc;
  },
  /** Where a path lies and its stat. A failure to locate fails; a failed stat answers none, with its `error`. */
  async locatePath(text) {
    const loc = (await invoke('fs_locate', { paths: [text] }))?.[0] ?? null;
    if (!loc || !loc.path?.length) return { loc };
    try { return { loc, st: await new NativeFS(loc.drive).stat(loc.path) }; } catch (error) { return { loc, st: null, error }; }
  },
  /** `asked`: the `cli_read_ahead` answer when start asked for it beside its other calls. */
  async openCliFiles(asked) {
    if (!isNative()) return 0;
    let list, ahead;
    try { ({ list, files: ahead } = await (asked ?? askCliReadAhead())); } catch { return 0; }
    if (!Array.isArray(list)) return 0;
    ahead = Array.isArray(ahead) ? [...ahead] : [];
    let n = 0;
    for (const f of parseCliArgs(list)) {
      const r = await this.openAbsolutePath(f.path, f.encoding, f.line, f.col, takeAhead(ahead, f.path));
      if (!r) continue;
      n++;
      if (f.print && typeof r === 'object') await this.printActive(r);
    }
    return n;
  },
  listenCliForwarding() {
    if (!isNative()) return;
    // The list comes with its first files located and stat'ed, as `cli_read_ahead` answers them.
    listen('penwick-cli-args', async (e) => {
      await this.whenStarted;
      const { list, files } = e?.payload ?? {};
      const ahead = Array.isArray(files) ? [...files] : [];
      const entries = parseCliArgs(Array.isArray(list) ? list : []);
      const opens = this.openAtOnce(entries.map((f) => () => this.openAbsolutePath(f.path, f.encoding, f.line, f.col, takeAhead(ahead, f.path))));
      opens.forEach((open, i) => open.then((r) => { if (entries[i].print && r && typeof r === 'object') return this.printActive(r); }));
    }).catch((err) => console.error('Penwick: could not enable single-instance file forwarding', err));
  },
  /**
   * Starts every open at once (each a function answering its document or false). They end in
   * any order, but the tabs they add keep the order given, and the last of them is shown, as
   * when files open one after another.
   */
  openAtOnce(starts) {
    const earlier = new Set(this.docs), opened = [];
    const opens = starts.map((start, i) => start().then((r) => {
      if (r && typeof r === 'object' && !earlier.has(r)) { opened[i] = r; this.placeInGivenOrder(opened, i); }
      return r;
    }));
    Promise.allSettled(opens).then(() => {
      const last = opened.findLast((d) => d && this.docs.includes(d));
      if (last && last !== this.active && opened.includes(this.active)) this.activate(last);
    });
    return opens;
  },
  /** Puts the tab of `opened[i]` before the tab of the next file given after it that is already open. */
  placeInGivenOrder(opened, i) {
    const doc = opened[i];
    const next = opened.find((d, k) => k > i && d && d !== doc && this.docs.includes(d) && paneOf(d) === paneOf(doc) && !d.pinned && !doc.pinned);
    if (!next) return;
    this.docs = this.docs.filter((d) => d !== doc);
    this.docs.splice(this.docs.indexOf(next), 0, doc);
    this.renderTabs();
  },
  listenNativeDrops() {
    const w = shellWindow();
    if (!w?.onDragDrop) return;
    Promise.resolve(w.onDragDrop((e) => {
      const p = e?.payload;
      if (document.querySelector('.overlay') || !p || (p.type && p.type !== 'drop')) return;
      this.openAtOnce((Array.isArray(p) ? p : p.paths ?? []).map((path) => () => this.openAbsolutePath(path)));
    })).catch((err) => console.error('Penwick: could not enable drag-and-drop', err));
  },
  pickFiles() {
    return new Promise((resolve) => {
      const input = document.createElement('input');
      input.type = 'file';
      input.multiple = true;
      input.hidden = true;
      document.body.append(input);
      input.addEventListener('change', () => { resolve([...input.files]); input.remove(); });
      input.addEventListener('cancel', () => { resolve([]); input.remove(); });
      input.click();
    });
  },
  async openBrowserFiles() {
    for (const f of await this.pickFiles()) {
      try {
        const bytes = new Uint8Array(await f.arrayBuffer());
        const dec = decodeChecked(bytes);
        keepReadBytes(this.addDecodedDoc(f.name, dec, {}, 0, bytes), dec, bytes);
        if (looksBinary(bytes)) this.toast(tr('"{name}" is not a text file: it is shown as text, and saving an edit changes its bytes.', { name: f.name }), 'error');
      } catch (e) { this.toast(errorText(e), 'error'); }
    }
  },
  /** Adds a clean document holding decoded file contents and shows it; `bytes`: those the text was decoded from. */
  addDecodedDoc(name, dec, where = {}, mtime = 0, bytes = null) {
    return this.showDecodedDoc(this.decodedDoc(name, dec, where, mtime, bytes));
  },
  /** A clean document holding decoded file contents, not yet among the documents (`addDecodedDoc`). */
  decodedDoc(name, dec, where = {}, mtime = 0, bytes = null) {
    const doc = { id: this.seq++, name, ...where, encoding: dec.encoding, bom: dec.bom, eol: dec.eol, language: detectLanguage(name, dec.text).id,
      manualLanguage: false, dirty: false, editor: this.makeEditor(), mtime };
    // Counted now, or a long text meanwhile off the page's thread.
    this.countWordsAheadOf(doc, dec.text, dec.encoding === 'utf-8' || dec.encoding === 'utf-8-bom' ? bytes : null);
    doc.editor.setValue(dec.text);
    this.applyDocLanguage(doc);
    this.markSaved(doc, dec.text);
    doc.dirty = false;
    return doc;
  },
  showDecodedDoc(doc) {
    this.docs.push(doc);
    this.activate(doc);
    return doc;
  },
  newDoc(name = tr('Untitled')) {
    const entry = encodingEntry(this.newEncoding);
    const doc = { id: this.seq++, name, encoding: entry.encoding, bom: entry.bom, eol: ['\n', '\r\n', '\r'].includes(this.newEol) ? this.newEol : '\n',
      language: 'plaintext', manualLanguage: false, dirty: false, editor: this.makeEditor(), mtime: 0 };
    this.applyDocLanguage(doc);
    this.markSaved(doc, '');
    this.docs.push(doc);
    this.activate(doc);
    return doc;
  },
  /** An empty tab for a file not made yet: it saves to that file, which the disk checks do not miss meanwhile. */
  newFileDoc(vfs, folder, name) {
    const open = this.docs.find((d) => !d.viewer && !d.hex && sameFile(d, vfs.drive, folder, name));
    if (open) { this.activate(open); return open; }
    const doc = this.newDoc(name);
    Object.assign(doc, { drive: vfs.drive, path: [...folder], vfs, missing: true, newFile: true, language: detectLanguage(name, '').id });
    this.applyDocLanguage(doc);
    this.loadEditorConfig(doc).catch(() => {});
    this.renderTabs();
    this.updateTitle();
    return doc;
  },
  saveActive() {
    const d = this.active;
    if (!d) return;
    return d.vfs && d.path ? this.saveDoc(d) : this.saveActiveAs();
  },
  saveActiveAs() { return this.active && this.saveDocAs(this.active); },
  async saveDocAs(doc) {
    if (this.refuseLoading(doc)) return false;
    if (!isNative()) {
      const kept = readBytesFor(doc, doc.editor.getValue());
      if (!kept && !(await this.confirmEncodable(doc))) return false;
      const text = doc.editor.getValue();
      this.download(new Blob(byteParts(readBytesFor(doc, text) ?? encodeText(text, doc.encoding, doc.bom, doc.eol)), { type: 'text/plain' }), doc.name || 'untitled.txt');
      this.markSaved(doc, text);
      doc.dirty = false;
      this.updateTab(doc);
      this.updateTitle();
      return true;
    }
    if (this.active !== doc) this.activate(doc);
    const c = await fileDialog({ title: tr('Save as'), save: true, defaultName: doc.name, start: this.dialogStart(doc) });
    if (!c) return false;
    const before = { vfs: doc.vfs, path: doc.path, name: doc.name, drive: doc.drive, mtime: doc.mtime, language: doc.language,
      manualLanguage: doc.manualLanguage, encoding: doc.encoding, bom: doc.bom };
    const own = doc.vfs && sameFile(doc, c.vfs.drive, c.path, c.name);
    if (!own) {
      const st = await this.mayReplace(c);
      if (st === false) return false;
      // Replacing it was agreed to: the save does not ask again as for a file changed by another program.
      doc.mtime = st?.mtime ?? 0;
    }
    await this.applySaveAsTarget(doc, c.vfs, c.path, c.name);
    if (await this.saveDoc(doc)) return true;
    // Nothing was written: the document keeps the place, name and language it had, and a later
    // save asks for a name again where it had none.
    Object.assign(doc, before);
    this.applyDocLanguage(doc);
    await this.loadEditorConfig(doc);
    this.renderTabs();
    this.updateTitle();
    return false;
  },
  /**
   * The save dialog takes any name: another file of that name is replaced only when the user says so.
   * Answers false when not, else the file's entry (null when there is none).
   */
  async mayReplace(choice) {
    let st = null;
    try { st = await choice.vfs.stat([...choice.path, choice.name]); } catch { st = null; }
    // A folder is never replaced: asking first would only end in the refusal.
    if (st?.isDir) {
      this.toast(tr('Could not save "{name}": {err}', { name: choice.name, err: tr('A folder with this name exists') }), 'error');
      return false;
    }
    if (st && !(await confirmBox(tr('File exists'), tr('"{name}" already exists in this folder. Replace it?', { name: choice.name }), tr('Replace'), true))) return false;
    return st;
  },
  async applySaveAsTarget(doc, vfs, folder, name) {
    const hadNoPath = !doc.path;
    doc.vfs = vfs;
    doc.path = [...folder];
    doc.name = name;
    doc.drive = vfs.drive;
    doc.language = detectLanguage(name, doc.editor.getValue()).id;
    doc.manualLanguage = false;
    this.applyDocLanguage(doc);
    await this.loadEditorConfig(doc);
    if (hadNoPath && doc.ec?.encoding) { doc.encoding = doc.ec.encoding; doc.bom = doc.ec.bom; }
  },
  /**
   * A document still being read has only part of its text: it is not saved, and its editor is not
   * replaced or cloned, until it is whole. Answers whether it refused (and said so unless quiet).
   */
  refuseLoading(doc, quiet = false) {
    if (!doc?.loading) return false;
    if (!quiet) this.toast(tr('"{name}" is still being read: try again once it is whole.', { name: doc.name }), 'error');
    return true;
  },
  async saveDoc(doc, quiet = false) {
    if (this.refuseLoading(doc, quiet)) return false;
    if (!doc.vfs || !doc.path) return this.saveDocAs(doc);
    this.saving.add(doc.id);
    const segs = [...doc.path, doc.name];
    // Other tabs of this file (after a Save as onto it) are kept from the disk check while it is written:
    // this editor's own save is no change by another program.
    const sharers = this.sharersOf(doc).filter((o) => !this.saving.has(o.id));
    for (const o of sharers) this.saving.add(o.id);
    try {
      const st = await doc.vfs.stat(segs);
      // A folder in the file's place is never written over: asking first would only end in the refusal.
      if (st?.isDir) throw new Error(tr('A folder with this name exists'));
      if (doc.mtime && st && st.mtime !== doc.mtime) {
        if (quiet) return false;
        if (!(await confirmBox(tr('File changed'), tr('"{name}" was changed by another program. Overwrite it?', { name: doc.name }), tr('Overwrite'), true))) return false;
      }
      // The text is made once (a large one is costly to join) and known again by the editor's snapshot.
      const ed = doc.editor;
      let text = null, snap = null;
      const current = () => {
        if (text !== null && ed.snapshot && ed.snapshot() === snap) return text;
        text = ed.getValue();
        snap = ed.snapshot ? ed.snapshot() : text;
        return text;
      };
      // An unedited text goes back as the bytes it was read from, untouched by clean-ups.
      const unedited = () => (doc.diskBytes ? readBytesFor(doc, doc.diskBytes.snapshot ? null : current()) : null);
      const kept = unedited();
      if (!kept && doc.ec) {
        const fixed = applyEditorConfigFixes(current(), doc.ec);
        if (fixed !== text) ed.replaceAll(fixed);
        if (doc.ec.eol) doc.eol = doc.ec.eol;
      }
      if (!kept && !(await this.confirmEncodable(doc, current()))) return false;
      current();
      const bytes = (kept && unedited()) || encodeText(text, doc.encoding, doc.bom, doc.eol);
      await this.keepFromDisk(doc.vfs, segs, 'save', text);
      await doc.vfs.write(segs, byteParts(bytes), { mtime: Date.now() });
      if (bytes !== doc.diskBytes?.bytes) doc.diskBytes = null;
      this.markSaved(doc, snap);
      this.computeDirty(doc);
      let after = null;
      try { after = await doc.vfs.stat(segs); } catch { after = null; }
      doc.mtime = after?.mtime ?? 0;
      // Its folder may be new too (made again by this save): the watch list goes again, so that it is watched.
      if (doc.missing || doc.newFile) { this.watchedKey = ''; this.syncWatch(); }
      doc.missing = false;
      doc.newFile = false;
      this.autosaveErrors.delete(doc.id);
      const othersKept = this.followOwnSave(doc, sharers, text);
      this.updateTab(doc);
      this.updateTitle();
      if (doc === this.active) this.updateStatus(doc.editor.status());
      if (!quiet) this.toast(othersKept ? tr('Saved {name}. Another tab of this file has unsaved changes: it keeps them, and saving it would write them over this save.', { name: doc.name })
        : tr('Saved {name}', { name: doc.name }));
      if (doc.name === '.editorconfig') for (const d of this.docs) await this.loadEditorConfig(d);
      return true;
    } catch (e) {
      if (!(quiet && this.autosaveErrors.has(doc.id))) this.toast(tr('Could not save "{name}": {err}', { name: doc.name, err: errorText(e) }), 'error');
      if (quiet) this.autosaveErrors.add(doc.id);
      return false;
    } finally {
      this.saving.delete(doc.id);
      for (const o of sharers) this.saving.delete(o.id);
    }
  },
  /** The editor tabs other than a document and its clone that show its file (one of each clone pair). */
  sharersOf(doc) {
    const twin = this.twinOf(doc);
    const out = [];
    for (const o of this.docs) {
      if (o === doc || o === twin || o.viewer || o.hex || o.loading || !o.vfs || !sameFile(o, doc.drive, doc.path, doc.name)) continue;
      if (!out.includes(this.twinOf(o))) out.push(o);
    }
    return out;
  },
  /**
   * Other tabs of a file this editor has just written take the new file as what is on disk: a clean
   * one shows it; one with unsaved changes keeps them. Answers whether one kept unsaved changes.
   */
  followOwnSave(doc, sharers, text) {
    let kept = false;
    for (const o of sharers) {
      if (!this.docs.includes(o)) continue;
      o.diskBytes = null;
      o.missing = false;
      if (!o.dirty) {
        this.reloadFromDisk(o, { text, encoding: doc.encoding, bom: doc.bom, eol: doc.eol }, doc.mtime);
        continue;
      }
      o.mtime = doc.mtime;
      this.lastSaved.set(o.id, text);
      this.savedMeta.set(o.id, doc.encoding + '|' + doc.bom + '|' + doc.eol);
      kept ||= this.computeDirty(o);
      this.updateTab(o);
    }
    return kept;
  },
  /** `text`: the document's text when the caller has it. */
  async confirmEncodable(doc, text) {
    const u = unencodableChars(text ?? doc.editor.getValue(), doc.encoding);
    if (!u.count) return true;
    const v = await choiceBox(tr('Characters cannot be saved'), tr('"{name}" is {enc}, which cannot store {n} character(s) in it: {chars}. Save it as UTF-8 instead?',
      { name: doc.name, enc: encodingShortName(doc.encoding, doc.bom), n: u.count, chars: u.chars.join(' ') }), [
      { label: tr('Save as UTF-8'), value: 'utf8', primary: true, key: 'u' }, { label: tr('Save anyway (replace with ?)'), value: 'anyway', key: 'a' },
      { label: tr('Cancel'), value: null }]);
    if (!v) return false;
    if (v === 'utf8') {
      doc.encoding = 'utf-8';
      doc.bom = false;
      if (doc === this.active) this.updateStatus(doc.editor.status());
    }
    return true;
  },
  download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 30000);
  },
  addRecent(entry) {
    const same = (r) => r.drive === entry.drive && r.name === entry.name && r.path.join('/') === entry.path.join('/');
    this.recent = [entry, ...this.recent.filter((r) => !same(r))].slice(0, 20);
    writeSetting('recent', this.recent);
  },
  async recentPicker() {
    if (!this.recent.length) return this.toast(tr('No recent files.'));
    const r = await pickFromList(tr('Recent files'), this.recent.map((e) => ({ label: e.name, hint: drivePathText(e.drive, e.path), value: e })), { placeholder: tr('Filter...') });
    if (r) await this.openNativeFile(new NativeFS(r.drive), r.path, r.name);
  },

  // --- encodings ------------------------------------------------------------

  pickEncoding(title, current, help) {
    const start = Math.max(0, encodingTable.findIndex((e) => e.encoding === current));
    return pickFromList(title, encodingTable.map((e) => ({ label: e.name, hint: e.encoding === current ? tr('current') : '', value: e })), { start, help });
  },
  async reopenWithEncoding(encoding) {
    const d = this.active;
    if (!d) return;
    if (!d.vfs || !d.path) return this.toast(tr('Only a file saved on disk can be reopened. Use Convert to encoding to change how this document is saved.'));
    let enc = encoding;
    if (!enc) {
      const e = await this.pickEncoding(tr('Reopen with encoding'), d.encoding, tr('Reads the file again from disk in this encoding. Use it when accented letters look wrong.'));
      if (!e) return;
      enc = e.encoding;
    }
    if (this.refuseLoading(d)) return;
    if (d.dirty && !(await confirmBox(tr('Reopen with encoding'), tr('"{name}" has unsaved changes. Reopening it from disk drops them.', { name: d.name }), tr('Reopen'), true))) return;
    try {
      const segs = [...d.path, d.name];
      const st = await d.vfs.stat(segs);
      if (st && st.size > EDITOR_LIMIT) {
        return this.toast(tr('"{name}" is {size} now: too big for the editor. Open it in the huge-file viewer instead.', { name: d.name, size: formatSize(st.size) }), 'error');
      }
      const bytes = await d.vfs.readBytes(segs);
      const dec = decodeChecked(bytes, enc);
      const caret = d.editor.selectionStart;
      Object.assign(d, { encoding: dec.encoding, bom: dec.bom, eol: dec.eol });
      keepReadBytes(d, dec, bytes);
      try { d.mtime = (await d.vfs.stat(segs))?.mtime ?? d.mtime; } catch { /* keeps the old time */ }
      this.markSaved(d, dec.text);
      d.editor.setValue(dec.text);
      d.editor.setSelection(Math.min(caret, dec.text.length));
      this.computeDirty(d);
      this.updateTab(d);
      this.updateTitle();
      this.updateStatus(d.editor.status());
      if ((enc === 'utf-8' || enc === 'utf-8-bom') && dec.text.includes('\uFFFD')) {
        this.toast(tr('Some bytes of "{name}" are not valid UTF-8 and show as �. Saving would write � instead of them.', { name: d.name }), 'error');
      } else this.toast(tr('Reopened as {enc}', { enc: encodingShortName(dec.encoding, dec.bom) }));
    } catch (e) { this.toast(errorText(e), 'error'); }
  },
  async convertEncodingPicker() {
    const d = this.active;
    if (!d) return;
    const e = await this.pickEncoding(tr('Convert to encoding'), d.encoding, tr('Keeps the text and changes how the file is saved (on the next save).'));
    if (e) await this.convertEncoding(e.encoding, e.bom);
  },
  async convertEncoding(encoding, bom) {
    const d = this.active;
    if (!d) return;
    const enc = encodingShortName(encoding, bom);
    if (d.encoding === encoding && d.bom === bom) return this.toast(tr('"{name}" is already {enc}.', { name: d.name, enc }));
    const u = unencodableChars(d.editor.getValue(), encoding);
    if (u.count && !(await confirmBox(tr('Convert to encoding'), tr('{enc} cannot store {n} character(s) of "{name}": {chars}. They would be saved as "?".',
      { enc, n: u.count, name: d.name, chars: u.chars.join(' ') }), tr('Convert anyway'), true))) return;
    d.encoding = encoding;
    d.bom = bom;
    this.computeDirty(d);
    this.updateTab(d);
    this.updateTitle();
    this.updateStatus(d.editor.status());
    this.toast(tr('"{name}" will be saved as {enc}', { name: d.name, enc }));
  },
  convertEol(eol) {
    const d = this.active;
    if (!d) return;
    // A file whose lines end in several ways keeps its bytes until one ending is chosen for all of them.
    const mixed = d.eol === eol && d.diskBytes?.mixedEol;
    if (d.eol === eol && !mixed) return this.toast(tr('"{name}" already uses {eol} line endings.', { name: d.name, eol: eolLabel(eol) }));
    d.eol = eol;
    if (mixed) {
      d.diskBytes = null;
      this.savedMeta.set(d.id, 'mixed line endings');
    }
    this.computeDirty(d);
    this.updateTab(d);
    this.updateTitle();
    this.updateStatus(d.editor.status());
    this.toast(tr('"{name}" will be saved with {eol} line endings', { name: d.name, eol: eolLabel(eol) }));
  },
  async encodingStatusClick() {
    if (this.viewerRefuses('enc.reopen')) return;
    const v = await pickFromList(tr('Encoding'), [
      { label: tr('Reopen with encoding...'), hint: tr('the text looks wrong'), value: 'reopen' },
      { label: tr('Convert to encoding...'), hint: tr('save it differently'), value: 'convert' }], { noFilter: true });
    if (v === 'reopen') await this.reopenWithEncoding();
    else if (v === 'convert') await this.convertEncodingPicker();
  },
  async eolStatusClick() {
    const d = this.active;
    if (!d || this.viewerRefuses('eol.convert')) return;
    const opts = [['\r\n', tr('Windows (CRLF)')], ['\n', tr('Unix (LF)')], ['\r', tr('classic Mac (CR)')]];
    const v = await pickFromList(tr('Line endings'), opts.map(([eol, label]) => ({ label, value: eol, hint: eol === d.eol ? tr('current') : '' })),
      { noFilter: true, start: Math.max(0, opts.findIndex(([e]) => e === d.eol)) });
    if (v) this.convertEol(v);
  },
};
