// The EditorConfig convention: reading ".editorconfig" files, their section
// globs, merging the files above a document (nearer files and later
// sections win, "unset" removes), and what the editor takes from the result.
import { trimBlanksEnd } from './lineops.js';

// Keys whose values are compared lower-cased.
const LOWER_KEYS = new Set(['indent_style', 'indent_size', 'tab_width', 'end_of_line', 'charset', 'trim_trailing_whitespace', 'insert_final_newline', 'root']);

/** The keys the status bar names, in its order. */
export const STATUS_KEYS = Object.freeze(['indent_style', 'indent_size', 'tab_width', 'end_of_line', 'charset', 'trim_trailing_whitespace', 'insert_final_newline']);

/** Most folders read for one document: its own and up to 31 above it. */
export const MAX_FOLDERS = 32;

/** A parsed file: {root, sections: [{glob, props}]}. */
export function parseEditorConfig(text) {
  const out = { root: false, sections: [] };
  let cur = null;
  for (const raw of String(text ?? '').split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    if (!line || line[0] === '#' || line[0] === ';') continue;
    if (line[0] === '[' && line[line.length - 1] === ']') {
      cur = { glob: line.slice(1, -1), props: {} };
      out.sections.push(cur);
      continue;
    }
    const at = line.search(/[=:]/);
    if (at <= 0) continue;
    const key = line.slice(0, at).trim().toLowerCase();
    if (!key) continue;
    let value = line.slice(at + 1).trim();
    if (LOWER_KEYS.has(key)) value = value.toLowerCase();
    if (cur) cur.props[key] = value;
    else if (key === 'root') out.root = value === 'true';
  }
  return out;
}

const escapeRe = (c) => c.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

// The index of the "}" that closes the "{" at `i`, counting nested braces and skipping escaped ones; -1 without one.
function closingBrace(g, i) {
  let depth = 0;
  for (let j = i; j < g.length; j++) {
    const c = g[j];
    if (c === '\\') { j++; continue; }
    if (c === '{') depth++;
    else if (c === '}' && --depth === 0) return j;
  }
  return -1;
}

// The pieces of a brace body split at its outer commas.
function outerItems(body) {
  const items = [];
  let depth = 0, start = 0;
  for (let j = 0; j < body.length; j++) {
    const c = body[j];
    if (c === '\\') { j++; continue; }
    if (c === '{') depth++;
    else if (c === '}') depth--;
    else if (c === ',' && depth === 0) { items.push(body.slice(start, j)); start = j + 1; }
  }
  items.push(body.slice(start));
  return items;
}

function numberRange(lo, hi) {
  const [a, b] = lo <= hi ? [lo, hi] : [hi, lo];
  if (b - a > 1000) return '-?\\d+';
  const list = [];
  for (let n = a; n <= b; n++) list.push(String(n));
  return '(?:' + list.join('|') + ')';
}

/** The regular-expression source of a glob, character by character. */
export function globSource(g) {
  let re = '';
  for (let i = 0; i < g.length; i++) {
    const c = g[i];
    if (c === '\\') { re += i + 1 < g.length ? escapeRe(g[++i]) : '\\\\'; continue; }
    if (c === '*') {
      if (g[i + 1] === '*') { re += '.*'; i++; } else re += '[^/]*';
      continue;
    }
    if (c === '?') { re += '[^/]'; continue; }
    if (c === '[') {
      const end = g.indexOf(']', i + 1);
      const body = end < 0 ? null : g.slice(i + 1, end);
      if (body === null || body.includes('/')) { re += '\\['; continue; }
      const neg = body[0] === '!';
      re += '[' + (neg ? '^' : '') + (neg ? body.slice(1) : body).replace(/\\/g, '\\\\').replace(/^\^/, '\\^') + ']';
      i = end;
      continue;
    }
    if (c === '{') {
      const end = closingBrace(g, i);
      if (end < 0) { re += '\\{'; continue; }
      const body = g.slice(i + 1, end);
      const range = /^(-?\d+)\.\.(-?\d+)$/.exec(body);
      const items = outerItems(body);
      if (range) re += numberRange(Number(range[1]), Number(range[2]));
      else if (items.length > 1) re += '(?:' + items.map(globSource).join('|') + ')';
      else re += '\\{' + globSource(body) + '\\}';
      i = end;
      continue;
    }
    re += escapeRe(c);
  }
  return re;
}

