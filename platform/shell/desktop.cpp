#include "platform/shell/desktop.h"

#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <pango/pangocairo.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/crypto/crypto.h"
#include "base/files/files.h"
#include "base/text/text.h"
#include "platform/os/process.h"
#include "platform/shell/engine_libraries.h"
#include "platform/shell/page_api.h"
#include "platform/webmenu/webmenu.h"

namespace tramsel::platform::shell {

namespace {

// Script messages carry JSON only, so raw request bodies go by a POST to the
// page's own origin. Byte answers to script messages come in the reply as
// Base64 text: one message, where a fetch of the bytes from the origin
// crosses in thousands of small pieces. Answers to a POST are fetched by a
// one-time key. Answers read "j<json>", "s<base64>" or "b<key>", or are a
// list holding the Base64 text alone. A late answer comes as the text of an
// error that starts with kLateAnswer. Where the page process has our
// extension (bytes_extension.cpp), larger byte answers cross as a memory file
// beside the reply, which reads "f<key>".
constexpr char kLateAnswer[] = "\x01" "answer:";
// How long after the page's first call keys typed meanwhile stay held if it never takes them (ms).
constexpr guint kKeysHeldAtMost = 10'000;
constexpr std::string_view kTransport = R"JS(({
  send(id, cmd, body, headers, raw) {
    const t = this;
    const LATE = '\x01answer:';
    const here = (p) => new URL(p, location.href).href;
    const fromBase64 = (b) => (Uint8Array.fromBase64 ? Uint8Array.fromBase64(b) : Uint8Array.from(atob(b), (c) => c.charCodeAt(0)));
    const fail = (e) => {
      const m = String(e && e.message !== undefined ? e.message : e);
      return m.startsWith(LATE) ? done(m.slice(LATE.length)) : t.__answer(id, false, m);
    };
    const fromFile = (key) => window.__TRAMSEL_BYTES__.take(key)
      .then((b) => (b instanceof ArrayBuffer ? t.__answer(id, true, b) : t.__answer(id, false, 'The answer could not be read.')));
    const done = (v) => {
      if (Array.isArray(v)) return t.__answer(id, true, fromBase64(v[0]).buffer);
      if (v[0] === 'f') return fromFile(v.slice(1));
      if (v[0] === 's') return t.__answer(id, true, fromBase64(v.slice(1)).buffer);
      if (v[0] === 'j') return t.__answer(id, true, JSON.parse(v.slice(1)));
      return fetch(here('/__ipc/reply/' + v.slice(1))).then((r) => r.arrayBuffer()).then((b) => t.__answer(id, true, b), fail);
    };
    if (raw) {
      fetch(here('/__ipc/call'), { method: 'POST', headers: Object.assign({}, headers, { 'x-tramsel-cmd': cmd }), body })
        .then(async (r) => (r.status === 200 ? done(await r.text()) : fail(await r.text())), fail);
      return;
    }
    window.webkit.messageHandlers.tramsel.postMessage({ cmd, body, headers, fd: !!window.__TRAMSEL_BYTES__ }).then(done, fail);
    t.keepContext();
  },
  // The engine lets the script context it reads messages in go after 10 s without one, and
  // makes it anew for the next, which then waits several milliseconds: a quiet page says
  // something every 8 s, so the first call after a pause is answered as fast as any.
  keepContext() {
    clearTimeout(this.keeping);
    this.keeping = setTimeout(() => {
      window.webkit.messageHandlers.tramsel.postMessage({ cmd: 'shell:keep', body: '', headers: {} }).catch(() => {});
      this.keepContext();
    }, 8000);
  },
}))JS";

std::string getenv_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Without a GPU render node the web view's compositing runs on software GL,
// which draws whole frames on the processor for every small change (a caret,
// a hover) and keeps several threads busy; painting without it costs a
// fraction. WEBKIT_DISABLE_COMPOSITING_MODE, when set, decides instead.
bool software_gl_only() {
  if (std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) return false;
  if (const char* s = std::getenv("LIBGL_ALWAYS_SOFTWARE"); s && *s && std::strcmp(s, "0") != 0) return true;
  GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
  if (!dri) return true;
  bool render_node = false;
  while (const char* name = g_dir_read_name(dri))
    if (std::strncmp(name, "renderD", 7) == 0) render_node = true;
  g_dir_close(dri);
  return !render_node;
}

// With no session bus to reach, GLib tries to start one through dbus-launch
// at every lookup, and the toolkit and the web engine look one up several
// times while the window and its processes start: each try forks this large
// process, and without that program every try fails. Saying there is no bus
// skips the tries; nothing could have reached a bus here anyway.
void skip_unreachable_session_bus() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && access((std::string(run) + "/bus").c_str(), F_OK) == 0) return;
  if (gchar* launcher = g_find_program_in_path("dbus-launch")) {
    g_free(launcher);
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

bool make_dirs(const std::string& path, mode_t mode) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), mode);
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Tests of the real program watch it through standard error: with
// TRAMSEL_SHELL_TRACE set the shell writes one line per page load, call,
// answer and event, and TRAMSEL_SHELL_PROBE is a script run in the page
// once it has loaded.
// Each line ends with the milliseconds since the program started, so a
// trace also shows where the time of a start goes.
const std::chrono::steady_clock::time_point kStarted = std::chrono::steady_clock::now();
void trace(const std::string& line) {
  static const bool on = std::getenv("TRAMSEL_SHELL_TRACE") != nullptr;
  if (!on) return;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStarted).count();
  std::fprintf(stderr, "shell: %s @%.1fms\n", line.c_str(), ms);
}

// One unanswered call: a script message's reply, or a POSTed request.
struct Pending {
  WebKitScriptMessageReply* reply = nullptr;
  JSCValue* message = nullptr;
  WebKitURISchemeRequest* request = nullptr;
  gint64 came = 0;  // g_get_monotonic_time() when the message came
  bool bytes_by_file = false;  // the page takes byte answers as a memory file
};

// Smaller byte answers cost less as Base64 text than a file's making and passing.
constexpr std::size_t kBytesByFileFrom = 64 * 1024;

// A memory file holding `data`, or -1.
int memory_file(const std::string& data) {
  int fd = memfd_create("tramsel-answer", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (base::files::write_all(fd, data) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The folder of the page process's extension: beside the library or program
// holding this code, where the build puts it.
std::string web_extensions_dir() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&memory_file), &info) || !info.dli_fname) return {};
  std::string dir = info.dli_fname;
  dir.erase(dir.rfind('/') + 1);
  dir += "web-extensions";
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

