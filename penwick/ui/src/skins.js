// The editor page's skins: the built-in table followed by the stored custom
// skins, the current skin (read from the setting `skin` once at load), and
// the store of custom skins. Applying lives in the shared skin system.
import { builtinSkins, findSkin } from '../../../skins/table/skins.js';
import { applyEditorSkin } from '../../../skins/apply/apply.js';
import { completeCustomSkin, storedCustomSkins } from '../../../skins/tools/skinfile.js';
import { readSetting, writeSetting, storeSetting } from './settings.js';

export const SKINS = builtinSkins('editor');
let currentId = null;

export const customSkins = () => storedCustomSkins(readSetting('customSkins', []));
/** Built-in skins, then the stored custom skins in stored order. */
export const allSkins = () => [...SKINS, ...customSkins()];
/** The skin of an id: the first match in `allSkins`, else `tramsel`. */
export const skinById = (id) => findSkin(allSkins(), id);
export const currentSkinId = () => (currentId ??= String(readSetting('skin', 'tramsel')));
export const currentSkin = () => skinById(currentSkinId());
// The lower-case names of the system's font families, once the window has said them.
let installedFonts = null;
/** Takes the system's font families (a list of names); answers whether the skin's font lists may change. */
export function setInstalledFonts(names) {
  if (!Array.isArray(names) || !names.length) return false;
  installedFonts = new Set(names.filter((n) => typeof n === 'string').map((n) => n.toLowerCase()));
  return true;
}
/**
 * Applies without storing (previews). A built-in skin's font lists keep only the families the
 * system has; a custom skin's are the user's own, and may name a font installed since the start.
 */
export const applySkin = (skin, doc = document) => applyEditorSkin(skin, doc, SKINS.includes(skin) ? installedFonts : null);

/** Makes the id (or `tramsel`) the current skin, stores it and applies it. */
export function selectSkin(id) {
  const skin = skinById(id);
  currentId = skin.id;
  writeSetting('skin', skin.id);
  applySkin(skin);
  return skin;
}

/**
 * Stores a custom skin, completed, in place of a stored one of the same id (it goes last);
 * answers the stored skin. A built-in skin of that id still answers to it.
 * Throws a StorageFullError, storing nothing, when the storage has no room for it.
 */
export function addCustomSkin(skin) {
  const stored = completeCustomSkin(skin, SKINS[0].vars);
  const list = customSkins().filter((s) => s.id !== stored.id);
  list.push(stored);
  storeSetting('customSkins', list);
  return stored;
}

export function removeCustomSkin(id) {
  writeSetting('customSkins', customSkins().filter((s) => s.id !== id));
}

/** Whether a skin of `allSkins` is a stored one (also one stored under a built-in id). */
export const isCustomSkin = (skin) => !!skin && !SKINS.includes(skin);

/** The skin the bright/dark switch goes to from a skin. */
export const toggledSkinId = (skin) => (skin.dark ? 'tramsel-light' : 'tramsel');

/** Test hook: forget the id read at load. */
export function resetCurrentSkin() { currentId = null; }
