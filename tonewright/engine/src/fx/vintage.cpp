#include "tonewright/engine/src/fx/vintage.h"

#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/fx/lx224.h"

namespace tonewright::fx {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kReferenceRate = 29761.0f;
constexpr std::array<float, 4> kDiffuserLengths = {142, 107, 379, 277};
constexpr std::array<std::array<float, 4>, 2> kTankRows = {{{672, 4453, 1800, 3720},
                                                            {908, 4217, 2656, 3163}}};
constexpr std::array<float, 4> kButterworthQ = {0.5098f, 0.6013f, 0.9000f, 2.5629f};

}  // namespace

void vintage_lowpass_design(VintageLowpass& chain, float fc, float rate) {
  const float w = 2.0f * kPi * fc / rate;
  const float cw = std::cos(w), sw = std::sin(w);
  for (int k = 0; k < 4; ++k) {
    const float alpha = sw / (2.0f * kButterworthQ[k]);
    const float a0 = 1.0f + alpha;
    VintageBiquad& b = chain[k];
    b.b0 = (1.0f - cw) * 0.5f / a0;
    b.b1 = (1.0f - cw) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0f * cw / a0;
    b.a2 = (1.0f - alpha) / a0;
  }
}

float vintage_lowpass_run(VintageLowpass& chain, float x) {
  for (VintageBiquad& b : chain) {
    const float y = b.b0 * x + b.s1;
    b.s1 = b.b1 * x - b.a1 * y + b.s2;
    b.s2 = b.b2 * x - b.a2 * y;
    x = y;
  }
  return x;
}

void vintage_lowpass_clear(VintageLowpass& chain) {
  for (VintageBiquad& b : chain) b.s1 = b.s2 = 0.0f;
}

namespace {

float pole_coefficient(float f, float rate) {
  return f <= 0.0f ? 0.0f : 1.0f - std::exp(-2.0f * kPi * f / rate);
}

float drive_stage(float y, float drive) {
  if (drive <= 0.0f) return y;
  return (tanh_pade(drive * y + 0.12f) - 0.1194271f) / (drive * 0.985737f);
}

// 0 to 1 with level ends: the weight of the new reads during a cross-fade.
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }

// The plate's allpass on `line`, its read blended from delay `from` to `a`
// by `w` while the lengths cross-fade.
float allpass_blend(VintageLine& line, float from, float a, float w, bool fading, float g, float x, bool active,
                    bool quantize) {
  if (!fading) return vintage_allpass(line, a, g, x, active, quantize);
  const float n = static_cast<float>(line.samples.size());
  const float old = vintage_line_read(line, std::min(n - 2.0f, std::max(1.0f, from)));
  const float now = vintage_line_read(line, std::min(n - 2.0f, std::max(1.0f, a)));
  const float r = old + (now - old) * w;
  const float v = x - g * r;
  if (quantize) {
    vintage_line_write(line, v, active);
  } else {
    vintage_line_write_plain(line, v);
  }
  return g * v + r;
}

void set_timing(VintagePlateMachine& m) {
  m.lengths_step = 1.0f / std::max(0.03f * m.internal_rate, 1.0f);
  m.glide_coefficient = 1.0f - std::exp(-1.0f / std::max(0.02f * m.internal_rate, 1.0f));
  m.glide_length = static_cast<std::uint32_t>(std::max(0.2f * m.internal_rate, 1.0f));
}

// Gains and coefficients on their targets, lengths settled.
void snap(VintagePlateMachine& m) {
  m.glide_left = 0;
  m.c1 = m.c1_target;
  m.c2 = m.c2_target;
  for (VintageTankHalf& half : m.halves) {
    half.damping_coefficient = half.damping_target;
    half.low_coefficient = half.low_target;
    half.decay_gain = half.decay_gain_target;
    half.low_ratio = half.low_ratio_target;
    half.row = half.row_from = half.row_target;
  }
  m.diffuser_delay = m.diffuser_from = m.diffuser_target;
  m.reads_frozen = m.reads_frozen_from = m.reads_frozen_target;
  m.lengths_fade = 1.0f;
}

