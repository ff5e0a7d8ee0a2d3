#include "tonewright/engine/src/fx/echo.h"

#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/fx/note_table.h"

namespace tonewright::fx {
namespace {

constexpr float kPi = 3.14159265358979f;

float read_line(const std::vector<float>& line, std::uint64_t write, float delay) {
  const auto n = static_cast<float>(line.size());
  float d = std::clamp(delay, 1.0f, n - 2.0f);
  float p = static_cast<float>(write) - d;
  if (p < 0.0f) p += n;
  auto i = static_cast<std::size_t>(p) % line.size();
  float f = p - std::floor(p);
  return (1.0f - f) * line[i] + f * line[(i + 1) % line.size()];
}

void write_line(std::vector<float>& line, std::uint64_t& write, float value) {
  line[write] = 2.0f * tanh_pade(value * 0.5f);
  write = (write + 1) % line.size();
}

float round_half_away(float v) { return std::round(v); }

}  // namespace

MultitapEcho echo_new(float rate) {
  MultitapEcho echo;
  auto n = std::max<std::size_t>(2, static_cast<std::size_t>(3.2f * rate) + 8);
  echo.left_line.assign(n, 0.0f);
  echo.right_line.assign(n, 0.0f);
  echo.rate = rate;
  echo.main_glide = 1.0f - std::exp(-1.0f / (0.02f * rate));
  // Four times the glide's rate: critically damped, so the delay lands without overshoot.
  echo.speed_glide = 1.0f - std::exp(-1.0f / (0.005f * rate));
  echo.tap_delay_glide = 1.0f - std::exp(-1.0f / (0.008f * rate));
  echo.tap_pan_glide = echo.tap_delay_glide;
  return echo;
}

void echo_configure(MultitapEcho& echo, const EchoSettings& s, float tempo) {
  const float rate = echo.rate;
  const float max_delay = 3.0f * rate;
  const float bounded_tempo = std::clamp(tempo, 1.0f, 999.0f);

  if (!s.pattern) {
    echo.pattern = false;
    echo.random_first = false;
    echo.tap_count = static_cast<std::uint64_t>(round_half_away(std::clamp(s.taps, 1.0f, 8.0f)));
    float t = s.sync ? note_seconds(s.div, bounded_tempo) : s.timeS;
    echo.main_delay = std::max(2.0f, std::clamp(t, 0.001f, 3.0f) * rate);
  } else {
    echo.pattern = true;
    echo.random_first = s.first == EchoFirst::random;
    auto count = static_cast<int>(std::min(8.0f, round_half_away(std::max(1.0f, s.taps))));
    int ln = static_cast<int>(std::min(8.0f, std::max(0.0f, round_half_away(s.leftCount))));
    int rn = static_cast<int>(std::min(8.0f, std::max(0.0f, round_half_away(s.rightCount))));
    if (ln + rn == 0) ln = 1, rn = 0;
    const int cycle = ln + rn;
    echo.tap_count = static_cast<std::uint64_t>(count);
    float sum = 0.0f;
    for (int i = 0; i < MultitapEcho::kMaxTaps; ++i) {
      bool left;
      if (s.pingPong) {
        if (i >= count) {
          left = false;
        } else if (s.first == EchoFirst::right) {
          left = (i % 2) == 1;
        } else {
          left = (i % 2) == 0;
        }
      } else if (s.first == EchoFirst::right) {
        left = !((i % cycle) < rn);
      } else {
        left = (i % cycle) < ln;
      }
      float pan = left ? -1.0f : 1.0f;
      if (s.pingPong && i >= count) pan = 0.0f;
      std::uint8_t note = left ? s.leftDiv : s.rightDiv;
      sum += std::clamp(note_seconds(note, bounded_tempo), 0.001f, 3.0f);
      echo.target_delay[i] = i < count ? std::max(2.0f, sum * rate) : max_delay + 1.0f;
      echo.target_pan[i] = pan;
      if (echo.current_delay[i] > max_delay || echo.current_delay[i] < 2.0f) {
        echo.current_delay[i] = echo.target_delay[i];
        echo.current_pan[i] = echo.target_pan[i];
      }
    }
    echo.main_delay = std::min(max_delay, std::max(2.0f, echo.target_delay[0]));
  }

  if (!echo.configured) {
    echo.smoothed_main_delay = echo.main_delay;
    echo.configured = true;
  }
  echo.feedback = std::clamp(s.feedback / 128.0f, 0.0f, 0.98f);

  float damp = 1.0f - s.feedbackTone / 128.0f;
  float fc = std::min(std::max(20.0f, damp * damp * 20000.0f + 600.0f), 0.45f * rate);
  float c = one_pole_coefficient(fc, rate);
  echo.feedback_tone_left.coefficient = c;
  echo.feedback_tone_right.coefficient = c;

  echo.pan_mode = s.pan;
  echo.bounce_ratio = s.panSpeed < 43.0f ? 1.0f : (s.panSpeed < 86.0f ? 2.0f : 4.0f);
  echo.sweep_rate = s.panSpeed / 128.0f * 4.95f + 0.05f;

  float w = s.wetTone;
  echo.wet_tone = w;
  if (w != 0.0f) {
    float wet_fc = w < 0.0f ? std::max(0.02f, 1.0f + w / 64.0f) * 18000.0f
                            : 20.0f * std::pow(300.0f, w / 64.0f);
    wet_fc = std::clamp(wet_fc, 20.0f, 0.45f * rate);
    float wc = one_pole_coefficient(wet_fc, rate);
    echo.wet_tone_left.coefficient = wc;
    echo.wet_tone_right.coefficient = wc;
  }
}

StereoSample echo_process(MultitapEcho& echo, float x_left, float x_right) {
  const float rate = echo.rate;
  const float max_delay = 3.0f * rate;
  float& ds = echo.smoothed_main_delay;
  const float wanted = std::clamp((echo.main_delay - ds) * echo.main_glide, -0.5f, 0.5f);
  echo.main_speed += (wanted - echo.main_speed) * echo.speed_glide;
  ds += echo.main_speed;

  if (echo.pattern && echo.random_first) {
    echo.random_counter += 1.0f;
    if (echo.random_counter >= std::max(ds, 2.0f)) {
      echo.random_counter = 0.0f;
      if ((xorshift32(echo.random_state) & 1u) == 0) echo.sides_swapped = !echo.sides_swapped;
    }
  }

  float sum_left = 0.0f, sum_right = 0.0f, total = 0.0f;
  if (echo.pattern) {
    for (std::uint64_t i = 0; i < echo.tap_count; ++i) {
      float& delay = echo.current_delay[i];
      float& pan = echo.current_pan[i];
      delay += (echo.target_delay[i] - delay) * echo.tap_delay_glide;
      float target_pan = echo.sides_swapped ? -echo.target_pan[i] : echo.target_pan[i];
      pan += (target_pan - pan) * echo.tap_pan_glide;
      if (delay > max_delay) continue;
      float m = 0.5f * (read_line(echo.left_line, echo.left_write, delay) +
                        read_line(echo.right_line, echo.right_write, delay));
      float g = std::max(1.0f - 0.18f * static_cast<float>(i), 0.3f);
      float a = (pan + 1.0f) * kPi / 4.0f;
      sum_left += m * std::cos(a) * g;
      sum_right += m * std::sin(a) * g;
      total += g;
    }
  } else {
    float d0 = std::clamp(ds, 2.0f, max_delay);
    sum_left = read_line(echo.left_line, echo.left_write, d0);
    sum_right = read_line(echo.right_line, echo.right_write, d0);
    total = 1.0f;
    for (std::uint64_t k = 1; k < echo.tap_count; ++k) {
      float d = static_cast<float>(k + 1) * ds;
      if (d > max_delay) break;
      d = std::clamp(d, 2.0f, max_delay);
      float g = std::max(1.0f - 0.18f * static_cast<float>(k), 0.3f);
      sum_left += g * read_line(echo.left_line, echo.left_write, d);
      sum_right += g * read_line(echo.right_line, echo.right_write, d);
      total += g;
    }
  }

  if (!echo.pattern && echo.pan_mode == EchoPan::bounce) {
    float r = echo.bounce_ratio;
    while (r > 1.0f && ds * r > max_delay) r *= 0.5f;
    float d = std::clamp(ds * r, 2.0f, max_delay);
    float fl = echo.feedback_tone_left.low(read_line(echo.left_line, echo.left_write, d));
    float fr = echo.feedback_tone_right.low(read_line(echo.right_line, echo.right_write, d));
    write_line(echo.left_line, echo.left_write, 0.5f * (x_left + x_right) + echo.feedback * fr);
    write_line(echo.right_line, echo.right_write, echo.feedback * fl);
  } else {
    float fl = echo.feedback_tone_left.low(read_line(echo.left_line, echo.left_write, ds));
    float fr = echo.feedback_tone_right.low(read_line(echo.right_line, echo.right_write, ds));
    write_line(echo.left_line, echo.left_write, x_left + echo.feedback * fl);
    write_line(echo.right_line, echo.right_write, x_right + echo.feedback * fr);
  }

  StereoSample out;
  if (total > 0.0f) out = {sum_left / total, sum_right / total};

  if (echo.wet_tone < 0.0f) {
    out.left = echo.wet_tone_left.low(out.left);
    out.right = echo.wet_tone_right.low(out.right);
  } else if (echo.wet_tone > 0.0f) {
    out.left -= echo.wet_tone_left.low(out.left);
    out.right -= echo.wet_tone_right.low(out.right);
  }

  if (echo.pan_mode == EchoPan::pan) {
    echo.sweep_phase += echo.sweep_rate / rate;
    if (echo.sweep_phase >= 1.0f) echo.sweep_phase -= 1.0f;
    float p = std::clamp(std::sin(2.0f * kPi * echo.sweep_phase) * 0.5f + 0.5f, 0.0f, 1.0f);
    out.left *= std::sqrt(1.0f - p);
    out.right *= std::sqrt(p);
  }
  return out;
}

void echo_reset(MultitapEcho& echo) {
  std::fill(echo.left_line.begin(), echo.left_line.end(), 0.0f);
  std::fill(echo.right_line.begin(), echo.right_line.end(), 0.0f);
  echo.left_write = echo.right_write = 0;
  for (OnePole* f : {&echo.feedback_tone_left, &echo.feedback_tone_right, &echo.wet_tone_left,
                         &echo.wet_tone_right}) {
    f->state = 0.0f;
  }
  echo.current_delay = echo.target_delay;
  echo.current_pan = echo.target_pan;
  echo.smoothed_main_delay = echo.main_delay;
  echo.main_speed = 0.0f;
  echo.sweep_phase = 0.0f;
  echo.random_counter = 0.0f;
  echo.random_state = 0x9E3779B9u;
  echo.sides_swapped = false;
}

}  // namespace tonewright::fx
