#include "platform/shell/page_api.h"

#include "base/json/writer.h"

namespace tramsel::platform::shell {

namespace {
constexpr std::string_view kCore = R"JS((function () {
  'use strict';
  if (window.__TRAMSEL_SHELL__) return;
  const transport = (__TRANSPORT__);
  const callbacks = new Map();
  let nextCallback = 1;
  let nextCall = 1;
  const pending = new Map();
  const listeners = new Map();
  let closeHandlers = 0;

  function transformCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, (data) => { if (once) callbacks.delete(id); return fn && fn(data); });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, data) { const cb = callbacks.get(id); if (cb) cb(data); }

  function toBytes(args) {
    if (args instanceof Uint8Array) return args;
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return null;
  }

  function invoke(cmd, args, options) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      const headers = {};
      const given = (options && options.headers) || {};
      const list = typeof Headers !== 'undefined' && given instanceof Headers ? [...given.entries()] : Object.entries(given);
      for (const [k, v] of list) headers[String(k).toLowerCase()] = String(v);
      const bytes = toBytes(args);
      pending.set(id, { resolve, reject });
      try {
        if (bytes) transport.send(id, String(cmd), bytes, headers, true);
        else transport.send(id, String(cmd), JSON.stringify(args === undefined || args === null ? {} : args), headers, false);
      } catch (e) {
        pending.delete(id);
        reject(String(e && e.message ? e.message : e));
      }
    });
  }

  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage || (() => {});
      this.id = transformCallback((m) => this.onmessage(m), false);
    }
    toJSON() { return '__channel:' + this.id; }
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const [id, fn] of [...set]) {
      try { fn({ event, id, payload }); } catch (e) { console.error(e); }
    }
  }
  // An event of the program that comes before the page listens for it (a second start's files
  // while the page still loads) waits for its first listener, a few of each kind at most.
  const unheard = new Map();
  function fromProgram(event, payload) {
    if (listeners.get(event)?.size) return deliver(event, payload);
    const kept = unheard.get(event) ?? [];
    if (kept.length < 32) kept.push(payload);
    unheard.set(event, kept);
  }
  let nextListener = 1;
  function listen(event, handler) {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    const kept = unheard.get(event);
    if (kept) {
      unheard.delete(event);
      queueMicrotask(() => { for (const payload of kept) deliver(event, payload); });
    }
    return Promise.resolve(() => { const s = listeners.get(event); if (s) s.delete(id); });
  }
  function emit(event, payload) { deliver(event, payload); return Promise.resolve(); }

  // The key presses this page has had, against the shell's count of those it gave the view: the
  // view hands them over one at a time, so a close asked for after a burst of keys overtakes
  // those not yet handed over, and would save without them. The close waits for them, but not
  // past a quiet spell with none coming (a key the view never hands over).
  const KEYS_QUIET_MS = 1000;
  let keysSeen = 0;
  const keysAwaited = new Set();
  addEventListener('keydown', (e) => { if (e.isTrusted) { keysSeen++; for (const f of [...keysAwaited]) f(); } }, true);
  function keysHandled(count) {
    if (keysSeen >= count) return Promise.resolve();
    return new Promise((resolve) => {
      let quiet = 0;
      // A task later: the last key's own work (its text) follows its keydown in the same task.
      const end = () => { keysAwaited.delete(check); clearTimeout(quiet); setTimeout(resolve, 0); };
      const check = () => { clearTimeout(quiet); if (keysSeen >= count) end(); else quiet = setTimeout(end, KEYS_QUIET_MS); };
      keysAwaited.add(check);
      check();
    });
  }

  const win = {
    label: 'main',
    setTitle: (title) => invoke('shell:window|set_title', { title: String(title) }),
    close: () => invoke('shell:window|close'),
    destroy: () => invoke('shell:window|destroy'),
    setFocus: () => invoke('shell:window|set_focus'),
    unminimize: () => invoke('shell:window|unminimize'),
    onCloseRequested: async (handler) => {
      const unlisten = await listen('shell:close-requested', async (e) => {
        await keysHandled(Number(e.payload && e.payload.keys) || 0);
        let prevented = false;
        // A page that prevents the close decides it: the shell holds off its end after a signal.
        const ev = { preventDefault() { if (!prevented) invoke('shell:window|close_held').catch(() => {}); prevented = true; }, isPreventDefault() { return prevented; } };
        try { await handler(ev); } catch (e) { console.error(e); }
        if (!prevented) invoke('shell:window|destroy');
      });
      if (closeHandlers++ === 0) await invoke('shell:window|intercept_close', { on: true });
      return () => { unlisten(); if (--closeHandlers === 0) invoke('shell:window|intercept_close', { on: false }); };
    },
    onDragDrop: (handler) => listen('shell:drag-drop', handler),
  };
  const webview = {
    label: 'main',
    setZoom: (factor) => invoke('shell:webview|set_zoom', { factor: Number(factor) }),
    setSteadyCaret: (on) => invoke('shell:webview|steady_caret', { on: !!on }),
    setUnicodeKeyToPage: (on) => invoke('shell:webview|unicode_key', { on: !!on }),
    takeKeys: () => invoke('shell:webview|take_keys'),
    fontFamilies: () => invoke('shell:webview|font_families'),
  };

  transport.__answer = (id, ok, value) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value); else p.reject(value);
  };
  transport.__channel = (id, value) => runCallback(id, value);
  // Channel messages as the desktop window hands them over: [[channel, message], ...] in order.
  transport.__delivered = (list) => {
    for (const m of list) {
      try { runCallback(m[0], m[1]); } catch (e) { console.error(e); }
    }
  };
  transport.__event = (event, payload) => fromProgram(event, payload);

  Object.defineProperty(window, '__TRAMSEL_SHELL__', {
    value: Object.freeze({
      invoke, transformCallback, unregisterCallback, runCallback, callbacks,
      Channel, listen, emit, window: win, webview,
      metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
      plugins: { path: { sep: '/', delimiter: ':' } },
      convertFileSrc: (p, protocol) => 'http://' + (protocol || 'asset') + '.localhost/' + encodeURIComponent(p),
      __transport: transport,
    }),
    configurable: false, writable: false,
  });
})();
)JS";
}  // namespace

std::string page_api_script(std::string_view transport) {
  std::string out(kCore);
  constexpr std::string_view mark = "__TRANSPORT__";
  auto at = out.find(mark);
  out.replace(at, mark.size(), transport);
  return out;
}

std::string json_quote(std::string_view text) {
  std::string out;
  base::json::append_quoted(out, text);
  // U+2028 and U+2029 end a line in older script engines; escape them so the
  // literal can sit inside evaluated script text.
  for (std::size_t i; (i = out.find("\xE2\x80\xA8")) != std::string::npos;) out.replace(i, 3, "\\u2028");
  for (std::size_t i; (i = out.find("\xE2\x80\xA9")) != std::string::npos;) out.replace(i, 3, "\\u2029");
  return out;
}

}  // namespace tramsel::platform::shell
