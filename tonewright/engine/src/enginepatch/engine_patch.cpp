#include "tonewright/engine/src/enginepatch/engine_patch.h"

#include <algorithm>

#include "tonewright/engine/src/fx/note_table.h"
#include "tonewright/engine/src/names/names.h"

namespace tonewright {

float& controller_slot(ControllerState& c, int slot) {
  if (slot >= 0 && slot < 128) return c.cc[static_cast<std::size_t>(slot)];
  switch (slot) {
    case 128:
      return c.modWheel;
    case 129:
      return c.pitchBend;
    case 130:
      return c.expression;
    case 131:
      return c.sustain;
    default:
      return c.monoAftertouch;
  }
}

OscSettings default_osc_settings() {
  OscSettings o;
  o.env = envelope_settings_new(0, 0.005f, 0, 0.1f, 0.7f, 0.2f, 44100);
  return o;
}

EnginePatch default_engine_patch() {
  EnginePatch p;
  p.mods.reserve(kMaxRoutes);
  p.mods.push_back(amplitude_route());
  for (OscSettings& o : p.oscs) o = default_osc_settings();
  p.oscs[0].shape = 2;
  p.oscs[0].level = 1.0f;
  for (Envelope& e : p.noiseEnvs) e = envelope_settings_new(0, 0.005f, 0, 0.1f, 0.7f, 0.2f, 44100);
  p.envs[0] = envelope_settings_new(0, 0.01f, 0, 0.1f, 0.8f, 0.2f, 44100);
  p.envs[1] = envelope_settings_new(0, 0.005f, 0, 0.15f, 0.0f, 0.2f, 44100);
  for (int i = 2; i < 5; ++i)
    p.envs[static_cast<std::size_t>(i)] = envelope_settings_new(0, 0.01f, 0, 0.1f, 0.5f, 0.2f, 44100);
  return p;
}

EnginePatch clone_engine_patch(const EnginePatch& patch) {
  EnginePatch copy = patch;
  copy.mods.reserve(kMaxRoutes);
  return copy;
}

float note_division_quarters(std::uint32_t code) { return fx::kNoteLengthQuarters[code % 24]; }

float note_division_seconds(std::uint32_t code, float tempo) { return note_division_quarters(code) * 60.0f / tempo; }

std::uint8_t pitch_mode_parse(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kNames = {"semitone", "ratio", "frequency"};
  return text.size() > 15 ? kNameNone : match_name(text, kNames);
}

}  // namespace tonewright
