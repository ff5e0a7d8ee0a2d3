// The page's application shell: start-up, the hooks the modules call back
// through, the title bar and footer, zoom, tooltips, the settings and about
// dialogs, the progress listener and the few things that differ in a host.
import { call, listen, insideHost } from './ipc.js';
import { tr, chooseLanguage, setCurrentLanguage, currentCode, loadTable, linkHanFonts, makeLanguageBox } from './i18n.js';
import { settings, readSetting, writeSetting } from './settings.js';
import {
  wireApp, setPatchMirror, getMirror, setStatusLine, showStatus, recordChangeAnswer, nextRequestSeq, rebuildPanel,
} from './mirror.js';
import * as ps from './patchstate.js';
import { initPatch, completePerformanceRoutes, ensurePluckVibrato, migrateStoredLevel } from './prepare.js';
import { el, capturePointer, button, makeLedButton, openDialog, applyGlow, busyDial, stageLabel, previewGlow, dialogOpen } from './widgets.js';
import { controlSetters } from './shared.js';
import {
  layoutArea, UPPER_DEFAULT, LOWER_DEFAULT, resetLayout, registerShortcut, installShortcuts, installUndoKeys, defaultOf, inTextField,
} from './layout.js';
import { upperSections, lowerSections, refreshOscStates, valueOf } from './sections.js';
import { clsCard, onClsStatus } from './clspanel.js';
import { arpCard, seqCard, newSeqState } from './arpseq.js';
import { genCard } from './genmusic.js';
import { makeKeyboard, releaseAllKeys } from './keyboard.js';
import { makeScope, scopeFeed, poller } from './scope.js';
import { makeLearnBar, installMidiLearn, startMidiPanel, openMidiBox } from './midipanel.js';
import { openBrowser as openPatchBrowser, configureBrowser, browserOpen, selectFolderAfterReload } from './browser.js';
import { configureBankDialogs, openExportDialog, startImport, installBankDrops } from './bankdialogs.js';
import { openSaveDialog as openSavePatchDialog } from './savedialog.js';
import { openFxPresets } from './fxpresets.js';
import { SynthLook } from '../../../skins/synth/panel.js';
import { openSkinsDialog } from '../../../skins/synth/dialog.js';

// ---- zoom -------------------------------------------------------------------------------

export const ZOOM_STEPS = Array.from({ length: 56 }, (_, k) => Math.round((0.25 + 0.05 * k) * 100) / 100);
export function snapZoom(f) {
  if (typeof f !== 'number' || !Number.isFinite(f) || f <= 0) return 1.2;
  const c = Math.min(3, Math.max(0.25, f));
  let best = ZOOM_STEPS[0];
  for (const s of ZOOM_STEPS) if (Math.abs(s - c) < Math.abs(best - c) - 1e-9) best = s;
  return best;
}
export const zoomIn = (f) => ZOOM_STEPS.find((s) => s > f + 0.001) ?? ZOOM_STEPS[ZOOM_STEPS.length - 1];
export const zoomOut = (f) => [...ZOOM_STEPS].reverse().find((s) => s < f - 0.001) ?? ZOOM_STEPS[0];
export const zoomLabel = (f) => `${Math.round(f * 100)}%`;
/** The stored zoom at start, with the one-time raise of old factors of 1 or less. */
export function startZoom(store = settings) {
  let z = store.read('zoom', 1.2);
  if (store.read('zoomDefaultMigrated', false) !== true) {
    if (typeof z !== 'number' || z <= 1) z = 1.2;
    store.write('zoomDefaultMigrated', true);
    store.write('zoom', z);
  }
  return snapZoom(z);
}

let zoom = 1.2;
let zoomLabelEl = null, zoomBox = null;
async function applyZoom(f) {
  const root = document.documentElement;
  try {
    await globalThis.__TRAMSEL_SHELL__.webview.setZoom(f);
    root.style.zoom = '';
  } catch {
    root.style.zoom = f === 1 ? '' : String(f);
  }
}
export function setZoom(f) {
  zoom = snapZoom(f);
  writeSetting('zoom', zoom);
  applyZoom(zoom);
  if (zoomLabelEl) {
    zoomLabelEl.textContent = zoomLabel(zoom);
    zoomBox.classList.toggle('zoomed', zoomLabelEl.textContent !== '100%');
  }
  globalThis.dispatchEvent(new Event('resize'));
}

