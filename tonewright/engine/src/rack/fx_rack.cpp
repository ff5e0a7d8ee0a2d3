#include "tonewright/engine/src/rack/fx_rack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>

namespace tonewright::rack {

fx::EchoSettings fx_echo_settings(const FxSettings& s) {
  fx::EchoSettings e;
  e.timeS = std::clamp(s.delayTime, 0.001f, 3.0f);
  e.feedback = s.delayFeedback;
  e.wetTone = s.delayWetTone;
  e.feedbackTone = s.delayFeedbackTone;
  e.taps = s.delayTaps;
  e.mix = s.delayMix;
  e.panSpeed = s.delayPanSpeed;
  e.leftCount = s.delayLeftCount;
  e.rightCount = s.delayRightCount;
  e.div = s.delayDiv;
  e.leftDiv = s.delayLeftDiv;
  e.rightDiv = s.delayRightDiv;
  e.pan = static_cast<fx::EchoPan>(std::min<std::uint8_t>(s.delayPan, 2));
  e.first = static_cast<fx::EchoFirst>(std::min<std::uint8_t>(s.delayFirst, 2));
  e.sync = false;  // the caller has already turned a synced note into delayTime
  e.pattern = s.delayPattern != 0;
  e.pingPong = s.delayPingPong != 0;
  return e;
}

FxRack fx_rack_new(float sample_rate) {
  FxRack r;
  r.sample_rate = sample_rate;
  r.chorus = chorus_new(sample_rate);
  r.amp = amp_new(sample_rate);
  r.flanger = flanger_new(sample_rate);
  r.echo = fx::echo_new(sample_rate);
  r.bbd = bbd_new(sample_rate);
  r.rotary = rotary_new(sample_rate);
  r.vibrato = vibrato_new(sample_rate);
  r.reverb = reverb_new(sample_rate);
  r.wah = wah_new(sample_rate);
  return r;
}

namespace {

// A NaN would pass a plain clamp; it leaves the rack as silence.
float rack_output(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, -4.0f, 4.0f); }

// Exact silence: positive zeros only (what the clamp leaves as it is).
bool silent_block(const float* left, const float* right, std::size_t count) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < count; ++i) bits |= std::bit_cast<std::uint32_t>(left[i]) | std::bit_cast<std::uint32_t>(right[i]);
  return bits == 0;
}

}  // namespace

