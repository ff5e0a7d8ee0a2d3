// Bundles one page and turns its files into an embedded asset table:
// esbuild bundles the page's entry modules, the static files are copied,
// every file is Brotli-compressed, and a C++ index plus an assembler file
// that includes the compressed blob are written for the build to compile.
//
//   node tools/pages/build-page.mjs --page DIR --out DIR --symbol NAME [--assets DIR]...
//
// Each --assets names a folder of generated files copied to the page's root.
// DIR/page.json: { "entries": ["main.js"], "static": ["index.html", "img"],
//   "modules": [{ "from": "src/lang", "to": "lang", "match": "^[a-z]{2}\\.js$" }],
//   "scriptFonts": { "names": "src/i18n.js", "tables": "src/lang", "symbols": "⌗" }, "split": true }
// "split" builds the entries as ES modules whose dynamic imports load later,
// each from a file of its own under "chunks/"; without it each entry is one
// self-contained script.
// "modules" are loaded by the page on demand: each matching file is bundled on
// its own as an ES module under "to". "scriptFonts" adds the fonts that draw the
// non-Latin scripts of those texts and the page's own "symbols" (see script_fonts.mjs).
import { build, transform } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { scriptFontAssets } from './script_fonts.mjs';

// The engines the pages run in: the browser of the tests and the desktop web view.
const CSS_TARGETS = ['chrome120', 'safari17'];

const MIME = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg',
  '.gif': 'image/gif', '.webp': 'image/webp', '.ico': 'image/x-icon',
  '.woff': 'font/woff', '.woff2': 'font/woff2', '.ttf': 'font/ttf', '.otf': 'font/otf',
  '.txt': 'text/plain; charset=utf-8', '.md': 'text/markdown; charset=utf-8',
  '.gz': 'application/gzip', '.wasm': 'application/wasm', '.map': 'application/json',
};

export function mimeOf(file) {
  return MIME[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
}

// Work that a dependency does when it is imported, for a value the page may never use: each
// initialiser is made a call marked pure, which the bundler drops when nothing uses its value and
// which gives the same value when something does. A word segmenter costs the desktop web view
// several milliseconds of every start. A text that is no longer found (the dependency changed)
// fails the build, so that the change is seen.
export const PURE_INITIALISERS = [
  { file: /[\\/]@codemirror[\\/]commands[\\/]dist[\\/]index\.js$/,
    text: 'typeof Intl != "undefined" && Intl.Segmenter ?\n    /*@__PURE__*/new (Intl.Segmenter)(undefined, { granularity: "word" }) : null' },
];

/** The esbuild plugin that applies PURE_INITIALISERS. */
export function pureInitialisers() {
  return {
    name: 'pure-initialisers',
    setup(b) {
      b.onLoad({ filter: /\.js$/ }, (a) => {
        const found = PURE_INITIALISERS.filter((p) => p.file.test(a.path));
        if (!found.length) return undefined;
        let code = fs.readFileSync(a.path, 'utf8');
        for (const p of found) {
          if (!code.includes(p.text)) throw new Error(`${a.path} no longer holds the initialiser made pure here: ${p.text}`);
          code = code.replace(p.text, `/*@__PURE__*/(() => ${p.text.replace('/*@__PURE__*/', '')})()`);
        }
        return { contents: code, loader: 'js' };
      });
    },
  };
}

function args(argv) {
  const out = {};
  out.assets = [];
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (key === 'assets') out.assets.push(argv[i + 1]);
    else out[key] = argv[i + 1];
  }
  for (const k of ['page', 'out', 'symbol']) if (!out[k]) throw new Error(`missing --${k}`);
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(out.symbol)) throw new Error('--symbol must be a C identifier');
  return out;
}

function walk(dir, base, list) {
  for (const name of fs.readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    const rel = path.posix.join(base, name);
    if (fs.statSync(full).isDirectory()) walk(full, rel, list);
    else list.push(rel);
  }
  return list;
}

