#include "caverla/engine/src/preset/details.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text/text.h"
#include "caverla/engine/src/preset/mv4_labels.h"
#include "caverla/engine/src/preset/preset_json.h"

namespace caverla {

using tramsel::base::json::Array;
using tramsel::base::json::Value;
namespace text = tramsel::base::text;

namespace {

constexpr const char* kDot = " \xC2\xB7 ";

// A non-finite value shows as 0 wherever a number is printed.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Fixed decimals, rounded from the exact binary value with ties to even;
// a negative value keeps its sign when it rounds to zero.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, finite(v));
  return buf;
}

std::string seconds(double v) { return fixed(v, finite(v) < 10 ? 1 : 0) + " s"; }
std::string per128(double v) { return fixed(finite(v) / 128.0 * 100.0, 0) + " %"; }
std::string percent(double v) { return fixed(v, 0) + " %"; }
std::string millis(double v) { return fixed(v, 0) + " ms"; }
std::string plain(double v) { return fixed(v, 0); }
std::string decibels(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+.1f dB", finite(v));
  return buf;
}
std::string frequency(double v) {
  v = finite(v);
  if (v < 1000) return fixed(v, 0) + " Hz";
  return fixed(v / 1000.0, 1) + " kHz";
}

// Halves away from zero, saturating at the 32-bit range; NaN gives 0.
long long rounded_count(float v) {
  if (std::isnan(v)) return 0;
  double r = std::round(static_cast<double>(v));
  r = std::clamp(r, -2147483648.0, 2147483647.0);
  return static_cast<long long>(r);
}

std::string_view after_first_colon(std::string_view ref) {
  auto colon = ref.find(':');
  return colon == std::string_view::npos ? ref : ref.substr(colon + 1);
}

std::string_view reverb_type_name(ReverbType t) {
  static constexpr std::string_view names[] = {"Room", "Hall", "Plate", "Chamber", "Moorer", "Shimmer", "Lush"};
  auto i = static_cast<std::size_t>(t);
  return i < std::size(names) ? names[i] : "";
}

std::string_view l480_family_name(L480Family f) {
  static constexpr std::string_view names[] = {"Hall", "Room", "Plate", "Space", "Ambience", "Effect"};
  auto i = static_cast<std::size_t>(f);
  return i < std::size(names) ? names[i] : "";
}

// Reverb times in seconds of the T246 programs S, M, L, E by lever position.
constexpr double kT246Times[4][16] = {
    {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5},
    {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.3, 1.5, 1.8, 2.2, 2.6, 3.0, 3.5, 4.0, 5.0},
    {2.0, 2.2, 2.6, 3.1, 3.6, 4.0, 4.5, 5.2, 6.0, 6.9, 8.0, 10.0, 12.0, 15.0, 17.0, 20.0},
    {0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 1.8, 2.0, 2.2, 2.5, 2.8, 3.0, 3.3, 3.6, 4.0, 4.5},
};

char t246_letter(T246Program p) { return "SMLEN"[static_cast<std::size_t>(p) % 5]; }

}  // namespace

std::string_view rev7_mode_display_name(Rev7Mode mode) {
  static constexpr std::string_view names[] = {"Hall",   "Room",    "Plate",         "Spring", "Early",
                                               "Gate",   "Reverse", "Delay",         "Echo",   "Chorus",
                                               "Ensemble", "Flanger", "Reverb Flange", "Phaser", "Tremolo"};
  auto i = static_cast<std::size_t>(mode);
  return i < std::size(names) ? names[i] : "";
}

std::string_view p80_algorithm_name(unsigned algorithm) {
  static constexpr std::string_view names[] = {"Plate",        "Chamber", "Infinite",   "Inverse",    "Concert Hall",
                                               "M-Band+",      "Glide>Hall", "Chorus+", "Res1>Plate", "Res2>Plate"};
  return names[algorithm % 10];
}