// ---- tooltips ---------------------------------------------------------------------------

const titles = new WeakMap();
let tooltipsOn = true;
export function setTooltips(on, root = document.body) {
  tooltipsOn = !!on;
  for (const e of root.querySelectorAll('[title], [data-tip]')) {
    if (!tooltipsOn) {
      if (e.title) { titles.set(e, e.title); e.dataset.tip = '1'; e.title = ''; }
    } else if (titles.has(e)) { e.title = titles.get(e); }
  }
}

// ---- audio status -------------------------------------------------------------------------

export function audioStatusText(s) {
  if (!s || !s.running) return tr('No audio device — the controls are not connected');
  const parts = [`${s.device} · ${(s.sampleRate / 1000).toFixed(1)} kHz`];
  if (typeof s.bufferFrames === 'number') parts.push(tr('{n} samples ({ms} ms)', { n: s.bufferFrames, ms: ((s.bufferFrames / s.sampleRate) * 1000).toFixed(1) }));
  if (s.frames > 0) {
    const silent = !(s.peak > 0.000001) || 20 * Math.log10(s.peak) <= -60;
    parts.push(silent ? tr('out: silent') : tr('out {db} dB', { db: (20 * Math.log10(s.peak)).toFixed(1) }));
  } else parts.push(tr('out: callback idle'));
  parts.push(`MIDI: ${s.midi?.device ?? tr('none')}`);
  return parts.join(' · ');
}

// ---- the app -----------------------------------------------------------------------------

const look = new SynthLook();
const ui = { rebuild: null, oscMeters: [], masterVu: null, finalVu: null, spectrumCanvas: null, scope: null };
const seqState = newSeqState();
let upperEl, lowerEl, workspace;
// The generative panel keeps its own settings and is built once; patch rebuilds move it along.
let genPanel = null;

function rebuildPanels(doc) {
  controlSetters.clear();
  const upper = upperSections(doc, ui);
  layoutArea(upperEl, upper, UPPER_DEFAULT, 'panelLayout');
  genPanel ??= genCard();
  const cards = [['arp', arpCard(doc)], ['seq', seqCard(doc, seqState)], ['gen', genPanel.element], ['cls', clsCard()]];
  layoutArea(lowerEl, lowerSections(doc, ui, cards), LOWER_DEFAULT, 'bottomLayout2');
  const holder = document.getElementById('mix-scope');
  if (holder && ui.scope) holder.append(ui.scope);
  refreshOscStates(doc);
  if (!tooltipsOn) setTooltips(false);
  import('./midipanel.js').then((m) => m.repaint());
}
ui.rebuild = (doc) => rebuildPanels(doc);
seqState.rebuild = () => rebuildPanels(getMirror());

wireApp({
  rebuildPanel: rebuildPanels,
  schedulePatchSave: ps.schedulePatchSave,
  queueHistory: ps.queueHistory,
  resetHistory: ps.resetHistory,
  markPatchClean: ps.markPatchClean,
  paintPatchBar: ps.paintPatchBar,
  forgetPatchList: ps.forgetPatchList,
  defaultOf,
});

function tbButton(text, colour, title) {
  const b = makeLedButton(text, colour, 'tb-button');
  b.title = title;
  return b;
}

