#include <algorithm>
#include <cmath>
#include <functional>

#include "tonewright/engine/src/osc/generators.h"

namespace tonewright {

using R = FactoryRecipe;
const FactoryFamily FACTORY_FAMILIES[kFactoryFamilyCount] = {
    {"Classic", 5, R::Classic},           {"Blended Waves", 4, R::ShapeBlend},  {"Bent Sine", 11, R::BentSine},
    {"Skewed Triangles", 7, R::SkewSweep}, {"Filtered Waves", 3, R::Rolloff},   {"Triangles", 6, R::Rolloff},
    {"TriangleWidth", 5, R::TriangleSkew}, {"Analog Combo", 5, R::ShapeBlend},  {"Modern Combo", 4, R::ShapeBlend},
    {"TriSawRamp", 6, R::ShapeBlend},     {"Bent Ramps", 3, R::BentSine},       {"Skewed Ramps", 7, R::SkewSweep},
    {"Modern Saws", 8, R::Rolloff},       {"Traditional Ramps", 4, R::Rolloff}, {"Hollow Waves", 3, R::Hollow},
    {"Dull Pulses", 11, R::Rolloff},      {"Modern PW", 21, R::PulseSweep},     {"Traditional Pulses", 19, R::PulseSweep},
    {"Pulse", 6, R::PulseFixed},          {"Horizon", 8, R::Generic},           {"SyncLav", 5, R::HardSync},
    {"Esquire", 4, R::Generic},           {"Harvond", 6, R::Generic},           {"Spect A", 7, R::Stretched},
    {"Spect X", 7, R::Stretched},         {"Klangor", 5, R::Stretched},         {"Induct", 3, R::Stretched},
    {"Scorpio", 9, R::Generic},           {"Belview", 5, R::Generic},           {"Chendom", 8, R::Generic},
    {"Glefan", 7, R::Generic},            {"Sqarbel", 2, R::Stretched},         {"Obob", 3, R::FormantTrio},
    {"Oskelt", 3, R::Generic},            {"Particl", 3, R::RandomPartials},    {"Vokz", 6, R::FormantTrio},
    {"Flux", 5, R::Generic},              {"Alweg", 8, R::Generic},             {"Tronic", 6, R::Generic},
    {"Duotone", 6, R::TwoSines},          {"Bobanab", 4, R::Generic},           {"Melotic", 7, R::Generic},
    {"Cluster", 8, R::HarmonicBand},      {"Micoten", 5, R::Generic},           {"Orland", 8, R::Generic},
    {"Neuton", 7, R::Generic},            {"Xfer", 7, R::Generic},              {"Resyn", 4, R::HardSync},
    {"Sano", 4, R::Generic},              {"SquRoo", 15, R::Generic},
};

namespace {

constexpr float kTwoPi = 6.2831855f;

float sinx(float phase_cycles) { return std::sin(kTwoPi * phase_cycles); }

float shape(int number, float x) {
  switch (number) {
    case 0: return sinx(x);
    case 1: return 2.0f * std::fabs(2.0f * x - 1.0f) - 1.0f;
    case 2: return ((2.0f * x - 1.0f) + (2.0f * std::fabs(2.0f * x - 1.0f) - 1.0f)) / 2.0f;
    case 3: return 2.0f * x - 1.0f;
    default: {
      float sum = 0.0f;
      for (int k = 1; k <= 63; k += 2) sum += std::sin(kTwoPi * static_cast<float>(k) * x) / static_cast<float>(k);
      return sum;
    }
  }
}

// A frame's formula: value at phase x for frame position f.
using Formula = std::function<void(float f, const float* xs, float* out)>;

WaveData run_frames(const Formula& formula) {
  WaveData w;
  w.frame_len = kGeneratedFrameLen;
  w.frames = kGeneratedFrames;
  w.sample_rate = 44100;
  w.samples.assign(kGeneratedFrames * kGeneratedFrameLen, 0.0f);
  float xs[kGeneratedFrameLen];
  for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) xs[j] = static_cast<float>(j) / 2048.0f;
  for (std::size_t frame = 0; frame < kGeneratedFrames; ++frame) {
    const float f = static_cast<float>(frame) / 255.0f;
    float* out = w.samples.data() + frame * kGeneratedFrameLen;
    formula(f, xs, out);
    float peak = 0.0f;
    for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) peak = std::max(peak, std::fabs(out[j]));
    if (peak > 0.0f) {
      const float k = 0.98f / peak;
      for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] *= k;
    }
  }
  return w;
}

