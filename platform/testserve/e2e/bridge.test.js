import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { binaryDir, launchBrowser, startServer } from '../../../tools/testing/browser.mjs';

test('the bridge carries calls, raw bodies, channels and events, and guards its token', async () => {
  const server = await startServer(path.join(binaryDir, 'platform/testserve/bridge_echo_serve'));
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    assert.equal(await page.title(), 'Smoke');
    const out = await page.evaluate(async () => {
      const shell = window.__TRAMSEL_SHELL__;
      const r = {};
      r.echo = await shell.invoke('echo', { a: [1, 'é'], b: null });
      r.noArgs = await shell.invoke('echo');
      r.bytes = [...new Uint8Array(await shell.invoke('bytes'))];
      r.fail = await shell.invoke('fail').catch((e) => e);
      r.missing = await shell.invoke('ECHO').catch((e) => e);
      r.raw = await shell.invoke('raw_len', new Uint8Array(8 << 20), { headers: { 'X-Lm': '%7B%7D' } });
      const got = [];
      const ch = new shell.Channel();
      ch.onmessage = (m) => got.push(m);
      r.chanAnswer = await shell.invoke('chan', { ch });
      r.chan = got;
      const events = [];
      let eventArrived;
      const arrived = new Promise((res) => { eventArrived = res; });
      await shell.listen('echo-event', (e) => { events.push(e.payload); eventArrived(); });
      await shell.invoke('emit', { n: 5 });
      // Waits for the event, but not forever: a lost event fails the check below.
      await Promise.race([arrived, new Promise((res) => setTimeout(res, 60000))]);
      r.events = events;
      r.title = await shell.window.setTitle('x');
      return r;
    });
    assert.deepEqual(out.echo, { a: [1, 'é'], b: null });
    assert.deepEqual(out.noArgs, {});
    assert.deepEqual(out.bytes, [0, 1, 254, 255]);
    assert.equal(out.fail, 'It went wrong');
    assert.equal(out.missing, 'Command ECHO not found');
    assert.deepEqual(out.raw, { raw: true, len: 8 << 20, hdr: '%7B%7D' });
    assert.equal(out.chanAnswer, 'done');
    assert.deepEqual(out.chan, [1, 2, 3]);
    assert.deepEqual(out.events, [{ n: 5 }]);
    assert.equal(out.title, null);

    const root = new URL(server.url);
    const bare = await page.request.get(`${root.origin}/index.html`);
    assert.equal(bare.status(), 404, 'assets need the token');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
  }
});

test('the bridge refuses a WebSocket from another origin', async () => {
  const server = await startServer(path.join(binaryDir, 'platform/testserve/bridge_echo_serve'));
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto('about:blank');
    const ws = new URL('__ipc', server.url.replace('http:', 'ws:')).href;
    const outcome = await page.evaluate((url) => new Promise((resolve) => {
      const sock = new WebSocket(url);
      sock.onopen = () => { sock.close(); resolve('open'); };
      sock.onerror = () => resolve('refused');
    }), ws);
    assert.equal(outcome, 'refused');
  } finally {
    await browser.close();
    await server.stop();
  }
});
