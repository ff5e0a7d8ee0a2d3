// Runs the quitting host (quit_host.cpp) many times over, a few at once, and
// gathers the exit statuses, for the products' tests that a host quitting
// without destroying its instance ends cleanly.
//
//   QuitRuns r = run_quitting_hosts(TRAMSEL_QUIT_HOST, 20, [](int run) { return QuitRun{{"clap", file}, {}}; });
//   EXPECT_EQ(r.clean, 20);
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/os/process.h"

namespace tramsel::platform::plugin::testing {

struct QuitRun {
  std::vector<std::string> args;                           // after the program
  std::vector<std::pair<std::string, std::string>> env;   // added to the inherited one
};

struct QuitRuns {
  int clean = 0;
  // Per failed run its exit status (128 + signal), "still running" or why it did not start.
  std::vector<std::string> failures;
};

inline QuitRuns run_quitting_hosts(const std::string& program, int runs, const std::function<QuitRun(int)>& make,
                                   int at_once = 4) {
  namespace os = tramsel::platform::os;
  QuitRuns out;
  for (int first = 0; first < runs; first += at_once) {
    std::vector<os::Process> children;
    for (int run = first; run < first + at_once && run < runs; ++run) {
      QuitRun r = make(run);
      os::SpawnOptions spawn;
      spawn.argv = {program};
      spawn.argv.insert(spawn.argv.end(), r.args.begin(), r.args.end());
      spawn.env = std::move(r.env);
      auto started = os::Process::start(spawn);
      if (auto* child = std::get_if<os::Process>(&started)) children.push_back(std::move(*child));
      else out.failures.push_back("could not start: errno " + std::to_string(std::get<int>(started)));
    }
    for (os::Process& child : children) {
      // A bound against a hung child only: a clean run takes about a second.
      child.wait_for(std::chrono::seconds(120));
      std::optional<int> code = child.exit_code();
      if (code == 0) ++out.clean;
      else out.failures.push_back(code ? std::to_string(*code) : "still running");
      if (!code) child.terminate(std::chrono::seconds(2));
    }
  }
  return out;
}

}  // namespace tramsel::platform::plugin::testing
