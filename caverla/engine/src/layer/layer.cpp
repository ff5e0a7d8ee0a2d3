#include "caverla/engine/src/layer/layer.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::layer {

Layer::Layer(float rate)
    : rate_(rate),
      reverb_(rate),
      echo_(tonewright::fx::echo_new(rate)),
      player_(rate),
      t246_(rate),
      l480_(rate),
      l224_(rate),
      rev7_(rate),
      p80_(rate),
      mv4_(rate),
      fade_step_(1.0f / std::max(0.01f * rate, 1.0f)),
      mix_coef_(dsp::smoothing(0.01f, rate)),
      attack_(dsp::smoothing(0.005f, rate)),
      release_(dsp::smoothing(0.3f, rate)) {}

void Layer::apply(const LayerSettings& s) {
  if (!s.on && !active_) return;
  player_.update(s.ir);
  reverb::ReverbParams r = s.reverb;
  r.warm = warmth_;
  reverb_.update(r);
  tonewright::fx::echo_configure(echo_, s.echo, dsp::clamp_finite(s.tempo, 1.0f, 999.0f, 120.0f));
  t246_.update(s.t246, warmth_);
  l480::L480Params l480 = s.l480;
  l480.warmth = warmth_;
  l480_.update(l480);
  l224::L224Params l224 = s.l224;
  l224.warmth = warmth_;
  l224_.update(l224);
  rev7::Rev7Params rev7 = s.rev7;
  rev7.warmth = warmth_;
  rev7_.update(rev7);
  p80_.update(s.p80, warmth_);
  mv4::Mv4Params mv4 = s.mv4;
  mv4.warmth = warmth_;
  mv4_.update(mv4);
  for (int k = 0; k < kKindCount; ++k) {
    const float percent = k == static_cast<int>(LayerKind::Echo) ? s.echo.mix : s.mixPercent[k];
    mix_target_[k] = dsp::clamp_finite(percent / 100.0f, 0.0f, 1.0f, 0.0f);
  }
  duck_ = dsp::clamp_finite(s.duck / 100.0f, 0.0f, 1.0f, 0.0f);
  const float release_s = dsp::clamp_finite(s.duckReleaseMs, 20.0f, 3000.0f, 300.0f) / 1000.0f;
  release_ = dsp::smoothing(release_s, rate_);
  if (!mixes_initialised_) {
    mix_ = mix_target_;
    mixes_initialised_ = true;
  }
}

void Layer::reset_kind(LayerKind kind) {
  switch (kind) {
    case LayerKind::Reverb: reverb_.reset(); break;
    case LayerKind::Echo: tonewright::fx::echo_reset(echo_); break;
    case LayerKind::Ir: player_.reset(); break;
    case LayerKind::T246: t246_.reset(); break;
    case LayerKind::L480: l480_.reset(); break;
    case LayerKind::L224: l224_.reset(); break;
    case LayerKind::Rev7: rev7_.reset(); break;
    case LayerKind::P80: p80_.reset(); break;
    case LayerKind::Mv4: mv4_.reset(); break;
    default: break;
  }
}

tonewright::fx::StereoSample Layer::run_unit(LayerKind kind, float l, float r) {
  switch (kind) {
    case LayerKind::T246: return t246_.process(l, r);
    case LayerKind::L480: return l480_.process(l, r);
    case LayerKind::L224: return l224_.process(l, r);
    case LayerKind::Rev7: return rev7_.process(l, r);
    case LayerKind::P80: return p80_.process(l, r);
    case LayerKind::Mv4: return mv4_.process(l, r);
    default: return {};  // reverb, echo and ir are not units
  }
}

void Layer::reset() {
  reverb_.reset();
  tonewright::fx::echo_reset(echo_);
  player_.reset();
  t246_.reset();
  l480_.reset();
  l224_.reset();
  rev7_.reset();
  p80_.reset();
  mv4_.reset();
  active_ = false;
  mixes_initialised_ = false;
  fade_ = 0.0f;
}

float vintage_colour(float x, float warmth) {
  const float q = std::clamp((warmth - 0.15f) / 2.35f, 0.0f, 1.0f);
  if (!(warmth > 0.0f) || !(q > 0.0f)) return x;
  const float w = std::sqrt(q);
  const float g = 1.0f + 8.0f * w;
  const float b = 0.08f + 0.22f * w;
  const float tb = dsp::tanh7(b);
  // Scaled so that 0.25 maps to 0.25 whatever the drive; the bias bends it unevenly.
  const float n = 0.25f / (dsp::tanh7(b + 0.25f * g) - tb);
  return n * (dsp::tanh7(b + g * x) - tb);
}

