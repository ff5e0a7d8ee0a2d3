// The web view in a plain X11 window made here, pumped the way a host's run
// loop pumps it (the X connection's descriptor and a timer).
#include "platform/webview/webview.h"
#include "platform/plugin/testing/test_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

// Last: Xlib's macros would clash with the test framework's names.
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tramsel::platform::webview {
namespace {

using TestLoop = plugin::testing::TestLoop;

const char* kPage = R"(<!doctype html><html><body><p id="x">page</p><script>
  (async () => {
    const missing = await fetch('/nothing-here.png').then((r) => r.status);
    window.ipc.postMessage('booted ' + window.__started + ' ' + missing + ' ' + location.href);
  })();
</script></body></html>)";

struct Session {
  Session() {
    dir = std::filesystem::temp_directory_path() / ("webview_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    display = XOpenDisplay(nullptr);
    if (!display) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, window);
    XFlush(display);
  }
  ~Session() {
    view.reset();
    if (display) {
      XDestroyWindow(display, window);
      XCloseDisplay(display);
    }
    EXPECT_TRUE(loop.remove_when_free(dir));
  }
  std::filesystem::path dir;
  Display* display = nullptr;
  Window window = 0;
  TestLoop loop;
  std::unique_ptr<WebView> view;
  std::vector<std::string> messages, served;
};

TEST(WebView, OpensInAForeignWindowServesItsSchemeAndTakesMessages) {
  Session s;
  ASSERT_TRUE(s.display) << "no X display";
  Options o;
  o.parent_x11 = s.window;
  o.size = {800, 600};
  o.scheme = "tramseltest";
  o.data_dir = (s.dir / "profile").string();
  o.start_script = "window.__started = 'early';";
  o.serve = [&](const Request& r) {
    s.served.push_back(r.path);
    if (r.path == "/index.html") return Response{200, "text/html; charset=utf-8", {{"Access-Control-Allow-Origin", "*"}}, kPage};
    return Response{404, "text/plain", {}, "not found"};
  };
  o.on_message = [&](std::string_view text) { s.messages.emplace_back(text); };
  o.run_loop = &s.loop;
  std::string error;
  s.view = WebView::create(o, error);
  ASSERT_TRUE(s.view) << error;
  EXPECT_EQ(s.view->origin(), "tramseltest://localhost");
  EXPECT_EQ(s.loop.registrations(), 2u);
  ASSERT_TRUE(s.loop.run(20000, [&] { return !s.messages.empty(); })) << "the page never posted";
  EXPECT_EQ(s.messages[0], "booted early 404 tramseltest://localhost/index.html");
  EXPECT_EQ(s.served.front(), "/index.html");

  // Navigation away from the scheme is refused; the page stays and still talks.
  s.view->evaluate("location.href = 'http://127.0.0.1:9/'; setTimeout(() => window.ipc.postMessage('still ' + location.href), 300);");
  ASSERT_TRUE(s.loop.run(60000, [&] { return s.messages.size() >= 2; }));
  EXPECT_EQ(s.messages[1], "still tramseltest://localhost/index.html");

  // A new size reaches the page once the window system has carried it out.
  s.view->set_bounds(0, 0, {640, 480});
  bool resized = false;
  for (int i = 0; i < 50 && !resized; ++i) {
    s.view->evaluate("window.ipc.postMessage('size ' + innerWidth + 'x' + innerHeight)");
    std::size_t before = s.messages.size();
    s.loop.run(60000, [&] { return s.messages.size() > before; });
    resized = s.messages.back() == "size 640x480";
  }
  EXPECT_TRUE(resized) << s.messages.back();

  bool posted = false;
  post_to_ui([&] { posted = true; });
  EXPECT_TRUE(s.loop.run(60000, [&] { return posted; }));
  s.view.reset();
  EXPECT_EQ(s.loop.registrations(), 0u);
}

// Hosts destroy their windows when they like, often before closing the
// editor. The view then works on windows that are gone; that must not end the
// process, and a later view must still open.
TEST(WebView, OutlivesTheHostDestroyingItsWindow) {
  Session s;
  ASSERT_TRUE(s.display) << "no X display";
  Options o;
  o.parent_x11 = s.window;
  o.size = {400, 300};
  o.scheme = "tramseltest";
  o.serve = [&](const Request& r) {
    if (r.path == "/index.html") return Response{200, "text/html; charset=utf-8", {}, kPage};
    return Response{404, "text/plain", {}, "not found"};
  };
  o.on_message = [&](std::string_view text) { s.messages.emplace_back(text); };
  o.run_loop = &s.loop;
  std::string error;
  s.view = WebView::create(o, error);
  ASSERT_TRUE(s.view) << error;
  ASSERT_TRUE(s.loop.run(20000, [&] { return !s.messages.empty(); }));

  XDestroyWindow(s.display, s.window);
  XSync(s.display, False);
  s.view->set_bounds(0, 0, {500, 400});
  s.view->evaluate("document.body.style.background = 'red'");
  s.loop.run(500, [] { return false; });
  s.view.reset();
  s.loop.run(200, [] { return false; });

  // A new window from the same host, a new view in it.
  s.window = XCreateSimpleWindow(s.display, DefaultRootWindow(s.display), 0, 0, 400, 300, 0, 0, 0);
  XMapWindow(s.display, s.window);
  XFlush(s.display);
  s.messages.clear();
  o.parent_x11 = s.window;
  s.view = WebView::create(o, error);
  ASSERT_TRUE(s.view) << error;
  EXPECT_TRUE(s.loop.run(20000, [&] { return !s.messages.empty(); }));
}

// A file dragged out of the editor lands in another program's window. The
// pointer is driven through the X server's test extension while the drag's
// own loop runs; the drop target is a plain GTK window that takes file lists.
TEST(WebView, DragsAFileIntoAnotherWindow) {
  Session s;
  ASSERT_TRUE(s.display) << "no X display";
  int event_base, error_base, major, minor;
  ASSERT_TRUE(XTestQueryExtension(s.display, &event_base, &error_base, &major, &minor)) << "no XTEST";
  Options o;
  o.parent_x11 = s.window;
  o.size = {400, 300};
  o.scheme = "tramseltest";
  o.serve = [&](const Request& r) {
    if (r.path == "/index.html") return Response{200, "text/html; charset=utf-8", {}, kPage};
    return Response{404, "text/plain", {}, "not found"};
  };
  o.on_message = [&](std::string_view text) { s.messages.emplace_back(text); };
  o.run_loop = &s.loop;
  std::string error;
  s.view = WebView::create(o, error);
  ASSERT_TRUE(s.view) << error;
  ASSERT_TRUE(s.loop.run(20000, [&] { return !s.messages.empty(); }));

  GtkWidget* target = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(target), 500, 0);
  gtk_window_set_default_size(GTK_WINDOW(target), 200, 200);
  GtkTargetEntry uris = {const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_dest_set(target, GTK_DEST_DEFAULT_ALL, &uris, 1, GDK_ACTION_COPY);
  std::vector<std::string> dropped;
  g_signal_connect(target, "drag-data-received", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint, guint, gpointer out) {
                     if (char** list = gtk_selection_data_get_uris(data)) {
                       for (char** u = list; *u; ++u) static_cast<std::vector<std::string>*>(out)->push_back(*u);
                       g_strfreev(list);
                     }
                   }),
                   &dropped);
  gtk_widget_show_all(target);
  s.loop.run(500, [] { return false; });

  const std::string file = (s.dir / "Song one.mid").string();
  // The page asks with the button held over the editor.
  XTestFakeMotionEvent(s.display, -1, 100, 100, 0);
  XTestFakeButtonEvent(s.display, 1, True, 0);
  XFlush(s.display);
  s.loop.run(200, [] { return false; });
  struct Steps {
    Display* display;
    int step = 0;
  } steps{s.display};
  g_timeout_add(40, +[](gpointer d) -> gboolean {
    auto* st = static_cast<Steps*>(d);
    ++st->step;
    if (st->step <= 12) {
      XTestFakeMotionEvent(st->display, -1, 100 + st->step * 40, 100, 0);
    } else if (st->step == 16) {
      XTestFakeButtonEvent(st->display, 1, False, 0);
    }
    XFlush(st->display);
    return st->step < 16;
  }, &steps);
  DragIcon icon{8, 8, std::vector<std::uint32_t>(64, 0xff3060c0u)};
  EXPECT_EQ(drag_file_out(s.window, file, icon), std::nullopt);
  s.loop.run(60000, [&] { return !dropped.empty(); });
  ASSERT_EQ(dropped.size(), 1u);
  char* back = g_filename_from_uri(dropped[0].c_str(), nullptr, nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back), file);
  g_free(back);
  gtk_widget_destroy(target);

  EXPECT_EQ(drag_file_out(s.window + 12345, file, icon), "the editor window is not open");
}

