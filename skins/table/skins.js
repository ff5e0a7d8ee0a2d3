// The skin record and the built-in table. A `Skin` is { id, name, dark,
// vars, css? }: `vars` are CSS custom properties named without "--", `css`
// extra rules kept while the skin is active. Every page builds the table for
// itself (`builtinSkins`): the editor's and the synthesizer's differ only in
// the bright default's background and two backdrop pictures.
import { rgba, shade, mix, contrast, isHex } from './colour.js';
import { DEFAULT_FONT_UI, DEFAULT_FONT_MONO, SKIN_FONTS } from './fonts.js';
import { backdropFor, hasBackdrop } from './backdrops.js';
import { PALETTES } from './palettes.js';

/** The layout variables every built-in skin inherits. */
export const SKIN_DEFAULTS = Object.freeze({
  'font-ui': DEFAULT_FONT_UI, 'font-mono': DEFAULT_FONT_MONO, 'font-size': '14px',
  'row-h': '27px', radius: '10px', 'radius-sm': '6px', gap: '10px',
});

/** The twelve colours the default dark skin is written from. */
export const DEFAULT_PALETTE = Object.freeze({
  bgTop: '#102658', bgBottom: '#04091C', accent: '#1E9BFF', accentSoft: '#5FC4FF', accentHover: '#3AACFF',
  text: '#EAF4FF', textDim: '#8FA9CC', track: '#122244', ok: '#3DDC97', err: '#FF6B7A', panelTop: '#0E224E', panelBottom: '#050C24',
});

/** Variables every skin carries; the pages' rules read these without a fallback. */
export const REQUIRED_VARS = ['bg', 'bg-alt', 'panel', 'panel-alt', 'fg', 'fg-dim', 'accent', 'accent-fg', 'cursor', 'cursor-fg', 'cursor-off',
  'marked', 'dir', 'border', 'header', 'status', 'dialog', 'danger', 'ok', 'shadow',
  'icon-dir', 'icon-arc', 'icon-img', 'icon-code', 'icon-media', 'icon-file'];

/** The 21 token colour names of the editor's syntax colouring. */
export const TOKEN_TYPES = ['comment', 'string', 'number', 'keyword', 'type', 'constant', 'function', 'property', 'variable', 'operator',
  'punctuation', 'tag', 'attr', 'heading', 'emphasis', 'code', 'link', 'key', 'add', 'del', 'hunk'];

/** A skin whose variables are `SKIN_DEFAULTS` overlaid by its own. */
export function makeSkin(id, name, dark, vars, css) {
  // Descriptors, so a picture drawn on first use stays so.
  const skin = { id, name, dark, vars: Object.defineProperties({ ...SKIN_DEFAULTS }, Object.getOwnPropertyDescriptors(vars ?? {})) };
  if (css) skin.css = css;
  return skin;
}

const P = DEFAULT_PALETTE;
// A glow from above the window's top edge, centred at -10% of its height. Its layer is only as
// tall as the glow reaches (that centre plus 60% of the 600 px radius): the web view then works
// the gradient out for that strip alone, where over the whole window it costs every full frame
// several milliseconds; below the strip the gradient is transparent anyway.
const topGlow = (color) => `radial-gradient(1200px 600px at 50% -10vh, ${color}, transparent 60%) 0 0 / 100% calc(360px - 10vh) no-repeat`;
const TRAMSEL = {
  bg: '#04091C', 'bg-alt': '#071331', panel: '#08142F', 'panel-alt': '#0C1C42', fg: P.text, 'fg-dim': P.textDim,
  accent: P.accent, 'accent-soft': P.accentSoft, 'accent-hover': P.accentHover,
  // White on this accent reads at 2.9:1; the dark ink reads at 6.3:1.
  'accent-fg': '#04122B',
  cursor: 'rgba(30,155,255,.30)', 'cursor-fg': '#FFFFFF', 'cursor-off': 'rgba(95,196,255,.10)', marked: '#FFD166', dir: '#9FD8FF',
  border: 'rgba(95,196,255,.18)', header: 'rgba(4,9,28,.55)', status: 'rgba(4,9,28,.55)', dialog: '#0B1A3E', danger: P.err, ok: P.ok,
  track: P.track, shadow: '0 24px 70px rgba(0,0,0,.65), 0 0 40px rgba(30,155,255,.10)', glow: 'rgba(30,155,255,.55)', 'glow-soft': 'rgba(95,196,255,.22)',
  'app-bg': `${topGlow('rgba(95,196,255,.16)')}, linear-gradient(180deg, ${P.bgTop} 0%, ${P.bgBottom} 100%)`,
  'panel-bg': `linear-gradient(180deg, ${P.panelTop} 0%, ${P.panelBottom} 100%)`, 'dialog-bg': `linear-gradient(180deg, ${P.panelTop} 0%, ${P.panelBottom} 100%)`,
  'icon-dir': '#5FC4FF', 'icon-arc': '#FFB45C', 'icon-img': '#C69BFF', 'icon-code': '#3DDC97', 'icon-media': '#FF6B7A', 'icon-file': '#8FA9CC',
  radius: '14px', 'radius-sm': '9px',
};

