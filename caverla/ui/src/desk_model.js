// What the desk shows of a layer and what its head controls write: the ten
// kind keys, the attribution line, the tab summary, the head fields of each
// kind (drop-downs, two-way switches, button rows and the unit preset
// pickers), the kind keys' requests, the drawings' edits translated for the
// machines, and the per-channel knobs-or-sliders choice. Nothing here touches
// the page: every action answers the requests to send (paths relative to the
// layer) and changes the mirror's layer object it was given.
import { PROGRAMS as T246_PROGRAMS, value as t246Value, step as t246Step } from './t246.js';
import { KEYS as MIRROR_KEYS } from './banks.js';

export const KIND_KEYS = [
  ['lush', 'Tramsel Lush', "Caverla's signature reverb: tails that can last forever, with no ringing and no modulation wobble. One smooth, dense, perfect wash."],
  ['reverb', 'Classic Reverbs', 'Comb filters and feedback delay networks after Schroeder, Moorer, Jot, Gardner and Dattorro: room, hall, plate, chamber, Moorer and shimmer.'],
  ['echo', 'Echo', 'A multitap echo: free or locked to the tempo, with filtered feedback, ping-pong and stereo patterns.'],
  ['ir', 'IR', 'Convolution: real halls, chambers, plates and springs, or a response of your own, with trim, filters and reverse.'],
  ['t246', 'T246', 'Inspired by the EMT 246: the late-70s studio digital reverb, with its 16-bit grain and transformer colour.'],
  ['l480', '480L', 'Inspired by the Lexicon 480L: 207 ROM presets across six families of space, from halls and plates to effects.'],
  ['l224', 'L224', 'Inspired by the Lexicon 224: the first great digital reverb. Six programs at 20.48 kHz and 16 bits, as taps or as a tank.'],
  ['rev7', 'REV7', 'Inspired by the Yamaha REV7: 30 ROM presets across fifteen modes: halls, plates, spring, gates, delays and modulation.'],
  ['p80', 'P80', 'Inspired by the Lexicon PCM-80: ten algorithms and 200 factory programs, from concert halls to resonant plates.'],
  ['mv4', 'MV4', 'Inspired by the Alesis MidiVerb 4: 32 algorithms and 256 factory programs, the studio rack workhorse of the 90s.'],
].map(([id, caption, description]) => ({ id, caption, description }));

export const ATTRIBUTION = {
  t246: 'Inspired by EMT 246', l480: 'Inspired by Lexicon 480L', l224: 'Inspired by Lexicon 224',
  rev7: 'Inspired by Yamaha REV7', p80: 'Inspired by Lexicon PCM-80', mv4: 'Inspired by Alesis MidiVerb 4',
};

export const CLASSIC_TYPES = [['room', 'Room'], ['hall', 'Hall'], ['plate', 'Plate'], ['chamber', 'Chamber'], ['moorer', 'Moorer'], ['shimmer', 'Shimmer']];
const TYPE_CAPTION = Object.fromEntries(CLASSIC_TYPES);
const FAMILY_CAPTION = { hall: 'Hall', room: 'Room', plate: 'Plate', space: 'Space', ambience: 'Ambience', effect: 'Effect' };
export const REV7_MODE_CAPTION = {
  hall: 'Hall', room: 'Room', plate: 'Plate', spring: 'Spring', early: 'Early', gate: 'Gate', reverse: 'Reverse', delay: 'Delay',
  echo: 'Echo', chorus: 'Chorus', ensemble: 'Ensemble', flanger: 'Flanger', reverbflange: 'Reverb Flange', phaser: 'Phaser', tremolo: 'Tremolo',
};
const PANEL_NAMES = { lush: 'Tramsel Lush', reverb: 'Reverb', echo: 'Echo', ir: 'IR', t246: 'T246', l480: '480L', l224: 'L224', rev7: 'REV7', p80: 'P80', mv4: 'MV4' };

