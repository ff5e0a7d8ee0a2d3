// A fresh data folder for one test, through TONEWRIGHT_DATA_DIR.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tonewright {

struct FxDataFolder {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tw_fxpresets_" + std::to_string(::getpid()));
  FxDataFolder() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("TONEWRIGHT_DATA_DIR", dir.c_str(), 1);
  }
  ~FxDataFolder() {
    unsetenv("TONEWRIGHT_DATA_DIR");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path users() const { return dir / "fxpresets" / "Users"; }
  std::filesystem::path factory() const { return dir / "fxpresets" / "factory"; }
};

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tonewright
