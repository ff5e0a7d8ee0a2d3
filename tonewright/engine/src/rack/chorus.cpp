#include "tonewright/engine/src/rack/chorus.h"

#include <algorithm>
#include <cmath>

namespace tonewright::rack {
namespace {

float tri(float p) { return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; }
float wrap(float p) { return p - std::floor(p); }

StereoSample juno_process(JunoChorus& c, std::uint8_t mode, float mix, StereoSample x) {
  const float sr = c.rate;
  const float f = 0.45f * sr;
  const float cin = 1.0f - std::exp(-kTwoPi * std::min(f, 7237.0f) / sr);
  const float cout = 1.0f - std::exp(-kTwoPi * std::min(f, 10644.0f) / sr);
  c.input.coefficient = cin;
  c.out_left.coefficient = c.out_right.coefficient = cout;

  auto step_ramp = [](float& phase, float inc) {
    phase += inc;
    if (phase > 1.0f) {
      phase -= 2.0f;
    } else if (phase < -1.0f) {
      phase += 2.0f;
    }
  };
  step_ramp(c.phase_a, (mode == 2 ? 3.452f : 2.052f) / sr);
  float v = c.phase_a;
  float dl, dr;
  if (mode == 3) {
    step_ramp(c.phase_b, std::max(0.863f, 0.01f) * 4.0f / sr);
    v = 0.5f * (c.phase_a + c.phase_b);
    dl = (0.00339f + 0.00017f * v) * sr;
    dr = (0.003465f + 0.000185f * v) * sr;
  } else {
    dl = (0.003345f + 0.001805f * v) * sr;
    dr = (0.003455f - 0.001945f * v) * sr;
  }
  const float top = static_cast<float>(c.ring.length) - 2.0f;
  const float tap_l = c.ring.read_linear(std::min(top, std::max(2.0f, dl)));
  const float tap_r = c.ring.read_linear(std::min(top, std::max(2.0f, dr)));
  const float yl = c.out_left.low(tap_l);
  const float yr = c.out_right.low(tap_r);
  c.ring.push(c.input.low((x.left + x.right) * 0.5f));
  const float w = 0.56f * mix;
  return {x.left * (1.0f - w) + yl * w, x.right * (1.0f - w) + yr * w};
}

StereoSample ensemble_process(EnsembleChorus& c, const ChorusParams& p, StereoSample x) {
  const float sr = c.rate;
  c.input.coefficient = 1.0f - std::exp(-kTwoPi * std::min(0.45f * sr, 15000.0f) / sr);
  const float s = c.input.low((x.left + x.right) * 0.5f);
  const float base = sr * p.ensemble_base;
  const float depth = base * 0.12f * p.depth;
  const float top = 0.11f * sr;
  std::array<float, 3> y{};
  for (int k = 0; k < 3; ++k) {
    c.slow[k] = wrap(c.slow[k] + p.slow / sr);
    c.fast[k] = wrap(c.fast[k] + p.ensemble_fast / sr);
    const float delay =
        std::clamp(base + depth * 0.5f * (tri(c.slow[k]) + tri(c.fast[k])), 2.0f, top);
    c.lines[k].push(s);
    y[k] = delay_read_cubic(c.lines[k], delay);
  }
  const float wet_l = y[0] + 0.70710677f * y[1];
  const float wet_r = y[2] + 0.70710677f * y[1];
  const float g = p.mix * 0.5857864f;
  return {x.left * (1.0f - p.mix) + wet_l * g, x.right * (1.0f - p.mix) + wet_r * g};
}

StereoSample solina_process(SolinaChorus& c, const ChorusParams& p, StereoSample x) {
  const float sr = c.rate;
  c.slow = wrap(c.slow + p.slow / sr);
  c.fast = wrap(c.fast + p.solina_fast / sr);
  const float top = 0.028f * sr;
  c.input.coefficient = 1.0f - std::exp(-kTwoPi * std::min(0.45f * sr, 15000.0f) / sr);
  const float s = c.input.low((x.left + x.right) * 0.5f);
  const float base = 0.0085f * sr;
  const float depth = base * 0.55f * p.depth;
  const float qr = 0.6f * tri(wrap(c.slow + p.solina_tap_offset)) +
                   0.4f * tri(wrap(c.fast + p.solina_tap_offset));
  const float dr = std::clamp(base + depth * qr, 2.0f, top);
  const float ql = 0.6f * tri(c.slow) + 0.4f * tri(c.fast);
  const float dl = std::clamp(base + depth * ql, 2.0f, top);
  c.ring.push(s);
  const float yl = delay_read_cubic(c.ring, dl);
  const float yr = delay_read_cubic(c.ring, dr);
  const float g = p.mix * 1.4f;
  return {x.left * (1.0f - p.mix) + yl * g, x.right * (1.0f - p.mix) + yr * g};
}

}  // namespace

StereoModDelay stereo_delay_new(float rate, float base_ms, float depth_ms) {
  StereoModDelay d;
  const auto n = static_cast<std::size_t>((base_ms + depth_ms) * 2.0f * rate / 1000.0f) + 4;
  d.left.prepare(n);
  d.right.prepare(n);
  d.base_ms = base_ms;
  d.depth_ms = depth_ms;
  d.rate = rate;
  return d;
}

void modulated_delay_advance(StereoModDelay& d, float rate_hz) {
  d.phase += std::max(rate_hz, 0.001f) / d.rate;
  if (d.phase >= 1.0f) d.phase -= 1.0f;
}

StereoSample modulated_delay_process(StereoModDelay& d, float left, float right, float rate_hz,
                                     float amount, float offset_deg, float feedback) {
  const float sr = d.rate;
  modulated_delay_advance(d, rate_hz);
  float pr = std::fmod(d.phase + offset_deg / 360.0f, 1.0f);
  if (pr < 0.0f) pr += 1.0f;
  const float a = std::clamp(amount, 0.0f, 1.0f) * d.depth_ms;
  const float ms_l = std::max(0.05f, d.base_ms + a * std::sin(kTwoPi * d.phase));
  const float ms_r = std::max(0.05f, d.base_ms + a * std::sin(kTwoPi * pr));
  auto read = [&](const DelayRing& ring, float ms) {
    const float top = static_cast<float>(ring.length) - 2.0f;
    return ring.read_linear(std::min(top, std::max(1.0f, sr * ms / 1000.0f)));
  };
  const float yl = read(d.left, ms_l);
  const float yr = read(d.right, ms_r);
  const float g = std::clamp(feedback, -0.95f, 0.95f);
  d.left.push(left + g * yl);
  d.right.push(right + g * yr);
  return {yl, yr};
}

ChorusState chorus_new(float rate) {
  ChorusState c;
  c.classic = stereo_delay_new(rate, 14.0f, 9.0f);
  c.juno.ring.prepare(static_cast<std::size_t>(0.008f * rate) + 8);
  c.juno.rate = rate;
  for (auto& line : c.ensemble.lines) line.prepare(static_cast<std::size_t>(0.12f * rate) + 8);
  c.ensemble.rate = rate;
  c.solina.ring.prepare(static_cast<std::size_t>(0.03f * rate) + 8);
  c.solina.rate = rate;
  return c;
}

ChorusParams chorus_params(const FxSettings& s) {
  ChorusParams p;
  p.mode = s.chorusMode;
  p.depth = s.chorusDepth / 128.0f;
  p.mix = s.chorusMix / 100.0f;
  p.rate = s.chorusRate;
  p.offset = s.chorusOffset;
  p.feedback = s.chorusFeedback / 63.0f;
  p.slow = std::clamp(s.chorusRate, 0.05f, 2.0f);
  p.ensemble_fast = std::clamp(6.0f * p.slow, 2.0f, 10.0f);
  p.ensemble_base = 0.04f + 0.05f * std::max(0.0f, s.chorusOffset) / 180.0f;
  p.solina_fast = p.slow * (2.0f + 8.0f * std::clamp(s.chorusFeedback / 63.0f, 0.0f, 1.0f));
  p.solina_tap_offset = std::fabs(s.chorusOffset) / 360.0f;
  return p;
}

StereoSample chorus_process(ChorusState& c, const ChorusParams& p, StereoSample x) {
  switch (p.mode) {
    case 1:
    case 2:
    case 3: return juno_process(c.juno, p.mode, p.mix, x);
    case 4: return ensemble_process(c.ensemble, p, x);
    case 5: return solina_process(c.solina, p, x);
    default: {
      StereoSample y =
          modulated_delay_process(c.classic, x.left, x.right, p.rate, p.depth, p.offset, p.feedback);
      return {x.left * (1.0f - p.mix) + y.left * p.mix, x.right * (1.0f - p.mix) + y.right * p.mix};
    }
  }
}

}  // namespace tonewright::rack
