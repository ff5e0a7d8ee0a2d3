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