// Sum over the harmonics k of amp(k) sin(2 pi k x), each term evaluated directly.
template <typename Amp>
void harmonic_sum(const float* xs, float* out, int first, int last, int step, Amp amp) {
  for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
    float sum = 0.0f;
    for (int k = first; k <= last; k += step) sum += amp(k) * std::sin(kTwoPi * static_cast<float>(k) * xs[j]);
    out[j] = sum;
  }
}

float skew_triangle(float x, float w) {
  const float t = x < w ? x / w : 1.0f - (x - w) / (1.0f - w);
  return 2.0f * t - 1.0f;
}

std::uint32_t trunc_u32(float v) { return v <= 0.0f ? 0u : static_cast<std::uint32_t>(v); }

}  // namespace

WaveData generate_factory_table(std::uint32_t family, std::uint32_t member) {
  const FactoryFamily& fam = FACTORY_FAMILIES[std::min<std::uint32_t>(family, kFactoryFamilyCount - 1)];
  member = std::min<std::uint32_t>(member, fam.members - 1u);
  const float d = static_cast<float>(member) / static_cast<float>(fam.members - 1);
  switch (fam.recipe) {
    case R::Classic:
      return run_frames([member](float, const float* xs, float* out) {
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] = shape(static_cast<int>(std::min(member, 4u)), xs[j]);
      });
    case R::ShapeBlend: {
      static constexpr int pairs[4][2] = {{1, 3}, {3, 4}, {0, 3}, {1, 4}};
      const int q = std::min(static_cast<int>(3.999f * d), 3);
      return run_frames([q](float f, const float* xs, float* out) {
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
          out[j] = (1.0f - f) * shape(pairs[q][0], xs[j]) + f * shape(pairs[q][1], xs[j]);
        }
      });
    }
    case R::BentSine:
      return run_frames([d](float f, const float* xs, float* out) {
        const float g = 3.0f * f + 4.0f * d + 0.5f;
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
          out[j] = std::tanh(g * (std::sin(kTwoPi * xs[j]) + 0.15f * std::sin(2.0f * kTwoPi * xs[j])));
        }
      });
    case R::SkewSweep:
    case R::TriangleSkew: {
      const float a = fam.recipe == R::SkewSweep ? 0.5f : 0.4f;
      return run_frames([a, d](float f, const float* xs, float* out) {
        const float w = std::clamp(a * f + 0.4f * d + 0.1f, 0.05f, 0.95f);
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] = skew_triangle(xs[j], w);
      });
    }
    case R::Rolloff:
      return run_frames([d](float f, const float* xs, float* out) {
        const float p = 2.2f * f + d + 0.8f;
        float a[49];
        for (int k = 1; k <= 48; ++k) a[k] = 1.0f / std::pow(static_cast<float>(k), p);
        harmonic_sum(xs, out, 1, 48, 1, [&](int k) { return a[k]; });
      });
    case R::PulseSweep:
      return run_frames([d](float f, const float* xs, float* out) {
        const float w = std::clamp(0.45f * f + 0.05f * d + 0.02f, 0.02f, 0.5f);
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] = xs[j] < w ? 1.0f : -1.0f;
      });
    case R::PulseFixed:
      return run_frames([d](float, const float* xs, float* out) {
        const float w = 0.5f * std::exp2(-5.0f * d);
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] = xs[j] < w ? 1.0f : -1.0f;
      });
    case R::HardSync:
      return run_frames([d](float, const float* xs, float* out) {
        const float r = 6.0f * d + 1.5f;
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
          const float rx = r * xs[j];
          out[j] = 2.0f * (rx - std::trunc(rx)) - 1.0f;
        }
      });
    case R::FormantTrio:
      return run_frames([d](float f, const float* xs, float* out) {
        const float c1 = (1.0f - f) * (d + 1.8f) + f * (d + 2.2f);
        const float c2 = (1.0f - f) * (0.5f * d + 4.5f) + f * 7.0f;
        const float c3 = (1.0f - f) * 10.0f + f * (d + 13.0f);
        const auto g = [](float u) { return std::exp(-(u / 0.6f) * (u / 0.6f)); };
        float a[49];
        for (int k = 1; k <= 48; ++k) {
          const float kf = static_cast<float>(k);
          a[k] = g(kf - c1) + g(kf - c2) + g(kf - c3);
        }
        harmonic_sum(xs, out, 1, 48, 1, [&](int k) { return a[k]; });
      });
    case R::Stretched:
      return run_frames([d](float f, const float* xs, float* out) {
        const float s = 0.5f * f + 0.3f * d + 1.0f;
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
          float sum = 0.0f;
          for (int n = 1; n <= 16; ++n) {
            sum += std::sin(kTwoPi * (1.0f + static_cast<float>(n - 1) * s) * xs[j]) / static_cast<float>(n);
          }
          out[j] = sum;
        }
      });
    case R::HarmonicBand:
      return run_frames([d](float f, const float* xs, float* out) {
        const float c = 10.0f * f + 20.0f * d + 4.0f;
        float a[49];
        for (int k = 1; k <= 48; ++k) {
          const float u = (static_cast<float>(k) - c) / 1.5f;
          a[k] = std::exp(-u * u);
        }
        harmonic_sum(xs, out, 1, 48, 1, [&](int k) { return a[k]; });
      });
    case R::RandomPartials:
      return run_frames([d](float f, const float* xs, float* out) {
        const std::uint32_t table_seed = 0x24234424u - trunc_u32(100.0f * d) * 0x61C88647u;
        const std::uint32_t frame_seed = table_seed - trunc_u32(100.0f * f) * 0x3D4D51CBu;
        float amp[25], ph[25];
        for (std::uint32_t k = 1; k <= 24; ++k) {
          const std::uint32_t h = frame_seed + (k - 1) * 0x85EBCA6Bu;
          std::uint32_t t = h ^ (h >> 16);
          t *= 0x7FEB352Du;
          t ^= t >> 15;
          const std::uint32_t m = t * 0x846CA68Bu;
          const std::uint32_t hh = m ^ (m >> 16);
          amp[k] = (static_cast<float>(hh % 1000u) / 1000.0f) / std::pow(static_cast<float>(k), 0.7f);
          ph[k] = static_cast<float>((m >> 16) % 1000u) / 1000.0f * kTwoPi;
        }
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
          float sum = 0.0f;
          for (int k = 1; k <= 24; ++k) sum += amp[k] * std::sin(kTwoPi * static_cast<float>(k) * xs[j] + ph[k]);
          out[j] = sum;
        }
      });
    case R::Hollow:
      return run_frames([](float f, const float* xs, float* out) {
        const float p = 0.8f * f + 1.0f;
        float a[64];
        for (int k = 3; k <= 63; k += 2) a[k] = 1.0f / std::pow(static_cast<float>(k), p);
        harmonic_sum(xs, out, 3, 63, 2, [&](int k) { return a[k]; });
      });
    case R::TwoSines:
      return run_frames([d](float, const float* xs, float* out) {
        const float r = 5.0f * d + 1.5f;
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
          out[j] = std::sin(kTwoPi * xs[j]) + 0.5f * std::sin(kTwoPi * r * xs[j]);
        }
      });
    case R::Generic:
      return run_frames([d](float f, const float* xs, float* out) {
        const float p = 1.5f * f + 1.2f * d + 0.9f;
        float a[49];
        for (int k = 1; k <= 48; ++k) {
          const float ak = 0.4f + 0.6f * (0.5f + 0.5f * std::sin(0.7f * static_cast<float>(k) + 6.28f * d));
          a[k] = ak / std::pow(static_cast<float>(k), p);
        }
        harmonic_sum(xs, out, 1, 48, 1, [&](int k) { return a[k]; });
      });
  }
  return run_frames([](float, const float*, float* out) { std::fill(out, out + kGeneratedFrameLen, 0.0f); });
}

