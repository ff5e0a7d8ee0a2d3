// Per-skin font sets and the web-font families the pages carry. 'Tramsel Scripts'
// is the pages' own Noto faces for the scripts the Latin fonts lack: in the
// interface stacks it comes before the system's fonts so that every machine
// draws the translated interface alike; in the monospace ones after them, so
// that documents take a complete system font first.

export const DEFAULT_FONT_UI = "'Inter', 'Tramsel Scripts', system-ui, -apple-system, 'Segoe UI', 'Noto Sans', 'Microsoft YaHei', 'PingFang SC', 'Yu Gothic UI', 'Meiryo', 'Hiragino Sans', 'Malgun Gothic', 'Apple SD Gothic Neo', 'Noto Sans CJK SC', 'Nirmala UI', 'Noto Sans Devanagari', 'Noto Sans Bengali', 'Segoe UI Arabic', 'Noto Sans Arabic', sans-serif";
export const DEFAULT_FONT_MONO = "'JetBrains Mono', ui-monospace, 'Cascadia Code', Menlo, 'Tramsel Scripts', monospace";

const quote = (names) => names.map((n) => `'${n}'`).join(', ');
/** An interface stack: the families, then the whole default interface stack. */
export const uiStack = (...names) => quote(names) + ', ' + DEFAULT_FONT_UI;
/** A monospace stack: the families, then JetBrains Mono and the system's. */
export const monoStack = (...names) => quote(names) + ", 'JetBrains Mono', ui-monospace, 'Tramsel Scripts', monospace";
const brand = (family, extra) => `.brand { font-family: '${family}', var(--font-ui); ${extra} }`;

const ui = (...n) => ({ ui: uiStack(...n) });
const mono = (name, size) => ({ ui: monoStack(name), mono: monoStack(name), size });

