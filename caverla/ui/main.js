// The reverb's panel page: the layer plate with its kind, type and impulse
// menus and knob bank, the mixer with strips and meters, the analyser, the
// status bar with the patch controls, undo, redo and A/B, zoom and the resize
// grip, the Info and Skins sheets and the update notice. It talks to the
// plug-in only through posted requests and the `window.cv` calls of the
// replies; every text from a document or the library is set as text.
import { post, hasHostIpc } from './src/protocol.js';
import { DocState, toast } from './src/history.js';
import { chainLabel } from './src/layers.js';
import { createDesk } from './src/desk.js';
import { createMixer } from './src/mixer.js';
import { ctlSliders } from './src/desk_model.js';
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
import { createGuide } from './src/guide.js';
import { createDrawing } from './src/drawing.js';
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
const hist = new DocState({ changed: () => histButtons() });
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
// The preset browser auditions presets; closing it without Apply puts back
// what was playing, with its unsaved mark.
const browser = createBrowser(S, {
  post: (m) => post(m),
  flash: (t) => flash(t),
  playing: () => hist.doc,
  beginAudition: () => hist.beginAudition(),
  preview(p) {
    if (hist.preview(p.id)) post({ cmd: 'preset.load', id: p.id });
  },
  apply(p) {
    if (hist.apply(p.id)) {
      renderAll();
      flash(toast.applied(p.name));
    } else {
      hist.loadSent();
      post({ cmd: 'preset.load', id: p.id });
    }
    closeSheets();
  },
  endAudition() {
    const t = hist.cancel();
    if (t) { sendWhole(t); renderAll(); }
  },
});
const bay = new Bay({
  host: $('knob-bank'), layer: () => layerOf(S.layer), index: () => S.layer,
  send: (msg) => send(msg), redraw: () => { renderTabs(); renderStatus(); }, zoom: () => S.zoom,
});
// The drawing box beside the knob bay: the flat graph and the space view.
const drawing = createDrawing({
  box: $('space'), body: $('plate-body'), seam: $('seam'), flatCanvas: $('flat-canvas'), spaceCanvas: $('space-canvas'),
  tab2d: $('view-2d'), tab3d: $('view-3d'), layer: (i) => layerOf(i), index: () => S.layer,
  edit: (field, value) => { desk.viewEdit(field, value); renderStatus(false); },
  refit: () => bay.scheduleFit(), response: (i) => S.irSpectra[i],
});
window.CVFlat = drawing.flat;
window.CVSpace = drawing.space;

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

const desk = createDesk({
  S, layerOf, tabs: $('layer-tabs'), head: $('desk-head'),
  send: (msg) => send(msg), post: (msg) => post(msg),
  repaint: () => renderAll(), sync: () => bay.sync(),
});
const renderTabs = () => desk.renderTabs();
const selectLayer = (i) => desk.selectLayer(i);

function renderLayer() {
  renderTabs();
  if (document.querySelector('.ctl.editing')) return;
  desk.renderHead();
  const l = layerOf(S.layer);
  const note = $('layer-note');
  note.textContent = l?.kind === 'ir' && S.irFailures[S.layer] ? 'The impulse could not be loaded: ' + S.irFailures[S.layer] : '';
  note.classList.toggle('failed', !!note.textContent);
  if (!l) { $('knob-bank').replaceChildren(); drawing.mount(); return; }
  bay.mount(l.kind, bankFor(l, S.units), ctlSliders(S.layer, l));
  drawing.mount();
}

const mixer = createMixer({
  S, host: $('mixer-strips'), plateEl: $('plate-mixer'), subtitle: $('mixer-sub'), statusOut: $('st-out'), readouts: [],
  doc: () => doc(), layerOf, send: (msg) => send(msg), select: (i) => selectLayer(i),
  repaint: () => renderAll(), plate: () => renderLayer(), status: () => renderStatus(), zoom: () => S.zoom,
});
const renderMixer = () => mixer.renderMixer();
const paintMeters = () => mixer.paintMeters();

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
      if (e.altKey) { write(g.def); return; }
      const y0 = e.clientY, v0 = v();
      const move = (m) => write(v0 + ((y0 - m.clientY) * (g.max - g.min)) / (m.shiftKey ? 600 : 150));
      const up = () => { window.removeEventListener('pointermove', move); window.removeEventListener('pointerup', up); };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    });
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      write(v() + ((e.deltaY < 0 ? 1 : -1) * (g.max - g.min)) / (e.shiftKey ? 400 : 80));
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
        if (keep && Number.isFinite(x)) write(x); else show();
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
  histButtons();
}
/** Undo is there while a step or an open gesture is; A or B is lit for the slot that plays. */
function histButtons() {
  $('hist-undo').disabled = !hist.canUndo();
  $('hist-redo').disabled = !hist.canRedo();
  $('ab-a').classList.toggle('on', hist.slot === 'A');
  $('ab-b').classList.toggle('on', hist.slot === 'B');
}