function buildTitleBar() {
  const bar = el('header', 'titlebar');
  const brand = button('', 'brand', tr('About Tonewright (F4)'));
  const icon = el('img', 'brand-icon'); icon.src = './brand-icon.svg'; icon.alt = '';
  const word = el('img', 'brand-word'); word.src = './brand-word.svg'; word.alt = 'Tonewright';
  const version = el('span', 'brand-version');
  version.title = tr('The version you are running');
  call('shell:app|version').then((v) => { version.textContent = `v${v}`; }, () => { version.textContent = ''; });
  brand.append(icon, word, version);
  brand.addEventListener('click', openAbout);
  // Patch bar
  const pbar = el('div', 'patch-bar');
  const prev = button('◀', 'pb-step', tr('Previous patch in this folder'));
  prev.addEventListener('click', () => ps.stepPatchInFolder(-1));
  const label = button('', 'pb-label', tr('Browse every patch, by style, with favourites'));
  const dot = el('span', 'pb-dot'); dot.title = tr('Edited since it was loaded or saved');
  const name = el('span', 'pb-name'), category = el('span', 'pb-category');
  label.append(dot, name, category);
  label.addEventListener('click', openBrowser);
  const next = button('▶', 'pb-step', tr('Next patch in this folder'));
  next.addEventListener('click', () => ps.stepPatchInFolder(1));
  const ab = button('B', 'pb-ab');
  ab.addEventListener('click', () => ps.toggleCompare());
  pbar.append(prev, label, next, ab);
  // Groups
  const undo = button(tr('Undo'), 'tb-button', `${tr('Undo')} (Ctrl+Z)`);
  const redo = button(tr('Redo'), 'tb-button', `${tr('Redo')} (Ctrl+Shift+Z)`);
  undo.disabled = redo.disabled = true;
  undo.addEventListener('click', () => ps.stepHistory(-1));
  redo.addEventListener('click', () => ps.stepHistory(1));
  ps.configurePatchState({ ui: { undo, redo, bar: pbar, name, category, ab }, openBrowser });
  const grp = (...kids) => { const g = el('div', 'tb-group'); g.append(...kids); return g; };
  const patches = tbButton(tr('Patches'), 'pink', tr('Browse every patch, by style, with favourites'));
  patches.addEventListener('click', openBrowser);
  const save = tbButton(tr('Save'), 'green', tr('Save the current patch under a name, a category and a mood'));
  save.addEventListener('click', openSaveDialog);
  const mutate = tbButton(tr('Mutate'), 'amber', tr('Nudge the current patch: tuning, cutoff, envelope times and effect depth. The oscillators, the filter type and the character stay.'));
  mutate.addEventListener('click', () => ps.mutatePatch());
  const fxPresets = makeLedButton(tr('FX Presets'), 'amber', 'tb-button fxp-open');
  fxPresets.title = tr('Browse 200 factory FX chains and your own: reverbs, spaces, guitar rigs, tape, and the strange ones');
  fxPresets.addEventListener('click', () => openFxPresets());
  const fxGroup = grp(fxPresets);
  fxGroup.setAttribute('aria-label', 'FX');
  const keyboardBtn = tbButton(tr('Keyboard'), 'cyan', tr('Show or hide the on-screen keyboard'));
  const kbShown = () => !document.getElementById('keyboard')?.hidden;
  keyboardBtn.classList.toggle('on', true);
  keyboardBtn.addEventListener('click', () => {
    const k = document.getElementById('keyboard');
    if (!k) return;
    k.hidden = !k.hidden;
    keyboardBtn.classList.toggle('on', kbShown());
    globalThis.dispatchEvent(new Event('resize'));
  });
  // Zoom control
  zoomBox = el('div', 'zoom-control');
  zoomBox.title = tr('Zoom the whole interface');
  const zOut = button('−', 'zoom-out', tr('Zoom out (Ctrl+−)'));
  zoomLabelEl = button(zoomLabel(zoom), 'zoom-label', tr('Reset zoom (Ctrl+0)'));
  const zIn = button('+', 'zoom-in', tr('Zoom in (Ctrl++)'));
  for (const b of [zOut, zoomLabelEl, zIn]) b.tabIndex = -1;
  zOut.addEventListener('click', () => setZoom(zoomOut(zoom)));
  zIn.addEventListener('click', () => setZoom(zoomIn(zoom)));
  zoomLabelEl.addEventListener('click', () => setZoom(1.2));
  zoomBox.append(zOut, zoomLabelEl, zIn);
  zoomBox.classList.toggle('zoomed', zoomLabelEl.textContent !== '100%');
  const skins = tbButton(tr('Skins'), 'amber', tr('Choose the look of the interface'));
  skins.addEventListener('click', () => openSkinsDialog(look, { tr }));
  const bright = tbButton(tr('Bright / Dark'), 'green', tr('Switch between the dark and bright skin'));
  bright.addEventListener('click', () => look.toggleDarkSkin());
  const reset = tbButton(tr('UI Reset'), 'cyan', tr('Put every panel back in its default place and size'));
  reset.addEventListener('click', resetLayout);
  const settingsBtn = tbButton(tr('Settings'), 'cyan', tr('Audio device, MIDI input and tooltips'));
  settingsBtn.addEventListener('click', openSettings);
  const midi = tbButton(tr('MIDI'), 'cyan', tr('Teach your keyboard what to control, and load a map for it'));
  midi.addEventListener('click', () => openMidiBox());
  bar.append(brand, pbar, grp(undo, redo), grp(patches, save, mutate), fxGroup, grp(keyboardBtn, zoomBox, skins, bright, reset),
    grp(settingsBtn, midi), makeLanguageBox(settings));
  // F7 is registered first: the keyboard button leads the view group.
  registerShortcut(keyboardBtn, 'F7', tr('Keyboard'), () => keyboardBtn.click());
  registerShortcut(patches, 'F2', tr('Patches'), openBrowser);
  registerShortcut(save, 'F1', tr('Save'), openSaveDialog);
  registerShortcut(mutate, 'F8', tr('Mutate'), () => ps.mutatePatch());
  registerShortcut(skins, 'F10', tr('Skins'), () => skins.click());
  registerShortcut(bright, 'F5', tr('Bright / Dark'), () => bright.click());
  registerShortcut(settingsBtn, 'F3', tr('Settings'), openSettings);
  registerShortcut(null, 'F4', tr('About Tonewright'), openAbout);
  return bar;
}

