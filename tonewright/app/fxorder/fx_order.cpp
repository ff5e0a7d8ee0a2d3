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
  const std::string name = tramsel::base::text::ascii_lower(tramsel::base::text::trim_unicode_space(text));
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
