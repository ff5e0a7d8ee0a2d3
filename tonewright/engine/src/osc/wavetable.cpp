#include "tonewright/engine/src/osc/wavetable.h"

#include <algorithm>
#include <complex>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>

#include "base/text/text.h"
#include "tonewright/engine/src/osc/fft.h"
#include "tonewright/engine/src/osc/sine_table.h"

namespace tonewright {

const std::array<float, kSineTableSize + 1> SINE_TABLE = [] {
  std::array<float, kSineTableSize + 1> t{};
  for (int i = 0; i <= kSineTableSize; ++i) {
    t[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kSineTableSize));
  }
  t[kSineTableSize] = 0.0f;
  return t;
}();

std::vector<float> table_from_harmonics(const std::vector<float>& sines, const std::vector<float>& cosines,
                                        std::uint64_t harmonics, std::uint64_t length) {
  const std::size_t n = std::max<std::size_t>(4, next_power_of_two(static_cast<std::size_t>(length)));
  const std::size_t k_max = std::min<std::size_t>(static_cast<std::size_t>(harmonics), n / 2);
  std::vector<std::complex<double>> spectrum(n);
  for (std::size_t k = 1; k <= k_max; ++k) {
    const double s = k - 1 < sines.size() ? sines[k - 1] : 0.0;
    const double c = k - 1 < cosines.size() ? cosines[k - 1] : 0.0;
    // Added, not assigned: at k = n/2 both halves meet in one bin.
    spectrum[k] += std::complex<double>(c, -s) * 0.5;
    spectrum[n - k] += std::complex<double>(c, s) * 0.5;
  }
  fft_complex(spectrum, true);
  std::vector<float> out(n);
  for (std::size_t t = 0; t < n; ++t) out[t] = static_cast<float>(spectrum[t].real());
  return out;
}

MipWavetable build_mip_wavetable(const WaveData& wave) {
  const std::size_t frames = std::max<std::uint64_t>(wave.frames, 1);
  const std::size_t frame_len = static_cast<std::size_t>(wave.frame_len);
  const std::size_t n = std::max<std::size_t>(16, next_power_of_two(std::max<std::size_t>(frame_len, 8)));

  struct Plan {
    std::uint64_t harmonics;
    std::uint64_t table_len;
    float top;
  };
  std::vector<Plan> plan;
  for (int l = 0; l <= 23; ++l) {
    const double top_hz = 40.0 * std::ldexp(1.0, l);
    if (l > 0 && top_hz > 22050.0) break;
    std::uint64_t k = std::min<std::uint64_t>(n / 2, std::max<std::uint64_t>(1, static_cast<std::uint64_t>(19845.0 / top_hz)));
    std::uint64_t len = std::clamp<std::uint64_t>(next_power_of_two(static_cast<std::size_t>(4 * k)), 16, n);
    plan.push_back({k, len, static_cast<float>(top_hz / 44100.0)});
  }

  MipWavetable table;
  table.frames = frames;
  table.levels.resize(plan.size());
  for (std::size_t l = 0; l < plan.size(); ++l) {
    table.levels[l].harmonics = plan[l].harmonics;
    table.levels[l].table_len = plan[l].table_len;
    table.levels[l].top = plan[l].top;
    table.levels[l].samples.assign(frames * plan[l].table_len, 0.0f);
  }

  std::vector<std::complex<double>> bins(n);
  std::vector<float> sines(n / 2), cosines(n / 2);
  for (std::size_t f = 0; f < frames; ++f) {
    std::fill(bins.begin(), bins.end(), std::complex<double>());
    const std::size_t base = f * frame_len;
    for (std::size_t i = 0; i < frame_len && i < n && base + i < wave.samples.size(); ++i) {
      bins[i] = wave.samples[base + i];
    }
    fft_complex(bins, false);
    for (std::size_t k = 1; k <= n / 2; ++k) {
      if (k == n / 2) {
        sines[k - 1] = cosines[k - 1] = 0.0f;
      } else {
        sines[k - 1] = static_cast<float>(-2.0 * bins[k].imag() / static_cast<double>(n));
        cosines[k - 1] = static_cast<float>(2.0 * bins[k].real() / static_cast<double>(n));
      }
    }
    for (std::size_t l = 0; l < plan.size(); ++l) {
      std::vector<float> t = table_from_harmonics(sines, cosines, plan[l].harmonics, plan[l].table_len);
      std::copy(t.begin(), t.end(), table.levels[l].samples.begin() + static_cast<std::ptrdiff_t>(f * plan[l].table_len));
    }
  }
  return table;
}

// The quotient a / m rounds monotonically in a, so the increments that hold
// form one interval; its ends lie within a few steps of m x 0.99 and m x 1.01.
std::pair<float, float> mip_hold_range(float m) {
  if (!(m > 0.0f) || !std::isfinite(m)) return {1.0f, 0.0f};
  const float inf = std::numeric_limits<float>::infinity();
  float lo = m * 0.99f, hi = m * 1.01f;
  if (mip_level_holds(lo, m)) {
    while (mip_level_holds(std::nextafter(lo, 0.0f), m)) lo = std::nextafter(lo, 0.0f);
  } else {
    while (!mip_level_holds(lo, m)) lo = std::nextafter(lo, inf);
  }
  if (mip_level_holds(hi, m)) {
    while (mip_level_holds(std::nextafter(hi, inf), m)) hi = std::nextafter(hi, inf);
  } else {
    while (!mip_level_holds(hi, m)) hi = std::nextafter(hi, 0.0f);
  }
  return {lo, hi};
}

