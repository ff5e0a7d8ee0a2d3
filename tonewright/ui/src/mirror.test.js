import './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import * as m from './mirror.js';

const fresh = (doc) => { m.resetMirrorState(); m.setPatchMirror(doc); };
const doc = () => ({ level: 64, oscs: Array.from({ length: 8 }, () => ({ level: 0.5, name: 'a/b' })), 'we~ird': { 'x/y': 1 } });

test('answers apply only where nothing newer was applied, in any arrival order', () => {
  fresh(doc());
  const s5 = m.nextRequestSeq(), s6 = m.nextRequestSeq();
  m.recordChangeAnswer(s6, [{ path: '/oscs/0/level', value: 0.6 }]);
  m.recordChangeAnswer(s5, [{ path: '/oscs/0/level', value: 0.5 }, { path: '/level', value: 70 }]);
  assert.equal(m.getMirror().oscs[0].level, 0.6);
  assert.equal(m.getMirror().level, 70, 'other paths of the older answer still apply');
});

test('a whole document rebases: later answers are replayed on it, older ones dropped', () => {
  fresh(doc());
  for (let i = 0; i < 9; i++) m.nextRequestSeq();
  const s10 = m.nextRequestSeq(), s11 = m.nextRequestSeq(), s12 = m.nextRequestSeq();
  m.recordChangeAnswer(s11, [{ path: '/level', value: 11 }]);
  m.recordChangeAnswer(s12, [{ path: '/oscs/1/level', value: 0.12 }]);
  assert.equal(m.rebaseMirror(s10, { ...doc(), level: 10 }), true);
  assert.equal(m.getMirror().level, 11);
  assert.equal(m.getMirror().oscs[1].level, 0.12);
  assert.equal(m.recordChangeAnswer(9, [{ path: '/level', value: 9 }]), false);
  assert.equal(m.getMirror().level, 11);
  assert.equal(m.rebaseMirror(9, doc()), false);
});

test('the answer log keeps its newest 256 after 513 answers', () => {
  fresh(doc());
  for (let i = 0; i < 513; i++) m.recordChangeAnswer(m.nextRequestSeq(), []);
  const log = m.mirrorState().answerLog;
  assert.equal(log[log.length - 1].seq, 513);
  // 513 answers: the 513th pushes the log past 512, which keeps the newest 256.
  assert.equal(log.length, 256);
  assert.equal(log[0].seq, 258);
});

test('paths: escapes, missing containers, the empty path and elements beyond the list', () => {
  fresh(doc());
  const s = m.nextRequestSeq();
  m.recordChangeAnswer(s, [{ path: '/we~0ird/x~1y', value: 2 }, { path: '', value: { level: 1 } }, { path: '/oscs/9/level', value: 9 },
    { path: '/nothing/here', value: 3 }, { path: '/oscs/8', value: {} }]);
  const d = m.getMirror();
  assert.equal(d['we~ird']['x/y'], 2);
  assert.equal(d.level, 64);
  assert.equal(d.oscs.length, 8);
  assert.equal(d.nothing, undefined);
});

test('"midi-changes" under a fresh number wins over knob answers still in flight', () => {
  fresh(doc());
  const knob = m.nextRequestSeq();
  m.recordChangeAnswer(m.nextRequestSeq(), [{ path: '/level', value: 100 }]);
  m.recordChangeAnswer(knob, [{ path: '/level', value: 50 }]);
  assert.equal(m.getMirror().level, 100);
});

test('sendParam: local names send nothing; errors go to the status line with the flat name', async () => {
  fresh(doc());
  const sent = [];
  m.setSender((name, args) => { sent.push([name, args]); return args.name === 'bad' ? Promise.reject('unknown parameter: bad') : Promise.resolve([{ path: '/level', value: args.value }]); });
  const saves = [];
  m.wireApp({ schedulePatchSave: () => saves.push(1) });
  const status = document.createElement('div');
  m.setStatusLine(status);
  const before = m.mirrorState().requestSeq;
  await m.sendParam('local:genVolume', 3);
  assert.equal(sent.length, 0);
  assert.equal(m.mirrorState().requestSeq, before);
  await m.sendParam('level', 77);
  assert.equal(m.getMirror().level, 77);
  assert.equal(saves.length, 1);
  await m.sendParam('bad', 1);
  assert.equal(status.textContent, 'bad: unknown parameter: bad');
});

test('hooks called before wireApp throw the named error', () => {
  m.resetMirrorState();
  assert.throws(() => m.rebuildPanel({}), /hooks: a module called into the app before wireApp\(\)/);
});
