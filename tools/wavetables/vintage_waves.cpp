// Writes the stored wave data of the vintage-style wavetables: 7 tables of 64
// waves of 128 samples, 52 tables of 64 waves of 512 samples, and an 8-bit
// sample memory of 262,144 bytes with its 151 sample records and 75 wave map
// rows. Every wave is synthesised here from simple recipes and fixed seeds, so
// the output is the same on every build.
//
//   vintage_waves --out <dir>   writes <dir>/vintage_waves.bin and vintage_waves.S
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tonewright/engine/src/osc/fft.h"
#include "tonewright/engine/src/osc/vintage_layout.h"

namespace {

using tonewright::fft_complex;
namespace layout = tonewright::vintage_layout;
constexpr double kPi = std::numbers::pi;

// Small deterministic generator (xorshift32), uniform in [0, 1).
struct Random {
  std::uint32_t s;
  explicit Random(std::uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
  double next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (s >> 8) / 16777216.0;
  }
  double bipolar() { return 2.0 * next() - 1.0; }
};

// One cycle of n samples from harmonic amplitudes and phases (index k = harmonic k).
std::vector<double> cycle(std::size_t n, const std::vector<double>& amp, const std::vector<double>& phase) {
  std::vector<std::complex<double>> bins(n);
  for (std::size_t k = 1; k < amp.size() && k < n / 2; ++k) {
    const std::complex<double> c = std::polar(amp[k] / 2.0, phase.empty() ? -kPi / 2 : phase[k] - kPi / 2);
    bins[k] += c;
    bins[n - k] += std::conj(c);
  }
  fft_complex(bins, true);
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = bins[i].real();
  return out;
}

double gauss(double x, double centre, double width) {
  const double u = (x - centre) / width;
  return std::exp(-u * u);
}

// Peak-normalises a whole table of waves to `level` and stores it as 16-bit.
void store_table(std::vector<std::vector<double>>& waves, double level, std::vector<std::uint8_t>& out) {
  double peak = 1e-12;
  for (const auto& w : waves) {
    for (double v : w) peak = std::max(peak, std::fabs(v));
  }
  for (const auto& w : waves) {
    for (double v : w) {
      const auto q = static_cast<std::int16_t>(std::lround(std::clamp(v / peak * level, -1.0, 1.0) * 32767.0));
      out.push_back(static_cast<std::uint8_t>(q & 0xFF));
      out.push_back(static_cast<std::uint8_t>((q >> 8) & 0xFF));
    }
  }
}

// --- The seven 128-sample tables ---------------------------------------------------

std::vector<std::vector<double>> small_table(int t) {
  const std::size_t n = layout::kPpgWaveLen;
  std::vector<std::vector<double>> waves;
  Random rng(0x51A7u + 977u * t);
  std::vector<std::vector<double>> keys(5, std::vector<double>(64));
  for (auto& key : keys) {
    for (auto& a : key) a = rng.next();
  }
  std::vector<double> phases(64);
  for (auto& p : phases) p = 2 * kPi * rng.next();
  for (int w = 0; w < 64; ++w) {
    const double f = w / 63.0;
    std::vector<double> amp(64, 0.0);
    for (int k = 1; k < 64; ++k) {
      double a = 0;
      switch (t) {
        case 0:  // a dark low-pass that slowly opens
          a = std::exp(-k / (1.0 + 14.0 * f * f)) / k;
          break;
        case 1:  // harmonics join one by one
          a = k <= 1 + 40 * f ? 1.0 / std::pow(k, 0.7) : 0.0;
          break;
        case 2: {  // dense spectra morphing between random key frames
          const double pos = f * 4.0;
          const int i = std::min(static_cast<int>(pos), 3);
          const double x = pos - i;
          a = ((1 - x) * keys[i][k] + x * keys[i + 1][k]) / std::sqrt(k);
          break;
        }
        case 3:  // two bright clusters moving apart
          a = gauss(k, 6 + 20 * f, 2.0) + 0.7 * gauss(k, 30 - 18 * f, 1.5) + 0.2 / k;
          break;
        case 4:  // noisy metallic spectra, new every wave
          a = rng.next() * (k % 2 == 1 || k % 7 == 0 ? 1.0 : 0.3) / std::pow(k, 0.4);
          break;
        default: {  // mid-band washes with their own centre paths
          const double centre = t == 5 ? 10 + 12 * std::sin(kPi * f) : 18 - 10 * f;
          a = gauss(k, centre, 4.0 + 3 * f) + 0.3 * keys[t - 5][k] * gauss(k, centre, 12.0) + (k == 1 ? 0.4 : 0);
          break;
        }
      }
      amp[k] = a;
    }
    waves.push_back(cycle(n, amp, t == 2 || t >= 4 ? phases : std::vector<double>{}));
  }
  return waves;
}

// --- The 52 tables of 512-sample waves --------------------------------------------------

double saw(double x) { return 2.0 * (x - std::floor(x)) - 1.0; }
double square(double x) { return x - std::floor(x) < 0.5 ? 1.0 : -1.0; }

std::vector<std::vector<double>> large_table(int t) {
  const std::size_t n = layout::kWaldorfWaveLen;
  std::vector<std::vector<double>> waves;
  Random rng(0xC0FFEEu + 7919u * t);
  const int recipe = t % 13;
  const double variant = (t / 13) / 3.0;  // 0, 1/3, 2/3, 1 for the four passes
  std::vector<double> phases(256);
  for (auto& p : phases) p = 2 * kPi * rng.next();
  for (int w = 0; w < 64; ++w) {
    const double f = w / 63.0;
    std::vector<double> amp(256, 0.0);
    std::vector<double> time(n, 0.0);
    bool spectral = true;
    switch (recipe) {
      case 0:  // resonant low-pass sweep over a saw
        for (int k = 1; k < 256; ++k) amp[k] = 1.0 / k + 3.0 / k * gauss(k, 2 + 60 * f * (1 + variant), 1.5 + variant);
        break;
      case 1:  // mallet: a few strong partials fading into a sine
        for (int k = 1; k < 256; ++k) {
          const bool strong = k == 1 || k == 4 || k == 10 || k == 17 + static_cast<int>(8 * variant);
          amp[k] = strong ? (k == 1 ? 1.0 : std::pow(1 - f, 1.5 + variant)) : 0.02 * (1 - f) / k;
        }
        break;
      case 2:  // square through an opening filter
        for (int k = 1; k < 256; k += 2) amp[k] = std::exp(-k / (1 + 80 * f)) / k;
        break;
      case 3:  // bell partials placed on harmonics
        for (int k : {1, 2, 3, 5, 7, 9, 12, 15, 19, 24}) {
          amp[k] = std::pow(0.75 + 0.2 * variant, std::abs(k - (1 + 20 * f))) + 0.05;
        }
        break;
      case 4:  // pulse-width sweep
        spectral = false;
        for (std::size_t i = 0; i < n; ++i) {
          const double width = 0.5 - 0.47 * f * (0.6 + 0.4 * variant);
          time[i] = static_cast<double>(i) / n < width ? 1.0 : -1.0;
        }
        break;
      case 5:  // feedback FM: the index grows across the table
        spectral = false;
        {
          double y = 0;
          for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < n; ++i) {
              const double x = static_cast<double>(i) / n;
              y = std::sin(2 * kPi * x + (0.2 + 2.5 * f + variant) * y);
              time[i] = y;
            }
          }
        }
        break;
      case 6:  // additive: partials join from the top down
        for (int k = 1; k < 256; ++k) amp[k] = k <= 2 + (60 + 100 * variant) * f ? 1.0 / std::pow(k, 0.9) : 0.0;
        break;
      case 7:  // soft clipping of a sine with rising drive
        spectral = false;
        for (std::size_t i = 0; i < n; ++i) {
          const double x = std::sin(2 * kPi * i / n) + 0.3 * variant * std::sin(6 * kPi * i / n);
          time[i] = std::tanh((1 + 12 * f) * x);
        }
        break;
      case 8:  // drawbar organ registrations
        for (int k : {1, 2, 3, 4, 6, 8, 10, 12, 16}) {
          amp[k] = 0.5 + 0.5 * std::sin(k * (1.3 + variant) + 5 * f) + (k == 1 ? 0.5 : 0);
        }
        break;
      case 9:  // vowel formants gliding
        for (int k = 1; k < 256; ++k) {
          const double f1 = 3 + 5 * f, f2 = 10 + 14 * (1 - f) * (1 - 0.5 * variant);
          amp[k] = (gauss(k, f1, 1.2) + 0.6 * gauss(k, f2, 2.0) + 0.3 * gauss(k, 28 + 4 * variant, 3.0)) / std::sqrt(k);
        }
        break;
      case 10:  // hard sync: the slave ratio rises
        spectral = false;
        for (std::size_t i = 0; i < n; ++i) {
          const double x = static_cast<double>(i) / n;
          const double ratio = 1 + (1.5 + 4 * variant) * f;
          time[i] = variant > 0.5 ? std::sin(2 * kPi * ratio * x) : saw(ratio * x);
        }
        break;
      case 11:  // square to saw morph with echoes of the cycle
        spectral = false;
        for (std::size_t i = 0; i < n; ++i) {
          const double x = static_cast<double>(i) / n;
          const double base = (1 - f) * square(x) + f * saw(x);
          time[i] = base + 0.5 * variant * ((1 - f) * square(x + 0.25) + f * saw(x + 0.5));
        }
        break;
      default:  // random spectra with a shaped envelope, new every few waves
        {
          Random local(0xABCDu + 131u * t + 17u * (w / 4));
          for (int k = 1; k < 256; ++k) amp[k] = local.next() * std::exp(-k / (8 + 40 * f)) / std::sqrt(k);
        }
        break;
    }
    waves.push_back(spectral ? cycle(n, amp, recipe == 12 || recipe == 1 ? phases : std::vector<double>{}) : time);
  }
  return waves;
}

