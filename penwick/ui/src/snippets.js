// Snippets: the built-in table, the lookup by language and name, the
// expansion of a body into text and tab stops, and the check of a user's
// snippet table.

const S = (name, desc, body) => Object.freeze({ name, desc, body });

/** The built-in snippets by language id; "*" applies to every language. */
export const BUILTIN_SNIPPETS = Object.freeze({
  '*': [
    S('date', "today's date (YYYY-MM-DD)", '$CURRENT_YEAR-$CURRENT_MONTH-$CURRENT_DATE'),
    S('todo', 'a TODO comment', 'TODO($CURRENT_YEAR): $1'),
  ],
  html: [
    S('html5', 'HTML5 document', '<!DOCTYPE html>\n<html lang="en">\n<head>\n\t<meta charset="UTF-8">\n\t<meta name="viewport" content="width=device-width, initial-scale=1.0">\n\t<title>$1</title>\n</head>\n<body>\n\t$0\n</body>\n</html>'),
    S('a', '<a href="…">', '<a href="$1">$2</a>$0'),
    S('img', '<img>', '<img src="$1" alt="$2">$0'),
    S('div', '<div>', '<div class="$1">\n\t$0\n</div>'),
    S('ul', '<ul> list', '<ul>\n\t<li>$1</li>\n\t<li>$2</li>\n</ul>$0'),
    S('link', '<link rel="stylesheet">', '<link rel="stylesheet" href="$1">'),
  ],
  javascript: [
    S('log', 'console.log', 'console.log($1);'),
    S('fn', 'function declaration', 'function ${1:name}($2) {\n\t$0\n}'),
    S('af', 'arrow function', 'const ${1:name} = (${2}) => {\n\t$0\n};'),
    S('if', 'if statement', 'if ($1) {\n\t$0\n}'),
    S('for', 'for loop', 'for (let ${1:i} = 0; $1 < ${2:n}; $1++) {\n\t$0\n}'),
    S('foreach', 'for…of', 'for (const ${1:item} of ${2:items}) {\n\t$0\n}'),
    S('imp', 'import', 'import ${1:name} from "${2:module}";'),
  ],
  typescript: [
    S('log', 'console.log', 'console.log($1);'),
    S('fn', 'function declaration', 'function ${1:name}(${2}): ${3:void} {\n\t$0\n}'),
    S('if', 'if statement', 'if ($1) {\n\t$0\n}'),
    S('int', 'interface', 'interface ${1:Name} {\n\t$0\n}'),
    S('imp', 'import', 'import { ${1:name} } from "${2:module}";'),
  ],
  python: [
    S('def', 'function', 'def ${1:name}(${2}):\n\t$0'),
    S('if', 'if statement', 'if ${1:condition}:\n\t$0'),
    S('for', 'for loop', 'for ${1:item} in ${2:items}:\n\t$0'),
    S('class', 'class', 'class ${1:Name}:\n\tdef __init__(self, ${2}):\n\t\t$0'),
    S('main', 'if __name__ == "__main__"', 'if __name__ == "__main__":\n\t$0'),
  ],
  c: [
    S('main', 'main function', 'int main(int argc, char **argv) {\n\t$0\n\treturn 0;\n}'),
    S('for', 'for loop', 'for (int ${1:i} = 0; $1 < ${2:n}; $1++) {\n\t$0\n}'),
    S('inc', '#include', '#include <${1:stdio.h}>'),
  ],
  cpp: [
    S('main', 'main function', 'int main() {\n\t$0\n\treturn 0;\n}'),
    S('for', 'range-based for', 'for (const auto& ${1:item} : ${2:items}) {\n\t$0\n}'),
    S('inc', '#include', '#include <${1:iostream}>'),
  ],
  csharp: [
    S('main', 'Main method', 'static void Main(string[] args) {\n\t$0\n}'),
    S('for', 'for loop', 'for (int ${1:i} = 0; $1 < ${2:n}; $1++) {\n\t$0\n}'),
    S('prop', 'property', 'public ${1:Type} ${2:Name} { get; set; }'),
  ],
  java: [
    S('main', 'main method', 'public static void main(String[] args) {\n\t$0\n}'),
    S('for', 'for loop', 'for (int ${1:i} = 0; $1 < ${2:n}; $1++) {\n\t$0\n}'),
    S('sout', 'System.out.println', 'System.out.println($1);'),
  ],
  css: [
    S('mq', 'media query', '@media (${1:max-width: 600px}) {\n\t$0\n}'),
    S('flex', 'flexbox', 'display: flex;\njustify-content: ${1:center};\nalign-items: ${2:center};'),
    S('grid', 'grid', 'display: grid;\ngrid-template-columns: ${1:repeat(auto-fit, minmax(200px, 1fr))};\ngap: ${2:1rem};'),
  ],
  markdown: [
    S('h1', 'heading', '# $1\n\n$0'),
    S('link', 'link', '[$1]($2)$0'),
    S('img', 'image', '![$1]($2)$0'),
    S('code', 'fenced code block', '```${1:language}\n$0\n```'),
    S('table', 'table', '| ${1:Header} | ${2:Header} |\n| --- | --- |\n| ${3} | ${4} |'),
  ],
  shell: [
    S('if', 'if statement', 'if [ ${1} ]; then\n\t$0\nfi'),
    S('for', 'for loop', 'for ${1:x} in ${2}; do\n\t$0\ndone'),
    S('fn', 'function', '${1:name}() {\n\t$0\n}'),
  ],
  sql: [
    S('sel', 'SELECT', 'SELECT ${1:*}\nFROM ${2:table}\nWHERE ${3:1};\n$0'),
    S('ins', 'INSERT', 'INSERT INTO ${1:table} (${2}) VALUES (${3});'),
    S('upd', 'UPDATE', 'UPDATE ${1:table} SET ${2} = ${3} WHERE ${4:1};'),
  ],
});

