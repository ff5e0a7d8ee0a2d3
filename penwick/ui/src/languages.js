// The least language detection the page needs: a language id from the file
// name, plain text otherwise.
const BY_EXT = { js: 'javascript', mjs: 'javascript', ts: 'typescript', json: 'json', md: 'markdown', html: 'html', htm: 'html', css: 'css',
  py: 'python', c: 'c', h: 'c', cpp: 'cpp', hpp: 'cpp', cc: 'cpp', rs: 'rust', go: 'go', java: 'java', sh: 'shell', xml: 'xml', yml: 'yaml',
  yaml: 'yaml', toml: 'toml', ini: 'ini', sql: 'sql', txt: 'plaintext', csv: 'csv', tsv: 'csv', cmake: 'cmake', mk: 'makefile' };
const NAMES = { plaintext: 'Plain text', javascript: 'JavaScript', typescript: 'TypeScript', json: 'JSON', markdown: 'Markdown', html: 'HTML',
  css: 'CSS', python: 'Python', c: 'C', cpp: 'C++', rust: 'Rust', go: 'Go', java: 'Java', shell: 'Shell', xml: 'XML', yaml: 'YAML',
  toml: 'TOML', ini: 'INI', sql: 'SQL', csv: 'CSV', makefile: 'Makefile', dockerfile: 'Dockerfile', cmake: 'CMake' };

const BY_NAME = { makefile: 'makefile', gnumakefile: 'makefile', dockerfile: 'dockerfile', cmakelists: 'cmake', '.gitignore': 'ini',
  '.editorconfig': 'ini', '.bashrc': 'shell', '.profile': 'shell', 'cmakelists.txt': 'cmake' };

export function detectLanguage(name, text = '') {
  const low = String(name).toLowerCase();
  if (BY_NAME[low]) return BY_NAME[low];
  if (/^(makefile|dockerfile)\./.test(low)) return low.startsWith('make') ? 'makefile' : 'dockerfile';
  const ext = /\.([^.]+)$/.exec(low)?.[1];
  if (ext && BY_EXT[ext]) return BY_EXT[ext];
  if (/^#!.*\b(ba|z)?sh\b/.test(text)) return 'shell';
  if (/^#!.*\bpython/.test(text)) return 'python';
  return 'plaintext';
}
export const languageName = (id) => NAMES[id] ?? NAMES.plaintext;
export const languageIds = () => Object.keys(NAMES);

const LINE_COMMENTS = { javascript: '//', typescript: '//', c: '//', cpp: '//', rust: '//', go: '//', java: '//', python: '#', shell: '#',
  yaml: '#', toml: '#', ini: ';', sql: '--', makefile: '#', dockerfile: '#', cmake: '#' };
/** The language's line-comment marker, or null when it has none. */
export const lineCommentOf = (id) => LINE_COMMENTS[id] ?? null;

// Line patterns of the outline's symbols per language family; the first group is the name.
const SYMBOL_RULES = {
  javascript: [[/^\s*(?:export\s+)?(?:default\s+)?(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*)/, 'function'],
    [/^\s*(?:export\s+)?(?:default\s+)?class\s+([A-Za-z_$][\w$]*)/, 'type'],
    [/^\s*(?:export\s+)?(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(?:async\s*)?(?:\([^)]*\)|[A-Za-z_$][\w$]*)\s*=>/, 'function'],
    [/^\s+(?:static\s+)?(?:async\s+)?(?!if\b|for\b|while\b|switch\b|catch\b|return\b)([A-Za-z_$][\w$]*)\s*\([^)]*\)\s*\{\s*$/, 'method']],
  python: [[/^\s*(?:async\s+)?def\s+([A-Za-z_]\w*)/, 'function'], [/^\s*class\s+([A-Za-z_]\w*)/, 'type']],
  markdown: [[/^#{1,6}\s+(.+?)\s*#*\s*$/, 'heading']],
  rust: [[/^\s*(?:pub(?:\([^)]*\))?\s+)?(?:async\s+)?fn\s+([A-Za-z_]\w*)/, 'function'], [/^\s*(?:pub\s+)?(?:struct|enum|trait)\s+([A-Za-z_]\w*)/, 'type']],
  go: [[/^func\s+(?:\([^)]*\)\s*)?([A-Za-z_]\w*)/, 'function'], [/^type\s+([A-Za-z_]\w*)/, 'type']],
  c: [[/^[A-Za-z_][\w\s*&:<>,]*?\b([A-Za-z_]\w*)\s*\([^;]*\)\s*\{?\s*$/, 'function'], [/^\s*(?:struct|class|enum)\s+([A-Za-z_]\w*)\s*\{?\s*$/, 'type'],
    [/^\s*#\s*define\s+([A-Za-z_]\w*)/, 'macro']],
  ini: [[/^\s*\[([^\]]+)\]/, 'section']],
};
SYMBOL_RULES.typescript = SYMBOL_RULES.javascript;
SYMBOL_RULES.cpp = SYMBOL_RULES.c;
SYMBOL_RULES.java = [[/^\s*(?:public|private|protected|static|final|abstract|\s)*class\s+([A-Za-z_]\w*)/, 'type'], ...SYMBOL_RULES.c.slice(0, 1)];

const KEYWORDS = new Set(['if', 'for', 'while', 'switch', 'return', 'else', 'do', 'sizeof']);

/** The outline's symbols in line order: {line (0-based), name, kind}. */
export function extractSymbols(id, text) {
  const rules = SYMBOL_RULES[id];
  if (!rules) return [];
  const out = [];
  text.split('\n').forEach((line, i) => {
    for (const [re, kind] of rules) {
      const m = re.exec(line);
      if (m && !KEYWORDS.has(m[1])) { out.push({ line: i, name: m[1], kind }); break; }
    }
  });
  return out;
}
