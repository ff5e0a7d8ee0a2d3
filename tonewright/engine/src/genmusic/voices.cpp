#include "tonewright/engine/src/genmusic/voices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonewright::genmusic {

namespace {
constexpr double kPi = std::numbers::pi;

// Time of frame i of a quantum.
inline double frame_time(double quantum_start, std::size_t i, double rate) {
  return quantum_start + static_cast<double>(i) / rate;
}
}  // namespace

void pan_gains(double p, float& left, float& right) {
  const double a = (std::clamp(p, -1.0, 1.0) + 1) * kPi / 4;
  left = static_cast<float>(std::cos(a));
  right = static_cast<float>(std::sin(a));
}

PadVoice gen_voice_pool_entry_new(double sample_rate) {
  PadVoice v;
  const auto length = static_cast<std::size_t>(std::floor(0.1 * sample_rate)) + 6;
  for (PadFxVoice& fx : v.fx) {
    fx.line.assign(length, 0.0f);
    for (GenBiquad& a : fx.allpass) biquad_reset(a, BiquadKind::Allpass);
  }
  for (PadOsc& o : v.oscillators) osc_start(o.osc, 0, 40);
  osc_start(v.drone_osc, static_cast<std::uint8_t>(OscShape::Triangle), 40);
  return v;
}

void gen_voice_render_pad(PadVoice& v, double qs, double sr, const GenWavetables& bank, const float* fx_levels,
                          StereoBus pad, StereoBus bass, StereoBus drone, float* fx_mono) {
  const std::size_t line_length = v.fx[0].line.size();
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      const double dt = t - v.start_time;
      for (std::uint64_t k = 0; k < v.oscillator_count; ++k) {
        PadOsc& o = v.oscillators[k];
        osc_advance(o.osc, o.frequency * dt);
      }
      v.bass_phase = wrap_phase(v.bass_phase + v.bass_frequency * dt);
      osc_advance(v.drone_osc, v.drone_frequency * dt);
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    float s = 0;
    for (std::uint64_t k = 0; k < v.oscillator_count; ++k) {
      PadOsc& o = v.oscillators[k];
      s += osc_sample(o.osc, bank, o.frequency, sr) * o.gain;
    }
    if (!v.filter_ready || i % 8 == 0) {
      v.filter_ready = true;
      const double g = (t - v.start_time) / v.curve_duration * 47;
      double cutoff, q;
      if (g <= 0) {
        cutoff = v.cutoff_curve[0];
        q = v.q_curve[0];
      } else if (g >= 47) {
        cutoff = v.cutoff_curve[47];
        q = v.q_curve[47];
      } else {
        const auto n = static_cast<std::size_t>(g);
        const double f = g - static_cast<double>(n);
        cutoff = v.cutoff_curve[n] + (v.cutoff_curve[n + 1] - v.cutoff_curve[n]) * f;
        q = v.q_curve[n] + (v.q_curve[n + 1] - v.q_curve[n]) * f;
      }
      biquad_set(v.tone_filter, cutoff, q, sr);
    }
    const auto y = static_cast<float>(biquad_left(v.tone_filter, s));
    float left, right;
    if (v.fx_mode == 0) {
      left = right = y;
    } else {
      left = right = 0.6f * y;
      float moved = 0;
      for (PadFxVoice& fx : v.fx) {
        const double m = t < v.fx_lfo_end_time
                             ? sine_at(wrap_phase(fx.lfo_rate * (t - v.start_time))) * fx.lfo_depth
                             : 0.0;
        double u;
        if (v.fx_mode == 1) {
          const double d = std::min(static_cast<double>(line_length) - 2, std::max(0.0, (fx.base_delay + m) * sr));
          const double p = static_cast<double>(line_length + fx.write_index) - d;
          const double nf = std::floor(p);
          const std::size_t n = static_cast<std::size_t>(nf) % line_length;
          const std::size_t n1 = n + 1 == line_length ? 0 : n + 1;
          const double frac = p - nf;
          u = frac * fx.line[n1] + (1 - frac) * fx.line[n];
          fx.line[fx.write_index] = y;
          fx.write_index = (fx.write_index + 1) % line_length;
        } else {
          if (i % 8 == 0) {
            static constexpr double kCentres[4] = {700, 1050, 1400, 1750};
            for (std::size_t a = 0; a < 4; ++a) biquad_set(fx.allpass[a], std::max(1.0, m + kCentres[a]), 0.8, sr);
          }
          u = y;
          for (GenBiquad& a : fx.allpass) u = biquad_left(a, u);
        }
        const double e = param_value_at(fx.envelope, t) * u * fx_levels[i];
        left += static_cast<float>(fx.pan_left * e);
        right += static_cast<float>(fx.pan_right * e);
        moved += static_cast<float>(e / 2);
      }
      if (fx_mono) fx_mono[i] += static_cast<float>(moved * param_value_at(v.gain, t));
    }
    const double g = param_value_at(v.gain, t);
    pad.left[i] += static_cast<float>(left * g);
    pad.right[i] += static_cast<float>(right * g);
    if (v.has_bass && t < v.bass_end_time) {
      const auto b = static_cast<float>(param_value_at(v.bass_gain, t) * sine_at(v.bass_phase));
      v.bass_phase = wrap_phase(v.bass_phase + v.bass_frequency / sr);
      bass.left[i] += b;
      bass.right[i] += b;
    }
    if (t < v.drone_end_time) {
      const auto d =
          static_cast<float>(param_value_at(v.drone_gain, t) * osc_sample(v.drone_osc, bank, v.drone_frequency, sr));
      drone.left[i] += d;
      drone.right[i] += d;
    }
  }
  biquad_flush(v.tone_filter);
}

