#include "tonewright/plugin/src/lib/builder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <charconv>
#include <cmath>
#include <thread>

#include "base/text/text.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/bridge/wavetable_lookup.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/engine/src/datadir/data_dir.h"
#include "tonewright/engine/src/soundfont/library.h"
#include "tonewright/plugin/src/lib/handover.h"
#include "tonewright/plugin/src/lib/shared.h"

namespace tonewright {

namespace text = tramsel::base::text;

LibraryServices& library_services() {
  // Never destroyed: the background task may still build while a quitting
  // host runs the exit handlers.
  static LibraryServices& services = *new LibraryServices;
  return services;
}

std::unique_ptr<Stack> new_engine_state(EnginePatch block, float final_gain) {
  std::vector<SynthEngine> layers;
  layers.push_back(engine_new(std::move(block)));
  auto stack = std::make_unique<Stack>(stack_new(std::move(layers)));
  stack->stack_gain = 1.24f;
  stack->final_gain = final_gain;
  return stack;
}

// ---- player settings ------------------------------------------------------------

GenSettings gen_settings_from_dto(const GenDto& dto) {
  static constexpr float kMix[kGenLayers] = {110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45};
  GenSettings s;
  for (std::size_t i = 0; i < kGenLayers; ++i) {
    s.mix[i] = i < dto.mix.size() ? dto.mix[i] : kMix[i];
    s.mute[i] = i < dto.mute.size() && dto.mute[i];
    s.norev[i] = i < dto.norev.size() && dto.norev[i];
  }
  s.seed = dto.seed;
  s.autoMinutes = dto.autoMinutes;
  s.tempoRatio = dto.tempoRatio;
  s.volume = dto.volume / 100.0f;
  s.mood = dto.mood / 100.0f;
  s.revMs = dto.revMs;
  s.on = dto.on;
  s.syncTempo = dto.syncTempo;
  s.syncDaw = dto.syncDaw;
  s.light = dto.light;
  s.sea = dto.sea;
  gen_sanitize_settings(s);
  return s;
}

namespace {
// Lists of six sections from before the two extra sections were added.
template <class T>
std::vector<T> widen_six(const std::vector<T>& v, T filler) {
  if (v.size() != 6) return v;
  return {v[0], v[0], v[1], v[2], filler, v[3], v[4], v[5]};
}
}  // namespace

ClsSettings cls_settings_from_dto(const ClsDto& dto) {
  ClsSettings s;
  std::vector<float> mix = widen_six(dto.mix, 100.0f);
  std::vector<bool> mute = dto.mute;
  if (mute.size() == 6) mute = {mute[0], mute[0], mute[1], mute[2], false, mute[3], mute[4], mute[5]};
  for (std::size_t i = 0; i < kClsSections; ++i) {
    s.mix[i] = i < mix.size() ? mix[i] : 100.0f;
    s.mute[i] = i < mute.size() && mute[i];
    s.solo[i] = i < dto.solo.size() && dto.solo[i];
  }
  s.style = dto.style <= 3 ? dto.style : 3;
  s.ensemble = dto.ensemble == 1 ? 1 : dto.ensemble == 2 ? 2 : 0;
  s.seed = dto.seed;
  s.autoMinutes = dto.autoMinutes;
  s.tempoRatio = dto.tempoRatio;
  s.volume = dto.volume / 100.0f;
  s.hall = dto.reverb;
  s.on = dto.on;
  s.syncTempo = dto.syncTempo;
  s.syncDaw = dto.syncDaw;
  s.reverbOn = dto.reverbOn;
  cls_sanitize_settings(s);
  return s;
}

MidiRouting routing_from(const SynthParams& doc) {
  MidiRouting r;
  r.mpe = doc.mpe;
  std::string ch = text::ascii_lower(text::trim_ascii(doc.midiChannel));
  if (ch == "unison") {
    r.unison = true;
    return r;
  }
  std::string_view digits = ch;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  unsigned n = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (!digits.empty() && res.ec == std::errc() && res.ptr == digits.data() + digits.size() && n >= 1 && n <= 16) {
    r.filter = true;
    r.channel = std::uint8_t(n - 1);
  }
  return r;
}

// ---- wavetables and documents ------------------------------------------------------

void cache_patch_wavetables(SwapBuilder& b, const std::vector<OscDto>& oscs) {
  for (const OscDto& o : oscs) {
    std::string_view s = o.source;
    if (s.substr(0, 3) != "wt:") continue;
    s.remove_prefix(3);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::uint64_t n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) continue;
    if (b.wavetables.count(n)) continue;
    WavetableInfo info = wavetable_info(n);
    if (info.table) b.wavetables[n] = std::move(info.table);
  }
}

