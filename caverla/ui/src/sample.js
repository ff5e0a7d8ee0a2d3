// What the page shows when it is opened without the plug-in, so it can be
// looked at in a plain browser.

export function sampleState() {
  const layer = (o) => ({ on: true, kind: 'reverb', reverb: { kind: 'hall', timeS: 2, size: 64, predelayMs: 20, hiDamp: 64 }, reverbMix: 30,
    echo: { timeS: 0.35, feedback: 64, mix: 30 }, ir: { mix: 100, level: 0 }, irRef: '', route: 'serial', ...o });
  const doc = {
    format: 'caverla-preset', version: 1, name: 'Cathedral of Glass', category: 'Large Spaces/Cathedrals', note: '',
    layers: [
      layer({ kind: 'l480', l480: { family: 'plate', preset: 'PLATES/Large Plate', timeS: 3.2, size: 92 }, l480Mix: 35 }),
      layer({ kind: 'l224', l224: { program: '3', preset: 'L224 Cathedral', timeS: 4.1 }, l224Mix: 30 }),
      layer({ kind: 'rev7', rev7: { mode: 'hall', preset: 'LARGE HALL', timeS: 2.6 }, rev7Mix: 25 }),
      layer({ on: false, kind: 'ir', irRef: 'factory:1. Hall' }),
    ],
    strips: [0, 1, 2, 3].map(() => ({ volumeDb: 0, pan: 0, mute: false, solo: false, vintage: false, warm: 50 })),
    global: { inputDb: 0, mix: 50, outputDb: 0 },
  };
  const levels = [];
  for (let i = 0; i < 1024; i++) {
    const f = (i * 48000) / 2048;
    if (f < 20) { levels.push(0); continue; }
    const v = 0.82 * Math.pow(400 / Math.max(f, 40), 0.85) + 0.5 * Math.exp(-(((f - 220) / 120) ** 2))
      + 0.28 * Math.exp(-(((f - 1400) / 700) ** 2)) + 0.12 * Math.exp(-(((f - 6200) / 2600) ** 2));
    levels.push(Math.min(0.98, Math.max(0, v)));
  }
  const response = [];
  for (let i = 0; i < 96; i++) {
    const f = 20 * Math.pow(1000, i / 95);
    response.push(Math.max(0.02, Math.min(1, 0.86 * (1 - 0.75 * Math.min(1, Math.pow(f / 9000, 1.7))) + 0.1 * Math.sin(0.9 * i) + 0.07 * Math.sin(2.3 * i + 1))));
  }
  const irs = [{ folder: 'Halls', name: '1. Hall' }, { folder: 'Halls', name: '2. Large Hall' }, { folder: 'Plates', name: 'Bright Plate' }, { folder: 'Rooms', name: 'Small Room' }];
  const meters = [[0.72, 0.68], [0.41, 0.44], [0.16, 0.15], [0, 0], [0, 0], [0.7, 0.66]];
  return { doc, levels, response, irs, meters };
}
