#include "caverla/engine/src/l224/l224.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"
#include "caverla/engine/src/dsp/quantised_line.h"
#include "caverla/engine/src/l224/programs.h"

namespace caverla::l224 {
namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kMaxInternalRate = 20480.0f;
constexpr float kDiffuserMs[4] = {5.0f, 6.6f, 8.3f, 7.2f};
constexpr float kDetune[8] = {1.0f, 1.017f, 0.987f, 1.023f, 0.979f, 1.009f, 0.993f, 1.013f};
constexpr float kTapHz[8] = {0.31f, 0.43f, 0.57f, 0.23f, 0.67f, 0.37f, 0.71f, 0.47f};
constexpr float kLeftSign[8] = {1, -1, 1, -1, 1, -1, 1, -1};
constexpr float kRightSign[8] = {1, 1, -1, -1, 1, 1, -1, -1};

float scaled(float v, float fallback) { return dsp::clamp_finite(v / 128.0f, 0.0f, 1.0f, fallback / 128.0f); }
float pole(float hz, float rate) { return 1.0f - std::exp(-kTwoPi * hz / rate); }

}  // namespace

L224Params l224_params(const L224Settings& s, float warmth) {
  L224Params p;
  p.timeS = dsp::clamp_finite(s.timeS, 0.2f, 30.0f, 2.6f);
  p.size = scaled(s.size, 64);
  // The pre-delay line holds 0.3 s beyond the program's own.
  p.predelayMs = dsp::clamp_finite(s.predelayMs, 0.0f, 300.0f, 10.0f);
  p.diffusion = scaled(s.diffusion, 64);
  p.bass = scaled(s.bass, 0);
  p.treble = scaled(s.treble, 64);
  p.width = scaled(s.width, 100);
  p.warmth = dsp::clamp_finite(warmth, 0.0f, 2.5f, 0.0f);
  p.bits = s.sixteenBit ? std::clamp<std::uint8_t>(s.bits, 4, 16) : 32;
  p.rate = std::min<std::uint8_t>(s.rate, 2);
  p.program = std::min<std::uint8_t>(static_cast<std::uint8_t>(s.program), 5);
  p.freeze = s.freeze;
  p.sixteenBit = s.sixteenBit;
  p.stereoIn = s.stereoIn;
  p.tank = s.tank;
  return p;
}

L224Engine::L224Engine(float rate)
    : rate_(rate),
      ri_(std::min(rate, kMaxInternalRate)),
      ratio_(ri_ / rate),
      fade_step_(1.0f / std::max(1.0f, 0.01f * rate)),
      ramp_step_(1.0f / std::max(1.0f, 0.02f * rate)),
      main_line_(static_cast<std::size_t>(0.31f * rate) + 8),
      side_line_(main_line_.length()),
      machine_(tonewright::fx::vintage_machine_new(rate, 0)),
      gains_(rate),
      // The taps are combs of high feedback: a splice of their lengths faster
      // than 150 ms rings in their upper resonances.
      reads_(rate, 0.15f) {
  const float ri = ri_;
  for (int k = 0; k < 4; ++k) {
    diffusers_[k] = tonewright::fx::vintage_line_new(static_cast<std::size_t>(kDiffuserMs[k] * ri / 1000.0f) + 8);
  }
  // Each tap line holds its longest delay of any program at the largest size.
  for (int k = 0; k < 8; ++k) {
    float longest = 0.0f;
    for (const Program& prog : kPrograms) {
      if (k < prog.tap_count) longest = std::max(longest, prog.taps_ms[k]);
    }
    taps_[k] = tonewright::fx::vintage_line_new(static_cast<std::size_t>(longest * kDetune[k] * 1.6f * ri / 1000.0f) + 16);
    taps_[k].seed ^= 0x27D4EB2Fu * static_cast<std::uint32_t>(k + 1);
  }
  set_rate_mode(0);
  set_program(4);
  reset();
  derive();
}

