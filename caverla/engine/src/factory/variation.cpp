// The variation pass over the 500 category presets: the fourth variation of
// each archetype gets a lit vintage strip, the fifth moves layer 1 onto an
// emulated unit chosen from the bank and archetype, its program from the
// layer's algorithm and decay.
#include <algorithm>
#include <array>
#include <string>

#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "caverla/engine/src/factory_machines/l480_rom.h"
#include "caverla/engine/src/factory_machines/rev7_rom.h"

namespace caverla {
namespace {

enum class Unit { L480, L224, Rev7 };

// (bits, rate) of the machine move in the converter banks, by archetype.
constexpr std::array<std::array<int, 2>, 10> kMachineBitsRates = {
    {{16, 0}, {12, 0}, {16, 1}, {8, 0}, {12, 1}, {16, 2}, {8, 2}, {12, 2}, {8, 1}, {16, 0}}};

// Drums, Reverse, Experimental and Synths.
bool converter_bank(int k) { return k == 0 || k == 1 || k == 7 || k == 9; }

std::string bits_text(int bits) {
  switch (bits) {
    case 8: return "8-bit";
    case 12: return "12-bit";
    case 32: return "Float";
    case 16: return "";
    default: return "16-bit";
  }
}

std::string rate_text(int rate) {
  switch (rate) {
    case 0: return "";
    case 1: return "Lo-Fi";
    case 2: return "Alias";
    default: return "Native";
  }
}

void light_vintage(Preset& p, int k, int a) {
  if (std::any_of(p.strips.begin(), p.strips.end(), [](const ChannelStrip& s) { return s.vintage; })) return;
  int n = -1;
  for (int i = 0; i < 4; ++i) {
    const LayerParams& layer = p.layers[static_cast<std::size_t>(i)];
    if (layer.on && layer.kind != LayerKind::Echo && layer.kind != LayerKind::Ir && layer.kind != LayerKind::T246) {
      n = i;
      break;
    }
  }
  if (n < 0) return;
  const int warm = ((17 * k + 3 + 29 * a) % 15) * 5 + 15;
  ChannelStrip& strip = p.strips[static_cast<std::size_t>(n)];
  strip.vintage = true;
  strip.warm = static_cast<float>(warm);
  p.note += " Vintage is lit on layer " + std::to_string(n + 1) + " at " + std::to_string(warm) + " % Warm.";
  add_tag(p, "Vintage");
}

// The unit's program for layer 1's algorithm and decay; empty for shimmer.
std::string_view program_for(Unit unit, ReverbType type, float t) {
  switch (type) {
    case ReverbType::Hall: case ReverbType::Moorer: case ReverbType::Lx224:
      switch (unit) {
        case Unit::L480: return t >= 3 ? "LARGE HALL" : t >= 1.8f ? "MEDIUM HALL" : "SMALL HALL";
        case Unit::L224: return t >= 3 ? "L224 Cathedral" : t >= 1.8f ? "L224 Long Hall" : "L224 Init";
        case Unit::Rev7: return t >= 2.4f ? "LARGE HALL" : "SMALL HALL";
      }
      break;
    case ReverbType::Room:
      switch (unit) {
        case Unit::L480: return t >= 1.2f ? "LARGE ROOM" : t >= 0.6f ? "MEDIUM ROOM" : "SMALL ROOM";
        case Unit::L224: return t < 0.7f ? "L224 Small Booth" : "L224 Close Room";
        case Unit::Rev7: return t < 0.8f ? "GUITAR" : "PIANO";
      }
      break;
    case ReverbType::Chamber:
      switch (unit) {
        case Unit::L480: return t >= 1.5f ? "LARGE CHAMB." : "SMALL CHAMB.";
        case Unit::L224: return "L224 Dark Chamber";
        case Unit::Rev7: return t < 0.8f ? "GUITAR" : "PIANO";
      }
      break;
    case ReverbType::Plate:
      switch (unit) {
        case Unit::L480: return t >= 2.2f ? "LARGE PLATE" : "A PLATE";
        case Unit::L224: return "L224 Bright Plate";
        case Unit::Rev7: return t < 2.0f ? "PERCUSSION PLATE" : "VOCAL PLATE";
      }
      break;
    case ReverbType::Shimmer: break;
  }
  return {};
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (item.empty()) continue;
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

void move_to_unit(Preset& p, int k, int a) {
  for (const LayerParams& layer : p.layers)
    if (layer.on && layer.kind == LayerKind::Ir) return;
  const LayerParams& old = p.layers[0];
  if (!old.on || old.kind != LayerKind::Reverb) return;

  const Unit unit = static_cast<Unit>((k + a) % 3);
  int bits = 16, rate = 0;
  if (converter_bank(k)) {
    bits = kMachineBitsRates[static_cast<std::size_t>(a)][0];
    rate = kMachineBitsRates[static_cast<std::size_t>(a)][1];
  } else if (a % 4 == 0 && unit != Unit::L480) {
    bits = 32;
  }

  const ReverbSettings& r = old.reverb;
  const float t = r.timeS;
  const std::string_view program = program_for(unit, r.kind, t);
  if (program.empty()) return;

  // What is carried over is held inside the range each unit's controls
  // offer, so the moved layer reads back on the panel as it sounds.
  const float time = std::min(std::max(0.2f, t), 30.0f);
  const float size = std::clamp(r.size, 0.0f, 128.0f);
  const float width = std::clamp(r.width, 0.0f, 128.0f);
  const float mix = std::clamp(old.reverbMix, 0.0f, 100.0f);

  LayerParams moved;
  std::string description;
  const std::string name = "\"" + std::string(program) + "\"";
  switch (unit) {
    case Unit::L480: {
      const L480RomPreset* rom = find_480l_bank(program);
      if (!rom) return;
      moved.kind = LayerKind::L480;
      moved.l480 = l480_rom_preset(*rom);
      moved.l480.freeze = false;
      moved.l480.stereoIn = false;
      moved.l480.timeS = time;
      moved.l480.size = size;
      moved.l480.predelayMs = std::clamp(r.predelayMs, 0.0f, 250.0f);
      moved.l480.width = width;
      moved.l480Mix = mix;
      description = "the 480L (" + name + ")";
      break;
    }
    case Unit::L224: {
      moved.kind = LayerKind::L224;
      if (find_l224_voice(moved.l224, program)) return;
      L224Settings& s = moved.l224;
      s.timeS = time;
      s.size = size;
      s.predelayMs = std::clamp(r.predelayMs, 0.0f, 250.0f);
      s.width = width;
      moved.l224Mix = mix;
      s.tank = a % 2 == 1;
      s.sixteenBit = bits < 32;
      s.bits = static_cast<std::uint8_t>(std::min(bits, 16));
      s.rate = static_cast<std::uint8_t>(rate);
      description = "the L224 (" + join({s.tank ? "Tank" : "Taps", bits_text(bits), rate_text(rate)}) + ")";
      break;
    }
    case Unit::Rev7: {
      moved.kind = LayerKind::Rev7;
      if (find_rev7_preset(moved.rev7, program)) return;
      Rev7Settings& s = moved.rev7;
      s.timeS = std::min(time, 10.0f);
      s.size = size;
      s.predelayMs = std::clamp(r.predelayMs, 0.0f, 200.0f);
      s.width = width;
      moved.rev7Mix = mix;
      s.bits = static_cast<std::uint8_t>(bits);
      s.rate = static_cast<std::uint8_t>(rate);
      const std::string converter = join({bits_text(bits), rate_text(rate)});
      description = "the REV7 (" + name + (converter.empty() ? "" : ", " + converter) + ")";
      break;
    }
  }
  moved.on = old.on;
  moved.route = old.route;
  p.layers[0] = std::move(moved);
  p.note += " This variation plays layer 1 on " + description + ".";
  add_tag(p, unit == Unit::L480 ? "480L" : unit == Unit::L224 ? "L224" : "REV7");
}

}  // namespace

void variation_pass(std::vector<Preset>& list) {
  for (std::size_t pos = 1; pos < list.size(); ++pos) {
    const int k = static_cast<int>((pos - 1) / 50);
    const int i = static_cast<int>((pos - 1) % 50);
    const int a = i / 5, v = i % 5;
    if (v == 3) light_vintage(list[pos], k, a);
    if (v == 4) move_to_unit(list[pos], k, a);
  }
}

}  // namespace caverla