// --- The 8-bit sample memory --------------------------------------------------------------

// What a region of the memory holds, by wave name.
enum class Sound { Cycle, Noise, Breath, Voice, Steam, Metal, Bowed, Plucked, Mallet, Click, Chiff, Thump, Drum, Snare, Hat };

struct Region {
  std::uint32_t start, length;
  Sound sound;
  std::uint32_t seed;
};

enum class Cycle {
  Saw, Square, Sine, Triangle, Pulse, NarrowPulse, Mellow, Piano, ElectricPiano, Formant, Reed, Organ, Octaves,
  Octave, OctaveFifth, Primes, Bell, Bright, Random, Low
};

// The single-cycle spectrum of each sampled wave that is not noise, by its name.
Cycle cycle_for(int wave) {
  using C = Cycle;
  static constexpr C kCycles[54] = {
      C::Saw,     C::Bell,          C::Sine,   C::Square,  C::Pulse,       C::Saw,         C::Saw,    C::Saw,
      C::Mellow,  C::Piano,         C::ElectricPiano, C::Formant, C::Formant, C::Low, C::Reed,     C::Organ,
      C::Bright,  C::Square,        C::Saw,    C::Formant, C::Formant,     C::Formant,     C::Formant, C::Formant,
      C::NarrowPulse, C::Square,    C::Octaves, C::Primes, C::Mellow,      C::ElectricPiano, C::Octave, C::OctaveFifth,
      C::Saw,     C::Triangle,      C::Reed,   C::Reed,    C::Saw,         C::Saw,         C::Saw,    C::Sine,
      C::Sine,    C::Sine,          C::NarrowPulse, C::Bright, C::Saw,     C::Random,      C::Random, C::Bell,
      C::Random,  C::Saw,           C::Saw,    C::Saw,     C::Saw,         C::Bell};
  return wave >= 0 && wave < 54 ? kCycles[wave] : C::Saw;
}

