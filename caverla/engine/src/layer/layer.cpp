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

namespace {

// The vintage curve's constants for one warmth, worked out once a stretch.
struct Colour {
  bool on = false;
  float g = 1, b = 0, tb = 0, n = 1;
  float operator()(float x) const { return on ? n * (dsp::tanh7(b + g * x) - tb) : x; }
};

Colour colour_for(float warmth) {
  Colour c;
  const float q = std::clamp((warmth - 0.15f) / 2.35f, 0.0f, 1.0f);
  if (!(warmth > 0.0f) || !(q > 0.0f)) return c;
  const float w = std::sqrt(q);
  c.on = true;
  c.g = 1.0f + 8.0f * w;
  c.b = 0.08f + 0.22f * w;
  c.tb = dsp::tanh7(c.b);
  // Scaled so that 0.25 maps to 0.25 whatever the drive; the bias bends it unevenly.
  c.n = 0.25f / (dsp::tanh7(c.b + 0.25f * c.g) - c.tb);
  return c;
}

}  // namespace

float vintage_colour(float x, float warmth) { return colour_for(warmth)(x); }

void Layer::process(const float* left, const float* right, float* wet_left, float* wet_right, float* dry_keep,
                    std::size_t n, bool on, LayerKind kind) {
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t m = std::min(kBlock, n - at);
    process_chunk(left + at, right + at, wet_left + at, wet_right + at, dry_keep + at, m, on, kind);
  }
}

void Layer::process_chunk(const float* xl, const float* xr, float* wl, float* wr, float* keep, std::size_t n, bool on,
                          LayerKind kind) {
  Scratch& s = *scratch_;
  std::size_t i = 0;
  // Set on the sample that ended one kind: its fade step is taken, and the
  // next kind starts on it.
  bool stepped = false;
  while (i < n) {
    if (!active_) {
      if (!on) {
        for (; i < n; ++i) wl[i] = 0.0f, wr[i] = 0.0f, keep[i] = 1.0f;
        return;
      }
      active_ = true;
      kind_ = kind;
      fade_ = 0.0f;
    }
    const std::size_t from = i;
    const float target = on && kind == kind_ ? 1.0f : 0.0f;
    // A mix whose step changes nothing stays where it is until its target moves.
    std::array<int, kKindCount> moving{};
    int moving_count = 0;
    for (int k = 0; k < kKindCount; ++k)
      if (mix_[k] + mix_coef_ * (mix_target_[k] - mix_[k]) != mix_[k]) moving[moving_count++] = k;
    bool ended = false;
    for (; i < n; ++i) {
      if (stepped) {
        stepped = false;
      } else {
        if (target > fade_) fade_ = std::min(fade_ + fade_step_, 1.0f);
        else if (fade_ > target) fade_ = std::max(fade_ - fade_step_, 0.0f);
        if (target == 0.0f && fade_ <= 0.0f) {
          ended = true;
          break;
        }
      }
      for (int m = 0; m < moving_count; ++m) {
        const int k = moving[m];
        mix_[k] += mix_coef_ * (mix_target_[k] - mix_[k]);
      }
      s.mix[i] = std::clamp(mix_[static_cast<int>(kind_)], 0.0f, 1.0f);
      float rise = 1.0f;
      if (kind_input_ < 1.0f) {
        kind_input_ = std::min(kind_input_ + fade_step_, 1.0f);
        rise = kind_input_ * kind_input_ * (3.0f - 2.0f * kind_input_);
      }
      s.rise[i] = rise;
      // The 10 ms fade with level ends, so that its corners do not splatter.
      s.fade[i] = fade_ * fade_ * (3.0f - 2.0f * fade_);
    }
    if (i > from) run_stretch(xl, xr, wl, wr, keep, from, i);
    if (!ended) return;
    reset_kind(kind_);
    if (!on) {
      active_ = false;
      wl[i] = 0.0f, wr[i] = 0.0f, keep[i] = 1.0f;
      ++i;
      continue;
    }
    kind_ = kind;
    kind_input_ = 0.0f;
    stepped = true;
  }
}

