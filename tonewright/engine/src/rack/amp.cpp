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

namespace {

// Both channels of the rig side by side: the sections' coefficients are the
// same on the two sides, so each section runs once for the pair. Every
// operation and its order match one channel run alone, so the result is the
// same to the bit.
using Float2 = float __attribute__((vector_size(8)));
using Double2 = double __attribute__((vector_size(16)));

struct Section2 {
  double b0, b1, b2, a1, a2;
  Double2 s1, s2;
  bool identity;

  Section2(const CookbookBiquad& l, const CookbookBiquad& r)
      : b0(l.b0), b1(l.b1), b2(l.b2), a1(l.a1), a2(l.a2), s1{l.s1, r.s1}, s2{l.s2, r.s2} {
    // Left-over states of an earlier design still sound for two samples.
    identity = b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0 && l.s1 == 0 && l.s2 == 0 && r.s1 == 0 &&
               r.s2 == 0;
  }
  void store(CookbookBiquad& l, CookbookBiquad& r) const {
    l.s1 = s1[0], r.s1 = s1[1], l.s2 = s2[0], r.s2 = s2[1];
  }
  Float2 process(Float2 xf) {
    const Double2 x = __builtin_convertvector(xf, Double2);
    const Double2 y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return __builtin_convertvector(y, Float2);
  }
  // An identity section with zero states passes every finite sample
  // unchanged and its states stay at zero.
  Float2 process_unless_identity(Float2 x) { return identity ? x : process(x); }
};

struct HighPass2 {
  Float2 lp;
  float k;
  Float2 process(Float2 x) {
    lp += (x - lp) * k;
    return x - lp;
  }
};

struct DcBlocker2 {
  Float2 x1, y1;
  float c;
  Float2 process(Float2 x) {
    const Float2 y = c * y1 + x - x1;
    x1 = x;
    y1 = y;
    return y;
  }
};

// std::max, std::min, std::fabs and std::clamp lane by lane, NaN and signed
// zeros handled as those do.
Float2 max_of(Float2 a, float b) {
  const Float2 bb = {b, b};
  return a < bb ? bb : a;
}
Float2 min_of(Float2 a, float b) {
  const Float2 bb = {b, b};
  return bb < a ? bb : a;
}
Float2 abs_of(Float2 a) {
  using Bits2 = std::int32_t __attribute__((vector_size(8)));
  return reinterpret_cast<Float2>(reinterpret_cast<Bits2>(a) & 0x7fffffff);
}
Float2 soft_sat2(Float2 v) {
  const Float2 lo = {-3.0f, -3.0f}, hi = {3.0f, 3.0f};
  v = v < lo ? lo : (hi < v ? hi : v);
  return v * (27.0f + v * v) / (27.0f + 9.0f * v * v);
}

HighPass2 pair(const OnePoleHighPass& l, const OnePoleHighPass& r) { return {Float2{l.lp, r.lp}, l.k}; }
DcBlocker2 pair(const DcBlocker& l, const DcBlocker& r) { return {Float2{l.x1, r.x1}, Float2{l.y1, r.y1}, l.c}; }
void unpair(const HighPass2& p, OnePoleHighPass& l, OnePoleHighPass& r) { l.lp = p.lp[0], r.lp = p.lp[1]; }
void unpair(const DcBlocker2& p, DcBlocker& l, DcBlocker& r) {
  l.x1 = p.x1[0], r.x1 = p.x1[1], l.y1 = p.y1[0], r.y1 = p.y1[1];
}

}  // namespace

