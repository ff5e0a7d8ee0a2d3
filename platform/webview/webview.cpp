#include "platform/webview/webview.h"

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/webmenu/webmenu.h"

namespace tramsel::platform::webview {

namespace {

// Tests watch the view through a file: with TRAMSEL_WEBVIEW_TRACE naming one,
// each page load, page message and refused message adds a line.
void trace(const std::string& line) {
  static const char* path = std::getenv("TRAMSEL_WEBVIEW_TRACE");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

void make_dirs(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}

// Lets the loop run what is ready, a bounded amount at a time so a busy page
// cannot hold the host's thread.
void pump() {
  for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

class GtkView;

// The ancestors of an X window up to the root, itself first; empty when it has gone.
std::vector<unsigned long> ancestors(Display* d, unsigned long w) {
  std::vector<unsigned long> chain;
  while (w && chain.size() < 64) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return {};
    if (children) XFree(children);
    chain.push_back(w);
    if (parent == root || parent == 0) break;
    w = parent;
  }
  return chain;
}

// The host's client top-level window: the highest ancestor a window manager
// has taken (it carries WM_STATE), else the one just below the root.
unsigned long owner_client_window(Display* d, unsigned long w) {
  auto chain = ancestors(d, w);
  if (chain.empty()) return 0;
  Atom wm_state = XInternAtom(d, "WM_STATE", True);
  unsigned long found = 0;
  if (wm_state != None)
    for (unsigned long a : chain) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, a, wm_state, 0, 2, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
          type != None)
        found = a;
      if (data) XFree(data);
    }
  return found ? found : chain.back();
}

// The outer frame of the window just below the root that holds `w`.
std::optional<Rect> outer_frame(Display* d, unsigned long w) {
  auto chain = ancestors(d, w);
  if (chain.empty()) return std::nullopt;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, chain.back(), &a)) return std::nullopt;
  int x = 0, y = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(d, chain.back(), a.root, -a.border_width, -a.border_width, &x, &y, &child)) return std::nullopt;
  return Rect{x, y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// Views by their WebKit object, so the shared scheme handler finds its owner.
std::map<WebKitWebView*, GtkView*>& views() {
  static std::map<WebKitWebView*, GtkView*> m;
  return m;
}

// One web context a scheme and data folder, kept for the life of the process:
// pages of several instances then share storage without fighting over it.
WebKitWebContext* context_for(const std::string& scheme, const std::string& data_dir);

// GDK counts in its own units, the screen's pixels over GDK's one window
// scale (GDK_SCALE); the tool window speaks screen pixels like X11 does.
int gdk_scale() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_monitor(d, 0) : nullptr;
  return std::max(m ? gdk_monitor_get_scale_factor(m) : 1, 1);
}

class GtkView final : public WebView {
 public:
  explicit GtkView(const Options& o) : o_(o), origin_(o.scheme + "://localhost") {}
  // A view in a top-level window of its own instead of inside the host's window.
  GtkView(const Options& o, const std::string& title, Rect frame)
      : o_(o), origin_(o.scheme + "://localhost"), top_level_(true), title_(title), frame_(frame) {}

  ~GtkView() override {
    tokens_.clear();
    if (view_) views().erase(view_);
    if (plug_) gtk_widget_destroy(plug_);
    // Let WebKit finish tearing the page down while we still own the loop.
    pump();
  }