export const NOTE_DIVISIONS = ['1/64T', '1/64', '1/64Dot', '1/32T', '1/32', '1/32Dot', '1/16T', '1/16', '1/16Dot', '1/8T', '1/8', '1/8Dot',
  '1/4T', '1/4', '1/4Dot', '1/2T', '1/2', '1/2Dot', '1/1T', '1/1', '1/1Dot', '2 bars', '4 bars', '8 bars'];
export const BITS = { options: [[16, '16-bit'], [32, 'Float'], [12, '12-bit'], [8, '8-bit']],
  tip: "The memory's word length. 16-bit is the unit's; Float the cleanest; 12 and 8 bits add grain, hiss and a gated, buzzy end to the tail." };
export const RATE = { options: [[0, 'Native'], [1, 'Lo-Fi'], [2, 'Alias']],
  tip: "Where the tank runs. Native is the unit's own rate. Lo-Fi halves it (darker). Alias halves it with the filters open, so the top folds back: the metallic edge of the earliest digital units." };
export const ROUTE_TIP = 'Serial: this layer hears the layers before it. Parallel: it hears the dry input only.';
export const MV4_DEFAULT = () => ({ algorithm: 3, preset: 'Large Hl', p: [77, 32, 175, 34, 100, 83, 0, 20, 0, 0, 0, 0, 0, 3, 0, 50, 5], bits: 16, rate: 0, stereoIn: false });

/** A Lush layer is a reverb layer on the "lx224" type. */
export const isLush = (l) => l?.kind === 'reverb' && ['lx224', 'lush'].includes(String(l.reverb?.kind ?? '').toLowerCase());
/** The kind key lit for a layer. */
export const litKey = (l) => (isLush(l) ? 'lush' : l?.kind ?? '');
/** The kind's name wherever a kind is named (tabs, mixer strips). */
export const panelName = (l) => PANEL_NAMES[litKey(l)] ?? '';
/** The T246 programme letter of a layer ("s" when missing). */
export function t246Program(l) {
  const p = l?.t246?.program;
  if (p && typeof p === 'object') return String(Object.keys(p)[0] ?? 's').toLowerCase();
  return String(p || 's').toLowerCase();
}

const last = (s) => String(s ?? '').split('/').filter(Boolean).pop() ?? '';
const byIndex = (list, i) => (Array.isArray(list) ? list.find((a) => Number(a?.index) === Number(i)) : undefined);

/** The one-line summary of a layer on its tab. */
export function tabSummary(l, units = {}) {
  if (!l) return '—';
  if (!l.on) return 'Bypassed';
  switch (l.kind) {
    case 'reverb': {
      if (isLush(l)) return 'Tramsel Lush';
      const t = l.reverb?.kind ?? 'hall';
      return 'Reverb · ' + (TYPE_CAPTION[t] ?? t);
    }
    case 'echo': {
      const e = l.echo ?? {};
      if (e.pattern && e.pingPong) return 'Echo · ping-pong';
      if (e.pattern) return `Echo · ${Math.round(Number(e.leftCount ?? 0))}-${Math.round(Number(e.rightCount ?? 0))}`;
      return `Echo · ${Math.round(Number(e.taps ?? 1))} taps`;
    }
    case 't246': {
      const p = t246Program(l), t = l.t246 ?? {};
      if (p === 'n') return `T246 · N ${t246Value(p, 'ampl', t.ampl ?? 0).toFixed(2)} s`;
      return `T246 · ${p.toUpperCase()} ${t246Value(p, 'rt', t.rt ?? 0).toFixed(1)} s`;
    }
    case 'mv4': {
      if (l.mv4?.preset) return 'MV4 · ' + l.mv4.preset;
      const a = byIndex(units?.mv4?.algorithms, l.mv4?.algorithm ?? 2);
      return 'MV4 · ' + (a ? a.short || a.name : '—');
    }
    case 'l480': return '480L · ' + (last(l.l480?.preset) || FAMILY_CAPTION[l.l480?.family] || 'Hall');
    case 'l224': return `L224 · P${l.l224?.program ?? '5'} ${Number(l.l224?.timeS ?? 2.6).toFixed(2)} s`;
    case 'rev7': return 'REV7 · ' + (l.rev7?.preset || REV7_MODE_CAPTION[l.rev7?.mode] || 'Hall');
    case 'p80': {
      if (l.p80?.preset) return 'P80 · ' + l.p80.preset;
      const a = byIndex(units?.p80?.algorithms, l.p80?.algorithm ?? 4);
      return 'P80 · ' + (a?.short || 'Concert Hall');
    }
    case 'ir': {
      const ref = String(l.irRef ?? ''), c = ref.indexOf(':');
      const rest = c < 0 ? '' : ref.slice(c + 1);
      return 'IR · ' + (rest || 'no response');
    }
    default: return panelName(l) || '—';
  }
}