void step_modulator(VintageModulator& m, float excursion, float step, std::uint32_t& random) {
  if (++m.counter >= m.period) {
    m.counter = 0;
    const float u = static_cast<float>(xorshift32(random) >> 8) * (1.0f / 16777216.0f);
    const float p = excursion == 0.0f ? 0.5f : 0.5f - 0.5f * m.target / excursion;
    m.target = std::clamp(m.target + (u < p ? step : -step), -excursion, excursion);
  }
  m.smoothed += (m.target - m.smoothed) * m.coefficient;
}

}  // namespace

VintagePlateMachine vintage_machine_new(float host_rate, std::uint8_t mode) {
  VintagePlateMachine m;
  m.mode = mode == 0 ? 0 : 1;
  const bool clean = m.mode == 1;
  m.internal_rate = clean ? host_rate : std::min(host_rate, 20480.0f);
  m.ratio = m.internal_rate / host_rate;
  m.bypass_input = clean;
  const float r = m.internal_rate / kReferenceRate;
  const float margin = clean ? 116.0f : 32.0f;
  for (int i = 0; i < 4; ++i) {
    m.lines[i] = vintage_line_new(static_cast<std::size_t>(kDiffuserLengths[i] * r * 1.85f) + 8);
  }
  for (int half = 0; half < 2; ++half) {
    for (int j = 0; j < 4; ++j) {
      m.lines[4 + half * 4 + j] =
          vintage_line_new(static_cast<std::size_t>((kTankRows[half][j] + margin) * r * 1.85f) + 8);
    }
  }
  const float cutoff = clean ? std::min(20000.0f, 0.45f * host_rate)
                             : std::min({0.45f * host_rate, 0.44f * m.internal_rate, 9000.0f});
  for (int ch = 0; ch < 2; ++ch) {
    vintage_lowpass_design(m.input_lowpass[ch], cutoff, host_rate);
    vintage_lowpass_design(m.output_lowpass[ch], cutoff, host_rate);
  }
  m.dc_coefficient = 1.0f - std::exp(-2.0f * kPi * 4.0f / m.internal_rate);
  set_timing(m);
  m.bits = clean ? 32 : 16;
  VintageMachineParams start;
  start.bits = m.bits;
  start.float_flag = clean;
  vintage_machine_update(m, start);
  return m;
}

void vintage_machine_set_rate(VintagePlateMachine& m, float host_rate, float internal_rate, float cutoff) {
  m.internal_rate = internal_rate;
  m.ratio = internal_rate / host_rate;
  m.dc_coefficient = 1.0f - std::exp(-2.0f * kPi * 4.0f / internal_rate);
  set_timing(m);
  for (int ch = 0; ch < 2; ++ch) {
    vintage_lowpass_design(m.input_lowpass[ch], cutoff, host_rate);
    vintage_lowpass_design(m.output_lowpass[ch], cutoff, host_rate);
  }
  vintage_machine_reset(m);
}

