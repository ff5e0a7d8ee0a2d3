// A host that quits without destroying its instance: a separate process
// loads the built bundle, plays a note through a new instance and calls
// exit(). The layer's background thread must be stopped by the library's
// exit, in every run, through both entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/plugin/testing/quit_runs.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using tramsel::platform::plugin::testing::QuitRun;
using tramsel::platform::plugin::testing::run_quitting_hosts;

struct QuitCase {
  const char* name;
  const char* api;
  const char* bundle;
};

class QuitWithoutDestroying : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitWithoutDestroying, TheProcessEndsCleanlyEveryTime) {
  const QuitCase& c = GetParam();
  const char* build = std::getenv("TRAMSEL_BINARY_DIR");
  std::string bundle = std::string(build ? build : "build") + "/plugins/" + c.bundle;
  fs::path data = fs::temp_directory_path() / ("tonewright-quit-" + std::to_string(::getpid()) + "-" + c.name);
  fs::create_directories(data);
  constexpr int kRuns = 20;
  auto runs = run_quitting_hosts(TRAMSEL_QUIT_HOST, kRuns, [&](int) {
    return QuitRun{{c.api, bundle, "--blocks", "16"}, {{"TONEWRIGHT_DATA_DIR", data.string()}}};
  });
  fs::remove_all(data);
  EXPECT_EQ(runs.clean, kRuns) << "the failed runs' exit statuses (128 + signal): "
                               << ::testing::PrintToString(runs.failures);
}

INSTANTIATE_TEST_SUITE_P(BothEntries, QuitWithoutDestroying,
                         ::testing::Values(QuitCase{"Clap", "clap", "Tonewright.clap"},
                                           QuitCase{"Vst3", "vst3", "Tonewright.vst3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonewright
