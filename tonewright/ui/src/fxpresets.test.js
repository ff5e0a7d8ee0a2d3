import './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import { effectLines, visibleEntries, userTree, factoryFolders, effectLabel, EFFECTS } from './fxpresets.js';

const entry = (name, folder, uses = [], extra = {}) => ({ name, folder, path: `/p/${folder}/${name}.zqfx`, owned: folder.startsWith('Users'),
  mood: '', note: '', uses, ...extra });

test('effect lines follow the rack order and their number forms', () => {
  const fx = { chorusOn: true, chorusMode: 'junoboth', chorusMix: 52.5, phaserOn: true, phaserStages: 12, phaserRate: 0.224,
    lofiOn: true, lofiBits: 5, lofiRate: 12000, rotaryOn: true, rotaryMode: 'leslie122', rotarySpeed: 104,
    eqOn: true, eqLowGain: -24, eqHighGain: 0, delayOn: true, delaySync: true, delayTaps: 1, delayMix: 26,
    reverbOn: true, reverbType: 'lx224', reverbTime: 7.5, reverbMix: 38,
    ampOn: true, ampPedal: 'bigmuff', ampModel: 'bassman', ampCab: 'closed212', ampDrive: 58 };
  assert.deepEqual(effectLines(fx, { on: true, mix: 0.62, size: 0.68 }), [
    'Chorus: junoboth, 53 %', 'Phaser: 12 stages, 0.22 Hz', 'Lo-Fi: 5 bit, 12.0 kHz', 'Rotary: Leslie 122, speed 104',
    'EQ: low -24 dB, high +0 dB', 'Delay: synced, 1 tap(s), 26 %', 'Reverb: lx224, 7.5 s, 38 %',
    'Rig: bigmuff, then bassman / closed212, drive 58', 'Particle: 62 % mix, size 0.68']);
  assert.deepEqual(effectLines({ delayOn: true, delayTime: 0.35, delayPattern: true, delayLeftCount: 2, delayRightCount: 3, delayMix: 30,
    ampOn: true, ampPedal: 'off', ampModel: 'tweed', ampCab: 'v30', ampDrive: 64, rotaryOn: true, rotaryMode: 'cabinet', rotarySpeed: 8 },
  { on: true, mix: 0.001 }), ['Rotary: cabinet, speed 8', 'Delay: 0.35 s, 2-3 figure, 30 %', 'Rig: tweed / v30, drive 64']);
  assert.deepEqual(effectLines(undefined, undefined), []);
  assert.equal(effectLabel('rig'), 'Guitar Rig');
  assert.equal(effectLabel('mystery'), 'mystery');
  assert.equal(EFFECTS.length, 15);
});

test('the list keeps the folder, every filter chip and the search, by name', () => {
  const all = [entry('Lush Long Hall', 'Reverbs', ['reverb']), entry('Tank Plate', 'Reverbs', ['reverb', 'eq']),
    entry('Pad', 'Users/Live/Pads', ['chorus']), entry('Live one', 'Users/Live', ['reverb']), entry('Other', 'Users/Lively', ['reverb']),
    entry('Quiet', 'Spaces', ['reverb'], { note: 'a small hall' })];
  const names = (o) => visibleEntries(all, o).map((e) => e.name);
  assert.deepEqual(names({ folder: 'Users/Live' }), ['Live one', 'Pad']);
  assert.deepEqual(names({ filter: ['reverb', 'eq'] }), ['Tank Plate']);
  assert.deepEqual(names({ search: '  HALL ' }), ['Lush Long Hall', 'Quiet']);
  assert.deepEqual(names({ folder: 'favourites', favourites: new Set() }), []);
  assert.deepEqual(names({ folder: 'favourites', favourites: new Set([all[4].path]) }), ['Other']);
  assert.deepEqual(names({}), ['Live one', 'Lush Long Hall', 'Other', 'Pad', 'Quiet', 'Tank Plate']);
});

test('the user tree joins the presets folders with the empty ones, counting below', () => {
  const all = [entry('A', 'Users'), entry('B', 'Users/Live/Pads'), entry('C', 'Users/Live'), entry('D', 'Reverbs'), entry('E', 'Reverbs/Big')];
  const tree = userTree(all, ['Empty', 'Live/Pads', 'Zed/Deep']);
  const flat = [];
  const walk = (ns) => { for (const n of ns) { flat.push([n.id, n.label, n.depth, n.count]); walk(n.children); } };
  walk(tree);
  assert.deepEqual(flat, [['Users/Empty', 'Empty', 1, 0], ['Users/Live', 'Live', 1, 2], ['Users/Live/Pads', 'Pads', 2, 1],
    ['Users/Zed', 'Zed', 1, 0], ['Users/Zed/Deep', 'Deep', 2, 0]]);
  assert.deepEqual(factoryFolders(all), [{ id: 'Reverbs', count: 2 }, { id: 'Reverbs/Big', count: 1 }]);
});
