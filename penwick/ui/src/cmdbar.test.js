import { test } from 'node:test';
import assert from 'node:assert/strict';
import { matchCommands } from './cmdbar.js';
import { COMMAND_DEFS } from './commands.js';

const items = COMMAND_DEFS.map(([id, title]) => ({ id, title, hint: id }));

test('empty input lists the first 12 commands in table order', () => {
  assert.deepEqual(matchCommands('  ', items).map((i) => i.id), items.slice(0, 12).map((i) => i.id));
});

test('typed letters rank by fuzzy score, at most 12', () => {
  const r = matchCommands('sv al', items);
  assert.ok(r.slice(0, 3).some((i) => i.title === 'Save all'), r.map((i) => i.title).join());
  assert.equal(matchCommands('e', items).length, 12);
  assert.deepEqual(matchCommands('qqqq', items), []);
});
