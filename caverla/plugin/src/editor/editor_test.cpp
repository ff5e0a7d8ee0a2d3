// The editor: its size and scale rules, the page it serves, the real editor
// opened in a plain X11 window through both entries, where the panel page
// boots and polls, and the analyser's own window beside it.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "caverla/plugin/src/editor/reverb_editor.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"
#include "platform/plugin/host/host.h"
#include "platform/plugin/testing/test_loop.h"

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace caverla {
namespace {

namespace pl = tramsel::platform::plugin;
namespace host = tramsel::platform::plugin::host;

TEST(EditorSize, StoredSizesAreClampedAndScaled) {
  struct Case {
    EditorSize stored;
    float scale;
    pl::Size physical;
  };
  const Case cases[] = {
      {{1200, 864}, 1, {1200, 864}}, {{1200, 864}, 1.5f, {1800, 1296}}, {{800, 3000}, 1, {900, 2400}},
      {{0, 700}, 1, {1200, 864}},    {{5000, 100}, 2, {7680, 1280}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(panel_physical_size(panel_logical_size(c.stored), c.scale), c.physical)
        << c.stored.width << "x" << c.stored.height << " at " << c.scale;
  EXPECT_EQ(scale_text(2.0f), "2");
  EXPECT_EQ(scale_text(1.5f), "1.5");
}

TEST(EditorSize, TheHostsScaleIsClampedAndTaken) {
  ReverbPlugin plugin;
  auto editor = std::make_unique<ReverbEditor>(plugin.worker());
  auto* reverb = dynamic_cast<ReverbEditor*>(editor.get());
  ASSERT_NE(reverb, nullptr);
  EXPECT_EQ(reverb->size(), (pl::Size{1200, 864}));
  EXPECT_TRUE(reverb->set_scale(4.0f));
  EXPECT_FLOAT_EQ(reverb->scale(), 3.0f);
  EXPECT_TRUE(reverb->set_scale(0.25f));
  EXPECT_FLOAT_EQ(reverb->scale(), 0.5f);
  EXPECT_TRUE(reverb->set_scale(1.5f));
  EXPECT_EQ(reverb->size(), (pl::Size{1800, 1296}));
}

TEST(EditorPage, EveryPathOfTheSchemeAnswersThePage) {
  auto index = serve_panel_page({"/"});
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "text/html; charset=utf-8");
  EXPECT_NE(index.body.find("<title>Caverla</title>"), std::string::npos);
  EXPECT_EQ(serve_panel_page({"/no/such/thing?x=1"}).body, index.body);
  auto script = serve_panel_page({"/main.js"});
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.content_type.find("javascript"), std::string::npos);
  EXPECT_NE(script.body.find("window.cv"), std::string::npos);
}

TEST(EditorLog, LinesGoUnderTheLocalDataFolder) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cv_log_" + std::to_string(::getpid()));
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  EXPECT_EQ(editor_log_dir(), (dir / "Caverla").string());
  append_editor_log("could not open the editor: test");
  std::ifstream in(dir / "Caverla" / "editor.log");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.front(), '[');
  EXPECT_NE(line.find("] could not open the editor: test"), std::string::npos);
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(dir);
}

TEST(EditorLog, ASpectrumWindowThatCannotOpenIsLoggedAndAHideWithoutOneDoesNothing) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cv_speclog_" + std::to_string(::getpid()));
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  ReverbPlugin plugin;
  auto editor = std::make_unique<ReverbEditor>(plugin.worker());
  auto* reverb = dynamic_cast<ReverbEditor*>(editor.get());
  ASSERT_NE(reverb, nullptr);
  // Never opened: there is no host window to own it.
  reverb->handle_ipc_message(R"({"cmd":"spec.window","text":"open","name":"1630,120,560,320,1,0"})", nullptr, 1.0f);
  reverb->handle_ipc_message(R"({"cmd":"spec.window","text":"hide"})", nullptr, 1.0f);
  reverb->handle_ipc_message(R"({"cmd":"spec.window","text":"Open"})", nullptr, 1.0f);
  EXPECT_EQ(reverb->spectrum_slot()->window, nullptr);
  std::ifstream in(dir / "Caverla" / "editor.log");
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_NE(all.str().find("] could not open the spectrum window: no owner window\n"), std::string::npos) << all.str();
  EXPECT_EQ(all.str().find("could not open the spectrum window", all.str().find('\n')), std::string::npos) << all.str();
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(dir);
}

class EditorBundles : public ::testing::TestWithParam<host::HostApi> {};

