#include "caverla/engine/src/ir/flac.h"

#include <cstdio>

namespace caverla::ir {
namespace {

constexpr std::uint32_t kMaxUnaryRun = 16777216;

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// Byte-at-a-time tables of the two frame checksums (CRC-8 polynomial 0x07,
// CRC-16 polynomial 0x8005, both unreflected with a zero start).
struct CrcTables {
  std::uint8_t crc8[256];
  std::uint16_t crc16[8][256];
  constexpr CrcTables() : crc8(), crc16() {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned c8 = b;
      unsigned c16 = b << 8;
      for (int i = 0; i < 8; ++i) {
        c8 = (c8 & 0x80) ? ((c8 << 1) ^ 0x07) & 0xFF : (c8 << 1) & 0xFF;
        c16 = (c16 & 0x8000) ? ((c16 << 1) ^ 0x8005) & 0xFFFF : (c16 << 1) & 0xFFFF;
      }
      crc8[b] = static_cast<std::uint8_t>(c8);
      crc16[0][b] = static_cast<std::uint16_t>(c16);
    }
    // Slice k: the checksum of byte b followed by k zero bytes, so that eight
    // bytes fold in at once.
    for (unsigned k = 1; k < 8; ++k) {
      for (unsigned b = 0; b < 256; ++b) {
        const unsigned prev = crc16[k - 1][b];
        crc16[k][b] = static_cast<std::uint16_t>(((prev << 8) & 0xFFFF) ^ crc16[0][prev >> 8]);
      }
    }
  }
};
constexpr CrcTables kCrc;

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (std::uint8_t b : bytes) crc = kCrc.crc8[crc ^ b];
  return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  unsigned crc = 0;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  const auto& t = kCrc.crc16;
  for (; n >= 8; n -= 8, p += 8) {
    const unsigned a = p[0] ^ (crc >> 8), b = p[1] ^ (crc & 0xFF);
    crc = t[7][a] ^ t[6][b] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = ((crc << 8) & 0xFFFF) ^ t[0][(crc >> 8) ^ *p];
  return static_cast<std::uint16_t>(crc);
}

struct Failure {
  std::string message;
};

}  // namespace

std::uint32_t FlacBitReader::read_bits(unsigned n) {
  if (failed()) return 0;
  if (n == 0) return 0;
  std::uint64_t word;
  if (peek57(word)) {
    position_ += n;
    return static_cast<std::uint32_t>(word >> (64 - n));
  }
  if (bits_left() < n) {
    error = "FLAC: the file ends in the middle of a field";
    return 0;
  }
  std::uint64_t value = 0;
  for (unsigned i = 0; i < n;) {
    const std::uint64_t byte = bytes_[position_ >> 3];
    const unsigned offset = unsigned(position_ & 7);
    const unsigned take = std::min(8 - offset, n - i);
    const std::uint64_t bits = (byte >> (8 - offset - take)) & ((1u << take) - 1);
    value = (value << take) | bits;
    position_ += take;
    i += take;
  }
  return static_cast<std::uint32_t>(value);
}

std::int32_t FlacBitReader::read_signed(unsigned n) {
  if (n == 0) return 0;
  const std::uint32_t raw = read_bits(n);
  if (n == 32) return static_cast<std::int32_t>(raw);
  const std::uint32_t sign = 1u << (n - 1);
  return static_cast<std::int32_t>((raw ^ sign) - sign);
}

std::int64_t FlacBitReader::read_signed_wide(unsigned n) {
  if (n <= 32) return read_signed(n);
  const std::uint64_t high = read_bits(n - 32);
  const std::uint64_t raw = high << 32 | read_bits(32);
  const std::uint64_t sign = std::uint64_t{1} << (n - 1);
  return static_cast<std::int64_t>((raw ^ sign) - sign);
}

std::uint32_t FlacBitReader::read_unary() {
  if (failed()) return 0;
  std::uint32_t zeros = 0;
  while (true) {
    if (bits_left() == 0) {
      error = "FLAC: the file ends inside a unary code";
      return 0;
    }
    const unsigned offset = unsigned(position_ & 7);
    const std::uint8_t byte = std::uint8_t(bytes_[position_ >> 3] << offset);
    if (byte == 0) {
      // The rest of this byte is zeros: skip it whole.
      zeros += 8 - offset;
      position_ += 8 - offset;
    } else {
      unsigned lead = 0;
      while (!(byte & (0x80u >> lead))) ++lead;
      zeros += lead;
      position_ += lead + 1;
      if (zeros > kMaxUnaryRun) break;
      return zeros;
    }
    if (zeros > kMaxUnaryRun) break;
  }
  error = "FLAC: an implausible unary run (corrupt frame)";
  return 0;
}

