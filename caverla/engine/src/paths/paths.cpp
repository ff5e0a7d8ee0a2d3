#include "caverla/engine/src/paths/paths.h"

#include <cstdlib>

namespace caverla::paths {

std::filesystem::path data_dir() {
  if (const char* dir = std::getenv("CAVERLA_DATA_DIR")) return std::filesystem::path(dir);
  if (const char* app = std::getenv("APPDATA")) return std::filesystem::path(app) / "caverla";
  return std::filesystem::path("caverla");
}

}  // namespace caverla::paths
