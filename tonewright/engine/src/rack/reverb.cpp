#include "tonewright/engine/src/rack/reverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonewright::rack {
namespace {

constexpr int kTypes = 7;
enum : std::uint8_t { kRoom = 0, kHall = 1, kPlate = 2, kChamber = 3, kMoorer = 4, kShimmer = 5, kLx224 = 6 };

struct TypeTable {
  float time_factor, damping, floor, mod_depth;
  std::array<float, 3> level_db;  // at 1 s, 2 s, 4 s
  float cross_feed;
};

constexpr std::array<TypeTable, kTypes> kTable = {{
    {0.45f, 0.18f, 0.55f, 0.0f, {5.7f, 6.2f, 6.8f}, 0.25f},
    {1.0f, 0.24f, 0.35f, 0.1225f, {0.0f, -1.1f, -0.8f}, 0.25f},
    {0.8f, 0.12f, 0.85f, 0.0f, {1.7f, 4.7f, 7.6f}, 0.25f},
    {0.65f, 0.20f, 0.6f, 0.0875f, {-0.2f, 0.7f, 1.2f}, 0.25f},
    {1.05f, 0.22f, 0.5f, 0.0f, {3.5f, 6.4f, 9.4f}, 0.25f},
    {1.15f, 0.22f, 0.4f, 0.14f, {6.3f, 1.7f, -0.1f}, 0.25f},
    {1.0f, 0.0f, 0.6f, 0.0f, {-9.4f, -8.2f, -7.5f}, 0.125f},
}};

constexpr std::array<std::array<float, 8>, kTypes> kNetworkMs = {{
    {17.3f, 21.7f, 26.9f, 33.1f, 39.7f, 47.3f, 55.9f, 64.1f},
    {43.7f, 53.1f, 61.3f, 71.9f, 83.3f, 94.7f, 107.9f, 122.3f},
    {23.9f, 29.3f, 34.7f, 41.1f, 47.9f, 55.3f, 63.7f, 72.1f},
    {31.1f, 37.7f, 44.3f, 52.1f, 60.7f, 69.1f, 78.7f, 88.3f},
    {48.1f, 57.7f, 67.9f, 79.3f, 91.1f, 103.3f, 117.1f, 131.9f},
    {41.3f, 50.9f, 58.7f, 69.7f, 79.3f, 90.7f, 102.1f, 115.1f},
    {43.7f, 53.1f, 61.3f, 71.9f, 83.3f, 94.7f, 107.9f, 122.3f},
}};

constexpr std::array<float, 8> kMoorerCombMs = {23.9f, 29.3f, 34.7f, 41.1f, 47.9f, 55.3f, 63.7f, 72.1f};
constexpr std::array<float, 8> kCombMs = {25.31f, 26.94f, 28.96f, 30.75f, 32.24f, 33.81f, 35.31f, 36.67f};
constexpr std::array<float, 4> kInputAllpassMs = {4.77f, 3.59f, 6.31f, 5.23f};
constexpr std::array<float, 4> kOutAllpassMs = {12.61f, 10.0f, 7.73f, 5.1f};
constexpr std::array<float, 4> kMoorerOutAllpassMs = {4.1f, 6.7f, 0.0f, 0.0f};

struct Tap {
  float left_ms, right_ms, gain;
};
constexpr std::array<Tap, 4> kRoomTaps = {{{3.1f, 3.6f, 0.62f}, {5.7f, 5.1f, 0.48f}, {8.3f, 9.2f, 0.36f}, {11.9f, 10.8f, 0.28f}}};
constexpr std::array<Tap, 6> kHallTaps = {{{13.7f, 15.2f, 0.5f}, {21.1f, 19.4f, 0.42f}, {29.9f, 32.6f, 0.36f},
                                           {41.3f, 38.7f, 0.3f}, {55.1f, 59.3f, 0.24f}, {71.7f, 67.9f, 0.18f}}};
constexpr std::array<Tap, 4> kPlateTaps = {{{1.7f, 2.1f, 0.4f}, {3.3f, 2.9f, 0.32f}, {4.9f, 5.6f, 0.25f}, {7.1f, 6.4f, 0.19f}}};
constexpr std::array<Tap, 6> kChamberTaps = {{{7.3f, 8.1f, 0.55f}, {11.7f, 10.6f, 0.46f}, {16.1f, 17.8f, 0.38f},
                                              {21.3f, 19.7f, 0.3f}, {27.9f, 30.2f, 0.24f}, {34.1f, 32.3f, 0.18f}}};
constexpr std::array<Tap, 4> kMoorerTaps = {{{5.3f, 6.1f, 0.5f}, {9.7f, 8.8f, 0.4f}, {14.9f, 16.4f, 0.3f}, {21.1f, 19.6f, 0.22f}}};
constexpr std::array<Tap, 16> kLx224Taps = {{{3.1f, 12.6f, 0.285f}, {5.7f, 26.4f, 0.275f}, {8.4f, 6.2f, 0.265f},
                                             {11.2f, 33.9f, 0.25f}, {14.3f, 18.1f, 0.24f}, {17.9f, 41.7f, 0.23f},
                                             {21.7f, 9.4f, 0.215f}, {26.1f, 48.3f, 0.205f}, {30.8f, 22.6f, 0.195f},
                                             {36.2f, 56.2f, 0.185f}, {42.1f, 15.8f, 0.175f}, {48.6f, 62.9f, 0.165f},
                                             {55.4f, 29.3f, 0.155f}, {61.2f, 68.4f, 0.145f}, {64.8f, 37.7f, 0.135f},
                                             {66.3f, 51.1f, 0.125f}}};

struct TapList {
  const Tap* taps;
  int count;
};

TapList taps_of(std::uint8_t type) {
  switch (type) {
    case kRoom: return {kRoomTaps.data(), 4};
    case kPlate: return {kPlateTaps.data(), 4};
    case kChamber: return {kChamberTaps.data(), 6};
    case kMoorer: return {kMoorerTaps.data(), 4};
    case kLx224: return {kLx224Taps.data(), 16};
    default: return {kHallTaps.data(), 6};
  }
}

std::size_t samples(float ms, float rate) { return static_cast<std::size_t>(ms * rate / 1000.0f); }

std::size_t network_length(std::uint8_t type, int k, float rate) {
  return samples(2.0f * kNetworkMs[type][k], rate) + 8;
}
std::size_t comb_length(std::uint8_t type, int k, float rate) {
  return std::max<std::size_t>(2, samples(2.0f * (type == kMoorer ? kMoorerCombMs : kCombMs)[k], rate) + 4);
}
std::size_t out_allpass_length(std::uint8_t type, int k, float rate, bool right) {
  const std::size_t n = std::max<std::size_t>(4, samples((type == kMoorer ? kMoorerOutAllpassMs : kOutAllpassMs)[k], rate));
  return n + (right ? static_cast<std::size_t>(23.0f * rate / 44100.0f) : 0) + 4;
}

float allpass(DelayRing& ring, float c, float x) {
  const float r = ring.read_linear(static_cast<float>(ring.length) - 2.0f);
  const float y = r - c * x;
  ring.push(x + c * y);
  return y;
}

void clear_pole(OnePole& f) { f.state = 0.0f; }

}  // namespace

