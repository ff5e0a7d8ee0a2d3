// Find in files, the engine: candidate files from the back end (or a folder
// search where only that exists), read by eight readers at once and matched
// with the editor's own matcher; and replace in files with its checks that no
// file is written when the matches moved or writing it back would change
// other bytes.
import { findMatches, expandReplacement } from './search.js';
import { decodeText, encodeText, unencodableChars } from './encoding.js';

export const FIF_MAX_LINES = 1000;
export const FIF_EXCERPT = 400;
export const FIF_MAX_BYTES = 8 * 1024 * 1024;
const READERS = 8;

/** The listed lines of a text (at most 1000, excerpts of long lines) and the number of all matches. */
export function collectMatchLines(text, opts) {
  const matches = findMatches(text, opts.query, opts);
  const lines = [];
  let line = 1, lineStart = 0, scanned = 0;
  for (const m of matches) {
    if (lines.length >= FIF_MAX_LINES) break;
    for (let i = text.indexOf('\n', scanned); i >= 0 && i < m.start; i = text.indexOf('\n', i + 1)) { line++; lineStart = i + 1; }
    scanned = m.start;
    const nl = text.indexOf('\n', lineStart);
    const lineEnd = nl < 0 ? text.length : nl;
    const col = m.start - lineStart;
    const len = Math.min(m.end, lineEnd) - m.start;
    let body = text.slice(lineStart, lineEnd);
    let textCol = col;
    if (body.length > FIF_EXCERPT) {
      const u = Math.max(0, col - 80);
      const more = lineStart + u + FIF_EXCERPT < lineEnd;
      body = (u > 0 ? '…' : '') + body.slice(u, u + FIF_EXCERPT) + (more ? '…' : '');
      textCol = col - u + (u > 0 ? 1 : 0);
    }
    if (body.endsWith('\r')) body = body.slice(0, -1);
    lines.push({ line, col, len, text: body, textCol });
  }
  return { lines, count: matches.length };
}

/** Whether a relative path is left out by a leave-out list (split at ";", "," and blanks; "*" and "?" wildcards; whole segments, case ignored). */
export function excludedBy(exclude, segments) {
  const parts = String(exclude ?? '').split(/[;,\s]+/).filter(Boolean);
  if (!String(exclude ?? '').trim()) return false;
  if (!parts.length) return true;
  const res = parts.map((p) => new RegExp('^' + p.toLowerCase().replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$', 's'));
  return segments.some((s) => res.some((re) => re.test(s.toLowerCase())));
}

const isBinary = (bytes) => {
  if (bytes.length >= 2 && ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff))) return false;
  const n = Math.min(bytes.length, 8192);
  for (let i = 0; i < n; i++) if (bytes[i] === 0) return true;
  return false;
};

/** One folder search: {files, matches, skippedBinary, skippedLarge, unreadable, truncated, cancelled, scanned}. */
export async function findInFiles(fs, folder, opts, { cancelled = () => false, progress = () => {} } = {}) {
  const res = { files: [], matches: 0, skippedBinary: 0, skippedLarge: 0, unreadable: 0, truncated: false, cancelled: false, scanned: 0 };
  if (!opts.query || (!fs.findCandidates && !fs.search)) return res;
  const needle = opts.regex ? null : opts.query;
  const filters = String(opts.filters ?? '').trim() || '*';
  let list;
  let pageTests = false;
  if (fs.findCandidates) {
    const r = await fs.findCandidates(folder, { filters, exclude: opts.exclude ?? '', subfolders: !!opts.subfolders, gitignore: !!opts.gitignore, needle },
      { cancelled, onProgress: (scanned, hits) => progress(folder.join('\\'), hits, scanned) });
    res.truncated = !!r.truncated;
    res.skippedBinary = r.skippedBinary ?? 0;
    res.skippedLarge = r.skippedLarge ?? 0;
    res.unreadable = r.unreadable ?? 0;
    list = r.files ?? [];
  } else {
    pageTests = true;
    const hits = await fs.search(folder, filters, needle, { cancelled, onDir: (dir, n) => progress((dir ?? []).join('\\'), n, 0) });
    res.truncated = hits.length >= 3000;
    const coll = new Intl.Collator(undefined, { sensitivity: 'base' });
    list = hits.filter((h) => !h.isDir).map((h) => h.path).filter((p) => {
      const rel = p.slice(folder.length);
      if (!opts.subfolders && rel.length > 1) return false;
      return !excludedBy(opts.exclude, rel);
    }).sort((a, b) => coll.compare(a.join(''), b.join('')));
  }
  const found = new Array(list.length);
  let next = 0, done = 0;
  const worker = async () => {
    while (next < list.length) {
      if (cancelled()) { res.cancelled = true; return; }
      const i = next++;
      const segs = list[i];
      res.scanned++;
      try {
        let bytes;
        if (fs.readBytes) bytes = await fs.readBytes(segs);
        else {
          const st = fs.stat ? await fs.stat(segs) : null;
          if (st && st.size > FIF_MAX_BYTES) { res.skippedLarge++; continue; }
          bytes = new Uint8Array(await (await fs.read(segs)).arrayBuffer());
        }
        if (pageTests && bytes.length > FIF_MAX_BYTES) res.skippedLarge++;
        else if (pageTests && isBinary(bytes)) res.skippedBinary++;
        else {
          const { lines, count } = collectMatchLines(decodeText(bytes).text, opts);
          if (count) found[i] = { path: segs.slice(0, -1), name: segs[segs.length - 1], lines, count };
        }
      } catch {
        res.unreadable++;
      } finally {
        done++;
        progress(segs.join('\\'), done, list.length);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(READERS, list.length) }, worker));
  res.files = found.filter(Boolean);
  res.matches = res.files.reduce((s, f) => s + f.count, 0);
  if (cancelled()) res.cancelled = true;
  return res;
}

