// The preset browser's logic, apart from the page: which presets the list
// shows, counts, where a save or a paste goes, the drop rules, the texts of
// folder cards and engine labels, and the import report line. The drawing
// lives in browser.js.

/** Row key of a tree row: its library label, ":" and its path. */
export const rowKey = (root, path) => `${root}:${path}`;

/** The node of `root` (tree label) at `path`, or null. */
export function findNode(tree, root, path) {
  let node = (tree || []).find((n) => n.name === root);
  if (!node) return null;
  if (!path || root === 'Favorites') return node;
  for (const seg of path.split('/')) {
    node = (node.children || []).find((c) => c.name === seg);
    if (!node) return null;
  }
  return node;
}

/** Positions of a node's presets, depth first: its own, then each child's. */
export function subtreePresets(node) {
  if (!node) return [];
  const out = [...(node.presets || [])];
  for (const c of node.children || []) out.push(...subtreePresets(c));
  return out;
}

/** The presets the list shows for the selection and the search text. */
export function visiblePresets(st) {
  const presets = st.presets || [];
  const q = (st.filter || '').trim().toLowerCase();
  if (q) {
    return presets.filter((p) => [p.name, p.category, ...(p.tags || []), p.note]
      .some((t) => String(t ?? '').toLowerCase().includes(q)));
  }
  if (!st.root || st.root === 'Favorites') return presets.filter((p) => p.favourite);
  const node = findNode(st.tree, st.root, st.folder);
  if (!node) return presets.filter((p) => !!p.factory === (st.root !== 'Users'));
  return subtreePresets(node).map((i) => presets[i]).filter(Boolean);
}

/** The ancestors of a selected folder that are opened (never the row itself). */
export function ancestorKeys(root, folder) {
  if (root !== 'factory' && root !== 'Users') return [];
  if (!folder) return [];
  const segs = folder.split('/');
  const out = [rowKey(root, '')];
  for (let i = 1; i < segs.length; i++) out.push(rowKey(root, segs.slice(0, i).join('/')));
  return out;
}

/** Where the Save sheet writes: never into the factory tree. */
export function saveFolder(st) {
  const p = (st.presets || [])[st.selected];
  if (p && st.selected >= 0 && !p.factory) return p.category;
  const f = st.folder || '';
  if ((st.root === 'factory' || st.root === 'Users') && f &&
      (st.presets || []).some((q) => !q.factory && (q.category === f || q.category.startsWith(f + '/')))) return f;
  return '';
}

/** The destination as the Save sheet shows it. */
export const saveDestination = (folder) => (folder ? 'Users / ' + folder.split('/').join(' / ') : 'Users');

/** The folder a paste goes into, or null. */
export function pasteTarget(st) {
  if (st.root === 'Users') return st.folder || '';
  const p = (st.presets || [])[st.selected];
  if (p && st.selected >= 0 && !p.factory) return p.category;
  return null;
}

/** The request a preset dropped on a folder sends, or null for none. */
export function dropOnFolder(presets, id, category) {
  const p = (presets || []).find((q) => q.id === id);
  if (p && !p.factory) return p.category === category ? null : { cmd: 'preset.move', id, category, order: 0 };
  return { cmd: 'preset.copy', id, category };
}

/** The request a preset dropped on a user row sends: it takes the row's place. */
export function dropOnRow(presets, id, row, upper) {
  if (!id || id === row.id || row.factory) return null;
  const p = (presets || []).find((q) => q.id === id);
  if (!p || p.factory) return { cmd: 'preset.copy', id, category: row.category };
  return { cmd: 'preset.move', id, category: row.category, order: (row.order || 0) + (upper ? -1 : 1) };
}

/** How many presets a user folder's delete removes: the files that lie in it. */
export function filedIn(presets, folder) {
  return (presets || []).filter((p) => !p.factory && typeof p.folder === 'string' &&
    (p.folder === folder || p.folder.startsWith(folder + '/'))).length;
}

export const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

const REVERB_NAMES = { room: 'Room', hall: 'Hall', plate: 'Plate', chamber: 'Chamber', moorer: 'Moorer', shimmer: 'Shimmer' };
const ENGINES = { lush: 'Tramsel Lush', echo: 'Echo', t246: 'T246', l480: '480L', l224: 'L224', rev7: 'REV7', p80: 'P80', mv4: 'MV4', ir: 'IR' };

/** The display name of an engine id of a preset's uses. */
export function engineLabel(id) {
  const s = String(id);
  if (ENGINES[s]) return ENGINES[s];
  if (s.startsWith('reverb:')) {
    const k = s.slice(7);
    return k === 'lx224' ? 'Tramsel Lush' : 'Reverb · ' + (REVERB_NAMES[k] ?? k);
  }
  if (s.startsWith('ir:')) return 'IR · ' + s.slice(3);
  return s;
}

/** Items counted, most first, then by id in the locale's order; the first ten. */
export function topCounts(items) {
  const n = new Map();
  for (const i of items) n.set(i, (n.get(i) || 0) + 1);
  return [...n.entries()].sort((a, b) => b[1] - a[1] || String(a[0]).localeCompare(String(b[0]))).slice(0, 10);
}

