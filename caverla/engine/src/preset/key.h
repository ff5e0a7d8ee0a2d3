// The text key by which the preset tree, loading, renaming and favourites
// address a stored preset: the root word ("Users" or "factory"), the
// category (its "/" are folder levels) and the name, joined by "/". A "/" in
// the name and every "\" are escaped with "\", so no two presets share a key;
// keys written before that (plainly joined) are still resolved.
//
//   preset_key(p, true)   // "Users/Small Rooms/Warm Room"
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "caverla/engine/src/preset/records.h"

namespace caverla {

struct StoredPreset {
  const Preset* preset;
  bool user;  // the user's own folder, not the factory's
};

std::string preset_key(const Preset& preset, bool user);

// The entry `key` names: the one whose key it is, else the first whose
// plainly joined key (the form stored before names were escaped) it is;
// null when none.
const StoredPreset* resolve_preset_key(std::string_view key, std::span<const StoredPreset> entries);

}  // namespace caverla
