// Skin files, the gallery and the custom-skin store's rules: what a skin
// file looks like on disk, how an imported or downloaded one is checked and
// completed, and the ids new skins get: a skin made from a name gets one no
// other skin has, a file's skin keeps its own and replaces the one stored under it.

/** Where the maker's skin gallery lists its skins. */
export const GALLERY_INDEX_URL = 'https://penwick.tramsel.app/skins/index.json';

export const MAX_VARS = 400;
export const MAX_VALUE = 600;
export const MAX_CSS = 20000;
export const MAX_NAME = 200;
export const MAX_SKIN_FILE = 1 << 20;

const slugOf = (s) => String(s).toLowerCase().replace(/[^a-z0-9]+/g, '-');

/** "<name>.skin.json" with the name cleaned for any file system. */
export function skinFileName(name) {
  const base = String(name ?? '').trim().replace(/[^A-Za-z0-9_ \-]/g, '').trim().replace(/\s+/g, '-');
  return (base || 'skin') + '.skin.json';
}

/** The text of a skin file: id, name, dark, vars and css (only when present), two-space indented, one newline. */
export function skinFileText(skin) {
  const out = { id: skin.id, name: skin.name, dark: !!skin.dark, vars: skin.vars };
  if (skin.css) out.css = skin.css;
  return JSON.stringify(out, null, 2) + '\n';
}

// A value may not load anything from outside or run anything: url(,
// @import and expression( are refused in any case, spaces allowed before "(".
const UNSAFE = /url\s*\(|@import|expression\s*\(/i;

/** The checks a skin's variables must pass; an error word or null. */
export function checkVars(vars) {
  if (!vars || typeof vars !== 'object' || Array.isArray(vars)) return 'no vars';
  const entries = Object.entries(vars);
  for (const [k, v] of entries) if (typeof v !== 'string') return 'vars.' + k;
  return null;
}

function checkVarValues(vars) {
  const entries = Object.entries(vars);
  if (entries.length > MAX_VARS) return 'too many vars';
  for (const [k, v] of entries) {
    if (v.length > MAX_VALUE) return 'vars.' + k + ' too long';
    if (UNSAFE.test(v)) return 'vars.' + k;
  }
  return null;
}

/** A gallery skin from its text, or { error } with the word naming what is wrong. */
export function validateGallerySkin(text) {
  let data;
  try { data = JSON.parse(text); } catch { return { error: 'not JSON' }; }
  if (!data || typeof data !== 'object' || Array.isArray(data)) return { error: 'not a skin' };
  const bad = checkVars(data.vars);
  if (bad) return { error: bad };
  if (typeof data.name !== 'string' || !data.name.trim()) return { error: 'no name' };
  const err = checkVarValues(data.vars);
  if (err) return { error: err };
  return { skin: { id: data.id === undefined || data.id === null ? '' : String(data.id), name: data.name.trim().slice(0, MAX_NAME), dark: data.dark !== false, vars: { ...data.vars } } };
}

/** The skin of an imported skin file; throws the sentence or word to show. */
export function parseSkinJson(text) {
  if (typeof text !== 'string' || text.length > MAX_SKIN_FILE) throw new Error('too large');
  let data;
  try { data = JSON.parse(text); } catch (e) { throw new Error(e.message); }
  if (!data || typeof data !== 'object' || Array.isArray(data) || !data.vars || typeof data.vars !== 'object' || Array.isArray(data.vars))
    throw new Error('Skin JSON needs a "vars" object.');
  const bad = checkVars(data.vars) ?? checkVarValues(data.vars);
  if (bad) throw new Error(bad);
  const name = data.name === undefined || data.name === null ? 'Custom skin' : String(data.name).slice(0, MAX_NAME);
  const id = data.id === undefined || data.id === null || data.id === '' ? 'custom-' + slugOf(name) : String(data.id);
  const skin = { id, name, dark: data.dark !== false, vars: { ...data.vars } };
  if (data.css !== undefined && data.css !== null) {
    const css = String(data.css);
    if (css.length > MAX_CSS) throw new Error('css too long');
    if (UNSAFE.test(css)) throw new Error('css');
    if (css) skin.css = css;
  }
  return skin;
}

/** The id itself when free, else the id with "-2", "-3", … for the first free one. */
export function freeId(id, ids) {
  const taken = ids instanceof Set ? ids : new Set(ids);
  if (!taken.has(id)) return id;
  for (let n = 2; ; n++) if (!taken.has(id + '-' + n)) return id + '-' + n;
}

/** "custom-" + the name's slug (40 characters at most), numbered when taken. */
export function uniqueSkinId(name, ids) {
  const slug = String(name ?? '').trim().toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40) || 'skin';
  return freeId('custom-' + slug, ids);
}

/**
 * A new custom skin made complete for storing: the default dark skin's variables
 * under its own (minus the backgrounds its own colours replace). Its id stays its
 * own, so a file imported again replaces what it stored the first time.
 */
export function completeCustomSkin(skin, defaults) {
  const own = skin.vars ?? {};
  const has = (n) => Object.hasOwn(own, n) || Object.hasOwn(own, '--' + n);
  const base = { ...defaults };
  if (has('bg')) delete base['app-bg'];
  if (has('panel')) delete base['panel-bg'];
  if (has('dialog')) delete base['dialog-bg'];
  const out = { id: String(skin.id), name: String(skin.name), dark: !!skin.dark, vars: { ...base, ...own } };
  if (skin.css) out.css = skin.css;
  return out;
}

/** Stored custom skins that are well-formed records; anything else is left out. */
export function storedCustomSkins(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((s) => s && typeof s === 'object' && typeof s.id === 'string' && typeof s.name === 'string'
    && s.vars && typeof s.vars === 'object' && !Array.isArray(s.vars))
    .map((s) => {
      const out = { id: s.id, name: s.name, dark: !!s.dark, vars: Object.fromEntries(Object.entries(s.vars).filter(([, v]) => typeof v === 'string')) };
      if (typeof s.css === 'string' && s.css) out.css = s.css;
      return out;
    });
}

/** The gallery's rows from its index (an array or { skins: [...] }) read at `indexUrl`. */
export function parseGalleryIndex(data, indexUrl) {
  const list = Array.isArray(data) ? data : data && typeof data === 'object' && Array.isArray(data.skins) ? data.skins : [];
  const rows = [];
  for (const e of list) {
    if (!e || typeof e !== 'object' || Array.isArray(e)) continue;
    if (typeof e.name !== 'string' || !e.name.trim() || typeof e.url !== 'string' || !e.url.trim()) continue;
    let url;
    try { url = new URL(e.url.trim(), indexUrl); } catch { continue; }
    // Only the web: a gallery may not point the page at the user's own files.
    if (url.protocol.toLowerCase() !== 'https:') continue;
    const row = { name: e.name.trim(), dark: e.dark !== false, url: url.href };
    if (typeof e.author === 'string' && e.author.trim()) row.author = e.author.trim();
    if (typeof e.about === 'string' && e.about.trim()) row.about = e.about.trim();
    rows.push(row);
  }
  return rows;
}

/**
 * The id a downloaded gallery skin keeps: its own when non-empty and free, else "gallery-" + the
 * entry name's slug, the same each time, so keeping that skin again replaces the one kept before.
 */
export function galleryId(skin, entryName, ids) {
  const taken = ids instanceof Set ? ids : new Set(ids);
  if (skin.id && !taken.has(skin.id)) return skin.id;
  return 'gallery-' + slugOf(entryName);
}
