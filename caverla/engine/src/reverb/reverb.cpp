#include "caverla/engine/src/reverb/reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::reverb {
namespace {

constexpr float kTwoPi = 6.28318530717958f;

struct TypeConstants {
  float level_db, high_damping, diffusion, modulation;
};
constexpr TypeConstants kTypes[kReverbTypeCount] = {
    {1.0f, 0.18f, 0.55f, 0.0f},      // room
    {7.0f, 0.24f, 0.35f, 0.1225f},   // hall
    {10.7f, 0.12f, 0.85f, 0.07f},    // plate
    {4.0f, 0.20f, 0.60f, 0.0875f},   // chamber
    {11.6f, 0.22f, 0.50f, 0.1575f},  // moorer
    {6.6f, 0.22f, 0.40f, 0.14f},     // shimmer
    {3.1f, 0.16f, 0.60f, 0.0875f},   // lx224
};

// Network line lengths in ms, lines 0..7.
constexpr float kNetworkMs[kReverbTypeCount][8] = {
    {17.3f, 21.7f, 26.9f, 33.1f, 39.7f, 47.3f, 55.9f, 64.1f},
    {43.7f, 53.1f, 61.3f, 71.9f, 83.3f, 94.7f, 107.9f, 122.3f},
    {23.9f, 29.3f, 34.7f, 41.1f, 47.9f, 55.3f, 63.7f, 72.1f},
    {31.1f, 37.7f, 44.3f, 52.1f, 60.7f, 69.1f, 78.7f, 88.3f},
    {48.1f, 57.7f, 67.9f, 79.3f, 91.1f, 103.3f, 117.1f, 131.9f},
    {41.3f, 50.9f, 58.7f, 69.7f, 79.3f, 90.7f, 102.1f, 115.1f},
    {43.7f, 53.1f, 61.3f, 71.9f, 83.3f, 94.7f, 107.9f, 122.3f},
};

constexpr float kCombMs[8] = {50.62f, 53.88f, 57.92f, 61.5f, 64.48f, 67.62f, 70.62f, 73.34f};
constexpr float kMoorerCombMs[8] = {47.8f, 58.6f, 69.4f, 82.2f, 95.8f, 110.6f, 127.4f, 144.2f};
constexpr float kPairMs[4] = {12.61f, 10.0f, 7.73f, 5.1f};
constexpr float kMoorerPairMs[2] = {4.1f, 6.7f};
// cos and sin of 2 pi 0.137 j: the comb lines' modulation phase offsets.
constexpr float kCombPhaseCos[8] = {1.0000000f, 0.6518337f, -0.1502256f, -0.8476779f, -0.9548645f, -0.3971479f, 0.4371158f, 0.9670015f};
constexpr float kCombPhaseSin[8] = {0.0000000f, 0.7583619f, 0.9886517f, 0.5305112f, -0.2970416f, -0.9177546f, -0.8994053f, -0.2547707f};
constexpr float kInputAllpassMs[4] = {4.77f, 3.59f, 6.31f, 5.23f};

struct EarlyTap {
  float a_ms, b_ms, gain;
};
constexpr EarlyTap kRoomTaps[] = {{3.1f, 3.6f, 0.62f}, {5.7f, 5.1f, 0.48f}, {8.3f, 9.2f, 0.36f}, {11.9f, 10.8f, 0.28f}};
constexpr EarlyTap kHallTaps[] = {{13.7f, 15.2f, 0.5f}, {21.1f, 19.4f, 0.42f}, {29.9f, 32.6f, 0.36f},
                                  {41.3f, 38.7f, 0.3f}, {55.1f, 59.3f, 0.24f}, {71.7f, 67.9f, 0.18f}};
constexpr EarlyTap kPlateTaps[] = {{1.7f, 2.1f, 0.4f}, {3.3f, 2.9f, 0.32f}, {4.9f, 5.6f, 0.25f}, {7.1f, 6.4f, 0.19f}};
constexpr EarlyTap kChamberTaps[] = {{7.3f, 8.1f, 0.55f}, {11.7f, 10.6f, 0.46f}, {16.1f, 17.8f, 0.38f},
                                     {21.3f, 19.7f, 0.3f}, {27.9f, 30.2f, 0.24f}, {34.1f, 32.3f, 0.18f}};
constexpr EarlyTap kMoorerTaps[] = {{5.3f, 6.1f, 0.5f}, {9.7f, 8.8f, 0.4f}, {14.9f, 16.4f, 0.3f}, {21.1f, 19.6f, 0.22f}};
constexpr EarlyTap kLx224Taps[] = {
    {3.1f, 12.6f, 0.285f}, {5.7f, 26.4f, 0.275f}, {8.4f, 6.2f, 0.265f},   {11.2f, 33.9f, 0.25f},
    {14.3f, 18.1f, 0.24f}, {17.9f, 41.7f, 0.23f}, {21.7f, 9.4f, 0.215f},  {26.1f, 48.3f, 0.205f},
    {30.8f, 22.6f, 0.195f}, {36.2f, 56.2f, 0.185f}, {42.1f, 15.8f, 0.175f}, {48.6f, 62.9f, 0.165f},
    {55.4f, 29.3f, 0.155f}, {61.2f, 68.4f, 0.145f}, {64.8f, 37.7f, 0.135f}, {66.3f, 51.1f, 0.125f}};

struct TapTable {
  const EarlyTap* taps;
  int count;
};
TapTable early_taps(ReverbType t) {
  switch (t) {
    case ReverbType::Room: return {kRoomTaps, 4};
    case ReverbType::Plate: return {kPlateTaps, 4};
    case ReverbType::Chamber: return {kChamberTaps, 6};
    case ReverbType::Moorer: return {kMoorerTaps, 4};
    case ReverbType::Lx224: return {kLx224Taps, 16};
    default: return {kHallTaps, 6};  // hall and shimmer
  }
}

std::size_t samples(float ms, float fs) { return static_cast<std::size_t>(std::floor(ms * fs / 1000.0f)); }

ReverbType type_of(std::uint8_t kind) {
  return kind < kReverbTypeCount ? static_cast<ReverbType>(kind) : ReverbType::Hall;
}

float fraction(float v, float fallback) { return dsp::clamp_finite(v, 0.0f, 1.0f, fallback); }

// Every value that becomes a gain, rate or delay is finite and in range from here on.
ReverbParams sanitised(const ReverbParams& in) {
  ReverbParams p = in;
  p.predelayMs = dsp::clamp_finite(in.predelayMs, 0.0f, 1000.0f, 20.0f);
  p.timeS = dsp::clamp_finite(in.timeS, 0.05f, 90.0f, 2.0f);
  p.size = fraction(in.size, 0.5f);
  p.diffusion = fraction(in.diffusion, 0.5f);
  p.density = fraction(in.density, 0.5f);
  p.erLevel = fraction(in.erLevel, 0.5f);
  p.modDepth = fraction(in.modDepth, 0.25f);
  p.modRate = dsp::clamp_finite(in.modRate, 0.0f, 100.0f, 0.6f);
  p.width = fraction(in.width, 0.75f);
  p.tone = dsp::clamp_finite(in.tone, -64.0f, 64.0f, 0.0f);
  p.hiDamp = fraction(in.hiDamp, 0.5f);
  p.loDamp = fraction(in.loDamp, 0.25f);
  p.warm = dsp::clamp_finite(in.warm, 0.0f, 2.5f, 0.0f);
  p.shimmerPitch = dsp::clamp_finite(in.shimmerPitch, -24.0f, 24.0f, 12.0f);
  return p;
}

bool same(const ReverbParams& a, const ReverbParams& b) {
  return a.predelayMs == b.predelayMs && a.timeS == b.timeS && a.size == b.size && a.diffusion == b.diffusion &&
         a.density == b.density && a.erLevel == b.erLevel && a.modDepth == b.modDepth && a.modRate == b.modRate &&
         a.width == b.width && a.tone == b.tone && a.hiDamp == b.hiDamp && a.loDamp == b.loDamp && a.warm == b.warm &&
         a.shimmerPitch == b.shimmerPitch && a.lxBits == b.lxBits && a.kind == b.kind && a.freeze == b.freeze &&
         a.stereoIn == b.stereoIn && a.shimmerFat == b.shimmerFat;
}

// 0 to 1 with level ends: the weight of a cross-fade or fade at position x.
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }

