// The panel's one zoom factor: the whole panel is laid out for 1200 x 864
// and scaled, so a bigger window shows the same panel larger instead of
// stretching it. The player picks a factor, or lets it follow the window
// (never below 1: a small window keeps its own compact layout).

export const DESIGN_WIDTH = 1200;
export const DESIGN_HEIGHT = 864;
export const MIN_ZOOM = 0.6;
export const MAX_ZOOM = 2.4;
export const ZOOM_STEP = 0.1;

/** The factor that fits the panel into a window of this inner size. */
export function fittedZoom(width, height) {
  const fit = Math.min(width / DESIGN_WIDTH, height / DESIGN_HEIGHT);
  return Math.min(MAX_ZOOM, Math.max(1, Number.isFinite(fit) ? fit : 1));
}

/** A picked factor, held to the range. */
export const pickedZoom = (factor) => Math.round(Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Number.isFinite(factor) ? factor : 1)) * 1000) / 1000;

/** A notice of the host's display scale is a choice only when it differs. */
export const hostScaleChanges = (factor, current) => Number.isFinite(factor) && Math.abs(factor - current) >= 0.01;

/** What the zoom control shows for a factor. */
export function zoomLabel(factor, fitted) {
  return {
    text: `${Math.round(factor * 100)}%`,
    zoomed: Math.abs(factor - 1) > 0.001,
    auto: !!fitted,
    title: fitted ? 'Fitted to this window — click to choose a size' : 'Click to fit the window again',
  };
}

/** The size the grip asks for, from the size at the press and the pointer's screen travel. */
export function gripRequest(width0, height0, dx, dy) {
  const w = Math.round(width0 + dx), h = Math.round(height0 + dy);
  return `${Math.max(900, w)}x${Math.max(640, h)}`;
}

/** The zoom key of a key press: "in", "out", "fit", or null. */
export function zoomKey(e) {
  if (!(e.ctrlKey || e.metaKey)) return null;
  if (e.key === '+' || e.key === '=' || e.code === 'NumpadAdd') return 'in';
  if (e.key === '-' || e.key === '_' || e.code === 'NumpadSubtract') return 'out';
  if (e.key === '0' || e.code === 'Numpad0') return 'fit';
  return null;
}
