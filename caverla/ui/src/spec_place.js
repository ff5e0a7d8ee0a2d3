// Where the analyser lives: floating over the panel, docked at its right or
// bottom edge, or in a window of its own (only inside the plug-in). The
// state, its storage, the clamping of a floating plate and what each key
// does are pure functions here; spec_window.js does the drawing.

export const DOCKS = ['float', 'right', 'bottom', 'window'];
export const SPEC_KEYS = ['specDock', 'specOpen', 'specX', 'specY', 'specW', 'specH'];

/** The stored state; `get(key)` answers the stored text or null. */
export function specLoad(get, hostIpc) {
  const num = (k) => {
    const t = get(k);
    const v = t === null || t === undefined || t === '' ? NaN : Number(t);
    return Number.isFinite(v) ? v : NaN;
  };
  let dock = get('specDock');
  if (!DOCKS.includes(dock)) dock = 'float';
  if (dock === 'window' && !hostIpc) dock = 'float';
  const w = num('specW'), h = num('specH');
  return { open: get('specOpen') === '1', dock, x: num('specX'), y: num('specY'), w: Number.isFinite(w) ? w : 520, h: Number.isFinite(h) ? h : 230 };
}

/** The texts to store for a state. */
export function specSaved(spec) {
  const r = (v) => String(Math.round(Number.isFinite(v) ? v : 0));
  return { specDock: spec.dock, specOpen: spec.open ? '1' : '0', specX: r(spec.x), specY: r(spec.y), specW: r(spec.w), specH: r(spec.h) };
}

/** Holds a floating plate inside the panel; `place` centres it in the lower part. */
export function specClamp(spec, panelW, panelH, place = false) {
  spec.w = Math.max(240, Math.min(spec.w, panelW - 16));
  spec.h = Math.max(120, Math.min(spec.h, panelH - 16));
  if (place || !Number.isFinite(spec.x) || !Number.isFinite(spec.y)) {
    spec.x = Math.round((panelW - spec.w) / 2);
    spec.y = Math.round((panelH - spec.h) * 0.62);
  }
  spec.x = Math.max(2, Math.min(spec.x, panelW - spec.w - 2));
  spec.y = Math.max(2, Math.min(spec.y, panelH - spec.h - 2));
  return spec;
}

/** A drag of the head: pointer travel in screen pixels, divided by the panel's zoom. */
export function specMoved(spec, start, dx, dy, zoom, panelW, panelH) {
  const z = zoom > 0 ? zoom : 1;
  spec.x = Math.round(start.x + dx / z);
  spec.y = Math.round(start.y + dy / z);
  return specClamp(spec, panelW, panelH);
}

/** A drag of the corner grip. */
export function specSized(spec, start, dx, dy, zoom, panelW, panelH) {
  const z = zoom > 0 ? zoom : 1;
  spec.w = Math.round(Math.min(Math.max(240, start.w + dx / z), panelW - spec.x - 2));
  spec.h = Math.round(Math.min(Math.max(120, start.h + dy / z), panelH - spec.y - 2));
  return spec;
}

const open = (outer) => ({ cmd: 'spec.window', text: 'open', name: outer || '' });
const HIDE = { cmd: 'spec.window', text: 'hide' };

/**
 * What a key does in the panel: the new state and the requests to post.
 * `key` is "toggle", "show", "hide", "out", "float", "right" or "bottom";
 * `outer` is the stored placement text of the own window.
 */
export function specKey(spec, key, outer) {
  const posts = [];
  const s = { ...spec };
  const show = () => { s.open = true; if (s.dock === 'window') posts.push(open(outer)); };
  const hide = () => { if (s.dock === 'window') posts.push(HIDE); s.open = false; };
  const dock = (where) => {
    if (s.dock === 'window') posts.push(HIDE);
    s.dock = s.dock === where ? 'float' : where;
    s.open = true;
  };
  if (key === 'toggle') (s.open ? hide : show)();
  else if (key === 'show') show();
  else if (key === 'hide') hide();
  else if (key === 'out') {
    if (s.dock === 'window') dock('float');
    else { s.dock = 'window'; s.open = true; posts.push(open(outer)); }
  } else if (key === 'float' || key === 'right' || key === 'bottom') dock(key);
  return { spec: s, posts };
}

/** The plug-in's notice of where the analyser went when its own window ended. */
export function specDockedState(spec, where) {
  const s = { ...spec };
  if (where === 'closed') s.open = false;
  else if (where === 'right' || where === 'bottom' || where === 'float') { s.dock = where; s.open = true; }
  return s;
}

/** What a key of the spectrum-only page asks of its window. */
export function windowKey(key) {
  const text = { right: 'dock:right', bottom: 'dock:bottom', float: 'dock:float' }[key] ?? 'close';
  return { cmd: 'spec.window', text };
}
