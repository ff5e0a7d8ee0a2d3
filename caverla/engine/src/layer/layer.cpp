#include "caverla/engine/src/layer/layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::layer {

namespace {

// Builds the kind's engine into `e`; the IR kind has none here.
void build_kind(KindEngines& e, LayerKind kind, float rate) {
  switch (kind) {
    case LayerKind::Reverb: e.reverb = std::make_unique<reverb::ReverbEngine>(rate); break;
    case LayerKind::Echo:
      e.echo = std::make_unique<tonewright::fx::MultitapEcho>(tonewright::fx::echo_new(rate));
      break;
    case LayerKind::T246: e.t246 = std::make_unique<t246::T246Kind>(rate); break;
    case LayerKind::L480: e.l480 = std::make_unique<l480::L480Engine>(rate); break;
    case LayerKind::L224: e.l224 = std::make_unique<l224::L224Engine>(rate); break;
    case LayerKind::Rev7: e.rev7 = std::make_unique<rev7::Rev7Engine>(rate); break;
    case LayerKind::P80: e.p80 = std::make_unique<p80::P80Engine>(rate); break;
    case LayerKind::Mv4: e.mv4 = std::make_unique<mv4::Mv4Engine>(rate); break;
    default: break;
  }
}

// Whether `e` holds the kind's engine (the IR player is not kept here).
bool has_kind(const KindEngines& e, LayerKind kind) {
  switch (kind) {
    case LayerKind::Reverb: return e.reverb != nullptr;
    case LayerKind::Echo: return e.echo != nullptr;
    case LayerKind::T246: return e.t246 != nullptr;
    case LayerKind::L480: return e.l480 != nullptr;
    case LayerKind::L224: return e.l224 != nullptr;
    case LayerKind::Rev7: return e.rev7 != nullptr;
    case LayerKind::P80: return e.p80 != nullptr;
    case LayerKind::Mv4: return e.mv4 != nullptr;
    default: return false;
  }
}

// Moves the kind's engine from `from` into `into`.
void move_kind(KindEngines& into, KindEngines& from, LayerKind kind) {
  switch (kind) {
    case LayerKind::Reverb: into.reverb = std::move(from.reverb); break;
    case LayerKind::Echo: into.echo = std::move(from.echo); break;
    case LayerKind::T246: into.t246 = std::move(from.t246); break;
    case LayerKind::L480: into.l480 = std::move(from.l480); break;
    case LayerKind::L224: into.l224 = std::move(from.l224); break;
    case LayerKind::Rev7: into.rev7 = std::move(from.rev7); break;
    case LayerKind::P80: into.p80 = std::move(from.p80); break;
    case LayerKind::Mv4: into.mv4 = std::move(from.mv4); break;
    default: break;
  }
}

}  // namespace

KindEngines::KindEngines() = default;
KindEngines::~KindEngines() = default;
KindEngines::KindEngines(KindEngines&&) noexcept = default;
KindEngines& KindEngines::operator=(KindEngines&&) noexcept = default;

KindUnit::KindUnit(LayerKind kind, float rate) : kind_(kind), rate_(rate) { build_kind(engines_, kind, rate); }

bool KindUnit::empty() const { return !has_kind(engines_, kind_); }

Layer::Layer(float rate, unsigned kinds)
    : rate_(rate),
      player_(rate),
      fade_step_(1.0f / std::max(0.01f * rate, 1.0f)),
      mix_coef_(dsp::smoothing(0.005f, rate)),
      attack_(dsp::smoothing(0.005f, rate)),
      release_(dsp::smoothing(0.3f, rate)) {
  for (std::string* text : {&converted_params_.irRef, &converted_params_.l480.preset, &converted_params_.l224.preset,
                            &converted_params_.rev7.preset, &converted_params_.p80.preset,
                            &converted_params_.mv4.preset})
    text->reserve(kTextRoom);
  for (int k = 0; k < kKindCount; ++k)
    if (kinds & (1u << k)) build_kind(kinds_, static_cast<LayerKind>(k), rate);
}

bool Layer::holds(LayerKind kind) const { return kind == LayerKind::Ir || has_kind(kinds_, kind); }

