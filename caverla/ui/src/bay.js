// The knob bay of the layer plate: the selected layer's bank as grouped dials
// or as columns of levers, their gestures (drag, fine drag, wheel, reset,
// typed values), the writes through the document mirror, and the fitting of
// one dial size to the bay.
import { groupKnobs, readout, leverCaption, ACCENTS } from './banks.js';
import { toNorm, fromNorm, fitValue, dialPaint, parseKnobText, fitKnobs } from './knobs.js';

const SVG = 'http://www.w3.org/2000/svg';
const el = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};

/** The value a control shows: its own reader, else the layer field, else the default. */
export function readKnob(k, layer) {
  const raw = k.get ? k.get(layer) : (k.obj === 'layer' ? layer?.[k.key] : layer?.[k.obj]?.[k.key]);
  const v = Number(raw);
  return layer && raw !== null && raw !== undefined && raw !== '' && Number.isFinite(v) ? v : k.def;
}

/**
 * Replaces `host`'s content by a text field holding `text`; Enter or leaving
 * applies it, Escape (or a refused text) restores.
 */
export function typeIn(host, text, apply, restore) {
  const input = el('input', 'ctl-edit');
  input.value = text;
  host.replaceChildren(input);
  input.focus();
  input.select();
  let done = false;
  const finish = (keep) => {
    if (done) return;
    done = true;
    const text = input.value;
    input.remove();
    if (!keep || apply(text) === false) restore();
  };
  for (const ev of ['pointerdown', 'dblclick', 'click']) input.addEventListener(ev, (e) => e.stopPropagation());
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') finish(true);
    else if (e.key === 'Escape') finish(false);
  });
  input.addEventListener('blur', () => finish(true));
}

export class Bay {
  /**
   * host: the bay element; layer(): the selected layer of the mirror (or
   * null); index(): its number; send(msg): a request opening or extending
   * the gesture's undo step; redraw(): tabs and status bar; zoom(): the
   * panel zoom.
   */
  constructor({ host, layer, index, send, redraw, zoom }) {
    Object.assign(this, { host, layer, index, send, redraw, zoom });
    this.controls = [];
    this.fitPending = false;
    this.dial = 46;
    new ResizeObserver(() => this.scheduleFit()).observe(host);
  }

  write(k, v) {
    const layer = this.layer();
    if (!layer) return;
    const x = fitValue(k, v);
    if (k.set) k.set(layer, x);
    else if (k.obj === 'layer') layer[k.key] = x;
    else (layer[k.obj] ??= {})[k.key] = x;
    this.send({ cmd: 'set', path: `layer.${this.index()}.${k.path}`, value: x });
  }

  /** Every control re-reads the mirror (a dial being dragged excepted). */
  sync() { for (const c of this.controls) if (!c.box.classList.contains('editing')) c.paint(); }

  mount(kind, knobs, levers) {
    this.controls = [];
    this.levers = levers;
    this.host.classList.toggle('levers', levers);
    const boxes = groupKnobs(kind, knobs).map(([group, list]) => {
      const box = el('div', 'kbox');
      box.append(el('div', 'kbox-cap', group));
      const grid = el('div', 'kgrid');
      grid.style.setProperty('--cols', String(list.length));
      for (const k of list) grid.append(levers ? this.makeLever(k) : this.makeKnob(k));
      box.append(grid);
      box.dataset.count = String(list.length);
      return box;
    });
    this.host.replaceChildren(...boxes);
    this.large = knobs.some((k) => k.size === 'lg');
    this.scheduleFit();
  }

  accentStyle(box, k) {
    const a = ACCENTS[k.accent];
    box.classList.toggle('accented', !!a);
    if (a) { box.style.setProperty('--acc', a[0]); box.style.setProperty('--acc-hi', a[1]); }
  }

