#include "caverla/engine/src/factory_machines/machine_set.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "caverla/engine/src/factory_machines/l480_rom.h"
#include "caverla/engine/src/factory_machines/rev7_rom.h"
#include "caverla/engine/src/preset/details.h"

namespace caverla {
namespace {

std::string_view bits_name(int bits) {
  switch (bits) {
    case 8: return "8-bit";
    case 12: return "12-bit";
    case 32: return "Float";
    default: return "16-bit";
  }
}

std::string_view rate_name(int rate) {
  switch (rate) {
    case 1: return "Lo-Fi";
    case 2: return "Alias";
    default: return "Native";
  }
}

void add_unique(std::vector<std::string>& tags, std::string_view tag) {
  if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.emplace_back(tag);
}

// The tags that say a converter is off its clean setting; the Lo-Fi group
// already carries its word, and a tag is never listed twice.
void add_converter_tags(std::vector<std::string>& tags, const MachineRow& row) {
  if (row.bits != 16) add_unique(tags, bits_name(row.bits));
  if (row.rate != 0) add_unique(tags, rate_name(row.rate));
}

}  // namespace

std::string machine_note_line(const MachineRow& row, std::string_view unit, std::string_view first_part) {
  std::vector<std::string> parts;
  if (!first_part.empty()) parts.emplace_back(first_part);
  if (unit != "480L") {
    parts.emplace_back(bits_name(row.bits));
    parts.emplace_back(rate_name(row.rate));
  }
  if (row.warm) parts.push_back("Vintage " + std::to_string(static_cast<long>(std::lround(*row.warm))) + " %");
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += ", ";
    joined += part;
  }
  std::string line = " One " + std::string(unit) + " layer, from \"" + std::string(row.rom) + "\"";
  // A row with nothing to list ends at the name.
  if (!joined.empty()) line += ": " + joined;
  return line + ".";
}

Preset machine_preset(const MachineRow& row, std::string_view folder, std::vector<std::string> tags,
                      std::string_view note, LayerParams layer) {
  Layers layers{std::move(layer), off_layer(), off_layer(), off_layer()};
  Preset p = make_preset(row.name, folder, std::move(tags), note, std::move(layers));
  if (row.warm) {
    p.strips[0].vintage = true;
    p.strips[0].warm = *row.warm;
  }
  return p;
}

std::vector<Preset> machine_set_480l(std::span<const MachineRow> rows, FactoryProblems* problems) {
  std::vector<Preset> out;
  out.reserve(rows.size());
  for (const MachineRow& row : rows) {
    const L480RomPreset* rom = find_480l_bank(row.rom);
    if (!rom) {
      if (problems) problems->push_back("a 480L machine preset names a ROM preset that exists: \"unknown 480L preset " +
                                        std::string(row.rom) + "\"");
      continue;
    }
    LayerParams layer;
    layer.kind = LayerKind::L480;
    layer.l480 = l480_rom_preset(*rom);
    if (row.time) layer.l480.timeS = *row.time;
    if (row.size) layer.l480.size = *row.size;
    if (row.predelay) layer.l480.predelayMs = *row.predelay;
    layer.l480Mix = row.mix;
    const std::string_view family = l480_family_display_name(layer.l480.family);
    std::vector<std::string> tags = tag_list(row.tags);
    tags.emplace_back(family);
    const std::string note = std::string(row.note) + machine_note_line(row, "480L");
    out.push_back(machine_preset(row, "480L/" + std::string(family), std::move(tags), note, std::move(layer)));
  }
  return out;
}

std::vector<Preset> machine_set_l224(std::span<const MachineRow> rows, FactoryProblems* problems) {
  std::vector<Preset> out;
  out.reserve(rows.size());
  for (const MachineRow& row : rows) {
    LayerParams layer;
    layer.kind = LayerKind::L224;
    L224Settings& s = layer.l224;
    if (auto error = find_l224_voice(s, row.rom)) {
      if (problems) problems->push_back("an L224 machine preset names a voice that exists: \"" + *error + "\"");
      continue;
    }
    if (row.time) s.timeS = *row.time;
    if (row.size) s.size = *row.size;
    if (row.predelay) s.predelayMs = *row.predelay;
    s.tank = row.tank;
    s.sixteenBit = row.bits < 32;
    s.bits = std::min<std::uint8_t>(row.bits, 16);
    s.rate = row.rate;
    layer.l224Mix = row.mix;
    std::vector<std::string> tags = tag_list(row.tags);
    add_converter_tags(tags, row);
    const std::string note = std::string(row.note) + machine_note_line(row, "L224", row.tank ? "Tank" : "Taps");
    out.push_back(machine_preset(row, "L224/" + std::string(row.group), std::move(tags), note, std::move(layer)));
  }
  return out;
}

std::vector<Preset> machine_set_rev7(std::span<const MachineRow> rows, FactoryProblems* problems) {
  std::vector<Preset> out;
  out.reserve(rows.size());
  for (const MachineRow& row : rows) {
    LayerParams layer;
    layer.kind = LayerKind::Rev7;
    Rev7Settings& s = layer.rev7;
    if (auto error = find_rev7_preset(s, row.rom)) {
      if (problems) problems->push_back("a REV7 machine preset names a ROM preset that exists: \"" + *error + "\"");
      continue;
    }
    if (row.time) s.timeS = *row.time;
    if (row.size) s.size = *row.size;
    if (row.predelay) s.predelayMs = *row.predelay;
    s.bits = row.bits;
    s.rate = row.rate;
    layer.rev7Mix = row.mix;
    const std::string_view mode = rev7_mode_display_name(s.mode);
    std::vector<std::string> tags = tag_list(row.tags);
    tags.emplace_back(mode);
    add_converter_tags(tags, row);
    const std::string note = std::string(row.note) + machine_note_line(row, "REV7");
    out.push_back(machine_preset(row, "REV7/" + std::string(mode), std::move(tags), note, std::move(layer)));
  }
  return out;
}

std::vector<Preset> bank_machine_set(FactoryProblems* problems) {
  std::vector<Preset> out = machine_set_480l(machine_rows_480l(), problems);
  std::vector<Preset> l224 = machine_set_l224(machine_rows_l224(), problems);
  std::vector<Preset> rev7 = machine_set_rev7(machine_rows_rev7(), problems);
  out.reserve(out.size() + l224.size() + rev7.size());
  out.insert(out.end(), std::make_move_iterator(l224.begin()), std::make_move_iterator(l224.end()));
  out.insert(out.end(), std::make_move_iterator(rev7.begin()), std::make_move_iterator(rev7.end()));
  return out;
}

}  // namespace caverla
