// The document languages: the fixed table of 41 entries, its lookups, and
// the detection of a document's language from its file name and first line.

const L = (id, name, extensions, lineComment, more = {}) => Object.freeze({ id, name, extensions, ...(lineComment ? { lineComment } : {}), ...more });

/** The language table in its fixed order (detection and the picker follow it). */
export const LANGUAGES = Object.freeze([
  L('plaintext', 'Plain text', ['txt', 'text']),
  L('log', 'Log file', ['log'], null, { contentRe: /\b(INFO|WARN|WARNING|ERROR|DEBUG|TRACE|FATAL)\b/i }),
  L('markdown', 'Markdown', ['md', 'markdown', 'mdown', 'mkd', 'mkdn']),
  L('rust', 'Rust', ['rs'], '//'),
  L('javascript', 'JavaScript', ['js', 'mjs', 'cjs'], '//', { shebang: /\bnode(js)?\b/i }),
  L('typescript', 'TypeScript', ['ts', 'mts', 'cts'], '//'),
  L('jsx', 'JSX', ['jsx'], '//'),
  L('tsx', 'TSX', ['tsx'], '//'),
  L('json', 'JSON', ['json', 'geojson', 'webmanifest', 'har', 'avsc']),
  L('jsonc', 'JSON with comments', ['jsonc'], '//'),
  L('html', 'HTML', ['html', 'htm', 'xhtml', 'shtml', 'vue', 'svelte', 'ejs'], null, { contentRe: /^<!DOCTYPE html>/i }),
  L('xml', 'XML', ['xml', 'svg', 'xsl', 'xslt', 'xsd', 'plist', 'rss', 'atom', 'xaml', 'csproj', 'resx'], null, { contentRe: /^<\?xml/ }),
  L('css', 'CSS', ['css']),
  L('scss', 'SCSS', ['scss', 'sass'], '//'),
  L('less', 'Less', ['less'], '//'),
  L('python', 'Python', ['py', 'pyw', 'pyi'], '#', { shebang: /python/i }),
  L('c', 'C', ['c', 'h'], '//'),
  L('cpp', 'C++', ['cpp', 'cc', 'cxx', 'hpp', 'hh', 'hxx', 'ino'], '//'),
  L('csharp', 'C#', ['cs'], '//'),
  L('java', 'Java', ['java'], '//'),
  L('kotlin', 'Kotlin', ['kt', 'kts'], '//'),
  L('go', 'Go', ['go'], '//'),
  L('php', 'PHP', ['php', 'phtml', 'php3', 'php4', 'php5'], '//', { contentRe: /^<\?php/ }),
  L('ruby', 'Ruby', ['rb', 'rake', 'gemspec'], '#', { shebang: /ruby/i }),
  L('swift', 'Swift', ['swift'], '//'),
  L('sql', 'SQL', ['sql'], '--'),
  L('shell', 'Shell script', ['sh', 'bash', 'zsh', 'ksh', 'fish'], '#', { shebang: /\b(bash|sh|zsh|ksh|fish|dash)\b/i,
    filenames: ['.bashrc', '.bash_profile', '.zshrc', '.profile', '.zprofile', '.bash_login', '.bash_logout'] }),
  L('powershell', 'PowerShell', ['ps1', 'psm1', 'psd1', 'ps1xml'], '#'),
  L('lua', 'Lua', ['lua'], '--'),
  L('dart', 'Dart', ['dart'], '//'),
  L('perl', 'Perl', ['pl', 'pm'], '#', { shebang: /perl/i }),
  L('r', 'R', ['r', 'rmd'], '#'),
  L('yaml', 'YAML', ['yaml', 'yml'], '#'),
  L('toml', 'TOML', ['toml'], '#'),
  L('ini', 'INI / config', ['ini', 'cfg', 'conf', 'config', 'properties', 'desktop', 'service', 'reg'], ';', { filenames: ['.editorconfig', '.gitconfig', '.npmrc'] }),
  L('env', 'Environment file', ['env', 'dotenv'], '#', { filenames: ['.env', '.env.local', '.env.development', '.env.production'] }),
  L('csv', 'CSV', ['csv', 'tsv']),
  L('diff', 'Diff / patch', ['diff', 'patch']),
  L('batch', 'Windows batch', ['bat', 'cmd']),
  L('dockerfile', 'Dockerfile', [], '#', { filenames: ['Dockerfile'] }),
  L('makefile', 'Makefile', [], '#', { basenames: ['makefile', 'gnumakefile', 'cmakelists'] }),
]);

// Lookup maps; a key two entries share keeps the first in table order.
const byId = new Map(), byExt = new Map(), byFileName = new Map(), byBaseName = new Map();
const put = (map, key, entry) => { if (!map.has(key)) map.set(key, entry); };
for (const e of LANGUAGES) {
  put(byId, e.id, e);
  for (const x of e.extensions) put(byExt, x, e);
  for (const f of e.filenames ?? []) put(byFileName, f.toLowerCase(), e);
  for (const b of e.basenames ?? []) put(byBaseName, b.toLowerCase(), e);
}
const PLAIN = byId.get('plaintext');

/** The entry of an id; an id that is not in the table reads as plain text. */
export const languageById = (id) => byId.get(id) ?? PLAIN;

/** The text after the last dot, lower-cased; "" without a dot or with only a leading one. */
export function fileExtension(name) {
  const s = String(name ?? '');
  const dot = s.lastIndexOf('.');
  return dot <= 0 ? '' : s.slice(dot + 1).toLowerCase();
}

export const languageForExtension = (ext) => byExt.get(String(ext ?? '').toLowerCase()) ?? null;

/** The entry the file name alone selects (whole name, base name, "dockerfile" prefix), or null. */
export function languageForFileName(name) {
  const low = String(name ?? '').toLowerCase();
  const whole = byFileName.get(low);
  if (whole) return whole;
  const dot = low.lastIndexOf('.');
  const base = dot <= 0 ? low : low.slice(0, dot);
  const b = byBaseName.get(base);
  if (b) return b;
  if (low.startsWith('dockerfile')) return byId.get('dockerfile');
  return null;
}

/** The entry the first line of a text selects (shebang or content pattern), or null. */
export function languageForFirstLine(text) {
  const s = String(text ?? '');
  let end = s.indexOf('\n');
  if (end < 0) end = s.length;
  else if (end > 0 && s[end - 1] === '\r') end--;
  const first = s.slice(0, end);
  if (first.startsWith('#!')) {
    for (const e of LANGUAGES) if (e.shebang && e.shebang.test(first)) return e;
    return byId.get('shell');
  }
  for (const e of LANGUAGES) if (e.contentRe && e.contentRe.test(first)) return e;
  return null;
}

/** The document language of a file name and its text; never fails, plain text at the end. */
export function detectLanguage(name, text = '') {
  return languageForFileName(name) ?? languageForExtension(fileExtension(name)) ?? (text ? languageForFirstLine(text) : null) ?? PLAIN;
}

/** The language id of a Markdown code fence's info text. */
export function languageForFence(info) {
  const word = String(info ?? '').trim().split(/\s+/)[0].toLowerCase();
  if (!word || word === 'text' || word === 'plaintext') return 'plaintext';
  if (byId.has(word)) return word;
  return byExt.get(word)?.id ?? 'plaintext';
}
