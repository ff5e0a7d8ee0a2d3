#include "caverla/engine/src/paths/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears one variable for the length of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, OwnVariableFirstThenTheRoamingFolder) {
  ScopedEnv roaming("XDG_CONFIG_HOME", "/home/u/.config");
  {
    ScopedEnv own("CAVERLA_DATA_DIR", "/data/rev");
    EXPECT_EQ(caverla::paths::data_dir(), "/data/rev");
    EXPECT_EQ(caverla::paths::user_ir_dir(), "/data/rev/ir");
  }
  ScopedEnv own("CAVERLA_DATA_DIR", nullptr);
  EXPECT_EQ(caverla::paths::data_dir(), "/home/u/.config/caverla");
}

TEST(DataDir, NeverRelativeToTheWorkingFolder) {
  ScopedEnv roaming("XDG_CONFIG_HOME", "/home/u/.config");
  for (const char* value : {"", "rev", "./rev"}) {
    ScopedEnv own("CAVERLA_DATA_DIR", value);
    EXPECT_EQ(caverla::paths::data_dir(), "/home/u/.config/caverla") << value;
  }
  // Without HOME and XDG_CONFIG_HOME the account's own folder still counts.
  ScopedEnv own("CAVERLA_DATA_DIR", nullptr);
  ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  std::filesystem::path dir = caverla::paths::data_dir();
  EXPECT_TRUE(dir.is_absolute()) << dir;
  EXPECT_EQ(dir.filename(), "caverla");
}

}  // namespace
