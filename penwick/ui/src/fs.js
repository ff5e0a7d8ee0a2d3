// The page's file client: `NativeFS` turns each file operation into one
// back-end command on one drive and the back end's sentences into errors,
// and `DiskBackupStore` keeps unsaved texts through the backup commands.
import { invoke, Channel, closeChannel, newOp, cancellable } from './native.js';
import { tr } from './i18n.js';
import { drivePathText } from './format.js';

export const CHUNK = 8 * 1024 * 1024;

export class CancelError extends Error {
  constructor() { super('Cancelled'); this.name = 'CancelError'; }
}

function textOf(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

export async function fsCall(cmd, args, options, call = invoke) {
  try {
    return await call(cmd, args, options);
  } catch (e) {
    const t = textOf(e);
    if (t === 'Cancelled') throw new CancelError();
    throw new Error(t);
  }
}

const bytesOf = (v) => (v instanceof Uint8Array ? v : v instanceof ArrayBuffer ? new Uint8Array(v)
  : ArrayBuffer.isView(v) ? new Uint8Array(v.buffer, v.byteOffset, v.byteLength) : new Uint8Array(0));

/** JSON text percent-encoded like a URI component, for the "x-lm" header. */
export const encodeHeader = (obj) => encodeURIComponent(JSON.stringify(obj));

const randomTag = () => {
  const abc = 'abcdefghijklmnopqrstuvwxyz0123456789';
  let s = '';
  for (let i = 0; i < 12; i++) s += abc[Math.floor(Math.random() * abc.length)];
  return s;
};

/** Bytes `from` to `to` of byte arrays taken as one run: a view when one array holds them, else a copy. */
export function partsBetween(parts, from, to) {
  let at = 0, k = 0;
  while (k < parts.length && at + parts[k].length <= from) at += parts[k++].length;
  if (k < parts.length && to - at <= parts[k].length) return parts[k].subarray(from - at, to - at);
  const out = new Uint8Array(to - from);
  for (let o = 0; k < parts.length && o < out.length; at += parts[k++].length) {
    const p = parts[k], s = Math.max(0, from - at), e = Math.min(p.length, to - at);
    if (e > s) { out.set(p.subarray(s, e), o); o += e - s; }
  }
  return out;
}

// The messages of a command's channels all come before its answer; after it the channels are let go,
// or the shell would keep their handlers, and a search's results in them, for as long as the page runs.
async function closing(call, ...channels) {
  try { return await call; } finally { for (const c of channels) closeChannel(c); }
}

/** The back end's sentence for a write whose folder takes no new file. */
const FOLDER_NOT_WRITABLE = 'The folder cannot be written';

export class NativeFS {
  constructor(drive, call = invoke) {
    this.drive = String(drive).toUpperCase();
    this.id = 'native-' + this.drive;
    this.label = this.drive + ':';
    this.native = true;
    this.call = call;
  }
  fc(cmd, args, options) { return fsCall(cmd, args, options, this.call); }
  P(path) { return { drive: this.drive, path: [...path] }; }

  list(path) { return this.fc('fs_list', this.P(path)); }
  async space(path = []) { try { return await this.call('fs_space', this.P(path)); } catch { return null; } }
  async stat(path) {
    const e = await this.fc('fs_stat', this.P(path));
    if (path.length === 0 && e) return { ...e, isDir: true };
    return e ?? null;
  }
  async read(path) {
    const [entry, bytes] = await Promise.all([this.stat(path), this.readBytes(path)]);
    const name = path.length ? path[path.length - 1] : '';
    const lastModified = entry && entry.mtime ? entry.mtime : Date.now();
    return new File([bytesOf(bytes)], name, { lastModified });
  }
  async readBytes(path) { return bytesOf(await this.fc('fs_read', { ...this.P(path), limit: null })); }
  async readHead(path, n) { return bytesOf(await this.fc('fs_read', { ...this.P(path), limit: n })); }
  async readRange(path, offset, len) { return bytesOf(await this.fc('fs_read_range', { ...this.P(path), offset, len })); }

  /**
   * Writes a blob in 8 MiB chunks through a part file; the last chunk replaces the target. `data`
   * may also be byte arrays (`options.mtime` their time), taken as they are: a blob of a large
   * text's bytes is copied to the engine's blob store and read back a chunk at a time, slowly.
   */
  async write(path, data, options = {}) {
    const tag = randomTag();
    const parts = Array.isArray(data) ? data : null;
    const stamp = parts ? options.mtime : data.lastModified;
    const mtime = stamp ? stamp : Date.now();
    const size = parts ? parts.reduce((n, p) => n + p.length, 0) : data.size;
    let offset = 0;
    try {
      do {
        if (options.cancelled?.()) throw new CancelError();
        const end = Math.min(size, offset + CHUNK);
        const bytes = parts ? partsBetween(parts, offset, end) : new Uint8Array(await data.slice(offset, end).arrayBuffer());
        const hdr = { drive: this.drive, path: [...path], tag, append: offset > 0, last: end >= size, mtime };
        await this.fc('fs_write', bytes, { headers: { 'x-lm': encodeHeader(hdr) } });
        options.onProgress?.(bytes.length);
        offset = end;
      } while (offset < size);
    } catch (e) {
      try { await this.call('fs_abort_write', { ...this.P(path), tag }); } catch { /* the first error is the one shown */ }
      // The back end cannot make the file's part file there; the folder is what the user must change.
      if (e?.message === FOLDER_NOT_WRITABLE) {
        throw new Error(tr('The folder "{folder}" cannot be written, so the file cannot be saved there', { folder: drivePathText(this.drive, path.slice(0, -1)) }));
      }
      throw e;
    }
  }
  mkdir(path) { return this.fc('fs_mkdir', this.P(path)); }
  remove(path, options = {}) { return this.fc('fs_remove', { ...this.P(path), trash: !!options.trash }); }
  rename(from, to) { return this.fc('fs_rename', { fd: this.drive, fp: [...from], td: this.drive, tp: [...to] }); }
  async copyWithin(from, target, to, options = {}) {
    if (!(target instanceof NativeFS)) return false;
    const op = newOp();
    const progress = Channel((n) => options.onProgress?.(n));
    try {
      await cancellable(this.fc('fs_copy', { fd: this.drive, fp: [...from], td: target.drive, tp: [...to], op, progress }), op, options.cancelled);
    } finally {
      closeChannel(progress);
      this.call('fs_op_done', { op }).catch(() => {});
    }
    return true;
  }
  du(path, cancelled) { const op = newOp(); return cancellable(this.fc('fs_du', { ...this.P(path), op }), op, cancelled); }
  hash(path, cancelled) { const op = newOp(); return cancellable(this.fc('fs_hash', { ...this.P(path), op }), op, cancelled); }
  search(path, pattern, needle, options = {}) {
    const op = newOp();
    const progress = Channel((m) => options.onDir?.(m.dir, m.hits));
    return closing(cancellable(this.fc('fs_search', { ...this.P(path), pattern, needle, op, progress }), op, options.cancelled), progress);
  }
  /** With `onFiles`, the back end also sends the kept files' texts, in batches as it finds them (the answer says `streamed`). */
  findCandidates(path, search, options = {}) {
    const op = newOp();
    const progress = Channel((m) => options.onProgress?.(m.scanned, m.hits));
    const args = { ...this.P(path), ...search, op, progress };
    if (options.onFiles) args.found = Channel((m) => options.onFiles(m.files));
    return closing(cancellable(this.fc('fs_find_candidates', args), op, options.cancelled), progress, args.found);
  }
  static watch(files, call = invoke) { return fsCall('watch_set', { files }, undefined, call); }
  absPath(path) { return this.fc('fs_abs', this.P(path)); }
  open(path) { return this.fc('sys_open', this.P(path)); }
  /** `line` runs through the shell with `args` as its positional parameters. */
  run(path, line, args = []) { return this.fc('sys_run', { ...this.P(path), line, args }); }
  terminal(path) { return this.fc('sys_terminal', this.P(path)); }
}

/** Unsaved texts in the back end's backups folder. */
// Texts from this length on are backed up as raw bytes.
export const RAW_BACKUP_FROM = 32 * 1024;
const utf8 = new TextEncoder();
const BLOCK = 1 << 16;

/** The UTF-8 blocks of a text handle (`length`, `sliceString(from, to)`), a block of text at a time. */
function* utf8Blocks(text) {
  const len = text.length;
  for (let p = 0; p < len;) {
    let q = Math.min(len, p + BLOCK);
    let s = text.sliceString(p, q);
    // A block does not end between the two halves of a surrogate pair.
    const last = s.charCodeAt(s.length - 1);
    if (q < len && last >= 0xd800 && last <= 0xdbff) s = text.sliceString(p, ++q);
    yield utf8.encode(s);
    p = q;
  }
}
function joinBytes(parts, total) {
  const out = new Uint8Array(total);
  let at = 0;
  for (const b of parts) { out.set(b, at); at += b.length; }
  return out;
}
const asHandle = (text) => (typeof text === 'string' ? { length: text.length, sliceString: (a, b) => text.slice(a, b) } : text);

/**
 * The UTF-8 bytes of a text, or of a text handle (`length`, `sliceString(from, to)`, and
 * `toString()` for the whole text, as an editor's snapshot has) read a block at a time, so that
 * no one string of a long text is made.
 */
export function utf8Of(text) {
  if (typeof text === 'string' || typeof text?.sliceString !== 'function') return utf8.encode(String(text));
  const parts = [];
  let total = 0;
  for (const b of utf8Blocks(text)) { parts.push(b); total += b.length; }
  return joinBytes(parts, total);
}

/**
 * The same bytes made a few milliseconds at a time, the page's other work (the next key)
 * going on between: a long text's backup at a pause in typing does not hold up the key after it.
 * The text must not change meanwhile (a string, or an editor's snapshot, which never does).
 */
export async function utf8OfInSlices(text, sliceMs = 4, into = null) {
  if (typeof text?.iterLines === 'function') return utf8OfLines(text, sliceMs, into);
  const parts = [];
  let total = 0, until = performance.now() + sliceMs;
  for (const b of utf8Blocks(asHandle(typeof text?.sliceString === 'function' ? text : String(text)))) {
    parts.push(b);
    total += b.length;
    if (performance.now() > until) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      until = performance.now() + sliceMs;
    }
  }
  return joinBytes(parts, total);
}

