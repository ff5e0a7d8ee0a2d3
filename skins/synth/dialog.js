// The synthesizer panel's "Skins" dialog: every built-in skin as a swatch,
// the materials and the knob styles. Choices preview at once; only Apply
// stores them, and any other way out puts back what was in use.
import { SKINS, applyKnobStyle } from './panel.js';
import { MATERIALS, KNOB_STYLES } from './materials.js';

const h = (doc, tag, cls, attrs = {}, ...kids) => {
  const e = doc.createElement(tag);
  if (cls) e.className = cls;
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  for (const k of kids) e.append(k);
  return e;
};

/** The painted knob's chip: the knob gradient of the skin in use. */
const PAINTED_CHIP = 'radial-gradient(circle at 35% 30%, var(--knob-top, #edf1f4) 0%, var(--knob-bot, #99a1aa) 100%)';

/**
 * Opens the dialog over the panel (the top bar's "Skins" button or F10).
 * `tr` is the panel's translation; answers true when the choice was applied.
 */
export function openSkinsDialog(look, { tr = (s) => s, doc = look.doc } = {}) {
  const inUse = { skin: look.currentSkin(), material: look.storedMaterial(), knob: look.storedKnobStyle() };
  const chosen = { ...inUse };
  let settle;
  const done = new Promise((r) => (settle = r));

  const grid = h(doc, 'div', 'swatch-grid', { role: 'listbox' });
  const skinButtons = SKINS.map((s) => {
    const chip = h(doc, 'span', 'swatch-chip');
    chip.style.background = s.vars['app-bg'] ?? s.vars.bg ?? '#000';
    const dot = h(doc, 'span', 'swatch-dot');
    dot.style.background = s.vars.accent ?? '#fff';
    const name = h(doc, 'span', 'swatch-name');
    name.textContent = s.name;
    const b = h(doc, 'button', 'swatch' + (s.id === inUse.skin.id ? ' selected' : ''), { type: 'button', 'data-id': s.id, title: s.name }, chip, dot, name);
    b.addEventListener('click', () => {
      chosen.skin = s;
      look.applySkin(s, chosen.material, chosen.knob);
      for (const x of skinButtons) x.classList.toggle('selected', x === b);
    });
    grid.append(b);
    return b;
  });

  const radioList = (title, items, key, chipOf, apply) => {
    const list = h(doc, 'div', 'material-list', { role: 'radiogroup', 'aria-label': tr(title) });
    const head = h(doc, 'div', 'material-title');
    head.textContent = tr(title);
    list.append(head);
    const buttons = items.map((it) => {
      const chip = h(doc, 'span', 'material-chip');
      chipOf(it, chip);
      const name = h(doc, 'span', 'material-name'); name.textContent = tr(it.name);
      const note = h(doc, 'span', 'material-note'); note.textContent = tr(it.note);
      const b = h(doc, 'button', 'material-btn', { type: 'button', role: 'radio', 'aria-checked': String(it.id === chosen[key].id), 'data-id': it.id }, chip, h(doc, 'span', 'material-text', {}, name, note));
      b.addEventListener('click', () => {
        chosen[key] = it;
        apply(it);
        for (const x of buttons) x.setAttribute('aria-checked', String(x === b));
      });
      list.append(b);
      return b;
    });
    return list;
  };
  const materialChip = (m, chip) => {
    if (m.id === 'original') { chip.style.background = 'var(--panel-bg, var(--panel))'; return; }
    chip.style.background = m.vars['group-bg'] ?? 'var(--panel)';
    if (m.vars['plate-hi']) chip.style.boxShadow = `inset 1px 1px 0 ${m.vars['plate-hi']}, inset -1px -1px 0 ${m.vars['plate-lo'] ?? 'rgba(0,0,0,.4)'}`;
  };
  const knobChip = (k, chip) => {
    if (k.image) { chip.style.background = `url("${k.image}") center / contain no-repeat`; return; }
    chip.style.background = PAINTED_CHIP;
    chip.style.boxShadow = 'inset 0 1px 0 rgba(255,255,255,.45), inset 0 -2px 3px rgba(0,0,0,.45)';
    chip.style.borderRadius = '50%';
  };
  const materials = radioList('Material', MATERIALS, 'material', materialChip, (m) => look.applySkin(chosen.skin, m, chosen.knob));
  const knobs = radioList('Knobs', KNOB_STYLES, 'knob', knobChip, (k) => applyKnobStyle(k, doc));

  const close = (apply) => {
    doc.removeEventListener('keydown', onKey, true);
    backdrop.remove();
    if (apply) {
      look.settings.write('material', chosen.material.id);
      look.settings.write('knobStyle', chosen.knob.id);
      look.selectSkin(chosen.skin.id);
    } else look.applySkin(look.currentSkin());
    settle(!!apply);
  };
  const onKey = (e) => { if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(false); } };

  const title = h(doc, 'div', 'modal-title'); title.textContent = tr('Skins');
  const x = h(doc, 'button', 'modal-close', { type: 'button', 'aria-label': tr('Close') }); x.textContent = '×';
  x.addEventListener('click', () => close(false));
  const cancel = h(doc, 'button', 'btn', { type: 'button' }); cancel.textContent = tr('Cancel');
  cancel.addEventListener('click', () => close(false));
  const ok = h(doc, 'button', 'btn primary', { type: 'button' }); ok.textContent = tr('Apply');
  ok.addEventListener('click', () => close(true));
  const modal = h(doc, 'div', 'modal modal-skins', { role: 'dialog', 'aria-modal': 'true' },
    h(doc, 'div', 'modal-head', {}, title, x),
    h(doc, 'div', 'modal-body skins-layout', {}, grid, materials, knobs),
    h(doc, 'div', 'modal-foot', {}, cancel, ok));
  const backdrop = h(doc, 'div', 'modal-backdrop', {}, modal);
  backdrop.addEventListener('mousedown', (e) => { if (e.target === backdrop) close(false); });
  doc.addEventListener('keydown', onKey, true);
  doc.body.append(backdrop);
  return Object.assign(done, { element: modal, close });
}