/** Font set of a skin id: `ui`, `mono`, `size` and `css`, each where given. */
export const SKIN_FONTS = {
  harbor: ui('IBM Plex Sans Variable'),
  daylight: { ...ui('Source Sans 3 Variable'), size: '14.5px' },
  nord: ui('Nunito Sans Variable'),
  dracula: ui('Fira Sans'),
  solarized: { ...ui('Source Sans 3 Variable'), size: '14.5px' },
  classic: { ui: monoStack('IBM Plex Mono'), mono: monoStack('IBM Plex Mono'), size: '13px' },
  terminal: mono('Share Tech Mono', '14px'),
  matrix: mono('Share Tech Mono', '14px'),
  linux: mono('Ubuntu Mono', '15.5px'),
  cartoon: { ...ui('Comic Neue', 'Comic Sans MS'), size: '15.5px' },
  highvis: ui('Atkinson Hyperlegible', 'Verdana'),
  western: { ...ui('Roboto Slab Variable', 'Rockwell'), mono: monoStack('Courier Prime', 'Courier New') },
  aquamarine: ui('Nunito Variable'),
  sunny: ui('Nunito Variable'),
  mars: ui('Exo 2 Variable'),
  chocolate: { ...ui('Alegreya Sans'), size: '15px' },
  tropical: { ...ui('Poppins'), size: '14px' },
  rainy: ui('Work Sans Variable'),
  france: { ...ui('Montserrat Variable'), size: '13.5px' },
  pizza: ui('Fredoka Variable'),
  rockies: ui('Cabin Variable'),
  iceland: ui('Manrope Variable'),
  swamps: { ...ui('Barlow'), size: '14.5px' },
  nude: ui('DM Sans Variable'),
  sugar: { ...ui('Baloo 2 Variable'), size: '15px' },
  halloween: { ...ui('Rubik Variable'), css: brand('Creepster', 'font-size: 19px; letter-spacing: .04em;') },
  christmas: { ...ui('Merriweather Sans Variable'), size: '13.5px', css: brand('Mountains of Christmas', 'font-size: 20px; font-weight: 700;') },
  easter: { ...ui('Quicksand Variable'), css: 'body { font-weight: 500; }' },
  lightning: { ...ui('Titillium Web'), size: '14.5px', css: brand('Orbitron Variable', 'font-weight: 700; letter-spacing: .1em;') },
  metallic: ui('Saira Variable'),
  underwater: { ...ui('Lexend Variable'), size: '13.5px' },
  aliens: { ...ui('Space Grotesk Variable'), css: brand('Orbitron Variable', 'font-weight: 700;') + "\n.dlg-title { font-family: 'Orbitron Variable', var(--font-ui); }" },
  bloody: { ...ui('Libre Franklin Variable'), size: '13.5px', css: brand('Nosifer', 'font-size: 15px; letter-spacing: .04em;') },
  channel: { ...ui('Jost Variable'), size: '14.5px', css: brand('Playfair Display Variable', 'font-weight: 600;') + "\n.dlg-title { font-family: 'Playfair Display Variable', var(--font-ui); }" },
  lightblue: ui('Figtree Variable'),
  purplerain: ui('Outfit Variable'),
  rainforest: ui('Signika Variable'),
  moon: { ...ui('DM Sans Variable'), size: '14.5px' },
  chess: { ...ui('DM Sans Variable'), size: '14.5px' },
  america: { ...ui('Libre Franklin Variable'), size: '14px' },
  pattaya: { ...ui('Outfit Variable'), size: '14.5px' },
  burgers: { ...ui('Baloo 2 Variable'), size: '14.5px' },
  sushi: { ...ui('Jost Variable'), size: '14.5px' },
  amiga: { ...ui('IBM Plex Sans Variable'), size: '13.5px' },
  msx: { ui: monoStack('VT323'), size: '18px' },
  colecovision: mono('Share Tech Mono', '14px'),
  'zx-spectrum': mono('Share Tech Mono', '14px'),
  catlife: { ...ui('Nunito Variable'), size: '14.5px' },
  doglife: { ...ui('Nunito Variable'), size: '14.5px' },
  mario: { ...ui('Baloo 2 Variable'), size: '15px', css: ".brand { font-family: 'Press Start 2P', monospace; font-size: 11px; }" },
  cs: { ...ui('Barlow'), size: '14px' },
  '8bit': { ui: monoStack('VT323'), mono: monoStack('VT323'), size: '19px', css: ".brand, .dlg-title, .btn, .fn b, .tb-btn { font-family: 'Press Start 2P', monospace; font-size: 10px; line-height: 1.6; }" },
};

/**
 * Web-font families and the npm package each comes from. `files` are the
 * package's latin files with their CSS weight: a variable file covers 100-900,
 * a static family brings only the weights the style sheets use.
 */
