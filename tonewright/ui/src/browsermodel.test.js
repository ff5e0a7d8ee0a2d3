import test from 'node:test';
import assert from 'node:assert/strict';
import {
  keepEntry, patchId, folderKey, displayedFolder, visibleRows, folderEntries, folderExportName, folderTree, folderRows,
  colourOf, categoryArg, slotText, patchSummary, starText,
} from './browsermodel.js';
import { saveHeading, folderChoices, saveDocument } from './savedialog.js';

const entry = (o) => keepEntry({ bank: '', slot: 0, name: '', category: '', designer: '', flags: 0, folder: '', owned: false, ...o });

test('folder keys, ids and displayed folders', () => {
  const own = entry({ owned: true, folder: 'Pads/Warm', path: '/u/a', name: 'A' });
  const top = entry({ owned: true, folder: '', path: '/u/b' });
  const imported = entry({ category: 'USERS/Leads', path: '/f/c' });
  const bare = entry({ category: 'users' });
  const factory = entry({ category: 'Bass', bank: 'Glimt', slot: 4 });
  assert.equal(folderKey(own), 'Users/Pads/Warm');
  assert.equal(folderKey(top), 'Users');
  assert.equal(folderKey(imported), 'Imported/Leads');
  assert.equal(folderKey(bare), 'Imported/');
  assert.equal(folderKey(factory), 'Bass');
  assert.equal(patchId(factory), 'Glimt#4');
  const fav = new Set(['/u/a']);
  assert.equal(displayedFolder(own, fav), 'favourites');
  // A favourite is shown under Favourites only, but its folder still exports it.
  assert.deepEqual(visibleRows([own, top], { folder: 'Users/Pads', favourites: fav }), []);
  assert.deepEqual(visibleRows([own, top], { folder: 'favourites', favourites: fav }), [own]);
  assert.deepEqual(folderEntries([own, top], 'Users/Pads', fav), [own]);
  assert.deepEqual(folderEntries([own, top, factory], 'All', fav), [own, top]);
  assert.equal(folderExportName('Users/Pads/Warm'), 'Warm');
  assert.equal(folderExportName('favourites'), 'Favourites');
});

test('chips combine with AND, search looks at name, bank, category and designer', () => {
  const a = entry({ name: 'Alpha', flags: 512 | 8192, designer: 'XY' });
  const b = entry({ name: 'beta', flags: 512, bank: 'Hydra Bank' });
  const c = entry({ name: 'Gamma', flags: 8192, category: 'Pads' });
  assert.deepEqual(visibleRows([a, b, c], { waves: ['hydra', 'ppg'] }), [a]);
  assert.deepEqual(visibleRows([a, b, c], { waves: ['hydra'] }), [a, b]);
  assert.deepEqual(visibleRows([a, b, c], { uses: ['analog'] }), []);
  assert.deepEqual(visibleRows([a, b, c], { search: '  HYDRA ' }), [b]);
  assert.deepEqual(visibleRows([a, b, c], { search: 'xy' }), [a]);
  assert.deepEqual(visibleRows([a, b, c], { search: 'pads' }), [c]);
});

test('sort orders', () => {
  const rows = [entry({ name: 'b', bank: 'B', slot: 2, category: 'x' }), entry({ name: 'a', bank: 'B', slot: 10, category: 'x' }),
    entry({ name: 'c', bank: 'A', slot: 5, category: 'w' })];
  const names = (sort) => visibleRows(rows, { sort }).map((e) => e.name).join('');
  assert.equal(names('name'), 'abc');
  assert.equal(names('bank'), 'cba');
  assert.equal(names('category'), 'cab');
});

test('the folder tree counts below and labels twins by their path', () => {
  const es = [entry({ owned: true, folder: 'Pads/Bass' }), entry({ owned: true, folder: 'Leads/Bass' }), entry({ owned: true, folder: 'Leads/Bass' }),
    entry({ category: 'Factory' }), entry({ owned: true, folder: '' })];
  const tree = folderTree(es, ['Empty', 'Pads'], new Set());
  const users = tree.nodes.get('Users');
  assert.equal(users.count, 4);
  assert.deepEqual(users.children.map((c) => c.label), ['Empty', 'Leads', 'Pads']);
  assert.equal(tree.nodes.get('Users/Leads').count, 2);
  assert.deepEqual(tree.nodes.get('Users/Pads').children.map((c) => c.label), ['Bass']);
  const twins = folderTree([entry({ owned: true, folder: 'X/Bass' }), entry({ owned: true, folder: 'X/bass2' })], [], new Set());
  assert.equal(twins.nodes.get('Users/X/Bass').label, 'Bass');
  const rows = folderRows(tree, new Set(['Users/Leads']), 0, es.length);
  assert.deepEqual(rows.map((r) => r.key), ['All', 'favourites', 'Users', 'Users/Empty', 'Users/Leads', 'Users/Pads', 'Users/Pads/Bass', 'Factory']);
  assert.equal(rows.find((r) => r.key === 'Users/Pads/Bass').depth, 2);
  const same = folderTree([entry({ owned: true, folder: 'A/Bass' }), entry({ owned: true, folder: 'B/Bass' }), entry({ owned: true, folder: 'C/Bass' })], [], new Set());
  // Labels are unique among siblings only; these have different parents.
  assert.equal(same.nodes.get('Users/A/Bass').label, 'Bass');
});