/**
 * A section glob as an expression over the path relative to the file's folder:
 * anchored there when it holds "/", else matching the name at any depth; null when it cannot be built.
 */
export function globToRegExp(glob) {
  let g = String(glob);
  let prefix = '';
  if (g.includes('/')) { if (g[0] === '/') g = g.slice(1); } else prefix = '(?:.*/)?';
  try { return new RegExp('^' + prefix + globSource(g) + '$'); } catch { return null; }
}

/** The property map of the files found (nearest first, each with the document's path relative to it). */
export function mergeEditorConfig(found) {
  const props = {};
  for (let i = found.length - 1; i >= 0; i--) {
    const { config, rel } = found[i];
    for (const s of config.sections) {
      const re = globToRegExp(s.glob);
      if (!re || !re.test(rel)) continue;
      for (const [k, v] of Object.entries(s.props)) {
        if (v === 'unset') delete props[k];
        else props[k] = v;
      }
    }
  }
  return props;
}

const CHARSETS = { latin1: ['latin1', false], 'utf-8': ['utf-8', false], 'utf-8-bom': ['utf-8-bom', true], 'utf-16le': ['utf-16le', true], 'utf-16be': ['utf-16be', true] };
const width = (v) => (/^\d+$/.test(v ?? '') && +v >= 1 && +v <= 16 ? +v : null);

/** What the editor takes from a property map: each field only when a property sets it. */
export function settingsOf(props) {
  const ec = {};
  if (props.indent_style === 'tab') ec.insertSpaces = false;
  else if (props.indent_style === 'space') ec.insertSpaces = true;
  const tw = width(props.tab_width) ?? width(props.indent_size);
  if (tw !== null) ec.tabWidth = tw;
  const eol = { lf: '\n', crlf: '\r\n', cr: '\r' }[props.end_of_line];
  if (eol) ec.eol = eol;
  if (Object.prototype.hasOwnProperty.call(CHARSETS, props.charset)) [ec.encoding, ec.bom] = CHARSETS[props.charset];
  if (props.trim_trailing_whitespace === 'true' || props.trim_trailing_whitespace === 'false') ec.trimTrailing = props.trim_trailing_whitespace === 'true';
  if (props.insert_final_newline === 'true' || props.insert_final_newline === 'false') ec.finalNewline = props.insert_final_newline === 'true';
  return ec;
}

/** The text cleaned up for saving: trailing blanks off and a final line feed on, as the settings ask. */
export function applyEditorConfigFixes(text, ec) {
  let t = String(text ?? '');
  if (ec?.trimTrailing) t = t.split('\n').map(trimBlanksEnd).join('\n');
  if (ec?.finalNewline && t !== '' && !t.endsWith('\n')) t += '\n';
  return t;
}

/** The folders whose ".editorconfig" a file in `path` reads, nearest first, at most 32. */
export function configFolders(path) {
  const out = [];
  for (let up = 0; up < MAX_FOLDERS && up <= path.length; up++) out.push(path.slice(0, path.length - up));
  return out;
}

/**
 * The property map of a file `name` in the folder `path`: `read` (folder
 * segments) gives that folder's parsed file or null; all are read at once,
 * then taken from the nearest up to the first that says root = true.
 */
export async function editorConfigFor(read, path, name) {
  const folders = configFolders(path);
  const configs = await Promise.all(folders.map((f) => read(f)));
  const found = [];
  for (const [i, config] of configs.entries()) {
    if (!config) continue;
    found.push({ config, rel: [...path.slice(folders[i].length), name].join('/') });
    if (config.root) break;
  }
  return mergeEditorConfig(found);
}

/** The status-bar item of a property map: {text, lines} ("EditorConfig" and its '{key} = {value}' lines), or null. */
export function editorConfigStatus(props) {
  const keys = STATUS_KEYS.filter((k) => props && Object.prototype.hasOwnProperty.call(props, k));
  return keys.length ? { text: 'EditorConfig', lines: keys.map((k) => `${k} = ${props[k]}`) } : null;
}
