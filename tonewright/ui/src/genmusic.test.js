import { fakeBackend, flush } from './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  genDefaults, mergeGenSettings, seedFromText, keyLines, meterLevel, patchRows, patchTitle, settingsSender, genCard, STORAGE_KEY,
} from './genmusic.js';
import { storedLength } from './miditile.js';

// Timers the test steps by hand.
function fakeTimers() {
  let now = 0, id = 0;
  const pending = new Map();
  return {
    setTimeout(fn, ms) { pending.set(++id, { at: now + ms, fn }); return id; },
    clearTimeout(i) { pending.delete(i); },
    advance(ms) {
      now += ms;
      for (const [i, t] of [...pending].sort((a, b) => a[1].at - b[1].at)) if (t.at <= now) { pending.delete(i); t.fn(); }
    },
  };
}

function memoryStore(initial = {}) {
  const data = { ...initial };
  return { data, read: (k, d) => (k in data ? data[k] : d), write: (k, v) => { data[k] = JSON.parse(JSON.stringify(v)); } };
}

test('stored settings merge over the defaults entry by entry; anything else gives the defaults', () => {
  assert.deepEqual(mergeGenSettings(null), genDefaults());
  assert.deepEqual(mergeGenSettings([1, 2]), genDefaults());
  const older = mergeGenSettings({ seed: 7, mix: [50, 60], mute: [true], unknown: 1 });
  assert.equal(older.seed, 7);
  assert.deepEqual(older.mix, [50, 60, 90, 150, 10, 10, 20, 2, 40, 120, 45]);
  assert.deepEqual(older.mute.slice(0, 2), [true, false]);
  assert.equal(older.sea, true);
  assert.equal(older.patches.length, 11);
  assert.equal('unknown' in older, false);
});

test('the seed field: floor, letters give 0, large numbers give the largest seed', () => {
  assert.equal(seedFromText('5e9'), 4294967295);
  assert.equal(seedFromText('abc'), 0);
  assert.equal(seedFromText('12.9'), 12);
  assert.equal(seedFromText('-4'), 0);
  assert.equal(seedFromText('4294967295'), 4294967295);
});

test('key lines, meters, patch rows', () => {
  assert.deepEqual(keyLines(45, 13, 46.2), { us: 'A double harmonic', fr: 'LA double harmonique', tempo: '46 BPM' });
  assert.deepEqual(keyLines(-1, 11, 60), { us: 'B whole tone', fr: 'SI par tons', tempo: '60 BPM' });
  assert.equal(meterLevel(undefined), 0);
  assert.equal(meterLevel(-41), 0);
  assert.equal(meterLevel(12), 1);
  assert.ok(Math.abs(meterLevel(-8) - 0.1) < 1e-12);
  const list = [{ name: 'b', category: 'Pad', bank: 'x', path: '/b' }, { name: 'a', category: 'Pad', path: '/a' },
    { name: 'z', category: 'Bass', bank: 'Warm', path: '/z' }];
  assert.deepEqual(patchRows(list, '').rows.map((p) => p.name), ['z', 'a', 'b']);
  assert.deepEqual(patchRows(list, 'WARM').rows.map((p) => p.name), ['z']);
  const many = Array.from({ length: 450 }, (_, i) => ({ name: 'p' + i, category: 'c', path: String(i) }));
  assert.equal(patchRows(many, '').rows.length, 400);
  assert.equal(patchRows(many, '').more, 50);
  assert.equal(patchTitle('/lib/Pads/Soft Glow.tonewright'), 'Soft Glow');
});

test('edits in one 40 ms window ride on one send that reads the object as it is then', () => {
  const t = fakeTimers();
  const sent = [];
  const push = settingsSender((s) => sent.push(JSON.stringify(s)), 40, t);
  const obj = { v: 1 };
  push(() => obj);
  obj.v = 2;
  push(() => obj);
  t.advance(39);
  assert.equal(sent.length, 0);
  t.advance(1);
  assert.deepEqual(sent, ['{"v":2}']);
});