void L224Engine::set_rate_mode(std::uint8_t mode) {
  rate_mode_ = mode;
  const float a = std::min(rate_, kMaxInternalRate);
  ri_ = mode == 0 ? a : 0.5f * a;
  float cutoff = mode == 2 ? 0.45f * rate_ : std::min(0.44f * ri_, 9000.0f);
  cutoff = std::min(cutoff, 0.45f * rate_);
  ratio_ = ri_ / rate_;
  for (auto& c : converter_in_) tonewright::fx::vintage_lowpass_design(c, cutoff, rate_);
  for (auto& c : converter_out_) tonewright::fx::vintage_lowpass_design(c, cutoff, rate_);
  dc_coef_ = pole(4.0f, ri_);
  if (fresh_ && mode != machine_rate_mode_) {
    tonewright::fx::vintage_machine_set_rate(machine_, rate_, ri_, cutoff);
    machine_rate_mode_ = mode;
  }
}

void L224Engine::set_program(int program) {
  program_ = std::clamp(program, 0, 5);
  tap_count_ = kPrograms[program_].tap_count;
  for (int k = 0; k < 8; ++k) {
    weight_left_[k] = kLeftSign[k];
    weight_right_[k] = kRightSign[k];
  }
}

void L224Engine::reset() {
  main_line_.clear();
  side_line_.clear();
  for (VintageLine& l : diffusers_) tonewright::fx::vintage_line_clear(l);
  for (VintageLine& l : taps_) tonewright::fx::vintage_line_clear(l);
  for (auto* c : {&converter_in_, &converter_out_}) {
    for (auto& chain : *c) tonewright::fx::vintage_lowpass_clear(chain);
  }
  tonewright::fx::vintage_machine_reset(machine_);
  phase_ = previous_x_ = previous_s_ = 0.0f;
  previous_out_ = current_out_ = {};
  idle_ = 0xFFFFFFFFu;
  high_.fill(0.0f);
  low_.fill(0.0f);
  dc_.fill(0.0f);
  fade_ = 1.0f;
  pending_program_ = -1;
  pending_rate_ = pending_tank_ = false;
  fresh_ = true;
}

void L224Engine::update(const L224Params& params) {
  p_ = params;
  derive();
}