void vintage_machine_update(VintagePlateMachine& m, const VintageMachineParams& p) {
  const float rate = m.internal_rate;
  const float r = rate / kReferenceRate;
  const float s = std::clamp(p.size, 0.45f, 1.85f);
  const float d = std::clamp(p.diffusion, 0.0f, 1.0f);
  for (int i = 0; i < 4; ++i) m.diffuser_target[i] = (0.6f + 0.4f * s) * r * kDiffuserLengths[i];
  for (int half = 0; half < 2; ++half) {
    for (int j = 0; j < 4; ++j) {
      m.halves[half].row_target[j] = std::max(2.0f, r * kTankRows[half][j] * s);
    }
  }
  m.c1_target = 0.45f + 0.35f * d;
  m.c2_target = 0.83f * m.c1_target;
  m.decay_diffusion_base = 0.5f + 0.22f * d;
  m.decay_diffusion2 = 0.5f;
  m.drive = p.drive;
  m.freeze = p.freeze;
  m.reads_frozen_target = p.freeze;

  m.quantize = m.mode == 0 && !p.float_flag;
  const std::uint8_t bits =
      (p.float_flag || m.mode == 1) ? 32 : static_cast<std::uint8_t>(std::clamp<int>(p.bits, 4, 16));
  if (bits != m.bits) {
    m.bits = bits;
    const float q = std::exp2(static_cast<float>(std::min<int>(bits, 24) - 2));
    for (VintageLine& line : m.lines) {
      line.q = q;
      line.float_flag = bits >= 32;
    }
  }

  const float t = std::clamp(p.time, 0.05f, 90.0f);
  const float h = std::clamp(p.high_damping, 0.0f, 1.0f);
  const float lo = std::clamp(p.low_damping, 0.0f, 1.0f);
  const float top = 0.45f * rate;
  const float fd =
      std::clamp((1.0f - h) * (1.0f - h) * (m.mode == 1 ? 13500.0f : 7700.0f) + 1500.0f, 20.0f, top);
  const float fx = std::clamp(60.0f + 600.0f * lo, 20.0f, top);
  for (VintageTankHalf& half : m.halves) {
    half.low_target = pole_coefficient(fx, rate);
    if (!m.freeze) {
      // Exponents first, powers last: at the shortest times and largest sizes
      // the loop gain falls below the smallest float, and a shelf ratio taken
      // as the quotient of two such powers would be 0 / 0.
      const float loop =
          -3.0f * (half.row_target[0] + half.row_target[1] + half.row_target[2] + half.row_target[3]) / rate;
      half.decay_gain_target = std::pow(10.0f, 0.5f * loop / t);
      const float t_low = t * (1.0f - 0.7f * lo);
      half.low_ratio_target = std::pow(10.0f, loop * (1.0f / t_low - 1.0f / t));
      half.damping_target = pole_coefficient(fd, rate);
    } else {
      half.decay_gain_target = 1.0f;
      half.low_ratio_target = 1.0f;
      half.damping_target = 1.0f;
    }
  }

  const float rate_m = std::clamp(p.mod_rate, 0.02f, 20.0f);
  const auto period = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(rate / (40.0f * rate_m)));
  const float depth = std::clamp(p.mod_depth, 0.0f, 1.0f);
  if (m.mode == 1) {
    m.excursion = r * (57.6f * depth + 0.4f);
    m.modulators[0].period = period;
    m.modulators[1].period =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(1.37f * static_cast<float>(period)));
  } else {
    m.excursion = r * (15.6f * depth + 0.4f);
    m.modulators[0].period = period;
    m.modulators[1].period = period;
  }
  m.step = m.excursion / 6.0f;
  for (VintageModulator& mod : m.modulators) mod.coefficient = 1.0f / static_cast<float>(mod.period);

  m.fall_per_block = 30.0f * 256.0f / (t * rate);
  m.silence_limit =
      m.freeze ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::min(rate * t * 1.7f, 4.0e9f)) + 1;
  if (m.fresh) {
    snap(m);
  } else {
    m.glide_left = m.glide_length;
  }
}

void vintage_machine_reset(VintagePlateMachine& m) {
  // Lines nothing ran through since they were built or last cleared are
  // zero already, and may be pages never touched.
  for (VintageLine& line : m.lines) {
    if (!m.fresh) vintage_line_clear(line);
    line.write = 0;
  }
  for (auto* chains : {&m.input_lowpass, &m.output_lowpass}) {
    for (auto& chain : *chains) vintage_lowpass_clear(chain);
  }
  for (VintageTankHalf& half : m.halves) {
    half.damping_state = half.low_state = half.dc_state = half.cross_feed = 0.0f;
  }
  m.phase = 0.0f;
  m.previous_input = m.previous_output = m.current_output = {};
  for (VintageModulator& mod : m.modulators) mod.target = mod.smoothed = 0.0f;
  m.peak = 0.0f;
  m.tracked_db = -120.0f;
  m.count = 0;
  m.dropped = false;
  m.decay_diffusion = m.decay_diffusion_base;
  m.silence_counter = 0xFFFFFFFFu;
  snap(m);
  m.fresh = true;
}

