#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tonewright/plugin/src/editor/bridge_script.h"
#include "tonewright/plugin/src/editor/editor_size.h"
#include "tonewright/plugin/src/editor/panel_assets.h"
#include "tonewright/plugin/src/editor/synth_editor.h"
#include "tonewright/plugin/src/lib/services.h"
#include "platform/plugin/testing/test_loop.h"

// Last: Xlib's macros would clash with the test framework's names.
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tonewright {
namespace {

namespace pl = tramsel::platform::plugin;
namespace fs = std::filesystem;

TEST(EditorSize, TheRememberedSizeOrOneFromTheScreen) {
  struct Case {
    float scale;
    Size stored;
    int sw, sh;
    Size want;
  };
  for (Case c : {Case{1, {0, 0}, 1936, 1056, {1200, 936}}, Case{1.5f, {0, 0}, 2576, 1416, {1800, 1236}},
                 Case{1, {0, 0}, 0, 0, {1200, 1000}}, Case{1, {0, 0}, 1296, 744, {1200, 624}},
                 Case{1, {0, 0}, 700, 500, {760, 620}}, Case{2, {900, 700}, 0, 0, {1800, 1400}},
                 Case{1, {10000, 700}, 0, 0, {8192, 700}}, Case{1, {759, 900}, 1936, 1056, {1200, 936}}}) {
    Size got = editor_size(c.scale, c.stored, c.sw, c.sh);
    EXPECT_EQ(got, c.want) << c.scale << " " << c.stored.width << "x" << c.stored.height;
  }
}

TEST(EditorSize, HostProposalsAreHeldToTheLimits) {
  EXPECT_EQ(adjust_editor_size(1, {500, 400}), (Size{760, 620}));
  EXPECT_EQ(adjust_editor_size(1, {10000, 9000}), (Size{8192, 8192}));
  EXPECT_EQ(adjust_editor_size(2, {1500, 1300}), (Size{1520, 1300}));
  EXPECT_EQ(logical_editor_size(2, {1500, 1300}), (Size{760, 650}));
  EXPECT_EQ(to_u32(-1), 0u);
  EXPECT_EQ(to_u32(NAN), 0u);
  EXPECT_EQ(to_u32(5e9), 4294967295u);
  EXPECT_EQ(round_u32(2.5), 3u);
}

TEST(EditorSize, TheEditorStoresLogicalSizesAndKeepsItsScale) {
  auto shared = std::make_shared<PluginShared>();
  SynthEditor e(shared);
  EXPECT_FALSE(e.set_scale(0.25f));
  EXPECT_EQ(e.scale(), 0.5f);
  EXPECT_FALSE(e.set_scale(8));
  EXPECT_EQ(e.scale(), 4.0f);
  e.set_scale(2);
  EXPECT_TRUE(e.set_size({1500, 1300}));
  EXPECT_EQ(shared->editor_size().width, 760u);
  EXPECT_EQ(shared->editor_size().height, 650u);
  EXPECT_EQ(e.size(), (Size{1520, 1300}));
  EXPECT_TRUE(e.can_resize());
}

TEST(PanelAssets, NamesDecodeAndServeWithTheirTypes) {
  EXPECT_EQ(panel_asset_name("/"), "index.html");
  EXPECT_EQ(panel_asset_name("//"), "index.html");
  EXPECT_EQ(panel_asset_name(""), "index.html");
  EXPECT_EQ(panel_asset_name("/assets%2Findex-X.js"), "assets/index-X.js");
  EXPECT_EQ(panel_asset_name("/a%zzb%4"), "a%zzb%4");
  EXPECT_EQ(panel_asset_name("/%FF"), "\xEF\xBF\xBD");
  for (const char* root : {"/", "//", "/index.html"}) {
    auto r = serve_panel_asset(root);
    EXPECT_EQ(r.status, 200) << root;
    EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
    EXPECT_GT(r.body.size(), 200u);
  }
  auto missing = serve_panel_asset("/knobs/no-such-knob.png");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "not found");
  EXPECT_EQ(missing.content_type, "text/plain");
  ASSERT_EQ(missing.headers.size(), 1u);
  EXPECT_EQ(missing.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"}));
  EXPECT_EQ(serve_panel_asset("/INDEX.HTML").status, 404);  // names are case-sensitive
  EXPECT_EQ(panel_content_type("fonts/LICENSE-fonts.txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(panel_content_type("knobs/a.PNG"), "image/png");
  EXPECT_EQ(panel_content_type("README"), "application/octet-stream");
  EXPECT_EQ(panel_content_type("x.woff2"), "font/woff2");
  EXPECT_EQ(panel_content_type("x.mjs"), "text/javascript; charset=utf-8");
  ASSERT_TRUE(panel_index_length());
  EXPECT_GT(*panel_index_length(), 200u);
}

// ---- the editor in a plain X11 window, pumped as a host's run loop would --------------

class Loop final : public pl::testing::TestLoop, public pl::EditorHost {
 public:
  pl::RunLoop& run_loop() override { return *this; }
  bool request_resize(pl::Size) override { return true; }
  void begin_edit(const pl::Param&) override {}
  void perform_edit(const pl::Param&, double) override {}
  void end_edit(const pl::Param&) override {}
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Editor, ThePanelOpensInAForeignWindowAndTalksToThePlugin) {
  fs::path dir = fs::temp_directory_path() / ("tw_editor_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path trace = dir / "trace.txt";
  setenv("TRAMSEL_WEBVIEW_TRACE", trace.c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no X display";
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 800, 0, 0, 0);
  XMapWindow(display, window);
  XFlush(display);

  auto shared = std::make_shared<PluginShared>();
  auto editor = new_synth_editor(shared);
  ASSERT_TRUE(editor);
  auto* synth = static_cast<SynthEditor*>(editor.get());
  Loop loop;
  pl::ParentWindow parent;
  parent.x11 = window;
  auto handle = editor->open(parent, loop);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(synth->slot()->view) << read_all(dir / "share" / "Tonewright" / "plugin-editor.log");
  EXPECT_NE(read_all(dir / "share" / "Tonewright" / "plugin-editor.log").find("] editor opened"), std::string::npos);
  EXPECT_EQ(synth->panel()->editor_window.load(), window);

  auto seen = [&](const std::string& needle) { return read_all(trace).find(needle) != std::string::npos; };
  // The page booted: the bridge script ran and the page's first call arrived (on a busy machine the
  // web process takes long to start; the wait ends at the call).
  ASSERT_TRUE(loop.run(120000, [&] { return seen(R"("cmd":"get_params","args":{}})"); }))
      << read_all(trace);
  // The load finishes after the page's first scripts have run.
  EXPECT_TRUE(loop.run(120000, [&] { return seen("loaded glimt://localhost/index.html"); }));
  ASSERT_TRUE(loop.run(120000, [&] { return seen(R"({"cmd":"__poll"})"); }));

  // Probes run in the page; each reports through a message the trace records.
  auto probe = [&](const std::string& name, const std::string& expr, int ms = 60000) {
    std::string script = "Promise.resolve().then(async () => { let r; try { r = await (" + expr +
                         "); } catch (e) { r = 'refused: ' + e; } window.ipc.postMessage(JSON.stringify({cmd: 'probe-" +
                         name + "', args: String(r)})); });";
    synth->slot()->view->evaluate(script);
    std::string needle = R"("cmd":"probe-)" + name + R"(")";
    EXPECT_TRUE(loop.run(ms, [&] { return seen(needle); })) << name;
    std::string all = read_all(trace);
    std::size_t at = all.find(needle);
    std::size_t args = all.find(R"("args":")", at);
    return at == std::string::npos || args == std::string::npos ? std::string() : all.substr(args + 8, all.find('"', args + 8) - args - 8);
  };
  // The panel booted on the plug-in's patch and answers its commands.
  EXPECT_EQ(probe("ready", "new Promise((ok) => { const t = setInterval(() => { if (document.getElementById('app').dataset.ready === '1') "
                  "{ clearInterval(t); ok('ready'); } }, 50); })", 90000),
            "ready");
  EXPECT_EQ(probe("reply", "window.__TRAMSEL_SHELL__.invoke('get_params').then((d) => d.level)"), "64");
  EXPECT_EQ(probe("knob", "document.querySelector('[data-learn=\\\"level\\\"] .ctl-value').textContent"), "64");
  EXPECT_EQ(probe("move", "window.__TRAMSEL_SHELL__.invoke('shell:window|set_position', {x: 1})"),
            "refused: the plugin window belongs to the host");
  EXPECT_EQ(probe("title", "window.__TRAMSEL_SHELL__.invoke('shell:window|title')"), "Tonewright");
  EXPECT_EQ(probe("size", "window.__TRAMSEL_SHELL__.invoke('shell:window|inner_size').then(s => s.width > 0 && s.height > 0)"),
            "true");
  EXPECT_EQ(probe("plugin", "window.__GLIMT_PLUGIN__"), "true");
  EXPECT_EQ(probe("own-events",
                  "new Promise(async (ok) => { const s = window.__TRAMSEL_SHELL__; await s.listen('x', (e) => "
                  "ok(e.payload)); s.emit('x', 7); })"),
            "7");
  // The script run again in the same page changes nothing.
  synth->slot()->view->evaluate("window.__before = window.__TRAMSEL_SHELL__;");
  synth->slot()->view->evaluate(kBridgeScript);
  EXPECT_EQ(probe("twice", "window.__before === window.__TRAMSEL_SHELL__"), "true");

  // A MIDI file the page asks to drag leaves the host's window and lands in
  // another program's: the pointer is held over the editor and carried to a
  // drop target while the command's drag runs.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_runtime = runtime ? runtime : "";
  setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  fs::create_directories(dir / "run");
  ExportResult song = write_midi_temp("Drag me", "MThd");
  ASSERT_TRUE(song) << song.error;
  GtkWidget* target = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(target), 1100, 0);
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
  loop.run(500, [] { return false; });
  XTestFakeMotionEvent(display, -1, 500, 400, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XFlush(display);
  loop.run(200, [] { return false; });
  struct Steps {
    Display* display;
    int step = 0;
  } steps{display};
  // Starts once the drag has begun (it holds the pointer), however late the
  // page asks for it, and carries the pointer over in steps.
  g_timeout_add(300, +[](gpointer d) -> gboolean {
    auto* st = static_cast<Steps*>(d);
    GdkDisplay* gdk = gdk_display_get_default();
    if (st->step == 0 && !gdk_display_device_is_grabbed(gdk, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk))))
      return TRUE;
    ++st->step;
    if (st->step <= 12) XTestFakeMotionEvent(st->display, -1, 500 + st->step * 60, 100, 0);
    else if (st->step == 16) XTestFakeButtonEvent(st->display, 1, False, 0);
    XFlush(st->display);
    return st->step < 16;
  }, &steps);
  EXPECT_EQ(probe("drag", "window.__TRAMSEL_SHELL__.invoke('midi_drag', {path: '" + song.path + "'})", 120000), "null");
  loop.run(60000, [&] { return !dropped.empty(); });
  ASSERT_EQ(dropped.size(), 1u);
  char* back = g_filename_from_uri(dropped[0].c_str(), nullptr, nullptr);
  EXPECT_EQ(std::string(back ? back : ""), song.path);
  g_free(back);
  gtk_widget_destroy(target);
  if (runtime) setenv("XDG_RUNTIME_DIR", kept_runtime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");

  // A host change reaches the page through the editor's thread.
  editor->params_changed(nullptr);
  EXPECT_TRUE(synth->set_size({900, 700}));

  handle.reset();  // the host closes the editor
  EXPECT_FALSE(synth->slot()->view);
  EXPECT_EQ(loop.registrations(), 0u);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  EXPECT_TRUE(loop.remove_when_free(dir));
}

}  // namespace
}  // namespace tonewright