namespace {

// Samples of up to 32 bits wrap at 32 bits, as the format's decoders do; the
// 33-bit side channel of a 32-bit stream is restored in 64 bits.
template <typename Sample>
using Wrapping = std::conditional_t<sizeof(Sample) == 4, std::uint32_t, std::uint64_t>;

template <typename Sample>
void restore_fixed_samples(std::vector<Sample>& s, unsigned order) {
  using U = Wrapping<Sample>;
  auto at = [&](std::size_t i) { return static_cast<U>(s[i]); };
  for (std::size_t i = order; i < s.size(); ++i) {
    U v = at(i);
    switch (order) {
      case 1: v += at(i - 1); break;
      case 2: v += 2 * at(i - 1) - at(i - 2); break;
      case 3: v += 3 * at(i - 1) - 3 * at(i - 2) + at(i - 3); break;
      case 4: v += 4 * at(i - 1) - 6 * at(i - 2) + 4 * at(i - 3) - at(i - 4); break;
      default: break;
    }
    s[i] = static_cast<Sample>(v);
  }
}

template <typename Sample>
void restore_lpc_samples(std::vector<Sample>& s, const std::vector<std::int32_t>& c, int shift) {
  using U = Wrapping<Sample>;
  const std::size_t order = c.size();
  for (std::size_t i = order; i < s.size(); ++i) {
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < order; ++j) {
      sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) +
                                      static_cast<std::uint64_t>(std::int64_t{c[j]} * std::int64_t{s[i - 1 - j]}));
    }
    const std::int64_t prediction = shift >= 0 ? (sum >> shift)
                                               : static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) << -shift);
    s[i] = static_cast<Sample>(static_cast<U>(s[i]) + static_cast<U>(prediction));
  }
}

}  // namespace

void restore_fixed(std::vector<std::int32_t>& s, unsigned order) { restore_fixed_samples(s, order); }
void restore_lpc(std::vector<std::int32_t>& s, const std::vector<std::int32_t>& c, int shift) {
  restore_lpc_samples(s, c, shift);
}

namespace {

class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> stream, std::size_t max_frames)
      : stream_(stream), reader_(stream), max_frames_(max_frames) {}

  std::variant<DecodedFlac, FlacError> run();

 private:
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool check() {
    if (reader_.failed()) return fail(reader_.error);
    return error_.empty();
  }
  bool metadata(std::size_t& offset);
  bool frame();
  template <typename Sample>
  bool subframe(std::vector<Sample>& out, std::uint32_t block, unsigned width);
  template <typename Sample>
  bool residual(std::vector<Sample>& out, std::uint32_t block, unsigned order);

  std::span<const std::uint8_t> stream_;
  FlacBitReader reader_;
  std::size_t max_frames_;
  std::string error_;
  DecodedFlac result_;
  std::vector<std::vector<std::int32_t>> frame_samples_;
  std::vector<std::int64_t> wide_side_;
  unsigned channels_ = 0;
  std::uint64_t total_samples_ = 0;
};

bool Decoder::metadata(std::size_t& offset) {
  bool seen_info = false;
  offset = 4;
  while (true) {
    if (offset + 4 > stream_.size()) return fail("FLAC: the metadata is truncated");
    const std::uint8_t header = stream_[offset];
    const std::uint64_t length = (std::uint64_t{stream_[offset + 1]} << 16) |
                                 (std::uint64_t{stream_[offset + 2]} << 8) | stream_[offset + 3];
    const bool last = header & 0x80;
    const unsigned type = header & 0x7F;
    const std::uint64_t body = offset + 4;
    if (body + length > stream_.size()) return fail("FLAC: a metadata block runs past the end");
    if (type == 0) {
      if (length < 34) return fail("FLAC: STREAMINFO is too short");
      FlacBitReader info(stream_.subspan(body + 10, 8));
      result_.sample_rate = info.read_bits(20);
      channels_ = info.read_bits(3) + 1;
      result_.bits_per_sample = info.read_bits(5) + 1;
      total_samples_ = (std::uint64_t{info.read_bits(4)} << 32) | info.read_bits(32);
      seen_info = true;
    }
    offset = static_cast<std::size_t>(body + length);
    if (last) break;
    if (stream_.size() - offset < 4) return fail("FLAC: the metadata is truncated");
  }
  if (!seen_info) return fail("FLAC: no STREAMINFO block");
  return true;
}

