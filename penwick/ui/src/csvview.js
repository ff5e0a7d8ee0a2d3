// The table view: a document's text read as delimited data and shown as a
// grid in a dialog, with delimiter detection, a header row, a row filter,
// sorting by any column and copying the rows as shown as TSV or CSV.
import { tr, textCollator } from './i18n.js';
import { el, showDialog } from './kit.js';

export const MAX_ROWS = 200_000;
export const DRAWN_ROWS = 2000;
const DETECT_CHARS = 65536;
const DETECT_LINES = 8;
const NUMERIC_SAMPLE = 201;
const CANDIDATES = [',', '\t', ';', '|'];
const NUMBER = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;

/** The delimiter a file name suggests: tab for .tsv and .tab, comma for .csv, else none (detect). */
export function delimiterFromName(name) {
  const s = String(name ?? '');
  const dot = s.lastIndexOf('.');
  const ext = dot >= 0 ? s.slice(dot + 1).toLowerCase() : '';
  if (ext === 'tsv' || ext === 'tab') return '\t';
  if (ext === 'csv') return ',';
  return '';
}

/** The delimiter whose first lines split most evenly into the most fields; the comma when none does. */
export function detectDelimiter(text) {
  let sample = String(text).slice(0, DETECT_CHARS);
  if (sample.charCodeAt(0) === 0xfeff) sample = sample.slice(1);
  let best = ',', bestScore = -Infinity;
  for (const d of CANDIDATES) {
    const counts = [];
    let quoted = false, seps = 0;
    for (let i = 0; i < sample.length && counts.length < DETECT_LINES; i++) {
      const c = sample[i];
      if (c === '"') quoted = !quoted;
      else if (!quoted && c === d) seps++;
      else if (!quoted && c === '\n') { counts.push(seps + 1); seps = 0; }
    }
    if (counts.length < 2) continue;
    const avg = counts.reduce((a, b) => a + b, 0) / counts.length;
    if (avg < 2) continue;
    const score = avg - 2 * (Math.max(...counts) - Math.min(...counts));
    if (score > bestScore) { best = d; bestScore = score; }
  }
  return best;
}

/** The rows of delimited text; quoted fields may hold the delimiter, line breaks and doubled quotes. */
export function parseTable(text, options = {}) {
  let src = String(text);
  if (src.charCodeAt(0) === 0xfeff) src = src.slice(1);
  const delimiter = options.delimiter || detectDelimiter(src);
  const maxRows = options.maxRows ?? MAX_ROWS;
  const rows = [];
  let truncated = 0, columns = 0;
  let field = '', row = [], quoted = false, pending = false;
  const endField = () => { row.push(field); field = ''; pending = false; };
  const endRow = () => {
    endField();
    if (rows.length < maxRows) { rows.push(row); if (row.length > columns) columns = row.length; } else truncated++;
    row = [];
  };
  const n = src.length;
  for (let i = 0; i < n; i++) {
    const c = src[i];
    if (quoted) {
      if (c === '"') {
        if (src[i + 1] === '"') { field += '"'; i++; } else quoted = false;
      } else field += c;
      continue;
    }
    if (c === '"' && /^[ \t]*$/.test(field)) { field = ''; quoted = true; pending = true; continue; }
    if (c === delimiter) { endField(); pending = true; continue; }
    if (c === '\r' || c === '\n') {
      if (c === '\r' && src[i + 1] === '\n') i++;
      endRow();
      continue;
    }
    field += c;
    pending = true;
  }
  if (pending || field !== '' || row.length) endRow();
  for (const r of rows) while (r.length < columns) r.push('');
  let names = [];
  if (options.header && rows.length) {
    names = rows.shift().map((v, i) => v.trim() || 'Column ' + (i + 1));
  }
  return { delimiter, columns, rows, names, truncated };
}

/** Rows as delimited text: fields holding a quote, a line break or the delimiter are quoted. */
export function formatDelimited(rows, delimiter) {
  const needs = (v) => v.includes('"') || v.includes('\r') || v.includes('\n') || v.includes(delimiter);
  return rows.map((r) => r.map((v) => (needs(v) ? '"' + v.replaceAll('"', '""') + '"' : v)).join(delimiter)).join('\n');
}

export function isNumericColumn(rows, column) {
  let seen = 0;
  for (const r of rows) {
    const v = (r[column] ?? '').trim();
    if (!v) continue;
    if (!NUMBER.test(v)) return false;
    if (++seen >= NUMERIC_SAMPLE) break;
  }
  return seen > 0;
}

const collator = textCollator({ sensitivity: 'base', numeric: true });
/** A stable sort by a column; numbers as numbers (empty first), text in the locale's order. */
export function sortRows(rows, sort) {
  if (!sort) return rows.slice();
  const { column, dir, numeric } = sort;
  const keyed = rows.map((r, i) => ({ r, i, v: numeric ? ((r[column] ?? '').trim() === '' ? -Infinity : Number(r[column])) : r[column] ?? '' }));
  keyed.sort((a, b) => {
    let c = numeric ? (a.v < b.v ? -1 : a.v > b.v ? 1 : 0) : collator.compare(a.v, b.v);
    c *= dir;
    return c || a.i - b.i;
  });
  return keyed.map((k) => k.r);
}

