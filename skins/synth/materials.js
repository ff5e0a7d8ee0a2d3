// The synthesizer panel's materials (how the plates holding the controls are
// dressed) and knob styles (painted, or one of the knob pictures).

const PICTURES = [
  ['tan-leather', 'Tan leather', 'Pebbled hide', 'mid'],
  ['marble', 'Marble', 'White with grey veins', 'pale'],
  ['linen', 'Linen', 'Woven cloth', 'pale'],
  ['black-suede', 'Black suede', 'Matte hide', 'dark'],
  ['speckled-grey', 'Speckled grey', 'Terrazzo', 'pale'],
  ['cork', 'Cork', 'Warm and soft', 'mid', '#C08040'],
  ['bronze-patina', 'Bronze patina', 'Old cast metal', 'dark', '#B08A4A'],
  ['charcoal-twill', 'Charcoal twill', 'Woven dark cloth', 'dark'],
  ['pale-concrete', 'Pale concrete', 'Cast panel', 'pale'],
  ['brushed-metal', 'Brushed metal', 'Fine horizontal grain', 'pale'],
  ['grass', 'Grass', 'Cut lawn', 'dark', '#7FB84A'],
  ['rusted-metal', 'Rusted metal', 'Corroded steel', 'mid', '#C0663A'],
  ['sand', 'Sand', 'Wind-rippled', 'pale', '#C9A96A'],
  ['water', 'Water', 'Sunlit chop', 'pale', '#2FA8C8'],
];
/** Id, light level and accent of each picture material (also the tiles the build draws). */
export const PICTURE_MATERIALS = PICTURES.map(([id, , , level, accent]) => ({ id, level, accent }));

const BEVEL = { dark: ['rgba(255,255,255,0.16)', 'rgba(0,0,0,0.78)'], pale: ['rgba(255,255,255,0.75)', 'rgba(0,0,0,0.30)'], mid: ['rgba(255,255,255,0.34)', 'rgba(0,0,0,0.55)'] };
const INK = { pale: ['#161A1F', 'rgba(22,26,31,0.66)'], mid: ['#F4F0E8', 'rgba(244,240,232,0.70)'], dark: ['#F2EFE9', 'rgba(232,228,220,0.62)'] };
const TAB_RULE = '.env-tab.active { background: color-mix(in srgb, var(--panel-alt) 74%, var(--accent) 26%); }';

function pictureMaterial([id, name, note, level, accent]) {
  const vars = {
    'group-bg': `url("/materials/${id}.jpg") 0 0 / 256px 256px repeat`,
    'group-border': level === 'pale' ? 'rgba(20,24,28,0.45)' : 'rgba(255,255,255,0.20)',
    'plate-shadow': 'rgba(0,0,0,0.55)', 'plate-hi': BEVEL[level][0], 'plate-lo': BEVEL[level][1],
    fg: INK[level][0], 'fg-dim': INK[level][1], border: level === 'pale' ? 'rgba(20,24,28,0.22)' : 'rgba(255,255,255,0.14)',
    'knob-top': level === 'dark' ? '#eef2f6' : '#f6f8fa', 'knob-bot': level === 'dark' ? '#7c848d' : '#98a1aa',
  };
  if (accent) { vars.accent = accent; vars['arc-glow'] = accent + '88'; }
  const shadow = level === 'pale' ? '.group { text-shadow: 0 1px 0 rgba(255,255,255,0.65); }' : '.group { text-shadow: 0 1px 2px rgba(0,0,0,0.75); }';
  return { id, name, note, vars, css: shadow + '\n' + TAB_RULE };
}

const legends = (spacing, extra = '') => `.group h3, .group-title, .ctl-label { text-transform: uppercase; letter-spacing: ${spacing};${extra} }`;
const painted = (id, name, note, vars, css) => ({ id, name, note, vars, css });