unsigned Layer::kinds() const {
  unsigned out = 0;
  for (int k = 0; k < kKindCount; ++k)
    if (holds(static_cast<LayerKind>(k))) out |= 1u << k;
  return out;
}

KindUnit Layer::install_kind(KindUnit unit) {
  if (unit.empty() || holds(unit.kind_) || std::fabs(unit.rate_ - rate_) > 0.5f) return unit;
  move_kind(kinds_, unit.engines_, unit.kind_);
  // It has had no settings yet: the next update hands them over.
  touched_ |= bit(unit.kind_);
  return unit;
}

namespace {

// Whether the document's texts fit the room the kept copy reserved (every
// text the layer record holds).
bool texts_fit(const LayerParams& from, const LayerParams& into) {
  return from.irRef.size() <= into.irRef.capacity() && from.l480.preset.size() <= into.l480.preset.capacity() &&
         from.l224.preset.size() <= into.l224.preset.capacity() &&
         from.rev7.preset.size() <= into.rev7.preset.capacity() &&
         from.p80.preset.size() <= into.p80.preset.capacity() && from.mv4.preset.size() <= into.mv4.preset.capacity();
}

}  // namespace

void Layer::update(const LayerParams& params, float tempo, bool unchanged) {
  if (!params.on && !active_) {
    updated_ = false;
    return;
  }
  const bool same = unchanged && updated_ ? converted_valid_ : converted_valid_ && params == converted_params_;
  updated_ = true;
  if (same && tempo == converted_tempo_ && warmth_ == converted_warmth_) {
    apply_kinds(converted_, touched_);
    touched_ = 0;
    return;
  }
  converted_ = layer_settings(params, tempo);
  apply(converted_);
  // A record with a text longer than the kept room is converted every block.
  converted_valid_ = texts_fit(params, converted_params_);
  if (converted_valid_) {
    converted_params_ = params;
    converted_tempo_ = tempo;
    converted_warmth_ = warmth_;
  }
}

void Layer::apply_kinds(const LayerSettings& s, unsigned kinds) {
  if (kinds & bit(LayerKind::Ir)) player_.update(s.ir);
  KindEngines& e = kinds_;
  if ((kinds & bit(LayerKind::Reverb)) && e.reverb) {
    reverb::ReverbParams r = s.reverb;
    r.warm = warmth_;
    e.reverb->update(r);
  }
  if ((kinds & bit(LayerKind::Echo)) && e.echo)
    tonewright::fx::echo_configure(*e.echo, s.echo, dsp::clamp_finite(s.tempo, 1.0f, 999.0f, 120.0f));
  if ((kinds & bit(LayerKind::T246)) && e.t246) e.t246->update(s.t246, warmth_);
  if ((kinds & bit(LayerKind::L480)) && e.l480) {
    l480::L480Params l480 = s.l480;
    l480.warmth = warmth_;
    e.l480->update(l480);
  }
  if ((kinds & bit(LayerKind::L224)) && e.l224) {
    l224::L224Params l224 = s.l224;
    l224.warmth = warmth_;
    e.l224->update(l224);
  }
  if ((kinds & bit(LayerKind::Rev7)) && e.rev7) {
    rev7::Rev7Params rev7 = s.rev7;
    rev7.warmth = warmth_;
    e.rev7->update(rev7);
  }
  if ((kinds & bit(LayerKind::P80)) && e.p80) e.p80->update(s.p80, warmth_);
  if ((kinds & bit(LayerKind::Mv4)) && e.mv4) {
    mv4::Mv4Params mv4 = s.mv4;
    mv4.warmth = warmth_;
    e.mv4->update(mv4);
  }
}