StereoSample vintage_machine_process(VintagePlateMachine& m, float in, float side) {
  StereoSample input{in, side};
  if (!m.bypass_input) {
    input.left = vintage_lowpass_run(m.input_lowpass[0], input.left);
    input.right = vintage_lowpass_run(m.input_lowpass[1], input.right);
  }
  m.phase += m.ratio;
  if (m.phase >= 1.0f) {
    m.phase -= 1.0f;
    const float f = std::min(m.phase / m.ratio, 1.0f);
    const float in_left = input.left + f * (m.previous_input.left - input.left);
    const float in_right = input.right + f * (m.previous_input.right - input.right);
    m.previous_output = m.current_output;

    if (std::fabs(in_left) > 1e-5f || std::fabs(in_right) > 1e-5f) {
      m.silence_counter = 0;
    } else if (m.silence_counter != 0xFFFFFFFFu) {
      ++m.silence_counter;
    }
    const bool active = m.silence_counter < m.silence_limit;

    m.peak = std::max(m.peak, std::fabs(in_left));
    if (++m.level_ticks >= 256) {
      m.level_ticks = 0;
      const float level = 20.0f * std::log10(std::max(m.peak, 1e-6f));
      m.peak = 0.0f;
      if (!m.freeze) {
        if (level >= m.tracked_db) {
          m.tracked_db = level;
          m.dropped = false;
          if (level > -12.0f) m.count = 0;
        } else {
          if (!m.dropped && m.tracked_db - level >= 22.0f) m.dropped = true;
          m.tracked_db -= m.fall_per_block;
        }
        if (++m.level_blocks >= 5) {
          m.level_blocks = 0;
          m.count = m.dropped ? std::min<std::uint32_t>(m.count + 1, 12)
                              : (m.count > 0 ? m.count - 1 : 0);
        }
      }
    }

    step_modulator(m.modulators[0], m.excursion, m.step, m.random_state);
    if (m.mode == 1) {
      step_modulator(m.modulators[1], m.excursion, m.step, m.random_state);
    } else {
      m.modulators[1].smoothed = -m.modulators[0].smoothed;
    }

    m.decay_diffusion +=
        (std::max(0.125f, m.decay_diffusion_base - 0.03125f * static_cast<float>(m.count)) -
         m.decay_diffusion) * 0.002f;

    if (m.glide_left > 0) {
      if (--m.glide_left == 0) {
        m.c1 = m.c1_target, m.c2 = m.c2_target;
        for (VintageTankHalf& half : m.halves) {
          half.damping_coefficient = half.damping_target;
          half.low_coefficient = half.low_target;
          half.decay_gain = half.decay_gain_target;
          half.low_ratio = half.low_ratio_target;
        }
      } else {
        const float g = m.glide_coefficient;
        m.c1 += (m.c1_target - m.c1) * g;
        m.c2 += (m.c2_target - m.c2) * g;
        for (VintageTankHalf& half : m.halves) {
          half.damping_coefficient += (half.damping_target - half.damping_coefficient) * g;
          half.low_coefficient += (half.low_target - half.low_coefficient) * g;
          half.decay_gain += (half.decay_gain_target - half.decay_gain) * g;
          half.low_ratio += (half.low_ratio_target - half.low_ratio) * g;
        }
      }
    }
    if (m.lengths_fade >= 1.0f &&
        (m.diffuser_delay != m.diffuser_target || m.halves[0].row != m.halves[0].row_target ||
         m.halves[1].row != m.halves[1].row_target || m.reads_frozen != m.reads_frozen_target)) {
      m.diffuser_from = m.diffuser_delay;
      m.diffuser_delay = m.diffuser_target;
      m.reads_frozen_from = m.reads_frozen;
      m.reads_frozen = m.reads_frozen_target;
      for (VintageTankHalf& half : m.halves) {
        half.row_from = half.row;
        half.row = half.row_target;
      }
      m.lengths_fade = 0.0f;
    }
    const bool fading = m.lengths_fade < 1.0f;
    float w = 1.0f;
    if (fading) {
      m.lengths_fade = std::min(m.lengths_fade + m.lengths_step, 1.0f);
      w = smooth(m.lengths_fade);
    }

    float diffused = in_left;
    const std::array<float, 4> coefficients = {m.c1, m.c1, m.c2, m.c2};
    for (int i = 0; i < 4; ++i) {
      diffused = allpass_blend(m.lines[i], m.diffuser_from[i], m.diffuser_delay[i], w, fading, coefficients[i],
                               diffused, active, m.quantize);
    }

    auto write = [&](VintageLine& line, float v) {
      if (m.quantize) {
        vintage_line_write(line, v, active);
      } else {
        vintage_line_write_plain(line, v);
      }
    };
    std::array<float, 2> outputs{};
    for (int k = 0; k < 2; ++k) {
      VintageTankHalf& half = m.halves[k];
      VintageLine* lines = &m.lines[4 + 4 * k];
      const float u = diffused + (k == 0 ? in_right : -in_right) + m.halves[1 - k].cross_feed;
      // Frozen reads take every tank length to a whole sample and leave the walk out.
      std::array<float, 4> row = half.row, from = half.row_from;
      float modulation = m.modulators[k].smoothed, modulation_from = modulation;
      if (m.reads_frozen) {
        for (float& entry : row) entry = std::round(entry);
        modulation = 0.0f;
      }
      if (m.reads_frozen_from) {
        for (float& entry : from) entry = std::round(entry);
        modulation_from = 0.0f;
      }
      auto read = [&](const VintageLine& line, int j) {
        const float n = static_cast<float>(line.samples.size());
        const float now = vintage_line_read(line, std::clamp(row[j], 1.0f, n - 2.0f));
        if (!fading) return now;
        const float old = vintage_line_read(line, std::clamp(from[j], 1.0f, n - 2.0f));
        return old + (now - old) * w;
      };
      float y = allpass_blend(lines[0], from[0] + modulation_from, row[0] + modulation, w, fading,
                              -m.decay_diffusion, u, active, m.quantize);
      half.dc_state += (y - half.dc_state) * m.dc_coefficient;
      y -= half.dc_state;
      y = drive_stage(y, m.drive);
      write(lines[1], y);
      const float r1 = read(lines[1], 1);
      half.damping_state += (r1 - half.damping_state) * half.damping_coefficient;
      half.low_state += (half.damping_state - half.low_state) * half.low_coefficient;
      const float v = (half.damping_state - half.low_state + half.low_ratio * half.low_state) *
                      half.decay_gain;
      float y2 = allpass_blend(lines[2], from[2], row[2], w, fading, m.decay_diffusion2, v, active, m.quantize);
      y2 = drive_stage(y2, m.drive);
      write(lines[3], y2);
      outputs[k] = read(lines[3], 3) * half.decay_gain;
    }
    m.halves[0].cross_feed = outputs[0];
    m.halves[1].cross_feed = outputs[1];

    const TankLines tank = {&m.lines[4], &m.lines[5], &m.lines[6],  &m.lines[7],
                            &m.lines[8], &m.lines[9], &m.lines[10], &m.lines[11]};
    const float scale = m.halves[0].row[1] / 4453.0f;
    m.current_output = {0.6f * lx224_taps(scale, kLx224LeftTaps, tank),
                        0.6f * lx224_taps(scale, kLx224RightTaps, tank)};
    if (fading) {
      const float old_scale = m.halves[0].row_from[1] / 4453.0f;
      const StereoSample old{0.6f * lx224_taps(old_scale, kLx224LeftTaps, tank),
                             0.6f * lx224_taps(old_scale, kLx224RightTaps, tank)};
      m.current_output.left = old.left + (m.current_output.left - old.left) * w;
      m.current_output.right = old.right + (m.current_output.right - old.right) * w;
    }
  }
  m.fresh = false;
  m.previous_input = input;
  StereoSample out{
      m.previous_output.left + (m.current_output.left - m.previous_output.left) * m.phase,
      m.previous_output.right + (m.current_output.right - m.previous_output.right) * m.phase};
  out.left = vintage_lowpass_run(m.output_lowpass[0], out.left);
  out.right = vintage_lowpass_run(m.output_lowpass[1], out.right);
  return out;
}

}  // namespace tonewright::fx
