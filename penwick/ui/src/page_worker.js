// A module worker of the page, made on first use, whose answers find their way back to the
// asks they answer. One that cannot be made or fails is given up: the page does that work
// itself from then on.

/**
 * `script`: the worker's module, from the page's folder; `answerOf`: the answer in a reply's
 * data, or null when the reply holds none. `ask` answers null when there is no worker, else a
 * promise of the answer (of null, when the worker fails).
 */
export function pageWorker(script, answerOf) {
  let worker = null;
  let failed = false;
  let seq = 0;
  const waiting = new Map();
  const made = () => {
    if (worker || failed) return worker;
    if (typeof Worker !== 'function' || typeof document === 'undefined') return null;
    try {
      worker = new Worker(new URL(script, document.baseURI), { type: 'module' });
    } catch {
      failed = true;
      return null;
    }
    worker.onmessage = ({ data }) => {
      const done = waiting.get(data.id);
      waiting.delete(data.id);
      done?.(answerOf(data));
    };
    worker.onerror = () => {
      failed = true;
      worker?.terminate();
      worker = null;
      for (const done of waiting.values()) done(null);
      waiting.clear();
    };
    return worker;
  };
  return {
    /** Starts the worker before it is needed: it loads while the page does other work. */
    warm: made,
    ask(message, transfer = []) {
      const w = made();
      if (!w) return null;
      const id = ++seq;
      return new Promise((resolve) => {
        waiting.set(id, resolve);
        w.postMessage({ ...message, id }, transfer);
      });
    },
  };
}