ReverbState reverb_new(float rate) {
  ReverbState r;
  r.rate = rate;
  r.predelay.prepare(static_cast<std::size_t>(0.3f * rate) + 4);
  r.early_a.prepare(static_cast<std::size_t>(0.15f * rate) + 4);
  r.early_b.prepare(static_cast<std::size_t>(0.15f * rate) + 4);
  for (int k = 0; k < 4; ++k) r.input_allpass[k].prepare(samples(kInputAllpassMs[k], rate) + 4);
  // Every type's rings fit in the storage reserved here, so a change of type
  // on the audio thread only re-lengths and clears them.
  for (int k = 0; k < 8; ++k) {
    std::size_t net = 0, comb = 0;
    for (std::uint8_t t = 0; t < kTypes; ++t) {
      net = std::max(net, network_length(t, k, rate));
      comb = std::max(comb, comb_length(t, k, rate));
    }
    r.network[k].prepare(net, net);
    r.combs[k].ring.prepare(comb, comb);
  }
  for (int k = 0; k < 4; ++k) {
    std::size_t left = 0, right = 0;
    for (std::uint8_t t = 0; t < kTypes; ++t) {
      left = std::max(left, out_allpass_length(t, k, rate, false));
      right = std::max(right, out_allpass_length(t, k, rate, true));
    }
    r.out_allpass_left[k].prepare(left, left);
    r.out_allpass_right[k].prepare(right, right);
  }
  r.voices = {fx::grain_shifter_new(rate, 70.0f, 5.0f), fx::grain_shifter_new(rate, 60.0f, 5.0f),
              fx::grain_shifter_new(rate, 130.0f, 7.0f)};
  r.machine = fx::vintage_machine_new(rate, 1);
  reverb_configure(r, kHall);
  return r;
}