void L224Engine::derive() {
  if (p_.program != program_) {
    if (fresh_) {
      pending_program_ = -1;
      fade_ = 1.0f;
      set_program(p_.program);
      reset();
    } else if (pending_program_ < 0) {
      pending_program_ = p_.program;
    }
  }
  if (p_.rate != rate_mode_) {
    if (fresh_) set_rate_mode(p_.rate);
    else if (pending_program_ < 0 && !pending_tank_) pending_rate_ = true;
  }
  if (p_.bits != bits_) {
    bits_ = p_.bits;
    for (VintageLine& l : diffusers_) dsp::set_word_length(l, bits_);
    for (VintageLine& l : taps_) dsp::set_word_length(l, bits_);
  }
  const Program& prog = kPrograms[program_];
  const float ri = ri_, t = std::clamp(p_.timeS, 0.2f, 30.0f), d = p_.size + 0.6f;
  Gains& gn = gains_.target;
  Reads rd;
  rd.frozen = p_.freeze;
  for (int k = 0; k < 8; ++k) {
    rd.tap[k] = k < tap_count_ ? std::max(prog.taps_ms[k] * kDetune[k] * d * ri / 1000.0f, 2.0f) : 2.0f;
    tap_rate_[k] = kTapHz[k];
  }
  for (int k = 0; k < 4; ++k) diffuser_delay_[k] = std::max(kDiffuserMs[k] * ri / 1000.0f, 2.0f);
  rd.predelay = std::max(rate_ * (std::max(prog.predelay_ms, 0.0f) + std::max(p_.predelayMs, 0.0f)) / 1000.0f, 1.0f);
  const float g = 0.75f * p_.diffusion + 0.55f;
  const float h = std::min(((1.0f - p_.treble) * 1.3f + 0.35f) * (prog.damp * 7000.0f + 1200.0f), 0.42f * ri);
  gn.high_coef = pole(std::min(h, 0.45f * ri), ri);
  gn.low_coef = pole(std::min(300.0f, 0.45f * ri), ri);
  for (int j = 0; j < 3; ++j) gn.diffuser_coef[j] = std::clamp(std::fabs(prog.diffusers[j]) * g, 0.05f, 0.88f);
  gn.diffuser_coef[3] = 0.5f * (gn.diffuser_coef[1] + gn.diffuser_coef[2]);
  const float high_t = 1.0f / std::clamp(1.0f - 0.75f * p_.treble, 0.25f, 1.0f) - 1.0f;
  const float low_t = 1.0f / std::clamp(1.0f - 0.6f * p_.bass, 0.25f, 1.0f) - 1.0f;
  for (int k = 0; k < 8; ++k) {
    if (k >= tap_count_) {
      gn.gain[k] = gn.high_ratio[k] = gn.low_ratio[k] = 0.0f;
    } else if (p_.freeze) {
      gn.gain[k] = gn.high_ratio[k] = gn.low_ratio[k] = 1.0f;
    } else {
      const float e = -3.0f * rd.tap[k] / (t * ri);
      gn.gain[k] = std::min(std::pow(10.0f, e), 0.9995f);
      gn.high_ratio[k] = std::pow(10.0f, e * high_t);
      gn.low_ratio[k] = std::pow(10.0f, e * low_t);
    }
  }
  gn.dc_cut = p_.freeze && p_.warmth <= 0.0f ? 0.0f : 1.0f;
  gn.width = p_.width;
  gn.side = p_.stereoIn ? 1.0f : 0.0f;
  depth_ = prog.modulation_ms * ri / 1000.0f;
  level_target_ = std::pow(0.5f * t, -0.5f) * std::pow(10.0f, prog.level_db / 20.0f) * 0.9f /
                  std::sqrt(static_cast<float>(tap_count_));
  if (level_ < 0.0f) level_ = level_target_;
  idle_limit_ = p_.freeze ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::ceil(std::min(1.7f * t * ri, 4e9f)));

  if (p_.tank != tank_) {
    if (fresh_) tank_ = p_.tank;
    else pending_tank_ = true;
  }
  if (tank_) {
    const float y = tap_count_ == 4 ? 0.72f : tap_count_ == 6 ? 0.86f : 1.0f;
    tonewright::fx::VintageMachineParams m;
    m.time = t;
    m.size = std::clamp(d * y, 0.45f, 1.85f);
    m.diffusion = std::clamp(g * (prog.diffusers[1] + prog.diffusers[2]) / 2.0f, 0.45f, 1.0f);
    m.high_damping = std::clamp(1.0f - std::sqrt(std::max(h - 1500.0f, 0.0f) / 7700.0f), 0.45f, 1.0f);
    m.low_damping = std::clamp(p_.bass * 6.0f / 7.0f, 0.45f, 1.0f);
    m.mod_depth = std::clamp((prog.modulation_ms - 0.5f) * 0.5f + 0.2f, 0.1f, 0.6f);
    m.mod_rate = 0.7f;
    m.drive = p_.warmth;
    m.bits = std::min<std::uint8_t>(bits_, 16);
    m.freeze = p_.freeze;
    m.float_flag = !p_.sixteenBit;
    tonewright::fx::vintage_machine_update(machine_, m);
    gn.tank_level = std::pow(std::max(t, 0.3f) / 2.0f, -0.3f) *
                    std::pow(10.0f, (prog.level_db + prog.tank_offset_db) / 20.0f);
  }
  gains_.start(fresh_);
  reads_.aim(rd, fresh_);
}

