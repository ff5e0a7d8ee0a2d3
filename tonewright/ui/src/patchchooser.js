// The patch chooser of the players' mixer strips (generative layers and
// classical sections): a dialog listing the library's patches, searchable,
// with the built-in sound first. A row applies at once; Cancel or closing
// otherwise puts back the patch the dialog opened with.
import { tr } from './i18n.js';
import { el, openDialog, makeLedButton } from './widgets.js';

/** Patches sorted by category, then name, filtered by the search text. */
export function patchRows(list, search, limit = 400) {
  const q = String(search ?? '').toLowerCase().trim();
  const sorted = [...(list ?? [])].sort((a, b) => String(a.category ?? '').localeCompare(String(b.category ?? ''))
    || String(a.name ?? '').localeCompare(String(b.name ?? '')));
  const hits = q ? sorted.filter((p) => `${p.name ?? ''} ${p.category ?? ''} ${p.bank ?? ''}`.toLowerCase().includes(q)) : sorted;
  return { rows: hits.slice(0, limit), more: Math.max(0, hits.length - limit) };
}

/** A patch path's file name without folder and extension. */
export const patchTitle = (path) => String(path).split(/[\\/]/).pop().replace(/\.[^.]*$/, '');

/** The patch key's tooltip for a strip named `name` playing `path` ('' = the built-in sound). */
export function patchKeyTitle(name, path) {
  return path
    ? tr('{name}: {patch} — click to choose another sound').replace('{name}', name).replace('{patch}', patchTitle(path))
    : tr('{name}: built-in sound — click to play it with a Tonewright patch').replace('{name}', name);
}

/**
 * Opens "Sound for {name}". opts: name, current (the path in force), builtIn
 * (the built-in row's second line), call(command, args), apply(path) (a row
 * chosen, or the opening path put back), onError(text).
 */
export async function choosePatch(opts) {
  const opened = opts.current ?? '';
  let chosen = opened;
  let list = [];
  try {
    list = await opts.call('list_qelpatches', {});
  } catch (e) {
    opts.onError?.(String(e));
  }
  let keep = false;
  const d = openDialog(tr('Sound for {name}').replace('{name}', opts.name), () => {
    if (!keep && chosen !== opened) { chosen = opened; opts.apply(opened); }
  });
  const search = el('input', 'patch-search');
  search.type = 'text';
  search.placeholder = tr('Search patches…');
  const rows = el('div', 'patch-list');
  const apply = (path) => { chosen = path; opts.apply(path); draw(); };
  const draw = () => {
    rows.textContent = '';
    const item = (title, sub, path) => {
      const r = el('div', 'patch-row' + (chosen === path ? ' on' : ''));
      r.append(el('span', 'patch-name', title), el('span', 'patch-sub', sub));
      r.addEventListener('click', () => apply(path));
      r.addEventListener('dblclick', () => { keep = true; d.close(); });
      rows.append(r);
    };
    item(tr('Built-in'), opts.builtIn ?? '', '');
    const { rows: hits, more } = patchRows(Array.isArray(list) ? list : [], search.value);
    for (const p of hits) item(p.name ?? '', [p.category, p.bank].filter(Boolean).join(' · '), p.path ?? '');
    if (more > 0) rows.append(el('div', 'patch-more', tr('{n} more — type to narrow the list').replace('{n}', more)));
  };
  search.addEventListener('input', draw);
  const buttons = el('div', 'dialog-buttons');
  const cancel = makeLedButton(tr('Cancel'), 'red'), ok = makeLedButton(tr('OK'), 'cyan', 'primary');
  cancel.addEventListener('click', () => d.close());
  ok.addEventListener('click', () => { keep = true; d.close(); });
  buttons.append(cancel, ok);
  d.body.append(search, rows, buttons);
  draw();
  search.focus?.();
  return d;
}