/**
 * The same for a handle that walks its lines (`iterLines()`, joined by "\n"), written straight
 * into one buffer (`into`, when it is large enough): the backup at each pause in typing makes no
 * strings or blocks of a long text on the way, which the page would otherwise collect a few
 * seconds later. Answers a view on the buffer.
 */
async function utf8OfLines(text, sliceMs, into) {
  let out = into instanceof Uint8Array && into.length >= text.length ? into : new Uint8Array(text.length + 1024);
  let at = 0, lines = 0, sinceCheck = 0;
  let until = performance.now() + sliceMs;
  const room = (n) => {
    if (at + n <= out.length) return;
    const bigger = new Uint8Array(Math.max(out.length * 2, at + n));
    bigger.set(out.subarray(0, at));
    out = bigger;
  };
  for (const line of text.iterLines()) {
    if (lines++) { room(1); out[at++] = 10; }
    for (let p = 0, n = line.length; p < n;) {
      let q = Math.min(n, p + BLOCK);
      const last = line.charCodeAt(q - 1);
      if (q < n && last >= 0xd800 && last <= 0xdbff) q++;
      room(q - p);
      let i = p;
      for (; i < q; i++) {
        const c = line.charCodeAt(i);
        if (c >= 0x80) break;
        out[at++] = c;
      }
      if (i < q) {
        room(3 * (q - i));
        at += utf8.encodeInto(line.slice(i, q), out.subarray(at)).written;
      }
      sinceCheck += q - p;
      p = q;
    }
    if (++sinceCheck >= BLOCK) {
      sinceCheck = 0;
      if (performance.now() > until) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        until = performance.now() + sliceMs;
      }
    }
  }
  return out.subarray(0, at);
}