namespace {

std::optional<SynthParams> read_document(std::string_view raw) {
  std::string_view t = text::trim_ascii(raw);
  if (t.empty()) return std::nullopt;
  auto doc = read_synth_params_text(t);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

// A player slot patch: always 24 voices, without mono, arpeggiator or sequencer.
std::unique_ptr<SynthEngine> slot_engine(SwapBuilder& b, SynthParams doc) {
  resolve_wavetable_refs(doc.oscs);
  cache_patch_wavetables(b, doc.oscs);
  EnginePatch block = engine_patch_from_params(doc, b.sample_rate, b.wavetables);
  if (block.voices < 25) block.voices = 24;
  block.mono = 0;
  block.arp.enabled = 0;
  block.seq.enabled = 0;
  return std::make_unique<SynthEngine>(engine_new(std::move(block)));
}

// The document the builder builds from, after a reload.
void reload_document(SwapBuilder& b, const DocumentSlot::Copy& copy, const std::array<float, kHostParams>& values) {
  std::optional<SynthParams> doc = read_document(copy.text);
  b.doc = doc ? std::move(*doc) : synth_params_default();
  resolve_wavetable_refs(b.doc->oscs);
  b.patch_gen_seen = copy.generation;
  b.host_values = values;
}

bool moved(float a, float b) { return std::fabs(a - b) > 0.000001f; }

void sync_generative(SwapBuilder& b, PluginShared& shared, bool force, EngineSwap& swap) {
  DocumentSlot::Copy copy = shared.gen_music.read();
  std::uint32_t n = copy.generation;
  if (!force && n == b.gen_gen_seen && std::fabs(b.gen_rate - b.sample_rate) <= 0.5f) return;
  GenSettings settings;  // off, seed 12345
  std::vector<std::string> names;
  std::string_view t = text::trim_ascii(copy.text);
  if (!t.empty()) {
    if (auto dto = read_gen_settings_text(t)) {
      settings = gen_settings_from_dto(*dto);
      names = dto->patches;
    }
  }
  if (force || n != b.gen_gen_seen) swap.gen_settings = settings;
  b.gen_gen_seen = n;
  if (settings.on && (b.gen_rate <= 0 || std::fabs(b.gen_rate - b.sample_rate) >= 0.5f)) {
    swap.gen_player = gen_player_new(b.sample_rate);
    gen_apply_settings(*swap.gen_player, settings);
    b.gen_rate = b.sample_rate;
    b.gen_loaded.clear();
  }
  if (b.gen_rate > 0) load_slot_patches(b, names, b.gen_loaded, swap.gen_slots.data(), kGenLayers);
}

}  // namespace

bool inside_patch_library(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(synth_data_dir() / "patches", ec);
  if (ec || path.find('\0') != std::string::npos) return false;
  fs::path p(path);
  if (p.is_relative()) p = root / p;
  const fs::path resolved = fs::weakly_canonical(p, ec);
  if (ec) return false;
  // Component by component: "patches-old" is not inside "patches".
  auto r = root.begin(), q = resolved.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == resolved.end() || *q != *r) return false;
  return q != resolved.end();
}

void load_slot_patches(SwapBuilder& b, const std::vector<std::string>& wanted, std::vector<std::string>& loaded,
                       SlotChange* slots, std::size_t n) {
  loaded.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string path = i < wanted.size() ? wanted[i] : std::string();
    if (path == loaded[i]) continue;
    slots[i].changed = true;
    slots[i].engine.reset();
    // Paths from the page or a saved project reach only the patch library.
    if (!path.empty() && inside_patch_library(path)) {
      const LibraryServices& lib = library_services();
      std::optional<std::string> params = lib.read_slot_patch ? lib.read_slot_patch(path) : std::nullopt;
      if (params) {
        if (auto doc = read_synth_params_text(*params)) slots[i].engine = slot_engine(b, std::move(*doc));
      }
    }
    // Remembered also when it failed, so it is not tried again until it changes.
    loaded[i] = path;
  }
}

