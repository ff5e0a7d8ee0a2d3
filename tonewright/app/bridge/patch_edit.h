// Editing a patch document one value at a time by its flat name: the
// one-string address the panel, the host parameters and MIDI learn use
// ("osc3Level", "env1Attack", "seqStep2_5Gate", "fxReverbMix" ...). Numbers are
// clamped into their field's range, texts checked against the vocabulary of
// the engine part that reads them; a refusal is one sentence and changes
// nothing but the list filling the name itself asks for. The change list
// answers a numeric edit with only what changed, as JSON Pointers and values.
//
//   if (auto refusal = set_param(doc, "osc3Pan", 2.0f)) show(*refusal);   // stores 1
//   ParamChanges c = set_param_with_changes(doc, "osc3Level", 0.75f);
//   // c.changes: {"/oscs/2/level", 0.75}
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "tonewright/app/patch/records.h"

namespace tonewright {

// Nothing when the value was stored, else the sentence saying why not.
using Refusal = std::optional<std::string>;

// Numeric setting. A NaN is refused; an infinity counts as the largest float.
Refusal set_param(SynthParams& document, std::string_view name, float value);
// Text-valued names (modes, kinds, sources, switches as text, the effect order ...).
Refusal set_text_param(SynthParams& document, std::string_view name, std::string_view value);

// Fields of noise oscillator `index` (0 or 1) by suffix ("Level", "Kind" ...);
// the document's noise list is first filled up to two entries.
Refusal set_noise_number_field(SynthParams& document, std::size_t index, std::string_view field, float value);
Refusal set_noise_text_field(SynthParams& document, std::size_t index, std::string_view field, std::string_view value);

// A delay note index 0..23 from a number text, or the refusal sentence.
struct DelayNote {
  std::optional<float> index;
  std::string error;
};
DelayNote parse_delay_note(std::string_view text);

// Display name of LFO destination 0..6 ("Off" .. "Wave Scan"); "Off" beyond.
std::string_view enum_name(std::uint8_t lfo_dest);

// One change: a JSON Pointer into the document's value form and the new value there.
struct PatchChange {
  std::string path;
  tramsel::base::json::Value value;
  bool operator==(const PatchChange&) const = default;
};
using PatchChangeList = std::vector<PatchChange>;

// Appends what differs between two values, depth first in key order; a
// container whose shape changed is one change at its own path. `path` holds
// the pointer of the place compared and is as it was on return.
void diff_patch_values(const tramsel::base::json::Value& before, const tramsel::base::json::Value& after,
                       std::string& path, PatchChangeList& out);

// set_param, answered with the change list (empty when nothing changed).
struct ParamChanges {
  std::optional<PatchChangeList> changes;
  std::string error;
  explicit operator bool() const { return changes.has_value(); }
};
ParamChanges set_param_with_changes(SynthParams& document, std::string_view name, float value);

// The list as the JSON array the panel receives: [{"path": ..., "value": ...}].
tramsel::base::json::Value patch_changes_to_value(const PatchChangeList& changes);
// Applies a list to a document's value form (as the page's mirror does);
// the sentence naming the first path that does not lead into the value.
std::optional<std::string> apply_patch_changes(tramsel::base::json::Value& document, const PatchChangeList& changes);

// The level rule of replacing a whole document (`set_all`): documents from
// before the level's 0..128 scale held 0..2 with 1 as unity, and such a level
// (above 0, at most 2) becomes 64. Only a document that lacks members this
// program always writes counts as old: a complete one, as the page's mirror
// and every saved patch are, keeps its level however quiet it is.
void migrate_old_level(SynthParams& document, const tramsel::base::json::Value& params);

}  // namespace tonewright
