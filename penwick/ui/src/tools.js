// User tools, the pure parts: the variables a command can use, their
// expansion (each value quoted for the shell, so a file name or selected text
// can never add a command of its own), the command line, the stored list and
// its examples, and the checks of the tool editor.
import { tr } from './i18n.js';

/** The variables in their order: [name, description, whether a saved file is needed]. */
export const TOOL_VARIABLES = [
  ['FULL_CURRENT_PATH', 'full path of the current file', true],
  ['CURRENT_DIRECTORY', 'folder of the current file', true],
  ['FILE_NAME', 'file name with extension', true],
  ['NAME_PART', 'file name without extension', true],
  ['EXT_PART', 'extension, without the dot', true],
  ['CURRENT_LINE', 'line of the caret', false],
  ['CURRENT_COLUMN', 'column of the caret', false],
  ['CURRENT_WORD', 'word at the caret', false],
  ['SELECTION', 'selected text (one line)', false],
  ['HOME', 'your home folder', false],
];
const KNOWN = new Map(TOOL_VARIABLES.map(([n, , file]) => [n, file]));
/** Translated descriptions (the table above keeps the English texts). */
export const toolVariableDescription = (name) => ({
  FULL_CURRENT_PATH: tr('full path of the current file'), CURRENT_DIRECTORY: tr('folder of the current file'), FILE_NAME: tr('file name with extension'),
  NAME_PART: tr('file name without extension'), EXT_PART: tr('extension, without the dot'), CURRENT_LINE: tr('line of the caret'),
  CURRENT_COLUMN: tr('column of the caret'), CURRENT_WORD: tr('word at the caret'), SELECTION: tr('selected text (one line)'), HOME: tr('your home folder'),
})[name] ?? name;

const VAR = /\$\(([A-Za-z_][A-Za-z0-9_]*)\)/g;

/** Line breaks, tabs, vertical tabs and form feeds as one space each, NUL removed, at most 2,000 characters. */
export function oneLineText(text) {
  return String(text ?? '').replace(/\r\n|[\r\n\t\v\f]/g, ' ').replace(/\0/g, '').slice(0, 2000);
}

/** The file name split at its last dot, unless that dot is the first character. */
export function splitName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [name.slice(0, dot), name.slice(dot + 1)] : [name, ''];
}

/** The value of a known variable in a context, or undefined. */
export function toolVarValue(name, ctx) {
  const [base, ext] = splitName(ctx.fileName ?? '');
  switch (name) {
    case 'FULL_CURRENT_PATH': return ctx.fullPath ?? '';
    case 'CURRENT_DIRECTORY': return ctx.dir ?? '';
    case 'FILE_NAME': return ctx.fileName ?? '';
    case 'NAME_PART': return base;
    case 'EXT_PART': return ext;
    case 'CURRENT_LINE': return String(ctx.line ?? 1);
    case 'CURRENT_COLUMN': return String(ctx.col ?? 1);
    case 'CURRENT_WORD': return oneLineText(ctx.word);
    case 'SELECTION': return oneLineText(ctx.selection);
    case 'HOME': return ctx.home ?? '';
    default: return undefined;
  }
}

/** Every "$(NAME)" of a known variable (name in any case) replaced by its value; others stay as written. */
export function expandToolVars(text, ctx) {
  return String(text ?? '').replace(VAR, (m, name) => toolVarValue(name.toUpperCase(), ctx) ?? m);
}

/**
 * A command line for `/bin/sh -c` with its variables' values kept apart: each "$(NAME)" becomes a
 * reference to a positional parameter, written for where it stands (outside quotes, inside
 * double or single quotes, inside a command substitution), and `args` holds the values in
 * order. The shell never reads a value as shell text, so a file name or selected text can
 * never add a command of its own, however the line nests its quotes; a place misjudged
 * could only give the program the wrong text.
 */
