// Preparing a patch document for loading into the page: the performance
// routes every patch should carry, the plucked string's vibrato on the mod
// wheel, and the old 0..2 level of stored documents from before the 0..128 scale.
import INIT_PATCH from './init-patch.json' with { type: 'json' };

export const ROUTE_LIMIT = 32;
export const PERFORMANCE_ROUTES = [
  { source: 'modwheel', dest: 'lfo1Rate', amount: 8 },
  { source: 'pitchbend', dest: 'pitch', amount: 1 },
  { source: 'polyat', dest: 'cutoff', amount: 32 },
  { source: 'mpex', dest: 'cutoff', amount: 32 },
  { source: 'mpey', dest: 'cutoff', amount: 32 },
];

export const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
export const initPatch = () => clone(INIT_PATCH);

export function completePerformanceRoutes(routes, limit = ROUTE_LIMIT) {
  const out = (Array.isArray(routes) ? routes : []).slice(0, limit).map(clone);
  for (const r of PERFORMANCE_ROUTES) {
    if (out.length >= limit) break;
    if (!out.some((m) => m && m.source === r.source && m.dest === r.dest)) out.push({ ...INIT_ROUTE, ...r });
  }
  return out;
}
const INIT_ROUTE = INIT_PATCH.mods?.[0] ? Object.fromEntries(Object.keys(INIT_PATCH.mods[0]).map((k) => [k, INIT_PATCH.mods[0][k]])) : {};

const lfoSourceNumber = (src) => {
  const m = /^lfo([1-9][0-9]*)\+?$/.exec(String(src ?? ''));
  return m ? Number(m[1]) : 0;
};

export function ensurePluckVibrato(doc) {
  const osc = doc?.oscs?.[6];
  if (!osc) return doc;
  const on = osc.on ?? true;
  const level = typeof osc.level === 'number' ? osc.level : 0;
  const excite = osc.ksExcite ?? 'guitar';
  if (!on || !(level > 0.001) || excite !== 'guitar') return doc;
  const out = clone(doc);
  const lfos = Array.isArray(out.lfos) ? out.lfos : [];
  const mods = Array.isArray(out.mods) ? out.mods : [];
  let pitchLfo = lfos.findIndex((l) => l && l.dest === 'pitch' && Number(l.amount) !== 0);
  if (pitchLfo < 0) {
    for (let n = 1; n <= 5 && pitchLfo < 0; n++) {
      if (n <= lfos.length && mods.some((m) => m && m.dest === 'pitch' && lfoSourceNumber(m.source) === n)) pitchLfo = n - 1;
    }
  }
  const pitchN = pitchLfo + 1;
  let kept = mods.filter((m) => !m || m.source !== 'modwheel' || m.dest === 'pitch' || (pitchLfo >= 0 && m.dest === `lfo${pitchN}Depth`));
  if (kept.some((m) => m && m.source === 'modwheel')) { out.mods = kept; return out; }
  let n = pitchN;
  if (pitchLfo < 0) {
    if (lfos.length === 0) { out.mods = kept; return out; }
    let pick = lfos.findIndex((l, i) => (l?.dest ?? 'off') === 'off' && !kept.some((m) => m && lfoSourceNumber(m.source) === i + 1));
    if (pick < 0) pick = lfos.length - 1;
    Object.assign(lfos[pick], { rate: 5.4, wave: 'Sine', dest: 'off', amount: 0, delay: 0.18, fadeIn: 0.6 });
    n = pick + 1;
    kept.push({ ...INIT_ROUTE, source: `lfo${n}`, dest: 'pitch', amount: 0.12 });
  }
  kept.push({ ...INIT_ROUTE, source: 'modwheel', dest: `lfo${n}Depth`, amount: 1 });
  while (kept.length > ROUTE_LIMIT) {
    const i = kept.findIndex((m) => m && m.source === 'modwheel');
    if (i < 0) break;
    kept.splice(i, 1);
  }
  out.mods = kept;
  return out;
}

/** Whether a stored document carries every top-level member the program writes (then its level is already 0..128). */
export function isCompleteDocument(doc) {
  if (Array.isArray(doc)) return doc.length >= Object.keys(INIT_PATCH).length;
  return !!doc && typeof doc === 'object' && Object.keys(INIT_PATCH).every((k) => Object.hasOwn(doc, k));
}

/** A level of the old scale (a number 2 or less) becomes level x 64, rounded; only for documents from before the scale. */
export function migrateStoredLevel(doc) {
  if (doc && typeof doc.level === 'number' && doc.level <= 2 && !isCompleteDocument(doc)) {
    return { ...doc, level: Math.round(doc.level * 64) };
  }
  return doc;
}
