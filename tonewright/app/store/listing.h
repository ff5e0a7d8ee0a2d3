// The listing of every patch file of the converted, factory and Users trees,
// each with a bit set of the synthesizer sections it really uses, for the
// page's browser. Nothing is cached: each call counts and reads all again,
// reporting its progress as it goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tonewright/app/patch/patch_file.h"

namespace tonewright {

struct PatchListEntry {
  std::string path, name, category, mood, designer, bank;
  std::uint64_t slot = 0;
  std::string folder;  // below the Users root; empty elsewhere
  bool owned = false;
  std::uint32_t flags = 0;
};

// The page's names for the bits of `flags`.
enum PatchFlag : std::uint32_t {
  kFlagAnalog = 1u << 0,
  kFlagShimmer = 1u << 1,
  kFlagSupersaw = 1u << 2,
  kFlagNoise = 1u << 3,
  kFlagKarp = 1u << 4,
  kFlagMotion = 1u << 5,
  kFlagFmOsc = 1u << 6,
  kFlagFmMod = 1u << 7,
  kFlagParticles = 1u << 8,
  kFlagHydra = 1u << 9,
  kFlagEsq1 = 1u << 10,
  kFlagSq8 = 1u << 11,
  kFlagWave = 1u << 12,
  kFlagPpg = 1u << 13,
  kFlagOther = 1u << 14,
};

// The summary bits of a patch document's JSON text; 0 when its summary does not read.
std::uint32_t patch_flags(std::string_view params);

// Called with ("listing" or "done", done, total).
using ListingProgressFn = std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total)>;

// The readable patch files of one tree in path order; `progress(i, n)`
// before every max(1, n / 100)-th file and once at the end.
std::vector<std::pair<std::filesystem::path, PatchFileRecord>> read_patch_tree(
    const std::filesystem::path& root, const std::function<void(std::uint64_t, std::uint64_t)>& progress);

std::vector<PatchListEntry> list_qelpatches(const ListingProgressFn& progress);

}  // namespace tonewright