float mip_wavetable_read(const MipWavetable& table, std::size_t level, float position, float phase) {
  if (table.levels.empty()) return 0.0f;
  if (level >= table.levels.size()) level = table.levels.size() - 1;
  const MipLevel& lv = table.levels[level];
  const std::size_t len = static_cast<std::size_t>(lv.table_len);
  const std::size_t frames = std::max<std::uint64_t>(table.frames, 1);
  if (len == 0 || lv.samples.size() < frames * len) return 0.0f;

  float p = position;
  if (!(p >= 0.0f)) p = 0.0f;
  if (p > static_cast<float>(frames - 1)) p = static_cast<float>(frames - 1);
  const std::size_t f0 = static_cast<std::size_t>(p);
  const std::size_t f1 = std::min(f0 + 1, frames - 1);
  const float frame_w = p - static_cast<float>(f0);

  float x = static_cast<float>(len) * phase_fraction(phase);
  std::size_t i0 = static_cast<std::size_t>(x);
  if (i0 > len - 1) i0 = len - 1;
  const std::size_t i1 = i0 + 1 == len ? 0 : i0 + 1;
  const float phase_w = x - static_cast<float>(i0);

  const float* a = lv.samples.data() + f0 * len;
  const float* b = lv.samples.data() + f1 * len;
  const float va = a[i0] + (a[i1] - a[i0]) * phase_w;
  const float vb = b[i0] + (b[i1] - b[i0]) * phase_w;
  return va + (vb - va) * frame_w;
}

ShapeMip build_shape_mip(const std::vector<float>& sines, const std::vector<float>& cosines, float sample_rate) {
  const double rate = std::max<double>(sample_rate, 8000.0);
  const std::uint64_t longest = std::max(sines.size(), cosines.size());
  ShapeMip mip;
  for (int i = 0; i <= 64; ++i) {
    const double top_hz = 20.0 * std::pow(2.0, (i + 1) / 2.0);
    if (i > 0 && top_hz > rate / 2.0) break;
    std::uint64_t k = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(0.45 * rate / top_hz));
    k = std::min<std::uint64_t>({k, longest, 1024});
    ShapeLevel level;
    level.samples = table_from_harmonics(sines, cosines, k, kShapeTableLen);
    level.harmonics = k;
    level.top = static_cast<float>(top_hz / rate);
    mip.push_back(std::move(level));
  }
  return mip;
}

ShapeMip build_shape_mip_from_sines(const std::vector<float>& sines, float sample_rate) {
  return build_shape_mip(sines, std::vector<float>(sines.size(), 0.0f), sample_rate);
}

BasicShapeTables build_basic_shape_tables(float sample_rate) {
  constexpr int kHarmonics = 496;
  const double pi = std::numbers::pi;
  std::vector<float> saw(kHarmonics), tri(kHarmonics, 0.0f);
  for (int k = 1; k <= kHarmonics; ++k) {
    saw[k - 1] = static_cast<float>(-2.0 / (k * pi));
    if (k % 2 == 1) tri[k - 1] = static_cast<float>(-8.0 / (static_cast<double>(k) * k * pi * pi));
  }
  BasicShapeTables tables;
  tables.saw = build_shape_mip_from_sines(saw, sample_rate);
  tables.triangle = build_shape_mip(std::vector<float>(kHarmonics, 0.0f), tri, sample_rate);
  return tables;
}

std::shared_ptr<const BasicShapeTables> basic_shape_tables_for_rate(float sample_rate) {
  static std::mutex lock;
  static std::vector<std::pair<std::uint32_t, std::shared_ptr<const BasicShapeTables>>> cache;
  double rounded = std::round(static_cast<double>(sample_rate));
  if (!(rounded >= 1.0)) rounded = 1.0;
  if (rounded > 4294967295.0) rounded = 4294967295.0;
  const auto key = static_cast<std::uint32_t>(rounded);
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& [k, tables] : cache) {
    if (k == key) return tables;
  }
  auto tables = std::make_shared<const BasicShapeTables>(build_basic_shape_tables(static_cast<float>(key)));
  cache.emplace_back(key, tables);
  return tables;
}

namespace {

// Length of a Unicode White_Space character encoded at s[i], 0 if none.
std::size_t white_space_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && i + 1 < s.size() && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && i + 2 < s.size() && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && i + 2 < s.size()) {
    if (b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;
    if (b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  }
  if (c == 0xE3 && i + 2 < s.size() && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

}  // namespace

std::optional<LfoDest> lfo_dest_parse(std::string_view text) {
  std::string t;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = white_space_length(text, i)) {
      i += n;
      continue;
    }
    t.push_back(tramsel::base::text::ascii_lower(text[i++]));
  }
  if (t.empty() || t == "off") return LfoDest::Off;
  if (t == "pitch") return LfoDest::Pitch;
  if (t == "cutoff") return LfoDest::Cutoff;
  if (t == "reso" || t == "resonance") return LfoDest::Resonance;
  if (t == "gain" || t == "level" || t == "vca") return LfoDest::Level;
  if (t == "pan") return LfoDest::Pan;
  if (t == "wave" || t == "scan" || t == "wavescan") return LfoDest::WaveScan;
  return std::nullopt;
}

std::string_view lfo_dest_display_name(LfoDest dest) {
  switch (dest) {
    case LfoDest::Off: return "Off";
    case LfoDest::Pitch: return "Pitch";
    case LfoDest::Cutoff: return "Cutoff";
    case LfoDest::Resonance: return "Resonance";
    case LfoDest::Level: return "Level";
    case LfoDest::Pan: return "Pan";
    case LfoDest::WaveScan: return "Wave Scan";
  }
  return "Off";
}

}  // namespace tonewright