float mix_of(float a, float b, float w) { return a + (b - a) * w; }

f4 load4(const float* p) {
  f4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store4(float* p, f4 v) { std::memcpy(p, &v, sizeof v); }
void store4i(std::int32_t* p, i4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

ReverbEngine::ReverbEngine(float rate)
    : fs_(rate),
      hf_(0.45f * rate),
      fade_step_(1.0f / std::max(0.01f * rate, 1.0f)),
      ramp_step_(1.0f / std::max(0.02f * rate, 1.0f)),
      glide_length_(static_cast<int>(std::max(0.2f * rate, 1.0f))),
      glide_coef_(dsp::smoothing(0.02f, rate)),
      cross_fade_step_(1.0f / std::max(0.03f * rate, 1.0f)),
      voices_{tonewright::fx::grain_shifter_new(rate, 70.0f, 5.0f), tonewright::fx::grain_shifter_new(rate, 60.0f, 5.0f),
              tonewright::fx::grain_shifter_new(rate, 130.0f, 7.0f)},
      machine_(tonewright::fx::vintage_machine_new(rate, 1)) {
  // Every line's length first, then one zeroed block for them all.
  using dsp::DelayLine, dsp::WholeDelayLine, dsp::ZeroedBlock;
  const std::size_t predelay = samples(300.0f, rate) + 4, early = samples(150.0f, rate) + 4;
  std::array<std::size_t, 4> allpass{}, pair_left{}, pair_right{};
  std::array<std::size_t, 8> network{};
  for (int i = 0; i < 4; ++i) allpass[i] = samples(kInputAllpassMs[i], rate) + 4;
  for (int j = 0; j < 8; ++j) {
    for (const auto& ms : kNetworkMs)
      network[j] = std::max(network[j], static_cast<std::size_t>(std::floor(2.0f * ms[j] * rate / 1000.0f)));
    network[j] += 8;
    const std::size_t comb = std::max<std::size_t>(
        std::max(samples(kCombMs[j], rate), samples(kMoorerCombMs[j], rate)) + 4, 5);
    comb_top_[j] = static_cast<float>(comb) - 3.0f;
    while (comb_mask_ + 1 < comb) comb_mask_ = 2 * comb_mask_ + 1;
  }
  comb_stride_ = comb_mask_ + 4;
  const std::size_t spread = static_cast<std::size_t>(std::floor(23.0f * rate / 44100.0f));
  for (int p = 0; p < 4; ++p) {
    std::size_t longest = samples(kPairMs[p], rate);
    if (p < 2) longest = std::max(longest, samples(kMoorerPairMs[p], rate));
    pair_left[p] = longest + 2 + 4;
    pair_right[p] = longest + 2 + spread + 4;
  }
  std::size_t room = 2 * ZeroedBlock::room(DelayLine::storage_for(predelay)) +
                     2 * ZeroedBlock::room(DelayLine::storage_for(early)) + ZeroedBlock::room(8 * comb_stride_);
  for (std::size_t n : allpass) room += ZeroedBlock::room(WholeDelayLine::storage_for(n));
  for (std::size_t n : network) room += ZeroedBlock::room(DelayLine::storage_for(n));
  for (int p = 0; p < 4; ++p)
    room += ZeroedBlock::room(WholeDelayLine::storage_for(pair_left[p])) +
            ZeroedBlock::room(WholeDelayLine::storage_for(pair_right[p]));
  lines_ = ZeroedBlock(room);
  auto line = [this](std::size_t n) { return DelayLine(n, lines_.take(DelayLine::storage_for(n))); };
  auto whole = [this](std::size_t n) { return WholeDelayLine(n, lines_.take(WholeDelayLine::storage_for(n))); };
  main_predelay_ = line(predelay);
  side_predelay_ = line(predelay);
  early_a_ = line(early);
  early_b_ = line(early);
  for (int i = 0; i < 4; ++i) {
    input_allpass_[i].line = whole(allpass[i]);
    input_allpass_[i].whole_delay = input_allpass_[i].line.length() - 2;
  }
  for (int j = 0; j < 8; ++j) network_[j] = line(network[j]);
  comb_ring_ = lines_.take(8 * comb_stride_);
  for (int p = 0; p < 4; ++p) {
    pair_left_[p] = whole(pair_left[p]);
    pair_right_[p] = whole(pair_right[p]);
  }
  c_dc5_ = dsp::coef(5.0f, rate);
  c_dc20_ = dsp::coef(20.0f, rate);
  configure(ReverbType::Hall);
  update(ReverbParams{});
}

void ReverbEngine::configure(ReverbType type) {
  type_ = type;
  early_now_.size = early_from_.size = -1.0f;
  const int t = static_cast<int>(type);
  for (int j = 0; j < 8; ++j) base_[j] = std::floor(2.0f * kNetworkMs[t][j] * fs_ / 1000.0f) / 2.0f;
  diffusion_base_ = kTypes[t].diffusion;
  const bool moorer = type == ReverbType::Moorer;
  for (int j = 0; j < 8; ++j) {
    const float ms = moorer ? kMoorerCombMs[j] : kCombMs[j];
    centre_[j] = (static_cast<float>(samples(ms, fs_)) + 4.0f - 8.0f) / 2.0f;
  }
  const std::size_t spread = static_cast<std::size_t>(std::floor(23.0f * fs_ / 44100.0f));
  for (int p = 0; p < 4; ++p) {
    const float ms = moorer ? (p < 2 ? kMoorerPairMs[p] : kPairMs[p]) : kPairMs[p];
    pair_whole_left_[p] = samples(ms, fs_) + 2;
    pair_whole_right_[p] = samples(ms, fs_) + 2 + spread;
  }
  shimmer_hp_coef_ = dsp::coef(std::min(hf_, 250.0f), fs_);
  shimmer_lp_coef_ = dsp::coef(std::min(hf_, 6000.0f), fs_);
  shimmer_out_coef_ = dsp::coef(std::min(hf_, 11000.0f), fs_);
  shimmer_hp_ = shimmer_lp_ = shimmer_out_ = 0.0f;
  phase_ = 0.0f;
  phasor_left_ = 0;
  reset();
}

void ReverbEngine::update(const ReverbParams& params) {
  const ReverbParams next = sanitised(params);
  const bool changed = !same(next, stored_);
  stored_ = next;
  const ReverbType wanted = type_of(stored_.kind);
  if (wanted != type_) {
    if (fresh_) {
      pending_ = -1;
      fade_ = 1.0f;
      configure(wanted);
    } else if (pending_ < 0) {
      // A type that arrives while one is pending is not queued: the stored
      // record carries it to the update after the switch.
      pending_ = static_cast<int>(wanted);
    }
  }
  if (changed || fresh_) apply(stored_);
}

void ReverbEngine::apply(const ReverbParams& p) {
  const int t = static_cast<int>(type_);
  const TypeConstants& k = kTypes[t];
  voices_[0].target_rate = std::exp2(p.shimmerPitch / 12.0f);
  voices_[1].target_rate = std::exp2((p.shimmerPitch - 5.0f) / 12.0f);
  voices_[2].target_rate = std::exp2((p.shimmerPitch - 12.0f) / 12.0f);
  if (p.shimmerFat && !shimmer_fat_) tonewright::fx::grain_shifter_clear(voices_[2]);
  shimmer_fat_ = p.shimmerFat;

  phasor_left_ = 0;  // the rate may have changed
  const float d = std::clamp(k.high_damping + 0.6f * p.hiDamp, 0.0f, 1.0f);
  shimmer_lp_coef_ = dsp::coef(std::min(std::max(12000.0f - 9000.0f * d, 1500.0f), hf_), fs_);
  const float size = 0.45f + 1.4f * p.size;
  predelay_target_ = std::max(p.predelayMs * fs_ / 1000.0f, 1.0f);
  reads_target_ = {size, p.freeze};
  const float T = p.timeS;
  gain_target_ = std::pow(10.0f, k.level_db / 20.0f) * std::pow(std::clamp(T, 0.3f, 30.0f) / 2.0f, -0.3f);
  if (gain_ < 0.0f || gain_snaps_) gain_ = gain_target_;

  density_target_ = p.density;
  er_level_target_ = p.erLevel;
  width_target_ = p.width;
  diffusion_coef_target_ = std::max(std::min(0.83f * p.diffusion + 0.12f, 0.92f), 0.4f * diffusion_base_);
  stereo_in_target_ = p.stereoIn ? 1.0f : 0.0f;
  fat_target_ = p.shimmerFat ? 1.0f : 0.0f;
  net_mod_target_ = std::min(k.modulation + p.modDepth, 1.0f);

  const float hi_scale = 1.0f - 0.85f * d;
  const float fc_high = (1.0f - d) * (1.0f - d) * 9000.0f + 1500.0f;
  c_hi_target_ = dsp::coef(std::clamp(fc_high, 20.0f, hf_), fs_);
  comb_depth_target_ = type_ == ReverbType::Moorer ? 9.0f * p.modDepth + 1.5f : 6.0f * p.modDepth;
  const float fsT = fs_ * T;
  for (int j = 0; j < 8; ++j) {
    if (p.freeze) {
      comb_gain_target_[j] = 1.0f;
      comb_high_target_[j] = 1.0f;
      continue;
    }
    const float D = std::max(centre_[j] * size, 2.0f);
    const float g0 = std::pow(10.0f, -3.0f * D / fsT);
    comb_gain_target_[j] = std::min(g0, 0.9995f);
    comb_high_target_[j] = std::pow(10.0f, -3.0f * D / (fsT * hi_scale)) / g0;
  }
  const float fc_low = 600.0f * p.loDamp + 60.0f;
  c_lo_target_ = dsp::coef(std::clamp(fc_low, 20.0f, hf_), fs_);
  const float lo_scale = 1.0f - 0.7f * p.loDamp;
  for (int j = 0; j < 8; ++j) {
    if (p.freeze) {
      net_gain_target_[j] = net_high_target_[j] = net_low_target_[j] = 1.0f;
      continue;
    }
    const float length = base_[j] * size;
    const float g = std::pow(10.0f, -3.0f * length / fsT);
    net_gain_target_[j] = g;
    net_high_target_[j] = std::pow(10.0f, -3.0f * length / (fsT * hi_scale)) / g;
    net_low_target_[j] = std::pow(10.0f, -3.0f * length / (fsT * lo_scale)) / g;
  }
  warmth_ = p.warm;
  if (!(warmth_ > 0.0f)) net_q_.fill(0.0f);
  // The combs' DC cut stands aside while frozen (their gains are then 1),
  // unless the warmth needs it.
  dc_cut_target_ = (warmth_ > 0.0f || !p.freeze) ? 1.0f : 0.0f;
  if (type_ == ReverbType::Lx224) {
    tonewright::fx::VintageMachineParams m;
    m.time = T;
    m.size = size;
    m.diffusion = p.diffusion;
    m.high_damping = d;
    m.low_damping = p.loDamp;
    m.mod_depth = std::min(p.modDepth + 0.0875f, 1.0f);
    m.mod_rate = p.modRate;
    m.drive = warmth_;
    m.bits = 32;
    m.freeze = p.freeze;
    m.float_flag = true;
    tonewright::fx::vintage_machine_update(machine_, m);
  }
  // The tone filter always runs; its low-pass and low-cut shares glide in
  // and out, so turning it on, off or across does not step.
  tone_low_target_ = p.tone < 0.0f ? 1.0f : 0.0f;
  tone_high_target_ = p.tone > 0.0f ? 1.0f : 0.0f;
  if (p.tone < 0.0f) {
    tone_coef_target_ = dsp::coef(std::clamp(18000.0f * std::max(1.0f + p.tone / 64.0f, 0.02f), 20.0f, hf_), fs_);
  } else if (p.tone > 0.0f) {
    tone_coef_target_ = dsp::coef(std::clamp(20.0f * std::pow(300.0f, p.tone / 64.0f), 20.0f, hf_), fs_);
  }
  if (fresh_) {
    // Nothing has sounded since the reset: the new settings apply at once.
    snap_glides();
  } else {
    glide_left_ = glide_length_;
  }
}

const ReverbEngine::EarlyTaps& ReverbEngine::early_taps_for(EarlyTaps& cache, float size) {
  if (cache.size != size) {
    cache.size = size;
    const TapTable taps = early_taps(type_);
    const float ms = size * fs_ / 1000.0f;
    for (int k = 0; k < taps.count; ++k) {
      cache.a[k] = early_a_.tap(std::max(taps.taps[k].a_ms * ms, 1.0f));
      cache.b[k] = early_b_.tap(std::max(taps.taps[k].b_ms * ms, 1.0f));
    }
  }
  return cache;
}

const dsp::DelayLine::Tap& ReverbEngine::predelay_tap(PredelayTap& cache, float delay) {
  if (cache.delay != delay) {
    cache.delay = delay;
    cache.tap = main_predelay_.tap(delay);  // the side line has the same length
  }
  return cache.tap;
}

// The eight combs' Catmull-Rom reads for one kind of reads over m samples,
// the modulation's sin and cos of each given, the first read against the
// write slot `now`: the delays and the neighbours' positions four lanes at a
// time, then one load of four neighbours per lane, then the interpolation.
void ReverbEngine::comb_reads(const Reads& at, const float* s0, const float* c0, std::size_t now, std::size_t m,
                              float (*y)[8]) const {
  const float* ring = comb_ring_;
  const i4 mask = i4{} + static_cast<std::int32_t>(comb_mask_);
  for (int g = 0; g < 2; ++g) {
    const int first = 4 * g;
    const f4 top = load4(comb_top_.data() + first);
    const i4 base = (i4{0, 1, 2, 3} + first) * static_cast<std::int32_t>(comb_stride_);
    const f4 centre = load4(centre_.data() + first) * at.size;
    const f4 cos_j = load4(kCombPhaseCos + first), sin_j = load4(kCombPhaseSin + first);
    f4 frozen{};
    if (at.frozen) {
      for (int l = 0; l < 4; ++l) frozen[l] = std::round(centre_[first + l] * at.size);
    }
    for (std::size_t i = 0; i < m; ++i) {
      f4 delay = at.frozen ? frozen : centre + comb_depth_ * (s0[i] * cos_j + c0[i] * sin_j);
      // Within [2, length - 3]; a NaN delay reads at 2.
      delay = delay >= 2.0f ? (delay < top ? delay : top) : f4{} + 2.0f;
      const i4 whole = __builtin_convertvector(delay, i4);
      const f4 part = delay - __builtin_convertvector(whole, f4);
      // The sample `delay` back lies 1 - part past the slot now - whole - 1.
      const i4 fractional = part > 0.0f;
      const i4 at_b = static_cast<std::int32_t>((now + i) & comb_mask_) - whole + fractional;
      const f4 f = fractional ? 1.0f - part : f4{};
      alignas(16) std::int32_t from[4];
      store4i(from, base + ((at_b - 1) & mask));
      // Rows of four neighbours, one per lane, turned into columns a, b, c, d.
      const f4 r0 = load4(ring + from[0]), r1 = load4(ring + from[1]);
      const f4 r2 = load4(ring + from[2]), r3 = load4(ring + from[3]);
      const f4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
      const f4 t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
      const f4 a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5), b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
      const f4 c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5), d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
      store4(y[i] + first,
             b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * d) + f * (1.5f * (b - c) + 0.5f * (d - a)))));
    }
  }
}

