#include "tonewright/engine/src/rack/amp.h"

#include <algorithm>
#include <cmath>

namespace tonewright::rack {
namespace {

struct ModelGain {
  int stages;
  float knee, slope, bias, base_gain, power_knee, power_slope, sag_factor;
  bool cascade;
  float trim_db;
};

constexpr std::array<ModelGain, 12> kGain = {{
    {2, 0.5f, 2.0f, 0.10f, 4, 0.70f, 2.0f, 0.70f, true, 0.7f},
    {2, 0.55f, 1.8f, 0.05f, 3, 0.80f, 1.5f, 0.20f, true, 3.1f},
    {2, 0.5f, 2.0f, 0.08f, 4, 0.75f, 1.8f, 0.35f, true, 0.7f},
    {3, 0.4f, 2.5f, 0.10f, 6, 0.60f, 2.5f, 0.55f, true, 0.7f},
    {3, 0.32f, 3.0f, 0.08f, 8, 0.60f, 2.5f, 0.30f, true, -1.2f},
    {4, 0.3f, 3.2f, 0.07f, 10, 0.55f, 2.5f, 0.28f, true, -0.8f},
    {4, 0.28f, 3.0f, 0.10f, 9, 0.50f, 3.0f, 0.65f, true, -0.8f},
    {4, 0.25f, 3.5f, 0.06f, 12, 0.55f, 3.0f, 0.35f, true, -2.2f},
    {2, 0.45f, 2.2f, 0.09f, 5, 0.60f, 2.2f, 0.50f, true, -0.4f},
    {3, 0.45f, 2.0f, 0.10f, 5, 0.65f, 2.0f, 0.30f, true, -0.2f},
    {1, 0.7f, 1.5f, 0.02f, 2, 0.90f, 1.0f, 0.05f, false, 4.8f},
    {4, 0.22f, 4.0f, 0.05f, 14, 0.50f, 3.5f, 0.20f, true, -2.3f},
}};

struct ModelVoicing {
  float pre_lowpass, voicing_hz, voicing_db, bright_db, bass, mid, treble, input_hp, interstage_hp;
};

constexpr std::array<ModelVoicing, 12> kVoicing = {{
    {7000, 500, 1, 0, 110, 600, 2800, 75, 90},
    {11000, 700, -2, 4, 85, 700, 3200, 60, 80},
    {12000, 450, -1, 6, 70, 550, 3600, 55, 90},
    {9000, 700, 1, 6, 110, 700, 3000, 100, 160},
    {8500, 800, 2, 6, 120, 800, 3600, 110, 200},
    {8000, 750, 2, 6, 130, 750, 3700, 130, 250},
    {7000, 500, -2, 3, 75, 550, 3800, 70, 150},
    {6500, 1000, 4, -4, 130, 850, 4000, 150, 300},
    {10000, 1000, 1, 8, 105, 1000, 3200, 100, 100},
    {8000, 600, 1, 2, 90, 650, 2600, 80, 90},
    {14000, 700, 0, 2, 80, 700, 3000, 50, 60},
    {6500, 900, 3, 2, 150, 900, 4300, 160, 350},
}};

struct PedalFilters {
  float highpass_hz, highpass_q, lowpass_hz, lowpass_q, mid_hz, mid_db;
};

// Pedals 2..8; "off" and "boost" have no filters.
constexpr std::array<PedalFilters, 7> kPedalFilters = {{
    {720, 0.7f, 6800, 0.7f, 720, 2.5f},
    {70, 0.7f, 4800, 0.8f, 0, 0},
    {110, 0.7f, 5200, 0.7f, 520, -5},
    {180, 0.9f, 6000, 0.7f, 0, 0},
    {250, 0.7f, 4200, 0.9f, 800, -9},
    {140, 0.8f, 5000, 0.7f, 0, 0},
    {90, 0.7f, 7500, 0.7f, 0, 0},
}};

float coupling_k(float f, float rate) {
  return std::clamp(1.0f - std::exp(-2.0f * static_cast<float>(M_PI) * f / rate), 0.0f, 1.0f);
}

bool same(const AmpParams& a, const AmpParams& b) {
  return a.drive == b.drive && a.pedalDrive == b.pedalDrive && a.pedalTone == b.pedalTone &&
         a.pedalLevel == b.pedalLevel && a.bass == b.bass && a.mid == b.mid && a.treble == b.treble &&
         a.presence == b.presence && a.depth == b.depth && a.master == b.master && a.sag == b.sag &&
         a.speaker == b.speaker && a.gate == b.gate && a.out == b.out && a.model == b.model &&
         a.pedal == b.pedal && a.cab == b.cab && a.cascade == b.cascade;
}

float clamp_unit(float v) { return std::clamp(v, -1.0f, 1.0f); }

}  // namespace

AmpParams amp_params(const FxSettings& s) {
  AmpParams p;
  p.drive = s.ampDrive, p.pedalDrive = s.ampPedalDrive, p.pedalTone = s.ampPedalTone;
  p.pedalLevel = s.ampPedalLevel, p.bass = s.ampBass, p.mid = s.ampMid, p.treble = s.ampTreble;
  p.presence = s.ampPresence, p.depth = s.ampDepth, p.master = s.ampMaster, p.sag = s.ampSag;
  p.speaker = s.ampSpeaker, p.gate = s.ampGate, p.out = s.ampOut;
  p.model = s.ampModel, p.pedal = s.ampPedal, p.cab = s.ampCab, p.cascade = s.ampCascade;
  return p;
}

float pedal_shape(float x, const AmpParams& p, float dc) {
  const float c = std::clamp(p.pedalDrive / 128.0f, 0.0f, 1.0f);
  const float t = clamp_unit(p.pedalTone / 63.0f);
  float y;
  switch (p.pedal) {
    case 1: y = x * (1.0f + 6.0f * c) * 0.35f; break;
    case 2: y = 0.12f * x + (1.0f + 0.25f * t) * soft_sat((1.0f + 30.0f * c) * x) / (1.0f + 0.4f * c); break;
    case 3: {
      float v = (1.0f + 60.0f * c) * x;
      v = v > 0.0f ? 0.8f * v : 1.25f * v;
      y = soft_sat(v) / (1.0f + 1.6f * c);
      break;
    }
    case 4: {
      const float h = soft_sat((1.0f + 24.0f * c) * x);
      y = (0.3f * h + 0.7f * soft_sat((1.0f + 0.3f * t) * (1.0f + 14.0f * c) * h)) / (1.0f + 0.9f * c);
      break;
    }
    case 5: {
      float v = 0.18f * (1.0f - 0.4f * c) + (1.0f + 40.0f * c) * x;
      v = v > 0.0f ? 0.55f * v : 1.9f * v;
      y = (soft_sat(v) - 0.12f) / (1.0f + 1.2f * c);
      break;
    }
    case 6: y = soft_sat(2.2f * std::clamp((1.0f + 80.0f * c) * x, -1.0f, 1.0f)) / (1.0f + 2.0f * c); break;
    case 7: {
      const float e = soft_sat((1.0f + 30.0f * c) * x);
      y = ((std::fabs(e) - 0.35f) * 0.45f * c + 0.55f * e) / (1.0f + 0.7f * c);
      break;
    }
    case 8: {
      const float h = (1.0f + 34.0f * c) * x;
      const float s = x >= 0.0f ? soft_sat(0.9f * h) : 0.9f * soft_sat(1.5f * h);
      y = (0.55f * s + 0.1125f * h) / (1.0f + 0.8f * c);
      break;
    }
    default: y = x; break;
  }
  return y - dc;
}

Amp amp_new(float rate) {
  Amp amp;
  amp.rate = rate;
  const double r4 = std::max(4.0 * rate, 1.0);
  const float dc_c = std::exp(-2.0f * static_cast<float>(M_PI) * 12.0f / (4.0f * rate));
  for (AmpChannel& ch : amp.channels) {
    for (auto* sections : {&ch.up, &ch.down}) {
      cookbook::lowpass((*sections)[0], 0.45 * rate, 0.5411961, r4);
      cookbook::lowpass((*sections)[1], 0.45 * rate, 1.3065630, r4);
    }
    ch.dc_a.c = ch.dc_b.c = dc_c;
    ch.output_highpass.k = coupling_k(30.0f, std::max(rate, 1.0f));
  }
  amp_select_cabinet(amp, 3);
  AmpParams defaults;
  amp_configure(amp, defaults);
  return amp;
}

void amp_configure(Amp& amp, const AmpParams& p) {
  const double sr = std::max(amp.rate, 1.0f);
  const double r4 = std::max(4.0 * amp.rate, 1.0);
  const std::uint8_t model = std::min<std::uint8_t>(p.model, 11);
  const ModelGain& g = kGain[model];
  const ModelVoicing& v = kVoicing[model];
  for (AmpChannel& ch : amp.channels) {
    if (p.pedal >= 2 && p.pedal <= 8) {
      const PedalFilters& pf = kPedalFilters[p.pedal - 2];
      cookbook::highpass(ch.pedal_highpass, pf.highpass_hz, pf.highpass_q, r4);
      if (pf.lowpass_hz < 0.45 * r4) {
        cookbook::lowpass(ch.pedal_lowpass, pf.lowpass_hz, pf.lowpass_q, r4);
      } else {
        ch.pedal_lowpass.set_identity();
      }
      if (std::fabs(pf.mid_db) > 0.05f) {
        cookbook::peak(ch.pedal_mid, pf.mid_hz, pf.mid_db, 1.0, r4);
      } else {
        ch.pedal_mid.set_identity();
      }
    } else {
      ch.pedal_highpass.set_identity();
      ch.pedal_lowpass.set_identity();
      ch.pedal_mid.set_identity();
    }
    ch.input_coupling.k = coupling_k(v.input_hp, static_cast<float>(r4));
    for (OnePoleHighPass& hp : ch.interstage) hp.k = coupling_k(v.interstage_hp, static_cast<float>(r4));
    if (std::fabs(v.bright_db) > 0.1f) {
      cookbook::high_shelf(ch.bright, 4000, v.bright_db, 0.7071, r4);
    } else {
      ch.bright.set_identity();
    }
    if (std::fabs(v.voicing_db) > 0.05f) {
      cookbook::peak(ch.voicing, v.voicing_hz, v.voicing_db, 1.0, r4);
    } else {
      ch.voicing.set_identity();
    }
    cookbook::lowpass(ch.pre_lowpass, std::min<double>(v.pre_lowpass, 0.45 * r4), 0.7, r4);
    cookbook::peak(ch.bass, v.bass, 12.0 * clamp_unit(p.bass / 63.0f), 0.7, r4);
    cookbook::peak(ch.mid, v.mid, 12.0 * clamp_unit(p.mid / 63.0f), 0.8, r4);
    cookbook::peak(ch.treble, v.treble, 12.0 * clamp_unit(p.treble / 63.0f), 0.7, r4);
    const double presence_db = 9.0 * clamp_unit(p.presence / 63.0f);
    if (std::fabs(presence_db) > 0.05) {
      cookbook::high_shelf(ch.presence, 4200, presence_db, 0.7071, sr);
    } else {
      ch.presence.set_identity();
    }
    const double depth_db = 6.0 * std::clamp(p.depth / 128.0f, 0.0f, 1.0f);
    if (depth_db > 0.05) {
      cookbook::low_shelf(ch.depth, 110, depth_db, 0.7071, sr);
    } else {
      ch.depth.set_identity();
    }
    cookbook::lowpass(ch.lowpass_12k5, 12500, 0.7, sr);
  }
  const float master = std::clamp(p.master / 128.0f, 0.0f, 1.0f);
  amp.out_target = std::pow(10.0f, (g.trim_db + 54.0f * master - 33.0f + std::clamp(p.out, -36.0f, 24.0f)) / 20.0f);
  amp.pedal_level_gain = std::pow(10.0f, std::clamp(p.pedalLevel / 20.0f, -3.0f, 1.5f));
  const float stage_total = g.base_gain * std::pow(10.0f, std::clamp(p.drive / 128.0f, 0.0f, 1.0f) * 12.0f / 20.0f);
  amp.stages = (g.cascade && p.cascade) ? g.stages : 1;
  amp.stage_gain = amp.stages > 1 ? std::pow(stage_total, 1.0f / static_cast<float>(amp.stages)) : stage_total;
  amp.sag_attack = 1.0f - std::exp(-1.0f / (static_cast<float>(r4) * 0.008f));
  amp.sag_release = 1.0f - std::exp(-1.0f / (static_cast<float>(r4) * 0.12f));
  AmpParams shape = p;
  amp.pedal_dc = pedal_shape(0.0f, shape, 0.0f);
  amp.configured = p;
  if (p.cab != amp.active_cab) amp_select_cabinet(amp, p.cab);
}

void amp_select_cabinet(Amp& amp, std::uint8_t index) {
  CabinetResponse response;
  if (index == kUserCabinet && amp.user_loaded) {
    response = amp.user_response;
  } else {
    synth_cabinet_ir(index >= kUserCabinet ? 3 : index, amp.rate, response);
  }
  for (CabConvolver* c : {&amp.cab_left, &amp.cab_right}) {
    c->set_response(response);
    c->clear();
  }
  amp.active_cab = index;
}

void amp_load_user_cab_ir(Amp& amp, std::span<const float> s, float sample_rate) {
  if (s.empty()) {
    amp.user_response.fill(0.0f);
    amp.user_loaded = false;
    return;
  }
  const std::size_t n = s.size();
  const double ratio = std::max(std::max<double>(sample_rate, 1.0) / std::max<double>(amp.rate, 1.0), 1e-4);
  const auto out_length = static_cast<std::size_t>(std::ceil(double(n) / ratio));
  CabinetResponse r{};
  for (std::size_t i = 0; i < std::min<std::size_t>(out_length, kCabinetTaps); ++i) {
    const double pos = double(i) * ratio;
    const auto j = static_cast<std::size_t>(pos);
    const float f = static_cast<float>(pos - double(j));
    if (j + 1 < n) {
      r[i] = s[j] * (1.0f - f) + s[j + 1] * f;
    } else if (j == n - 1) {
      r[i] = s[j];
    }
  }
  double sum = 0.0;
  for (float v : r) sum += double(v) * v;
  if (std::sqrt(sum) > 1e-9) {
    const float g = static_cast<float>(0.92 / std::sqrt(sum));
    for (float& v : r) v *= g;
  }
  amp.user_response = r;
  amp.user_loaded = true;
  // The new response must be heard at once, not only after some other amp
  // control moves.
  if (amp.configured.cab == kUserCabinet) amp_select_cabinet(amp, kUserCabinet);
}

fx::StereoSample amp_process(Amp& amp, float left, float right, const AmpParams& p) {
  if (!same(p, amp.configured)) amp_configure(amp, p);
  const float sr = amp.rate;
  const ModelGain& g = kGain[std::min<std::uint8_t>(p.model, 11)];

  const float m = std::fabs(0.5f * (left + right));
  const float w = p.gate > 0.5f ? std::exp(-1.0f / (0.002f * sr)) : 0.0f;
  amp.gate_env = m > amp.gate_env ? m : (1.0f - w) * m + w * amp.gate_env;
  float target = 1.0f;
  if (p.gate >= 0.5f) {
    target = amp.gate_env > 0.0002f * (1.0f + 0.08f * (128.0f - p.gate)) ? 1.0f : 0.0f;
  }
  amp.gate_gain += (target - amp.gate_gain) * (target > amp.gate_gain ? 0.005f : 0.0002f);
  const float in_gain = 0.12f * amp.gate_gain;

  const float sag_amount = g.sag_factor * std::clamp(p.sag / 128.0f, 0.0f, 1.0f) * 1.5f;
  const float speaker = std::clamp(p.speaker / 128.0f, 0.0f, 1.0f);
  amp.out_gain += (amp.out_target - amp.out_gain) * 0.0015f;

  std::array<float, 2> io = {left * in_gain, right * in_gain};
  for (int c = 0; c < 2; ++c) {
    AmpChannel& ch = amp.channels[c];
    float last = 0.0f;
    for (int k = 0; k < 4; ++k) {
      float x = k == 0 ? io[c] : 0.0f;
      x = ch.up[1].process(ch.up[0].process(x)) * 4.0f;
      x = ch.pedal_highpass.process(x);
      x = pedal_shape(x, p, amp.pedal_dc);
      x = ch.pedal_mid.process(x);
      x = ch.pedal_lowpass.process(x);
      x = ch.dc_a.process(x);
      x *= amp.pedal_level_gain;
      x = ch.input_coupling.process(x);
      x = ch.bright.process(x);
      x = ch.voicing.process(x);
      x = ch.pre_lowpass.process(x);
      for (int s = 0; s < amp.stages; ++s) {
        if (s > 0) x = ch.interstage[s - 1].process(x);
        x *= amp.stage_gain;
        const float kk = 1.0f / (1.0f + std::max((x - g.knee) * g.slope, 0.0f));
        x = std::max(g.knee + (x - g.knee) * kk + g.bias, -g.knee);
      }
      x = ch.dc_b.process(x);
      x = ch.treble.process(ch.mid.process(ch.bass.process(x)));
      const float o = x / std::max(ch.sag, 1.0f);
      const float t = 1.0f + std::min(std::fabs(o), 1.0f) * sag_amount;
      ch.sag += (t - ch.sag) * (t > ch.sag ? amp.sag_attack : amp.sag_release);
      auto knee = [&](float v) {
        return v <= g.power_knee ? v : g.power_knee + (v - g.power_knee) / (1.0f + g.power_slope * (v - g.power_knee));
      };
      x = knee(std::max(o, 0.0f)) - knee(std::max(-o, 0.0f));
      last = ch.down[1].process(ch.down[0].process(x));
    }
    float y = ch.output_highpass.process(last);
    y = ch.lowpass_12k5.process(y);
    y = ch.presence.process(y);
    y = ch.depth.process(y);
    if (speaker > 0.01f) {
      const float s = 1.4f - 0.9f * speaker;
      y = y * 0.5f * speaker + soft_sat(y / s) * s * (1.0f - 0.5f * speaker);
    }
    y = (c == 0 ? amp.cab_left : amp.cab_right).process(y) * amp.out_gain;
    if (!std::isfinite(y)) y = 0.0f;
    io[c] = std::clamp(y, -8.0f, 8.0f);
  }
  return {io[0], io[1]};
}

}  // namespace tonewright::rack