// The web engine reads a reply's value as if it belonged to its shared script context, which it
// lets go after 10 s without a message and makes anew. A message's own context is that shared one
// for at least that long after it came; a later answer goes back as text, which needs no context.
constexpr gint64 kReplyValueAge = 4 * G_USEC_PER_SEC;

std::string random_key() {
  char buf[33];
  for (int i = 0; i < 4; ++i) std::snprintf(buf + 8 * i, 9, "%08x", g_random_int());
  return buf;
}

void respond(WebKitURISchemeRequest* request, int status, const std::string& mime, std::string body) {
  auto* bytes = new std::string(std::move(body));
  GBytes* gb = g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gb);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(gb)));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, guint(status), status == 200 ? "OK" : "Error");
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Cache-Control", "no-store");
  soup_message_headers_append(h, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gb);
}

// The web view blinks its own carets (the page's text fields, and the
// transparent one under an editor that draws its caret itself) for as long as
// they have the focus, each blink a repaint: a steady cost of the processor
// while nothing happens. Like GTK's own text fields they blink for
// gtk-cursor-blink-timeout seconds after the last key or click, then rest.
// A desktop that blinks no carets gets a steady one the same way: told that
// carets do not blink, the web view repaints its caret at every frame. While
// the page says its focused field draws a caret of its own over a hidden one
// of the view, the view's caret stays steady too.
class CaretBlink {
 public:
  void attach(GtkWidget* view) {
    settings_ = gtk_settings_get_default();
    if (!settings_) return;
    gboolean blink = FALSE;
    g_object_get(settings_, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &time_, "gtk-cursor-blink-timeout", &timeout_, nullptr);
    g_signal_connect(settings_, "notify::gtk-cursor-blink", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<CaretBlink*>(self)->hold_if_blink_off();
                     }),
                     this);
    if (!blink) return hold_if_blink_off();
    if (timeout_ <= 0 || timeout_ == G_MAXINT) return;  // blinks on for good
    rests_ = true;
    auto on_event = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
      static_cast<CaretBlink*>(self)->wake();
      return FALSE;
    };
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_event), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_event), this);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(on_event), this);
    wake();
  }
  ~CaretBlink() {
    if (timer_) g_source_remove(timer_);
    if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
  }
  void steady_for_page(bool on) {
    if (on == page_holds_ || !settings_) return;
    page_holds_ = on;
    trace(on ? "caret steady" : "caret blinks");
    if (held_) return;
    if (!on) return wake();
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (!resting_) g_object_set(settings_, "gtk-cursor-blink-time", kSteadyMs, nullptr);
    resting_ = true;
  }

 private:
  // A blink of days: the caret stays as it was last drawn, shown. (GTK's
  // text fields multiply the time by two, so it stays well within an int.)
  static constexpr int kSteadyMs = 1'000'000'000;

  void wake() {
    if (held_ || page_holds_) return;
    if (resting_) g_object_set(settings_, "gtk-cursor-blink-time", time_, nullptr);
    resting_ = false;
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (!rests_) return;
    timer_ = g_timeout_add_seconds(guint(timeout_), +[](gpointer self) -> gboolean {
      auto* b = static_cast<CaretBlink*>(self);
      b->timer_ = 0;
      b->resting_ = true;
      g_object_set(b->settings_, "gtk-cursor-blink-time", kSteadyMs, nullptr);
      return G_SOURCE_REMOVE;
    }, this);
  }
  void hold_if_blink_off() {
    gboolean blink = TRUE;
    g_object_get(settings_, "gtk-cursor-blink", &blink, nullptr);
    if (blink) return;
    held_ = true;
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    g_object_set(settings_, "gtk-cursor-blink-time", kSteadyMs, "gtk-cursor-blink", TRUE, nullptr);
  }
  GtkSettings* settings_ = nullptr;
  int time_ = 1200, timeout_ = 10;
  guint timer_ = 0;
  // resting_: the steady time is set; rests_: blinking stops a while after the last key.
  bool resting_ = false, held_ = false, page_holds_ = false, rests_ = false;
};

}  // namespace

