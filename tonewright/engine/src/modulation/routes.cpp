#include "tonewright/engine/src/modulation/routes.h"

#include <algorithm>

namespace tonewright {

RouteTable fixed_table_from_slice(const ModRoute* routes, std::size_t count) {
  RouteTable t;
  std::size_t n = std::min(count, kMaxRoutes);
  for (std::size_t i = 0; i < n; ++i) t.routes[i] = routes[i];
  t.count = n;
  return t;
}

}  // namespace tonewright
