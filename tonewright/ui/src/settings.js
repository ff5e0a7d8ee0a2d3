// The page's settings in local storage, "tonewright." + key, each value as
// JSON text; unreadable entries give the default, failed writes are dropped.
import { synthSettings } from '../../../skins/synth/panel.js';

export const settings = synthSettings(globalThis.localStorage);
export const readSetting = (key, fallback) => settings.read(key, fallback);
export const writeSetting = (key, value) => settings.write(key, value);
