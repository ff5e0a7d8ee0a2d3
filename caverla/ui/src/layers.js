// What the page knows of a layer: its kinds and their names, the chain label
// the status bar shows, the mix field of each kind, and the controls the knob
// bank offers for each kind (document path, key path, range, unit, step).

export const KINDS = ['reverb', 'echo', 'ir', 't246', 'l480', 'l224', 'rev7', 'p80', 'mv4'];
export const KIND_NAMES = { reverb: 'Reverb', echo: 'Echo', ir: 'IR', t246: 'T246', l480: '480L', l224: 'L224', rev7: 'REV7', p80: 'P80', mv4: 'MV4' };
export const REVERB_TYPES = ['room', 'hall', 'plate', 'chamber', 'moorer', 'shimmer', 'lx224'];
const TYPE_NAMES = { room: 'Room', hall: 'Hall', plate: 'Plate', chamber: 'Chamber', moorer: 'Moorer', shimmer: 'Shimmer', lx224: 'Tramsel Lush' };
export const reverbTypeName = (t) => TYPE_NAMES[t] ?? 'Reverb';

/** The key path of the mix a layer of this kind plays with. */
export function mixKey(kind) {
  switch (kind) {
    case 'echo': return ['echo', 'mix'];
    case 'ir': return ['ir', 'mix'];
    case 'reverb': return ['reverbMix'];
    default: return KINDS.includes(kind) ? [kind + 'Mix'] : ['reverbMix'];
  }
}

/** The mix's path in "set" requests for layer `i`. */
export function mixPath(i, kind) {
  const k = mixKey(kind);
  return k.length === 2 ? `layer.${i}.${k[0]}.${k[1]}` : `layer.${i}.${k[0]}`;
}

const last = (s) => String(s ?? '').split('/').filter(Boolean).pop();

/** The chain label of one layer (without the parallel mark). */
export function chainLabel(layer, index) {
  const n = index + 1;
  switch (layer?.kind) {
    case 'echo': return `${n} Echo`;
    case 'ir': return `${n} IR`;
    case 't246': return `${n} T246 ${String(layer.t246?.program ?? 'S').toUpperCase()}`;
    case 'l480': return `${n} 480L ${last(layer.l480?.preset) || 'Hall'}`;
    case 'l224': return `${n} L224 P${layer.l224?.program ?? '3'}`;
    case 'rev7': return `${n} REV7 ${layer.rev7?.preset || 'Hall'}`;
    case 'p80': return `${n} P80`;
    case 'mv4': return `${n} MV4`;
    default: return `${n} ${reverbTypeName(layer?.reverb?.kind)}`;
  }
}

// One knob: label, key path inside the layer, path tail for "set", range, unit, decimals.
const k = (label, key, path, min, max, unit = '', dec = 0, skew = 1) => ({ label, key, path, min, max, unit, dec, skew });

