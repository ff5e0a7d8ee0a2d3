// Host parameters of the plug-in layer: a parameter's declaration (id, name,
// kind, plain range, curve, unit, default, smoothing), its current plain
// value shared between threads, the mapping to and from the normalised 0..1
// position hosts automate, its value texts, and a linear smoother for the
// audio thread.
//
//   Param gain({"master", "Master", ParamKind::Float, -60, 6, 0, 1, " dB"});
//   gain.set_normalized(0.5);
//   float db = gain.plain();
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tramsel::platform::plugin {

enum class ParamKind : std::uint8_t { Float, Integer, Boolean };

struct ParamSpec {
  ParamSpec() = default;
  ParamSpec(std::string id_, std::string name_, ParamKind kind_, float min_, float max_, float default_,
            float skew_ = 1, std::string unit_ = {}, float smoothing_ = 0)
      : id(std::move(id_)), name(std::move(name_)), kind(kind_), min(min_), max(max_), default_value(default_),
        skew(skew_), unit(std::move(unit_)), smoothing_ms(smoothing_) {}

  std::string id;    // the stable identity hosts store in projects
  std::string name;  // display name
  ParamKind kind = ParamKind::Float;
  float min = 0, max = 1, default_value = 0;
  // Curve exponent: normalised = ((v - min) / (max - min)) ^ skew; 1 is linear.
  float skew = 1;
  std::string unit;  // appended to the value text, " dB"
  float smoothing_ms = 0;
};

// A linear ramp towards the latest target over a fixed time; audio thread only.
class Smoother {
 public:
  void reset(float sample_rate, float ms, float value);
  void set_target(float target);
  float next();
  void skip(std::uint32_t frames);
  float current() const { return current_; }
  bool settled() const { return remaining_ == 0; }

 private:
  float current_ = 0, target_ = 0, step_ = 0;
  std::uint32_t remaining_ = 0, length_ = 0;
};

class Param {
 public:
  explicit Param(ParamSpec spec);
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  const ParamSpec& spec() const { return spec_; }
  const std::string& id() const { return spec_.id; }

  // The current plain value; any thread.
  float plain() const { return value_.load(std::memory_order_relaxed); }
  // Limits to the range; integers round half away from zero, switches are on above 0.5.
  void set_plain(double v);
  double normalized() const { return to_normalized(plain()); }
  void set_normalized(double n) { set_plain(to_plain(n)); }

  double clamp_plain(double v) const;
  double to_normalized(double plain) const;
  double to_plain(double normalized) const;
  double default_normalized() const { return to_normalized(spec_.default_value); }
  // Steps between the ends for integers and switches; 0 for continuous values.
  std::uint32_t step_count() const;

  // "0.5", "72", "On"; with the unit appended.
  std::string text(double plain) const;
  // The plain value a text names, or none; a trailing unit is allowed.
  std::optional<double> parse(std::string_view text) const;

  // The smoother of this parameter; the layer moves its target on changes
  // and resets it on initialisation. Audio thread only.
  Smoother& smoother() { return smoother_; }

 private:
  ParamSpec spec_;
  std::atomic<float> value_;
  Smoother smoother_;
};

// The numeric id hosts see for a text id: a hash folded into 31 bits, so it
// is the same in every session and on every interface.
std::uint32_t host_param_id(std::string_view id);

}  // namespace tramsel::platform::plugin
