#include "tonewright/app/store/listing.h"

#include <algorithm>

#include "base/text/text.h"
#include "tonewright/app/bridge/wavetable_lookup.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/app/store/walks.h"
#include "tonewright/engine/src/osc/catalog.h"
#include "tonewright/engine/src/osc/fm_routing.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;

namespace {

bool sounds(const OscT& o) { return o.on && o.level > 0; }

std::uint32_t family_flag(const WavetableSource& e) {
  switch (e.kind) {
    case WavetableKind::Factory:
      return kFlagHydra;
    case WavetableKind::Sq80:
      return !e.index || *e.index <= 31 ? kFlagEsq1 : kFlagSq8;
    case WavetableKind::Waldorf:
      return kFlagWave;
    case WavetableKind::Ppg:
      return kFlagPpg;
    default:
      return kFlagOther;
  }
}

std::string folder_below_users(const fs::path& file, const fs::path& users) {
  auto f = file.begin();
  for (auto u = users.begin(); u != users.end(); ++u, ++f) {
    if (u->empty()) continue;
    if (f == file.end() || *f != *u) return {};
  }
  fs::path rel;
  for (; f != file.end(); ++f) rel /= *f;
  std::string out = text::to_valid_utf8(rel.parent_path().generic_string());
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace

std::uint32_t patch_flags(std::string_view params) {
  auto read = read_traits_text(params);
  if (!read) return 0;
  const Traits& t = *read;
  std::uint32_t flags = 0;
  auto slot_sounds = [&](std::size_t i) { return i < t.oscs.size() && sounds(t.oscs[i]); };
  if (t.afilter.on) flags |= kFlagAnalog;
  if (t.fx.reverbOn && text::equals_ascii_nocase(t.fx.reverbType, "shimmer")) flags |= kFlagShimmer;
  if (slot_sounds(3) || slot_sounds(4) || slot_sounds(5)) flags |= kFlagSupersaw;
  for (const NoiseT& n : t.noise)
    if (n.on && n.level > 0) flags |= kFlagNoise;
  if (slot_sounds(6)) flags |= kFlagKarp;
  if (t.arp.enabled || t.seq.enabled) flags |= kFlagMotion;
  if (slot_sounds(7)) flags |= kFlagFmOsc;
  if (t.fmOn && t.modIndex > 0) {
    const OscFmRouting routing = osc_fm_routing_build(t.algorithm);
    bool modulator = false, carrier = false;
    for (std::size_t i = 0; i < 8 && i < t.oscs.size(); ++i) {
      if (!sounds(t.oscs[i])) continue;
      if (routing.carrierMask[i]) carrier = true;
      else modulator = true;
    }
    if (modulator && carrier) flags |= kFlagFmMod;
  }
  if (t.particle.on) flags |= kFlagParticles;
  bool any_table = false;
  for (const OscT& o : t.oscs) any_table = any_table || (sounds(o) && o.source.starts_with("wt:"));
  if (any_table) {
    const WavetableCatalog& catalog = wavetable_catalog();
    for (const OscT& o : t.oscs) {
      if (!sounds(o)) continue;
      if (auto n = wavetable_source_parse(o.source); n && *n < catalog.size()) flags |= family_flag(catalog[*n]);
    }
  }
  return flags;
}

std::vector<std::pair<fs::path, PatchFileRecord>> read_patch_tree(
    const fs::path& root, const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  std::vector<fs::path> paths;
  collect_patch_files(root, paths);
  std::sort(paths.begin(), paths.end());
  const std::uint64_t n = paths.size();
  const std::uint64_t step = std::max<std::uint64_t>(1, n / 100);
  std::vector<std::pair<fs::path, PatchFileRecord>> out;
  out.reserve(paths.size());
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i % step == 0) progress(i, n);
    PatchFileRead read = read_patch_file(paths[i]);
    if (read) out.emplace_back(std::move(paths[i]), std::move(read.record));
  }
  progress(n, n);
  return out;
}

std::vector<PatchListEntry> list_qelpatches(const ListingProgressFn& progress) {
  const fs::path roots[3] = {converted_dir(), factory_patches_dir(), users_dir()};
  std::uint64_t counts[3], total = 0;
  for (int i = 0; i < 3; ++i) total += counts[i] = count_patch_files(roots[i]);
  progress("listing", 0, total);
  std::vector<PatchListEntry> entries;
  std::uint64_t offset = 0;
  for (int tree = 0; tree < 3; ++tree) {
    auto read = read_patch_tree(roots[tree], [&](std::uint64_t i, std::uint64_t) { progress("listing", offset + i, total); });
    const bool owned = tree == 2;
    for (auto& [path, r] : read) {
      PatchListEntry e;
      e.path = display_path(path);
      e.name = std::move(r.name);
      e.category = std::move(r.category);
      e.mood = std::move(r.mood);
      e.designer = std::move(r.designer);
      e.bank = std::move(r.bank);
      e.slot = r.slot.value_or(0);
      e.owned = owned;
      if (owned) e.folder = folder_below_users(path, roots[2]);
      e.flags = patch_flags(r.params);
      entries.push_back(std::move(e));
    }
    offset += counts[tree];
  }
  progress("done", 1, 1);
  return entries;
}

}  // namespace tonewright