export const TOP_FOLDERS = {
  Lush: 'Tramsel Lush, Caverla\u2019s signature engine: tails that can last forever, with no ringing and no modulation wobble. From tight studio rooms to endless textures.',
  'Large Spaces': 'Halls, cathedrals, chambers and tunnels: big, long spaces for anything that needs distance — orchestral parts, ballads, slow pads.',
  'Small Rooms': 'Booths, studios, chambers, small plates and springs: short, close spaces that put a sound in a room without pushing it back.',
  Plate: 'The plate in every shade — bright, dark, thin, long, stacked, wide — from the classic studio plate to slammed drum plates.',
  Drums: 'Rooms, gates, plates, springs and lo-fi spaces for kit, snare and percussion: decays that keep the attack.',
  Vocals: 'Plates, rooms, doubles and echoes for a lead voice, a ballad, a choir or a whisper: spaces that sit behind the words.',
  Pads: 'Wide, soft, dark, shimmering and layered spaces for sustained sounds: long tails that thicken a pad without smearing it.',
  Synths: 'Spaces for synthesizers: springs, shimmer, chains and rooms in the manner of the classic studio racks.',
  Reverse: 'Swells, preverbs, inhales and suck-backs: reverb that grows into the note instead of falling away from it.',
  Ambient: 'Air, bloom, drift and frozen washes: slow, evolving spaces for ambient music and sound design.',
  Experimental: 'Feedback, tuned, broken, sub and shimmer chains: spaces pushed past the natural, for sound design.',
  Complex: 'Patches built from several engines at once: cascades, chains and moving spaces across the four layers.',
  '480L': 'Inspired by the Lexicon 480L: its halls, rooms, plates, spaces and ambiences, played on Caverla\u2019s 480L engine.',
  L224: 'Inspired by the Lexicon 224, the first great digital reverb: six programs at 20.48 kHz and 16 bits, played as taps, as a tank or with lo-fi grain.',
  REV7: 'Inspired by the Yamaha REV7: halls, rooms, plates, spring, gates, early reflections, delays and modulation, played on Caverla\u2019s REV7 engine.',
  'T246 Vintage': 'Inspired by the EMT 246, the late-70s studio digital reverb: short, medium, long and non-linear programs with its 16-bit grain and transformer colour.',
};

export const TRADEMARKS = {
  '480L': 'Lexicon and 480L are trademarks of their owner; Caverla is not affiliated with them.',
  L224: 'Lexicon and 224 are trademarks of their owner; Caverla is not affiliated with them.',
  REV7: 'Yamaha and REV7 are trademarks of their owner; Caverla is not affiliated with them.',
  'T246 Vintage': 'EMT is a trademark of its owner; Caverla is not affiliated with it.',
};

