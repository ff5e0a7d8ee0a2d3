// Facts of the RIFF/WAVE header that every WAV reader of the suite shares.
//
//   std::uint16_t code = tramsel::base::wave::sample_format(fmt_body);
//   if (code == tramsel::base::wave::kFloat) ...
#pragma once

#include <cstdint>
#include <span>

namespace tramsel::base::wave {

inline constexpr std::uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// The sample format a "fmt " chunk body declares: its format tag, or for the
// extensible form the code its sub-format GUID begins with (integer PCM 1,
// float 3), since the tag alone says nothing of integer or float. An
// extensible body too short to hold its sub-format gives kExtensible.
std::uint16_t sample_format(std::span<const std::uint8_t> fmt);

}  // namespace tramsel::base::wave
