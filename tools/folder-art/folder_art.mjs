// Draws the reverb page's folder pictures (one square picture for each of the
// factory's 16 top folders) and the product emblem as small SVG files. Each
// picture is a motif of its folder's sound on a dark ground in its own
// colours; the shapes come from a random stream seeded by the folder's name,
// so every build draws the same files.
//
//   node tools/folder-art/folder_art.mjs --out DIR   (writes DIR/folders/*.svg and DIR/emblem.svg)
import fs from 'node:fs';
import path from 'node:path';
import { FOLDER_PICTURES, EMBLEM, pictureFile } from '../../caverla/ui/src/folder_art.js';

const SIZE = 512;
const C = SIZE / 2;

/** A small seeded stream (mulberry32) from a name. */
export function stream(name) {
  let h = 2166136261;
  for (const ch of name) h = Math.imul(h ^ ch.codePointAt(0), 16777619) >>> 0;
  let a = h;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const f = (v) => String(Math.round(v * 10) / 10);
const pts = (list) => list.map(([x, y]) => `${f(x)},${f(y)}`).join(' ');
const line = (list, stroke, width, extra = '') => `<polyline points="${pts(list)}" fill="none" stroke="${stroke}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"${extra}/>`;
const circle = (x, y, r, attrs) => `<circle cx="${f(x)}" cy="${f(y)}" r="${f(r)}" ${attrs}/>`;
const rect = (x, y, w, h, attrs) => `<rect x="${f(x)}" y="${f(y)}" width="${f(w)}" height="${f(h)}" ${attrs}/>`;

// Colours per folder: ground (top, bottom), main and second ink.
const PALETTES = {
  'Lush': ['#0b1d4a', '#020616', '#5fd4ff', '#b28cff'],
  'Large Spaces': ['#1d1436', '#05030d', '#f2c879', '#8f7bff'],
  'Small Rooms': ['#10263a', '#03080f', '#7fe0c4', '#f0f4ff'],
  'Plate': ['#22262c', '#07080a', '#d9e2ec', '#7db7ff'],
  'Drums': ['#3a1010', '#0c0303', '#ff7a59', '#ffd08a'],
  'Vocals': ['#33123a', '#0b030d', '#ff8fd8', '#ffd6f2'],
  'Pads': ['#0e2f2c', '#020a09', '#6ff2c8', '#7aa8ff'],
  'Synths': ['#1a1046', '#05030f', '#39d8ff', '#ff5ce1'],
  'Reverse': ['#2a1a05', '#080401', '#ffb454', '#ff6b7a'],
  'Ambient': ['#0a2036', '#01050b', '#a8d8ff', '#ffe9b0'],
  'Experimental': ['#1f0b2e', '#050108', '#9dff5c', '#ff4fa3'],
  'Complex': ['#10203a', '#02050b', '#39d8ff', '#ffb454'],
  '480L': ['#1c1c22', '#050507', '#ff5c5c', '#e6e6ea'],
  'L224': ['#12202a', '#030608', '#68ffb0', '#c8ffe4'],
  'REV7': ['#1a1a2c', '#040409', '#58b6ff', '#ffd166'],
  'T246 Vintage': ['#2a2114', '#080603', '#ffcf7a', '#d9c6a5'],
};

const MOTIFS = {
  // Rings that widen and fade like a long tail.
  'Lush'(r, [, , a, b]) {
    const out = [];
    for (let i = 14; i >= 1; i--) out.push(circle(C, C + 30, 18 * i, `fill="none" stroke="${i % 3 ? a : b}" stroke-width="${f(1 + i * 0.35)}" opacity="${f(1 - i / 16)}"`));
    out.push(circle(C, C + 30, 20, `fill="${a}"`));
    return out;
  },
  // Arches of a nave, one behind the other.
  'Large Spaces'(r, [, , a, b]) {
    const out = [];
    for (let i = 0; i < 7; i++) {
      const w = 380 - i * 48, h = 400 - i * 50, x = C - w / 2, y = 470 - h;
      out.push(`<path d="M${f(x)} 470 V${f(y + w / 2)} A${f(w / 2)} ${f(w / 2)} 0 0 1 ${f(x + w)} ${f(y + w / 2)} V470" fill="none" stroke="${i % 2 ? b : a}" stroke-width="${f(6 - i * 0.6)}" opacity="${f(1 - i * 0.11)}"/>`);
    }
    return out;
  },
  // A room in perspective with its first reflections.
  'Small Rooms'(r, [, , a, b]) {
    const o = [120, 120, 392, 392], i = [196, 190, 316, 310];
    const out = [rect(i[0], i[1], i[2] - i[0], i[3] - i[1], `fill="none" stroke="${a}" stroke-width="4"`)];
    for (const [x1, y1, x2, y2] of [[o[0], o[1], i[0], i[1]], [o[2], o[1], i[2], i[1]], [o[0], o[3], i[0], i[3]], [o[2], o[3], i[2], i[3]]])
      out.push(line([[x1, y1], [x2, y2]], a, 4));
    const s = [C - 40, 330];
    for (let k = 0; k < 6; k++) {
      const tx = i[0] + r() * (i[2] - i[0]), ty = i[1] + r() * (i[3] - i[1]);
      out.push(line([s, [tx, ty], [C + 60 - r() * 40, 300 + r() * 40]], b, 1.6, ' opacity=".7"'));
    }
    out.push(circle(s[0], s[1], 9, `fill="${b}"`));
    return out;
  },
  // A hung plate with the standing waves of its modes.
  'Plate'(r, [, , a, b]) {
    const out = [rect(86, 116, 340, 280, `rx="6" fill="none" stroke="${a}" stroke-width="5"`)];
    for (let m = 1; m <= 5; m++) {
      const list = [];
      for (let x = 0; x <= 60; x++) list.push([96 + x * 5.33, 256 + Math.sin((x / 60) * Math.PI * m) * (110 / m) * Math.cos(m)]);
      out.push(line(list, m % 2 ? b : a, 2, ` opacity="${f(1 - m * 0.13)}"`));
    }
    out.push(line([[120, 116], [120, 70]], a, 3), line([[392, 116], [392, 70]], a, 3));
    return out;
  },
  // A drum head from above, and the decaying hits.
  'Drums'(r, [, , a, b]) {
    const out = [circle(C, 210, 130, `fill="none" stroke="${a}" stroke-width="8"`), circle(C, 210, 112, `fill="${a}" opacity=".12"`)];
    for (let k = 0; k < 10; k++) {
      const t = (k / 10) * Math.PI * 2;
      out.push(circle(C + Math.cos(t) * 130, 210 + Math.sin(t) * 130, 7, `fill="${b}"`));
    }
    for (let k = 0; k < 9; k++) {
      const x = 80 + k * 44, h = 110 * Math.exp(-k * 0.42);
      out.push(line([[x, 470], [x, 470 - h]], k === 0 ? b : a, 10));
    }
    return out;
  },
  // A sung phrase: a wave in its envelope.
  'Vocals'(r, [, , a, b]) {
    const list = [], env = [];
    for (let x = 0; x <= 240; x++) {
      const t = x / 240, e = Math.sin(Math.PI * t) ** 1.5 * (0.6 + 0.4 * Math.sin(t * 9));
      list.push([40 + x * 1.8, C + Math.sin(x * 0.55) * 150 * e * (0.7 + 0.3 * r())]);
      env.push([40 + x * 1.8, C - 150 * e]);
    }
    return [line(list, a, 2.4), line(env, b, 2, ' opacity=".55" stroke-dasharray="2 7"')];
  },
  // Soft ribbons laid over one another.
  'Pads'(r, [, , a, b]) {
    const out = [];
    for (let k = 0; k < 6; k++) {
      const ph = r() * 6, y0 = 150 + k * 45, list = [];
      for (let x = 0; x <= 64; x++) list.push([x * 8, y0 + Math.sin(x * 0.12 + ph) * 40 + Math.sin(x * 0.05) * 20]);
      out.push(line(list, k % 2 ? b : a, 16, ` opacity="${f(0.18 + k * 0.1)}"`));
    }
    return out;
  },
  // Saw and square waves of an analogue patch.
  'Synths'(r, [, , a, b]) {
    const saw = [], sq = [];
    for (let k = 0; k <= 6; k++) saw.push([50 + k * 70, 200], [50 + (k + 1) * 70, 110]);
    for (let k = 0; k < 6; k++) sq.push([50 + k * 70, 400], [50 + k * 70, 310], [85 + k * 70, 310], [85 + k * 70, 400]);
    return [line(saw.slice(0, 13), a, 7), line(sq, b, 7), line([[40, 256], [472, 256]], a, 1.5, ' opacity=".35"')];
  },
  // A tail that grows into the note.
  'Reverse'(r, [, , a, b]) {
    const out = [];
    for (let k = 0; k < 18; k++) {
      const h = 300 * Math.exp((k - 17) * 0.22);
      out.push(line([[60 + k * 22, 420], [60 + k * 22, 420 - h]], a, 12, ` opacity="${f(0.3 + k * 0.04)}"`));
    }
    out.push(line([[452, 420], [452, 90]], b, 14));
    return out;
  },
  // Stars over a calm horizon.
  'Ambient'(r, [, , a, b]) {
    const out = [];
    for (let k = 0; k < 70; k++) out.push(circle(r() * SIZE, r() * 300, 0.8 + r() * 2.4, `fill="${k % 5 ? a : b}" opacity="${f(0.3 + r() * 0.7)}"`));
    for (let k = 0; k < 5; k++) {
      const list = [];
      for (let x = 0; x <= 32; x++) list.push([x * 16, 360 + k * 26 + Math.sin(x * 0.3 + k) * (10 - k)]);
      out.push(line(list, a, 2, ` opacity="${f(0.8 - k * 0.14)}"`));
    }
    out.push(circle(370, 150, 46, `fill="${b}" opacity=".85"`));
    return out;
  },
  // A figure of two detuned movements.
  'Experimental'(r, [, , a, b]) {
    const list = [], list2 = [];
    for (let k = 0; k <= 720; k++) {
      const t = (k / 720) * Math.PI * 2;
      list.push([C + Math.sin(3 * t + 0.5) * 180, C + Math.sin(4 * t) * 180]);
      list2.push([C + Math.sin(5 * t) * 110, C + Math.cos(7 * t + 0.3) * 110]);
    }
    return [line(list, a, 2.2), line(list2, b, 1.6, ' opacity=".8"')];
  },
  // Four layers in one chain.
  'Complex'(r, [, , a, b]) {
    const out = [];
    for (let k = 0; k < 4; k++) out.push(circle(136 + k * 80, C, 88, `fill="${k % 2 ? b : a}" fill-opacity=".16" stroke="${k % 2 ? b : a}" stroke-width="5"`));
    out.push(line([[40, C], [472, C]], a, 2, ' opacity=".5"'));
    return out;
  },
  // A rack unit with its remote's faders.
  '480L'(r, [, , a, b]) {
    const out = [rect(48, 150, 416, 120, `rx="8" fill="#0000" stroke="${b}" stroke-width="5"`)];
    for (let k = 0; k < 6; k++) out.push(circle(96 + k * 32, 210, 7, `fill="${k < 2 ? a : b}" opacity="${k < 2 ? 1 : 0.4}"`));
    out.push(rect(300, 190, 130, 40, `rx="4" fill="${a}" opacity=".85"`));
    for (let k = 0; k < 6; k++) {
      const y = 330 + r() * 100;
      out.push(line([[96 + k * 64, 320], [96 + k * 64, 450]], b, 3, ' opacity=".5"'), rect(80 + k * 64, y - 9, 32, 18, `rx="3" fill="${k % 2 ? a : b}"`));
    }
    return out;
  },
  // Taps laid out in time, in coarse steps.
  'L224'(r, [, , a, b]) {
    const out = [];
    for (let k = 0; k < 24; k++) {
      const h = Math.round((200 * Math.exp(-k * 0.09) * (0.5 + 0.5 * r())) / 16) * 16;
      for (let y = 0; y < h; y += 16) out.push(rect(44 + k * 18, 400 - y, 14, 12, `fill="${y + 16 >= h ? b : a}" opacity="${f(0.45 + 0.55 * (1 - k / 24))}"`));
    }
    return out;
  },
  // A rack with its segment display.
  'REV7'(r, [, , a, b]) {
    const out = [rect(48, 170, 416, 170, `rx="10" fill="#0000" stroke="${a}" stroke-width="5"`)];
    const seg = (x, on) => {
      const bars = [[0, 0, 40, 8], [36, 4, 8, 40], [36, 48, 8, 40], [0, 84, 40, 8], [-4, 48, 8, 40], [-4, 4, 8, 40], [0, 42, 40, 8]];
      return bars.map(([dx, dy, w, h], i) => rect(x + dx, 210 + dy, w, h, `rx="3" fill="${b}" opacity="${on.includes(i) ? 1 : 0.12}"`)).join('');
    };
    out.push(seg(90, [0, 1, 2]), seg(160, [6]));
    for (let k = 0; k < 4; k++) out.push(circle(300 + k * 40, 255, 13, `fill="none" stroke="${a}" stroke-width="4"`));
    return out;
  },
  // The console's row of levers.
  'T246 Vintage'(r, [, , a, b]) {
    const out = [rect(56, 100, 400, 330, `rx="12" fill="${b}" fill-opacity=".07" stroke="${b}" stroke-width="4"`)];
    for (let k = 0; k < 7; k++) {
      const x = 110 + k * 49, y = 150 + r() * 220;
      out.push(line([[x, 140], [x, 400]], b, 4, ' opacity=".45"'), rect(x - 16, y - 10, 32, 20, `rx="4" fill="${a}"`));
    }
    return out;
  },
};

function frame(ground, body, label) {
  const [top, bottom] = ground;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${SIZE} ${SIZE}" width="${SIZE}" height="${SIZE}" role="img" aria-label="${label}">`
    + `<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${top}"/><stop offset="1" stop-color="${bottom}"/></linearGradient></defs>`
    + `<rect width="${SIZE}" height="${SIZE}" fill="url(#g)"/>${body}</svg>\n`;
}

/** The picture of one top folder, as SVG text. */
export function folderPicture(name) {
  const palette = PALETTES[name], motif = MOTIFS[name];
  if (!palette || !motif) throw new Error(`no picture for the folder ${name}`);
  return frame(palette, motif(stream(name), palette).join(''), name);
}

/** The product emblem: a half-lit disc in its rings of echoes. */
export function emblemPicture() {
  const a = '#39d8ff', b = '#1e9bff';
  const rings = [];
  for (let i = 1; i <= 5; i++) rings.push(circle(C, C, 120 + i * 22, `fill="none" stroke="${a}" stroke-width="${f(6 - i)}" opacity="${f(0.8 - i * 0.14)}"`));
  const disc = circle(C, C, 110, `fill="none" stroke="${a}" stroke-width="14"`)
    + `<path d="M${C} ${C - 110} A110 110 0 0 1 ${C} ${C + 110} Z" fill="${b}"/>`;
  return frame(['#08142f', '#04091c'], rings.join('') + disc, 'Caverla');
}

function main() {
  const i = process.argv.indexOf('--out');
  if (i < 0 || !process.argv[i + 1]) throw new Error('missing --out');
  const out = path.resolve(process.argv[i + 1]);
  fs.mkdirSync(path.join(out, 'folders'), { recursive: true });
  for (const name of FOLDER_PICTURES) fs.writeFileSync(path.join(out, pictureFile(name)), folderPicture(name));
  fs.writeFileSync(path.join(out, EMBLEM), emblemPicture());
}

if (import.meta.url === `file://${process.argv[1]}`) {
  try { main(); } catch (e) { console.error(`folder_art: ${e.message}`); process.exit(1); }
}
