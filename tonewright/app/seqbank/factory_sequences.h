// The 500 factory step sequences: generated on first use from 20 style
// records and a seeded SplitMix64 stream per entry, identical on every
// machine and in every run, then kept read-only for the life of the process.
//
//   const auto& bank = factory_sequence_bank();   // 25 entries a style, style-major
//   SeqDto s = bank[7].seq;
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/app/patch/records.h"

namespace tonewright {

struct FactorySequence {
  std::string name;  // two words, as in the sequence's own `name`
  SeqDto seq;
  std::string genre;  // the style's name
};

inline constexpr std::size_t kFactorySequenceCount = 500;
inline constexpr std::size_t kSequenceStyleCount = 20;

// Built once, safely for concurrent first callers; later calls only read it.
const std::vector<FactorySequence>& factory_sequence_bank();
std::vector<FactorySequence> build_factory_sequences();

// The style names in order, which are also the library's genre list.
std::vector<std::string> sequence_style_names();

// One SplitMix64 step.
std::uint64_t splitmix64_next(std::uint64_t& state);

}  // namespace tonewright