  bool build(std::string& error) {
    WebKitWebContext* context = context_for(o_.scheme, o_.data_dir);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The page-side message function, then the product's script.
    std::string script =
        "(function(){if(!window.ipc){Object.defineProperty(window,'ipc',{value:Object.freeze({postMessage:function(t)"
        "{window.webkit.messageHandlers.ipc.postMessage(String(t));}})});}})();\n" +
        o_.start_script;
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(&GtkView::on_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    if (top_level_) {
      plug_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      GtkWindow* w = GTK_WINDOW(plug_);
      gtk_window_set_title(w, title_.c_str());
      gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
      gtk_window_set_skip_taskbar_hint(w, TRUE);
      gtk_window_set_skip_pager_hint(w, TRUE);
      gtk_window_set_focus_on_map(w, FALSE);
      const int scale = gdk_scale();
      gtk_window_set_default_size(w, std::max(frame_.width / scale, 1), std::max(frame_.height / scale, 1));
      gtk_window_move(w, frame_.x / scale, frame_.y / scale);
      // The frame is ours, not the window manager's: a drag of our own title
      // bar is then ours to place, where the window manager would hold the
      // window until the drag ends. A thin border around it sizes the window.
      gtk_window_set_decorated(w, FALSE);
      edges_ = gtk_event_box_new();
      gtk_widget_add_events(edges_, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
      title_bar_ = gtk_event_box_new();
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(title_bar_), FALSE);
      gtk_widget_add_events(title_bar_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
      GtkWidget* bar = gtk_header_bar_new();
      gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title_.c_str());
      gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
      gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
      gtk_container_add(GTK_CONTAINER(title_bar_), bar);
      // The event box's own window covers its margin-free whole; the column inside leaves the border free.
      column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_widget_set_margin_start(column_, kEdge);
      gtk_widget_set_margin_end(column_, kEdge);
      gtk_widget_set_margin_top(column_, kEdge);
      gtk_widget_set_margin_bottom(column_, kEdge);
      gtk_box_pack_start(GTK_BOX(column_), title_bar_, FALSE, FALSE, 0);
      gtk_container_add(GTK_CONTAINER(edges_), column_);
      gtk_container_add(GTK_CONTAINER(w), edges_);
      g_signal_connect(edges_, "button-press-event", G_CALLBACK(&GtkView::on_edge_press), this);
      g_signal_connect(edges_, "motion-notify-event", G_CALLBACK(&GtkView::on_edge_hover), this);
      g_signal_connect(edges_, "leave-notify-event", G_CALLBACK(+[](GtkWidget* e, GdkEventCrossing*, gpointer) -> gboolean {
                         if (GdkWindow* g = gtk_widget_get_window(e)) gdk_window_set_cursor(g, nullptr);
                         return FALSE;
                       }),
                       nullptr);
    } else {
      plug_ = gtk_plug_new(Window(o_.parent_x11));
    }
    if (!plug_) {
      g_object_unref(content);
      error = "the editor window cannot be made inside the host's window";
      return false;
    }
    if (!top_level_) gtk_window_set_default_size(GTK_WINDOW(plug_), int(o_.size.width), int(o_.size.height));
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    views()[view_] = this;
    GdkRGBA bg{o_.background[0] / 255.0, o_.background[1] / 255.0, o_.background[2] / 255.0, o_.background[3] / 255.0};
    webkit_web_view_set_background_color(view_, &bg);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkView::on_policy), this);
    webmenu::keep_editing_menu(view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
                       if (e == WEBKIT_LOAD_FINISHED) trace(std::string("loaded ") + webkit_web_view_get_uri(v));
                     }),
                     nullptr);
    // GTK destroys the plug itself when the host's window goes first.
    g_signal_connect(plug_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* v = static_cast<GtkView*>(self);
                       if (v->view_) views().erase(v->view_);
                       v->view_ = nullptr;
                       v->plug_ = nullptr;
                     }),
                     this);
    if (column_) gtk_box_pack_start(GTK_BOX(column_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    else gtk_container_add(GTK_CONTAINER(plug_), GTK_WIDGET(view_));
    if (top_level_) {
      gtk_widget_show_all(edges_);
      gtk_widget_realize(plug_);
      hold_above_owner();
      gtk_widget_show(plug_);
    } else {
      gtk_widget_show_all(plug_);
    }
    // The host's window is no embedding socket, so nobody maps the plug for us.
    if (GdkWindow* w = top_level_ ? nullptr : gtk_widget_get_window(plug_)) {
      gdk_window_move_resize(w, 0, 0, int(o_.size.width), int(o_.size.height));
      gdk_window_show(w);
    }
    webkit_web_view_load_uri(view_, (origin_ + "/" + o_.start_page).c_str());
    if (o_.run_loop) {
      GdkDisplay* display = gtk_widget_get_display(plug_);
      if (GDK_IS_X11_DISPLAY(display)) {
        int fd = ConnectionNumber(gdk_x11_display_get_xdisplay(display));
        if (auto t = o_.run_loop->watch_fd(fd, pump)) tokens_.push_back(std::move(t));
      }
      if (auto t = o_.run_loop->every(16, pump)) tokens_.push_back(std::move(t));
    }
    pump();
    return true;
  }

  void evaluate(const std::string& script) override {
    if (view_) webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void set_bounds(int x, int y, plugin::Size size) override {
    if (!plug_) return;
    int w = int(std::max<std::uint32_t>(size.width, 1)), h = int(std::max<std::uint32_t>(size.height, 1));
    // GTK sizes its window itself; the default size keeps a later re-layout
    // from putting the old one back.
    gtk_window_set_default_size(GTK_WINDOW(plug_), w, h);
    gtk_window_resize(GTK_WINDOW(plug_), w, h);
    gtk_window_move(GTK_WINDOW(plug_), x, y);
  }

  void set_zoom(double factor) override {
    if (view_ && factor > 0.1 && factor < 10) webkit_web_view_set_zoom_level(view_, factor);
  }

  std::string origin() const override { return origin_; }

  unsigned long parent() const { return o_.parent_x11; }
  GtkWidget* plug() const { return plug_; }
  // The title bar of a view in a window of its own.
  GtkWidget* title_bar() const { return plug_ ? title_bar_ : nullptr; }

  // Pixels of the sizing border around a window of its own, and of its corners.
  static constexpr int kEdge = 4, kCorner = 16;

  Response serve(const Request& r) { return o_.serve ? o_.serve(r) : Response{404, "text/plain", {}, "not found"}; }

 private:
  // The window manager keeps a transient window above the one it is
  // transient for; that must be the host's client window, not its frame.
  void hold_above_owner() {
    GdkWindow* mine = gtk_widget_get_window(plug_);
    GdkDisplay* display = gtk_widget_get_display(plug_);
    if (!mine || !GDK_IS_X11_DISPLAY(display)) return;
    unsigned long owner = owner_client_window(gdk_x11_display_get_xdisplay(display), o_.parent_x11);
    if (!owner) return;
    if (GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner)) {
      gdk_window_set_transient_for(mine, foreign);
      g_object_unref(foreign);
    }
  }

  // Which edge or corner of the window a point of the border is on.
  static std::optional<GdkWindowEdge> edge_at(GtkWidget* border, double x, double y) {
    const int w = gtk_widget_get_allocated_width(border), h = gtk_widget_get_allocated_height(border);
    const bool west = x < kCorner, east = x >= w - kCorner, north = y < kCorner, south = y >= h - kCorner;
    if (north && west) return GDK_WINDOW_EDGE_NORTH_WEST;
    if (north && east) return GDK_WINDOW_EDGE_NORTH_EAST;
    if (south && west) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (south && east) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (x < kEdge) return GDK_WINDOW_EDGE_WEST;
    if (x >= w - kEdge) return GDK_WINDOW_EDGE_EAST;
    if (y < kEdge) return GDK_WINDOW_EDGE_NORTH;
    if (y >= h - kEdge) return GDK_WINDOW_EDGE_SOUTH;
    return std::nullopt;
  }

  static gboolean on_edge_press(GtkWidget* border, GdkEventButton* e, gpointer self) {
    auto* v = static_cast<GtkView*>(self);
    auto edge = e->button == 1 && e->type == GDK_BUTTON_PRESS ? edge_at(border, e->x, e->y) : std::nullopt;
    if (!edge || !v->plug_) return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(v->plug_), *edge, 1, int(e->x_root), int(e->y_root), e->time);
    return TRUE;
  }

  static gboolean on_edge_hover(GtkWidget* border, GdkEventMotion* e, gpointer) {
    static const char* const names[] = {"nw-resize", "n-resize", "ne-resize", "w-resize", "e-resize", "sw-resize", "s-resize", "se-resize"};
    GdkWindow* g = gtk_widget_get_window(border);
    if (!g) return FALSE;
    auto edge = edge_at(border, e->x, e->y);
    GdkCursor* cursor = edge ? gdk_cursor_new_from_name(gdk_window_get_display(g), names[int(*edge)]) : nullptr;
    gdk_window_set_cursor(g, cursor);
    if (cursor) g_object_unref(cursor);
    return FALSE;
  }

  bool own_page() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && std::string(uri).rfind(origin_ + "/", 0) == 0;
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* v = static_cast<GtkView*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!v->own_page()) {
      const char* uri = v->view_ ? webkit_web_view_get_uri(v->view_) : nullptr;
      trace(std::string("refused a message from ") + (uri ? uri : "nowhere"));
      return;
    }
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string s = text ? text : "";
    g_free(text);
    trace("message " + s.substr(0, 200));
    if (v->o_.on_message) v->o_.on_message(s);
  }

  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
    auto* v = static_cast<GtkView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const char* shown = webkit_web_view_get_uri(v->view_);
      if (!uri || std::string(uri).rfind(v->origin_ + "/", 0) != 0 || !webmenu::stays_on_page(shown ? shown : "", uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  Options o_;
  std::string origin_;
  bool top_level_ = false;
  std::string title_;
  Rect frame_;
  GtkWidget* plug_ = nullptr;
  GtkWidget *edges_ = nullptr, *column_ = nullptr, *title_bar_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<std::shared_ptr<void>> tokens_;
};

void serve_scheme(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* from = webkit_uri_scheme_request_get_web_view(request);
  auto it = views().find(from);
  Response r;
  if (it == views().end()) {
    r = {404, "text/plain", {}, "not found"};
  } else {
    const char* path = webkit_uri_scheme_request_get_path(request);
    r = it->second->serve({path ? path : "/"});
  }
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(r.body.size()));
  webkit_uri_scheme_response_set_status(response, guint(r.status), r.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitWebContext* context_for(const std::string& scheme, const std::string& data_dir) {
  static std::map<std::string, WebKitWebContext*> contexts;
  std::string key = scheme + "\n" + data_dir;
  auto it = contexts.find(key);
  if (it != contexts.end()) return it->second;
  WebKitWebsiteDataManager* manager =
      data_dir.empty() ? webkit_website_data_manager_new_ephemeral()
                       : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                         (data_dir + "/cache").c_str(), nullptr);
  if (!data_dir.empty()) make_dirs(data_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  contexts[key] = context;
  return context;
}

}  // namespace

bool gtk2_in_process() { return dlsym(RTLD_DEFAULT, "gtk_progress_get_type") != nullptr; }

namespace {

// Starts GTK on this thread once; the reason when the editor cannot run here.
std::optional<std::string> start_gtk() {
  if (gtk2_in_process()) return std::string("this host runs the GTK 2 toolkit, beside which the editor's GTK 3 cannot start");
  static bool gtk_ready = gtk_init_check(nullptr, nullptr);
  if (!gtk_ready) return std::string("cannot open the display");
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return std::string("the editor needs an X11 display");
  // The host owns the windows the editor lives in and may destroy them at any
  // moment, before or after closing the editor; GDK then meets windows that
  // are gone, and an X error it has not been told to expect ends the whole
  // process, host and all. One trap held for the life of the process makes
  // every such error harmless.
  static bool errors_trapped = (gdk_x11_display_error_trap_push(gdk_display_get_default()), true);
  (void)errors_trapped;
  return std::nullopt;
}

Display* x_display() {
  GdkDisplay* d = gdk_display_get_default();
  return d && GDK_IS_X11_DISPLAY(d) ? gdk_x11_display_get_xdisplay(d) : nullptr;
}

}  // namespace

std::unique_ptr<WebView> WebView::create(const Options& options, std::string& error) {
  if (options.parent_x11 == 0) {
    error = "the host gave no window";
    return nullptr;
  }
  if (auto reason = start_gtk()) {
    error = *reason;
    return nullptr;
  }
  auto view = std::make_unique<GtkView>(options);
  if (!view->build(error)) return nullptr;
  return view;
}

std::optional<Rect> top_level_frame(unsigned long x11) {
  if (start_gtk() || !x11) return std::nullopt;
  Display* d = x_display();
  return d ? outer_frame(d, x11) : std::nullopt;
}

int top_level_dpi(unsigned long x11) {
  if (!top_level_frame(x11)) return 96;
  return 96 * gdk_scale();
}

std::vector<Rect> monitor_rects() {
  std::vector<Rect> out;
  if (start_gtk()) return out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle g{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
    const int k = gdk_scale();
    out.push_back({g.x * k, g.y * k, g.width * k, g.height * k});
  }
  return out;
}

namespace {

class GtkToolWindow final : public ToolWindow {
 public:
  explicit GtkToolWindow(const ToolWindowOptions& o) : o_(o) {}

  ~GtkToolWindow() override {
    for (guint id : {tick_, settle_, start_})
      if (id) g_source_remove(id);
    if (GtkWidget* w = view_ ? view_->plug() : nullptr)
      for (gulong h : handlers_) g_signal_handler_disconnect(w, h);
    if (GtkWidget* bar = view_ ? view_->title_bar() : nullptr)
      for (gulong h : bar_handlers_) g_signal_handler_disconnect(bar, h);
    view_.reset();
  }

  bool build(std::string& error) {
    Options v = o_.view;
    v.parent_x11 = o_.owner_x11;
    v.size = {std::uint32_t(std::max(o_.frame.width, 1)), std::uint32_t(std::max(o_.frame.height, 1))};
    // The editor's own view pumps the loop on this thread.
    v.run_loop = nullptr;
    expected_ = o_.frame;
    view_ = std::make_unique<GtkView>(v, o_.title, o_.frame);
    if (!view_->build(error)) return false;
    GtkWidget* w = view_->plug();
    handlers_.push_back(g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                           auto* t = static_cast<GtkToolWindow*>(self);
                                           if (t->o_.on_close) t->o_.on_close();
                                           return TRUE;  // it is closed by its owner, later
                                         }),
                                         this));
    handlers_.push_back(g_signal_connect(w, "configure-event", G_CALLBACK(&GtkToolWindow::on_configure), this));
    if (GtkWidget* bar = view_->title_bar()) {
      bar_handlers_.push_back(g_signal_connect(bar, "button-press-event", G_CALLBACK(&GtkToolWindow::on_press), this));
      bar_handlers_.push_back(g_signal_connect(bar, "motion-notify-event", G_CALLBACK(&GtkToolWindow::on_motion), this));
      bar_handlers_.push_back(g_signal_connect(bar, "button-release-event", G_CALLBACK(&GtkToolWindow::on_release), this));
      bar_handlers_.push_back(g_signal_connect(bar, "grab-broken-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                                 static_cast<GtkToolWindow*>(self)->end_drag();
                                                 return FALSE;
                                               }),
                                               this));
    }
    start_ = g_timeout_add(400, +[](gpointer self) -> gboolean {
      auto* t = static_cast<GtkToolWindow*>(self);
      t->start_ = 0;
      t->started_ = true;
      t->last_ = t->frame();
      return G_SOURCE_REMOVE;
    }, this);
    tick_ = g_timeout_add(16, +[](gpointer self) -> gboolean {
      auto* t = static_cast<GtkToolWindow*>(self);
      if (t->drag_.on) t->follow_pointer();
      if (t->o_.on_tick) t->o_.on_tick();
      return G_SOURCE_CONTINUE;
    }, this);
    return true;
  }

  WebView& view() override { return *view_; }

  Rect frame() const override {
    GdkWindow* g = view_->plug() ? gtk_widget_get_window(view_->plug()) : nullptr;
    if (!g) return {};
    // From the server, in its pixels, like the owner's frame.
    Display* d = x_display();
    return d ? outer_frame(d, gdk_x11_window_get_xid(g)).value_or(Rect{}) : Rect{};
  }

  std::optional<Rect> owner_frame() const override { return top_level_frame(o_.owner_x11); }

  bool settled() const override { return started_; }
  bool owner_minimised() const override {
    Display* d = x_display();
    auto chain = d ? ancestors(d, o_.owner_x11) : std::vector<unsigned long>{};
    if (chain.empty()) return false;
    XWindowAttributes a{};
    // An iconified top-level is unmapped by its window manager.
    return XGetWindowAttributes(d, chain.back(), &a) && a.map_state != IsViewable;
  }

  int owner_dpi() const override { return top_level_dpi(o_.owner_x11); }

  void move_to(int x, int y) override {
    if (!view_->plug()) return;
    Rect now = frame();
    expected_ = {x, y, now.width, now.height};
    gtk_window_move(GTK_WINDOW(view_->plug()), x / gdk_scale(), y / gdk_scale());
  }

  void show() override {
    if (view_->plug()) gtk_widget_show(view_->plug());
  }

  unsigned long x11() const override {
    GdkWindow* g = view_->plug() ? gtk_widget_get_window(view_->plug()) : nullptr;
    return g ? gdk_x11_window_get_xid(g) : 0;
  }

 private:
  // Configure events come from our own moves and from the user's; only the
  // latter count as moving. X11 tells no end of a move, so a move has ended
  // when the window has kept still for a moment.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* t = static_cast<GtkToolWindow*>(self);
    Rect now = t->frame();
    if (!t->sized_) t->fit_content(now);
    if (now == t->last_) return FALSE;
    t->last_ = now;
    // The window manager's placing and framing right after the start is no
    // move, nor is a step of a drag of the title bar, which is ours.
    if (now == t->expected_ || !t->started_ || t->drag_.on) return FALSE;
    if (t->o_.on_moving) t->o_.on_moving(now);
    if (t->settle_) g_source_remove(t->settle_);
    t->settle_ = g_timeout_add(250, +[](gpointer self) -> gboolean {
      auto* t = static_cast<GtkToolWindow*>(self);
      t->settle_ = 0;
      if (t->o_.on_moved) t->o_.on_moved();
      return G_SOURCE_REMOVE;
    }, t);
    return FALSE;
  }

  // A press on the title bar starts the drag; each step of the pointer
  // proposes a place, the owner of the window says where it goes.
  static gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer self) {
    auto* t = static_cast<GtkToolWindow*>(self);
    if (e->button != 1) return FALSE;
    // A double press would maximise a tool window that has no such key.
    if (e->type != GDK_BUTTON_PRESS) return TRUE;
    const int k = gdk_scale();
    t->drag_ = {true, false, int(std::lround(e->x_root * k)), int(std::lround(e->y_root * k)), t->frame(), t->frame()};
    return TRUE;
  }

  static gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
    auto* t = static_cast<GtkToolWindow*>(self);
    if (!t->drag_.on) return FALSE;
    const int k = gdk_scale();
    t->drag_to(int(std::lround(e->x_root * k)), int(std::lround(e->y_root * k)));
    return TRUE;
  }

  // The pointer where it is now, for each step of a drag. When a move or a
  // snap puts another part of the window under the pointer, the toolkit
  // reports the crossing and may hold back the motion itself, so the drag
  // does not rely on motion events alone; a button no longer held ends it.
  void follow_pointer() {
    GdkWindow* g = view_->plug() ? gtk_widget_get_window(view_->plug()) : nullptr;
    GdkDevice* pointer = g ? gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(g))) : nullptr;
    if (!pointer) return;
    GdkModifierType mask{};
    gdk_window_get_device_position(gdk_screen_get_root_window(gdk_window_get_screen(g)), pointer, nullptr, nullptr, &mask);
    if (!(mask & GDK_BUTTON1_MASK)) {
      end_drag();
      return;
    }
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const int k = gdk_scale();
    drag_to(x * k, y * k);
  }

  // One step of a drag with the pointer at (x, y) on the screen.
  void drag_to(int x, int y) {
    Rect proposed = drag_.from;
    proposed.x += x - drag_.x;
    proposed.y += y - drag_.y;
    if (!drag_.moved && proposed == drag_.from) return;
    if (drag_.moved && proposed == drag_.last) return;
    drag_.moved = true;
    drag_.last = proposed;
    Rect to = o_.on_moving ? o_.on_moving(proposed) : proposed;
    if (to.x != expected_.x || to.y != expected_.y) move_to(to.x, to.y);
  }

  static gboolean on_release(GtkWidget*, GdkEventButton* e, gpointer self) {
    auto* t = static_cast<GtkToolWindow*>(self);
    if (e->button != 1 || !t->drag_.on) return FALSE;
    t->end_drag();
    return TRUE;
  }

  void end_drag() {
    if (!drag_.on) return;
    const bool moved = drag_.moved;
    drag_ = {};
    if (moved && o_.on_moved) o_.on_moved();
  }

  // The asked size counts the frame in; once the window manager has framed
  // the window, its content is made smaller by the frame's share.
  void fit_content(Rect now) {
    sized_ = true;
    int cw = 0, ch = 0;
    gtk_window_get_size(GTK_WINDOW(view_->plug()), &cw, &ch);
    const int k = gdk_scale();
    cw *= k;
    ch *= k;
    int extra_w = now.width - cw, extra_h = now.height - ch;
    if (extra_w <= 0 && extra_h <= 0) return;
    int w = std::max(o_.frame.width - std::max(extra_w, 0), 1), h = std::max(o_.frame.height - std::max(extra_h, 0), 1);
    expected_ = {now.x, now.y, w + std::max(extra_w, 0), h + std::max(extra_h, 0)};
    gtk_window_resize(GTK_WINDOW(view_->plug()), std::max(w / k, 1), std::max(h / k, 1));
  }

  struct Drag {
    bool on = false, moved = false;
    int x = 0, y = 0;  // the press, in screen pixels
    Rect from;         // the frame at the press
    Rect last;         // the place the pointer last proposed
  };

  ToolWindowOptions o_;
  std::unique_ptr<GtkView> view_;
  std::vector<gulong> handlers_, bar_handlers_;
  guint tick_ = 0, settle_ = 0, start_ = 0;
  Rect expected_, last_;
  bool sized_ = false, started_ = false;
  Drag drag_;
};

}  // namespace

