// The guitar rig: a drive pedal (nine types), a preamp of one to four gain
// stages (twelve models), tone stack, sag, a power stage that compresses each
// half-wave, speaker saturation and a 512-tap cabinet. The pedal to the power
// stage run at four times the sample rate.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/rack/cabinet.h"
#include "tonewright/engine/src/rack/cookbook.h"
#include "tonewright/engine/src/rack/fx_settings.h"

namespace tonewright::rack {

struct AmpParams {
  float drive = 64, pedalDrive = 40, pedalTone = 0, pedalLevel = 0;
  float bass = 0, mid = 0, treble = 0, presence = 0;
  float depth = 40, master = 96, sag = 64, speaker = 40, gate = 0, out = 0;
  std::uint8_t model = 0, pedal = 0, cab = 3, cascade = 1;
};

AmpParams amp_params(const FxSettings& s);

// The rational tanh of the pedals and the speaker: reaches exactly +-1 at +-3.
inline float soft_sat(float v) {
  v = std::clamp(v, -3.0f, 3.0f);
  return v * (27.0f + v * v) / (27.0f + 9.0f * v * v);
}

struct OnePoleHighPass {
  float lp = 0.0f, k = 1.0f;
  float process(float x) {
    lp += (x - lp) * k;
    return x - lp;
  }
};

struct DcBlocker {
  float x1 = 0.0f, y1 = 0.0f, c = 0.0f;
  float process(float x) {
    const float y = c * y1 + x - x1;
    x1 = x;
    y1 = y;
    return y;
  }
};

struct AmpChannel {
  std::array<CookbookBiquad, 2> up, down;
  CookbookBiquad pedal_highpass, pedal_mid, pedal_lowpass, bright, voicing, pre_lowpass;
  CookbookBiquad bass, mid, treble;
  CookbookBiquad lowpass_12k5, presence, depth;
  OnePoleHighPass input_coupling;
  std::array<OnePoleHighPass, 3> interstage;
  OnePoleHighPass output_highpass;
  DcBlocker dc_a, dc_b;
  float sag = 1.0f;
};

struct Amp {
  float rate = 48000.0f;
  CabConvolver cab_left, cab_right;
  CabinetResponse user_response{};
  bool user_loaded = false;
  std::uint8_t active_cab = 255;
  std::array<AmpChannel, 2> channels;
  float gate_env = 0.0f, gate_gain = 1.0f;
  float pedal_dc = 0.0f;
  float out_gain = 1.0f, out_target = 1.0f;
  // Derived by the configuration.
  float pedal_level_gain = 1.0f, stage_gain = 1.0f, sag_attack = 0.0f, sag_release = 0.0f;
  int stages = 1;
  AmpParams configured;
};

// Builds the stage for `rate` with cabinet 3 ("v30") and the default record.
Amp amp_new(float rate);

// Recomputes every coefficient from `p`; filter states, envelopes and sag
// are kept. Selects the record's cabinet when it differs from the active one.
void amp_configure(Amp& amp, const AmpParams& p);

// One stereo sample; reconfigures first when any field of `p` differs from
// the configured record. Returns the wet pair; the caller mixes.
fx::StereoSample amp_process(Amp& amp, float left, float right, const AmpParams& p);

// `count` stereo samples through the rig, the wet pairs into `wet_left` and
// `wet_right` (which may be the inputs); the same result as `amp_process`
// sample by sample.
void amp_render(Amp& amp, const AmpParams& p, const float* in_left, const float* in_right, float* wet_left,
                float* wet_right, std::size_t count);

// One pedal sample minus the pedal's DC offset `dc`.
float pedal_shape(float x, const AmpParams& p, float dc);

// Puts cabinet `index`'s response into both convolvers and clears them.
void amp_select_cabinet(Amp& amp, std::uint8_t index);

// Stores a user cabinet response (mono samples at `sample_rate`), resampled
// to the stage's rate, cut to 512 taps and normalised. Runs on the audio
// thread without allocating; when the user cabinet is the one configured,
// the new response sounds at once.
void amp_load_user_cab_ir(Amp& amp, std::span<const float> samples, float sample_rate);

}  // namespace tonewright::rack