// The combs' filters on m samples of reads y, each followed by the write of
// the new sample fed with v and the side signal.
void ReverbEngine::comb_feed(const float (*y)[8], const float* v, const float* side, std::size_t m) {
  f4 sl[2] = {load4(comb_s_.data()), load4(comb_s_.data() + 4)};
  f4 z[2] = {load4(comb_z_.data()), load4(comb_z_.data() + 4)};
  const f4 high[2] = {load4(comb_high_.data()) - 1.0f, load4(comb_high_.data() + 4) - 1.0f};
  const f4 gain[2] = {load4(comb_gain_.data()), load4(comb_gain_.data() + 4)};
  const bool warm = warmth_ > 0.0f;
  alignas(16) float w[kStretch][8];
  for (std::size_t i = 0; i < m; ++i) {
    const float even = 0.5f * (v[i] + side[i]), odd = 0.5f * (v[i] - side[i]);
    const f4 injection{even, odd, even, odd};
    for (int g = 0; g < 2; ++g) {
      const f4 yy = load4(y[i] + 4 * g);
      sl[g] += (yy - sl[g]) * c_hi_;
      f4 hh = yy + high[g] * (yy - sl[g]);
      z[g] += (hh - z[g]) * c_dc20_;
      hh -= dc_cut_ * z[g];
      store4(w[i] + 4 * g, injection + gain[g] * hh);
    }
    if (warm) {
      for (float& x : w[i]) x = dsp::warm_saturate(x, warmth_);
    }
    for (int g = 0; g < 2; ++g) {
      f4 x = load4(w[i] + 4 * g);
      x = x < -8.0f ? f4{} - 8.0f : x;
      x = x > 8.0f ? f4{} + 8.0f : x;
      store4(w[i] + 4 * g, x);
    }
  }
  // The writes, line by line: four samples of four lines turned into four
  // runs of one line each, and one sample at a time where a run would wrap
  // or meet the repeated start.
  float* ring = comb_ring_;
  const std::size_t end = comb_mask_ + 1;
  std::size_t slot = comb_write_, i = 0;
  for (; i + 4 <= m && slot >= 3 && slot + 4 <= end; i += 4, slot += 4) {
    for (int g = 0; g < 2; ++g) {
      const f4 r0 = load4(w[i] + 4 * g), r1 = load4(w[i + 1] + 4 * g);
      const f4 r2 = load4(w[i + 2] + 4 * g), r3 = load4(w[i + 3] + 4 * g);
      const f4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
      const f4 t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
      float* line = ring + (4 * g) * comb_stride_ + slot;
      store4(line, __builtin_shufflevector(t0, t1, 0, 1, 4, 5));
      store4(line + comb_stride_, __builtin_shufflevector(t0, t1, 2, 3, 6, 7));
      store4(line + 2 * comb_stride_, __builtin_shufflevector(t2, t3, 0, 1, 4, 5));
      store4(line + 3 * comb_stride_, __builtin_shufflevector(t2, t3, 2, 3, 6, 7));
    }
  }
  if (slot == end) slot = 0;
  for (; i < m; ++i) {
    for (int j = 0; j < 8; ++j) ring[j * comb_stride_ + slot] = w[i][j];
    if (slot < 3) {
      for (int j = 0; j < 8; ++j) ring[j * comb_stride_ + end + slot] = w[i][j];
    }
    slot = (slot + 1) & comb_mask_;
  }
  comb_write_ = slot;
  store4(comb_s_.data(), sl[0]), store4(comb_s_.data() + 4, sl[1]);
  store4(comb_z_.data(), z[0]), store4(comb_z_.data() + 4, z[1]);
}