void fx_rack_render(FxRack& rack, std::span<float> left, std::span<float> right, const FxSettings& s) {
  fx::ScopedFlushDenormals flush;
  if (s.delayOn) fx::echo_configure(rack.echo, fx_echo_settings(s), s.tempo);
  if (s.bbdOn) {
    bbd_configure(rack.bbd, BbdSettings{s.bbdTime, s.bbdStages, s.bbdFilter, s.bbdFeedback, s.bbdMix,
                                        s.bbdModDepth, s.bbdModRate, s.bbdCompand != 0});
  }
  const std::size_t count = std::min(left.size(), right.size());
  if (count == 0) return;

  const std::array<std::uint8_t, kFxKindCount> on = {
      s.chorusOn, s.flangerOn, s.phaserOn, s.distOn,  s.ampOn, s.lofiOn, s.rotaryOn,
      s.tremoloOn, s.vibratoOn, s.wahOn,  s.eqOn,    s.delayOn, s.bbdOn, s.reverbOn};
  // The effects that are on, in the user's order; the others are never visited.
  std::array<std::uint8_t, std::tuple_size_v<decltype(s.order)>> chain{};
  std::size_t links = 0;
  for (std::uint8_t kind : s.order) {
    if (kind < kFxKindCount && on[kind]) chain[links++] = kind;
  }
  const bool silent = rack.rest.enabled && silent_block(left.data(), right.data(), count);
  if (links == 0) {
    if (silent) return;
    for (std::size_t i = 0; i < count; ++i) {
      left[i] = rack_output(left[i]);
      right[i] = rack_output(right[i]);
    }
    return;
  }

  const float sr = rack.sample_rate;
  const ChorusParams chorus = chorus_params(s);
  const FlangerParams flanger = flanger_params(s);
  const PhaserParams phaser = phaser_params(s);
  const DistParams dist = dist_params(s);
  const AmpParams amp = amp_params(s);
  const float amp_mix = s.ampMix / 100.0f;
  const LofiParams lofi = lofi_params(s, sr);
  const RotaryParams rotary = rotary_params(s);
  const TremoloParams tremolo = tremolo_params(s);
  const VibratoParams vibrato = vibrato_params(s);
  const WahParams wah = wah_params(s);
  const EqParams eq = eq_params(s);
  const float echo_mix = std::clamp(s.delayMix / 100.0f, 0.0f, 1.0f);
  const ReverbParams reverb = reverb_params(s);
  const RestParams rest{&chorus, &flanger, &phaser, &dist, &tremolo, &vibrato};
  if (silent && rack.rest.asleep && rack.rest.links == links &&
      std::equal(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(links), rack.rest.chain.begin()) &&
      rack_chain_at_rest(rack, chain.data(), links, rest, false)) {
    rack_rest(rack, chain.data(), links, rest, count);
    return;
  }
  rack.rest.asleep = false;

  // Effect by effect over the block: each effect keeps its own state and its
  // parameters hold for the block, so this is the sample-by-sample chain. An
  // order that names a kind twice runs that state twice a sample, so it keeps
  // going sample by sample.
  bool repeated = false;
  for (std::size_t a = 0; a < links; ++a) {
    for (std::size_t b = a + 1; b < links; ++b) repeated |= chain[a] == chain[b];
  }
  float* l = left.data();
  float* r = right.data();
  std::size_t from = 0, to = count;
  auto each = [&](auto&& effect) {
    for (std::size_t i = from; i < to; ++i) {
      const StereoSample y = effect(StereoSample{l[i], r[i]});
      l[i] = y.left;
      r[i] = y.right;
    }
  };
  auto run_chain = [&] {
    for (std::size_t link = 0; link < links; ++link) {
      switch (chain[link]) {
        case kChorus: each([&](StereoSample x) { return chorus_process(rack.chorus, chorus, x); }); break;
        case kFlanger: each([&](StereoSample x) { return flanger_process(rack.flanger, flanger, x); }); break;
        case kPhaser: each([&](StereoSample x) { return phaser_process(rack.phaser, phaser, sr, x); }); break;
        case kDist: each([&](StereoSample x) { return dist_process(dist, x); }); break;
        case kAmp: {
          constexpr std::size_t kPiece = 64;
          std::array<float, kPiece> wet_l, wet_r;
          for (std::size_t at = from; at < to; at += kPiece) {
            const std::size_t n = std::min(kPiece, to - at);
            amp_render(rack.amp, amp, l + at, r + at, wet_l.data(), wet_r.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
              l[at + i] = l[at + i] * (1.0f - amp_mix) + wet_l[i] * amp_mix;
              r[at + i] = r[at + i] * (1.0f - amp_mix) + wet_r[i] * amp_mix;
            }
          }
          break;
        }
        case kLofi: each([&](StereoSample x) { return lofi_process(rack.lofi, lofi, sr, x); }); break;
        case kRotary: each([&](StereoSample x) { return rotary_process(rack.rotary, rotary, x); }); break;
        case kTremolo: each([&](StereoSample x) { return tremolo_process(rack.tremolo_phase, tremolo, sr, x); }); break;
        case kVibrato: each([&](StereoSample x) { return vibrato_process(rack.vibrato, vibrato, sr, x); }); break;
        case kWah: each([&](StereoSample x) { return wah_process(rack.wah, wah, sr, x); }); break;
        case kEq: each([&](StereoSample x) { return eq_process(rack.eq, eq, sr, x); }); break;
        case kEcho:
          each([&](StereoSample x) {
            const StereoSample wet = fx::echo_process(rack.echo, x.left, x.right);
            return StereoSample{x.left + wet.left * echo_mix, x.right + wet.right * echo_mix};
          });
          break;
        case kBbd:
          each([&](StereoSample x) {
            const StereoSample wet = bbd_process(rack.bbd, x.left, x.right);
            return StereoSample{x.left + wet.left, x.right + wet.right};
          });
          break;
        case kReverb: each([&](StereoSample x) { return reverb_process(rack.reverb, reverb, x); }); break;
        default: break;
      }
    }
  };
  if (repeated) {
    for (from = 0; from < count; ++from) {
      to = from + 1;
      run_chain();
    }
  } else {
    run_chain();
  }
  for (std::size_t i = 0; i < count; ++i) {
    l[i] = rack_output(l[i]);
    r[i] = rack_output(r[i]);
  }
  // Settled: silence came in and went out, and nothing is left in the effects.
  if (silent && silent_block(l, r, count) && rack_chain_at_rest(rack, chain.data(), links, rest, true)) {
    rack.rest.asleep = true;
    rack.rest.links = links;
    std::copy(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(links), rack.rest.chain.begin());
  }
}

}  // namespace tonewright::rack