// ---- toast, sheets, zoom ----------------------------------------------------------------

function flash(text) {
  const f = $('flash');
  f.textContent = String(text);
  f.classList.add('show');
  clearTimeout(S.flashTimer);
  S.flashTimer = setTimeout(() => f.classList.remove('show'), 2600);
}

const guide = createGuide({ sheet: $('guide'), body: $('guide-text'), toc: $('guide-toc'), open: (url) => post({ cmd: 'open', url }) });

function closeSheets() {
  for (const id of ['info', 'guide']) $(id).hidden = true;
  if (look.sheet) look.cancelLook();
  if (browser.isOpen()) browser.close();
  browser.closeSave();
}
function openGuide() {
  closeSheets();
  guide.show();
}
/** The save form; over an open browser it leaves the audition running. */
function openSave() {
  if (!browser.isOpen()) closeSheets();
  browser.openSave();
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
  irSpectrum(layer, values) {
    if (!Array.isArray(values) || !(layer >= 0 && layer < 4)) return;
    S.irSpectra[layer] = values;
    drawing.response(layer);
  },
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
    hist.pushed(d);
    mixer.lightRepaint();
    renderStatus();
    if (!document.querySelector('.ctl.editing')) renderLayer();
  },
  loaded(text, name) {
    const r = hist.loaded(takeDocument(text), String(name ?? ''));
    if (!r.show) return;
    renderAll();
    if (r.toast) flash(r.toast);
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
  // Every poll's answer starts here.
  meters(m) {
    hist.answered();
    if (Array.isArray(m)) S.meters = m;
    paintMeters();
    const own = S.meters[S.layer + 1] ?? [0, 0];
    drawing.level(Math.max(Number(own[0]) || 0, Number(own[1]) || 0));
  },
  spectrum(levels, rate) { analyser.take(levels, rate); },
  specDocked(where) { specWin.docked(where); },
  specPlace(text) { specWin.place(text); },
  /** For tests: the page's state. */
  state: () => ({ doc: hist.doc, dirty: hist.dirty, layer: S.layer, frames: analyser.frames, rate: analyser.rate, meters: S.meters, undo: hist.undo.length, redo: hist.redo.length, gesture: hist.gesture, auditioning: !!hist.audition, slot: hist.slot, spec: specWin.state(), browser: browser.state(), presets: S.presets }),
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
  const r = hist.choose(name, copy);
  if (!r) return;
  if (r.text) { sendWhole(r.text); renderAll(); }
  flash(r.toast);
}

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
// A drag that stands still is still one gesture: the undo step ends 400 ms after the pointer lets go.
window.addEventListener('pointerdown', () => hist.hold(true), true);
for (const t of ['pointerup', 'pointercancel']) window.addEventListener(t, () => hist.hold(false), true);
window.addEventListener('blur', () => hist.hold(false));
for (const id of ['btn-about', 'btn-info']) $(id).addEventListener('click', openInfo);
for (const id of ['btn-close-info', 'btn-ok-info', 'btn-close-guide']) $(id).addEventListener('click', closeSheets);
for (const id of ['btn-guide', 'btn-guide-2']) $(id).addEventListener('click', openGuide);
$('btn-guide-info').addEventListener('click', openInfo);
$('btn-save').addEventListener('click', openSave);
$('guide').addEventListener('pointerdown', (e) => { if (e.target === $('guide')) closeSheets(); });
$('btn-site').addEventListener('click', () => post({ cmd: 'open', url: `${SITE}/` }));
$('btn-terms').addEventListener('click', () => post({ cmd: 'open', url: `${SITE}/terms.html` }));
$('btn-skins').addEventListener('click', openSkins);
$('btn-theme').addEventListener('click', () => look.toggleDark());
function openBrowser() {
  for (const id of ['info', 'guide']) $(id).hidden = true;
  if (look.sheet) look.cancelLook();
  browser.open();
}
$('btn-presets').addEventListener('click', () => (browser.isOpen() ? browser.close() : openBrowser()));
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
  if (e.key === 'Escape') { if (browser.saveOpen()) browser.closeSave(); else closeSheets(); }
  else if (e.key === 'F4') openInfo();
  else if (e.key === 'F1') openSave();
  else if (e.key === 'F3') openGuide();
  else if (/^[1-4]$/.test(e.key) && !e.ctrlKey && !e.metaKey && !e.altKey) selectLayer(Number(e.key) - 1);
  else if (e.key === 'F2' || ((e.key === 'p' || e.key === 'P') && !e.ctrlKey && !e.metaKey && !e.altKey)) openBrowser();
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
  if (!SPEC_ONLY) hist.asked();
  post({ cmd: SPEC_ONLY ? 'spec' : 'poll' });
}, 33);