void reverb_configure(ReverbState& r, std::uint8_t type) {
  type = std::min<std::uint8_t>(type, kLx224);
  const float rate = r.rate;
  r.gains_for.valid = r.lowpass_for.valid = r.highpass_for.valid = false;
  r.predelay.clear();
  r.early_a.clear();
  r.early_b.clear();
  for (DelayRing& ring : r.input_allpass) ring.clear();
  for (int k = 0; k < 8; ++k) {
    r.network[k].resize_within(network_length(type, k, rate));
    r.combs[k].ring.resize_within(comb_length(type, k, rate));
    clear_pole(r.combs[k].lowpass);
    clear_pole(r.combs[k].highpass);
    clear_pole(r.network_lowpass[k]);
    clear_pole(r.network_highpass[k]);
  }
  for (int k = 0; k < 4; ++k) {
    r.out_allpass_left[k].resize_within(out_allpass_length(type, k, rate, false));
    r.out_allpass_right[k].resize_within(out_allpass_length(type, k, rate, true));
  }
  const std::array<float, 3> rates = {2.0f, std::exp2(7.0f / 12.0f), 1.0f};
  for (int v = 0; v < 3; ++v) {
    r.voices[v].target_rate = rates[v];
    fx::grain_shifter_clear(r.voices[v]);
  }
  if (type == kLx224) fx::vintage_machine_reset(r.machine);
  r.coefficient_floor = kTable[type].floor;
  r.shimmer_highpass = {0.0f, one_pole_coefficient(std::min(250.0f, 0.45f * rate), rate)};
  r.shimmer_loop_lowpass = {0.0f, one_pole_coefficient(std::min(6000.0f, 0.45f * rate), rate)};
  r.shimmer_lowpass = {0.0f, one_pole_coefficient(std::min(11000.0f, 0.45f * rate), rate)};
  for (OnePole& t : r.tone) clear_pole(t);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  r.shimmer_cache.fill(nan);
  r.machine_cache.fill(nan);
  r.shimmer_feedback = 0.0f;
  r.mod_phase = 0.0f;
  r.shimmer_fat = 0;
  r.type = type;
}

