// What the ten category banks share: a bank is ten archetype rows, each made
// in five variations (archetype-major, the first variation under the plain
// name, the others numbered 2 to 5); a row names the layers it uses and
// sets them from a variation's position; the shared impulse lists and the
// bank jitter draw live here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "caverla/engine/src/factory/preset_builder.h"

namespace caverla::category {

// The fixed impulse lists the banks pick from, by built-in pack entry name.
inline constexpr std::string_view kRoomImpulses[] = {"1 Room_LL", "Room_4_Small_Room", "SE-70 - 19 Live Room",
                                                     "Iso Booth A 3' Direct", "DRUMS drum room"};
inline constexpr std::string_view kHallImpulses[] = {"1. Hall",        "Concert Hall",      "CUSTOM_museum hall",
                                                     "CHURCH D25 T50", "ORCH_concert hall", "SE-70 - 16 Dark Hall"};
inline constexpr std::string_view kSpringImpulses[] = {"1 Rv-6 Spring Reverb", "4. Spring", "SPRING D25 T50",
                                                       "tc arena spring reverb"};
inline constexpr std::string_view kPlateImpulses[] = {"SE-70 - 23 Rich Plate", "LIVE clean plate", "INSTR just plate",
                                                      "Plate_3_Large_Plate"};

// A deterministic draw from a preset's position i and a bank's offset k:
// 0 to 0.9999 in steps of 1/10000. Positions that differ only in the lowest
// bit of i + k share a draw.
float bank_jitter(std::uint32_t i, std::uint32_t k);

// One preset's place in its bank and the value forms that follow from it.
struct Variation {
  int i;  // position in the bank, 0..49
  int v;  // variation, 0..4

  // base + step × v in single precision, the product rounded before the sum.
  float step(float base, float step) const {
    const float product = static_cast<float>(v) * step;
    return base + product;
  }
  // Entry (v + shift) of an impulse list, counted round.
  std::string_view pick(std::span<const std::string_view> list, int shift = 0) const {
    return list[static_cast<std::size_t>(v + shift) % list.size()];
  }
  // round(u × span) for the bank's draw u, the product in single precision,
  // halves away from zero.
  float jitter(std::uint32_t offset, float span) const;
};

struct Archetype {
  std::string_view subfolder;
  std::string_view name;
  std::array<std::string_view, 3> tags;
  std::string_view note;
  int layers;  // layers 1..layers are on, the others switched off
  void (*build)(Layers&, const Variation&);
};

// Appends the fifty presets of ten archetypes under "<folder>/<subfolder>".
void append_bank(std::vector<Preset>& list, std::string_view folder, std::span<const Archetype, 10> archetypes);

}  // namespace caverla::category