namespace {

// m samples through an allpass line of coefficient a: y = read - a u, write
// u + a y; the reads at once when none of them reaches a write of the run.
void allpass_run(dsp::WholeDelayLine& line, std::size_t delay, float a, float* u, std::size_t m) {
  if (delay < m || m < 4) {
    for (std::size_t i = 0; i < m; ++i) {
      const float y = line.read(delay) - a * u[i];
      line.write(u[i] + a * y);
      u[i] = y;
    }
    return;
  }
  // Four at a time over whole fours: the lanes past m are never written back.
  alignas(16) float r[ReverbEngine::kStretch], w[ReverbEngine::kStretch];
  line.read_run(delay, m, r);
  std::fill(r + m, r + (m + 3) / 4 * 4, 0.0f);
  for (std::size_t i = 0; i < m; i += 4) {
    const f4 uu = load4(u + i);
    const f4 y = load4(r + i) - a * uu;
    store4(w + i, uu + a * y);
    store4(u + i, y);
  }
  line.write_run(w, m);
}

}  // namespace

void ReverbEngine::input_allpasses(float* u, std::size_t m) {
  for (auto& ap : input_allpass_) allpass_run(ap.line, ap.whole_delay, diffusion_coef_, u, m);
}

// The allpass pairs after the combs (four for the plate, two for moorer), m
// samples; the pairs' outputs cross over after every odd pair.
void ReverbEngine::pair_run(float* lo, float* ro, std::size_t m) {
  const int pairs = type_ == ReverbType::Moorer ? 2 : 4;
  for (int q = 0; q < pairs; ++q) {
    allpass_run(pair_left_[q], pair_whole_left_[q], 0.5f, lo, m);
    allpass_run(pair_right_[q], pair_whole_right_[q], 0.5f, ro, m);
    if (q % 2 == 1) std::swap_ranges(lo, lo + m, ro);
  }
}

