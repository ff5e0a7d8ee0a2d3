#include "caverla/engine/src/ir/qelir.h"

#include <cmath>
#include <cstring>

#include "caverla/engine/src/ir/flac.h"

namespace caverla::ir {
namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::variant<DecodedIr, std::string> read_qelir(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t kMagic[8] = {'Q', 'E', 'L', 'I', 'R', '1', 0, 0};
  if (bytes.size() < 32 || std::memcmp(bytes.data(), kMagic, 8) != 0) return std::string("not a .qelir file");
  const unsigned version = unsigned(bytes[8]) | unsigned(bytes[9]) << 8;
  if (version != 1) return ".qelir version " + std::to_string(version) + " is not supported";
  float rate = 0.0f;
  const std::uint32_t rate_bits = le32(bytes.data() + 12);
  std::memcpy(&rate, &rate_bits, 4);
  const std::uint64_t payload = le32(bytes.data() + 20);
  if (32 + payload > bytes.size()) return std::string(".qelir is truncated");
  auto decoded = decode_flac(bytes.subspan(32, payload));
  if (auto* error = std::get_if<FlacError>(&decoded)) return error->message;
  auto& flac = std::get<DecodedFlac>(decoded);
  DecodedIr out;
  out.rate = rate;
  const float scale = std::ldexp(1.0f, -static_cast<int>(flac.bits_per_sample) + 1);
  out.channels.reserve(flac.channels.size());
  for (const auto& channel : flac.channels) {
    std::vector<float> samples(channel.size());
    for (std::size_t i = 0; i < channel.size(); ++i) samples[i] = static_cast<float>(channel[i]) * scale;
    out.channels.push_back(std::move(samples));
  }
  return out;
}

}  // namespace caverla::ir