function cString(s) {
  return '"' + Buffer.from(s, 'utf8').toString('latin1').replace(/[\\"]/g, '\\$&')
    .replace(/[^\x20-\x7e]/g, (c) => '\\' + c.charCodeAt(0).toString(8).padStart(3, '0')) + '"';
}

/**
 * A page whose module scripts name the chunks they import before running: the web view
 * fetches those beside the script instead of after parsing it.
 */
export function withPreloads(html, preloads) {
  return html.replace(/^([ \t]*)<script type="module" src="\.\/([^"]+)"><\/script>$/gm, (tag, indent, entry) =>
    [...(preloads.get(entry) ?? []).map((c) => `${indent}<link rel="modulepreload" href="./${c}">`), tag].join('\n'));
}

/** Where the first byte beyond ASCII of `bytes` stands, with the text around it; null if none. */
export function firstNonAscii(bytes) {
  const i = bytes.findIndex((b) => b > 0x7f);
  if (i < 0) return null;
  const around = bytes.subarray(Math.max(0, i - 40), Math.min(bytes.length, i + 40)).toString('utf8');
  return `byte ${i}, in "${around}"`;
}

function writeIfChanged(file, data) {
  if (fs.existsSync(file) && Buffer.compare(fs.readFileSync(file), Buffer.from(data)) === 0) return;
  fs.writeFileSync(file, data);
}

