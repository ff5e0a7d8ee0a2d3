import './testdom.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import { snapZoom, zoomIn, zoomOut, zoomLabel, startZoom, ZOOM_STEPS, audioStatusText } from './app.js';

const store = (init) => { const m = new Map(Object.entries(init)); return { read: (k, d) => (m.has(k) ? m.get(k) : d), write: (k, v) => m.set(k, v), m }; };

test('zoom: 56 steps; snapping, stepping and the one-time raise of old factors', () => {
  assert.equal(ZOOM_STEPS.length, 56);
  assert.deepEqual([ZOOM_STEPS[0], ZOOM_STEPS[55]], [0.25, 3]);
  assert.deepEqual([snapZoom(0.97), snapZoom('big'), snapZoom(NaN), snapZoom(-1), snapZoom(9)], [0.95, 1.2, 1.2, 1.2, 3]);
  assert.deepEqual([zoomIn(3), zoomOut(0.25), zoomIn(1.2), zoomOut(1.2)], [3, 0.25, 1.25, 1.15]);
  assert.equal(zoomLabel(1.2), '120%');
  const old = store({ zoom: 1 });
  assert.equal(startZoom(old), 1.2);
  assert.equal(old.m.get('zoomDefaultMigrated'), true);
  assert.equal(startZoom(store({ zoom: 0.97, zoomDefaultMigrated: true })), 0.95);
  assert.equal(startZoom(store({ zoom: 'big', zoomDefaultMigrated: true })), 1.2);
});

test('audio status text: the host answer, silent and idle outputs, no device', () => {
  const host = { running: true, device: 'DAW (plugin host)', sampleRate: 48000, channels: 2, bufferFrames: null, frames: 4800, peak: 0.5,
    midi: { device: 'DAW (plugin host)', inputs: ['DAW (plugin host)'] } };
  assert.equal(audioStatusText(host), 'DAW (plugin host) · 48.0 kHz · out -6.0 dB · MIDI: DAW (plugin host)');
  assert.equal(audioStatusText({ ...host, peak: 0.0000005 }), 'DAW (plugin host) · 48.0 kHz · out: silent · MIDI: DAW (plugin host)');
  assert.equal(audioStatusText({ ...host, frames: 0, bufferFrames: 256 }), 'DAW (plugin host) · 48.0 kHz · 256 samples (5.3 ms) · out: callback idle · MIDI: DAW (plugin host)');
  assert.equal(audioStatusText({ running: false }), 'No audio device — the controls are not connected');
});