// Nothing else here pumps the loop a tool window shares with the editor's view.
std::shared_ptr<void> pump_gtk(TestLoop& loop) {
  return loop.every(16, [] {
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  });
}

// What a tool window told: the proposed steps of the user's moves, their ends, the close box.
struct ToolReports {
  std::vector<Rect> moving;
  int moved = 0, closes = 0;
};

// A tool window beside the session's window, showing the test page; each
// step of a move goes where it was proposed.
ToolWindowOptions tool_options(Session& s, Rect frame, ToolReports& told) {
  ToolWindowOptions o;
  o.owner_x11 = s.window;
  o.title = "Tool";
  o.frame = frame;
  o.view.scheme = "tramseltest";
  o.view.serve = [](const Request& r) {
    if (r.path == "/index.html") return Response{200, "text/html; charset=utf-8", {}, kPage};
    return Response{404, "text/plain", {}, "not found"};
  };
  o.view.on_message = [&s](std::string_view text) { s.messages.emplace_back(text); };
  o.on_moving = [&told](Rect r) {
    told.moving.push_back(r);
    return r;
  };
  o.on_moved = [&told] { ++told.moved; };
  o.on_close = [&told] { ++told.closes; };
  return o;
}

// A tool window of its own beside the host's window: our moves are ours, the
// user's are reported with their end, the close box asks and closes nothing.
TEST(ToolWindow, OpensBesideItsOwnerAndTellsMovesFromTheUsers) {
  Session s;
  ASSERT_TRUE(s.display) << "no X display";
  auto pump = pump_gtk(s.loop);
  ToolReports told;
  ToolWindowOptions o = tool_options(s, {820, 10, 300, 200}, told);
  o.view.start_script = "window.__started = 'tool';";
  std::string error;
  auto tool = ToolWindow::create(o, error);
  ASSERT_TRUE(tool) << error;
  ASSERT_TRUE(s.loop.run(20000, [&] { return !s.messages.empty(); })) << "the page never posted";
  EXPECT_EQ(s.messages[0], "booted tool 404 tramseltest://localhost/index.html");
  EXPECT_EQ(tool->frame(), (Rect{820, 10, 300, 200}));
  EXPECT_EQ(tool->owner_frame(), (Rect{0, 0, 800, 600}));
  EXPECT_EQ(tool->owner_dpi(), 96);
  EXPECT_FALSE(tool->owner_minimised());
  EXPECT_FALSE(monitor_rects().empty());

  ASSERT_TRUE(s.loop.run(60000, [&] { return tool->settled(); }));
  tool->move_to(850, 20);
  s.loop.run(600, [] { return false; });
  EXPECT_EQ(tool->frame(), (Rect{850, 20, 300, 200}));
  EXPECT_TRUE(told.moving.empty());
  EXPECT_EQ(told.moved, 0);

  XMoveWindow(s.display, tool->x11(), 900, 40);
  XSync(s.display, False);
  ASSERT_TRUE(s.loop.run(60000, [&] { return told.moved == 1; }));
  ASSERT_FALSE(told.moving.empty());
  EXPECT_EQ(told.moving.back(), (Rect{900, 40, 300, 200}));

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = tool->x11();
  close.xclient.message_type = XInternAtom(s.display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(s.display, "WM_DELETE_WINDOW", False));
  XSendEvent(s.display, close.xclient.window, False, NoEventMask, &close);
  XSync(s.display, False);
  ASSERT_TRUE(s.loop.run(60000, [&] { return told.closes == 1; }));
  EXPECT_EQ(tool->frame(), (Rect{900, 40, 300, 200}));

  XUnmapWindow(s.display, s.window);
  XSync(s.display, False);
  EXPECT_TRUE(tool->owner_minimised());
  tool.reset();
  s.loop.run(100, [] { return false; });
  EXPECT_EQ(top_level_frame(s.window + 12345), std::nullopt);
}