function openBrowser() { openPatchBrowser().catch((e) => showStatus(String(e))); }
function openSaveDialog() { openSavePatchDialog().catch((e) => showStatus(String(e))); }

function buildFooter() {
  const foot = el('footer', 'footer');
  const render = makeLedButton(tr('Render demo WAV'), 'cyan', 'primary');
  render.title = tr('Write the current patch to a short WAV file, as a sound check');
  render.addEventListener('click', () => call('render', { outPath: 'tonewright-demo.wav' })
    .then((p) => showStatus(tr('Rendered {path}', { path: p })), (e) => showStatus(String(e))));
  const off = makeLedButton(tr('All notes off'), 'red');
  off.title = tr('Silence everything immediately');
  off.addEventListener('click', () => { releaseAllKeys(); call('all_notes_off', {}).catch((e) => showStatus(String(e))); });
  const status = el('div', 'status-line');
  status.id = 'status';
  status.setAttribute('role', 'status');
  setStatusLine(status);
  foot.append(render, off, status);
  return foot;
}

function buildDivider() {
  const d = el('div', 'split-divider');
  d.setAttribute('role', 'separator');
  d.setAttribute('aria-orientation', 'horizontal');
  d.title = tr('Drag to scroll the whole synth (double-click or Tab: jump between top and bottom)');
  let y = null;
  d.addEventListener('pointerdown', (e) => { y = e.clientY; capturePointer(d, e); });
  d.addEventListener('pointermove', (e) => { if (y !== null) { workspace.scrollTop -= (e.clientY - y) / zoom; y = e.clientY; } });
  d.addEventListener('pointerup', () => { y = null; });
  const jump = () => {
    const at = d.offsetTop - workspace.offsetTop;
    workspace.scrollTo({ top: workspace.scrollTop >= at - 4 ? 0 : at, behavior: 'smooth' });
  };
  d.addEventListener('dblclick', jump);
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
    if (dialogOpen() || busyDial.isOpen() || inTextField(e.target)) return;
    e.preventDefault();
    jump();
  });
  return d;
}

