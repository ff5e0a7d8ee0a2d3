// Long work done between other work: a slice runs steps until its time is
// up, so a key pressed meanwhile waits a few milliseconds at most.

/** Default time of one slice in ms: well inside a frame. */
export const SLICE_MS = 6;

/**
 * Calls `step` (which answers true once the work is done) until it is done
 * or `ms` have passed; answers whether the work is done.
 */
export function stepFor(step, ms = SLICE_MS, now = () => performance.now()) {
  const until = now() + ms;
  for (;;) {
    if (step()) return true;
    if (now() >= until) return false;
  }
}

// One channel carries every call of `soon`; its messages name the waiting calls.
let channel = null;
const waiting = new Map();
let lastCall = 0;

/**
 * Calls `fn` in a task of its own once the page has had its turn (frames, keys, other tasks).
 * A zero timeout does the same, but the web view holds each timer set from a timer's own task
 * (after a few in a row) at least 4 ms: work made of slices chained that way spends nearly as
 * much time waiting as working. Answers a function that cancels the call.
 */
export function soon(fn) {
  // Outside a web page (tests) a task of the host's own; there a channel's messages may all be
  // taken in one turn.
  if (typeof setImmediate === 'function') {
    const t = setImmediate(fn);
    return () => clearImmediate(t);
  }
  if (typeof MessageChannel !== 'function') {
    const t = setTimeout(fn, 0);
    return () => clearTimeout(t);
  }
  if (!channel) {
    channel = new MessageChannel();
    channel.port1.onmessage = (e) => {
      const f = waiting.get(e.data);
      waiting.delete(e.data);
      f?.();
    };
  }
  const id = ++lastCall;
  waiting.set(id, fn);
  channel.port2.postMessage(id);
  return () => waiting.delete(id);
}

/** A promise that settles in a task of its own (see `soon`). */
export const nextTurn = () => new Promise((resolve) => { soon(resolve); });
