#include "tonewright/plugin/src/editor/bridge_script.h"

namespace tonewright {

// The same page runs in the desktop shell and in a host, so this script gives
// the page the shell's page-API object. Window requests are answered here
// (the window belongs to the host); every other call is posted as
// {id, cmd, args} and settled when the plug-in evaluates __zqReply. Replies
// and events only arrive when the page talks, so it polls: every 150 ms, and
// every 25 ms while a call is open.
const char* const kBridgeScript = R"JS((function () {
  'use strict';
  var existing = window.__TRAMSEL_SHELL__;
  if (existing && existing.__glimt === true) return;
  window.__GLIMT_PLUGIN__ = true;

  var callbacks = new Map();
  var nextCallback = 1;
  var pending = new Map();
  var nextCall = 1;
  var listeners = new Map();
  var fastTimer = null;

  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, function (data) { if (once) callbacks.delete(id); return fn && fn(data); });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, data) { var cb = callbacks.get(id); if (cb) cb(data); }

  function deliver(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (id) {
      var cb = callbacks.get(id);
      if (!cb) return;
      try { cb({ event: event, id: id, payload: payload }); } catch (e) { console.error(e); }
    });
  }
  function addListener(event, handler) {
    var id = typeof handler === 'number' ? handler : transformCallback(handler, false);
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(id);
    return id;
  }
  function unregisterListener(event, id) {
    var set = listeners.get(event);
    if (set) set.delete(id);
    callbacks.delete(id);
  }

  function post(message) {
    try {
      window.ipc.postMessage(JSON.stringify(message));
      return true;
    } catch (e) {
      console.error('Tonewright: the plugin did not take a message', e);
      return false;
    }
  }
  function ensureFastPoll() {
    if (fastTimer !== null) return;
    fastTimer = setInterval(function () {
      if (pending.size === 0) { clearInterval(fastTimer); fastTimer = null; return; }
      post({ cmd: '__poll' });
    }, 25);
  }

  function ratio() { return window.devicePixelRatio || 1; }
  function size() { return { width: Math.round(window.innerWidth * ratio()), height: Math.round(window.innerHeight * ratio()) }; }
  var refused = 'the plugin window belongs to the host';

  // Requests of the page API answered in the page: [answer] or [null, refusal].
  function local(cmd, args) {
    switch (cmd) {
      case 'shell:event|listen': return [addListener(args.event, args.handler)];
      case 'shell:event|unlisten': unregisterListener(args.event, args.eventId); return [null];
      case 'shell:event|emit': case 'shell:event|emit_to': deliver(args.event, args.payload); return [null];
      case 'shell:window|inner_size': case 'shell:window|outer_size': case 'shell:webview|size': return [size()];
      case 'shell:window|inner_position': case 'shell:window|outer_position': case 'shell:webview|position':
        return [{ x: 0, y: 0 }];
      case 'shell:window|scale_factor': return [ratio()];
      case 'shell:window|is_maximized': case 'shell:window|is_minimized': case 'shell:window|is_fullscreen': return [false];
      case 'shell:window|is_visible': case 'shell:window|is_focused': case 'shell:window|is_resizable': return [true];
      case 'shell:window|title': return ['Tonewright'];
      case 'shell:window|set_title': case 'shell:window|set_focus': case 'shell:window|set_cursor_icon':
      case 'shell:webview|set_focus': return [null];
    }
    if (cmd !== 'shell:webview|set_zoom' && (cmd.indexOf('shell:window|') === 0 || cmd.indexOf('shell:webview|') === 0))
      return [null, refused];
    return undefined;
  }

  function invoke(cmd, args) {
    cmd = String(cmd);
    if (args === undefined || args === null) args = {};
    var answer = local(cmd, args);
    if (answer) return answer.length > 1 ? Promise.reject(answer[1]) : Promise.resolve(answer[0]);
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      post({ id: id, cmd: cmd, args: args });  // a refused post leaves the call open
      ensureFastPoll();
    });
  }

  window.__zqReply = function (id, ok, value) {
    var p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value); else p.reject(value);
  };
  window.__zqEmit = deliver;

  function Channel(onmessage) {
    var self = this;
    this.onmessage = onmessage || function () {};
    this.id = transformCallback(function (m) { self.onmessage(m); }, false);
  }
  Channel.prototype.toJSON = function () { return '__channel:' + this.id; };

  function listen(event, handler) {
    var id = addListener(event, handler);
    return Promise.resolve(function () { unregisterListener(event, id); });
  }
  function emit(event, payload) { deliver(event, payload); return Promise.resolve(); }

  var win = {
    label: 'main',
    setTitle: function (t) { return invoke('shell:window|set_title', { title: String(t) }); },
    close: function () { return invoke('shell:window|close'); },
    destroy: function () { return invoke('shell:window|destroy'); },
    setFocus: function () { return invoke('shell:window|set_focus'); },
    unminimize: function () { return invoke('shell:window|unminimize'); },
    innerSize: function () { return invoke('shell:window|inner_size'); },
    scaleFactor: function () { return invoke('shell:window|scale_factor'); },
    onCloseRequested: function () { return Promise.resolve(function () {}); },
    onDragDrop: function (handler) { return listen('shell:drag-drop', handler); },
  };
  var webview = {
    label: 'main',
    setZoom: function (factor) { return invoke('shell:webview|set_zoom', { factor: Number(factor) }); },
  };

  Object.defineProperty(window, '__TRAMSEL_SHELL__', {
    value: Object.freeze({
      invoke: invoke, transformCallback: transformCallback, unregisterCallback: unregisterCallback,
      runCallback: runCallback, callbacks: callbacks, Channel: Channel, listen: listen, emit: emit,
      window: win, webview: webview,
      metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
      plugins: { path: { sep: '/', delimiter: ':' } },
      convertFileSrc: function (p, protocol) { return 'http://' + (protocol || 'asset') + '.localhost/' + encodeURIComponent(p); },
      __glimt: true,
    }),
    configurable: false, writable: false,
  });
  Object.defineProperty(window, '__TRAMSEL_SHELL_EVENTS__', {
    value: Object.freeze({ unregisterListener: unregisterListener }), configurable: false, writable: false,
  });

  setInterval(function () { post({ cmd: '__poll' }); }, 150);
})();
)JS";

}  // namespace tonewright
