// The Default preset and the folders that show one emulated unit at a time:
// eight L224 voices, eight 480L and eight REV7 ROM presets, and the 33
// classic T246 settings.
#include <array>
#include <string>

#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "caverla/engine/src/factory_machines/l480_rom.h"
#include "caverla/engine/src/factory_machines/rev7_rom.h"
#include "caverla/engine/src/preset/details.h"

namespace caverla {
namespace {

constexpr MachineFolderRow kL224Rows[] = {
    {"L224 Init", 30, {"L224", "Program 3"}},
    {"L224 Close Room", 32, {"L224", "Program 1", "Room"}},
    {"L224 Bright Plate", 28, {"L224", "Program 1", "Plate"}},
    {"L224 Dark Chamber", 30, {"L224", "Program 2", "Chamber"}},
    {"L224 Long Hall", 30, {"L224", "Program 2", "Hall"}},
    {"L224 Cathedral", 32, {"L224", "Program 5", "Huge"}},
    {"L224 Small Booth", 34, {"L224", "Program 6", "Small"}},
    {"L224 Infinite", 28, {"L224", "Program 6", "Endless"}},
};

constexpr MachineFolderRow kL480Rows[] = {
    {"LARGE HALL", 28, {"480L", "Hall", "Large"}},
    {"CONCERT HALL", 30, {"480L", "Hall", "Concert"}},
    {"SILVER PLATE", 26, {"480L", "Plate", "Bright"}},
    {"LARGE PLATE", 26, {"480L", "Plate"}},
    {"LARGE ROOM", 30, {"480L", "Room"}},
    {"BRICK WALL", 24, {"480L", "Space", "Wild"}},
    {"VERY LG AMB", 34, {"480L", "Ambience"}},
    {"JAZZ HALL", 28, {"480L", "Hall", "Jazz"}},
};

constexpr MachineFolderRow kRev7Rows[] = {
    {"LARGE HALL", 28, {"REV7", "Hall", "Large"}},
    {"SMALL HALL", 30, {"REV7", "Hall", "Small"}},
    {"VOCAL PLATE", 26, {"REV7", "Plate"}},
    {"SPRING", 24, {"REV7", "Spring"}},
    {"EARLY REF. 1", 30, {"REV7", "Early"}},
    {"GATE REVERB", 30, {"REV7", "Gate"}},
    {"REVERSE GATE", 28, {"REV7", "Reverse"}},
    {"STEREO ECHO", 26, {"REV7", "Echo"}},
};

struct T246FolderRow {
  std::string_view name;
  T246Program program;
  int lowpass, delay, ampl, lf, rt, hf;
};

using P = T246Program;
constexpr T246FolderRow kT246Rows[] = {
    // name               program lowpass delay ampl lf rt hf
    {"S Drum Room", P::S, 7, 10, 8, 9, 8, 8},
    {"N Non-Lin", P::N, 7, 19, 6, 15, 8, 2},
    {"M Piano", P::M, 7, 40, 6, 11, 8, 6},
    {"E Brass", P::E, 7, 30, 9, 9, 7, 8},
    {"M Woodwind", P::M, 7, 50, 2, 10, 10, 4},
    {"L Strings", P::L, 6, 69, 6, 13, 4, 3},
    {"M Vocals", P::M, 7, 50, 4, 12, 11, 8},
    {"N Percussion", P::N, 7, 17, 6, 14, 8, 5},
    {"E Chamber", P::E, 7, 26, 8, 11, 6, 5},
    {"L Concert", P::L, 6, 99, 3, 14, 6, 3},
    {"L Cathedral", P::L, 6, 179, 1, 15, 7, 1},
    {"N Sm Sect 1", P::N, 5, 19, 4, 15, 8, 7},
    {"M Lg Sect 1", P::M, 7, 64, 3, 13, 11, 4},
    {"N Gated", P::N, 7, 39, 4, 0, 8, 4},
    {"S Sm Live", P::S, 7, 12, 8, 5, 6, 9},
    {"S Sm Ref", P::S, 7, 14, 7, 7, 7, 7},
    {"S Sm Warm", P::S, 7, 16, 7, 9, 8, 4},
    {"S Med Live", P::S, 7, 24, 7, 7, 10, 8},
    {"S Med Ref", P::S, 7, 26, 7, 9, 11, 5},
    {"E Med Warm 1.5s", P::E, 7, 26, 8, 11, 5, 3},
    {"M Lg Live", P::M, 7, 34, 7, 9, 10, 7},
    {"M Lg Ref", P::M, 7, 36, 5, 11, 9, 4},
    {"E Lg Warm", P::E, 6, 36, 6, 13, 8, 2},
    {"M Sm Live", P::M, 7, 44, 6, 11, 11, 6},
    {"M Sm Ref", P::M, 7, 46, 3, 13, 11, 3},
    {"E Sm Warm", P::E, 6, 46, 3, 14, 10, 2},
    {"L Med Live", P::L, 6, 79, 4, 12, 3, 5},
    {"L Med Ref", P::L, 6, 79, 2, 14, 3, 2},
    {"E Med Warm 3.3s", P::E, 6, 80, 3, 14, 12, 1},
    {"L Lg Live", P::L, 6, 114, 3, 13, 6, 4},
    {"L Lg Ref", P::L, 6, 114, 1, 14, 6, 2},
    {"L Lg Warm", P::L, 6, 114, 1, 15, 6, 1},
    {"L Very Large", P::L, 7, 149, 0, 15, 8, 0},
};

// Folder word and third tag of each T246 program, in program order.
constexpr std::string_view kT246Folders[] = {"Short", "Medium", "Long", "EMT 250", "Non-linear"};
constexpr std::string_view kT246Tags[] = {"Short", "Medium", "Long", "EMT 250 algorithm", "Non-linear"};

// Layer 1 as given, the other three default layers switched off.
Layers one_layer(LayerParams first) { return {std::move(first), off_layer(), off_layer(), off_layer()}; }

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

Preset build_default_preset() {
  Preset p = Preset::default_preset();
  p.tags = {"Showcase", "Lush", "Default"};
  p.note =
      "The sound Caverla opens with: one Lush layer, 83.7 s, wide and slow, at Mix 63 % with the return ducked "
      "20 % under what you play.";
  return p;
}

std::vector<Preset> l224_folder(std::span<const MachineFolderRow> rows, FactoryProblems* problems) {
  std::vector<Preset> out;
  out.reserve(rows.size());
  for (const MachineFolderRow& row : rows) {
    LayerParams layer;
    layer.kind = LayerKind::L224;
    if (auto error = find_l224_voice(layer.l224, row.name)) {
      if (problems) problems->push_back("an L224 factory preset names a voice that exists: " + quoted(*error));
      continue;
    }
    layer.l224Mix = row.mix;
    const std::string text = describe_layer(layer);
    const std::string folder = "L224/Program " + std::to_string(static_cast<int>(layer.l224.program) + 1);
    const std::string note = "Caverla's own voicing " + quoted(row.name) + " on one L224 layer (" + text + ").";
    out.push_back(make_preset(row.name, folder, tag_list(row.tags), note, one_layer(std::move(layer))));
  }
  return out;
}

std::vector<Preset> l480_folder(std::span<const MachineFolderRow> rows, FactoryProblems* problems) {
  std::vector<Preset> out;
  out.reserve(rows.size());
  for (const MachineFolderRow& row : rows) {
    LayerParams layer;
    layer.kind = LayerKind::L480;
    const L480RomPreset* rom = find_480l_bank(row.name);
    if (!rom) {
      if (problems)
        problems->push_back("a 480L factory preset names a ROM preset that exists: " +
                            quoted("unknown 480L preset " + std::string(row.name)));
      continue;
    }
    L480Settings settings = l480_rom_preset(*rom);
    settings.freeze = false;
    settings.stereoIn = layer.l480.stereoIn;
    layer.l480 = std::move(settings);
    layer.l480Mix = row.mix;
    const std::string text = describe_layer(layer);
    const std::string folder = "480L/" + std::string(l480_family_display_name(layer.l480.family));
    const std::string note = "The 480L's own " + quoted(row.name) + " on one 480L layer (" + text + ").";
    out.push_back(make_preset(row.name, folder, tag_list(row.tags), note, one_layer(std::move(layer))));
  }
  return out;
}

std::vector<Preset> rev7_folder(std::span<const MachineFolderRow> rows, FactoryProblems* problems) {
  std::vector<Preset> out;
  out.reserve(rows.size());
  for (const MachineFolderRow& row : rows) {
    LayerParams layer;
    layer.kind = LayerKind::Rev7;
    if (auto error = find_rev7_preset(layer.rev7, row.name)) {
      if (problems) problems->push_back("a REV7 factory preset names a ROM preset that exists: " + quoted(*error));
      continue;
    }
    layer.rev7Mix = row.mix;
    const std::string text = describe_layer(layer);
    const std::string folder = "REV7/" + std::string(rev7_mode_display_name(layer.rev7.mode));
    const std::string note = "The REV7's own " + quoted(row.name) + " on one REV7 layer (" + text + ").";
    out.push_back(make_preset(row.name, folder, tag_list(row.tags), note, one_layer(std::move(layer))));
  }
  return out;
}

std::vector<Preset> bank_l224(FactoryProblems* problems) { return l224_folder(kL224Rows, problems); }
std::vector<Preset> bank_480l(FactoryProblems* problems) { return l480_folder(kL480Rows, problems); }
std::vector<Preset> bank_rev7(FactoryProblems* problems) { return rev7_folder(kRev7Rows, problems); }

std::vector<Preset> bank_t246() {
  std::vector<Preset> out;
  out.reserve(std::size(kT246Rows));
  for (const T246FolderRow& row : kT246Rows) {
    LayerParams layer;
    layer.kind = LayerKind::T246;
    T246Settings& t = layer.t246;
    t.program = row.program;
    t.lowpass = row.lowpass;
    t.delay = row.delay;
    t.ampl = row.ampl;
    t.lf = row.lf;
    t.rt = row.rt;
    t.hf = row.hf;
    layer.t246Mix = 35;
    const std::size_t program = static_cast<std::size_t>(row.program);
    const std::string folder = "T246 Vintage/" + std::string(kT246Folders[program]);
    const std::string note = "The 246's classic setting " + quoted(row.name) + " on one T246 layer (" +
                             describe_layer(layer) + "), 16-bit and XFMR on.";
    out.push_back(make_preset(row.name, folder, {"T246", "Vintage", std::string(kT246Tags[program])}, note,
                              one_layer(std::move(layer))));
  }
  return out;
}

}  // namespace caverla