// The window's own title bar moves it step by step to where its owner says,
// so a snap shows while the button is still held; its border sizes it and its
// close box asks to close. The pointer is driven through the test extension.
TEST(ToolWindow, ItsTitleBarDragIsPlacedEachStepAndItsBorderSizesIt) {
  Session s;
  ASSERT_TRUE(s.display) << "no X display";
  int event_base, error_base, major, minor;
  ASSERT_TRUE(XTestQueryExtension(s.display, &event_base, &error_base, &major, &minor)) << "no XTEST";
  auto pump = pump_gtk(s.loop);
  ToolReports told;
  ToolWindowOptions o = tool_options(s, {860, 40, 300, 200}, told);
  // A rule of the owner's: within 20 px of x = 800 the left edge goes to 800.
  o.on_moving = [&](Rect r) {
    told.moving.push_back(r);
    if (std::abs(r.x - 800) < 20) r.x = 800;
    return r;
  };
  std::string error;
  auto tool = ToolWindow::create(o, error);
  ASSERT_TRUE(tool) << error;
  ASSERT_TRUE(s.loop.run(20000, [&] { return !s.messages.empty() && tool->frame() == Rect{860, 40, 300, 200}; }));
  // Until then a size would be taken for the window manager's framing, not the user's.
  ASSERT_TRUE(s.loop.run(60000, [&] { return tool->settled(); }));
  auto pointer = [&](int x, int y) {
    XTestFakeMotionEvent(s.display, -1, x, y, 0);
    XFlush(s.display);
  };
  auto button = [&](bool down) {
    XTestFakeButtonEvent(s.display, 1, down ? True : False, 0);
    XFlush(s.display);
  };

  // Pressed in the title bar and dragged 50 px left: 10 px off the line, so it sits on it, button still down.
  pointer(1010, 60);
  button(true);
  pointer(980, 60);
  pointer(960, 62);
  EXPECT_TRUE(s.loop.run(60000, [&] { return tool->frame() == Rect{800, 42, 300, 200}; })) << tool->frame().x;
  ASSERT_FALSE(told.moving.empty());
  EXPECT_EQ(told.moving.back(), (Rect{810, 42, 300, 200}));
  // Further on it is free and follows the pointer; the move ends with the release.
  pointer(1060, 90);
  EXPECT_TRUE(s.loop.run(60000, [&] { return tool->frame() == Rect{910, 70, 300, 200}; })) << tool->frame().x;
  EXPECT_EQ(told.moved, 0);
  button(false);
  EXPECT_TRUE(s.loop.run(60000, [&] { return told.moved == 1; }));
  EXPECT_EQ(tool->frame(), (Rect{910, 70, 300, 200}));

  // The lower right corner of the border sizes it; that is reported as a move of the user's too.
  // The sizing follows the pointer once the toolkit has taken it over after the press.
  pointer(910 + 298, 70 + 198);
  button(true);
  pointer(910 + 330, 70 + 220);
  pointer(910 + 348, 70 + 228);
  EXPECT_TRUE(s.loop.run(60000, [&] { return tool->frame().width == 350 && tool->frame().height == 230; }))
      << tool->frame().width << "x" << tool->frame().height;
  button(false);
  EXPECT_TRUE(s.loop.run(60000, [&] { return told.moved == 2; })) << told.moved;

  // The close box at the title bar's right end asks; nothing closes by itself.
  const Rect f = tool->frame();
  pointer(f.x + f.width - 24, f.y + 24);
  button(true);
  button(false);
  EXPECT_TRUE(s.loop.run(60000, [&] { return told.closes == 1; }));
  EXPECT_EQ(tool->frame(), f);
}

TEST(WebView, RefusesWithoutAWindow) {
  Options o;
  std::string error;
  EXPECT_FALSE(WebView::create(o, error));
  EXPECT_EQ(error, "the host gave no window");
  EXPECT_FALSE(gtk2_in_process());
}

}  // namespace
}  // namespace tramsel::platform::webview
