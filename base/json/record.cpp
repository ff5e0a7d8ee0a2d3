#include "base/json/record.h"

namespace tramsel::base::json {

float number_to_f32(const Number& n) {
  switch (n.kind) {
    case Kind::Unsigned: return static_cast<float>(n.u);
    case Kind::Signed: return static_cast<float>(n.i);
    default: {
      // A double rounds to the nearest float; beyond the float range it
      // would be infinite, so it stops at the largest finite float.
      constexpr double max = std::numeric_limits<float>::max();
      if (n.d > max || n.d < -max) {
        float f = static_cast<float>(n.d);
        if (std::isinf(f)) return std::copysign(std::numeric_limits<float>::max(), static_cast<float>(n.d));
        return f;
      }
      return static_cast<float>(n.d);
    }
  }
}

double number_to_f64(const Number& n) {
  switch (n.kind) {
    case Kind::Unsigned: return static_cast<double>(n.u);
    case Kind::Signed: return static_cast<double>(n.i);
    default: return n.d;
  }
}

}  // namespace tramsel::base::json
