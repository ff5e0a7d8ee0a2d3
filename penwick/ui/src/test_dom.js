// A jsdom window as the page's globals for module tests, with the few layout
// calls that jsdom lacks and the editing component asks for answered empty.
import { JSDOM } from 'jsdom';

const GLOBALS = ['window', 'Window', 'document', 'Node', 'Element', 'HTMLElement', 'HTMLButtonElement', 'HTMLTextAreaElement', 'KeyboardEvent', 'MouseEvent',
  'InputEvent', 'Event', 'CustomEvent', 'DOMException', 'localStorage', 'getComputedStyle', 'innerWidth', 'innerHeight', 'location',
  'MutationObserver', 'Range', 'Selection', 'requestAnimationFrame', 'cancelAnimationFrame'];

export function installDom(html = '<!doctype html><body></body>', options = {}) {
  const dom = new JSDOM(html, { url: 'http://localhost/', pretendToBeVisual: true, ...options });
  const w = dom.window;
  for (const k of GLOBALS) {
    const v = w[k];
    globalThis[k] = typeof v === 'function' && /^[a-z]/.test(k) ? v.bind(w) : v;
  }
  Object.defineProperty(globalThis, 'navigator', { value: w.navigator, configurable: true });
  globalThis.addEventListener = w.addEventListener.bind(w);
  globalThis.removeEventListener = w.removeEventListener.bind(w);
  globalThis.dispatchEvent = w.dispatchEvent.bind(w);
  const none = () => ({ left: 0, right: 0, top: 0, bottom: 0, width: 0, height: 0, x: 0, y: 0 });
  w.Range.prototype.getClientRects = () => [];
  w.Range.prototype.getBoundingClientRect = none;
  w.HTMLElement.prototype.scrollIntoView = () => {};
  w.document.elementFromPoint = () => null;
  w.HTMLCanvasElement.prototype.getContext = () => null;
  return w;
}

/**
 * The shell as page modules see it, answering each command from `handlers`; `called` hears each
 * command's name, `listeners` answers the map the listeners go into (by name); unlistening takes one out.
 */
export function fakeShellOf(handlers, { called = () => {}, listeners = () => null } = {}) {
  return {
    invoke: async (cmd, args, options) => {
      called(cmd);
      const h = handlers[cmd];
      if (!h) throw `Unknown command ${cmd}`;
      return h(args, options);
    },
    Channel: class { constructor(fn) { this.onmessage = fn; } },
    listen: async (name, fn) => { listeners()?.set(name, fn); return () => listeners()?.delete(name); },
    window: { setTitle: async () => null, destroy: async () => null, onCloseRequested: async () => () => {}, onDragDrop: async () => () => {} },
    webview: { setZoom: async () => null },
  };
}
