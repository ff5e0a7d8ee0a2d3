// The user impulse file ".qelir": a 32-byte header (magic "QELIR1", version,
// sample rate, payload length) followed by one FLAC stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "caverla/engine/src/ir/decoded.h"

namespace caverla::ir {

// Channels scaled to -1..1 and the header's rate, or the error sentence.
std::variant<DecodedIr, std::string> read_qelir(std::span<const std::uint8_t> bytes);

}  // namespace caverla::ir