void Layer::apply(const LayerSettings& s) {
  // Settings from outside may differ from the last converted record.
  converted_valid_ = false;
  if (!s.on && !active_) return;
  apply_kinds(s, (1u << kKindCount) - 1);
  touched_ = 0;
  for (int k = 0; k < kKindCount; ++k) {
    const float percent = k == static_cast<int>(LayerKind::Echo) ? s.echo.mix : s.mixPercent[k];
    mix_target_[k] = dsp::clamp_finite(percent / 100.0f, 0.0f, 1.0f, 0.0f);
    keep_target_[k] = std::min(1.0f, 2.0f * (1.0f - mix_target_[k]));
  }
  duck_ = dsp::clamp_finite(s.duck / 100.0f, 0.0f, 1.0f, 0.0f);
  const float release_s = dsp::clamp_finite(s.duckReleaseMs, 20.0f, 3000.0f, 300.0f) / 1000.0f;
  release_ = dsp::smoothing(release_s, rate_);
  if (!mixes_initialised_) {
    mix_ = mix_stage_ = mix_target_;
    keep_ = keep_stage_ = keep_target_;
    mixes_initialised_ = true;
  }
}

void Layer::reset_kind(LayerKind kind) {
  touched_ |= bit(kind);
  KindEngines& e = kinds_;
  switch (kind) {
    case LayerKind::Reverb: if (e.reverb) e.reverb->reset(); break;
    case LayerKind::Echo: if (e.echo) tonewright::fx::echo_reset(*e.echo); break;
    case LayerKind::Ir: player_.reset(); break;
    case LayerKind::T246: if (e.t246) e.t246->reset(); break;
    case LayerKind::L480: if (e.l480) e.l480->reset(); break;
    case LayerKind::L224: if (e.l224) e.l224->reset(); break;
    case LayerKind::Rev7: if (e.rev7) e.rev7->reset(); break;
    case LayerKind::P80: if (e.p80) e.p80->reset(); break;
    case LayerKind::Mv4: if (e.mv4) e.mv4->reset(); break;
    default: break;
  }
}

void Layer::reset() {
  // The next update hands every kind its settings anyway (nothing converted is kept).
  const unsigned touched = touched_;
  for (int k = 0; k < kKindCount; ++k) reset_kind(static_cast<LayerKind>(k));
  touched_ = touched;
  active_ = false;
  mixes_initialised_ = false;
  fade_ = 0.0f;
  converted_valid_ = false;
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

namespace {

// Whether no sample of the pair is infinite or NaN: the exponent bits are
// all set only for those. Integer work, so the loop vectorises.
bool all_finite(const float* left, const float* right, std::size_t n) {
  std::uint32_t any = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t a, b;
    std::memcpy(&a, left + i, 4);
    std::memcpy(&b, right + i, 4);
    any |= static_cast<std::uint32_t>((a & 0x7F800000u) == 0x7F800000u) | ((b & 0x7F800000u) == 0x7F800000u);
  }
  return any == 0;
}

}  // namespace

void Layer::process(const float* left, const float* right, float* wet_left, float* wet_right, float* dry_keep,
                    std::size_t n, bool on, LayerKind kind) {
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t m = std::min(kBlock, n - at);
    process_chunk(left + at, right + at, wet_left + at, wet_right + at, dry_keep + at, m, on, kind);
  }
}

