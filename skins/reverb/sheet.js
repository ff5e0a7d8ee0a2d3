// The reverb panel's skins sheet ("The look"): skins (with a name search),
// materials and knob styles in three columns. Clicking a row changes the
// pending look; Apply commits it, Close, Cancel and Escape put back the
// committed one.
import { REVERB_MATERIALS, REVERB_KNOB_STYLES } from './tables.js';

const h = (doc, tag, cls, text) => {
  const e = doc.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};

/** Opens the sheet over the panel (the top bar's "Skins" button or F10); `tr` is the panel's translation. */
export function openLookSheet(look, { doc = look.doc, tr = (s) => s } = {}) {
  const root = h(doc, 'div', 'look-sheet');
  root.setAttribute('role', 'dialog');
  const title = h(doc, 'div', 'look-title', tr('The look'));
  const note = h(doc, 'span', 'look-note');
  const search = h(doc, 'input', 'look-search');
  search.type = 'search';
  search.placeholder = tr('Skin');
  const count = h(doc, 'div', 'look-count');
  const skinList = h(doc, 'div', 'look-list look-skins');
  const matList = h(doc, 'div', 'look-list look-materials');
  const knobList = h(doc, 'div', 'look-list look-knobs');
  const column = (name, ...kids) => { const c = h(doc, 'div', 'look-col'); c.append(h(doc, 'div', 'look-head', tr(name)), ...kids); return c; };
  const row = (part, id, chip, label, extra) => {
    const b = h(doc, 'button', 'look-row' + (look.look[part] === id ? ' on' : ''));
    b.type = 'button';
    b.dataset.id = id;
    const c = h(doc, 'span', 'look-chip');
    c.style.background = chip;
    b.append(c, h(doc, 'span', 'look-name', label));
    if (extra) b.append(h(doc, 'span', 'look-extra', extra));
    b.addEventListener('click', () => look.choose(part, id));
    return b;
  };
  const sheet = {
    note,
    draw(l) {
      const shown = l.shownSkins(search.value);
      count.textContent = shown.length + tr(' of ') + l.skins.length;
      skinList.replaceChildren(...(shown.length ? shown.map((s) => {
        const r = row('skin', s.id, `linear-gradient(160deg, ${s.vars.panel ?? s.vars.bg}, ${s.vars.bg})`, s.name, s.dark ? '◐' : '◑');
        const dot = h(doc, 'span', 'look-dot');
        dot.style.background = s.vars.accent ?? '#fff';
        r.querySelector('.look-chip').append(dot);
        return r;
      }) : [h(doc, 'div', 'look-empty', tr('No skin by that name.'))]));
      matList.replaceChildren(...REVERB_MATERIALS.map((m) => row('material', m.id, m.vars['group-bg'] ?? 'linear-gradient(160deg, var(--panel-alt), var(--panel))', tr(m.name), tr(m.note))));
      knobList.replaceChildren(...REVERB_KNOB_STYLES.map((k) => row('knob', k.id, k.id === 'painted'
        ? 'radial-gradient(circle at 35% 30%, var(--knob-top, #edf1f4) 0%, var(--knob-bot, #99a1aa) 100%)' : '', tr(k.name), tr(k.note))));
      for (const b of knobList.querySelectorAll('.look-row')) if (b.dataset.id !== 'painted') b.querySelector('.look-chip').dataset.knob = b.dataset.id;
    },
    close() { doc.removeEventListener('keydown', onKey, true); root.remove(); },
  };
  const onKey = (e) => { if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); look.cancelLook(); } };
  search.addEventListener('input', () => sheet.draw(look));
  const button = (label, run, cls = 'btn') => { const b = h(doc, 'button', cls, tr(label)); b.type = 'button'; b.addEventListener('click', run); return b; };
  const foot = h(doc, 'div', 'look-foot');
  foot.append(note, button('Cancel', () => look.cancelLook()), button('Apply', () => look.commitLook(), 'btn primary'));
  const head = h(doc, 'div', 'look-top');
  head.append(title, button('Close', () => look.cancelLook(), 'look-close'));
  const cols = h(doc, 'div', 'look-cols');
  cols.append(column('Skin', search, count, skinList), column('Material', matList), column('Knobs', knobList));
  root.append(head, cols, foot);
  doc.body.append(root);
  doc.addEventListener('keydown', onKey, true);
  look.beginLook(sheet);
  search.value = '';
  return sheet;
}
