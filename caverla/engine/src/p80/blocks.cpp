// The P80's effect blocks and the per-sample routing of its ten algorithms.
#include <algorithm>
#include <cmath>

#include "caverla/engine/src/p80/p80.h"

namespace caverla::p80 {
namespace {

constexpr float kTwoPi = 6.28318530717959f;

void advance(float& phase, float step) {
  phase += step;
  if (phase >= 1.0f) phase -= 1.0f;
}

}  // namespace

StereoSample P80Engine::route(float left, float right) {
  const Gains& gn = gains_.now;
  switch (algorithm_) {
    case 3: {  // Inverse: a gated tap network ahead of a short tank, heard after it too
      const StereoSample f = front_end(left, right);
      gate_line_.write((f.left + f.right) * 0.5f);
      float even = 0.0f, odd = 0.0f;
      for (int i = 0; i < 24; ++i) {
        const float v = tap_gain_[i] * gate_line_.read(static_cast<float>(tap_delay_[i]));
        (i % 2 == 0 ? even : odd) += v;
      }
      const StereoSample t = tank(0.25f * even, 0.25f * odd);
      return output({t.left + even, t.right + odd});
    }
    case 5: {  // M-Band+: two modulated echoes instead of the tank
      pre_left_.write(left);
      pre_right_.write(right);
      const float pl = reads_.read([&](const Reads& r) { return pre_left_.read(r.predelay); });
      const float pr = reads_.read([&](const Reads& r) { return pre_right_.read(r.predelay); });
      advance(block_phase_[0], block_rate_ / rate_);
      const float mod = 1.0f + 0.02f * depth_ * std::sin(kTwoPi * block_phase_[0]);
      const float la = static_cast<float>(echo_a_.size()), lb = static_cast<float>(echo_b_.size());
      const float ra = echo_a_.read(std::clamp(echo_ * mod, 1.0f, la - 1.0f));
      const float rb = echo_b_.read(std::min(lb - 1.0f, std::max(2.0f, (1.0f + 0.01f * (gn.spread - 0.5f)) * echo_ * mod)));
      tone_a_ = tone_coef_ * tone_a_ + (1.0f - tone_coef_) * ra;
      tone_b_ = tone_coef_ * tone_b_ + (1.0f - tone_coef_) * rb;
      const float mono = (pl + pr) * 0.5f;
      echo_a_.write(mono + block_fb_ * tone_a_);
      echo_b_.write(mono + block_fb_ * tone_b_);
      const float k = 0.15f + 0.35f * depth_;
      const float ol = ra + k * pl, orr = rb + k * pr;
      const float mid = (ol + orr) * 0.5f, side = (ol - orr) * 0.5f * gn.width;
      return {(mid + side) * 1.2302688f, (mid - side) * 1.2302688f};
    }
    case 6: {  // Glide>Hall: four windowed heads sweeping through a delay shift the pitch
      const StereoSample f = front_end(left, right);
      glide_phase_ += (1.0f - ratio_) / glide_window_;
      if (!(glide_phase_ < 1.0f)) glide_phase_ -= 1.0f;
      if (glide_phase_ < 0.0f) glide_phase_ += 1.0f;
      float sl = 0.0f, sr = 0.0f;
      const float top = static_cast<float>(glide_left_.size() - 1);
      for (int i = 0; i < 4; ++i) {
        float p = glide_phase_ + 0.25f * static_cast<float>(i);
        p -= std::floor(p);
        const float w = 0.5f - 0.5f * std::cos(kTwoPi * p);
        const float d = std::clamp(glide_window_ * p + 8.0f, 1.0f, top);
        sl += w * glide_left_.read(d);
        sr += w * glide_right_.read(d);
      }
      sl *= 0.5f;
      sr *= 0.5f;
      glide_left_.write(f.left + block_fb_ * sl);
      glide_right_.write(f.right + block_fb_ * sr);
      const float k = 0.25f + 0.75f * depth_;
      return output(tank(f.left * (1.0f - k) + k * sl, f.right * (1.0f - k) + k * sr));
    }
    case 7: {  // Chorus+: four voices on two short lines, in samples at every rate
      const StereoSample f = front_end(left, right);
      const float mono = (f.left + f.right) * 0.5f;
      const float sweep = 0.4f + 9.0f * depth_;
      static constexpr float kRatio[4] = {1.0f, 1.13f, 1.26f, 1.39f}, kBase[4] = {6, 9, 12, 15};
      float tap[4];
      for (int v = 0; v < 4; ++v) {
        P80Line& line = v % 2 == 0 ? chorus_a_ : chorus_b_;
        advance(block_phase_[v], block_rate_ * kRatio[v] / rate_);
        const float d = std::clamp(kBase[v] + sweep * (0.5f + 0.5f * std::sin(kTwoPi * block_phase_[v])), 1.0f,
                                   static_cast<float>(line.size() - 1));
        tap[v] = line.read(d);
        line.write(mono + block_fb_ * tap[v]);
      }
      const float cl = (tap[0] + tap[2]) * 0.5f, cr = (tap[1] + tap[3]) * 0.5f;
      const float k = 0.25f + 0.75f * depth_;
      return output(tank(f.left * (1.0f - k) + k * cl, f.right * (1.0f - k) + k * cr));
    }
    case 8:
    case 9: {  // Res1>Plate, Res2>Plate: six combs tuned on 110 Hz
      const StereoSample f = front_end(left, right);
      const float m = (f.left + f.right) * 0.5f;
      float sum = 0.0f;
      for (Voice& v : voices_) {
        const float x = v.line.read(v.period) * v.feedback + m;
        v.line.write(x);
        v.state = (1.0f - v.tone) * x + v.tone * v.state;
        sum += v.state;
      }
      const float res = 0.25f * sum, k = 0.3f + 0.7f * depth_;
      return output(tank(f.left * (1.0f - k) + k * res, f.right * (1.0f - k) + k * res));
    }
    default: {  // Plate, Chamber, Infinite, Concert Hall
      const StereoSample f = front_end(left, right);
      return output(tank(f.left, f.right));
    }
  }
}

}  // namespace caverla::p80
