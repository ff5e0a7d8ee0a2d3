// Shared test fixture: a temporary folder tree, a data folder, drive letters
// mapped to folders, and the dispatcher behind an in-process page.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "penwick/src/lib/args.h"
#include "penwick/src/lib/dispatcher.h"
#include "platform/shell/harness.h"

namespace penwick::testing {

namespace fs = std::filesystem;
using tramsel::platform::shell::Answer;
using tramsel::platform::shell::Harness;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline void write_file(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

class Recorder : public tramsel::platform::os::Launcher, public tramsel::platform::os::Trash {
 public:
  std::vector<std::string> calls;
  std::string fail;            // when set, every launch fails with it
  std::function<void()> hold;  // when set, each move to the trash waits in it first
  std::string open(const std::string& t) override { return note("open " + t); }
  std::string run_shell(const std::string& line, const std::string& folder, const std::vector<std::string>& args) override {
    std::string with;
    for (const auto& a : args) with += " [" + a + "]";
    return note("run " + line + with + " in " + folder);
  }
  std::string terminal(const std::string& folder) override { return note("terminal " + folder); }
  int move_to_trash(const std::string& path) override {
    if (hold) hold();
    std::lock_guard<std::mutex> lock(m_);
    calls.push_back("trash " + path);
    if (!fs::exists(fs::symlink_status(path))) return ENOENT;
    fs::remove_all(path);
    return 0;
  }

 private:
  std::string note(std::string c) {
    std::lock_guard<std::mutex> lock(m_);
    calls.push_back(std::move(c));
    return fail;
  }
  std::mutex m_;  // pool threads may record at once
};

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { restore(); }
  void restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
    saved_.clear();
  }
  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }
  // HOME and the XDG folders below `home`, as a user's desktop session has them.
  void desktop_home(const fs::path& home) {
    set("HOME", home.string());
    set("XDG_CONFIG_HOME", (home / ".config").string());
    set("XDG_DATA_HOME", (home / ".local" / "share").string());
    set("XDG_CACHE_HOME", (home / ".cache").string());
    set("XDG_RUNTIME_DIR", (home / "run").string());
    unset("XDG_CURRENT_DESKTOP");
    fs::create_directories(home / "run");
  }

 private:
  void remember(const std::string& name) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/penwick-test-XXXXXX";
    root = mkdtemp(tmpl);
    c = root / "c";
    d = root / "d";
    fs::create_directories(c);
    fs::create_directories(d);
    data = root / "data";
    setenv("PENWICK_DATA_DIR", data.c_str(), 1);
    recorder = std::make_shared<Recorder>();
    page = std::make_shared<Harness>();
    Environment env;
    env.launcher = recorder;
    env.trash = recorder;
    env.events = page;
    env.argv = {"penwick"};
    state = std::make_shared<AppState>(env, drive_table_source({{'C', c.string()}, {'D', d.string()}}), data.string());
    dispatcher = std::make_unique<Dispatcher>(state, 8, 2);
    page->set_dispatcher(dispatcher->function());
  }
  void TearDown() override {
    dispatcher.reset();
    fs::remove_all(root);
    unsetenv("PENWICK_DATA_DIR");
  }
  Answer call(const std::string& cmd, const std::string& body = "{}") { return page->invoke(cmd, body); }
  static std::string at(const std::string& drive, const std::vector<std::string>& path) {
    JsonWriter w;
    w.begin_object().key("drive").string(drive).key("path").begin_array();
    for (auto& p : path) w.string(p);
    w.end_array().end_object();
    return w.take();
  }
  // `at` with extra members appended: at_with("C", {"a"}, R"("limit":3)").
  static std::string at_with(const std::string& drive, const std::vector<std::string>& path, const std::string& extra) {
    std::string s = at(drive, path);
    s.pop_back();
    return s + "," + extra + "}";
  }

  fs::path root, c, d, data;
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<Harness> page;
  std::shared_ptr<AppState> state;
  std::unique_ptr<Dispatcher> dispatcher;
};

}  // namespace penwick::testing
