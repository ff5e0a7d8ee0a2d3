#include "caverla/engine/src/ir/resample.h"

#include <cmath>

namespace caverla::ir {

std::vector<float> resample_linear(const std::vector<float>& x, std::uint32_t a, std::uint32_t b) {
  const std::size_t n = x.size();
  if (a == 0 || b == 0 || n == 0) return {};
  if (a == b) return x;
  const double r = double(a) / double(b);
  const auto m = static_cast<std::size_t>(std::ceil(double(n) / r));
  std::vector<float> out(m, 0.0f);
  for (std::size_t i = 0; i < m; ++i) {
    const double p = r * double(i);
    const auto j = static_cast<std::size_t>(std::floor(p));
    const float t = static_cast<float>(p - double(j));
    if (j + 1 < n) out[i] = (1.0f - t) * x[j] + t * x[j + 1];
    else if (j == n - 1) out[i] = x[j];
  }
  return out;
}

}  // namespace caverla::ir
