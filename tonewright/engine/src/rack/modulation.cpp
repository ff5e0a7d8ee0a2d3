#include "tonewright/engine/src/rack/modulation.h"

#include <algorithm>
#include <cmath>

namespace tonewright::rack {
namespace {

StereoSample crossfade(StereoSample dry, StereoSample wet, float m) {
  return {dry.left * (1.0f - m) + wet.left * m, dry.right * (1.0f - m) + wet.right * m};
}

}  // namespace

FlangerParams flanger_params(const FxSettings& s) {
  return {s.flangerRate, s.flangerDepth / 128.0f, s.flangerOffset, s.flangerFeedback / 63.0f,
          s.flangerMix / 100.0f};
}

StereoSample flanger_process(StereoModDelay& delay, const FlangerParams& p, StereoSample x) {
  StereoSample y =
      modulated_delay_process(delay, x.left, x.right, p.rate, p.amount, p.offset, p.feedback);
  return crossfade(x, y, p.mix);
}

VibratoState vibrato_new(float rate) {
  VibratoState v;
  const auto n = static_cast<std::size_t>(0.012f * rate) + 4;
  v.left.prepare(n);
  v.right.prepare(n);
  return v;
}

VibratoParams vibrato_params(const FxSettings& s) {
  return {std::max(s.vibratoRate, 0.001f), s.vibratoDepth / 128.0f * 0.006f, s.vibratoMix / 100.0f};
}

float vibrato_advance(VibratoState& v, const VibratoParams& p, float sr) {
  const float ph = v.phase;
  v.phase = ph + p.rate / sr;
  if (v.phase >= 1.0f) v.phase -= 1.0f;
  return ph;
}

StereoSample vibrato_process(VibratoState& v, const VibratoParams& p, float sr, StereoSample x) {
  v.left.push(x.left);
  v.right.push(x.right);
  const float ph = vibrato_advance(v, p, sr);
  const float sl = std::sin(kTwoPi * ph);
  const float sr_ = std::sin(kTwoPi * std::fmod(ph + 0.25f, 1.0f));
  auto read = [&](const DelayRing& ring, float s) {
    const float top = static_cast<float>(ring.length) - 2.0f;
    return ring.read_linear(std::min(top, std::max(1.0f, (s + 1.0f) * p.depth_s * sr)));
  };
  return crossfade(x, {read(v.left, sl), read(v.right, sr_)}, p.mix);
}

int phaser_stage_count(float setting) {
  const float r = std::round(setting);
  if (!(r >= 2.0f)) return 2;
  return std::min(12, static_cast<int>(r) & ~1);
}

PhaserParams phaser_params(const FxSettings& s) {
  PhaserParams p;
  p.step = s.phaserRate * 32.0f;
  p.depth = s.phaserDepth / 128.0f;
  p.offset = s.phaserOffset / 360.0f;
  p.feedback = std::clamp(s.phaserFeedback / 63.0f, -0.9f, 0.9f);
  p.stages = phaser_stage_count(s.phaserStages);
  p.mix = s.phaserMix / 100.0f;
  return p;
}

void phaser_advance(PhaserState& ph, const PhaserParams& p, float sr) {
  if (ph.counter == 0) {
    const float top = 0.45f * sr;
    float pr = std::fmod(ph.phase + p.offset, 1.0f);
    if (pr < 0.0f) pr += 1.0f;
    const std::array<float, 2> s = {std::sin(kTwoPi * ph.phase), std::sin(kTwoPi * pr)};
    for (int ch = 0; ch < 2; ++ch) {
      const float f =
          std::clamp(912.14038f * std::exp2(0.5f * 5.022368f * p.depth * s[ch]), 20.0f, top);
      const float t = std::tan(kPi * f / sr);
      ph.coefficient[ch] = (t - 1.0f) / (t + 1.0f);
    }
    ph.phase = std::fmod(ph.phase + p.step / sr, 1.0f);
    if (ph.phase < 0.0f) ph.phase += 1.0f;
    ph.counter = 31;
  } else {
    --ph.counter;
  }
}

StereoSample phaser_process(PhaserState& ph, const PhaserParams& p, float sr, StereoSample x) {
  phaser_advance(ph, p, sr);
  std::array<float, 2> in = {x.left, x.right};
  for (int ch = 0; ch < 2; ++ch) {
    const float a = ph.coefficient[ch];
    float v = in[ch] + p.feedback * ph.feedback_memory[ch];
    for (int k = 0; k < p.stages; ++k) {
      PhaserStage& st = ph.stages[ch][k];
      const float y = a * v + st.in - a * st.out;
      st.in = v;
      st.out = y;
      v = y;
    }
    ph.feedback_memory[ch] = std::fabs(v) < 1e-20f ? 0.0f : v;
    in[ch] = v;
  }
  return crossfade(x, {in[0], in[1]}, p.mix);
}

TremoloParams tremolo_params(const FxSettings& s) {
  return {std::max(s.tremoloRate, 0.001f), s.tremoloDepth / 128.0f, s.tremoloMix / 100.0f};
}

float tremolo_advance(float& phase, const TremoloParams& p, float sr) {
  const float ph = phase;
  phase = ph + p.rate / sr;
  if (phase >= 1.0f) phase -= 1.0f;
  return ph;
}

StereoSample tremolo_process(float& phase, const TremoloParams& p, float sr, StereoSample x) {
  const float ph = tremolo_advance(phase, p, sr);
  const float g = 1.0f - p.depth * (0.5f + 0.5f * std::sin(kTwoPi * ph));
  return crossfade(x, {x.left * g, x.right * g}, p.mix);
}

}  // namespace tonewright::rack
