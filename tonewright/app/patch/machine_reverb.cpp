#include "tonewright/app/patch/machine_reverb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text.h"

namespace tonewright {
namespace {

using tramsel::base::json::Value;

std::optional<double> number(const Value& fx, std::string_view key) {
  const Value* v = fx.find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_double();
}

std::string lower_text(const Value& fx, std::string_view key) {
  const Value* v = fx.find(key);
  if (!v || !v->is_string()) return {};
  return tramsel::base::text::ascii_lower(v->as_string());
}

bool is_true(const Value& fx, std::string_view key) {
  const Value* v = fx.find(key);
  return v && v->is_bool() && v->as_bool();
}

void set_number(Value& fx, std::string key, double value) {
  fx.set(std::move(key), Value::from_f64(value));
}

void copy_clamped(Value& fx, std::string_view from, std::string to, double lo, double hi) {
  if (auto v = number(fx, from)) set_number(fx, std::move(to), std::clamp(*v, lo, hi));
}

// Halves away from zero, as the units' stepped controls round.
double round_half_away(double v) { return std::round(v); }

// Damping of the reverb's highs for a low-pass cut-off: 12 kHz and above
// give 48, 2 kHz and below 112.
double damping_of_cutoff(double hz) {
  double x = std::log(12000.0 / std::max(hz, 1000.0)) / std::log(6.0);
  return 48.0 + 64.0 * std::clamp(x, 0.0, 1.0);
}

void map_l224(Value& fx) {
  fx.set("reverbType", Value("lx224"));
  copy_clamped(fx, "reverbL224Time", "reverbTime", 0.12, 90);
  copy_clamped(fx, "reverbL224Size", "reverbSize", 0, 128);
  copy_clamped(fx, "reverbL224Predelay", "reverbPredelay", 0.5, 250);
  copy_clamped(fx, "reverbL224Diffusion", "reverbDiffusion", 0, 128);
  copy_clamped(fx, "reverbL224Width", "reverbWidth", 0, 128);
  if (auto treble = number(fx, "reverbL224Treble"))
    set_number(fx, "reverbHiDamp", std::clamp(128.0 - *treble, 0.0, 128.0));
}

void map_l480(Value& fx) {
  std::string family = lower_text(fx, "reverbL480Family");
  const char* type = family == "room"       ? "room"
                     : family == "plate"    ? "plate"
                     : family == "space"    ? "lx224"
                     : family == "ambience" ? "chamber"
                                            : "hall";
  fx.set("reverbType", Value(type));
  copy_clamped(fx, "reverbL480Time", "reverbTime", 0.12, 90);
  copy_clamped(fx, "reverbL480Size", "reverbSize", 0, 128);
  copy_clamped(fx, "reverbL480Diffusion", "reverbDiffusion", 0, 128);
  copy_clamped(fx, "reverbL480Motion", "reverbModDepth", 0, 128);
  copy_clamped(fx, "reverbL480Predelay", "reverbPredelay", 0.5, 250);
  copy_clamped(fx, "reverbL480Er", "reverbErLevel", 0, 128);
  copy_clamped(fx, "reverbL480HiDamp", "reverbHiDamp", 0, 128);
  copy_clamped(fx, "reverbL480LoDamp", "reverbLoDamp", 0, 128);
  copy_clamped(fx, "reverbL480Width", "reverbWidth", 0, 128);
}

void set_reverb_rev7(Value& fx, const char* type) {
  fx.set("reverbType", Value(type));
  copy_clamped(fx, "reverbRev7Time", "reverbTime", 0.12, 90);
  copy_clamped(fx, "reverbRev7Size", "reverbSize", 0, 128);
  copy_clamped(fx, "reverbRev7Predelay", "reverbPredelay", 0.5, 250);
  copy_clamped(fx, "reverbRev7Diffusion", "reverbDiffusion", 0, 128);
  copy_clamped(fx, "reverbRev7Er", "reverbErLevel", 0, 128);
  copy_clamped(fx, "reverbRev7Width", "reverbWidth", 0, 128);
  if (auto high = number(fx, "reverbRev7High"))
    set_number(fx, "reverbHiDamp", std::clamp(112.0 - 0.8 * std::clamp(*high, 0.0, 100.0), 0.0, 128.0));
}

// The unit's mode was an effect of its own: the rack's effect takes over and
// the reverb goes quiet. Returns whether the effect was off before.
bool swap_reverb_for_effect(Value& fx, double mix, const char* on_key, const char* mix_key) {
  fx.set("reverbType", Value("room"));
  fx.set("reverbOn", Value(false));
  if (is_true(fx, on_key)) return false;
  fx.set(on_key, Value(true));
  set_number(fx, mix_key, std::clamp(mix, 0.0, 100.0));
  return true;
}

void map_rev7(Value& fx) {
  std::string m = lower_text(fx, "reverbRev7Mode");
  double mix = number(fx, "reverbMix").value_or(25.0);
  if (m == "room" || m == "gate" || m == "early" || m == "reverse") {
    set_reverb_rev7(fx, "room");
  } else if (m == "plate" || m == "spring") {
    set_reverb_rev7(fx, "plate");
  } else if (m == "reverbflange") {
    set_reverb_rev7(fx, "hall");
    if (!is_true(fx, "flangerOn")) {
      fx.set("flangerOn", Value(true));
      set_number(fx, "flangerMix", 40);
    }
  } else if (m == "chorus") {
    swap_reverb_for_effect(fx, mix, "chorusOn", "chorusMix");
  } else if (m == "ensemble") {
    if (swap_reverb_for_effect(fx, mix, "chorusOn", "chorusMix")) fx.set("chorusMode", Value("ensemble"));
  } else if (m == "flanger") {
    swap_reverb_for_effect(fx, mix, "flangerOn", "flangerMix");
  } else if (m == "phaser") {
    swap_reverb_for_effect(fx, mix, "phaserOn", "phaserMix");
  } else if (m == "tremolo") {
    swap_reverb_for_effect(fx, mix, "tremoloOn", "tremoloMix");
  } else if (m == "delay" || m == "echo") {
    if (swap_reverb_for_effect(fx, mix, "delayOn", "delayMix")) {
      if (auto ms = number(fx, "reverbRev7DelayA")) set_number(fx, "delayTime", std::clamp(*ms / 1000.0, 0.001, 3.0));
      copy_clamped(fx, "reverbRev7Feedback", "delayFeedback", 0, 128);
    }
  } else {
    set_reverb_rev7(fx, "hall");
  }
}

using TimeTable = std::array<double, 16>;
constexpr TimeTable kT246S = {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5};
constexpr TimeTable kT246M = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.3, 1.5, 1.8, 2.2, 2.6, 3.0, 3.5, 4.0, 5.0};
constexpr TimeTable kT246L = {2.0, 2.2, 2.6, 3.1, 3.6, 4.0, 4.5, 5.2, 6.0, 6.9, 8.0, 10.0, 12.0, 15.0, 17.0, 20.0};
constexpr TimeTable kT246E = {0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 1.8, 2.0, 2.2, 2.5, 2.8, 3.0, 3.3, 3.6, 4.0, 4.5};

// A stepped control: whole numbers kept, other numbers rounded, then the
// index clamped (fraction dropped).
std::size_t step_index(double v, std::size_t last) {
  v = round_half_away(v);
  if (!(v > 0)) return 0;
  return v >= static_cast<double>(last) ? last : static_cast<std::size_t>(v);
}

void map_t246(Value& fx) {
  std::string p = lower_text(fx, "reverbT246Program");
  const char* type = "room";
  const TimeTable* table = &kT246S;
  if (p == "m") type = "hall", table = &kT246M;
  else if (p == "l") type = "lx224", table = &kT246L;
  else if (p == "e") type = "hall", table = &kT246E;
  else if (p == "n") type = "room", table = nullptr;
  fx.set("reverbType", Value(type));
  if (!table) {
    set_number(fx, "reverbTime", 0.6);
  } else {
    double rt = number(fx, "reverbT246Rt").value_or(8.0);
    set_number(fx, "reverbTime", (*table)[step_index(rt, 15)]);
  }
  copy_clamped(fx, "reverbT246Delay", "reverbPredelay", 0.5, 250);
  if (auto lowpass = number(fx, "reverbT246Lowpass")) {
    static constexpr double kCutoffKhz[] = {2, 3, 4, 5, 6, 8, 10, 12};
    set_number(fx, "reverbHiDamp", damping_of_cutoff(kCutoffKhz[step_index(*lowpass, 7)] * 1000.0));
  }
  if (auto width = number(fx, "reverbT246Width"))
    set_number(fx, "reverbWidth", std::clamp(*width * 0.96, 0.0, 128.0));
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

template <std::size_t N>
bool contains_any(std::string_view s, const std::array<std::string_view, N>& parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return contains(s, p); });
}

