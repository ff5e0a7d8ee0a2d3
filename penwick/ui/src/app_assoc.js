// The association dialog: which program opens each managed extension for
// this user, and the actions that associate them with Penwick or restore the
// handlers kept before.
import { tr } from './i18n.js';
import { el, showDialog, messageBox, errorText } from './kit.js';
import { isNative, invoke, nativeInfo } from './native.js';

export const ASSOC_GROUPS = [
  { id: 'text', label: 'Text documents', exts: ['txt', 'text', 'log', 'md', 'markdown'] },
  { id: 'web', label: 'Web and markup', exts: ['html', 'htm', 'xhtml', 'css', 'scss', 'sass', 'less', 'xml', 'svg', 'xsl', 'xslt', 'xsd', 'json', 'jsonc', 'yaml', 'yml', 'toml'] },
  { id: 'code', label: 'Source code', exts: ['rs', 'js', 'mjs', 'cjs', 'ts', 'mts', 'cts', 'jsx', 'tsx', 'c', 'h', 'cpp', 'cc', 'cxx', 'hpp', 'hh', 'hxx', 'cs', 'java',
    'kt', 'kts', 'go', 'php', 'rb', 'swift', 'lua', 'dart', 'pl', 'r', 'py', 'pyw', 'sql', 'sh', 'bash', 'zsh', 'fish', 'ps1', 'bat', 'cmd'] },
  { id: 'config', label: 'Config and data', exts: ['ini', 'cfg', 'conf', 'config', 'properties', 'env', 'csv', 'tsv', 'diff', 'patch'] },
];
export const MANAGED_EXTS = [...new Set(ASSOC_GROUPS.flatMap((g) => g.exts))];
const GROUP_LABELS = () => [tr('Text documents'), tr('Web and markup'), tr('Source code'), tr('Config and data')];

/** The state text of one extension's status record. */
export function assocStateText(s) {
  let t;
  if (s.isPenwick) t = tr('opened with Penwick');
  else if (s.backedUp) t = tr('changed by another app');
  else t = s.handlerName || s.progId || tr('no default app');
  if (s.backedUp) t += '  ·  ' + tr('original: {n}', { n: s.backupHandlerName || s.backupProgId || (s.hadValue ? tr('unknown') : tr('none')) });
  return t;
}

/** The message line after an action: what changed, then what failed. */
export function assocMessage(verb, reply) {
  const changed = reply?.changed ?? [], failed = reply?.failed ?? [];
  const parts = [];
  if (changed.length) parts.push(tr('{verb}: {list}', { verb, list: changed.map((e) => '.' + e).join(', ') }));
  if (failed.length) parts.push(tr('{n} failed: {list}', { n: failed.length, list: failed.join(', ') }));
  return { text: parts.length ? parts.join('  —  ') : tr('Nothing to do.'), style: failed.length ? 'error' : 'ok' };
}

export const assocFeature = {
  assocActions() { return { assoc: () => this.associationsOpen() }; },

  async associationsOpen(call = invoke, platform = nativeInfo()?.platform) {
    // On Linux the back end keeps them as the desktop does: a desktop entry and the user's default applications.
    if (!isNative() || (platform !== 'windows' && platform !== 'linux')) {
      return messageBox(tr('File associations'), tr('File associations can only be managed by the desktop app on Windows.'));
    }
    let statuses;
    try { statuses = await call('assoc_status', { exts: MANAGED_EXTS }); } catch (e) { return messageBox(tr('File associations'), errorText(e)); }
    const selection = new Set();
    const list = el('div', { cls: 'assoc-list' });
    const msg = el('div', { cls: 'assoc-msg muted' });
    const labels = GROUP_LABELS();
    const fill = () => {
      list.replaceChildren(...ASSOC_GROUPS.map((g, gi) => el('div', { cls: 'assoc-grp' }, el('div', { cls: 'assoc-grp-head', text: labels[gi] }),
        g.exts.map((ext) => {
          const s = (Array.isArray(statuses) ? statuses : []).find((r) => r?.ext === ext) ?? { ext };
          const box = el('input', { cls: 'chk', attrs: { type: 'checkbox', checked: selection.has(ext) } });
          box.addEventListener('change', () => { if (box.checked) selection.add(ext); else selection.delete(ext); });
          return el('label', { cls: 'assoc-row' }, box, el('span', { cls: 'assoc-ext', text: '.' + ext }), el('span', { cls: 'assoc-state muted', text: assocStateText(s) }));
        }))));
    };
    const action = (cmd, verb, args) => async () => {
      let reply;
      try { reply = await call(cmd, args()); } catch (e) { msg.textContent = errorText(e); msg.className = 'assoc-msg error'; return; }
      try { statuses = await call('assoc_status', { exts: MANAGED_EXTS }); } catch { /* the previous statuses stay */ }
      fill();
      const m = assocMessage(verb, reply);
      msg.textContent = m.text;
      msg.className = 'assoc-msg ' + m.style;
    };
    const btn = (text, fn) => el('button', { cls: 'btn', text, attrs: { type: 'button' }, on: { click: fn } });
    const body = el('div', { cls: 'assoc' },
      el('p', { cls: 'muted', text: platform === 'windows'
        ? tr('Associations are per-user and need no administrator rights. Windows may ask you to confirm protected file types. The original handlers are backed up before any change and can be restored here.')
        : tr('Associations are per-user and need no administrator rights. The original handlers are backed up before any change and can be restored here.') }),
      list,
      el('div', { cls: 'assoc-actions' },
        btn(tr('Select all'), () => { for (const e of MANAGED_EXTS) selection.add(e); fill(); }),
        btn(tr('Select none'), () => { selection.clear(); fill(); }),
        el('span', { cls: 'grow' }),
        btn(tr('Restore all originals'), action('assoc_restore_all', tr('Restored'), () => ({}))),
        btn(tr('Restore selected'), action('assoc_restore', tr('Restored'), () => ({ exts: [...selection] }))),
        btn(tr('Associate selected'), action('assoc_set', tr('Associated'), () => ({ exts: [...selection] })))),
      msg);
    fill();
    await showDialog(tr('File associations'), body, { cls: 'wide assoc-dlg', buttons: [{ label: tr('Close'), value: true, primary: true }] });
  },
};
