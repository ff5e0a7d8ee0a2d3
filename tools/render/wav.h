// WAV files for the render command: 32-bit float output (the renders stay
// exact), and input in 16-, 24- or 32-bit PCM or 32-bit float.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tramsel::tools::render {

struct Audio {
  std::uint32_t rate = 48000;
  std::vector<std::vector<float>> channels;
  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// The bytes of a 32-bit float WAV file of `audio`.
std::string encode_wav(const Audio& audio);
// The audio of a WAV file, or the reason it cannot be read in `error`.
Audio decode_wav(std::string_view bytes, std::string& error);

}  // namespace tramsel::tools::render