WaveData generate_classic_shape_table(std::uint32_t code) {
  const int group = std::min<int>(static_cast<int>(code / 16), 7);
  const float b = static_cast<float>(code % 16);
  const auto odd_series = [](const float* xs, float* out, float p) {
    float a[16];
    for (int m = 0; m < 16; ++m) {
      a[m] = (m % 2 ? -1.0f : 1.0f) / std::pow(static_cast<float>(2 * m + 1), p);
    }
    for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) {
      float sum = 0.0f;
      for (int m = 0; m < 16; ++m) sum += a[m] * std::sin(kTwoPi * static_cast<float>(2 * m + 1) * xs[j]);
      out[j] = sum;
    }
  };
  switch (group) {
    case 0:
      return run_frames([b](float f, const float* xs, float* out) {
        const float p = 1.0f + 0.06f * b + 1.6f * f;
        float a[49];
        for (int k = 1; k <= 48; ++k) a[k] = 1.0f / std::pow(static_cast<float>(k), p);
        harmonic_sum(xs, out, 1, 48, 1, [&](int k) { return a[k]; });
      });
    case 1:
      return run_frames([b](float f, const float* xs, float* out) {
        const float p = 1.0f + 0.03f * b + 0.5f * f;
        float a[64];
        for (int k = 1; k <= 63; k += 2) a[k] = 1.0f / std::pow(static_cast<float>(k), p);
        harmonic_sum(xs, out, 1, 63, 2, [&](int k) { return a[k]; });
      });
    case 2:
      return run_frames([b, odd_series](float f, const float* xs, float* out) { odd_series(xs, out, 2.0f + 0.15f * b + 3.0f * f); });
    case 3:
      return run_frames([b](float f, const float* xs, float* out) {
        const float w = 0.02f + 0.004f * b + 0.48f * f;
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] = xs[j] < w ? 1.0f : -1.0f;
      });
    case 4:
      return run_frames([](float f, const float* xs, float* out) {
        harmonic_sum(xs, out, 1, 48, 1, [&](int k) { return (k % 2 ? 1.0f : 1.0f - f) / static_cast<float>(k); });
      });
    case 5:
      return run_frames([odd_series](float f, const float* xs, float* out) {
        odd_series(xs, out, 2.0f);
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] = (1.0f - f) * std::sin(kTwoPi * xs[j]) + f * out[j];
      });
    case 6:
      return run_frames([b](float, const float* xs, float* out) {
        const float w = 0.5f * std::exp2(-b / 3.0f);
        for (std::size_t j = 0; j < kGeneratedFrameLen; ++j) out[j] = xs[j] < w ? 1.0f : -1.0f;
      });
    default:
      return run_frames([b](float f, const float* xs, float* out) {
        const float p = 1.2f + 0.1f * b + f;
        float a[49];
        for (int k = 1; k <= 48; ++k) a[k] = 1.0f / std::pow(static_cast<float>(k), p);
        harmonic_sum(xs, out, 1, 48, 1, [&](int k) { return a[k]; });
      });
  }
}

}  // namespace tonewright