async function openSettings() {
  const d = openDialog(tr('Settings'));
  const shownTooltips = readSetting('tooltips', true), shownGlow = readSetting('coloredGlow', true), shownSize = readSetting('glowSize', 'soft');
  const rowOf = (label, input) => { const r = el('label', 'settings-row'); r.append(el('span', '', label), input); return r; };
  const list = async (cmd) => { try { return await call(cmd, {}); } catch { return []; } };
  const devices = await list('list_audio_devices');
  const inputs = await list('list_midi_inputs');
  const sel = (items) => {
    const s = el('select');
    if (!items.length) { const o = el('option', '', tr('None found')); o.value = ''; s.append(o); }
    for (const i of items) { const o = el('option', '', i); o.value = i; s.append(o); }
    return s;
  };
  const out = sel(devices), midiIn = sel(inputs);
  const rate = el('select'), buffer = el('select');
  const fillOptions = async () => {
    let opt = {};
    try { opt = await call('audio_options', { device: out.value }); } catch { /* defaults */ }
    rate.replaceChildren(Object.assign(el('option', '', tr('Default')), { value: '' }));
    for (const r of opt.rates ?? []) rate.append(Object.assign(el('option', '', `${(r / 1000).toFixed(1)} kHz`), { value: String(r) }));
    const at = opt.defaultRate ?? 48000;
    buffer.replaceChildren(Object.assign(el('option', '', tr('Default')), { value: '' }));
    for (let n = 32; n <= 4096; n *= 2) {
      if ((opt.bufferMin ?? 0) > n || (opt.bufferMax ?? Infinity) < n) continue;
      buffer.append(Object.assign(el('option', '', tr('{n} samples ({ms} ms)', { n, ms: ((n / at) * 1000).toFixed(1) })), { value: String(n) }));
    }
  };
  await fillOptions();
  out.addEventListener('change', fillOptions);
  const tips = el('input'); tips.type = 'checkbox'; tips.checked = shownTooltips; tips.title = tr('Show help bubbles when hovering over a control');
  const glow = el('input'); glow.type = 'checkbox'; glow.checked = shownGlow;
  const size = el('select');
  for (const [v, t] of [['soft', tr('Soft')], ['small', tr('Small')]]) size.append(Object.assign(el('option', '', t), { value: v }));
  size.value = shownSize;
  glow.addEventListener('change', () => previewGlow(glow.checked, size.value));
  size.addEventListener('change', () => previewGlow(glow.checked, size.value));
  const pw = el('input'); pw.type = 'password'; pw.placeholder = soundbankPassword ? '••••••••' : tr('None set');
  pw.title = tr('Used to encrypt the .qel banks you export');
  const pwSave = button(tr('Save'), 'small-button');
  pwSave.addEventListener('click', () => { soundbankPassword = pw.value; pw.value = ''; pw.placeholder = '••••••••'; showStatus(tr('Soundbank password saved')); });
  const pwRow = el('div', 'settings-row'); pwRow.append(el('span', '', tr('Soundbank password')), pw, pwSave);
  d.body.append(rowOf(tr('Audio output'), out), rowOf(tr('Sample rate'), rate), rowOf(tr('Buffer size'), buffer), rowOf(tr('MIDI input'), midiIn),
    rowOf(tr('Tooltips'), tips), rowOf(tr('Colored glow'), glow), rowOf(tr('Glow size'), size), pwRow);
  const buttons = el('div', 'dialog-buttons');
  const cancel = makeLedButton(tr('Cancel'), 'red');
  const apply = makeLedButton(tr('Apply'), 'cyan', 'primary');
  cancel.addEventListener('click', () => { setTooltips(shownTooltips); applyGlow(shownGlow, shownSize); d.dismiss(); });
  apply.addEventListener('click', async () => {
    writeSetting('tooltips', tips.checked);
    setTooltips(tips.checked);
    writeSetting('coloredGlow', glow.checked);
    writeSetting('glowSize', size.value);
    applyGlow();
    if (out.value) { try { await call('set_audio_device', { name: out.value }); writeSetting('audioDevice', out.value); } catch (e) { showStatus(String(e)); } }
    const prefs = { sampleRate: rate.value ? Number(rate.value) : null, bufferFrames: buffer.value ? Number(buffer.value) : null };
    const stored = readSetting('streamPrefs', { sampleRate: null, bufferFrames: null });
    if (stored?.sampleRate !== prefs.sampleRate || stored?.bufferFrames !== prefs.bufferFrames) {
      try { await call('set_audio_config', prefs); writeSetting('streamPrefs', prefs); } catch (e) { showStatus(String(e)); }
    }
    if (midiIn.value) call('set_midi_input', { name: midiIn.value }).then(() => writeSetting('midiInput', midiIn.value), () => {});
    d.dismiss();
    refreshAudioStatus();
  });
  buttons.append(cancel, apply);
  d.body.append(buttons);
}
// Kept in page memory only: it never reaches storage, a log or an error text.
let soundbankPassword = '';

