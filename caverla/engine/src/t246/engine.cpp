#include "caverla/engine/src/t246/engine.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace caverla::t246 {
namespace {

constexpr double kFi = kInternalRate;
constexpr std::uint32_t kSeedLeft = 2654435769u, kSeedRight = 2246822507u;

// 2nd-order Butterworth low pass by the bilinear transform: b0, a1, a2.
void butterworth(double k, double& b0, double& a1, double& a2) {
  const double n = 1.0 + std::sqrt(2.0) * k + k * k;
  b0 = k * k / n;
  a1 = 2.0 * (k * k - 1.0) / n;
  a2 = (1.0 - std::sqrt(2.0) * k + k * k) / n;
}

}  // namespace

T246Machine::T246Machine() {
  current_ = CoreSettings{};
  pending_ = current_;
}

T246Machine::Slot T246Machine::slot(int program) {
  switch (program) {
    case 1: return {&m_, &core_ops<MlCore>()};
    case 2: return {&l_, &core_ops<MlCore>()};
    case 3: return {&e_, &core_ops<ECore>()};
    case 4: return {&n_, &core_ops<NCore>()};
    default: return {&s_, &core_ops<SCore>()};
  }
}

void T246Machine::prepare(double fs, int longest_block) {
  block_ = std::max(longest_block, 1);
  bridge_.build(fs, block_);
  for (int p = 0; p < 5; ++p) slot(p).ops->prepare(slot(p).core);
  const bool align = core_ops<NCore>().extra_max(&n_) != 0;
  core_ops<ECore>().set_extra(&e_, align ? 54 : 0);
  core_ops<NCore>().set_extra(&n_, align ? 40 : 0);

  const int chunk = bridge_.longest_chunk();
  std::size_t d = 1;
  while (d <= static_cast<std::size_t>(chunk)) d <<= 1;
  ring_.assign(2 * d, 0.0f);
  scaled_.assign(static_cast<std::size_t>(chunk), 0.0f);
  old_left_.assign(static_cast<std::size_t>(chunk), 0.0f);
  old_right_.assign(static_cast<std::size_t>(chunk), 0.0f);
  for (auto& r : delay_ring_) r.assign(kDelayRing, 0.0f);
  latency_ = static_cast<int>(std::lround(17.0 * fs / kFi));

  // The hiss: white noise through a low pass, scaled to a fixed level in the
  // audio band.
  const double rate = fs > 0.0 ? fs : 48000.0;
  const double fc = std::min(0.45 * rate, 12000.0);
  double b0, a1, a2;
  butterworth(std::tan(M_PI * fc / rate), b0, a1, a2);
  hb0_ = b0, hb1_ = 2.0 * b0, hb2_ = b0, ha1_ = a1, ha2_ = a2;
  const double fmax = std::min(rate / 2.0, 20000.0);
  double sum = 0.0;
  for (int i = 0; i <= 2000; ++i) {
    const double f = 20.0 + i * (fmax - 20.0) / 2000.0;
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / rate);
    const std::complex<double> h = (hb0_ + hb1_ * z + hb2_ * z * z) / (1.0 + ha1_ * z + ha2_ * z * z);
    sum += std::norm(h) * (i == 0 || i == 2000 ? 0.5 : 1.0);
  }
  hiss_norm_ = 9.988148764833458e-6 / std::sqrt(((fmax - 20.0) / 2000.0) * sum * (2.0 / rate) / 3.0);
  hiss_seed_ = {kSeedLeft, kSeedRight};
  prepared_ = true;
  set_level(level_);
  reset();
}

void T246Machine::settings_into_path(const CoreSettings& s) {
  const double ms = std::isfinite(s.delay) ? std::min(std::max(s.delay, 0.0), 999.0) : 0.0;
  delay_target_ = std::clamp(static_cast<int>(std::lround(ms / 1000.0 * kFi)), 0, kDelayRing - 2);
  if (!(s.lowpass < 11.999999999)) {
    lowpass_on_ = false;
  } else {
    lowpass_on_ = true;
    if (s.lowpass != lowpass_khz_) {
      lowpass_khz_ = s.lowpass;
      const double k = std::tan(M_PI * 1000.0 * std::max(s.lowpass, 0.0) / kFi);
      butterworth(k, lp_b0_, lp_a1_, lp_a2_);
    }
  }
  bridge_.set_clip_enabled(s.sixteenBit);
  hiss_on_ = s.sixteenBit;
}

