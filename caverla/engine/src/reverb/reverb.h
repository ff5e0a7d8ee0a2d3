// The algorithmic reverb layer kind: seven algorithms behind one pre-delay,
// early reflections, tone, width and freeze. Room, hall, chamber and shimmer
// run an eight-line feedback delay network with a Householder mix; plate and
// moorer run eight modulated combs into allpass pairs; lx224 runs the shared
// plate machine. Type changes fade out, switch and fade back in.
//
//   ReverbEngine r(48000.0f);          // allocates every line, off the audio thread
//   r.update(params);                  // once per block
//   StereoSample w = r.process(l, r, mix);   // wet pair, already scaled by mix
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/dsp/delay_line.h"
#include "caverla/engine/src/dsp/zeroed.h"
#include "caverla/engine/src/preset/records.h"
#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/fx/grain.h"
#include "tonewright/engine/src/fx/vintage.h"

namespace caverla::reverb {

// Four float or integer lanes (the compiler's vector types).
using f4 = float __attribute__((vector_size(16)));
using i4 = std::int32_t __attribute__((vector_size(16)));

using tonewright::fx::StereoSample;
using caverla::ReverbType;

inline constexpr int kReverbTypeCount = 7;

// The reverb's settings, converted by the layer: fractions 0..1 where the
// document has 0..128, the rest raw. `warm` is the layer's warmth (0, or
// 0.15..2.5 with the strip's vintage switch on).
struct ReverbParams {
  float predelayMs = 20.0f;
  float timeS = 2.0f;
  float size = 0.5f;
  float diffusion = 0.5f;
  float density = 0.5f;
  float erLevel = 0.5f;
  float modDepth = 0.25f;
  float modRate = 0.6f;
  float width = 0.75f;
  float tone = 0.0f;
  float hiDamp = 0.5f;
  float loDamp = 0.25f;
  float warm = 0.0f;
  float shimmerPitch = 12.0f;
  std::uint8_t lxBits = 16;
  std::uint8_t kind = static_cast<std::uint8_t>(ReverbType::Hall);
  bool freeze = false;
  bool stereoIn = false;
  bool shimmerFat = false;
};

class ReverbEngine {
 public:
  // `rate` of at least 45 Hz.
  explicit ReverbEngine(float rate);

  void configure(ReverbType type);
  void update(const ReverbParams& params);
  void reset();
  StereoSample process(float left, float right, float mix);
  // The longest stretch a steady plate runs as one.
  static constexpr std::size_t kStretch = 64;

  // n samples at once, each with its own mix: what n calls of process give.
  void process_block(const float* left, const float* right, const float* mix, float* out_left, float* out_right,
                     std::size_t n);

  ReverbType type() const { return type_; }
  bool fresh() const { return fresh_; }

 private:
  struct Allpass {
    dsp::WholeDelayLine line;
    std::size_t whole_delay = 2;
  };
  // How the tank and the early taps are read: a change of size or freeze
  // cross-fades from reads of the old kind to reads of the new one, since a
  // delay that jumped would put a step into the recirculating lines.
  struct Reads {
    float size = 1.0f;
    bool frozen = false;
    bool operator==(const Reads&) const = default;
  };

  // The early taps and the pre-delay as whole samples and fractions, worked
  // out again only when the size or the pre-delay they were made for changes.
  struct EarlyTaps {
    float size = -1.0f;
    std::array<dsp::DelayLine::Tap, 16> a{}, b{};
  };
  struct PredelayTap {
    float delay = -1.0f;
    dsp::DelayLine::Tap tap{};
  };
  const EarlyTaps& early_taps_for(EarlyTaps& cache, float size);
  const dsp::DelayLine::Tap& predelay_tap(PredelayTap& cache, float delay);

  void comb_reads(const Reads& at, const float* s0, const float* c0, std::size_t now, std::size_t m,
                  float (*y)[8]) const;
  void comb_feed(const float (*y)[8], const float* v, const float* side, std::size_t m);
  void input_allpasses(float* u, std::size_t m);
  void pair_run(float* lo, float* ro, std::size_t m);
  void advance_phase();
  // The wet pair with its early reflections, through tone, width and the gliding level;
  // `mix_fade` is the mix times the smoothed fade.
  StereoSample output_stage(float wl, float wr, float er_left, float er_right, float mix_fade);
  std::size_t steady_stretch(std::size_t n) const;
  void steady_plate(const float* left, const float* right, const float* mix, float* out_left, float* out_right,
                    std::size_t m);
  void apply(const ReverbParams& p);
  void snap_glides();
  void glide();

