#include "tonewright/engine/src/rack/tone.h"

#include <algorithm>
#include <cmath>

namespace tonewright::rack {
namespace {

float dist_shape(float v, float curve) {
  return std::tanh(v) * (1.0f - curve) + (std::clamp(v, -0.7f, 0.7f) / 0.7f) * curve;
}

}  // namespace

DistParams dist_params(const FxSettings& s) {
  DistParams p;
  p.gain = 1.0f + 24.0f * s.distDrive / 128.0f;
  p.offset = 0.25f * std::clamp(s.distAsym / 128.0f, 0.0f, 1.0f);
  p.curve = std::clamp(s.distCurve / 128.0f, 0.0f, 1.0f);
  p.mix = std::min(1.0f, s.distMix / 100.0f);
  p.level = std::pow(10.0f, s.distOutput / 20.0f);
  // The asymmetry bends the curve; what the shifted curve gives for silence
  // is a constant, taken off so silence stays silent.
  p.rest = dist_shape(p.offset, p.curve);
  return p;
}

StereoSample dist_process(const DistParams& p, StereoSample x) {
  auto one = [&](float in) {
    const float v = in * p.gain + p.offset;
    const float wet = (dist_shape(v, p.curve) - p.rest) / (1.0f + 0.12f * p.gain);
    return (wet * p.mix + in * (1.0f - p.mix)) * p.level;
  };
  return {one(x.left), one(x.right)};
}

LofiParams lofi_params(const FxSettings& s, float sample_rate) {
  LofiParams p;
  p.step = std::clamp(s.lofiRate / sample_rate, 1e-4f, 1.0f);
  p.levels = std::exp2(std::clamp(s.lofiBits, 1.0f, 16.0f) - 1.0f);
  p.tone = s.lofiTone;
  p.mix = std::min(1.0f, s.lofiMix / 100.0f);
  return p;
}

StereoSample lofi_process(LofiState& l, const LofiParams& p, float sr, StereoSample x) {
  l.phase += p.step;
  if (l.phase >= 1.0f) {
    l.phase -= std::floor(l.phase);
    auto quantize = [&](float v) { return std::round(std::clamp(v, -1.0f, 1.0f) * p.levels) / p.levels; };
    l.held = {quantize(x.left), quantize(x.right)};
  }
  if (std::fabs(p.tone - l.cached_tone) > 0.001f) {
    l.cached_tone = p.tone;
    const float k = 1.0f - std::exp(-kTwoPi * std::clamp(p.tone, 20.0f, 0.45f * sr) / sr);
    for (auto& channel : l.filters) {
      for (OnePole& f : channel) f.coefficient = k;
    }
  }
  const float yl = l.filters[0][1].low(l.filters[0][0].low(l.held.left));
  const float yr = l.filters[1][1].low(l.filters[1][0].low(l.held.right));
  return {yl * p.mix + x.left * (1.0f - p.mix), yr * p.mix + x.right * (1.0f - p.mix)};
}

WahState wah_new(float sample_rate) {
  WahState w;
  w.left = svf_new(sample_rate, Svf::kBandPass, 1000.0f, 5.0f);
  w.right = w.left;
  return w;
}

WahParams wah_params(const FxSettings& s) {
  WahParams p;
  p.mode = s.wahMode;
  p.rate = std::max(s.wahRate, 0.001f);
  p.depth = s.wahDepth;
  p.cutoff = s.wahCutoff;
  p.q = std::clamp(s.wahQ, 0.5f, 10.0f);
  p.mix = std::min(1.0f, s.wahMix / 100.0f);
  return p;
}

StereoSample wah_process(WahState& w, const WahParams& p, float sr, StereoSample x) {
  float fc = p.cutoff;
  if (p.mode != 1) {
    const float sw = std::sin(kTwoPi * w.phase);
    w.phase += p.rate / sr;
    if (w.phase >= 1.0f) w.phase -= 1.0f;
    fc = p.cutoff * std::exp2(p.depth * sw);
  }
  fc = std::clamp(fc, 20.0f, 0.45f * sr);
  for (Svf* f : {&w.left, &w.right}) {
    f->set_q(p.q);
    f->set_cutoff(fc);
  }
  const float bl = w.left.process(x.left);
  const float br = w.right.process(x.right);
  return {bl * p.mix + x.left * (1.0f - p.mix), br * p.mix + x.right * (1.0f - p.mix)};
}

EqParams eq_params(const FxSettings& s) {
  auto gain = [](float g) { return std::clamp(g, -24.0f, 24.0f); };
  auto peak_f = [](float f) { return std::clamp(f, 20.0f, 20000.0f); };
  auto q = [](float v) { return std::clamp(v, 0.1f, 10.0f); };
  EqParams p;
  p.bands = {gain(s.eqLowGain),  std::clamp(s.eqLowFreq, 20.0f, 1000.0f),
             gain(s.eqP1Gain),   peak_f(s.eqP1Freq), q(s.eqP1Q),
             gain(s.eqP2Gain),   peak_f(s.eqP2Freq), q(s.eqP2Q),
             gain(s.eqP3Gain),   peak_f(s.eqP3Freq), q(s.eqP3Q),
             gain(s.eqHighGain), std::clamp(s.eqHighFreq, 1000.0f, 20000.0f)};
  p.mix = std::min(1.0f, s.eqMix / 100.0f);
  return p;
}

StereoSample eq_process(EqState& eq, const EqParams& p, float sr, StereoSample x) {
  if (!eq.cache_valid || eq.cached != p.bands) {
    const auto& b = p.bands;
    for (auto& ch : eq.sections) {
      eq_band_coefficients(ch[0], kLowShelf, b[1], 0.707f, b[0], sr);
      eq_band_coefficients(ch[1], kPeaking, b[3], b[4], b[2], sr);
      eq_band_coefficients(ch[2], kPeaking, b[6], b[7], b[5], sr);
      eq_band_coefficients(ch[3], kPeaking, b[9], b[10], b[8], sr);
      eq_band_coefficients(ch[4], kHighShelf, b[12], 0.707f, b[11], sr);
    }
    eq.cached = p.bands;
    eq.cache_valid = true;
  }
  std::array<float, 2> io = {x.left, x.right};
  for (int c = 0; c < 2; ++c) {
    float y = io[c];
    for (Biquad& s : eq.sections[c]) y = s.process(y);
    io[c] = y * p.mix + io[c] * (1.0f - p.mix);
  }
  return {io[0], io[1]};
}

}  // namespace tonewright::rack