void T246Machine::switch_to(const CoreSettings& s) {
  current_ = s;
  pending_on_ = false;
  const int p = std::min<int>(s.program, 4);
  if (p == program_) {
    Slot c = slot(p);
    c.ops->configure(c.core, s);
    return;
  }
  previous_ = program_;
  program_ = p;
  Slot c = slot(p);
  c.ops->reset(c.core);
  c.ops->configure(c.core, s);
  crossfade_ = kCrossfade;
}

void T246Machine::apply_settings(const CoreSettings& s) {
  settings_into_path(s);
  if (!prepared_) {
    current_ = s;
    program_ = previous_ = std::min<int>(s.program, 4);
    return;
  }
  if (crossfade_ < 1 || std::min<int>(s.program, 4) == program_) {
    switch_to(s);
  } else {
    pending_ = s;
    pending_on_ = true;
  }
}

void T246Machine::set_level(float level) {
  level_ = level;
  bridge_.set_clip(-level, level * 32767.0 / 32768.0);
  for (int p = 0; p < 5; ++p) slot(p).ops->set_quantizer(slot(p).core, level);
  hiss_scale_ = level > 0.0f ? level : 1.0;
}

void T246Machine::set_warm_amount(double amount) {
  if (amount == warm_) return;
  warm_ = amount;
  for (int p = 0; p < 5; ++p) slot(p).ops->set_amount(slot(p).core, amount);
}

void T246Machine::reset() {
  if (!prepared_) return;
  bridge_.reset();
  for (int p = 0; p < 5; ++p) slot(p).ops->reset(slot(p).core);
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  ring_count_ = 0;
  if (pending_on_) current_ = pending_;
  pending_on_ = false;
  program_ = previous_ = std::min<int>(current_.program, 4);
  crossfade_ = 0;
  Slot c = slot(program_);
  c.ops->configure(c.core, current_);
  settings_into_path(current_);
  for (auto& r : delay_ring_) std::fill(r.begin(), r.end(), 0.0f);
  delay_pos_ = 0;
  delay_ = delay_old_ = delay_target_;
  delay_fade_ = 0;
  for (auto& s : lp_state_) s.fill(0.0);
  lowpass_mix_ = lowpass_on_ ? kDelayFade : 0;
  hiss_seed_ = {kSeedLeft, kSeedRight};
  for (auto& s : hiss_state_) s.fill(0.0);
}

