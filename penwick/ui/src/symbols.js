// The outline's symbols of a document: line patterns per language family.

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
