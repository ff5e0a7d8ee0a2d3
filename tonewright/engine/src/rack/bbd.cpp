#include "tonewright/engine/src/rack/bbd.h"

#include <algorithm>
#include <cmath>

namespace tonewright::rack {
namespace {

constexpr std::size_t kCells = 8192;

void shelf(Biquad& b, float rate, float hz, float a) {
  const float w = kTwoPi * hz / rate;
  const float cw = std::cos(w);
  const float alpha = std::sin(w) / std::sqrt(2.0f);
  const float sa = 2.0f * std::sqrt(a) * alpha;
  const float a0 = (a + 1) - (a - 1) * cw + sa;
  b.b0 = a * ((a + 1) + (a - 1) * cw + sa) / a0;
  b.b1 = -2 * a * ((a - 1) + (a + 1) * cw) / a0;
  b.b2 = a * ((a + 1) + (a - 1) * cw - sa) / a0;
  b.a1 = 2 * ((a - 1) - (a + 1) * cw) / a0;
  b.a2 = ((a + 1) - (a - 1) * cw - sa) / a0;
}

void tune(Butterworth4& f, float rate, float fc) {
  f.last_cutoff = fc;
  const float w = kTwoPi * std::clamp(fc, 20.0f, 0.45f * rate) / rate;
  const float cw = std::cos(w), sw = std::sin(w);
  const std::array<float, 2> d = {1.0823922f, 2.613126f};
  for (int k = 0; k < 2; ++k) {
    const float alpha = sw / d[k];
    const float a0 = 1.0f + alpha;
    Biquad& b = f.sections[k];
    b.b0 = b.b2 = (1.0f - cw) / 2.0f / a0;
    b.b1 = (1.0f - cw) / a0;
    b.a1 = -2.0f * cw / a0;
    b.a2 = (1.0f - alpha) / a0;
  }
}

}  // namespace

void butterworth4_set(Butterworth4& f, float rate, float cutoff) {
  if (std::fabs(std::log2(cutoff / f.last_cutoff)) <= 1.0f / 12.0f) return;
  tune(f, rate, cutoff);
}

std::uint64_t bbd_snap_stages(float stages) {
  const float r = std::round(stages);
  std::uint64_t best = 512;
  float best_distance = std::fabs(r - 512.0f);
  for (std::uint64_t n : {1024u, 2048u, 4096u, 8192u}) {
    const float d = std::fabs(r - static_cast<float>(n));
    if (d < best_distance) best = n, best_distance = d;
  }
  return best;
}

BbdDelay bbd_new(float rate) {
  BbdDelay b;
  b.rate = rate;
  for (BucketLine& line : b.lines) {
    line.cells.assign(kCells, 0.0f);
    line.stages = 2048;
  }
  const float start = std::min(0.45f * rate, 3000.0f);
  for (auto* filters : {&b.input_filter, &b.output_filter}) {
    for (Butterworth4& f : *filters) {
      tune(f, rate, start);
      f.last_cutoff = 3000.0f;
    }
  }
  const float shelf_hz = std::min(0.45f * rate, 1800.0f);
  for (int c = 0; c < 2; ++c) {
    shelf(b.pre_emphasis[c], rate, shelf_hz, 1.4125376f);
    shelf(b.de_emphasis[c], rate, shelf_hz, 0.7079458f);
    const float attack = 1.0f - std::exp(-1.0f / (0.001f * rate));
    b.compressor[c] = {0.0f, attack, 1.0f - std::exp(-1.0f / (0.04f * rate))};
    b.expander[c] = {0.0f, attack, 1.0f - std::exp(-1.0f / (0.09f * rate))};
  }
  bbd_configure(b, BbdSettings{});
  return b;
}

void bbd_configure(BbdDelay& b, const BbdSettings& s) {
  b.stages = bbd_snap_stages(s.stages);
  for (BucketLine& line : b.lines) {
    if (line.stages != b.stages) {
      std::fill(line.cells.begin(), line.cells.end(), 0.0f);
      line.write = 0;
      line.stages = b.stages;
    }
  }
  const auto n = static_cast<float>(b.stages);
  b.leakage = std::pow(0.99995f, n);
  const float t = std::clamp(s.time / 1000.0f, 0.005f, 0.5f);
  b.clock = std::clamp(n / t, 4000.0f, 800000.0f);
  b.filter_ceiling = std::clamp(s.filter, 600.0f, 10000.0f);
  const float fc = std::clamp(std::min(b.filter_ceiling, 0.175f * b.clock), 400.0f, 0.45f * b.rate);
  if (std::fabs(fc - b.last_antialias) > 0.5f) {
    b.last_antialias = fc;
    for (auto* filters : {&b.input_filter, &b.output_filter}) {
      for (Butterworth4& f : *filters) butterworth4_set(f, b.rate, fc);
    }
  }
  b.compand = s.compand;
  b.feedback = std::clamp(s.feedback / 128.0f, 0.0f, 0.95f);
  b.mix = std::clamp(s.mix / 100.0f, 0.0f, 1.0f);
  const float depth = std::clamp(s.modDepth / 128.0f, 0.0f, 1.0f);
  b.mod_depth = depth * depth * 0.08f;
  b.lfo_increment = std::clamp(s.modRate, 0.05f, 10.0f) / b.rate;
}

fx::StereoSample bbd_process(BbdDelay& b, float left, float right) {
  std::array<float, 2> x = {left, right};
  if (b.compand) {
    for (int c = 0; c < 2; ++c) {
      const float y = b.pre_emphasis[c].process(x[c]);
      const float e = b.compressor[c].follow(std::fabs(y));
      const float g = std::clamp(std::sqrt(0.5f / std::max(e, 0.00001f)), 0.2f, 6.0f);
      x[c] = fx::tanh_pade(std::clamp(1.3f * g * y, -9.0f, 9.0f)) / 1.3f;
    }
  }
  for (int c = 0; c < 2; ++c) {
    x[c] = b.input_filter[c].process(x[c] + b.feedback_value[c]) * b.leakage;
  }
  std::array<float, 2> clocks = {b.clock, b.clock};
  if (b.mod_depth > 0.0f) {
    b.lfo_phase += b.lfo_increment;
    if (b.lfo_phase >= 1.0f) b.lfo_phase -= 1.0f;
    clocks[0] = b.clock * (1.0f + b.mod_depth * std::sin(kTwoPi * b.lfo_phase));
    clocks[1] = b.clock * (1.0f + b.mod_depth * std::cos(kTwoPi * b.lfo_phase));
  }
  for (int c = 0; c < 2; ++c) b.clock_phase[c] += clocks[c] / b.rate;
  for (int pass = 0; pass < 64 && (b.clock_phase[0] >= 1.0f || b.clock_phase[1] >= 1.0f); ++pass) {
    for (int c = 0; c < 2; ++c) {
      if (b.clock_phase[c] < 1.0f) continue;
      b.clock_phase[c] -= 1.0f;
      BucketLine& line = b.lines[c];
      b.held[c] = line.cells[line.write];
      line.cells[line.write] = x[c];
      line.write = (line.write + 1) % line.stages;
    }
  }
  std::array<float, 2> y{};
  for (int c = 0; c < 2; ++c) {
    y[c] = b.output_filter[c].process(b.held[c]);
    if (b.compand) y[c] = b.de_emphasis[c].process(y[c]);
    b.feedback_value[c] =
        b.feedback > 0.0f ? std::clamp(fx::tanh_pade(std::clamp(y[c] * b.feedback, -9.0f, 9.0f)), -1.0f, 1.0f)
                          : 0.0f;
    if (b.compand) {
      const float e = b.expander[c].follow(std::fabs(y[c]));
      y[c] *= std::clamp(std::sqrt(2.0f * std::max(e, 0.00001f)), 0.2f, 5.0f);
    }
  }
  return {y[0] * b.mix, y[1] * b.mix};
}

}  // namespace tonewright::rack
