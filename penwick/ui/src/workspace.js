// The workspace's pure parts: the stored record, display paths, the natural
// order of the tree, the file index for "Go to anything" and its ranking,
// and the rules for new names.
import { tr } from './i18n.js';
import { fuzzyScore } from './fuzzy.js';

export const WS_INDEX_LIMIT = 20000;
export const WS_INDEX_DEPTH = 24;
export const WS_DEFAULT_WIDTH = 260;

/** Dependency and build folders: the tree asks before opening them and the index never enters them. */
export const HEAVY_FOLDER_NAMES = new Set(['node_modules', 'bower_components', '.git', '.svn', '.hg', '.idea', '.vs', '__pycache__', '.pytest_cache',
  '.mypy_cache', '.gradle', 'target', 'dist', 'build', 'out', '.next', '.nuxt', '.cache', 'coverage', 'vendor']);
export const isHeavyFolder = (name) => HEAVY_FOLDER_NAMES.has(String(name).toLowerCase());

/** A stored workspace record when it is well formed, else null. */
export function readWorkspace(v) {
  if (!v || typeof v !== 'object' || typeof v.drive !== 'string' || !v.drive || !Array.isArray(v.path) || !v.path.every((p) => typeof p === 'string')) return null;
  const name = typeof v.name === 'string' && v.name ? v.name : v.path.length ? v.path[v.path.length - 1] : v.drive + ':';
  const ws = { drive: v.drive, path: [...v.path], name };
  if (Array.isArray(v.expanded)) ws.expanded = v.expanded.filter((p) => typeof p === 'string');
  return ws;
}

export const folderKey = (segs) => segs.join('/');
export const workspaceKey = (ws) => (ws ? ws.drive + '|' + ws.path.join('/') : '');

/** "C:\a\b" on one-letter drives, "/a/b" on others. */
export function displayPath(drive, segs) {
  return String(drive).length === 1 ? String(drive).toUpperCase() + ':\\' + segs.join('\\') : '/' + segs.join('/');
}
/**
 * The path the system itself uses, for command lines: on Linux a drive is the
 * folder `fs_info` reports as its root, so "C:\home\ann" would name nothing
 * to a shell. Drives without a local root (network shares, unknown ids) and
 * other platforms keep the display path.
 */
export function systemPath(drive, segs, info) {
  if (info?.platform !== 'linux') return displayPath(drive, segs);
  const d = (info.drives ?? []).find((x) => String(x.id).toUpperCase() === String(drive).toUpperCase());
  const root = typeof d?.root === 'string' && d.root.startsWith('/') ? d.root.replace(/\/+$/, '') : null;
  if (root === null) return displayPath(drive, segs);
  return segs.length ? root + '/' + segs.join('/') : root || '/';
}
/** The workspace's path for tooltips: the drive as stored, ":\" and the segments. */
export const workspacePathText = (ws) => ws.drive + ':\\' + ws.path.join('\\');

const TOKEN = /\d+|\p{L}+|[^\d\p{L}]+/gu;

/** Names in the order people expect: digit runs by value (the shorter run first when equal), case ignored, then plain order. */
export function naturalCompare(a, b) {
  const ta = a.toLowerCase().match(TOKEN) ?? [], tb = b.toLowerCase().match(TOKEN) ?? [];
  const n = Math.min(ta.length, tb.length);
  for (let i = 0; i < n; i++) {
    const x = ta[i], y = tb[i];
    const dx = x.charCodeAt(0) >= 48 && x.charCodeAt(0) <= 57, dy = y.charCodeAt(0) >= 48 && y.charCodeAt(0) <= 57;
    if (dx && dy) {
      const vx = x.replace(/^0+(?=\d)/, ''), vy = y.replace(/^0+(?=\d)/, '');
      if (vx.length !== vy.length) return vx.length - vy.length;
      if (vx !== vy) return vx < vy ? -1 : 1;
      if (x.length !== y.length) return x.length - y.length;
      continue;
    }
    if (x !== y) return x < y ? -1 : 1;
  }
  if (ta.length !== tb.length) return ta.length - tb.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Folders first, then files, each in natural order. */
export function sortEntries(entries) {
  return [...entries].sort((x, y) => (x.isDir === y.isDir ? naturalCompare(x.name, y.name) : x.isDir ? -1 : 1));
}

/**
 * The files below the workspace folder, breadth first: at most 20,000, no
 * deeper than 24 folders, never inside dependency folders or folders whose
 * name begins with "."; a folder that cannot be listed is left out.
 */
export async function indexWorkspace(vfs, root, limits = {}) {
  const limit = limits.files ?? WS_INDEX_LIMIT, maxDepth = limits.depth ?? WS_INDEX_DEPTH;
  const out = [];
  const queue = [{ rel: [], depth: 0 }];
  while (queue.length && out.length < limit) {
    const { rel, depth } = queue.shift();
    let entries;
    try { entries = await vfs.list([...root, ...rel]); } catch { continue; }
    for (const e of sortEntries(entries)) {
      if (e.isDir) {
        if (depth < maxDepth && !isHeavyFolder(e.name) && !e.name.startsWith('.')) queue.push({ rel: [...rel, e.name], depth: depth + 1 });
        continue;
      }
      out.push({ path: [...root, ...rel], name: e.name, rel: [...rel, e.name].join('/') });
      if (out.length >= limit) return out;
    }
  }
  return out;
}

/** The best workspace files for a query: the fuzzy score on the path, or on the name plus 60, whichever is higher. */
export function rankWorkspaceFiles(query, files, limit = 40) {
  const ranked = [];
  files.forEach((f, i) => {
    const byPath = fuzzyScore(query, f.rel), byName = fuzzyScore(query, f.name);
    if (!byPath && !byName) return;
    ranked.push({ f, i, score: Math.max(byPath ? byPath.score : -Infinity, byName ? byName.score + 60 : -Infinity) });
  });
  ranked.sort((x, y) => y.score - x.score || x.i - y.i);
  return ranked.slice(0, limit).map((r) => r.f);
}

const BAD_NAME_CHARS = ['\\', '/', ':', '*', '?', '"', '<', '>', '|'];

/** The message for a name the tree refuses, or null. */
export function nameProblem(name) {
  if (name === '.' || name === '..' || BAD_NAME_CHARS.some((c) => name.includes(c))) {
    return tr('A name cannot contain ') + BAD_NAME_CHARS.slice(0, -1).map((c) => c + ' ').join('') + BAD_NAME_CHARS[BAD_NAME_CHARS.length - 1] + '.';
  }
  return null;
}

/** The sidebar's width limits for a window width: 160 up to half the window, at least 200 and at most 600. */
export function clampWsWidth(width, windowWidth) {
  const upper = Math.min(600, Math.max(200, (windowWidth || 1200) / 2));
  const w = Number.isFinite(width) ? width : WS_DEFAULT_WIDTH;
  return Math.round(Math.max(160, Math.min(upper, w)));
}
