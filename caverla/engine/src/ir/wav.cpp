#include "caverla/engine/src/ir/wav.h"

#include <cstring>
#include <memory>
#include <optional>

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

namespace {

// What read_wav learns before the samples: their format and where they lie.
struct Layout {
  std::uint32_t format = 0, channels = 0, rate = 0, bits = 0, block_align = 0;
  std::uint64_t data_at = 0, frames = 0;
};

// The header checks of read_wav on the first bytes `head` of a file of
// `file_size` bytes; nothing when the head ends before the data chunk's
// header or inside the format chunk, so that more of the file is needed.
std::optional<std::variant<Layout, std::string>> read_layout(std::span<const std::uint8_t> head,
                                                             std::uint64_t file_size) {
  if (!looks_like_wav(head)) return std::string("not a WAV file");
  if (std::memcmp(head.data(), "RIFF", 4) != 0) {
    return std::string("WAV: the RF64 form of WAV is not supported");
  }
  Layout l;
  std::uint32_t format = 0;
  bool have_format = false, have_data = false;
  std::uint64_t data_size = 0;
  std::uint64_t offset = 12;
  while (offset + 8 <= file_size) {
    if (offset + 8 > head.size()) return std::nullopt;
    const std::uint8_t* chunk = head.data() + offset;
    const std::uint64_t size = le32(chunk + 4);
    const std::uint64_t body = offset + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || body + size > file_size) return std::string("WAV: the format chunk is damaged");
      if (body + size > head.size()) return std::nullopt;
      const std::uint8_t* f = head.data() + body;
      l.channels = le16(f + 2);
      l.rate = le32(f + 4);
      l.block_align = le16(f + 12);
      l.bits = le16(f + 14);
      // An extensible header names integer or float samples in its sub-format.
      format = tramsel::base::wave::sample_format(head.subspan(body, size));
      if (format == kExtensible) return std::string("WAV: the format chunk is damaged");
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      l.data_at = body;
      // A streamed file may state a size beyond its end: keep what is there.
      data_size = std::min<std::uint64_t>(size, file_size - body);
      have_data = true;
      break;
    }
    offset = body + size + (size & 1);
  }
  if (!have_format) return std::string("WAV: no format chunk");
  if (!have_data) return std::string("WAV: no data chunk");
  l.format = format;
  const bool supported = (format == kPcm && (l.bits == 16 || l.bits == 24 || l.bits == 32)) ||
                         (format == kFloat && l.bits == 32);
  if (!supported) return std::string("WAV: only 16, 24 and 32-bit PCM and 32-bit float samples are supported");
  if (l.channels == 0 || l.channels > 8) return std::string("WAV: unsupported channel count");
  const std::uint32_t bytes_per_sample = l.bits / 8;
  if (l.block_align != bytes_per_sample * l.channels) return std::string("WAV: the format chunk is damaged");
  l.frames = std::min<std::uint64_t>(data_size / l.block_align, kMaxFlacFrames);
  if (l.frames == 0) return std::string("the file holds no samples");
  return l;
}

DecodedIr sized_for(const Layout& l) {
  DecodedIr out;
  out.rate = static_cast<float>(l.rate);
  out.channels.resize(l.channels);
  for (auto& c : out.channels) c.resize(l.frames);
  return out;
}

// Frames first ... first + count - 1 of the file, whose bytes start at `data`.
void decode_frames(const Layout& l, const std::uint8_t* data, std::uint64_t first, std::uint64_t count,
                   DecodedIr& out) {
  const std::uint32_t bytes_per_sample = l.bits / 8;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t i = first + k;
    for (std::uint32_t c = 0; c < l.channels; ++c) {
      const std::uint8_t* p = data + k * l.block_align + c * bytes_per_sample;
      float v = 0.0f;
      if (l.format == kFloat) {
        std::uint32_t raw = le32(p);
        std::memcpy(&v, &raw, 4);
        if (!(v == v) || v > 1e4f || v < -1e4f) v = 0.0f;  // damaged samples must not reach the convolver
      } else if (l.bits == 16) {
        v = static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
      } else if (l.bits == 24) {
        const std::int32_t s = static_cast<std::int32_t>((le16(p) | std::uint32_t{p[2]} << 16) << 8) >> 8;
        v = static_cast<float>(s) / 8388608.0f;
      } else {
        v = static_cast<float>(static_cast<std::int32_t>(le32(p))) / 2147483648.0f;
      }
      out.channels[c][i] = v;
    }
  }
}

}  // namespace

std::variant<DecodedIr, std::string> read_wav(std::span<const std::uint8_t> bytes) {
  auto layout = read_layout(bytes, bytes.size());  // the head is the whole file: never short
  if (auto* error = std::get_if<std::string>(&*layout)) return std::move(*error);
  const Layout& l = std::get<Layout>(*layout);
  DecodedIr out = sized_for(l);
  decode_frames(l, bytes.data() + l.data_at, 0, l.frames, out);
  return out;
}

std::variant<DecodedIr, std::string, WavNeedsWholeFile> read_wav_pieces(std::uint64_t file_size,
                                                                        const WavReadAt& read) {
  // A piece holds whole frames; the first one is the head as well.
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
  const auto head_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kPiece));
  if (!read(piece.get(), 0, head_size)) return WavNeedsWholeFile{true};
  auto layout = read_layout(std::span<const std::uint8_t>(piece.get(), head_size), file_size);
  if (!layout) return WavNeedsWholeFile{false};
  if (auto* error = std::get_if<std::string>(&*layout)) return std::move(*error);
  const Layout& l = std::get<Layout>(*layout);
  DecodedIr out = sized_for(l);
  const std::uint64_t per_piece = kPiece / l.block_align;
  for (std::uint64_t first = 0; first < l.frames; first += per_piece) {
    const std::uint64_t count = std::min(per_piece, l.frames - first);
    if (!read(piece.get(), l.data_at + first * l.block_align, static_cast<std::size_t>(count * l.block_align)))
      return WavNeedsWholeFile{true};
    decode_frames(l, piece.get(), first, count, out);
  }
  return out;
}

}  // namespace caverla::ir
