#include "caverla/engine/src/ir/pack.h"

#include <cstring>

#include "base/text/text.h"

namespace caverla::ir {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

}  // namespace

std::variant<IrPack, std::string> IrPack::open(std::span<const std::uint8_t> image) {
  static const std::uint8_t kMagic[8] = {'T', 'U', 'L', 'V', 'E', 'X', '1', 0};
  if (image.size() < 64 || std::memcmp(image.data(), kMagic, 8) != 0) return std::string("not an IR pack");
  const std::uint32_t version = le32(image.data() + 8);
  if (version != 1) return "IR pack version " + std::to_string(version) + " is not supported";
  IrPack pack;
  pack.image_ = image;
  pack.entry_count_ = le32(image.data() + 12);
  pack.category_count_ = le32(image.data() + 16);
  pack.entry_table_ = le32(image.data() + 20);
  pack.category_table_ = le32(image.data() + 24);
  pack.string_pool_ = le32(image.data() + 28);
  return pack;
}

bool IrPack::record_inside(std::uint32_t index) const {
  return std::uint64_t{entry_table_} + 24ull * index + 24 <= image_.size();
}

std::string IrPack::pool_text(std::uint64_t offset, std::uint64_t length) const {
  const std::uint64_t at = std::uint64_t{string_pool_} + offset;
  if (at + length > image_.size()) return {};
  const std::uint8_t* p = image_.data() + at;
  const std::string_view text(reinterpret_cast<const char*>(p), length);
  if (!tramsel::base::text::is_valid_utf8(text)) return {};
  return std::string(text);
}

std::string IrPack::entry_name(std::uint32_t index) const {
  const std::uint8_t* r = image_.data() + entry_table_ + 24ull * index;
  return pool_text(le32(r), le32(r + 4));
}

std::optional<IrPackEntry> IrPack::entry(std::uint32_t index) const {
  if (index >= entry_count_ || !record_inside(index)) return std::nullopt;
  const std::uint8_t* r = image_.data() + entry_table_ + 24ull * index;
  const std::uint64_t data = le32(r + 8), length = le32(r + 12);
  if (data + length > image_.size()) return std::nullopt;
  IrPackEntry e;
  e.name = entry_name(index);
  e.data = image_.subspan(data, length);
  e.category = static_cast<std::uint16_t>(le16(r + 16));
  e.channels = static_cast<std::uint16_t>(le16(r + 18));
  e.frames = le32(r + 20);
  return e;
}

std::optional<std::uint32_t> IrPack::find(std::string_view name) const {
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t i = 0; i < entry_count_ && record_inside(i); ++i) {
      const std::string candidate = entry_name(i);
      if (pass == 0 ? candidate == name : tramsel::base::text::equals_ascii_nocase(candidate, name)) return i;
    }
  }
  return std::nullopt;
}

std::vector<std::string> IrPack::categories() const {
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < category_count_; ++i) {
    const std::uint64_t at = std::uint64_t{category_table_} + 4ull * i;
    // A damaged count must not fill memory with empty names: the table ends
    // where the image does.
    if (at + 4 > image_.size()) break;
    names.push_back(pool_text(le16(image_.data() + at), le16(image_.data() + at + 2)));
  }
  return names;
}

}  // namespace caverla::ir
