// Our own decoder for the FLAC subset that impulse files use: whole streams
// decoded in one call into integer samples per channel, every failure a
// sentence. Sizes come from what the stream really holds, never from counts
// it claims, and decoding stops at a length cap.
//
//   auto decoded = decode_flac(bytes);   // DecodedFlac or an error text
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace caverla::ir {

struct DecodedFlac {
  std::vector<std::vector<std::int32_t>> channels;
  std::uint32_t sample_rate = 0;
  std::uint32_t bits_per_sample = 0;
};

// Upper bound of decoded frames per channel: 30 s at 192 kHz, far beyond any
// impulse (the built-in ones stop at 6 s) but keeps a hostile stream's memory
// bounded. All channels together hold at most twice as many samples.
inline constexpr std::size_t kMaxFlacFrames = 30ull * 192000ull;

struct FlacError {
  std::string message;
};

// Reads bits most significant first. Failures are reported as an error text
// through `error`; once set, reads return 0.
class FlacBitReader {
 public:
  explicit FlacBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t read_bits(unsigned n);
  std::int32_t read_signed(unsigned n);
  std::int64_t read_signed_wide(unsigned n);  // n <= 64
  std::uint32_t read_unary();
  void align_to_byte() { position_ = (position_ + 7) / 8 * 8; }
  void seek_byte(std::size_t byte) { position_ = std::uint64_t{byte} * 8; }

  // The next 57 or more bits, most significant first, while at least eight
  // bytes are left (else false): decoding loops take many codes from one
  // word and then skip() what they used.
  bool peek57(std::uint64_t& bits) const {
    const std::size_t byte = static_cast<std::size_t>(position_ >> 3);
    if (byte + 8 > bytes_.size()) return false;
    std::uint64_t word;
    std::memcpy(&word, bytes_.data() + byte, 8);
    bits = __builtin_bswap64(word) << (position_ & 7);
    return true;
  }
  void skip(unsigned n) { position_ += n; }

  std::uint64_t position() const { return position_; }
  std::uint64_t bits_left() const { return std::uint64_t{bytes_.size()} * 8 - position_; }
  bool failed() const { return !error.empty(); }
  std::string error;

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// Decodes up to `max_frames` frames a channel (fewer with many channels) and
// stops there. An ID3v2 tag that a tagger put in front is skipped.
std::variant<DecodedFlac, FlacError> decode_flac(std::span<const std::uint8_t> stream,
                                                 std::size_t max_frames = kMaxFlacFrames);
// The stream after any ID3v2 tags at its start.
std::span<const std::uint8_t> skip_id3v2(std::span<const std::uint8_t> bytes);

// Sample reconstruction, exposed for the tests of each predictor.
void restore_fixed(std::vector<std::int32_t>& s, unsigned order);
void restore_lpc(std::vector<std::int32_t>& s, const std::vector<std::int32_t>& coefficients, int shift);

}  // namespace caverla::ir