/** Descriptions of subfolders, by full path (which wins) or by folder name. */
export const SUBFOLDERS = {
  'L224/Taps': 'The 224\u2019s programs as their taps: the reflections laid out one by one, clear and spacious.',
  'L224/Tank': 'The 224\u2019s programs as one dense tank: smooth, even tails.',
  'L224/Lo-Fi': 'The 224 with its grain up front: reduced bandwidth and a gritty, vintage edge.',
  'T246 Vintage/EMT 250': 'The 246\u2019s older sibling in spirit: dark, heavy tails with the studio-box colour.',
  'Synths/224': 'Synth spaces in the manner of the 224: grainy, wide and clear.',
  'Synths/Quadraverb': 'Synth spaces in the manner of the late-80s multi-effects racks: bright chorus, delay and reverb chains.',
  'Synths/RMX': 'Synth spaces in the manner of the studio programmable reverbs: non-linear, reversed and lush.',
  'Synths/SPX': 'Synth spaces in the manner of the compact digital effects racks: clean, short and sparkly.',
  Halls: 'Concert halls: a clear onset and a long, even tail.',
  Hall: 'Concert halls: a clear onset and a long, even tail.',
  Cathedrals: 'Vast stone spaces: slow onsets and very long tails.',
  Cathedral: 'Vast stone spaces: slow onsets and very long tails.',
  Chambers: 'Echo chambers: dense, warm rooms built for reverb.',
  Chamber: 'Echo chambers: dense, warm rooms built for reverb.',
  Rooms: 'Rooms of every size: the sound of a real space around the source.',
  Room: 'Rooms of every size: the sound of a real space around the source.',
  Plates: 'Plates: bright, dense and smooth, with no sense of walls.',
  Plate: 'Plates: bright, dense and smooth, with no sense of walls.',
  Springs: 'Springs: the twang and drip of a spring tank.',
  Spring: 'Springs: the twang and drip of a spring tank.',
  Echo: 'Echoes and taps: repeats you can count.',
  IR: 'Convolution with recorded and made responses.',
  Moorer: 'The classic early-reflection and comb design: clear and slightly metallic.',
  Shimmer: 'Tails that rise in pitch as they ring: octaves above the note.',
  Freeze: 'Tails held still: the sound frozen in the space.',
  Tunnels: 'Long, narrow spaces: flutter and a distant, hollow tail.',
  Wide: 'Spaces spread far past the speakers.',
  Long: 'Long tails for slow music.',
  Medium: 'Middle-length tails for most parts.',
  Short: 'Short tails that keep a part close.',
  Motion: 'Spaces that move: modulated and shifting tails.',
  Spaces: 'Spaces that are neither room nor hall: open and diffuse.',
  Space: 'Spaces that are neither room nor hall: open and diffuse.',
  Studio: 'Studio rooms: controlled, tight and useful.',
  Studios: 'Studio rooms: controlled, tight and useful.',
  Textures: 'Tails as textures: diffuse washes more than rooms.',
  Vintage: 'Early digital colour: grain, bandwidth and character.',
  Air: 'A breath of space: light, airy tails.',
  Bloom: 'Tails that swell after the note.',
  Drift: 'Slowly wandering, modulated tails.',
  Endless: 'Tails that never quite stop.',
  Frozen: 'Held, sustained washes.',
  Layered: 'Several spaces stacked into one.',
  Underwater: 'Dark, muffled, moving spaces.',
  Wash: 'Everything dissolved into the tail.',
  Cascades: 'Layers feeding layers: one space into the next.',
  Chains: 'Engines in series: each layer colours the next.',
  Chain: 'Engines in series: each layer colours the next.',
  Kinetic: 'Spaces with rhythm and movement.',
  Kitchens: 'Small hard rooms: bright and close.',
  Machines: 'The emulated units side by side.',
  Ambience: 'Early reflections without much tail: presence, not distance.',
  Early: 'Early reflections alone: the first moments of a room.',
  Big: 'Large, open spaces.',
  Gated: 'Tails cut off short: the gated sound.',
  Gate: 'Tails cut off short: the gated sound.',
  'Lo-Fi': 'Reduced bandwidth and grain: spaces with dirt.',
  Reverse: 'Tails played backwards: swelling into the note.',
  Broken: 'Spaces that glitch and break apart.',
  Feedback: 'Spaces pushed into feedback.',
  Mono: 'Spaces kept in the centre.',
  Sub: 'Spaces with weight below.',
  Sweep: 'Tails that sweep through the spectrum.',
  Tuned: 'Tails that ring at pitches.',
  Dark: 'Dark, warm tails.',
  Bright: 'Bright, open tails.',
  Soft: 'Gentle, soft spaces.',
  Tight: 'Tight, short spaces.',
  Classic: 'The classic settings.',
  Slam: 'Hard-hitting plates for drums.',
  Stack: 'Plates stacked for thickness.',
  Thin: 'Thin, light plates.',
  Inhale: 'The space breathes in before the note.',
  Preverb: 'The tail comes before the note.',
  'Suck Back': 'A reversed swell pulled into the hit.',
  Swell: 'Slow swells into the note.',
  'Swelling Hall': 'A hall that grows into the note.',
  Vocal: 'Spaces made for a voice.',
  Booths: 'Small booths: dry and close.',
  Dry: 'Almost no space: just a hint of room.',
  Ballad: 'Long, soft spaces for slow songs.',
  Choir: 'Spaces that make one voice many.',
  Double: 'Short doubles that thicken a part.',
  Lead: 'Spaces for a lead voice or instrument.',
  Whisper: 'Close, intimate spaces.',
  'Non-linear': 'Tails shaped by hand, not by a room.',
  Delay: 'Delays: clean repeats.',
  Chorus: 'Chorus: detuned doubles.',
  Ensemble: 'Ensemble: many detuned voices.',
  Flanger: 'Flanging: a sweeping comb.',
  Phaser: 'Phasing: sweeping notches.',
  'Reverb Flange': 'Reverb with a flanger on its tail.',
  Tremolo: 'Tremolo: the level rising and falling.',
};

/** The description of a subfolder: its full path first, else its last segment. */
export function subfolderText(path) {
  if (SUBFOLDERS[path]) return SUBFOLDERS[path];
  const last = path.split('/').pop();
  return SUBFOLDERS[last] ?? '';
}

/** The line flashed after an import. */
export function importedLine(a) {
  let line = `Imported ${plural(a.written, 'patch', 'patches')} into Users › ${a.bank}`;
  const parts = [];
  if (a.replaced) parts.push(`${a.replaced} overwritten`);
  if (a.kept) parts.push(`${a.kept} skipped`);
  if (a.unchanged) parts.push(`${a.unchanged} already there`);
  if (parts.length) line += ` (${parts.join(', ')})`;
  return line;
}

/** The question a folder's Delete asks. */
export function folderDeleteQuestion(n) {
  if (!n) return 'Delete this empty folder?';
  return `Delete this folder and its ${plural(n, 'patch', 'patches')} for good?`;
}

/** Places a menu inside the zoomed panel, at least 6 pixels from its edges. */
export function placeMenu(clientX, clientY, origin, zoom, size, panel) {
  const x = (clientX - origin.x) / zoom, y = (clientY - origin.y) / zoom;
  return {
    x: Math.max(6, Math.min(x, panel.w - size.w - 6)),
    y: Math.max(6, Math.min(y, panel.h - size.h - 6)),
  };
}
