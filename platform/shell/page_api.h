// The page-side interface of the shell: the script that runs before a page's
// own scripts and defines `window.__TRAMSEL_SHELL__`, the object through which
// the page calls commands, opens channels, listens to events and reaches its
// window. Each transport supplies the few lines that carry its messages.
//
// Page use:
//   const shell = window.__TRAMSEL_SHELL__;            // absent in a plain browser
//   const info = await shell.invoke('fs_info');        // rejects with the error sentence
//   const bytes = await shell.invoke('fs_read', { drive: 'C', path: ['a.txt'], limit: null });  // ArrayBuffer
//   await shell.invoke('fs_write', uint8array, { headers: { 'x-lm': hdr } });
//   const ch = new shell.Channel(); ch.onmessage = (m) => ...;  // pass `ch` as an argument
//   const unlisten = await shell.listen('fs-changed', (e) => e.payload);
//   await shell.window.setTitle('a.txt - Penwick'); shell.window.onCloseRequested((e) => e.preventDefault());
//   shell.window.onDragDrop((e) => e.payload.paths);    // absolute paths of dropped files
//   shell.window.destroy(); shell.window.close(); shell.webview.setZoom(1.25);
//   shell.webview.setSteadyCaret(true);   // the focused field draws its own caret: the view's need not blink
// A close handler that does not call preventDefault lets the window close.
#pragma once

#include <string>
#include <string_view>

namespace tramsel::platform::shell {

// `transport` is a JavaScript expression for an object with
//   send(id, cmd, body, headers, raw)  body: JSON text, or a Uint8Array when raw;
// answers must come back through the returned object's `__answer(id, ok, value)`
// (value: parsed JSON, an ArrayBuffer, or the error sentence), channel
// messages through `__channel(id, value)` and events through `__event(name, payload)`.
std::string page_api_script(std::string_view transport);

// JSON string literal of a text (quotes included).
std::string json_quote(std::string_view text);

}  // namespace tramsel::platform::shell
