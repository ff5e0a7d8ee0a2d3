// A fixed ring of float samples with linear and 4-point cubic reads measured
// back from the write index; sized once when its owner is built. A line
// owns its samples, or runs in zeroed memory its owner holds for it (see
// zeroed.h), so that a unit built but never played writes none of it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace caverla::dsp {

class DelayLine {
 public:
  // A delay split once into the whole samples back to the earlier of the two
  // samples read and the weight of the later one, for a delay that holds
  // over many reads: read_tap gives what read_linear gives at that delay.
  struct Tap {
    std::size_t back = 1;
    float later = 0.0f;
  };

  DelayLine() = default;
  explicit DelayLine(std::size_t length) : own_(storage_for(length), 0.0f), x_(own_.data()), n_(own_.size()) {}
  // In `zeroed`: storage_for(length) zeros that outlive the line and stay put.
  DelayLine(std::size_t length, float* zeroed) : x_(zeroed), n_(storage_for(length)) {}
  // A copy would point into the other line's memory.
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;
  DelayLine(DelayLine&&) noexcept = default;
  DelayLine& operator=(DelayLine&&) noexcept = default;

  static std::size_t storage_for(std::size_t length) { return std::max<std::size_t>(length, 5); }
  std::size_t length() const { return n_; }
  void clear() {
    std::fill(x_, x_ + n_, 0.0f);
    w_ = 0;
  }
  void write(float v) {
    x_[w_] = v;
    if (++w_ == n_) w_ = 0;
  }

  // The delay limited as read_linear limits it.
  Tap tap(float delay) const {
    const float n = static_cast<float>(n_);
    delay = delay >= 1.0f ? std::min(delay, n - 2.0f) : 1.0f;
    const auto whole = static_cast<std::size_t>(delay);
    const float part = delay - static_cast<float>(whole);
    if (part > 0.0f) return {whole + 1, 1.0f - part};
    return {whole, 0.0f};
  }
  // `ago` writes before the last one: as read_tap was then (less than the length).
  float read_tap(const Tap& t, std::size_t ago = 0) const {
    const std::size_t n = n_;
    const std::size_t back = t.back + ago;
    const std::size_t i = w_ >= back ? w_ - back : w_ + n - back;
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    return (1.0f - t.later) * x_[i] + t.later * x_[j];
  }

  // read_tap for each of the last m writes, oldest first: out[i] is
  // read_tap(t, m - 1 - i). Needs t.back + m - 1 below the length.
  void read_tap_run(const Tap& t, std::size_t m, float* out) const {
    const std::size_t n = n_;
    const std::size_t start = (w_ + 2 * n - t.back - (m - 1)) % n;
    if (start + m + 1 <= n) {
      const float* x = x_ + start;
      const float earlier = 1.0f - t.later, later = t.later;
      std::size_t i = 0;
      for (; i + 4 <= m; i += 4) {
        // Four at once, spelled out so that the compiler need not prove
        // that out and the line do not overlap.
        const float a0 = x[i], a1 = x[i + 1], a2 = x[i + 2], a3 = x[i + 3], a4 = x[i + 4];
        out[i] = earlier * a0 + later * a1;
        out[i + 1] = earlier * a1 + later * a2;
        out[i + 2] = earlier * a2 + later * a3;
        out[i + 3] = earlier * a3 + later * a4;
      }
      for (; i < m; ++i) out[i] = earlier * x[i] + later * x[i + 1];
      return;
    }
    for (std::size_t i = 0; i < m; ++i) out[i] = read_tap(t, m - 1 - i);
  }

  // The delay is limited to [1, length - 2]; a NaN delay reads at 1.
  float read_linear(float delay) const {
    const float n = static_cast<float>(n_);
    delay = delay >= 1.0f ? std::min(delay, n - 2.0f) : 1.0f;
    float p = static_cast<float>(w_) - delay;
    if (p < 0.0f) p += n;
    const float fl = std::floor(p);
    std::size_t i = static_cast<std::size_t>(fl);
    if (i >= n_) i -= n_;
    const float f = p - fl;
    const std::size_t j = i + 1 == n_ ? 0 : i + 1;
    return (1.0f - f) * x_[i] + f * x_[j];
  }