// Whether the plate or moorer runs with nothing fading, gliding or ramping,
// and how many samples it may then run as one stretch: its combs are read
// for the whole stretch before any is written, so the shortest comb delay
// must reach back past the stretch.
std::size_t ReverbEngine::steady_stretch(std::size_t n) const {
  if (type_ != ReverbType::Plate && type_ != ReverbType::Moorer) return 0;
  if (pending_ >= 0 || fade_ < 1.0f || glide_left_ > 0 || reads_fade_ < 1.0f || !(reads_ == reads_target_) ||
      predelay_fade_ < 1.0f || predelay_ != predelay_target_ || stored_.freeze || reads_.frozen || ramp_ < 1.0f)
    return 0;
  float shortest = centre_[0];
  for (float c : centre_) shortest = std::min(shortest, c);
  const float reach = shortest * reads_.size - std::fabs(comb_depth_) - 4.0f;
  if (!(reach >= 1.0f)) return 0;
  // The pre-delay and the early taps are read after the whole stretch is
  // written: what they read must still be in their lines.
  float longest_tap = 0.0f;
  const TapTable taps = early_taps(type_);
  for (int k = 0; k < taps.count; ++k) longest_tap = std::max({longest_tap, taps.taps[k].a_ms, taps.taps[k].b_ms});
  const std::size_t early_back = early_a_.tap(longest_tap * reads_.size * fs_ / 1000.0f).back;
  const std::size_t pre_back = main_predelay_.tap(predelay_).back;
  const std::size_t room = std::min(early_a_.length() - early_back, main_predelay_.length() - pre_back);
  return std::min({n, kStretch, static_cast<std::size_t>(reach), room});
}

