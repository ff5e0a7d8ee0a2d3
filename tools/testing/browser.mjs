// Shared helpers for browser tests: start Debian's Chromium headless through
// playwright-core with a fresh profile, and start a server binary that prints
// its URL on the first line of its output.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

export const binaryDir = process.env.TRAMSEL_BINARY_DIR ?? path.resolve('build');

/** Runs the program given after it on a virtual X display of its own (see the script). */
export const withDisplay = fileURLToPath(new URL('./with-display', import.meta.url));

/**
 * How long a test waits for something to happen before it gives up. Tests wait on the thing itself,
 * never on a time; this bound only ends a wait that would never end, so it is generous: a busy
 * machine with two cores must stay well inside it.
 */
export const patience = 120000;

/**
 * Polls `check` (sync or async) until it returns a truthy value and resolves with that value; rejects
 * naming `what` (and the last value) once `timeout` has passed.
 */
export async function eventually(check, { timeout = patience, every = 50, what = 'the condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > end) throw new Error(`${what} did not come true (last: ${JSON.stringify(last)})`);
    await new Promise((r) => setTimeout(r, every));
  }
}

/** Launches headless Chromium with a throw-away profile; close() removes it. `options` go to the context. */
export async function launchBrowser(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tramsel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'],
    ...options,
  });
  context.setDefaultTimeout(patience);
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Starts a server program and resolves with its URL and a stop function. */
export function startServer(program, args = [], env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, ...env } });
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => { child.kill(); reject(new Error(`${program} printed no URL`)); }, patience);
    child.once('error', (e) => { clearTimeout(timer); reject(e); });
    lines.once('line', (url) => {
      clearTimeout(timer);
      resolve({
        url: url.trim(),
        child,
        // Closing its input asks the server to end; one that is still there after a while is killed.
        stop: () => new Promise((done) => {
          if (child.exitCode !== null || child.signalCode !== null) { done(); return; }
          const kill = setTimeout(() => child.kill('SIGKILL'), 10000);
          child.once('exit', () => { clearTimeout(kill); done(); });
          child.stdin.end();
        }),
      });
    });
  });
}