/** The tooltip of a layer's tab (`i` from 0). */
export const tabTitle = (l, i) => (l && !l.on ? `Layer ${i + 1} is bypassed — the signal passes through it` : `Layer ${i + 1}`);

const text = (path, t) => ({ cmd: 'text', path, text: String(t) });
const set = (path, v) => ({ cmd: 'set', path, value: Number(v) });

/**
 * Pressing a kind key: the requests (relative to the layer) that make the
 * layer that kind. The mirror's layer object remembers the classic type a
 * Lush press replaced, so Classic Reverbs can return to it.
 */
export function kindPress(l, id) {
  if (!l) return [];
  const out = [];
  if (id === 'lush' || id === 'reverb') {
    const current = String(l.reverb?.kind ?? 'hall');
    const lush = ['lx224', 'lush'].includes(current.toLowerCase());
    let target;
    if (id === 'lush') {
      // Not part of the document: kept on the mirror only, gone with the next pushed document.
      if (!lush) Object.defineProperty(l, 'classicType', { value: current, writable: true, configurable: true, enumerable: false });
      target = 'lx224';
    } else {
      target = lush ? l.classicType ?? 'hall' : current;
    }
    if (l.kind !== 'reverb') { out.push(text('kind', 'reverb')); l.kind = 'reverb'; }
    if (current !== target) { out.push(text('reverb.type', target)); (l.reverb ??= {}).kind = target; }
    return out;
  }
  out.push(text('kind', id));
  l.kind = id;
  return out;
}

/**
 * A drawing's edit, translated for the layer: the path (relative to the
 * layer) and value to set, or null when the layer has no such control.
 * Reverb-shaped fields are translated for the machines; "duck",
 * "duckRelease" and the fields of the layer's own block pass as they are.
 */
export function viewEditRequest(l, field, v) {
  const x = Number(v);
  if (!l || !Number.isFinite(x)) return null;
  if (field === 'duck' || field === 'duckRelease') return { path: field, value: x };
  const tail = field.startsWith('reverb.') ? field.slice(7) : null;
  const own = (block) => field.startsWith(block + '.') || field === block + 'Mix';
  const round = (path, y) => ({ path, value: Math.max(0, Math.round(y * 100) / 100) });
  switch (l.kind) {
    case 'rev7':
      if (field === 'reverbMix') return round('rev7Mix', x);
      if (['time', 'size', 'predelay', 'er', 'width', 'diffusion'].includes(tail)) return round('rev7.' + tail, x);
      if (tail === 'hiDamp') return round('rev7.high', 100 - x);
      if (tail === 'loDamp') return round('rev7.low', x / 1.28);
      return own('rev7') ? { path: field, value: x } : null;
    case 'l480':
      if (field === 'reverbMix') return round('l480Mix', x);
      if (['time', 'size', 'predelay', 'diffusion', 'er', 'hiDamp', 'loDamp', 'width'].includes(tail)) return round('l480.' + tail, x);
      if (tail === 'modDepth') return round('l480.motion', x);
      return own('l480') ? { path: field, value: x } : null;
    case 'l224':
      if (field === 'reverbMix') return round('l224Mix', x);
      if (['time', 'size', 'predelay', 'diffusion', 'width'].includes(tail)) return round('l224.' + tail, x);
      if (tail === 'hiDamp') return round('l224.treble', 128 - x);
      if (tail === 'loDamp') return round('l224.bass', x);
      return own('l224') ? { path: field, value: x } : null;
    case 't246': {
      const p = t246Program(l);
      if (field === 'reverbMix') return { path: 't246Mix', value: x };
      if (tail === 'time') return p !== 'n' ? { path: 't246.rt', value: t246Step(p, 'rt', x) } : null;
      if (tail === 'predelay') return { path: 't246.delay', value: Math.round(x) };
      return own('t246') ? { path: field, value: x } : null;
    }
    case 'reverb':
      return field === 'reverbMix' || tail ? { path: field, value: x } : null;
    case 'p80':
    case 'mv4':
      // Drawn from their reverb record, so their handles write that record.
      return own(l.kind) || field === 'reverbMix' || tail ? { path: field, value: x } : null;
    default:
      return own(l.kind) ? { path: field, value: x } : null;
  }
}

