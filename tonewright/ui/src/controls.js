// The small controls every section draws: a knob, a choice, an on/off key, a
// row and a section box, each bound to its flat name. Numbers go through
// `set_param`; choices and the text-valued switches through `set_text_param`,
// so every change reaches the undo history through the mirror.
import { sendParam, sendTextParam, controlSetters, getMirror } from './shared.js';
import { el, button, makeKnob, makeSectionKey, makeGroup, addFoldButton } from './widgets.js';

export const num = (v, d = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
/** The document a redraw shows: the mirror as it is now, else the one the section was built from. */
export const current = (doc) => getMirror() ?? doc;
const onOff = (v) => (v ? 'on' : 'off');

/** A knob for `param` over min..max; `extra`: step, size, lever, hint, format. */
export function knob(param, label, min, max, value, kind, extra = {}) {
  return makeKnob({ param, label, range: { min, max, step: extra.step }, value: num(value, min), kind, size: extra.size ?? 'sm', lever: extra.lever, hint: extra.hint, format: extra.format });
}

/**
 * A drop-down for `param`. `options`: values, [value, label, hint] lists, or
 * {group, options} for a labelled group. `shown` turns a document value into
 * the option it is offered as; a stored value the list lacks is shown as it
 * is, first. A refused choice (the pick resolves to false) puts back what the
 * document holds.
 */
export function select(param, label, options, value, onPick = (v) => sendTextParam(param, v), shown = (v) => v) {
  const wrap = el('label', 'ctl select-ctl');
  wrap.dataset.learn = param;
  if (label) wrap.append(el('span', 'ctl-label', label));
  const s = el('select');
  if (label) s.setAttribute('aria-label', label);
  const option = (o) => {
    const [v, t, hint] = Array.isArray(o) ? o : [o, o];
    const opt = el('option', '', t);
    opt.value = String(v);
    if (hint) opt.title = hint;
    return opt;
  };
  for (const o of options) {
    if (o && typeof o === 'object' && !Array.isArray(o)) {
      const g = el('optgroup');
      g.label = o.group;
      g.append(...o.options.map(option));
      s.append(g);
    } else s.append(option(o));
  }
  const show = (v) => {
    v = shown(v);
    if (v !== undefined && ![...s.options].some((o) => o.value === String(v))) s.prepend(option(String(v)));
    s.value = String(v);
  };
  show(value);
  let held = value;
  s.addEventListener('change', async () => {
    const picked = s.value;
    if (await onPick(picked) === false) {
      const now = valueOf(getMirror() ?? {}, param);
      show(now === undefined ? held : now);
    } else {
      held = picked;
    }
  });
  wrap.append(s);
  controlSetters.set(param, show);
  return wrap;
}

// Switches stored as booleans but set by number take 1 or 0 through `set_param`; the others are texts.
const NUMERIC_SWITCHES = /^(fmOn|ringOn|mono|mpe|analogOn|particleOn|osc[0-9]+(On|Invert|KsSub)|noise[0-9]+(On|Invert)|env[0-9]+(Legato|Reset|Freerun|Invert))$/;
export const isNumericSwitch = (param) => NUMERIC_SWITCHES.test(param);

/** An on/off key for `param`; `dimsGroup` false for a switch inside a section's body. */
export function key(param, label, on, title, dimsGroup = true) {
  const send = isNumericSwitch(param) ? (v) => sendParam(param, v ? 1 : 0) : (v) => sendTextParam(param, onOff(v));
  return makeSectionKey({ param, on, label, title: title ?? label, onChange: send, dimsGroup });
}

/** A section's own key, put into its heading and showing the section dimmed while off. */
export function headKey(g, param, label, on, title) {
  const k = key(param, label, on, title);
  g.head.append(k.element);
  k.element.repaint();
  return k;
}

/** A labelled on/off key, for switches inside a section body. */
export function labelledKey(param, label, on, title) {
  const wrap = el('div', 'ctl key-ctl');
  const k = key(param, label, on, title, false);
  wrap.append(k.element, el('div', 'ctl-label', label));
  return wrap;
}

/** A row of buttons of which one is chosen; `options`: [value, label] pairs. */
export function choiceButtons(param, label, options, value, onPick = (v) => sendTextParam(param, v)) {
  const wrap = el('div', 'ctl choice-ctl');
  wrap.dataset.learn = param;
  const keys = el('div', 'choice-keys');
  keys.setAttribute('role', 'radiogroup');
  if (label) keys.setAttribute('aria-label', label);
  const buttons = options.map(([v, t]) => {
    const b = button(t, 'choice-key');
    b.dataset.value = String(v);
    b.setAttribute('role', 'radio');
    b.addEventListener('click', () => { paint(v); onPick(v); });
    return b;
  });
  const paint = (v) => buttons.forEach((b) => {
    const on = b.dataset.value === String(v);
    b.classList.toggle('selected', on);
    b.setAttribute('aria-checked', String(on));
  });
  keys.append(...buttons);
  wrap.append(keys);
  if (label) wrap.append(el('div', 'ctl-label', label));
  paint(value);
  controlSetters.set(param, paint);
  return wrap;
}

export function row(...kids) { const r = el('div', 'ctl-row'); r.append(...kids.filter(Boolean).map((k) => k.element ?? k)); return r; }

/** A section box tagged with its section key, with its fold button. */
export function box(key, title, extra) {
  const g = makeGroup(title, extra);
  g.element.dataset.groupKey = key;
  addFoldButton(g, key === 'mod' ? 'modulation' : key, false);
  return g;
}

const lowerFirst = (t) => t.charAt(0).toLowerCase() + t.slice(1);

/** A flat name's value in a document, for the knobs that follow "midi-changes". */
export function valueOf(doc, name) {
  const top = { level: doc.level, pan: doc.pan, modIndex: doc.modIndex, analog: doc.analog, dFilterMorph: doc.dfilter?.morphDrive };
  if (name in top) return top[name];
  let m = /^dFilter(.+)$/.exec(name);
  if (m) return doc.dfilter?.[lowerFirst(m[1])];
  m = /^aFilter(.+)$/.exec(name);
  if (m) return doc.afilter?.[lowerFirst(m[1])];
  m = /^vca(.+)$/.exec(name);
  if (m) return doc.vca?.[m[1] === 'Level' ? 'vcaLevel' : lowerFirst(m[1])];
  m = /^particle(.+)$/.exec(name);
  if (m) return doc.particle?.[lowerFirst(m[1])];
  m = /^osc([0-9]+)(.+)$/.exec(name);
  if (m) {
    const n = Number(m[1]);
    const o = n === 9 || n === 10 ? doc.noise?.[n - 9] : doc.oscs?.[n - 1];
    const e = /^Env(Delay|Attack|Hold|Decay|Sustain|Release)$/.exec(m[2]);
    if (e) return o?.env?.[lowerFirst(e[1])];
    const op = /^Dx7(Ratio|Level)([1-6])$/.exec(m[2]);
    if (op) return o?.[op[1] === 'Ratio' ? 'dx7Ratios' : 'dx7Levels']?.[Number(op[2]) - 1];
    return o?.[lowerFirst(m[2])];
  }
  m = /^env([0-9]+)(.+)$/.exec(name);
  if (m) return doc.envs?.[Number(m[1]) - 1]?.[lowerFirst(m[2])];
  m = /^lfo([0-9]+)(.+)$/.exec(name);
  if (m) return doc.lfos?.[Number(m[1]) - 1]?.[lowerFirst(m[2])];
  return undefined;
}
