// Number conversions the bridge applies where document values enter the
// engine block or the document itself: clamps that also turn NaN into a
// bound, rounding with halves away from zero, and saturating conversions to
// the integer fields, so no NaN, infinity or wrapped integer gets through.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tonewright::bridge {

// lo..hi, both inclusive; NaN gives lo.
inline float clampf(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// Raised to lo; NaN gives lo and +infinity the largest finite float.
inline float at_least(float v, float lo) {
  if (!(v >= lo)) return lo;
  return v > std::numeric_limits<float>::max() ? std::numeric_limits<float>::max() : v;
}

// A value the engine takes as it is, kept finite and within +-limit; NaN gives 0.
inline float bounded(float v, float limit) {
  if (std::isnan(v)) return 0.0f;
  return v > limit ? limit : (v < -limit ? -limit : v);
}

// The whole number lo..hi (as a float), halves rounded away from zero; NaN gives lo.
inline float round_clamped(float v, float lo, float hi) { return clampf(std::round(clampf(v, lo, hi)), lo, hi); }

// Float to an integer type, saturating at its range; NaN gives 0. The
// fraction is dropped (toward zero).
template <typename Int>
Int saturate(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// A whole decimal number of ASCII digits, with an optional leading "+" when
// `plus` allows it; nothing else, and within 64 bits.
inline std::optional<std::uint64_t> parse_u64(std::string_view text, bool plus = true) {
  if (plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A decimal number in the float syntax (optional sign, digits with an
// optional fraction, optional exponent); no "inf", "nan" or hexadecimal.
// Magnitudes beyond the float range give the largest finite float.
std::optional<float> parse_decimal(std::string_view text);

}  // namespace tonewright::bridge
