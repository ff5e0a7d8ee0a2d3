// The version list of local history: one row per kept version, the changes
// since the chosen one beside it, and "Restore this version". Loaded when
// the dialog is first opened.
import { tr } from './i18n.js';
import { el, showDialog } from './kit.js';
import { lineDiff, diffHunks, diffCounts } from './linediff.js';

/** Up to this many characters of a version are shown when it is too different to compare. */
const PLAIN_LIMIT = 200_000;

export function versionTime(ms) {
  const d = new Date(ms);
  try { return d.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' }); } catch { return d.toISOString(); }
}

/** The change view's element and head text of a version against the current text. */
export function versionChanges(versionText, currentText) {
  const script = lineDiff(versionText.split('\n'), currentText.split('\n'));
  if (!script) {
    return { head: tr('Too different from the current text to show the changes; it can still be restored.'),
      view: [el('pre', { cls: 'hist-pre', text: versionText.slice(0, PLAIN_LIMIT) })] };
  }
  const { added, removed } = diffCounts(script);
  if (!added && !removed) return { head: tr('Same as the current text.'), view: [] };
  const pre = el('div', { cls: 'hist-pre' });
  for (const h of diffHunks(script, 3)) {
    pre.append(el('div', { cls: 'hist-hunk', text: '@@ ' + tr('line') + ' ' + h.aStart + ' → ' + h.bStart + ' @@' }));
    for (const l of h.lines) {
      const kind = l.type === '+' ? 'add' : l.type === '-' ? 'del' : 'same';
      pre.append(el('div', { cls: 'hist-line ' + kind, text: (l.type === '+' ? '+ ' : l.type === '-' ? '- ' : '  ') + l.text }));
    }
  }
  return { head: tr('Since this version: +{a} lines, -{r} lines (green = in the current text, red = only in this version)', { a: added, r: removed }), view: [pre] };
}

/** Shows the versions (newest first); answers the text to restore, or null. */
export function historyDialog({ name, versions, load, current }) {
  const list = el('div', { cls: 'hist-list', attrs: { role: 'listbox', 'aria-label': tr('Versions'), tabindex: '0' } });
  const head = el('div', { cls: 'hist-head muted' });
  const view = el('div', { cls: 'hist-diff', attrs: { tabindex: '0' } });
  const body = el('div', { cls: 'hist-body' }, list, el('div', { cls: 'hist-side' }, head, view));
  const rows = versions.map((v) => el('div', { cls: 'hist-row', attrs: { role: 'option' } },
    el('div', { cls: 'hist-when', text: versionTime(v.time) }),
    el('div', { cls: 'muted hist-what', text: tr('{n} lines', { n: v.lines }) + ' · ' + (v.reason === 'replace' ? tr('before Replace in files') : tr('before a save')) })));
  list.append(...rows);
  let chosen = -1, loaded = null, ticket = 0;
  const choose = async (i) => {
    if (i < 0 || i >= rows.length) return;
    chosen = i;
    rows.forEach((r, k) => { r.classList.toggle('on', k === i); r.setAttribute('aria-selected', String(k === i)); });
    rows[i].scrollIntoView?.({ block: 'nearest' });
    const mine = ++ticket;
    loaded = null;
    let v = null;
    try { v = await load(versions[i].id); } catch { v = null; }
    if (mine !== ticket) return;  // a later choice won
    if (!v) {
      head.textContent = tr('This version is no longer available.');
      view.replaceChildren();
      return;
    }
    loaded = v;
    const shown = versionChanges(v.text, current());
    head.textContent = shown.head;
    view.replaceChildren(...shown.view);
  };
  rows.forEach((r, i) => r.addEventListener('click', () => choose(i)));
  const p = showDialog(tr('File history: {name}', { name }), body, {
    cls: 'wide history-dlg', focus: () => list,
    buttons: [{ label: tr('Restore this version'), value: 'restore', primary: true }, { label: tr('Close'), value: null }],
    keys: (e) => {
      if (e.target !== list || (e.key !== 'ArrowDown' && e.key !== 'ArrowUp')) return false;
      choose(Math.max(0, Math.min(rows.length - 1, chosen + (e.key === 'ArrowDown' ? 1 : -1))));
      return true;
    },
  });
  choose(0);
  const result = p.then((v) => (v === 'restore' && loaded ? loaded.text : null));
  result.close = p.close;
  result.dialog = p.dialog;
  result.chosen = () => chosen;
  return result;
}