std::unique_ptr<ToolWindow> ToolWindow::create(const ToolWindowOptions& options, std::string& error) {
  if (options.owner_x11 == 0) {
    error = "no owner window";
    return nullptr;
  }
  if (auto reason = start_gtk()) {
    error = *reason;
    return nullptr;
  }
  auto window = std::make_unique<GtkToolWindow>(options);
  if (!window->build(error)) return nullptr;
  return window;
}

namespace {

struct FileDrag {
  GMainLoop* loop = nullptr;
  const char* uri = nullptr;
  std::optional<std::string> failure;

  static void give(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    char* uris[2] = {const_cast<char*>(static_cast<FileDrag*>(self)->uri), nullptr};
    gtk_selection_data_set_uris(data, uris);
  }
};

}  // namespace

std::optional<std::string> drag_file_out(unsigned long parent_x11, const std::string& path, const DragIcon& icon) {
  GtkWidget* source = nullptr;
  for (auto& [view, owner] : views())
    if (owner->parent() == parent_x11 && owner->plug()) source = owner->plug();
  if (!source) return std::string("the editor window is not open");
  GError* bad = nullptr;
  char* uri = g_filename_to_uri(path.c_str(), nullptr, &bad);
  if (!uri) {
    std::string reason = bad ? bad->message : "the path cannot be given to other programs";
    if (bad) g_error_free(bad);
    return reason;
  }
  FileDrag drag;
  drag.uri = uri;
  drag.loop = g_main_loop_new(nullptr, FALSE);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  gulong handlers[4] = {
      g_signal_connect(source, "drag-data-get", G_CALLBACK(&FileDrag::give), &drag),
      g_signal_connect(source, "drag-failed", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult r, gpointer d) -> gboolean {
                         // Dropped where nothing takes files, or cancelled: the drag simply ends.
                         if (r == GTK_DRAG_RESULT_GRAB_BROKEN) static_cast<FileDrag*>(d)->failure = "another program took the pointer";
                         else if (r == GTK_DRAG_RESULT_ERROR) static_cast<FileDrag*>(d)->failure = "the drag failed";
                         return FALSE;
                       }),
                       &drag),
      g_signal_connect(source, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer d) {
                         g_main_loop_quit(static_cast<FileDrag*>(d)->loop);
                       }),
                       &drag),
      g_signal_connect(source, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                         auto* f = static_cast<FileDrag*>(d);
                         f->failure = "the editor was closed during the drag";
                         g_main_loop_quit(f->loop);
                       }),
                       &drag)};
  GdkDragContext* context = gtk_drag_begin_with_coordinates(source, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
  gtk_target_list_unref(targets);
  if (!context) {
    drag.failure = "the pointer could not be taken for the drag";
  } else {
    if (icon.width > 0 && icon.height > 0 && icon.pixels.size() == std::size_t(icon.width) * std::size_t(icon.height)) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon.width, icon.height);
      cairo_surface_flush(surface);
      unsigned char* rows = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < icon.height; ++y)
        std::memcpy(rows + std::size_t(y) * std::size_t(stride), icon.pixels.data() + std::size_t(y) * std::size_t(icon.width),
                    std::size_t(icon.width) * 4);
      cairo_surface_mark_dirty(surface);
      cairo_surface_set_device_offset(surface, -icon.width / 2.0, -icon.height / 2.0);
      gtk_drag_set_icon_surface(context, surface);
      cairo_surface_destroy(surface);
    }
    // Modal, as the command is: the host's own windows wait until the drop.
    g_main_loop_run(drag.loop);
  }
  if (!drag.failure || *drag.failure != "the editor was closed during the drag")
    for (gulong h : handlers) g_signal_handler_disconnect(source, h);
  g_main_loop_unref(drag.loop);
  g_free(uri);
  return drag.failure;
}

void post_to_ui(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tramsel::platform::webview