/** Writes a "set" path's value into the mirror's layer (request names to document names). */
export function mirrorSet(l, path, v) {
  const dot = path.indexOf('.');
  const key = MIRROR_KEYS[path] ?? (dot < 0 ? path : path.slice(dot + 1));
  if (dot < 0) l[key] = v;
  else (l[path.slice(0, dot)] ??= {})[key] = v;
}

// ---- the unit preset picker -------------------------------------------------------------

/**
 * The picker's items: a first empty entry, then group headers and entries.
 * `group(entry)` names an entry's group; `order` (optional) places groups:
 * by their position in it, its first name second to last among them, unknown names
 * last; without it the L224 groups sort by name and others keep first use.
 */
export function pickerItems(entries, { group, order, l224 = false, current = '' }) {
  const list = Array.isArray(entries) ? entries : [];
  const items = [{ value: '', label: list.length ? '----- none -----' : '----- no presets -----' }];
  const groups = new Map();
  for (const e of list) {
    const g = String(group(e) ?? '') || 'Other';
    if (!groups.has(g)) groups.set(g, []);
    groups.get(g).push(e);
  }
  let names = [...groups.keys()];
  if (order) {
    const rank = (n) => {
      const i = order.indexOf(n);
      if (i < 0) return order.length + 1;
      return i === 0 ? order.length - 1.5 : i;
    };
    names = names.map((n, i) => [n, i]).sort((a, b) => rank(a[0]) - rank(b[0]) || a[1] - b[1]).map(([n]) => n);
  } else if (l224) {
    names.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  }
  for (const n of names) {
    items.push({ header: true, label: `----- ${l224 ? 'Program ' + n : n} -----` });
    for (const e of groups.get(n)) {
      const value = String(e.key ?? e.name ?? '');
      items.push({ value, label: String(e.name ?? value), entry: e, selected: value === current && current !== '' });
    }
  }
  return items;
}

// ---- head fields ------------------------------------------------------------------------

const on = (l, obj, key, absent = false) => (l?.[obj]?.[key] === undefined ? absent : !!l[obj][key]);
const put = (l, obj, key, v) => { (l[obj] ??= {})[key] = v; };
const copyVoice = (block, voice) => {
  if (voice && typeof voice === 'object') for (const [k, v] of Object.entries(voice)) if (k !== 'preset') block[k] = v;
};