void T246Machine::process(const float* in, int count, float* left, float* right) {
  if (!prepared_) {
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    return;
  }
  const std::size_t d = ring_.size() / 2;
  for (int done = 0; done < count;) {
    const int c = std::min(block_, count - done);
    const int g = bridge_.to_internal(in + done, c);
    if (g > 0 && crossfade_ == 0 && pending_on_) switch_to(pending_);

    for (int j = 0; j < g; ++j) {
      const std::size_t w = (ring_count_ + j) & (d - 1);
      ring_[w] = ring_[w + d] = bridge_.internal_in()[j];
    }
    const float* src = &ring_[ring_count_ & (d - 1)];
    ring_count_ += static_cast<std::uint64_t>(g);
    float* out_l = bridge_.internal_left();
    float* out_r = bridge_.internal_right();

    if (g > 0) {
      Slot now = slot(program_);
      if (crossfade_ <= 0) {
        now.ops->process(now.core, src, out_l, out_r, g);
      } else {
        // The new core's input fades in while the old core's output fades out.
        const int K = crossfade_;
        for (int j = 0; j < g; ++j) {
          const double t = std::min((j - K + kCrossfade + 1) / static_cast<double>(kCrossfade), 1.0);
          const double sn = std::sin(M_PI / 2.0 * t);
          scaled_[j] = static_cast<float>(std::sin(M_PI / 2.0 * sn * sn) * src[j]);
        }
        now.ops->process(now.core, scaled_.data(), out_l, out_r, g);
        Slot old = slot(previous_);
        old.ops->process(old.core, src, old_left_.data(), old_right_.data(), g);
        for (int j = 0; j < g; ++j) {
          const double t = std::min((j - K + kCrossfade + 1) / static_cast<double>(kCrossfade), 1.0);
          const double sn = std::sin(M_PI / 2.0 * t);
          const double out_gain = std::cos(M_PI / 2.0 * sn * sn);
          out_l[j] = static_cast<float>(out_l[j] + out_gain * old_left_[j]);
          out_r[j] = static_cast<float>(out_r[j] + out_gain * old_right_[j]);
        }
        crossfade_ = std::max(K - g, 0);
      }
    }

    // Pre-delay, with a 10 ms cross-fade when it changes.
    for (int j = 0; j < g; ++j) {
      const std::uint32_t w = delay_pos_;
      delay_ring_[0][w] = out_l[j];
      delay_ring_[1][w] = out_r[j];
      if (delay_fade_ == 0 && delay_ != delay_target_) {
        delay_old_ = delay_, delay_ = delay_target_, delay_fade_ = kDelayFade;
      }
      const std::uint32_t mask = kDelayRing - 1;
      const std::uint32_t rn = (w - static_cast<std::uint32_t>(delay_)) & mask;
      if (delay_fade_ > 0) {
        const std::uint32_t ro = (w - static_cast<std::uint32_t>(delay_old_)) & mask;
        const double v = std::sin((kDelayFade + 1 - delay_fade_) * M_PI / 2.0 / kDelayFade);
        for (int ch = 0; ch < 2; ++ch) {
          const double o = delay_ring_[ch][ro], nw = delay_ring_[ch][rn];
          (ch ? out_r : out_l)[j] = static_cast<float>(o + (nw - o) * v * v);
        }
        --delay_fade_;
      } else {
        out_l[j] = delay_ring_[0][rn];
        out_r[j] = delay_ring_[1][rn];
      }
      delay_pos_ = (w + 1) & mask;
    }

    // The switchable low pass, faded in and out over 10 ms.
    for (int j = 0; j < g && (lowpass_on_ || lowpass_mix_ > 0); ++j) {
      lowpass_mix_ += lowpass_on_ ? (lowpass_mix_ < kDelayFade ? 1 : 0) : -1;
      for (int ch = 0; ch < 2; ++ch) {
        float* o = ch ? out_r : out_l;
        auto& st = lp_state_[ch];
        const double x = o[j];
        const double y = lp_b0_ * x + st[0];
        st[0] = 2.0 * lp_b0_ * x - lp_a1_ * y + st[1];
        st[1] = lp_b0_ * x - lp_a2_ * y;
        o[j] = static_cast<float>(x + (y - x) * lowpass_mix_ / kDelayFade);
      }
      if (!lowpass_on_ && lowpass_mix_ == 0)
        for (auto& s : lp_state_) s.fill(0.0);
    }

    bridge_.to_host(g, left + done, right + done, c);
    done += c;
  }

  if (hiss_on_ && count > 0) {
    const double scale = hiss_norm_ * hiss_scale_;
    for (int ch = 0; ch < 2; ++ch) {
      float* o = ch ? right : left;
      std::uint32_t x = hiss_seed_[ch];
      auto& st = hiss_state_[ch];
      for (int k = 0; k < count; ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const double n = static_cast<double>(static_cast<std::int32_t>(x)) * (1.0 / 2147483648.0);
        const double w = hb0_ * n + st[0];
        st[0] = hb1_ * n - ha1_ * w + st[1];
        st[1] = hb2_ * n - ha2_ * w;
        o[k] += static_cast<float>(w * scale);
      }
      hiss_seed_[ch] = x;
    }
  }
}

}  // namespace caverla::t246
