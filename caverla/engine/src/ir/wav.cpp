#include "caverla/engine/src/ir/wav.h"

#include <cstring>

#include "base/wave/wave.h"
#include "caverla/engine/src/ir/flac.h"

namespace caverla::ir {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

using tramsel::base::wave::kExtensible;
using tramsel::base::wave::kFloat;
using tramsel::base::wave::kPcm;

}  // namespace

bool looks_like_wav(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return false;
  return std::memcmp(bytes.data(), "RIFF", 4) == 0 || std::memcmp(bytes.data(), "RF64", 4) == 0 ||
         std::memcmp(bytes.data(), "BW64", 4) == 0;
}

std::variant<DecodedIr, std::string> read_wav(std::span<const std::uint8_t> bytes) {
  if (!looks_like_wav(bytes)) return std::string("not a WAV file");
  if (std::memcmp(bytes.data(), "RIFF", 4) != 0) {
    return std::string("WAV: the RF64 form of WAV is not supported");
  }
  std::uint32_t format = 0, channels = 0, rate = 0, bits = 0, block_align = 0;
  bool have_format = false;
  const std::uint8_t* data = nullptr;
  std::uint64_t data_size = 0;
  std::uint64_t offset = 12;
  while (offset + 8 <= bytes.size()) {
    const std::uint8_t* chunk = bytes.data() + offset;
    const std::uint64_t size = le32(chunk + 4);
    const std::uint64_t body = offset + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || body + size > bytes.size()) return std::string("WAV: the format chunk is damaged");
      const std::uint8_t* f = bytes.data() + body;
      format = le16(f);
      channels = le16(f + 2);
      rate = le32(f + 4);
      block_align = le16(f + 12);
      bits = le16(f + 14);
      // An extensible header names integer or float samples in its sub-format.
      format = tramsel::base::wave::sample_format(bytes.subspan(body, size));
      if (format == kExtensible) return std::string("WAV: the format chunk is damaged");
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = bytes.data() + body;
      // A streamed file may state a size beyond its end: keep what is there.
      data_size = std::min<std::uint64_t>(size, bytes.size() - body);
      break;
    }
    offset = body + size + (size & 1);
  }
  if (!have_format) return std::string("WAV: no format chunk");
  if (!data) return std::string("WAV: no data chunk");
  const bool supported = (format == kPcm && (bits == 16 || bits == 24 || bits == 32)) ||
                         (format == kFloat && bits == 32);
  if (!supported) return std::string("WAV: only 16, 24 and 32-bit PCM and 32-bit float samples are supported");
  if (channels == 0 || channels > 8) return std::string("WAV: unsupported channel count");
  const std::uint32_t bytes_per_sample = bits / 8;
  if (block_align != bytes_per_sample * channels) return std::string("WAV: the format chunk is damaged");
  const std::uint64_t frames = std::min<std::uint64_t>(data_size / block_align, kMaxFlacFrames);
  if (frames == 0) return std::string("the file holds no samples");
  DecodedIr out;
  out.rate = static_cast<float>(rate);
  out.channels.resize(channels);
  for (auto& c : out.channels) c.resize(frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      const std::uint8_t* p = data + i * block_align + c * bytes_per_sample;
      float v = 0.0f;
      if (format == kFloat) {
        std::uint32_t raw = le32(p);
        std::memcpy(&v, &raw, 4);
        if (!(v == v) || v > 1e4f || v < -1e4f) v = 0.0f;  // damaged samples must not reach the convolver
      } else if (bits == 16) {
        v = static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
      } else if (bits == 24) {
        const std::int32_t s = static_cast<std::int32_t>((le16(p) | std::uint32_t{p[2]} << 16) << 8) >> 8;
        v = static_cast<float>(s) / 8388608.0f;
      } else {
        v = static_cast<float>(static_cast<std::int32_t>(le32(p))) / 2147483648.0f;
      }
      out.channels[c][i] = v;
    }
  }
  return out;
}

}  // namespace caverla::ir