std::string describe_layer(const LayerParams& layer) {
  if (!layer.on) return "Bypassed";
  std::string out;
  switch (layer.kind) {
    case LayerKind::Reverb:
      if (layer.reverb.kind == ReverbType::Lx224) return "Tramsel Lush";
      return std::string("Reverb") + kDot + std::string(reverb_type_name(layer.reverb.kind));
    case LayerKind::Echo: {
      const EchoSettings& e = layer.echo;
      out = std::string("Echo") + kDot;
      if (e.pattern && e.pingPong) return out + "ping-pong";
      if (e.pattern)
        return out + std::to_string(rounded_count(e.leftCount)) + "-" + std::to_string(rounded_count(e.rightCount));
      out += std::to_string(rounded_count(e.taps)) + " taps";
      if (e.sync) out += ", synced";
      return out;
    }
    case LayerKind::Ir: {
      std::string_view name = after_first_colon(layer.irRef);
      return std::string("IR") + kDot + (name.empty() ? std::string("no response") : std::string(name));
    }
    case LayerKind::T246: {
      const T246Settings& t = layer.t246;
      out = std::string("T246") + kDot;
      if (t.program == T246Program::N) return out + "N " + fixed(std::clamp(t.ampl, 0, 10) * 0.05, 2) + " s";
      double time = kT246Times[static_cast<std::size_t>(t.program)][std::clamp(t.rt, 0, 15)];
      return out + t246_letter(t.program) + " " + fixed(time, 1) + " s";
    }
    case LayerKind::L480: {
      out = std::string("480L") + kDot;
      const std::string& preset = layer.l480.preset;
      if (preset.empty()) return out + std::string(l480_family_name(layer.l480.family));
      auto slash = preset.rfind('/');
      return out + (slash == std::string::npos ? preset : preset.substr(slash + 1));
    }
    case LayerKind::L224:
      return std::string("L224") + kDot + "P" + std::to_string(static_cast<int>(layer.l224.program) + 1) + " " +
             fixed(layer.l224.timeS, 2) + " s";
    case LayerKind::Rev7:
      return std::string("REV7") + kDot +
             (layer.rev7.preset.empty() ? std::string(rev7_mode_display_name(layer.rev7.mode)) : layer.rev7.preset);
    case LayerKind::P80:
      return std::string("P80") + kDot +
             (layer.p80.preset.empty() ? std::string(p80_algorithm_name(layer.p80.algorithm)) : layer.p80.preset);
    case LayerKind::Mv4:
      return std::string("MV4") + kDot +
             (layer.mv4.preset.empty() ? std::string(mv4_algorithm_name(layer.mv4.algorithm)) : layer.mv4.preset);
  }
  return out;
}

std::array<std::string, 4> layer_summaries(const Preset& preset) {
  std::array<std::string, 4> out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = describe_layer(preset.layers[i]);
  return out;
}

std::vector<std::string> preset_uses(const Preset& preset) {
  std::vector<std::string> ids;
  for (const LayerParams& layer : preset.layers) {
    if (!layer.on) continue;
    std::string id;
    switch (layer.kind) {
      case LayerKind::Reverb:
        id = layer.reverb.kind == ReverbType::Lx224 ? "lush" : "reverb:" + std::string(json_name(layer.reverb.kind));
        break;
      case LayerKind::Ir: {
        std::string_view name = after_first_colon(layer.irRef);
        id = name.empty() ? "ir" : "ir:" + std::string(name);
        break;
      }
      default: id = json_name(layer.kind); break;
    }
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  }
  return ids;
}

namespace {

class Items {
 public:
  void add(std::string label, std::string value) {
    Array item;
    item.emplace_back(std::move(label));
    item.emplace_back(std::move(value));
    items_.emplace_back(std::move(item));
  }
  Array take() { return std::move(items_); }

 private:
  Array items_;
};

// "REVERB DECAY TIME" -> "Decay"; other names in capitalised words.
std::string mv4_item_label(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
      {"REVERB DECAY TIME", "Decay"},       {"REVERB REVERSE TIME", "Reverse"}, {"INPUT LOWPASS FILTER", "LPF"},
      {"PRE-DELAY TIME", "Pre-delay"},      {"PRE-DELAY MIX", "Pre mix"},       {"REVERB DENSITY", "Density"},
      {"REVERB DIFFUSION", "Diffusion"},    {"LOW FREQUENCY DAMPING", "Lo damp"}, {"HIGH FREQUENCY DAMPING", "Hi damp"},
      {"REVERB GATE", "Gate"},              {"REVERB SWIRL", "Swirl"},          {"REVERB DIRECTION", "Direction"},
  };
  const std::string upper = text::ascii_upper(name);
  for (const auto& [n, label] : kShort)
    if (upper == n) return std::string(label);
  std::string out;
  bool word_start = true;
  for (char c : upper) {
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (space) {
      word_start = true;
      continue;
    }
    if (word_start && !out.empty()) out.push_back(' ');
    out.push_back(word_start ? c : text::ascii_lower(c));
    word_start = false;
  }
  return out;
}

