import { test } from 'node:test';
import assert from 'node:assert/strict';
import { onDemand, onLoadFailure } from './ondemand.js';

test('one load serves every caller; a failed one is reported, rejected in words and asked again next time', async () => {
  const reports = [];
  onLoadFailure((text) => reports.push(text));
  let calls = 0, fail = true;
  const load = onDemand('viewer', async () => { calls++; if (fail) throw new TypeError('Importing a module script failed.'); return { ok: calls }; });
  const quiet = console.error;
  console.error = () => {};
  try {
    const [a, b] = await Promise.allSettled([load(), load()]);
    assert.equal(calls, 1, 'callers at the same time share one load');
    assert.equal(a.reason.message, 'A part of Penwick could not be loaded (viewer). Restart Penwick to use it.');
    assert.equal(b.reason, a.reason);
    assert.deepEqual(reports, [a.reason.message], 'reported once');
  } finally {
    console.error = quiet;
  }
  fail = false;
  assert.deepEqual(await load(), { ok: 2 }, 'the next use asks again');
  assert.equal(await load(), await load());
  assert.equal(calls, 2, 'a module that arrived is not asked for again');
});
