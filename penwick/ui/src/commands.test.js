import { test } from 'node:test';
import assert from 'node:assert/strict';
import { COMMAND_DEFS, MENUS, STARTED_ONLY, KEYMAP_PRESETS, presetById, normalizeCombo, comboOfEvent, applyPreset, Keymap, isShortcut, unknownModifier, unknownKey, isBindable } from './commands.js';

const defaults = Object.fromEntries(COMMAND_DEFS.map(([id, , , keys]) => [id, keys ?? []]));
const keymapFor = (preset, overrides) => new Keymap(applyPreset(defaults, presetById(preset).keys), overrides);

test('the table: 176 commands, menu counts, 76 bound, no combination twice', () => {
  assert.equal(COMMAND_DEFS.length, 176);
  assert.equal(new Set(COMMAND_DEFS.map((c) => c[0])).size, 176);
  const counts = Object.fromEntries([...MENUS, ''].map((m) => [m, COMMAND_DEFS.filter((c) => c[2] === m).length]));
  assert.deepEqual(counts, { Files: 24, Edit: 21, Lines: 25, Search: 11, View: 47, Encoding: 10, Language: 2, Config: 27, Tools: 3, Help: 4, '': 2 });
  assert.equal(COMMAND_DEFS.filter((c) => c[3]?.length).length, 76);
  const combos = COMMAND_DEFS.flatMap((c) => (c[3] ?? []).map(normalizeCombo));
  assert.equal(new Set(combos).size, combos.length);
  assert.equal(STARTED_ONLY.size, 73);
  for (const id of STARTED_ONLY) assert.ok(defaults[id], id);
});

test('normalising combinations', () => {
  const cases = [
    ['ctrl+shift+p', 'Ctrl+Shift+P'], ['Cmd+Shift+P', 'Ctrl+Shift+P'], ['Shift+Ctrl+P', 'Ctrl+Shift+P'], ['Shift+Alt+F5', 'Alt+Shift+F5'],
    ['Ctrl+Num+', 'Ctrl+Num+'], ['ctrl+num+', 'Ctrl+Num+'], ['Ctrl++', 'Ctrl++'], ['Ctrl+num-', 'Ctrl+Num-'], ['ctrl+pgdn', 'Ctrl+PageDown'],
    ['escape', 'Esc'], ['f12', 'F12'], ['Hyper+x', 'X'], ['Ctrl+/', 'Ctrl+/'], ['alt+return', 'Alt+Enter'],
  ];
  for (const [text, want] of cases) assert.equal(normalizeCombo(text), want, text);
});

test('modifier words that normalising would drop', () => {
  const cases = [
    ['Ctrl+Foo+Bar', 'Foo'], ['Hyper+x', 'Hyper'], ['Meta+S', 'Meta'], ['Control+S', 'Control'], ['Ctrl++S', null],
    ['Ctrl+S', null], ['cmd+shift+p', null], ['Shift+Ctrl+Alt+F5', null], ['Ctrl++', null], ['Ctrl+Shift++', null], ['Ctrl+Num+', null],
    ['ctrl+num-', null], ['F2', null], ['+', null],
  ];
  for (const [text, want] of cases) assert.equal(unknownModifier(text), want, text);
});

test('key names no combination can end in', () => {
  const cases = [
    ['Ctrl+Flurb', 'Flurb'], ['ctrl+f25', 'f25'], ['F0', 'F0'], ['Ctrl+Num0', 'Num0'], ['Alt+ArrowUp', 'ArrowUp'], ['Ctrl+', ''], ['Shift+Ctrl', 'Ctrl'],
    ['Ctrl+S', null], ['ctrl+f24', null], ['F1', null], ['Ctrl+pgdn', null], ['alt+return', null], ['Ctrl+Num+', null], ['ctrl+num-', null],
    ['Ctrl++', null], ['Ctrl+/', null], ['Ctrl+é', null], ['Esc', null], ['Shift+Tab', null], ['Ctrl+Foo+Bar', 'Bar'],
  ];
  for (const [text, want] of cases) assert.equal(unknownKey(text), want, text);
});

test('combinations that can be bound as written', () => {
  const cases = [
    ['Ctrl+S', true], ['Shift+F3', true], ['Alt+Shift+0', true], ['Ctrl+Num/', true],
    ['A', false], ['Shift+A', false], ['5', false], ['Ctrl+Flurb', false], ['Ctrl+Num0', false], ['Hyper+S', false],
  ];
  for (const [text, want] of cases) assert.equal(isBindable(text), want, text);
});

