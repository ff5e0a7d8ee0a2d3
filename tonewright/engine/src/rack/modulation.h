// The rack's four modulation effects: flanger (a short modulated delay with
// feedback), vibrato (a swept delay without it), phaser (chains of first-order
// allpasses swept by a sine) and tremolo (sine amplitude modulation).
#pragma once

#include <array>
#include <cstdint>

#include "tonewright/engine/src/rack/chorus.h"

namespace tonewright::rack {

struct FlangerParams {
  float rate = 0, amount = 0, offset = 0, feedback = 0, mix = 0;
};
FlangerParams flanger_params(const FxSettings& s);
inline StereoModDelay flanger_new(float rate) { return stereo_delay_new(rate, 2.0f, 2.6f); }
StereoSample flanger_process(StereoModDelay& delay, const FlangerParams& p, StereoSample x);

struct VibratoState {
  DelayRing left, right;
  float phase = 0.0f;
};
struct VibratoParams {
  float rate = 0, depth_s = 0, mix = 0;
};
VibratoState vibrato_new(float rate);
VibratoParams vibrato_params(const FxSettings& s);
// One sample of the sweep (returns the phase the sample reads at).
float vibrato_advance(VibratoState& v, const VibratoParams& p, float sample_rate);
StereoSample vibrato_process(VibratoState& v, const VibratoParams& p, float sample_rate,
                             StereoSample x);

struct PhaserStage {
  float in = 0.0f, out = 0.0f;
};
struct PhaserState {
  std::array<std::array<PhaserStage, 12>, 2> stages{};
  std::array<float, 2> feedback_memory{};
  std::array<float, 2> coefficient{};
  std::uint32_t counter = 0;
  float phase = 0.0f;
};
struct PhaserParams {
  float step = 0, depth = 0, offset = 0, feedback = 0, mix = 0;
  int stages = 2;
};
PhaserParams phaser_params(const FxSettings& s);
// Stage count from the setting: nearest even number 2..12.
int phaser_stage_count(float setting);
// One sample of the sweep and its every-32-samples coefficients.
void phaser_advance(PhaserState& ph, const PhaserParams& p, float sample_rate);
StereoSample phaser_process(PhaserState& ph, const PhaserParams& p, float sample_rate,
                            StereoSample x);

struct TremoloParams {
  float rate = 0, depth = 0, mix = 0;
};
TremoloParams tremolo_params(const FxSettings& s);
// One sample of the sweep (returns the phase the sample reads at).
float tremolo_advance(float& phase, const TremoloParams& p, float sample_rate);
StereoSample tremolo_process(float& phase, const TremoloParams& p, float sample_rate,
                             StereoSample x);

}  // namespace tonewright::rack