export function expandToolVarsForShell(text, ctx) {
  const src = String(text ?? '');
  // A sticky copy of its own: the shared pattern's position must not move.
  const at = new RegExp(VAR.source, 'y');
  const args = [], index = new Map();
  // In arithmetic a quote is an error: there the value is expanded bare (its text is not read as code).
  const ref = { unquoted: (n) => `"\${${n}}"`, double: (n) => `\${${n}}`, single: (n) => `'"\${${n}}"'`, arith: (n) => `\${${n}}` };
  // How the value reads in place, for the user: quoted as the shell would need it there.
  const sq = (v) => "'" + v.replace(/'/g, "'\\''") + "'";
  const inPlace = { unquoted: sq, double: (v) => v.replace(/[\\"$`]/g, '\\$&'), single: (v) => v.replace(/'/g, "'\\''"), arith: (v) => v };
  // Where each character stands: 'none', 'double', 'single', the command substitutions ('sub',
  // its parentheses 'paren', 'tick'), inside which quoting starts again, and arithmetic ('arith').
  const stack = ['none'];
  const top = () => stack[stack.length - 1];
  let out = '', shown = '', last = 0;
  for (let i = 0; i < src.length;) {
    at.lastIndex = i;
    const m = src[i] === '$' ? at.exec(src) : null;
    if (m) {
      const name = m[1].toUpperCase();
      const value = toolVarValue(name, ctx);
      if (value !== undefined) {
        if (!index.has(name)) { args.push(value); index.set(name, args.length); }
        const where = top() === 'single' || top() === 'double' || top() === 'arith' ? top() : 'unquoted';
        out += src.slice(last, i) + ref[where](index.get(name));
        shown += src.slice(last, i) + inPlace[where](value);
        i += m[0].length;
        last = i;
        continue;
      }
    }
    const c = src[i], state = top();
    if (state === 'single') {
      if (c === "'") stack.pop();
    } else if (c === '\\') {
      i += 2;
      continue;
    } else if (c === '$' && src[i + 1] === '(' && src[i + 2] === '(') {
      stack.push('arith');
      i += 3;
      continue;
    } else if (c === '$' && src[i + 1] === '(') {
      stack.push('sub');
      i += 2;
      continue;
    } else if (c === '`') {
      if (state === 'tick') stack.pop(); else stack.push('tick');
    } else if (state === 'double') {
      if (c === '"') stack.pop();
    } else if (c === "'") stack.push('single');
    else if (c === '"') stack.push('double');
    else if (c === '(' && (state === 'sub' || state === 'paren' || state === 'arith')) stack.push('paren');
    else if (c === ')' && state === 'arith' && src[i + 1] === ')') { stack.pop(); i += 2; continue; }
    else if (c === ')' && (state === 'sub' || state === 'paren')) stack.pop();
    i++;
  }
  return { line: out + src.slice(last), args, shown: shown + src.slice(last) };
}

/** The distinct upper-cased variable names used, in order of first use. */
export function usedToolVars(text) {
  const seen = [];
  for (const m of String(text ?? '').matchAll(VAR)) {
    const n = m[1].toUpperCase();
    if (!seen.includes(n)) seen.push(n);
  }
  return seen;
}

/** Whether the tool's command or folder uses a variable that needs a file saved on disk. */
export const toolNeedsFile = (tool) => [...usedToolVars(tool.command), ...usedToolVars(tool.dir)].some((n) => KNOWN.get(n) === true);

/**
 * What runs: {line, args}. On Windows the line is quoted whole for the command interpreter
 * (and paused on request); elsewhere it is `/bin/sh -c` text whose values come as `args`.
 */
export function toolCommand(tool, ctx, platform) {
  if (platform === 'windows') {
    const cmd = expandToolVars(tool.command, ctx).trim();
    return { line: '"' + cmd + (tool.keepOpen ? ' & pause' : '') + '"', args: [] };
  }
  const { line, args } = expandToolVarsForShell(tool.command, ctx);
  return { line: line.trim(), args };
}

/** The command as the user reads it: the values in place, quoted as the shell would need them there. */
export function shownToolCommand(tool, ctx, platform) {
  return platform === 'windows' ? toolCommand(tool, ctx, platform).line : expandToolVarsForShell(tool.command, ctx).shown.trim();
}

/**
 * Linux runs a tool in a terminal window that closes with its shell, so keeping
 * it open waits for Enter after the command: on a line of its own, so that a
 * trailing comment or "&" in the command cannot swallow the wait.
 */
export function keepTerminalOpen(line) {
  const prompt = tr('Press Enter to close this window.');
  return line + "\nprintf '\\n%s' '" + prompt.replace(/'/g, "'\\''") + "'; read -r answer";
}

/** "tool" and the list length plus one, counting up past ids already taken. */
export function newToolId(list) {
  let n = list.length + 1;
  while (list.some((t) => t.id === 'tool' + n)) n++;
  return 'tool' + n;
}

/** The stored list made safe to use, or null (the examples are used) when it is not a list. */
export function normalizeTools(stored) {
  if (!Array.isArray(stored)) return null;
  const out = [];
  for (const e of stored) {
    if (!e || typeof e !== 'object' || Array.isArray(e)) continue;
    const text = (k) => (typeof e[k] === 'string' ? e[k] : '');
    const t = { id: text('id'), name: text('name'), command: text('command'), dir: text('dir'), keys: text('keys'),
      save: e.save === 'none' || e.save === 'all' ? e.save : 'file', keepOpen: e.keepOpen !== false };
    if (e.terminal === true) t.terminal = true;
    if (!t.name.trim() || (!t.terminal && !t.command.trim())) continue;
    if (!t.id || out.some((o) => o.id === t.id)) t.id = newToolId(out);
    out.push(t);
  }
  return out;
}

/** The five example tools. */
export function defaultTools(platform) {
  const q = '"$(FULL_CURRENT_PATH)"';
  const base = { dir: '', keys: '', save: 'file', keepOpen: true };
  const opener = platform === 'windows' ? 'start ""' : platform === 'macos' ? 'open' : 'xdg-open';
  return [
    { ...base, id: 'terminal', name: 'Open a terminal here', command: '', terminal: true, save: 'none', keepOpen: false },
    { ...base, id: 'python', name: 'Run with Python', command: (platform === 'windows' ? 'python' : 'python3') + ' ' + q },
    { ...base, id: 'node', name: 'Run with Node.js', command: 'node ' + q },
    { ...base, id: 'git-status', name: 'Git status', command: 'git status', save: 'none' },
    { ...base, id: 'open-default', name: 'Open with the default program', command: opener + ' ' + q, keepOpen: false },
  ];
}

/** The editor's problems with a tool, empty when it can be saved. */
export function validateTool(tool, list) {
  const out = [];
  if (!String(tool.name ?? '').trim()) out.push(tr('The name is empty.'));
  if (!tool.terminal && !String(tool.command ?? '').trim()) out.push(tr('The command is empty.'));
  if (/[\r\n]/.test(tool.command ?? '')) out.push(tr('The command must be on one line.'));
  const unknown = [...usedToolVars(tool.command), ...usedToolVars(tool.dir)].filter((n, i, all) => !KNOWN.has(n) && all.indexOf(n) === i);
  if (unknown.length) out.push(tr('Unknown variable: ') + unknown.map((n) => '$(' + n + ')').join(', '));
  const name = String(tool.name ?? '').trim().toLowerCase();
  const twin = name && list.find((t) => t.id !== tool.id && String(t.name ?? '').trim().toLowerCase() === name);
  if (twin) out.push(tr('Another tool is already called ') + '"' + twin.name + '".');
  return out;
}

/** The list with the tool swapped with its neighbour `step` places away; unchanged past either end. */
export function moveTool(list, id, step) {
  const i = list.findIndex((t) => t.id === id), j = i + step;
  if (i < 0 || j < 0 || j >= list.length) return list;
  const out = [...list];
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}