async function openAbout() {
  const d = openDialog(tr('About Tonewright'));
  let v = null;
  try { v = await call('shell:app|version'); } catch { /* unknown */ }
  const icon = el('img', 'about-icon'); icon.src = './brand-icon.svg'; icon.alt = '';
  const site = button(tr('Web site'), 'small-button');
  site.addEventListener('click', () => call('open_url', { url: 'https://tonewright.tramsel.app/' }).catch((e) => showStatus(String(e))));
  const close = makeLedButton(tr('Close'), 'cyan', 'primary');
  close.addEventListener('click', () => d.close());
  d.body.append(icon, el('div', 'about-label', tr('About')), el('h3', '', 'Tonewright'),
    el('div', '', v ? tr('Version {v}', { v }) : tr('Version unknown')),
    el('p', '', tr('A dual-engine wavetable and FM synthesizer in the spirit of the great hardware wavetable synths.')),
    el('p', 'about-credits', tr('Made by the Tramsel team.')), site, close);
}

async function refreshAudioStatus() {
  try { showStatus(audioStatusText(await call('audio_status', {}))); } catch { /* the line stays */ }
}

function onProgress(p) {
  if (!p || typeof p !== 'object') return;
  if (p.stage === 'done') { busyDial.end(); return; }
  busyDial.begin();
  busyDial.set(stageLabel(p.stage), p.percent);
}

function installPageHandlers() {
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && ['p', 's', 'u', 'f'].includes(e.key.toLowerCase())) { e.preventDefault(); e.stopImmediatePropagation(); }
  }, true);
  document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey)) return;
    if (['+', '='].includes(e.key) || e.code === 'NumpadAdd') { e.preventDefault(); setZoom(zoomIn(zoom)); }
    else if (['-', '_'].includes(e.key) || e.code === 'NumpadSubtract') { e.preventDefault(); setZoom(zoomOut(zoom)); }
    else if (e.key === '0' || e.code === 'Numpad0') { e.preventDefault(); setZoom(1.2); }
  });
  document.addEventListener('wheel', (e) => {
    if (!e.ctrlKey) return;
    e.preventDefault();
    setZoom(e.deltaY < 0 ? zoomIn(zoom) : zoomOut(zoom));
  }, { passive: false });
}

