#include "platform/plugin/params.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text/text.h"

namespace tramsel::platform::plugin {

void Smoother::reset(float sample_rate, float ms, float value) {
  current_ = target_ = value;
  step_ = 0;
  remaining_ = 0;
  double frames = std::round(double(sample_rate) * ms / 1000.0);
  length_ = frames > 0 && frames < 1e9 ? std::uint32_t(frames) : 0;
}

void Smoother::set_target(float target) {
  if (target == target_ && remaining_ == 0) return;
  target_ = target;
  if (length_ == 0) {
    current_ = target;
    remaining_ = 0;
    return;
  }
  remaining_ = length_;
  step_ = (target_ - current_) / float(length_);
}

float Smoother::next() {
  if (remaining_ == 0) return current_;
  if (--remaining_ == 0) current_ = target_;
  else current_ += step_;
  return current_;
}

void Smoother::skip(std::uint32_t frames) {
  if (frames >= remaining_) {
    current_ = target_;
    remaining_ = 0;
  } else {
    current_ += step_ * float(frames);
    remaining_ -= frames;
  }
}

Param::Param(ParamSpec spec) : spec_(std::move(spec)), value_(0) {
  if (!(spec_.max > spec_.min)) spec_.max = spec_.min;
  if (spec_.kind == ParamKind::Boolean) {
    spec_.min = 0;
    spec_.max = 1;
  }
  if (!(spec_.skew > 0) || !std::isfinite(spec_.skew)) spec_.skew = 1;
  spec_.default_value = float(clamp_plain(spec_.default_value));
  value_.store(spec_.default_value);
  smoother_.reset(48000, spec_.smoothing_ms, spec_.default_value);
}

double Param::clamp_plain(double v) const {
  if (std::isnan(v)) v = spec_.default_value;
  if (spec_.kind == ParamKind::Boolean) return v > 0.5 ? 1.0 : 0.0;
  if (v < spec_.min) v = spec_.min;
  if (v > spec_.max) v = spec_.max;
  if (spec_.kind == ParamKind::Integer) v = std::round(v);
  return v;
}

void Param::set_plain(double v) { value_.store(float(clamp_plain(v)), std::memory_order_relaxed); }

double Param::to_normalized(double plain) const {
  double v = clamp_plain(plain);
  double span = double(spec_.max) - double(spec_.min);
  if (span <= 0) return 0;
  double n = (v - spec_.min) / span;
  if (spec_.kind == ParamKind::Float && spec_.skew != 1) n = std::pow(n, double(spec_.skew));
  return n < 0 ? 0 : n > 1 ? 1 : n;
}

double Param::to_plain(double normalized) const {
  double n = std::isnan(normalized) ? to_normalized(spec_.default_value) : normalized;
  n = n < 0 ? 0 : n > 1 ? 1 : n;
  if (spec_.kind == ParamKind::Boolean) return n > 0.5 ? 1.0 : 0.0;
  if (spec_.kind == ParamKind::Float && spec_.skew != 1) n = std::pow(n, 1.0 / double(spec_.skew));
  double v = double(spec_.min) + n * (double(spec_.max) - double(spec_.min));
  return clamp_plain(v);
}

std::uint32_t Param::step_count() const {
  switch (spec_.kind) {
    case ParamKind::Boolean: return 1;
    case ParamKind::Integer: return std::uint32_t(std::lround(double(spec_.max) - double(spec_.min)));
    case ParamKind::Float: break;
  }
  return 0;
}

std::string Param::text(double plain) const {
  double v = clamp_plain(plain);
  std::string out;
  if (spec_.kind == ParamKind::Boolean) {
    out = v > 0.5 ? "On" : "Off";
  } else if (spec_.kind == ParamKind::Integer) {
    out = std::to_string(std::llround(v));
  } else {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, float(v));
    out.assign(buf, r.ptr);
  }
  return out + spec_.unit;
}

std::optional<double> Param::parse(std::string_view text) const {
  std::string_view t = base::text::trim_ascii(text);
  if (spec_.kind == ParamKind::Boolean) {
    std::string lower = base::text::ascii_lower(t);
    if (lower == "on" || lower == "true" || lower == "1" || lower == "yes") return 1.0;
    if (lower == "off" || lower == "false" || lower == "0" || lower == "no") return 0.0;
    return std::nullopt;
  }
  std::string_view unit = base::text::trim_ascii(spec_.unit);
  if (!unit.empty() && t.size() >= unit.size() && t.substr(t.size() - unit.size()) == unit)
    t = base::text::trim_ascii(t.substr(0, t.size() - unit.size()));
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return clamp_plain(v);
}

std::uint32_t host_param_id(std::string_view id) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : id) {
    h ^= c;
    h *= 16777619u;
  }
  return h & 0x7FFFFFFFu;
}

}  // namespace tramsel::platform::plugin
