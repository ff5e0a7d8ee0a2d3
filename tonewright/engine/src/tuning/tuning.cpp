#include "tonewright/engine/src/tuning/tuning.h"

#include <algorithm>
#include <cmath>

#include "base/text/text.h"
#include "tonewright/engine/src/names/names.h"

namespace tonewright {
namespace {

constexpr TuningTable kJust = {0.0f,     11.7313f, 3.9100f,  15.6413f,  -13.6863f, -1.9550f,
                               -9.7763f, 1.9550f,  13.6863f, -15.6413f, 17.5963f,  -11.7313f};
constexpr TuningTable kPythagorean = {0.0f,     -9.7750f, 3.9100f,  -5.8650f, 7.8200f,  -1.9550f,
                                      11.7300f, 1.9550f,  -7.8200f, 5.8650f,  -3.9100f, 9.7750f};
constexpr TuningTable kWerckmeister = {0.0f,    -9.775f, -7.82f, -5.865f, -9.775f, -1.955f,
                                       -11.73f, -3.91f,  -7.82f, -11.73f, -3.91f,  -7.82f};
constexpr TuningTable kRast = {0, 0, 0, 0, -50.0f, 0, 0, 0, 0, 0, 0, -50.0f};

// Quarter-comma meantone from the fifth three below the root to the one eight
// above: each fifth is 1200 log2(5) / 4 cents.
TuningTable meantone() {
  TuningTable t{};
  for (int j = -3; j <= 8; ++j) {
    double c = std::fmod(j * 696.5784284662086, 1200.0);
    if (c < 0) c += 1200.0;
    int k = ((7 * j) % 12 + 12) % 12;
    t[k] = static_cast<float>(c - 100.0 * k);
  }
  return t;
}

}  // namespace

std::optional<TuningTable> build_tuning(std::string_view name) {
  if (name.empty() || tramsel::base::text::equals_ascii_nocase(name, "equal")) return TuningTable{};
  if (tramsel::base::text::equals_ascii_nocase(name, "just")) return kJust;
  if (tramsel::base::text::equals_ascii_nocase(name, "pythagorean")) return kPythagorean;
  if (tramsel::base::text::equals_ascii_nocase(name, "meantone")) return meantone();
  if (tramsel::base::text::equals_ascii_nocase(name, "werckmeister")) return kWerckmeister;
  if (tramsel::base::text::equals_ascii_nocase(name, "rast")) return kRast;
  return std::nullopt;
}

TuningTable tuning_from_cents(const std::vector<float>& cents) {
  TuningTable t{};
  for (std::size_t i = 0; i < t.size() && i < cents.size(); ++i) {
    float c = cents[i];
    t[i] = std::isnan(c) ? 0.0f : std::clamp(c, -100.0f, 100.0f);
  }
  return t;
}

float tuned_pitch(int note, const TuningTable& table, std::uint8_t root, float global_pitch, float transpose) {
  int k = ((note - static_cast<int>(root % 12)) % 12 + 12) % 12;
  return static_cast<float>(note) + table[k] / 100.0f + global_pitch + transpose;
}

}  // namespace tonewright
