// Page tests: a jsdom window as the page's globals, memory storage under
// the page's keys, and a fake back end whose answers the test sets.
import { JSDOM } from 'jsdom';

const dom = new JSDOM('<!doctype html><html><head></head><body></body></html>', { url: 'http://panel.test/' });
const w = dom.window;
for (const k of ['window', 'document', 'Event', 'KeyboardEvent', 'PointerEvent', 'MouseEvent', 'HTMLElement', 'Node', 'getComputedStyle', 'localStorage', 'navigator']) {
  if (k === 'navigator') continue;
  globalThis[k] = k === 'window' ? w : w[k];
}
globalThis.addEventListener = w.addEventListener.bind(w);
globalThis.removeEventListener = w.removeEventListener.bind(w);
globalThis.dispatchEvent = w.dispatchEvent.bind(w);
globalThis.requestAnimationFrame = (f) => setTimeout(f, 0);

/** A back end answering from `handlers` (name -> function of args), recording every call. */
export function fakeBackend(handlers = {}) {
  const calls = [];
  globalThis.__TRAMSEL_SHELL__ = {
    invoke(name, args) {
      calls.push([name, args]);
      const h = handlers[name];
      if (!h) return Promise.reject(`\`${name}\` is not available in the plugin`);
      try { return Promise.resolve(h(args)); } catch (e) { return Promise.reject(e instanceof Error ? e.message : e); }
    },
    listen: () => Promise.resolve(() => {}),
    webview: { setZoom: () => Promise.resolve() },
  };
  return { calls, handlers };
}

/** Fake timers: `run(ms)` fires what is due, in time order. */
export function fakeTimers() {
  let now = 0, next = 1;
  const pending = new Map();
  return {
    setTimeout(fn, ms) { const id = next++; pending.set(id, { at: now + ms, fn }); return id; },
    clearTimeout(id) { pending.delete(id); },
    run(ms) {
      const end = now + ms;
      for (;;) {
        let best = null;
        for (const [id, t] of pending) if (t.at <= end && (!best || t.at < best[1].at)) best = [id, t];
        if (!best) break;
        pending.delete(best[0]);
        now = best[1].at;
        best[1].fn();
      }
      now = end;
    },
    get pending() { return pending.size; },
  };
}
export const flush = () => new Promise((r) => setTimeout(r, 0));