ReverbParams reverb_params(const FxSettings& s) {
  ReverbParams p;
  p.type = std::min<std::uint8_t>(s.reverbType, kLx224);
  p.predelay_ms = s.reverbPredelay;
  p.size = 0.45f + 1.4f * s.reverbSize / 128.0f;
  p.diffusion = std::min(0.12f + 0.83f * s.reverbDiffusion / 128.0f, 0.92f);
  p.density = s.reverbDensity / 128.0f;
  p.early = 0.9f * s.reverbErLevel / 128.0f;
  p.damping = 0.6f * s.reverbHiDamp / 128.0f;
  // The setting is divided by 128 twice on purpose: the in-loop low cut only
  // moves between 60 and about 65 Hz, so long halls keep their low end and
  // their decay time (a cut of a few hundred hertz inside the loop shortens
  // every tail).
  p.low_cut_hz = std::max(20.0f, 60.0f + 600.0f * (s.reverbLoDamp / 128.0f) / 128.0f);
  p.mod_depth = s.reverbModDepth / 128.0f;
  p.mod_rate = s.reverbModRate;
  p.width = s.reverbWidth / 128.0f;
  p.tone = s.reverbTone;
  p.tone_lowpass_hz = 18000.0f * std::max(0.02f, 1.0f + p.tone / 64.0f);
  p.tone_highpass_hz = std::max(20.0f, 20.0f * std::pow(300.0f, p.tone / 64.0f));
  p.shimmer_pitch = s.reverbShimmerPitch;
  p.shimmer_loop_hz = std::max(1500.0f, 12000.0f - 9000.0f * std::min(1.0f, 0.22f + p.damping));
  p.shimmer_fat = s.reverbShimmerFat;
  p.time = s.reverbTime;
  const std::uint8_t type = std::min<std::uint8_t>(s.reverbType, kLx224);
  const auto& level = kTable[type].level_db;
  const float octaves = std::log2(std::clamp(s.reverbTime, 1.0f, 4.0f));
  const float db = octaves <= 1.0f ? level[0] + (level[1] - level[0]) * octaves
                                   : level[1] + (level[2] - level[1]) * (octaves - 1.0f);
  p.wet_gain = std::pow(10.0f, db / 20.0f) * s.reverbMix / 100.0f;
  p.machine.time = s.reverbTime;
  p.machine.size = p.size;
  p.machine.diffusion = s.reverbDiffusion / 128.0f;
  p.machine.high_damping = 0.16f + p.damping;
  p.machine.low_damping = s.reverbLoDamp / 128.0f;
  p.machine.mod_depth = std::min(1.0f, 0.0875f + p.mod_depth);
  p.machine.mod_rate = s.reverbModRate;
  p.machine.drive = 0.0f;
  p.machine.bits = 16;
  p.machine.freeze = false;
  p.machine.float_flag = true;
  return p;
}

