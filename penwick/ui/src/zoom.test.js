import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sanitizeZoom, zoomInFrom, zoomOutFrom, zoomText } from './zoom.js';

test('zoom steps and stored values', () => {
  assert.equal(zoomInFrom(zoomInFrom(1)), 1.25);
  assert.equal(zoomInFrom(1), 1.1);
  assert.equal(zoomOutFrom(0.25), 0.25);
  assert.equal(zoomInFrom(3), 3);
  assert.equal(zoomInFrom(1.05), 1.1);
  assert.equal(zoomOutFrom(1.05), 1);
  for (const bad of ['big', 0, -2, NaN, Infinity, null]) assert.equal(sanitizeZoom(bad), 1, String(bad));
  assert.equal(sanitizeZoom(10), 3);
  assert.equal(sanitizeZoom(0.1), 0.25);
  assert.equal(zoomText(0.333), '33%');
});
