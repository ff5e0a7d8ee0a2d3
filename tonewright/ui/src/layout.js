// The panel's two areas: sections packed into columns whose widths follow the
// room there is (skyline packing), rearranged by dragging a section's handle,
// remembered per area and put back by UI Reset. Also the single-key shortcut
// registry, the note calls of the on-screen keyboard and the table of
// defaults behind double-click reset.
import { tr } from './i18n.js';
import { call } from './ipc.js';
import { readSetting, writeSetting } from './settings.js';
import { onDoubleTap, el, dialogOpen, busyDial } from './widgets.js';
import { showStatus } from './shared.js';
import { initPatch } from './prepare.js';

export const UPPER_KEYS = ['osc', 'fm', 'ring', 'mixer', 'spectrum', 'analog', 'vcf', 'vca', 'mod'];
export const LOWER_KEYS = ['arp', 'seq', 'gen', 'cls', 'amp', 'chorus', 'flanger', 'phaser', 'dist', 'lofi', 'rotary', 'tremolo',
  'vibrato', 'wah', 'echo', 'bbd', 'reverb', 'eq', 'particle', 'final'];
export const UPPER_DEFAULT = [['osc'], ['fm', 'ring'], ['mixer', 'spectrum', 'analog'], ['vcf', 'vca'], ['mod']];
export const LOWER_DEFAULT = [['arp', 'seq', 'gen', 'cls'], ['amp'], ['chorus', 'flanger', 'phaser', 'dist', 'lofi'],
  ['rotary', 'tremolo', 'vibrato', 'wah', 'particle'], ['echo', 'bbd', 'reverb', 'eq'], ['final']];

const SIZES = [
  [['osc'], 480, 470], [['fm', 'ring', 'analog', 'vcf', 'vca'], 260, 220], [['mixer', 'spectrum'], 380, 340], [['mod'], 290, 240],
  [['arp', 'seq', 'gen', 'cls'], 560, 420], [['amp'], 520, 460],
  [['chorus', 'flanger', 'phaser', 'dist', 'lofi', 'rotary', 'tremolo', 'vibrato', 'wah', 'bbd', 'particle'], 300, 250],
  [['echo', 'reverb', 'eq'], 380, 320], [['final'], 340, 340],
];
export function sizeOf(key) {
  for (const [keys, basis, min] of SIZES) if (keys.includes(key)) return { basis, min };
  return { basis: 240, min: 200 };
}

/** A stored arrangement cleaned against the present sections, with new sections placed by their default column. */
export function mergeLayout(stored, defaults, present) {
  const have = new Set(present);
  const placed = new Set();
  const cols = [];
  for (const col of Array.isArray(stored) ? stored : []) {
    if (!Array.isArray(col)) continue;
    const keep = col.filter((k) => have.has(k) && !placed.has(k) && (placed.add(k), true));
    if (keep.length) cols.push(keep);
  }
  defaults.forEach((dcol, i) => {
    for (const k of dcol) {
      if (!have.has(k) || placed.has(k)) continue;
      const sibling = dcol.find((s) => s !== k && placed.has(s));
      if (sibling) cols.find((c) => c.includes(sibling)).push(k);
      else cols.splice(Math.min(i, cols.length), 0, [k]);
      placed.add(k);
    }
  });
  for (const k of present) if (!placed.has(k)) { cols.push([k]); placed.add(k); }
  return cols;
}

/**
 * Places columns skyline style. `cols`: [{basis, min, cssMin, height}]; answers
 * [{x, top, width}] and the total height.
 */
export function packColumns(cols, W, G) {
  const placed = [];
  let x = 0, bottom = 0;
  for (const c of cols) {
    const p = Math.min(Math.max(c.basis, c.cssMin ?? 0), W);
    const m = Math.min(Math.max(c.min, c.cssMin ?? 0), p);
    let v = p;
    const R = W - x;
    if (R < p) {
      if (x > 0 && R >= m) v = R;
      else { x = 0; v = p; }
    }
    let top = 0;
    for (const q of placed) if (q.x < x + v - 0.5 && q.x + q.width > x + 0.5) top = Math.max(top, q.bottom + G);
    const item = { x, top, width: v, bottom: top + (c.height ?? 0) };
    placed.push(item);
    bottom = Math.max(bottom, item.bottom);
    x = x + v + G;
    if (x >= W) x = 0;
  }
  return { placed, height: bottom };
}

