#include "caverla/engine/src/paths/paths.h"

#include <cstdlib>

#include "platform/os/os.h"

namespace caverla::paths {

std::filesystem::path data_dir() {
  if (const char* dir = std::getenv("CAVERLA_DATA_DIR")) return std::filesystem::path(dir);
  if (auto roaming = tramsel::platform::os::roaming_data_dir()) return std::filesystem::path(*roaming) / "caverla";
  return std::filesystem::path("caverla");
}

}  // namespace caverla::paths