test('the card sends the defaults once on opening, Play switches on, faders audition once after they stop', async () => {
  const be = fakeBackend({ gen_set: () => null, gen_play: () => null, gen_audition: () => null });
  const t = fakeTimers();
  const store = memoryStore();
  const card = genCard({ timers: t, read: store.read, write: store.write });
  document.body.append(card.element);
  await flush();
  assert.deepEqual(be.calls.map((c) => c[0]), ['gen_set', 'gen_play']);
  assert.deepEqual(be.calls[0][1].settings, genDefaults());
  assert.equal(be.calls[1][1].play, false);
  assert.ok(card.element.classList.contains('group-off'), 'dimmed while off');
  // Play while off: switched on, the settings and the play flag are sent.
  be.calls.length = 0;
  card.element.querySelector('.gen-play').click();
  t.advance(40);
  await flush();
  assert.deepEqual(be.calls.map((c) => c[0]).sort(), ['gen_play', 'gen_set']);
  assert.equal(be.calls.find((c) => c[0] === 'gen_set')[1].settings.on, true);
  assert.equal(store.data[STORAGE_KEY].on, true);
  assert.equal(card.element.querySelector('.gen-play').textContent, '❚❚');
  assert.ok(!card.element.classList.contains('group-off'));
  // Muting a strip dims it; unmuting auditions the layer.
  be.calls.length = 0;
  const bass = card.element.querySelector('.gen-strip[data-layer="2"]');
  bass.querySelector('.gen-mute').click();
  assert.ok(bass.classList.contains('muted'));
  bass.querySelector('.gen-mute').click();
  t.advance(40);
  await flush();
  assert.deepEqual(be.calls.filter((c) => c[0] === 'gen_audition').map((c) => c[1].layer), [2]);
  // The seed field.
  const seed = card.element.querySelector('.gen-seed');
  seed.value = '5e9';
  seed.dispatchEvent(new Event('change'));
  assert.equal(seed.value, '4294967295');
  assert.equal(card.settings().seed, 4294967295);
  // Meters: the key display and an automatic re-seed taken into the settings.
  card.settings().autoMinutes = 1;
  be.calls.length = 0;
  card.onMeters({ seed: 99, root: 45, mode: 13, bpm: 46, playing: true, beat: 2, levels: [0, -50, 12] });
  assert.equal(card.element.querySelector('.gen-key-us').textContent, 'A double harmonic');
  assert.equal(card.element.querySelector('.gen-key-fr').textContent, 'LA double harmonique');
  assert.equal(card.element.querySelector('.gen-key-tempo').textContent, '46 BPM');
  assert.ok(card.element.querySelector('.gen-key').classList.contains('even-beat'));
  assert.equal(card.settings().seed, 99);
  assert.equal(seed.value, '99');
  assert.deepEqual(be.calls.map((c) => c[0]), ['gen_set']);
  const fills = card.element.querySelectorAll('.gen-meter-fill');
  assert.equal(fills.length, 9);
  assert.equal(fills[1].style.height, '0%');
  assert.equal(fills[2].style.height, '100%');
  card.element.remove();
});

test('the patch dialog applies a row at once and Cancel restores the opening path', async () => {
  const list = [{ name: 'Soft', category: 'Pad', bank: 'Factory', path: '/lib/Soft.tonewright' }];
  const be = fakeBackend({ gen_set: () => null, gen_play: () => null, list_qelpatches: () => list });
  const t = fakeTimers();
  const store = memoryStore();
  const card = genCard({ timers: t, read: store.read, write: store.write });
  document.body.append(card.element);
  card.element.querySelector('.gen-strip[data-layer="0"] .gen-patch').click();
  await flush();
  await flush();
  const rows = document.querySelectorAll('.patch-row');
  assert.equal(rows.length, 2);
  rows[1].click();
  assert.equal(card.settings().patches[0], '/lib/Soft.tonewright');
  assert.equal(card.element.querySelector('.gen-strip[data-layer="0"] .gen-patch').textContent, '♪');
  [...document.querySelectorAll('.dialog .led-button')].find((b) => b.textContent === 'Cancel').click();
  assert.equal(card.settings().patches[0], '');
  assert.equal(document.querySelectorAll('.patch-row').length, 0);
  assert.ok(be.calls.some((c) => c[0] === 'list_qelpatches'));
  card.element.remove();
});

test('the MIDI length falls back to the default when the stored value is not a choice', () => {
  assert.equal(storedLength('gen', [1, 3, 5, 10], 3, () => 7), 3);
  assert.equal(storedLength('gen', [1, 3, 5, 10], 3, () => 5), 5);
  assert.equal(storedLength('gen', [1, 3, 5, 10], 3, (k, d) => d), 3);
});