const BRIGHT_BG = {
  editor: { bg: '#EEF5FF', 'bg-alt': '#E3EEFC',
    'app-bg': `${topGlow('rgba(95,196,255,.35)')}, linear-gradient(180deg, #DCEBFF 0%, #F6FAFF 100%)` },
  synth: { bg: '#CBD9EA', 'bg-alt': '#D9E4F1',
    'app-bg': `${topGlow('rgba(95,196,255,.30)')}, linear-gradient(180deg, #AFC6DF 0%, #DCE6F2 100%)` },
};

const tramselLight = (page) => ({
  ...BRIGHT_BG[page], panel: '#FFFFFF', 'panel-alt': '#F2F7FF', fg: '#081733', 'fg-dim': '#3F5A80', accent: '#1E9BFF', 'accent-soft': '#1584E6',
  'accent-hover': '#3AACFF', 'accent-fg': '#04122B', cursor: 'rgba(30,155,255,.20)', 'cursor-fg': '#04122B', 'cursor-off': 'rgba(30,155,255,.08)',
  marked: '#C2410C', dir: '#0B5CAD', border: 'rgba(30,120,220,.22)', header: 'rgba(225,238,255,.85)', status: 'rgba(225,238,255,.85)', dialog: '#FFFFFF',
  danger: '#E0344B', ok: '#12A870', track: '#D6E6FA', shadow: '0 24px 60px rgba(20,60,120,.22), 0 0 30px rgba(30,155,255,.10)',
  glow: 'rgba(30,155,255,.35)', 'glow-soft': 'rgba(30,155,255,.16)', 'panel-bg': 'linear-gradient(180deg, #FFFFFF 0%, #F3F8FF 100%)',
  'dialog-bg': 'linear-gradient(180deg, #FFFFFF 0%, #F0F6FF 100%)', 'icon-dir': '#1E9BFF', 'icon-arc': '#D9822B', 'icon-img': '#8B5CF6',
  'icon-code': '#0F9D6B', 'icon-media': '#E0344B', 'icon-file': '#5B7398', radius: '14px', 'radius-sm': '9px',
});

/** Ink for text on the accent: white where it reads at 4.5:1, else a deep shade of the accent, else black. */
function inkOn(accent) {
  if (contrast('#ffffff', accent) >= 4.5) return '#ffffff';
  const deep = shade(accent, 0.82);
  return contrast(deep, accent) >= 4.5 ? deep : '#000000';
}