export const MATERIALS = [
  { id: 'original', name: 'Original', note: 'Skin colours', vars: {} },
  painted('glass', 'Glass', 'Smoked glass, bright rim', {
    'group-bg': 'linear-gradient(104deg, transparent 26%, rgba(255,255,255,0.12) 38%, rgba(255,255,255,0.03) 46%, transparent 56%), linear-gradient(150deg, rgba(255,255,255,0.22) 0%, rgba(255,255,255,0.07) 22%, rgba(255,255,255,0.02) 44%, rgba(255,255,255,0.09) 78%, rgba(255,255,255,0.16) 100%), rgba(12, 22, 36, 0.42)',
    'group-border': 'rgba(255,255,255,0.38)', 'plate-hi': 'rgba(255,255,255,0.60)', 'plate-lo': 'rgba(0,0,0,0.45)', 'plate-shadow': 'rgba(0,0,0,0.45)',
    'knob-top': 'rgba(255,255,255,0.92)', 'knob-bot': 'rgba(120,150,180,0.55)', 'arc-dim': 'rgba(200,220,240,0.35)',
    fg: '#F2F8FF', 'fg-dim': 'rgba(226,240,255,0.72)', border: 'rgba(255,255,255,0.22)',
    'panel-bg': 'linear-gradient(180deg, rgba(20,36,58,0.90) 0%, rgba(8,16,28,0.94) 100%)',
  }, legends('0.08em') + '\n.group { text-shadow: 0 0 6px rgba(190,225,255,0.25); }'),
  painted('moog', 'Moog style', 'Black panel, walnut cheeks', {
    'group-bg': 'linear-gradient(90deg, rgba(138,92,51,0.98) 0 9px, rgba(96,61,32,0.98) 9px 11px, transparent 11px calc(100% - 11px), rgba(138,92,51,0.98) calc(100% - 11px) 100%), repeating-linear-gradient(90deg, rgba(255,214,160,0.10) 0 2px, rgba(50,28,12,0.14) 2px 5px, transparent 5px 9px), #1a1c1f',
    'group-border': 'rgba(232,217,176,0.26)', 'plate-hi': 'rgba(255,244,214,0.38)', 'plate-lo': 'rgba(0,0,0,0.65)', 'plate-shadow': 'rgba(0,0,0,0.60)',
    accent: '#E8D9B0', 'accent-soft': '#F5E9C8', 'accent-hover': '#FFF2D2', 'accent-fg': '#12100C',
    'knob-top': '#f0e4c6', 'knob-bot': '#8c7c58', 'arc-dim': '#5c5340', 'arc-glow': 'rgba(232,217,176,0.35)',
    fg: '#F2EAD3', 'fg-dim': 'rgba(232,217,176,0.66)', border: 'rgba(232,217,176,0.18)', 'panel-bg': 'linear-gradient(180deg, #24262a 0%, #141619 100%)',
  }, legends('0.10em', ' font-weight: 600;') + '\n.group { text-shadow: 0 1px 2px rgba(0,0,0,0.6); }'),
  painted('roland', 'Roland style', 'Charcoal and orange', {
    'group-bg': 'repeating-linear-gradient(90deg, rgba(255,255,255,0.03) 0 1px, transparent 1px 4px), linear-gradient(170deg, #34373c 0%, #24262a 50%, #2b2e33 100%)',
    'group-border': 'rgba(255,110,58,0.30)', 'plate-hi': 'rgba(255,255,255,0.26)', 'plate-lo': 'rgba(0,0,0,0.62)', 'plate-shadow': 'rgba(0,0,0,0.60)',
    accent: '#FF6A2B', 'accent-soft': '#FF8F5C', 'accent-hover': '#FF8248', 'accent-fg': '#1A0C06',
    'knob-top': '#eef1f4', 'knob-bot': '#7f8892', 'arc-dim': '#4a4e55', 'arc-glow': 'rgba(255,106,43,0.45)',
    fg: '#EDEFF2', 'fg-dim': 'rgba(226,232,240,0.66)', border: 'rgba(255,255,255,0.14)', 'panel-bg': 'linear-gradient(180deg, #34373c 0%, #1e2024 100%)',
  }, legends('0.09em') + '\n.group { text-shadow: 0 1px 2px rgba(0,0,0,0.55); }'),
  painted('korg', 'Korg style', 'Near-black and red', {
    'group-bg': 'linear-gradient(180deg, rgba(255,255,255,0.06) 0 1px, transparent 1px), linear-gradient(170deg, #1b1c1e 0%, #101112 60%, #17181a 100%)',
    'group-border': 'rgba(232,64,42,0.34)', 'plate-hi': 'rgba(255,255,255,0.22)', 'plate-lo': 'rgba(0,0,0,0.72)', 'plate-shadow': 'rgba(0,0,0,0.65)',
    accent: '#E8402A', 'accent-soft': '#FF6A55', 'accent-hover': '#FF5340', 'accent-fg': '#FFFFFF',
    'knob-top': '#dfe3e8', 'knob-bot': '#6d747c', 'arc-dim': '#3d3f43', 'arc-glow': 'rgba(232,64,42,0.45)',
    fg: '#F1F2F4', 'fg-dim': 'rgba(226,230,235,0.62)', border: 'rgba(255,255,255,0.12)', 'panel-bg': 'linear-gradient(180deg, #1b1c1e 0%, #0c0d0e 100%)',
  }, legends('0.08em') + '\n.group { text-shadow: 0 1px 2px rgba(0,0,0,0.7); }'),
  painted('hydrasynth', 'ASM Hydrasynth style', 'Matte black and cyan', {
    'group-bg': 'linear-gradient(180deg, rgba(63,169,245,0.10) 0 1px, transparent 1px), repeating-linear-gradient(0deg, rgba(255,255,255,0.022) 0 1px, transparent 1px 2px), linear-gradient(170deg, #23262a 0%, #17191c 45%, #1d2024 70%, #121417 100%)',
    'group-border': 'rgba(63,169,245,0.30)', 'plate-hi': 'rgba(190,225,255,0.24)', 'plate-lo': 'rgba(0,0,0,0.70)', 'plate-shadow': 'rgba(0,0,0,0.62)',
    accent: '#3FA9F5', 'accent-soft': '#7FC7FF', 'accent-hover': '#57B4F8', 'accent-fg': '#04121E',
    'knob-top': '#e8edf2', 'knob-bot': '#767f88', 'arc-dim': '#3a3f45', 'arc-glow': 'rgba(63,169,245,0.55)',
    fg: '#F0F4F8', 'fg-dim': 'rgba(200,216,228,0.62)', border: 'rgba(255,255,255,0.12)', 'panel-bg': 'linear-gradient(180deg, #23262a 0%, #101214 100%)',
  }, legends('0.09em') + '\n.group { text-shadow: 0 0 6px rgba(63,169,245,0.18); }'),
  ...PICTURES.map(pictureMaterial),
];