void ReverbEngine::process_block(const float* left, const float* right, const float* mix, float* out_left,
                                 float* out_right, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (const std::size_t m = steady_stretch(n - i)) {
      steady_plate(left + i, right + i, mix + i, out_left + i, out_right + i, m);
      i += m;
      continue;
    }
    const StereoSample w = process(left[i], right[i], mix[i]);
    out_left[i] = w.left;
    out_right[i] = w.right;
    ++i;
  }
}

// What process gives for m samples of a steady plate or moorer, stage by
// stage over the stretch: the input is not ramped (the ramp is 1), the reads
// and the pre-delay hold still and no setting glides.
void ReverbEngine::steady_plate(const float* left, const float* right, const float* mix, float* out_left,
                                float* out_right, std::size_t m) {
  fresh_ = false;
  gain_snaps_ = false;
  // Zeroed, so that the lanes past m worked along with the rest hold no
  // stale values (denormals would slow them).
  alignas(16) float x[kStretch] = {}, side[kStretch] = {}, er_left[kStretch] = {}, er_right[kStretch] = {};
  alignas(16) float u[kStretch] = {}, s0[kStretch] = {}, c0[kStretch] = {}, lo[kStretch] = {}, ro[kStretch] = {};
  alignas(16) float v[kStretch] = {}, tap[kStretch] = {};
  const dsp::DelayLine::Tap& pre = predelay_tap(predelay_now_, predelay_);
  for (std::size_t i = 0; i < m; ++i) {
    main_predelay_.write(0.5f * (left[i] + right[i]));
    side_predelay_.write(0.5f * (left[i] - right[i]));
  }
  main_predelay_.read_tap_run(pre, m, x);
  if (stereo_in_ > 0.0f) {
    side_predelay_.read_tap_run(pre, m, side);
    for (std::size_t i = 0; i < m; ++i) side[i] = stereo_in_ * density_ * side[i];
  }
  side_ = side[m - 1];

  constexpr float c = 0.25f;
  for (std::size_t i = 0; i < m; ++i) {
    early_a_.write(left[i] + c * right[i]);
    early_b_.write(right[i] + c * left[i]);
  }
  const TapTable taps = early_taps(type_);
  const EarlyTaps& now_taps = early_taps_for(early_now_, reads_.size);
  // The arrays are worked four at a time over whole fours (kStretch is a
  // multiple of four); the lanes past m are never used.
  for (int k = 0; k < taps.count; ++k) {
    const float gain = taps.taps[k].gain;
    early_a_.read_tap_run(now_taps.a[k], m, tap);
    for (std::size_t i = 0; i < m; i += 4) store4(er_left + i, load4(er_left + i) + gain * load4(tap + i));
    early_b_.read_tap_run(now_taps.b[k], m, tap);
    // The 2nd, 4th ... taps are negated.
    const float signed_gain = k % 2 == 1 ? -gain : gain;
    for (std::size_t i = 0; i < m; i += 4) store4(er_right + i, load4(er_right + i) + signed_gain * load4(tap + i));
  }
  const float h = er_level_ * 0.9f / (1.0f + c);
  for (std::size_t i = 0; i < m; i += 4) {
    const f4 el = h * load4(er_left + i), erv = h * load4(er_right + i);
    store4(er_left + i, el);
    store4(er_right + i, erv);
    store4(u + i, load4(x + i) + 0.5f * (el + erv));
  }
  input_allpasses(u, m);
  for (std::size_t i = 0; i < m; i += 4) store4(v + i, density_ * load4(u + i));
  for (std::size_t i = 0; i < m; ++i) {
    advance_phase();
    s0[i] = phasor_sin_;
    c0[i] = phasor_cos_;
  }
  // Every read of the stretch lies before its first write.
  alignas(16) float y[kStretch][8];
  comb_reads(reads_, s0, c0, comb_write_, m, y);
  comb_feed(y, v, side, m);
  for (std::size_t i = 0; i < m; ++i) {
    lo[i] = 0.25f * (y[i][0] + y[i][2] + y[i][4] + y[i][6]);
    ro[i] = 0.25f * (y[i][1] + y[i][3] + y[i][5] + y[i][7]);
  }
  pair_run(lo, ro, m);

  const float fade = smooth(fade_);
  for (std::size_t i = 0; i < m; ++i) {
    const StereoSample o = output_stage(lo[i], ro[i], er_left[i], er_right[i], mix[i] * fade);
    out_left[i] = o.left;
    out_right[i] = o.right;
  }
}

void ReverbEngine::advance_phase() {
  const float rate = stored_.modRate;
  phase_ += rate / fs_;
  if (phase_ >= 1.0f) phase_ -= std::floor(phase_);
  if (phasor_left_ > 0) {
    --phasor_left_;
    const float s = phasor_sin_ * step_cos_ + phasor_cos_ * step_sin_;
    phasor_cos_ = phasor_cos_ * step_cos_ - phasor_sin_ * step_sin_;
    phasor_sin_ = s;
  } else {
    phasor_left_ = kPhasorRun - 1;
    phasor_sin_ = std::sin(kTwoPi * phase_);
    phasor_cos_ = std::cos(kTwoPi * phase_);
    step_sin_ = std::sin(kTwoPi * (rate / fs_));
    step_cos_ = std::cos(kTwoPi * (rate / fs_));
  }
}

void ReverbEngine::snap_glides() {
  glide_left_ = 0;
  density_ = density_target_;
  er_level_ = er_level_target_;
  width_ = width_target_;
  diffusion_coef_ = diffusion_coef_target_;
  stereo_in_ = stereo_in_target_;
  fat_ = fat_target_;
  net_mod_ = net_mod_target_;
  comb_depth_ = comb_depth_target_;
  dc_cut_ = dc_cut_target_;
  tone_low_ = tone_low_target_;
  tone_high_ = tone_high_target_;
  tone_coef_ = tone_coef_target_;
  c_hi_ = c_hi_target_;
  c_lo_ = c_lo_target_;
  net_gain_ = net_gain_target_;
  net_high_ = net_high_target_;
  net_low_ = net_low_target_;
  comb_gain_ = comb_gain_target_;
  comb_high_ = comb_high_target_;
  reads_ = reads_from_ = reads_target_;
  reads_fade_ = 1.0f;
  predelay_ = predelay_from_ = predelay_target_;
  predelay_fade_ = 1.0f;
}

