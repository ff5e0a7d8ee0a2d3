// The skin designer's model: a design of eight colours and eight syntax
// colours (`SkinDraft`) and the complete skin derived from it.
import { normHex, shade, mix, contrast, isHex } from '../table/colour.js';

export const TOKEN_KEYS = ['comment', 'string', 'number', 'keyword', 'type', 'constant', 'func', 'property'];

/** The starting designs for a dark and for a bright skin. */
export const DEFAULT_DRAFTS = Object.freeze({
  dark: Object.freeze({ name: '', dark: true, bg: '#04091C', panel: '#08142F', fg: '#EAF4FF', accent: '#1E9BFF', radius: 14,
    tokens: Object.freeze({ comment: '#7A93B0', string: '#FFB86C', number: '#FFD166', keyword: '#5FC4FF', type: '#C69BFF', constant: '#FF8F9E', func: '#3DDC97', property: '#9FD8FF' }) }),
  bright: Object.freeze({ name: '', dark: false, bg: '#EEF5FF', panel: '#FFFFFF', fg: '#081733', accent: '#1E9BFF', radius: 10,
    tokens: Object.freeze({ comment: '#6A7B8C', string: '#A34E0A', number: '#9A6700', keyword: '#0B5CAD', type: '#6A2FD0', constant: '#B2223C', func: '#0F7A4D', property: '#0B5CAD' }) }),
});

/** A fresh copy of the default design for a dark flag. */
export function defaultDraft(dark) {
  const d = dark ? DEFAULT_DRAFTS.dark : DEFAULT_DRAFTS.bright;
  return { ...d, tokens: { ...d.tokens } };
}

const TOKEN_VAR = { comment: 'tok-comment', string: 'tok-string', number: 'tok-number', keyword: 'tok-keyword', type: 'tok-type', constant: 'tok-constant', func: 'tok-function', property: 'tok-property' };

/** The complete skin a design describes. */
export function draftToSkin(d, id) {
  const bg = normHex(d.bg), panel = normHex(d.panel), fg = normHex(d.fg), accent = normHex(d.accent);
  const t = d.tokens ?? {};
  const n = (k) => normHex(t[k]);
  const dk = !!d.dark;
  const pick = (a, b) => (dk ? a : b);
  const dim = mix(fg, bg, 0.55);
  const r = Math.max(0, Math.round(Number(d.radius)) || 0);
  const vars = {
    bg, 'bg-alt': shade(bg, pick(0.18, -0.03)), panel, 'panel-alt': shade(panel, pick(0.12, -0.03)), fg, 'fg-dim': dim, accent,
    'accent-soft': shade(accent, -0.22), 'accent-hover': shade(accent, -0.14),
    'accent-fg': contrast('#FFFFFF', accent) >= 3 ? '#FFFFFF' : '#04122B',
    cursor: mix(accent, bg, 0.3), 'cursor-fg': fg, 'cursor-off': mix(accent, bg, 0.08), marked: t.number, dir: t.property,
    border: mix(accent, bg, 0.22), header: mix(panel, bg, 0.55), status: mix(panel, bg, 0.55), dialog: shade(panel, pick(0.08, -0.02)),
    danger: '#EF6F6C', ok: t.func, track: shade(bg, pick(-0.25, -0.06)),
    shadow: pick('0 24px 70px rgba(0,0,0,.55)', '0 18px 50px rgba(10,30,60,.18)'),
    glow: mix(accent, bg, 0.55), 'glow-soft': mix(accent, bg, 0.22),
    'app-bg': 'linear-gradient(180deg, ' + shade(bg, -0.06) + ' 0%, ' + bg + ' 100%)',
    'panel-bg': 'linear-gradient(180deg, ' + panel + ' 0%, ' + shade(panel, pick(0.1, -0.02)) + ' 100%)',
    'dialog-bg': 'linear-gradient(180deg, ' + shade(panel, pick(0.06, -0.01)) + ' 0%, ' + panel + ' 100%)',
    'icon-dir': shade(accent, -0.25), 'icon-arc': t.string, 'icon-img': t.type, 'icon-code': t.func, 'icon-media': t.constant, 'icon-file': dim,
    radius: r + 'px', 'radius-sm': Math.max(0, r - 5) + 'px',
  };
  for (const k of TOKEN_KEYS) vars[TOKEN_VAR[k]] = n(k);
  Object.assign(vars, {
    'tok-variable': n('property'), 'tok-attr': n('property'), 'tok-key': n('property'),
    'tok-operator': dim, 'tok-punctuation': dim, 'tok-tag': n('constant'), 'tok-del': n('constant'),
    'tok-heading': n('keyword'), 'tok-hunk': n('keyword'), 'tok-emphasis': n('number'), 'tok-code': n('func'), 'tok-add': n('func'),
    'tok-link': shade(accent, -0.2),
  });
  const fontUi = typeof d.fontUi === 'string' ? d.fontUi.trim() : '';
  const fontMono = typeof d.fontMono === 'string' ? d.fontMono.trim() : '';
  if (fontUi) vars['font-ui'] = fontUi;
  if (fontMono) vars['font-mono'] = fontMono;
  const name = String(d.name ?? '').trim() || 'My skin';
  return { id, name, dark: dk, vars };
}

/** The design a skin starts "Customise this skin..." from. */
export function skinToDraft(skin) {
  const v = skin.vars ?? {};
  const fb = defaultDraft(!!skin.dark);
  const take = (name, fallback) => (typeof v[name] === 'string' ? normHex(v[name]) : fallback);
  const tokens = {};
  for (const k of TOKEN_KEYS) tokens[k] = take(TOKEN_VAR[k], fb.tokens[k]);
  const m = /^\s*(-?\d+)/.exec(typeof v.radius === 'string' ? v.radius : '');
  const d = { name: skin.name ?? '', dark: !!skin.dark, bg: take('bg', fb.bg), panel: take('panel', fb.panel), fg: take('fg', fb.fg),
    accent: take('accent', fb.accent), tokens, radius: m ? parseInt(m[1], 10) : 10 };
  if (typeof v['font-ui'] === 'string') d.fontUi = v['font-ui'];
  if (typeof v['font-mono'] === 'string') d.fontMono = v['font-mono'];
  return d;
}

/** The design's problems, in order: "name", the colours, "token:<key>", "contrast", "radius". */
export function validateDraft(d) {
  const out = [];
  if (!String(d.name ?? '').trim()) out.push('name');
  for (const k of ['bg', 'panel', 'fg', 'accent']) if (!isHex(d[k])) out.push(k);
  for (const k of TOKEN_KEYS) if (!isHex(d.tokens?.[k])) out.push('token:' + k);
  if (isHex(d.fg) && isHex(d.bg) && contrast(d.fg, d.bg) < 4.5) out.push('contrast');
  const r = d.radius;
  if (typeof r !== 'number' || !Number.isFinite(r) || r < 0 || r > 24) out.push('radius');
  return out;
}

/** The sentences shown when a design cannot be saved, once each, in the problems' order. */
export function problemSentences(problems) {
  const words = problems.map((p) => p === 'name' ? 'It needs a name.'
    : p === 'contrast' ? 'The text is too close in colour to the background.'
      : p === 'radius' ? 'The corner radius must be between 0 and 24 px.'
        : p.startsWith('token:') ? 'The colour of one of the syntax colours is not valid.'
          : 'One of the colours is not a valid colour value.');
  return [...new Set(words)];
}