/** The "line:col" key of a match, as the panel's check boxes name it. */
function matchKeys(text, matches) {
  const keys = [];
  let line = 1, lineStart = 0, scanned = 0;
  for (const m of matches) {
    for (let i = text.indexOf('\n', scanned); i >= 0 && i < m.start; i = text.indexOf('\n', i + 1)) { line++; lineStart = i + 1; }
    scanned = m.start;
    keys.push(line + ':' + (m.start - lineStart));
  }
  return keys;
}

/** The text with every match (or only those whose key is in `picked`) replaced, and the number replaced. */
export function replaceMatchesInText(text, opts, replacement, picked) {
  const matches = findMatches(text, opts.query, opts);
  const keys = picked ? matchKeys(text, matches) : null;
  let out = '', last = 0, n = 0;
  matches.forEach((m, i) => {
    if (picked && !picked.has(keys[i])) return;
    out += text.slice(last, m.start) + expandReplacement(replacement, m, !!opts.regex);
    last = m.end;
    n++;
  });
  return { text: n ? out + text.slice(last) : text, count: n };
}

/** How many matches of the text have their key in the picked set. */
export function countPickedMatches(text, opts, picked) {
  return matchKeys(text, findMatches(text, opts.query, opts)).filter((k) => picked.has(k)).length;
}

/**
 * Replaces in the listed files: an open tab is changed in its editor (left
 * unsaved); a file on disk only when its checked matches are where they were,
 * its bytes come back unchanged from its own decoding, and its encoding can
 * store the new text. Answers {files, replaced, inTabs, skipped: [{name, reason}]}.
 */
export async function replaceInFiles(io, results, opts, replacement, docFor, { cancelled = () => false, progress = () => {} } = {}, pickedOf = null) {
  const report = { files: 0, replaced: 0, inTabs: 0, skipped: [] };
  for (let i = 0; i < results.length; i++) {
    if (cancelled()) break;
    const f = results[i];
    const segs = [...f.path, f.name];
    progress(segs.join('\\'), i, results.length);
    const picked = pickedOf ? pickedOf(f) : null;
    try {
      const doc = docFor(f);
      if (doc) {
        const text = doc.editor.getValue();
        if (picked && countPickedMatches(text, opts, picked) !== picked.size) { report.skipped.push({ name: f.name, reason: 'changed' }); continue; }
        const r = replaceMatchesInText(text, opts, replacement, picked);
        if (r.count) {
          doc.editor.replaceAll(r.text);
          report.files++;
          report.inTabs++;
          report.replaced += r.count;
        }
        continue;
      }
      const bytes = await io.read(segs);
      const dec = decodeText(bytes);
      if (picked && countPickedMatches(dec.text, opts, picked) !== picked.size) { report.skipped.push({ name: f.name, reason: 'changed' }); continue; }
      const r = replaceMatchesInText(dec.text, opts, replacement, picked);
      if (!r.count) continue;
      const again = encodeText(dec.text, dec.encoding, dec.bom, dec.eol);
      if (again.length !== bytes.length || again.some((b, k) => b !== bytes[k])) { report.skipped.push({ name: f.name, reason: 'roundtrip' }); continue; }
      if (unencodableChars(r.text, dec.encoding).count) { report.skipped.push({ name: f.name, reason: 'encoding' }); continue; }
      await io.write(segs, encodeText(r.text, dec.encoding, dec.bom, dec.eol));
      report.files++;
      report.replaced += r.count;
    } catch (e) {
      report.skipped.push({ name: f.name, reason: e?.message ?? String(e) });
    }
  }
  return report;
}
