import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bankFor, groupKnobs, accentOf, readout, mv4Short, mv4Accent, leverCaption, BANKS } from './banks.js';
import { toNorm, fromNorm, fitValue, dialPaint, parseTyped, parseKnobText, fitKnobs } from './knobs.js';

const paths = (layer, cat) => bankFor(layer, cat).map((k) => k.path);

test('each layer gets the bank of its kind, mode, algorithm or programme', () => {
  assert.deepEqual(paths({ kind: 'reverb', reverb: { kind: 'shimmer' } }).slice(-1), ['reverb.shimmerPitch']);
  assert.equal(paths({ kind: 'reverb', reverb: { kind: 'hall' } }).includes('reverb.shimmerPitch'), false);
  assert.equal(paths({ kind: 'reverb', reverb: { kind: 'lx224' } }).length, BANKS.reverb.length);
  const pattern = paths({ kind: 'echo', echo: { pattern: true } });
  assert.deepEqual(pattern.slice(pattern.indexOf('echo.taps'), pattern.indexOf('echo.taps') + 3), ['echo.taps', 'echo.leftCount', 'echo.rightCount']);
  assert.equal(pattern.includes('echo.time') || pattern.includes('echo.panSpeed'), false);
  assert.equal(paths({ kind: 'echo', echo: { pattern: true, pingPong: true } }).includes('echo.leftCount'), false);
  assert.equal(paths({ kind: 'echo', echo: {} }).includes('echo.time'), true);
  assert.equal(paths({ kind: 'rev7', rev7: { mode: 'echo' } })[0], 'rev7.delayA');
  assert.equal(bankFor({ kind: 'rev7', rev7: { mode: 'early' } })[2].lbl, '1st Dly');
  const phaser = paths({ kind: 'rev7', rev7: { mode: 'phaser' } });
  assert.equal(phaser[0], 'rev7.modHz');
  assert.equal(phaser.includes('duck'), false);
  assert.equal(paths({ kind: 'rev7', rev7: { mode: 'gate' } })[1], 'rev7.time');
  assert.deepEqual(paths({ kind: 'p80', p80: { algorithm: 5 } }), ['p80.echoMs', 'p80.modFbk', 'p80.rateHz', 'p80.depth', 'p80.toneHz', 'p80.spread']);
  assert.deepEqual(paths({ kind: 'p80', p80: { algorithm: 8 } }).slice(-4), ['p80.pitch', 'p80.resonance', 'p80.toneHz', 'p80.depth']);
  assert.equal(paths({ kind: 'p80', p80: { algorithm: 2 } }).length, BANKS.p80.length);
});

test('the P80 tank voices read and write the voiceFbk list', () => {
  const layer = { kind: 'p80', p80: { voiceFbk: [10, 20, 30, 40, 50, 60] } };
  const v = bankFor(layer).filter((k) => /^V\d Fbk$/.test(k.lbl));
  assert.deepEqual(v.map((k) => k.get(layer)), [10, 20, 30, 40, 50, 60]);
  v[2].set(layer, 77);
  assert.deepEqual(layer.p80.voiceFbk, [10, 20, 77, 40, 50, 60]);
});

test('the T246 bank follows its programme and reads typed lever values', () => {
  const n = bankFor({ kind: 't246', t246: { program: 'n' } });
  const rt = n.find((k) => k.key === 'rt');
  assert.equal(rt.idle, true);
  assert.equal(n.find((k) => k.key === 'hf').max, 10);
  const s = bankFor({ kind: 't246' });
  assert.equal(s.find((k) => k.key === 'rt').idle, false);
  assert.equal(s.find((k) => k.key === 'hf').max, 9);
  assert.equal(s.find((k) => k.key === 'lowpass').lbl, 'LP');
  const lf = s.find((k) => k.key === 'lf');
  assert.equal(parseKnobText(lf, ' x1,2 '), 11);
  assert.equal(parseKnobText(lf, '×0.1'), 0);
  assert.equal(readout(lf, 9), '×1.0');
  assert.equal(parseKnobText(n.find((k) => k.key === 'lf'), '\u22122'), 1);
  assert.equal(readout(s.find((k) => k.path === 'duckRelease'), 1500), '1.5s');
  assert.equal(s.find((k) => k.path === 't246Mix').accent, 'red');
});

test('the MV4 bank has one dial per catalogue slot, never the wet/dry mix', () => {
  const algorithms = [{ index: 3, params: [
    { i: 0, label: 'REVERB DECAY TIME', max: 99, page: 0 }, { i: 1, label: 'REVERB WET/DRY  MIX', page: 0 },
    { i: 2, label: 'CHORUS 2 PRE-DELAY TIME', page: 1 }, { i: 3, label: 'SOMETHING ODD', page: 1 }] }];
  const layer = { kind: 'mv4', mv4: { algorithm: 3, p: [12, 50, 7] } };
  const bank = bankFor(layer, { mv4: { algorithms } });
  assert.deepEqual(bank.map((k) => k.lbl), ['Decay', 'PDly2', 'ODD', 'Mix']);
  assert.deepEqual(bank.map((k) => k.group), ['Page 1', 'Page 2', 'Page 2', 'Output']);
  assert.deepEqual([bank[0].max, bank[1].max, bank[0].def, bank[2].def], [99, 127, 12, 0]);
  assert.deepEqual([bank[0].accent, bank[3].accent, bank[3].path], ['green', 'red', 'mv4Mix']);
  bank[1].set(layer, 4.6);
  assert.equal(layer.mv4.p[2], 5);
  assert.equal(mv4Short('  WET/DRY MIX '), 'Mix');
  assert.equal(mv4Accent('REVERB DIFFUSION'), 'blue');
});

