// The start's questions to the back end, asked as soon as the page's script begins to run:
// their answers come in while the rest of the script runs, where asked by the start itself
// they kept it waiting before the window could be built.
import { isNative, invoke, loadNativeInfo, shellWebview, shellWindow } from './native.js';
import { WHOLE_READ_LIMIT } from './format.js';

// Command-line files read with the command line while the page starts; the rest are read when their turn comes.
const CLI_READ_AHEAD = 4;

/** Asks for the command line with its first files already located, stat'ed and read, in one round trip. */
export function askCliReadAhead() {
  const asked = invoke('cli_read_ahead', { count: CLI_READ_AHEAD, limit: WHOLE_READ_LIMIT });
  asked.catch(() => {});
  return asked;
}

// Until the page has started, the window's close button closes it: nothing is unsaved yet.
let answerClose = null;
/** `fn(e)` answers the window's close button from now on (calling `e.preventDefault()` keeps it open). */
export function answerCloseWith(fn) { answerClose = fn; }

let asks = null;
if (isNative()) {
  asks = { cli: askCliReadAhead(), info: loadNativeInfo(), fonts: shellWebview()?.fontFamilies?.() ?? null,
    close: shellWindow()?.onCloseRequested((e) => answerClose?.(e)) ?? null };
  for (const p of [asks.info, asks.fonts, asks.close]) p?.catch(() => {});
}

/** The asks made as the page began ({cli, info, fonts, close}), handed out once; null in a browser or when taken. */
export function takeStartAsks() {
  const a = asks;
  asks = null;
  return a;
}
