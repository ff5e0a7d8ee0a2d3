// The rack's chorus in six types (classic, three Juno types, ensemble,
// solina) and the sine-modulated stereo delay that the classic chorus and
// the flanger share.
#pragma once

#include <array>
#include <cstdint>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/rack/filters.h"
#include "tonewright/engine/src/rack/fx_settings.h"
#include "tonewright/engine/src/rack/ring.h"

namespace tonewright::rack {

using fx::StereoSample;

struct StereoModDelay {
  DelayRing left, right;
  float base_ms = 0.0f, depth_ms = 0.0f;
  float phase = 0.0f;
  float rate = 0.0f;
};

StereoModDelay stereo_delay_new(float rate, float base_ms, float depth_ms);

// One sample through the modulated delay: LFO at `rate_hz`, `amount` 0..1 of
// the depth, the right channel `offset_deg` behind, `feedback` within +-0.95.
// One sample of the delay's sweep, as processing a sample moves it.
void modulated_delay_advance(StereoModDelay& d, float rate_hz);
StereoSample modulated_delay_process(StereoModDelay& delay, float left, float right, float rate_hz,
                                     float amount, float offset_deg, float feedback);

struct JunoChorus {
  DelayRing ring;
  OnePole input, out_left, out_right;
  float phase_a = 0.0f, phase_b = 0.0f;
  float rate = 0.0f;
};

struct EnsembleChorus {
  std::array<DelayRing, 3> lines;
  OnePole input;
  std::array<float, 3> slow{0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
  std::array<float, 3> fast{0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
  float rate = 0.0f;
};

struct SolinaChorus {
  DelayRing ring;
  OnePole input;
  float slow = 0.0f, fast = 0.25f;
  float rate = 0.0f;
};

struct ChorusState {
  StereoModDelay classic;
  JunoChorus juno;
  EnsembleChorus ensemble;
  SolinaChorus solina;
};

ChorusState chorus_new(float rate);

// Values derived once per block from the settings.
struct ChorusParams {
  std::uint8_t mode = 0;
  float depth = 0.0f, mix = 0.0f;
  float rate = 0.0f, offset = 0.0f, feedback = 0.0f;  // classic
  float slow = 0.0f;                                  // ensemble and solina
  float ensemble_fast = 0.0f, ensemble_base = 0.0f;
  float solina_fast = 0.0f, solina_tap_offset = 0.0f;
};

ChorusParams chorus_params(const FxSettings& s);

StereoSample chorus_process(ChorusState& chorus, const ChorusParams& p, StereoSample x);

}  // namespace tonewright::rack