  // Catmull-Rom read; the delay is limited to [2, length - 3].
  float read_cubic(float delay) const {
    const float n = static_cast<float>(n_);
    delay = delay >= 2.0f ? std::min(delay, n - 3.0f) : 2.0f;
    float p = static_cast<float>(w_) - delay;
    if (p < 0.0f) p += n;
    const float fl = std::floor(p);
    const std::size_t len = n_;
    // p lies in [0, len): the neighbours wrap at most once, without a division.
    std::size_t i = static_cast<std::size_t>(fl);
    if (i >= len) i -= len;
    const std::size_t h = i == 0 ? len - 1 : i - 1;
    const std::size_t j = i + 1 >= len ? i + 1 - len : i + 1;
    const std::size_t k = i + 2 >= len ? i + 2 - len : i + 2;
    const float f = p - fl;
    const float a = x_[h], b = x_[i], c = x_[j], d = x_[k];
    return b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * d) + f * (1.5f * (b - c) + 0.5f * (d - a))));
  }

 private:
  std::vector<float> own_ = std::vector<float>(5, 0.0f);
  float* x_ = own_.data();
  std::size_t n_ = own_.size();
  std::size_t w_ = 0;
};

// A ring read only at whole delays, from 1 to its length less 1; its storage
// is rounded up to a power of two so that the wrap is a mask.
class WholeDelayLine {
 public:
  WholeDelayLine() = default;
  explicit WholeDelayLine(std::size_t length)
      : own_(storage_for(length), 0.0f), x_(own_.data()), length_(std::max<std::size_t>(length, 2)),
        mask_(own_.size() - 1) {}
  // In `zeroed`: storage_for(length) zeros that outlive the line and stay put.
  WholeDelayLine(std::size_t length, float* zeroed)
      : x_(zeroed), length_(std::max<std::size_t>(length, 2)), mask_(storage_for(length) - 1) {}
  // A copy would point into the other line's memory.
  WholeDelayLine(const WholeDelayLine&) = delete;
  WholeDelayLine& operator=(const WholeDelayLine&) = delete;
  WholeDelayLine(WholeDelayLine&&) noexcept = default;
  WholeDelayLine& operator=(WholeDelayLine&&) noexcept = default;

  static std::size_t storage_for(std::size_t length) {
    std::size_t size = 2;
    while (size < length) size *= 2;
    return size;
  }
  std::size_t length() const { return length_; }
  void clear() {
    std::fill(x_, x_ + mask_ + 1, 0.0f);
    w_ = 0;
  }
  void write(float v) {
    x_[w_] = v;
    w_ = (w_ + 1) & mask_;
  }
  // The sample written `delay` writes ago.
  float read(std::size_t delay) const { return x_[(w_ - delay) & mask_]; }
  // What read(delay) gives before each of the next m writes, when none of
  // those writes is read (delay at least m).
  void read_run(std::size_t delay, std::size_t m, float* out) const {
    const std::size_t start = (w_ - delay) & mask_;
    if (start + m <= mask_ + 1) {
      std::copy_n(x_ + start, m, out);
      return;
    }
    for (std::size_t i = 0; i < m; ++i) out[i] = x_[(start + i) & mask_];
  }
  void write_run(const float* in, std::size_t m) {
    if (w_ + m <= mask_ + 1) {
      std::copy_n(in, m, x_ + w_);
      w_ = (w_ + m) & mask_;
      return;
    }
    for (std::size_t i = 0; i < m; ++i) write(in[i]);
  }

 private:
  std::vector<float> own_ = std::vector<float>(2, 0.0f);
  float* x_ = own_.data();
  std::size_t length_ = 2, mask_ = 1, w_ = 0;
};

}  // namespace caverla::dsp
