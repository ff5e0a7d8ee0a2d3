// The reverb's panel page: the layer plate with its kind, type and impulse
// menus and knob bank, the mixer with strips and meters, the analyser, the
// status bar with the patch controls, undo, redo and A/B, zoom and the resize
// grip, the Info and Skins sheets and the update notice. It talks to the
// plug-in only through posted requests and the `window.cv` calls of the
// replies; every text from a document or the library is set as text.
import { post, hasHostIpc } from './src/protocol.js';
import { DocState } from './src/history.js';
import { KINDS, KIND_NAMES, REVERB_TYPES, reverbTypeName, chainLabel } from './src/layers.js';
import { bankFor } from './src/banks.js';
import { Bay } from './src/bay.js';
import { Analyser } from './src/spectrum.js';
import { sampleState } from './src/sample.js';
import { pageVersion, isNewer } from './src/version.js';
import { CVT246 } from './src/t246.js';
import { ZOOM_STEP, fittedZoom, pickedZoom, hostScaleChanges, zoomLabel, gripRequest, zoomKey } from './src/zoom.js';
import { ReverbLook } from '../../skins/reverb/look.js';
import { openLookSheet } from '../../skins/reverb/sheet.js';
import { createBrowser } from './src/browser.js';
import { createSpecWindow } from './src/spec_window.js';

const $ = (id) => document.getElementById(id);
const el = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};

const SITE = 'https://www.tramsel.com';
const SPEC_ONLY = !!window.CV_SPEC_ONLY;
const hist = new DocState();
const S = {
  layer: 0, irs: [], units: {}, tree: [], presets: [], selected: 0, libraries: [],
  meters: [[0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0]], irSpectra: [[], [], [], []], irFailures: ['', '', '', ''],
  zoom: 1, fitted: false, flashTimer: 0,
};
const look = new ReverbLook();
// The T246 lever tables, shared by the desk and the drawings.
window.CVT246 = CVT246;
const analyser = new Analyser($('spec-canvas'), { controls: $('spec-ctl'), shown: () => specWin.shown() });
// Where the analyser sits; in the spectrum window's page, the analyser alone.
const specWin = createSpecWindow({
  post, hasHostIpc: hasHostIpc(), specOnly: SPEC_ONLY, zoom: () => S.zoom,
  draw: () => analyser.draw(), refit: () => bay.scheduleFit(),
});
// The preset browser; closing it without Apply puts back what was playing.
const browser = createBrowser(S, {
  post: (m) => post(m),
  flash: (t) => flash(t),
  playing: () => hist.doc,
  playingText: () => (hist.doc ? JSON.stringify(hist.doc) : null),
  restore(text) {
    const d = takeDocument(text);
    if (!d) return;
    hist.rebase(d, false);
    sendWhole(text);
    renderAll();
  },
});
const bay = new Bay({
  host: $('knob-bank'), layer: () => layerOf(S.layer), index: () => S.layer,
  send: (msg) => send(msg), settle: () => hist.settle(), redraw: () => { renderTabs(); renderStatus(); }, zoom: () => S.zoom,
});

// ---- requests ----------------------------------------------------------------

/** A "set" or "text" request opens or extends the undo step of the gesture. */
function send(msg) {
  if (msg.cmd === 'set' || msg.cmd === 'text') hist.noteEdit();
  post(msg);
}
function sendWhole(text) { if (text) post({ cmd: 'replace', text }); }

// ---- drawing --------------------------------------------------------------------

const doc = () => hist.doc;
const layerOf = (i) => doc()?.layers?.[i];

function renderTabs() {
  const tabs = $('layer-tabs');
  tabs.replaceChildren();
  for (let i = 0; i < 4; i++) {
    const l = layerOf(i);
    const b = el('button', 'layer-tab' + (i === S.layer ? ' on' : '') + (l && !l.on ? ' off' : ''), `${i + 1} ${KIND_NAMES[l?.kind] ?? ''}`);
    b.type = 'button';
    b.setAttribute('role', 'tab');
    b.dataset.layer = String(i);
    b.addEventListener('click', () => selectLayer(i));
    tabs.append(b);
  }
}

function selectLayer(i) {
  S.layer = i;
  post({ cmd: 'selectLayer', index: i });
  renderLayer();
}