LayerOutput Layer::process(float xl, float xr, bool on, LayerKind kind) {
  LayerOutput out{xl, xr, 0.0f, 0.0f, 1.0f};
  if (!active_) {
    if (!on) return out;
    active_ = true;
    kind_ = kind;
    fade_ = 0.0f;
  }
  const float target = on && kind == kind_ ? 1.0f : 0.0f;
  if (target > fade_) fade_ = std::min(fade_ + fade_step_, 1.0f);
  else if (fade_ > target) fade_ = std::max(fade_ - fade_step_, 0.0f);
  if (target == 0.0f && fade_ <= 0.0f) {
    reset_kind(kind_);
    if (!on) {
      active_ = false;
      return out;
    }
    kind_ = kind;
    kind_input_ = 0.0f;
  }
  for (int k = 0; k < kKindCount; ++k) mix_[k] += mix_coef_ * (mix_target_[k] - mix_[k]);

  const float in_left = xl, in_right = xr;
  if (kind_input_ < 1.0f) {
    kind_input_ = std::min(kind_input_ + fade_step_, 1.0f);
    const float rise = kind_input_ * kind_input_ * (3.0f - 2.0f * kind_input_);
    xl *= rise;
    xr *= rise;
  }
  float cl = xl, cr = xr;
  if (kind_ != LayerKind::Echo && kind_ != LayerKind::Ir) {
    cl = vintage_colour(xl, warmth_);
    cr = vintage_colour(xr, warmth_);
  }

  const float mix = std::clamp(mix_[static_cast<int>(kind_)], 0.0f, 1.0f);
  float wl = 0.0f, wr = 0.0f, keep = 1.0f;
  switch (kind_) {
    case LayerKind::Reverb: {
      const auto w = reverb_.process(cl, cr, mix);
      wl = w.left, wr = w.right;
      keep = std::min(1.0f, 2.0f * (1.0f - mix));
      break;
    }
    case LayerKind::Echo: {
      const auto w = tonewright::fx::echo_process(echo_, xl, xr);
      wl = w.left * mix, wr = w.right * mix;
      keep = std::min(1.0f, 2.0f * (1.0f - mix));
      break;
    }
    case LayerKind::Ir: {
      // The player mixes its own dry and wet; report the wet it adds and the
      // dry it really keeps, so that a fully wet engine is not wet minus dry.
      const ir::IrPlayerParts p = player_.process_parts(xl, xr);
      wl = p.wet_left, wr = p.wet_right, keep = p.dry;
      break;
    }
    default: {
      const tonewright::fx::StereoSample w = run_unit(kind_, cl, cr);
      wl = w.left * mix, wr = w.right * mix;
      keep = std::min(1.0f, 2.0f * (1.0f - mix));
      break;
    }
  }
  if (!std::isfinite(wl) || !std::isfinite(wr)) {
    // Whatever went wrong inside, the kind's feedback must not keep it: it
    // starts again from silence.
    reset_kind(kind_);
    wl = wr = 0.0f;
  }

  if (duck_ > 0.0f) {
    const float p = std::max(std::fabs(in_left), std::fabs(in_right));
    envelope_ += (p - envelope_) * (p > envelope_ ? attack_ : release_);
    const float t = std::clamp((20.0f * std::log10(std::max(envelope_, 0.000001f)) + 40.0f) / 16.0f, 0.0f, 1.0f);
    const float g = std::pow(10.0f, -24.0f * duck_ * t / 20.0f);
    duck_gain_ += (g - duck_gain_) * attack_;
  } else {
    duck_gain_ = 1.0f;
  }
  // The 10 ms fade with level ends, so that its corners do not splatter.
  const float f = fade_ * fade_ * (3.0f - 2.0f * fade_);
  out.wet_left = wl * duck_gain_ * f;
  out.wet_right = wr * duck_gain_ * f;
  out.dry_keep = 1.0f - f * (1.0f - keep);
  return out;
}

IrInstallResult Layer::install_ir(std::string reference, std::unique_ptr<ir::PreparedIr> impulse) {
  IrInstallResult result;
  if (impulse && std::fabs(impulse->rate - rate_) > 0.5f) {
    result.given_back = true;
    result.reference = std::move(reference);
    result.impulse = std::move(impulse);
    return result;
  }
  result.impulse = player_.install(std::move(impulse));
  result.reference = std::move(reference_);
  reference_ = std::move(reference);
  return result;
}

}  // namespace caverla::layer