template <class Kind>
void Layer::run_per_sample(std::size_t from, std::size_t to, float* wl, float* wr, float* keep, Kind kind) {
  const Scratch& s = *scratch_;
  for (std::size_t i = from; i < to; ++i) {
    const float mix = s.mix[i];
    const tonewright::fx::StereoSample w = kind(i, mix);
    wl[i] = w.left;
    wr[i] = w.right;
    keep[i] = std::min(1.0f, 2.0f * (1.0f - mix));
    if (!std::isfinite(wl[i]) || !std::isfinite(wr[i])) {
      // Whatever went wrong inside, the kind's feedback must not keep it: it
      // starts again from silence.
      reset_kind(kind_);
      wl[i] = wr[i] = 0.0f;
    }
  }
}

void Layer::run_stretch(const float* xl, const float* xr, float* wl, float* wr, float* keep, std::size_t from,
                        std::size_t to) {
  Scratch& s = *scratch_;
  for (std::size_t i = from; i < to; ++i) {
    s.in_left[i] = xl[i] * s.rise[i];
    s.in_right[i] = xr[i] * s.rise[i];
  }
  if (kind_ != LayerKind::Echo && kind_ != LayerKind::Ir) {
    const Colour colour = colour_for(warmth_);
    for (std::size_t i = from; i < to; ++i) {
      s.colour_left[i] = colour(s.in_left[i]);
      s.colour_right[i] = colour(s.in_right[i]);
    }
  }
  const float* cl = s.colour_left.data();
  const float* cr = s.colour_right.data();
  switch (kind_) {
    case LayerKind::Reverb:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) { return reverb_.process(cl[i], cr[i], mix); });
      break;
    case LayerKind::Echo:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
        const auto w = tonewright::fx::echo_process(echo_, s.in_left[i], s.in_right[i]);
        return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
      });
      break;
    case LayerKind::Ir: {
      // The player mixes its own dry and wet; report the wet it adds and the
      // dry it really keeps, so that a fully wet engine is not wet minus dry.
      // A sample that comes out non-finite restarts the player there, and
      // the rest of the stretch runs again from silence.
      std::size_t at = from;
      while (at < to) {
        player_.process_parts(s.in_left.data() + at, s.in_right.data() + at, wl + at, wr + at, keep + at, to - at);
        std::size_t bad = at;
        while (bad < to && std::isfinite(wl[bad]) && std::isfinite(wr[bad])) ++bad;
        if (bad == to) break;
        reset_kind(LayerKind::Ir);
        wl[bad] = wr[bad] = 0.0f;
        at = bad + 1;
      }
      break;
    }
    case LayerKind::T246:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
        const auto w = t246_.process(cl[i], cr[i]);
        return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
      });
      break;
    case LayerKind::L480:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
        const auto w = l480_.process(cl[i], cr[i]);
        return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
      });
      break;
    case LayerKind::L224:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
        const auto w = l224_.process(cl[i], cr[i]);
        return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
      });
      break;
    case LayerKind::Rev7:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
        const auto w = rev7_.process(cl[i], cr[i]);
        return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
      });
      break;
    case LayerKind::P80:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
        const auto w = p80_.process(cl[i], cr[i]);
        return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
      });
      break;
    case LayerKind::Mv4:
      run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
        const auto w = mv4_.process(cl[i], cr[i]);
        return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
      });
      break;
    default:
      run_per_sample(from, to, wl, wr, keep, [](std::size_t, float) { return tonewright::fx::StereoSample{}; });
      break;
  }

  if (duck_ > 0.0f) {
    for (std::size_t i = from; i < to; ++i) {
      const float p = std::max(std::fabs(xl[i]), std::fabs(xr[i]));
      envelope_ += (p - envelope_) * (p > envelope_ ? attack_ : release_);
      const float t = std::clamp((20.0f * std::log10(std::max(envelope_, 0.000001f)) + 40.0f) / 16.0f, 0.0f, 1.0f);
      const float g = std::pow(10.0f, -24.0f * duck_ * t / 20.0f);
      duck_gain_ += (g - duck_gain_) * attack_;
      wl[i] = wl[i] * duck_gain_ * s.fade[i];
      wr[i] = wr[i] * duck_gain_ * s.fade[i];
      keep[i] = 1.0f - s.fade[i] * (1.0f - keep[i]);
    }
  } else {
    duck_gain_ = 1.0f;
    for (std::size_t i = from; i < to; ++i) {
      wl[i] = wl[i] * duck_gain_ * s.fade[i];
      wr[i] = wr[i] * duck_gain_ * s.fade[i];
      keep[i] = 1.0f - s.fade[i] * (1.0f - keep[i]);
    }
  }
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