function fillSelect(sel, items, current) {
  sel.replaceChildren(...items.map(([value, label]) => {
    const o = el('option', '', label);
    o.value = value;
    return o;
  }));
  sel.value = current;
}

function renderLayer() {
  renderTabs();
  const l = layerOf(S.layer);
  if (document.querySelector('.ctl.editing')) return;
  if (!l) { $('knob-bank').replaceChildren(); return; }
  fillSelect($('layer-kind'), KINDS.map((k) => [k, KIND_NAMES[k]]), l.kind);
  $('type-pick').hidden = l.kind !== 'reverb';
  if (l.kind === 'reverb') fillSelect($('layer-type'), REVERB_TYPES.map((t) => [t, reverbTypeName(t)]), l.reverb?.kind ?? 'hall');
  $('ir-pick').hidden = l.kind !== 'ir';
  if (l.kind === 'ir') {
    const items = [['', '— none —'], ...S.irs.map((e) => ['factory:' + e.name, (e.folder ? e.folder + ' / ' : '') + e.name])];
    if (l.irRef && !items.some(([v]) => v === l.irRef)) items.push([l.irRef, l.irRef]);
    fillSelect($('layer-ir'), items, l.irRef ?? '');
  }
  const note = $('layer-note');
  note.textContent = l.kind === 'ir' && S.irFailures[S.layer] ? 'The impulse could not be loaded: ' + S.irFailures[S.layer] : '';
  note.classList.toggle('failed', !!note.textContent);
  const on = $('layer-on');
  on.classList.toggle('on', !!l.on);
  on.textContent = l.on ? 'On' : 'Off';
  bay.mount(l.kind, bankFor(l, S.units), l.kind === 't246' && leverMode(S.layer));
}

// A channel never switched shows levers for a T246 layer and dials otherwise.
function leverMode(i) {
  let stored = null;
  try { stored = localStorage.getItem('ctl' + i); } catch { /* not kept */ }
  return stored ? stored === 'sliders' : true;
}

function toggle(label, on, change) {
  const b = el('button', 'toggle' + (on ? ' on' : ''), label);
  b.type = 'button';
  b.addEventListener('click', () => change(!b.classList.contains('on')));
  return b;
}

function renderMixer() {
  const strips = $('mixer-strips');
  if (strips.querySelector('.editing')) return;
  strips.replaceChildren();
  const d = doc();
  if (!d) return;
  for (let i = 0; i < 4; i++) {
    const s = d.strips?.[i] ?? {};
    const l = layerOf(i);
    const strip = el('div', 'strip' + (l && !l.on ? ' off' : ''));
    strip.dataset.strip = String(i);
    const head = el('div', 'strip-name', `${i + 1} ${KIND_NAMES[l?.kind] ?? ''}`);
    const meter = el('div', 'meter');
    meter.append(el('div', 'meter-l'), el('div', 'meter-r'));
    const fader = el('input', 'fader');
    fader.type = 'range';
    fader.min = '-60';
    fader.max = '6';
    fader.step = '0.1';
    fader.value = String(s.volumeDb ?? 0);
    const readout = el('div', 'strip-db', `${Number(s.volumeDb ?? 0).toFixed(1)} dB`);
    fader.addEventListener('pointerdown', () => strip.classList.add('editing'));
    fader.addEventListener('input', () => {
      s.volumeDb = Number(fader.value);
      readout.textContent = `${s.volumeDb.toFixed(1)} dB`;
      send({ cmd: 'set', path: `strip.${i}.volume`, value: s.volumeDb });
    });
    fader.addEventListener('change', () => { strip.classList.remove('editing'); hist.settle(); });
    const row = el('div', 'strip-buttons');
    const flag = (label, key) => toggle(label, !!s[key], (v) => { s[key] = v; send({ cmd: 'set', path: `strip.${i}.${key}`, value: v ? 1 : 0 }); hist.settle(); renderMixer(); });
    const onOff = toggle('On', !!l?.on, (v) => { l.on = v; send({ cmd: 'set', path: `layer.${i}.on`, value: v ? 1 : 0 }); hist.settle(); renderAfterEdit(); });
    row.append(onOff, flag('M', 'mute'), flag('S', 'solo'));
    strip.append(head, meter, fader, readout, row);
    strips.append(strip);
  }
  paintMeters();
}