TEST_P(EditorBundles, ThePanelOpensInAPlainX11WindowBootsAndPolls) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cv_editor_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path trace = dir / "trace.txt";
  setenv("TRAMSEL_WEBVIEW_TRACE", trace.c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  const char* outer_data = std::getenv("CAVERLA_DATA_DIR");
  const std::string kept_data = outer_data ? outer_data : "";
  setenv("CAVERLA_DATA_DIR", (dir / "data").c_str(), 1);
  const char* bin = std::getenv("TRAMSEL_BINARY_DIR");
  std::string base = std::string(bin ? bin : "build") + "/plugins/Caverla";
  std::string error;
  auto p = host::HostedPlugin::load(GetParam() == host::HostApi::Clap ? base + ".clap" : base + ".vst3", GetParam(), error);
  ASSERT_TRUE(p) << error;
  ASSERT_TRUE(p->activate(48000, 512));
  ASSERT_TRUE(p->has_editor());
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(p->editor_size(w, h));
  EXPECT_EQ(w, 1200u);
  EXPECT_EQ(h, 864u);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, w, h, 0, 0, 0);
  XMapWindow(display, window);
  XFlush(display);
  ASSERT_TRUE(p->open_editor(window));
  auto text = [&] {
    std::ifstream in(trace);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // The page asks for its session once the answer to "ready", which comes
  // from the store's thread through the host's run loop, has drawn it.
  bool ready = false, polled = false, loaded = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
       !(ready && polled && loaded) && std::chrono::steady_clock::now() < end;) {
    p->pump(20);
    std::string t = text();
    ready = t.find(R"({"cmd":"ready"})") != std::string::npos;
    polled = t.find(R"({"cmd":"poll"})") != std::string::npos;
    loaded = t.find(R"({"cmd":"session"})") != std::string::npos;
  }
  EXPECT_TRUE(ready) << text();
  EXPECT_TRUE(polled) << text();
  EXPECT_TRUE(loaded) << text();
  EXPECT_EQ(text().find("refused"), std::string::npos) << text();
  p->close_editor();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  unsetenv("TRAMSEL_WEBVIEW_TRACE");
  unsetenv("XDG_DATA_HOME");
  // The folder the test run gave, never the account's own, for the tests after this one.
  if (outer_data) setenv("CAVERLA_DATA_DIR", kept_data.c_str(), 1);
  else unsetenv("CAVERLA_DATA_DIR");
  EXPECT_TRUE(pl::testing::TestLoop().remove_when_free(dir));
}

using TestLoop = pl::testing::TestLoop;

class LoopHost final : public pl::EditorHost {
 public:
  TestLoop loop;
  pl::RunLoop& run_loop() override { return loop; }
  bool request_resize(pl::Size) override { return true; }
  void begin_edit(const pl::Param&) override {}
  void perform_edit(const pl::Param&, double) override {}
  void end_edit(const pl::Param&) override {}
};