fx::StereoSample reverb_process(ReverbState& r, const ReverbParams& p, fx::StereoSample in) {
  if (p.type != r.type) reverb_configure(r, p.type);
  const std::uint8_t type = r.type;
  const TypeTable& table = kTable[type];
  const float sr = r.rate;
  const float g = table.cross_feed;

  r.predelay.push(0.5f * (in.left + in.right));
  const float pre = r.predelay.read_linear(
      std::clamp(p.predelay_ms * sr / 1000.0f, 1.0f, static_cast<float>(r.predelay.length) - 2.0f));

  r.early_a.push(in.left + g * in.right);
  r.early_b.push(g * in.left + in.right);
  float early_left = 0.0f, early_right = 0.0f;
  const TapList taps = taps_of(type);
  const float early_top = static_cast<float>(r.early_a.length) - 2.0f;
  for (int i = 0; i < taps.count; ++i) {
    const Tap& t = taps.taps[i];
    const float dl = std::clamp(t.left_ms * p.size * sr / 1000.0f, 1.0f, early_top);
    const float dr = std::clamp(t.right_ms * p.size * sr / 1000.0f, 1.0f, early_top);
    early_left += t.gain * r.early_a.read_linear(dl);
    early_right += (i % 2 == 0 ? t.gain : -t.gain) * r.early_b.read_linear(dr);
  }
  const float early_scale = p.early / (1.0f + g);
  float x = pre + early_left * early_scale;

  fx::StereoSample late;
  if (type == kLx224) {
    const std::array<float, 7> values = {p.machine.time,         p.machine.size,      p.machine.diffusion,
                                         p.machine.high_damping, p.machine.low_damping, p.machine.mod_depth,
                                         p.machine.mod_rate};
    if (values != r.machine_cache) {
      fx::vintage_machine_update(r.machine, p.machine);
      r.machine_cache = values;
    }
    late = fx::vintage_machine_process(r.machine, x * p.density, 0.0f);
  } else {
    const float floor_c = 0.4f * r.coefficient_floor;
    const float c = std::isnan(p.diffusion) ? p.diffusion : std::max(p.diffusion, floor_c);
    for (DelayRing& ring : r.input_allpass) x = allpass(ring, c, x);
    x *= p.density;
    const float t_prime = std::clamp(table.time_factor * p.time, 0.05f, 90.0f);
    const float top = 0.45f * sr;

    if (type == kPlate || type == kMoorer) {
      const float damp = 1.0f - std::clamp(table.damping + p.damping, 0.0f, 1.0f);
      const float lp_hz = std::min(std::max(damp * damp * 18000.0f + 500.0f, 20.0f), top);
      const float hp_hz = std::min(type == kMoorer ? 110.0f : 20.0f, top);
      if (r.lowpass_for.stale({lp_hz, sr, 0.0f, 0.0f})) r.lowpass_c = one_pole_coefficient(lp_hz, sr);
      if (r.highpass_for.stale({hp_hz, sr, 0.0f, 0.0f})) r.highpass_c = one_pole_coefficient(hp_hz, sr);
      const float lp_c = r.lowpass_c, hp_c = r.highpass_c;
      if (r.gains_for.stale({t_prime, p.size, sr, static_cast<float>(type)})) {
        for (int k = 0; k < 8; ++k) {
          const float len = static_cast<float>(r.combs[k].ring.length);
          const float d = (len - 8.0f) * 0.5f * p.size;
          r.gains[k] = t_prime < 60.0f ? std::min(std::pow(10.0f, -3.0f * std::max(2.0f, d) / (sr * t_prime)), 0.995f)
                                       : 0.995f;
        }
      }
      r.mod_phase += p.mod_rate / sr;
      if (r.mod_phase >= 1.0f) r.mod_phase -= 1.0f;
      const float depth = type == kPlate ? 6.0f * p.mod_depth : 1.5f + 9.0f * p.mod_depth;
      float left = 0.0f, right = 0.0f;
      for (int k = 0; k < 8; ++k) {
        ReverbComb& comb = r.combs[k];
        const float phi = std::fmod(r.mod_phase + 0.137f * static_cast<float>(k), 1.0f);
        const float len = static_cast<float>(comb.ring.length);
        const float d = (len - 8.0f) * 0.5f * p.size;
        const float gain = r.gains[k];
        const float read = comb.ring.read_linear(std::clamp(d + depth * std::sin(kTwoPi * phi), 2.0f, len - 2.0f));
        comb.lowpass.coefficient = lp_c;
        comb.highpass.coefficient = hp_c;
        const float lp = comb.lowpass.low(read);
        const float hp = comb.highpass.high(lp);
        comb.ring.push(std::clamp(gain * hp + 0.5f * x, -8.0f, 8.0f));
        (k % 2 == 0 ? left : right) += read;
      }
      left *= 0.25f;
      right *= 0.25f;
      const int pairs = type == kMoorer ? 2 : 4;
      for (int k = 0; k < pairs; ++k) {
        left = allpass(r.out_allpass_left[k], 0.5f, left);
        right = allpass(r.out_allpass_right[k], 0.5f, right);
        if (k == 1 || k == 3) std::swap(left, right);
      }
      late = {left, right};
    } else {
      if (type == kShimmer) {
        const std::array<float, 3> shimmer = {p.shimmer_pitch, std::min(1.0f, 0.22f + p.damping),
                                              static_cast<float>(p.shimmer_fat)};
        if (shimmer != r.shimmer_cache) {
          const bool fat_turned_on = p.shimmer_fat && !r.shimmer_fat;
          r.shimmer_cache = shimmer;
          r.voices[0].target_rate = std::exp2(p.shimmer_pitch / 12.0f);
          r.voices[1].target_rate = std::exp2((p.shimmer_pitch - 5.0f) / 12.0f);
          r.voices[2].target_rate = std::exp2((p.shimmer_pitch - 12.0f) / 12.0f);
          if (fat_turned_on) fx::grain_shifter_clear(r.voices[2]);
          r.shimmer_fat = p.shimmer_fat;
          r.shimmer_loop_lowpass.coefficient = one_pole_coefficient(std::min(p.shimmer_loop_hz, top), sr);
        }
        x += r.shimmer_feedback;
      }
      const float damp = 1.0f - std::clamp(table.damping + p.damping, 0.0f, 1.0f);
      const float lp_hz = std::clamp(damp * damp * 18000.0f + 400.0f, 20.0f, top);
      const float hp_hz = std::min(p.low_cut_hz, top);
      if (r.lowpass_for.stale({lp_hz, sr, 1.0f, 0.0f})) r.lowpass_c = one_pole_coefficient(lp_hz, sr);
      if (r.highpass_for.stale({hp_hz, sr, 1.0f, 0.0f})) r.highpass_c = one_pole_coefficient(hp_hz, sr);
      const float lp_c = r.lowpass_c, hp_c = r.highpass_c;
      if (r.gains_for.stale({t_prime, p.size, sr, static_cast<float>(type)})) {
        for (int k = 0; k < 8; ++k) {
          const float len = static_cast<float>(r.network[k].length);
          const float d = (len - 8.0f) * 0.5f * p.size;
          r.gains[k] = t_prime < 60.0f ? std::pow(10.0f, -3.0f * d / (sr * t_prime)) : 1.0f;
        }
      }
      r.mod_phase += p.mod_rate / sr;
      if (r.mod_phase >= 1.0f) r.mod_phase -= 1.0f;
      const float depth = std::min(1.0f, table.mod_depth + p.mod_depth);
      const float excursion = 4.0f * depth * std::sin(kTwoPi * r.mod_phase);
      std::array<float, 8> o{};
      float sum = 0.0f;
      for (int k = 0; k < 8; ++k) {
        const DelayRing& line = r.network[k];
        const float len = static_cast<float>(line.length);
        const float d = (len - 8.0f) * 0.5f * p.size;
        const float gain = r.gains[k];
        const float e = k % 2 == 0 ? excursion : -excursion;
        o[k] = gain * line.read_linear(std::min(len - 2.0f, std::max(2.0f, d - 1.0f + e)));
        sum += o[k];
      }
      const float m8 = 0.25f * sum;
      for (int k = 0; k < 8; ++k) {
        r.network_lowpass[k].coefficient = lp_c;
        r.network_highpass[k].coefficient = hp_c;
        const float v = r.network_highpass[k].high(r.network_lowpass[k].low(m8 - o[k]));
        r.network[k].push(std::clamp(v + (k % 2 == 0 ? x : 0.9f * x), -8.0f, 8.0f));
      }
      late = {0.25f * (o[0] + o[2] + o[4] + o[6]), 0.25f * (o[1] + o[3] + o[5] + o[7])};
      if (type == kShimmer) {
        float mono = 0.5f * (late.left + late.right);
        mono = r.shimmer_loop_lowpass.low(r.shimmer_highpass.high(mono));
        const float y1 = fx::grain_shifter_process(r.voices[0], mono);
        const float y2 = fx::grain_shifter_process(r.voices[1], mono);
        float mixed;
        if (p.shimmer_fat) {
          const float y3 = fx::grain_shifter_process(r.voices[2], mono);
          mixed = 0.5f * y1 + 0.2f * y2 + 0.45f * y3;
        } else {
          mixed = 0.7f * y1 + 0.3f * y2;
        }
        r.shimmer_feedback = std::tanh(0.8f * r.shimmer_lowpass.low(mixed));
      }
    }
  }

  float left = 0.15f * early_left * early_scale + late.left;
  float right = 0.15f * early_right * early_scale + late.right;
  if (p.tone < 0.0f) {
    const float c = one_pole_coefficient(std::min(p.tone_lowpass_hz, 0.45f * sr), sr);
    r.tone[0].coefficient = r.tone[1].coefficient = c;
    left = r.tone[0].low(left);
    right = r.tone[1].low(right);
  } else if (p.tone > 0.0f) {
    const float c = one_pole_coefficient(std::min(p.tone_highpass_hz, 0.45f * sr), sr);
    r.tone[0].coefficient = r.tone[1].coefficient = c;
    left = r.tone[0].high(left);
    right = r.tone[1].high(right);
  }
  const float mid = 0.5f * (left + right);
  const float side = 0.5f * (left - right) * p.width;
  const float wet = 1.6f * p.wet_gain;
  return {in.left + wet * (mid + side), in.right + wet * (mid - side)};
}

}  // namespace tonewright::rack
