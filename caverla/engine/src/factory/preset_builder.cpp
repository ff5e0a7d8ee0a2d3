#include "caverla/engine/src/factory/preset_builder.h"

#include <algorithm>
#include <utility>

namespace caverla {

Preset make_preset(std::string_view name, std::string_view category, std::vector<std::string> tags,
                   std::string_view note, Layers layers) {
  Preset p = Preset::named(std::string(name), std::string(category));
  p.tags = std::move(tags);
  p.note = std::string(note);
  p.layers = std::move(layers);
  p.strips.fill(ChannelStrip{});
  return p;
}

void add_tag(Preset& preset, std::string_view tag) {
  if (std::find(preset.tags.begin(), preset.tags.end(), tag) == preset.tags.end()) preset.tags.emplace_back(tag);
}

}  // namespace caverla
