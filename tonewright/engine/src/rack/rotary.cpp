#include "tonewright/engine/src/rack/rotary.h"

#include <algorithm>
#include <cmath>

namespace tonewright::rack {
namespace {

constexpr float kHornSeconds = 0.00026239068f;  // 0.09 m at 343 m/s
constexpr float kDrumSeconds = 0.0001457726f;   // 0.05 m at 343 m/s

float wrap_angle(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}

float read_linear_clamped(const DelayRing& ring, float delay) {
  return ring.read_linear(std::min(delay, static_cast<float>(ring.length) - 2.0f));
}

}  // namespace

RotaryState rotary_new(float rate) {
  RotaryState r;
  r.rate = rate;
  r.cabinet_horn.prepare(static_cast<std::size_t>(2.0f * kHornSeconds * rate) + 6);
  r.cabinet_drum.prepare(static_cast<std::size_t>(2.0f * kDrumSeconds * rate) + 6);
  const float cut = std::min(0.49f * rate, 800.0f);
  r.cabinet_low = svf_new(rate, Svf::kLowPass, cut, 0.707f);
  r.cabinet_high = svf_new(rate, Svf::kHighPass, cut, 0.707f);
  r.cabinet_horn_max = kHornSeconds * rate;
  r.cabinet_drum_max = kDrumSeconds * rate;
  r.leslie_high.prepare(static_cast<std::size_t>(0.008f * rate) + 8);
  r.leslie_low.prepare(static_cast<std::size_t>(0.008f * rate) + 8);
  r.leslie_lowpass = svf_new(rate, Svf::kLowPass, cut, 0.707f);
  r.leslie_highpass = svf_new(rate, Svf::kHighPass, cut, 0.707f);
  return r;
}

RotaryParams rotary_params(const FxSettings& s) {
  RotaryParams p;
  p.mode = s.rotaryMode;
  p.depth = s.rotaryDepth / 128.0f;
  p.spread = s.rotarySpread / 128.0f * kPi;
  p.crossover = s.rotaryCrossover;
  p.mix = s.rotaryMix / 100.0f;
  const float inertia = s.rotaryInertia / 128.0f;
  if (p.mode == 1) {
    const bool fast = s.rotarySpeed >= 64.0f;
    p.horn_target = fast ? 6.8f : 0.8f;
    p.drum_target = fast ? 5.6f : 0.7f;
    p.horn_tau = 0.5f * inertia;
    p.drum_tau = 1.5f * inertia;
  } else {
    p.horn_target = 6.7f * s.rotarySpeed / 128.0f;
    p.drum_target = 5.9f * s.rotarySpeed / 128.0f;
    p.horn_tau = 0.05f + 2.0f * inertia * inertia;
    p.drum_tau = 1.8f * p.horn_tau;
  }
  return p;
}

StereoSample rotary_process(RotaryState& r, const RotaryParams& p, StereoSample x) {
  const float sr = r.rate;
  const float mono = (x.left + x.right) * 0.5f;
  StereoSample wet;
  if (p.mode == 1) {
    auto follow = [&](float& speed, float target, float tau, RotaryGlide& glide) {
      if (!(tau == glide.tau && sr == glide.rate)) {
        glide.coefficient = tau <= 0.0001f ? 1.0f : 1.0f - std::exp(-1.0f / (sr * tau));
        glide.tau = tau, glide.rate = sr;
      }
      speed += (target - speed) * glide.coefficient;
    };
    follow(r.leslie_horn_speed, p.horn_target, p.horn_tau, r.leslie_horn_glide);
    follow(r.leslie_drum_speed, p.drum_target, p.drum_tau, r.leslie_drum_glide);
    r.leslie_horn_angle = wrap_angle(r.leslie_horn_angle + kTwoPi * r.leslie_horn_speed / sr);
    r.leslie_drum_angle = wrap_angle(r.leslie_drum_angle - kTwoPi * r.leslie_drum_speed / sr);
    r.leslie_lowpass.set_cutoff(p.crossover);
    r.leslie_highpass.set_cutoff(p.crossover);
    const float low = r.leslie_lowpass.process(mono);
    const float high = r.leslie_highpass.process(mono);
    r.leslie_high.push(high);
    r.leslie_low.push(low);
    const float h = sr * kHornSeconds * p.depth;
    const float d = sr * kDrumSeconds * p.depth;
    const float th = r.leslie_horn_angle, td = r.leslie_drum_angle;
    const float horn_l = delay_read_cubic(r.leslie_high, std::max(2.0f, h * (1.0f + std::cos(th))));
    const float horn_r =
        delay_read_cubic(r.leslie_high, std::max(2.0f, h * (1.0f + std::cos(th + p.spread))));
    const float drum_l = delay_read_cubic(r.leslie_low, std::max(2.0f, d * (1.0f + std::cos(td))));
    const float drum_r =
        delay_read_cubic(r.leslie_low, std::max(2.0f, d * (1.0f + std::cos(td + p.spread))));
    const float gh = 1.0f + 0.5f * (1.0f + std::cos(th)) * p.depth / 2.0f;
    const float gd = 1.0f + 0.5f * (1.0f + std::cos(td)) * p.depth / 4.0f;
    wet = {horn_l * gh + drum_l * gd * 0.75f, horn_r * gh + drum_r * gd * 0.75f};
  } else {
    r.cabinet_low.set_cutoff(p.crossover);
    r.cabinet_high.set_cutoff(p.crossover);
    const float low = r.cabinet_low.process(mono);
    const float high = r.cabinet_high.process(mono);
    auto glide = [&](float tau, RotaryGlide& g) {
      if (!(tau == g.tau && sr == g.rate)) {
        g.coefficient = 1.0f - std::exp(-1.0f / (sr * tau));
        g.tau = tau, g.rate = sr;
      }
      return g.coefficient;
    };
    r.cabinet_horn_speed += (p.horn_target - r.cabinet_horn_speed) * glide(p.horn_tau, r.cabinet_horn_glide);
    r.cabinet_drum_speed += (p.drum_target - r.cabinet_drum_speed) * glide(p.drum_tau, r.cabinet_drum_glide);
    r.cabinet_horn_angle = wrap_angle(r.cabinet_horn_angle + kTwoPi * r.cabinet_horn_speed / sr);
    r.cabinet_drum_angle = wrap_angle(r.cabinet_drum_angle + kTwoPi * r.cabinet_drum_speed / sr);
    r.cabinet_horn.push(high);
    r.cabinet_drum.push(low);
    const float th = r.cabinet_horn_angle, td = r.cabinet_drum_angle;
    const float ch_l = std::cos(th), ch_r = std::cos(th + p.spread);
    const float cd_l = std::cos(td), cd_r = std::cos(td + p.spread);
    const float hl = read_linear_clamped(r.cabinet_horn, std::max(1.0f, (1.0f + p.depth * ch_l) * r.cabinet_horn_max));
    const float hr = read_linear_clamped(r.cabinet_horn, std::max(1.0f, (1.0f + p.depth * ch_r) * r.cabinet_horn_max));
    const float dl = read_linear_clamped(r.cabinet_drum, std::max(1.0f, (1.0f + p.depth * cd_l) * r.cabinet_drum_max));
    const float dr = read_linear_clamped(r.cabinet_drum, std::max(1.0f, (1.0f + p.depth * cd_r) * r.cabinet_drum_max));
    wet = {hl * (1.0f + p.depth * 0.5f * ch_l) + dl * (1.0f + p.depth * 0.25f * cd_l),
           hr * (1.0f + p.depth * 0.5f * ch_r) + dr * (1.0f + p.depth * 0.25f * cd_r)};
  }
  return {mono * (1.0f - p.mix) + wet.left * p.mix, mono * (1.0f - p.mix) + wet.right * p.mix};
}

}  // namespace tonewright::rack
