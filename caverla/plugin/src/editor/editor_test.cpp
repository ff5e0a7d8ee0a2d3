// The editor: its size and scale rules, the page it serves, and the real
// editor opened in a plain X11 window through both entries, where the panel
// page boots and polls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "caverla/plugin/src/editor/reverb_editor.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"
#include "platform/plugin/host/host.h"

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>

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
  auto editor = plugin.new_editor();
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
  bool ready = false, polled = false;
  for (int i = 0; i < 1500 && !(ready && polled); ++i) {
    p->pump(20);
    std::string t = text();
    ready = t.find(R"({"cmd":"ready"})") != std::string::npos;
    polled = t.find(R"({"cmd":"poll"})") != std::string::npos;
  }
  EXPECT_TRUE(ready) << text();
  EXPECT_TRUE(polled) << text();
  EXPECT_EQ(text().find("refused"), std::string::npos) << text();
  p->close_editor();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  unsetenv("TRAMSEL_WEBVIEW_TRACE");
  unsetenv("XDG_DATA_HOME");
  // The folder the test run gave, never the account's own, for the tests after this one.
  if (outer_data) setenv("CAVERLA_DATA_DIR", kept_data.c_str(), 1);
  else unsetenv("CAVERLA_DATA_DIR");
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothEntries, EditorBundles, ::testing::Values(host::HostApi::Clap, host::HostApi::Vst3),
                         [](const auto& info) { return info.param == host::HostApi::Clap ? "Clap" : "Vst3"; });

}  // namespace
}  // namespace caverla