function toggleField(label, obj, key, captions = ['Off', 'On'], absent = false) {
  return {
    type: 'switch', label, captions, path: `${obj}.${key}`,
    value: (l) => on(l, obj, key, absent),
    choose(l, v) { put(l, obj, key, !!v); return [set(`${obj}.${key}`, v ? 1 : 0)]; },
  };
}
const feed = (obj, key = 'stereoIn') => toggleField('Feed', obj, key, ['Mono', 'Stereo']);
function divField(label, key) {
  return {
    type: 'select', label, options: NOTE_DIVISIONS.map((d, i) => [String(i), d]),
    value: (l) => String(l?.echo?.[key] ?? 10),
    choose(l, v) { put(l, 'echo', key, Number(v)); return [set(`echo.${key}`, v)]; },
  };
}
function buttonsField(label, obj, key, options, def, path = `${obj}.${key}`) {
  return {
    type: 'buttons', label, options,
    value: (l) => String((obj ? l?.[obj]?.[key] : l?.[key]) ?? def),
    choose(l, v) { if (obj) put(l, obj, key, v); else l[key] = v; return [text(path, v)]; },
  };
}
function numberSelect(label, obj, key, table, def, { shown, mirror } = {}) {
  return {
    type: 'select', label, options: table.options.map(([v, c]) => [String(v), c]), title: table.tip, status: true,
    value: (l) => String(shown ? shown(l) : l?.[obj]?.[key] ?? def),
    choose(l, v) { const n = Number(v); if (mirror) mirror(l, n); else put(l, obj, key, n); return [set(`${obj}.${key}`, n)]; },
  };
}
function picker(label, obj, entries, opts, handle) {
  return {
    type: 'picker', label,
    items: (l) => pickerItems(entries, { ...opts, current: String(l?.[obj]?.preset ?? '') }),
    choose(l, v, entry) { return handle(l, v, entry); },
  };
}

const ROUTE = buttonsField('Input', null, 'route', [['serial', 'Serial'], ['parallel', 'Parallel']], 'serial', 'route');
ROUTE.title = ROUTE_TIP;

