// The reverb panel's look: the committed skin, material and knob style
// (stored as plain text under "caverla."), the pending look while the skins
// sheet is open, and applying either. The skins are the generated copy of the
// synthesizer's table (`TRAMSEL_SKINS`), else the hand-written fallback.
import { clearCustomProps, setVars, replaceExtraStyle } from '../apply/apply.js';
import { plateSurface } from '../apply/plate.js';
import { SKINS_FALLBACK, REVERB_MATERIALS, REVERB_KNOB_STYLES, reverbMaterialById, reverbKnobById } from './tables.js';

export const REVERB_PREFIX = 'caverla.';

/** The skin list of the page. */
export function reverbSkins(g = globalThis) {
  const t = g.TRAMSEL_SKINS;
  return Array.isArray(t) && t.length ? t : SKINS_FALLBACK;
}

const strip = (vars) => Object.fromEntries(Object.entries(vars ?? {}).map(([k, v]) => [k.replace(/^--/, ''), v]));

export class ReverbLook {
  constructor({ storage = globalThis.localStorage, doc = globalThis.document, skins = reverbSkins() } = {}) {
    this.storage = storage;
    this.doc = doc;
    this.skins = skins;
    const read = (k, d) => { try { return storage?.getItem(REVERB_PREFIX + k) ?? d; } catch { return d; } };
    this.committed = { skin: this.skinById(read('skin', 'tramsel')).id, material: reverbMaterialById(read('material', 'original')).id,
      knob: reverbKnobById(read('knob', 'painted')).id };
    this.pending = null;
    this.sheet = null;
    this.search = '';
  }
  skinById(id) { return this.skins.find((s) => s.id === id) ?? this.skins[0]; }
  get look() { return this.pending ?? this.committed; }

  /** Applies the pending look while the sheet is open, else the committed one. */
  applyLook() {
    const doc = this.doc, root = doc.documentElement;
    const look = this.look;
    const skin = this.skinById(look.skin), material = reverbMaterialById(look.material), knob = reverbKnobById(look.knob);
    // The zoom control owns "--zoom"; wiping it would draw the panel zoomed in a box sized for 100 %.
    clearCustomProps(root, ['--zoom']);
    setVars(root, strip(skin.vars));
    setVars(root, plateSurface(skin, true));
    setVars(root, strip(material.vars));
    root.dataset.material = material.id;
    root.dataset.skin = skin.id;
    root.dataset.theme = skin.dark ? 'dark' : 'light';
    root.style.colorScheme = skin.dark ? 'dark' : 'light';
    root.dataset.knob = knob.id;
    replaceExtraStyle(doc, 'skin-extra', skin.css);
    root.style.setProperty('--sunk', skin.dark ? 'rgba(0,0,0,0.26)' : 'rgba(16,38,72,0.07)');
    root.style.setProperty('--sunk-strong', skin.dark ? 'rgba(0,0,0,0.42)' : 'rgba(16,38,72,0.13)');
    const glyph = doc.querySelector('.theme-glyph');
    if (glyph) glyph.textContent = skin.dark ? '☾' : '☀';
    if (this.sheet) {
      const c = this.committed, dirty = look.skin !== c.skin || look.material !== c.material || look.knob !== c.knob;
      this.sheet.note.textContent = dirty ? 'preview — press Apply' : 'applied';
      this.sheet.note.classList.toggle('dirty', dirty);
    }
  }

  store() {
    for (const [k, v] of Object.entries(this.committed)) {
      try { this.storage?.setItem(REVERB_PREFIX + k, v); } catch { /* applied, not kept */ }
    }
  }

  /** Opens the sheet on a pending copy of the committed look. */
  beginLook(sheet = null) {
    this.pending = { ...this.committed };
    this.search = '';
    this.sheet = sheet;
    this.sheet?.draw?.(this);
    this.applyLook();
  }
  /** Changes one part of the pending look ("skin", "material" or "knob"). */
  choose(part, id) {
    if (!this.pending) this.pending = { ...this.committed };
    this.pending[part] = id;
    this.sheet?.draw?.(this);
    this.applyLook();
  }
  commitLook() {
    if (this.pending) this.committed = { ...this.pending };
    this.store();
    this.pending = null;
    const sheet = this.sheet;
    this.sheet = null;
    this.applyLook();
    sheet?.close?.();
  }
  cancelLook() {
    this.pending = null;
    const sheet = this.sheet;
    this.sheet = null;
    this.applyLook();
    sheet?.close?.();
  }
  /** The top bar's "Bright / Dark" button and F5: stored at once; answers the new skin. */
  toggleDark() {
    const cur = this.skinById(this.committed.skin);
    let next;
    if (cur.id === 'tramsel') next = 'tramsel-light';
    else if (cur.id === 'tramsel-light') next = 'tramsel';
    else if (cur.dark) next = (this.skins.find((s) => !s.dark) ?? this.skins[0]).id;
    else next = 'tramsel';
    this.committed = { ...this.committed, skin: next };
    if (this.pending) this.pending.skin = next;
    this.store();
    this.sheet?.draw?.(this);
    this.applyLook();
    return this.skinById(next);
  }
  /** Skins whose name contains the trimmed search text, ignoring case. */
  shownSkins(text = this.search) {
    const t = String(text).trim().toLowerCase();
    return t ? this.skins.filter((s) => s.name.toLowerCase().includes(t)) : this.skins;
  }
}

export { REVERB_MATERIALS, REVERB_KNOB_STYLES, SKINS_FALLBACK };
