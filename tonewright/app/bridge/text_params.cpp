#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/text/text.h"
#include "tonewright/app/bridge/flat_names.h"
#include "tonewright/app/bridge/numbers.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/fxorder/fx_order.h"
#include "tonewright/app/modnames/mod_names.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/engine/src/arp/arp.h"
#include "tonewright/engine/src/enginepatch/engine_patch.h"
#include "tonewright/engine/src/filters/filters.h"
#include "tonewright/engine/src/fx/mode_names.h"
#include "tonewright/engine/src/noise/noise.h"
#include "tonewright/engine/src/osc/wavetable.h"
#include "tonewright/engine/src/tuning/tuning.h"

namespace tonewright {
namespace {

namespace text = tramsel::base::text;

std::string lower(std::string_view s) { return text::ascii_lower(s); }
std::string trimmed_lower(std::string_view s) { return text::ascii_lower(text::trim_unicode_space(s)); }
std::string quoted(std::string_view message, std::string_view value) { return std::string(message) + std::string(value); }

// The whole value in lower case, untrimmed: "1", "on", "true" or "0", "off", "false".
Refusal parse_switch_text(std::string_view value, bool& out) {
  const std::string t = lower(value);
  if (t == "1" || t == "on" || t == "true") out = true;
  else if (t == "0" || t == "off" || t == "false") out = false;
  else return "expected on or off, got " + t;
  return std::nullopt;
}

// One of `names`, ASCII case ignored, exact length; stored lower case.
Refusal one_of(std::string& field, std::string_view value, std::initializer_list<std::string_view> names,
               std::string_view refusal) {
  for (std::string_view n : names) {
    if (text::equals_ascii_nocase(value, n)) {
      field = lower(value);
      return std::nullopt;
    }
  }
  return quoted(refusal, value);
}

// A value an engine parser knows (255 means unknown), stored lower case.
Refusal known(std::string& field, std::string_view value, std::uint8_t parsed, std::string_view refusal) {
  if (parsed == 255) return quoted(refusal, value);
  field = lower(value);
  return std::nullopt;
}

Refusal set_step_values(LfoDto& lfo, std::string_view value) {
  std::vector<float> values;
  std::size_t from = 0;
  for (std::size_t piece = 0; piece < 64; ++piece) {
    std::size_t comma = value.find(',', from);
    std::string_view p = value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    auto n = bridge::parse_decimal(text::trim_unicode_space(p));
    if (!n) return "bad step value: " + std::string(p);
    values.push_back(bridge::clampf(*n, -128, 128));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  lfo.stepValues = std::move(values);
  return std::nullopt;
}

Refusal set_lfo_text(SynthParams& d, const bridge::FamilyName& n, std::string_view value) {
  if (n.number == 0) return "LFO numbers start at 1";
  if (n.number > d.lfos.size()) return "no LFO " + std::to_string(n.number);
  LfoDto& lfo = d.lfos[n.number - 1];
  if (n.suffix == "Wave") {
    lfo.wave = std::string(value);
  } else if (n.suffix == "Dest") {
    auto dest = lfo_dest_parse(value);
    if (!dest) return quoted("unknown LFO destination: ", value);
    lfo.dest = std::string(enum_name(static_cast<std::uint8_t>(*dest)));
  } else if (n.suffix == "TrigSync") {
    return one_of(lfo.trigSync, value, {"poly", "single", "off"}, "unknown LFO trig sync: ");
  } else if (n.suffix == "StepValues") {
    return set_step_values(lfo, value);
  } else {
    return "unknown LFO text field: " + std::string(n.suffix);
  }
  return std::nullopt;
}

// None when the suffix is no oscillator text field (the name then goes on).
std::optional<Refusal> set_osc_text(SynthParams& d, const bridge::FamilyName& n, std::string_view value) {
  if (n.number == 0) return Refusal("oscillator numbers start at 1");
  if (n.number == 9 || n.number == 10) return set_noise_text_field(d, n.number - 9, n.suffix, value);
  if (n.number > d.oscs.size()) return Refusal("no oscillator " + std::to_string(n.number));
  OscDto& o = d.oscs[n.number - 1];
  if (n.suffix == "Mode")
    return one_of(o.mode, value, {"phase", "freq", "ring", "pw", "sync", "pdsq", "pdsaw", "pdpulse"},
                  "unknown oscillator mode: ");
  if (n.suffix == "Source") {
    o.source = std::string(value);
    return Refusal();
  }
  if (n.suffix == "WtName") {
    o.wtName = std::string(value);
    return Refusal();
  }
  if (n.suffix == "KsExcite") {
    o.ksExcite = lower(value);
    return Refusal();
  }
  if (n.suffix == "PitchMode") return one_of(o.pitchMode, value, {"semitone", "ratio", "frequency"}, "unknown pitch mode: ");
  if (n.suffix == "EnvSource")
    return one_of(o.envSource, value, {"self", "env1", "env2", "env3"}, "unknown oscillator ENV source: ");
  return std::nullopt;
}

Refusal set_env_text(SynthParams& d, const bridge::FamilyName& n, std::string_view value) {
  if (n.number == 0) return "ENV numbers start at 1";
  if (n.number > d.envs.size()) return "no ENV " + std::to_string(n.number);
  EnvDto& env = d.envs[n.number - 1];
  if (n.suffix == "EnvLoop") {
    const std::string t = trimmed_lower(value);
    auto count = bridge::parse_u64(t);
    if (t != "off" && t != "inf" && !(count && *count >= 2 && *count <= 50))
      return quoted("Env Loop must be off, inf or 2-50, not ", value);
    env.envLoop = t;
    return std::nullopt;
  }
  if (n.suffix == "StageLoop") {
    if (stage_loop_parse(value) == kNoModName) return quoted("unknown stage loop: ", value);
    env.stageLoop = trimmed_lower(value);
    return std::nullopt;
  }
  return "unknown ENV text field: " + std::string(n.suffix);
}

Refusal set_tuning(SynthParams& d, std::string_view value) {
  const std::string t = trimmed_lower(value);
  static constexpr std::array<std::string_view, 7> kTunings = {"equal",        "just", "pythagorean", "meantone",
                                                                "werckmeister", "rast", "custom"};
  if (std::find(kTunings.begin(), kTunings.end(), t) == kTunings.end()) return quoted("unknown tuning: ", value);
  if (t == "custom") {
    // A custom tuning starts from the system it replaces.
    if (auto previous = build_tuning(text::trim_unicode_space(d.tuning)))
      d.tuningCents.assign(previous->begin(), previous->end());
  }
  d.tuning = t;
  return std::nullopt;
}

Refusal set_midi_channel(SynthParams& d, std::string_view value) {
  const std::string t = trimmed_lower(value);
  auto n = bridge::parse_u64(t, false);
  if (t != "omni" && t != "unison" && !(n && *n >= 1 && *n <= 16))
    return quoted("MIDI channel must be omni, unison or 1-16, not ", value);
  d.midiChannel = t;
  return std::nullopt;
}

Refusal set_reverb_type(FxDto& fx, std::string_view value) {
  // The machine words name emulated units this rack does not have.
  static constexpr std::array<std::string_view, 8> kTypes = {"room",  "hall",    "plate", "chamber",
                                                             "moorer", "shimmer", "lx224", "lush"};
  for (std::string_view type : kTypes) {
    if (text::equals_ascii_nocase(value, type)) {
      fx.reverbType = type == "lush" ? "lx224" : std::string(type);
      return std::nullopt;
    }
  }
  return quoted("unknown reverb type: ", value);
}

Refusal set_bbd_stages(FxDto& fx, std::string_view value) {
  auto n = bridge::parse_decimal(text::trim_unicode_space(value));
  if (!n) return quoted("BBD stages: expected a number, got ", value);
  fx.bbdStages = std::round(*n);
  return std::nullopt;
}

Refusal set_delay_note(float& field, std::string_view value) {
  DelayNote note = parse_delay_note(value);
  if (!note.index) return note.error;
  field = *note.index;
  return std::nullopt;
}

void set_fx_order(FxDto& fx, std::string_view value) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  while (true) {
    std::size_t comma = value.find(',', from);
    pieces.push_back(value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  fx.order = fx_chain_names(parse_fx_order(std::span<const std::string_view>(pieces)));
}

// The switches that only come as text.
bool* text_switch(SynthParams& d, std::string_view name) {
  struct Switch {
    std::string_view name;
    bool FxDto::*member;
  };
  static constexpr Switch kFx[] = {
      {"fxChorusOn", &FxDto::chorusOn},     {"fxFlangerOn", &FxDto::flangerOn},
      {"fxPhaserOn", &FxDto::phaserOn},     {"fxDistOn", &FxDto::distOn},
      {"fxLofiOn", &FxDto::lofiOn},         {"fxDelayOn", &FxDto::delayOn},
      {"fxDelayPattern", &FxDto::delayPattern}, {"fxDelayPingPong", &FxDto::delayPingPong},
      {"fxBbdOn", &FxDto::bbdOn},           {"fxBbdCompand", &FxDto::bbdCompand},
      {"fxReverbOn", &FxDto::reverbOn},     {"fxReverbShimmerFat", &FxDto::reverbShimmerFat},
      {"fxRotaryOn", &FxDto::rotaryOn},     {"fxTremoloOn", &FxDto::tremoloOn},
      {"fxVibratoOn", &FxDto::vibratoOn},   {"fxEqOn", &FxDto::eqOn},
      {"fxWahOn", &FxDto::wahOn},           {"fxAmpOn", &FxDto::ampOn},
      {"fxAmpCascade", &FxDto::ampCascade},
  };
  if (name == "arpOn") return &d.arp.enabled;
  if (name == "arpLatch") return &d.arp.latch;
  if (name == "dFilterOn") return &d.dfilter.on;
  if (name == "aFilterOn") return &d.afilter.on;
  for (const Switch& s : kFx)
    if (name == s.name) return &(d.fx.*s.member);
  return nullptr;
}

// None when the name is no top-level text name.
std::optional<Refusal> set_top_text(SynthParams& d, std::string_view name, std::string_view value) {
  FxDto& fx = d.fx;
  if (name == "tuning") return set_tuning(d, value);
  if (name == "midiChannel") return set_midi_channel(d, value);
  if (name == "seqDirection") {
    if (seq_direction_parse(text::trim_unicode_space(value)) == 255)
      return quoted("unknown sequencer direction: ", value);
    d.seq.direction = trimmed_lower(value);
    return Refusal();
  }
  if (name == "arpMode") return known(d.arp.mode, value, arp_mode_parse(value), "unknown arp mode: ");
  if (name == "arpOctaveMode")
    return known(d.arp.octaveMode, value, arp_octave_mode_parse(value), "unknown arp octave mode: ");
  if (name == "dFilterKind") {
    if (dfilter_kind_parse(value) == 255) return quoted("unknown digital filter type: ", value);
    d.dfilter.kind = std::string(value);
    return Refusal();
  }
  if (name == "dFilterDrivePos")
    return one_of(d.dfilter.drivePos, value, {"pre", "post"}, "drive position must be pre or post, not ");
  if (name == "aFilterModel") {
    if (afilter_model_parse(value) == 255) return quoted("unknown analog filter model: ", value);
    d.afilter.model = trimmed_lower(value);
    return Refusal();
  }
  if (name == "fxReverbType") return set_reverb_type(fx, value);
  if (name == "fxChorusMode") return known(fx.chorusMode, value, fx::chorus_type_parse(value), "unknown chorus mode: ");
  if (name == "fxDelayPan")
    return known(fx.delayPan, value, fx::echo_pan_mode_parse(value), "unknown delay pan mode: ");
  if (name == "fxDelayFirst")
    return known(fx.delayFirst, value, fx::echo_pattern_side_parse(value),
                 "echo pattern side must be left, right or random, not ");
  if (name == "fxRotaryMode") return one_of(fx.rotaryMode, value, {"leslie122", "cabinet"}, "unknown rotary mode: ");
  if (name == "fxWahMode") return one_of(fx.wahMode, value, {"auto", "manual"}, "unknown wah mode: ");
  if (name == "fxAmpPedal") return known(fx.ampPedal, value, fx::pedal_parse(value), "unknown pedal: ");
  if (name == "fxAmpModel") return known(fx.ampModel, value, fx::amp_model_parse(value), "unknown amp model: ");
  if (name == "fxAmpCab") return known(fx.ampCab, value, fx::cabinet_parse(value), "unknown cabinet: ");
  if (name == "fxBbdStages") return set_bbd_stages(fx, value);
  if (name == "fxDelayLeftDiv") return set_delay_note(fx.delayLeftDiv, value);
  if (name == "fxDelayRightDiv") return set_delay_note(fx.delayRightDiv, value);
  if (name == "fxOrder") {
    set_fx_order(fx, value);
    return Refusal();
  }
  if (bool* sw = text_switch(d, name)) {
    bool on = false;
    if (auto refusal = parse_switch_text(value, on)) return refusal;
    *sw = on;
    return Refusal();
  }
  return std::nullopt;
}

}  // namespace

DelayNote parse_delay_note(std::string_view value) {
  auto n = bridge::parse_decimal(text::trim_unicode_space(value));
  if (!n) return {std::nullopt, quoted("delay note value: expected a number, got ", value)};
  return {bridge::clampf(std::round(*n), 0, 23), {}};
}

std::string_view enum_name(std::uint8_t lfo_dest) {
  return lfo_dest <= 6 ? lfo_dest_display_name(static_cast<LfoDest>(lfo_dest)) : "Off";
}

Refusal set_noise_text_field(SynthParams& d, std::size_t index, std::string_view field, std::string_view value) {
  while (d.noise.size() < 2) d.noise.push_back(noise_default());
  if (index >= d.noise.size()) return "noise oscillators are OSC 9 and OSC 10";
  NoiseDto& n = d.noise[index];
  if (field == "Kind" || field == "Source") return known(n.kind, value, noise_colour_parse(value), "unknown noise colour: ");
  if (field == "EnvSource")
    return known(n.envSource, value, env_source_parse(value), "unknown oscillator ENV source: ");
  return "unknown noise oscillator field: " + std::string(field);
}

Refusal set_text_param(SynthParams& d, std::string_view name, std::string_view value) {
  if (auto n = bridge::family_name(name, "lfo")) return set_lfo_text(d, *n, value);
  if (auto n = bridge::family_name(name, "noise")) {
    if (n->number != 1 && n->number != 2) return "noise oscillators are 1 and 2";
    if (d.noise.size() < 2) d.noise.push_back(noise_default());
    return set_noise_text_field(d, n->number - 1, n->suffix, value);
  }
  if (auto n = bridge::family_name(name, "osc")) {
    if (auto r = set_osc_text(d, *n, value)) return *r;
  } else if (auto n = bridge::family_name(name, "env")) {
    return set_env_text(d, *n, value);
  }
  if (auto r = set_top_text(d, name, value)) return *r;
  return "unknown text parameter: " + std::string(name);
}

}  // namespace tonewright
