#include "tonewright/app/bridge/wavetable_lookup.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <tuple>
#include <vector>

#include "tonewright/app/store/banks_dir.h"
#include "tonewright/engine/src/datadir/data_dir.h"

namespace tonewright {
namespace {

std::string origin_label(const WavetableSource& e) {
  switch (e.kind) {
    case WavetableKind::Factory:
      return "Hydra";
    case WavetableKind::Sq80:
      return !e.index || *e.index < 32 ? "ESQ1" : "SQ8";
    case WavetableKind::Waldorf:
      return "Wave";
    case WavetableKind::Ppg:
      return "PPG";
    default:
      return "Other";
  }
}

std::string unicode_lower(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace

const WavetableCatalog& wavetable_catalog() {
  static const WavetableCatalog catalog = [] {
    // The patch-banks folder's "Wavetables" first, then the data folder's;
    // only folders that exist count.
    std::vector<std::filesystem::path> folders;
    if (auto banks = find_patch_banks_dir()) folders.push_back(*banks / "Wavetables");
    folders.push_back(synth_data_dir() / "wavetables");
    std::erase_if(folders, [](const std::filesystem::path& f) {
      std::error_code ec;
      return !std::filesystem::is_directory(f, ec);
    });
    return make_wavetable_catalog(folders);
  }();
  return catalog;
}

std::optional<std::string> wavetable_name(std::uint64_t index) {
  const WavetableCatalog& catalog = wavetable_catalog();
  if (index >= catalog.size()) return std::nullopt;
  return catalog[index].name;
}

WavetablePick random_wavetable_entry(const WavetableCatalog& catalog) {
  std::uint64_t seed = 0;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  if (now.count() >= 0) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs);
    seed = static_cast<std::uint64_t>(secs.count()) ^ static_cast<std::uint64_t>(nanos.count());
  }
  const std::size_t i = pick_random_index(catalog.size(), seed);
  WavetablePick pick;
  pick.index = i;
  if (i < catalog.size()) pick.name = catalog[i].name;
  return pick;
}

WavetablePick random_wavetable_entry() { return random_wavetable_entry(wavetable_catalog()); }

std::vector<WavetableGroup> list_wavetable_groups(const WavetableCatalog& catalog) {
  std::vector<WavetableGroup> groups;
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const WavetableSource& e = catalog[i];
    std::string origin = origin_label(e);
    std::string folder(wavetable_source_short_name(e));
    std::string name = wavetable_source_sort_key(e);
    auto same = [&](const WavetableGroup& g) { return g.origin == origin && g.folder == folder && g.name == name; };
    auto found = std::find_if(groups.begin(), groups.end(), same);
    if (found == groups.end()) {
      groups.push_back(WavetableGroup{std::move(origin), std::move(folder), std::move(name), {}});
      found = groups.end() - 1;
    }
    found->entries.push_back(WavetableEntry{i, e.name, std::string(wavetable_source_family_name(e))});
  }
  std::vector<std::pair<std::string, std::string>> keys;
  keys.reserve(groups.size());
  for (const WavetableGroup& g : groups) keys.emplace_back(unicode_lower(g.folder), unicode_lower(g.name));
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<WavetableGroup> sorted;
  sorted.reserve(groups.size());
  for (std::size_t i : order) sorted.push_back(std::move(groups[i]));
  return sorted;
}

std::vector<WavetableGroup> list_wavetable_groups() { return list_wavetable_groups(wavetable_catalog()); }

WavetableInfo wavetable_info(const WavetableCatalog& catalog, std::uint64_t index) {
  WavetableInfo info;
  info.index = index;
  if (index >= catalog.size()) {
    info.error = "wavetable " + std::to_string(index) + " is out of range";
    return info;
  }
  info.name = catalog[index].name;
  Outcome<WaveData> wave = catalog_wavetable(catalog, static_cast<std::size_t>(index));
  if (!wave) {
    info.error = wave.error;
    return info;
  }
  info.table = std::make_shared<const MipWavetable>(build_mip_wavetable(*wave.value));
  return info;
}

WavetableInfo wavetable_info(std::uint64_t index) { return wavetable_info(wavetable_catalog(), index); }

void resolve_wavetable_refs(std::vector<OscDto>& oscillators, const WavetableCatalog& catalog) {
  for (OscDto& o : oscillators) {
    auto n = wavetable_source_parse(o.source);
    if (!n) continue;
    const std::string* entry = *n < catalog.size() ? &catalog[*n].name : nullptr;
    if (o.wtName.empty()) {
      if (entry) o.wtName = *entry;
      continue;
    }
    if (entry && *entry == o.wtName) continue;
    auto named = std::find_if(catalog.begin(), catalog.end(), [&](const WavetableSource& e) { return e.name == o.wtName; });
    if (named != catalog.end()) o.source = format_wavetable_source(static_cast<std::uint64_t>(named - catalog.begin()));
  }
}

void resolve_wavetable_refs(std::vector<OscDto>& oscillators) { resolve_wavetable_refs(oscillators, wavetable_catalog()); }

}  // namespace tonewright
