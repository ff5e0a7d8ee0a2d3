// The sixteen backdrop pictures: SVG drawn from seeded generators, so every
// page load and every page draws the same bytes. Each is a CSS image
// (a data URL) used under a skin's own gradient.

/** Wraps an SVG body in its element and returns it as a CSS url() image. */
export function svgDataUrl(body, width = 1200, height = 800) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${body}</svg>`;
  return 'url("data:image/svg+xml,' + encodeURIComponent(svg) + '")';
}

/** Linear congruential generator on unsigned 32-bit state; values in [0, 1). */
export function seededRandom(seed) {
  let s = ((Number(seed) % 4294967296) + 4294967296) % 4294967296 >>> 0;
  if (s === 0) s = 1;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

/** Nearest tenth, halves towards positive infinity. */
export const toTenth = (n) => Math.floor(n * 10 + 0.5) / 10;
const op = (o) => Number((toTenth(o * 10) / 10).toFixed(2));
const T = toTenth;

export function scatterDots(count, seed, x0, y0, x1, y1, rMin, rMax, fill, opacity = 1) {
  const u = seededRandom(seed);
  let out = '';
  for (let i = 0; i < count; i++) {
    const x = x0 + u() * (x1 - x0), y = y0 + u() * (y1 - y0);
    const r = rMin + u() * (rMax - rMin);
    const o = opacity * (0.45 + u() * 0.55);
    out += `<circle cx="${T(x)}" cy="${T(y)}" r="${T(r)}" fill="${fill}" opacity="${op(o)}"/>`;
  }
  return out;
}

export function starPath(cx, cy, r, fill, opacity = 1) {
  const pts = [];
  for (let i = 0; i < 10; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    const rr = i % 2 === 0 ? r : 0.4 * r;
    pts.push(`${T(cx + rr * Math.cos(a))} ${T(cy + rr * Math.sin(a))}`);
  }
  return `<path d="M${pts.join('L')}Z" fill="${fill}" opacity="${op(opacity)}"/>`;
}

/** Heights of a rolling ridge: the mean of |sin| waves, sharpened by `power`. */
export function ridgeLine(seed, base, amplitude, components, count = 70, power = 2.4) {
  const u = seededRandom(seed);
  const waves = [];
  for (let c = 0; c < components; c++) waves.push({ f: 1 + Math.floor(u() * 4), p: u() * 2 * Math.PI, w: 0.35 + u() });
  const total = waves.reduce((a, w) => a + w.w, 0);
  const ys = [];
  for (let i = 0; i < count; i++) {
    const d = i / (count - 1);
    let v = 0;
    for (const w of waves) v += w.w * Math.abs(Math.sin(Math.PI * d * w.f + w.p));
    ys.push(base - amplitude * (v / total) ** power);
  }
  return ys;
}

/** Heights of a mountain range through random control points, linearly joined. */
export function mountainProfile(seed, base, amplitude, points, count = 120, jitter = 0) {
  const u = seededRandom(seed);
  const ctl = [];
  for (let k = 0; k < points; k++) ctl.push({ x: k / (points - 1), h: 0.25 + u() ** 1.35 * 0.75 });
  ctl[0].h = 0.15 + u() * 0.2;
  ctl[points - 1].h = 0.15 + u() * 0.2;
  const ys = [];
  for (let s = 0; s < count; s++) {
    const t = s / (count - 1);
    let k = 0;
    while (k < points - 2 && ctl[k + 1].x < t) k++;
    const a = ctl[k], b = ctl[k + 1];
    const f = (t - a.x) / Math.max(0.000001, b.x - a.x);
    let y = base - amplitude * (a.h + (b.h - a.h) * f);
    if (jitter !== 0) y += (u() - 0.5) * jitter;
    ys.push(y);
  }
  return ys;
}

/** Path data of the area under a profile, closed along the bottom edge. */
export function profileArea(ys, width = 1200, height = 800) {
  const n = ys.length;
  const pts = ys.map((y, i) => `${T((i * width) / (n - 1))} ${T(y)}`);
  return `M${pts.join('L')}L${width} ${height}L0 ${height}Z`;
}

export function snowCaps(ys, snowLine, width = 1200, shade = '#7E93A4') {
  const n = ys.length;
  const xAt = (i) => (i * width) / (n - 1);
  let out = '';
  for (let i = 1; i < n - 1; i++) {
    if (!(ys[i] <= ys[i - 1] && ys[i] < ys[i + 1]) || ys[i] > snowLine) continue;
    let l = i, r = i;
    while (l > 0 && ys[l - 1] <= snowLine) l--;
    while (r < n - 1 && ys[r + 1] <= snowLine) r++;
    const lx = xAt(l), rx = xAt(r), px = xAt(i), py = ys[i];
    if (rx - lx < 12) continue;
    out += `<path d="M${T(lx)} ${T(snowLine)}L${T(px)} ${T(py)}L${T(rx)} ${T(snowLine)}Z" fill="#C6D5E2"/>`;
    out += `<path d="M${T(px)} ${T(py)}L${T(rx)} ${T(snowLine)}L${T((lx + rx) / 2)} ${T(snowLine)}Z" fill="${shade}" opacity=".45"/>`;
  }
  return out;
}

export function treeLine(ys, count, height, fill, width = 1200) {
  const u = seededRandom(count * 31 + Math.round(height * 1000));
  const n = ys.length;
  let out = '';
  for (let a = 0; a < count; a++) {
    const t = (a + 0.5) / count;
    const x = t * width + (u() - 0.5) * (width / count) * 0.7;
    const y = ys[Math.round(t * (n - 1))] + 2;
    const h = height * (0.7 + u() * 0.6);
    const w = 0.34 * h;
    out += `<path d="M${T(x - w)} ${T(y)}L${T(x)} ${T(y - h)}L${T(x + w)} ${T(y)}Z" fill="${fill}"/>`;
  }
  return out;
}

const rect = (x, y, w, h, fill, extra = '') => `<rect x="${T(x)}" y="${T(y)}" width="${T(w)}" height="${T(h)}" fill="${fill}"${extra}/>`;
const circle = (cx, cy, r, fill, extra = '') => `<circle cx="${T(cx)}" cy="${T(cy)}" r="${T(r)}" fill="${fill}"${extra}/>`;
const text = (x, y, size, fill, s, extra = '') =>
  `<text x="${x}" y="${y}" font-family="monospace" font-size="${size}" font-weight="700" fill="${fill}" text-anchor="middle"${extra}>${s}</text>`;
const glow = (id, dev) => `<filter id="${id}" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="${dev}"/></filter>`;
const radial = (id, stops) => `<radialGradient id="${id}">${stops.map(([o, c, a]) => `<stop offset="${o}" stop-color="${c}" stop-opacity="${a ?? 1}"/>`).join('')}</radialGradient>`;
const linear = (id, stops, v = true) => `<linearGradient id="${id}" x1="0" y1="0" x2="${v ? 0 : 1}" y2="${v ? 1 : 0}">${stops.map(([o, c, a]) => `<stop offset="${o}" stop-color="${c}" stop-opacity="${a ?? 1}"/>`).join('')}</linearGradient>`;

function moon() {
  let s = `<defs>${radial('mg', [[0, '#FFF8E0'], [0.7, '#E8E0C8'], [1, '#B8B4A8']])}${radial('mh', [[0, '#FFF6D8', 0.35], [1, '#FFF6D8', 0]])}${glow('mb', 18)}</defs>`;
  s += scatterDots(230, 11, 0, 0, 1200, 520, 0.4, 1.8, '#FFFFFF');
  s += circle(860, 230, 260, 'url(#mh)');
  s += circle(860, 230, 130, 'url(#mg)');
  const u = seededRandom(12);
  for (let i = 0; i < 9; i++) {
    const a = u() * 2 * Math.PI, d = u() * 95;
    s += circle(860 + Math.cos(a) * d, 230 + Math.sin(a) * d, 6 + u() * 16, '#9A968C', ' opacity=".35"');
  }
  for (let i = 0; i < 4; i++) s += `<ellipse cx="${300 + i * 260}" cy="${560 + i * 45}" rx="520" ry="48" fill="#0A1020" opacity=".55" filter="url(#mb)"/>`;
  return s;
}

function america() {
  let s = scatterDots(90, 23, 0, 0, 1200, 440, 0.5, 1.6, '#FFFFFF');
  for (let row = 0; row < 4; row++) for (let col = 0; col < 8; col++)
    s += starPath(80 + col * 70 + (row % 2) * 35, 70 + row * 60, 14, '#FFFFFF', 0.55);
  s += starPath(900, 260, 180, '#FFFFFF', 0.06);
  for (let i = 0, y = 452; y < 800; i++, y += 50) s += rect(0, y, 1200, 25, '#B22234', ` opacity="${op(0.5 - i * 0.06)}"`);
  return s;
}

function pattaya() {
  const u = seededRandom(8);
  let s = `<defs>${glow('pg', 8)}</defs>`;
  s += `<ellipse cx="300" cy="700" rx="420" ry="160" fill="#FF2FA0" opacity=".18" filter="url(#pg)"/><ellipse cx="900" cy="680" rx="420" ry="160" fill="#19E6FF" opacity=".16" filter="url(#pg)"/>`;
  let x = 0;
  while (x < 1200) {
    const w = 50 + u() * 90, h = 180 + u() * 320;
    s += rect(x, 800 - h, w - 4, h, '#0C0A1E');
    for (let wy = 800 - h + 14; wy < 780; wy += 22) for (let wx = x + 8; wx < x + w - 14; wx += 16)
      if (u() > 0.55) s += rect(wx, wy, 7, 10, u() > 0.5 ? '#FFD36E' : '#7FE8FF', ' opacity=".7"');
    x += w;
  }
  const sign = (sx, word, c) => {
    let t = rect(sx - 22, 240, 44, word.length * 46 + 20, '#12082A', ` stroke="${c}" stroke-width="3" rx="6"`);
    [...word].forEach((ch, i) => { t += text(sx, 290 + i * 46, 38, c, ch, ' filter="url(#pg)"') + text(sx, 290 + i * 46, 38, c, ch); });
    return t;
  };
  s += sign(180, 'HOTEL', '#FF2FA0') + sign(620, 'BAR', '#19E6FF') + sign(1000, 'CLUB', '#FFE14D');
  const palm = (px, lean) => {
    let t = `<path d="M${px} 800 Q${px + lean} 620 ${px + lean * 1.6} 480" stroke="#05040C" stroke-width="14" fill="none"/>`;
    for (let k = 0; k < 7; k++) {
      const a = -Math.PI + (k * Math.PI) / 6, tx = px + lean * 1.6, ty = 480;
      t += `<path d="M${tx} ${ty} Q${T(tx + Math.cos(a) * 70)} ${T(ty + Math.sin(a) * 70 - 30)} ${T(tx + Math.cos(a) * 130)} ${T(ty + Math.sin(a) * 40 + 30)}" stroke="#05040C" stroke-width="9" fill="none"/>`;
    }
    return t;
  };
  return s + palm(80, 30) + palm(1130, -36);
}

function burgers() {
  let s = `<defs>${glow('bg', 6)}</defs>`;
  for (let y = 0; y < 800; y += 40) for (let x = (y / 40) % 2 ? -20 : 0; x < 1200; x += 40) s += rect(x + 1, y + 1, 38, 38, '#1A1216', ' opacity=".9"');
  const neon = (d, c, w) => `<path d="${d}" stroke="${c}" stroke-width="${w + 8}" fill="none" opacity=".35" filter="url(#bg)"/><path d="${d}" stroke="${c}" stroke-width="${w}" fill="none" stroke-linecap="round"/>`;
  s += `<circle cx="600" cy="330" r="190" stroke="#FF3B6B" stroke-width="16" fill="none" opacity=".35" filter="url(#bg)"/><circle cx="600" cy="330" r="190" stroke="#FF3B6B" stroke-width="6" fill="none"/>`;
  s += `<path d="M470 310 Q600 180 730 310Z" fill="#E0A040"/>` + rect(465, 318, 270, 18, '#5AC83A', ' rx="8"') + rect(460, 338, 280, 30, '#6B3A1E', ' rx="12"')
    + rect(468, 368, 264, 12, '#FFCC33', ' rx="4"') + `<path d="M470 382 H730 Q730 430 600 430 Q470 430 470 382Z" fill="#D8923A"/>`;
  s += scatterDots(24, 31, 500, 250, 700, 300, 2, 3.5, '#FFF3C8');
  s += text(600, 610, 64, '#FFD23F', 'BURGERS', ' filter="url(#bg)"') + text(600, 610, 64, '#FFD23F', 'BURGERS');
  s += text(600, 690, 48, '#3BE8FF', 'TOKYO', ' filter="url(#bg)"') + text(600, 690, 48, '#3BE8FF', 'TOKYO');
  s += neon('M60 120 H300', '#3BE8FF', 5) + neon('M900 120 H1140', '#FF3B6B', 5) + neon('M60 160 V460', '#FFD23F', 4) + neon('M1140 160 V460', '#FFD23F', 4);
  s += rect(0, 730, 1200, 70, '#2A1A12') + `<rect x="0" y="726" width="1200" height="6" fill="#FFB347" opacity=".8" filter="url(#bg)"/>`;
  return s;
}

function sushi() {
  let s = `<defs>${radial('ss', [[0, '#FFE6B8', 0.5], [1, '#FFE6B8', 0]])}${linear('sw', [[0, '#8A5A32'], [1, '#5A361C']])}</defs>`;
  s += rect(0, 470, 1200, 330, 'url(#sw)');
  for (let y = 480; y < 800; y += 14) s += `<path d="M0 ${y} Q600 ${y + 6} 1200 ${y}" stroke="#4A2C14" stroke-width="1" fill="none" opacity=".5"/>`;
  s += `<ellipse cx="600" cy="520" rx="560" ry="260" fill="url(#ss)"/>`;
  const roll = (x) => {
    let t = circle(x, 560, 62, '#14201A') + circle(x, 560, 48, '#F4F1EA') + circle(x, 560, 20, '#FF6F4A');
    return t + scatterDots(14, x, x - 40, 520, x + 40, 600, 1.2, 2.4, '#1A1A1A', 0.8);
  };
  s += roll(300) + roll(450) + roll(600);
  s += `<ellipse cx="820" cy="570" rx="90" ry="34" fill="#F4F1EA"/><path d="M730 560 Q820 500 910 560 Q820 545 730 560Z" fill="#FF7A55"/>`;
  s += `<path d="M200 680 L1000 620" stroke="#C8A070" stroke-width="10" stroke-linecap="round"/><path d="M210 700 L1010 650" stroke="#B89060" stroke-width="10" stroke-linecap="round"/>`;
  s += `<ellipse cx="1020" cy="520" rx="80" ry="30" fill="#2A1A10" stroke="#E8E0D0" stroke-width="6"/>`;
  return s;
}

function amiga(page) {
  const word = page === 'synth' ? 'TONEWRIGHT' : 'PENWICK';
  let s = rect(0, 0, 1200, 28, '#FFFFFF') + text(90, 20, 18, '#0055AA', word) + rect(1140, 4, 50, 20, '#0055AA');
  const win = (x, y, w, h, title) => rect(x, y, w, h, '#AAAAAA', ' stroke="#000" stroke-width="2"') + rect(x, y, w, 24, '#0055AA')
    + text(x + w / 2, y + 18, 16, '#FFFFFF', title) + rect(x + 6, y + 5, 14, 14, '#FFFFFF');
  s += win(80, 90, 520, 320, 'WORKBENCH') + win(640, 160, 480, 260, 'TULVEX');
  const disk = (x, y, label) => rect(x, y, 56, 60, '#333', ' rx="3"') + rect(x + 10, y, 34, 20, '#CCC') + rect(x + 8, y + 32, 40, 24, '#EEE') + text(x + 28, y + 84, 14, '#FFFFFF', label);
  s += disk(140, 160, 'TULVEX') + disk(260, 160, 'DISK');
  let ball = '';
  for (let i = 0; i < 8; i++) for (let j = 0; j < 8; j++) ball += rect(820 + i * 30, 480 + j * 30, 30, 30, (i + j) % 2 ? '#FFFFFF' : '#E0201B');
  return s + `<defs><clipPath id="ab"><circle cx="940" cy="600" r="118"/></clipPath></defs><g clip-path="url(#ab)">${ball}</g>`
    + circle(940, 600, 118, 'none', ' stroke="#000" stroke-width="2"');
}

function msx() {
  return `<defs>${radial('mc', [[0, '#3BD1FF', 0.35], [1, '#3BD1FF', 0]])}${glow('mx', 5)}</defs>` + `<ellipse cx="600" cy="380" rx="640" ry="420" fill="url(#mc)"/>`
    + text(600, 300, 150, '#9FE8FF', 'MSX', ' filter="url(#mx)"') + text(600, 300, 150, '#E6FAFF', 'MSX')
    + text(600, 420, 56, '#9FE8FF', 'BASIC') + text(600, 520, 44, '#FFFFFF', 'READY', ' opacity=".8"')
    + rect(735, 486, 26, 40, '#FFFFFF', ' opacity=".8"');
}

function colecovision() {
  let s = `<defs>${glow('cg', 7)}</defs>` + rect(240, 420, 720, 200, '#1A1A1E', ' rx="18"') + rect(280, 450, 300, 40, '#2A2A30', ' rx="6"');
  for (let i = 0; i < 12; i++) s += rect(620 + (i % 4) * 70, 450 + Math.floor(i / 4) * 50, 56, 36, '#303038', ' rx="5"');
  s += rect(120, 470, 90, 150, '#141418', ' rx="14"') + circle(165, 500, 22, '#E0301E') + rect(990, 470, 90, 150, '#141418', ' rx="14"') + circle(1035, 500, 22, '#E0301E');
  return s + text(600, 300, 96, '#FF4A3A', 'COLECOVISION', ' filter="url(#cg)"') + text(600, 300, 96, '#FFE0D8', 'COLECOVISION');
}

function zxSpectrum(page) {
  let s = '';
  for (let x = 0; x <= 1200; x += 40) s += `<path d="M${x} 0V800" stroke="#FFFFFF" stroke-width="1" opacity=".06"/>`;
  for (let y = 0; y <= 800; y += 40) s += `<path d="M0 ${y}H1200" stroke="#FFFFFF" stroke-width="1" opacity=".06"/>`;
  ['#D80000', '#D8D800', '#00D800', '#00D8D8'].forEach((c, i) => { s += `<path d="M${760 + i * 36} 800 L1200 ${360 + i * 36} V${396 + i * 36} L${796 + i * 36} 800Z" fill="${c}"/>`; });
  if (page === 'synth') {
    s += `<text x="120" y="200" font-family="monospace" font-size="40" fill="#FFFFFF">10 PRINT "TONEWRIGHT"</text>`;
    s += `<text x="120" y="260" font-family="monospace" font-size="40" fill="#FFFFFF">20 GOTO 10</text>` + rect(120, 290, 26, 40, '#FFFFFF');
    s += text(600, 520, 60, '#FFFFFF', 'ZX SPECTRUM', ' opacity=".85"');
  } else {
    ['#000000', '#0000D8', '#D80000', '#D800D8', '#00D800', '#00D8D8', '#D8D800', '#D8D8D8'].forEach((c, i) => { s += rect(120 + i * 70, 140, 60, 26, c); });
    ['#0000FF', '#FF0000', '#FF00FF', '#00FF00', '#FFFF00'].forEach((c, i) => { s += rect(120 + i * 90, 200, 70, 70, c, ' opacity=".8"'); });
  }
  return s;
}

function catlife() {
  let s = `<defs>${radial('cl', [[0, '#FFD9A0', 0.45], [1, '#FFD9A0', 0]])}</defs><circle cx="260" cy="160" r="380" fill="url(#cl)"/>`;
  const paw = (x, y, r) => circle(x, y, r, '#8A5A3C', ' opacity=".22"') + [[-1, -1.3], [-0.35, -1.7], [0.35, -1.7], [1, -1.3]].map(([dx, dy]) => circle(x + dx * r, y + dy * r, r * 0.38, '#8A5A3C', ' opacity=".22"')).join('');
  const u = seededRandom(14);
  for (let i = 0; i < 12; i++) s += paw(80 + i * 95, 700 - (i % 2) * 50 - u() * 40, 16);
  s += `<path d="M880 620 Q860 470 930 420 L915 350 L965 395 Q1000 385 1035 395 L1085 350 L1070 420 Q1140 470 1120 620Z" fill="#3A2A24" opacity=".8"/>`;
  s += `<path d="M1120 600 Q1190 560 1170 480" stroke="#3A2A24" stroke-width="16" fill="none" stroke-linecap="round" opacity=".8"/>`;
  return s + circle(975, 450, 6, '#FFD36E') + circle(1025, 450, 6, '#FFD36E');
}

function doglife() {
  let s = `<defs>${linear('ds', [[0, '#BFE3FF'], [0.62, '#EAF6FF'], [0.63, '#9CD27A'], [1, '#5FA845']])}</defs>` + rect(0, 0, 1200, 800, 'url(#ds)');
  const bone = (x, y, a) => `<g transform="translate(${x} ${y}) rotate(${a})" opacity=".5">${rect(-40, -8, 80, 16, '#FFFFFF', ' rx="6"')}${circle(-42, -9, 11, '#FFFFFF')}${circle(-42, 9, 11, '#FFFFFF')}${circle(42, -9, 11, '#FFFFFF')}${circle(42, 9, 11, '#FFFFFF')}</g>`;
  s += bone(160, 140, -20) + bone(420, 90, 15) + bone(700, 160, -8) + bone(1040, 110, 25);
  s += `<path d="M760 640 Q760 560 840 550 L960 550 Q1010 500 1060 520 Q1110 540 1090 590 L1070 640 L1060 700 L1030 700 L1030 650 L860 650 L850 700 L820 700 L815 650Z" fill="#8A5A34"/>`;
  s += `<path d="M1050 522 Q1070 470 1040 480 Q1025 500 1040 530Z" fill="#5A3820"/>` + circle(1070, 560, 5, '#1A1008');
  s += `<path d="M765 600 Q720 560 735 520" stroke="#8A5A34" stroke-width="12" fill="none" stroke-linecap="round"/>`;
  return s + circle(300, 640, 22, '#E8452C');
}

function mario() {
  let s = rect(0, 0, 1200, 800, '#6B8CFF');
  const cloud = (x, y) => circle(x, y, 34, '#FFFFFF') + circle(x + 40, y - 14, 42, '#FFFFFF') + circle(x + 84, y, 34, '#FFFFFF');
  s += cloud(140, 140) + cloud(620, 100) + cloud(960, 180);
  s += `<path d="M0 660 Q180 480 360 660Z" fill="#3CB83C"/><path d="M760 660 Q920 540 1080 660Z" fill="#3CB83C"/>`;
  for (let x = 0; x < 1200; x += 40) s += rect(x, 660, 40, 40, '#C84C0C', ' stroke="#7A2E06" stroke-width="2"') + rect(x, 700, 40, 100, '#C84C0C', ' stroke="#7A2E06" stroke-width="2"');
  for (let i = 0; i < 3; i++) s += rect(440 + i * 40, 420, 40, 40, '#C84C0C', ' stroke="#7A2E06" stroke-width="2"');
  s += rect(560, 420, 40, 40, '#F8B800', ' stroke="#7A4E00" stroke-width="3"') + text(580, 452, 30, '#7A4E00', '?');
  s += rect(900, 560, 80, 100, '#00A800', ' stroke="#005000" stroke-width="3"') + rect(890, 540, 100, 30, '#00A800', ' stroke="#005000" stroke-width="3"');
  return s;
}

function cs() {
  let s = `<defs>${radial('cs', [[0, '#FFE2A0', 0.9], [0.3, '#FFB060', 0.5], [1, '#FFB060', 0]])}</defs><circle cx="760" cy="420" r="300" fill="url(#cs)"/>` + circle(760, 420, 60, '#FFE8B0');
  const u = seededRandom(9);
  let x = 0;
  while (x < 1200) {
    const w = 60 + u() * 110, h = 80 + u() * 200;
    s += rect(x, 560 - h, w - 6, h + 240, '#5A4630');
    for (let k = 0; k < 3; k++) if (u() > 0.4) s += rect(x + 10 + k * 22, 580 - h, 12, 18, '#2A1E12');
    x += w;
  }
  s += rect(140, 640, 60, 60, '#7A5A30', ' stroke="#4A3418" stroke-width="4"') + rect(200, 660, 40, 40, '#7A5A30', ' stroke="#4A3418" stroke-width="4"');
  s += rect(1000, 300, 50, 300, '#4A3A28') + rect(985, 280, 80, 40, '#3A2C1E');
  const b = seededRandom(21);
  for (let i = 0; i < 26; i++) {
    let bx = b() * 1200;
    const by = 700 + b() * 100;
    if (bx > 450 && bx < 750) bx = bx < 600 ? bx - 300 : bx + 300;
    s += circle(bx, by, 10 + b() * 18, '#3C5A28', ' opacity=".85"');
  }
  return s + `<g stroke="#B6FF3C" stroke-width="3" fill="none" opacity=".8"><circle cx="600" cy="400" r="60"/><path d="M600 320V370M600 430V480M520 400H570M630 400H680"/></g>`;
}

function chess() {
  let s = `<defs>${radial('cg', [[0, '#FFE6B0', 0.55], [1, '#FFE6B0', 0]])}</defs><ellipse cx="600" cy="330" rx="620" ry="420" fill="url(#cg)"/>`;
  const top = 430, bottom = 790, l0 = 380, r0 = 820, l1 = 60, r1 = 1140;
  const at = (fx, fy) => {
    const y = top + (bottom - top) * fy, l = l0 + (l1 - l0) * fy, r = r0 + (r1 - r0) * fy;
    return [l + (r - l) * fx, y];
  };
  for (let i = 0; i < 8; i++) for (let j = 0; j < 8; j++) {
    const a = at(i / 8, j / 8), b = at((i + 1) / 8, j / 8), c = at((i + 1) / 8, (j + 1) / 8), d = at(i / 8, (j + 1) / 8);
    s += `<path d="M${T(a[0])} ${T(a[1])}L${T(b[0])} ${T(b[1])}L${T(c[0])} ${T(c[1])}L${T(d[0])} ${T(d[1])}Z" fill="${(i + j) % 2 ? '#4E3120' : '#DCC49E'}"/>`;
  }
  const pawn = (x, y, k, fill) => `<path d="M${x - 22 * k} ${y} L${x + 22 * k} ${y} L${x + 12 * k} ${y - 40 * k} L${x - 12 * k} ${y - 40 * k}Z" fill="${fill}"/>` + circle(x, y - 52 * k, 15 * k, fill);
  const king = (x, y, k, fill) => `<path d="M${x - 28 * k} ${y} L${x + 28 * k} ${y} L${x + 14 * k} ${y - 90 * k} L${x - 14 * k} ${y - 90 * k}Z" fill="${fill}"/>` + rect(x - 4 * k, y - 125 * k, 8 * k, 34 * k, fill) + rect(x - 14 * k, y - 115 * k, 28 * k, 8 * k, fill);
  return s + king(520, 560, 1.1, '#1A120C') + pawn(660, 620, 1.2, '#1A120C') + pawn(420, 700, 1.4, '#1A120C') + king(780, 520, 1, '#F4EAD8');
}

function rockies() {
  let s = scatterDots(120, 41, 0, 0, 1200, 300, 0.4, 1.5, '#FFFFFF', 0.8);
  const ranges = [[185, 430, 260, '#3A4C64'], [202, 520, 280, '#2C3C52'], [303, 610, 260, '#22303F'], [404, 700, 220, '#16212C']];
  ranges.forEach(([seed, base, amp, fill], i) => {
    const ys = mountainProfile(seed, base, amp, 7 + i, 120, i === 3 ? 6 : 0);
    s += `<path d="${profileArea(ys)}" fill="${fill}"/>`;
    if (i < 2) s += snowCaps(ys, base - amp * 0.72);
    if (i === 3) s += treeLine(ys, 60, 46, '#0C1610');
  });
  return s;
}

function lightning() {
  let s = `<defs>${glow('lg', 10)}${glow('lc', 24)}</defs>`;
  for (let i = 0; i < 7; i++) s += `<ellipse cx="${100 + i * 170}" cy="${60 + (i % 3) * 40}" rx="240" ry="90" fill="#1C2236" opacity=".8" filter="url(#lc)"/>`;
  const bolt = 'M640 90 L590 260 L650 270 L560 470 L630 480 L540 700 M590 260 L500 330 M650 270 L760 380 L730 420';
  s += `<path d="${bolt}" stroke="#8FB8FF" stroke-width="28" fill="none" opacity=".35" filter="url(#lg)"/><path d="${bolt}" stroke="#CFE0FF" stroke-width="9" fill="none" opacity=".8"/><path d="${bolt}" stroke="#FFFFFF" stroke-width="3" fill="none"/>`;
  s += `<path d="${profileArea(ridgeLine(5, 780, 160, 4))}" fill="#0A0E18"/>`;
  const u = seededRandom(9);
  for (let i = 0; i < 300; i++) {
    const x = u() * 1200, y = u() * 800, len = 10 + u() * 22;
    s += `<path d="M${T(x)} ${T(y)}l${T(-len * 0.25)} ${T(len)}" stroke="#A8C0E8" stroke-width="1" opacity="${op(0.15 + u() * 0.3)}"/>`;
  }
  return s;
}

const DRAW = { moon, america, pattaya, burgers, sushi, amiga, msx, colecovision, 'zx-spectrum': zxSpectrum, catlife, doglife, mario, cs, chess, rockies, lightning };
const cache = new Map();

/** Whether a skin id has a backdrop picture. */
export const hasBackdrop = (id) => Object.hasOwn(DRAW, id);

/** The backdrop of one skin on a page ("editor" or "synth"), drawn once per page load. */
export function backdropFor(page, id) {
  const key = page + ' ' + id;
  if (!cache.has(key)) cache.set(key, svgDataUrl(DRAW[id](page)));
  return cache.get(key);
}

/** The backdrops of a page, keyed by skin id. */
export function backdropsFor(page = 'editor') {
  return Object.fromEntries(Object.keys(DRAW).map((id) => [id, backdropFor(page, id)]));
}
