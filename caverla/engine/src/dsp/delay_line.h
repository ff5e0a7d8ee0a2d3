// A fixed ring of float samples with linear and 4-point cubic reads measured
// back from the write index; sized once when its owner is built.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace caverla::dsp {

class DelayLine {
 public:
  DelayLine() = default;
  explicit DelayLine(std::size_t length) : x_(std::max<std::size_t>(length, 5), 0.0f) {}

  std::size_t length() const { return x_.size(); }
  void clear() {
    std::fill(x_.begin(), x_.end(), 0.0f);
    w_ = 0;
  }
  void write(float v) {
    x_[w_] = v;
    if (++w_ == x_.size()) w_ = 0;
  }

  // The delay is limited to [1, length - 2]; a NaN delay reads at 1.
  float read_linear(float delay) const {
    const float n = static_cast<float>(x_.size());
    delay = delay >= 1.0f ? std::min(delay, n - 2.0f) : 1.0f;
    float p = static_cast<float>(w_) - delay;
    if (p < 0.0f) p += n;
    const float fl = std::floor(p);
    std::size_t i = static_cast<std::size_t>(fl);
    if (i >= x_.size()) i -= x_.size();
    const float f = p - fl;
    const std::size_t j = i + 1 == x_.size() ? 0 : i + 1;
    return (1.0f - f) * x_[i] + f * x_[j];
  }

  // Catmull-Rom read; the delay is limited to [2, length - 3].
  float read_cubic(float delay) const {
    const float n = static_cast<float>(x_.size());
    delay = delay >= 2.0f ? std::min(delay, n - 3.0f) : 2.0f;
    float p = static_cast<float>(w_) - delay;
    if (p < 0.0f) p += n;
    const float fl = std::floor(p);
    const std::size_t len = x_.size();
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
  std::vector<float> x_ = std::vector<float>(5, 0.0f);
  std::size_t w_ = 0;
};

}  // namespace caverla::dsp
