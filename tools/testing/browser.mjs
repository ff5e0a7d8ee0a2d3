// Shared helpers for browser tests: start Debian's Chromium headless through
// playwright-core with a fresh profile, and start a server binary that prints
// its URL on the first line of its output.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const binaryDir = process.env.TRAMSEL_BINARY_DIR ?? path.resolve('build');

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
    const timer = setTimeout(() => { child.kill(); reject(new Error(`${program} printed no URL`)); }, 20000);
    child.once('error', (e) => { clearTimeout(timer); reject(e); });
    lines.once('line', (url) => {
      clearTimeout(timer);
      resolve({
        url: url.trim(),
        child,
        stop: () => new Promise((done) => { child.once('exit', done); child.stdin.end(); setTimeout(() => child.kill(), 2000); }),
      });
    });
  });
}