void gen_voice_render_choir(ChoirVoice& v, double qs, double sr, const GenWavetables& bank, StereoBus out) {
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      const double dt = t - v.start_time;
      for (std::size_t k = 0; k < 2; ++k) osc_advance(v.osc[k], v.frequency[k] * std::exp2(v.detune[k] / 1200) * dt);
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    const double vib = sine_at(wrap_phase(v.vibrato_rate * (t - v.start_time)));
    const double depth = param_value_at(v.vibrato_depth, t);
    const double f0 = v.frequency[0] * std::exp2((v.detune[0] + depth * vib) / 1200);
    const double f1 = v.frequency[1] * std::exp2((v.detune[1] + depth * vib) / 1200);
    const double x = (0.5 * osc_sample(v.osc[0], bank, f0, sr) + 0.5 * osc_sample(v.osc[1], bank, f1, sr)) * 0.05;
    double y = 0;
    for (std::size_t k = 0; k < 3; ++k) y += biquad_left(v.formants[k], x) * v.formant_gain[k];
    const double s = param_value_at(v.gain, t) * y;
    float pl, pr;
    pan_gains(param_value_at(v.pan, t), pl, pr);
    out.left[i] += static_cast<float>(pl * s);
    out.right[i] += static_cast<float>(pr * s);
  }
  for (GenBiquad& f : v.formants) biquad_flush(f);
}

void gen_voice_render_sweep(BassVoice& v, double qs, double sr, const GenWavetables& bank, float* mono) {
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      const double dt = t - v.start_time;
      osc_advance(v.osc_a, param_value_at(v.frequency_a, v.start_time) * dt);
      osc_advance(v.osc_b, param_value_at(v.frequency_b, v.start_time) * dt);
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    const double a = osc_sample(v.osc_a, bank, param_value_at(v.frequency_a, t), sr) * v.gain_a;
    const double b = osc_sample(v.osc_b, bank, param_value_at(v.frequency_b, t), sr) * v.gain_b;
    mono[i] += static_cast<float>(param_value_at(v.gain, t) * (a + b));
  }
}

