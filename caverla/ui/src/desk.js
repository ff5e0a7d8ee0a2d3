// The desk's page side: the four layer tabs, and the plate head of the
// selected layer (title, summary, attribution, on/off key, the ten kind keys
// with their description line, and the head fields of its kind). Every write
// goes through `send` with "layer.<i>." paths, after the mirror is changed.
import { KIND_KEYS, ATTRIBUTION, litKey, tabSummary, tabTitle, kindPress, headFields, viewEditRequest, mirrorSet } from './desk_model.js';
import { bankFor } from './banks.js';
import { fitValue } from './knobs.js';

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

/**
 * ctx: S (the page state: layer, units, irs), layerOf(i), send(msg) (an undo
 * step), post(msg) (no undo step), repaint() (tabs, plate, mixer and
 * status bar), sync() (the dials re-read the mirror), tabs and head elements.
 */
export function createDesk(ctx) {
  const { S } = ctx;
  const layer = () => ctx.layerOf(S.layer);
  const abs = (msg) => ({ ...msg, path: `layer.${S.layer}.${msg.path}` });
  const sendAll = (list) => { for (const m of list) ctx.send(abs(m)); };

  function renderTabs() {
    const tabs = ctx.tabs;
    tabs.replaceChildren();
    for (let i = 0; i < 4; i++) {
      const l = ctx.layerOf(i);
      const b = button('layer-tab' + (i === S.layer ? ' active' : '') + (l && !l.on ? ' bypassed' : ''), undefined, tabTitle(l, i));
      b.setAttribute('role', 'tab');
      b.dataset.layer = String(i);
      b.append(el('span', 'tab-num', String(i + 1)), el('span', 'tab-lamp' + (l?.on ? ' lit' : '')), el('span', 'tab-sum', tabSummary(l, S.units)));
      b.addEventListener('click', () => selectLayer(i));
      tabs.append(b);
    }
  }

  function selectLayer(i) {
    S.layer = Math.min(3, Math.max(0, Math.trunc(Number(i)) || 0));
    ctx.post({ cmd: 'selectLayer', index: S.layer });
    ctx.repaint();
  }

  function describe(id) {
    const k = KIND_KEYS.find((x) => x.id === id);
    ctx.head.querySelector('.kind-desc').textContent = k ? k.description : '';
  }

  function renderHead() {
    const head = ctx.head;
    const l = layer();
    head.replaceChildren();
    const top = el('div', 'desk-top');
    const titles = el('div', 'desk-titles');
    titles.append(el('span', 'desk-title', `Layer ${S.layer + 1}`), el('span', 'desk-summary', tabSummary(l, S.units)),
      el('span', 'desk-attr', ATTRIBUTION[l?.kind] ?? ''));
    const onKey = button('toggle layer-on' + (l?.on ? ' on' : ''), l?.on ? 'on' : 'off', 'Switch the layer on or off');
    onKey.id = 'layer-on';
    onKey.disabled = !l;
    onKey.addEventListener('click', () => {
      const x = layer();
      if (!x) return;
      x.on = !x.on;
      sendAll([{ cmd: 'set', path: 'on', value: x.on ? 1 : 0 }]);
      ctx.repaint();
    });
    top.append(titles, onKey);

    const keys = el('div', 'kind-keys');
    keys.setAttribute('role', 'radiogroup');
    const lit = litKey(l);
    for (const k of KIND_KEYS) {
      const b = button('kind-key' + (k.id === lit ? ' lit' : ''), k.caption);
      b.dataset.kind = k.id;
      b.disabled = !l;
      for (const ev of ['pointerenter', 'focus']) b.addEventListener(ev, () => describe(k.id));
      for (const ev of ['pointerleave', 'blur']) b.addEventListener(ev, () => describe(litKey(layer())));
      b.addEventListener('click', () => {
        const x = layer();
        if (!x) return;
        sendAll(kindPress(x, k.id));
        ctx.repaint();
      });
      keys.append(b);
    }
    const desc = el('div', 'kind-desc');
    const fields = el('div', 'head-fields');
    for (const f of headFields(l, S.units, S.irs)) fields.append(fieldView(f, l));
    head.append(top, keys, desc, fields);
    describe(lit);
  }

  /** One head field drawn from its description; choosing writes and repaints. */
  function fieldView(f, l) {
    const box = el('div', 'hf hf-' + f.type);
    box.dataset.field = f.label ?? '';
    if (f.title) box.title = f.title;
    const choose = (v, entry) => {
      const x = layer();
      if (!x) return;
      // A new response gets a new chance to load.
      if (f.label === 'Response' && S.irFailures) S.irFailures[S.layer] = '';
      sendAll(f.choose(x, v, entry));
      ctx.repaint();
    };
    if (f.type === 'hint') { box.textContent = f.text; return box; }
    box.append(el('span', 'hf-label', f.label));
    if (f.type === 'select' || f.type === 'picker') {
      const sel = el('select', 'hf-select');
      const items = f.type === 'picker' ? f.items(l) : f.options.map(([value, label, header]) => ({ value, label, header }));
      const entries = [];
      let current = f.type === 'select' ? f.value(l) : '';
      for (const it of items) {
        const o = el('option', it.header ? 'hf-group' : '', it.label);
        o.value = it.value ?? '';
        if (it.header) o.disabled = true;
        if (it.selected) current = it.value;
        entries.push(it);
        sel.append(o);
      }
      const pick = [...sel.options].findIndex((o) => !o.disabled && o.value === current);
      sel.selectedIndex = pick < 0 ? 0 : pick;
      sel.addEventListener('change', () => {
        const it = entries[sel.selectedIndex];
        choose(sel.value, it?.entry);
      });
      box.append(sel);
    } else if (f.type === 'switch') {
      const state = f.value(l);
      f.captions.forEach((c, i) => {
        const b = button('hf-btn' + ((i === 1) === state ? ' on' : ''), c);
        b.addEventListener('click', () => choose(i));
        box.append(b);
      });
    } else if (f.type === 'buttons') {
      const state = f.value(l);
      for (const [v, c] of f.options) {
        const b = button('hf-btn' + (v === state ? ' on' : ''), c);
        b.dataset.value = v;
        b.addEventListener('click', () => choose(v));
        box.append(b);
      }
    }
    return box;
  }

  /** The drawings' one way to edit the selected layer. */
  function viewEdit(field, value) {
    const l = layer();
    const req = viewEditRequest(l, String(field), value);
    if (!req) return;
    ctx.send({ cmd: 'set', path: `layer.${S.layer}.${req.path}`, value: req.value });
    const k = bankFor(l, S.units).find((x) => x.path === req.path);
    if (k) {
      const v = fitValue(k, req.value);
      if (k.set) k.set(l, v);
      else if (k.obj === 'layer') l[k.key] = v;
      else (l[k.obj] ??= {})[k.key] = v;
    } else {
      // No dial shows it (levers, a field the bank leaves out): the drawing still needs the value.
      mirrorSet(l, req.path, req.value);
    }
    ctx.sync();
  }

  return { renderTabs, renderHead, selectLayer, viewEdit };
}
