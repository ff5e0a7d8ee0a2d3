#include <algorithm>
#include <cmath>

#include "base/text/text.h"
#include "caverla/engine/src/dsp/dsp.h"
#include "caverla/engine/src/dsp/quantised_line.h"
#include "caverla/engine/src/mv4/mv4.h"
#include "caverla/engine/src/preset/mv4_labels.h"

namespace caverla::mv4 {
namespace {

constexpr float kReference = 46875.0f;

struct StageSpec {
  std::uint32_t tank;
  std::uint32_t diffusers[2];
  int count;
};
struct TapSpec {
  std::size_t stage;
  std::uint32_t delay;
};
struct NetworkSpec {
  std::uint32_t input[4];
  int inputs;
  StageSpec stages[7];
  int stage_count;
  TapSpec left[6], right[6];
  int taps;
  std::size_t damp_stage;
  std::uint8_t gain;
};

constexpr NetworkSpec kNetworks[4] = {
    // plate
    {{287, 376, 481}, 3,
     {{9895, {1560}, 1}, {8939, {1453}, 1}, {8170, {1678}, 1}, {7701, {1236}, 1}, {6239, {1406}, 1}, {4954, {1074}, 1},
      {5429, {835}, 1}},
     7,
     {{0, 9853}, {1, 6693}, {2, 6360}, {3, 4568}, {4, 3008}, {5, 1611}},
     {{0, 8498}, {1, 7912}, {2, 6070}, {3, 4860}, {4, 3071}, {5, 1525}}, 6, 4, 45},
    // concert hall
    {{142, 354, 602, 1242}, 4,
     {{9135, {1207, 1567}, 2}, {8685, {2482, 3000}, 2}, {5592, {2209, 2860}, 2}, {6473, {1529, 1812}, 2},
      {4291, {2145, 1664}, 2}},
     5,
     {{0, 8540}, {1, 4681}, {2, 1791}, {3, 681}},
     {{0, 7870}, {1, 5582}, {2, 1875}, {3, 597}}, 4, 3, 54},
    // ambience
    {{52, 239, 337}, 3,
     {{3240, {749}, 1}, {2767, {357}, 1}, {1932, {315}, 1}, {2321, {254}, 1}, {1252, {265}, 1}, {1451, {90}, 1},
      {1492, {135}, 1}},
     7,
     {{0, 2823}, {1, 2335}, {2, 1487}, {3, 1755}, {4, 1039}, {5, 627}},
     {{0, 3155}, {1, 2099}, {2, 1763}, {3, 1391}, {4, 1103}, {5, 401}}, 6, 4, 45},
    // real room
    {{142, 354, 523, 670}, 4,
     {{4567, {604, 784}, 2}, {4250, {804, 1050}, 2}, {2795, {1117, 1420}, 2}, {3237, {759, 915}, 2},
      {2017, {698, 1072}, 2}},
     5,
     {{0, 4270}, {1, 2340}, {2, 895}, {3, 247}},
     {{0, 3936}, {1, 2791}, {2, 937}, {3, 204}}, 4, 3, 54},
};

constexpr std::uint32_t kReverseDelays[29] = {1257,  1606,  3293,  3574,  4947,  5685,  7059,  7837,  8506,  9986,
                                              10265, 12131, 12518, 13465, 14953, 15700, 17007, 17327, 18161, 19466,
                                              20276, 21959, 22921, 23395, 24554, 25894, 26101, 27457, 28346};
constexpr std::uint8_t kReverseRamp[29] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 15, 17, 19,
                                           21, 23, 25, 27, 29, 32, 36, 41, 47, 54, 62, 71, 80, 90};
constexpr float kTypeGainDb[5] = {2.3f, 2.1f, 1.9f, 2.3f, -1.7f};
constexpr float kGateRelease[8] = {255, 255, 255, 255, 204, 163, 136, 117};

// rnd(v): to the nearest whole number, halves away from zero, saturating to 64 bits.
std::uint64_t rnd(float v) {
  if (!(v > 0.0f)) return 0;
  const float r = std::round(v);
  return r >= 1.8e19f ? ~std::uint64_t{0} : static_cast<std::uint64_t>(r);
}

VintageLine quantising_line(std::size_t length) { return tonewright::fx::vintage_line_new(std::max<std::size_t>(length, 4)); }

// The first slot of `algorithm` labelled `label` (trimmed, case folded).
int slot_of(int algorithm, std::string_view label) {
  for (int s = 0; s < kMv4Slots; ++s) {
    const std::string_view l = tramsel::base::text::trim_unicode_space(mv4_slot_label(algorithm, s));
    if (!l.empty() && tramsel::base::text::equals_ascii_nocase(l, label)) return s;
  }
  return -1;
}

float th(float v) { return dsp::tanh7(v); }

}  // namespace

