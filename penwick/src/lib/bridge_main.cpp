// Penwick's page served through the test bridge with the real back end, for
// browser tests. Prints the page's URL on its first line, then serves until
// standard input closes.
//
// Environment: PENWICK_DATA_DIR as for the program; PENWICK_TEST_DRIVES
// ("C=/tmp/a;D=/tmp/b") maps drive letters to folders instead of the mount
// table; PENWICK_UPDATE_MANIFEST_URL replaces the update address (by default
// a closed loopback port, so tests never leave the machine). Launchers start
// nothing: each launch is written to standard error as "launch: ..."; with
// PENWICK_TEST_LAUNCHES=desktop they start programs as the editor does (tests
// put stub programs on PATH).
// Lines on standard input act like the desktop around the page:
//   second-launch<TAB>folder<TAB>arg<TAB>arg...   hands a second launch's arguments over
#include <iostream>
#include <sstream>
#include <string>

#include "base/assets/asset_table.h"
#include "penwick/src/cliargs/cliargs.h"
#include "penwick/src/lib/dispatcher.h"
#include "penwick/src/lsp/lsp.h"
#include "platform/testserve/bridge.h"

const tramsel::base::AssetTable& penwick_page_assets();

namespace {

class LoggedLaunches : public tramsel::platform::os::Launcher {
 public:
  std::string open(const std::string& t) override { return note("open " + t); }
  std::string run_shell(const std::string& line, const std::string& folder, const std::vector<std::string>& args) override {
    std::string with;
    for (const auto& a : args) with += " [" + a + "]";
    return note("run " + line + with + " in " + folder);
  }
  std::string terminal(const std::string& folder) override { return note("terminal " + folder); }

 private:
  static std::string note(const std::string& what) {
    std::cerr << "launch: " << what << std::endl;
    return {};
  }
};

class Forward : public tramsel::platform::shell::EventSink {
 public:
  tramsel::platform::Bridge* bridge = nullptr;
  void emit(std::string_view event, std::string payload) override {
    if (bridge) bridge->emit(event, std::move(payload));
  }
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  auto events = std::make_shared<Forward>();
  penwick::Environment env;
  env.events = events;
  env.argv.assign(argv, argv + argc);
  if (tramsel::platform::os::env("PENWICK_TEST_LAUNCHES").value_or("") != "desktop") env.launcher = std::make_shared<LoggedLaunches>();
  env.update_manifest_url = tramsel::platform::os::env("PENWICK_UPDATE_MANIFEST_URL").value_or("http://127.0.0.1:9/update.json");
  std::shared_ptr<penwick::DriveSource> drives = penwick::system_drives();
  if (const char* letters = std::getenv("PENWICK_TEST_DRIVES")) {
    std::vector<std::pair<char, std::string>> table;
    for (const auto& item : split(letters, ';'))
      if (item.size() > 2 && item[1] == '=') table.emplace_back(char(std::toupper(item[0])), item.substr(2));
    drives = penwick::drive_table_source(std::move(table));
  }
  auto state = std::make_shared<penwick::AppState>(std::move(env), drives);
  penwick::Dispatcher dispatcher(state);
  tramsel::platform::Bridge::Options options;
  options.dispatcher = dispatcher.function();
  tramsel::platform::Bridge bridge(penwick_page_assets(), std::move(options));
  events->bridge = &bridge;
  std::cout << bridge.url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    auto parts = split(line, '\t');
    if (parts.size() >= 2 && parts[0] == "second-launch") {
      std::vector<std::string> args{"penwick"};
      args.insert(args.end(), parts.begin() + 2, parts.end());
      penwick::hand_over_second_launch(*state, *events, args, parts[1]);
    }
  }
  events->bridge = nullptr;
  state->lsp->stop_all();
  return 0;
}