// Long texts up to this many characters are backed up through one buffer kept for it, so that
// the backup of a long text at each pause in typing leaves no new block behind.
const REUSED_UP_TO = 16 * 1024 * 1024;

export class DiskBackupStore {
  constructor(call = invoke) {
    this.call = call;
    this.spare = null;
    this.spareBusy = false;
  }
  async get(key) { const v = await fsCall('backup_get', { key }, undefined, this.call); return v === null ? undefined : v; }
  /** `text`: a text, or a long text's handle (see utf8Of). */
  async put(key, text) {
    let header = null;
    try { header = text.length >= RAW_BACKUP_FROM ? encodeURIComponent(key) : null; } catch { /* a key that is not well-formed goes as JSON */ }
    // A long text goes as its UTF-8 bytes with the key in a header: no JSON of it is made
    // here or read by the back end, and no script message carries the whole text.
    if (header !== null) {
      // The buffer is written again only after the back end has answered, which it does once it
      // holds the whole body.
      const reuse = !this.spareBusy && typeof text.iterLines === 'function' && text.length <= REUSED_UP_TO;
      if (reuse) this.spareBusy = true;
      try {
        const bytes = await utf8OfInSlices(text, 4, reuse ? this.spare : null);
        if (reuse && bytes.byteOffset === 0 && bytes.buffer.byteLength <= REUSED_UP_TO * 3) this.spare = new Uint8Array(bytes.buffer);
        await fsCall('backup_put', bytes, { headers: { 'x-backup-key': header } }, this.call);
      } finally {
        if (reuse) this.spareBusy = false;
      }
    }
    // A lone surrogate half (no character) is stored as U+FFFD, as the UTF-8 of a long text has it:
    // the back end takes only well-formed text.
    else await fsCall('backup_put', { key, text: String(text).toWellFormed() }, undefined, this.call);
  }
  async delete(key) { await fsCall('backup_delete', { key }, undefined, this.call); }
  keys() { return fsCall('backup_keys', {}, undefined, this.call); }
}