export const FONT_FAMILIES = [
  ['Inter', '@fontsource-variable/inter', 'inter', 'var'],
  ['JetBrains Mono', '@fontsource-variable/jetbrains-mono', 'jetbrains-mono', 'var'],
  ['IBM Plex Sans Variable', '@fontsource-variable/ibm-plex-sans', 'ibm-plex-sans', 'var'],
  ['Source Sans 3 Variable', '@fontsource-variable/source-sans-3', 'source-sans-3', 'var'],
  ['Nunito Sans Variable', '@fontsource-variable/nunito-sans', 'nunito-sans', 'var'],
  ['Fira Sans', '@fontsource/fira-sans', 'fira-sans', [400, 700]],
  ['IBM Plex Mono', '@fontsource/ibm-plex-mono', 'ibm-plex-mono', [400, 700]],
  ['Share Tech Mono', '@fontsource/share-tech-mono', 'share-tech-mono', [400]],
  ['Ubuntu Mono', '@fontsource/ubuntu-mono', 'ubuntu-mono', [400, 700]],
  ['Comic Neue', '@fontsource/comic-neue', 'comic-neue', [400, 700]],
  ['Atkinson Hyperlegible', '@fontsource/atkinson-hyperlegible', 'atkinson-hyperlegible', [400, 700]],
  ['Roboto Slab Variable', '@fontsource-variable/roboto-slab', 'roboto-slab', 'var'],
  ['Courier Prime', '@fontsource/courier-prime', 'courier-prime', [400, 700]],
  ['Nunito Variable', '@fontsource-variable/nunito', 'nunito', 'var'],
  ['Exo 2 Variable', '@fontsource-variable/exo-2', 'exo-2', 'var'],
  ['Alegreya Sans', '@fontsource/alegreya-sans', 'alegreya-sans', [400, 700]],
  ['Poppins', '@fontsource/poppins', 'poppins', [400, 600]],
  ['Work Sans Variable', '@fontsource-variable/work-sans', 'work-sans', 'var'],
  ['Montserrat Variable', '@fontsource-variable/montserrat', 'montserrat', 'var'],
  ['Fredoka Variable', '@fontsource-variable/fredoka', 'fredoka', 'var'],
  ['Cabin Variable', '@fontsource-variable/cabin', 'cabin', 'var'],
  ['Manrope Variable', '@fontsource-variable/manrope', 'manrope', 'var'],
  ['Barlow', '@fontsource/barlow', 'barlow', [400, 600]],
  ['DM Sans Variable', '@fontsource-variable/dm-sans', 'dm-sans', 'var'],
  ['Baloo 2 Variable', '@fontsource-variable/baloo-2', 'baloo-2', 'var'],
  ['Rubik Variable', '@fontsource-variable/rubik', 'rubik', 'var'],
  ['Creepster', '@fontsource/creepster', 'creepster', [400]],
  ['Merriweather Sans Variable', '@fontsource-variable/merriweather-sans', 'merriweather-sans', 'var'],
  ['Mountains of Christmas', '@fontsource/mountains-of-christmas', 'mountains-of-christmas', [700]],
  ['Quicksand Variable', '@fontsource-variable/quicksand', 'quicksand', 'var'],
  ['Titillium Web', '@fontsource/titillium-web', 'titillium-web', [400, 600]],
  ['Orbitron Variable', '@fontsource-variable/orbitron', 'orbitron', 'var'],
  ['Saira Variable', '@fontsource-variable/saira', 'saira', 'var'],
  ['Lexend Variable', '@fontsource-variable/lexend', 'lexend', 'var'],
  ['Space Grotesk Variable', '@fontsource-variable/space-grotesk', 'space-grotesk', 'var'],
  ['Libre Franklin Variable', '@fontsource-variable/libre-franklin', 'libre-franklin', 'var'],
  ['Nosifer', '@fontsource/nosifer', 'nosifer', [400]],
  ['Jost Variable', '@fontsource-variable/jost', 'jost', 'var'],
  ['Playfair Display Variable', '@fontsource-variable/playfair-display', 'playfair-display', 'var'],
  ['Figtree Variable', '@fontsource-variable/figtree', 'figtree', 'var'],
  ['Outfit Variable', '@fontsource-variable/outfit', 'outfit', 'var'],
  ['Signika Variable', '@fontsource-variable/signika', 'signika', 'var'],
  ['VT323', '@fontsource/vt323', 'vt323', [400]],
  ['Press Start 2P', '@fontsource/press-start-2p', 'press-start-2p', [400]],
].map(([family, pkg, stem, weights]) => ({ family, pkg, stem, weights }));

/** The families a page carries: the editor all 44, the synthesizer all but the two defaults, the reverb only those two. */
export function pageFontFamilies(page) {
  const base = new Set(['Inter', 'JetBrains Mono']);
  if (page === 'editor') return FONT_FAMILIES;
  if (page === 'synth') return FONT_FAMILIES.filter((f) => !base.has(f.family));
  return FONT_FAMILIES.filter((f) => base.has(f.family));
}