void ReverbEngine::glide() {
  if (glide_left_ <= 0) return;
  if (--glide_left_ == 0) {
    // Within a hair of the targets by now: land on them. The reads keep
    // their own cross-fades.
    const Reads reads = reads_, from = reads_from_;
    const float fade = reads_fade_, predelay = predelay_, predelay_from = predelay_from_, pfade = predelay_fade_;
    snap_glides();
    reads_ = reads, reads_from_ = from, reads_fade_ = fade;
    predelay_ = predelay, predelay_from_ = predelay_from, predelay_fade_ = pfade;
    return;
  }
  const float c = glide_coef_;
  auto go = [c](float& v, float target) { v += (target - v) * c; };
  go(density_, density_target_);
  go(er_level_, er_level_target_);
  go(width_, width_target_);
  go(diffusion_coef_, diffusion_coef_target_);
  go(stereo_in_, stereo_in_target_);
  go(fat_, fat_target_);
  go(net_mod_, net_mod_target_);
  go(comb_depth_, comb_depth_target_);
  go(dc_cut_, dc_cut_target_);
  go(tone_low_, tone_low_target_);
  go(tone_high_, tone_high_target_);
  go(tone_coef_, tone_coef_target_);
  go(c_hi_, c_hi_target_);
  go(c_lo_, c_lo_target_);
  for (int j = 0; j < 8; ++j) {
    go(net_gain_[j], net_gain_target_[j]);
    go(net_high_[j], net_high_target_[j]);
    go(net_low_[j], net_low_target_[j]);
    go(comb_gain_[j], comb_gain_target_[j]);
    go(comb_high_[j], comb_high_target_[j]);
  }
}

void ReverbEngine::reset() {
  // Lines that nothing has run through since they were built or last
  // cleared are zero already: clearing them again would write every page of
  // a kind that was never played.
  if (!fresh_) {
    main_predelay_.clear();
    side_predelay_.clear();
    early_a_.clear();
    early_b_.clear();
    for (auto& a : input_allpass_) a.line.clear();
    for (auto& l : network_) l.clear();
    std::fill(comb_ring_, comb_ring_ + 8 * comb_stride_, 0.0f);
    comb_write_ = 0;
    for (auto& l : pair_left_) l.clear();
    for (auto& l : pair_right_) l.clear();
  }
  side_ = 0.0f;
  net_a_.fill(0.0f);
  net_b_.fill(0.0f);
  net_q_.fill(0.0f);
  comb_s_.fill(0.0f);
  comb_z_.fill(0.0f);
  for (auto& v : voices_) tonewright::fx::grain_shifter_clear(v);
  // The shimmer's filters too: what they hold would feed back into the
  // emptied tank.
  shimmer_hp_ = shimmer_lp_ = shimmer_out_ = 0.0f;
  shimmer_feedback_ = 0.0f;
  tonewright::fx::vintage_machine_reset(machine_);
  snap_glides();
  fresh_ = true;
  gain_snaps_ = true;
}