bool prepare_web_view_process() {
  skip_unreachable_session_bus();
  // A page's heap is tens of megabytes: eight threads marking it in parallel (the engine's
  // default) spend more waking and waiting than they save, most of it after typing stops.
  if (!std::getenv("JSC_numberOfGCMarkers")) os::set_for_this_process("JSC_numberOfGCMarkers", "2");
  const bool software = software_gl_only();
  std::string first;
  for (const auto& path : engine_libraries_to_load_first(software).for_engine_processes) first += (first.empty() ? "" : ":") + path;
  if (!first.empty()) {
    if (const char* user = std::getenv("LD_PRELOAD"); user && *user) first += std::string(":") + user;
    os::set_for_this_process("LD_PRELOAD", first);
  }
  if (!software) return false;
  os::set_for_this_process("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  // Nothing of the window or its web view draws with GL then, yet the toolkit would load and set up
  // the software GL driver in this process and again in the web view's, to pick the visuals GL
  // would draw with: a tenth of a second of every start.
  if (!std::getenv("GDK_GL")) os::set_for_this_process("GDK_GL", "disable");
  return true;
}

std::string shell_config_dir(const std::string& app_id) {
  std::string base = getenv_or("XDG_CONFIG_HOME", getenv_or("HOME", "/tmp") + "/.config");
  return base + "/" + app_id;
}

struct Desktop::Impl : std::enable_shared_from_this<Desktop::Impl> {
  DesktopOptions o;
  std::string origin;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string error;
  bool intercept_close = false;
  // The timer that closes the window after a signal unless the page takes the close over.
  guint close_guard = 0;
  bool dropping = false;  // between a drop and its data
  bool page_ready = false;
  std::vector<std::string> early_calls;
  CaretBlink caret_blink;
  int exit_code = 0;
  // Main thread only.
  std::map<std::uint64_t, Pending> pending;
  std::map<std::string, std::string> replies;  // byte answers waiting to be fetched, by one-time key
  std::uint64_t next_call = 1;
  int listen_fd = -1;
  std::thread listener;
  // The files the start page names, inflated ahead on a thread of their own while the web
  // view's processes start: the page's script is large, and the page waits for it.
  std::mutex ahead_mutex;
  std::map<std::string, std::string> ahead;
  std::set<std::string> served;  // asked for before the thread had it: the thread leaves it alone
  std::thread inflater;
  // The system's font families, listed on a thread of their own as the view starts: listing
  // them takes the window's thread tens of milliseconds, and the page asks at its start.
  std::shared_future<std::string> font_families;
  int state_w = 0, state_h = 0, state_x = 0, state_y = 0;
  bool state_max = false, state_full = false, have_pos = false;
  // The page binds Ctrl+Shift+U: the key goes to it, not to the input method's Unicode entry.
  bool unicode_key_to_page = false;
  // Key presses and releases typed before the page takes keys, in order (hold_early_keys).
  bool holding_keys = false;
  std::vector<GdkEvent*> held_keys;
  guint held_keys_guard = 0;
  // Key presses given to the view for the page since it began to load. The view hands the page its
  // keys one at a time, each once the one before is handled, while a script goes at once: a close
  // asked for after a burst of keys says how many, and the page waits for them before it saves.
  std::uint64_t keys_to_page = 0;
  // Set while an event from the display is handed on. A key the page leaves the view gives to the
  // window again (whose own keys then work), and that copy is no key of its own.
  bool from_display = false;

  std::string close_request() const {
    return "__event(\"shell:close-requested\",{\"keys\":" + std::to_string(keys_to_page) + "})";
  }

  // Gives the page the keys held for it, as the view would have had them.
  void take_keys() {
    if (!holding_keys) return;
    holding_keys = false;
    if (held_keys_guard) g_source_remove(held_keys_guard);
    held_keys_guard = 0;
    if (!held_keys.empty()) trace("keys given " + std::to_string(held_keys.size()));
    const bool was = std::exchange(from_display, true);
    for (GdkEvent* e : std::exchange(held_keys, {})) {
      if (view) gtk_widget_event(GTK_WIDGET(view), e);
      gdk_event_free(e);
    }
    from_display = was;
  }
  // Holds a key event while the page cannot take it; true when held.
  bool hold_key(GdkEventKey* e) {
    if (!holding_keys) return false;
    // Beyond what anyone types at a start: the rest is let go, not kept without end.
    if (held_keys.size() < 4096) held_keys.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(e)));
    return true;
  }

  struct Transport : shell::Transport {
    std::weak_ptr<Impl> impl;
    // Channel messages wait here for the main thread, which hands those that have come to the page in one
    // script: a search sends hundreds of them, and each script costs both processes far more than its text.
    std::mutex queue_mutex;
    std::deque<std::pair<std::uint64_t, std::string>> queue;
    std::uint64_t queued = 0;  // messages ever queued
    void answer(std::uint64_t id, Answer a) override {
      std::uint64_t after;
      {
        std::lock_guard lock(queue_mutex);
        after = queued;
      }
      Desktop::post([w = impl, id, after, a = std::make_shared<Answer>(std::move(a))] {
        // Messages sent before the answer reach the page before it.
        if (auto i = w.lock()) i->deliver_after_channels(after, [id, a](Impl& in) { in.deliver(id, std::move(*a)); });
      });
    }
    void channel_message(std::uint64_t id, std::string json) override {
      bool first;
      {
        std::lock_guard lock(queue_mutex);
        first = queue.empty();
        queue.emplace_back(id, std::move(json));
        ++queued;
      }
      if (first) Desktop::post([w = impl] {
        if (auto i = w.lock()) i->deliver_channels();
      });
    }
    // The oldest messages, about `budget` bytes of them (one at least).
    std::vector<std::pair<std::uint64_t, std::string>> take(std::size_t budget) {
      std::lock_guard lock(queue_mutex);
      std::vector<std::pair<std::uint64_t, std::string>> out;
      std::size_t size = 0;
      while (!queue.empty() && (out.empty() || size + queue.front().second.size() <= budget)) {
        size += queue.front().second.size();
        out.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      return out;
    }
  };
  std::shared_ptr<Transport> transport = std::make_shared<Transport>();

  struct Page : PageHandle {
    std::weak_ptr<Impl> impl;
    std::string print() override {
      auto i = impl.lock();
      if (!i || !i->view) return "The window is gone";
      WebKitPrintOperation* op = webkit_print_operation_new(i->view);
      // Tests print to a PDF file without the dialog (the GTK print backend's "Print to File").
      if (const char* file = std::getenv("TRAMSEL_PRINT_TO_FILE"); file && *file) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
        if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        webkit_print_operation_set_print_settings(op, settings);
        g_object_unref(settings);
        g_signal_connect(op, "finished", G_CALLBACK(g_object_unref), nullptr);  // printing runs on after this call
        webkit_print_operation_print(op);
        return {};
      }
      webkit_print_operation_run_dialog(op, GTK_WINDOW(i->window));
      g_object_unref(op);
      return {};
    }
  };

  // Channel messages go to the page a slice at a time, two at most on their way: a search that
  // finds much faster than the page takes it would otherwise queue its whole result ahead of the
  // keys and frames of the page, which waits behind it for seconds. The second keeps the page
  // busy while the first one's end is told back.
  static constexpr std::size_t kChannelSlice = 1 << 20;
  static constexpr int kChannelSlicesOnTheirWay = 2;
  int channel_in_flight = 0;
  std::uint64_t channel_handed = 0;  // messages handed to the page (or dropped with the view)
  std::vector<std::pair<std::uint64_t, std::function<void(Impl&)>>> after_channels;

  // Runs `fn` once the first `count` channel messages have been handed to the page.
  void deliver_after_channels(std::uint64_t count, std::function<void(Impl&)> fn) {
    deliver_channels();
    if (channel_handed >= count) return fn(*this);
    after_channels.emplace_back(count, std::move(fn));
  }
  void release_after_channels() {
    while (!after_channels.empty() && after_channels.front().first <= channel_handed) {
      auto fn = std::move(after_channels.front().second);
      after_channels.erase(after_channels.begin());
      fn(*this);
    }
  }
  // The channel messages that have come, in order, as a script that is one call of a member
  // path with one JSON value ([[channel, message], ...]), which the page's script engine
  // reads as JSON and calls without compiling it: messages can be large (a search's
  // results), and compiling them as a program of object literals costs the page's thread
  // several times more.
  void deliver_channels() {
    if (channel_in_flight >= kChannelSlicesOnTheirWay) return;
    auto messages = transport->take(view ? kChannelSlice : SIZE_MAX);
    channel_handed += messages.size();
    if (messages.empty() || !view) return release_after_channels();
    std::size_t size = 64;
    for (const auto& m : messages) size += m.second.size() + 24;
    std::string script;
    script.reserve(size);
    script.append("window.__TRAMSEL_SHELL__.__transport.__delivered([");
    for (std::size_t k = 0; k < messages.size(); k++) {
      if (k) script += ',';
      script.append("[").append(std::to_string(messages[k].first)).append(",").append(messages[k].second).append("]");
    }
    script.append("]);");
    ++channel_in_flight;
    webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        +[](GObject* source, GAsyncResult* result, gpointer data) {
                                          std::unique_ptr<std::weak_ptr<Impl>> w(static_cast<std::weak_ptr<Impl>*>(data));
                                          if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                                            g_object_unref(v);
                                          if (auto i = w->lock()) {
                                            --i->channel_in_flight;
                                            i->deliver_channels();
                                          }
                                        },
                                        new std::weak_ptr<Impl>(weak_from_this()));
    // Answers that wait for these messages go right behind them.
    release_after_channels();
    deliver_channels();
  }

  void eval(const std::string& call) {
    // Before the page is there (a second start's files while the view is still made) the call waits
    // until the page's own script has run: its first call says so.
    if (!page_ready) {
      if (early_calls.size() < 64) early_calls.push_back(call);
      return;
    }
    if (!view) return;
    std::string script = "window.__TRAMSEL_SHELL__&&window.__TRAMSEL_SHELL__.__transport." + call;
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // A byte answer to a script message, as the value the page receives. The
  // page's script engine writes the Base64 text itself from a view on the
  // bytes: a string made from C text costs this thread several times more,
  // and this thread carries every answer and event of the page.
  static JSCValue* bytes_value(JSCContext* ctx, std::string data) {
    auto bytes = std::make_shared<const std::string>(std::move(data));
    // The buffer holds a reference of its own, let go when the engine frees it.
    auto* ref = new std::shared_ptr<const std::string>(bytes);
    JSCValue* buffer = jsc_value_new_array_buffer(ctx, const_cast<char*>(bytes->data()), bytes->size(),
                                                  [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, ref);
    JSCValue* view = buffer ? jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, -1) : nullptr;
    JSCValue* text = view && jsc_value_object_has_property(view, "toBase64") ? jsc_value_object_invoke_method(view, "toBase64", G_TYPE_NONE) : nullptr;
    JSCValue* out = nullptr;
    if (text && jsc_value_is_string(text)) {
      out = jsc_value_new_array(ctx, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    } else {
      jsc_context_clear_exception(ctx);
      out = jsc_value_new_string(ctx, ("s" + base::crypto::base64_encode(base::crypto::bytes_of(*bytes))).c_str());
    }
    if (text) g_object_unref(text);
    if (view) g_object_unref(view);
    if (buffer) g_object_unref(buffer);
    return out;
  }

  void deliver(std::uint64_t id, Answer a) {
    auto it = pending.find(id);
    if (it == pending.end()) return;
    Pending p = it->second;
    pending.erase(it);
    trace("answer " + std::to_string(id) + (a.kind == Answer::Kind::Error ? " error " + a.data : a.kind == Answer::Kind::Json ? " json" : " bytes"));
    const bool late = p.reply && g_get_monotonic_time() - p.came >= kReplyValueAge;
    std::string encoded;
    if (a.kind == Answer::Kind::Json) {
      encoded = "j" + a.data;
    } else if (a.kind == Answer::Kind::Bytes && p.reply && !late) {
      // made below, in the page's terms
      if (p.bytes_by_file && a.data.size() >= kBytesByFileFrom && view) {
        if (int fd = memory_file(a.data); fd >= 0) {
          GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);
          encoded = "f" + random_key();
          trace("answer " + std::to_string(id) + " as a memory file");
          webkit_web_view_send_message_to_page(
              view, webkit_user_message_new_with_fd_list("tramsel:bytes", g_variant_new("(s)", encoded.c_str() + 1), files),
              nullptr, nullptr, nullptr);
          g_object_unref(files);
        }
      }
    } else if (a.kind == Answer::Kind::Bytes) {
      std::string key = random_key();
      replies[key] = std::move(a.data);
      encoded = "b" + key;
    }
    if (p.request) {
      if (a.kind == Answer::Kind::Error) respond(p.request, 500, "text/plain; charset=utf-8", a.data);
      else respond(p.request, 200, "text/plain; charset=utf-8", encoded);
      g_object_unref(p.request);
      return;
    }
    if (a.kind == Answer::Kind::Error) {
      webkit_script_message_reply_return_error_message(p.reply, a.data.c_str());
    } else if (late) {
      webkit_script_message_reply_return_error_message(p.reply, (std::string(kLateAnswer) + encoded).c_str());
    } else {
      JSCContext* ctx = jsc_value_get_context(p.message);
      JSCValue* v = a.kind == Answer::Kind::Bytes && encoded.empty() ? bytes_value(ctx, std::move(a.data)) : jsc_value_new_string(ctx, encoded.c_str());
      webkit_script_message_reply_return_value(p.reply, v);
      g_object_unref(v);
    }
    webkit_script_message_reply_unref(p.reply);
    g_object_unref(p.message);
  }

  bool own_page() const {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string(uri).rfind(origin + "/", 0) == 0;
  }

  static std::string prop_string(JSCValue* obj, const char* name) {
    JSCValue* v = jsc_value_object_get_property(obj, name);
    std::string out;
    if (v && jsc_value_is_string(v)) {
      char* s = jsc_value_to_string(v);
      out = s;
      g_free(s);
    }
    if (v) g_object_unref(v);
    return out;
  }

  // The font families the system has, as the web view's text drawing finds them. A page whose
  // font lists name families of other systems can leave those out: each family the system
  // lacks costs the web view a slow search through the system's aliases the first time text
  // falls through to it. Each thread has a font map of its own, so any thread may ask.
  static std::string font_families_json() {
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &n);
    std::set<std::string> names;
    for (int k = 0; k < n; ++k) names.insert(pango_font_family_get_name(families[k]));
    g_free(families);
    std::string out = "[";
    for (const auto& name : names) out += (out.size() > 1 ? "," : "") + json_quote(name);
    return out + "]";
  }

  // The shell's own window calls; true when the call was one of them.
  bool window_call(const Call& call, const Reply& reply, JSCValue* message) {
    if (call.command.rfind("shell:", 0) != 0) return false;
    JSCContext* ctx = jsc_value_get_context(message);
    JSCValue* args = jsc_value_new_from_json(ctx, call.body.c_str());
    auto field = [&](const char* name) { return args ? jsc_value_object_get_property(args, name) : nullptr; };
    const std::string& c = call.command;
    if (c == "shell:window|set_title") {
      JSCValue* t = field("title");
      if (t) {
        char* s = jsc_value_to_string(t);
        trace(std::string("title ") + s);
        gtk_window_set_title(GTK_WINDOW(window), s);
        g_free(s);
        g_object_unref(t);
      }
    } else if (c == "shell:window|destroy") {
      Desktop::post([w = weak_from_this()] {
        if (auto i = w.lock(); i && i->window) gtk_widget_destroy(i->window);
      });
    } else if (c == "shell:window|close") {
      Desktop::post([w = weak_from_this()] {
        if (auto i = w.lock(); i && i->window) gtk_window_close(GTK_WINDOW(i->window));
      });
    } else if (c == "shell:window|intercept_close") {
      JSCValue* on = field("on");
      intercept_close = on && jsc_value_to_boolean(on);
      if (on) g_object_unref(on);
    } else if (c == "shell:window|close_held") {
      // The page decides the close a signal asked for (it may be asking its user).
      if (close_guard) g_source_remove(close_guard);
      close_guard = 0;
    } else if (c == "shell:window|set_focus" || c == "shell:window|unminimize") {
      gtk_window_deiconify(GTK_WINDOW(window));
      gtk_window_present(GTK_WINDOW(window));
    } else if (c == "shell:webview|steady_caret") {
      JSCValue* on = field("on");
      caret_blink.steady_for_page(on && jsc_value_to_boolean(on));
      if (on) g_object_unref(on);
    } else if (c == "shell:keep") {
      // Only the message itself matters (the transport's keepContext).
    } else if (c == "shell:webview|take_keys") {
      take_keys();
    } else if (c == "shell:webview|unicode_key") {
      JSCValue* on = field("on");
      unicode_key_to_page = on && jsc_value_to_boolean(on);
      if (on) g_object_unref(on);
    } else if (c == "shell:webview|font_families") {
      if (args) g_object_unref(args);
      reply.json(font_families.get());
      return true;
    } else if (c == "shell:webview|set_zoom") {
      JSCValue* f = field("factor");
      double factor = f ? jsc_value_to_double(f) : 1.0;
      if (f) g_object_unref(f);
      if (factor > 0.1 && factor < 10) webkit_web_view_set_zoom_level(view, factor);
    } else {
      if (args) g_object_unref(args);
      reply.error(not_found_sentence(c));
      return true;
    }
    if (args) g_object_unref(args);
    reply.json("null");
    return true;
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* wreply, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::uint64_t id = impl->next_call++;
    JSCValue* by_file = jsc_value_object_get_property(message, "fd");
    impl->pending[id] = {webkit_script_message_reply_ref(wreply), JSC_VALUE(g_object_ref(message)), nullptr, g_get_monotonic_time(),
                         by_file && jsc_value_to_boolean(by_file)};
    if (by_file) g_object_unref(by_file);
    Reply reply(impl->transport, id);
    if (!impl->own_page()) {
      // A page that navigated away from our origin gets no command answered.
      reply.error("Commands are only taken from the application's own page");
      return TRUE;
    }
    if (!impl->page_ready) {
      impl->page_ready = true;
      for (const auto& early : std::exchange(impl->early_calls, {})) impl->eval(early);
      // A page that never says it takes keys (it failed on its way up) gets them all the same.
      if (impl->holding_keys && !impl->held_keys_guard)
        impl->held_keys_guard = g_timeout_add(kKeysHeldAtMost, +[](gpointer self) -> gboolean {
          auto* i = static_cast<Impl*>(self);
          i->held_keys_guard = 0;
          i->take_keys();
          return G_SOURCE_REMOVE;
        }, impl);
    }
    Call call;
    call.command = prop_string(message, "cmd");
    JSCValue* body = jsc_value_object_get_property(message, "body");
    if (body && jsc_value_is_string(body)) {
      char* text = jsc_value_to_string(body);
      call.body = text;
      g_free(text);
    }
    if (body) g_object_unref(body);
    JSCValue* headers = jsc_value_object_get_property(message, "headers");
    if (headers && jsc_value_is_object(headers)) {
      gchar** names = jsc_value_object_enumerate_properties(headers);
      for (gchar** n = names; n && *n; ++n) call.headers.emplace_back(*n, prop_string(headers, *n));
      g_strfreev(names);
    }
    if (headers) g_object_unref(headers);
    auto page = std::make_shared<Page>();
    page->impl = impl->weak_from_this();
    call.page = page;
    if (impl->window_call(call, reply, message)) return TRUE;
    std::string name = call.command;
    trace("call " + std::to_string(id) + " " + name);
    bool taken = impl->o.dispatcher && impl->o.dispatcher(std::move(call), reply);
    if (!taken) reply.error(not_found_sentence(name));
    return TRUE;
  }

  // A raw-body call, POSTed by the page to its own origin.
  void raw_call(WebKitURISchemeRequest* request) {
    std::uint64_t id = next_call++;
    pending[id] = {nullptr, nullptr, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))};
    Reply reply(transport, id);
    WebKitWebView* from = webkit_uri_scheme_request_get_web_view(request);
    if (from != view || !own_page()) return reply.error("Commands are only taken from the application's own page");
    Call call;
    call.raw = true;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, h);
      const char *name, *value;
      while (soup_message_headers_iter_next(&it, &name, &value)) {
        std::string n = base::text::ascii_lower(name);
        if (n == "x-tramsel-cmd") call.command = value;
        else call.headers.emplace_back(n, value);
      }
    }
    if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
      char buf[65536];
      gssize n;
      while ((n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr)) > 0) call.body.append(buf, std::size_t(n));
      g_object_unref(in);
    }
    auto page = std::make_shared<Page>();
    page->impl = weak_from_this();
    call.page = page;
    std::string name = call.command;
    trace("call " + std::to_string(id) + " " + name + " (raw)");
    bool taken = o.dispatcher && o.dispatcher(std::move(call), reply);
    if (!taken) reply.error(not_found_sentence(name));
  }

  static void serve(WebKitURISchemeRequest* request, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/__ipc/call") return impl->raw_call(request);
    if (path.rfind("/__ipc/reply/", 0) == 0) {
      auto it = impl->replies.find(path.substr(13));
      if (it == impl->replies.end()) return respond(request, 404, "text/plain", "not found");
      std::string bytes = std::move(it->second);
      impl->replies.erase(it);
      return respond(request, 200, "application/octet-stream", std::move(bytes));
    }
    char* decoded = g_uri_unescape_string(path.c_str(), nullptr);
    std::string name = decoded ? decoded : "";
    g_free(decoded);
    auto asset = impl->o.assets ? impl->o.assets->find(name) : std::nullopt;
    if (!asset) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, e);
      g_error_free(e);
      return;
    }
    auto* bytes = new std::string(impl->asset_bytes(name, *asset));
    GBytes* gb = g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gb);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(gb)));
    g_bytes_unref(gb);
    std::string mime(asset->mime);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!impl->o.content_security_policy.empty())
      soup_message_headers_append(h, "Content-Security-Policy", impl->o.content_security_policy.c_str());
    soup_message_headers_append(h, "Content-Type", mime.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    trace("served " + name);
  }

  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const char* shown = webkit_web_view_get_uri(impl->view);
      if (!uri || std::string(uri).rfind(impl->origin + "/", 0) != 0 || !webmenu::stays_on_page(shown ? shown : "", uri)) {
        trace(std::string("refused navigation to ") + (uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  // The page's own Paste entries read the clipboard through the script interface, which the engine
  // lets only after asking here; the shell's own page may, anything else keeps the engine's refusal.
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    if (!WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) || !static_cast<Impl*>(self)->own_page()) return FALSE;
    webkit_permission_request_allow(request);
    return TRUE;
  }

  void load_state() {
    if (o.window_state_file.empty()) return;
    std::ifstream in(o.window_state_file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string t = ss.str();
    auto num = [&](const char* key, int& out) {
      auto at = t.find(std::string("\"") + key + "\":");
      if (at == std::string::npos) return false;
      out = std::atoi(t.c_str() + at + std::strlen(key) + 3);
      return true;
    };
    auto flag = [&](const char* key) { return t.find(std::string("\"") + key + "\":true") != std::string::npos; };
    int w = 0, h = 0;
    if (num("width", w) && num("height", h) && w >= o.min_width && h >= o.min_height && w < 20000 && h < 20000)
      state_w = w, state_h = h;
    have_pos = num("x", state_x) && num("y", state_y);
    state_max = flag("maximized");
    state_full = flag("fullscreen");
  }

  void save_state() {
    if (o.window_state_file.empty() || !window) return;
    auto slash = o.window_state_file.rfind('/');
    if (slash != std::string::npos) make_dirs(o.window_state_file.substr(0, slash), 0700);
    GdkWindow* gw = gtk_widget_get_window(window);
    GdkWindowState ws = gw ? gdk_window_get_state(gw) : GdkWindowState(0);
    bool maximized = ws & GDK_WINDOW_STATE_MAXIMIZED, full = ws & GDK_WINDOW_STATE_FULLSCREEN;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\n  \"main\": {\"width\":%d,\"height\":%d,\"x\":%d,\"y\":%d,\"maximized\":%s,\"visible\":true,"
                  "\"decorated\":%s,\"fullscreen\":%s}\n}\n",
                  state_w, state_h, state_x, state_y, maximized ? "true" : "false",
                  gtk_window_get_decorated(GTK_WINDOW(window)) ? "true" : "false", full ? "true" : "false");
    tramsel::base::files::write_atomically(o.window_state_file, buf);
  }

  void start_listener() {
    if (o.instance_socket.empty()) return;
    unlink(o.instance_socket.c_str());  // a stale socket of an instance that is gone
    listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (listen_fd < 0 || o.instance_socket.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, o.instance_socket.c_str(), o.instance_socket.size());
    if (bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd, 8) != 0) {
      close(listen_fd);
      listen_fd = -1;
      return;
    }
    chmod(o.instance_socket.c_str(), 0600);
    listener = std::thread([w = weak_from_this(), fd = listen_fd] {
      for (;;) {
        int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;  // the socket was shut down
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        timeval tv{2, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        bool same_user = getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
        std::string msg;
        std::uint32_t n = 0;
        bool ok = same_user && recv(c, &n, 4, MSG_WAITALL) == 4 && n <= kMaxHandover;
        if (ok) {
          msg.resize(n);
          ok = n == 0 || recv(c, msg.data(), n, MSG_WAITALL) == ssize_t(n);
        }
        if (ok) send(c, "k", 1, MSG_NOSIGNAL);
        close(c);
        if (!ok) continue;  // malformed or foreign: dropped
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
          auto z = msg.find('\0', start);
          parts.push_back(msg.substr(start, z == std::string::npos ? std::string::npos : z - start));
          if (z == std::string::npos) break;
          start = z + 1;
        }
        std::string folder = parts.front();
        parts.erase(parts.begin());
        Desktop::post([w, parts = std::move(parts), folder = std::move(folder)]() mutable {
          auto i = w.lock();
          if (i && i->o.on_second_instance) i->o.on_second_instance(std::move(parts), std::move(folder));
        });
      }
    });
  }

  void inflate_ahead() {
    if (!o.assets) return;
    auto page = o.assets->find(o.start_page);
    if (!page) return;
    std::string html = base::AssetTable::inflate(*page);
    std::vector<std::string> names;
    for (const char* attr : {"src=\"./", "href=\"./"}) {
      for (std::size_t at = html.find(attr); at != std::string::npos; at = html.find(attr, at + 1)) {
        std::size_t from = at + std::strlen(attr), end = html.find('"', from);
        if (end != std::string::npos) names.push_back("/" + html.substr(from, end - from));
      }
    }
    {
      std::lock_guard lock(ahead_mutex);
      ahead.emplace("/" + o.start_page, std::move(html));
    }
    inflater = std::thread([w = weak_from_this(), names = std::move(names)] {
      for (const auto& name : names) {
        auto i = w.lock();
        if (!i) return;
        auto asset = i->o.assets->find(name);
        if (!asset || i->was_served(name)) continue;
        std::string bytes = base::AssetTable::inflate(*asset);
        std::lock_guard lock(i->ahead_mutex);
        if (!i->served.count(name)) i->ahead.emplace(name, std::move(bytes));
      }
    });
  }

  // The asset's bytes: inflated ahead (once), or now.
  std::string asset_bytes(const std::string& name, const base::Asset& asset) {
    {
      std::lock_guard lock(ahead_mutex);
      if (auto it = ahead.find(name); it != ahead.end()) {
        std::string bytes = std::move(it->second);
        ahead.erase(it);
        return bytes;
      }
      served.insert(name);
    }
    return base::AssetTable::inflate(asset);
  }
  bool was_served(const std::string& name) {
    std::lock_guard lock(ahead_mutex);
    return served.count(name) > 0;
  }

  void stop_listener() {
    if (listen_fd >= 0) {
      shutdown(listen_fd, SHUT_RDWR);
      close(listen_fd);
      listen_fd = -1;
      unlink(o.instance_socket.c_str());
    }
    if (listener.joinable()) listener.join();
  }
};

