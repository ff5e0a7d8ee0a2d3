#include "base/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace tramsel::base {

AssetTable::AssetTable(const Entry* entries, std::size_t count, const unsigned char* blob)
    : entries_(entries), count_(count), blob_(blob) {}

Asset AssetTable::at(std::size_t i) const {
  const Entry& e = entries_[i];
  return Asset{e.path, e.mime, {blob_ + e.offset, e.compressed}, e.size};
}

std::optional<Asset> AssetTable::find(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const Entry* end = entries_ + count_;
  const Entry* it = std::lower_bound(entries_, end, path, [](const Entry& e, std::string_view p) {
    return std::string_view(e.path) < p;
  });
  if (it == end || std::string_view(it->path) != path) return std::nullopt;
  return at(static_cast<std::size_t>(it - entries_));
}

std::vector<std::string_view> AssetTable::paths() const {
  std::vector<std::string_view> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.emplace_back(entries_[i].path);
  return out;
}

std::string AssetTable::inflate(const Asset& asset) {
  // The size comes from the generated table, not from outside input.
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    throw std::runtime_error("embedded asset is damaged: " + std::string(asset.path));
  }
  return out;
}

}  // namespace tramsel::base
