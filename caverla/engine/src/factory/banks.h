// What the factory library is built from: the Default preset, the ten
// category banks (each appends fifty presets to the list it is lent), the
// folders of single emulated units, and the variation pass over the
// category presets. `build_factory_library` (library.h) puts them together.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "caverla/engine/src/factory/preset_builder.h"

namespace caverla {

// The document a new instance starts from, with its tags and note.
Preset build_default_preset();

void bank_drums(std::vector<Preset>& list);
void bank_reverse(std::vector<Preset>& list);
void bank_large_spaces(std::vector<Preset>& list);
void bank_small_rooms(std::vector<Preset>& list);
void bank_ambient(std::vector<Preset>& list);
void bank_pads(std::vector<Preset>& list);
void bank_plate(std::vector<Preset>& list);
void bank_experimental(std::vector<Preset>& list);
void bank_vocals(std::vector<Preset>& list);
void bank_synths(std::vector<Preset>& list);

// The category banks in library order; a row's index is the bank's k in the
// variation pass.
struct CategoryBank {
  std::string_view folder;
  void (*append)(std::vector<Preset>&);
};
std::span<const CategoryBank, 10> category_banks();

// A unit folder's row: a voice or ROM preset by name, the layer's mix and
// the preset's tags.
struct MachineFolderRow {
  std::string_view name;
  float mix;
  std::array<std::string_view, 3> tags;
};

// One preset per row, layer 1 on the unit set from the named voice or ROM
// preset, the note ending in the layer text. A row whose name the unit's
// table lacks is left out and reported.
std::vector<Preset> bank_l224(FactoryProblems* problems = nullptr);
std::vector<Preset> bank_480l(FactoryProblems* problems = nullptr);
std::vector<Preset> bank_rev7(FactoryProblems* problems = nullptr);
std::vector<Preset> l224_folder(std::span<const MachineFolderRow> rows, FactoryProblems* problems);
std::vector<Preset> l480_folder(std::span<const MachineFolderRow> rows, FactoryProblems* problems);
std::vector<Preset> rev7_folder(std::span<const MachineFolderRow> rows, FactoryProblems* problems);

// The 33 classic T246 settings, each on one layer; nothing is looked up.
std::vector<Preset> bank_t246();

// Gives the fourth variation of every category archetype a lit vintage
// strip and moves layer 1 of the fifth onto the 480L, L224 or REV7.
// `list` holds the Default preset, then the category presets in bank order.
void variation_pass(std::vector<Preset>& list);

}  // namespace caverla
