#include "tonewright/engine/src/datadir/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tonewright {
namespace {

// Sets or clears environment variables for one test and restores them after.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DataDir, EnvironmentChoosesTheFolder) {
  EnvGuard env;
  env.set("TONEWRIGHT_DATA_DIR", "/srv/tw data");
  env.set("XDG_CONFIG_HOME", "/home/u/.config");
  EXPECT_EQ(synth_data_dir(), std::filesystem::path("/srv/tw data"));
  env.set("TONEWRIGHT_DATA_DIR", nullptr);
  EXPECT_EQ(synth_data_dir(), std::filesystem::path("/home/u/.config/tonewright"));
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("HOME", nullptr);
  env.set("TMPDIR", "/var/tmp");
  EXPECT_EQ(synth_data_dir(), std::filesystem::path("/var/tmp/tonewright"));
}

TEST(DataDir, RandomPick) {
  std::uint64_t state = 7;
  EXPECT_EQ(pick_random_index(0, state), 0u);
  EXPECT_EQ(state, 7u);
  EXPECT_EQ(pick_random_index(1, state), 0u);
  EXPECT_NE(state, 7u);
  std::uint64_t zero = 0;
  // SplitMix64 from state 0: first output 0xE220A8397B1DCDAF.
  EXPECT_EQ(pick_random_index(1000, zero), 0xE220A8397B1DCDAFull % 1000);
  std::vector<int> hits(10);
  for (int i = 0; i < 10000; ++i) ++hits[pick_random_index(10, state)];
  for (int h : hits) EXPECT_GT(h, 800);
}

}  // namespace
}  // namespace tonewright