/** The full variable set of a palette row; `backdrop` gives its picture, when it has one. */
function derive(dark, bg, panel, fg, accent, x, backdrop) {
  const soft = dark ? shade(accent, -0.3) : shade(accent, 0.18);
  const dim = x.dim ?? mix(fg, bg, dark ? 0.62 : 0.66);
  const danger = x.danger ?? (dark ? '#ff6b7a' : '#c8243a');
  const ok = x.ok ?? (dark ? '#3ddc97' : '#0f8a5c');
  const dialog = x.dialog ?? (dark ? shade(panel, -0.04) : panel);
  const v = {
    bg, 'bg-alt': mix(bg, panel, 0.5), panel, 'panel-alt': dark ? shade(panel, -0.06) : shade(panel, 0.04), fg, 'fg-dim': dim,
    accent, 'accent-fg': inkOn(accent), cursor: rgba(accent, dark ? 0.3 : 0.2), 'cursor-fg': fg, 'cursor-off': rgba(accent, dark ? 0.1 : 0.08),
    marked: x.marked ?? (dark ? '#ffd166' : '#c2410c'), dir: x.dir ?? soft,
    border: x.border ?? rgba(dark ? soft : accent, dark ? 0.18 : 0.24),
    header: dark ? rgba(bg, 0.55) : rgba(mix(panel, bg, 0.5), 0.88), status: dark ? rgba(bg, 0.55) : rgba(mix(panel, bg, 0.5), 0.88),
    dialog, danger, ok,
    shadow: dark ? `0 24px 70px rgba(0,0,0,.6), 0 0 40px ${rgba(accent, 0.1)}` : `0 20px 50px ${rgba(shade(accent, 0.6), 0.18)}`,
    'icon-dir': x.dir ?? soft, 'icon-arc': dark ? '#ffb45c' : '#b8661a', 'icon-img': dark ? '#c69bff' : '#7c4ddc',
    'icon-code': ok, 'icon-media': danger, 'icon-file': dim,
  };
  if (x.basic) return { ...v, ...x.vars };
  const top = x.top ?? (dark ? shade(bg, -0.1) : shade(bg, 0.03));
  const gradient = `linear-gradient(180deg, ${top} 0%, ${bg} 100%)`;
  Object.assign(v, {
    'accent-soft': soft, 'accent-hover': dark ? shade(accent, -0.15) : shade(accent, 0.1),
    track: dark ? shade(panel, -0.12) : shade(bg, 0.08), glow: rgba(accent, dark ? 0.5 : 0.32), 'glow-soft': rgba(soft, dark ? 0.22 : 0.14),
    'app-bg': gradient,
    'panel-bg': `linear-gradient(180deg, ${panel} 0%, ${dark ? shade(panel, 0.18) : shade(panel, 0.025)} 100%)`,
    'dialog-bg': `linear-gradient(180deg, ${dark ? shade(dialog, -0.05) : dialog} 0%, ${dark ? shade(dialog, 0.12) : shade(dialog, 0.02)} 100%)`,
  });
  if (x.radius) [v.radius, v['radius-sm']] = x.radius;
  if (x.font) v['font-ui'] = x.font + DEFAULT_FONT_UI;
  const out = { ...v, ...x.vars };
  // A picture is drawn when its skin is first shown, not for every skin of the table at each start.
  if (backdrop && !Object.hasOwn(x.vars ?? {}, 'app-bg')) {
    let drawn = null;
    Object.defineProperty(out, 'app-bg', { enumerable: true, get: () => (drawn ??= `${backdrop()} center / cover no-repeat, ${gradient}`) });
  }
  return out;
}

const tables = new Map();

/** A skin's variables with its font set laid over them. */
function withFonts(vars, f) {
  if (f?.ui) vars['font-ui'] = f.ui;
  if (f?.mono) vars['font-mono'] = f.mono;
  if (f?.size) vars['font-size'] = f.size;
  return Object.freeze(vars);
}

/**
 * A skin of the table as `makeSkin` makes it, its variables worked out when first read: a page's
 * start shows one skin and needs no other's.
 */
function tableSkin(id, name, dark, varsOf, css) {
  const f = SKIN_FONTS[id];
  let vars = null;
  const skin = { id, name, dark };
  Object.defineProperty(skin, 'vars', { enumerable: true, get: () => (vars ??= withFonts(makeSkin(id, name, dark, varsOf()).vars, f)) });
  const rules = f?.css ? (css ? css + '\n' + f.css : f.css) : css;
  if (rules) skin.css = rules;
  return Object.freeze(skin);
}

/** The 89 built-in skins of a page ("editor" or "synth"), in table order, built once. */
export function builtinSkins(page = 'editor') {
  if (tables.has(page)) return tables.get(page);
  const list = Object.freeze([
    tableSkin('tramsel', 'Tramsel Blue (default)', true, () => TRAMSEL),
    tableSkin('tramsel-light', 'Tramsel Bright', false, () => tramselLight(page)),
    ...PALETTES.map(([id, name, dark, bg, panel, fg, accent, x = {}]) =>
      tableSkin(id, name, dark, () => derive(dark, bg, panel, fg, accent, x, hasBackdrop(id) ? () => backdropFor(page, id) : null), x.css)),
  ]);
  tables.set(page, list);
  return list;
}

/** The first skin of `list` with this id, else the first skin of the list. */
export function findSkin(list, id) {
  return list.find((s) => s.id === id) ?? list[0];
}

/** True when the variable is set in a skin, with or without its leading "--". */
export const hasVar = (vars, name) => !!vars && (Object.hasOwn(vars, name) || Object.hasOwn(vars, '--' + name));
/** A skin variable's value, with or without the leading "--" in its stored name. */
export const varOf = (vars, name) => (vars ? vars[name] ?? vars['--' + name] : undefined);
export { isHex };