Array settings_items(const LayerParams& layer) {
  Items items;
  switch (layer.kind) {
    case LayerKind::Reverb: {
      const ReverbSettings& r = layer.reverb;
      items.add("Time", seconds(r.timeS));
      items.add("Size", per128(r.size));
      items.add("Pre-delay", millis(r.predelayMs));
      items.add("Diffusion", per128(r.diffusion));
      items.add("Hi Damp", per128(r.hiDamp));
      items.add("Mod", per128(r.modDepth));
      items.add("Width", per128(r.width));
      if (r.freeze) items.add("Freeze", "on");
      break;
    }
    case LayerKind::Echo: {
      const EchoSettings& e = layer.echo;
      items.add("Time", e.sync ? "synced" : millis(finite(e.timeS) * 1000.0));
      items.add("Feedback", per128(e.feedback));
      items.add("Taps", plain(e.taps));
      if (e.pan != EchoPan::Off) {
        Value name = json::to_value(e.pan);
        items.add("Pan", std::string(name.as_string()));
      }
      break;
    }
    case LayerKind::Ir: {
      const IrSettings& s = layer.ir;
      items.add("Pre-delay", millis(s.delay));
      items.add("Low cut", frequency(s.lowCut));
      items.add("High cut", frequency(s.highCut));
      items.add("Length", percent(std::isfinite(s.length) ? s.length : 100.0));
      if (s.reverse) items.add("Reverse", "on");
      break;
    }
    case LayerKind::T246: {
      const T246Settings& t = layer.t246;
      items.add("Program", std::string(1, t246_letter(t.program)));
      items.add("Decay", plain(t.rt));
      items.add("Delay", plain(t.delay));
      items.add("Low-pass", plain(t.lowpass));
      items.add("LF / HF", plain(t.lf) + " / " + plain(t.hf));
      break;
    }
    case LayerKind::L480: {
      const L480Settings& s = layer.l480;
      items.add("Time", seconds(s.timeS));
      items.add("Size", per128(s.size));
      items.add("Pre-delay", millis(s.predelayMs));
      items.add("Diffusion", per128(s.diffusion));
      items.add("Hi Damp", per128(s.hiDamp));
      break;
    }
    case LayerKind::L224: {
      const L224Settings& s = layer.l224;
      items.add("Time", seconds(s.timeS));
      items.add("Size", per128(s.size));
      items.add("Pre-delay", millis(s.predelayMs));
      items.add("Structure", s.tank ? "Tank" : "Taps");
      items.add("Bits", s.bits >= 32 ? std::string("Float") : std::to_string(s.bits) + "-bit");
      break;
    }
    case LayerKind::Rev7: {
      const Rev7Settings& s = layer.rev7;
      items.add("Mode", std::string(rev7_mode_display_name(s.mode)));
      items.add("Time", seconds(s.timeS));
      items.add("Room", per128(s.size));
      items.add("Pre-delay", millis(s.predelayMs));
      items.add("Diffusion", per128(s.diffusion));
      break;
    }
    case LayerKind::P80: {
      const P80Settings& s = layer.p80;
      items.add("Algorithm", std::string(p80_algorithm_name(s.algorithm)));
      items.add("Mid Rt", seconds(s.midRt));
      items.add("Low Rt", seconds(s.lowRt));
      items.add("Size", percent(s.size));
      items.add("Pre-delay", millis(s.preDelayMs));
      items.add("Rt HC", frequency(s.rtHc));
      break;
    }
    case LayerKind::Mv4: {
      const Mv4Settings& s = layer.mv4;
      items.add("Algorithm", std::string(mv4_algorithm_name(s.algorithm)));
      int algorithm = s.algorithm % kMv4Algorithms;
      int shown = 0;
      for (int slot = 0; slot < kMv4Slots && shown < 5; ++slot) {
        std::string_view name = text::trim_ascii(mv4_slot_label(algorithm, slot));
        if (name.empty() || text::equals_ascii_nocase(name, "WET/DRY MIX")) continue;
        items.add(mv4_item_label(name), std::to_string(s.p[static_cast<std::size_t>(slot)]));
        ++shown;
      }
      break;
    }
  }
  if (layer.duck > 0) items.add("Duck", percent(layer.duck));
  return items.take();
}

float kind_mix(const LayerParams& layer) {
  switch (layer.kind) {
    case LayerKind::Reverb: return layer.reverbMix;
    case LayerKind::Echo: return layer.echo.mix;
    case LayerKind::Ir: return layer.ir.mix;
    case LayerKind::T246: return layer.t246Mix;
    case LayerKind::L480: return layer.l480Mix;
    case LayerKind::L224: return layer.l224Mix;
    case LayerKind::Rev7: return layer.rev7Mix;
    case LayerKind::P80: return layer.p80Mix;
    case LayerKind::Mv4: return layer.mv4Mix;
  }
  return 0;
}

}  // namespace

Value preset_details(const Preset& preset) {
  Value layers = Value::array();
  for (std::size_t i = 0; i < 4; ++i) {
    const LayerParams& layer = preset.layers[i];
    const ChannelStrip& strip = preset.strips[i];
    Array items = settings_items(layer);
    Value entry = Value::object();
    entry.set("slot", Value(static_cast<unsigned>(i + 1)));
    entry.set("on", Value(layer.on));
    entry.set("title", Value(describe_layer(layer)));
    entry.set("route", Value(i == 0 ? "input" : layer.route == Route::Serial ? "serial" : "parallel"));
    entry.set("mix", Value(percent(kind_mix(layer))));
    entry.set("vintage", strip.vintage ? Value("Warm " + percent(strip.warm)) : Value());
    entry.set("settings", layer.on ? Value(std::move(items)) : Value::array());
    layers.push_back(std::move(entry));
  }
  Value global = Value::object();
  global.set("input", Value(decibels(preset.global.inputDb)));
  global.set("mix", Value(percent(preset.global.mix)));
  global.set("output", Value(decibels(preset.global.outputDb)));
  Value out = Value::object();
  out.set("global", std::move(global));
  out.set("layers", std::move(layers));
  return out;
}

}  // namespace caverla