function paintMeters() {
  const level = (v) => `${Math.round(Math.min(1, Math.max(0, Number(v) || 0)) * 100)}%`;
  document.querySelectorAll('#mixer-strips .strip').forEach((strip, i) => {
    const m = S.meters[i + 1] ?? [0, 0];
    strip.querySelector('.meter-l').style.height = level(m[0]);
    strip.querySelector('.meter-r').style.height = level(m[1]);
  });
  const out = S.meters[5] ?? [0, 0];
  const peak = Math.max(Number(out[0]) || 0, Number(out[1]) || 0);
  $('st-out').textContent = peak > 0 ? `OUT ${(20 * Math.log10(peak)).toFixed(1)} dB` : 'OUT −∞ dB';
}

const GLOBALS = [
  { label: 'In', path: 'global.input', key: 'inputDb', min: -24, max: 24, def: 0, step: 0.1, db: true },
  { label: 'Mix', path: 'global.mix', key: 'mix', min: 0, max: 100, def: 50, step: 1 },
  { label: 'Out', path: 'global.output', key: 'outputDb', min: -24, max: 24, def: 0, step: 0.1, db: true },
];
const globalText = (g, v) => (g.db ? `${v > 0 ? '+' : ''}${v.toFixed(1)} dB` : `${Math.round(v)}%`);

function renderGlobals() {
  const box = $('st-globals');
  if (box.querySelector('input')) return;
  box.replaceChildren();
  const d = doc();
  if (!d) return;
  d.global ??= { inputDb: 0, mix: 50, outputDb: 0 };
  for (const g of GLOBALS) {
    const c = el('span', 'glob');
    const v = () => Number(d.global[g.key] ?? g.def);
    const show = () => {
      c.textContent = `${g.label} ${globalText(g, v())}`;
      c.classList.toggle('changed', Math.abs(v() - g.def) > 1e-6);
    };
    const write = (x) => {
      x = Math.min(g.max, Math.max(g.min, Math.round(x / g.step) * g.step));
      d.global[g.key] = x;
      show();
      send({ cmd: 'set', path: g.path, value: x });
      renderStatus(false);
    };
    c.addEventListener('pointerdown', (e) => {
      if (e.altKey) { write(g.def); hist.settle(); return; }
      const y0 = e.clientY, v0 = v();
      const move = (m) => write(v0 + ((y0 - m.clientY) * (g.max - g.min)) / (m.shiftKey ? 600 : 150));
      const up = () => { window.removeEventListener('pointermove', move); window.removeEventListener('pointerup', up); hist.settle(); };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    });
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      write(v() + ((e.deltaY < 0 ? 1 : -1) * (g.max - g.min)) / (e.shiftKey ? 400 : 80));
      hist.settle();
    }, { passive: false });
    c.addEventListener('dblclick', () => {
      const input = el('input', 'glob-edit');
      input.value = v().toFixed(1);
      c.replaceChildren(input);
      input.focus();
      let done = false;
      const finish = (keep) => {
        if (done) return;
        done = true;
        const x = Number(input.value.replace(',', '.').replace('\u2212', '-'));
        input.remove();
        if (keep && Number.isFinite(x)) { write(x); hist.settle(); } else show();
      };
      input.addEventListener('keydown', (e) => { if (e.key === 'Enter') finish(true); if (e.key === 'Escape') finish(false); });
      input.addEventListener('blur', () => finish(true));
    });
    show();
    box.append(c);
  }
}

function renderStatus(withGlobals = true) {
  const d = doc();
  const name = d?.name ?? '';
  $('st-preset').textContent = d ? (name || 'Untitled') + (hist.dirty ? ' •' : '') : '—';
  $('st-cat').textContent = d ? d.category || 'unsorted' : '';
  const patch = $('mixer-patch');
  patch.textContent = d ? (name || 'Untitled') + (hist.dirty ? ' •' : '') : '';
  patch.title = `The patch that is playing: ${name}`;
  const chain = $('st-chain');
  chain.replaceChildren('IN');
  for (let i = 0; i < 4; i++) {
    const l = layerOf(i);
    if (!l) continue;
    chain.append(' › ');
    const b = el('b', l.on ? '' : 'bypassed', (l.route === 'parallel' ? '∥' : '') + chainLabel(l, i));
    chain.append(b);
  }
  chain.append(' › OUT');
  if (withGlobals) renderGlobals();
}

