// The fourteen effect kinds of the rack, their canonical names, and the
// resolution that turns any list of names into a chain holding every kind
// exactly once.
//
//   FxChain chain = parse_fx_order({"reverb", "chorus"});  // reverb first
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonewright {

inline constexpr std::size_t kFxKindCount = 14;
// What fx_kind_parse gives for a text that names no kind.
inline constexpr std::uint8_t kNoFxKind = 255;

// Kind numbers 0..13 in processing order; every kind occurs once.
using FxChain = std::array<std::uint8_t, kFxKindCount>;

// Canonical name of kind 0..13 ("chorus" .. "reverb"); empty for other numbers.
std::string_view fx_kind_name(std::uint8_t kind);

// The kind a name stands for: trimmed of Unicode white space, ASCII letters
// folded, aliases ("delay", "rig", "bucket" ...) taken; kNoFxKind otherwise.
std::uint8_t fx_kind_parse(std::string_view text);

// Takes the pieces in order (unknown names and repeats skipped), then inserts
// every missing kind right after its nearest predecessor in kind order.
FxChain parse_fx_order(std::span<const std::string_view> pieces);
FxChain parse_fx_order(std::span<const std::string> pieces);

// The fourteen canonical names in kind order: the default chain.
std::vector<std::string> default_fx_order();
// The canonical names of a resolved chain, in chain order.
std::vector<std::string> fx_chain_names(const FxChain& chain);

}  // namespace tonewright
