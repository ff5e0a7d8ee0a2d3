// The Text tools dialog: a list of converters, the input, the result the
// chosen one makes of it, and buttons to replace the selection with the
// result or copy it. Loaded on first use.
import { tr } from './i18n.js';
import { el, showDialog, errorText } from './kit.js';
import { TEXT_TOOLS } from './texttools.js';

// A box shows at most this much of a long text: a text box given megabytes lays them all out,
// for a second or more at every change. The tools, Replace and Copy take the whole text.
const SHOWN = 20_000;

const counts = (shown, whole) => ({ shown: shown.length.toLocaleString(), total: whole.length.toLocaleString() });

/** The start of `s` that a box shows: all of it up to `SHOWN` code units, never half a surrogate pair. */
export function shownPart(s) {
  if (s.length <= SHOWN) return s;
  const c = s.charCodeAt(SHOWN - 1);
  return s.slice(0, c >= 0xd800 && c <= 0xdbff ? SHOWN - 1 : SHOWN);
}

/**
 * Opens the dialog on the tool `id` (else the first). `host` carries `text`,
 * `canApply`, `apply` (result, the tool that made it) and `copy` (result). Resolves to the result
 * when the selection was replaced, else null.
 */
export function openTextTools(host, id) {
  let index = Math.max(0, TEXT_TOOLS.findIndex((t) => t.id === id));
  let result = '';
  let run = 0;
  let pending = 0;
  // The tools read this, not the box: a long input is shown cut and cannot be edited there.
  let source = String(host.text ?? '');
  const cut = shownPart(source) !== source;
  const rows = TEXT_TOOLS.map((t, i) => el('div', { cls: 'tt-row', attrs: { role: 'option', 'aria-selected': 'false' },
    on: { click: () => choose(i, true) } }, el('span', { cls: 'tt-name', text: tr(t.label) })));
  const list = el('div', { cls: 'tt-list', attrs: { role: 'listbox', tabindex: '0', 'aria-label': tr('Tools') } }, rows);
  const hint = el('div', { cls: 'muted tt-hint' });
  const input = el('textarea', { cls: 'tt-text', attrs: { rows: '8', spellcheck: 'false', 'aria-label': tr('Input') } });
  input.value = shownPart(source);
  input.readOnly = cut;
  const output = el('textarea', { cls: 'tt-text', attrs: { rows: '8', spellcheck: 'false', readonly: true, 'aria-label': tr('Result') } });
  const inputNote = el('div', { cls: 'muted tt-note', attrs: { hidden: !cut } });
  if (cut) inputNote.textContent = tr('The first {shown} of {total} characters; the tools take them all.', counts(input.value, source));
  const note = el('div', { cls: 'muted tt-note', attrs: { hidden: true } });
  const err = el('div', { cls: 'tt-err', attrs: { role: 'status' } });
  const body = el('div', { cls: 'tt-body' }, list, el('div', { cls: 'tt-main' }, hint, input, inputNote,
    el('div', { cls: 'tt-arrow', text: '↓', attrs: { 'aria-hidden': 'true' } }), output, note, err));

  const APPLY = {};
  const dlg = showDialog(tr('Text tools'), body, {
    cls: 'wide tt-dlg',
    focus: () => list,
    buttons: [{ label: tr('Replace the selection'), value: APPLY, primary: true }, { label: tr('Close'), value: null }],
    keys: (e, close) => {
      if (e.target === list) {
        if (e.key === 'ArrowDown') { if (index < TEXT_TOOLS.length - 1) choose(index + 1); return true; }
        if (e.key === 'ArrowUp') { if (index > 0) choose(index - 1); return true; }
        if (e.key === 'Enter') { runSoon(); return true; }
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
    try { out = await tool.run(tool.noInput ? '' : source); } catch (e) { failure = e; }
    if (mine !== run) return;
    if (failure) {
      result = '';
      err.textContent = tr('This text cannot be converted: {msg}', { msg: failure instanceof Error ? failure.message : errorText(failure) });
    } else result = String(out ?? '');
    showResult();
    setButtons();
  }
  function showResult() {
    const shown = shownPart(result);
    if (output.value !== shown) output.value = shown;
    const whole = shown.length === result.length;
    // Beside a cut input the line stays, so that the dialog keeps its height from tool to tool.
    note.hidden = whole && !cut;
    note.textContent = whole ? '' : tr('The first {shown} of {total} characters; Replace and Copy take them all.', counts(shown, result));
  }
  // Runs the current tool once the events already waiting are handled: keys that pile up on a
  // long input run only the tool they end on.
  function runSoon() {
    clearTimeout(pending);
    pending = setTimeout(runTool, 0);
  }
  function choose(i, focusList = false, now = false) {
    index = i;
    rows.forEach((r, k) => { r.classList.toggle('on', k === i); r.setAttribute('aria-selected', String(k === i)); });
    rows[i].scrollIntoView?.({ block: 'nearest' });
    const tool = TEXT_TOOLS[i];
    hint.textContent = tr(tool.hint);
    input.disabled = tool.noInput;
    if (focusList) list.focus();
    if (now) runTool(); else runSoon();
  }
  input.addEventListener('input', () => { source = input.value; runSoon(); });
  result = '';
  setButtons();
  choose(index, false, true);
  return dlg.then((v) => {
    clearTimeout(pending);
    if (v === APPLY && host.canApply && result !== '') { host.apply(result, TEXT_TOOLS[index]); return result; }
    return null;
  });
}