function renderAll() {
  renderLayer();
  renderMixer();
  renderStatus();
  $('hist-undo').disabled = !hist.undo.length;
  $('hist-redo').disabled = !hist.redo.length;
  $('ab-a').classList.toggle('on', hist.slot === 'A');
  $('ab-b').classList.toggle('on', hist.slot === 'B');
}
function renderAfterEdit() { renderAll(); }

// ---- toast, sheets, zoom ----------------------------------------------------------------

function flash(text) {
  const f = $('flash');
  f.textContent = String(text);
  f.classList.add('show');
  clearTimeout(S.flashTimer);
  S.flashTimer = setTimeout(() => f.classList.remove('show'), 2600);
}

function closeSheets() {
  for (const id of ['info']) $(id).hidden = true;
  if (look.sheet) look.cancelLook();
}
function openInfo() {
  closeSheets();
  $('info-version').textContent = `Version ${pageVersion($('brand-ver').textContent)}`;
  $('info').hidden = false;
}
function openSkins() {
  closeSheets();
  openLookSheet(look);
}

/** Scales the whole panel by one factor and re-measures what is drawn in panel pixels. */
function applyZoom(factor, announce) {
  S.zoom = factor;
  const app = $('app');
  app.style.zoom = String(factor);
  app.style.setProperty('--zoom', String(factor));
  const shown = zoomLabel(factor, S.fitted);
  const pct = $('zoom-pct');
  pct.textContent = shown.text;
  pct.title = shown.title;
  $('tb-zoom').classList.toggle('zoomed', shown.zoomed);
  $('tb-zoom').classList.toggle('auto', shown.auto);
  if (announce) post({ cmd: 'zoom', value: factor });
  analyser.draw();
  bay.scheduleFit();
}
function pickZoom(factor, announce = true) { S.fitted = false; applyZoom(pickedZoom(factor), announce); }
function fitZoom(announce = true) { S.fitted = true; applyZoom(fittedZoom(window.innerWidth, window.innerHeight), announce); }

// ---- the page object the replies call ---------------------------------------------------------

function takeDocument(text) {
  if (typeof text === 'object' && text) return text;
  try { return JSON.parse(String(text)); } catch { return null; }
}
function applyState(st) {
  if (!st || typeof st !== 'object') return;
  if (Array.isArray(st.tree)) S.tree = st.tree;
  if (Array.isArray(st.presets)) S.presets = st.presets;
  if (Array.isArray(st.libraries)) S.libraries = st.libraries;
  if (typeof st.selected === 'number') S.selected = st.selected;
  if (Array.isArray(st.irs)) S.irs = st.irs;
  if (st.units && typeof st.units === 'object') S.units = st.units;
}

window.cv = {
  irSpectrum(layer, values) { if (Array.isArray(values) && layer >= 0 && layer < 4) S.irSpectra[layer] = values; },
  irFailed(layer, text) {
    if (layer < 0 || layer > 3) return;
    S.irFailures[layer] = String(text ?? '');
    if (layer === S.layer) renderLayer();
  },
  load(text, state) {
    const d = takeDocument(text);
    if (d) hist.rebase(d, false);
    applyState(state);
    renderAll();
    post({ cmd: 'session' });
  },
  session(info) {
    if (!info || info.updateChecked) return;
    post({ cmd: 'update.checked' });
    checkForUpdate();
  },
  // A document pushed by the host keeps the unsaved mark as it is.
  loadDocument(text) {
    const d = takeDocument(text);
    if (!d) return;
    hist.rebase(d, false);
    renderMixer();
    renderStatus();
    if (!document.querySelector('.ctl.editing')) renderLayer();
  },
  loaded(text, name) {
    hist.settle();
    const d = takeDocument(text);
    if (d) hist.rebase(d, true);
    hist.dirty = false;
    renderAll();
    flash(`Loaded ${name}`);
  },
  saved(name, state) { applyState(state); hist.dirty = false; renderStatus(); browser.onTree(); flash(`Saved ${name}`); },
  tree(state) { applyState(state); browser.onTree(); },
  pasted(name, folder, state) { applyState(state); browser.onPasted(String(name), String(folder ?? '')); },
  duplicated(name, folder, state) { applyState(state); browser.onDuplicated(String(name), String(folder ?? '')); },
  libReply(text) {
    let a;
    try { a = typeof text === 'object' ? text : JSON.parse(String(text)); } catch { return; }
    browser.onLibReply(a);
  },
  qelDropped() {},
  favourite(index, on) { const p = S.presets[index]; if (p) p.favourite = !!on; browser.onFavourite(); },
  flash,
  zoom(f) { if (hostScaleChanges(Number(f), S.zoom)) pickZoom(Number(f), false); },
  meters(m) { if (Array.isArray(m)) S.meters = m; paintMeters(); },
  spectrum(levels, rate) { analyser.take(levels, rate); },
  specDocked(where) { specWin.docked(where); },
  specPlace(text) { specWin.place(text); },
  /** For tests: the page's state. */
  state: () => ({ doc: hist.doc, dirty: hist.dirty, layer: S.layer, frames: analyser.frames, rate: analyser.rate, meters: S.meters, undo: hist.undo.length, slot: hist.slot, spec: specWin.state(), browser: browser.state(), presets: S.presets }),
};