const listOf = (table, key) => (table && Array.isArray(table[key]) ? table[key] : []);

/** The snippets offered in a language: built-in of the language, built-in of "*", the user's of the language, the user's of "*". */
export function snippetsFor(lang, user) {
  return [...listOf(BUILTIN_SNIPPETS, lang), ...listOf(BUILTIN_SNIPPETS, '*'), ...listOf(user, lang), ...listOf(user, '*')]
    .filter((s) => s && typeof s.name === 'string' && typeof s.body === 'string');
}

/** The first snippet of the language whose name equals the word, ignoring case; built-in ones win. */
export function findSnippet(lang, word, user) {
  const w = String(word).toLowerCase();
  return snippetsFor(lang, user).find((s) => s.name.toLowerCase() === w) ?? null;
}

const two = (n) => String(n).padStart(2, '0');

/** The value of a snippet variable from the document's names and a time; unknown names give "". */
export function snippetVariable(name, vars, time) {
  switch (name) {
    case 'FILENAME': case 'TM_FILENAME': return vars.filename ?? '';
    case 'NAME': case 'TM_FILENAME_BASE': return vars.name ?? '';
    case 'EXT': return vars.ext ?? '';
    case 'CURRENT_YEAR': return String(time.getFullYear()).padStart(4, '0');
    case 'CURRENT_MONTH': return two(time.getMonth() + 1);
    case 'CURRENT_DATE': case 'CURRENT_DAY': return two(time.getDate());
    case 'CURRENT_HOUR': return two(time.getHours());
    case 'CURRENT_MINUTE': return two(time.getMinutes());
    case 'CURRENT_SECOND': return two(time.getSeconds());
  }
  return '';
}

const isNameStart = (c) => c !== undefined && /[A-Za-z_]/.test(c);
const isNameChar = (c) => c !== undefined && /[A-Za-z0-9_]/.test(c);

/**
 * A body expanded: {text, stops}; stops are {number, from, to} ordered by
 * number with 0 last, occurrences of one number in text order.
 */
export function expandSnippet(body, vars = {}, time = new Date()) {
  const b = String(body ?? '');
  let text = '';
  const stops = [];
  const fixed = new Map();
  const stop = (num, def) => {
    if (!fixed.has(num)) fixed.set(num, def);
    const t = fixed.get(num);
    stops.push({ number: num, from: text.length, to: text.length + t.length, order: stops.length });
    text += t;
  };
  for (let i = 0; i < b.length; i++) {
    const c = b[i];
    if (c === '\\') {
      if (i + 1 < b.length) { text += b[i + 1]; i++; } else text += c;
      continue;
    }
    if (c !== '$') { text += c; continue; }
    const d = b[i + 1];
    if (d === '$') { text += '$'; i++; continue; }
    if (d === '{') {
      const close = b.indexOf('}', i + 2);
      if (close < 0) { text += '$'; continue; }
      const inner = b.slice(i + 2, close);
      const st = /^(\d+)(?::([^\n\r]*))?$/.exec(inner);
      if (st) stop(Number(st[1]), st[2] ?? '');
      else if (/^[A-Za-z_]\w*$/.test(inner)) text += snippetVariable(inner, vars, time);
      else text += '${' + inner + '}';
      i = close;
      continue;
    }
    if (d !== undefined && d >= '0' && d <= '9') { stop(Number(d), ''); i++; continue; }
    if (isNameStart(d)) {
      let j = i + 1;
      while (isNameChar(b[j])) j++;
      text += snippetVariable(b.slice(i + 1, j), vars, time);
      i = j - 1;
      continue;
    }
    text += c;
  }
  const rank = (s) => (s.number === 0 ? Infinity : s.number);
  stops.sort((x, y) => rank(x) - rank(y) || x.order - y.order);
  return { text, stops: stops.map(({ number, from, to }) => ({ number, from, to })) };
}