template <typename Sample>
bool Decoder::residual(std::vector<Sample>& out, std::uint32_t block, unsigned order) {
  const std::uint32_t method = reader_.read_bits(2);
  if (!check()) return false;
  if (method > 1) return fail("FLAC: a reserved residual coding method");
  const unsigned parameter_bits = method == 0 ? 4 : 5;
  const std::uint32_t escape = method == 0 ? 15 : 31;
  const std::uint32_t partition_order = reader_.read_bits(4);
  if (!check()) return false;
  if (block % (1u << partition_order) != 0) return fail("FLAC: the residual partitions do not divide the block");
  const std::uint32_t size = block >> partition_order;
  for (std::uint32_t part = 0; part < (1u << partition_order); ++part) {
    const std::uint32_t count = part == 0 ? (size < order ? 0 : size - order) : size;
    const std::uint32_t parameter = reader_.read_bits(parameter_bits);
    if (!check()) return false;
    if (parameter == escape) {
      const unsigned raw = reader_.read_bits(5);
      for (std::uint32_t i = 0; i < count && check(); ++i) out.push_back(reader_.read_signed(raw));
    } else {
      std::uint32_t i = 0;
      // Fast path: whole codes taken from one 57-bit window; a code that does
      // not fit, or the last bytes of the stream, go the careful way below.
      const std::size_t base = out.size();
      out.resize(base + count);
      Sample* dst = out.data() + base;
      std::uint64_t word;
      while (i < count && reader_.peek57(word)) {
        unsigned used = 0;
        while (i < count && word != 0) {
          const unsigned zeros = static_cast<unsigned>(__builtin_clzll(word));
          const unsigned length = zeros + 1 + parameter;
          if (used + length > 57) break;
          const std::uint64_t low = parameter == 0 ? 0 : (word << (zeros + 1)) >> (64 - parameter);
          const auto v = static_cast<Wrapping<Sample>>(std::uint64_t{zeros} << parameter | low);
          dst[i++] = static_cast<Sample>((v >> 1) ^ (Wrapping<Sample>{0} - (v & 1u)));
          word = length == 64 ? 0 : word << length;
          used += length;
        }
        if (used == 0) break;
        reader_.skip(used);
      }
      out.resize(base + i);
      for (; i < count; ++i) {
        // 64 bits: a long unary run shifted by the parameter must not wrap.
        const std::uint64_t high = std::uint64_t{reader_.read_unary()} << parameter;
        const std::uint64_t u = high | reader_.read_bits(parameter);
        if (!check()) return false;
        const auto v = static_cast<Wrapping<Sample>>(u);
        out.push_back(static_cast<Sample>((v >> 1) ^ (Wrapping<Sample>{0} - (v & 1u))));
      }
    }
    if (!check()) return false;
  }
  return true;
}

template <typename Sample>
bool Decoder::subframe(std::vector<Sample>& out, std::uint32_t block, unsigned width) {
  out.clear();
  const std::uint32_t pad = reader_.read_bits(1);
  const std::uint32_t type = reader_.read_bits(6);
  const std::uint32_t has_wasted = reader_.read_bits(1);
  if (!check()) return false;
  if (pad != 0) return fail("FLAC: a subframe is missing its zero pad bit");
  unsigned wasted = 0;
  if (has_wasted) {
    const std::uint32_t run = reader_.read_unary();
    if (!check()) return false;
    if (std::uint64_t{run} + 1 >= width) return fail("FLAC: a subframe has no bits left");
    wasted = run + 1;
    width -= wasted;
  }
  if (width > 8 * sizeof(Sample)) return fail("FLAC: a sample is wider than 32 bits");
  const auto read = [&](unsigned n) { return static_cast<Sample>(reader_.read_signed_wide(n)); };
  if (type == 0) {
    const Sample v = read(width);
    if (!check()) return false;
    out.assign(block, v);
  } else if (type == 1) {
    for (std::uint32_t i = 0; i < block && check(); ++i) out.push_back(read(width));
  } else if (type >= 8 && type <= 12) {
    const unsigned order = type - 8;
    if (block < order) return fail("FLAC: a fixed predictor is longer than its block");
    for (unsigned i = 0; i < order && check(); ++i) out.push_back(read(width));
    if (!check() || !residual(out, block, order)) return false;
    restore_fixed_samples(out, order);
  } else if (type >= 32) {
    const unsigned order = type - 31;
    if (block < order) return fail("FLAC: an LPC predictor is longer than its block");
    for (unsigned i = 0; i < order && check(); ++i) out.push_back(read(width));
    const std::uint32_t precision_code = reader_.read_bits(4);
    if (!check()) return false;
    if (precision_code == 15) return fail("FLAC: an invalid LPC precision");
    const int shift = reader_.read_signed(5);
    std::vector<std::int32_t> coefficients;
    for (unsigned i = 0; i < order && check(); ++i) coefficients.push_back(reader_.read_signed(precision_code + 1));
    if (!check() || !residual(out, block, order)) return false;
    restore_lpc_samples(out, coefficients, shift);
  } else {
    return fail("FLAC: a reserved subframe type (" + std::to_string(type) + ")");
  }
  if (!check()) return false;
  if (wasted > 0) {
    for (auto& s : out) s = static_cast<Sample>(static_cast<Wrapping<Sample>>(s) << wasted);
  }
  return true;
}