std::uint64_t mv4_scaled(std::uint32_t d, float rate) {
  const float v = static_cast<float>(d) * rate / kReference;
  return std::max<std::uint64_t>(rnd(v), 1);
}

Mv4Params mv4_params(const Mv4Settings& s, float warmth) {
  Mv4Params p;
  p.algorithm = s.algorithm >= 2 && s.algorithm <= 6 ? s.algorithm : 3;
  p.p = s.p;
  p.bits = std::clamp<std::uint8_t>(s.bits, 4, 32);
  p.stereoIn = s.stereoIn;
  p.warmth = dsp::clamp_finite(warmth, 0.0f, 2.5f, 0.0f);
  return p;
}

Mv4Engine::Network Mv4Engine::build(int which) {
  const NetworkSpec& spec = kNetworks[which];
  Network n;
  auto fixed = [&](std::uint32_t d) {
    FixedLine f;
    f.delay = mv4_scaled(d, rate_);
    f.line = quantising_line(static_cast<std::size_t>(f.delay) + 4);
    return f;
  };
  for (int i = 0; i < spec.inputs; ++i) n.input.push_back(fixed(spec.input[i]));
  std::uint64_t loop = 0;
  for (int j = 0; j < spec.stage_count; ++j) {
    const StageSpec& st = spec.stages[j];
    Stage stage;
    std::uint64_t length = rnd(static_cast<float>(st.tank) * rate_ / kReference);
    length += length == 0 ? 1 : 0;
    stage.tank = quantising_line(static_cast<std::size_t>(length) + static_cast<std::size_t>(rate_ / 400.0f) + 8);
    stage.delay = mv4_scaled(st.tank, rate_);
    loop += st.tank;
    for (int k = 0; k < st.count; ++k) {
      stage.diffusers.push_back(fixed(st.diffusers[k]));
      loop += st.diffusers[k];
    }
    n.stages.push_back(std::move(stage));
  }
  for (int t = 0; t < spec.taps; ++t) {
    n.left.push_back({spec.left[t].stage, mv4_scaled(spec.left[t].delay, rate_)});
    n.right.push_back({spec.right[t].stage, mv4_scaled(spec.right[t].delay, rate_)});
  }
  n.damp_stage = spec.damp_stage;
  n.gain = static_cast<float>(spec.gain) * 2.0f / 256.0f;
  n.mean_loop_s = static_cast<float>(loop) / static_cast<float>(spec.stage_count) / kReference;
  return n;
}

Mv4Engine::Mv4Engine(float rate)
    : rate_(rate > 0.0f && std::isfinite(rate) ? rate : 48000.0f),
      gains_(rate_),
      reads_(rate_),
      switch_(rate_) {
  for (int k = 0; k < 4; ++k) networks_[k] = build(k);
  burst_ = quantising_line(static_cast<std::size_t>(mv4_scaled(28400, rate_)) + 8);
  static constexpr std::uint32_t kBurst[3] = {129, 249, 331}, kLeft[3] = {146, 112, 52}, kRight[3] = {193, 68, 37};
  for (int k = 0; k < 3; ++k) {
    for (auto [lines, d] : {std::pair{&burst_diffusers_, kBurst[k]}, {&left_diffusers_, kLeft[k]}, {&right_diffusers_, kRight[k]}}) {
      FixedLine& f = (*lines)[k];
      f.delay = mv4_scaled(d, rate_);
      f.line = quantising_line(static_cast<std::size_t>(f.delay) + 4);
    }
  }
  predelay_line_ = quantising_line(static_cast<std::size_t>(0.256f * rate_) + 16);
  reset();
}

