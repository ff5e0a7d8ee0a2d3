// The engine swap builder: turns the shared state into one package for the
// audio thread, off it. A new patch text replaces the document the engine is
// built from; host parameter moves are written into the document (and from
// there into the stored text, with a new generation); the players are built,
// configured and given their slot patches and instruments as their settings
// ask; wavetables are prepared once and shared.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tonewright/app/bridge/engine_block.h"
#include "tonewright/app/patch/records.h"
#include "tonewright/engine/src/players/players.h"
#include "tonewright/plugin/src/lib/host_params.h"

namespace tonewright {

class PluginShared;
struct EngineSwap;

// What the player slots need of the patch library: the patch document text of
// an own patch file inside the library (checked to lie in it, its sequence
// record brought up to date), and the patch that plays one SoundFont preset
// (with 32 voices, measured). The library installs them; until then a slot
// patch leaves its slot on the built-in sound and no SoundFont instrument is
// made. Both run off the audio thread, the second on several threads at once.
struct LibraryServices {
  std::function<std::optional<std::string>(const std::string& path)> read_slot_patch;
  std::function<std::optional<SynthParams>(const std::string& soundfont, std::uint16_t bank, std::uint16_t program,
                                           const std::string& preset_name)>
      soundfont_instrument;
};
LibraryServices& library_services();

struct SwapBuilder {
  std::vector<std::string> gen_loaded;
  std::vector<std::string> cls_loaded;
  std::string cls_sound_set;
  std::optional<SynthParams> doc;
  WavetableCache wavetables;
  std::uint64_t engine_voices = 0;
  // The oscillators whose string buffers the running layer has or is given.
  std::uint8_t string_slots = 0;
  std::uint32_t patch_gen_seen = 0;
  std::array<float, kHostParams> host_values{};
  float sample_rate = 48000;
  std::uint32_t gen_gen_seen = 4294967295u;
  float gen_rate = 0;
  std::uint32_t cls_gen_seen = 4294967295u;
  float cls_rate = 0;
  // Runs right before host moves are written back into the stored text: the
  // tests publish there as a panel would.
  std::function<void()> before_write_back;
};

std::unique_ptr<EngineSwap> build_engine_swap(SwapBuilder& b, PluginShared& shared, bool force,
                                              const std::array<float, kHostParams>& values);
void cache_patch_wavetables(SwapBuilder& b, const std::vector<OscDto>& oscs);

// The one-layer stack for a block (post gain 1.24, the given final gain).
std::unique_ptr<Stack> new_engine_state(EnginePatch block, float final_gain);

// Player settings from the panel's documents.
GenSettings gen_settings_from_dto(const GenDto& dto);
ClsSettings cls_settings_from_dto(const ClsDto& dto);

// The routing word a patch asks for through `mpe` and `midiChannel`.
struct MidiRouting;
MidiRouting routing_from(const SynthParams& doc);

// Player slots: loads the wanted patch paths that changed since `loaded`.
struct SlotChange;
// Whether a slot patch path (relative paths from the library root) names
// something inside the patch library once links and ".." are resolved.
bool inside_patch_library(const std::string& path);
void load_slot_patches(SwapBuilder& b, const std::vector<std::string>& wanted, std::vector<std::string>& loaded,
                       SlotChange* slots, std::size_t n);
void sync_classical_player(SwapBuilder& b, PluginShared& shared, bool force, EngineSwap& swap);
// The file a `soundSet` name means: canonical, inside the SoundFont folder, or nothing.
std::optional<std::filesystem::path> sound_set_file(const std::string& ref);

// One SoundFont preset of the classical instrument set to convert.
struct InstrumentJob {
  std::string sound_font;
  std::uint64_t slot = 0;
  std::uint16_t bank = 0, program = 0;
  std::string preset_name;
};
// The jobs for a SoundFont's instrument set: instrument by instrument, variant
// by variant, the first candidate preset the file holds; Piano from the piano
// substitute when there is one.
struct SoundFontFile;
std::vector<InstrumentJob> instrument_jobs(const SoundFontFile& sf, const std::string& ref,
                                           const SoundFontFile* piano, const std::string& piano_name);
// The consecutive chunks the jobs are shared out in: one worker a chunk, at
// most `processors` of them.
std::vector<std::vector<InstrumentJob>> instrument_chunks(std::vector<InstrumentJob> jobs, std::size_t processors);

}  // namespace tonewright