test('twin labels among siblings become paths; colours go up the tree', () => {
  const t = folderTree([entry({ category: 'X/a' }), entry({ owned: true, folder: 'X' })], [], new Set());
  assert.equal(t.nodes.get('X/a').label, 'a');
  assert.equal(colourOf('Users/Pads/Warm', { 'Users/Pads': '#57E39B' }), '#57E39B');
  assert.equal(colourOf('Users/Pads/Warm', { Users: '#FF6B6B', 'Users/Pads/Warm': '' }), '#FF6B6B');
  assert.equal(categoryArg('Users'), '');
  assert.equal(categoryArg('Users/Pads/Warm'), 'Pads/Warm');
  assert.equal(categoryArg('Bass'), 'Bass');
  assert.equal(slotText(0), '001');
  assert.equal(slotText(1234), '1235');
});

test('the summary of a patch', () => {
  const doc = {
    oscs: [{ on: true, level: 0.5, source: 'saw' }, { on: false, level: 1, source: 'sine' }, { level: 0 },
      { level: 0.3, source: 'wt:12', wtName: 'Glass' }, { level: 0.3, source: 'sf:x.sf2|0:1' }, { level: 0.2, source: 'noiseish' },
      { level: 1, ksExcite: 'metal' }, { level: 1, dx7Algorithm: 4.6 }],
    noise: [{ on: true, level: 0.5, kind: 'pink' }, { on: false, level: 1 }],
    dfilter: { on: true, kind: 'lp24' }, afilter: { on: true },
    fmOn: true, modIndex: 0, algorithm: 2, ringOn: true, ringAmount: 0.5,
    fx: { chorusOn: true, reverbOn: true, reverbType: 'hall', ampOn: true, ampModel: 'brit', ampCab: '', ampPedal: 'off' },
    particle: { on: true }, analog: 0.2, analogOn: true,
    arp: { enabled: true, mode: 'up' }, seq: { enabled: true, name: 'Groove' },
    lfos: [{ dest: 'cutoff', amount: 3 }, { dest: 'off', amount: 3 }], mods: [{ source: 'env1', dest: 'pitch', amount: 1 }, { source: 'none', dest: 'pitch', amount: 1 }],
  };
  const s = patchSummary(doc, 128, { filters: { lp24: 'Low-pass 24' } });
  assert.deepEqual(s.oscillators, ['OSC 1 · Analog · Sawtooth', 'OSC 4 · Super · Glass', 'OSC 5 · Super · SoundFont', 'OSC 6 · Super · Noiseish',
    'OSC 7 · Karplus · Struck bar', 'OSC 8 · DX7 FM · Algo 6', 'OSC 9 · Noise · Pink']);
  assert.deepEqual(s.filters, ['Digital · Low-pass 24', 'Analog · MINI']);
  assert.deepEqual(s.fm, ['FM · algorithm 3', 'Ring modulator', 'DX7 6-operator FM (OSC 8)']);
  assert.deepEqual(s.effects, ['Chorus', 'Reverb · Hall', 'Guitar Rig · brit · v30', 'Particle (granular)', 'Analog drive']);
  assert.deepEqual(s.motion, ['Arpeggiator · up', 'Sequencer · Groove', '1 LFO(s) moving the sound', '1 modulation route(s)']);
  assert.equal(s.stars, 5);
  assert.equal(starText(2), '★★☆☆☆');
  assert.equal(patchSummary({}, 0).stars, 1);
  assert.deepEqual(patchSummary({ fmOn: true, modIndex: 0.4 }, undefined).fm, ['FM · algorithm 1']);
});

test('the save dialog: heading, folders once, solo off', () => {
  const loaded = { name: 'Pad', category: 'Pads/Warm', mood: 'Calm', owned: true };
  assert.equal(saveHeading(loaded, '').heading, 'Save Pad (overwrites your patch)');
  assert.equal(saveHeading({ ...loaded, owned: false }, 'Pad').heading, 'Save Pad as your own copy (factory patches are not changed)');
  assert.deepEqual(saveHeading(loaded, 'Other'), { same: false, name: 'Other', heading: 'Save your patch' });
  assert.equal(saveHeading(null, '').name, 'My patch');
  const choices = folderChoices(loaded, true, ['Bass', 'Pads/Warm']);
  assert.equal(choices[0], 'Pads/Warm');
  assert.equal(choices.filter((c) => c === 'Bass').length, 1);
  assert.equal(choices.length, 1 + 20);
  assert.equal(saveDocument({ solo: 3, level: 1 }).solo, -1);
  assert.equal(saveDocument(null).solo, -1);
});
