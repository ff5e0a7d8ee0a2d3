// Builds the reverb's built-in impulse pack: every impulse is synthesised from
// its name and category (decaying, diffused noise shaped to the kind of space),
// encoded as FLAC and packed into one "TULVEX1" image. Output is deterministic.
//
//   tramsel_impulses <pack.bin> <pack.S> <symbol>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/text/text.h"
#include "tools/impulses/flac_writer.h"
#include "tools/impulses/pack_names.h"

namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kMinFrames = 4640, kMaxFrames = 288000;

// splitmix64: our own stream, so the pack is the same on every build.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return double(next() >> 11) * 0x1.0p-53; }
  double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Sum of four uniforms: near-Gaussian and cheap.
  double noise() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508; }
};

std::uint64_t fnv1a(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct SpaceShape {
  double rt_lo, rt_hi;          // decay time range, seconds
  double bright_lo, bright_hi;  // initial low-pass cutoff, Hz
  double dark;                  // cutoff at the end, as a fraction of the initial
  double early_ms;              // span of the early reflections
  double build_ms;              // time for the diffuse tail to reach full density
};

// Per category, in pack order.
const SpaceShape kShapes[10] = {
    {1.8, 4.6, 9000, 14000, 0.18, 80, 60},   // halls and churches
    {1.2, 3.4, 12000, 17000, 0.35, 6, 4},    // plates
    {1.0, 2.6, 6000, 9000, 0.30, 4, 2},      // springs
    {1.0, 2.2, 8000, 12000, 0.25, 40, 25},   // chambers
    {0.3, 1.2, 9000, 15000, 0.30, 25, 12},   // rooms and studios
    {0.25, 1.6, 7000, 12000, 0.30, 20, 10},  // measured rooms
    {1.5, 5.0, 5000, 9000, 0.20, 60, 40},    // tunnels and sewers
    {0.5, 2.8, 6000, 11000, 0.25, 300, 30},  // outdoors
    {0.8, 1.6, 9000, 14000, 0.40, 10, 5},    // gated and reverse
    {2.2, 5.4, 6000, 10000, 0.20, 50, 80},   // ambience
};

bool contains(const std::string& s, const char* word) {
  return tramsel::base::text::ascii_lower(s).find(word) != std::string::npos;
}

std::vector<std::vector<std::int16_t>> synthesise(const std::string& name, int category, int channel_count) {
  Random rng{fnv1a(name)};
  const SpaceShape& shape = kShapes[category];
  const double rt = rng.between(shape.rt_lo, shape.rt_hi);
  const bool reverse = contains(name, "reverse") || contains(name, "inverse");
  const bool gated = !reverse && (category == 8 || contains(name, "gate"));
  const double gate_s = rng.between(0.15, 0.45);
  double seconds = gated ? gate_s + 0.06 : reverse ? rng.between(0.5, 1.2) : rt * 1.1;
  std::size_t frames = static_cast<std::size_t>(seconds * kRate);
  frames = std::min(kMaxFrames, std::max(kMinFrames, frames));
  const double bright = rng.between(shape.bright_lo, shape.bright_hi);
  const double predelay = rng.between(0.0, category == 7 ? 0.04 : 0.015);

  // Early reflections shared by both sides, nudged per side.
  struct Tap { double time, gain; };
  std::vector<Tap> taps;
  const int tap_count = category == 7 ? 5 : 10;
  for (int k = 0; k < tap_count; ++k) {
    const double t = predelay + rng.between(0.001, shape.early_ms * 0.001);
    const double g = rng.between(0.3, 0.9) * std::exp(-3.0 * t / std::max(rt, 0.2)) * (rng.uniform() < 0.5 ? -1 : 1);
    taps.push_back({t, g});
  }
  const double spring_period = rng.between(0.022, 0.045);
  const double flutter = rng.between(0.04, 0.12);

  std::vector<std::vector<double>> out(channel_count, std::vector<double>(frames, 0.0));
  for (int c = 0; c < channel_count; ++c) {
    Random side{fnv1a(name) ^ (0xA5A5A5A5ull * (c + 1))};
    auto& y = out[c];
    for (const Tap& tap : taps) {
      const auto at = static_cast<std::size_t>((tap.time + side.between(0.0, 0.002)) * kRate);
      if (at < frames) y[at] += tap.gain;
    }
    double lp = 0.0, hp = 0.0;
    const double hp_coef = 1.0 - std::exp(-2.0 * M_PI * 40.0 / kRate);
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = double(i) / kRate;
      if (t < predelay) continue;
      const double age = t - predelay;
      double envelope = std::exp(-6.9078 * age / rt);
      if (gated) envelope = std::exp(-1.5 * age) * (age < gate_s ? 1.0 : std::exp(-(age - gate_s) / 0.008));
      if (reverse) envelope = std::exp(-6.9078 * (seconds - age) / 1.2) * std::min(1.0, (seconds - age) / 0.005);
      const double density = std::min(1.0, age / (shape.build_ms * 0.001 + 1e-6));
      double x = rng.noise() * 0.35 * density * envelope + side.noise() * 0.15 * density * envelope;
      // High frequencies die first: the low-pass closes as the tail ages.
      const double progress = std::min(1.0, age / std::max(rt, 0.1));
      const double cutoff = bright * (1.0 - (1.0 - shape.dark) * progress);
      lp += (x - lp) * (1.0 - std::exp(-2.0 * M_PI * cutoff / kRate));
      hp += (lp - hp) * hp_coef;
      y[i] += lp - hp;
    }
    if (category == 2) {
      // A spring returns its wave from the far end again and again, smeared.
      const auto d = static_cast<std::size_t>(spring_period * kRate);
      for (std::size_t i = d; i < frames; ++i) y[i] += 0.55 * y[i - d];
      double a = 0.0, prev_in = 0.0;
      for (int stage = 0; stage < 12; ++stage) {
        a = 0.0, prev_in = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
          const double in = y[i];
          const double o = -0.6 * in + prev_in + 0.6 * a;
          prev_in = in, a = o, y[i] = o;
        }
      }
    }
    if (category == 6) {
      const auto d = static_cast<std::size_t>(flutter * kRate);
      for (std::size_t i = d; i < frames; ++i) y[i] += 0.35 * y[i - d];
    }
    if (category == 7) {
      for (int echo = 0; echo < 3; ++echo) {
        const auto d = static_cast<std::size_t>(rng.between(0.1, 0.6) * kRate);
        const double g = rng.between(0.1, 0.3);
        for (std::size_t i = frames; i-- > d;) y[i] += g * y[i - d];
      }
    }
  }
  double peak = 1e-9;
  for (auto& y : out) for (double v : y) peak = std::max(peak, std::fabs(v));
  std::vector<std::vector<std::int16_t>> pcm(channel_count, std::vector<std::int16_t>(frames));
  for (int c = 0; c < channel_count; ++c) {
    for (std::size_t i = 0; i < frames; ++i) {
      pcm[c][i] = static_cast<std::int16_t>(std::lround(out[c][i] / peak * 29000.0));
    }
  }
  return pcm;
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF), put16(b, at + 2, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tramsel_impulses <pack.bin> <pack.S> <symbol>\n");
    return 2;
  }
  const auto& categories = pack_categories();
  std::uint32_t entry_count = 0;
  for (const auto& c : categories) entry_count += static_cast<std::uint32_t>(c.entries.size());
  const std::uint32_t entry_table = 64, category_table = entry_table + 24 * entry_count;
  const std::uint32_t pool_offset = category_table + 4 * static_cast<std::uint32_t>(categories.size());

  std::string pool;
  std::vector<std::uint8_t> image(pool_offset, 0);
  const char magic[8] = {'T', 'U', 'L', 'V', 'E', 'X', '1', 0};
  for (int i = 0; i < 8; ++i) image[i] = std::uint8_t(magic[i]);
  put32(image, 8, 1);
  put32(image, 12, entry_count);
  put32(image, 16, static_cast<std::uint32_t>(categories.size()));
  put32(image, 20, entry_table);
  put32(image, 24, category_table);
  put32(image, 28, pool_offset);

  struct Pending { std::uint32_t name_offset, name_length; std::uint16_t category, channels; std::vector<std::uint8_t> flac; std::uint32_t frames; };
  std::vector<Pending> entries;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const auto& category = categories[c];
    put16(image, category_table + 4 * c, static_cast<std::uint32_t>(pool.size()));
    put16(image, category_table + 4 * c + 2, static_cast<std::uint32_t>(std::string(category.name).size()));
    pool += category.name;
    // Names that say "mono" are mono; the rest of the category's mono count
    // goes to the entries at even positions, then odd ones.
    std::vector<bool> mono(category.entries.size(), false);
    int left = category.mono;
    for (std::size_t i = 0; i < mono.size() && left > 0; ++i) {
      if (contains(category.entries[i], "mono")) mono[i] = true, --left;
    }
    for (int parity = 0; parity < 2; ++parity) {
      for (std::size_t i = parity; i < mono.size() && left > 0; i += 2) {
        if (!mono[i]) mono[i] = true, --left;
      }
    }
    for (std::size_t i = 0; i < category.entries.size(); ++i) {
      const std::string name = category.entries[i];
      const int channels = mono[i] ? 1 : 2;
      auto pcm = synthesise(name, static_cast<int>(c), channels);
      Pending p{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(name.size()),
                static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(channels), encode_flac(pcm, 48000),
                static_cast<std::uint32_t>(pcm[0].size())};
      pool += name;
      entries.push_back(std::move(p));
    }
  }
  image.insert(image.end(), pool.begin(), pool.end());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t r = entry_table + 24 * i;
    put32(image, r, entries[i].name_offset);
    put32(image, r + 4, entries[i].name_length);
    put32(image, r + 8, static_cast<std::uint32_t>(image.size()));
    put32(image, r + 12, static_cast<std::uint32_t>(entries[i].flac.size()));
    put16(image, r + 16, entries[i].category);
    put16(image, r + 18, entries[i].channels);
    put32(image, r + 20, entries[i].frames);
    image.insert(image.end(), entries[i].flac.begin(), entries[i].flac.end());
  }

  {
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) return 1;
  }
  std::ofstream s(argv[2]);
  const std::string symbol = argv[3];
  s << "  .section .rodata\n  .global " << symbol << "\n  .global " << symbol << "_size\n  .balign 16\n"
    << symbol << ":\n  .incbin \"" << argv[1] << "\"\n  .balign 8\n"
    << symbol << "_size:\n  .quad " << image.size() << "\n  .section .note.GNU-stack,\"\",@progbits\n";
  return s ? 0 : 1;
}
