// Page-wide registries the widgets fill and the mirror, MIDI panel and shell
// read, and the mirror's calls re-exported for modules below the app.
export { getMirror, setPatchMirror, rebuildPanel, showStatus, sendParam, sendTextParam, defaultOf, schedulePatchSave } from './mirror.js';

/** Flat name -> setter of the control drawn for it (moves the control, sends nothing). */
export const controlSetters = new Map();
/** Flat name -> {lo, hi, switch} for MIDI learn. */
export const learnRanges = new Map();
export function registerLearnRange(name, lo, hi, isSwitch = false) {
  // Page-only controls ("local:...") take no MIDI learn.
  if (name && !String(name).startsWith('local:')) learnRanges.set(name, { lo, hi, switch: isSwitch });
}
