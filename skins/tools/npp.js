// Readers of another editor's files: a "stylers.xml" colour theme becomes a
// skin, a "shortcuts.xml" key map becomes key bindings. The files are read
// whole first; a damaged one throws before anything is made of it.
import { luminance, rgbOf, hexOf } from '../table/colour.js';

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const decode = (s) => s.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (m, e) => {
  if (e[0] === '#') {
    const n = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
    return n > 0 && n <= 0x10ffff ? String.fromCodePoint(n) : m;
  }
  return ENTITIES[e.toLowerCase()] ?? m;
});

/** True when the text is one of that editor's XML files. */
export const isNppXml = (text) => /<NotepadPlus[\s>]/.test(String(text));

/** The attributes of every element of a tag; throws when one is cut off or damaged. */
export function elementsOf(text, tag) {
  const out = [];
  const open = new RegExp('<' + tag + '(?=[\\s/>])', 'g');
  let m;
  while ((m = open.exec(text))) {
    const end = text.indexOf('>', m.index);
    const next = text.indexOf('<', m.index + 1);
    if (end < 0 || (next >= 0 && next < end)) {
      const line = text.slice(0, m.index).split('\n').length;
      throw new Error(`the file is damaged near line ${line}`);
    }
    const body = text.slice(m.index + tag.length + 1, end).replace(/\/\s*$/, '');
    const attrs = {};
    const rest = body.replace(/([\w:.-]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g, (all, k, a, b) => { attrs[k] = decode(a ?? b); return ''; });
    if (rest.trim()) {
      const line = text.slice(0, m.index).split('\n').length;
      throw new Error(`the file is damaged near line ${line}`);
    }
    out.push(attrs);
  }
  return out;
}

/** "#RRGGBB" from six hex digits (with or without "#") or eight (the first six kept); otherwise undefined. */
export function nppColor(v) {
  const t = String(v ?? '').trim().replace(/^#/, '');
  if (/^[0-9a-f]{6}$/i.test(t)) return '#' + t.toUpperCase();
  if (/^[0-9a-f]{8}$/i.test(t)) return '#' + t.slice(0, 6).toUpperCase();
  return undefined;
}

const lerp = (a, b, t) => hexOf(rgbOf(a).map((v, i) => v + (rgbOf(b)[i] - v) * t)).toUpperCase();

const CLASS_RULES = [
  ['comment', (n) => n.startsWith('COMMENT') || n.endsWith('COMMENT') || n.startsWith('BLOCK COMMENT') || n.startsWith('LINE COMMENT')],
  ['string', (n) => n.includes('STRING') || n === 'CHAR'],
  ['number', (n) => n.includes('NUMBER') || ['HEX', 'OCTAL', 'BIN'].includes(n)],
  ['keyword', (n) => n.includes('INSTRUCTION WORD') || n.includes('KEYWORD') || n.includes('RESERVED') || n.startsWith('WORD')],
  ['type', (n) => n.includes('TYPE WORD') || n === 'TYPE' || n.startsWith('CLASS') || ['STRUCT', 'ENUM', 'INTERFACE', 'TRAIT'].includes(n)],
  ['constant', (n) => n.includes('CONSTANT') || n.includes('PREPROCESSOR') || n.includes('MACRO') || n === 'LABEL'],
  ['operator', (n) => n.includes('OPERATOR')],
  ['function', (n) => n.includes('FUNCTION') || n.includes('METHOD')],
  ['attr', (n) => n.includes('ATTRIBUTE')],
  ['property', (n) => n.includes('PROPERTY')],
  ['tag', (n) => n.includes('TAG')],
  ['heading', (n) => n.includes('HEADING') || n.includes('TITLE')],
  ['variable', (n) => n.includes('VARIABLE') || n.includes('IDENTIFIER')],
];

/** The colours of a stylers theme: palette, dark flag and the token classes found. */
export function parseStylers(text, name = 'Default') {
  const src = String(text);
  const widgets = elementsOf(src, 'WidgetStyle');
  const words = elementsOf(src, 'WordsStyle');
  if (!widgets.length && !words.length) throw new Error('the file holds no styles');
  const wfg = new Map(), wbg = new Map();
  for (const a of widgets) {
    const n = (a.name ?? '').trim();
    const f = nppColor(a.fgColor), b = nppColor(a.bgColor);
    if (f && !wfg.has(n)) wfg.set(n, f);
    if (b && !wbg.has(n)) wbg.set(n, b);
  }
  const bg = wbg.get('Default Style') ?? '#FFFFFF';
  const dark = luminance(bg) < 0.5;
  const fg = wfg.get('Default Style') ?? (dark ? '#F0F0F0' : '#000000');
  const tokens = {};
  for (const a of words) {
    const n = (a.name ?? '').trim();
    if (!n || n === 'DEFAULT') continue;
    const upper = n.toUpperCase();
    const rule = CLASS_RULES.find(([, test]) => test(upper));
    if (!rule) continue;
    const f = nppColor(a.fgColor);
    if (f && !tokens[rule[0]]) tokens[rule[0]] = f;
  }
  const accent = tokens.keyword ?? tokens.type ?? (dark ? '#1E9BFF' : '#0B5CAD');
  const c = {
    bg, fg, accent,
    marked: wbg.get('Smart HighLighting') ?? lerp(accent, bg, 0.6),
    cursor: wbg.get('Selected text colour') ?? (dark ? '#2A4A7A' : '#C4DDFF'),
    cursorOff: wbg.get('Current line background colour') ?? lerp(bg, fg, 0.06),
    fgDim: wfg.get('Line number margin') ?? lerp(fg, bg, 0.45),
    panel: lerp(bg, fg, 0.04), panelAlt: lerp(bg, fg, 0.09), accentSoft: lerp(accent, '#FFFFFF', 0.35),
    border: wfg.get('Indent guideline style') ?? lerp(fg, bg, 0.3),
    header: lerp(bg, fg, 0.03), dialog: lerp(bg, fg, 0.05),
    danger: tokens.constant ?? '#E0344B', ok: tokens.function ?? '#12A870',
  };
  return { name, dark, colors: c, tokens };
}

/** The skin of a parsed stylers theme. */
export function stylersToSkin(theme) {
  const c = theme.colors, t = theme.tokens;
  const slug = String(theme.name || 'default').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  const vars = {
    bg: c.bg, 'bg-alt': c.panelAlt, panel: c.panel, 'panel-alt': c.panelAlt, fg: c.fg, 'fg-dim': c.fgDim, accent: c.accent,
    'accent-soft': c.accentSoft, 'accent-hover': c.accentSoft, 'accent-fg': theme.dark ? '#FFFFFF' : c.bg, cursor: c.cursor, 'cursor-fg': c.fg,
    'cursor-off': c.cursorOff, marked: c.marked, dir: t.type ?? c.accent, border: c.border, header: c.header, status: c.header, dialog: c.dialog,
    danger: c.danger, ok: c.ok, track: c.cursorOff, 'app-bg': c.bg, 'panel-bg': c.panel, 'dialog-bg': c.dialog,
    'icon-dir': t.type ?? c.accent, 'icon-arc': t.constant ?? c.marked, 'icon-img': t.string ?? c.accent, 'icon-code': t.function ?? c.ok,
    'icon-media': c.danger, 'icon-file': c.fgDim,
  };
  for (const [k, v] of Object.entries(t)) vars['tok-' + k] = v;
  return { id: 'npp-' + (slug || 'default'), name: theme.name === 'Default' ? 'Notepad++' : 'Notepad++ · ' + theme.name, dark: theme.dark, vars };
}

/** Which editor command each of that editor's command ids stands for. */
export const NPP_COMMANDS = {
  41001: 'file.new', 41002: 'file.open', 41004: 'file.close', 41005: 'file.closeAll', 41006: 'file.save', 41007: 'file.saveAs',
  41008: 'file.saveAll', 41016: 'app.quit', 42001: 'edit.cut', 42002: 'edit.copy', 42003: 'edit.paste', 42008: 'edit.undo',
  42009: 'edit.redo', 42010: 'edit.selectAll', 42024: 'edit.deleteLine', 42025: 'edit.duplicateLine', 42028: 'edit.toggleComment',
  43001: 'search.find', 43002: 'search.next', 43003: 'search.prev', 43010: 'search.replace', 43022: 'search.gotoLine',
  43044: 'search.findInFiles', 44022: 'view.wrap', 44024: 'zoom.in', 44025: 'zoom.out', 44026: 'zoom.reset',
};

/** The key name of a virtual-key number, or undefined. */
export function nppKeyName(code) {
  const fixed = { 8: 'Backspace', 9: 'Tab', 13: 'Enter', 27: 'Esc', 32: 'Space', 33: 'PageUp', 34: 'PageDown', 35: 'End', 36: 'Home',
    37: 'Left', 38: 'Up', 39: 'Right', 40: 'Down', 45: 'Insert', 46: 'Delete', 106: 'Num*', 107: 'Num+', 109: 'Num-', 111: 'Num/' };
  if (fixed[code]) return fixed[code];
  if (code >= 96 && code <= 105) return 'Num' + (code - 96);
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) return String.fromCharCode(code);
  if (code >= 112 && code <= 123) return 'F' + (code - 111);
  return undefined;
}

/**
 * { bindings: command → combinations, count, skipped } of a shortcuts file's known commands. An
 * entry is skipped when its command or key is unknown, or when `bindable` (the key map's rule,
 * given by its user) refuses its combination, such as a letter without Ctrl or Alt.
 */
export function parseShortcuts(text, bindable = () => true) {
  const bindings = {};
  let count = 0, skipped = 0;
  for (const a of elementsOf(String(text), 'Shortcut')) {
    const cmd = NPP_COMMANDS[a.id];
    const key = cmd && /^\d+$/.test(String(a.Key ?? '').trim()) ? nppKeyName(parseInt(a.Key, 10)) : undefined;
    const combo = key && (a.Ctrl === 'yes' ? 'Ctrl+' : '') + (a.Alt === 'yes' ? 'Alt+' : '') + (a.Shift === 'yes' ? 'Shift+' : '') + key;
    if (!combo || !bindable(combo)) { skipped++; continue; }
    (bindings[cmd] ??= []).push(combo);
    count++;
  }
  return { bindings, count, skipped };
}
