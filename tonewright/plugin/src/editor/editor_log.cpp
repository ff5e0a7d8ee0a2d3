#include "tonewright/plugin/src/editor/editor_log.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/os/os.h"
#include "platform/plugin/plugin.h"

namespace tonewright {

std::optional<std::string> local_product_dir() {
  auto base = tramsel::platform::os::local_data_dir();
  if (!base) base = tramsel::platform::os::roaming_data_dir();
  if (!base) return std::nullopt;
  return *base + "/Tonewright";
}

void editor_log(std::string_view message) {
  tramsel::platform::plugin::log_line("Tonewright: ", message);
  auto dir = local_product_dir();
  if (!dir) return;
  for (std::size_t i = 1; i <= dir->size(); ++i)
    if (i == dir->size() || (*dir)[i] == '/') mkdir(dir->substr(0, i).c_str(), 0700);
  FILE* f = std::fopen((*dir + "/plugin-editor.log").c_str(), "a");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  std::fprintf(f, "[%lld] %.*s\n", now > 0 ? static_cast<long long>(now) : 0LL, int(message.size()), message.data());
  std::fclose(f);
}

}  // namespace tonewright