/** The head fields of a layer, in order, for the catalogues `units` and impulse list `irs`. */
export function headFields(l, units = {}, irs = []) {
  if (!l) return [];
  const f = [];
  const u = units ?? {};
  switch (l.kind) {
    case 'reverb': {
      if (!isLush(l)) {
        f.push({
          type: 'select', label: 'Space', options: CLASSIC_TYPES, plate: true,
          value: (x) => x.reverb?.kind ?? 'hall',
          choose(x, v) { put(x, 'reverb', 'kind', v); return [text('reverb.type', v)]; },
        });
      }
      f.push(toggleField('Freeze', 'reverb', 'freeze'), feed('reverb'));
      if (!isLush(l) && l.reverb?.kind === 'shimmer') f.push(toggleField('Fat', 'reverb', 'shimmerFat'));
      break;
    }
    case 't246':
      f.push({
        type: 'select', label: 'Programme', options: T246_PROGRAMS, plate: true,
        value: (x) => t246Program(x),
        choose(x, v) { put(x, 't246', 'program', v); return [text('t246.program', v)]; },
      }, toggleField('Storage', 't246', 'sixteenBit', ['Float', '16-bit'], true), toggleField('XFMR', 't246', 'transformer', ['Off', 'On'], true),
      toggleField('Feed', 't246', 'trueStereo', ['Original', 'True st.']));
      break;
    case 'l480': {
      const c = u.l480 ?? {};
      f.push({
        type: 'select', label: 'Type', options: (c.families ?? []).map((a) => [String(a.id), String(a.name ?? a.id)]), plate: true,
        value: (x) => String(x.l480?.family ?? 'hall'),
        choose(x, v) { put(x, 'l480', 'family', v); put(x, 'l480', 'preset', ''); return [text('l480.type', v)]; },
      }, picker('Preset', 'l480', c.presets, { group: (e) => e.category, order: c.categories }, (x, v, e) => {
        x.l480 ??= {};
        if (e) { copyVoice(x.l480, e.voice); x.l480.family = e.family ?? x.l480.family; }
        x.l480.preset = v;
        return [text('l480.preset', v)];
      }), toggleField('Freeze', 'l480', 'freeze'), feed('l480'));
      break;
    }
    case 'l224': {
      const c = u.l224 ?? {};
      f.push({
        type: 'select', label: 'Program', options: (c.programs ?? []).map((a) => [String(a.id), String(a.name ?? a.id)]), plate: true,
        value: (x) => String(x.l224?.program ?? '5'),
        choose(x, v) { put(x, 'l224', 'program', v); put(x, 'l224', 'preset', ''); return [text('l224.program', v)]; },
      }, picker('Preset', 'l224', c.presets, { group: (e) => e.program, l224: true }, (x, v, e) => {
        x.l224 ??= {};
        if (e) { copyVoice(x.l224, e.voice); x.l224.program = e.program ?? x.l224.program; }
        x.l224.preset = v;
        return [text('l224.preset', v)];
      }), toggleField('Structure', 'l224', 'tank', ['Taps', 'Tank']),
      numberSelect('Bits', 'l224', 'bits', BITS, 16, {
        shown: (x) => (x?.l224?.sixteenBit === false ? 32 : x?.l224?.bits ?? 16),
        mirror(x, n) { put(x, 'l224', 'sixteenBit', n < 32); if (n < 32) put(x, 'l224', 'bits', n); },
      }), numberSelect('Rate', 'l224', 'rate', RATE, 0), feed('l224'));
      break;
    }
    case 'rev7': {
      const c = u.rev7 ?? {};
      const modes = c.modes ?? [];
      f.push({
        type: 'select', label: 'Mode', options: modes.map((a) => [String(a.id), String(a.name ?? a.id)]), plate: true,
        value: (x) => String(x.rev7?.mode ?? 'hall'),
        choose(x, v) { put(x, 'rev7', 'mode', v); put(x, 'rev7', 'preset', ''); return [text('rev7.mode', v)]; },
      }, picker('Preset', 'rev7', c.presets, { group: (e) => e.modeName, order: modes.map((m) => String(m.name)) }, (x, v, e) => {
        x.rev7 ??= {};
        if (e) { copyVoice(x.rev7, e.voice); x.rev7.mode = e.mode ?? x.rev7.mode; }
        x.rev7.preset = v;
        return [text('rev7.preset', v)];
      }), toggleField('Freeze', 'rev7', 'freeze'), numberSelect('Bits', 'rev7', 'bits', BITS, 16), numberSelect('Rate', 'rev7', 'rate', RATE, 0), feed('rev7'));
      break;
    }
    case 'mv4': {
      const c = u.mv4 ?? {};
      const algs = c.algorithms ?? [], programs = c.programs ?? [];
      if (!l.mv4) l.mv4 = MV4_DEFAULT();
      f.push({
        type: 'select', label: 'FX', plate: true,
        options: algs.map((a) => [String(a.index), `${a.short || a.name}  (${a.programs ?? 0})`]),
        value: (x) => String(x.mv4?.algorithm ?? 2),
        choose(x, v) {
          const n = Number(v);
          x.mv4 ??= MV4_DEFAULT();
          x.mv4.algorithm = n;
          x.mv4.preset = '';
          const first = programs.find((p) => Number(p.alg) === n);
          if (first && Array.isArray(first.params)) x.mv4.p = [...first.params];
          return [set('mv4.algorithm', n)];
        },
      }, picker('Preset', 'mv4', programs, { group: (e) => e.algName, order: algs.map((a) => String(a.name)) }, (x, v, e) => {
        x.mv4 ??= MV4_DEFAULT();
        x.mv4.preset = v;
        if (e) { if (e.alg !== undefined) x.mv4.algorithm = Number(e.alg); if (Array.isArray(e.params)) x.mv4.p = [...e.params]; }
        return [text('mv4.preset', v)];
      }), numberSelect('Bits', 'mv4', 'bits', BITS, 16), toggleField('Feed', 'mv4', 'stereoIn', ['Mono', 'Stereo']));
      break;
    }
    case 'p80': {
      const c = u.p80 ?? {};
      const algs = c.algorithms ?? [], programs = c.programs ?? [];
      if (!l.p80) l.p80 = {};
      f.push({
        type: 'select', label: 'FX', plate: true,
        options: algs.map((a) => [String(a.index), `${a.short || a.name}  (${a.programs ?? 0})`]),
        value: (x) => String(x.p80?.algorithm ?? 4),
        choose(x, v) {
          const n = Number(v);
          x.p80 ??= {};
          x.p80.algorithm = n;
          x.p80.preset = '';
          const out = [set('p80.algorithm', n), text('p80.preset', '')];
          const voicing = byIndex(algs, n)?.voicing;
          if (voicing && typeof voicing === 'object') {
            for (const [k, y] of Object.entries(voicing)) {
              if (k === 'algorithm' || k === 'preset' || typeof y !== 'number') continue;
              x.p80[k] = y;
              out.push(set('p80.' + k, y));
            }
          }
          return out;
        },
      }, picker('Preset', 'p80', programs, { group: (e) => e.algName, order: ['', ...algs.map((a) => String(a.name))] }, (x, v, e) => {
        x.p80 ??= {};
        if (e) { copyVoice(x.p80, e.voice); if (e.alg !== undefined) x.p80.algorithm = Number(e.alg); }
        x.p80.preset = v;
        return [text('p80.preset', v)];
      }));
      const entry = programs.find((p) => l.p80?.preset && String(p.name) === String(l.p80.preset));
      if (entry?.parks) f.push({ type: 'hint', text: `Parks on ${entry.parks} · ${entry.algName} · bank ${entry.bank}, program ${entry.program}` });
      f.push(toggleField('Infinite', 'p80', 'infinite'));
      break;
    }
    case 'echo':
      if (l.echo?.pattern) {
        f.push(toggleField('Pattern', 'echo', 'pattern'), toggleField('Pingpong', 'echo', 'pingPong'),
          buttonsField('First', 'echo', 'first', [['left', 'Left'], ['right', 'Right'], ['random', 'Rand']], 'left'),
          divField('Rate L', 'leftDiv'), divField('Rate R', 'rightDiv'));
      } else {
        f.push(toggleField('Pattern', 'echo', 'pattern'), buttonsField('Pan', 'echo', 'pan', [['off', 'Off'], ['bounce', 'Bounce'], ['pan', 'Pan']], 'off'),
          divField('Note', 'div'), toggleField('Sync', 'echo', 'sync', ['Off', 'Tempo']));
      }
      f.forEach((x) => { if (x.label === 'Pattern') x.plate = true; });
      break;
    case 'ir':
      f.push({
        type: 'select', label: 'Response', options: irOptions(irs), plate: true,
        value: (x) => String(x.irRef ?? ''),
        choose(x, v) { x.irRef = v; return [text('ir.ref', v)]; },
      }, toggleField('Reverse', 'ir', 'reverse'));
      break;
    default:
      break;
  }
  f.push(ROUTE);
  return f;
}

