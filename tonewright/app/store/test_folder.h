// A fresh data folder for one test: TONEWRIGHT_DATA_DIR points at a new
// temporary folder, removed with everything inside when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tonewright::testing {

class DataFolder {
 public:
  DataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-library-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    ::setenv("TONEWRIGHT_DATA_DIR", root_.c_str(), 1);
  }
  ~DataFolder() {
    std::error_code ec;
    // Tests may leave read-only entries behind; give permissions back first.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec); !ec && it != decltype(it)(); it.increment(ec))
      if (!it->is_symlink()) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                          std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
    ::unsetenv("TONEWRIGHT_DATA_DIR");
  }
  const std::filesystem::path& root() const { return root_; }

  // Writes a file below the data folder, making its folders.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const {
    const std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

}  // namespace tonewright::testing