  makeKnob(k) {
    const box = el('div', 'ctl knob' + (k.size === 'lg' ? ' lg' : '') + (k.idle ? ' idle' : ''));
    box.dataset.path = k.path;
    this.accentStyle(box, k);
    const dial = el('div', 'dial');
    dial.title = `${k.lbl} — drag to change, double-click to reset`;
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 40 40');
    svg.classList.add('ring');
    const ring = document.createElementNS(SVG, 'circle');
    for (const [a, v] of [['cx', '20'], ['cy', '20'], ['r', '17'], ['pathLength', '100']]) ring.setAttribute(a, v);
    svg.append(ring);
    const hand = el('div', 'hand');
    dial.append(svg, hand);
    const value = el('div', 'ctl-value');
    value.title = 'Double-click to type a value';
    box.append(dial, value, el('div', 'ctl-label', k.lbl));
    const paint = () => {
      const v = readKnob(k, this.layer());
      const p = dialPaint(toNorm(k, v));
      hand.style.transform = `rotate(${p.angle}deg)`;
      ring.style.strokeDasharray = `${p.dash} 100`;
      ring.style.visibility = p.ring ? 'visible' : 'hidden';
      if (!value.querySelector('input')) value.textContent = readout(k, v);
    };
    const set = (v) => { this.write(k, v); paint(); };
    let lastPress = 0;
    const press = (e, fromReadout) => {
      if (e.button !== 0 || value.querySelector('input')) return;
      const now = Date.now();
      // The press must not move the focus away from the field it opens.
      if (fromReadout && now - lastPress < 400) { e.preventDefault(); openTyping(); return; }
      lastPress = fromReadout ? now : 0;
      e.preventDefault();
      const t0 = Math.min(1, Math.max(0, toNorm(k, readKnob(k, this.layer())))), y0 = e.clientY;
      let moved = 0;
      box.classList.add('editing');
      dial.classList.add('active');
      e.target.setPointerCapture?.(e.pointerId);
      const move = (m) => {
        moved = Math.max(moved, Math.abs(m.clientY - y0));
        set(fromNorm(k, t0 + (y0 - m.clientY) / (m.shiftKey ? 900 : 180)));
      };
      const up = () => {
        box.classList.remove('editing');
        dial.classList.remove('active');
        e.target.removeEventListener('pointermove', move);
        e.target.removeEventListener('pointerup', up);
        e.target.removeEventListener('pointercancel', up);
        if (moved > 1) this.redraw();
      };
      e.target.addEventListener('pointermove', move);
      e.target.addEventListener('pointerup', up);
      e.target.addEventListener('pointercancel', up);
    };
    const openTyping = () => typeIn(value, readout(k, readKnob(k, this.layer())), (text) => {
      const v = parseKnobText(k, text);
      if (v === null || !Number.isFinite(v)) return false;
      set(v);
      this.redraw();
      paint();
      return true;
    }, paint);
    dial.addEventListener('pointerdown', (e) => press(e, false));
    value.addEventListener('pointerdown', (e) => press(e, true));
    value.addEventListener('dblclick', (e) => { e.stopPropagation(); if (!value.querySelector('input')) openTyping(); });
    dial.addEventListener('dblclick', () => { set(k.def); this.redraw(); });
    dial.addEventListener('wheel', (e) => {
      e.preventDefault();
      const t = Math.min(1, Math.max(0, toNorm(k, readKnob(k, this.layer()))));
      const notch = (e.deltaY < 0 ? 1 : -1) * (e.shiftKey ? 0.004 : 0.02);
      set(fromNorm(k, t + notch));
    }, { passive: false });
    paint();
    this.controls.push({ box, paint });
    return box;
  }