/** The Response drop-down: none, then the factory responses grouped by folder (folders by name). */
export function irOptions(irs) {
  const out = [['', '----- none -----']];
  const list = Array.isArray(irs) ? irs : [];
  if (!list.length) { out.push(['', 'no factory responses in this build', true]); return out; }
  const folders = new Map();
  for (const e of list) {
    const f = String(e.folder ?? '');
    if (!folders.has(f)) folders.set(f, []);
    folders.get(f).push(e);
  }
  for (const f of [...folders.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))) {
    if (f) out.push(['', `----- ${f} -----`, true]);
    for (const e of folders.get(f)) out.push(['factory:' + e.name, String(e.name)]);
  }
  return out;
}

// ---- knobs or sliders -------------------------------------------------------------------

const ctlKey = (i) => `caverla.ctl${i + 1}`;
/** Whether channel `i` (from 0) draws its layer's controls as sliders. */
export function ctlSliders(i, layer, storage = globalThis.localStorage) {
  let stored = null;
  try { stored = storage?.getItem(ctlKey(i)); } catch { /* not kept */ }
  if (stored === 'sliders') return true;
  if (stored === 'knobs') return false;
  return layer?.kind === 't246';
}
/** Stores channel `i`'s choice. */
export function setCtlSliders(i, sliders, storage = globalThis.localStorage) {
  try { storage?.setItem(ctlKey(i), sliders ? 'sliders' : 'knobs'); } catch { /* not kept */ }
}