const areas = new Map();  // storage key -> area record

function measureAndPack(area) {
  const root = area.element;
  const cs = globalThis.getComputedStyle?.(root);
  const W = root.clientWidth - (parseFloat(cs?.paddingLeft) || 0) - (parseFloat(cs?.paddingRight) || 0);
  const gap = parseFloat(cs?.columnGap) || parseFloat(cs?.gap) || 8;
  const cols = [...root.querySelectorAll(':scope > .panel-col')].filter((c) => c.children.length > 0);
  for (const c of root.querySelectorAll(':scope > .panel-col')) if (c.children.length === 0) c.remove();
  if (!W || cols.length === 0) return;
  const specs = cols.map((c) => {
    const boxes = [...c.children];
    const s = boxes.map((b) => sizeOf(b.dataset.groupKey));
    return {
      basis: Math.max(...s.map((x) => x.basis)), min: Math.max(...s.map((x) => x.min)),
      cssMin: Math.max(0, ...boxes.map((b) => parseFloat(globalThis.getComputedStyle?.(b)?.minWidth) || 0)),
    };
  });
  // Widths first (heights follow from them), then the positions.
  let layout = packColumns(specs, W, gap);
  cols.forEach((c, i) => { c.style.position = 'absolute'; c.style.width = `${layout.placed[i].width}px`; });
  specs.forEach((s, i) => { s.height = cols[i].offsetHeight; });
  layout = packColumns(specs, W, gap);
  cols.forEach((c, i) => {
    c.style.left = `${layout.placed[i].x}px`;
    c.style.top = `${layout.placed[i].top}px`;
  });
  let spacer = root.querySelector(':scope > .pack-spacer');
  if (!spacer) { spacer = el('div', 'pack-spacer'); root.append(spacer); }
  spacer.style.top = `${layout.height}px`;
  if (root.dataset.fixed !== '1') root.style.height = `${Math.ceil(layout.height)}px`;
}

function schedulePack(area) {
  if (area.frame) return;
  area.frame = (globalThis.requestAnimationFrame ?? ((f) => setTimeout(f, 16)))(() => { area.frame = 0; measureAndPack(area); });
}

function storeArrangement(area) {
  const cols = [...area.element.querySelectorAll(':scope > .panel-col')]
    .map((c) => [...c.children].map((b) => b.dataset.groupKey).filter(Boolean)).filter((c) => c.length);
  writeSetting(area.storageKey, cols);
}

function build(area) {
  const present = area.sections.map(([k]) => k);
  const cols = mergeLayout(readSetting(area.storageKey, []), area.defaults, present);
  const byKey = new Map(area.sections);
  const elems = cols.map((col) => {
    const c = el('div', 'panel-col');
    for (const k of col) c.append(byKey.get(k));
    return c;
  });
  area.element.replaceChildren(...elems);
  area.observer?.disconnect();
  if (globalThis.ResizeObserver) {
    area.observer = new ResizeObserver(() => schedulePack(area));
    area.observer.observe(area.element);
    for (const c of elems) area.observer.observe(c);
  }
  measureAndPack(area);
}

function dropTarget(area, box, x, y) {
  const boxes = [...area.element.querySelectorAll('[data-group-key]')].filter((b) => b !== box);
  const start = box.dragStart;
  if (start && x >= start.left && x <= start.right && y >= start.top && y <= start.bottom) return null;
  for (const t of boxes) {
    const r = t.getBoundingClientRect();
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    const b = Math.min(48, r.width / 4);
    if (x < r.left + b) return { kind: 'left', box: t };
    if (x > r.right - b) return { kind: 'right', box: t };
    return { kind: y < r.top + r.height / 2 ? 'above' : 'below', box: t };
  }
  for (const c of area.element.querySelectorAll(':scope > .panel-col')) {
    const others = [...c.children].filter((b) => b !== box);
    if (!others.length) continue;
    const r = c.getBoundingClientRect();
    if (x < r.left || x > r.right) continue;
    const first = others[0].getBoundingClientRect();
    return y < first.top ? { kind: 'above', box: others[0] } : { kind: 'below', box: others[others.length - 1] };
  }
  let best = null, dist = Infinity;
  for (const t of boxes) {
    const r = t.getBoundingClientRect();
    const dx = Math.max(r.left - x, 0, x - r.right), dy = Math.max(r.top - y, 0, y - r.bottom);
    const d = dx * dx + dy * dy;
    if (d < dist) { dist = d; best = { kind: x < (r.left + r.right) / 2 ? 'left' : 'right', box: t }; }
  }
  return best;
}