CAVERLA_BLOCK_LOOPS void Layer::process_chunk(const float* xl, const float* xr, float* wl, float* wr, float* keep,
                                              std::size_t n, bool on, LayerKind kind) {
  Scratch& s = *scratch_;
  // A kind not held yet is waited for: the layer keeps what it plays, or
  // stays silent when it is not playing.
  if (!holds(kind)) {
    if (active_) kind = kind_;
    else on = false;
  }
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
    const auto moves = [c = mix_coef_](float v, float to) { return v + c * (to - v) != v; };
    // A mix whose step changes nothing stays where it is until its target moves.
    std::array<int, kKindCount> moving{};
    int moving_count = 0;
    for (int k = 0; k < kKindCount; ++k)
      if (moves(mix_stage_[k], mix_target_[k]) || moves(mix_[k], mix_stage_[k]) || moves(keep_stage_[k], keep_target_[k]) ||
          moves(keep_[k], keep_stage_[k]))
        moving[moving_count++] = k;
    if (!stepped && target == 1.0f && fade_ == 1.0f && moving_count == 0 && kind_input_ >= 1.0f) {
      // Steady: every control value stays as it is for the rest of the chunk.
      // The rise and the fade are 1 (the stretch knows it); the IR player
      // keeps its own mix, and the fade is read only under ducking.
      if (kind_ != LayerKind::Ir) {
        std::fill(s.mix.begin() + from, s.mix.begin() + n, std::clamp(mix_[static_cast<int>(kind_)], 0.0f, 1.0f));
        std::fill(s.keep.begin() + from, s.keep.begin() + n, std::clamp(keep_[static_cast<int>(kind_)], 0.0f, 1.0f));
      }
      if (duck_ > 0.0f) std::fill(s.fade.begin() + from, s.fade.begin() + n, 1.0f);
      run_stretch(xl, xr, wl, wr, keep, from, n, true);
      return;
    }
    bool ended = false;
    // Locals over the loop: the members could alias the buffers as far as
    // the compiler knows.
    float fade = fade_, kind_input = kind_input_;
    std::array<float, kKindCount> mix = mix_, stage = mix_stage_, kept = keep_, kept_stage = keep_stage_;
    const float step = fade_step_, mix_coef = mix_coef_;
    const int current = static_cast<int>(kind_);
    for (; i < n; ++i) {
      if (stepped) {
        stepped = false;
      } else {
        if (target > fade) fade = std::min(fade + step, 1.0f);
        else if (fade > target) fade = std::max(fade - step, 0.0f);
        if (target == 0.0f && fade <= 0.0f) {
          ended = true;
          break;
        }
      }
      for (int m = 0; m < moving_count; ++m) {
        const int k = moving[m];
        stage[k] += mix_coef * (mix_target_[k] - stage[k]);
        mix[k] += mix_coef * (stage[k] - mix[k]);
        kept_stage[k] += mix_coef * (keep_target_[k] - kept_stage[k]);
        kept[k] += mix_coef * (kept_stage[k] - kept[k]);
      }
      s.mix[i] = std::clamp(mix[current], 0.0f, 1.0f);
      s.keep[i] = std::clamp(kept[current], 0.0f, 1.0f);
      float rise = 1.0f;
      if (kind_input < 1.0f) {
        kind_input = std::min(kind_input + step, 1.0f);
        rise = kind_input * kind_input * (3.0f - 2.0f * kind_input);
      }
      s.rise[i] = rise;
      // The 10 ms fade with level ends, so that its corners do not splatter.
      s.fade[i] = fade * fade * (3.0f - 2.0f * fade);
    }
    fade_ = fade, kind_input_ = kind_input;
    mix_ = mix, mix_stage_ = stage, keep_ = kept, keep_stage_ = kept_stage;
    if (i > from) run_stretch(xl, xr, wl, wr, keep, from, i, false);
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
    keep[i] = s.keep[i];
    if (!std::isfinite(wl[i]) || !std::isfinite(wr[i])) {
      // Whatever went wrong inside, the kind's feedback must not keep it: it
      // starts again from silence.
      reset_kind(kind_);
      wl[i] = wr[i] = 0.0f;
    }
  }
}

