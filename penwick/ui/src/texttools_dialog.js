// The Text tools dialog: a list of converters, the input, the result the
// chosen one makes of it, and buttons to replace the selection with the
// result or copy it. Loaded on first use.
import { tr } from './i18n.js';
import { el, showDialog, errorText } from './kit.js';
import { TEXT_TOOLS } from './texttools.js';

/**
 * Opens the dialog on the tool `id` (else the first). `host` carries `text`,
 * `canApply`, `apply` (result, the tool that made it) and `copy` (result). Resolves to the result
 * when the selection was replaced, else null.
 */
export function openTextTools(host, id) {
  let index = Math.max(0, TEXT_TOOLS.findIndex((t) => t.id === id));
  let result = '';
  let run = 0;
  const rows = TEXT_TOOLS.map((t, i) => el('div', { cls: 'tt-row', attrs: { role: 'option', 'aria-selected': 'false' },
    on: { click: () => choose(i, true) } }, el('span', { cls: 'tt-name', text: tr(t.label) })));
  const list = el('div', { cls: 'tt-list', attrs: { role: 'listbox', tabindex: '0', 'aria-label': tr('Tools') } }, rows);
  const hint = el('div', { cls: 'muted tt-hint' });
  const input = el('textarea', { cls: 'tt-text', attrs: { rows: '8', spellcheck: 'false', 'aria-label': tr('Input') } });
  input.value = host.text ?? '';
  const output = el('textarea', { cls: 'tt-text', attrs: { rows: '8', spellcheck: 'false', readonly: true, 'aria-label': tr('Result') } });
  const err = el('div', { cls: 'tt-err', attrs: { role: 'status' } });
  const body = el('div', { cls: 'tt-body' }, list, el('div', { cls: 'tt-main' }, hint, input, el('div', { cls: 'tt-arrow', text: '↓', attrs: { 'aria-hidden': 'true' } }), output, err));

  const APPLY = {};
  const dlg = showDialog(tr('Text tools'), body, {
    cls: 'wide tt-dlg',
    focus: () => list,
    buttons: [{ label: tr('Replace the selection'), value: APPLY, primary: true }, { label: tr('Close'), value: null }],
    keys: (e, close) => {
      if (e.target === list) {
        if (e.key === 'ArrowDown') { choose(Math.min(TEXT_TOOLS.length - 1, index + 1)); return true; }
        if (e.key === 'ArrowUp') { choose(Math.max(0, index - 1)); return true; }
        if (e.key === 'Enter') { runTool(); return true; }
      }
      // Enter elsewhere than in the list replaces only when there is a result to put in.
      if (e.key === 'Enter' && e.target.tagName !== 'TEXTAREA' && e.target.tagName !== 'BUTTON') {
        if (host.canApply && result !== '') close(APPLY);
        return true;
      }
      return false;
    },
  });
  const [applyBtn, closeBtn] = dlg.dialog.querySelectorAll('.dlg-btns .btn');
  // Copying keeps the dialog open, so it is not one of the closing buttons.
  const copyBtn = el('button', { cls: 'btn', text: tr('Copy the result'), attrs: { type: 'button' }, on: { click: () => { if (result !== '') host.copy(result); } } });
  closeBtn.before(copyBtn);
  if (!host.canApply) applyBtn.title = tr('That side is a read-only copy; copy the result instead.');
  const setButtons = () => {
    applyBtn.disabled = !host.canApply || result === '';
    copyBtn.disabled = result === '';
  };

  async function runTool() {
    const tool = TEXT_TOOLS[index];
    const mine = ++run;
    err.textContent = '';
    let out, failure = null;
    try { out = await tool.run(tool.noInput ? '' : input.value); } catch (e) { failure = e; }
    if (mine !== run) return;
    if (failure) {
      result = '';
      output.value = '';
      err.textContent = tr('This text cannot be converted: {msg}', { msg: failure instanceof Error ? failure.message : errorText(failure) });
    } else {
      result = String(out ?? '');
      output.value = result;
    }
    setButtons();
  }
  function choose(i, focusList = false) {
    index = i;
    rows.forEach((r, k) => { r.classList.toggle('on', k === i); r.setAttribute('aria-selected', String(k === i)); });
    rows[i].scrollIntoView?.({ block: 'nearest' });
    const tool = TEXT_TOOLS[i];
    hint.textContent = tr(tool.hint);
    input.disabled = tool.noInput;
    if (focusList) list.focus();
    runTool();
  }
  input.addEventListener('input', () => runTool());
  result = '';
  setButtons();
  choose(index);
  return dlg.then((v) => {
    if (v === APPLY && host.canApply && result !== '') { host.apply(result, TEXT_TOOLS[index]); return result; }
    return null;
  });
}
