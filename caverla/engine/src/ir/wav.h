// The least WAV reader that user impulses need: RIFF/WAVE with PCM 16, 24 or
// 32-bit integer or 32-bit float samples (also in an extensible header).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "caverla/engine/src/ir/decoded.h"

namespace caverla::ir {

// RIFF/WAVE, or its 64-bit forms (refused by read_wav with their own sentence).
bool looks_like_wav(std::span<const std::uint8_t> bytes);

// Channels in -1..1 and the header's rate, or the error sentence.
std::variant<DecodedIr, std::string> read_wav(std::span<const std::uint8_t> bytes);

// The same from a file of `file_size` bytes read a piece at a time, so that
// no copy of the whole file is held: `read(to, at, n)` puts n bytes from
// offset `at` into `to`, false when it cannot. Gives WavNeedsWholeFile when
// a read failed (`failed`) or the header runs past the first piece, where
// read_wav on the whole file is the way.
using WavReadAt = std::function<bool(std::uint8_t* to, std::uint64_t at, std::size_t n)>;
struct WavNeedsWholeFile {
  bool failed = false;
};
std::variant<DecodedIr, std::string, WavNeedsWholeFile> read_wav_pieces(std::uint64_t file_size,
                                                                        const WavReadAt& read);

}  // namespace caverla::ir
