// A host that quits without destroying its instance: the built bundles are
// loaded by a separate process that makes an instance and calls exit() while
// the instance's worker is writing the factory presets into a new data
// folder. The worker must be stopped before the static tables it reads are
// destroyed, in every run, through both entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/plugin/testing/quit_runs.h"

namespace caverla {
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
  fs::path scratch = fs::temp_directory_path() / ("caverla-quit-" + std::to_string(::getpid()) + "-" + c.name);
  constexpr int kRuns = 20;
  auto runs = run_quitting_hosts(TRAMSEL_QUIT_HOST, kRuns, [&](int run) {
    // A new data folder each run, so the worker has the whole library to
    // write; the host quits once it has begun.
    fs::path data = scratch / std::to_string(run);
    fs::remove_all(data);
    fs::create_directories(data);
    return QuitRun{{c.api, bundle, "--wait-for", (data / "presets" / "factory").string()},
                   {{"CAVERLA_DATA_DIR", data.string()}}};
  });
  fs::remove_all(scratch);
  EXPECT_EQ(runs.clean, kRuns) << "the failed runs' exit statuses (128 + signal): "
                               << ::testing::PrintToString(runs.failures);
}

INSTANTIATE_TEST_SUITE_P(BothEntries, QuitWithoutDestroying,
                         ::testing::Values(QuitCase{"Clap", "clap", "Caverla.clap"},
                                           QuitCase{"Vst3", "vst3", "Caverla.vst3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace caverla
