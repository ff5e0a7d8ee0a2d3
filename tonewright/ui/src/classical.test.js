import test from 'node:test';
import assert from 'node:assert/strict';
import {
  CLS_DEFAULTS, loadClsSettings, parseSeed, keyName, movementNumeral, soundOptions, stripMuted, pitchRange, timeWindow,
  canvasSize, playheadClock, scoreKey,
} from './classical.js';

test('stored settings: defaults, older six-section layouts and the layout before solo', () => {
  assert.deepEqual(loadClsSettings(null), { ...CLS_DEFAULTS, mix: [...CLS_DEFAULTS.mix], mute: [...CLS_DEFAULTS.mute], solo: [...CLS_DEFAULTS.solo], patches: [...CLS_DEFAULTS.patches] });
  const old = loadClsSettings({ mix: [10, 20, 30, 40, 50, 60], mute: [true, false, false, false, false, true], solo: [], patches: ['a', 'b', 'c', 'd', 'e', 'f'], style: 1 });
  assert.deepEqual(old.mix, [10, 10, 20, 30, 100, 40, 50, 60, 80, 100]);
  assert.deepEqual(old.mute, [true, true, false, false, false, false, false, true, false, false]);
  assert.deepEqual(old.patches, ['a', '', 'b', 'c', '', 'd', 'e', 'f', '', '']);
  assert.equal(old.style, 1);
  const beforeSolo = loadClsSettings({ style: 0, ensemble: 1, soundSet: 'x.sf3', mix: [1], seed: 9 });
  assert.equal(beforeSolo.style, 3);
  assert.equal(beforeSolo.ensemble, 2);
  assert.equal(beforeSolo.soundSet, 'Timbres of Heaven.sf3');
  assert.equal(beforeSolo.mix[0], 55);
  assert.equal(beforeSolo.seed, 9);
  assert.equal(loadClsSettings({ solo: [], reverbOn: false }).reverbOn, false);
  assert.equal(loadClsSettings({ solo: [] }).reverbOn, true);
});

test('seed field, key names, numerals and the request key', () => {
  assert.equal(parseSeed('abc'), 0);
  assert.equal(parseSeed('5000000000'), 4294967295);
  assert.equal(parseSeed('12.9'), 12);
  assert.equal(parseSeed('-3'), 0);
  assert.equal(keyName(5, false), 'F major');
  assert.equal(keyName(8, true), 'G# minor');
  assert.equal(keyName(1, false, true), 'RÉb majeur');
  assert.equal(keyName(8, true, true), 'SOL# mineur');
  assert.equal(movementNumeral(0), 'I');
  assert.equal(movementNumeral(13), 'IV');
  assert.equal(scoreKey(1, 2, 3, 4), '1|2|3|4');
});

test('sound options pick the first file of each pattern', () => {
  const opts = soundOptions([
    { file: 'VSCO Orchestra.sf3', name: 'x', error: '' }, { file: 'MuseScore_General.SF3', name: '', error: '' },
    { file: 'Timbres of Heaven.sf2', name: '', error: '' }, { file: 'broken timbres.sf3', name: '', error: 'bad' },
    { file: 'small orchestra.sf3', name: '', error: '' },
  ]);
  assert.deepEqual(opts.map((o) => o[1]), ['Synthesized', 'Default Orchestra', 'MuseScore', 'Small Orchestra']);
  assert.equal(opts[3][0], 'small orchestra.sf3');
});

test('solo wins over mute', () => {
  const s = loadClsSettings(null);
  s.solo[1] = true;
  s.mute[1] = true;
  assert.equal(stripMuted(s, 0), true);
  assert.equal(stripMuted(s, 1), false);
  s.solo[1] = false;
  assert.equal(stripMuted(s, 1), true);
  assert.equal(stripMuted(s, 0), false);
});

test('score geometry: pitch rows, the time window, canvas size and the playhead clock', () => {
  assert.deepEqual(pitchRange([{ pitch: 60 }, { pitch: 64 }]), [44, 80]);
  assert.deepEqual(pitchRange([{ pitch: 20 }, { pitch: 110 }]), [18, 112]);
  assert.deepEqual(timeWindow(0, 1920), [0, 8 * 1920]);
  assert.deepEqual(timeWindow(10 * 1920, 1920), [3.6 * 1920, 11.6 * 1920]);
  assert.deepEqual(canvasSize(300, 158, 1), [300, 158]);
  const [w2, h2] = canvasSize(10000, 5000, 3);
  assert.ok(w2 * h2 <= 8000000 && w2 > 4096 && h2 > 1024);
  const [w, h] = canvasSize(4096, 1024, 2);
  assert.ok(w * h <= 8000000);
  const c = playheadClock();
  c.update(0, 1000);
  c.update(480, 2000);
  assert.ok(c.at(2100, true) > 480);
  assert.ok(c.at(9000, true) <= 480 + c.state.speed * 250 + 1e-9);
  c.update(100, 2200);
  assert.equal(c.at(2300, true), 100);
});