// The cabinet an impulse name stands for, or nothing when it names a space.
const char* cabinet_of(std::string_view name) {
  if (contains(name, "g12t") || contains(name, "1960")) return "g12t75";
  if (contains(name, "2x12") || contains(name, "212")) return "closed212";
  static constexpr std::array<std::string_view, 13> kV30 = {
      "cab", "4x12", "412", "v30", "greenback", "1x12", "112", "mesa", "marshall", "celestion", "sm57", " 57 ", "421"};
  if (contains_any(name, kV30)) return "v30";
  return nullptr;
}

struct Space {
  const char* type;
  double time;
};

Space space_of(std::string_view name) {
  if (contains(name, "spring") || contains(name, "plate")) return {"plate", 2.0};
  if (contains(name, "chamber")) return {"chamber", 2.4};
  static constexpr std::array<std::string_view, 6> kRoom = {"room", "studio", "booth", "ambience", "foyer", "drum"};
  if (contains_any(name, kRoom)) return {"room", 1.2};
  static constexpr std::array<std::string_view, 9> kLush = {"cave",   "canyon", "forest", "gateway", "space",
                                                            "cathedral", "church", "tunnel", "reverse"};
  if (contains_any(name, kLush)) return {"lx224", 4.5};
  return {"hall", 3.0};
}

