// The two dialogs of user tools: editing one tool (or a one-off command) with
// its variables, preview and shortcut, and managing the list. Loaded when one
// of them is first opened.
import { tr } from './i18n.js';
import { el, showDialog, confirmBox } from './kit.js';
import { comboOfEvent } from './commands.js';
import { TOOL_VARIABLES, toolVariableDescription, validateTool, shownToolCommand, expandToolVars, newToolId, moveTool, defaultTools } from './tools.js';

/**
 * One tool in a dialog; mode "adhoc" (a one-off command), "new" or "edit".
 * Answers {tool, action: "run" | "saveAs" | "save"} or null.
 */
export function editToolDialog(tool, list, env, mode) {
  const adhoc = mode === 'adhoc';
  const input = (value, extra = {}) => {
    const e = el('input', { cls: 'input', attrs: { type: 'text', spellcheck: 'false', autocomplete: 'off', ...extra } });
    e.value = value ?? '';
    return e;
  };
  const name = input(tool.name);
  const command = input(tool.command, { 'aria-label': tr('Command') });
  const dir = input(tool.dir, { placeholder: tr('the folder of the current file'), 'aria-label': tr('Working folder') });
  const save = el('select', { cls: 'input' }, [['file', tr('Save the current file')], ['all', tr('Save all files')], ['none', tr('Do not save')]]
    .map(([v, label]) => el('option', { text: label, attrs: { value: v } })));
  save.value = tool.save ?? 'file';
  const keepOpen = el('input', { cls: 'chk', attrs: { type: 'checkbox' } });
  keepOpen.checked = tool.keepOpen !== false;
  const terminal = el('input', { cls: 'chk', attrs: { type: 'checkbox' } });
  terminal.checked = !!tool.terminal;
  let keys = tool.keys ?? '';
  const keyField = input('', { readonly: true, 'aria-label': tr('Shortcut') });
  const keyNote = el('div', { cls: 'muted tool-note' });
  const preview = el('div', { cls: 'tool-preview' });
  const problems = el('div', { cls: 'tool-problems', attrs: { role: 'alert' } });
  let lastField = command;
  for (const f of [command, dir]) f.addEventListener('focus', () => { lastField = f; });
  const varButtons = el('div', { cls: 'tool-vars' }, TOOL_VARIABLES.map(([v]) => el('button', {
    cls: 'tool-var', text: '$(' + v + ')', attrs: { type: 'button', title: toolVariableDescription(v) },
    on: {
      mousedown: (e) => e.preventDefault(),
      click: () => {
        const f = lastField, text = '$(' + v + ')';
        const a = f.selectionStart ?? f.value.length, b = f.selectionEnd ?? a;
        f.value = f.value.slice(0, a) + text + f.value.slice(b);
        f.focus();
        f.setSelectionRange(a + text.length, a + text.length);
        refresh();
      },
    },
  })));
  const values = () => {
    const t = { ...tool, name: adhoc ? tool.name : name.value, command: command.value, dir: dir.value.trim(), save: save.value, keepOpen: keepOpen.checked,
      keys: adhoc ? tool.keys : keys };
    if (!adhoc && terminal.checked) t.terminal = true; else delete t.terminal;
    return t;
  };
  const row = (label, field, note) => el('div', { cls: 'frow tool-row' }, el('label', { cls: 'lbl', text: label }), field, note ?? null);
  // Linux runs a tool in a terminal window, which the keep-open check holds open.
  const linux = env?.platform === 'linux';
  const noteText = linux ? tr('Put quotes around paths, e.g. python "$(FULL_CURRENT_PATH)". The command runs in a new terminal window.')
    : tr('Put quotes around paths, e.g. python "$(FULL_CURRENT_PATH)". On macOS and Linux the command runs in the background, without a window.');
  const fields = [
    adhoc ? null : row(tr('Name'), name),
    row(tr('Command'), command, el('div', { cls: 'muted tool-note', text: noteText })),
    varButtons, preview,
    row(tr('Working folder'), dir),
    row(tr('Before running'), save),
    el('label', { cls: 'row-chk' }, keepOpen, ' ' + (linux ? tr('Keep the window open when the command ends') : tr('Keep the window open when the command ends (Windows)'))),
    adhoc ? null : el('label', { cls: 'row-chk' }, terminal, ' ' + tr('Open a terminal in the working folder instead of running a command')),
    adhoc ? null : row(tr('Shortcut'), el('div', { cls: 'tool-keys' }, keyField,
      el('button', { cls: 'btn', text: tr('None'), attrs: { type: 'button' }, on: { click: () => { keys = ''; refresh(); } } })), keyNote),
    problems,
  ];
  const body = el('div', { cls: 'form tool-form' }, fields);
  const primary = adhoc ? { label: tr('Run'), value: 'run', primary: true } : { label: tr('Save'), value: 'save', primary: true };
  const buttons = adhoc ? [primary, { label: tr('Save as a tool...'), value: 'saveAs' }, { label: tr('Cancel'), value: null }] : [primary, { label: tr('Cancel'), value: null }];
  const title = mode === 'adhoc' ? tr('Run a command') : mode === 'new' ? tr('New tool') : tr('Edit tool: {name}', { name: tool.name });
  let blocked = false;
  const dlg = showDialog(title, body, {
    cls: 'wide tools-dlg', buttons, focus: () => (adhoc ? command : name),
    keys: (e) => {
      if (e.target === keyField) {
        if (e.key === 'Tab' || e.key === 'Escape') return false;
        if ((e.key === 'Backspace' || e.key === 'Delete') && !e.ctrlKey && !e.altKey) { keys = ''; refresh(); return true; }
        const combo = comboOfEvent(e);
        if (combo && combo.length > 1) { keys = combo; refresh(); }
        return true;
      }
      return e.key === 'Enter' && blocked;
    },
  });
  const [primaryBtn, saveAsBtn] = dlg.dialog.querySelectorAll('.dlg-btns .btn');
  function refresh() {
    const t = values();
    command.disabled = !!t.terminal;
    if (t.terminal) {
      const folder = expandToolVars(t.dir, env.ctx).trim() || env.ctx.dir || env.ctx.home || '';
      preview.textContent = tr('Opens a terminal in: {dir}', { dir: folder });
    } else {
      const line = shownToolCommand(t, env.ctx, env.platform);
      preview.textContent = line ? tr('Runs: {line}', { line }) : '…';
    }
    keyField.value = keys || tr('(none — press a key combination here)');
    const owner = !adhoc && keys ? env.keyOwner?.(keys, tool.id) : null;
    keyNote.textContent = owner ? tr('{keys} is used by "{name}"; this tool takes it over.', { keys, name: owner }) : '';
    const found = validateTool(adhoc ? { ...t, name: 'x' } : t, list);
    problems.replaceChildren(...found.map((p) => el('div', { text: p })));
    blocked = found.length > 0;
    primaryBtn.disabled = blocked;
    if (adhoc && saveAsBtn) saveAsBtn.disabled = blocked;
  }
  for (const f of [name, command, dir]) f.addEventListener('input', refresh);
  for (const f of [save, keepOpen, terminal]) f.addEventListener('change', refresh);
  refresh();
  return dlg.then((action) => (action ? { tool: values(), action } : null));
}