bool Decoder::frame() {
  const std::uint64_t start_bit = reader_.position();
  const std::uint32_t sync = reader_.read_bits(14);
  if (!check()) return false;
  if (sync != 0x3FFE) return fail("FLAC: lost frame sync");
  reader_.read_bits(2);
  const std::uint32_t size_code = reader_.read_bits(4);
  const std::uint32_t rate_code = reader_.read_bits(4);
  const std::uint32_t assignment = reader_.read_bits(4);
  const std::uint32_t sample_size_code = reader_.read_bits(3);
  reader_.read_bits(1);
  const std::uint32_t lead = reader_.read_bits(8);
  if (!check()) return false;
  unsigned continuation = 0;
  if ((lead & 0xC0) == 0xC0) {
    unsigned ones = 0;
    while (ones < 8 && (lead & (0x80u >> ones))) ++ones;
    continuation = std::min(ones - 1, 5u);
  }
  for (unsigned i = 0; i < continuation; ++i) {
    const std::uint32_t b = reader_.read_bits(8);
    if (!check()) return false;
    if ((b & 0xC0) != 0x80) return fail("FLAC: a bad UTF-8 frame number");
  }
  std::uint32_t block = 0;
  if (size_code == 0) return fail("FLAC: a reserved block size code");
  if (size_code == 1) block = 192;
  else if (size_code <= 5) block = 576u << (size_code - 2);
  else if (size_code == 6) block = reader_.read_bits(8) + 1;
  else if (size_code == 7) block = reader_.read_bits(16) + 1;
  else block = 256u << (size_code - 8);
  if (rate_code == 12) reader_.read_bits(8);
  else if (rate_code == 13 || rate_code == 14) reader_.read_bits(16);
  else if (rate_code == 15) return fail("FLAC: an invalid sample rate code");
  if (!check()) return false;
  unsigned frame_channels = 0;
  if (assignment <= 7) frame_channels = assignment + 1;
  else if (assignment <= 10) frame_channels = 2;
  else return fail("FLAC: a reserved channel assignment");
  if (frame_channels != channels_) return fail("FLAC: a frame's channel count disagrees with STREAMINFO");
  unsigned bits = 0;
  switch (sample_size_code) {
    case 0: bits = result_.bits_per_sample; break;
    case 1: bits = 8; break;
    case 2: bits = 12; break;
    case 3: return fail("FLAC: a reserved sample size code");
    case 4: bits = 16; break;
    case 5: bits = 20; break;
    case 6: bits = 24; break;
    default: bits = 32; break;
  }
  const std::size_t header_end = static_cast<std::size_t>(reader_.position() / 8);
  const std::uint8_t computed = crc8(stream_.subspan(start_bit / 8, header_end - start_bit / 8));
  const std::uint32_t stored = reader_.read_bits(8);
  if (!check()) return false;
  if (stored != computed) {
    return fail("FLAC: header CRC mismatch (" + hex(stored, 2) + " != " + hex(computed, 2) + ")");
  }
  // Reused from frame to frame; the side channel is one bit wider than the
  // others: 33 bits in a 32-bit stream.
  auto& samples = frame_samples_;
  samples.resize(channels_);
  auto& wide_side = wide_side_;
  wide_side.clear();
  const unsigned side_channel = assignment == 9 ? 0 : 1;
  for (unsigned ch = 0; ch < channels_; ++ch) {
    const bool side = assignment >= 8 && ch == side_channel;
    const unsigned width = side ? bits + 1 : bits;
    if (width > 32 ? !subframe(wide_side, block, width) : !subframe(samples[ch], block, width)) return false;
  }
  reader_.align_to_byte();
  const std::size_t frame_end = static_cast<std::size_t>(reader_.position() / 8);
  const std::uint16_t computed16 = crc16(stream_.subspan(start_bit / 8, frame_end - start_bit / 8));
  const std::uint32_t stored16 = reader_.read_bits(16);
  if (!check()) return false;
  if (stored16 != computed16) {
    return fail("FLAC: frame CRC mismatch (" + hex(stored16, 4) + " != " + hex(computed16, 4) + ")");
  }
  if (assignment >= 8 && !wide_side.empty()) {
    // In 64 bits; left and right fit 32 bits again.
    auto& other = samples[side_channel == 0 ? 1 : 0];
    auto& out = samples[side_channel];
    out.resize(block);
    for (std::uint32_t i = 0; i < block; ++i) {
      const std::int64_t x = other[i], side = wide_side[i];
      if (assignment == 8) {
        out[i] = static_cast<std::int32_t>(x - side);  // right = left - side
      } else if (assignment == 9) {
        out[i] = static_cast<std::int32_t>(side + x);  // left = side + right
      } else {
        const std::int64_t m = x * 2 | (side & 1);
        other[i] = static_cast<std::int32_t>((m + side) >> 1);
        out[i] = static_cast<std::int32_t>((m - side) >> 1);
      }
    }
  } else if (assignment >= 8) {
    auto& a = samples[0];
    auto& b = samples[1];
    for (std::uint32_t i = 0; i < block; ++i) {
      const std::uint32_t x = static_cast<std::uint32_t>(a[i]);
      const std::uint32_t y = static_cast<std::uint32_t>(b[i]);
      if (assignment == 8) {
        b[i] = static_cast<std::int32_t>(x - y);  // right = left - side
      } else if (assignment == 9) {
        a[i] = static_cast<std::int32_t>(x + y);  // left = side + right
      } else {
        const std::int32_t side = b[i];
        const std::uint32_t m = (x << 1) | (y & 1u);
        a[i] = static_cast<std::int32_t>(m + y) >> 1;
        b[i] = static_cast<std::int32_t>(m - static_cast<std::uint32_t>(side)) >> 1;
      }
    }
  }
  // Kept up to the cap: by frames, and by samples over all channels (a stream
  // may carry up to eight).
  const std::size_t cap = std::min(max_frames_, 2 * max_frames_ / channels_);
  const std::size_t keep = std::min<std::size_t>(block, cap - result_.channels[0].size());
  for (unsigned ch = 0; ch < channels_; ++ch) {
    result_.channels[ch].insert(result_.channels[ch].end(), samples[ch].begin(), samples[ch].begin() + keep);
  }
  return true;
}

