// The bridge to the desktop shell's page interface: command calls, channels,
// events and the window, plus the cached native information and the
// operation ids of cancellable calls. In a plain browser the shell is absent.

const shell = () => globalThis.window?.__TRAMSEL_SHELL__ ?? null;

export const isNative = () => shell() !== null;

/** Calls a back-end command; rejects with the command's error value. */
export function invoke(cmd, args = {}, options) {
  const s = shell();
  if (!s) return Promise.reject(new Error('The desktop application is not available.'));
  return s.invoke(cmd, args, options);
}

/** A streaming channel passed as a command argument; `onmessage` receives each message. */
export function Channel(onmessage) {
  const s = shell();
  if (!s) throw new Error('The desktop application is not available.');
  return new s.Channel(onmessage);
}

/** Lets go of a channel whose command has settled: the shell keeps a channel's handler, and all it holds, until then. */
export function closeChannel(channel) {
  if (!channel) return;
  channel.onmessage = () => {};
  shell()?.unregisterCallback?.(channel.id);
}

/** Subscribes to a back-end event; answers the unsubscribe function. */
export function listen(event, handler) {
  const s = shell();
  if (!s) return Promise.reject(new Error('The desktop application is not available.'));
  return s.listen(event, handler);
}

/** Bytes that a JSON answer carries as Base64 text. */
export function bytesFromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

export const shellWindow = () => shell()?.window ?? null;
export const shellWebview = () => shell()?.webview ?? null;

let info = null;
/** Asks `fs_info` once and keeps the answer; a failure leaves it unknown. */
export async function loadNativeInfo() {
  if (info) return info;
  info = await invoke('fs_info');
  return info;
}
export const nativeInfo = () => info;

let opCounter = 0;
/** A fresh operation id for a cancellable command. */
export const newOp = () => ++opCounter;

/** Runs `call`; while it runs, asks `cancelled` every 100 ms and sends `fs_cancel` once. */
export async function cancellable(call, op, cancelled) {
  if (!cancelled) return call;
  let sent = false;
  const timer = setInterval(() => {
    if (!sent && cancelled()) { sent = true; invoke('fs_cancel', { op }).catch(() => {}); }
  }, 100);
  try { return await call; } finally { clearInterval(timer); }
}