function applyDrop(area, box, target) {
  const own = box.parentElement;
  const tcol = target.box.parentElement;
  if (target.kind === 'left' || target.kind === 'right') {
    let col;
    if (own.children.length === 1) col = own;
    else { col = el('div', 'panel-col'); col.append(box); area.observer?.observe(col); }
    if (target.kind === 'left') tcol.before(col); else tcol.after(col);
  } else if (target.kind === 'above') target.box.before(box);
  else target.box.after(box);
}

function addHandle(area, box) {
  const handle = el('div', 'group-drag');
  handle.title = tr('Drag to move this panel — double-click to put the layout back');
  handle.setAttribute('aria-label', tr('Drag to move this panel'));
  box.prepend(handle);
  onDoubleTap(handle, () => {
    writeSetting(area.storageKey, []);
    build(area);
    globalThis.dispatchEvent(new Event('resize'));
  });
  handle.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    const sx = e.clientX, sy = e.clientY;
    let dragging = false, target = null, mark = null;
    const r0 = box.getBoundingClientRect();
    const zoom = box.offsetWidth ? r0.width / box.offsetWidth : 1;
    const move = (m) => {
      if (!dragging && Math.abs(m.clientX - sx) < 4 && Math.abs(m.clientY - sy) < 4) return;
      if (!dragging) {
        dragging = true;
        box.dragStart = { left: r0.left, right: r0.right, top: r0.top, bottom: r0.bottom };
        box.classList.add('group-dragging');
        document.body.classList.add('panel-dragging');
        box.parentElement.style.zIndex = '5';
      }
      box.style.transform = `translate(${(m.clientX - sx) / zoom}px, ${(m.clientY - sy) / zoom}px)`;
      target = dropTarget(area, box, m.clientX, m.clientY);
      mark?.remove();
      mark = null;
      if (target) {
        mark = el('div', 'drop-mark');
        const r = (target.kind === 'left' || target.kind === 'right' ? target.box.parentElement : target.box).getBoundingClientRect();
        const s = mark.style;
        s.position = 'fixed';
        if (target.kind === 'above' || target.kind === 'below') {
          Object.assign(s, { left: `${r.left}px`, width: `${r.width}px`, height: '4px', top: `${(target.kind === 'above' ? r.top : r.bottom) - 2}px` });
        } else {
          Object.assign(s, { top: `${r.top}px`, height: `${r.height}px`, width: '4px', left: `${(target.kind === 'left' ? r.left : r.right) - 2}px` });
        }
        document.body.append(mark);
      }
    };
    const up = () => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      mark?.remove();
      if (!dragging) return;
      box.classList.remove('group-dragging');
      document.body.classList.remove('panel-dragging');
      box.parentElement.style.zIndex = '';
      box.style.transform = '';
      if (target) {
        applyDrop(area, box, target);
        measureAndPack(area);
        storeArrangement(area);
      }
      globalThis.dispatchEvent(new Event('resize'));
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
  });
}

export function layoutArea(element, sections, defaults, storageKey) {
  const area = areas.get(storageKey) ?? { storageKey, frame: 0 };
  Object.assign(area, { element, sections, defaults });
  areas.set(storageKey, area);
  for (const [key, box] of sections) {
    box.dataset.groupKey = key;
    if (!box.querySelector(':scope > .group-drag')) addHandle(area, box);
  }
  build(area);
  if (!area.resizeHooked) {
    area.resizeHooked = true;
    globalThis.addEventListener('resize', () => { if (area.element.isConnected) schedulePack(area); });
  }
  return area;
}

