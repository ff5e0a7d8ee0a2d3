// The page's one way to the back end: the page API's call object, which the
// plug-in's start script provides inside a host (and the desktop shell
// outside one). Every request of the page goes through `call`.
const shell = () => globalThis.__TRAMSEL_SHELL__;

export function call(name, args = {}, options) {
  const s = shell();
  if (!s) return Promise.reject('the panel runs without its back end');
  return s.invoke(name, args, options);
}

/** Subscribes to a back-end event; resolves to the unsubscribe function. */
export function listen(event, handler) {
  const s = shell();
  if (!s) return Promise.reject('the panel runs without its back end');
  return s.listen(event, (e) => handler(e.payload));
}

export const insideHost = () => globalThis.__GLIMT_PLUGIN__ === true;
