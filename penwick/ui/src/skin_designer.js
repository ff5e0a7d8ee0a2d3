// The skin designer dialog: eight colours, eight syntax colours and a corner
// radius, previewed live on the whole page and on a mock window beside the
// form. Loaded when first opened.
import { tr } from './i18n.js';
import { el, showDialog, messageBox } from './kit.js';
import { draftToSkin, validateDraft, problemSentences, defaultDraft, TOKEN_KEYS } from '../../../skins/tools/designer.js';
import { uniqueSkinId } from '../../../skins/tools/skinfile.js';
import { normHex, isHex, contrast } from '../../../skins/table/colour.js';

const colourRows = () => [['bg', tr('Background')], ['panel', tr('Panel')], ['fg', tr('Text')], ['accent', tr('Accent')]];
const tokenRows = () => ({ comment: tr('Comment'), string: tr('String'), number: tr('Number'), keyword: tr('Keyword'), type: tr('Type'),
  constant: tr('Constant'), func: tr('Function'), property: tr('Property') });
const TOKEN_SET = new Set(TOKEN_KEYS);

const SAMPLE = [
  [['comment', '// Sum the even numbers']],
  [['keyword', 'function '], ['func', 'sumEven'], ['p', '(list) {']],
  [['keyword', '  const '], ['property', 'total'], ['p', ' = '], ['number', '0'], ['p', ';']],
  [['keyword', '  for '], ['p', '('], ['keyword', 'const '], ['p', 'n '], ['keyword', 'of '], ['p', 'list) '], ['keyword', 'if '], ['p', '(n % '], ['number', '2'], ['p', ' === '], ['number', '0'], ['p', ') total += n;']],
  [['keyword', '  return '], ['type', 'Number'], ['p', '('], ['p', 'total'], ['p', ');  '], ['comment', '// '], ['string', '"done"']],
  [['p', '}']],
];
const TOKEN_VAR = { comment: 'tok-comment', string: 'tok-string', number: 'tok-number', keyword: 'tok-keyword', type: 'tok-type', func: 'tok-function', property: 'tok-property', p: 'fg' };

/** Opens the designer on a design; answers the stored skin, or null when cancelled. */
export async function openSkinDesigner(ctx, base, clearName) {
  let design = { ...base, tokens: { ...base.tokens } };
  if (clearName) design.name = '';
  for (;;) {
    const result = await designOnce(ctx, design);
    if (!result) { ctx.applySkin(ctx.before); return null; }
    design = result;
    const problems = validateDraft(design);
    if (!problems.length) {
      const id = uniqueSkinId(design.name, ctx.allSkins().map((s) => s.id));
      return ctx.addCustomSkin(draftToSkin(design, id));
    }
    await messageBox(tr('This skin cannot be saved'), problemSentences(problems).map((s) => tr(s)).join(' '));
    // Open again on what was typed, keeping the name; an empty one comes back as the placeholder.
    design = { ...design, name: draftToSkin(design, 'designer-retry').name };
  }
}