template <typename F>
void Mv4Engine::each_line(F f) {
  for (Network& n : networks_) {
    for (FixedLine& l : n.input) f(l.line);
    for (Stage& s : n.stages) {
      f(s.tank);
      for (FixedLine& l : s.diffusers) f(l.line);
    }
  }
  f(burst_);
  for (auto* group : {&burst_diffusers_, &left_diffusers_, &right_diffusers_}) {
    for (FixedLine& l : *group) f(l.line);
  }
  f(predelay_line_);
}

void Mv4Engine::reset() {
  each_line([](VintageLine& l) { tonewright::fx::vintage_line_clear(l); });
  for (Network& n : networks_) n.hf = n.lf = n.dc = 0.0f;
  lowpass_ = 0.0f;
  gate_hold_ = 0.0f;
  gate_gain_ = 1.0f;
  envelope_ = 0.0f;
  silent_ = 0;
  switch_.reset();
  pending_ = -1;
  fresh_ = true;
}

void Mv4Engine::update(const Mv4Params& params) {
  const int a = params.algorithm >= 2 && params.algorithm <= 6 ? params.algorithm : 3;
  stereo_in_ = params.stereoIn;
  bits_ = std::clamp<std::uint8_t>(params.bits, 4, 32);
  pending_params_ = params;
  if (a != algorithm_) {
    if (fresh_) {
      algorithm_ = a;
      reset();
    } else {
      pending_ = a;
    }
  }
  derive(params);
}

void Mv4Engine::derive(const Mv4Params& params) {
  const int a = algorithm_;
  quant_on_ = bits_ < 32;
  warmth_ = params.warmth;
  type_ = a - 2;
  const float exponent = kReference / rate_;
  auto byte = [&](std::string_view label) -> int {
    const int slot = slot_of(a, label);
    return slot < 0 ? -1 : params.p[slot];
  };
  auto fraction = [](int v) { return std::min(static_cast<float>(std::min(v, 127)) / 128.0f, 0.99f); };
  auto damping = [](int v) { return v > 0 ? std::min(static_cast<float>(std::min(v, 127)) / 128.0f, 0.992f) : 1.0f / 128.0f; };

  int v = byte("INPUT LOWPASS FILTER");
  const float b = v < 0 ? 0.2109375f : static_cast<float>(254 - 2 * std::min(v, 127)) / 256.0f;
  Gains& g = gains_.target;
  Reads r;
  g.lowpass_coef = b > 0.0f ? std::pow(b, exponent) : 0.0f;
  v = byte("PRE-DELAY TIME");
  r.predelay = v < 0 ? 1 : std::max<std::uint64_t>(rnd(static_cast<float>(rnd(static_cast<float>(v) * kReference / 1000.0f)) * rate_ / kReference), 1);
  v = byte("PRE-DELAY MIX");
  const int m = v < 0 ? 100 : std::min(v, 100);
  g.dry = std::sqrt(std::min(static_cast<float>(100 - m) / 100.0f, 1.0f));
  g.wet = std::sqrt(std::min(static_cast<float>(m) / 100.0f, 1.0f));
  v = byte("REVERB DENSITY");
  g.density = v < 0 ? 0.625f : fraction(v);
  v = byte("REVERB DIFFUSION");
  g.diffusion = v < 0 ? 0.625f : fraction(v);
  v = byte("REVERB DECAY TIME");
  g.decay = v < 0 ? 0.5546875f : static_cast<float>(((std::min(v, 99) * 328) >> 7) & 254) / 256.0f;
  v = byte("HIGH FREQUENCY DAMPING");
  g.hf_coef = std::pow(v < 0 ? 1.0f / 128.0f : damping(v), exponent);
  v = byte("LOW FREQUENCY DAMPING");
  g.lf_coef = 1.0f - std::pow(1.0f - (v < 0 ? 1.0f / 128.0f : damping(v)), exponent);
  v = byte("REVERB SWIRL");
  const float s = v < 0 ? 0.0f : static_cast<float>(v) / 99.0f;
  g.swirl_rate = 2.4f * s + 0.35f;
  g.swirl_depth = s > 0.0f ? (28.0f * s + 4.0f) * rate_ / kReference : 0.0f;
  v = byte("REVERB GATE");
  gate_on_ = v > 0;
  const float gate_db = static_cast<float>(v >= 0 && v <= 100 ? 100 - v : 0) * 0.36f - 52.0f;
  gate_threshold_ = std::pow(10.0f, gate_db / 20.0f);
  v = byte("REVERB GATE HOLD TIME");
  gate_hold_s_ = v < 0 ? 0.0f : 0.02f * static_cast<float>(v);
  v = byte("REVERB GATE RELEASE TIME");
  gate_release_ = kGateRelease[v < 0 ? 0 : std::min(v, 7)] / 16384.0f / (0.002f * rate_);

  g.output_gain = std::pow(10.0f, kTypeGainDb[type_] / 20.0f);
  if (!gate_on_) gate_gain_ = 1.0f;

  if (type_ == 4) {
    v = byte("REVERB REVERSE TIME");
    const int t = v < 0 ? 77 : v < 100 ? v + 27 : 127;
    v = byte("REVERB DIRECTION");
    const bool flat = v <= 0;
    for (int k = 0; k < 29; ++k) {
      const float u = static_cast<float>(kReverseDelays[k]) * static_cast<float>(t) / 127.0f;
      const auto whole = static_cast<std::uint32_t>(u);
      burst_delay_[k] = std::max<std::uint64_t>(rnd(static_cast<float>(whole) * rate_ / kReference), 1);
      burst_gain_[k] = flat ? 0.2265625f : static_cast<float>(kReverseRamp[k]) / 128.0f;
    }
  }

  float tail_s = 3.0f;
  if (type_ < 4) {
    const float t60 = 3.0f * networks_[type_].mean_loop_s / -std::log10(std::max(g.decay, 0.0001f));
    tail_s = 2.0f * std::min(t60, 120.0f) + 1.0f;
  }
  const float samples = tail_s * rate_;
  tail_ = samples >= 4294967295.0f ? 0xFFFFFFFFu : samples <= 0.0f ? 0u : static_cast<std::uint32_t>(samples);

  const unsigned word = quant_on_ ? bits_ : 32u;
  const unsigned e = std::clamp(word, 4u, 24u);
  each_line([&](VintageLine& l) {
    l.q = std::exp2(static_cast<float>(e) - 2.0f);
    l.float_flag = word >= 32;
  });
  gains_.start(fresh_);
  reads_.aim(r, fresh_);
}