void gen_voice_render_fm(BellVoice& v, double qs, double sr, const GenWavetables& bank, StereoBus out) {
  const double mod_step = std::min(v.modulator_frequency, sr / 2) / sr;
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      const double dt = t - v.start_time;
      osc_advance(v.carrier, v.carrier_frequency * dt);
      v.modulator_phase = wrap_phase(v.modulator_phase + v.modulator_frequency * dt);
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    const double m = sine_at(v.modulator_phase);
    v.modulator_phase = wrap_phase(v.modulator_phase + mod_step);
    const double c = osc_sample(v.carrier, bank, param_value_at(v.deviation, t) * m + v.carrier_frequency, sr);
    const double y = param_value_at(v.gain, t) * c;
    out.left[i] += static_cast<float>(v.pan_left * y);
    out.right[i] += static_cast<float>(v.pan_right * y);
  }
}

void gen_voice_render_glass(GlassVoice& v, double qs, double sr, const GenWavetables& bank, StereoBus out) {
  const double partial = std::min(2.756 * v.frequency, sr / 2);
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      const double dt = t - v.start_time;
      osc_advance(v.osc, v.frequency * dt);
      v.partial_phase = wrap_phase(v.partial_phase + partial * dt);
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    const double a = osc_sample(v.osc, bank, v.frequency, sr);
    const double b = sine_at(v.partial_phase);
    v.partial_phase = wrap_phase(v.partial_phase + partial / sr);
    const double y = (a + 0.4 * b) * param_value_at(v.gain, t);
    out.left[i] += static_cast<float>(v.pan_left * y);
    out.right[i] += static_cast<float>(v.pan_right * y);
  }
}

void gen_voice_render_noise(MetalVoice& v, double qs, double sr, const std::vector<float>& noise, StereoBus out) {
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      const double dt = t - v.start_time;
      for (std::uint64_t k = 0; k < v.partial_count; ++k)
        v.partials[k].phase = wrap_phase(v.partials[k].phase + std::min(v.partials[k].frequency, sr / 2) * dt);
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    float s = 0;
    for (std::uint64_t k = 0; k < v.partial_count; ++k) {
      MetalPartial& p = v.partials[k];
      s += sine_at(p.phase) * p.gain;
      p.phase = wrap_phase(p.phase + std::min(p.frequency, sr / 2) / sr);
    }
    double x = 0;
    if (v.click_remaining > 0) {
      --v.click_remaining;
      x = noise[v.noise_position % noise.size()];
      ++v.noise_position;
    }
    const double h = biquad_left(v.click_filter, x);
    const double y = param_value_at(v.gain, t) * (s + param_value_at(v.click_gain, t) * h);
    out.left[i] += static_cast<float>(v.pan_left * y);
    out.right[i] += static_cast<float>(v.pan_right * y);
  }
}

void gen_voice_render_wind(WindVoice& v, double qs, double sr, const std::vector<float>& noise, StereoBus out) {
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    const double x = noise[v.noise_position % noise.size()];
    ++v.noise_position;
    const double y = biquad_left(v.noise_filter, x);
    const double s = param_value_at(v.gain, t) * y;
    float pl, pr;
    pan_gains(param_value_at(v.pan, t), pl, pr);
    out.left[i] += static_cast<float>(pl * s);
    out.right[i] += static_cast<float>(pr * s);
  }
  biquad_flush(v.noise_filter);
}

void gen_voice_render_heartbeat(HeartbeatVoice& v, double qs, double sr, StereoBus out) {
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      v.phase = wrap_phase(v.phase + 70 * (t - v.start_time));
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    const auto y = static_cast<float>(param_value_at(v.gain, t) * sine_at(v.phase));
    v.phase = wrap_phase(v.phase + param_value_at(v.frequency, t) / sr);
    out.left[i] += y;
    out.right[i] += y;
  }
}

void gen_voice_render_pluck(PluckVoice& v, double qs, double sr, const GenWavetables& bank, StereoBus out) {
  for (std::size_t i = 0; i < kQuantum && v.active; ++i) {
    const double t = frame_time(qs, i, sr);
    if (t < v.start_time) continue;
    if (!v.started) {
      v.started = true;
      osc_advance(v.osc, (t - v.start_time) * v.frequency);
    }
    if (t >= v.end_time) {
      v.active = false;
      break;
    }
    const double s = osc_sample(v.osc, bank, v.frequency, sr) * param_value_at(v.gain, t);
    out.left[i] += static_cast<float>(v.pan_left * s);
    out.right[i] += static_cast<float>(v.pan_right * s);
  }
}