function designOnce(ctx, start) {
  const d = { ...start, tokens: { ...start.tokens } };
  const wells = {};
  const nameIn = el('input', { cls: 'input sd-name', attrs: { type: 'text', maxlength: '60', placeholder: tr('My skin'), spellcheck: 'false' } });
  nameIn.value = d.name ?? '';
  const darkBtn = el('button', { cls: 'seg', text: tr('Dark'), attrs: { type: 'button' } });
  const brightBtn = el('button', { cls: 'seg', text: tr('Bright'), attrs: { type: 'button' } });
  const problem = el('div', { cls: 'sd-problem', attrs: { role: 'status' } });
  const radius = el('input', { cls: 'sd-radius', attrs: { type: 'range', min: '0', max: '24', step: '1' } });
  const radiusOut = el('span', { cls: 'muted sd-radius-v' });
  const mock = el('div', { cls: 'sd-mock' });

  const get = (key) => (TOKEN_SET.has(key) ? d.tokens[key] : d[key]);
  const put = (key, v) => { if (TOKEN_SET.has(key)) d.tokens[key] = v; else d[key] = v; };
  const colourRow = (key, label) => {
    const well = el('input', { cls: 'sd-well', attrs: { type: 'color', 'aria-label': label } });
    const hex = el('input', { cls: 'input sd-hex', attrs: { type: 'text', maxlength: '7', spellcheck: 'false', 'aria-label': label } });
    const show = () => { well.value = normHex(get(key)); hex.value = get(key); };
    well.addEventListener('input', () => { put(key, well.value); hex.value = well.value; changed(); });
    hex.addEventListener('change', () => {
      if (isHex(hex.value)) { put(key, hex.value.trim()); well.value = normHex(hex.value); } else hex.value = well.value;
      changed();
    });
    wells[key] = show;
    show();
    return el('label', { cls: 'sd-row', attrs: { 'data-key': key } }, el('span', { text: label }), well, hex);
  };

  function drawMock(skin) {
    const v = skin.vars;
    mock.replaceChildren();
    mock.style.background = v['app-bg'] ?? v.bg;
    mock.style.borderRadius = v.radius;
    const bar = el('div', { cls: 'sd-bar' }, el('span', { cls: 'sd-title', text: String(d.name ?? '').trim() || tr('My skin') }),
      ...['accent', 'ok', 'danger'].map((k) => { const dot = el('i', { cls: 'sd-dot' }); dot.style.background = v[k]; return dot; }));
    bar.style.background = v.header;
    bar.style.color = v['fg-dim'];
    const code = el('div', { cls: 'sd-code' }, SAMPLE.map((line) => el('div', {}, line.map(([k, text]) => {
      const s = el('span', { text }); s.style.color = v[TOKEN_VAR[k]]; return s;
    }))));
    code.style.background = v['panel-bg'] ?? v.panel;
    code.style.borderRadius = v['radius-sm'];
    code.style.fontFamily = v['font-mono'] ?? 'monospace';
    const status = el('div', { cls: 'sd-status', text: tr('Ln {line}, Col {col}', { line: 4, col: 12 }) + ' · ' + tr('{n} lines · {len} chars · {w} words', { n: 42, len: 512, w: 87 }) });
    status.style.background = v.status;
    status.style.color = v['fg-dim'];
    mock.append(bar, code, status);
  }

  function changed() {
    d.name = nameIn.value;
    d.radius = Number(radius.value);
    radiusOut.textContent = radius.value + ' px';
    darkBtn.classList.toggle('on', !!d.dark);
    brightBtn.classList.toggle('on', !d.dark);
    const skin = draftToSkin(d, 'designer-preview');
    ctx.applySkin(skin);
    drawMock(skin);
    const problems = validateDraft(d).filter((p) => p !== 'name');
    if (problems.includes('contrast')) problem.textContent = tr('The text would be hard to read on this background (contrast {ratio}:1).', { ratio: contrast(d.fg, d.bg).toFixed(1) });
    else problem.textContent = problems.length ? tr('Some colours are not valid.') : '';
  }

  const setDark = (dark) => {
    const same = (a, b) => normHex(a) === normHex(b);
    const defs = [defaultDraft(true), defaultDraft(false)];
    if (defs.some((x) => same(d.bg, x.bg) || same(d.fg, x.fg))) {
      const pick = defaultDraft(dark);
      Object.assign(d, { bg: pick.bg, panel: pick.panel, fg: pick.fg, tokens: { ...pick.tokens } });
      for (const show of Object.values(wells)) show();
    }
    d.dark = dark;
    changed();
  };
  darkBtn.addEventListener('click', () => setDark(true));
  brightBtn.addEventListener('click', () => setDark(false));
  nameIn.addEventListener('input', changed);
  radius.value = String(Math.max(0, Math.min(24, Math.round(Number(d.radius)) || 0)));
  radius.addEventListener('input', changed);

  const left = el('div', { cls: 'sd-form' },
    el('div', { cls: 'sd-group' }, el('label', { cls: 'sd-row' }, el('span', { text: tr('Name') }), nameIn),
      el('div', { cls: 'sd-row' }, el('span', { text: tr('Bright or dark') }), el('span', { cls: 'segs' }, darkBtn, brightBtn))),
    el('div', { cls: 'sd-group' }, colourRows().map(([k, l]) => colourRow(k, l))),
    el('div', { cls: 'sd-group' }, el('div', { cls: 'sd-head', text: tr('Syntax colours') }), TOKEN_KEYS.map((k) => colourRow(k, tokenRows()[k]))),
    el('div', { cls: 'sd-group' }, el('label', { cls: 'sd-row' }, el('span', { text: tr('Corner radius') }), radius, radiusOut)));
  // The problem goes under the preview it speaks of: at the foot of the longer form it was cut off,
  // or lay out of view, wherever the dialog is lower than the form.
  const body = el('div', { cls: 'sd-body' }, left, el('div', { cls: 'sd-side' }, mock, problem));
  changed();
  const SAVE = {};
  return showDialog(tr('Skin designer'), body, { cls: 'wide skin-designer', focus: () => nameIn,
    buttons: [{ label: tr('Save this skin'), value: SAVE, primary: true }, { label: tr('Cancel'), value: null }] })
    .then((v) => (v === SAVE ? (changed(), { ...d, tokens: { ...d.tokens } }) : null));
}
