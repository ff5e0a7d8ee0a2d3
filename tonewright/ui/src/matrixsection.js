// The modulation matrix pane: up to 32 routings, each a source, a destination
// and an amount within the destination's range. The whole list goes to the
// back end with `set_mods` on every change.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { showStatus, schedulePatchSave } from './shared.js';
import { rebaseMirror, nextRequestSeq } from './mirror.js';
import { el, button } from './widgets.js';
import { num, select } from './controls.js';

export const MAX_ROUTES = 32;
const range1 = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

/** The sources the panel offers, grouped. */
export const MATRIX_SOURCES = () => [
  { group: tr('Envelopes'), options: range1(1, 5).map((n) => `env${n}`) },
  { group: tr('Oscillator envelopes'), options: range1(1, 10).map((n) => `oscenv${n}`) },
  { group: tr('LFOs'), options: [...range1(1, 5).map((n) => `lfo${n}`), ...range1(1, 5).map((n) => `lfo${n}+`)] },
  { group: tr('Keys and voices'), options: ['velocity', 'keytrack', 'notenum', 'polyat', 'voicemod', 'voicemod+', 'seqmod', 'constant'] },
  { group: tr('Controllers'), options: ['monoat', 'modwheel', 'pitchbend', 'mpex', 'mpey', 'mpey+', 'expr', 'sus', 'cc1', 'cc11', 'cc74', 'cc71'] },
];

/** The destinations the panel offers, each [name, amount range], grouped. */
export const MATRIX_DESTS = () => [
  { group: tr('Voice'), options: [['pitch', 48], ['level', 1], ['pan', 1], ['ring', 1], ['scan', 255]] },
  { group: tr('Oscillators'), options: [['allOscInitial', 64], ['allOscRatio', 24], ['allOscLevel', 1],
    ...range1(1, 10).flatMap((n) => [[`osc${n}InitialLevel`, 64], [`osc${n}EnvLevel`, 64]]),
    ...range1(1, 8).flatMap((n) => [[`osc${n}Ratio`, 24], [`osc${n}Feedback`, 1], [`osc${n}Width`, 0.5]]),
    ...range1(4, 6).map((n) => [`osc${n}Detune`, 1]),
    ['osc9Level', 1], ['osc10Level', 1], ['osc9Pan', 1], ['osc10Pan', 1]] },
  { group: tr('Filters'), options: [['cutoff', 64], ['resonance', 64], ['dMorph', 64], ['dDrive', 64], ['dEnvAmt', 64], ['dLfoAmt', 64],
    ['dLevel', 64], ['aCutoff', 64], ['aReso', 64], ['aPreDrive', 64], ['aEnvAmt', 64], ['aLfoAmt', 64]] },
  { group: tr('Amplifier'), options: [['vcaLevel', 64], ['vcaLfo3', 64]] },
  { group: tr('LFOs'), options: range1(1, 5).flatMap((n) => [[`lfo${n}Rate`, 20], [`lfo${n}Level`, 1], [`lfo${n}Depth`, 1]]) },
];

const DEST_RANGES = new Map(MATRIX_DESTS().flatMap((g) => g.options));
// Names the back end also reads for these destinations.
const DEST_ALIASES = { dCutoff: 'cutoff', dReso: 'resonance', noise1Level: 'osc9Level', noise2Level: 'osc10Level' };

/** The amount range (plus and minus this) of a destination; a name the panel does not offer gets the widest. */
export function amountRange(dest) {
  return DEST_RANGES.get(dest) ?? DEST_RANGES.get(DEST_ALIASES[dest]) ?? 255;
}
export const clampAmount = (dest, v) => { const r = amountRange(dest); return Math.min(r, Math.max(-r, v)); };

/** A routing with its destination changed, the amount kept within the new range. */
export function withDest(route, dest) { return { ...route, dest, amount: clampAmount(dest, num(route.amount)) }; }

const ccNumber = (source) => { const m = /^cc([0-9]+)$/.exec(String(source)); return m ? Number(m[1]) : null; };

/** The matrix pane over the document's routings. */
export function matrixPane(doc) {
  const mods = (doc.mods ?? []).map((m) => ({ ...m }));
  const list = el('div', 'matrix');
  const sendMods = async () => {
    const seq = nextRequestSeq();
    try {
      const answer = await call('set_mods', { mods });
      if (rebaseMirror(seq, answer)) schedulePatchSave();
    } catch (e) { showStatus(`mods: ${e}`); }
  };
  const draw = () => {
    list.replaceChildren();
    mods.forEach((m, i) => {
      const r = el('div', 'matrix-row');
      r.dataset.route = String(i + 1);
      const src = select(`mod${i + 1}Source`, '', MATRIX_SOURCES(), m.source, (v) => { m.source = v; draw(); sendMods(); });
      src.title = tr('Source');
      const dests = MATRIX_DESTS().map((g) => ({ group: g.group, options: g.options.map(([d]) => d) }));
      const dst = select(`mod${i + 1}Dest`, '', dests, m.dest, (v) => { mods[i] = withDest(m, v); draw(); sendMods(); });
      dst.title = tr('Destination');
      const cc = ccNumber(m.source);
      let ccIn = null;
      if (cc !== null) {
        ccIn = el('input', 'matrix-cc');
        Object.assign(ccIn, { type: 'number', min: '0', max: '127', step: '1', value: String(cc), title: tr('Controller number') });
        ccIn.addEventListener('change', () => {
          const v = Math.round(parseFloat(ccIn.value));
          if (Number.isFinite(v) && v >= 0 && v <= 127) { m.source = `cc${v}`; draw(); sendMods(); } else ccIn.value = String(cc);
        });
      }
      const span = amountRange(m.dest);
      const amt = el('input', 'matrix-amount');
      Object.assign(amt, { type: 'number', step: 'any', min: String(-span), max: String(span), value: String(num(m.amount)) });
      amt.title = tr('Amount, -{r} to {r}', { r: span });
      amt.addEventListener('change', () => {
        const v = parseFloat(amt.value);
        if (!Number.isFinite(v)) { amt.value = String(num(m.amount)); return; }
        m.amount = clampAmount(m.dest, v);
        amt.value = String(m.amount);
        sendMods();
      });
      const x = button('×', 'matrix-remove', tr('Remove this route'));
      x.addEventListener('click', () => { mods.splice(i, 1); draw(); sendMods(); });
      r.append(src, ...(ccIn ? [ccIn] : []), dst, amt, x);
      list.append(r);
    });
    const add = button(tr('Add route'), 'small-button');
    add.disabled = mods.length >= MAX_ROUTES;
    add.addEventListener('click', () => { mods.push({ source: 'lfo1', dest: 'cutoff', amount: 0 }); draw(); sendMods(); });
    list.append(add);
  };
  draw();
  return list;
}