async function checkForUpdate() {
  try {
    const r = await fetch(`${SITE}/version.js?t=${Date.now()}`);
    const t = await r.text();
    const m = /"version"\s*:\s*"([^"]+)"/.exec(t);
    const latest = m?.[1];
    const mine = pageVersion($('brand-ver').textContent);
    if (!latest || !isNewer(latest, mine)) return;
    $('upd-title').textContent = `Caverla ${latest} is available`;
    $('upd-line').textContent = `You are playing version ${mine}.`;
    $('update').hidden = false;
  } catch { /* nothing shown */ }
}

// ---- wiring -----------------------------------------------------------------------------

function undoRedo(back) {
  const t = hist.step(back);
  if (t) { sendWhole(t); renderAll(); }
}
function ab(name, copy) {
  if (copy) { hist.copyInto(name); flash(`Copied into ${name}`); return; }
  const t = hist.switchSlot(name);
  if (t) sendWhole(t);
  renderAll();
}

$('layer-kind').addEventListener('change', (e) => {
  const l = layerOf(S.layer);
  if (!l) return;
  l.kind = e.target.value;
  send({ cmd: 'text', path: `layer.${S.layer}.kind`, text: l.kind });
  hist.settle();
  renderAll();
});
$('layer-type').addEventListener('change', (e) => {
  const l = layerOf(S.layer);
  if (!l) return;
  (l.reverb ??= {}).kind = e.target.value;
  send({ cmd: 'text', path: `layer.${S.layer}.reverb.type`, text: e.target.value });
  hist.settle();
  renderStatus();
});
$('layer-ir').addEventListener('change', (e) => {
  const l = layerOf(S.layer);
  if (!l) return;
  l.irRef = e.target.value;
  S.irFailures[S.layer] = '';
  send({ cmd: 'text', path: `layer.${S.layer}.ir.ref`, text: e.target.value });
  hist.settle();
  renderLayer();
});
$('layer-on').addEventListener('click', () => {
  const l = layerOf(S.layer);
  if (!l) return;
  l.on = !l.on;
  send({ cmd: 'set', path: `layer.${S.layer}.on`, value: l.on ? 1 : 0 });
  hist.settle();
  renderAll();
});
$('layer-fold').addEventListener('click', () => {
  const folded = $('plate-layer').classList.toggle('folded');
  $('layer-fold').textContent = folded ? '▸' : '▾';
});
$('hist-undo').addEventListener('click', () => undoRedo(true));
$('hist-redo').addEventListener('click', () => undoRedo(false));
$('ab-a').addEventListener('click', (e) => ab('A', e.altKey));
$('ab-b').addEventListener('click', (e) => ab('B', e.altKey));
$('zoom-in').addEventListener('click', () => pickZoom(S.zoom + ZOOM_STEP));
$('zoom-out').addEventListener('click', () => pickZoom(S.zoom - ZOOM_STEP));
$('zoom-pct').addEventListener('click', () => fitZoom());
window.addEventListener('wheel', (e) => {
  if (!e.ctrlKey) return;
  e.preventDefault();
  pickZoom(S.zoom + (e.deltaY < 0 ? ZOOM_STEP : -ZOOM_STEP));
}, { passive: false });
window.addEventListener('resize', () => { if (S.fitted) fitZoom(false); else analyser.draw(); });
for (const id of ['btn-about', 'btn-info']) $(id).addEventListener('click', openInfo);
for (const id of ['btn-close-info', 'btn-ok-info']) $(id).addEventListener('click', closeSheets);
$('btn-site').addEventListener('click', () => post({ cmd: 'open', url: `${SITE}/` }));
$('btn-terms').addEventListener('click', () => post({ cmd: 'open', url: `${SITE}/terms.html` }));
$('btn-skins').addEventListener('click', openSkins);
$('btn-theme').addEventListener('click', () => look.toggleDark());
$('btn-presets').addEventListener('click', () => (browser.isOpen() ? browser.close() : browser.open()));
$('upd-download').addEventListener('click', () => { post({ cmd: 'open', url: `${SITE}/downloads.html` }); $('update').hidden = true; });
$('upd-later').addEventListener('click', () => { $('update').hidden = true; });
$('info').addEventListener('pointerdown', (e) => { if (e.target === $('info')) closeSheets(); });

