// JSON forms of the patch document family: readers from JSON text (patch
// files, the plug-in state, FX preset files, player settings, listing
// summaries) and from a parsed JSON value (the panel's whole-document and
// routing edits, sequences), and the compact, value and pretty writers.
//
//   auto doc = read_synth_params_text(text);   // missing members from the init patch
//   if (!doc) log(doc.error().text());         // "... at line 1 column 9"
//   std::string saved = write_synth_params_compact(*doc);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "tonewright/app/patch/records.h"

namespace tonewright {

using Json = tramsel::base::json::Value;

// A record, or the first fault; its `text()` is the one line users see.
template <typename T>
using ReadResult = tramsel::base::json::Result<T>;

// Patch document.
ReadResult<SynthParams> read_synth_params_text(std::string_view text);
// Reads the member `params` of a command's arguments; errors are "params: ...".
ReadResult<SynthParams> read_synth_params_value(const Json& args);
// Reads a document given directly as a value (no "params: " prefix).
ReadResult<SynthParams> read_synth_params_json(const Json& params);
std::string write_synth_params_compact(const SynthParams& params);
Json synth_params_to_value(const SynthParams& params);

// Routing list (`set_mods`).
ReadResult<std::vector<ModDto>> read_mod_value(const Json& mods);

// Effects settings, given as the `fx` member's value; rewritten by
// map_machine_reverb before they are read.
ReadResult<FxDto> deserialize_fx_settings_from_value(const Json& fx);
Json fx_to_value(const FxDto& fx);

// Step sequences; every sequence read holds 8 tracks of 64 steps.
ReadResult<SeqDto> read_seq_value(const Json& seq);
ReadResult<SeqDto> read_seq_text(std::string_view text);
Json seq_to_value(const SeqDto& seq);
Json seq_track_to_value(const SeqTrackDto& track);
Json seq_step_to_value(const SeqStepDto& step);
// Two-space indented text of a sequence (the `seq` of a user sequence file;
// a file writer nests it with json::Codec<SeqDto>).
std::string write_seq_pretty(const SeqDto& seq);

// FX preset files.
ReadResult<FxPreset> read_fx_preset_text(std::string_view text);
std::string write_fx_preset_pretty(const FxPreset& preset);

// Players' settings texts.
ReadResult<GenDto> read_gen_settings_text(std::string_view text);
ReadResult<ClsDto> read_cls_settings_text(std::string_view text);

// Listing summary of a patch document text.
ReadResult<Traits> read_traits_text(std::string_view text);

// Members of the players' replies that have writers of their own.
void value_map_put_groups(Json& reply, const std::vector<std::uint32_t>& groups);
void value_map_put_beat(Json& reply, std::uint64_t beat);

// Record tables of the family, found by the JSON core's codecs, so that other
// records (a sequence file, a command's reply) can nest these.
const tramsel::base::json::Record<EnvDto>& json_record(std::type_identity<EnvDto>);
const tramsel::base::json::Record<OscDto>& json_record(std::type_identity<OscDto>);
const tramsel::base::json::Record<NoiseDto>& json_record(std::type_identity<NoiseDto>);
const tramsel::base::json::Record<LfoDto>& json_record(std::type_identity<LfoDto>);
const tramsel::base::json::Record<ModDto>& json_record(std::type_identity<ModDto>);
const tramsel::base::json::Record<DFilterDto>& json_record(std::type_identity<DFilterDto>);
const tramsel::base::json::Record<AFilterDto>& json_record(std::type_identity<AFilterDto>);
const tramsel::base::json::Record<VcaDto>& json_record(std::type_identity<VcaDto>);
const tramsel::base::json::Record<ParticleDto>& json_record(std::type_identity<ParticleDto>);
const tramsel::base::json::Record<ArpDto>& json_record(std::type_identity<ArpDto>);
const tramsel::base::json::Record<SeqStepDto>& json_record(std::type_identity<SeqStepDto>);
const tramsel::base::json::Record<SeqTrackDto>& json_record(std::type_identity<SeqTrackDto>);
const tramsel::base::json::Record<SeqDto>& json_record(std::type_identity<SeqDto>);
const tramsel::base::json::Record<FxDto>& json_record(std::type_identity<FxDto>);
const tramsel::base::json::Record<SynthParams>& json_record(std::type_identity<SynthParams>);
const tramsel::base::json::Record<FxPreset>& json_record(std::type_identity<FxPreset>);
const tramsel::base::json::Record<GenDto>& json_record(std::type_identity<GenDto>);
const tramsel::base::json::Record<ClsDto>& json_record(std::type_identity<ClsDto>);
const tramsel::base::json::Record<OscT>& json_record(std::type_identity<OscT>);
const tramsel::base::json::Record<NoiseT>& json_record(std::type_identity<NoiseT>);
const tramsel::base::json::Record<AFilterT>& json_record(std::type_identity<AFilterT>);
const tramsel::base::json::Record<FxT>& json_record(std::type_identity<FxT>);
const tramsel::base::json::Record<SwitchT>& json_record(std::type_identity<SwitchT>);
const tramsel::base::json::Record<Traits>& json_record(std::type_identity<Traits>);

}  // namespace tonewright