void Layer::run_stretch(const float* xl, const float* xr, float* wl, float* wr, float* keep, std::size_t from,
                        std::size_t to, bool steady) {
  Scratch& s = *scratch_;
  // The IR player's settings are targets its processing never changes (a
  // reset or an install marks it), so running alone does not call for them again.
  if (kind_ != LayerKind::Ir) touched_ |= bit(kind_);
  // Steady, the rise and the fade are 1 throughout: x * 1 is x.
  const float* const in_l = steady ? xl : s.in_left.data();
  const float* const in_r = steady ? xr : s.in_right.data();
  if (!steady) {
    for (std::size_t i = from; i < to; ++i) {
      s.in_left[i] = xl[i] * s.rise[i];
      s.in_right[i] = xr[i] * s.rise[i];
    }
  }
  if (kind_ != LayerKind::Echo && kind_ != LayerKind::Ir) {
    const Colour colour = colour_for(warmth_);
    for (std::size_t i = from; i < to; ++i) {
      s.colour_left[i] = colour(in_l[i]);
      s.colour_right[i] = colour(in_r[i]);
    }
  }
  const float* cl = s.colour_left.data();
  const float* cr = s.colour_right.data();
  // The six units take the coloured input and give their wet pair, scaled by the mix.
  const auto run_unit = [&](auto& unit) {
    run_per_sample(from, to, wl, wr, keep, [&](std::size_t i, float mix) {
      const auto w = unit.process(cl[i], cr[i]);
      return tonewright::fx::StereoSample{w.left * mix, w.right * mix};
    });
  };
  switch (kind_) {
    case LayerKind::Reverb: {
      // The reverb runs the stretch at once; from a sample that came out
      // non-finite on, it runs again a sample at a time from silence, as
      // the other kinds do.
      reverb::ReverbEngine& reverb = *kinds_.reverb;
      reverb.process_block(cl + from, cr + from, s.mix.data() + from, wl + from, wr + from, to - from);
      std::size_t i = from;
      for (; i < to; ++i) {
        keep[i] = s.keep[i];
        if (!std::isfinite(wl[i]) || !std::isfinite(wr[i])) break;
      }
      if (i < to) {
        reset_kind(kind_);
        wl[i] = wr[i] = 0.0f;
        run_per_sample(i + 1, to, wl, wr, keep, [&](std::size_t k, float mix) { return reverb.process(cl[k], cr[k], mix); });
      }
      break;
    }
    case LayerKind::Echo:
      run_per_sample(from, to, wl, wr, keep, [&, &echo = *kinds_.echo](std::size_t i, float mix) {
        const auto w = tonewright::fx::echo_process(echo, in_l[i], in_r[i]);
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
        player_.process_parts(in_l + at, in_r + at, wl + at, wr + at, keep + at, to - at);
        if (all_finite(wl + at, wr + at, to - at)) break;
        std::size_t bad = at;
        while (bad < to && std::isfinite(wl[bad]) && std::isfinite(wr[bad])) ++bad;
        reset_kind(LayerKind::Ir);
        wl[bad] = wr[bad] = 0.0f;
        at = bad + 1;
      }
      break;
    }
    case LayerKind::T246: run_unit(*kinds_.t246); break;
    case LayerKind::L480: run_unit(*kinds_.l480); break;
    case LayerKind::L224: run_unit(*kinds_.l224); break;
    case LayerKind::Rev7: run_unit(*kinds_.rev7); break;
    case LayerKind::P80: run_unit(*kinds_.p80); break;
    case LayerKind::Mv4: run_unit(*kinds_.mv4); break;
    default:
      run_per_sample(from, to, wl, wr, keep, [](std::size_t, float) { return tonewright::fx::StereoSample{}; });
      break;
  }

  if (duck_ > 0.0f) {
    float envelope = envelope_, duck_gain = duck_gain_;
    const float attack = attack_, release = release_, duck = duck_;
    for (std::size_t i = from; i < to; ++i) {
      const float p = std::max(std::fabs(xl[i]), std::fabs(xr[i]));
      envelope += (p - envelope) * (p > envelope ? attack : release);
      const float t = std::clamp((20.0f * std::log10(std::max(envelope, 0.000001f)) + 40.0f) / 16.0f, 0.0f, 1.0f);
      const float g = std::pow(10.0f, -24.0f * duck * t / 20.0f);
      duck_gain += (g - duck_gain) * attack;
      wl[i] = wl[i] * duck_gain * s.fade[i];
      wr[i] = wr[i] * duck_gain * s.fade[i];
      keep[i] = 1.0f - s.fade[i] * (1.0f - keep[i]);
    }
    envelope_ = envelope, duck_gain_ = duck_gain;
  } else if (steady) {
    duck_gain_ = 1.0f;
    for (std::size_t i = from; i < to; ++i) keep[i] = 1.0f - (1.0f - keep[i]);
  } else {
    duck_gain_ = 1.0f;
    for (std::size_t i = from; i < to; ++i) {
      wl[i] = wl[i] * 1.0f * s.fade[i];
      wr[i] = wr[i] * 1.0f * s.fade[i];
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
  touched_ |= bit(LayerKind::Ir);
  result.reference = std::move(reference_);
  reference_ = std::move(reference);
  return result;
}

}  // namespace caverla::layer