document.addEventListener('keydown', (e) => {
  if (browser.handleKey(e)) { e.preventDefault(); return; }
  const zk = zoomKey(e);
  if (zk) {
    e.preventDefault();
    if (zk === 'fit') fitZoom();
    else pickZoom(S.zoom + (zk === 'in' ? ZOOM_STEP : -ZOOM_STEP));
    return;
  }
  const t = e.target;
  if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT')) return;
  if (e.key === 'Escape') closeSheets();
  else if (e.key === 'F4') openInfo();
  else if (e.key === 'F1') browser.openSave();
  else if (e.key === 'F2') browser.open();
  else if (e.key === 'F5') look.toggleDark();
  else if (e.key === 'F9') specWin.f9();
  else if (e.key === 'F10' && !SPEC_ONLY) openSkins();
  else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'z') undoRedo(!e.shiftKey);
  else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'y') undoRedo(false);
  else return;
  e.preventDefault();
});

// Files dropped anywhere: a .qel library to import, or a cover for the export box.
document.addEventListener('dragover', (e) => { if ([...(e.dataTransfer?.types || [])].includes('Files')) e.preventDefault(); });
document.addEventListener('drop', (e) => {
  if (!e.dataTransfer?.files?.length) return;
  e.preventDefault();
  browser.fileDrop(e.dataTransfer.files);
});

// The corner grip asks the plug-in for a new window size, at most every 60 ms
// while dragging and once more on release.
const grip = $('grip');
grip.hidden = !window.CV_PLUGIN;
grip.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  grip.setPointerCapture?.(e.pointerId);
  const x0 = e.screenX, y0 = e.screenY, w0 = window.innerWidth, h0 = window.innerHeight;
  let last = 0, timer = 0;
  const ask = (m) => { last = Date.now(); post({ cmd: 'resize', text: gripRequest(w0, h0, m.screenX - x0, m.screenY - y0) }); };
  const move = (m) => {
    clearTimeout(timer);
    const wait = 60 - (Date.now() - last);
    if (wait <= 0) ask(m);
    else timer = setTimeout(() => ask(m), wait);
  };
  const end = (u, send) => {
    clearTimeout(timer);
    grip.removeEventListener('pointermove', move);
    grip.removeEventListener('pointerup', up);
    grip.removeEventListener('pointercancel', cancel);
    if (send) ask(u);
  };
  const up = (u) => end(u, true);
  const cancel = (u) => end(u, false);
  grip.addEventListener('pointermove', move);
  grip.addEventListener('pointerup', up);
  grip.addEventListener('pointercancel', cancel);
});

// ---- start ------------------------------------------------------------------------------

look.applyLook();
pickZoom(1, false);
if (!SPEC_ONLY) {
  post({ cmd: 'ready' });
  specWin.afterReady();
}
if (!hasHostIpc()) {
  setTimeout(() => {
    const s = sampleState();
    S.irs = s.irs;
    hist.rebase(s.doc, false);
    S.irSpectra[3] = s.response;
    S.meters = s.meters;
    renderAll();
    analyser.take(s.levels, 48000);
  }, 30);
}
setInterval(() => {
  if (document.hidden) return;
  post({ cmd: SPEC_ONLY ? 'spec' : 'poll' });
}, 33);
