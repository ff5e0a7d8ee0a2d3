#include "tonewright/engine/src/datadir/data_dir.h"

#include "platform/os/os.h"

namespace tonewright {

namespace os = tramsel::platform::os;

std::filesystem::path synth_data_dir() {
  if (auto dir = os::env("TONEWRIGHT_DATA_DIR")) return std::filesystem::path(*dir);
  if (auto roaming = os::roaming_data_dir()) return std::filesystem::path(*roaming) / "tonewright";
  return std::filesystem::path(os::temp_dir()) / "tonewright";
}

std::size_t pick_random_index(std::size_t length, std::uint64_t& state) {
  if (length == 0) return 0;
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<std::size_t>(z % length);
}

}  // namespace tonewright