void write_region(std::vector<double>& mem, const Region& r) {
  Random rng(0x5EED0000u + r.seed);
  const std::uint32_t len = r.length;
  std::vector<double> x(len, 0.0);
  const double rate = 32000.0;
  switch (r.sound) {
    case Sound::Cycle: {
      // One cycle of the region's length, its spectrum chosen by the wave's name.
      std::vector<double> amp(std::min<std::uint32_t>(len / 2, 400), 0.0);
      const Cycle style = cycle_for(static_cast<int>(r.seed));
      for (std::size_t k = 1; k < amp.size(); ++k) {
        const double kk = static_cast<double>(k);
        const bool odd = k % 2 == 1;
        switch (style) {
          case Cycle::Saw: amp[k] = 1 / kk; break;
          case Cycle::Square: amp[k] = odd ? 1 / kk : 0; break;
          case Cycle::Sine: amp[k] = k == 1 ? 1 : 0; break;
          case Cycle::Triangle: amp[k] = odd ? 1 / (kk * kk) : 0; break;
          case Cycle::Pulse: amp[k] = std::fabs(std::sin(kPi * kk * 0.18)) / kk; break;
          case Cycle::NarrowPulse: amp[k] = std::fabs(std::sin(kPi * kk * 0.07)) / kk; break;
          case Cycle::Mellow: amp[k] = std::exp(-kk / 4) / kk; break;
          case Cycle::Piano: amp[k] = std::pow(kk, -1.3) * (1 + 0.5 * std::sin(kk * 1.7)); break;
          case Cycle::ElectricPiano: amp[k] = (k == 1 ? 1 : 0) + (k == 2 ? 0.3 : 0) + 0.25 * gauss(kk, 14, 2) / kk * 6; break;
          case Cycle::Formant: amp[k] = gauss(kk, 3 + (r.seed % 7) * 2.5, 1.6) + 0.5 * gauss(kk, 11 + (r.seed % 5) * 3, 2.5) + 0.2 / kk; break;
          case Cycle::Reed: amp[k] = odd ? 1 / std::pow(kk, 0.8) : 0.08 / kk; break;
          case Cycle::Organ: amp[k] = (k == 1 || k == 2 || k == 3 || k == 4 || k == 6 || k == 8) ? 1 / std::sqrt(kk) : 0; break;
          case Cycle::Octaves: amp[k] = (k == 1 || k == 2 || k == 4 || k == 8) ? 1 : 0; break;
          case Cycle::Octave: amp[k] = (k == 1 || k == 2) ? 1 : 0; break;
          case Cycle::OctaveFifth: amp[k] = (k <= 3) ? 1 / kk : 0; break;
          case Cycle::Primes: amp[k] = (k == 1 || k == 2 || k == 3 || k == 5 || k == 7 || k == 11 || k == 13) ? 1 / std::sqrt(kk) : 0; break;
          case Cycle::Bell: amp[k] = (k == 1 || k == 4 || k == 7 || k == 11 || k == 15 || k == 22) ? std::pow(0.8, kk / 4) : 0; break;
          case Cycle::Bright: amp[k] = 1 / std::sqrt(kk) * (k < 40 ? 1 : 0.2); break;
          case Cycle::Random: amp[k] = rng.next() / std::sqrt(kk); break;
          case Cycle::Low: amp[k] = k <= 4 ? 1 / (kk * kk) : 0; break;
        }
      }
      x = cycle(len, amp, {});
      break;
    }
    case Sound::Noise:
      for (auto& v : x) v = rng.bipolar();
      break;
    default: {
      // Transients: a pitched body, noise and an envelope, by kind.
      const double pitch = 80 + 400 * rng.next();
      double lp = 0, phase = 0, phase2 = 0;
      for (std::uint32_t i = 0; i < len; ++i) {
        const double t = i / rate;
        const double noise = rng.bipolar();
        double v = 0;
        switch (r.sound) {
          case Sound::Breath:
            lp += 0.08 * (noise - lp);
            v = lp * (0.3 + 0.7 * std::sin(kPi * i / len));
            break;
          case Sound::Voice:
            phase += 140.0 / rate;
            v = std::sin(2 * kPi * phase * 3) * 0.6 + std::sin(2 * kPi * phase * 7) * 0.4 * std::exp(-std::fmod(phase, 1.0) * 6);
            break;
          case Sound::Steam:
            lp += 0.4 * (noise - lp);
            v = (noise - lp) * (0.5 + 0.5 * std::sin(2 * kPi * 3 * t));
            break;
          case Sound::Metal:
            for (double ratio : {1.0, 2.76, 5.4, 8.93}) v += std::sin(2 * kPi * pitch * ratio * t) / ratio;
            v *= std::exp(-3 * t);
            break;
          case Sound::Bowed:
            phase += (pitch * (1 + 0.01 * std::sin(2 * kPi * 5 * t))) / rate;
            v = saw(phase) * 0.8 + 0.1 * noise;
            break;
          case Sound::Plucked:
            phase += pitch / rate;
            v = (saw(phase) * std::exp(-8 * t) + std::sin(2 * kPi * phase) * std::exp(-2 * t)) * (t < 0.002 ? t / 0.002 : 1);
            break;
          case Sound::Mallet:
            phase += pitch / rate;
            v = (std::sin(2 * kPi * phase) + 0.5 * std::sin(2 * kPi * phase * 3.9) * std::exp(-20 * t)) * std::exp(-5 * t);
            break;
          case Sound::Click:
            v = noise * std::exp(-400 * t) + std::sin(2 * kPi * 2000 * t) * std::exp(-200 * t);
            break;
          case Sound::Chiff:  // a breathy onset settling into a steady pipe tone
            phase += pitch / rate;
            lp += 0.3 * (noise - lp);
            v = std::sin(2 * kPi * phase) * (1 - std::exp(-30 * t)) + 0.8 * lp * std::exp(-25 * t);
            break;
          case Sound::Thump:
            phase += (60 + 100 * std::exp(-30 * t)) / rate;
            v = std::sin(2 * kPi * phase) * std::exp(-10 * t);
            break;
          case Sound::Drum:
            phase += (pitch * 0.5 * (1 + 2 * std::exp(-25 * t))) / rate;
            phase2 += pitch * 1.6 / rate;
            v = (std::sin(2 * kPi * phase) + 0.3 * std::sin(2 * kPi * phase2)) * std::exp(-7 * t);
            break;
          case Sound::Snare:
            phase += 190.0 / rate;
            v = (0.6 * noise + 0.5 * std::sin(2 * kPi * phase)) * std::exp(-14 * t);
            break;
          case Sound::Hat:
            lp += 0.5 * (noise - lp);
            v = (noise - lp) * std::exp(-25 * t);
            break;
          default:
            break;
        }
        x[i] = v;
      }
      break;
    }
  }
  double peak = 1e-12;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  for (std::uint32_t i = 0; i < len; ++i) mem[(r.start + i) % layout::kSq80MemorySize] = x[i] / peak * 0.95;
}

