#include "caverla/engine/src/factory/category_frame.h"

#include <cmath>

namespace caverla::category {

float bank_jitter(std::uint32_t i, std::uint32_t k) {
  std::uint32_t x = (i + k) | 1u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<float>(x % 10000u) / 10000.0f;
}

float Variation::jitter(std::uint32_t offset, float span) const {
  const float product = bank_jitter(static_cast<std::uint32_t>(i), offset) * span;
  return std::round(product);
}

void append_bank(std::vector<Preset>& list, std::string_view folder, std::span<const Archetype, 10> archetypes) {
  for (int i = 0; i < 50; ++i) {
    const Archetype& a = archetypes[static_cast<std::size_t>(i / 5)];
    const Variation x{i, i % 5};
    Layers layers = default_layers();
    a.build(layers, x);
    for (int n = a.layers; n < 4; ++n) layers[static_cast<std::size_t>(n)] = off_layer();
    std::string name(a.name);
    if (x.v > 0) name += " " + std::to_string(x.v + 1);
    const std::string category = std::string(folder) + "/" + std::string(a.subfolder);
    list.push_back(make_preset(name, category, tag_list(a.tags), a.note, std::move(layers)));
  }
}

}  // namespace caverla::category