/** The list of tools with add, edit, delete, move and restore; answers the id of the tool to run, or null. */
export function manageToolsDialog(tools, env) {
  let list = tools.map((t) => ({ ...t }));
  let sel = list.length ? 0 : -1;
  const box = el('div', { cls: 'tool-list', attrs: { role: 'listbox', 'aria-label': tr('Tools'), tabindex: '0' } });
  const note = el('div', { cls: 'muted tool-note' });
  // The hub may answer the list as it stored it: a key one tool takes leaves the others.
  const store = (next) => { const kept = env.saveList(next); list = Array.isArray(kept) ? kept : next; sel = Math.min(Math.max(sel, list.length ? 0 : -1), list.length - 1); render(); };
  const render = () => {
    if (!list.length) { box.replaceChildren(el('div', { cls: 'muted', text: tr('No tools yet. Add one, or restore the examples.') })); return; }
    box.replaceChildren(...list.map((t, i) => el('div', { cls: 'tool-item' + (i === sel ? ' on' : ''), attrs: { role: 'option', 'aria-selected': String(i === sel) },
      on: { click: () => { sel = i; render(); }, dblclick: () => { sel = i; edit(); } } },
    el('div', {}, el('span', { cls: 'tool-name', text: t.name }), t.keys ? el('span', { cls: 'tool-key', text: ' ' + t.keys }) : null),
    el('div', { cls: 'tool-cmd', text: t.terminal ? tr('Open a terminal') : t.command }))));
    box.children[sel]?.scrollIntoView?.({ block: 'nearest' });
  };
  const edit = async () => {
    const t = list[sel];
    if (!t) return;
    const r = await editToolDialog(t, list, env, 'edit');
    if (r) store(list.map((x, i) => (i === sel ? r.tool : x)));
    box.focus();
  };
  const add = async () => {
    const t = { id: newToolId(list), name: '', command: '', dir: '', save: 'file', keepOpen: true, keys: '' };
    const r = await editToolDialog(t, list, env, 'new');
    if (r) { sel = list.length; store([...list, r.tool]); }
    box.focus();
  };
  const remove = async () => {
    const t = list[sel];
    if (!t) return;
    if (await confirmBox(tr('Delete tool'), tr('Delete ') + '"' + t.name + '"?', tr('Delete'), true)) store(list.filter((x) => x !== t));
    box.focus();
  };
  const move = (step) => {
    const t = list[sel];
    if (!t) return;
    const next = moveTool(list, t.id, step);
    if (next !== list) { sel += step; store(next); }
  };
  const restore = () => {
    const have = (ex) => list.some((t) => t.id === ex.id || t.name.trim().toLowerCase() === ex.name.trim().toLowerCase());
    const missing = defaultTools(env.platform).filter((ex) => !have(ex));
    note.textContent = missing.length ? tr('{n} examples added.', { n: missing.length }) : tr('All the examples are already in the list.');
    if (missing.length) store([...list, ...missing]);
  };
  const side = el('div', { cls: 'tool-side' }, [[tr('Add...'), add], [tr('Edit...'), edit], [tr('Delete'), remove], [tr('Move up'), () => move(-1)],
    [tr('Move down'), () => move(1)], [tr('Restore the examples'), restore]].map(([label, fn]) => el('button', { cls: 'btn', text: label, attrs: { type: 'button' }, on: { click: fn } })));
  let dlg;
  box.addEventListener('keydown', (e) => {
    const k = e.key;
    if (k === 'ArrowDown' || k === 'ArrowUp') { if (list.length) { sel = Math.max(0, Math.min(list.length - 1, sel + (k === 'ArrowDown' ? 1 : -1))); render(); } }
    else if (k === 'Enter') { if (list[sel]) dlg.close(list[sel].id); }
    else if (k === 'F2') edit();
    else if (k === 'Delete') remove();
    else return;
    e.preventDefault();
    e.stopPropagation();
  });
  render();
  dlg = showDialog(tr('Manage tools'), el('div', { cls: 'tool-manage' }, el('div', {}, box, note), side), {
    cls: 'wide tools-dlg', focus: () => box,
    buttons: [{ label: tr('Run'), value: 'run', primary: true }, { label: tr('Close'), value: null }],
  });
  return dlg.then((v) => (v === 'run' ? list[sel]?.id ?? null : typeof v === 'string' ? v : null));
}