async function main() {
  const opt = args(process.argv.slice(2));
  const pageDir = path.resolve(opt.page);
  const outDir = path.resolve(opt.out);
  const www = path.join(outDir, 'www');
  const manifest = JSON.parse(fs.readFileSync(path.join(pageDir, 'page.json'), 'utf8'));
  fs.rmSync(www, { recursive: true, force: true });
  fs.mkdirSync(www, { recursive: true });

  // Per entry, the chunks it imports before it runs (split builds only).
  const preloads = new Map();
  if (manifest.split) {
    // One ES-module build of every entry: what an entry imports dynamically
    // becomes a chunk of its own, fetched when the page first asks for it.
    const { metafile } = await build({
      entryPoints: (manifest.entries ?? []).map((e) => path.join(pageDir, e)), outdir: www, outbase: pageDir,
      bundle: true, format: 'esm', splitting: true, chunkNames: 'chunks/[name]-[hash]', target: 'es2022', minify: true,
      legalComments: 'none', logLevel: 'warning', plugins: [pureInitialisers()], loader: manifest.loader ?? {}, metafile: true,
    });
    const rel = (f) => path.relative(www, path.resolve(f)).split(path.sep).join('/');
    for (const [file, out] of Object.entries(metafile.outputs)) {
      if (!out.entryPoint) continue;
      const seen = new Set();
      const visit = (f) => {
        for (const i of metafile.outputs[f]?.imports ?? []) {
          if (i.kind === 'import-statement' && !seen.has(i.path)) { seen.add(i.path); visit(i.path); }
        }
      };
      visit(file);
      preloads.set(rel(file), [...seen].map(rel).sort());
    }
  } else {
    for (const entry of manifest.entries ?? []) {
      await build({
        entryPoints: [path.join(pageDir, entry)], outfile: path.join(www, entry),
        bundle: true, format: 'iife', target: 'es2022', minify: true, legalComments: 'none',
        logLevel: 'warning', plugins: [pureInitialisers()], loader: manifest.loader ?? {},
      });
    }
  }
  for (const m of manifest.modules ?? []) {
    const from = path.join(pageDir, m.from);
    const match = new RegExp(m.match ?? '\\.js$');
    const names = fs.existsSync(from) ? fs.readdirSync(from).filter((n) => match.test(n)).sort() : [];
    for (const name of names) {
      await build({
        entryPoints: [path.join(from, name)], outfile: path.join(www, m.to, name),
        bundle: true, format: 'esm', target: 'es2022', minify: true, legalComments: 'none', logLevel: 'warning', plugins: [pureInitialisers()],
      });
    }
  }
  if (manifest.scriptFonts) {
    const fonts = scriptFontAssets(path.join(pageDir, manifest.scriptFonts.names), path.join(pageDir, manifest.scriptFonts.tables),
      manifest.scriptFonts.symbols ?? '');
    for (const [rel, data] of Object.entries(fonts)) {
      fs.mkdirSync(path.dirname(path.join(www, rel)), { recursive: true });
      fs.writeFileSync(path.join(www, rel), data);
    }
  }
  for (const dir of opt.assets) fs.cpSync(path.resolve(dir), www, { recursive: true });
  for (const item of manifest.static ?? []) {
    const src = path.join(pageDir, item);
    if (fs.statSync(src).isDirectory()) fs.cpSync(src, path.join(www, item), { recursive: true });
    else { fs.mkdirSync(path.dirname(path.join(www, item)), { recursive: true }); fs.copyFileSync(src, path.join(www, item)); }
    if (preloads.size && item.endsWith('.html')) {
      fs.writeFileSync(path.join(www, item), withPreloads(fs.readFileSync(src, 'utf8'), preloads));
    }
  }
  // A script of ASCII alone is read by the web view in place; one with any other byte is decoded
  // to a copy that the view drops after a few seconds unused and decodes again for the next
  // function it compiles: about 5 ms of the first key or open after every pause, for this page.
  // esbuild escapes such characters everywhere but in regular expressions.
  for (const rel of walk(www, '', []).filter((f) => /\.m?js$/.test(f))) {
    const at = firstNonAscii(fs.readFileSync(path.join(www, rel)));
    if (at) throw new Error(`${rel} holds a character beyond ASCII (${at}): write it as an escape such as \\u2019 in its source`);
  }
  // The desktop web view still needs the prefixed forms of a few properties
  // (user-select above all) and drops the standard ones it does not know. A
  // sheet that needs none stays as written.
  for (const rel of walk(www, '', []).filter((f) => f.endsWith('.css'))) {
    const file = path.join(www, rel);
    const css = fs.readFileSync(file, 'utf8');
    const [prefixed, plain] = await Promise.all([CSS_TARGETS, undefined].map((target) => transform(css, { loader: 'css', target, logLevel: 'warning' })));
    if (prefixed.code !== plain.code) fs.writeFileSync(file, prefixed.code);
  }

  // Sorted by byte order of the path so the C++ side can binary-search.
  const files = walk(www, '', []).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  const blobs = [];
  const rows = [];
  let offset = 0;
  for (const rel of files) {
    const raw = fs.readFileSync(path.join(www, rel));
    const br = zlib.brotliCompressSync(raw, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: raw.length > (4 << 20) ? 9 : 11,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
      },
    });
    blobs.push(br);
    rows.push(`  {${cString(rel)}, ${cString(mimeOf(rel))}, ${offset}u, ${br.length}u, ${raw.length}u},`);
    offset += br.length;
  }
  const blobFile = path.join(outDir, 'assets.br');
  writeIfChanged(blobFile, Buffer.concat(blobs));
  const sym = opt.symbol;
  writeIfChanged(path.join(outDir, 'assets_data.S'), [
    '  .section .rodata',
    `  .global ${sym}_blob`,
    '  .balign 16',
    `${sym}_blob:`,
    `  .incbin ${JSON.stringify(blobFile)}`,
    '  .byte 0',
    '  .section .note.GNU-stack,"",@progbits',
    '',
  ].join('\n'));
  writeIfChanged(path.join(outDir, 'assets.cpp'), [
    '// Generated by tools/pages/build-page.mjs; do not edit.',
    '#include "base/assets/asset_table.h"',
    '',
    `extern "C" const unsigned char ${sym}_blob[];`,
    '',
    'namespace {',
    `const tramsel::base::AssetTable::Entry kEntries[] = {`,
    ...rows,
    rows.length ? '' : '  {"", "", 0u, 0u, 0u},',
    '};',
    '}  // namespace',
    '',
    `const tramsel::base::AssetTable& ${sym}() {`,
    `  static const tramsel::base::AssetTable table(kEntries, ${rows.length}u, ${sym}_blob);`,
    '  return table;',
    '}',
    '',
  ].join('\n'));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  main().catch((e) => { console.error(`build-page: ${e.message}`); process.exit(1); });
}
