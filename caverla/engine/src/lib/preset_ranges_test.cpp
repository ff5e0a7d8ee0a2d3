// Presets as files bring them: numbers no control offers, far beyond every
// range. The engine plays such a value as the end of its range, exactly as
// the panel would have stored it, and nothing it is given makes the output
// run away or turn non-finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "caverla/engine/src/ir/impulse.h"
#include "caverla/engine/src/lib/engine.h"
#include "caverla/engine/src/paths/param_paths.h"
#include "caverla/engine/src/preset/preset_json.h"

namespace caverla {
namespace {

namespace json = tramsel::base::json;
constexpr float kRate = 48000.0f;

struct Stereo {
  std::vector<float> left, right;
  bool operator==(const Stereo&) const = default;
};
void PrintTo(const Stereo& s, std::ostream* os) { *os << s.left.size() << " samples"; }

// Full-scale noise bursts (a sixth of the time on) through a fresh engine
// whose four layers hold the same short impulse.
Stereo render(const Preset& p, float seconds) {
  Engine e(kRate);
  for (int k = 0; k < 4; ++k) e.install_ir(k, "test", ir::prepare_ir({std::vector<float>(9000, 0.02f)}, kRate, kRate));
  const std::size_t n = std::size_t(seconds * kRate);
  Stereo out{std::vector<float>(n), std::vector<float>(n)};
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float v = (i / 256) % 6 == 0 ? float(int(seed >> 8) - (1 << 23)) / float(1 << 23) : 0.0f;
    out.left[i] = v;
    out.right[i] = -0.7f * v;
  }
  for (std::size_t at = 0; at < n; at += 256) {
    const std::size_t m = std::min<std::size_t>(256, n - at);
    e.process_block({out.left.data() + at, m}, {out.right.data() + at, m}, p, 120.0f);
  }
  return out;
}

// The member of a document named by its dotted place ("layers.0.ir.level"), or null.
json::Value* place_in(json::Value& doc, const std::string& place) {
  json::Value* at = &doc;
  for (std::size_t from = 0; at;) {
    const std::size_t dot = place.find('.', from);
    const std::string part = place.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (!at->is_array()) at = at->find(part);
    else at = std::stoul(part) < at->size() ? &at->as_array()[std::stoul(part)] : nullptr;
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return at;
}

// The document with members replaced: a preset file as someone wrote it.
Preset edited(const Preset& p, const std::vector<std::pair<std::string, json::Value>>& members) {
  json::Value doc = *json::parse(p.to_json());
  for (const auto& [place, value] : members) {
    json::Value* at = place_in(doc, place);
    if (!at) ADD_FAILURE() << "no member " << place;
    if (!at) return p;
    *at = value;
  }
  auto read = Preset::from_json(json::write_compact(doc));
  EXPECT_TRUE(read) << read.error;
  return read ? *read.preset : p;
}

double member(const Preset& p, const std::string& place) {
  json::Value doc = *json::parse(p.to_json());
  const json::Value* at = place_in(doc, place);
  return at ? at->as_double() : NAN;
}

// Layer 1 alone, of `kind`.
Preset one_layer(std::string_view kind) {
  Preset p = Preset::default_preset();
  for (int i = 1; i < 4; ++i) p.layers[i].on = false;
  EXPECT_FALSE(paths::set_text(p, "layer.0.kind", kind));
  return p;
}

// Short delays, so that their feedback is heard within the render.
void short_echo(Preset& p) {
  for (LayerParams& l : p.layers) l.echo.timeS = 0.05f;
}
void short_rev7_delay(Preset& p) {
  for (LayerParams& l : p.layers) {
    l.rev7.mode = Rev7Mode::Delay;
    l.rev7.delayAMs = l.rev7.delayBMs = 40;
  }
}

TEST(PresetRanges, AGainFieldBeyondItsRangePlaysAsTheRangesEnd) {
  struct Row {
    std::string kind, path, member;
    void (*setup)(Preset&) = nullptr;  // what puts the field in use
    bool whole = false;  // a lever step, stored as an integer
  };
  const std::vector<Row> rows = {
      {"reverb", "global.input", "global.inputDb"},
      {"reverb", "global.output", "global.outputDb"},
      {"reverb", "global.mix", "global.mix"},
      {"reverb", "strip.0.warm", "strips.0.warm"},
      {"reverb", "strip.0.pan", "strips.0.pan"},
      {"reverb", "layer.0.reverbMix", "layers.0.reverbMix"},
      {"reverb", "layer.0.duck", "layers.0.duck"},
      {"reverb", "layer.0.reverb.er", "layers.0.reverb.erLevel"},
      {"reverb", "layer.0.reverb.density", "layers.0.reverb.density"},
      {"echo", "layer.0.echo.mix", "layers.0.echo.mix"},
      {"echo", "layer.0.echo.feedback", "layers.0.echo.feedback", short_echo},
      {"ir", "layer.0.ir.mix", "layers.0.ir.mix"},
      {"ir", "layer.0.ir.level", "layers.0.ir.level"},
      {"t246", "layer.0.t246Mix", "layers.0.t246Mix"},
      {"t246", "layer.0.t246.cal", "layers.0.t246.calDb"},
      {"t246", "layer.0.t246.width", "layers.0.t246.width"},
      {"t246", "layer.0.t246.ampl", "layers.0.t246.ampl", nullptr, true},
      {"l480", "layer.0.l480Mix", "layers.0.l480Mix"},
      {"l480", "layer.0.l480.er", "layers.0.l480.erLevel"},
      {"l224", "layer.0.l224Mix", "layers.0.l224Mix"},
      {"l224", "layer.0.l224.bass", "layers.0.l224.bass"},
      {"l224", "layer.0.l224.treble", "layers.0.l224.treble"},
      {"rev7", "layer.0.rev7Mix", "layers.0.rev7Mix"},
      {"rev7", "layer.0.rev7.er", "layers.0.rev7.erLevel"},
      {"rev7", "layer.0.rev7.high", "layers.0.rev7.high"},
      {"rev7", "layer.0.rev7.feedback", "layers.0.rev7.feedback", short_rev7_delay},
      {"rev7", "layer.0.rev7.amDepth", "layers.0.rev7.amDepth", short_rev7_delay},
      {"p80", "layer.0.p80Mix", "layers.0.p80Mix"},
      {"p80", "layer.0.p80.masterFbk", "layers.0.p80.masterFbk"},
      {"p80", "layer.0.p80.xFbk", "layers.0.p80.xFbk"},
      {"p80", "layer.0.p80.v1Fbk", "layers.0.p80.voiceFbk.0"},
      {"mv4", "layer.0.mv4Mix", "layers.0.mv4Mix"},
  };
  for (const Row& r : rows) {
    Preset base = one_layer(r.kind);
    if (r.setup) r.setup(base);
    base.strips[0].vintage = true;
    const Stereo plain = render(base, 0.5f);
    for (float beyond : {1e30f, -1e30f}) {
      SCOPED_TRACE(r.path + " at " + std::to_string(beyond));
      // What the panel stores for the value: the end of the control's range.
      Preset at_end = base;
      ASSERT_FALSE(paths::set_number(at_end, r.path, beyond));
      const json::Value stored =
          r.whole ? json::Value(beyond > 0 ? 2000000000 : -2000000000) : json::Value(double(beyond));
      const Stereo end = render(at_end, 0.5f);
      EXPECT_EQ(render(edited(base, {{r.member, stored}}), 0.5f), end);
      if (at_end == base) continue;
      // The field is in use, and its range is not cut short: a step inside still sounds different.
      EXPECT_NE(end, plain);
      const double from = member(base, r.member), to = member(at_end, r.member);
      Preset inside = base;
      const double step_in = r.whole ? to - (to > from ? 1 : -1) : from + 0.75 * (to - from);
      ASSERT_FALSE(paths::set_number(inside, r.path, float(step_in)));
      EXPECT_NE(render(inside, 0.5f), end);
    }
  }
}

// All four layers on: a chain of the given kinds, the last two in parallel,
// every strip's vintage stage on.
Preset four_layers(const std::vector<std::string_view>& kinds) {
  Preset p = Preset::default_preset();
  int i = 0;
  for (std::string_view k : kinds) {
    const std::string at = "layer." + std::to_string(i);
    EXPECT_FALSE(paths::set_text(p, at + ".kind", k));
    EXPECT_FALSE(paths::set_text(p, at + ".route", i >= 2 ? "parallel" : "serial"));
    p.layers[std::size_t(i)].on = true;
    p.strips[std::size_t(i)].vintage = true;
    ++i;
  }
  short_echo(p);
  short_rev7_delay(p);
  return p;
}

float peak_of(const Stereo& s) {
  float peak = 0;
  for (const std::vector<float>* side : {&s.left, &s.right})
    for (float v : *side) peak = std::max(peak, std::fabs(v));
  return peak;
}

TEST(PresetRanges, TheStripVolumeHasNoUpperClampButStaysFinite) {
  // Wet only, so that the layer's return is all that is heard.
  auto strip_at = [](double db) {
    return render(edited(one_layer("reverb"), {{"strips.0.volumeDb", json::Value(db)}, {"global.mix", json::Value(100)}}),
                  0.5f);
  };
  const float at_six = peak_of(strip_at(6)), at_twelve = peak_of(strip_at(12));
  EXPECT_NEAR(at_twelve / at_six, std::pow(10.0f, 6.0f / 20.0f), 0.2f);
  const Stereo huge = strip_at(1e30);
  EXPECT_GT(peak_of(huge), at_twelve);
  EXPECT_TRUE(std::all_of(huge.left.begin(), huge.left.end(), [](float v) { return std::isfinite(v); }));
  // At -60 dB and below the layer is silent.
  EXPECT_EQ(strip_at(-1e30), strip_at(-60));
}

// A member as a hostile file holds it, and the end of its range, where the panel would have stopped.
struct Hostile {
  std::string place;
  json::Value value, end;
};
using Members = std::vector<Hostile>;

Members each_layer(const std::string& member, json::Value value, json::Value end) {
  Members out;
  for (int i = 0; i < 4; ++i) out.push_back({"layers." + std::to_string(i) + "." + member, value, end});
  return out;
}

Members join(std::initializer_list<Members> parts) {
  Members out;
  for (const Members& m : parts) out.insert(out.end(), m.begin(), m.end());
  return out;
}

TEST(PresetRanges, HostilePresetsPlayBoundedAndFinite) {
  const json::Value huge(1e30), minus(-1e30);
  Members warm;
  for (int i = 0; i < 4; ++i) warm.push_back({"strips." + std::to_string(i) + ".warm", huge, json::Value(100)});
  // Each member at `value` on every layer, with its range's end.
  auto all = [](double value, std::initializer_list<std::pair<const char*, double>> ends) {
    Members out;
    for (const auto& [m, end] : ends) out = join({out, each_layer(m, json::Value(value), json::Value(end))});
    return out;
  };
  const Members mixes = join({all(-1e30, {{"duck", 0}}),
                              all(1e30, {{"reverbMix", 100}, {"t246Mix", 100}, {"l480Mix", 100}, {"l224Mix", 100},
                                         {"rev7Mix", 100}, {"p80Mix", 100}, {"mv4Mix", 100}, {"echo.mix", 100},
                                         {"ir.mix", 100}})});
  const Members feedback =
      all(1e30, {{"echo.feedback", 128}, {"echo.taps", 8}, {"rev7.feedback", 128}, {"p80.masterFbk", 100}, {"p80.xFbk", 95},
                 {"p80.modFbk", 100}, {"p80.resonance", 100}, {"p80.voiceFbk.0", 100}, {"p80.voiceFbk.5", 100}});
  const Members levels =
      all(1e30, {{"reverb.erLevel", 128}, {"reverb.density", 128}, {"l480.erLevel", 128}, {"rev7.erLevel", 128},
                 {"l224.bass", 128}, {"l224.treble", 128}, {"ir.level", 24}, {"ir.width", 128}, {"t246.width", 200}});
  const Members negative =
      all(-1e30, {{"reverbMix", 0}, {"ir.level", -24}, {"ir.mix", 0}, {"t246.calDb", -24}, {"echo.feedback", 0},
                  {"p80.masterFbk", 0}, {"reverb.erLevel", 0}, {"l224.bass", 0}});
  const Members calibration = each_layer("t246.calDb", json::Value(126), json::Value(-12));
  const Members trims = {{"global.inputDb", huge, json::Value(24)}, {"global.outputDb", huge, json::Value(24)},
                         {"global.mix", huge, json::Value(100)}};
  struct Row {
    std::string name;
    std::vector<std::string_view> kinds;
    Members members;
    float bound = 8;  // full-scale noise in
  };
  const std::vector<Row> rows = {
      {"warmth", {"reverb", "t246", "l480", "p80"}, warm},
      {"calibration", {"t246", "t246", "t246", "t246"}, join({warm, calibration})},
      {"every mix", {"echo", "ir", "rev7", "mv4"}, mixes},
      {"feedback", {"echo", "rev7", "p80", "p80"}, join({feedback, each_layer("p80.infinite", true, true)})},
      {"levels", {"ir", "l480", "rev7", "l224"}, levels},
      {"negative", {"ir", "t246", "echo", "p80"}, negative},
      {"all at once", {"ir", "t246", "p80", "l224"}, join({warm, calibration, mixes, feedback, levels})},
      // +24 dB in and out around the same chain.
      {"global trims", {"reverb", "ir", "echo", "rev7"}, join({levels, trims}), 8 * 16 * 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Preset base = four_layers(r.kinds);
    std::vector<std::pair<std::string, json::Value>> as_filed, at_ends;
    for (const Hostile& h : r.members) {
      as_filed.push_back({h.place, h.value});
      at_ends.push_back({h.place, h.end});
    }
    const Stereo out = render(edited(base, as_filed), 1.0f);
    std::size_t bad = 0;
    for (const std::vector<float>* side : {&out.left, &out.right})
      bad += std::size_t(std::count_if(side->begin(), side->end(), [](float v) { return !std::isfinite(v); }));
    EXPECT_EQ(bad, 0u);
    EXPECT_LE(peak_of(out), r.bound);
    // No louder than the panel's own extremes: exactly what they play.
    const Stereo ends = render(edited(base, at_ends), 1.0f);
    EXPECT_EQ(out, ends);
  }
}

}  // namespace
}  // namespace caverla
