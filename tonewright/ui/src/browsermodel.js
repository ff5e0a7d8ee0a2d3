// The patch browser's logic without the page: folder keys, the rows a folder,
// chips and a search show and their order, the folder tree with its counts,
// and the details pane's summary of a patch document. Nothing here touches
// the DOM, so all of it is tested under node alone.
import { tr } from './i18n.js';

export const CATEGORIES = ['Pad', 'Ambient', 'Cinematic', 'Bass', 'Lead', 'Keys', 'Piano', 'Pluck', 'Bells', 'Arp', 'FX',
  'SoundFX', 'Strings', 'Textures', 'Sequence', 'Brass', 'Organ', 'Vocal', 'Drums', 'Guitar'];

export const MOODS = ['Bright', 'Dark', 'Warm', 'Cold', 'Evolving', 'Static', 'Playful', 'Serious', 'Calm', 'Aggressive',
  'Dreamy', 'Gritty', 'Cinematic', 'Organic', 'Soft'];

export const FOLDER_COLOURS = [
  ['', 'No colour'], ['#3FA9F5', 'Blue'], ['#57E39B', 'Green'], ['#FFC94A', 'Amber'], ['#FF6B6B', 'Red'],
  ['#C08BFF', 'Violet'], ['#FF8FD1', 'Pink'], ['#4FDCD8', 'Cyan'], ['#B9C2CC', 'Grey'],
];

export const USES_CHIPS = [
  ['analog', 1, 'Analog filter'], ['shimmer', 2, 'Shimmer reverb'], ['supersaw', 4, 'Supersaw'], ['noise', 8, 'Noise'],
  ['karp', 16, 'Karplus'], ['motion', 32, 'Arp or Seq'], ['fmosc', 64, 'FM oscillator'], ['fmmod', 128, 'FM modulation'],
  ['particles', 256, 'Particles'],
];
export const WAVE_CHIPS = [
  ['hydra', 512, 'Hydra'], ['esq1', 1024, 'ESQ1'], ['sq8', 2048, 'SQ8'], ['wave', 4096, 'Wave'], ['ppg', 8192, 'PPG'],
  ['other', 16384, 'Other'],
];

export const EXTRA_VOLUME = 'Users/Glimt Extra Volume 01';
export const SQ80_VOLUME = 'Users/Glimt SQ-80 Volume 01';
export const WAVE_VOLUME = 'Users/Glimt WAVE Volume 01';

/** The fields the browser keeps of one listed patch. */
export function keepEntry(e) {
  return {
    bank: String(e?.bank ?? ''), slot: Number(e?.slot) || 0, name: String(e?.name ?? ''), category: String(e?.category ?? ''),
    mood: typeof e?.mood === 'string' ? e.mood : undefined, designer: String(e?.designer ?? ''),
    path: typeof e?.path === 'string' ? e.path : undefined, owned: e?.owned === true, flags: Number(e?.flags) || 0,
    folder: String(e?.folder ?? ''),
  };
}

export const patchId = (e) => e.path ?? `${e.bank}#${e.slot}`;

/** Where an entry belongs: "Users/…" for own patches, "Imported/…" for user categories of other trees. */
export function folderKey(e) {
  if (e.owned) return e.folder ? `Users/${e.folder}` : 'Users';
  const m = /^users(\/|$)/i.exec(e.category);
  if (m) return `Imported/${e.category.slice(m[0].length)}`;
  return e.category;
}

export const displayedFolder = (e, favourites) => (favourites.has(patchId(e)) ? 'favourites' : folderKey(e));

const under = (key, folder) => key === folder || key.startsWith(`${folder}/`);

/** The rows shown, in order. `compare` is the page's locale-aware text comparison. */
export function visibleRows(entries, { folder = 'All', favourites = new Set(), uses = [], waves = [], search = '', sort = 'name' },
  compare = (a, b) => a.localeCompare(b)) {
  const bits = (list, table) => list.reduce((m, k) => m | (table.find((c) => c[0] === k)?.[1] ?? 0), 0);
  const need = bits(uses, USES_CHIPS) | bits(waves, WAVE_CHIPS);
  const q = search.trim().toLowerCase();
  const rows = entries.filter((e) => {
    if (folder === 'favourites') { if (!favourites.has(patchId(e))) return false; } else if (folder !== 'All' && !under(displayedFolder(e, favourites), folder)) return false;
    if ((e.flags & need) !== need) return false;
    if (q && ![e.name, e.bank, e.category, e.designer].some((t) => t.toLowerCase().includes(q))) return false;
    return true;
  });
  const byName = (a, b) => compare(a.name, b.name);
  const orders = {
    name: byName,
    bank: (a, b) => compare(a.bank, b.bank) || a.slot - b.slot,
    category: (a, b) => compare(a.category, b.category) || byName(a, b),
    designer: (a, b) => compare(a.designer, b.designer) || byName(a, b),
    mood: (a, b) => compare(a.mood ?? '', b.mood ?? '') || byName(a, b),
  };
  return rows.sort(orders[sort] ?? byName);
}

