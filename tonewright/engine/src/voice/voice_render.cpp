// Per-sample rendering of one voice: modulation, filter and amplifier values,
// the three oscillator passes, noise, ring modulator, drive, filters, output.
// A batch renders several voices in chunks, each voice up to its analog
// filter, then the ladders of all of them side by side in vector lanes, then
// each voice's output in the order given: the same bits as one voice after
// another.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tonewright/engine/src/filters/ladder_lanes.h"
#include "tonewright/engine/src/osc/sine_table.h"
#include "tonewright/engine/src/voice/voice.h"

namespace tonewright {
namespace {

constexpr int kIndexSlots = 10;

// Where a route's destination index lands in the sums.
std::size_t dest_slot(std::uint32_t kind, std::uint64_t index) {
  switch (kind) {
    case kDstOscInitialLevel:
    case kDstOscEnvLevel:
      return static_cast<std::size_t>(std::min<std::uint64_t>(index, 9));
    case kDstOscRatio:
    case kDstOscFeedback:
    case kDstOscWidth:
    case kDstOscDetune:
      return static_cast<std::size_t>(std::min<std::uint64_t>(index, 7));
    case kDstNoiseLevel:
    case kDstNoisePan:
      return index == 0 ? 0 : 1;
    case kDstLfoRate:
    case kDstLfoLevel:
    case kDstLfoDepth:
      return static_cast<std::size_t>(std::min<std::uint64_t>(index, 4));
    default:
      return 0;
  }
}

// Sources whose value moves within a block; every other source holds
// through it (controllers, velocity, note and the voice's own values).
bool source_moves(std::uint8_t source) {
  return source == kSrcEnv || source == kSrcLfo || source == kSrcLfoUnipolar || source == kSrcOscEnv;
}

// The value of a source that holds through the block.
float held_source_value(const Voice& v, const ModRoute& route) {
  const ControllerState& cc = v.controllers;
  const float note = static_cast<float>(v.note);
  switch (route.source) {
    case kSrcVelocity:
      return v.velocity;
    case kSrcNoteNumber:
      return note / 127.0f;
    case kSrcKeytrack:
      return (note - 60.0f) / 60.0f;
    case kSrcPolyAt:
      return v.polyAftertouch;
    case kSrcMonoAt:
      return cc.monoAftertouch;
    case kSrcModWheel:
      return cc.modWheel;
    case kSrcPitchBend:
      return cc.pitchBend;
    case kSrcExpression:
      return cc.expression;
    case kSrcSustain:
      return cc.sustain;
    case kSrcVoiceMod:
      return v.voiceMod;
    case kSrcVoiceModUnipolar:
      return 0.5f + 0.5f * v.voiceMod;
    case kSrcMpeX:
      return v.mpeX;
    case kSrcMpeY:
      return v.mpeY;
    case kSrcMpeYUnipolar:
      return v.mpeYPlus;
    case kSrcSeqMod:
      return v.seqMod;
    case kSrcCc:
      return cc.cc[route.sourceArg % 128];
    case kSrcConstant:
      return 1.0f;
    default:
      return 0.0f;
  }
}

// One route as the per-sample loop runs it: amount x the source's value,
// added to S(dest, slot). A held source is folded into the amount (its value
// times the source 1, the same product).
enum RouteSource : std::uint8_t { kOpEnv, kOpEnv1Raw, kOpLfo, kOpLfoUnipolar, kOpOscEnv, kOpHeld };
struct RouteOp {
  std::uint8_t dest, slot, source, index;
  float amount;
};

struct ModSums {
  float v[kModDestCount][kIndexSlots];
  // Entries that move from sample to sample (an envelope, LFO or oscillator
  // envelope route or a fixed LFO destination writes them); only these are
  // cleared per sample. The others hold their block sum all through the block.
  std::array<std::pair<std::uint8_t, std::uint8_t>, kMaxRoutes + 5> touched;
  std::size_t touchedCount = 0;
  std::uint64_t touchedKinds = 0;  // one bit a destination kind
  bool untouched(std::uint32_t kind) const { return !((touchedKinds >> kind) & 1u); }
  float operator()(std::uint32_t kind, std::size_t index = 0) const { return v[kind][index]; }
  bool marked(std::uint32_t kind, std::size_t index) const {
    for (std::size_t i = 0; i < touchedCount; ++i) {
      if (touched[i].first == kind && touched[i].second == index) return true;
    }
    return false;
  }
  void mark(std::uint32_t kind, std::size_t index) {
    if (marked(kind, index)) return;
    touched[touchedCount++] = {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(index)};
    touchedKinds |= std::uint64_t{1} << kind;
  }
};

// std::max, std::min and std::clamp (bounds in order) of floats by value, the
// same results for every input, NaN and signed zeros included; the library's
// forms, working on references, compile to branches.
inline float maxf(float a, float b) { return a < b ? b : a; }
inline float minf(float a, float b) { return b < a ? b : a; }
inline float clampf(float v, float lo, float hi) { return minf(maxf(v, lo), hi); }

inline float cutoff_to_hz(float c) { return 20.0f * std::pow(1000.0f, c / 128.0f); }

// Modulation sums are not bounded by any one route; past 100 octaves either
// way the factor would overflow to infinity and the voice to NaN.
inline float semitone_factor(float s) {
  return std::fabs(s) <= 0.0001f ? 1.0f : std::exp2(std::clamp(s, -1200.0f, 1200.0f) / 12.0f);
}

float pade_tanh(float v) {
  float v2 = v * v, v4 = v2 * v2, v6 = v4 * v2;
  return v * (135135.0f + 17325.0f * v2 + 378.0f * v4 + v6) / (135135.0f + 62370.0f * v2 + 3150.0f * v4 + 28.0f * v6);
}

// The level for increment magnitude a once it has left the cached range.
std::size_t rechoose_level(OscSlot& o, const BasicShapeTables* shapes, float a) {
  if (!(o.mipInc > 0 && mip_level_holds(a, o.mipInc))) {
    o.mipInc = a;
    if (o.useWavetable && o.wavetable) {
      o.mipLevel = mip_level_for_increment(*o.wavetable, a);
    } else if (shapes) {
      o.mipLevel = mip_level_for_increment(shapes->saw, a);
    } else {
      o.mipLevel = 0;
    }
  }
  auto [low, high] = mip_hold_range(o.mipInc);
  o.mipRangeFor = o.mipInc, o.mipLow = low, o.mipHigh = high;
  return static_cast<std::size_t>(o.mipLevel);
}

inline std::size_t choose_level(OscSlot& o, const BasicShapeTables* shapes, float inc) {
  float a = std::max(std::fabs(inc), 1e-9f);
  // Inside the cached range the full test would keep the level: skip its division.
  if (o.mipInc == o.mipRangeFor && a >= o.mipLow && a <= o.mipHigh) return static_cast<std::size_t>(o.mipLevel);
  return rechoose_level(o, shapes, a);
}

bool smooth_towards(float& current, float target, float coef, float settle) {
  if (std::fabs(target - current) <= settle) {
    current = target;
    return true;
  }
  float next = current + coef * (target - current);
  if (next == current) {
    current = target;
    return true;
  }
  current = next;
  return false;
}


// What voice_render keeps through one block: the settings fixed for the block
// and the values that run on from sample to sample.
struct VoiceBlock {
  std::shared_ptr<const BasicShapeTables> shapes_hold;
  const BasicShapeTables* shapes = nullptr;
  float vel = 0, poly_at = 0, note = 0, sr = 0, c30 = 0;
  std::array<bool, 5> env_run{}, lfo_run{};
  std::array<bool, 10> osc_env_run{};
  // The same as index lists, in index order, and the LFOs with a fixed destination.
  std::array<std::uint8_t, 5> env_list{}, lfo_list{}, lfo_dest_list{};
  std::array<std::uint8_t, 8> osc_env_list{};
  std::size_t env_count = 0, lfo_count = 0, lfo_dest_count = 0, osc_env_count = 0;
  // Each route's index slot in the sums.
  std::array<std::uint8_t, kMaxRoutes> route_slot{};
  // The routes onto sums that move, in route order; the held routes onto them
  // that add exactly nothing (a zero product) are left out.
  std::array<RouteOp, kMaxRoutes> ops{};
  std::size_t op_count = 0;
  bool lfo_unipolar = false;  // an op reads an LFO's unipolar form
  // LFO depths a route reaches (depth factor from its sum, else 1).
  std::array<bool, 5> depth_marked{};
  // Where each oscillator (0..7) and noise source (8, 9) reads its envelope in
  // the chunk's envelope values: 0..4 the voice envelopes, 5..14 their own,
  // 15 a zero for none.
  std::array<std::uint8_t, 10> level_env_slot{};
  ModSums S;
  float last_cut = 0, last_cut_hz = 0, last_acut = 0, last_acut_hz = 0;
  std::array<float, 8> osc_peak{};
  std::array<float, 2> noise_peak{};
  std::array<float, 10> vel_factor{}, polyat_factor{};
  std::array<double, 8> pan_gain_l{}, pan_gain_r{};
  float d_keytrack = 0, a_keytrack = 0, vca_velocity = 0, vca_polyat = 0, ring_key = 0;
  bool lfo_feedback_routed = false, cross_mod = false, stopped = false;
  std::array<std::uint8_t, 8> on_routed{}, on_indexed{};
  std::size_t on_count = 0;
  // Pass 2's modulators in routing order (none without cross-modulation),
  // each with its targets.
  std::array<std::uint8_t, 8> mod_sources{}, mod_target_count{};
  std::array<std::array<std::uint8_t, 8>, 8> mod_targets{};
  std::size_t mod_source_count = 0;
  bool phase_distortion = false;  // a modulator of modes 5 to 7 among them
  // Pass 3's pw modulators and the square carriers they widen, in index order.
  std::array<std::uint8_t, 8> pw_sources{}, pw_targets{};
  std::size_t pw_source_count = 0, pw_target_count = 0;
  float set_cut_hz = 0, set_reso = 0, set_morph = 0;
  std::size_t set_channels = 0;
};

constexpr std::size_t kChunk = 64;

// The eight oscillators' phase advance side by side, four lanes at a time:
// each lane adds pitch_factor * increment * ratio and wraps once, as one
// oscillator does.
typedef float OscLanes __attribute__((vector_size(16)));
typedef std::int32_t OscMask __attribute__((vector_size(16)));

inline OscLanes osc_select(OscMask mask, OscLanes a, OscLanes b) {
  return (OscLanes)((mask & (OscMask)a) | (~mask & (OscMask)b));
}

inline void advance_phases(float* phase, const float* inc, const float* ratio, float pitch_factor) {
  const OscLanes one = OscLanes{} + 1.0f, zero = OscLanes{}, pf = OscLanes{} + pitch_factor;
  for (std::size_t at = 0; at < 8; at += 4) {
    OscLanes p, dp, r;
    std::memcpy(&p, phase + at, sizeof p);
    std::memcpy(&dp, inc + at, sizeof dp);
    std::memcpy(&r, ratio + at, sizeof r);
    p = p + pf * dp * r;
    const OscMask up = p >= one, down = ~up & (p < zero);
    p = osc_select(up, p - one, osc_select(down, p + one, p));
    std::memcpy(phase + at, &p, sizeof p);
  }
}

// One voice's part of a batch chunk.
struct VoiceChunk {
  bool ladder = false;          // the analog filter is the ladder, run in lanes
  std::size_t done = 0;         // samples run
  std::size_t split = 0;        // first sample with two filter channels
  bool copy_at_split = false;   // the voice turned stereo at `split`
  std::size_t dfilter_from = 0;  // in[..][dfilter_from, done) still wants the digital filter
  float in[2][kChunk], drive_m[kChunk], drive_tm[kChunk], tune[kChunk], res4[kChunk], y[2][kChunk];
  float amp[kChunk], fade[kChunk], gain_l[kChunk], gain_r[kChunk];
  float out_l[kChunk], out_r[kChunk];  // the output itself, without the ladder
};

// afilter_process up to the ladder: the input, and the drive and
// coefficients (the same for both channels; the drive's level is kept while
// the setting repeats, as it does sample after sample).
struct LadderFeed {
  float drive = std::nanf("");
  AfilterDrive gains;
};
// With `current`, the settings repeat the last sample's and its coefficients stand.
inline void feed_ladder(AnalogFilter& af, float x, VoiceChunk& d, std::size_t ch, std::size_t k, LadderFeed& feed,
                        bool current) {
  d.in[ch][k] = x;
  if (ch == 0) {
    if (!(af.drive == feed.drive)) {
      feed.drive = af.drive;
      feed.gains = afilter_drive_for(af.drive);
    }
    d.drive_m[k] = feed.gains.m;
    d.drive_tm[k] = feed.gains.tm;
    if (!current) afilter_update_coefficients(af);
    d.tune[k] = af.coef_tune;
    d.res4[k] = af.coef_res4;
  }
}

// Block start: what stays fixed through the block, and the running values.
void block_begin(Voice& v, VoiceBlock& b, float layer_gain) {
  // A share of the shape tables for the block.
  b.shapes_hold = v.shapes;
  b.shapes = b.shapes_hold.get();
  b.stopped = false;
  const float vel = b.vel = v.velocity;
  const float poly_at = b.poly_at = v.polyAftertouch;
  const float note = b.note = static_cast<float>(v.note);
  const float sr = b.sr = v.sampleRate;

  // Which envelopes and LFOs run this block.
  auto& env_run = b.env_run;
  auto& lfo_run = b.lfo_run;
  auto& osc_env_run = b.osc_env_run;
  env_run = {};
  lfo_run = {};
  osc_env_run = {};
  env_run[0] = true;
  ModSums& S = b.S;
  S.touchedCount = 0;
  S.touchedKinds = 0;
  std::fill(&S.v[0][0], &S.v[0][0] + kModDestCount * kIndexSlots, 0.0f);
  for (std::uint64_t r = 0; r < v.routeCount; ++r) {
    const ModRoute& route = v.routes[r];
    if (route.dest >= kModDestCount) continue;
    std::size_t si = static_cast<std::size_t>(std::min<std::uint64_t>(route.sourceIndex, 4));
    if (route.source == kSrcEnv) env_run[si] = true;
    if (route.source == kSrcLfo || route.source == kSrcLfoUnipolar) lfo_run[si] = true;
    if (route.source == kSrcOscEnv) osc_env_run[std::min<std::uint64_t>(route.sourceIndex, 9)] = true;
    if (route.dest == kDstDLfoAmt) lfo_run[0] = true;
    if (route.dest == kDstALfoAmt) lfo_run[1] = true;
    if (route.dest == kDstVcaLfo3) lfo_run[2] = true;
    if (route.dest == kDstAEnvAmt) env_run[1] = true;
    b.route_slot[r] = static_cast<std::uint8_t>(dest_slot(route.dest, route.destIndex));
    if (source_moves(route.source)) S.mark(route.dest, b.route_slot[r]);
  }
  for (std::size_t n = 0; n < 5; ++n) {
    if (v.lfoDests[n].dest != 0 && v.lfoDests[n].amount != 0) {
      lfo_run[n] = true;
      switch (v.lfoDests[n].dest) {
        case 1:
          S.mark(kDstPitch, 0);
          break;
        case 2:
          S.mark(kDstCutoff, 0);
          break;
        case 3:
          S.mark(kDstResonance, 0);
          break;
        case 5:
          S.mark(kDstPan, 0);
          break;
        case 6:
          S.mark(kDstScan, 0);
          break;
        default:
          break;
      }
    }
  }
  // Routes from held sources onto sums nothing else moves give the same sum
  // every sample: it is summed here once, in route order from 0 as the
  // per-sample loop would, and left standing. The rest run per sample.
  b.op_count = 0;
  b.lfo_unipolar = false;
  b.depth_marked = {};
  for (std::uint64_t r = 0; r < v.routeCount; ++r) {
    const ModRoute& route = v.routes[r];
    if (route.dest >= kModDestCount) continue;
    const std::size_t slot = b.route_slot[r];
    if (route.dest == kDstLfoDepth) b.depth_marked[slot] = true;
    const bool moves = source_moves(route.source);
    if (!moves && !S.marked(route.dest, slot)) {
      S.v[route.dest][slot] += route.amount * held_source_value(v, route);
      continue;
    }
    RouteOp op{static_cast<std::uint8_t>(route.dest), static_cast<std::uint8_t>(slot), kOpHeld, 0, route.amount};
    const std::size_t si = static_cast<std::size_t>(std::min<std::uint64_t>(route.sourceIndex, 4));
    switch (route.source) {
      case kSrcEnv:
        op.source = (si == 0 && route.dest == kDstLevel) ? kOpEnv1Raw : kOpEnv;
        op.index = static_cast<std::uint8_t>(si);
        break;
      case kSrcLfo:
        op.source = kOpLfo;
        op.index = static_cast<std::uint8_t>(si);
        break;
      case kSrcLfoUnipolar:
        op.source = kOpLfoUnipolar;
        op.index = static_cast<std::uint8_t>(si);
        b.lfo_unipolar = true;
        break;
      case kSrcOscEnv:
        op.source = kOpOscEnv;
        op.index = static_cast<std::uint8_t>(std::min<std::uint64_t>(route.sourceIndex, 9));
        break;
      default:
        // A sum that starts each sample at +0 never becomes -0, so adding a
        // zero of either sign leaves it as it is.
        op.amount = route.amount * held_source_value(v, route);
        if (op.amount == 0.0f) continue;
        break;
    }
    b.ops[b.op_count++] = op;
  }
  if (v.dLfoAmt != 0) lfo_run[0] = true;
  if (v.aLfoAmt != 0) lfo_run[1] = true;
  if (v.vcaLfo3Amount != 0) lfo_run[2] = true;
  if (v.aEnvAmt != 0) env_run[1] = true;
  for (std::size_t k = 0; k < 8; ++k) {
    const OscSlot& o = v.oscs[k];
    if (!o.on) continue;
    if (o.envSource == 0)
      osc_env_run[k] = true;
    else if (o.envSource <= 3)
      env_run[o.envSource - 1] = true;
  }
  for (std::size_t n = 0; n < 2; ++n) {
    const NoiseSlot& ns = v.noise[n];
    if (!ns.on) continue;
    if (ns.envSource == 0)
      osc_env_run[8 + n] = true;
    else if (ns.envSource <= 3)
      env_run[ns.envSource - 1] = true;
  }

  b.c30 = 1.0f - std::exp(-1.0f / (sr * 0.03f));
  if (std::isnan(v.layerGainTarget)) v.layerGain = layer_gain;
  if (layer_gain != v.layerGainTarget) {
    v.layerGainTarget = layer_gain;
    v.smoothing = 1;
  }
  b.last_cut = std::nanf(""), b.last_cut_hz = 0, b.last_acut = std::nanf(""), b.last_acut_hz = 0;
  b.osc_peak = {};
  b.noise_peak = {};
  const OscFmRouting& routing = v.fmRouting;

  // Settings that stay fixed through the block, computed once here in the
  // same form the per-sample code used.
  auto& vel_factor = b.vel_factor;
  auto& polyat_factor = b.polyat_factor;
  auto& pan_gain_l = b.pan_gain_l;
  auto& pan_gain_r = b.pan_gain_r;
  for (std::size_t k = 0; k < 8; ++k) {
    const OscSlot& o = v.oscs[k];
    vel_factor[k] = std::max(0.0f, 1.0f + o.velocity / 64.0f * (vel - 1.0f));
    polyat_factor[k] = std::max(0.0f, 1.0f + o.polyat / 64.0f * poly_at);
    if (o.special.kind == SpecialKind::SoundFont) {
      double angle = (1.0 + std::clamp(o.pan, -1.0f, 1.0f)) * M_PI / 4.0;
      pan_gain_l[k] = std::sqrt(2.0) * std::cos(angle);
      pan_gain_r[k] = std::sqrt(2.0) * std::sin(angle);
    } else if (o.special.kind != SpecialKind::None) {
      pan_gain_l[k] = pan_gain_r[k] = 1.0;
    } else {
      pan_gain_l[k] = std::sqrt((1.0 - o.pan) / 2.0);
      pan_gain_r[k] = std::sqrt((1.0 + o.pan) / 2.0);
    }
  }
  for (std::size_t n = 0; n < 2; ++n) {
    const NoiseSlot& ns = v.noise[n];
    vel_factor[8 + n] = std::max(0.0f, 1.0f + ns.velocity / 64.0f * (vel - 1.0f));
    polyat_factor[8 + n] = std::max(0.0f, 1.0f + ns.polyat / 64.0f * poly_at);
  }
  b.d_keytrack = (note - 36.0f) * (v.dKeytrack / 100.0f) * 16.0f / 15.0f;
  b.a_keytrack = (note - 36.0f) * (v.aKeytrack / 100.0f) * 16.0f / 15.0f;
  b.vca_velocity = std::max(0.0f, 1.0f + (vel - 1.0f) * std::clamp(v.vcaVelocityEnv / 64.0f, -1.0f, 1.0f));
  b.vca_polyat = std::max(0.0f, 1.0f + v.vcaPolyat / 64.0f * poly_at);
  b.ring_key = std::exp2((v.notePitch - 69.0f) / 12.0f);
  // Without a moving sum on an LFO's rate, level or depth, step 13 writes the
  // same values every sample: once after the first sample is enough.
  b.lfo_feedback_routed = !S.untouched(kDstLfoRate) || !S.untouched(kDstLfoLevel) || !S.untouched(kDstLfoDepth);
  // The sounding oscillators, in routing order and in index order, and whether
  // any of them modulates another (passes 2 and 3 have nothing to do without).
  auto& on_routed = b.on_routed;
  auto& on_indexed = b.on_indexed;
  std::size_t& on_count = b.on_count;
  bool& cross_mod = b.cross_mod;
  on_routed = {};
  on_indexed = {};
  on_count = 0;
  cross_mod = false;
  for (std::size_t oi = 0; oi < 8; ++oi) {
    const std::size_t k = routing.order[oi] & 7u;
    if (v.oscs[k].on) on_routed[on_count++] = static_cast<std::uint8_t>(k);
    if (!routing.carrierMask[k] && v.oscs[k].special.kind == SpecialKind::None) cross_mod = true;
  }
  for (std::size_t k = 0, n = 0; k < 8; ++k) {
    if (v.oscs[k].on) on_indexed[n++] = static_cast<std::uint8_t>(k);
  }
  b.mod_source_count = 0;
  b.phase_distortion = false;
  for (std::size_t oi = 0; oi < (cross_mod ? 8u : 0u); ++oi) {
    const std::size_t s = routing.order[oi] & 7u;
    if (routing.carrierMask[s] || v.oscs[s].special.kind != SpecialKind::None) continue;
    const std::size_t m = b.mod_source_count++;
    b.mod_sources[m] = static_cast<std::uint8_t>(s);
    if (v.oscs[s].mode >= 5 && v.oscs[s].mode <= 7) b.phase_distortion = true;
    b.mod_target_count[m] = 0;
    for (std::size_t t = 0; t < 8; ++t) {
      if (routing.matrix[s][t]) b.mod_targets[m][b.mod_target_count[m]++] = static_cast<std::uint8_t>(t);
    }
  }
  b.pw_source_count = b.pw_target_count = 0;
  for (std::size_t k = 0; k < (cross_mod ? 8u : 0u); ++k) {
    const OscSlot& o = v.oscs[k];
    if (!routing.carrierMask[k] && o.mode == 3 && o.special.kind == SpecialKind::None) {
      b.pw_sources[b.pw_source_count++] = static_cast<std::uint8_t>(k);
    }
    if (routing.carrierMask[k] && !o.useWavetable && o.shape == 3 && o.on && b.shapes && !b.shapes->saw.empty() &&
        o.special.kind == SpecialKind::None) {
      b.pw_targets[b.pw_target_count++] = static_cast<std::uint8_t>(k);
    }
  }
  // dfilter_set is a pure function of its arguments and the filter's kind and
  // rate: skip it while they repeat.
  b.set_cut_hz = std::nanf(""), b.set_reso = 0, b.set_morph = 0;
  b.set_channels = 0;
  b.env_count = b.lfo_count = b.lfo_dest_count = b.osc_env_count = 0;
  for (std::size_t n = 0; n < 5; ++n) {
    if (env_run[n]) b.env_list[b.env_count++] = static_cast<std::uint8_t>(n);
    if (lfo_run[n]) b.lfo_list[b.lfo_count++] = static_cast<std::uint8_t>(n);
    if (v.lfoDests[n].dest != 0 && v.lfoDests[n].amount != 0) {
      b.lfo_dest_list[b.lfo_dest_count++] = static_cast<std::uint8_t>(n);
    }
  }
  for (std::size_t k = 0; k < 8; ++k) {
    if (osc_env_run[k]) b.osc_env_list[b.osc_env_count++] = static_cast<std::uint8_t>(k);
  }
  for (std::size_t k = 0; k < 10; ++k) {
    const std::uint8_t source = k < 8 ? v.oscs[k].envSource : v.noise[k - 8].envSource;
    b.level_env_slot[k] = static_cast<std::uint8_t>(source == 0 ? 5 + k : (source <= 3 ? source - 1 : 15));
  }
}


// Samples i0 .. i1 of the block; the count run, fewer when a steal fade ends.
// In a batch the output goes to `d` instead of left and right: for a voice
// whose analog filter is the ladder, the ladder's input and coefficients and
// the output gains, the ladder itself running later beside other voices'.
template <bool kBatch>
std::size_t block_run(Voice& v, VoiceBlock& b, float* left, float* right, std::size_t i0, std::size_t i1,
                      VoiceChunk* d) {
  const BasicShapeTables* shapes = b.shapes;
  const float sr = b.sr, c30 = b.c30;
  const auto& lfo_run = b.lfo_run;
  const auto& osc_env_run = b.osc_env_run;
  ModSums& S = b.S;
  float last_cut = b.last_cut, last_cut_hz = b.last_cut_hz, last_acut = b.last_acut, last_acut_hz = b.last_acut_hz;
  auto& osc_peak = b.osc_peak;
  auto& noise_peak = b.noise_peak;
  const OscFmRouting& routing = v.fmRouting;
  const auto& vel_factor = b.vel_factor;
  const auto& polyat_factor = b.polyat_factor;
  const auto& pan_gain_l = b.pan_gain_l;
  const auto& pan_gain_r = b.pan_gain_r;
  const float d_keytrack = b.d_keytrack, a_keytrack = b.a_keytrack, vca_velocity = b.vca_velocity,
              vca_polyat = b.vca_polyat, ring_key = b.ring_key;
  const bool lfo_feedback_routed = b.lfo_feedback_routed;
  const auto& on_routed = b.on_routed;
  const auto& on_indexed = b.on_indexed;
  const std::size_t on_count = b.on_count;
  float set_cut_hz = b.set_cut_hz, set_reso = b.set_reso, set_morph = b.set_morph;
  std::size_t set_channels = b.set_channels;
  bool ladder = false;
  if constexpr (kBatch) {
    ladder = d->ladder;
    d->split = v.monoFilter ? i1 - i0 : 0;
    d->copy_at_split = false;
  }
  std::size_t end = i1;
  LadderFeed feed;
  // A deferred ladder's input goes through the digital filter later too, in
  // stretches: each stretch is run before the filter's settings are written or
  // its state is copied, and the last one at the chunk's end.
  const bool dfilter_later = ladder && !v.dOff;
  std::size_t dfilter_from = 0;  // the first stored input not yet filtered
  auto dfilter_flush = [&](std::size_t to) {
    if (!dfilter_later || to <= dfilter_from) return;
    dfilter_process_block(v.dFilter[0], d->in[0] + dfilter_from, to - dfilter_from);
    if (!v.monoFilter) dfilter_process_block(v.dFilter[1], d->in[1] + dfilter_from, to - dfilter_from);
    dfilter_from = to;
  };
  // The analog cutoff in bounds, kept while the cutoff repeats.
  float acut_clamped_for[2] = {std::nanf(""), std::nanf("")}, acut_clamped[2] = {0, 0};
  // Without routes onto the LFOs, their settings hold from the block's second
  // sample on, so they can run ahead through the chunk, unless a steal fade
  // may end the voice inside it.
  const bool lfo_ahead = !lfo_feedback_routed && !(v.fadeStep > 0) && i1 - i0 <= kChunk;
  const std::size_t lfo_from = std::max<std::size_t>(i0, 1);
  // Per-sample values of the oscillators. Each sample writes those of the
  // sounding ones before reading them, and the silent ones' stay as set here
  // (a ratio of 1 for their phase advance); the phase-distortion sums start
  // again every sample only where a modulator can write them.
  std::array<float, 8> out{}, out_l{}, out_r{}, osc_level{}, lev{};
  // The same for the envelopes and LFOs: the ones that do not run read 0.
  // The voice envelopes, the oscillators' and noise sources' own, and a zero.
  std::array<float, 16> env_values{};
  float* const env_raw = env_values.data();
  float* const osc_env = env_values.data() + 5;
  std::array<float, 5> env_inv{}, lfo_out{};
  // Envelopes in a held sustain give the same value all through the chunk:
  // one step of theirs here, the others step every sample.
  std::array<std::uint8_t, 5> env_steps{};
  std::array<std::uint8_t, 10> own_env_steps{};
  std::size_t env_step_count = 0, own_env_step_count = 0;
  for (std::size_t j = 0; j < b.env_count; ++j) {
    const std::size_t n = b.env_list[j];
    if (envelope_held(v.envs[n])) {
      float e = envelope_next(v.envs[n]);
      env_raw[n] = e;
      env_inv[n] = v.envs[n].invert ? 1.0f - e : e;
    } else {
      env_steps[env_step_count++] = static_cast<std::uint8_t>(n);
    }
  }
  for (std::size_t j = 0; j < b.osc_env_count + 2; ++j) {
    const std::size_t k = j < b.osc_env_count ? b.osc_env_list[j] : 8 + (j - b.osc_env_count);
    if (k >= 8 && !osc_env_run[k]) continue;
    Envelope& e = k < 8 ? v.oscs[k].env : v.noiseEnvs[k - 8];
    if (envelope_held(e)) {
      osc_env[k] = envelope_next(e);
    } else {
      own_env_steps[own_env_step_count++] = static_cast<std::uint8_t>(k);
    }
  }
  // The sums that move, as pointers: they start again at zero every sample.
  std::array<float*, kMaxRoutes + 5> clear_at;
  const std::size_t clear_count = S.touchedCount;
  for (std::size_t t = 0; t < clear_count; ++t) clear_at[t] = &S.v[S.touched[t].first][S.touched[t].second];
  // The routes' sources and sums as pointers, for a plain loop per sample.
  static constexpr float kHeldSource = 1.0f;
  std::array<float, 5> lfo_unipolar{};
  std::array<float*, kMaxRoutes> op_dest;
  std::array<const float*, kMaxRoutes> op_source;
  std::array<float, kMaxRoutes> op_amount;
  const std::size_t op_count = b.op_count;
  for (std::size_t r = 0; r < op_count; ++r) {
    const RouteOp& op = b.ops[r];
    op_dest[r] = &S.v[op.dest][op.slot];
    op_amount[r] = op.amount;
    switch (op.source) {
      case kOpEnv:
        op_source[r] = &env_inv[op.index];
        break;
      case kOpEnv1Raw:
        op_source[r] = &env_raw[0];
        break;
      case kOpLfo:
        op_source[r] = &lfo_out[op.index];
        break;
      case kOpLfoUnipolar:
        op_source[r] = &lfo_unipolar[op.index];
        break;
      case kOpOscEnv:
        op_source[r] = &osc_env[op.index];
        break;
      default:
        op_source[r] = &kHeldSource;
        break;
    }
  }
  alignas(32) std::array<float, 8> ratio;
  ratio.fill(1.0f);
  // The oscillators' phases and increments, the phases written back at the end.
  alignas(32) float phase[8], phase_inc[8];
  for (std::size_t k = 0; k < 8; ++k) phase[k] = v.oscs[k].phase, phase_inc[k] = v.oscs[k].phaseInc;
  std::array<float, 8> pd_depth{};
  std::array<std::uint8_t, 8> pd_shape{};
  // Nothing moves the pan: its gains hold through the block.
  bool pan_fixed = true;
  for (std::size_t t = 0; t < S.touchedCount; ++t) pan_fixed &= S.touched[t].first != kDstPan;
  float fixed_gain_l = 0, fixed_gain_r = 0;
  if (pan_fixed) {
    float p = clampf(v.pan + S(kDstPan), 0.0f, 1.0f);
    fixed_gain_l = std::sqrt(1.0f - p), fixed_gain_r = std::sqrt(p);
  }

  // Values that hold through the chunk while no route or LFO reaches them and
  // nothing is smoothing (smoothing starts only at a block's start): the same
  // expressions, once here. An untouched sum holds its block value throughout.
  const bool steady = !v.smoothing;
  auto reso_of = [&] { return clampf(v.dReso + S(kDstResonance), 0.0f, 128.0f) / 128.0f; };
  auto morph_of = [&] { return clampf(v.dMorphDrive + S(kDstDMorph), 0.0f, 128.0f) / 128.0f; };
  auto ddrive_of = [&] {
    return (v.dKind >= 2 && v.dKind <= 16) ? clampf((v.dMorphDrive + S(kDstDDrive)) / 128.0f, 0.0f, 1.0f) : 0.0f;
  };
  auto dlevel_of = [&] { return clampf((v.dLevel + S(kDstDLevel)) / 64.0f, 0.0f, 2.0f); };
  auto areso_of = [&] { return clampf(v.aReso + S(kDstAReso), 0.0f, 128.0f) / 128.0f; };
  auto adrive_of = [&] { return clampf((v.aPreDrive + S(kDstAPreDrive)) / 128.0f, 0.0f, 1.0f); };
  auto vca_gain_of = [&] {
    return clampf(clampf(v.vcaLevel / 128.0f, 0.0f, 1.0f) + S(kDstVcaLevel) / 128.0f, 0.0f, 1.0f);
  };
  auto lfo3_factor_of = [&] { return maxf(0.0f, 1.0f + lfo_out[2] * (v.vcaLfo3Amount + S(kDstVcaLfo3)) / 64.0f); };
  auto ring_depth_of = [&] { return clampf(v.ringAmount + S(kDstRing), 0.0f, 1.0f); };
  const bool reso_held = steady && S.untouched(kDstResonance), morph_held = S.untouched(kDstDMorph),
             ddrive_held = S.untouched(kDstDDrive), dlevel_held = S.untouched(kDstDLevel),
             areso_held = steady && S.untouched(kDstAReso), adrive_held = S.untouched(kDstAPreDrive),
             vca_gain_held = steady && S.untouched(kDstVcaLevel),
             lfo3_factor_held = !lfo_run[2] && S.untouched(kDstVcaLfo3), ring_depth_held = S.untouched(kDstRing),
             frame_pos_held = S.untouched(kDstScan), osc_level_held = S.untouched(kDstAllOscLevel),
             feedback_held = S.untouched(kDstOscFeedback),
             ratio_held = S.untouched(kDstOscRatio) && S.untouched(kDstAllOscRatio);
  const float reso_h = reso_of(), morph_h = morph_of(), ddrive_h = ddrive_of(), dlevel_h = dlevel_of(),
              areso_h = areso_of(), adrive_h = adrive_of(), vca_gain_h = vca_gain_of(),
              lfo3_factor_h = lfo3_factor_of(), ring_depth_h = ring_depth_of(),
              frame_pos_h = maxf(0.0f, v.wavePos + S(kDstScan)), initial_level = maxf(0.0f, v.vcaInitialLevel / 128.0f);
  const double oscs_gain = maxf(0.0f, v.oscsLevel / 128.0f);
  std::array<float, 8> feedback_h{};
  // An oscillator's level holds while its envelope does and no route reaches it.
  auto level_of = [&](std::size_t k) {
    const OscSlot& o = v.oscs[k];
    return clampf((o.envLevel + S(kDstOscEnvLevel, k)) * env_values[b.level_env_slot[k]] +
                          (o.initialLevel + S(kDstOscInitialLevel, k) + S(kDstAllOscInitial)) * vel_factor[k] *
                              polyat_factor[k],
                      0.0f, 128.0f) /
           128.0f;
  };
  std::array<bool, 16> env_moving{};
  for (std::size_t j = 0; j < env_step_count; ++j) env_moving[env_steps[j]] = true;
  for (std::size_t j = 0; j < own_env_step_count; ++j) env_moving[5 + own_env_steps[j]] = true;
  const bool level_sums_untouched =
      S.untouched(kDstOscEnvLevel) && S.untouched(kDstOscInitialLevel) && S.untouched(kDstAllOscInitial);
  std::array<bool, 8> level_held{};
  std::array<float, 8> level_h{};
  // Without modulators the phase-modulation sums stay zero; when they and the
  // last applied ones are zero already, the phases take no correction.
  bool phase_mod_settled = b.mod_source_count == 0;
  // Cross-modulation writes single phases every sample; the phases then
  // advance one by one (the same sums), since a wide load of lanes just
  // written one at a time waits for the writes.
  const bool phases_written = b.mod_source_count > 0;
  // With cross-modulation that only adds to phases (no sync, no phase
  // distortion), the oscillators that are off run their phases on unheard
  // (a later configure may switch them on): instead of stepping them every
  // sample, the chunk's pitch factors and modulation amounts are summed and
  // added once at its end. Only their phases' last bits differ from stepping.
  bool silent_later = phases_written && !b.phase_distortion;
  for (std::size_t m = 0; m < b.mod_source_count; ++m) silent_later &= v.oscs[b.mod_sources[m]].mode != 4;
  std::array<std::uint8_t, 8> silent{};
  std::size_t silent_count = 0;
  // Each modulator's targets that are on, and its amounts summed.
  std::array<std::array<std::uint8_t, 8>, 8> sounding_targets{};
  std::array<std::uint8_t, 8> sounding_target_count{};
  std::array<float, 8> mod_sum{};
  float pitch_sum = 0.0f;
  if (silent_later) {
    for (std::size_t k = 0; k < 8; ++k) {
      if (!v.oscs[k].on) silent[silent_count++] = static_cast<std::uint8_t>(k);
    }
    for (std::size_t m = 0; m < b.mod_source_count; ++m) {
      for (std::size_t j = 0; j < b.mod_target_count[m]; ++j) {
        const std::uint8_t t = b.mod_targets[m][j];
        if (v.oscs[t].on) sounding_targets[m][sounding_target_count[m]++] = t;
      }
    }
  }
  // choose_level gives the same level again for the same increment, so while
  // an oscillator's increment repeats (no pitch modulation) its level is kept.
  std::array<float, 8> level_for_inc;
  level_for_inc.fill(std::nanf(""));
  std::array<std::size_t, 8> level_kept{};
  for (std::size_t oi = 0; oi < on_count; ++oi) {
    const std::size_t k = on_routed[oi];
    level_held[k] = level_sums_untouched && !env_moving[b.level_env_slot[k]];
    if (level_held[k]) level_h[k] = level_of(k);
    phase_mod_settled &= v.phaseModSums[k] == 0.0f && v.oscs[k].lastPhaseMod == 0.0f;
    if (osc_level_held) osc_level[k] = clampf(v.oscs[k].level + S(kDstAllOscLevel), 0.0f, 2.0f);
    feedback_h[k] = clampf(v.oscs[k].feedback + S(kDstOscFeedback, k), 0.0f, 1.0f);
    if (ratio_held) ratio[k] = semitone_factor(S(kDstOscRatio, k) + S(kDstAllOscRatio));
  }

  // With nothing in the chunk feeding back into the modulation (no routes
  // onto the LFOs, no fade that may end the voice early), the envelopes, the
  // LFOs and the moving sums run ahead through the whole chunk, each value
  // from the same steps in the same order as the sample would take them; the
  // samples then only pick their values up.
  const bool mod_ahead = lfo_ahead;
  const std::size_t len = i1 - i0;
  alignas(16) float env_raw_at[5][kChunk], env_inv_at[5][kChunk], own_env_at[10][kChunk];
  alignas(16) float lfo_at[5][kChunk], sum_at[kMaxRoutes + 5][kChunk], level_mult_at[kChunk];
  if (mod_ahead) {
    for (std::size_t j = 0; j < env_step_count; ++j) {
      const std::size_t n = env_steps[j];
      Envelope& e = v.envs[n];
      for (std::size_t k = 0; k < len; ++k) env_raw_at[n][k] = envelope_next(e);
      if (e.invert) {
        for (std::size_t k = 0; k < len; ++k) env_inv_at[n][k] = 1.0f - env_raw_at[n][k];
      } else {
        std::memcpy(env_inv_at[n], env_raw_at[n], len * sizeof(float));
      }
    }
    for (std::size_t j = 0; j < own_env_step_count; ++j) {
      const std::size_t m = own_env_steps[j];
      Envelope& e = m < 8 ? v.oscs[m].env : v.noiseEnvs[m - 8];
      for (std::size_t k = 0; k < len; ++k) own_env_at[m][k] = envelope_next(e);
    }
    // The block's first sample runs its LFOs one step and feeds their rate,
    // level and depth back (step 13) before the rest run ahead.
    std::size_t k0 = 0;
    if (i0 < lfo_from) {
      for (std::size_t n = 0; n < 5; ++n) {
        if (lfo_run[n]) {
          lfo_at[n][0] = lfo_next(v.lfos[n]) * v.lfoLevelMods[n] * v.lfoDepthMods[n] * v.lfoLevels[n];
        } else {
          lfo_advance_idle(v.lfos[n]);
        }
      }
      for (std::size_t n = 0; n < 5; ++n) {
        float rate = clampf(v.lfoRates[n] + S(kDstLfoRate, n), 0.0f, 200.0f);
        if (std::fabs(rate - v.lfos[n].rate) > 0.000001f) v.lfos[n].rate = rate;
        v.lfoLevelMods[n] = clampf(1.0f + S(kDstLfoLevel, n), 0.0f, 1.0f);
        v.lfoDepthMods[n] = b.depth_marked[n] ? clampf(S(kDstLfoDepth, n), 0.0f, 1.0f) : 1.0f;
      }
      k0 = 1;
    }
    if (k0 < len) {
      std::array<LfoState*, 5> idle{};
      std::size_t idle_count = 0;
      for (std::size_t n = 0; n < 5; ++n) {
        if (lfo_run[n]) {
          float* out = lfo_at[n] + k0;
          lfo_next_block(v.lfos[n], out, len - k0);
          const float scale_level = v.lfoLevelMods[n], scale_depth = v.lfoDepthMods[n], scale = v.lfoLevels[n];
          for (std::size_t k = 0; k < len - k0; ++k) out[k] = out[k] * scale_level * scale_depth * scale;
        } else {
          idle[idle_count++] = &v.lfos[n];
        }
      }
      lfo_advance_idle_blocks(idle.data(), idle_count, len - k0);
    }
    // The moving sums: zero, then the fixed LFO destinations in LFO order,
    // then the routes in route order, as each sample adds them.
    auto sum_of = [&](const float* dest) -> float* {
      for (std::size_t t = 0; t < clear_count; ++t) {
        if (clear_at[t] == dest) return sum_at[t];
      }
      return nullptr;
    };
    for (std::size_t t = 0; t < clear_count; ++t) std::fill_n(sum_at[t], kChunk, 0.0f);
    std::fill_n(level_mult_at, kChunk, 1.0f);
    for (std::size_t j = 0; j < b.lfo_dest_count; ++j) {
      const std::size_t n = b.lfo_dest_list[j];
      const LfoDestination& ld = v.lfoDests[n];
      const float amount = ld.amount;
      const float* lv = lfo_at[n];
      float* to = nullptr;
      switch (ld.dest) {
        case 1:
          to = sum_of(&S.v[kDstPitch][0]);
          break;
        case 2:
          to = sum_of(&S.v[kDstCutoff][0]);
          break;
        case 3:
          to = sum_of(&S.v[kDstResonance][0]);
          break;
        case 4:
          for (std::size_t k = 0; k < len; ++k) level_mult_at[k] *= 1.0f + clampf(amount * lv[k], -0.98f, 0.98f);
          break;
        case 5:
          to = sum_of(&S.v[kDstPan][0]);
          break;
        case 6:
          to = sum_of(&S.v[kDstScan][0]);
          break;
        default:
          break;
      }
      if (to) {
        for (std::size_t k = 0; k < len; ++k) to[k] += amount * lv[k];
      }
    }
    for (std::size_t r = 0; r < op_count; ++r) {
      const RouteOp& op = b.ops[r];
      float* to = sum_of(op_dest[r]);
      if (!to) continue;  // not reached: every route here adds to a moving sum
      const float amount = op_amount[r];
      // A source that holds through the chunk: the same product every sample.
      const float* from = nullptr;
      float held = 0.0f;
      switch (op.source) {
        case kOpEnv:
          if (env_moving[op.index]) {
            from = env_inv_at[op.index];
          } else {
            held = env_inv[op.index];
          }
          break;
        case kOpEnv1Raw:
          if (env_moving[0]) {
            from = env_raw_at[0];
          } else {
            held = env_raw[0];
          }
          break;
        case kOpLfo:
        case kOpLfoUnipolar:
          if (lfo_run[op.index]) from = lfo_at[op.index];
          break;
        case kOpOscEnv:
          if (env_moving[5 + op.index]) {
            from = own_env_at[op.index];
          } else {
            held = osc_env[op.index];
          }
          break;
        default:
          held = 1.0f;
          break;
      }
      if (op.source == kOpLfoUnipolar) {
        if (from) {
          for (std::size_t k = 0; k < len; ++k) to[k] += amount * (0.5f + 0.5f * from[k]);
        } else {
          const float x = amount * (0.5f + 0.5f * 0.0f);
          for (std::size_t k = 0; k < len; ++k) to[k] += x;
        }
      } else if (from) {
        for (std::size_t k = 0; k < len; ++k) to[k] += amount * from[k];
      } else {
        const float x = amount * held;
        for (std::size_t k = 0; k < len; ++k) to[k] += x;
      }
    }
  }
  // The oscillators ahead through the chunk as well, one after another, when
  // each sample's oscillator work depends only on the chunk's held settings,
  // the envelopes already run and the modulators' outputs: a steady pitch,
  // plain models, cross-modulation by frequency alone and no modulator
  // reached by its own targets. Each oscillator then takes, sample by sample,
  // the same steps as in the three passes and the phase advance: its read,
  // its modulators' shares in their order, its advance and wrap.
  bool osc_ahead = mod_ahead && steady && ratio_held && feedback_held && osc_level_held && frame_pos_held &&
                   level_sums_untouched && S.untouched(kDstPitch) && S.untouched(kDstOscWidth) &&
                   S.untouched(kDstOscDetune) && v.glideOffset == 0.0f && !b.phase_distortion &&
                   !(b.pw_target_count > 0 && b.pw_source_count > 0) && (silent_later || !phases_written);
  // No phase modulation is pending (modulators by frequency never leave any).
  for (std::size_t oi = 0; oi < on_count && osc_ahead; ++oi) {
    const std::size_t k = on_routed[oi];
    osc_ahead = v.oscs[k].special.kind == SpecialKind::None && v.phaseModSums[k] == 0.0f &&
                v.oscs[k].lastPhaseMod == 0.0f;
  }
  for (std::size_t m = 0; m < b.mod_source_count && osc_ahead; ++m) {
    const std::uint8_t mode = v.oscs[b.mod_sources[m]].mode;
    osc_ahead = mode == 1 || mode == 3;
  }
  // The order: every modulator before the oscillators it moves.
  std::array<std::uint8_t, 8> osc_order{};
  std::size_t osc_order_count = 0;
  if (osc_ahead) {
    std::array<std::uint8_t, 8> waiting{};  // modulators still to run, per target
    for (std::size_t m = 0; m < b.mod_source_count; ++m) {
      const std::size_t s = b.mod_sources[m];
      if (!v.oscs[s].on || v.oscs[s].mode != 1) continue;
      for (std::size_t j = 0; j < sounding_target_count[m]; ++j) ++waiting[sounding_targets[m][j]];
    }
    std::array<bool, 8> placed{};
    for (bool progress = true; progress && osc_order_count < on_count;) {
      progress = false;
      for (std::size_t oi = 0; oi < on_count; ++oi) {
        const std::size_t k = on_routed[oi];
        if (placed[k] || waiting[k] != 0) continue;
        placed[k] = true;
        osc_order[osc_order_count++] = static_cast<std::uint8_t>(k);
        progress = true;
        for (std::size_t m = 0; m < b.mod_source_count; ++m) {
          if (b.mod_sources[m] != k || v.oscs[k].mode != 1) continue;
          for (std::size_t j = 0; j < sounding_target_count[m]; ++j) --waiting[sounding_targets[m][j]];
        }
      }
    }
    osc_ahead = osc_order_count == on_count;
  }
  alignas(16) float osc_out_at[8][kChunk], mod_at[8][kChunk];
  float chunk_pitch_factor = 1.0f;  // the steady pitch's factor, with the oscillators ahead
  alignas(16) double mix_l_at[kChunk], mix_r_at[kChunk];
  if (osc_ahead) {
    const float pf = chunk_pitch_factor = semitone_factor(S(kDstPitch) + v.mpeX + v.glideOffset);
    const float modIndex = v.modIndex;
    // A modulator's value for its targets (0 while it is off), by its place.
    std::array<std::int8_t, 8> mod_index_of;
    mod_index_of.fill(-1);
    for (std::size_t m = 0; m < b.mod_source_count; ++m) mod_index_of[b.mod_sources[m]] = static_cast<std::int8_t>(m);
    for (std::size_t m = 0; m < std::min<std::size_t>(b.mod_source_count, 8); ++m) {
      if (!v.oscs[b.mod_sources[m]].on) std::fill_n(mod_at[m], kChunk, 0.0f);
    }
    for (std::size_t j = 0; j < osc_order_count; ++j) {
      const std::size_t k = osc_order[j];
      OscSlot& o = v.oscs[k];
      // This oscillator's level a sample: held, or from its moving envelope.
      alignas(16) float lev_at[kChunk];
      if (level_held[k]) {
        std::fill_n(lev_at, kChunk, level_h[k]);
      } else {
        const std::size_t slot = b.level_env_slot[k];
        const float* env = slot < 5 ? env_raw_at[slot] : own_env_at[slot - 5];
        const float env_amount = o.envLevel + S(kDstOscEnvLevel, k);
        const float initial = (o.initialLevel + S(kDstOscInitialLevel, k) + S(kDstAllOscInitial)) * vel_factor[k] *
                              polyat_factor[k];
        for (std::size_t i = 0; i < len; ++i) lev_at[i] = clampf(env_amount * env[i] + initial, 0.0f, 128.0f) / 128.0f;
      }
      // Its modulators by frequency, in pass 2's order.
      std::array<const float*, 8> fm_from{};
      std::size_t fm_count = 0;
      for (std::size_t m = 0; m < b.mod_source_count; ++m) {
        const std::size_t s = b.mod_sources[m];
        if (v.oscs[s].mode != 1) continue;
        for (std::size_t q = 0; q < sounding_target_count[m]; ++q) {
          if (sounding_targets[m][q] == k) fm_from[fm_count++] = mod_at[m];
        }
      }
      const float feedback = feedback_h[k];
      const float inc = ratio[k] * o.phaseInc * pf;
      std::size_t level;
      if (inc == level_for_inc[k]) {
        level = level_kept[k];
      } else {
        level = choose_level(o, shapes, inc);
        level_for_inc[k] = inc, level_kept[k] = level;
      }
      // The wave, chosen as pass 1 chooses it.
      enum class Wave { kTable, kTriangle, kSaw, kPulse, kSine, kZero };
      Wave wave = Wave::kSine;
      const MipWavetable* table = nullptr;
      if (o.useWavetable) {
        table = o.wavetable && !o.wavetable->levels.empty() ? o.wavetable.get() : nullptr;
        wave = table ? Wave::kTable : Wave::kZero;
      } else if (o.shape == 1 && shapes) {
        wave = Wave::kTriangle;
      } else if (o.shape == 2 && shapes) {
        wave = Wave::kSaw;
      } else if (o.shape == 3 && shapes) {
        wave = shapes->saw.empty() ? Wave::kZero : Wave::kPulse;
      }
      const float table_pos = table ? minf(frame_pos_h, static_cast<float>(table->frames > 0 ? table->frames - 1 : 0)) : 0.0f;
      const std::size_t table_level = table ? std::min(level, table->levels.size() - 1) : 0;
      const float pulse_width = clampf(o.width + S(kDstOscWidth, k), 0.02f, 0.98f);
      const std::size_t pulse_level = wave == Wave::kPulse ? std::min(level, shapes->saw.size() - 1) : 0;
      const bool heard = routing.carrierMask[k];
      const float share_div = static_cast<float>(routing.modulatorCount[k]);
      const bool divided = routing.modulatorCount[k] >= 2;
      const float step = pf * phase_inc[k] * ratio[k];
      const std::int8_t as_mod = mod_index_of[k];
      float* mod_out = as_mod >= 0 ? mod_at[as_mod] : nullptr;
      const float mod_scale = osc_level[k];
      float p = phase[k], last = o.lastOut, peak = osc_peak[k];
      // The phase's step: its modulators' shares in order, its advance and wrap.
      auto advance = [&](std::size_t i) {
        for (std::size_t q = 0; q < fm_count; ++q) {
          const float a = fm_from[q][i];
          p += (divided ? a / share_div : a) * phase_inc[k];
        }
        p += step;
        if (p >= 1.0f) {
          p -= 1.0f;
        } else if (p < 0.0f) {
          p += 1.0f;
        }
      };
      auto render = [&](auto read) {
        auto sample = [&](std::size_t i, float read_phase) {
          float w = read(read_phase);
          if (o.invert) w = -w;
          last = w;
          const float out_k = w * lev_at[i];
          osc_out_at[k][i] = out_k;
          if (heard) peak = maxf(peak, std::fabs(out_k * mod_scale));
          if (mod_out) mod_out[i] = mod_scale * out_k * modIndex;
        };
        if (feedback != 0.0f) {
          for (std::size_t i = 0; i < len; ++i) {
            sample(i, p + feedback * last);
            advance(i);
          }
          return;
        }
        // Without feedback the read phase is the phase itself (a zero of
        // either sign added reads the same place): the phases first, then
        // the reads.
        alignas(16) float read_at[kChunk];
        for (std::size_t i = 0; i < len; ++i) {
          read_at[i] = p;
          advance(i);
        }
        for (std::size_t i = 0; i < len; ++i) sample(i, read_at[i]);
      };
      switch (wave) {
        case Wave::kTable:
          render([&](float ph) { return mip_wavetable_read(*table, table_level, table_pos, ph); });
          break;
        case Wave::kTriangle:
          render([&](float ph) { return shape_mip_read(shapes->triangle, level, ph); });
          break;
        case Wave::kSaw:
          render([&](float ph) { return shape_mip_read(shapes->saw, level, ph); });
          break;
        case Wave::kPulse:
          render([&](float ph) { return mip_pulse_read(shapes->saw, pulse_level, ph, pulse_width); });
          break;
        case Wave::kZero:
          render([](float) { return 0.0f; });
          break;
        default:
          render([](float ph) { return sine_read(ph); });
          break;
      }
      phase[k] = p;
      o.lastOut = last;
      osc_peak[k] = peak;
    }
    // The oscillators that are off: their phases as the lanes advance them,
    // or, under cross-modulation, once at the chunk's end (below).
    if (!phases_written) {
      for (std::size_t k = 0; k < 8; ++k) {
        if (v.oscs[k].on) continue;
        const float step = pf * phase_inc[k] * ratio[k];
        float p = phase[k];
        for (std::size_t i = 0; i < len; ++i) {
          p = p + step;
          p = p >= 1.0f ? p - 1.0f : (p < 0.0f ? p + 1.0f : p);
        }
        phase[k] = p;
      }
    }
    for (std::size_t m = 0; m < b.mod_source_count; ++m) {
      const std::size_t s = b.mod_sources[m];
      OscSlot& src = v.oscs[s];
      if (src.mode == 1) {
        for (std::size_t i = 0; i < len; ++i) mod_sum[m] += mod_at[m][i];
      }
      src.lastSign = std::signbit(mod_at[m][len - 1]) ? -1.0f : 1.0f;
    }
    if (silent_later) {
      for (std::size_t i = 0; i < len; ++i) pitch_sum += pf;
    }
    v.phaseModSums = {};
    // The mix of the heard oscillators, in index order.
    std::fill_n(mix_l_at, kChunk, 0.0);
    std::fill_n(mix_r_at, kChunk, 0.0);
    const double m = oscs_gain;
    for (std::size_t oi = 0; oi < on_count; ++oi) {
      const std::size_t k = on_indexed[oi];
      if (!routing.carrierMask[k]) continue;
      const double level = osc_level[k], gl = pan_gain_l[k], gr = pan_gain_r[k];
      const float* o = osc_out_at[k];
      for (std::size_t i = 0; i < len; ++i) {
        double s = m * o[i] * 1.0f * level;  // a ring factor of 1: no modulator rings
        mix_l_at[i] += s * gl;
        mix_r_at[i] += s * gr;
      }
    }
  }

  // The filters' cutoffs and the amplitude ahead through the chunk too, while
  // nothing is smoothing: each from the chunk's envelopes, LFOs and sums by
  // the same expression the sample would evaluate.
  const bool values_ahead = mod_ahead && steady;
  alignas(16) float cut_at[kChunk], acut_at[kChunk], amp_at[kChunk];
  if (values_ahead) {
    alignas(16) float scratch[8][kChunk];
    std::size_t scratch_used = 0;
    auto held_column = [&](float value) -> const float* {
      float* c = scratch[scratch_used++];
      std::fill_n(c, kChunk, value);
      return c;
    };
    auto sum_column = [&](std::uint32_t kind) -> const float* {
      for (std::size_t t = 0; t < clear_count; ++t) {
        if (clear_at[t] == &S.v[kind][0]) return sum_at[t];
      }
      return held_column(S(kind));
    };
    auto env_column = [&](std::size_t n) -> const float* {
      return env_moving[n] ? env_inv_at[n] : held_column(env_inv[n]);
    };
    auto lfo_column = [&](std::size_t n) -> const float* { return lfo_run[n] ? lfo_at[n] : held_column(0.0f); };
    {
      const float *s_cut = sum_column(kDstCutoff), *s_env = sum_column(kDstDEnvAmt),
                  *s_lfo = sum_column(kDstDLfoAmt), *e1 = env_column(0), *l1 = lfo_column(0);
      const float env_amt = v.dEnvAmt, lfo_amt = v.dLfoAmt, key = d_keytrack, base_cut = v.dCutoff;
      for (std::size_t k = 0; k < len; ++k) {
        cut_at[k] = clampf(s_cut[k] + e1[k] * (env_amt + s_env[k]) + l1[k] * (lfo_amt + s_lfo[k]) + key + base_cut,
                           0.0f, 128.0f);
      }
    }
    scratch_used = 0;
    {
      const float *s_cut = sum_column(kDstACutoff), *s_env = sum_column(kDstAEnvAmt),
                  *s_lfo = sum_column(kDstALfoAmt), *e2 = env_column(1), *l2 = lfo_column(1);
      const float env_amt = v.aEnvAmt, lfo_amt = v.aLfoAmt, key = a_keytrack, base_cut = v.aCutoff;
      for (std::size_t k = 0; k < len; ++k) {
        acut_at[k] = clampf((env_amt + s_env[k]) * e2[k] + s_cut[k] + (lfo_amt + s_lfo[k]) * l2[k] + key + base_cut,
                            0.0f, 128.0f);
      }
    }
    scratch_used = 0;
    {
      const float *s_level = sum_column(kDstLevel), *s_lfo3 = sum_column(kDstVcaLfo3), *l3 = lfo_column(2),
                  *s_vca = sum_column(kDstVcaLevel);
      alignas(16) float lfo3_factor[kChunk];
      if (lfo3_factor_held) {
        std::fill_n(lfo3_factor, kChunk, lfo3_factor_h);
      } else {
        for (std::size_t k = 0; k < len; ++k) {
          lfo3_factor[k] = maxf(0.0f, 1.0f + l3[k] * (v.vcaLfo3Amount + s_lfo3[k]) / 64.0f);
        }
      }
      const float gain = v.layerGain, vca_base = clampf(v.vcaLevel / 128.0f, 0.0f, 1.0f);
      for (std::size_t k = 0; k < len; ++k) {
        const float vca = vca_gain_held ? vca_gain_h : clampf(vca_base + s_vca[k] / 128.0f, 0.0f, 1.0f);
        const float env_path = clampf(s_level[k], 0.0f, 1.0f) * vca_velocity * vca_polyat * lfo3_factor[k];
        amp_at[k] = std::clamp(gain * vca * (initial_level + env_path) * level_mult_at[k], 0.0f, gain * vca);
      }
    }
  }

  // With the values and the oscillators ahead, only the noise reads the
  // envelopes sample by sample.
  const bool noise_on = v.noise[0].on || v.noise[1].on;
  const bool envs_read = !(values_ahead && osc_ahead) || noise_on;
  // The moving sums the samples still read: with the values ahead, the
  // cutoffs' and the amplitude's are read from there (and set once, at the
  // chunk's end, to the last sample's), as are the LFOs' outputs.
  std::array<std::uint8_t, kMaxRoutes + 5> sample_sums{};
  std::size_t sample_sum_count = 0;
  for (std::size_t t = 0; t < clear_count; ++t) {
    const std::uint8_t kind = S.touched[t].first;
    const bool read_ahead = kind == kDstCutoff || kind == kDstDEnvAmt || kind == kDstDLfoAmt || kind == kDstACutoff ||
                            kind == kDstAEnvAmt || kind == kDstALfoAmt || kind == kDstLevel ||
                            kind == kDstVcaLfo3 || kind == kDstVcaLevel;
    if (!(values_ahead && read_ahead)) sample_sums[sample_sum_count++] = static_cast<std::uint8_t>(t);
  }
  for (std::size_t i = i0; i < i1; ++i) {
    // 1. Modulation.
    if (v.smoothing) {
      const float c = v.smoothCoef;
      bool settled = smooth_towards(v.dCutoff, v.dCutoffTarget, c, 0.001f);
      settled &= smooth_towards(v.dReso, v.dResoTarget, c, 0.001f);
      settled &= smooth_towards(v.aCutoff, v.aCutoffTarget, c, 0.001f);
      settled &= smooth_towards(v.aReso, v.aResoTarget, c, 0.001f);
      settled &= smooth_towards(v.vcaLevel, v.vcaLevelTarget, c, 0.001f);
      settled &= smooth_towards(v.modIndex, v.modIndexTarget, c, 0.000001f);
      settled &= smooth_towards(v.layerGain, v.layerGainTarget, c, 0.000001f);
      if (settled) v.smoothing = 0;
    }
    float level_mult = 1.0f;
    if (mod_ahead) {
      const std::size_t k = i - i0;
      for (std::size_t j = 0; j < (envs_read ? env_step_count : 0u); ++j) {
        const std::size_t n = env_steps[j];
        env_raw[n] = env_raw_at[n][k];
        env_inv[n] = env_inv_at[n][k];
      }
      for (std::size_t j = 0; j < (values_ahead ? 0u : b.lfo_count); ++j) {
        const std::size_t n = b.lfo_list[j];
        lfo_out[n] = lfo_at[n][k];
      }
      for (std::size_t j = 0; j < (envs_read ? own_env_step_count : 0u); ++j) {
        const std::size_t m = own_env_steps[j];
        osc_env[m] = own_env_at[m][k];
      }
      for (std::size_t t = 0; t < sample_sum_count; ++t) *clear_at[sample_sums[t]] = sum_at[sample_sums[t]][k];
      if (!values_ahead) level_mult = level_mult_at[k];
    } else {
      for (std::size_t j = 0; j < env_step_count; ++j) {
        const std::size_t n = env_steps[j];
        float e = envelope_next(v.envs[n]);
        env_raw[n] = e;
        env_inv[n] = v.envs[n].invert ? 1.0f - e : e;
      }
      for (std::size_t n = 0; n < 5; ++n) {
        if (lfo_run[n]) {
          lfo_out[n] = lfo_next(v.lfos[n]) * v.lfoLevelMods[n] * v.lfoDepthMods[n] * v.lfoLevels[n];
        } else {
          lfo_advance_idle(v.lfos[n]);
        }
      }
      for (std::size_t j = 0; j < own_env_step_count; ++j) {
        const std::size_t k = own_env_steps[j];
        osc_env[k] = envelope_next(k < 8 ? v.oscs[k].env : v.noiseEnvs[k - 8]);
      }
      for (std::size_t t = 0; t < clear_count; ++t) *clear_at[t] = 0.0f;
      for (std::size_t j = 0; j < b.lfo_dest_count; ++j) {
        const std::size_t n = b.lfo_dest_list[j];
        const LfoDestination& d = v.lfoDests[n];
        float x = d.amount * lfo_out[n];
        switch (d.dest) {
          case 1:
            S.v[kDstPitch][0] += x;
            break;
          case 2:
            S.v[kDstCutoff][0] += x;
            break;
          case 3:
            S.v[kDstResonance][0] += x;
            break;
          case 4:
            level_mult *= 1.0f + clampf(x, -0.98f, 0.98f);
            break;
          case 5:
            S.v[kDstPan][0] += x;
            break;
          case 6:
            S.v[kDstScan][0] += x;
            break;
          default:
            break;
        }
      }
      if (b.lfo_unipolar) {
        for (std::size_t n = 0; n < 5; ++n) lfo_unipolar[n] = 0.5f + 0.5f * lfo_out[n];
      }
      for (std::size_t r = 0; r < op_count; ++r) *op_dest[r] += op_amount[r] * *op_source[r];
    }
    const float E1 = env_inv[0], E2 = env_inv[1];
    const float L1 = lfo_out[0], L2 = lfo_out[1];

    // 2. Digital filter values.
    float cut = values_ahead ? cut_at[i - i0]
                             : clampf(S(kDstCutoff) + E1 * (v.dEnvAmt + S(kDstDEnvAmt)) +
                                          L1 * (v.dLfoAmt + S(kDstDLfoAmt)) + d_keytrack + v.dCutoff,
                                      0.0f, 128.0f);
    bool cut_moved = false;
    if (!(cut == last_cut)) {
      last_cut = cut;
      last_cut_hz = cutoff_to_hz(cut);
      cut_moved = true;
    }
    const float reso = reso_held ? reso_h : reso_of(), morph = morph_held ? morph_h : morph_of(),
                ddrive = ddrive_held ? ddrive_h : ddrive_of(), dlevel = dlevel_held ? dlevel_h : dlevel_of();
    // 3. Analog filter values.
    float acut = values_ahead ? acut_at[i - i0]
                              : clampf((v.aEnvAmt + S(kDstAEnvAmt)) * E2 + S(kDstACutoff) +
                                           (v.aLfoAmt + S(kDstALfoAmt)) * L2 + a_keytrack + v.aCutoff,
                                       0.0f, 128.0f);
    bool acut_moved = false;
    if (!(acut == last_acut)) {
      last_acut = acut;
      last_acut_hz = cutoff_to_hz(acut);
      acut_moved = true;
    }
    const float areso = areso_held ? areso_h : areso_of(), adrive = adrive_held ? adrive_h : adrive_of();
    const std::size_t channels = v.monoFilter ? 1u : 2u;
    // Inside a chunk, settings that repeat the last sample's leave the filters
    // as that sample set them (dfilter_set and the coefficients are pure
    // functions of them), so their stores and tests are skipped.
    const bool d_same = i > i0 && !cut_moved && reso_held && morph_held && ddrive_held && dlevel_held &&
                        channels == set_channels;
    const bool a_same = i > i0 && !acut_moved && areso_held && adrive_held;
    const bool dset = !v.dOff && !d_same &&
                      !(last_cut_hz == set_cut_hz && reso == set_reso && morph == set_morph && channels == set_channels);
    if (dset) {
      set_cut_hz = last_cut_hz;
      set_reso = reso;
      set_morph = morph;
      set_channels = channels;
    }
    if (!d_same) dfilter_flush(i - i0);
    for (std::size_t ch = 0; ch < (d_same && a_same ? 0u : channels); ++ch) {
      DigitalFilter& df = v.dFilter[ch];
      if (!d_same) {
        df.drive = ddrive;
        df.level = dlevel;
        if (dset) dfilter_set(df, last_cut_hz, reso, morph);
      }
      if (a_same) continue;
      AnalogFilter& af = v.aFilter[ch];
      af.drive = adrive;
      if (af.model != v.aModel) {
        af.model = v.aModel;
        afilter_reset(af);
      }
      if (!v.aOff) {
        if (!(last_acut_hz == acut_clamped_for[ch])) {
          acut_clamped_for[ch] = last_acut_hz;
          acut_clamped[ch] = minf(maxf(last_acut_hz, 10.0f), 0.49f * af.sample_rate);
        }
        af.cutoff = acut_clamped[ch];
        af.resonance = areso;
      }
    }

    // 4. Amplifier, pitch and pan.
    if (v.glideOffset != 0.0f) {
      v.glideOffset *= v.glideDecay;
      if (std::fabs(v.glideOffset) < 0.0001f) v.glideOffset = 0.0f;
    }
    float amp;
    if (values_ahead) {
      amp = amp_at[i - i0];
    } else {
      const float vca_gain = vca_gain_held ? vca_gain_h : vca_gain_of();
      float ceiling = v.layerGain * vca_gain;
      float env_path = clampf(S(kDstLevel), 0.0f, 1.0f) * vca_velocity * vca_polyat *
                       (lfo3_factor_held ? lfo3_factor_h : lfo3_factor_of());
      amp = std::clamp(v.layerGain * vca_gain * (initial_level + env_path) * level_mult, 0.0f, ceiling);
    }
    float pitch_factor = chunk_pitch_factor;
    if (!osc_ahead) {
      float P = S(kDstPitch) + v.mpeX + v.glideOffset;
      pitch_factor = semitone_factor(P);
    }
    float gain_l = fixed_gain_l, gain_r = fixed_gain_r;
    if (!pan_fixed) {
      float p = clampf(v.pan + S(kDstPan), 0.0f, 1.0f);
      gain_l = std::sqrt(1.0f - p), gain_r = std::sqrt(p);
    }
    const float frame_pos = frame_pos_held ? frame_pos_h : maxf(0.0f, v.wavePos + S(kDstScan));

    // 5 and 6. Oscillators and their mix, run ahead or here.
    double mix_l = 0, mix_r = 0;
    if (osc_ahead) {
      mix_l = mix_l_at[i - i0];
      mix_r = mix_r_at[i - i0];
    } else {
      // 5. Oscillators: pass 1 in routing order.
      std::array<float, 8> ring;
      ring.fill(1.0f);
      const float s_all_ratio = S(kDstAllOscRatio), s_all_level = S(kDstAllOscLevel);
      for (std::size_t oi = 0; oi < on_count; ++oi) {
        const std::size_t k = on_routed[oi];
        OscSlot& o = v.oscs[k];
        if (!phase_mod_settled) {
          float pm = v.phaseModSums[k];
          if (pm != o.lastPhaseMod) {
            phase[k] += pm - o.lastPhaseMod;
            o.lastPhaseMod = pm;
          }
        }
        const float l = level_held[k] ? level_h[k] : level_of(k);
        lev[k] = l;
        if (!ratio_held) ratio[k] = semitone_factor(S(kDstOscRatio, k) + s_all_ratio);
        const float feedback = feedback_held ? feedback_h[k] : clampf(o.feedback + S(kDstOscFeedback, k), 0.0f, 1.0f);
        float read_phase = phase[k] + feedback * o.lastOut;
        float inc = ratio[k] * o.phaseInc * pitch_factor;
        std::size_t level;
        if (inc == level_for_inc[k]) {
          level = level_kept[k];
        } else {
          level = choose_level(o, shapes, inc);
          level_for_inc[k] = inc, level_kept[k] = level;
        }
        float w = 0.0f;
        if (o.useWavetable) {
          if (o.wavetable && !o.wavetable->levels.empty()) {
            const MipWavetable& t = *o.wavetable;
            float pos = minf(frame_pos, static_cast<float>(t.frames > 0 ? t.frames - 1 : 0));
            w = mip_wavetable_read(t, std::min(level, t.levels.size() - 1), pos, read_phase);
          }
        } else if (o.shape == 1 && shapes) {
          w = shape_mip_read(shapes->triangle, level, read_phase);
        } else if (o.shape == 2 && shapes) {
          w = shape_mip_read(shapes->saw, level, read_phase);
        } else if (o.shape == 3 && shapes) {
          if (!shapes->saw.empty()) {
            w = mip_pulse_read(shapes->saw, std::min(level, shapes->saw.size() - 1), read_phase,
                               clampf(o.width + S(kDstOscWidth, k), 0.02f, 0.98f));
          }
        } else {
          w = sine_read(read_phase);
        }
        if (o.invert) w = -w;
        o.lastOut = w;
        out[k] = out_l[k] = out_r[k] = w * l;
        if (o.special.kind != SpecialKind::None) {
          if (o.special.kind == SpecialKind::Super) o.special.super.detuneMod = S(kDstOscDetune, k);
          auto [sl, srr] = special_osc_render(o.special, inc * sr, inc);
          if (o.invert) sl = -sl, srr = -srr;
          out_l[k] = sl * l;
          out_r[k] = srr * l;
          out[k] = (sl + srr) / 2.0f * l;
        }
        if (!osc_level_held) osc_level[k] = clampf(o.level + s_all_level, 0.0f, 2.0f);
        if (routing.carrierMask[k] || o.special.kind != SpecialKind::None) {
          osc_peak[k] = maxf(osc_peak[k], std::fabs(out[k] * osc_level[k]));
        }
      }
      // Pass 2: cross-modulation.
      if (b.phase_distortion) {
        pd_depth = {};
        pd_shape = {};
      }
      v.phaseModSums = {};
      for (std::size_t m = 0; m < b.mod_source_count; ++m) {
        const std::size_t s = b.mod_sources[m];
        OscSlot& src = v.oscs[s];
        float a = src.on ? osc_level[s] * out[s] * v.modIndex : 0.0f;
        bool active = src.on && osc_level[s] > 0.000001f && v.modIndex > 0.000001f;
        const std::uint8_t* targets = b.mod_targets[m].data();
        std::size_t target_count = b.mod_target_count[m];
        if (silent_later && src.mode == 1) {
          targets = sounding_targets[m].data();
          target_count = sounding_target_count[m];
          mod_sum[m] += a;
        }
        auto share = [&](std::size_t t) { return routing.modulatorCount[t] >= 2 ? a / routing.modulatorCount[t] : a; };
        switch (src.mode) {
          case 0:
            for (std::size_t j = 0; j < target_count; ++j) v.phaseModSums[targets[j]] += share(targets[j]);
            break;
          case 1:
            for (std::size_t j = 0; j < target_count; ++j) {
              const std::size_t t = targets[j];
              phase[t] += share(t) * v.oscs[t].phaseInc;
            }
            break;
          case 2:
            for (std::size_t j = 0; j < (active ? target_count : 0u); ++j) ring[targets[j]] *= a;
            break;
          case 4:
            for (std::size_t j = 0; j < ((a > 0 && src.lastSign == -1.0f) ? target_count : 0u); ++j) {
              phase[targets[j]] = v.oscs[targets[j]].startPhase;
            }
            break;
          case 5:
          case 6:
          case 7:
            for (std::size_t j = 0; j < target_count; ++j) {
              const std::size_t t = targets[j];
              pd_depth[t] += std::fabs(share(t));
              pd_shape[t] = static_cast<std::uint8_t>(src.mode - 4);
            }
            break;
          default:
            break;
        }
        src.lastSign = std::signbit(a) ? -1.0f : 1.0f;
      }
      // Pass 3: pulse width from pw modulators onto square carriers.
      for (std::size_t j = 0; j < (b.pw_target_count > 0 ? b.pw_source_count : 0u); ++j) {
        const std::size_t s = b.pw_sources[j];
        const OscSlot& src = v.oscs[s];
        float w = src.on ? osc_level[s] * out[s] * v.modIndex * 0.5f : 0.0f;
        for (std::size_t q = 0; q < b.pw_target_count; ++q) {
          const std::size_t t = b.pw_targets[q];
          OscSlot& tgt = v.oscs[t];
          std::size_t level = std::min(choose_level(tgt, shapes, tgt.phaseInc * pitch_factor), shapes->saw.size() - 1);
          level_for_inc[t] = std::nanf("");  // its range may have moved
          float width = clampf(clampf(tgt.width + S(kDstOscWidth, t), 0.02f, 0.98f) + w, 0.02f, 0.98f);
          float value =
              (shape_mip_read(shapes->saw, level, phase[t]) - shape_mip_read(shapes->saw, level, phase[t] + width)) *
              0.5f / maxf(width, 1.0f - width) * lev[t];
          out[t] = tgt.invert ? -value : value;
        }
      }

      // 6. Mix.
      const double m = oscs_gain;
      for (std::size_t oi = 0; oi < on_count; ++oi) {
        const std::size_t k = on_indexed[oi];
        const OscSlot& o = v.oscs[k];
        if (o.special.kind == SpecialKind::None) {
          if (!routing.carrierMask[k]) continue;
          double s = m * out[k] * ring[k] * osc_level[k];
          mix_l += s * pan_gain_l[k];
          mix_r += s * pan_gain_r[k];
        } else {
          mix_l += m * osc_level[k] * out_l[k] * pan_gain_l[k];
          mix_r += m * osc_level[k] * out_r[k] * pan_gain_r[k];
        }
      }
    }
    // 7. Noise.
    for (std::size_t n = 0; n < (noise_on ? 2u : 0u); ++n) {
      const NoiseSlot& ns = v.noise[n];
      if (!ns.on) continue;
      float lvl = clampf(ns.level + S(kDstNoiseLevel, n), 0.0f, 1.0f);
      if (!(lvl > 0.0005f)) continue;
      float env = env_values[b.level_env_slot[8 + n]];
      float namp = clampf((ns.envLevel + S(kDstOscEnvLevel, 8 + n)) * env +
                                  (ns.initialLevel + S(kDstOscInitialLevel, 8 + n)) * vel_factor[8 + n] *
                                      polyat_factor[8 + n],
                              0.0f, 128.0f) /
                   128.0f;
      float s = noise_next(v.noiseGens[n], ns.colour) * lvl * namp;
      if (ns.invert) s = -s;
      noise_peak[n] = maxf(noise_peak[n], minf(1.0f, std::fabs(s)));
      float np = clampf(ns.pan + S(kDstNoisePan, n), 0.0f, 1.0f);
      double q = 2.0 * np - 1.0;
      mix_l += s * std::sqrt((1.0 - q) / 2.0);
      mix_r += s * std::sqrt((1.0 + q) / 2.0);
    }
    float xl = static_cast<float>(mix_l), xr = static_cast<float>(mix_r);
    // 8. Ring modulator.
    const float ring_depth = ring_depth_held ? ring_depth_h : ring_depth_of();
    if (ring_depth > 0.001f) {
      float c = sine_read(v.ringPhase);
      v.ringPhase += pitch_factor * 440.0f * ring_key / sr;
      if (v.ringPhase >= 1.0f) v.ringPhase -= 1.0f;
      float g = 1.0f - ring_depth + ring_depth * c;
      xl *= g;
      xr *= g;
    }
    // 9. Drive, level-matched so it never raises the level.
    if (v.drive > 0.0001f) {
      float g = 1.0f + 3.0f * v.drive;
      float yl = clampf(pade_tanh(clampf(g * xl, -9.0f, 9.0f)), -1.0f, 1.0f);
      float yr = clampf(pade_tanh(clampf(g * xr, -9.0f, 9.0f)), -1.0f, 1.0f);
      v.driveLevels[0] += c30 * ((xl * xl + xr * xr) / 2.0f - v.driveLevels[0]);
      v.driveLevels[1] += c30 * ((yl * yl + yr * yr) / 2.0f - v.driveLevels[1]);
      float correction =
          v.driveLevels[1] > 1e-12f ? clampf(std::sqrt(v.driveLevels[0] / v.driveLevels[1]), 0.1f, 1.0f) : 1.0f / g;
      xl = clampf(yl * correction, -1.0f, 1.0f);
      xr = clampf(yr * correction, -1.0f, 1.0f);
    }
    // 10. Filters: one channel while the signal stays mono. A deferred
    // ladder's second channel starts from the first one's state at that
    // sample when the lanes run.
    // A sample whose filter settings just changed runs the filter at once:
    // nothing is pending then, and a filter moving every sample gains nothing.
    const bool defer_dfilter = dfilter_later && d_same;
    if (dfilter_later && !defer_dfilter) dfilter_from = i - i0 + 1;
    if (v.monoFilter && xl != xr) {
      dfilter_flush(i - i0);
      v.dFilter[1] = v.dFilter[0];
      if (ladder) {
        d->split = i - i0;
        d->copy_at_split = true;
      } else {
        v.aFilter[1] = v.aFilter[0];
      }
      v.monoFilter = 0;
    }
    if (v.monoFilter) {
      float y = xl;
      if (!v.dOff && !defer_dfilter) y = dfilter_process(v.dFilter[0], y);
      if (ladder) {
        feed_ladder(v.aFilter[0], y, *d, 0, i - i0, feed, a_same);
      } else if (!v.aOff) {
        y = afilter_process(v.aFilter[0], y);
      }
      xl = xr = y;
    } else {
      if (!v.dOff && !defer_dfilter) {
        xl = dfilter_process(v.dFilter[0], xl);
        xr = dfilter_process(v.dFilter[1], xr);
      }
      if (ladder) {
        feed_ladder(v.aFilter[0], xl, *d, 0, i - i0, feed, a_same);
        feed_ladder(v.aFilter[1], xr, *d, 1, i - i0, feed, a_same);
      } else if (!v.aOff) {
        xl = afilter_process(v.aFilter[0], xl);
        xr = afilter_process(v.aFilter[1], xr);
      }
    }
    // 11. Output.
    if constexpr (kBatch) {
      const std::size_t k = i - i0;
      if (ladder) {
        d->amp[k] = amp;
        d->fade[k] = v.fadeGain;
        d->gain_l[k] = gain_l;
        d->gain_r[k] = gain_r;
      } else {
        d->out_l[k] = xl * amp * v.fadeGain * gain_l;
        d->out_r[k] = xr * amp * v.fadeGain * gain_r;
      }
    } else {
      left[i] += xl * amp * v.fadeGain * gain_l;
      right[i] += xr * amp * v.fadeGain * gain_r;
    }
    // 12. Steal fade.
    if (v.fadeStep > 0) {
      v.fadeGain -= v.fadeStep;
      if (v.fadeGain <= 0) {
        v.fadeGain = 0;
        b.stopped = true;
        end = i + 1;
        break;
      }
    }
    // 13. LFO feedback from the routes, effective from the next sample.
    for (std::size_t n = 0; n < ((lfo_feedback_routed || i == 0) ? 5u : 0u); ++n) {
      float rate = clampf(v.lfoRates[n] + S(kDstLfoRate, n), 0.0f, 200.0f);
      if (std::fabs(rate - v.lfos[n].rate) > 0.000001f) v.lfos[n].rate = rate;
      v.lfoLevelMods[n] = clampf(1.0f + S(kDstLfoLevel, n), 0.0f, 1.0f);
      v.lfoDepthMods[n] = b.depth_marked[n] ? clampf(S(kDstLfoDepth, n), 0.0f, 1.0f) : 1.0f;
    }
    if (!osc_ahead) {
      // 14. Phase advance with phase distortion. Without a phase-distortion
      // modulator the factor is 1 and drops out of the product exactly.
      if (!b.phase_distortion && !phases_written) advance_phases(phase, phase_inc, ratio.data(), pitch_factor);
      if (silent_later) pitch_sum += pitch_factor;
      for (std::size_t j = 0; j < (!b.phase_distortion && phases_written ? (silent_later ? on_count : 8u) : 0u); ++j) {
        const std::size_t k = silent_later ? on_indexed[j] : j;
        phase[k] += pitch_factor * phase_inc[k] * ratio[k];
        if (phase[k] >= 1.0f) {
          phase[k] -= 1.0f;
        } else if (phase[k] < 0.0f) {
          phase[k] += 1.0f;
        }
      }
      for (std::size_t k = 0; k < (b.phase_distortion ? 8u : 0u); ++k) {
        OscSlot& o = v.oscs[k];
        float factor = 1.0f;
        float d = minf(1.0f, pd_depth[k]);
        if (pd_shape[k] != 0 && d > 0.0001f) {
          float ph = clampf(phase[k], 0.0f, 0.9999f);
          float square = ph < 0.5f ? 1.0f : -1.0f;
          float ramp = 2.0f * ph - 1.0f;
          float value = pd_shape[k] == 1 ? square : (pd_shape[k] == 2 ? ramp : ramp * square);
          factor = clampf(1.0f + 2.0f * d * value, 0.05f, 4.0f);
        }
        phase[k] += factor * pitch_factor * o.phaseInc * ratio[k];
        if (phase[k] >= 1.0f) {
          phase[k] -= 1.0f;
        } else if (phase[k] < 0.0f) {
          phase[k] += 1.0f;
        }
      }
    }
  }
  for (std::size_t j = 0; j < silent_count; ++j) {
    const std::size_t k = silent[j];
    float shift = pitch_sum * phase_inc[k] * ratio[k];
    for (std::size_t m = 0; m < b.mod_source_count; ++m) {
      if (!routing.matrix[b.mod_sources[m]][k] || v.oscs[b.mod_sources[m]].mode != 1) continue;
      const float a = mod_sum[m];
      shift += (routing.modulatorCount[k] >= 2 ? a / routing.modulatorCount[k] : a) * phase_inc[k];
    }
    const float p = phase[k] + shift;
    const float f = p - std::floor(p);
    phase[k] = f < 1.0f ? f : 0.0f;
  }
  if (mod_ahead && end > i0) {
    for (std::size_t t = 0; t < clear_count; ++t) *clear_at[t] = sum_at[t][end - i0 - 1];
  }
  // The last stretch runs beside other voices' in the batch.
  if constexpr (kBatch) d->dfilter_from = dfilter_later ? dfilter_from : end - i0;
  for (std::size_t k = 0; k < 8; ++k) v.oscs[k].phase = phase[k];
  b.last_cut = last_cut, b.last_cut_hz = last_cut_hz, b.last_acut = last_acut, b.last_acut_hz = last_acut_hz;
  b.set_cut_hz = set_cut_hz, b.set_reso = set_reso, b.set_morph = set_morph;
  b.set_channels = set_channels;
  return end - i0;
}

// Block end: meters hold the peak and fall by 0.86 a block.
void block_end(Voice& v, VoiceBlock& b) {
  const auto& osc_peak = b.osc_peak;
  const auto& noise_peak = b.noise_peak;
  for (std::size_t k = 0; k < 8; ++k) {
    float peak = std::min(osc_peak[k], 1.0f);
    v.oscMeters[k] = v.oscMeters[k] < peak ? peak : v.oscMeters[k] * 0.86f;
  }
  for (std::size_t n = 0; n < 2; ++n) {
    float peak = std::min(noise_peak[n], 1.0f);
    v.noiseMeters[n] = v.noiseMeters[n] < peak ? peak : v.noiseMeters[n] * 0.86f;
  }
  b.shapes_hold.reset();
}

// The ladder of one filter over samples [from, to) of the chunk, one by one.
void ladder_scalar(AnalogFilter& af, const VoiceChunk& d, std::size_t ch, std::size_t from, std::size_t to,
                   float* out) {
  for (std::size_t k = from; k < to; ++k) {
    const float x = afilter_apply_drive({d.drive_m[k], d.drive_tm[k]}, d.in[ch][k]);
    out[k] = afilter_dc_block(af, afilter_ladder(af, x, d.tune[k], d.res4[k]));
  }
}

void lane_state_in(const AnalogFilter& af, LadderLaneState& s) {
  for (int i = 0; i < 4; ++i) s.stage[i] = af.stage[static_cast<std::size_t>(i)];
  for (int i = 0; i < 4; ++i) s.sat[i] = af.sat[static_cast<std::size_t>(i)];
  s.d4 = af.d4, s.d5 = af.d5, s.last_in = af.last_in, s.last_out = af.last_out, s.dc_pole = af.dc_pole;
}

void lane_state_out(const LadderLaneState& s, AnalogFilter& af) {
  for (int i = 0; i < 4; ++i) af.stage[static_cast<std::size_t>(i)] = s.stage[i];
  for (int i = 0; i < 4; ++i) af.sat[static_cast<std::size_t>(i)] = s.sat[i];
  af.d4 = s.d4, af.d5 = s.d5, af.last_in = s.last_in, af.last_out = s.last_out;
}

}  // namespace

struct VoiceBatch {
  std::array<VoiceBlock, kVoiceBatchMax> blocks;
  std::array<VoiceChunk, kVoiceBatchMax> chunks;
  std::array<LadderLaneState, 2 * kVoiceBatchMax> states;
  std::array<LadderLane, 2 * kVoiceBatchMax> lanes;
  std::array<AnalogFilter*, 2 * kVoiceBatchMax> lane_filters;
  std::array<DFilterRun, 2 * kVoiceBatchMax> dfilter_runs;
};

void VoiceBatchDeleter::operator()(VoiceBatch* batch) const { delete batch; }

VoiceBatchPtr voice_batch_new() { return VoiceBatchPtr(new VoiceBatch()); }

void voice_render(Voice& v, float* left, std::size_t count, float* right, std::size_t right_len, float layer_gain) {
  count = std::min(count, right_len);
  VoiceBlock b;
  block_begin(v, b, layer_gain);
  for (std::size_t i = 0; i < count && !b.stopped; i += kChunk) {
    block_run<false>(v, b, left, right, i, std::min(count, i + kChunk), nullptr);
  }
  block_end(v, b);
}

namespace {

void render_batch(VoiceBatch& batch, Voice* const* voices, std::size_t voice_count, float* left, float* right,
                  std::size_t count, float layer_gain) {
  for (std::size_t n = 0; n < voice_count; ++n) block_begin(*voices[n], batch.blocks[n], layer_gain);
  for (std::size_t c0 = 0; c0 < count; c0 += kChunk) {
    const std::size_t len = std::min(kChunk, count - c0);
    // Each voice up to its analog filter.
    for (std::size_t n = 0; n < voice_count; ++n) {
      Voice& v = *voices[n];
      VoiceChunk& d = batch.chunks[n];
      d.done = 0;
      d.dfilter_from = 0;
      if (batch.blocks[n].stopped) continue;
      d.ladder = !v.aOff && v.aModel == 0;
      d.done = block_run<true>(v, batch.blocks[n], left, right, c0, c0 + len, &d);
    }
    // The digital filters' last stretches, side by side.
    std::size_t run_count = 0;
    for (std::size_t n = 0; n < voice_count; ++n) {
      Voice& v = *voices[n];
      VoiceChunk& d = batch.chunks[n];
      if (d.dfilter_from >= d.done) continue;
      for (std::size_t ch = 0; ch < (v.monoFilter ? 1u : 2u); ++ch) {
        batch.dfilter_runs[run_count++] = {&v.dFilter[ch], d.in[ch] + d.dfilter_from, d.done - d.dfilter_from};
      }
    }
    dfilter_process_runs(batch.dfilter_runs.data(), run_count);
    // The ladders: whole chunks in lanes, the rest (a voice turning stereo
    // mid-chunk, a steal fade ending) one by one.
    std::size_t lane_count = 0;
    for (std::size_t n = 0; n < voice_count; ++n) {
      Voice& v = *voices[n];
      VoiceChunk& d = batch.chunks[n];
      if (!d.ladder || d.done == 0) continue;
      afilter_update_dc_pole(v.aFilter[0]);
      if (d.copy_at_split && d.split == 0) {
        v.aFilter[1] = v.aFilter[0];
        d.copy_at_split = false;
      }
      const std::size_t split = std::min(d.split, d.done);
      const bool stereo = split < d.done;
      if (d.done == len && (split == 0 || !stereo)) {
        for (std::size_t ch = 0; ch < (stereo ? 2u : 1u); ++ch) {
          AnalogFilter& af = v.aFilter[ch];
          afilter_update_dc_pole(af);
          lane_state_in(af, batch.states[lane_count]);
          batch.lanes[lane_count] = {&batch.states[lane_count], d.in[ch], d.drive_m, d.drive_tm, d.tune, d.res4, d.y[ch]};
          batch.lane_filters[lane_count] = &af;
          ++lane_count;
        }
        continue;
      }
      ladder_scalar(v.aFilter[0], d, 0, 0, split, d.y[0]);
      if (d.copy_at_split) v.aFilter[1] = v.aFilter[0];
      if (stereo) {
        afilter_update_dc_pole(v.aFilter[1]);
        ladder_scalar(v.aFilter[0], d, 0, split, d.done, d.y[0]);
        ladder_scalar(v.aFilter[1], d, 1, split, d.done, d.y[1]);
      }
    }
    // A lone ladder runs faster on its own than in a vector of lanes mostly
    // idle (the same steps, the same bits).
    if (lane_count == 1) {
      const LadderLane& lane = batch.lanes[0];
      AnalogFilter& af = *batch.lane_filters[0];
      for (std::size_t k = 0; k < len; ++k) {
        const float x = afilter_apply_drive({lane.drive_m[k], lane.drive_tm[k]}, lane.in[k]);
        lane.out[k] = afilter_dc_block(af, afilter_ladder(af, x, lane.tune[k], lane.res4[k]));
      }
    } else {
      ladder_lanes_run(batch.lanes.data(), lane_count, len);
      for (std::size_t l = 0; l < lane_count; ++l) lane_state_out(batch.states[l], *batch.lane_filters[l]);
    }
    // The outputs, voice by voice in the order given.
    for (std::size_t n = 0; n < voice_count; ++n) {
      const VoiceChunk& d = batch.chunks[n];
      float* l = left + c0;
      float* r = right + c0;
      if (!d.ladder) {
        for (std::size_t k = 0; k < d.done; ++k) {
          l[k] += d.out_l[k];
          r[k] += d.out_r[k];
        }
        continue;
      }
      const std::size_t split = std::min(d.split, d.done);
      for (std::size_t k = 0; k < d.done; ++k) {
        const float yl = d.y[0][k], yr = k < split ? yl : d.y[1][k];
        l[k] += yl * d.amp[k] * d.fade[k] * d.gain_l[k];
        r[k] += yr * d.amp[k] * d.fade[k] * d.gain_r[k];
      }
    }
  }
  for (std::size_t n = 0; n < voice_count; ++n) block_end(*voices[n], batch.blocks[n]);
}

}  // namespace

void voice_render_batch(VoiceBatch& batch, Voice* const* voices, std::size_t voice_count, float* left, float* right,
                        std::size_t count, float layer_gain) {
  for (std::size_t at = 0; at < voice_count; at += kVoiceBatchMax) {
    render_batch(batch, voices + at, std::min(kVoiceBatchMax, voice_count - at), left, right, count, layer_gain);
  }
}

}  // namespace tonewright
