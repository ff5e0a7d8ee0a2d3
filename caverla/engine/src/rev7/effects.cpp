// The REV7's delay and modulation modes, at the host rate.
#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"
#include "caverla/engine/src/dsp/quantised_line.h"
#include "caverla/engine/src/rev7/rev7.h"

namespace caverla::rev7 {
namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kPi = 3.14159265358979f;

void advance(float& phase, float step) {
  phase += step;
  if (phase >= 1.0f) phase -= 1.0f;
}

}  // namespace

StereoSample Rev7Engine::render_flange(float xl, float xr) {
  const Gains& g = gains_.now;
  StereoSample out;
  for (int side = 0; side < 2; ++side) {
    Voices& v = side == 0 ? left_voices_ : right_voices_;
    float& f = side == 0 ? feedback_left_ : feedback_right_;
    dsp::DelayLine& line = voice_lines_[side][0];
    advance(v.phase[0], v.rate[0] / rate_);
    const float sweep = 0.5f - 0.5f * std::cos(kTwoPi * v.phase[0]);
    const float r = reads_.read([&](const Reads& at) { return line.read_cubic(std::max(2.0f, v.base[0] + at.voice_depth * sweep)); });
    line.write((side == 0 ? xl : xr) + g.g_mod * f);
    f += (r - f) * g.c_feedback;
    (side == 0 ? out.left : out.right) = r;
  }
  return out;
}

StereoSample Rev7Engine::render_effect(float xl, float xr, float mid, float side) {
  const Gains& g = gains_.now;
  switch (static_cast<Rev7Mode>(mode_)) {
    case Rev7Mode::Delay:
    case Rev7Mode::Echo: {
      advance(delay_phase_, p_.modHz / rate_);
      const float s = std::sin(kTwoPi * delay_phase_), c = std::cos(kTwoPi * delay_phase_);
      const float depth = g.delay_depth, floor = depth + rate_ / 1000.0f;
      VintageLine& left = delay_lines_[0];
      VintageLine& right = delay_lines_[1];
      const float n = static_cast<float>(left.samples.size());
      const float vl = reads_.read([&](const Reads& r) {
        return dsp::read_linear(left, std::min(n - 2.0f, std::max(2.0f, std::max(r.delay_left, floor) + s * depth)));
      });
      const float vr = reads_.read([&](const Reads& r) {
        return dsp::read_linear(right, std::min(n - 2.0f, std::max(2.0f, std::max(r.delay_right, floor) + c * depth)));
      });
      tone_left_ += (vl - tone_left_) * g.a_high;
      tone_right_ += (vr - tone_right_) * g.a_high;
      const bool dither = std::fabs(mid) > 1e-5f || std::max(std::fabs(vl), std::fabs(vr)) > 5e-4f;
      // Each side feeds back only itself; both hear the mono input.
      dsp::write(left, mid + g.g_delay * tone_left_, dither);
      dsp::write(right, mid + g.g_delay * tone_right_, dither);
      return {tone_left_ * (1.0f - g.am_depth * (1.0f + s) * 0.5f), tone_right_ * (1.0f - g.am_depth * (1.0f - s) * 0.5f)};
    }
    case Rev7Mode::Chorus:
    case Rev7Mode::Ensemble: {
      StereoSample out;
      for (int side = 0; side < 2; ++side) {
        Voices& v = side == 0 ? left_voices_ : right_voices_;
        float& f = side == 0 ? feedback_left_ : feedback_right_;
        auto& lines = voice_lines_[side];
        const float count = static_cast<float>(v.count);
        const float u = (side == 0 ? xl : xr) + (g.g_mod / count) * dsp::tanh7(f);
        float sum = 0.0f;
        for (int k = 0; k < v.count; ++k) {
          advance(v.phase[k], v.rate[k] / rate_);
          const float p = kTwoPi * v.phase[k];
          const float lfo = std::sin(p) + 0.5f * std::sin(2.0f * p + 1.7f);
          const float n = static_cast<float>(lines[k].length());
          sum += reads_.read([&](const Reads& r) {
            return lines[k].read_cubic(std::min(n - 3.0f, std::max(2.0f, v.base[k] + r.voice_depth * lfo)));
          });
        }
        for (int k = 0; k < v.count; ++k) lines[k].write(u);
        const float o = sum / std::sqrt(count);
        f += (o - f) * g.c_feedback;
        (side == 0 ? out.left : out.right) = o + 0.6f * mid;
      }
      return out;
    }
    case Rev7Mode::Flanger: {
      const StereoSample r = render_flange(xl, xr);
      return {0.7f * r.left + 0.65f * mid, 0.7f * r.right + 0.65f * mid};
    }
    case Rev7Mode::ReverbFlange: {
      const StereoSample r = render_flange(xl, xr);
      const StereoSample v = render_reverb(mid, side, false);
      return {0.55f * r.left + 0.5f * mid + 0.55f * v.left, 0.55f * r.right + 0.5f * mid + 0.55f * v.right};
    }
    case Rev7Mode::Phaser: {
      advance(shared_phase_, p_.modHz / rate_);
      StereoSample out;
      for (int side = 0; side < 2; ++side) {
        const float s = std::sin(kTwoPi * (shared_phase_ + (side == 0 ? 0.0f : 0.25f)));
        const float hz = 240.0f * std::pow(10.0f, 0.5f * s + 0.5f);
        const float t = std::tan(kPi * hz / rate_);
        const float a = (t - 1.0f) / (t + 1.0f);
        float& f = side == 0 ? feedback_left_ : feedback_right_;
        float in = (side == 0 ? xl : xr) + g.g_mod * f;
        for (int k = 0; k < 4; ++k) {
          const float y = a * (in - phaser_out_[side][k]) + phaser_in_[side][k];
          phaser_in_[side][k] = in;
          phaser_out_[side][k] = y;
          in = y;
        }
        f += (in - f) * g.c_feedback;
        (side == 0 ? out.left : out.right) = 0.7f * in + 0.7f * mid;
      }
      return out;
    }
    default: {  // tremolo: the two sides move in opposite directions
      advance(shared_phase_, p_.modHz / rate_);
      const float s = std::sin(kTwoPi * shared_phase_);
      return {xl * (1.0f - g.mod_depth * (1.0f + s) * 0.5f), xr * (1.0f - g.mod_depth * (1.0f - s) * 0.5f)};
    }
  }
}

}  // namespace caverla::rev7
