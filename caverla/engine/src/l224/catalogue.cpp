#include <cmath>
#include <cstdio>

#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "caverla/engine/src/l224/l224.h"
#include "caverla/engine/src/l224/programs.h"
#include "caverla/engine/src/preset/preset_json.h"

namespace caverla::l224 {

namespace json = tramsel::base::json;

json::Value l224_catalogue() {
  json::Array programs;
  for (int i = 0; i < 6; ++i) {
    const Program& p = kPrograms[i];
    char note[96];
    std::snprintf(note, sizeof note, "%d taps \xC2\xB7 %.2f s \xC2\xB7 damp %.0f %% \xC2\xB7 A 0x%02X / B 0x%02X", p.tap_count,
                  static_cast<double>(p.decay_note_s), static_cast<double>(p.damp) * 100.0, p.code_a, p.code_b);
    json::Value item = json::Value::object();
    item.set("id", std::string(1, static_cast<char>('1' + i)));
    item.set("name", "Program " + std::to_string(i + 1));
    item.set("note", std::string(note));
    programs.push_back(std::move(item));
  }
  json::Array presets;
  for (const L224Voice& v : l224_voices()) {
    L224Settings settings;  // the default record: 2.6 s, size 64, 10 ms, diffusion 64, treble 64, 16 bits
    [[maybe_unused]] const auto error = find_l224_voice(settings, v.name);  // every listed voice exists
    json::Value item = json::Value::object();
    item.set("name", v.name);
    item.set("program", std::string(1, static_cast<char>('1' + static_cast<int>(v.program))));
    item.set("voice", to_value(settings));
    presets.push_back(std::move(item));
  }
  json::Value catalogue = json::Value::object();
  catalogue.set("programs", std::move(programs));
  catalogue.set("presets", std::move(presets));
  return catalogue;
}

}  // namespace caverla::l224