TEST(SpectrumWindow, OpensBesideTheEditorFollowsItDocksBackAndClosesWithIt) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cv_spec_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path trace = dir / "trace.txt";
  setenv("TRAMSEL_WEBVIEW_TRACE", trace.c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  auto text = [&] {
    std::ifstream in(trace);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  auto traced = [&](const std::string& what) { return text().find(what) != std::string::npos; };
  {
    ReverbPlugin plugin;
    auto editor = std::make_unique<ReverbEditor>(plugin.worker());
    auto* reverb = dynamic_cast<ReverbEditor*>(editor.get());
    ASSERT_NE(reverb, nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, owner);
    XSync(display, False);
    LoopHost host;
    EXPECT_EQ(plugin.shared().panels_showing.load(), 0u);
    auto handle = editor->open({pl::ParentWindow::Kind::X11, owner}, host);
    // The wait ends at the page's first message; on a busy machine the web process takes long to start.
    ASSERT_TRUE(host.loop.run(120000, [&] { return traced(R"({"cmd":"ready"})"); })) << text();
    EXPECT_EQ(plugin.shared().panels_showing.load(), 1u);  // the analyser runs for the open panel
    auto& slot = *reverb->spectrum_slot();
    auto window = [&]() -> spectrum::SpectrumWindow* {
      std::lock_guard hold(slot.lock);
      return slot.window.get();
    };
    auto frame = [&] { return window() ? window()->native()->frame() : tramsel::platform::webview::Rect{}; };
    auto ask_panel = [&](const std::string& probe) {
      std::size_t before = text().size();
      reverb->slot()->evaluate("window.ipc.postMessage(JSON.stringify({cmd: 'probe', text: " + probe + "}))");
      host.loop.run(60000, [&] { return text().find("\"probe\"", before) != std::string::npos; });
      std::string t = text();
      std::size_t at = t.find("\"probe\"", before);
      return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
    };

    // The first opening: 560 x 320 against the owner's right edge at its top, showing the analyser alone.
    reverb->handle_ipc_message(R"({"cmd":"spec.window","text":"open"})", &host, 1.0f);
    ASSERT_NE(window(), nullptr);
    ASSERT_TRUE(host.loop.run(120000, [&] { return traced(R"({"cmd":"spec"})"); })) << text();
    host.loop.run(300, [] { return false; });
    EXPECT_EQ(frame(), (tramsel::platform::webview::Rect{800, 0, 560, 320}));
    EXPECT_EQ(window()->dock(), spectrum::Dock::Right);

    // Docked, it follows the owner.
    XMoveWindow(display, owner, 100, 50);
    XSync(display, False);
    EXPECT_TRUE(host.loop.run(60000, [&] { return frame().x == 900 && frame().y == 50; })) << frame().x << "," << frame().y;

    // Dragged 15 px off the owner's right edge it snaps back to it; far off it is free and stays put.
    XMoveWindow(display, window()->native()->x11(), 915, 300);
    XSync(display, False);
    EXPECT_TRUE(host.loop.run(60000, [&] { return frame().x == 900 && frame().y == 300; })) << frame().x << "," << frame().y;
    EXPECT_EQ(window()->dock(), spectrum::Dock::Right);
    EXPECT_EQ(window()->offset(), 250);
    XMoveWindow(display, window()->native()->x11(), 1000, 300);
    XSync(display, False);
    host.loop.run(800, [] { return false; });
    EXPECT_EQ(window()->dock(), spectrum::Dock::Free);
    XMoveWindow(display, owner, 0, 0);
    XSync(display, False);
    host.loop.run(300, [] { return false; });
    EXPECT_EQ(frame().x, 1000);

    // Its own dock key closes it; the panel takes the analyser into its right dock and keeps the place.
    window()->native()->view().evaluate("document.getElementById('spec-right').click()");
    ASSERT_TRUE(host.loop.run(60000, [&] { return window() == nullptr; }));
    std::string probe = ask_panel("JSON.stringify(window.cv.state().spec) + ' ' + localStorage.getItem('caverla.specOuter')");
    EXPECT_NE(probe.find(R"(\"open\":true,\"dock\":\"right\")"), std::string::npos) << probe;
    EXPECT_NE(probe.find("1000,300,560,320,0,250"), std::string::npos) << probe;

    // The panel's own-window key opens it again where it was; its close box tells the panel "closed".
    reverb->slot()->evaluate("document.getElementById('spec-out').click()");
    ASSERT_TRUE(host.loop.run(60000, [&] { return window() != nullptr; }));
    host.loop.run(300, [] { return false; });
    EXPECT_EQ(frame(), (tramsel::platform::webview::Rect{1000, 300, 560, 320}));
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window()->native()->x11();
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, close.xclient.window, False, NoEventMask, &close);
    XSync(display, False);
    ASSERT_TRUE(host.loop.run(60000, [&] { return window() == nullptr; }));
    probe = ask_panel("JSON.stringify(window.cv.state().spec)");
    EXPECT_NE(probe.find(R"(\"open\":false,\"dock\":\"window\")"), std::string::npos) << probe;

    // F9 in the panel reopens it at the same place; closing the editor closes it too.
    reverb->slot()->evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'F9', bubbles: true}))");
    ASSERT_TRUE(host.loop.run(60000, [&] { return window() != nullptr; }));
    host.loop.run(300, [] { return false; });
    EXPECT_EQ(frame().x, 1000);

    // Dragged by its title bar towards the owner's right edge, it sits on the edge while the button is still
    // held, docked; the release tells the panel the place.
    int xtest_event = 0, xtest_error = 0, xtest_major = 0, xtest_minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &xtest_event, &xtest_error, &xtest_major, &xtest_minor)) << "no XTEST";
    auto pointer = [&](int x, int y) {
      XTestFakeMotionEvent(display, -1, x, y, 0);
      XFlush(display);
    };
    auto button = [&](bool down) {
      XTestFakeButtonEvent(display, 1, down ? True : False, 0);
      XFlush(display);
    };
    pointer(1100, 320);
    button(true);
    pointer(1000, 320);  // free: it follows the pointer
    EXPECT_TRUE(host.loop.run(60000, [&] { return frame().x == 900 && frame().y == 300; })) << frame().x << "," << frame().y;
    EXPECT_EQ(window()->dock(), spectrum::Dock::Free);
    pointer(915, 320);  // 15 px off the edge
    EXPECT_TRUE(host.loop.run(60000, [&] { return frame().x == 800 && frame().y == 300; })) << frame().x << "," << frame().y;
    EXPECT_EQ(window()->dock(), spectrum::Dock::Right);
    EXPECT_EQ(window()->offset(), 300);
    button(false);
    probe = ask_panel("localStorage.getItem('caverla.specOuter')");
    for (int i = 0; i < 50 && probe.find("800,300,560,320,1,300") == std::string::npos; ++i)
      probe = ask_panel("localStorage.getItem('caverla.specOuter')");
    EXPECT_NE(probe.find("800,300,560,320,1,300"), std::string::npos) << probe;
    handle.reset();
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(reverb->slot()->view, nullptr);
    EXPECT_EQ(plugin.shared().panels_showing.load(), 0u);
    EXPECT_FALSE(traced("refused")) << text();
    XDestroyWindow(display, owner);
    XCloseDisplay(display);
  }
  unsetenv("TRAMSEL_WEBVIEW_TRACE");
  unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(TestLoop().remove_when_free(dir));
}

INSTANTIATE_TEST_SUITE_P(BothEntries, EditorBundles, ::testing::Values(host::HostApi::Clap, host::HostApi::Vst3),
                         [](const auto& info) { return info.param == host::HostApi::Clap ? "Clap" : "Vst3"; });

}  // namespace
}  // namespace caverla
