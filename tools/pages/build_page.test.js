// A split page build: what the entry imports dynamically is a file of its own
// in the asset table, the page preloads what the entry imports before it
// runs, an unsplit page stays one script, and style sheets carry the
// prefixed properties the desktop web view needs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

function buildPage(manifest, mainSource = null) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'build-page-'));
  const page = path.join(dir, 'page');
  fs.mkdirSync(page);
  fs.writeFileSync(path.join(page, 'page.json'), JSON.stringify(manifest));
  fs.writeFileSync(path.join(page, 'index.html'), '<head>\n<script type="module" src="./main.js"></script>\n</head>\n');
  fs.writeFileSync(path.join(page, 'style.css'), '.tab { cursor: default; user-select: none; }\n.dlg { backdrop-filter: blur(4px); }\n');
  fs.writeFileSync(path.join(page, 'shared.js'), "export const shared = (s) => 'shared ' + s;\n");
  fs.writeFileSync(path.join(page, 'later.js'), "import { shared } from './shared.js';\nexport const later = () => shared('later feature text');\n");
  fs.writeFileSync(path.join(page, 'main.js'), mainSource ??
    "import { shared } from './shared.js';\nconsole.log(shared('first'));\nexport const open = () => import('./later.js').then((m) => m.later());\n");
  try {
    execFileSync('node', [path.join(here, 'build-page.mjs'), '--page', page, '--out', path.join(dir, 'out'), '--symbol', 'test_assets'], { stdio: 'pipe' });
  } catch (e) {
    fs.rmSync(dir, { recursive: true, force: true });
    throw new Error(String(e.stderr));
  }
  const www = path.join(dir, 'out', 'www');
  const files = (sub) => (fs.existsSync(path.join(www, sub)) ? fs.readdirSync(path.join(www, sub)) : []);
  const result = {
    main: fs.readFileSync(path.join(www, 'main.js'), 'utf8'),
    html: fs.readFileSync(path.join(www, 'index.html'), 'utf8'),
    css: fs.existsSync(path.join(www, 'style.css')) ? fs.readFileSync(path.join(www, 'style.css'), 'utf8') : null,
    chunks: files('chunks'),
    table: fs.readFileSync(path.join(dir, 'out', 'assets.cpp'), 'utf8'),
  };
  const texts = Object.fromEntries(result.chunks.map((c) => [c, fs.readFileSync(path.join(www, 'chunks', c), 'utf8')]));
  result.chunk = (name) => texts[name];
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

test('a split page loads its later feature from a chunk of its own, and preloads what its entry needs', () => {
  const p = buildPage({ entries: ['main.js'], static: ['index.html'], split: true });
  const later = p.chunks.find((c) => c.startsWith('later-'));
  assert.ok(later, `a chunk for the later feature among ${p.chunks}`);
  assert.ok(!p.main.includes('later feature text'), 'the entry leaves the later feature out');
  assert.ok(p.chunk(later).includes('later feature text'));
  assert.match(p.main, new RegExp(`import\\("\\./chunks/${later.replace('.', '\\.')}"\\)`));
  const shared = p.chunks.filter((c) => c !== later);
  assert.equal(shared.length, 1, 'the code both use is one chunk');
  assert.ok(p.main.includes(`./chunks/${shared[0]}`), 'the entry imports the shared chunk');
  assert.equal(p.html, `<head>\n<link rel="modulepreload" href="./chunks/${shared[0]}">\n<script type="module" src="./main.js"></script>\n</head>\n`,
    'the shared chunk is preloaded, the later one is not');
  for (const c of p.chunks) assert.ok(p.table.includes(`{"chunks/${c}", "text/javascript; charset=utf-8",`), `chunks/${c} is in the asset table`);
});

test('an unsplit page is one script with its dynamic imports inside', () => {
  const p = buildPage({ entries: ['main.js'], static: ['index.html'] });
  assert.deepEqual(p.chunks, []);
  assert.ok(p.main.includes('later feature text'));
  assert.ok(!p.html.includes('modulepreload'));
});

test('the scripts are ASCII alone: text beyond it is escaped, and a regular expression that keeps such a character fails the build', () => {
  const p = buildPage({ entries: ['main.js'], static: ['index.html'] }, "export const t = 'naïve ’';\n");
  assert.ok([...p.main].every((c) => c.charCodeAt(0) < 0x80), p.main);
  assert.throws(() => buildPage({ entries: ['main.js'], static: ['index.html'] }, "export const inf = (s) => /inf|∞/i.test(s);\n"),
    /main\.js holds a character beyond ASCII \(byte \d+, in ".*inf\|∞.*"\)/s);
});

test('a style sheet also carries the prefixed forms the desktop web view reads', () => {
  const p = buildPage({ entries: ['main.js'], static: ['index.html', 'style.css'] });
  const decls = (sel) => p.css.match(new RegExp(`\\${sel} \\{([^}]*)\\}`))[1].split(';').map((d) => d.trim()).filter(Boolean);
  assert.deepEqual(decls('.tab'), ['cursor: default', '-webkit-user-select: none', 'user-select: none']);
  assert.deepEqual(decls('.dlg'), ['-webkit-backdrop-filter: blur(4px)', 'backdrop-filter: blur(4px)']);
});

test('initialisers of dependencies whose value nothing uses are dropped: no word segmenter made at every start', async () => {
  const { build } = await import('esbuild');
  const { pureInitialisers } = await import('./build-page.mjs');
  const bundle = async (plugins) => (await build({
    stdin: { contents: "import { undo } from '@codemirror/commands';\nconsole.log(undo);\n", resolveDir: path.join(here, '../..') },
    bundle: true, format: 'esm', minify: true, write: false, logLevel: 'silent', plugins,
  })).outputFiles[0].text;
  assert.match(await bundle([]), /Intl\.Segmenter/, 'the dependency makes one when imported');
  assert.doesNotMatch(await bundle([pureInitialisers()]), /Intl\.Segmenter/);
});