test('accents, readouts, groups and lever captions', () => {
  const accents = [['reverbMix', 'red'], ['echo.mix', 'red'], ['l480.size', 'blue'], ['reverb.time', 'green'], ['p80.lowRt', 'green'],
    ['reverb.predelay', 'yellow'], ['p80.preDelayMs', 'yellow'], ['reverb.tone', '']];
  for (const [p, want] of accents) assert.equal(accentOf(p), want, p);
  const outs = [['pre', 9.94, '9.9 ms'], ['pre', 20, '20 ms'], ['secs', 2, '2.00 s'], ['secs', 12.34, '12.3 s'], ['khz', 5500, '5.5 kHz'],
    ['khz', 800, '800 Hz'], ['signed', 5, '+5'], ['semis', -3, '-3 st'], ['rel', 300, '300 ms'], ['rel', 1500, '1.50 s'],
    ['echo', 0.35, '350 ms'], ['echo', 1.5, '1.50 s'], ['db', 0, '0 dB'], ['cut', 20000, '20.0 k'], ['pct', 63.6, '64%']];
  for (const [fmt, v, want] of outs) assert.equal(readout({ fmt }, v), want, fmt);
  const groups = groupKnobs('reverb', bankFor({ kind: 'reverb', reverb: {} })).map(([g]) => g);
  assert.deepEqual(groups, ['Time', 'Space', 'Motion', 'Tone', 'Output', 'Duck']);
  assert.equal(leverCaption('Hi Damp'), 'HDmp');
  assert.equal(leverCaption('Time'), 'Time');
});

test('dials map linearly or logarithmically, and read typed values', () => {
  const lin = { min: 0, max: 128, curve: 'lin' };
  const log = { min: 0.12, max: 90, curve: 'log' };
  // 90 px up from the minimum with a 180 px span is half the travel.
  assert.equal(fromNorm(lin, toNorm(lin, 0) + 90 / 180), 64);
  assert.ok(Math.abs(fromNorm(log, 0.5) - Math.sqrt(0.12 * 90)) < 1e-9);
  assert.ok(Math.abs(fromNorm(lin, 90 / 900) - 12.8) < 1e-9);
  assert.equal(fromNorm(log, 7), 90);
  assert.deepEqual(dialPaint(0.5), { angle: 0, dash: 37.5, ring: true });
  assert.equal(dialPaint(0.003).ring, false);
  assert.equal(fitValue({ min: 1, max: 8, step: 1 }, 3.6), 4);
  assert.deepEqual(['−6', '2,5', '+3 dB', 'abc', ''].map(parseTyped), [-6, 2.5, 3, null, null]);
  const echoTime = bankFor({ kind: 'echo', echo: {} }).find((k) => k.path === 'echo.time');
  const pre = BANKS.reverb.find((k) => k.path === 'reverb.predelay');
  const highCut = BANKS.ir.find((k) => k.path === 'ir.highCut');
  assert.equal(parseKnobText(echoTime, '500'), 0.5);
  assert.equal(parseKnobText(echoTime, '250 ms'), 0.25);
  assert.equal(parseKnobText(echoTime, '2.5'), 2.5);
  assert.equal(parseKnobText(pre, '250 ms'), 250);
  assert.equal(parseKnobText(highCut, '8k'), 8000);
  assert.equal(parseKnobText(highCut, '8 kHz'), 8000);
  assert.equal(parseKnobText(pre, 'abc'), null);
});

test('one dial size fills the bay, uneven cuts are never chosen', () => {
  const m = { width: 300, height: 900, cell: 44, boxFrame: 12, boxHead: 16, cellGap: 6, boxGap: 8, rowGap: 8 };
  // 13 dials in a tall narrow bay: more than one row.
  const tall = fitKnobs(m, [2, 4, 2, 3, 2], true);
  assert.ok(tall.rows >= 2, JSON.stringify(tall));
  // Groups of 10 and 2: two rows would be uneven (10 against 2), however much larger a dial they allow.
  const uneven = fitKnobs({ ...m, width: 200, height: 2000 }, [10, 2], false);
  assert.equal(uneven.rows, 1);
  assert.equal(fitKnobs({ ...m, width: 50 }, [3], false), null);
  const wide = fitKnobs({ ...m, width: 2000, height: 300 }, [2, 2], false);
  assert.equal(wide.rows, 1);
  assert.ok(wide.dial <= 168);
  assert.deepEqual(fitKnobs({ ...m, width: 61, height: 61 }, [8, 8], false).dial, 18);
});