StereoSample ReverbEngine::process(float left, float right, float mix) {
  const ReverbParams& p = stored_;
  if (pending_ < 0) {
    if (fade_ < 1.0f) fade_ = std::min(fade_ + fade_step_, 1.0f);
  } else {
    fade_ -= fade_step_;
    if (fade_ <= 0.0f) {
      fade_ = 0.0f;
      const auto next = static_cast<ReverbType>(pending_);
      pending_ = -1;
      configure(next);
      // A running switch keeps gliding to the new type's level.
      gain_snaps_ = false;
      update(stored_);
      // The new type's lines start empty: its input rises with the fade so
      // that nothing enters them with a step.
      ramp_ = 0.0f;
    }
  }
  fresh_ = false;
  gain_snaps_ = false;
  glide();
  if (reads_fade_ >= 1.0f && !(reads_ == reads_target_)) {
    reads_from_ = reads_;
    reads_ = reads_target_;
    reads_fade_ = 0.0f;
  }
  if (predelay_fade_ >= 1.0f && predelay_ != predelay_target_) {
    predelay_from_ = predelay_;
    predelay_ = predelay_target_;
    predelay_fade_ = 0.0f;
  }
  // Weight of the new reads while a cross-fade runs (1 when none does).
  float reads_w = 1.0f, predelay_w = 1.0f;
  const bool reads_fading = reads_fade_ < 1.0f, predelay_fading = predelay_fade_ < 1.0f;
  if (reads_fading) {
    reads_fade_ = std::min(reads_fade_ + cross_fade_step_, 1.0f);
    reads_w = smooth(reads_fade_);
  }
  if (predelay_fading) {
    predelay_fade_ = std::min(predelay_fade_ + cross_fade_step_, 1.0f);
    predelay_w = smooth(predelay_fade_);
  }

  ramp_ = p.freeze ? std::max(ramp_ - ramp_step_, 0.0f) : std::min(ramp_ + ramp_step_, 1.0f);
  const float ramp = smooth(ramp_);
  const float l = ramp * left, r = ramp * right;

  const dsp::DelayLine::Tap& pre_now = predelay_tap(predelay_now_, predelay_);
  const dsp::DelayLine::Tap& pre_from = predelay_tap(predelay_from_tap_, predelay_fading ? predelay_from_ : predelay_);
  auto predelayed = [&](const dsp::DelayLine& line) {
    const float now = line.read_tap(pre_now);
    return predelay_fading ? mix_of(line.read_tap(pre_from), now, predelay_w) : now;
  };
  main_predelay_.write(0.5f * (l + r));
  // The side line always runs, so switching the stereo input on finds it filled.
  side_predelay_.write(0.5f * (l - r));
  side_ = stereo_in_ > 0.0f ? stereo_in_ * density_ * predelayed(side_predelay_) : 0.0f;
  const float x = predelayed(main_predelay_);

  const bool lx = type_ == ReverbType::Lx224;
  const float c = lx ? 0.125f : 0.25f;
  early_a_.write(l + c * r);
  early_b_.write(r + c * l);
  const TapTable taps = early_taps(type_);
  float sum_a = 0.0f, sum_b = 0.0f;
  const EarlyTaps& now_taps = early_taps_for(early_now_, reads_.size);
  const EarlyTaps& from_taps = early_taps_for(early_from_, reads_fading ? reads_from_.size : reads_.size);
  for (int k = 0; k < taps.count; ++k) {
    float a = early_a_.read_tap(now_taps.a[k]);
    float b = early_b_.read_tap(now_taps.b[k]);
    if (reads_fading) {
      a = mix_of(early_a_.read_tap(from_taps.a[k]), a, reads_w);
      b = mix_of(early_b_.read_tap(from_taps.b[k]), b, reads_w);
    }
    const float gain = taps.taps[k].gain;
    sum_a += gain * a;
    sum_b += (k % 2 == 1) ? -gain * b : gain * b;  // the 2nd, 4th ... taps are negated
  }
  const float h = er_level_ * 0.9f / (1.0f + c);
  const float er_left = h * sum_a, er_right = h * sum_b;
  const float t = x + 0.5f * (er_left + er_right);

  float wl = 0.0f, wr = 0.0f;
  if (lx) {
    const StereoSample o = tonewright::fx::vintage_machine_process(machine_, density_ * t, side_);
    wl = o.left, wr = o.right;
  } else {
    float u = t;
    input_allpasses(&u, 1);
    float v = density_ * u;
    if (type_ == ReverbType::Shimmer) v += shimmer_feedback_ * ramp;

    advance_phase();

    if (type_ == ReverbType::Plate || type_ == ReverbType::Moorer) {
      // The eight combs side by side, four lanes at a time: the delays, the
      // gathers of the Catmull-Rom reads, the filters, one interleaved write.
      // sin(2 pi (phase + 0.137 j)) by the angle sum: two calls instead of eight.
      const float s0 = phasor_sin_, c0 = phasor_cos_;
      alignas(16) float y[1][8];
      comb_reads(reads_, &s0, &c0, comb_write_, 1, y);
      if (reads_fading) {
        alignas(16) float old[1][8];
        comb_reads(reads_from_, &s0, &c0, comb_write_, 1, old);
        for (int j = 0; j < 8; ++j) y[0][j] = mix_of(old[0][j], y[0][j], reads_w);
      }
      const float side = side_;
      comb_feed(y, &v, &side, 1);
      float lo = 0.25f * (y[0][0] + y[0][2] + y[0][4] + y[0][6]);
      float ro = 0.25f * (y[0][1] + y[0][3] + y[0][5] + y[0][7]);
      pair_run(&lo, &ro, 1);
      wl = lo, wr = ro;
    } else {
      const float e = 4.0f * net_mod_ * phasor_sin_;
      std::array<float, 8> y{};
      for (int j = 0; j < 8; ++j) {
        const float swing = (j % 2 == 0) ? e : -e;
        auto line_read = [&](const Reads& at) {
          float delay = std::max(base_[j] * at.size - 1.0f + (at.frozen ? 0.0f : swing), 2.0f);
          if (at.frozen) delay = std::round(delay);
          return network_[j].read_cubic(delay);
        };
        float read = line_read(reads_);
        if (reads_fading) read = mix_of(line_read(reads_from_), read, reads_w);
        y[j] = net_gain_[j] * read;
      }
      const float mean = 0.25f * (y[0] + y[1] + y[2] + y[3] + y[4] + y[5] + y[6] + y[7]);
      for (int j = 0; j < 8; ++j) {
        const float xj = mean - y[j];
        net_a_[j] += (xj - net_a_[j]) * c_hi_;
        net_b_[j] += (xj - net_b_[j]) * c_lo_;
        const float injection = (j % 2 == 0) ? v + side_ : 0.9f * (v - side_);
        float w = injection + xj + (net_high_[j] - 1.0f) * (xj - net_a_[j]) + (net_low_[j] - 1.0f) * net_b_[j];
        if (warmth_ > 0.0f) {
          net_q_[j] += (w - net_q_[j]) * c_dc5_;
          w = dsp::warm_saturate(w - net_q_[j], warmth_);
        }
        network_[j].write(std::clamp(w, -8.0f, 8.0f));
      }
      wl = 0.25f * (y[0] + y[2] + y[4] + y[6]);
      wr = 0.25f * (y[1] + y[3] + y[5] + y[7]);

      if (type_ == ReverbType::Shimmer) {
        const float mono = 0.5f * (wl + wr);
        shimmer_hp_ += (mono - shimmer_hp_) * shimmer_hp_coef_;
        shimmer_lp_ += ((mono - shimmer_hp_) - shimmer_lp_) * shimmer_lp_coef_;
        const float o1 = tonewright::fx::grain_shifter_process(voices_[0], shimmer_lp_);
        const float o2 = tonewright::fx::grain_shifter_process(voices_[1], shimmer_lp_);
        float blend = 0.7f * o1 + 0.3f * o2;
        if (fat_ > 0.0f) {
          const float o3 = tonewright::fx::grain_shifter_process(voices_[2], shimmer_lp_);
          blend = mix_of(blend, 0.45f * o3 + 0.5f * o1 + 0.2f * o2, fat_);
        }
        shimmer_out_ += (blend - shimmer_out_) * shimmer_out_coef_;
        shimmer_feedback_ = dsp::tanh7(0.8f * shimmer_out_);
      }
    }
  }

  return output_stage(wl, wr, er_left, er_right, mix * smooth(fade_));
}

StereoSample ReverbEngine::output_stage(float wl, float wr, float er_left, float er_right, float mix_fade) {
  const float q = 0.5f / (1.6f * std::max(gain_, 0.001f));
  float ol = wl + q * er_left, orr = wr + q * er_right;
  if (tone_low_ > 0.0f || tone_high_ > 0.0f) {
    tone_left_ += (ol - tone_left_) * tone_coef_;
    tone_right_ += (orr - tone_right_) * tone_coef_;
    // Low-pass: the filter's output; low cut: the input less it.
    ol += tone_low_ * (tone_left_ - ol) - tone_high_ * tone_left_;
    orr += tone_low_ * (tone_right_ - orr) - tone_high_ * tone_right_;
  } else {
    tone_left_ = ol, tone_right_ = orr;
  }
  const float mid = 0.5f * (ol + orr), side = 0.5f * (ol - orr);
  const float g = mix_fade * 1.6f * gain_;
  gain_ += (gain_target_ - gain_) * 0.001f;
  return {g * (mid + width_ * side), g * (mid - width_ * side)};
}

}  // namespace caverla::reverb
