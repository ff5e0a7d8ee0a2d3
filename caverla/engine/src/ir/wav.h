// The least WAV reader that user impulses need: RIFF/WAVE with PCM 16, 24 or
// 32-bit integer or 32-bit float samples (also in an extensible header).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "caverla/engine/src/ir/decoded.h"

namespace caverla::ir {

// RIFF/WAVE, or its 64-bit forms (refused by read_wav with their own sentence).
bool looks_like_wav(std::span<const std::uint8_t> bytes);

// Channels in -1..1 and the header's rate, or the error sentence.
std::variant<DecodedIr, std::string> read_wav(std::span<const std::uint8_t> bytes);

}  // namespace caverla::ir
