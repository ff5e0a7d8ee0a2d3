#include "tonewright/app/fxorder/fx_order.h"

#include <algorithm>

#include "base/text/text.h"

namespace tonewright {
namespace {

constexpr std::array<std::string_view, kFxKindCount> kNames = {
    "chorus", "flanger", "phaser", "dist",  "amp", "lofi", "rotary",
    "tremolo", "vibrato", "wah",   "eq",    "echo", "bbd", "reverb"};

struct Alias {
  std::string_view name;
  std::uint8_t kind;
};
constexpr Alias kAliases[] = {
    {"distortion", 3},   {"rig", 4},       {"guitar", 4},   {"delay", 11},
    {"analog", 12},      {"bucket", 12},   {"bbddelay", 12}, {"bbd_delay", 12},
    {"bucketbrigade", 12},
};

// Length in bytes of a Unicode white-space character starting at `s`, or 0.
// Covers the White_Space property: ASCII controls 9-13 and space, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t space_at(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (s.size() >= 2 && c == 0xc2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;
  if (s.size() >= 3) {
    if (c == 0xe1 && b(1) == 0x9a && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xe2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8a) || b(2) == 0xa8 || b(2) == 0xa9 || b(2) == 0xaf))
      return 3;
    if (c == 0xe2 && b(1) == 0x81 && b(2) == 0x9f) return 3;  // U+205F
    if (c == 0xe3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  }
  return 0;
}

// Length of a white-space character that ends `s`, or 0.
std::size_t space_before_end(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (space_at(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view trim_unicode_space(std::string_view s) {
  while (std::size_t n = space_at(s)) s.remove_prefix(n);
  while (std::size_t n = space_before_end(s)) s.remove_suffix(n);
  return s;
}

template <typename Piece>
FxChain resolve(std::span<const Piece> pieces) {
  std::vector<std::uint8_t> chain;
  chain.reserve(kFxKindCount);
  std::array<bool, kFxKindCount> placed{};
  for (const Piece& piece : pieces) {
    std::uint8_t kind = fx_kind_parse(piece);
    if (kind == kNoFxKind || placed[kind]) continue;
    placed[kind] = true;
    chain.push_back(kind);
  }
  for (std::uint8_t kind = 0; kind < kFxKindCount; ++kind) {
    if (placed[kind]) continue;
    auto at = chain.begin();
    for (int before = kind - 1; before >= 0; --before) {
      auto found = std::find(chain.begin(), chain.end(), before);
      if (found != chain.end()) {
        at = found + 1;
        break;
      }
    }
    chain.insert(at, kind);
    placed[kind] = true;
  }
  FxChain out{};
  std::copy(chain.begin(), chain.end(), out.begin());
  return out;
}

}  // namespace

std::string_view fx_kind_name(std::uint8_t kind) {
  return kind < kFxKindCount ? kNames[kind] : std::string_view{};
}

std::uint8_t fx_kind_parse(std::string_view text) {
  const std::string name = tramsel::base::text::ascii_lower(trim_unicode_space(text));
  for (const Alias& alias : kAliases)
    if (name == alias.name) return alias.kind;
  for (std::uint8_t kind = 0; kind < kFxKindCount; ++kind)
    if (name == kNames[kind]) return kind;
  return kNoFxKind;
}

FxChain parse_fx_order(std::span<const std::string_view> pieces) { return resolve(pieces); }
FxChain parse_fx_order(std::span<const std::string> pieces) { return resolve(pieces); }

std::vector<std::string> default_fx_order() {
  return std::vector<std::string>(kNames.begin(), kNames.end());
}

std::vector<std::string> fx_chain_names(const FxChain& chain) {
  std::vector<std::string> names;
  names.reserve(chain.size());
  for (std::uint8_t kind : chain) names.emplace_back(fx_kind_name(kind));
  return names;
}

}  // namespace tonewright