test('key events to combinations', () => {
  const ev = (o) => ({ key: '', code: '', ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...o });
  const cases = [
    [{ key: 'z', code: 'KeyZ', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+Z'],
    [{ key: 'F3', code: 'F3', shiftKey: true }, 'Shift+F3'],
    [{ key: 'A', code: 'KeyA', shiftKey: true }, 'A'],
    [{ key: 'a', code: 'KeyA' }, 'a'],
    [{ key: '\u{1F600}', code: '' }, '\u{1F600}'],
    [{ key: 'Dead', code: 'BracketLeft' }, ''],
    [{ key: 'Control', code: 'ControlLeft', ctrlKey: true }, ''],
    [{ key: '+', code: 'NumpadAdd', ctrlKey: true }, 'Ctrl+Num+'],
    [{ key: 'ArrowUp', code: 'ArrowUp', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+Up'],
    [{ key: 'Escape', code: 'Escape' }, 'Esc'],
    [{ key: ' ', code: 'Space', ctrlKey: true }, 'Ctrl+Space'],
    [{ key: 'ф', code: 'KeyA', ctrlKey: true }, 'Ctrl+A'],
    [{ key: '1', code: 'Digit1', altKey: true }, 'Alt+1'],
    [{ key: '=', code: 'Equal', ctrlKey: true }, 'Ctrl+='],
    [{ key: 's', code: 'KeyS', metaKey: true }, 'Ctrl+S'],
    [{ key: '{', code: 'Digit7', ctrlKey: true, altKey: true, getModifierState: (m) => m === 'AltGraph' }, '{'],
    [{ key: '@', code: 'KeyQ', altKey: true, getModifierState: (m) => m === 'AltGraph' }, '@'],
    [{ key: 'Tab', code: 'Tab', ctrlKey: true }, 'Ctrl+Tab'],
  ];
  for (const [o, want] of cases) assert.equal(comboOfEvent(ev(o)), want, JSON.stringify(o));
});

test('presets', () => {
  const vs = keymapFor('vscode');
  assert.equal(vs.commandFor('F1'), 'palette');
  assert.deepEqual(vs.keysFor('help'), []);
  assert.equal(vs.commandFor('Ctrl+D'), 'edit.selectNext');
  assert.deepEqual(vs.keysFor('edit.duplicateLine'), ['Alt+Shift+Down']);
  const npp = keymapFor('notepadpp');
  assert.equal(npp.commandFor('Ctrl+Q'), 'edit.toggleComment');
  assert.deepEqual(npp.keysFor('app.quit'), ['Alt+F4']);
  assert.equal(npp.commandFor('Ctrl+Shift+S'), 'file.saveAll');
  assert.deepEqual(npp.keysFor('file.saveAs'), ['Ctrl+Alt+S']);
  assert.equal(presetById('nope'), KEYMAP_PRESETS[0]);
  assert.deepEqual(applyPreset({ a: ['X'] }, { ghost: ['X'] }), { a: ['X'] }, 'entries of unknown commands are ignored');
});

test('a key that types a character is a shortcut only with Ctrl or Alt', () => {
  const cases = [
    ['5', false], ['Shift+5', false], ['A', false], ['Shift+A', false], ['Shift++', false], ['é', false], ['\u{1F600}', false], ['', false],
    ['Ctrl+5', true], ['Alt+A', true], ['Ctrl++', true], ['Alt+Shift+0', true], ['F5', true], ['Shift+F3', true], ['Esc', true],
    ['Delete', true], ['Num+', true], ['Space', true], ['Shift+Tab', true],
  ];
  for (const [combo, want] of cases) assert.equal(isShortcut(combo), want, combo);
});

test('stored overrides keep only what can be pressed as a shortcut', () => {
  const cases = [
    [{ 'case.upper': ['5'] }, 'case.upper', ['Ctrl+Shift+U']],
    [{ 'edit.undo': [5, null] }, 'edit.undo', ['Ctrl+Z']],
    [{ 'edit.undo': ['shift+z', 'ctrl+alt+z'] }, 'edit.undo', ['Ctrl+Alt+Z']],
    [{ help: ['F11', 'Esc', 'Delete', 'Shift+F4'] }, 'help', ['F11', 'Esc', 'Delete', 'Shift+F4']],
    [{ 'edit.undo': [] }, 'edit.undo', []],
  ];
  for (const [over, id, want] of cases) {
    const k = keymapFor('penwick', over);
    assert.deepEqual(k.keysFor(id), want, JSON.stringify(over));
    for (const plain of ['5', 'Shift+Z', 'Z', 'null']) assert.equal(k.commandFor(plain), undefined, plain);
  }
  const tools = new Keymap({ ...defaults, 'tool.x': ['q', 'Ctrl+Alt+Q'] });
  assert.deepEqual(tools.keysFor('tool.x'), ['Ctrl+Alt+Q'], 'a default key that types a character is dropped too');
});

test('overrides take their combinations from other commands', () => {
  const k = keymapFor('penwick', { 'file.print': ['ctrl+s'], 'tool.gone': ['F2'], 'file.save': 'bad' });
  assert.deepEqual(k.keysFor('file.save'), ['F2']);
  assert.equal(k.commandFor('Ctrl+S'), 'file.print');
  assert.deepEqual(k.keysFor('nothing'), []);
  const all = keymapFor('penwick').all();
  assert.deepEqual(Object.keys(all).slice(0, 3), ['file.new', 'file.open', 'file.goto']);
  assert.deepEqual(new Keymap(defaults, all).all(), all, 'saving the shown keymap unchanged changes nothing');
});

test('a combination two commands claim shows only with the one that runs it, the later one', () => {
  const cases = [
    // overrides, the key, its command, the commands left without it
    [{ 'view.wrap': ['Ctrl+J'], 'lines.join': ['ctrl+j'] }, 'Ctrl+J', 'view.wrap', ['lines.join']],
    [{ 'file.print': ['F2', 'Ctrl+Alt+P'], 'file.new': ['F2'] }, 'F2', 'file.print', ['file.new', 'file.save']],
  ];
  for (const [over, combo, owner, without] of cases) {
    const k = keymapFor('penwick', over);
    assert.equal(k.commandFor(combo), owner, combo);
    assert.ok(k.keysFor(owner).includes(combo), owner);
    for (const id of without) assert.ok(!k.keysFor(id).includes(combo), id);
  }
  const tools = new Keymap({ ...defaults, 'tool.a': ['Ctrl+Alt+1'], 'tool.b': ['Ctrl+Alt+1'] });
  assert.deepEqual([tools.keysFor('tool.a'), tools.keysFor('tool.b')], [[], ['Ctrl+Alt+1']]);
});