/** Stored ids of older versions. */
export const MATERIAL_ALIASES = { metallic: 'brushed-metal', wooden: 'original', 'metal-wood': 'original' };

/** The material of a stored id (through the aliases), else "original". */
export function materialById(id) {
  const real = MATERIAL_ALIASES[id] ?? id;
  return MATERIALS.find((m) => m.id === real) ?? MATERIALS[0];
}

const DARK = '#0B0E12', LIGHT = '#FFFFFF';
const knob = (id, name, note, mark, more = {}) => ({ id, name, note, ...(id === 'painted' ? {} : { image: `/knobs/${id}.png` }), ...(mark ? { mark } : {}), ...more });

export const KNOB_STYLES = [
  knob('painted', 'Painted', 'Follows the skin'),
  knob('brushed-fluted', 'Brushed fluted', 'Knurled silver', DARK),
  knob('brushed', 'Brushed', 'Spun aluminium', DARK),
  knob('walnut', 'Walnut', 'Dark wood', LIGHT),
  knob('oak', 'Oak', 'Pale wood', DARK),
  knob('scalloped', 'Scalloped', 'Matte black', LIGHT),
  knob('ivory', 'Ivory', 'Soft cream', DARK),
  knob('glass', 'Clear glass', 'Crystal', DARK),
  knob('smoked-glass', 'Smoked glass', 'Bronze tint', DARK),
  knob('gold-rosette', 'Gilded rosette', 'Engraved gold', DARK),
  knob('nautilus', 'Nautilus', 'Iridescent shell', DARK),
  knob('gold-emerald', 'Gold and emerald', 'Hammered, gem set', DARK),
  knob('tech-ring', 'Tech ring', 'Lit segments', null, { glowMark: true }),
  knob('lava-blue', 'Blue lava', 'Cracked stone', LIGHT),
  knob('meteorite', 'Meteorite', 'Etched metal', DARK),
  knob('coral-amber', 'Amber coral', 'Reef', LIGHT),
  knob('grille', 'Speaker grille', 'Ribbed black', LIGHT),
  knob('gold-black', 'Gold and black', 'Printed pointer', LIGHT, { hasMark: false }),
  knob('coral-bone', 'Bone coral', 'Reef', DARK),
  knob('scalloped-steel', 'Scalloped steel', 'Printed pointer', DARK, { hasMark: false }),
  knob('knurl-cyan', 'Knurled cyan', 'Printed pointer', LIGHT, { hasMark: false }),
  knob('gold-blue', 'Gold and blue', 'Spun blue', LIGHT),
];

export const knobStyleById = (id) => KNOB_STYLES.find((k) => k.id === id) ?? KNOB_STYLES[0];

/** The rules of the knob style sheet: per picture style, its mark, picture and hidden mark. */
export function knobSheetCss(styles = KNOB_STYLES, imageOf = (k) => `url("${k.image}")`) {
  const out = [];
  for (const k of styles) {
    if (!k.image && !imageOf(k)) continue;
    if (k.id === 'painted') continue;
    const sel = `:root[data-knob="${k.id}"]`;
    if (k.glowMark) {
      out.push(`${sel} { --knob-mark: var(--arc, var(--accent)); }`);
      out.push(`${sel}[data-glow="colored"] { --knob-mark: var(--glow-color, var(--arc, var(--accent))); }`);
    } else if (k.mark) out.push(`${sel} { --knob-mark: ${k.mark}; }`);
    out.push(`${sel} .knob-img { background-image: ${imageOf(k)}; }`);
    if (k.hasMark === false) out.push(`${sel} .knob-mark { display: none; }`);
  }
  return out.join('\n');
}
