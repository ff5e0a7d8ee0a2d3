// Modules the first paint does not need are fetched when a feature is first
// used: the page's start then fetches, parses and runs less script. A
// feature used while its module is on the way waits for it; a module that
// cannot be loaded is reported (the web view keeps a failed module until the
// page is loaded again).
import { tr } from './i18n.js';

let report = () => {};

/** Where a failed load is shown (the hub's error toast). */
export function onLoadFailure(fn) { report = fn; }

/**
 * A loader of one module: every call answers the same load's promise. A load that fails is reported
 * and rejects with the report's text; the next call asks again.
 */
export function onDemand(name, importer) {
  let pending = null;
  return () => (pending ??= importer().catch((e) => {
    pending = null;
    console.error(e);
    const err = new Error(tr('A part of Penwick could not be loaded ({name}). Restart Penwick to use it.', { name }));
    report(err.message);
    throw err;
  }));
}