float Mv4Engine::read(const VintageLine& l, std::uint64_t d) {
  const std::size_t n = l.samples.size();
  const std::size_t dd = d == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(d, n - 1));
  return l.samples[(l.write + n - dd) % n];
}

void Mv4Engine::write(VintageLine& l, float v, bool active) { dsp::write(l, v, active, quant_on_); }

float Mv4Engine::allpass(FixedLine& f, float g, float x, bool active) {
  const float y = read(f.line, f.delay);
  const float u = x + g * y;
  write(f.line, u, active);
  return y - g * u;
}

StereoSample Mv4Engine::process(float xl, float xr) {
  if (switch_.step(pending_ >= 0)) {
    algorithm_ = pending_;
    reset();
    derive(pending_params_);
    switch_.restart();
  }
  fresh_ = false;
  gains_.step();
  reads_.step();
  const Gains& g = gains_.now;
  if (switch_.rising()) {
    xl *= switch_.input();
    xr *= switch_.input();
  }
  stereo_ = stereo_in_;
  const float h = (std::fabs(xl) + std::fabs(xr)) * 0.5f;
  if (h > 0.000001f) silent_ = 0;
  else if (silent_ != 0xFFFFFFFFu) ++silent_;
  // Past the tail, writes truncate instead of dithering: the tail ends in silence.
  const bool active = silent_ < tail_;

  const float mono = (xl + xr) * 0.5f;
  lowpass_ = mono + (lowpass_ - mono) * g.lowpass_coef;
  const float s = lowpass_;
  const float r = reads_.read([&](const Reads& at) { return read(predelay_line_, at.predelay); });
  write(predelay_line_, s, active);
  float x = s * g.dry + r * g.wet;
  side_ = stereo_ ? (xl - xr) * 0.5f : 0.0f;

  float left, right;
  if (type_ < 4) {
    Network& n = networks_[type_];
    float mod = 0.0f;
    if (g.swirl_depth > 0.0f) {
      swirl_phase_ += g.swirl_rate / rate_;
      if (swirl_phase_ > 1.0f) swirl_phase_ -= 1.0f;
      mod = (0.5f - 0.5f * std::cos(6.2831855f * swirl_phase_)) * g.swirl_depth;
    }
    for (FixedLine& f : n.input) x = allpass(f, g.density, x, active);
    const float u = x;
    const std::size_t last = n.stages.size() - 1;
    float fb;
    VintageLine& tail_line = n.stages[last].tank;
    if (mod > 0.0f) {
      const std::size_t len = tail_line.samples.size();
      const float d = std::min(static_cast<float>(len) - 2.0f, std::max(1.0f, static_cast<float>(n.stages[last].delay) - mod));
      const auto i = static_cast<std::size_t>(d);
      const float a = tail_line.samples[(tail_line.write + len - i) % len];
      const float b = tail_line.samples[(tail_line.write + len - i - 1) % len];
      fb = a + (d - static_cast<float>(i)) * (b - a);
    } else {
      fb = read(tail_line, n.stages[last].delay);
    }
    std::array<float, 7> out{};
    for (std::size_t j = 0; j < last; ++j) out[j] = read(n.stages[j].tank, n.stages[j].delay);
    float z = 0.0f;
    for (std::size_t j = 0; j <= last; ++j) {
      float y = (j % 2 == 0 ? side_ : -side_) + u + g.decay * fb;
      if (j == 0 && warmth_ > 0.0f) {
        n.dc += (y - n.dc) * 0.0007f;
        const float t = (y - n.dc) * warmth_ + 0.12f;
        y = (std::clamp(th(t), -1.0f, 1.0f) - 0.11942711f) / (0.98573714f * warmth_);
      }
      if (j == n.damp_stage) {
        n.hf = y + (n.hf - y) * g.hf_coef;
        n.lf += (n.hf - n.lf) * g.lf_coef;
        y = n.hf - n.lf;
      }
      for (FixedLine& f : n.stages[j].diffusers) y = allpass(f, g.diffusion, y, active);
      write(n.stages[j].tank, y, active);
      if (j < last) fb = out[j];
      z = y;
    }
    left = right = z;
    for (const Tap& t : n.left) left += read(n.stages[t.stage].tank, t.delay);
    for (const Tap& t : n.right) right += read(n.stages[t.stage].tank, t.delay);
    left *= n.gain;
    right *= n.gain;
  } else {
    write(burst_, x, active);
    float b = 0.0625f * x;
    for (int k = 0; k < 28; ++k) b += burst_gain_[k] * read(burst_, burst_delay_[k]);
    for (FixedLine& f : burst_diffusers_) b = allpass(f, g.density, b, active);
    const float e = (burst_gain_[28] * read(burst_, burst_delay_[28]) + b) * 0.71f;
    left = right = e;
    for (FixedLine& f : left_diffusers_) left = allpass(f, g.diffusion, left, active);
    for (FixedLine& f : right_diffusers_) right = allpass(f, g.diffusion, right, active);
  }

  envelope_ += (h - envelope_) * std::min(1.0f / (0.004f * rate_), 1.0f);
  if (gate_on_) {
    float g;
    if (envelope_ > gate_threshold_) {
      gate_gain_ = 1.0f;
      gate_hold_ = std::max(rate_ * gate_hold_s_, 1.0f);
      g = 1.0f;
    } else if (gate_hold_ > 0.0f) {
      gate_hold_ -= 1.0f;
      g = gate_gain_;
    } else {
      gate_gain_ = std::max(gate_gain_ - gate_release_, 0.0f);
      g = gate_gain_;
    }
    left *= g;
    right *= g;
  }
  const float level = g.output_gain * switch_.output();
  left *= level;
  right *= level;
  if (!std::isfinite(left) || !std::isfinite(right)) {
    reset();
    return {0.0f, 0.0f};
  }
  return {dsp::soft_clip(left), dsp::soft_clip(right)};
}

}  // namespace caverla::mv4
