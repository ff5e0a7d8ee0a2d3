// The mixer plate: Input, the four layer returns and Output. Each return has
// its on/off key, a bargraph meter, the return fader, pan, mute and solo, the
// Vintage lamp with its Warm slider and the knobs-or-sliders key; the end
// strips a meter and a trim. Every control changes the mirror, then sends.
import * as M from './mixer_model.js';
import { typeIn } from './bay.js';
import { panelName, ctlSliders, setCtlSliders } from './desk_model.js';

const el = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};
const button = (cls, text, title) => {
  const b = el('button', cls, text);
  b.type = 'button';
  if (title) b.title = title;
  return b;
};
const SVG = 'http://www.w3.org/2000/svg';
function icon(sliders) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.classList.add('ctl-icon');
  const add = (tag, attrs) => {
    const n = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs)) n.setAttribute(k, v);
    svg.append(n);
  };
  if (sliders) {
    for (const [x, y] of [[3, 5], [8, 10], [13, 7]]) {
      add('line', { x1: x, y1: 2, x2: x, y2: 14 });
      add('rect', { x: x - 2, y: y - 1.5, width: 4, height: 3, rx: 1 });
    }
  } else {
    add('circle', { cx: 8, cy: 9, r: 5 });
    add('line', { x1: 8, y1: 9, x2: 10.5, y2: 5.5 });
    for (const [x1, y1, x2, y2] of [[2.5, 13, 1.5, 14], [8, 2.5, 8, 1], [13.5, 13, 14.5, 14]]) add('line', { x1, y1, x2, y2 });
  }
  return svg;
}

/**
 * A vertical drag on `host`: start() gives the value at the press, move(v, e)
 * takes each new one; distances are in panel pixels (the pointer's divided by the zoom).
 */
function vDrag(host, { start, move, span, zoom, track = host }) {
  host.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('input, button')) return;
    e.preventDefault();
    host.setPointerCapture?.(e.pointerId);
    const y0 = e.clientY, v0 = start();
    host.classList.add('editing');
    const z = zoom?.() || 1;
    const mv = (m) => move(span(v0, (y0 - m.clientY) / z, track.getBoundingClientRect().height / z, m.shiftKey), m);
    const up = () => {
      host.removeEventListener('pointermove', mv);
      host.removeEventListener('pointerup', up);
      host.removeEventListener('pointercancel', up);
      host.classList.remove('editing');
    };
    host.addEventListener('pointermove', mv);
    host.addEventListener('pointerup', up);
    host.addEventListener('pointercancel', up);
  });
}

function meterView(title) {
  const m = el('div', 'mtr');
  m.title = title;
  const scale = el('div', 'mtr-scale');
  for (const db of M.METER_MARKS) {
    const t = el('span', 'mtr-mark', M.markText(db));
    t.style.top = `${M.markPos(db) * 100}%`;
    scale.append(t);
  }
  const cols = [0, 1].map(() => {
    const c = el('div', 'mtr-col');
    for (let r = 0; r < M.RUNGS; r++) c.append(el('i', 'rung ' + M.rungZone(r)));
    return c;
  });
  m.append(scale, ...cols);
  m.lit = [0, 0];
  m.paint = (pair) => {
    for (let side = 0; side < 2; side++) {
      const n = M.litRungs(M.peakDb(pair?.[side] ?? 0));
      const was = m.lit[side];
      if (n === was) continue;
      const rungs = cols[side].children;
      // Rung 0 is the top: the bottom n are lit.
      for (let k = Math.min(n, was); k < Math.max(n, was); k++) rungs[M.RUNGS - 1 - k].classList.toggle('on', k < n);
      m.lit[side] = n;
    }
  };
  return m;
}

function ticksView(list, pos, cls) {
  const t = el('div', cls);
  for (const db of list) {
    const i = el('span', 'tick' + (db === 0 ? ' zero' : ''), M.markText(db));
    i.style.bottom = `${pos(db) * 100}%`;
    t.append(i);
  }
  return t;
}

/**
 * ctx: S (layer, meters), doc(), layerOf(i), send(msg) (an edit: undo takes its gesture back), select(i),
 * repaint() (tabs, mixer, plate, status), plate() (the layer plate only),
 * statusOut (element), status() (the status bar), drawLevel(peak) (the selected layer's level for the
 * drawings, optional), zoom() (the panel zoom).
 */