bool blank(std::string_view s) { return tramsel::base::text::trim_ascii(s).empty(); }

void map_ir_chain(Value& fx) {
  std::vector<std::string> names;
  if (const Value* chain = fx.find("irChain"); chain && chain->is_array())
    for (const Value& v : chain->as_array())
      if (v.is_string() && !blank(v.as_string())) names.emplace_back(v.as_string());
  if (names.empty())
    if (const Value* name = fx.find("irName"); name && name->is_string() && !blank(name->as_string()))
      names.emplace_back(name->as_string());

  double mix = std::clamp(number(fx, "irMix") ? *number(fx, "irMix") * 0.35 : 35.0, 10.0, 45.0);
  bool cabinet_seen = false, space_seen = false;
  for (const std::string& original : names) {
    const std::string name = tramsel::base::text::ascii_lower(original);
    if (const char* cab = cabinet_of(name)) {
      if (cabinet_seen) continue;
      cabinet_seen = true;
      std::string current = lower_text(fx, "ampCab");
      if (is_true(fx, "ampOn") && (current.empty() || current == "off")) fx.set("ampCab", Value(cab));
      continue;
    }
    if (space_seen) continue;
    space_seen = true;
    if (is_true(fx, "reverbOn")) continue;
    Space space = space_of(name);
    fx.set("reverbOn", Value(true));
    fx.set("reverbType", Value(space.type));
    set_number(fx, "reverbTime", space.time);
    set_number(fx, "reverbMix", mix);
    copy_clamped(fx, "irDelay", "reverbPredelay", 0.5, 250);
    if (auto cut = number(fx, "irHighCut")) set_number(fx, "reverbHiDamp", damping_of_cutoff(*cut));
    if (auto width = number(fx, "irWidth")) set_number(fx, "reverbWidth", std::clamp(*width * 1.5, 0.0, 128.0));
  }
  fx.set("irOn", Value(false));
}

bool foreign_key(std::string_view key) {
  for (std::string_view prefix : {"reverbT246", "reverbL224", "reverbL480", "reverbRev7"})
    if (key.starts_with(prefix)) return true;
  if (key == "reverbBits" || key == "reverbRate") return true;
  return key.size() > 2 && key.starts_with("ir") && key[2] >= 'A' && key[2] <= 'Z';
}

}  // namespace

void map_machine_reverb(Value& fx) {
  if (!fx.is_object()) return;

  std::string type = lower_text(fx, "reverbType");
  if (type == "l224") map_l224(fx);
  else if (type == "l480") map_l480(fx);
  else if (type == "rev7") map_rev7(fx);
  else if (type == "t246") map_t246(fx);

  if (is_true(fx, "irOn")) map_ir_chain(fx);

  auto& members = fx.as_object();
  for (auto it = members.begin(); it != members.end();) {
    if (foreign_key(it->first)) it = members.erase(it);
    else ++it;
  }

  if (Value* order = fx.find("order"); order && order->is_array()) {
    auto& list = order->as_array();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Value& v) { return v.is_string() && v.as_string() == "ir"; }),
               list.end());
  }
}

}  // namespace tonewright
