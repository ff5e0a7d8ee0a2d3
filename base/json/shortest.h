// The shortest decimal digits of a double, for the writer's number forms.
#pragma once

#include <cstdint>

namespace tramsel::base::json::shortest {

// `digits` × 10^`exponent`: 16 or 17 digits, which may end in zeros.
struct Decimal {
  std::uint64_t digits;
  int exponent;
};

// For a finite double that is positive and normal (not subnormal): the
// shortest digits that read back as it and, among equally short ones, the
// nearest to it (of two equally near, the even one). With the zeros at the
// end dropped, exactly what std::to_chars gives, at several times its speed.
Decimal of(double v);

}  // namespace tramsel::base::json::shortest
