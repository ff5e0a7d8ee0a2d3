// The page's half of the panel protocol: requests go out as one JSON text
// through the host's `window.ipc.postMessage`; without a host they are dropped.

/** Whether the page runs inside the plug-in. */
export const hasHostIpc = (g = globalThis) => typeof g.ipc?.postMessage === 'function';

// In the test bridge the page's shell object carries the requests; the
// answer is the reply script of the plug-in's own dispatcher.
if (typeof globalThis.ipc?.postMessage !== 'function' && globalThis.__TRAMSEL_SHELL__?.invoke) {
  const shell = globalThis.__TRAMSEL_SHELL__;
  globalThis.ipc = Object.freeze({
    postMessage(text) {
      shell.invoke('cv', { body: String(text) }).then((script) => { if (script) (0, eval)(script); }, () => {});
    },
  });
}

/** Posts one request; a page shown without the plug-in sends nothing. */
export function post(msg, g = globalThis) {
  try { g.ipc.postMessage(JSON.stringify(msg)); } catch { /* no host */ }
}
