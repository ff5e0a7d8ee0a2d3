// The machine set: 150 hand-set presets, fifty each for the 480L, the L224
// and the REV7, each one unit layer started from a ROM preset or voice and
// changed by a few values of its table row. `machine_note_line` and
// `machine_preset` are the two builders every row goes through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "caverla/engine/src/factory/preset_builder.h"

namespace caverla {

struct MachineRow {
  std::optional<float> time{};      // s, replaces the decay
  std::optional<float> size{};      // replaces the size
  std::optional<float> predelay{};  // ms, replaces the pre-delay
  std::optional<float> warm{};      // lights Vintage on strip 1 at this Warm
  std::string_view name{};
  std::string_view rom{};    // the ROM preset or voice, by its exact table name
  std::string_view group{};  // the L224 set's subfolder
  std::array<std::string_view, 2> tags{};
  float mix = 30;      // the unit layer's mix, percent
  bool tank = false;   // L224: the program drives the figure-8 tank
  std::uint8_t bits = 16;  // 8, 12, 16, or 32 for float memory
  std::uint8_t rate = 0;   // 0 native, 1 Lo-Fi, 2 Alias
  std::string_view note{};
};

// " One <unit> layer, from "<rom>": <parts>." with the parts the first part
// (if any), the converter's bits and rate (not for the 480L) and the warm.
std::string machine_note_line(const MachineRow& row, std::string_view unit, std::string_view first_part = {});

// The row's preset: the machine layer, three default layers switched off,
// and strip 1 lit at the row's warm when it has one.
Preset machine_preset(const MachineRow& row, std::string_view folder, std::vector<std::string> tags,
                      std::string_view note, LayerParams layer);

// The three sets' tables in preset order.
std::span<const MachineRow> machine_rows_480l();
std::span<const MachineRow> machine_rows_l224();
std::span<const MachineRow> machine_rows_rev7();

// A set's presets from its rows; a row naming what the unit lacks is left
// out and reported.
std::vector<Preset> machine_set_480l(std::span<const MachineRow> rows, FactoryProblems* problems);
std::vector<Preset> machine_set_l224(std::span<const MachineRow> rows, FactoryProblems* problems);
std::vector<Preset> machine_set_rev7(std::span<const MachineRow> rows, FactoryProblems* problems);

// The 480L set, then the L224 set, then the REV7 set.
std::vector<Preset> bank_machine_set(FactoryProblems* problems = nullptr);

}  // namespace caverla
