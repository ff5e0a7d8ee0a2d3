// The rack's shaping stages: distortion (tanh blended with a hard clip),
// lofi (sample-and-hold with bit reduction and a two-pole tone filter), wah
// (a band-pass swept by a sine or held) and the five-band equaliser.
#pragma once

#include <array>
#include <cstdint>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/rack/filters.h"
#include "tonewright/engine/src/rack/fx_settings.h"

namespace tonewright::rack {

using fx::StereoSample;

struct DistParams {
  float gain = 1, offset = 0, curve = 0, mix = 1, level = 1;
  float rest = 0;  // the shaper's output for silence
};
DistParams dist_params(const FxSettings& s);
StereoSample dist_process(const DistParams& p, StereoSample x);

struct LofiState {
  float phase = 1.0f;
  StereoSample held;
  float cached_tone = -1.0f;
  std::array<std::array<OnePole, 2>, 2> filters{};  // per channel, two in series
};
struct LofiParams {
  float step = 1, levels = 128, tone = 6000, mix = 1;
};
LofiParams lofi_params(const FxSettings& s, float sample_rate);
StereoSample lofi_process(LofiState& lofi, const LofiParams& p, float sample_rate, StereoSample x);

struct WahState {
  float phase = 0.0f;
  Svf left, right;
};
struct WahParams {
  std::uint8_t mode = 0;
  float rate = 1, depth = 0, cutoff = 1000, q = 5, mix = 1;
};
WahState wah_new(float sample_rate);
WahParams wah_params(const FxSettings& s);
StereoSample wah_process(WahState& wah, const WahParams& p, float sample_rate, StereoSample x);

struct EqParams {
  // Low gain and frequency, three peaks of gain, frequency and Q, high gain
  // and frequency: the 13 values the coefficients come from.
  std::array<float, 13> bands{};
  float mix = 1;
};
struct EqState {
  std::array<std::array<Biquad, 5>, 2> sections{};
  bool cache_valid = false;
  std::array<float, 13> cached{};
};
EqParams eq_params(const FxSettings& s);
StereoSample eq_process(EqState& eq, const EqParams& p, float sample_rate, StereoSample x);

}  // namespace tonewright::rack