Desktop::Desktop(DesktopOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->o = std::move(options);
  impl_->origin = impl_->o.scheme + "://localhost";
  impl_->transport->impl = impl_;
}

Desktop::~Desktop() {
  impl_->stop_listener();
  if (impl_->inflater.joinable()) impl_->inflater.join();
}

void Desktop::post(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void Desktop::emit(std::string_view event, std::string payload) {
  trace("event " + std::string(event) + " " + payload);
  std::string call = "__event(" + json_quote(event) + "," + payload + ")";
  post([w = std::weak_ptr<Impl>(impl_), call = std::move(call)] {
    if (auto i = w.lock()) i->eval(call);
  });
}

void Desktop::focus_main_window() {
  if (!impl_->window) return;
  GdkWindow* gw = gtk_widget_get_window(impl_->window);
  const bool iconified = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
  // A window that has the focus already is left as it is: without a window manager, presenting it
  // would make this thread wait on round trips to the display while the page asks for its first answers.
  if (!iconified && gtk_window_is_active(GTK_WINDOW(impl_->window))) return;
  if (iconified) gtk_window_deiconify(GTK_WINDOW(impl_->window));
  gtk_window_present(GTK_WINDOW(impl_->window));
}

std::string Desktop::error() const { return impl_->error; }

int Desktop::run() {
  auto& i = *impl_;
  const bool software = prepare_web_view_process();
  if (!gtk_init_check(nullptr, nullptr)) {
    i.error = "cannot open the display";
    return 1;
  }
  trace("toolkit ready");
  gdk_event_handler_set(+[](GdkEvent* e, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const bool was = std::exchange(impl->from_display, true);
    gtk_main_do_event(e);
    impl->from_display = was;
  }, &i, nullptr);
  i.start_listener();
  if (i.o.setup) i.o.setup();
  trace("setup done");

  // The web view's processes start with the view and take the longest of the
  // start, so the view is made and its page asked for before the window.
  // Drawing without acceleration was said before any of the engine is made
  // (prepare_web_view_process): told only by the view's settings, the engine
  // would first set up GL to check what it could accelerate, and start the
  // view's processes after that.
  std::string data = i.o.webview_data_dir.value_or(getenv_or("XDG_DATA_HOME", getenv_or("HOME", "/tmp") + "/.local/share") +
                                                   "/" + i.o.app_id + "/webview");
  make_dirs(data, 0700);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", (data + "/cache").c_str(), nullptr);
  // The web process weighs its memory by reading its whole map of mappings, tens of milliseconds
  // for a page of this size, every 30 s by default, at rest too. The page keeps few caches to let
  // go under pressure: five minutes between looks are enough.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, 300);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, i.o.scheme.c_str(), &Impl::serve, &i, nullptr);
  if (std::string ext = web_extensions_dir(); !ext.empty()) webkit_web_context_set_web_extensions_directory(context, ext.c_str());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, i.o.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, i.o.scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = page_api_script(kTransport);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(content, "script-message-with-reply-received::tramsel", G_CALLBACK(&Impl::on_message), &i);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tramsel", nullptr);
  trace("web context made");
  WebKitSettings* settings = webkit_settings_new();
  // A trace shows the page's console too.
  if (std::getenv("TRAMSEL_SHELL_TRACE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (software) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  i.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  trace("view made");
  webmenu::keep_editing_menu(i.view);
  g_signal_connect(i.view, "decide-policy", G_CALLBACK(&Impl::on_policy), &i);
  g_signal_connect(i.view, "permission-request", G_CALLBACK(&Impl::on_permission), &i);
  g_signal_connect(i.view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer self) {
                     if (e == WEBKIT_LOAD_COMMITTED) {
                       trace("committed");
                       static_cast<Impl*>(self)->page_ready = false;  // until the new page speaks
                       static_cast<Impl*>(self)->keys_to_page = 0;   // the new page counts from here
                     }
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     trace(std::string("loaded ") + webkit_web_view_get_uri(v));
                     if (const char* probe = std::getenv("TRAMSEL_SHELL_PROBE"))
                       webkit_web_view_evaluate_javascript(v, probe, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                   }),
                   &i);
  // Files dropped on the view reach the page as "shell:drag-drop" with their
  // absolute paths; the view's own handling goes on (navigating to a dropped
  // file is refused by the navigation policy above).
  g_signal_connect(i.view, "drag-drop", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) -> gboolean {
                     static_cast<Impl*>(self)->dropping = true;
                     return FALSE;
                   }),
                   &i);
  g_signal_connect(i.view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     if (!impl->dropping) return;
                     impl->dropping = false;
                     gchar** uris = gtk_selection_data_get_uris(data);
                     std::string paths;
                     for (gchar** u = uris; u && *u; ++u) {
                       gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
                       if (!file) continue;
                       paths += (paths.empty() ? "" : ",") + json_quote(file);
                       g_free(file);
                     }
                     g_strfreev(uris);
                     if (!paths.empty()) impl->eval("__event(\"shell:drag-drop\",{\"type\":\"drop\",\"paths\":[" + paths + "]})");
                   }),
                   &i);
  i.inflate_ahead();
  i.font_families = std::async(std::launch::async, &Impl::font_families_json).share();
  std::string start = i.origin + "/" + i.o.start_page;
  webkit_web_view_load_uri(i.view, start.c_str());
  trace("load asked");
  i.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!i.window) {
    i.error = "the main window cannot be created";
    g_object_unref(g_object_ref_sink(i.view));
    i.view = nullptr;
    g_object_unref(context);
    return 1;
  }
  gtk_window_set_title(GTK_WINDOW(i.window), i.o.title.c_str());
  GdkGeometry hints{};
  hints.min_width = i.o.min_width;
  hints.min_height = i.o.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(i.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  i.load_state();
  gtk_window_set_default_size(GTK_WINDOW(i.window), i.state_w ? i.state_w : i.o.width, i.state_h ? i.state_h : i.o.height);
  i.state_w = i.state_w ? i.state_w : i.o.width;
  i.state_h = i.state_h ? i.state_h : i.o.height;
  if (i.have_pos) gtk_window_move(GTK_WINDOW(i.window), i.state_x, i.state_y);
  else gtk_window_set_position(GTK_WINDOW(i.window), GTK_WIN_POS_CENTER);
  if (i.state_max) gtk_window_maximize(GTK_WINDOW(i.window));
  if (i.state_full) gtk_window_fullscreen(GTK_WINDOW(i.window));

  trace("window made");
  gtk_container_add(GTK_CONTAINER(i.window), GTK_WIDGET(i.view));
  g_signal_connect(i.window, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEventConfigure*, gpointer self) -> gboolean {
                     auto* impl = static_cast<Impl*>(self);
                     GdkWindow* gw = gtk_widget_get_window(w);
                     if (gw && !(gdk_window_get_state(gw) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
                       gtk_window_get_size(GTK_WINDOW(w), &impl->state_w, &impl->state_h);
                       gtk_window_get_position(GTK_WINDOW(w), &impl->state_x, &impl->state_y);
                     }
                     return FALSE;
                   }),
                   &i);
  g_signal_connect(i.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* impl = static_cast<Impl*>(self);
                     if (!impl->intercept_close) return FALSE;
                     trace("close asked after " + std::to_string(impl->keys_to_page) + " keys");
                     impl->eval(impl->close_request());
                     return TRUE;  // the page decides, and destroys the window when it may close
                   }),
                   &i);
  g_signal_connect(i.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     impl->save_state();
                     impl->view = nullptr;
                     impl->window = nullptr;
                     gtk_main_quit();
                   }),
                   &i);
  g_signal_connect(i.window, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<Impl*>(self)->save_state();
                   }),
                   &i);
  g_signal_connect(i.window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     trace("mapped");
                     return FALSE;
                   }),
                   nullptr);
  // Keys mended before the view sees them (connected first, this runs before it): Shift+Tab, and
  // Ctrl+Shift+U, which GTK's input methods take to start typing a character by its code, so the
  // selection was replaced by the entry's "u". When the page binds it, it gets it as a key event
  // of its own instead.
  i.holding_keys = i.o.hold_early_keys;
  g_signal_connect(i.view, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
                     auto* impl = static_cast<Impl*>(self);
                     if (impl->hold_key(e)) return TRUE;
                     // Shift+Tab comes as ISO_Left_Tab, which the web view cannot name: the page saw the
                     // key "Unidentified", so Ctrl+Shift+Tab and the page's own Shift+Tab went unheard.
                     // As Tab with Shift held it is the key the page knows.
                     if (e->keyval == GDK_KEY_ISO_Left_Tab) e->keyval = GDK_KEY_Tab;
                     const guint mods = e->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK);
                     if (!impl->unicode_key_to_page || mods != (GDK_CONTROL_MASK | GDK_SHIFT_MASK) ||
                         gdk_keyval_to_lower(e->keyval) != GDK_KEY_u) {
                       if (impl->from_display) ++impl->keys_to_page;
                       return FALSE;
                     }
                     static constexpr const char* kKey =
                         "(function(){const t=document.activeElement||document.body;"
                         "const o={key:'U',code:'KeyU',keyCode:85,ctrlKey:true,shiftKey:true,bubbles:true,cancelable:true,composed:true};"
                         "t.dispatchEvent(new KeyboardEvent('keydown',o));t.dispatchEvent(new KeyboardEvent('keyup',o));})()";
                     webkit_web_view_evaluate_javascript(impl->view, kKey, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                     return TRUE;
                   }),
                   &i);
  g_signal_connect(i.view, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
                     if (static_cast<Impl*>(self)->hold_key(e)) return TRUE;
                     if (e->keyval == GDK_KEY_ISO_Left_Tab) e->keyval = GDK_KEY_Tab;  // as on the press
                     return FALSE;
                   }),
                   &i);
  gtk_widget_show_all(i.window);
  i.caret_blink.attach(GTK_WIDGET(i.view));
  // An end by signal (kill, Ctrl+C, the session logging out) goes the way of
  // closing the window: the page keeps its unsaved texts, or asks about them,
  // and destroys the window; the main loop ends normally, taking the web
  // process with it. A page that has not taken the close over within the
  // guard's time (10 s), or a second signal before it has, closes at once; a
  // page that asks its user is never closed under the question.
  struct SignalEnd {
    Impl* impl;
    guint guard_ms = 10'000;
    static void close_now(Impl* impl) {
      if (impl->window) gtk_widget_destroy(impl->window);
    }
    static gboolean on_signal(gpointer self) {
      auto* s = static_cast<SignalEnd*>(self);
      Impl* impl = s->impl;
      if (!impl->window) return G_SOURCE_CONTINUE;
      if (impl->close_guard || !impl->intercept_close || !impl->view) {
        close_now(impl);
        return G_SOURCE_CONTINUE;
      }
      impl->eval(impl->close_request());
      impl->close_guard = g_timeout_add(s->guard_ms, +[](gpointer p) -> gboolean {
        auto* impl2 = static_cast<Impl*>(p);
        impl2->close_guard = 0;
        close_now(impl2);
        return G_SOURCE_REMOVE;
      }, impl);
      return G_SOURCE_CONTINUE;
    }
  } signal_end{&i};
  if (const char* ms = std::getenv("TRAMSEL_SHELL_CLOSE_GUARD_MS"); ms && std::atoi(ms) > 0) signal_end.guard_ms = static_cast<guint>(std::atoi(ms));
  guint signal_sources[3] = {g_unix_signal_add(SIGTERM, &SignalEnd::on_signal, &signal_end),
                             g_unix_signal_add(SIGINT, &SignalEnd::on_signal, &signal_end),
                             g_unix_signal_add(SIGHUP, &SignalEnd::on_signal, &signal_end)};
  gtk_main();
  gdk_event_handler_set(+[](GdkEvent* e, gpointer) { gtk_main_do_event(e); }, nullptr, nullptr);
  for (guint id : signal_sources) g_source_remove(id);
  if (i.close_guard) g_source_remove(i.close_guard);
  i.close_guard = 0;
  if (i.held_keys_guard) g_source_remove(i.held_keys_guard);
  i.held_keys_guard = 0;
  for (GdkEvent* e : std::exchange(i.held_keys, {})) gdk_event_free(e);
  for (auto& [id, p] : i.pending) {
    if (p.reply) webkit_script_message_reply_unref(p.reply);
    if (p.message) g_object_unref(p.message);
    if (p.request) g_object_unref(p.request);
  }
  i.pending.clear();
  i.stop_listener();
  if (i.o.on_exit) i.o.on_exit();
  g_object_unref(context);
  return i.exit_code;
}

}  // namespace tramsel::platform::shell