  float fs_, hf_;
  ReverbParams stored_;
  ReverbType type_ = ReverbType::Hall;
  int pending_ = -1;
  bool fresh_ = true;
  float fade_ = 1.0f, fade_step_;
  float ramp_ = 1.0f, ramp_step_;
  float phase_ = 0.0f;
  // sin and cos of 2 pi phase, turned on by the phase step each sample and
  // worked out afresh every kPhasorRun samples and whenever the phase or its
  // rate is set.
  static constexpr int kPhasorRun = 64;
  int phasor_left_ = 0;
  float phasor_sin_ = 0.0f, phasor_cos_ = 1.0f, step_sin_ = 0.0f, step_cos_ = 1.0f;
  float predelay_ = 1.0f;
  float gain_target_ = 1.0f, gain_ = -1.0f;
  // Nothing has sounded since construction or a reset: the next update sets
  // the smoothed gain at once instead of gliding from a level no one heard
  // (a glide of 1000 samples, seconds long at the lowest rates).
  bool gain_snaps_ = true;
  float diffusion_base_ = 0.35f;
  float side_ = 0.0f;
  float warmth_ = 0.0f;
  float shimmer_feedback_ = 0.0f;
  bool shimmer_fat_ = false;

  // Settings that would click if they jumped glide to their targets (20 ms)
  // for glide_left_ samples after a change.
  int glide_left_ = 0, glide_length_;
  float glide_coef_;
  float density_ = 0.5f, density_target_ = 0.5f;
  float er_level_ = 0.5f, er_level_target_ = 0.5f;
  float width_ = 0.75f, width_target_ = 0.75f;
  float diffusion_coef_ = 0.5f, diffusion_coef_target_ = 0.5f;
  float stereo_in_ = 0.0f, stereo_in_target_ = 0.0f;
  float fat_ = 0.0f, fat_target_ = 0.0f;
  float net_mod_ = 0.0f, net_mod_target_ = 0.0f;
  float comb_depth_target_ = 0.0f;
  float dc_cut_ = 1.0f, dc_cut_target_ = 1.0f;
  float tone_low_ = 0.0f, tone_low_target_ = 0.0f, tone_high_ = 0.0f, tone_high_target_ = 0.0f;
  float tone_coef_target_ = 1.0f, c_hi_target_ = 1.0f, c_lo_target_ = 1.0f;
  std::array<float, 8> net_gain_target_{}, net_high_target_{}, net_low_target_{};
  std::array<float, 8> comb_gain_target_{}, comb_high_target_{};
  // The reads of size and freeze, and of the pre-delay, each cross-fading
  // (position 0..1, 1 when settled) from the previous setting.
  Reads reads_, reads_from_, reads_target_;
  float reads_fade_ = 1.0f;
  float predelay_from_ = 1.0f, predelay_target_ = 1.0f, predelay_fade_ = 1.0f;
  float cross_fade_step_;

  // Every line below lives in this one block, zero until first written.
  dsp::ZeroedBlock lines_;
  dsp::DelayLine main_predelay_, side_predelay_, early_a_, early_b_;
  EarlyTaps early_now_, early_from_;
  PredelayTap predelay_now_, predelay_from_tap_;
  std::array<Allpass, 4> input_allpass_;
  std::array<dsp::DelayLine, 8> network_;
  // The eight comb lines in one buffer, line j from j * comb_stride_, each a
  // ring of comb_mask_ + 1 samples whose first three are repeated past its
  // end, so that the four samples of a cubic read always lie side by side.
  // Each line keeps its own length's limit on the delay (its length less 3).
  float* comb_ring_ = nullptr;
  std::size_t comb_mask_ = 0, comb_stride_ = 0, comb_write_ = 0;
  std::array<float, 8> comb_top_{};
  std::array<float, 8> base_{}, centre_{};
  std::array<float, 8> net_gain_{}, net_high_{}, net_low_{}, net_a_{}, net_b_{}, net_q_{};
  alignas(16) std::array<float, 8> comb_gain_{}, comb_high_{}, comb_s_{}, comb_z_{};
  std::array<dsp::WholeDelayLine, 4> pair_left_, pair_right_;
  std::array<std::size_t, 4> pair_whole_left_{}, pair_whole_right_{};
  float c_hi_ = 1.0f, c_lo_ = 1.0f, c_dc20_ = 0.0f, c_dc5_ = 0.0f, comb_depth_ = 0.0f;
  float tone_coef_ = 1.0f, tone_left_ = 0.0f, tone_right_ = 0.0f;
  float shimmer_hp_coef_ = 1.0f, shimmer_lp_coef_ = 1.0f, shimmer_out_coef_ = 1.0f;
  float shimmer_hp_ = 0.0f, shimmer_lp_ = 0.0f, shimmer_out_ = 0.0f;
  std::array<tonewright::fx::GrainShifter, 3> voices_;
  tonewright::fx::VintagePlateMachine machine_;
};

}  // namespace caverla::reverb
