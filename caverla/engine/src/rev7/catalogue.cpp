#include "caverla/engine/src/factory_machines/rev7_rom.h"
#include "caverla/engine/src/preset/details.h"
#include "caverla/engine/src/preset/preset_json.h"
#include "caverla/engine/src/rev7/rev7.h"

#include "base/text/text.h"

namespace caverla::rev7 {

namespace json = tramsel::base::json;

json::Value rev7_catalogue() {
  json::Array modes;
  for (int m = 0; m < kModes; ++m) {
    const auto mode = static_cast<Rev7Mode>(m);
    json::Value item = json::Value::object();
    item.set("id", json_name(mode));
    item.set("name", rev7_mode_display_name(mode));
    // The early reflections run the reverb core but are not listed as a reverb.
    const bool reverb = m <= static_cast<int>(Rev7Mode::Reverse) && mode != Rev7Mode::Early;
    item.set("reverb", reverb);
    item.set("delay", mode == Rev7Mode::Delay || mode == Rev7Mode::Echo);
    modes.push_back(std::move(item));
  }
  json::Array presets;
  const Rev7Settings defaults;
  for (const Rev7RomPreset& row : rev7_rom_table()) {
    const Rev7Settings settings = rev7_rom_presets(row, defaults);
    json::Value item = json::Value::object();
    item.set("name", tramsel::base::text::trim_unicode_space(row.name));
    item.set("mode", json_name(row.mode));
    item.set("modeName", rev7_mode_display_name(row.mode));
    item.set("rt", json::Value(static_cast<double>(row.rt) / 100.0));
    item.set("voice", to_value(settings));
    presets.push_back(std::move(item));
  }
  json::Value catalogue = json::Value::object();
  catalogue.set("modes", std::move(modes));
  catalogue.set("presets", std::move(presets));
  return catalogue;
}

}  // namespace caverla::rev7
