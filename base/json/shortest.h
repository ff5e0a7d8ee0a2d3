// The shortest decimal digits of a double, for the writer's number forms.
#pragma once

#include <cstdint>

namespace tramsel::base::json::shortest {

// `digits` × 10^`exponent`, digits without trailing zeros.
struct Decimal {
  std::uint64_t digits;
  int exponent;
};

// For a finite double that is positive and normal (not subnormal): the
// shortest digits that read back as it and, among equally short ones, the
// nearest to it (of two equally near, the even one). Exactly what
// std::to_chars gives, at several times its speed.
Decimal of(double v);

}  // namespace tramsel::base::json::shortest
