// Window zoom: fifteen levels, stepping from any stored factor, and the
// listeners told of every change.
import { readSetting, writeSetting } from './settings.js';

export const ZOOM_LEVELS = [0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];

export function sanitizeZoom(v) {
  if (typeof v !== 'number' || !Number.isFinite(v) || v <= 0) return 1;
  return Math.min(3, Math.max(0.25, v));
}

export function zoomInFrom(z) { return ZOOM_LEVELS.find((l) => l > z + 0.001) ?? ZOOM_LEVELS[ZOOM_LEVELS.length - 1]; }
export function zoomOutFrom(z) {
  let best = null;
  for (const l of ZOOM_LEVELS) if (l < z - 0.001) best = l;
  return best ?? ZOOM_LEVELS[0];
}
export const zoomText = (z) => Math.round(z * 100) + '%';
/** The factors to choose from: the levels, with a factor that is none of them (a stored 1.05) in its place. */
export const zoomChoices = (z) => (ZOOM_LEVELS.includes(z) ? ZOOM_LEVELS : [...ZOOM_LEVELS, z].sort((a, b) => a - b));

let current = 1;
const listeners = new Set();
let applier = (z) => {
  const root = globalThis.document?.documentElement;
  if (root) root.style.zoom = z === 1 ? '' : String(z);
};

export function loadZoom() { current = sanitizeZoom(readSetting('zoom', 1)); return current; }
export const currentZoom = () => current;
/** How the factor reaches the view (the shell's web-view zoom, else CSS zoom). */
export function setZoomApplier(fn) { applier = fn; }
export function onZoom(fn) { listeners.add(fn); return () => listeners.delete(fn); }

/** Gives the view the current factor without storing it: at start, when a reload in the same view may still show an earlier zoom. */
export const applyZoom = () => applier(current);

export async function setZoom(z) {
  current = sanitizeZoom(z);
  writeSetting('zoom', current);
  await applier(current);
  for (const fn of listeners) fn(current);
  globalThis.dispatchEvent?.(new Event('resize'));
}
export const zoomIn = () => setZoom(zoomInFrom(current));
export const zoomOut = () => setZoom(zoomOutFrom(current));
export const zoomReset = () => setZoom(1);