std::variant<DecodedFlac, FlacError> Decoder::run() {
  if (stream_.size() < 42 || stream_[0] != 'f' || stream_[1] != 'L' || stream_[2] != 'a' || stream_[3] != 'C') {
    return FlacError{"not a FLAC stream"};
  }
  std::size_t offset = 0;
  if (!metadata(offset)) return FlacError{error_};
  result_.channels.assign(channels_, {});
  reader_.seek_byte(offset);
  // A stream longer than the cap is decoded up to it: nothing longer is kept anyway.
  const std::size_t cap = std::min(max_frames_, 2 * max_frames_ / channels_);
  // Room for the length the stream claims, within the cap and within 16
  // samples a byte of the stream really held, so that a short hostile file
  // cannot make a large reservation; a real stream then decodes without
  // moving its samples as they grow.
  const std::size_t plausible = (stream_.size() - offset) * 16 / channels_;
  const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(total_samples_, std::min(cap, plausible)));
  for (auto& channel : result_.channels) channel.reserve(expected);
  while (reader_.bits_left() >= 16 && result_.channels[0].size() < cap) {
    if (total_samples_ != 0 && result_.channels[0].size() >= total_samples_) break;
    if (!frame()) return FlacError{error_};
  }
  return std::move(result_);
}

}  // namespace

std::span<const std::uint8_t> skip_id3v2(std::span<const std::uint8_t> b) {
  // "ID3", version, revision, flags, a size of four 7-bit bytes; a footer of
  // ten more bytes when flag 0x10 is set. Taggers may put several in a row.
  while (b.size() >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3' && b[3] != 0xFF && b[4] != 0xFF &&
         ((b[6] | b[7] | b[8] | b[9]) & 0x80) == 0) {
    const std::uint64_t size = std::uint64_t{b[6]} << 21 | std::uint64_t{b[7]} << 14 | b[8] << 7 | b[9];
    const std::uint64_t whole = 10 + size + ((b[5] & 0x10) ? 10 : 0);
    if (whole > b.size()) break;
    b = b.subspan(static_cast<std::size_t>(whole));
  }
  return b;
}

std::variant<DecodedFlac, FlacError> decode_flac(std::span<const std::uint8_t> stream, std::size_t max_frames) {
  return Decoder(skip_id3v2(stream), max_frames).run();
}

}  // namespace caverla::ir
