#include "base/wave/wave.h"

namespace tramsel::base::wave {

std::uint16_t sample_format(std::span<const std::uint8_t> fmt) {
  if (fmt.size() < 2) return 0;
  const auto tag = static_cast<std::uint16_t>(fmt[0] | fmt[1] << 8);
  // 16 bytes of the plain form, the extension's size, valid bits and channel
  // mask, then the 16-byte GUID.
  if (tag != kExtensible || fmt.size() < 40) return tag;
  return static_cast<std::uint16_t>(fmt[24] | fmt[25] << 8);
}

}  // namespace tramsel::base::wave