// ---- layer echo ------------------------------------------------------------------

std::array<DelayLine, 2> genmusic_delay_new(double sample_rate) {
  const auto n = static_cast<std::size_t>(std::floor(3 * sample_rate)) + 10;
  std::array<DelayLine, 2> lines;
  for (DelayLine& l : lines) l.samples.assign(n, 0.0f);
  return lines;
}

LayerEcho layer_echo_new(double sample_rate) {
  LayerEcho e;
  auto ab = genmusic_delay_new(sample_rate), cd = genmusic_delay_new(sample_rate);
  e.line_a = std::move(ab[0]);
  e.line_b = std::move(ab[1]);
  e.line_c = std::move(cd[0]);
  e.line_d = std::move(cd[1]);
  return e;
}

void layer_echo_clear(LayerEcho& e) {
  for (DelayLine* l : {&e.line_a, &e.line_b, &e.line_c, &e.line_d}) {
    std::fill(l->samples.begin(), l->samples.end(), 0.0f);
    l->write_index = 0;
  }
  e.filter.z1_left = e.filter.z2_left = e.filter.z1_right = e.filter.z2_right = 0;
}

namespace {

float read_at(const DelayLine& l, double d) {
  const std::size_t n_len = l.samples.size();
  d = std::clamp(d, 1.0, static_cast<double>(n_len) - 2);
  const auto n = static_cast<std::size_t>(d);
  const double f = d - static_cast<double>(n);
  const std::size_t i0 = (l.write_index + n_len - n) % n_len;
  const std::size_t i1 = (l.write_index + 2 * n_len - n - 1) % n_len;
  return static_cast<float>((1 - f) * l.samples[i0] + f * l.samples[i1]);
}

void write(DelayLine& l, float v) {
  l.samples[l.write_index] = v;
  l.write_index = (l.write_index + 1) % l.samples.size();
}

void stereo_pan(float l, float r, double p, double& out_l, double& out_r) {
  if (p <= 0) {
    const double x = (p + 1) * kPi / 2;
    out_l = l + r * std::cos(x);
    out_r = r * std::sin(x);
  } else {
    const double x = p * kPi / 2;
    out_l = l * std::cos(x);
    out_r = r + l * std::sin(x);
  }
}

}  // namespace

void gen_echo_process(LayerEcho& e, float in_left, float in_right, float& out_left, float& out_right) {
  e.delay_1 = e.delay_1_target + (e.delay_1 - e.delay_1_target) * e.delay_1_pole;
  e.delay_2 = e.delay_2_target + (e.delay_2 - e.delay_2_target) * e.delay_2_pole;
  const float a = read_at(e.line_a, e.delay_1), b = read_at(e.line_b, e.delay_1);
  const double out_delay = e.long_feedback ? e.delay_2 : e.delay_2 + 128;
  const float c_out = read_at(e.line_c, out_delay), d_out = read_at(e.line_d, out_delay);
  const float c_fb = read_at(e.line_c, e.delay_2 + 128), d_fb = read_at(e.line_d, e.delay_2 + 128);
  write(e.line_a, in_left + c_fb * e.feedback_gain);
  write(e.line_b, in_right + d_fb * e.feedback_gain);
  write(e.line_c, e.cross_gain * a);
  write(e.line_d, e.cross_gain * b);
  double l1, r1, l2, r2;
  stereo_pan(a, b, e.pan_1, l1, r1);
  stereo_pan(c_out, d_out, e.pan_2, l2, r2);
  double l = l1 + l2, r = r1 + r2;
  if (e.has_filter) {
    l = biquad_left(e.filter, l);
    r = biquad_right(e.filter, r);
  }
  out_left = static_cast<float>(l * e.output_gain);
  out_right = static_cast<float>(r * e.output_gain);
}

}  // namespace tonewright::genmusic
