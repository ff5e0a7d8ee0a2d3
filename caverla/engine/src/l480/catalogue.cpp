#include "caverla/engine/src/factory_machines/l480_rom.h"
#include "caverla/engine/src/l480/l480.h"
#include "caverla/engine/src/preset/preset_json.h"

namespace caverla::l480 {

namespace json = tramsel::base::json;

json::Value l480_catalogue() {
  json::Array families;
  for (int f = 0; f < 6; ++f) {
    json::Value item = json::Value::object();
    item.set("id", json_name(static_cast<L480Family>(f)));
    item.set("name", l480_family_display_name(static_cast<L480Family>(f)));
    families.push_back(std::move(item));
  }
  json::Array presets;
  for (const L480RomPreset& row : l480_rom_table()) {
    const L480Settings settings = l480_rom_preset(row);
    json::Value item = json::Value::object();
    item.set("name", row.name);
    item.set("key", settings.preset);
    item.set("category", l480_bank_name(row.bank));
    item.set("family", json_name(settings.family));
    item.set("voice", to_value(settings));
    presets.push_back(std::move(item));
  }
  json::Array categories;
  for (unsigned b = 0; b < kL480Banks; ++b) categories.emplace_back(l480_bank_name(b));
  json::Value catalogue = json::Value::object();
  catalogue.set("families", std::move(families));
  catalogue.set("presets", std::move(presets));
  catalogue.set("categories", std::move(categories));
  return catalogue;
}

}  // namespace caverla::l480