export function resetLayout() {
  for (const area of areas.values()) {
    if (!area.element.isConnected) continue;
    writeSetting(area.storageKey, []);
    build(area);
  }
  for (const g of document.querySelectorAll('.group.folded')) g.foldFn?.(false);
  document.getElementById('workspace')?.scrollTo?.({ top: 0 });
  globalThis.dispatchEvent(new Event('resize'));
}

// ---- shortcuts ------------------------------------------------------------------------

const shortcuts = [];
export const shortcutList = () => shortcuts;
export function registerShortcut(btn, key, label, action) {
  shortcuts.push({ key, label, action });
  if (btn) {
    if (!String(btn.title).includes(`(${key})`)) btn.title = `${btn.title} (${key})`;
    btn.dataset.shortcut = key;
    btn.append(el('span', 'tb-key', key));
  }
}
export const inTextField = (t) => !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable);
export function shortcutFor(e, blocked = () => dialogOpen() || busyDial.isOpen()) {
  if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return null;
  if (blocked() || inTextField(e.target)) return null;
  return shortcuts.find((s) => s.key === e.key) ?? null;
}
export function installShortcuts(target = document) {
  target.addEventListener('keydown', (e) => {
    const s = shortcutFor(e);
    if (!s) return;
    e.preventDefault();
    s.action();
  });
}
export function installUndoKeys(undo, redo, target = document) {
  target.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || inTextField(e.target)) return;
    const k = e.key.toLowerCase();
    if (k === 'z' && !e.shiftKey) { e.preventDefault(); undo(); } else if ((k === 'z' && e.shiftKey) || k === 'y') { e.preventDefault(); redo(); }
  });
}

// ---- notes -------------------------------------------------------------------------------

export function playNote(note, velocity = 0.85) {
  return call('note_on', { note, velocity }).catch((e) => showStatus(String(e)));
}
export const pressNote = (note, pressure) => call('note_aftertouch', { note, pressure }).catch(() => {});
export const releaseNote = (note) => call('note_off', { note }).catch(() => {});

// ---- defaults for double-click reset ----------------------------------------------------

export const DEFAULTS = {
  algorithm: 1, modIndex: 1, ringAmount: 0, level: 64, pan: 0.5, analog: 0, finalGain: 1, globalPitch: 0, bendRange: 2,
  tuningRoot: 0, particleMix: 0, particleSize: 0.5, particleDensity: 0.5, particleSpread: 0.5, particlePitch: 0.5,
  noise1Level: 0, noise1Pan: 0.5, noise2Level: 0, noise2Pan: 0.5,
  vcaOscsLevel: 128, vcaLevel: 128, vcaInitialLevel: 0, vcaLfo3Amount: 0, vcaVelocityEnv: 64, vcaPolyat: 0,
  dFilterCutoff: 128, dFilterReso: 0, dFilterMorph: 0, dFilterEnvAmt: 0, dFilterLfoAmt: 0, dFilterKeytrack: 0, dFilterLevel: 64,
  aFilterCutoff: 128, aFilterReso: 0, aFilterPreDrive: 16, aFilterEnvAmt: 0, aFilterLfoAmt: 0, aFilterKeytrack: 100,
};
const INIT = initPatch();
const lowerFirst = (s) => s.charAt(0).toLowerCase() + s.slice(1);
export function defaultOf(name) {
  if (Object.hasOwn(DEFAULTS, name)) return DEFAULTS[name];
  let m = /^osc([0-9]+)([A-Z].*)$/.exec(name);
  if (m) {
    const list = INIT.oscs ?? [];
    const o = list[Number(m[1]) - 1] ?? list[0];
    const v = o?.[lowerFirst(m[2])];
    return typeof v === 'number' ? v : undefined;
  }
  m = /^env([0-9]+)([A-Z].*)$/.exec(name);
  if (m) {
    const list = INIT.envs ?? [];
    const e = list[Number(m[1]) - 1] ?? list[0];
    const v = e?.[lowerFirst(m[2])];
    return typeof v === 'number' ? v : undefined;
  }
  m = /^fx([A-Z].*)$/.exec(name);
  if (m) {
    const v = INIT.fx?.[lowerFirst(m[1])];
    return typeof v === 'number' ? v : undefined;
  }
  return undefined;
}
