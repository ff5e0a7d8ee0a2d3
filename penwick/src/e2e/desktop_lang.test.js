// The real program under Xvfb loads what the translated interface needs from
// its embedded assets on demand: a language table as a module and the faces
// of the scripts the language names are written in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { binaryDir, withDisplay, eventually } from '../../../tools/testing/browser.mjs';
import { LANGUAGES } from '../../ui/src/i18n.js';

const www = path.join(binaryDir, 'pages/penwick_page/www');
// The probe reports through a backup entry under another run's key, written
// now: the page's session keeping deletes the entries it takes for stale.
const reportKey = `${Date.now().toString(36)}.lang-1`;
const table = LANGUAGES.find((l) => l.code !== 'en' && fs.existsSync(path.join(www, 'lang', l.code + '.js')))?.code ?? null;

const probe = (code) => `(async () => {
  const s = window.__TRAMSEL_SHELL__;
  const out = {};
  if (${JSON.stringify(code)}) {
    const m = await import(new URL('lang/${code}.js', document.baseURI).href);
    out.keys = Object.keys(m.default).length;
  }
  const faces = await document.fonts.load('16px "Tramsel Scripts"', 'हिन्दी বাংলা ไทย العربية Русский');
  // Under load the web view can answer before every matched face has loaded: finish those loads.
  await Promise.all(faces.map((f) => f.load()));
  out.faces = faces.map((f) => f.status);
  await s.invoke('backup_put', { key: '${reportKey}', text: JSON.stringify(out) });
  s.window.destroy();
})().catch((e) => window.__TRAMSEL_SHELL__.invoke('backup_put', { key: '${reportKey}', text: JSON.stringify({ error: String(e) }) }));`;

test('the program loads a language table and the script faces from its embedded page', { timeout: 300000 }, async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-lang-'));
  const env = {
    ...process.env,
    HOME: path.join(root, 'home'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_DATA_HOME: path.join(root, 'share'),
    XDG_RUNTIME_DIR: path.join(root, 'run'),
    PENWICK_DATA_DIR: path.join(root, 'data'),
    PENWICK_UPDATE_MANIFEST_URL: 'http://127.0.0.1:9/update.json',
    TRAMSEL_SHELL_PROBE: probe(table),
  };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const child = spawn(withDisplay, [path.join(binaryDir, 'penwick/src/penwick')], { env, stdio: 'ignore', detached: true });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const result = path.join(env.PENWICK_DATA_DIR, 'backups', `zb-${reportKey}.txt`);
  try {
    await eventually(() => fs.existsSync(result), { every: 200 }).catch(() => {});
    assert.ok(fs.existsSync(result), 'the probe reported');
    const out = JSON.parse(fs.readFileSync(result, 'utf8'));
    assert.equal(out.error, undefined);
    if (table) assert.ok(out.keys > 0, `lang/${table}.js loaded`);
    // Devanagari, Bengali, Thai, Arabic and Cyrillic: one face each.
    assert.deepEqual(out.faces, ['loaded', 'loaded', 'loaded', 'loaded', 'loaded']);
  } finally {
    // The web process can outlive the wrapper for a moment, still writing its
    // cache into the folder: end the whole group and wait until it is gone.
    const alive = () => { try { process.kill(-child.pid, 0); return true; } catch { return false; } };
    const signal = (s) => { try { process.kill(-child.pid, s); } catch { /* gone meanwhile */ } };
    if (alive()) signal('SIGTERM');
    await eventually(() => !alive(), { timeout: 20000 }).catch(() => signal('SIGKILL'));
    await eventually(() => !alive()).catch(() => {});
    await exited;
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