namespace {

namespace fs = std::filesystem;

// `path` canonical and strictly inside `folder` (also canonical), or nothing.
std::optional<fs::path> inside(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::weakly_canonical(path.is_absolute() ? path : root / path, ec);
  if (ec || file == root) return std::nullopt;
  auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  (void)f;
  if (r != root.end()) return std::nullopt;
  return file;
}

// A relative name without "..", backslashes or a drive.
bool plain_name(const std::string& name) {
  if (name.empty() || name.find('\\') != std::string::npos || (name.size() >= 2 && name[1] == ':')) return false;
  const fs::path p(name);
  if (p.has_root_path()) return false;
  for (const fs::path& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

// The sound set names a file of the SoundFont folder: a plain relative name,
// canonical, inside the folder.
std::optional<fs::path> sound_set_file(const std::string& ref) {
  if (ref.empty() || ref.find('\\') != std::string::npos || (ref.size() >= 2 && ref[1] == ':')) return std::nullopt;
  const fs::path p(ref);
  if (p.has_root_path()) return std::nullopt;
  return inside(soundfont_folder(), p);
}

// ---- the classical instrument set ----------------------------------------------------

namespace {

struct Candidate {
  std::uint16_t bank, program;
};

// For each instrument and variant the (bank, program) pairs to try, in order.
const std::array<std::array<std::vector<Candidate>, 4>, kClsInstruments>& orchestra_presets() {
  // Never destroyed, as the services above.
  static const auto& table = *[] {
    auto* made = new std::array<std::array<std::vector<Candidate>, 4>, kClsInstruments>{};
    auto& t = *made;
    const std::uint16_t string_banks[4] = {20, 25, 30, 40};
    for (int i = 0; i < 4; ++i)
      t[std::size_t(i)] = {{{{string_banks[i], 48}, {0, 48}}, {{string_banks[i], 45}, {0, 45}},
                            {{string_banks[i], 44}, {0, 44}}, {{string_banks[i], 49}, {0, 49}}}};
    t[4] = {{{{50, 48}, {0, 43}, {0, 48}}, {{50, 45}, {0, 45}}, {{50, 44}, {0, 44}}, {{50, 49}, {0, 43}, {0, 49}}}};
    const std::uint16_t single[] = {73, 68, 71, 70, 60, 56, 57, 58, 47, 46, 6, 52, 8};
    for (int i = 0; i < 13; ++i) t[std::size_t(5 + i)][0] = {{0, single[i]}};
    t[18][0] = {{128, 48}, {128, 0}};
    t[19][0] = {{128, 0}, {128, 48}};
    t[20][0] = {{0, 0}};
    t[21][0] = {{0, 9}};
    t[22][0] = {{0, 12}};
    return made;
  }();
  return table;
}

const SoundFontListEntry* find_preset(const SoundFontFile& sf, std::uint16_t bank, std::uint16_t program) {
  for (const SoundFontListEntry& p : sf.presets)
    if (p.bank == bank && p.preset == program) return &p;
  return nullptr;
}

std::unique_ptr<InstrumentSlots> build_instrument_set(SwapBuilder& b, const std::string& ref, SoundSetLoad& load) {
  auto slots = std::make_unique<InstrumentSlots>();
  for (SlotChange& s : *slots) s.changed = true;
  if (ref.empty()) return slots;
  const std::optional<fs::path> file = sound_set_file(ref);
  if (!file) return slots;
  auto sf = open_soundfont(*file);
  if (!sf) return slots;
  std::shared_ptr<const SoundFontFile> piano;
  std::string piano_name;
  for (const auto& f : list_soundfonts()) {
    std::string name = f.filename().string();
    if (text::ascii_lower(name).find("salamander") == std::string::npos || name == ref) continue;
    if (auto p = open_soundfont(f)) {
      piano = *p.value;
      piano_name = name;
    }
    break;
  }
  std::vector<InstrumentJob> jobs = instrument_jobs(**sf.value, ref, piano.get(), piano_name);
  const LibraryServices& lib = library_services();
  if (jobs.empty() || !lib.soundfont_instrument) return slots;
  load.set_total(std::uint32_t(jobs.size()));
  std::size_t processors = std::thread::hardware_concurrency();
  auto chunks = instrument_chunks(std::move(jobs), processors ? processors : 4);
  std::vector<std::vector<std::pair<std::uint64_t, SynthParams>>> results(chunks.size());
  std::vector<std::thread> workers;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    workers.emplace_back([&, c] {
      try {
        for (const InstrumentJob& job : chunks[c]) {
          auto doc = lib.soundfont_instrument(job.sound_font, job.bank, job.program, job.preset_name);
          if (doc) results[c].emplace_back(job.slot, std::move(*doc));
          else load.count_step();  // nothing to build
          load.count_step();
        }
      } catch (...) {
        results[c].clear();  // a worker that ends abnormally loses only its own chunk
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (auto& chunk : results)
    for (auto& [slot, doc] : chunk) {
      load.count_step();
      if (slot >= kClsInstrumentSlots) continue;
      EnginePatch block = engine_patch_from_params(doc, b.sample_rate, b.wavetables);
      (*slots)[slot].engine = std::make_unique<SynthEngine>(engine_new(std::move(block)));
    }
  return slots;
}

}  // namespace

std::vector<InstrumentJob> instrument_jobs(const SoundFontFile& sf, const std::string& ref, const SoundFontFile* piano,
                                           const std::string& piano_name) {
  std::vector<InstrumentJob> jobs;
  const auto& table = orchestra_presets();
  for (std::uint64_t inst = 0; inst < kClsInstruments; ++inst) {
    for (std::uint64_t variant = 0; variant < 4; ++variant) {
      std::uint64_t slot = 4 * inst + variant;
      if (inst == 20 && piano && !piano->presets.empty()) {
        const SoundFontListEntry* p = find_preset(*piano, 0, 0);
        if (!p) p = &piano->presets.front();
        jobs.push_back({piano_name, slot, p->bank, p->preset, p->name});
        continue;
      }
      for (const Candidate& c : table[inst][variant]) {
        if (const SoundFontListEntry* p = find_preset(sf, c.bank, c.program)) {
          jobs.push_back({ref, slot, p->bank, p->preset, p->name});
          break;
        }
      }
    }
  }
  return jobs;
}

std::vector<std::vector<InstrumentJob>> instrument_chunks(std::vector<InstrumentJob> jobs, std::size_t processors) {
  std::vector<std::vector<InstrumentJob>> out;
  if (jobs.empty()) return out;
  std::size_t t = std::max<std::size_t>(1, std::min(processors, jobs.size()));
  std::size_t size = (jobs.size() + t - 1) / t;
  for (std::size_t at = 0; at < jobs.size(); at += size)
    out.emplace_back(std::make_move_iterator(jobs.begin() + std::ptrdiff_t(at)),
                     std::make_move_iterator(jobs.begin() + std::ptrdiff_t(std::min(at + size, jobs.size()))));
  return out;
}

void sync_classical_player(SwapBuilder& b, PluginShared& shared, bool force, EngineSwap& swap) {
  DocumentSlot::Copy copy = shared.cls_music.read();
  std::uint32_t n = copy.generation;
  if (!force && n == b.cls_gen_seen && std::fabs(b.cls_rate - b.sample_rate) <= 0.5f) return;
  ClsSettings settings;  // off, seed 2024
  std::string sound_set;
  std::vector<std::string> paths;
  std::string_view t = text::trim_ascii(copy.text);
  if (!t.empty()) {
    if (auto dto = read_cls_settings_text(t)) {
      settings = cls_settings_from_dto(*dto);
      sound_set = dto->soundSet;
      paths = widen_six(dto->patches, std::string());
      if (dto->patches.size() == 6) paths[1].clear();  // the two added sections stay on their built-in sound
      // Section patches come from the data folder only: a library name stays as
      // it is, a path must lie inside the data folder and is passed canonical.
      for (std::string& p : paths) {
        if (p.empty()) continue;
        if (plain_name(p)) continue;
        const fs::path given(p);
        const std::optional<fs::path> f = given.is_absolute() ? inside(synth_data_dir(), given) : std::nullopt;
        p = f ? f->string() : std::string();
      }
    }
  }
  if (force || n != b.cls_gen_seen) swap.cls_settings = settings;
  b.cls_gen_seen = n;
  if (settings.on && (b.cls_rate <= 0 || std::fabs(b.cls_rate - b.sample_rate) >= 0.5f)) {
    swap.cls_player = cls_player_new(b.sample_rate);
    cls_apply_settings(*swap.cls_player, settings);
    b.cls_rate = b.sample_rate;
    b.cls_loaded.clear();
    b.cls_sound_set.clear();
  }
  if (b.cls_rate > 0 && sound_set != b.cls_sound_set) {
    swap.instruments_serial = shared.cls_sound.begin(sound_set);
    swap.instruments = build_instrument_set(b, sound_set, shared.cls_sound);
    shared.cls_sound.finish();
    b.cls_sound_set = sound_set;
  }
  if (b.cls_rate > 0) load_slot_patches(b, paths, b.cls_loaded, swap.cls_slots.data(), kClsSections);
}

// ---- the package --------------------------------------------------------------------

std::unique_ptr<EngineSwap> build_engine_swap(SwapBuilder& b, PluginShared& shared, bool force,
                                              const std::array<float, kHostParams>& values) {
  auto swap = std::make_unique<EngineSwap>();
  swap->patch_generation = shared.patch.generation();
  sync_generative(b, shared, force, *swap);
  sync_classical_player(b, shared, force, *swap);

  bool rebuild = false;
  DocumentSlot::Copy copy = shared.patch.read();
  if (force || !b.doc || copy.generation != b.patch_gen_seen) {
    // A new text wins over the host parameters' positions: they are recorded, not applied.
    reload_document(b, copy, values);
    swap->patch_generation = copy.generation;
    rebuild = true;
  } else {
    std::array<bool, kHostParams> row_moved{};
    bool any = false;
    for (std::size_t i = 0; i < kHostParams; ++i) row_moved[i] = moved(values[i], b.host_values[i]), any |= row_moved[i];
    // Host moves go into the document and from there into the stored text.
    // When the panel publishes in between, its document is taken and the
    // moves are applied to it, so neither edit is lost.
    for (int attempt = 0; any && attempt < 8; ++attempt) {
      for (std::size_t i = 0; i < kHostParams; ++i)
        if (row_moved[i]) (void)set_param(*b.doc, PARAM_SPECS[i].patch_key, values[i]);
      if (b.before_write_back) b.before_write_back();
      if (auto gen = shared.patch.publish_if(write_synth_params_compact(*b.doc), b.patch_gen_seen)) {
        b.patch_gen_seen = *gen;
        swap->patch_generation = *gen;
        b.host_values = values;
        rebuild = true;
        break;
      }
      DocumentSlot::Copy newer = shared.patch.read();
      std::array<float, kHostParams> before = b.host_values;
      reload_document(b, newer, before);
      swap->patch_generation = newer.generation;
      rebuild = true;
    }
  }

  const SynthParams& doc = *b.doc;
  float gain = std::isfinite(doc.finalGain) ? std::clamp(doc.finalGain, 0.0f, 2.0f) : 1.0f;
  swap->final_gain = gain;
  swap->routing = routing_from(doc);
  if (rebuild) {
    cache_patch_wavetables(b, doc.oscs);
    EnginePatch block = engine_patch_from_params(doc, b.sample_rate, b.wavetables);
    std::uint64_t v = std::max<std::uint64_t>(block.voices, 1);
    const std::uint8_t strings = engine_string_slots(block);
    if (!force && v == b.engine_voices) {
      // String buffers are large: made here when a patch first asks for them.
      if (const std::uint8_t missing = strings & ~b.string_slots) {
        swap->strings.emplace();
        swap->strings->push_back(engine_strings_new(block.sampleRate, missing));
        b.string_slots |= missing;
      }
      swap->engine_blocks = stack_patch_blocks(std::move(block), 1);
    } else {
      swap->stack = new_engine_state(std::move(block), gain);
      b.engine_voices = v;
      b.string_slots = strings;
    }
  }
  return swap;
}

}  // namespace tonewright
