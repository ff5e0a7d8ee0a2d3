// Finding an ASCII text in bytes without regard to ASCII case, at memory
// speed: two of the needle's bytes (the rarest in source text) are compared
// at 16 or 32 positions at once, and only where both agree is the rest
// compared. Bytes outside ASCII only ever match themselves.
//
//   AsciiNoCase f("size_t");
//   bool hit = f.in(bytes.data(), bytes.size());
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace penwick {

class AsciiNoCase {
 public:
  AsciiNoCase() = default;
  explicit AsciiNoCase(std::string_view needle);  // ASCII; lower-cased here
  static constexpr std::size_t npos = std::size_t(-1);
  // Where the needle first occurs in the bytes (0 for an empty needle), or npos.
  std::size_t find(const char* bytes, std::size_t n) const;
  bool in(const char* bytes, std::size_t n) const { return find(bytes, n) != npos; }
  std::size_t size() const { return low_.size(); }
  // Whether the needle starts at `at` (which has room for it).
  bool matches_at(const char* at) const;

 private:
  std::string low_;
  std::size_t a_ = 0, b_ = 0;  // the two compared positions, a_ < b_ unless the needle is one byte
  unsigned char fold_a_ = 0, fold_b_ = 0;  // 0x20 for letters: set on the text's byte before comparing
};

}  // namespace penwick
