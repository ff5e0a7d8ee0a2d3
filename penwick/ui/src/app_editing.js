// Editing commands on the active document that the text-area editor can
// carry out: undo, line operations, case changes and going to a line.
import { tr } from './i18n.js';
import { promptBox } from './kit.js';

const lineRange = (text, a, b) => {
  const start = text.lastIndexOf('\n', a - 1) + 1;
  let end = text.indexOf('\n', b > a && text[b - 1] === '\n' ? b - 1 : b);
  if (end < 0) end = text.length;
  return [start, end];
};

/** The text of the lines after a line operation. */
export function lineOp(kind, lines) {
  const coll = new Intl.Collator(undefined, { numeric: false });
  const num = (s) => { const m = /-?\d+(\.\d+)?/.exec(s); return m ? parseFloat(m[0]) : Infinity; };
  switch (kind) {
    case 'sortAsc': return [...lines].sort();
    case 'sortDesc': return [...lines].sort().reverse();
    case 'sortAscCI': return [...lines].sort((x, y) => coll.compare(x.toLowerCase(), y.toLowerCase()));
    case 'sortDescCI': return [...lines].sort((x, y) => coll.compare(y.toLowerCase(), x.toLowerCase()));
    case 'sortNumAsc': return [...lines].sort((x, y) => num(x) - num(y));
    case 'sortNumDesc': return [...lines].sort((x, y) => num(y) - num(x));
    case 'sortLenAsc': return [...lines].sort((x, y) => x.length - y.length);
    case 'sortLenDesc': return [...lines].sort((x, y) => y.length - x.length);
    case 'reverse': return [...lines].reverse();
    case 'unique': return [...new Set(lines)];
    case 'uniqueConsecutive': return lines.filter((l, i) => i === 0 || l !== lines[i - 1]);
    case 'removeEmpty': return lines.filter((l) => l !== '');
    case 'removeBlank': return lines.filter((l) => l.trim() !== '');
    case 'trimTrailing': return lines.map((l) => l.replace(/[ \t]+$/, ''));
    case 'trimLeading': return lines.map((l) => l.replace(/^[ \t]+/, ''));
    case 'trimBoth': return lines.map((l) => l.trim());
    case 'join': return [lines.map((l, i) => (i ? l.trimStart() : l)).join(' ')];
  }
  return lines;
}

export function caseOp(kind, s) {
  switch (kind) {
    case 'upper': return s.toUpperCase();
    case 'lower': return s.toLowerCase();
    case 'title': return s.toLowerCase().replace(/(^|[^\p{L}\p{N}'])(\p{L})/gu, (m, a, b) => a + b.toUpperCase());
    case 'sentence': return s.toLowerCase().replace(/(^\s*|[.!?]\s+)(\p{L})/gu, (m, a, b) => a + b.toUpperCase());
    case 'invert': return [...s].map((c) => (c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase())).join('');
  }
  return s;
}

export const editingFeature = {
  editingActions() {
    const A = this;
    const ed = () => A.active?.editor;
    const acts = {
      'edit.undo': () => ed()?.undo(), 'edit.redo': () => ed()?.redo(), 'edit.selectAll': () => ed()?.selectAll(),
      'edit.duplicateLine': () => A.onLines((ls) => [...ls, ...ls]), 'edit.deleteLine': () => A.onLines(() => null),
      'edit.selectLine': () => { const e = ed(); if (!e) return; const [a, b] = lineRange(e.getValue(), e.selectionStart, e.selectionEnd); e.setSelection(a, Math.min(e.getValue().length, b + 1)); },
      'lines.moveUp': () => A.moveLines(-1), 'lines.moveDown': () => A.moveLines(1),
      'search.gotoLine': () => A.gotoLinePrompt(), 'lang.detect': () => A.redetectLanguage(), 'lang.pick': () => A.languagePicker(),
    };
    for (const k of ['sortAsc', 'sortDesc', 'sortAscCI', 'sortDescCI', 'sortNumAsc', 'sortNumDesc', 'sortLenAsc', 'sortLenDesc', 'reverse',
      'unique', 'uniqueConsecutive', 'removeEmpty', 'removeBlank', 'trimTrailing', 'trimLeading', 'trimBoth', 'join']) acts['lines.' + k] = () => A.onLines((ls) => lineOp(k, ls));
    acts['lines.shuffle'] = () => A.onLines((ls) => { const o = [...ls]; for (let i = o.length - 1; i > 0; i--) { const j = Math.floor(Math.random() * (i + 1)); [o[i], o[j]] = [o[j], o[i]]; } return o; });
    for (const k of ['upper', 'lower', 'title', 'sentence', 'invert']) acts['case.' + k] = () => A.onSelection((s) => caseOp(k, s));
    return acts;
  },
  onLines(fn) {
    const e = this.active?.editor;
    if (!e || e.isReadOnly()) return;
    const text = e.getValue();
    const [a, b] = lineRange(text, e.selectionStart, e.selectionEnd);
    const out = fn(text.slice(a, b).split('\n'));
    if (out === null) { e.edit(a, Math.min(text.length, b + 1), ''); return; }
    e.edit(a, b, out.join('\n'));
  },
  onSelection(fn) {
    const e = this.active?.editor;
    if (!e || e.isReadOnly()) return;
    let a = e.selectionStart, b = e.selectionEnd;
    if (a === b) { a = 0; b = e.getValue().length; }
    e.edit(a, b, fn(e.getValue().slice(a, b)));
    e.setSelection(a, b);
  },
  moveLines(dir) {
    const e = this.active?.editor;
    if (!e) return;
    const text = e.getValue();
    const [a, b] = lineRange(text, e.selectionStart, e.selectionEnd);
    const block = text.slice(a, b);
    if (dir < 0 && a > 0) {
      const pa = text.lastIndexOf('\n', a - 2) + 1;
      e.edit(pa, b, block + '\n' + text.slice(pa, a - 1));
      e.setSelection(pa, pa + block.length);
    } else if (dir > 0 && b < text.length) {
      let nb = text.indexOf('\n', b + 1);
      if (nb < 0) nb = text.length;
      const next = text.slice(b + 1, nb);
      e.edit(a, nb, next + '\n' + block);
      e.setSelection(a + next.length + 1, a + next.length + 1 + block.length);
    }
  },
  async gotoLinePrompt() {
    const e = this.active?.editor;
    if (!e) return;
    const v = await promptBox(tr('Go to line'), tr('Line number:'), String(e.status().line));
    const n = parseInt(v ?? '', 10);
    if (Number.isFinite(n)) e.gotoLine(n);
  },
};
