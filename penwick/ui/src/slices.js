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
