// The plate a skin implies for the plug-in panels: one step away from the
// page background in the direction the panel already sits.
import { rgbOf } from '../table/colour.js';
import { varOf } from '../table/skins.js';

/** Each channel multiplied by k, rounded and clamped, as "rgb(r, g, b)"; not hex counts as grey 128. */
export function lift(colour, k) {
  const rgb = rgbOf(colour) ?? [128, 128, 128];
  return 'rgb(' + rgb.map((c) => Math.max(0, Math.min(255, Math.round(c * k)))).join(', ') + ')';
}

/** Brightness 0…1 of a hex colour's channels; 0.5 when it is not hex. */
function lightness(colour) {
  const rgb = rgbOf(colour);
  if (!rgb) return 0.5;
  return (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255;
}

/** The five plate variables of a skin; the reverb page passes `reverb` (its bright fallback panel is dark too). */
export function plateSurface(skin, reverb = false) {
  const v = skin.vars ?? {};
  const dark = !!skin.dark;
  const panel = varOf(v, 'panel') ?? varOf(v, 'panel-alt') ?? varOf(v, 'bg') ?? (dark || reverb ? '#12161c' : '#ffffff');
  const bg = varOf(v, 'bg') ?? panel;
  return {
    'group-bg': lightness(panel) >= lightness(bg) ? lift(panel, 1.95) : lift(panel, 0.965),
    'group-border': dark ? lift(panel, 2.7) : lift(panel, 0.8),
    'plate-hi': dark ? 'rgba(255,255,255,0.22)' : 'rgba(255,255,255,0.95)',
    'plate-lo': dark ? 'rgba(0,0,0,0.60)' : 'rgba(16,38,72,0.18)',
    'plate-shadow': dark ? 'rgba(0,0,0,0.55)' : 'rgba(16,38,72,0.22)',
  };
}