export async function startApp(root) {
  setCurrentLanguage(chooseLanguage(readSetting('lang', '')));
  document.documentElement.lang = currentCode();
  linkHanFonts(currentCode());
  // The table is in before the first text is made, so nothing is drawn twice.
  await loadTable(currentCode());
  installPageHandlers();
  // 1. Skin, glow, zoom.
  look.selectSkin(look.currentSkin().id);
  applyGlow();
  zoom = startZoom();
  if (zoom !== 1) applyZoom(zoom);
  writeSetting('splitHeight', -1);
  writeSetting('splitTouched', 0);
  tooltipsOn = readSetting('tooltips', true) !== false;
  ps.restoreLoadedPatch();
  // 2. Window geometry (refused inside a host).
  const size = readSetting('windowSize', null);
  if (size && size.width > 200 && size.height > 200 && !insideHost()) {
    if (size.height < 900 && !readSetting('winHeightMigrated', false)) { size.height = 1000; writeSetting('winHeightMigrated', true); }
  }
  // 3. The default document under the back end's.
  let doc = initPatch();
  try { doc = { ...doc, ...(await call('get_params', {})) }; } catch { /* the default stays */ }
  // 4. Outside a host the last edited patch comes back from page storage.
  const stored = insideHost() ? null : readSetting('patch', null);
  if (stored && typeof stored === 'object') {
    let next = { ...doc, ...migrateStoredLevel(stored) };
    if (readSetting('perfRoutesVersion', 0) < 2) { next.mods = completePerformanceRoutes(next.mods); writeSetting('perfRoutesVersion', 2); }
    next = ensurePluckVibrato(next);
    try { doc = await call('set_all', { params: next }); } catch { /* as it was */ }
  } else writeSetting('perfRoutesVersion', 2);
  // 5. Mirror, cabinet file, history, undo keys.
  setPatchMirror(doc);
  const ir = readSetting('ampIrPath', null);
  if (typeof ir === 'string' && ir && doc.fx?.ampCab === 'user') call('load_amp_ir', { path: ir }).catch(() => {});
  ps.resetHistory(doc);
  installUndoKeys(() => ps.stepHistory(-1), () => ps.stepHistory(1));
  // 6-9. Keyboard, areas, title bar, scope, divider, footer.
  const title = buildTitleBar();
  const keyboard = makeKeyboard();
  upperEl = el('div', 'panel');
  lowerEl = el('div', 'bottom-row');
  ui.scope = makeScope(el('div'));
  workspace = el('main', 'workspace');
  workspace.id = 'workspace';
  const footer = buildFooter();
  workspace.append(upperEl, keyboard, buildDivider(), lowerEl);
  root.replaceChildren(title, makeLearnBar(), workspace, footer);
  rebuildPanels(doc);
  installShortcuts();
  configureBrowser({ openExport: openExportDialog, startImport: () => startImport() });
  configureBankDialogs({ password: () => soundbankPassword, browserOpen, reloadBrowser: (key) => selectFolderAfterReload?.(key) });
  installBankDrops();
  ps.paintPatchBar();
  if (readSetting('pbDocked', false) === true && readSetting('pbDockOpen', false) === true) openBrowser();
  listen('patch-progress', onProgress).then(async () => {
    try { const p = await call('patch_progress_state', {}); if (p && typeof p === 'object' && p.stage !== 'done') onProgress(p); } catch { /* none */ }
  }, () => {});
  if (!tooltipsOn) setTooltips(false);
  (async () => {
    if (!(doc.oscs ?? []).some((o) => String(o.source).startsWith('wt:') && !o.wtName)) return;
    try {
      const groups = await call('list_wavetables', {});
      const names = new Map();
      for (const g of groups) for (const e of g.entries) names.set(`wt:${e.index}`, e.name);
      for (const o of getMirror().oscs ?? []) if (names.has(o.source) && !o.wtName) o.wtName = names.get(o.source);
    } catch { /* names stay empty */ }
  })();
  // 10. Audio status every second.
  refreshAudioStatus();
  setInterval(refreshAudioStatus, 1000);
  // 11. Meters; the stored device choices; geometry; save on hide.
  const meters = poller(async () => {
    const m = await call('meters', {});
    m.osc?.forEach((v, i) => ui.oscMeters[i]?.setLevel(v));
    const peak = Math.max(m.vu?.[0] ?? 0, m.vu?.[1] ?? 0);
    ui.masterVu?.setLevel(peak);
    ui.finalVu?.setLevel(peak);
    if (Array.isArray(m.seq)) seqState.onPositions?.(m.seq);
    if (m.gen) genPanel?.onMeters(m.gen);
    onClsStatus(m.cls);
  }, 60);
  meters.start();
  scopeFeed(() => ui.scope, () => ui.spectrumCanvas).start();
  for (const [key, cmd, args] of [['audioDevice', 'set_audio_device', (v) => ({ name: v })], ['streamPrefs', 'set_audio_config', (v) => v],
    ['midiInput', 'set_midi_input', (v) => ({ name: v })]]) {
    const v = readSetting(key, null);
    if (v !== null) call(cmd, args(v)).catch(() => {});
  }
  document.addEventListener('visibilitychange', () => { if (document.hidden && getMirror()) ps.storePatchNow(getMirror()); });
  // 12. Events.
  listen('midi-changes', (changes) => {
    recordChangeAnswer(nextRequestSeq(), changes);
    ps.refreshLiveKnobs(getMirror(), valueOf, () => refreshOscStates(getMirror()));
  }).catch(() => {});
  listen('midi-param', (p) => {
    const set = controlSetters.get(p?.name);
    if (set && typeof p.value === 'number' && Number.isFinite(p.value)) set(p.value);
    else rebuildPanel(getMirror());
  }).catch(() => {});
  listen('midi-action', (a) => { if (a === 'undo') ps.stepHistory(-1); else if (a === 'redo') ps.stepHistory(1); }).catch(() => {});
  installMidiLearn();
  startMidiPanel((ev, fn) => listen(ev, fn).catch(() => {}));
  root.dataset.ready = '1';
}