export function filterRows(rows, text) {
  const q = String(text ?? '').trim().toLowerCase();
  if (!q) return rows;
  return rows.filter((r) => r.some((v) => v.toLowerCase().includes(q)));
}

const labels = () => [[',', tr('Comma')], ['\t', tr('Tab')], [';', tr('Semicolon')], ['|', tr('Pipe')]];

/** Shows the table dialog for a document's text; resolves when it closes. */
export async function openTableView(input, delimiter = '') {
  const choice = el('select', { cls: 'input csv-delim', attrs: { 'aria-label': tr('Delimiter') } },
    el('option', { text: tr('Detect'), attrs: { value: '' } }), ...labels().map(([v, label]) => el('option', { text: label, attrs: { value: v } })));
  choice.value = delimiter;
  const header = el('input', { cls: 'chk', attrs: { type: 'checkbox', checked: true } });
  const filter = el('input', { cls: 'csv-filter', attrs: { type: 'text', placeholder: tr('Filter rows...'), 'aria-label': tr('Filter rows'), spellcheck: 'false' } });
  const count = el('span', { cls: 'csv-count muted' });
  const table = el('table', { cls: 'csv-table' });
  // Focusable, so the arrows and Page Up/Down scroll the grid.
  const body = el('div', { cls: 'csv-body', attrs: { role: 'grid', tabindex: '0', 'aria-label': tr('Table view — {name}', { name: input.name }) } }, table);
  const wrap = el('div', { cls: 'csv-wrap' },
    el('div', { cls: 'csv-bar' }, el('label', {}, tr('Delimiter') + ' ', choice), el('label', {}, header, ' ' + tr('First row is a header')), filter, count),
    body);
  let parsed, sort = null, sorted = null, shown = [];
  const parse = () => {
    parsed = parseTable(input.text, { delimiter: choice.value, header: header.checked });
    sort = null;
    sorted = parsed.rows;
  };
  const redraw = () => {
    shown = filterRows(sorted, filter.value);
    const head = el('tr', { cls: 'csv-head' }, el('th', { cls: 'csv-rn' }));
    for (let c = 0; c < parsed.columns; c++) {
      const name = parsed.names[c] ?? tr('Column {n}', { n: c + 1 });
      const on = sort && sort.column === c;
      head.append(el('th', { cls: 'csv-th' + (on ? ' sorted' : ''), text: name + (on ? (sort.dir > 0 ? ' ▲' : ' ▼') : ''),
        attrs: { title: name, tabindex: '0', role: 'columnheader', 'aria-sort': on ? (sort.dir > 0 ? 'ascending' : 'descending') : 'none' },
        on: { click: () => cycleSort(c), keydown: (e) => sortKey(e, c) } }));
    }
    const rows = [head];
    const n = Math.min(DRAWN_ROWS, shown.length);
    for (let i = 0; i < n; i++) {
      const tr_ = el('tr', {}, el('td', { cls: 'csv-rn', text: String(i + 1) }));
      for (const v of shown[i]) tr_.append(el('td', { cls: 'csv-td', text: v, attrs: { title: v.length > 60 ? v : null } }));
      rows.push(tr_);
    }
    table.replaceChildren(...rows);
    let t = filter.value.trim() ? tr('{n} of {m} rows', { n: shown.length, m: parsed.rows.length }) : tr('{n} rows', { n: shown.length });
    t += ' · ' + tr('{n} columns', { n: parsed.columns });
    if (parsed.truncated) t += ' · ' + tr('{n} more rows not read', { n: parsed.truncated });
    if (shown.length > DRAWN_ROWS) t += ' · ' + tr('showing the first {n}; Copy takes them all', { n: DRAWN_ROWS });
    count.textContent = t;
  };
  // Enter or Space on a column's name sorts as a click does, and the name keeps the focus; Enter is
  // not the dialog's.
  const sortKey = (e, c) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    e.stopPropagation();
    cycleSort(c);
    table.querySelectorAll('.csv-th')[c]?.focus();
  };
  const cycleSort = (c) => {
    if (!sort || sort.column !== c) sort = { column: c, dir: 1, numeric: isNumericColumn(parsed.rows, c) };
    else if (sort.dir > 0) sort = { column: c, dir: -1, numeric: isNumericColumn(parsed.rows, c) };
    else sort = null;
    sorted = sortRows(parsed.rows, sort);
    redraw();
  };
  let filterTimer = 0;
  filter.addEventListener('input', () => { clearTimeout(filterTimer); filterTimer = setTimeout(redraw, 120); });
  choice.addEventListener('change', () => { parse(); redraw(); });
  header.addEventListener('change', () => { parse(); redraw(); });
  parse();
  redraw();
  // The filter takes what is typed first: letters typed on a button would be its access keys.
  const v = await showDialog(tr('Table view — {name}', { name: input.name }), wrap, { cls: 'wide csv-dlg', focus: () => filter, buttons: [
    { label: tr('Copy as TSV'), value: 'tsv' }, { label: tr('Copy as CSV'), value: 'csv' }, { label: tr('Close'), value: null, primary: true }] });
  clearTimeout(filterTimer);
  if (v !== 'tsv' && v !== 'csv') return;
  const d = v === 'tsv' ? '\t' : ',';
  const out = parsed.names.length ? [parsed.names, ...shown] : shown;
  await input.copy(formatDelimited(out, d));
}
