#include "caverla/engine/src/layer/layer.h"

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::layer {
namespace {

// The document's 0..128 controls as fractions.
float scaled(float v) { return dsp::clamp_finite(v / 128.0f, 0.0f, 1.0f, 0.5f); }

tonewright::fx::EchoSettings echo_settings(const EchoSettings& e) {
  tonewright::fx::EchoSettings f;
  f.timeS = e.timeS;
  f.feedback = e.feedback;
  f.wetTone = e.wetTone;
  f.feedbackTone = e.feedbackTone;
  f.taps = e.taps;
  f.mix = e.mix;
  f.panSpeed = e.panSpeed;
  f.leftCount = e.leftCount;
  f.rightCount = e.rightCount;
  f.div = e.div;
  f.leftDiv = e.leftDiv;
  f.rightDiv = e.rightDiv;
  f.pan = static_cast<tonewright::fx::EchoPan>(e.pan);
  f.first = static_cast<tonewright::fx::EchoFirst>(e.first);
  f.sync = e.sync;
  f.pattern = e.pattern;
  f.pingPong = e.pingPong;
  return f;
}

}  // namespace

ir::IrParams ir_params(const IrSettings& s) {
  ir::IrParams p;
  p.mix = s.mix;
  // The panel's range: a stored file cannot boost the impulse beyond what its control offers.
  p.level = dsp::clamp_finite(s.level, -24.0f, 24.0f, 0.0f);
  p.lowCut = s.lowCut;
  p.highCut = s.highCut;
  p.delay = s.delay;
  p.width = s.width;
  p.start = s.start;
  p.length = s.length;
  p.fade = s.fade;
  p.reverse = s.reverse;
  p.on = true;  // the record's own switch is not the IR path's business
  return p;
}

LayerSettings layer_settings(const LayerParams& l, float tempo) {
  LayerSettings s;
  s.on = l.on;
  s.ir = ir_params(l.ir);
  const ReverbSettings& r = l.reverb;
  s.reverb.predelayMs = r.predelayMs;
  s.reverb.timeS = r.timeS;
  s.reverb.size = scaled(r.size);
  s.reverb.diffusion = scaled(r.diffusion);
  s.reverb.density = scaled(r.density);
  s.reverb.erLevel = scaled(r.erLevel);
  s.reverb.modDepth = scaled(r.modDepth);
  s.reverb.modRate = r.modRate;
  s.reverb.width = scaled(r.width);
  s.reverb.tone = r.tone;
  s.reverb.hiDamp = scaled(r.hiDamp);
  s.reverb.loDamp = scaled(r.loDamp);
  s.reverb.shimmerPitch = r.shimmerPitch;
  s.reverb.lxBits = r.lxBits;
  s.reverb.kind = static_cast<std::uint8_t>(r.kind);
  s.reverb.freeze = r.freeze;
  s.reverb.stereoIn = r.stereoIn;
  s.reverb.shimmerFat = r.shimmerFat;
  s.echo = echo_settings(l.echo);
  s.l480 = l480::l480_params(l.l480, 0.0f);
  s.l224 = l224::l224_params(l.l224, 0.0f);
  s.rev7 = rev7::rev7_params(l.rev7, 0.0f);
  s.p80 = p80::p80_params(l.p80);
  s.mv4 = mv4::mv4_params(l.mv4, 0.0f);
  s.mixPercent[static_cast<int>(LayerKind::Reverb)] = l.reverbMix;
  s.mixPercent[static_cast<int>(LayerKind::Echo)] = l.echo.mix;
  s.mixPercent[static_cast<int>(LayerKind::Ir)] = l.ir.mix;
  s.mixPercent[static_cast<int>(LayerKind::T246)] = l.t246Mix;
  s.mixPercent[static_cast<int>(LayerKind::L480)] = l.l480Mix;
  s.mixPercent[static_cast<int>(LayerKind::L224)] = l.l224Mix;
  s.mixPercent[static_cast<int>(LayerKind::Rev7)] = l.rev7Mix;
  s.mixPercent[static_cast<int>(LayerKind::P80)] = l.p80Mix;
  s.mixPercent[static_cast<int>(LayerKind::Mv4)] = l.mv4Mix;
  s.duck = l.duck;
  s.duckReleaseMs = l.duckReleaseMs;
  s.tempo = tempo;
  s.t246 = l.t246;
  return s;
}

}  // namespace caverla::layer
