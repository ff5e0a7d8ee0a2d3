// The language servers the editor knows, by document language: a module of
// its own, so that a start decides whether a document has a server without
// loading the client.
/** Document language id → {cmd, languageId}. */
export const lspServerTable = Object.freeze({
  javascript: { cmd: ['typescript-language-server', '--stdio'], languageId: 'javascript' },
  typescript: { cmd: ['typescript-language-server', '--stdio'], languageId: 'typescript' },
  tsx: { cmd: ['typescript-language-server', '--stdio'], languageId: 'typescriptreact' },
  jsx: { cmd: ['typescript-language-server', '--stdio'], languageId: 'javascriptreact' },
  json: { cmd: ['vscode-json-languageserver', '--stdio'], languageId: 'json' },
  python: { cmd: ['pylsp'], languageId: 'python' },
  rust: { cmd: ['rust-analyzer'], languageId: 'rust' },
  c: { cmd: ['clangd'], languageId: 'c' },
  cpp: { cmd: ['clangd'], languageId: 'cpp' },
  csharp: { cmd: ['omnisharp', '--languageserver'], languageId: 'csharp' },
  go: { cmd: ['gopls'], languageId: 'go' },
  java: { cmd: ['jdtls'], languageId: 'java' },
  ruby: { cmd: ['solargraph', 'stdio'], languageId: 'ruby' },
  php: { cmd: ['intelephense', '--stdio'], languageId: 'php' },
  html: { cmd: ['vscode-html-languageserver', '--stdio'], languageId: 'html' },
  css: { cmd: ['vscode-css-languageserver', '--stdio'], languageId: 'css' },
  bash: { cmd: ['bash-language-server', 'start'], languageId: 'shellscript' },
  shell: { cmd: ['bash-language-server', 'start'], languageId: 'shellscript' },
});
export const serverFor = (language) => (Object.hasOwn(lspServerTable, language) ? lspServerTable[language] : null);
/**
 * The one running server of a document language, by its command: languages that start the same program
 * share its process (a C header and the C++ sources that include it), so that its answers (a rename
 * above all) are worked out on every document of theirs as the editor holds it. Null without a server.
 */
export const serverKeyOf = (language) => serverFor(language)?.cmd.join(' ') ?? null;