/** Entries of a folder for an export: the folder and everything below it by their real folder key. */
export function folderEntries(entries, folder, favourites) {
  if (folder === 'All') return entries.filter((e) => e.path);
  if (folder === 'favourites') return entries.filter((e) => e.path && favourites.has(patchId(e)));
  return entries.filter((e) => e.path && under(folderKey(e), folder));
}

export const folderExportName = (folder) => (folder === 'All' ? 'All patches' : folder === 'favourites' ? 'Favourites' : folder.split('/').pop());

/**
 * The folder tree: a node a folder (key, label, own and total count, children
 * sorted by label), from the entries' displayed folders and the user folders.
 * Returns { nodes: Map key -> node, order: top-level keys in first-seen order }.
 */
export function folderTree(entries, userFolders, favourites, compare = (a, b) => a.localeCompare(b)) {
  const nodes = new Map();
  const order = [];
  const own = new Map();
  const add = (key) => {
    const parts = key.split('/');
    for (let i = 1; i <= parts.length; i++) {
      const k = parts.slice(0, i).join('/');
      if (!nodes.has(k)) {
        nodes.set(k, { key: k, label: parts[i - 1], count: 0, children: [] });
        if (i === 1) order.push(k);
        else nodes.get(parts.slice(0, i - 1).join('/')).children.push(nodes.get(k));
      }
    }
  };
  for (const e of entries) {
    const k = displayedFolder(e, favourites);
    add(k);
    own.set(k, (own.get(k) ?? 0) + 1);
  }
  for (const f of userFolders) add(`Users/${f}`);
  for (const [k, n] of own) {
    const parts = k.split('/');
    for (let i = 1; i <= parts.length; i++) nodes.get(parts.slice(0, i).join('/')).count += n;
  }
  for (const node of nodes.values()) {
    const seen = new Map();
    for (const c of node.children) seen.set(c.label, (seen.get(c.label) ?? 0) + 1);
    for (const c of node.children) if (seen.get(c.label) > 1) c.label = c.key.replace(/^Users\//, '');
    node.children.sort((a, b) => compare(a.label, b.label));
  }
  return { nodes, order };
}

/** The rows of the folder list, in order, with their indent; collapsed folders hide their children. */
export function folderRows(tree, collapsed, favouriteCount, total) {
  const rows = [{ key: 'All', label: 'All patches', count: total, depth: 0, children: 0 },
    { key: 'favourites', label: 'Favourites', count: favouriteCount, depth: 0, children: 0 }];
  const walk = (node, depth) => {
    rows.push({ key: node.key, label: node.label, count: node.count, depth, children: node.children.length });
    if (!collapsed.has(node.key)) for (const c of node.children) walk(c, depth + 1);
  };
  const users = tree.nodes.get('Users') ?? { key: 'Users', label: 'Users', count: 0, children: [] };
  walk(users, 0);
  for (const k of tree.order) if (k !== 'Users' && k !== 'favourites') walk(tree.nodes.get(k), 0);
  return rows;
}

/** The nearest folder up a key that has a colour. */
export function colourOf(key, colours) {
  const parts = key.split('/');
  for (let i = parts.length; i > 0; i--) {
    const c = colours[parts.slice(0, i).join('/')];
    if (typeof c === 'string' && c) return c;
  }
  return '';
}

/** "Users" gives the empty text, "Users/x" gives x, anything else unchanged. */
export const categoryArg = (folder) => (folder === 'Users' ? '' : folder.startsWith('Users/') ? folder.slice(6) : folder);

export const slotText = (slot) => String((Number(slot) || 0) + 1).padStart(3, '0');

// ---- the details pane's summary -------------------------------------------------------------

const cap = (s) => (s ? s[0].toUpperCase() + s.slice(1) : s);
const SOURCE_NAMES = () => ({ sine: tr('Sine'), triangle: tr('Triangle'), saw: tr('Sawtooth'), square: tr('Square'), pulse: tr('Pulse') });
const EFFECTS = () => [['chorusOn', tr('Chorus')], ['flangerOn', tr('Flanger')], ['phaserOn', tr('Phaser')], ['distOn', tr('Distortion')],
  ['lofiOn', tr('Lo-Fi')], ['delayOn', tr('Delay')], ['reverbOn', tr('Reverb')], ['rotaryOn', tr('Rotary')], ['tremoloOn', tr('Tremolo')],
  ['vibratoOn', tr('Vibrato')], ['wahOn', tr('Wah')], ['ampOn', tr('Guitar Rig')]];

/**
 * The summary lists of a document: oscillators, filters, FM and ring, effects,
 * motion, and the complexity stars. `labels` gives display names of filter
 * kinds, amplifiers, cabinets and pedals (the key itself when there is none).
 */
export function patchSummary(doc, flags, labels = {}) {
  const label = (table, k) => labels[table]?.[k] ?? k;
  const oscs = [];
  (doc?.oscs ?? []).slice(0, 8).forEach((o, i) => {
    if (!o || o.on === false || !(Number(o.level) > 0)) return;
    const slot = i + 1;
    const kind = slot <= 3 ? tr('Analog') : slot <= 6 ? tr('Super') : slot === 7 ? 'Karplus' : 'DX7 FM';
    const src = String(o.source ?? '');
    let source;
    if (slot === 7) source = (o.ksExcite ?? 'guitar') === 'metal' ? tr('Struck bar') : cap(o.ksExcite ?? 'guitar');
    else if (slot === 8) source = tr('Algo {n}', { n: Math.round(Number(o.dx7Algorithm ?? 0)) + 1 });
    else if (src.startsWith('wt:')) source = o.wtName || `WT ${src.slice(3)}`;
    else if (src.startsWith('sf:')) source = o.wtName || 'SoundFont';
    else source = SOURCE_NAMES()[src] ?? cap(src);
    oscs.push(`OSC ${slot} · ${kind} · ${source}`);
  });
  (doc?.noise ?? []).slice(0, 2).forEach((n, i) => {
    if (!n || n.on === false || !(Number(n.level) > 0)) return;
    const colour = n.kind;
    oscs.push(`OSC ${9 + i} · ${tr('Noise')}${colour ? ` · ${cap(String(colour))}` : ''}`);
  });
  const filters = [];
  if (doc?.dfilter?.on) filters.push(`${tr('Digital')} · ${label('filters', String(doc.dfilter.kind ?? ''))}`);
  if (doc?.afilter?.on) filters.push(`${tr('Analog')} · ${String(doc.afilter.model ?? 'mini').toUpperCase()}`);
  const fm = [];
  const fmOn = typeof flags === 'number' ? (flags & 128) !== 0 : doc?.fmOn !== false && Number(doc?.modIndex) > 0;
  if (fmOn) fm.push(`FM · ${tr('algorithm {n}', { n: Math.round(Number(doc?.algorithm ?? 0)) + 1 })}`);
  const ring = doc?.ringOn !== false && Number(doc?.ringAmount) > 0;
  if (ring) fm.push(tr('Ring modulator'));
  const osc8 = doc?.oscs?.[7];
  if (osc8 && osc8.on !== false && Number(osc8.level) > 0) fm.push(tr('DX7 6-operator FM (OSC 8)'));
  const fx = doc?.fx ?? {};
  const effects = [];
  for (const [key, name] of EFFECTS()) {
    if (!fx[key]) continue;
    if (key === 'reverbOn') effects.push(`${name} · ${cap(String(fx.reverbType ?? ''))}`);
    else if (key === 'ampOn') {
      const pedal = fx.ampPedal && fx.ampPedal !== 'off' ? ` · ${label('pedals', fx.ampPedal)}` : '';
      effects.push(`${name} · ${label('amps', fx.ampModel || 'tweed')} · ${label('cabs', fx.ampCab || 'v30')}${pedal}`);
    } else effects.push(name);
  }
  if (doc?.particle?.on === true) effects.push(tr('Particle (granular)'));
  if (doc?.analogOn !== false && Number(doc?.analog) > 0) effects.push(tr('Analog drive'));
  const motion = [];
  const arp = doc?.arp?.enabled === true, seq = doc?.seq?.enabled === true;
  if (arp) motion.push(`${tr('Arpeggiator')} · ${doc.arp.mode ?? ''}`.trimEnd());
  if (seq) motion.push(doc.seq.name ? `${tr('Sequencer')} · ${doc.seq.name}` : tr('Sequencer'));
  const lfoCount = (doc?.lfos ?? []).filter((l) => l && l.dest && l.dest !== 'off' && Number(l.amount) !== 0).length;
  if (lfoCount) motion.push(tr('{n} LFO(s) moving the sound', { n: lfoCount }));
  const routeCount = (doc?.mods ?? []).filter((m) => m && Number(m.amount) !== 0 && m.source && m.source !== 'none'
    && m.dest && m.dest !== 'none').length;
  if (routeCount) motion.push(tr('{n} modulation route(s)', { n: routeCount }));
  const score = oscs.length + 0.75 * filters.length + 0.6 * effects.length + (fmOn ? 2 : 0) + (ring ? 1 : 0)
    + (arp ? 1.5 : 0) + (seq ? 2 : 0) + 0.5 * Math.min(5, lfoCount) + 0.3 * Math.min(12, routeCount);
  const stars = score < 4 ? 1 : score < 7 ? 2 : score < 10 ? 3 : score < 14 ? 4 : 5;
  return { oscillators: oscs, filters, fm, effects, motion, stars };
}

export const starText = (n) => '★'.repeat(n) + '☆'.repeat(5 - n);