export function createMixer(ctx) {
  const host = ctx.host;
  let meters = [];
  let faders = [];

  const strip = (i) => {
    const d = ctx.doc();
    if (!d) return null;
    d.strips ??= [];
    return (d.strips[i] ??= { volumeDb: 0, pan: 0, mute: false, solo: false, vintage: false, warm: 50 });
  };
  const global = () => {
    const d = ctx.doc();
    if (!d) return null;
    return (d.global ??= { inputDb: 0, mix: 50, outputDb: 0 });
  };
  const sendStrip = (i, key, value) => ctx.send({ cmd: 'set', path: `strip.${i}.${key}`, value: Number(value) });

  function faderView(i) {
    const box = el('div', 'fader');
    const slot = el('div', 'fader-slot');
    slot.title = 'Drag to set the return level';
    const cap = el('div', 'fader-cap');
    slot.append(el('div', 'fader-track'), cap);
    box.append(ticksView(M.FADER_TICKS, M.faderPos, 'fader-ticks'), slot);
    const readout = ctx.readouts[i];
    const paint = () => {
      const v = Number(strip(i)?.volumeDb ?? 0);
      const h = slot.clientHeight, ch = cap.offsetHeight || 10;
      cap.style.bottom = `${M.faderPos(v) * Math.max(0, h - ch)}px`;
      if (!readout.querySelector('input')) readout.textContent = M.faderReadout(v);
    };
    const write = (v) => {
      const x = strip(i);
      if (!x) return;
      x.volumeDb = v;
      sendStrip(i, 'volume', v);
      paint();
    };
    vDrag(slot, { zoom: ctx.zoom, start: () => Number(strip(i)?.volumeDb ?? 0), span: M.faderDrag, move: (v) => write(v) });
    slot.addEventListener('dblclick', () => write(0));
    slot.addEventListener('wheel', (e) => {
      e.preventDefault();
      write(Math.min(M.FADER_MAX, Math.max(M.FADER_MIN, Number(strip(i)?.volumeDb ?? 0) + (e.deltaY < 0 ? 0.5 : -0.5))));
    }, { passive: false });
    readout.title = 'Double-click to type the return level in dB';
    readout.addEventListener('dblclick', () => {
      typeIn(readout, M.faderTyping(Number(strip(i)?.volumeDb ?? 0)), (t) => {
        const v = M.parseFader(t);
        if (v === null) return false;
        write(v);
        return true;
      }, paint);
    });
    faders.push(paint);
    return box;
  }

  function panView(i) {
    const box = el('div', 'pan');
    const track = el('div', 'pan-track');
    track.title = 'Pan — drag left or right, double-click to centre';
    const fill = el('div', 'pan-fill'), cap = el('div', 'pan-cap');
    track.append(fill, cap);
    const read = el('span', 'pan-read');
    read.title = 'Double-click to type a pan: C, L40, R25 or −100…100';
    const paint = () => {
      const p = Number(strip(i)?.pan ?? 0);
      const w = track.clientWidth - 10;
      const x = 5 + ((p + 1) / 2) * Math.max(0, w);
      cap.style.left = `${x}px`;
      const mid = 5 + Math.max(0, w) / 2;
      fill.style.left = `${Math.min(mid, x)}px`;
      fill.style.width = `${Math.abs(x - mid)}px`;
      if (!read.querySelector('input')) read.textContent = M.panReadout(p);
    };
    const write = (p) => {
      const s = strip(i);
      if (!s) return;
      s.pan = p;
      sendStrip(i, 'pan', p);
      paint();
    };
    track.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      track.setPointerCapture?.(e.pointerId);
      const at = (m) => {
        const r = track.getBoundingClientRect(), z = ctx.zoom?.() || 1;
        write(M.panAt((m.clientX - r.left) / z, 0, r.width / z));
      };
      at(e);
      const up = () => { track.removeEventListener('pointermove', at); track.removeEventListener('pointerup', up); };
      track.addEventListener('pointermove', at);
      track.addEventListener('pointerup', up);
    });
    track.addEventListener('dblclick', () => write(0));
    read.addEventListener('dblclick', () => {
      typeIn(read, M.panReadout(Number(strip(i)?.pan ?? 0)), (t) => {
        const p = M.parsePan(t);
        if (p === null) return false;
        write(p);
        return true;
      }, paint);
    });
    box.append(track, read);
    faders.push(paint);
    return box;
  }

  function vintageView(i, l) {
    const col = el('div', 'vint' + (l && (l.kind === 'echo' || l.kind === 'ir') ? ' dim' : ''));
    const lamp = button('vint-lamp');
    lamp.title = 'Vintage: a hot input stage and a soft saturation inside the reverb\'s loop — the old units\' warmth. '
      + 'It follows Warm: the warmer the loop, the brighter the lamp.'
      + (col.classList.contains('dim') ? ' (it acts on every engine but the echo and the IR)' : '');
    lamp.append(el('span', 'vint-word', 'Vintage'));
    const slider = el('div', 'warm');
    slider.title = 'Warm — drag up for more drive in the loop. Follows the Vintage lamp.';
    const fill = el('div', 'warm-fill');
    slider.append(el('div', 'warm-track'), fill);
    const read = el('span', 'warm-read');
    read.title = 'Double-click the slider to reset it to 50 %';
    const paint = () => {
      const s = strip(i) ?? {};
      const w = M.warmShown(s);
      lamp.classList.toggle('lit', M.lampLit(s));
      lamp.style.setProperty('--warm', String(w / 100));
      fill.style.height = `${w}%`;
      read.textContent = `${Math.round(w)}%`;
    };
    const apply = (list) => { for (const [k, v] of list) sendStrip(i, k, v); paint(); };
    lamp.addEventListener('click', () => {
      const s = strip(i);
      if (!s) return;
      apply(M.pressLamp(s));
      ctx.status();
    });
    // The whole column drags Warm (the lamp excepted).
    vDrag(col, {
      zoom: ctx.zoom,
      track: slider,
      start: () => M.warmShown(strip(i) ?? {}),
      span: M.warmDrag,
      move: (v) => { const s = strip(i); if (s) apply(M.setWarm(s, v)); },
    });
    slider.addEventListener('wheel', (e) => {
      e.preventDefault();
      const s = strip(i);
      if (!s) return;
      apply(M.setWarm(s, M.warmShown(s) + (e.deltaY < 0 ? 5 : -5)));
    }, { passive: false });
    slider.addEventListener('dblclick', () => { const s = strip(i); if (s) apply(M.setWarm(s, 50)); });
    col.append(lamp, slider, read);
    faders.push(paint);
    return col;
  }

  function ctlKey(i, l) {
    const sliders = ctlSliders(i, l);
    const word = sliders ? 'Sliders' : 'Knobs';
    const b = button('ctl-key' + (sliders ? ' on' : ''), undefined, M.ctlTitle(sliders));
    b.setAttribute('aria-label', "Draw this channel's controls as knobs or as sliders");
    b.append(el('span', 'ctl-lamp'), icon(sliders), el('span', 'ctl-word', word));
    b.addEventListener('click', () => {
      setCtlSliders(i, !ctlSliders(i, ctx.layerOf(i)));
      renderMixer();
      if (i === ctx.S.layer) ctx.plate();
    });
    return b;
  }

  function returnStrip(i) {
    const l = ctx.layerOf(i);
    const s = strip(i) ?? { volumeDb: 0, pan: 0 };
    const box = el('div', 'strip ret' + (i === ctx.S.layer ? ' active' : '') + (s.mute ? ' muted' : '') + (l && !l.on ? ' bypassed' : ''));
    box.dataset.strip = String(i);
    const head = el('div', 'strip-head');
    const name = el('span', 'strip-name', l ? (l.on ? panelName(l) : 'Bypassed') : '—');
    const level = el('span', 'strip-level');
    ctx.readouts[i] = level;
    const onKey = button('strip-on' + (l?.on ? ' on' : ''), l?.on ? 'on' : 'off', `Bypass layer ${i + 1}`);
    onKey.disabled = !l;
    onKey.addEventListener('click', () => {
      const x = ctx.layerOf(i);
      if (!x) return;
      x.on = !x.on;
      ctx.send({ cmd: 'set', path: `layer.${i}.on`, value: x.on ? 1 : 0 });
      ctx.repaint();
    });
    head.append(el('span', 'strip-ch', `CH${i + 1}`), name, level, onKey);
    const body = el('div', 'strip-body');
    const meter = meterView(`Click to open layer ${i + 1}`);
    meter.addEventListener('click', () => ctx.select(i));
    meters[i + 1] = meter;
    body.append(meter, faderView(i), vintageView(i, l));
    const foot = el('div', 'strip-foot');
    const mute = button('strip-m' + (s.mute ? ' on' : ''), 'M', "Mute this layer's return");
    mute.addEventListener('click', () => {
      const x = strip(i);
      if (!x) return;
      x.mute = !x.mute;
      box.classList.toggle('muted', x.mute);
      mute.classList.toggle('on', x.mute);
      sendStrip(i, 'mute', x.mute ? 1 : 0);
    });
    const solo = button('strip-s' + (s.solo ? ' on' : ''), 'S', "Solo: every other layer's return falls silent");
    solo.addEventListener('click', () => {
      const x = strip(i);
      if (!x) return;
      x.solo = !x.solo;
      sendStrip(i, 'solo', x.solo ? 1 : 0);
      renderMixer();
    });
    foot.append(panView(i), mute, solo);
    box.append(head, body, foot, ctlKey(i, l));
    return box;
  }

  function endStrip(n, which) {
    const input = which === 'input';
    const box = el('div', 'strip end ' + which);
    const band = el('div', 'end-band');
    band.title = input ? 'The signal enters the patch here: this meter reads what the layers are fed, after the input trim'
      : 'The signal leaves the patch here: this meter reads the output, after the output trim';
    band.append(el('span', 'end-name', input ? 'Input' : 'Output'), el('span', 'end-chev', '››'), el('span', 'end-arrow', '→'));
    box.append(band);
    const g = global();
    if (!g) return box;
    const key = input ? 'inputDb' : 'outputDb';
    const body = el('div', 'strip-body');
    const meter = meterView(input ? 'What the patch is fed, after the input trim' : 'What the patch sends out, after the output trim');
    meters[n] = meter;
    const trim = el('div', 'fader trim');
    const slot = el('div', 'fader-slot');
    slot.title = `Drag to trim the ${which} (±24 dB, double-click to reset)`;
    const cap = el('div', 'fader-cap');
    slot.append(el('div', 'fader-track'), cap);
    trim.append(ticksView(M.TRIM_TICKS, M.trimPos, 'fader-ticks'), slot);
    const read = el('span', 'trim-read');
    read.title = `Double-click to type the ${which} trim in dB`;
    const paint = () => {
      const v = Number(global()?.[key] ?? 0);
      cap.style.bottom = `${M.trimPos(v) * Math.max(0, slot.clientHeight - (cap.offsetHeight || 10))}px`;
      if (!read.querySelector('input')) read.textContent = M.trimReadout(v);
      read.classList.toggle('changed', M.trimChanged(v));
    };
    const write = (v) => {
      const x = global();
      if (!x) return;
      x[key] = v;
      ctx.send({ cmd: 'set', path: input ? 'global.input' : 'global.output', value: v });
      paint();
      ctx.status();
    };
    vDrag(slot, { zoom: ctx.zoom, start: () => Number(global()?.[key] ?? 0), span: M.trimDrag, move: (v) => write(v) });
    slot.addEventListener('dblclick', () => write(0));
    slot.addEventListener('wheel', (e) => {
      e.preventDefault();
      write(M.trimValue(Number(global()?.[key] ?? 0) + (e.deltaY < 0 ? 0.5 : -0.5)));
    }, { passive: false });
    read.addEventListener('dblclick', () => {
      typeIn(read, Number(global()?.[key] ?? 0).toFixed(1), (t) => {
        const v = M.parseTrim(t);
        if (v === null) return false;
        write(v);
        return true;
      }, paint);
    });
    body.append(meter, trim);
    box.append(body, read, el('span', 'trim-word', 'trim'));
    faders.push(paint);
    return box;
  }

  function renderMixer() {
    if (host.querySelector('.editing')) return;
    meters = [];
    faders = [];
    ctx.readouts = [];
    const d = ctx.doc();
    ctx.subtitle.textContent = d ? 'in · 4 returns · out · meters in dBFS' : '';
    const list = [endStrip(0, 'input')];
    for (let i = 0; i < 4; i++) list.push(returnStrip(i));
    list.push(endStrip(5, 'output'));
    host.replaceChildren(...list);
    paintMeters();
    requestAnimationFrame(() => { fitMixer(); remeasureFaders(); });
  }

  /** After a pushed document: names and classes only, so a fader being dragged keeps its pointer. */
  function lightRepaint() {
    host.querySelectorAll('.strip.ret').forEach((box) => {
      const i = Number(box.dataset.strip);
      const l = ctx.layerOf(i);
      box.querySelector('.strip-name').textContent = l ? (l.on ? panelName(l) : 'Bypassed') : '—';
      box.classList.toggle('active', i === ctx.S.layer);
      box.classList.toggle('bypassed', !!l && !l.on);
    });
  }

  function paintMeters() {
    const frame = Array.isArray(ctx.S.meters) ? ctx.S.meters : [];
    for (let n = 0; n < 6; n++) meters[n]?.paint(frame[n] ?? [0, 0]);
    const pair = frame[ctx.S.layer + 1] ?? [0, 0];
    ctx.drawLevel?.(Math.max(Number(pair[0]) || 0, Number(pair[1]) || 0));
    ctx.statusOut.textContent = M.outReadout(frame[frame.length - 1]);
  }

  function remeasureFaders() { for (const p of faders) p(); }

  function fitMixer() {
    const size = M.roomSize(ctx.plateEl.clientHeight);
    if (ctx.plateEl.dataset.size !== size) {
      ctx.plateEl.dataset.size = size;
      remeasureFaders();
    }
  }

  new ResizeObserver(() => { fitMixer(); remeasureFaders(); }).observe(ctx.plateEl);
  return { renderMixer, lightRepaint, paintMeters, remeasureFaders, fitMixer };
}