/**
 * An expanded snippet as it goes in on an indented line: each line after the first takes the
 * line's `indent`, and each tab that starts one of them becomes `unit` (spaces where the document
 * indents with spaces). The stops move with the text.
 */
export function indentSnippet({ text, stops }, indent, unit) {
  if (text.indexOf('\n') < 0 || (!indent && unit === '\t')) return { text, stops };
  const at = new Array(text.length + 1);
  let out = '', lineStart = false;
  for (let i = 0; i < text.length; i++) {
    if (lineStart && text[i] === '\t') { at[i] = out.length; out += unit; continue; }
    lineStart = false;
    at[i] = out.length;
    out += text[i];
    if (text[i] === '\n') { out += indent; lineStart = true; }
  }
  at[text.length] = out.length;
  // A stop that starts a line starts after the indent put before it.
  return { text: out, stops: stops.map((s) => ({ ...s, from: at[s.from], to: Math.max(at[s.from], at[s.to]) })) };
}

// One field after one change of `n` characters in place of from..to: `holds` when the change is
// typed into the field. Text put in at another field's edge stays outside it, and what a change
// takes across its edge leaves the field with the rest.
function fieldAfter(s, f, t, n, holds) {
  const by = n - (t - f);
  if (holds) return { ...s, to: s.to + by };
  const start = (p) => (p < f ? p : p === f ? (f === t ? p + n : p) : p < t ? f + n : p + by);
  const end = (p) => (p <= f ? p : p < t ? f : p + by);
  const from = start(s.from);
  return { ...s, from, to: Math.max(from, end(s.to)) };
}

/**
 * The fields of a snippet after changes of the text. Fields are {number, from, to, stop}: `stop`
 * marks the field Tab selects for its number, the others are copies of it. Changes are {from, to,
 * text} in positions of the text before, in order. A change lying in a stop's field (its edges
 * included; the field with index `current` asked first) grows or shrinks that field; every other
 * field only moves, or loses what a change removed of it. Gives {fields, typed}: typed holds the
 * indexes of the stops that took a change.
 */
export function followSnippetChanges(fields, changes, current = -1) {
  let all = fields.map((s) => ({ ...s }));
  const typed = new Set();
  let shift = 0;
  for (const c of changes) {
    const f = c.from + shift, t = c.to + shift, n = c.text.length;
    const inside = (s) => s.stop && s.from <= f && t <= s.to;
    const k = all[current] && inside(all[current]) ? current : all.findIndex(inside);
    if (k >= 0) typed.add(k);
    all = all.map((s, i) => fieldAfter(s, f, t, n, i === k));
    shift += n - (c.to - c.from);
  }
  return { fields: all, typed };
}

/**
 * The edits that give the copies of the typed stops their stop's text, as typing a placeholder
 * once names it everywhere. `textOf` (from, to) reads the text the fields stand in. Gives {edits,
 * fields}: the edits ({from, to, text}) apply one after the other, each to the text the one before
 * left; the fields are where they stand after all of them.
 */
export function snippetCopyEdits(fields, typed, textOf) {
  let all = fields.map((s) => ({ ...s }));
  const todo = [];
  for (const k of typed) {
    const want = textOf(all[k].from, all[k].to);
    all.forEach((s, i) => { if (!s.stop && s.number === all[k].number && textOf(s.from, s.to) !== want) todo.push({ i, text: want }); });
  }
  // From the last copy back: an edit leaves the places before it where they were.
  todo.sort((x, y) => all[y.i].from - all[x.i].from);
  const edits = [];
  for (const { i, text } of todo) {
    const { from, to } = all[i];
    edits.push({ from, to, text });
    all = all.map((s, j) => fieldAfter(s, from, to, text.length, j === i));
  }
  return { edits, fields: all };
}

/** The names a document gives the variables: {filename, name, ext} (".env" gives the name ".env" and the extension "env"). */
export function snippetVarsOf(fileName) {
  const filename = String(fileName ?? '');
  const dot = filename.lastIndexOf('.');
  return { filename, name: dot > 0 ? filename.slice(0, dot) : filename, ext: dot >= 0 ? filename.slice(dot + 1) : '' };
}

/** Why a user's snippet text cannot be stored ("object", "list for <key>", "snippet shape", a parser message), or null with the table. */
export function checkSnippetTable(text) {
  let value;
  try { value = JSON.parse(text); } catch (e) { return { error: e.message }; }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return { error: 'object' };
  for (const [key, list] of Object.entries(value)) {
    if (!Array.isArray(list)) return { error: 'list for ' + key };
    for (const s of list) {
      if (!s || typeof s !== 'object' || Array.isArray(s) || typeof s.name !== 'string' || typeof s.body !== 'string') return { error: 'snippet shape' };
    }
  }
  return { table: value };
}