export const KNOBS = {
  reverb: [k('Time', ['reverb', 'timeS'], 'reverb.time', 0.12, 90, ' s', 2, 0.25), k('Size', ['reverb', 'size'], 'reverb.size', 0, 128),
    k('Pre-delay', ['reverb', 'predelayMs'], 'reverb.predelay', 0.5, 250, ' ms', 1, 0.5), k('Diffusion', ['reverb', 'diffusion'], 'reverb.diffusion', 0, 128),
    k('Density', ['reverb', 'density'], 'reverb.density', 0, 128), k('Early', ['reverb', 'erLevel'], 'reverb.er', 0, 128),
    k('Hi Damp', ['reverb', 'hiDamp'], 'reverb.hiDamp', 0, 128), k('Lo Damp', ['reverb', 'loDamp'], 'reverb.loDamp', 0, 128),
    k('Mod Depth', ['reverb', 'modDepth'], 'reverb.modDepth', 0, 128), k('Mod Rate', ['reverb', 'modRate'], 'reverb.modRate', 0.05, 8, ' Hz', 2),
    k('Tone', ['reverb', 'tone'], 'reverb.tone', -64, 64), k('Width', ['reverb', 'width'], 'reverb.width', 0, 128)],
  echo: [k('Time', ['echo', 'timeS'], 'echo.time', 0.001, 3, ' s', 3, 0.25), k('Feedback', ['echo', 'feedback'], 'echo.feedback', 0, 128),
    k('Taps', ['echo', 'taps'], 'echo.taps', 1, 8, '', 1), k('Wet Tone', ['echo', 'wetTone'], 'echo.wetTone', -64, 64),
    k('Fb Tone', ['echo', 'feedbackTone'], 'echo.feedbackTone', 0, 128), k('Pan Speed', ['echo', 'panSpeed'], 'echo.panSpeed', 0, 128)],
  ir: [k('Level', ['ir', 'level'], 'ir.level', -24, 24, ' dB', 1), k('Low Cut', ['ir', 'lowCut'], 'ir.lowCut', 20, 500, ' Hz'),
    k('High Cut', ['ir', 'highCut'], 'ir.highCut', 1000, 20000, ' Hz'), k('Delay', ['ir', 'delay'], 'ir.delay', 0, 200, ' ms', 1),
    k('Width', ['ir', 'width'], 'ir.width', 0, 128), k('Start', ['ir', 'start'], 'ir.start', 0, 2000, ' ms'),
    k('Length', ['ir', 'length'], 'ir.length', 1, 100, ' %'), k('Fade', ['ir', 'fade'], 'ir.fade', 0, 100, ' %')],
  t246: [k('Delay', ['t246', 'delay'], 't246.delay', 0, 999), k('RT', ['t246', 'rt'], 't246.rt', 0, 15), k('LF', ['t246', 'lf'], 't246.lf', 0, 15),
    k('HF', ['t246', 'hf'], 't246.hf', 0, 10), k('Width', ['t246', 'width'], 't246.width', 0, 200)],
  l480: [k('Time', ['l480', 'timeS'], 'l480.time', 0.12, 30, ' s', 2), k('Size', ['l480', 'size'], 'l480.size', 0, 128),
    k('Diffusion', ['l480', 'diffusion'], 'l480.diffusion', 0, 128), k('Pre-delay', ['l480', 'predelayMs'], 'l480.predelay', 0, 250, ' ms'),
    k('Hi Damp', ['l480', 'hiDamp'], 'l480.hiDamp', 0, 128), k('Width', ['l480', 'width'], 'l480.width', 0, 128)],
  l224: [k('Time', ['l224', 'timeS'], 'l224.time', 0.2, 30, ' s', 2), k('Size', ['l224', 'size'], 'l224.size', 0, 128),
    k('Diffusion', ['l224', 'diffusion'], 'l224.diffusion', 0, 128), k('Pre-delay', ['l224', 'predelayMs'], 'l224.predelay', 0, 250, ' ms'),
    k('Bass', ['l224', 'bass'], 'l224.bass', 0, 128), k('Treble', ['l224', 'treble'], 'l224.treble', 0, 128)],
  rev7: [k('Time', ['rev7', 'timeS'], 'rev7.time', 0.05, 10, ' s', 2), k('Size', ['rev7', 'size'], 'rev7.size', 0, 128),
    k('High', ['rev7', 'high'], 'rev7.high', 0, 100, ' %'), k('Pre-delay', ['rev7', 'predelayMs'], 'rev7.predelay', 0, 200, ' ms'),
    k('Diffusion', ['rev7', 'diffusion'], 'rev7.diffusion', 0, 128), k('Width', ['rev7', 'width'], 'rev7.width', 0, 128)],
  p80: [k('Size', ['p80', 'size'], 'p80.size', 0, 100, ' %'), k('Mid RT', ['p80', 'midRt'], 'p80.midRt', 0.1, 30, ' s', 2),
    k('Low RT', ['p80', 'lowRt'], 'p80.lowRt', 0.1, 30, ' s', 2), k('Diffusion', ['p80', 'diffusion'], 'p80.diffusion', 0, 100, ' %'),
    k('Pre-delay', ['p80', 'preDelayMs'], 'p80.preDelayMs', 0, 1365, ' ms'), k('Width', ['p80', 'width'], 'p80.width', 0, 100, ' %')],
  mv4: [],
};

/** The value at a key path, or undefined. */
export const getKey = (obj, key) => key.reduce((o, p) => (o == null ? undefined : o[p]), obj);
/** Sets the value at a key path, making objects on the way. */
export function setKey(obj, key, v) {
  let o = obj;
  for (const p of key.slice(0, -1)) o = o[p] ??= {};
  o[key[key.length - 1]] = v;
}

/** Knob travel 0..1 of a value, with the knob's curve. */
export function toTravel(knob, v) {
  const n = Math.min(1, Math.max(0, (v - knob.min) / (knob.max - knob.min)));
  return Math.pow(n, knob.skew);
}
export function fromTravel(knob, t) {
  const n = Math.pow(Math.min(1, Math.max(0, t)), 1 / knob.skew);
  return knob.min + (knob.max - knob.min) * n;
}
/** "2.00 s", "64", "-3.0 dB". */
export const formatValue = (knob, v) => `${Number(v).toFixed(knob.dec)}${knob.unit}`;
