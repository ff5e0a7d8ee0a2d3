#include "tonewright/plugin/src/lib/builder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/engine/src/soundfont/reader.h"
#include "tonewright/plugin/src/lib/handover.h"
#include "tonewright/plugin/src/lib/shared.h"

namespace tonewright {
namespace {

std::array<float, kHostParams> defaults() { return HostParams().values(); }

std::string doc_text(float level = 64, int voices = 8) {
  SynthParams p = synth_params_default();
  p.level = level;
  p.voices = std::uint8_t(voices);
  return write_synth_params_compact(p);
}

struct Builder {
  Builder() { b.host_values = defaults(); }
  std::unique_ptr<EngineSwap> build(bool force = false) { return build_engine_swap(b, shared, force, values); }
  PluginShared shared;
  SwapBuilder b;
  std::array<float, kHostParams> values = defaults();
};

TEST(Builder, TheFirstBuildReadsEverythingAndLaterOnesOnlyWhatChanged) {
  Builder t;
  auto first = t.build();
  EXPECT_TRUE(first->stack);  // no engine delivered yet
  EXPECT_TRUE(first->gen_settings);
  EXPECT_TRUE(first->cls_settings);
  EXPECT_FALSE(first->gen_player);  // the players are off
  EXPECT_EQ(t.b.engine_voices, 8u);
  auto again = t.build();
  EXPECT_FALSE(again->stack);
  EXPECT_FALSE(again->engine_blocks);
  EXPECT_FALSE(again->gen_settings);
  EXPECT_FALSE(again->cls_settings);
  EXPECT_EQ(again->final_gain, 1.0f);
  EXPECT_EQ(again->patch_generation, 0u);
  EXPECT_EQ(t.shared.patch.read().text, "");  // a reload never writes the stored text
}

TEST(Builder, HostMovesGoIntoTheDocumentAndTheStoredText) {
  Builder t;
  t.build();
  t.values[2] = 0.5f + 0.0000005f;  // pan, too small to count
  auto tiny = t.build();
  EXPECT_FALSE(tiny->engine_blocks);
  EXPECT_EQ(t.shared.patch.read().generation, 0u);

  t.values[2] = 0.25f;
  auto pan = t.build();
  EXPECT_TRUE(pan->engine_blocks);  // same voice count: a new block only
  EXPECT_FALSE(pan->stack);
  auto stored = t.shared.patch.read();
  EXPECT_EQ(stored.generation, 1u);
  EXPECT_EQ(pan->patch_generation, 1u);
  EXPECT_EQ(read_synth_params_text(stored.text)->pan, 0.25f);

  t.values[14] = 4;  // voices: a whole new engine
  auto voices = t.build();
  EXPECT_TRUE(voices->stack);
  EXPECT_EQ(t.b.engine_voices, 4u);
  EXPECT_EQ(read_synth_params_text(t.shared.patch.read().text)->voices, 4);
}

// String buffers are large: a layer gets them when a patch first switches the
// string oscillator on, in the package, and not again after that.
TEST(Builder, StringBuffersTravelWithThePatchThatFirstAsksForThem) {
  Builder t;
  auto first = t.build();
  ASSERT_TRUE(first->stack);
  EXPECT_EQ(first->stack->layers[0].string_slots, 0u);  // the default patch leaves OSC 7 off
  EXPECT_FALSE(first->strings);
  SynthParams p = synth_params_default();
  p.oscs[6].on = true;
  p.oscs[6].level = 1;
  t.shared.patch.publish(write_synth_params_compact(p));
  auto pluck = t.build();
  ASSERT_TRUE(pluck->engine_blocks);
  ASSERT_TRUE(pluck->strings);
  ASSERT_EQ(pluck->strings->size(), 1u);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ((*pluck->strings)[0].slots[k].empty(), k != 6) << k;
  first->stack->layers[0].params.sampleRate = (*pluck->engine_blocks)[0].sampleRate;
  engine_adopt_strings(first->stack->layers[0], (*pluck->strings)[0]);
  EXPECT_EQ(first->stack->layers[0].string_slots, 1u << 6);
  p.level = 50;
  t.shared.patch.publish(write_synth_params_compact(p));
  auto again = t.build();
  EXPECT_TRUE(again->engine_blocks);
  EXPECT_FALSE(again->strings);
  // A whole new engine makes its own.
  t.values[14] = 4;
  auto fresh = t.build();
  ASSERT_TRUE(fresh->stack);
  EXPECT_FALSE(fresh->strings);
  EXPECT_EQ(fresh->stack->layers[0].string_slots, 1u << 6);
}

TEST(Builder, ANewPatchTextWinsOverTheHostParameters) {
  Builder t;
  t.build();
  t.values[1] = 100;  // patchLevel moved before the text arrives
  t.shared.patch.publish(doc_text(20));
  auto swap = t.build();
  EXPECT_TRUE(swap->engine_blocks);
  EXPECT_EQ(t.b.doc->level, 20.0f);  // taken unchanged
  EXPECT_EQ(t.shared.patch.read().text, doc_text(20));
  // Only a later move of that parameter changes it.
  t.values[1] = 90;
  t.build();
  EXPECT_EQ(t.b.doc->level, 90.0f);
}

TEST(Builder, APanelEditBetweenReadAndWriteBackIsKept) {
  Builder t;
  t.build();
  t.values[2] = 0.75f;  // the host moves pan...
  t.b.before_write_back = [&, once = true]() mutable {
    if (!once) return;
    once = false;
    SynthParams panel = *read_synth_params_text(doc_text(33));  // ...while the panel publishes a new level
    t.shared.patch.publish(write_synth_params_compact(panel));
  };
  t.build();
  auto stored = read_synth_params_text(t.shared.patch.read().text);
  EXPECT_EQ(stored->level, 33.0f);
  EXPECT_EQ(stored->pan, 0.75f);
  EXPECT_EQ(t.shared.patch.read().generation, 2u);
}

TEST(Builder, ForceDeliversBothPlayersSettingsAndANewStack) {
  Builder t;
  t.build();
  auto forced = t.build(true);
  EXPECT_TRUE(forced->stack);
  EXPECT_TRUE(forced->gen_settings);
  EXPECT_TRUE(forced->cls_settings);
}

TEST(Builder, APlayerIsBuiltWhenSwitchedOnAndStaysWhenSwitchedOff) {
  Builder t;
  t.build();
  t.shared.gen_music.publish("null");  // unreadable: the defaults
  EXPECT_FALSE(t.build()->gen_player);
  t.shared.gen_music.publish("{\"on\":true}");
  auto built = t.build();
  ASSERT_TRUE(built->gen_player);
  ASSERT_TRUE(built->gen_settings);
  EXPECT_TRUE(built->gen_settings->on);
  EXPECT_EQ(t.b.gen_rate, 48000.0f);
  t.shared.gen_music.publish("{\"on\":false}");
  auto off = t.build();
  EXPECT_FALSE(off->gen_player);
  ASSERT_TRUE(off->gen_settings);
  EXPECT_FALSE(off->gen_settings->on);
  EXPECT_EQ(t.b.gen_rate, 48000.0f);
}

TEST(Builder, SlotPatchesLoadOnceAndSixSectionListsWiden) {
  std::map<std::string, std::string> files = {{"a", doc_text(50, 2)}, {"b", doc_text(60)}};
  int reads = 0;
  library_services().read_slot_patch = [&](const std::string& path) -> std::optional<std::string> {
    ++reads;
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  Builder t;
  t.build();
  t.shared.cls_music.publish(R"({"on":true,"patches":["a","b","a","b","a","b"]})");
  auto swap = t.build();
  ASSERT_TRUE(swap->cls_player);
  std::vector<bool> has;
  for (const SlotChange& s : swap->cls_slots) has.push_back(s.engine != nullptr);
  EXPECT_EQ(has, (std::vector<bool>{true, false, true, true, false, true, true, true, false, false}));
  // Slot patches always play with 24 voices, without mono, arpeggiator or sequencer.
  EXPECT_EQ(swap->cls_slots[0].engine->params.voices, 24u);
  EXPECT_EQ(swap->cls_slots[0].engine->params.mono, 0);
  EXPECT_EQ(swap->cls_slots[0].engine->params.arp.enabled, 0);
  EXPECT_EQ(reads, 6);
  // The same paths again change nothing; a path taken away goes back to the built-in sound.
  t.shared.cls_music.publish(R"({"on":true,"patches":["a","b","a","b","a",""]})");
  auto next = t.build();
  EXPECT_EQ(reads, 6);
  for (std::size_t i = 0; i < kClsSections; ++i) EXPECT_EQ(next->cls_slots[i].changed, i == 7) << i;
  EXPECT_FALSE(next->cls_slots[7].engine);
  // A path that cannot be read clears its slot and is not tried again.
  t.shared.cls_music.publish(R"({"on":true,"patches":["missing"]})");
  auto missing = t.build();
  EXPECT_TRUE(missing->cls_slots[0].changed);
  EXPECT_FALSE(missing->cls_slots[0].engine);
  int before = reads;
  t.shared.cls_music.publish(R"({"on":true,"patches":["missing"],"volume":50})");
  t.build();
  EXPECT_EQ(reads, before);
  library_services().read_slot_patch = nullptr;
}

TEST(Builder, SlotPatchPathsStayInsideThePatchLibrary) {
  const std::filesystem::path data = std::filesystem::path(::testing::TempDir()) / "slot-library";
  std::filesystem::create_directories(data / "patches" / "Pads");
  std::filesystem::create_directories(data / "outside");
  std::error_code ec;
  std::filesystem::create_directory_symlink(data / "outside", data / "patches" / "escape", ec);
  setenv("TONEWRIGHT_DATA_DIR", data.c_str(), 1);
  EXPECT_TRUE(inside_patch_library("Pads/Warm.tonewright"));
  EXPECT_TRUE(inside_patch_library((data / "patches" / "Pads" / "Warm.tonewright").string()));
  EXPECT_FALSE(inside_patch_library("../outside/x.tonewright"));
  EXPECT_FALSE(inside_patch_library("Pads/../../outside/x.tonewright"));
  EXPECT_FALSE(inside_patch_library((data / "outside" / "x.tonewright").string()));
  EXPECT_FALSE(inside_patch_library("/etc/passwd"));
  EXPECT_FALSE(inside_patch_library("escape/x.tonewright"));  // a link out of the tree
  EXPECT_FALSE(inside_patch_library((data / "patches-old" / "x").string()));
  EXPECT_FALSE(inside_patch_library("."));
  // A refused path never reaches the reader; the layer keeps its built-in sound.
  int reads = 0;
  library_services().read_slot_patch = [&](const std::string&) -> std::optional<std::string> {
    ++reads;
    return doc_text(50);
  };
  Builder t;
  t.build();
  t.shared.gen_music.publish(R"({"on":true,"patches":["../outside/x","/etc/passwd","Pads/Warm"]})");
  auto swap = t.build();
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(swap->gen_slots[0].engine);
  EXPECT_FALSE(swap->gen_slots[1].engine);
  EXPECT_TRUE(swap->gen_slots[2].engine);
  library_services().read_slot_patch = nullptr;
  unsetenv("TONEWRIGHT_DATA_DIR");
}

TEST(Builder, PlayerSettingsFromThePanelsDocuments) {
  ClsDto c = cls_settings_default();
  c.mix = {10, 20, 30, 40, 50, 60};
  c.mute = {true, false, false, false, false, true};
  c.ensemble = 7;
  c.style = 9;
  c.volume = 70;
  ClsSettings s = cls_settings_from_dto(c);
  EXPECT_EQ(std::vector<float>(s.mix.begin(), s.mix.end()), (std::vector<float>{10, 10, 20, 30, 100, 40, 50, 60, 100, 100}));
  EXPECT_EQ(std::vector<bool>(s.mute.begin(), s.mute.end()),
            (std::vector<bool>{true, true, false, false, false, false, false, true, false, false}));
  EXPECT_EQ(s.ensemble, 0u);
  EXPECT_EQ(s.style, 3u);
  EXPECT_FLOAT_EQ(s.volume, 0.7f);

  GenDto g = gen_settings_default();
  g.mix = {};
  GenSettings a = gen_settings_from_dto(g);
  EXPECT_EQ(std::vector<float>(a.mix.begin(), a.mix.end()),
            (std::vector<float>{110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45}));
  g.mix = {50};
  GenSettings b = gen_settings_from_dto(g);
  EXPECT_EQ(b.mix[0], 50);
  EXPECT_EQ(b.mix[1], 120);
  g.volume = 1e9f;
  g.tempoRatio = NAN;
  GenSettings c2 = gen_settings_from_dto(g);
  EXPECT_EQ(c2.volume, 1.0f);
  EXPECT_EQ(c2.tempoRatio, 0.5f);
}

TEST(Builder, TheMidiChannelTextGivesTheRouting) {
  struct Case {
    const char* text;
    bool filter;
    int channel;
    bool unison;
  };
  for (Case c : {Case{"16", true, 15, false}, Case{"+3", true, 2, false}, Case{" 5 ", true, 4, false},
                 Case{"Unison", false, 0, true}, Case{"omni", false, 0, false}, Case{"0", false, 0, false},
                 Case{"17", false, 0, false}, Case{"+", false, 0, false}, Case{"", false, 0, false},
                 Case{"1x", false, 0, false}}) {
    SynthParams p = synth_params_default();
    p.midiChannel = c.text;
    MidiRouting r = routing_from(p);
    EXPECT_EQ(r.filter, c.filter) << c.text;
    EXPECT_EQ(r.filter ? r.channel : 0, c.channel) << c.text;
    EXPECT_EQ(r.unison, c.unison) << c.text;
  }
  SynthParams mpe = synth_params_default();
  mpe.mpe = true;
  EXPECT_TRUE(routing_from(mpe).mpe);
}

TEST(Builder, InstrumentJobsFollowTheOrchestraTable) {
  SoundFontFile sf;
  for (std::uint16_t program : {43, 44, 45, 48, 49, 73}) sf.presets.push_back({"P" + std::to_string(program), 0, program});
  auto jobs = instrument_jobs(sf, "gm.sf2", nullptr, "");
  std::map<std::uint64_t, std::uint16_t> program_of;
  for (auto& j : jobs) program_of[j.slot] = j.program;
  for (int inst = 0; inst < 4; ++inst) {
    EXPECT_EQ(program_of[4 * inst + 0], 48);
    EXPECT_EQ(program_of[4 * inst + 1], 45);
    EXPECT_EQ(program_of[4 * inst + 2], 44);
    EXPECT_EQ(program_of[4 * inst + 3], 49);
  }
  EXPECT_EQ(program_of[16], 43);  // basses take program 43 for variants 0 and 3
  EXPECT_EQ(program_of[19], 43);
  EXPECT_EQ(program_of[20], 73);  // flutes
  EXPECT_FALSE(program_of.count(21));
  SoundFontFile piano;
  piano.presets.push_back({"Grand", 1, 2});
  auto with_piano = instrument_jobs(sf, "gm.sf2", &piano, "Salamander.sf2");
  int piano_jobs = 0;
  for (auto& j : with_piano)
    if (j.slot >= 80 && j.slot < 84) {
      ++piano_jobs;
      EXPECT_EQ(j.sound_font, "Salamander.sf2");
      EXPECT_EQ(j.preset_name, "Grand");
    }
  EXPECT_EQ(piano_jobs, 4);
}

TEST(Builder, JobsAreSharedOutInConsecutiveChunks) {
  auto sizes = [](std::size_t jobs, std::size_t processors) {
    std::vector<InstrumentJob> list(jobs);
    for (std::size_t i = 0; i < jobs; ++i) list[i].slot = i;
    std::vector<std::size_t> out;
    std::uint64_t next = 0;
    for (auto& chunk : instrument_chunks(std::move(list), processors)) {
      out.push_back(chunk.size());
      for (auto& j : chunk) EXPECT_EQ(j.slot, next++);
    }
    return out;
  };
  EXPECT_EQ(sizes(38, 1), (std::vector<std::size_t>{38}));
  EXPECT_EQ(sizes(38, 8), (std::vector<std::size_t>{5, 5, 5, 5, 5, 5, 5, 3}));
  EXPECT_EQ(sizes(9, 8), (std::vector<std::size_t>{2, 2, 2, 2, 1}));
  EXPECT_TRUE(sizes(0, 8).empty());
}

TEST(SwapBuilder, SoundSetNamesStayInsideTheSoundFontFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tw_soundset_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "SoundFonts" / "sub");
  { std::ofstream(dir / "SoundFonts" / "Orchestra.sf3") << "x"; }
  { std::ofstream(dir / "secret.sf3") << "x"; }
  fs::create_symlink(dir / "secret.sf3", dir / "SoundFonts" / "link.sf3");
  setenv("TONEWRIGHT_DATA_DIR", dir.c_str(), 1);
  const fs::path folder = fs::weakly_canonical(dir / "SoundFonts");
  EXPECT_EQ(sound_set_file("Orchestra.sf3"), folder / "Orchestra.sf3");
  EXPECT_EQ(sound_set_file("sub/../Orchestra.sf3"), folder / "Orchestra.sf3");
  for (const char* bad : {"", "../secret.sf3", "/etc/passwd", "C:\\x.sf3", "sub\\..\\x.sf3", "link.sf3"})
    EXPECT_EQ(sound_set_file(bad), std::nullopt) << bad;
  unsetenv("TONEWRIGHT_DATA_DIR");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tonewright
