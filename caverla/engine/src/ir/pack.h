// Read-only view of an impulse pack image ("TULVEX1"): a header, an entry
// table, a category table, a string pool and one FLAC stream per entry.
// Every offset is checked when it is read, so a damaged image yields absent
// entries and empty names, never a read outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace caverla::ir {

struct IrPackEntry {
  std::string name;
  std::span<const std::uint8_t> data;
  std::uint16_t category = 0;
  std::uint16_t channels = 0;
  std::uint32_t frames = 0;
};

class IrPack {
 public:
  static std::variant<IrPack, std::string> open(std::span<const std::uint8_t> image);

  std::uint32_t entry_count() const { return entry_count_; }
  std::optional<IrPackEntry> entry(std::uint32_t index) const;
  // First entry with exactly that name, else the first equal ignoring ASCII case.
  std::optional<std::uint32_t> find(std::string_view name) const;
  // Names in table order; a name outside the image or not UTF-8 is empty,
  // and the list stops at the first record beyond the image.
  std::vector<std::string> categories() const;
  std::span<const std::uint8_t> image() const { return image_; }

 private:
  bool record_inside(std::uint32_t index) const;
  std::string pool_text(std::uint64_t offset, std::uint64_t length) const;
  std::string entry_name(std::uint32_t index) const;

  std::span<const std::uint8_t> image_;
  std::uint32_t entry_count_ = 0, category_count_ = 0;
  std::uint32_t entry_table_ = 0, category_table_ = 0, string_pool_ = 0;
};

// The pack built into the plug-in, opened once on first use by any thread;
// nothing when the image is missing or damaged.
const IrPack* factory_pack();

}  // namespace caverla::ir
