// The wavetable catalogue put to work for the panel and the engine builder: a
// random pick, the browser's grouped listing, one entry with its band-limited
// table, and keeping a document's "wt:<n>" sources on the table their name
// says. Each call without a catalogue uses the process-wide one, built on
// first use (the built-in tables, then the wavetable files of the patch-banks
// folder's "Wavetables" and of the data folder's "wavetables").
//
//   auto info = wavetable_info(12);
//   if (info.table) cache[12] = std::move(info.table);   // else info.error
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tonewright/app/patch/records.h"
#include "tonewright/engine/src/osc/catalog.h"

namespace tonewright {

// The process-wide catalogue; later calls only read it.
const WavetableCatalog& wavetable_catalog();

struct WavetablePick {
  std::uint64_t index = 0;
  std::string name;
};

struct WavetableEntry {
  std::uint64_t index = 0;
  std::string name;
  std::string note;
};

struct WavetableGroup {
  std::string origin;  // "Hydra", "ESQ1", "SQ8", "Wave", "PPG" or "Other"
  std::string folder;
  std::string name;
  std::vector<WavetableEntry> entries;
};

struct WavetableInfo {
  std::string name;
  std::uint64_t index = 0;
  std::shared_ptr<const MipWavetable> table;  // none on failure
  std::string error;
};

// A copy of an entry's name; none for a number past the catalogue's end.
std::optional<std::string> wavetable_name(std::uint64_t index);

// A fresh pick from the wall clock on every call.
WavetablePick random_wavetable_entry();
WavetablePick random_wavetable_entry(const WavetableCatalog& catalog);

// Groups by origin, folder and group name, sorted by folder then group
// (lower-cased, stable); entries in catalogue order.
std::vector<WavetableGroup> list_wavetable_groups();
std::vector<WavetableGroup> list_wavetable_groups(const WavetableCatalog& catalog);

// Generates (or reads) one entry and band-limits it.
WavetableInfo wavetable_info(std::uint64_t index);
WavetableInfo wavetable_info(const WavetableCatalog& catalog, std::uint64_t index);

// Points each "wt:<n>" source at the entry its `wtName` names (filling an
// empty name from the entry), so a patch keeps its table when the catalogue's
// user files change.
void resolve_wavetable_refs(std::vector<OscDto>& oscillators);
void resolve_wavetable_refs(std::vector<OscDto>& oscillators, const WavetableCatalog& catalog);

}  // namespace tonewright