void amp_render(Amp& amp, const AmpParams& p, const float* in_left, const float* in_right, float* wet_left,
                float* wet_right, std::size_t count) {
  if (count == 0) return;
  if (!same(p, amp.configured)) amp_configure(amp, p);
  // A record that never compares equal (NaN) reconfigures before every
  // sample, as it always has; the other records hold for the whole block.
  const bool reconfigure_each = !same(p, amp.configured);
  const float sr = amp.rate;
  const ModelGain& g = kGain[std::min<std::uint8_t>(p.model, 11)];
  const float w = p.gate > 0.5f ? std::exp(-1.0f / (0.002f * sr)) : 0.0f;
  const bool gate_on = p.gate >= 0.5f;
  const float gate_open = 0.0002f * (1.0f + 0.08f * (128.0f - p.gate));
  const float sag_amount = g.sag_factor * std::clamp(p.sag / 128.0f, 0.0f, 1.0f) * 1.5f;
  const float speaker = std::clamp(p.speaker / 128.0f, 0.0f, 1.0f);
  const bool pedal_flat = p.pedal == 0 || p.pedal > 8;

  AmpChannel& L = amp.channels[0];
  AmpChannel& R = amp.channels[1];
  Section2 up0(L.up[0], R.up[0]), up1(L.up[1], R.up[1]), down0(L.down[0], R.down[0]), down1(L.down[1], R.down[1]);
  Section2 pedal_highpass(L.pedal_highpass, R.pedal_highpass), pedal_mid(L.pedal_mid, R.pedal_mid),
      pedal_lowpass(L.pedal_lowpass, R.pedal_lowpass), bright(L.bright, R.bright), voicing(L.voicing, R.voicing),
      pre_lowpass(L.pre_lowpass, R.pre_lowpass), bass(L.bass, R.bass), mid(L.mid, R.mid), treble(L.treble, R.treble),
      lowpass_12k5(L.lowpass_12k5, R.lowpass_12k5), presence(L.presence, R.presence), depth(L.depth, R.depth);
  HighPass2 input_coupling = pair(L.input_coupling, R.input_coupling);
  std::array<HighPass2, 3> interstage = {pair(L.interstage[0], R.interstage[0]), pair(L.interstage[1], R.interstage[1]),
                                         pair(L.interstage[2], R.interstage[2])};
  HighPass2 output_highpass = pair(L.output_highpass, R.output_highpass);
  DcBlocker2 dc_a = pair(L.dc_a, R.dc_a), dc_b = pair(L.dc_b, R.dc_b);
  Float2 sag = {L.sag, R.sag};
  auto store = [&] {
    up0.store(L.up[0], R.up[0]), up1.store(L.up[1], R.up[1]);
    down0.store(L.down[0], R.down[0]), down1.store(L.down[1], R.down[1]);
    pedal_highpass.store(L.pedal_highpass, R.pedal_highpass), pedal_mid.store(L.pedal_mid, R.pedal_mid);
    pedal_lowpass.store(L.pedal_lowpass, R.pedal_lowpass), bright.store(L.bright, R.bright);
    voicing.store(L.voicing, R.voicing), pre_lowpass.store(L.pre_lowpass, R.pre_lowpass);
    bass.store(L.bass, R.bass), mid.store(L.mid, R.mid), treble.store(L.treble, R.treble);
    lowpass_12k5.store(L.lowpass_12k5, R.lowpass_12k5), presence.store(L.presence, R.presence);
    depth.store(L.depth, R.depth);
    unpair(input_coupling, L.input_coupling, R.input_coupling);
    for (int s = 0; s < 3; ++s) unpair(interstage[s], L.interstage[s], R.interstage[s]);
    unpair(output_highpass, L.output_highpass, R.output_highpass);
    unpair(dc_a, L.dc_a, R.dc_a), unpair(dc_b, L.dc_b, R.dc_b);
    L.sag = sag[0], R.sag = sag[1];
  };
  auto load_coefficients = [&] {
    // Only a NaN record gets here: coefficients may have been rebuilt, states stay.
    store();
    up0 = Section2(L.up[0], R.up[0]), up1 = Section2(L.up[1], R.up[1]);
    down0 = Section2(L.down[0], R.down[0]), down1 = Section2(L.down[1], R.down[1]);
    pedal_highpass = Section2(L.pedal_highpass, R.pedal_highpass), pedal_mid = Section2(L.pedal_mid, R.pedal_mid);
    pedal_lowpass = Section2(L.pedal_lowpass, R.pedal_lowpass), bright = Section2(L.bright, R.bright);
    voicing = Section2(L.voicing, R.voicing), pre_lowpass = Section2(L.pre_lowpass, R.pre_lowpass);
    bass = Section2(L.bass, R.bass), mid = Section2(L.mid, R.mid), treble = Section2(L.treble, R.treble);
    lowpass_12k5 = Section2(L.lowpass_12k5, R.lowpass_12k5), presence = Section2(L.presence, R.presence);
    depth = Section2(L.depth, R.depth);
    input_coupling = pair(L.input_coupling, R.input_coupling);
    for (int s = 0; s < 3; ++s) interstage[s] = pair(L.interstage[s], R.interstage[s]);
    output_highpass = pair(L.output_highpass, R.output_highpass);
    dc_a = pair(L.dc_a, R.dc_a), dc_b = pair(L.dc_b, R.dc_b);
  };

  constexpr std::size_t kPiece = 64;
  std::array<float, kPiece> cab_left, cab_right, out_gain;
  for (std::size_t at = 0; at < count; at += kPiece) {
    const std::size_t n = std::min(kPiece, count - at);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t i = at + j;
      if (reconfigure_each && i > 0) {
        amp_configure(amp, p);
        load_coefficients();
      }
      const float left = in_left[i], right = in_right[i];
      const float m = std::fabs(0.5f * (left + right));
      amp.gate_env = m > amp.gate_env ? m : (1.0f - w) * m + w * amp.gate_env;
      float target = 1.0f;
      if (gate_on) target = amp.gate_env > gate_open ? 1.0f : 0.0f;
      amp.gate_gain += (target - amp.gate_gain) * (target > amp.gate_gain ? 0.005f : 0.0002f);
      const float in_gain = 0.12f * amp.gate_gain;
      amp.out_gain += (amp.out_target - amp.out_gain) * 0.0015f;

      const Float2 io = {left * in_gain, right * in_gain};
      Float2 last = {0.0f, 0.0f};
      for (int k = 0; k < 4; ++k) {
        Float2 x = k == 0 ? io : Float2{0.0f, 0.0f};
        x = up1.process(up0.process(x)) * 4.0f;
        x = pedal_highpass.process_unless_identity(x);
        if (pedal_flat) {
          x = x - amp.pedal_dc;
        } else {
          x = Float2{pedal_shape(x[0], p, amp.pedal_dc), pedal_shape(x[1], p, amp.pedal_dc)};
        }
        x = pedal_mid.process_unless_identity(x);
        x = pedal_lowpass.process_unless_identity(x);
        x = dc_a.process(x);
        x *= amp.pedal_level_gain;
        x = input_coupling.process(x);
        x = bright.process_unless_identity(x);
        x = voicing.process_unless_identity(x);
        x = pre_lowpass.process(x);
        for (int s = 0; s < amp.stages; ++s) {
          if (s > 0) x = interstage[s - 1].process(x);
          x *= amp.stage_gain;
          const Float2 kk = 1.0f / (1.0f + max_of((x - g.knee) * g.slope, 0.0f));
          // The bias bends the curve; what it gives for silence (the bias
          // itself) is taken off, or it would start as a DC step that the
          // couplings after the stage turn into a thump.
          x = max_of(g.knee + (x - g.knee) * kk + g.bias, -g.knee) - g.bias;
        }
        x = dc_b.process(x);
        x = treble.process(mid.process(bass.process(x)));
        const Float2 o = x / max_of(sag, 1.0f);
        const Float2 t = 1.0f + min_of(abs_of(o), 1.0f) * sag_amount;
        sag += (t - sag) * (t > sag ? Float2{amp.sag_attack, amp.sag_attack} : Float2{amp.sag_release, amp.sag_release});
        auto knee = [&](Float2 v) {
          const Float2 over = g.power_knee + (v - g.power_knee) / (1.0f + g.power_slope * (v - g.power_knee));
          return v <= g.power_knee ? v : over;
        };
        x = knee(max_of(o, 0.0f)) - knee(max_of(-o, 0.0f));
        last = down1.process(down0.process(x));
      }
      Float2 y = output_highpass.process(last);
      y = lowpass_12k5.process(y);
      y = presence.process_unless_identity(y);
      y = depth.process_unless_identity(y);
      if (speaker > 0.01f) {
        const float s = 1.4f - 0.9f * speaker;
        y = y * 0.5f * speaker + soft_sat2(y / s) * s * (1.0f - 0.5f * speaker);
      }
      const float out[2] = {y[0], y[1]};
      cab_left[j] = out[0];
      cab_right[j] = out[1];
      out_gain[j] = amp.out_gain;
    }
    amp.cab_left.process_block(cab_left.data(), cab_left.data(), n);
    amp.cab_right.process_block(cab_right.data(), cab_right.data(), n);
    for (std::size_t j = 0; j < n; ++j) {
      float out[2] = {cab_left[j] * out_gain[j], cab_right[j] * out_gain[j]};
      for (float& v : out) {
        if (!std::isfinite(v)) v = 0.0f;
        v = std::clamp(v, -8.0f, 8.0f);
      }
      wet_left[at + j] = out[0];
      wet_right[at + j] = out[1];
    }
  }
  store();
}

fx::StereoSample amp_process(Amp& amp, float left, float right, const AmpParams& p) {
  fx::StereoSample wet{};
  amp_render(amp, p, &left, &right, &wet.left, &wet.right, 1);
  return wet;
}

}  // namespace tonewright::rack