Sound sound_for(int wave) {
  if (wave <= 48 || wave == 53) {
    return (wave >= 5 && wave <= 7) || (wave >= 36 && wave <= 38) ? Sound::Noise : Sound::Cycle;
  }
  switch (wave) {
    case 49: return Sound::Breath;
    case 50: return Sound::Voice;
    case 51: return Sound::Steam;
    case 52: return Sound::Metal;
    case 54: return Sound::Bowed;
    case 55: case 56: case 59: case 60: case 61: return Sound::Plucked;
    case 57: case 58: return Sound::Mallet;
    case 62: return Sound::Click;
    case 63: return Sound::Chiff;
    case 64: return Sound::Thump;
    case 65: case 66: case 68: case 70: case 71: case 72: case 73: return Sound::Drum;
    case 67: case 74: return Sound::Snare;
    case 69: return Sound::Hat;
    default: return Sound::Cycle;
  }
}

// Writes through a temporary file and a replacing rename, so an interrupted
// build never leaves a short table behind for the next one to embed.
bool write_replacing(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "vintage_waves: cannot write %s\n", temp.string().c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::fprintf(stderr, "vintage_waves: cannot replace %s: %s\n", path.string().c_str(), ec.message().c_str());
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out_dir;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--out") out_dir = argv[i + 1];
  }
  if (out_dir.empty()) {
    std::fprintf(stderr, "usage: vintage_waves --out <dir>\n");
    return 2;
  }
  std::vector<std::uint8_t> blob;
  blob.reserve(layout::kTotalSize);
  for (int t = 0; t < layout::kPpgTables; ++t) {
    auto waves = small_table(t);
    store_table(waves, 0.9, blob);
  }
  for (int t = 0; t < layout::kWaldorfTables; ++t) {
    auto waves = large_table(t);
    store_table(waves, 0.9, blob);
  }
  // Sample memory: every region a wave names, then the byte form.
  std::vector<double> mem(layout::kSq80MemorySize, 0.0);
  std::array<bool, layout::kSq80Records> used{};
  for (int v = 0; v < layout::kSq80Waves; ++v) {
    const layout::Sq80MapRow& row = layout::kSq80Map[v];
    used[row.record] = true;
    write_region(mem, {row.start, row.length, sound_for(v), static_cast<std::uint32_t>(v)});
  }
  for (double v : mem) {
    blob.push_back(static_cast<std::uint8_t>(std::clamp<long>(std::lround(v * 127.0) + 128, 1, 255)));
  }
  // Records: those the map names point at their regions; the others at pages in turn.
  std::array<std::array<std::uint8_t, 4>, layout::kSq80Records> records{};
  for (int r = 0; r < layout::kSq80Records; ++r) {
    std::uint32_t start = (static_cast<std::uint32_t>(r) * 1024u) % layout::kSq80MemorySize;
    std::uint32_t length = 1024;
    for (const auto& row : layout::kSq80Map) {
      if (row.record == r) start = row.start, length = row.length;
    }
    const std::uint32_t code = static_cast<std::uint32_t>(std::log2(length)) - 8;
    records[r][0] = static_cast<std::uint8_t>((start % 65536) / 256);
    records[r][1] = static_cast<std::uint8_t>((code << 3) | (((start / 65536) & 1) << 7) | (((start / 131072) & 1) << 6) |
                                              (used[r] ? 1 : 0));
  }
  for (const auto& rec : records) blob.insert(blob.end(), rec.begin(), rec.end());
  for (const auto& row : layout::kSq80Map) {
    for (int i = 0; i < 16; ++i) blob.push_back(row.record);
  }
  if (blob.size() != layout::kTotalSize) {
    std::fprintf(stderr, "vintage_waves: wrote %zu bytes, expected %zu\n", blob.size(), layout::kTotalSize);
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  const std::filesystem::path bin = out_dir / "vintage_waves.bin";
  const std::string bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
  const std::string assembly = std::string("  .section .rodata\n") + "  .global tonewright_vintage_waves_blob\n" +
                               "  .balign 16\n" + "tonewright_vintage_waves_blob:\n" + "  .incbin \"" +
                               bin.string() + "\"\n" + "  .section .note.GNU-stack,\"\",@progbits\n";
  if (!write_replacing(bin, bytes) || !write_replacing(out_dir / "vintage_waves.S", assembly)) return 1;
  return 0;
}
