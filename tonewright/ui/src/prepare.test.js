import test from 'node:test';
import assert from 'node:assert/strict';
import { completePerformanceRoutes, ensurePluckVibrato, migrateStoredLevel, initPatch, PERFORMANCE_ROUTES } from './prepare.js';

const pluckDoc = (extra = {}) => {
  const d = initPatch();
  d.oscs[6] = { ...d.oscs[6], on: true, level: 0.5, ksExcite: 'guitar' };
  d.mods = [];
  for (const l of d.lfos) l.dest = 'off';
  return Object.assign(d, extra);
};

test('performance routes: missing pairs appended while room is left, never beyond 32', () => {
  assert.deepEqual(completePerformanceRoutes([]).map((r) => [r.source, r.dest, r.amount]), PERFORMANCE_ROUTES.map((r) => [r.source, r.dest, r.amount]));
  const full = Array.from({ length: 40 }, (_, i) => ({ source: 'env1', dest: 'pan', amount: i }));
  assert.equal(completePerformanceRoutes(full).length, 32);
  const some = [{ source: 'pitchbend', dest: 'pitch', amount: 2 }];
  const out = completePerformanceRoutes(some);
  assert.equal(out.length, 5);
  assert.equal(out[0].amount, 2);
  assert.notEqual(out[0], some[0], 'routes are copies');
});

test('pluck vibrato: a free LFO gets the vibrato and the mod wheel its depth', () => {
  const out = ensurePluckVibrato(pluckDoc());
  const l = out.lfos[0];
  assert.deepEqual([l.rate, l.wave, l.dest, l.amount, l.delay, l.fadeIn], [5.4, 'Sine', 'off', 0, 0.18, 0.6]);
  assert.deepEqual(out.mods.map((m) => [m.source, m.dest, m.amount]), [['lfo1', 'pitch', 0.12], ['modwheel', 'lfo1Depth', 1]]);
});

test('pluck vibrato: an existing pitch LFO is reused; a kept mod-wheel route leaves the rest alone', () => {
  const d = pluckDoc();
  d.mods = [{ source: 'lfo3', dest: 'pitch', amount: 0.2 }, { source: 'modwheel', dest: 'cutoff', amount: 3 }];
  const out = ensurePluckVibrato(d);
  assert.deepEqual(out.mods.map((m) => [m.source, m.dest]), [['lfo3', 'pitch'], ['modwheel', 'lfo3Depth']]);
  const kept = pluckDoc();
  kept.mods = [{ source: 'modwheel', dest: 'pitch', amount: 1 }];
  assert.deepEqual(ensurePluckVibrato(kept).mods, kept.mods);
});

test('pluck vibrato: nothing when the string is off, silent or not a guitar; 32 routes stay 32', () => {
  for (const o of [{ on: false }, { level: 0 }, { ksExcite: 'harp' }]) {
    const d = pluckDoc();
    Object.assign(d.oscs[6], o);
    assert.equal(ensurePluckVibrato(d), d);
  }
  const d = pluckDoc();
  d.mods = [{ source: 'modwheel', dest: 'cutoff', amount: 1 }, ...Array.from({ length: 31 }, () => ({ source: 'env1', dest: 'pan', amount: 1 }))];
  const out = ensurePluckVibrato(d);
  assert.equal(out.mods.length, 32);
  assert.equal(out.mods.filter((m) => m.source === 'modwheel').length, 0, 'the old wheel route went first');
});

test('stored level: an old document (lacking members) converts 1 to 64; a complete one keeps a quiet level', () => {
  assert.equal(migrateStoredLevel({ level: 1 }).level, 64);
  assert.equal(migrateStoredLevel({ level: 0.5 }).level, 32);
  const full = initPatch();
  full.level = 1;
  assert.equal(migrateStoredLevel(full).level, 1);
  assert.equal(migrateStoredLevel({ level: 100 }).level, 100);
});
