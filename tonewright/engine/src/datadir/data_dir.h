// Where the synthesizer keeps its user data (patch library, FX presets,
// SoundFont settings, user wavetables), and the random pick of a list entry
// that the random-wavetable command uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tonewright {

// TONEWRIGHT_DATA_DIR when set (as given), else "tonewright" in the roaming
// application-data folder, else "tonewright" in the temporary folder. Creates
// nothing and never fails.
std::filesystem::path synth_data_dir();

// An index below `length` from one SplitMix64 step of `state`; 0 and the state
// untouched for an empty list.
std::size_t pick_random_index(std::size_t length, std::uint64_t& state);

}  // namespace tonewright