StereoSample L224Engine::process(float left, float right) {
  // A program, converter or structure change fades out, clears and fades in;
  // the new state starts empty, so its input rises from nothing.
  if (pending_program_ >= 0) {
    fade_ -= fade_step_;
    if (fade_ <= 0.0f) {
      const int next = pending_program_;
      set_program(next);
      reset();
      fade_ = 0.0f;
      derive();
      ramp_ = 0.0f;
    }
  } else if (pending_rate_) {
    fade_ -= fade_step_;
    if (fade_ <= 0.0f) {
      reset();
      fade_ = 0.0f;
      set_rate_mode(p_.rate);
      derive();
      ramp_ = 0.0f;
    }
  } else if (pending_tank_) {
    fade_ -= fade_step_;
    if (fade_ <= 0.0f) {
      reset();
      fade_ = 0.0f;
      tank_ = p_.tank;
      derive();
      ramp_ = 0.0f;
    }
  } else {
    fade_ = std::min(1.0f, fade_ + fade_step_);
  }
  fresh_ = false;
  gains_.step();
  reads_.step();
  const Gains& gn = gains_.now;
  const float fade = tonewright::fx::smooth_step(fade_);

  ramp_ = p_.freeze ? std::max(0.0f, ramp_ - ramp_step_) : std::min(1.0f, ramp_ + ramp_step_);
  const float rise = tonewright::fx::smooth_step(ramp_);
  main_line_.write(rise * (left + right) * 0.5f);
  side_line_.write(rise * (left - right) * 0.5f);
  const float x = reads_.read([&](const Reads& r) { return main_line_.read_linear(r.predelay); });
  const float s = gn.side * reads_.read([&](const Reads& r) { return side_line_.read_linear(r.predelay); });

  float l, r;
  if (tank_) {
    const StereoSample w = tonewright::fx::vintage_machine_process(machine_, x, s);
    l = gn.tank_level * fade * w.left;
    r = gn.tank_level * fade * w.right;
  } else {
    const float xf = tonewright::fx::vintage_lowpass_run(converter_in_[0], x);
    const float sf = tonewright::fx::vintage_lowpass_run(converter_in_[1], s);
    phase_ += ratio_;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      const float f = std::min(1.0f, phase_ / ratio_);
      const float xi = xf + (previous_x_ - xf) * f, si = sf + (previous_s_ - sf) * f;
      if (std::fabs(xi) > 1e-5f || std::fabs(si) > 1e-5f) idle_ = 0;
      else if (idle_ != 0xFFFFFFFFu) ++idle_;
      const bool active = idle_ < idle_limit_;

      float u = xi;
      for (int k = 0; k < 4; ++k) {
        u = tonewright::fx::vintage_allpass(diffusers_[k], diffuser_delay_[k], gn.diffuser_coef[k], u, active, true);
      }
      float out_l = 0.0f, out_r = 0.0f;
      for (int k = 0; k < tap_count_; ++k) {
        phase_k_[k] += tap_rate_[k] / ri_;
        if (phase_k_[k] >= 1.0f) phase_k_[k] -= 1.0f;
        VintageLine& line = taps_[k];
        // Frozen reads lie on whole samples.
        auto tap_read = [&](const Reads& at) {
          return at.frozen ? dsp::read_whole(line, at.tap[k]) : dsp::read_cubic(line, at.tap[k]);
        };
        const float rd = reads_.read(tap_read);
        high_[k] += (rd - high_[k]) * gn.high_coef;
        low_[k] += (rd - low_[k]) * gn.low_coef;
        const float hs = rd + (gn.high_ratio[k] - 1.0f) * (rd - high_[k]);
        const float injection = u + (k % 2 == 0 ? 0.9f * si : -0.9f * si);
        float fb = injection + gn.gain[k] * (hs + (gn.low_ratio[k] - 1.0f) * low_[k]);
        dc_[k] += (fb - dc_[k]) * dc_coef_;
        fb -= gn.dc_cut * dc_[k];
        if (p_.warmth > 0.0f) fb = dsp::warm_saturate(fb, p_.warmth);
        dsp::write(line, fb, active);
        const float phase = std::sin(kTwoPi * phase_k_[k]);
        const float o = reads_.read([&](const Reads& at) {
          if (at.frozen || !(depth_ > 0.0f)) return hs;
          const float where = depth_ * phase + std::max(at.tap[k] * 0.5f, depth_ + 3.0f);
          return std::sqrt(gn.gain[k]) * dsp::read_cubic(line, where);
        });
        out_l += weight_left_[k] * o;
        out_r += weight_right_[k] * o;
      }
      previous_out_ = current_out_;
      current_out_ = {out_l, out_r};
    }
    previous_x_ = xf;
    previous_s_ = sf;
    const float il = previous_out_.left + (current_out_.left - previous_out_.left) * phase_;
    const float ir = previous_out_.right + (current_out_.right - previous_out_.right) * phase_;
    level_ += (level_target_ - level_) * 0.002f;
    const float gain = level_ * fade;
    l = gain * tonewright::fx::vintage_lowpass_run(converter_out_[0], il);
    r = gain * tonewright::fx::vintage_lowpass_run(converter_out_[1], ir);
  }
  const float m = 0.5f * (l + r), d = 0.5f * (l - r) * gn.width;
  return {m + d, m - d};
}

}  // namespace caverla::l224
