// The synthesizer panel's look: skin, plate surface, material and knob style,
// stored under "tonewright." as JSON text. The panel page makes one
// `SynthLook` at start-up and calls `selectSkin(currentSkin().id)` before it
// builds the panel.
import { builtinSkins, findSkin, hasVar } from '../table/skins.js';
import { clearCustomProps, setVars, replaceExtraStyle } from '../apply/apply.js';
import { plateSurface } from '../apply/plate.js';
import { storedCustomSkins } from '../tools/skinfile.js';
import { materialById, knobStyleById, knobSheetCss, KNOB_STYLES } from './materials.js';

export const SYNTH_PREFIX = 'tonewright.';
export const SKINS = builtinSkins('synth');

/** Reads and writes "tonewright." settings; unreadable values give the default, failed writes are dropped. */
export function synthSettings(storage = globalThis.localStorage) {
  return {
    read(name, fallback) {
      try {
        const raw = storage?.getItem(SYNTH_PREFIX + name);
        return raw === null || raw === undefined ? fallback : JSON.parse(raw);
      } catch { return fallback; }
    },
    write(name, value) {
      try { storage?.setItem(SYNTH_PREFIX + name, JSON.stringify(value)); } catch { /* full or disabled storage: applied, not kept */ }
    },
  };
}

/** Sets a material's variables, `data-material` and its "material-extra" rules. */
export function applyMaterial(material, doc = document) {
  const root = doc.documentElement;
  setVars(root, Object.fromEntries(Object.entries(material.vars).map(([k, v]) => [k.replace(/^--/, ''), v])));
  root.dataset.material = material.id;
  replaceExtraStyle(doc, 'material-extra', material.css);
}

/** Makes sure the knob style sheet exists (built once per page) and sets `data-knob`. */
export function applyKnobStyle(style, doc = document) {
  if (!doc.getElementById('knob-sheet')) {
    const st = doc.createElement('style');
    st.id = 'knob-sheet';
    st.textContent = knobSheetCss(KNOB_STYLES);
    doc.head.append(st);
  }
  doc.documentElement.dataset.knob = style.id;
}

export class SynthLook {
  constructor({ storage = globalThis.localStorage, doc = globalThis.document } = {}) {
    this.settings = synthSettings(storage);
    this.doc = doc;
  }
  allSkins() { return [...SKINS, ...storedCustomSkins(this.settings.read('customSkins', []))]; }
  skinById(id) { return findSkin(this.allSkins(), id); }
  currentSkin() { return this.skinById(this.settings.read('skin', 'tramsel')); }
  storedMaterial() { return materialById(this.settings.read('material', 'original')); }
  storedKnobStyle() { return knobStyleById(this.settings.read('knobStyle', 'painted')); }

  /** Skin variables, the plate surface where the skin leaves it, the stored material and knob style, scheme and rules. */
  applySkin(skin, material = this.storedMaterial(), knob = this.storedKnobStyle()) {
    const doc = this.doc, root = doc.documentElement;
    clearCustomProps(root);
    setVars(root, skin.vars);
    const plate = plateSurface(skin);
    setVars(root, Object.fromEntries(Object.entries(plate).filter(([k]) => !hasVar(skin.vars, k))));
    applyMaterial(material, doc);
    applyKnobStyle(knob, doc);
    root.style.colorScheme = skin.dark ? 'dark' : 'light';
    root.dataset.theme = skin.dark ? 'dark' : 'light';
    root.dataset.skin = skin.id;
    replaceExtraStyle(doc, 'skin-extra', skin.css);
  }
  previewSkin(id) { const s = this.skinById(id); this.applySkin(s); return s; }
  selectSkin(id) {
    const s = this.skinById(id);
    this.applySkin(s);
    this.settings.write('skin', s.id);
    return s;
  }
  /** The top bar's "Bright / Dark" button and F5. */
  toggleDarkSkin(skin = this.currentSkin()) { return this.selectSkin(skin.dark ? 'tramsel-light' : 'tramsel'); }
}