  makeLever(k) {
    const caption = leverCaption(k.lbl);
    const box = el('div', 'ctl lever' + (k.idle ? ' idle' : ''));
    box.dataset.path = k.path;
    this.accentStyle(box, k);
    const value = el('div', 'ctl-value');
    value.title = 'Double-click to type a value';
    const slot = el('div', 'slot');
    slot.title = `${k.lbl} — drag, or scroll one step; double-click the slot to reset`;
    const fill = el('div', 'fill'), cap = el('div', 'cap');
    slot.append(el('div', 'track'), fill, cap);
    if (k.step && (k.max - k.min) / k.step <= 20) {
      const ticks = el('div', 'ticks');
      for (let v = k.min; v <= k.max + 1e-9; v += k.step) {
        const tick = el('i');
        tick.style.bottom = `calc(10px + (100% - 20px) * ${(v - k.min) / (k.max - k.min)})`;
        ticks.append(tick);
      }
      slot.append(ticks);
    }
    box.append(value, slot, el('div', 'ctl-label', caption));
    box.lastChild.title = k.lbl;
    const paint = () => {
      const v = readKnob(k, this.layer());
      const t = Math.min(1, Math.max(0, toNorm(k, v)));
      fill.style.height = `calc((100% - 20px) * ${t} + 10px)`;
      cap.style.bottom = `calc((100% - 20px) * ${t} + 10px)`;
      if (!value.querySelector('input')) value.textContent = readout(k, v);
    };
    const set = (v) => {
      const x = fitValue(k, v);
      if (x === readKnob(k, this.layer())) return;
      this.write(k, x);
      paint();
    };
    const travel = () => Math.max(20, slot.getBoundingClientRect().height / (this.zoom() || 1) - 20);
    slot.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      box.classList.add('editing');
      slot.setPointerCapture?.(e.pointerId);
      const r = slot.getBoundingClientRect();
      const z = this.zoom() || 1;
      const capY = r.bottom - (10 + travel() * Math.min(1, Math.max(0, toNorm(k, readKnob(k, this.layer()))))) * z;
      if (Math.abs(e.clientY - capY) > 8 * z) set(fromNorm(k, (r.bottom - e.clientY) / z / travel() - 10 / travel()));
      const t0 = Math.min(1, Math.max(0, toNorm(k, readKnob(k, this.layer())))), y0 = e.clientY;
      const move = (m) => set(fromNorm(k, t0 + (y0 - m.clientY) / z / travel() / (m.shiftKey ? 5 : 1)));
      const up = () => {
        box.classList.remove('editing');
        slot.removeEventListener('pointermove', move);
        slot.removeEventListener('pointerup', up);
        slot.removeEventListener('pointercancel', up);
        this.redraw();
      };
      slot.addEventListener('pointermove', move);
      slot.addEventListener('pointerup', up);
      slot.addEventListener('pointercancel', up);
    });
    slot.addEventListener('wheel', (e) => {
      e.preventDefault();
      const by = (e.deltaY < 0 ? 1 : -1) * (k.step || (k.max - k.min) / 100);
      set(readKnob(k, this.layer()) + by);
      this.redraw();
    }, { passive: false });
    slot.addEventListener('dblclick', () => { set(k.def); this.redraw(); });
    value.addEventListener('dblclick', () => typeIn(value, readout(k, readKnob(k, this.layer())), (text) => {
      const v = parseKnobText(k, text);
      if (v === null || !Number.isFinite(v)) return false;
      set(v);
      this.redraw();
      paint();
      return true;
    }, paint));
    paint();
    this.controls.push({ box, paint });
    return box;
  }

  /** One fit on the next animation frame, however often it is asked for. */
  scheduleFit() {
    if (this.fitPending) return;
    this.fitPending = true;
    requestAnimationFrame(() => { this.fitPending = false; this.fit(); });
  }

  fit() {
    if (this.levers) return;
    const boxes = [...this.host.querySelectorAll('.kbox')];
    if (!boxes.length) return;
    const z = this.zoom() || 1;
    const hs = getComputedStyle(this.host);
    const px = (v) => parseFloat(v) || 0;
    const rect = this.host.getBoundingClientRect();
    const width = rect.width / z - px(hs.paddingLeft) - px(hs.paddingRight);
    const height = rect.height / z - px(hs.paddingTop) - px(hs.paddingBottom);
    const first = boxes[0], bs = getComputedStyle(first);
    const cellEl = first.querySelector('.ctl'), dialEl = first.querySelector('.dial');
    let cell = 44;
    if (cellEl && dialEl) {
      const diff = (cellEl.getBoundingClientRect().height - dialEl.getBoundingClientRect().height) / z;
      if (diff >= 12 && diff <= 200) cell = Math.max(41, diff);
    }
    const capEl = first.querySelector('.kbox-cap');
    const grid = first.querySelector('.kgrid');
    const m = {
      width, height, cell,
      boxFrame: px(bs.paddingLeft) + px(bs.paddingRight) + px(bs.borderLeftWidth) + px(bs.borderRightWidth),
      boxHead: (capEl ? capEl.getBoundingClientRect().height / z : 0) + 2 + px(bs.paddingTop) + px(bs.paddingBottom) + px(bs.borderTopWidth) + px(bs.borderBottomWidth),
      cellGap: grid ? px(getComputedStyle(grid).columnGap) : 0,
      boxGap: px(hs.columnGap), rowGap: px(hs.rowGap),
    };
    const counts = boxes.map((b) => Number(b.dataset.count) || 1);
    const apply = (dial, cell) => {
      this.dial = dial;
      this.cell = cell;
      this.host.style.setProperty('--knob-size', `${dial.toFixed(1)}px`);
      boxes.forEach((b, i) => { b.style.width = `${(counts[i] * cell + (counts[i] - 1) * m.cellGap + m.boxFrame).toFixed(1)}px`; });
    };
    const got = fitKnobs(m, counts, this.large);
    if (!got) return;
    apply(got.dial, Math.max(got.cell, got.dial * (this.large ? 1.22 : 1)));
    for (let i = 0; i < 4; i++) {
      const over = this.host.scrollHeight > this.host.clientHeight + 1 || this.host.scrollWidth > this.host.clientWidth + 1;
      if (!over) break;
      const shrink = Math.min(this.host.clientHeight / this.host.scrollHeight, this.host.clientWidth / this.host.scrollWidth);
      const dial = Math.max(18, this.dial * shrink * 0.97);
      apply(dial, this.cell * dial / this.dial);
    }
  }
}
