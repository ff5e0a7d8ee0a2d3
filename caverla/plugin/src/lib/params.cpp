#include "caverla/plugin/src/lib/params.h"

#include <algorithm>
#include <cmath>

#include "base/json/json.h"

namespace caverla {

namespace json = tramsel::base::json;
using tramsel::platform::plugin::ParamKind;
using tramsel::platform::plugin::ParamSpec;

SlotRange slot_range(int slot) {
  switch (slot) {
    case kOn: return {0, 1};
    case kMix: return {0, 100};
    case kReverbTime: return {0.12f, 90};
    case kReverbSize: return {0, 128};
    case kPredelay: return {0.5f, 250};
    case kHiDamp: return {0, 128};
    case kEchoTime: return {0.001f, 3};
    default: return {0, 128};
  }
}

float& kind_mix(LayerParams& layer) {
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
  return layer.reverbMix;
}

float kind_mix(const LayerParams& layer) { return kind_mix(const_cast<LayerParams&>(layer)); }

namespace {

float* slot_field(LayerParams& layer, int slot) {
  switch (slot) {
    case kMix: return &kind_mix(layer);
    case kReverbTime: return &layer.reverb.timeS;
    case kReverbSize: return &layer.reverb.size;
    case kPredelay: return &layer.reverb.predelayMs;
    case kHiDamp: return &layer.reverb.hiDamp;
    case kEchoTime: return &layer.echo.timeS;
    case kEchoFeedback: return &layer.echo.feedback;
    default: return nullptr;
  }
}

// NaN never reaches a document: it keeps the range's low end.
float clamp_to(float v, SlotRange r) { return std::isnan(v) ? r.min : std::clamp(v, r.min, r.max); }

}  // namespace

void write_host_value(LayerParams& layer, int slot, float value) {
  if (slot == kOn) {
    layer.on = value >= 0.5f;
    return;
  }
  if (float* f = slot_field(layer, slot)) *f = clamp_to(value, slot_range(slot));
}

float read_host_value(const LayerParams& layer, int slot) {
  if (slot == kOn) return layer.on ? 1.0f : 0.0f;
  return *slot_field(const_cast<LayerParams&>(layer), slot);
}

ReverbParams::ReverbParams() : master(ParamSpec("master", "Master", ParamKind::Float, -60, 6, 0, 1, " dB")) {
  const LayerParams d = LayerParams::default_layer();
  static const float kMixDefaults[4] = {25, 30, 40, 30};
  for (int i = 0; i < 4; ++i) {
    std::string n = std::to_string(i + 1);
    std::string id = "l" + n, name = "Layer " + n;
    auto at = [&](int slot) -> std::optional<Param>& { return layers_[std::size_t(slot)][std::size_t(i)]; };
    at(kOn).emplace(ParamSpec(id + "on", name, ParamKind::Boolean, 0, 1, i == 0 ? 1.0f : 0.0f));
    at(kMix).emplace(ParamSpec(id + "mix", name + " Mix", ParamKind::Float, 0, 100, kMixDefaults[i], 1, " %"));
    at(kReverbTime).emplace(ParamSpec(id + "rtime", name + " Reverb Time", ParamKind::Float, 0.12f, 90, d.reverb.timeS, 0.25f, " s"));
    at(kReverbSize).emplace(ParamSpec(id + "rsize", name + " Reverb Size", ParamKind::Float, 0, 128, d.reverb.size));
    at(kPredelay).emplace(ParamSpec(id + "rpre", name + " Reverb Pre-delay", ParamKind::Float, 0.5f, 250, d.reverb.predelayMs, 0.5f, " ms"));
    at(kHiDamp).emplace(ParamSpec(id + "rdamp", name + " Reverb Hi Damp", ParamKind::Float, 0, 128, d.reverb.hiDamp));
    at(kEchoTime).emplace(ParamSpec(id + "etime", name + " Echo Time", ParamKind::Float, 0.001f, 3, d.echo.timeS, 0.25f, " s"));
    at(kEchoFeedback).emplace(ParamSpec(id + "efb", name + " Echo Feedback", ParamKind::Float, 0, 128, d.echo.feedback));
  }
}

std::vector<ReverbParams::Param*> ReverbParams::host_order() {
  std::vector<Param*> out{&master};
  for (int slot = 0; slot < kSlotsPerLayer; ++slot)
    for (int layer = 0; layer < 4; ++layer) out.push_back(&layer_param(layer, slot));
  return out;
}

std::string ReverbParams::patch() const {
  std::lock_guard lock(patch_lock_);
  return patch_;
}

void ReverbParams::set_patch(std::string text) {
  std::lock_guard lock(patch_lock_);
  patch_ = std::move(text);
}

EditorSize ReverbParams::editor_size() const {
  std::lock_guard lock(size_lock_);
  return size_;
}

void ReverbParams::set_editor_size(EditorSize size) {
  std::lock_guard lock(size_lock_);
  size_ = size;
}

std::vector<std::pair<std::string, std::string>> ReverbParams::save_fields() const {
  return {{"patch", patch_field_text(patch())}, {"editor-size", editor_size_field_text(editor_size())}};
}

void ReverbParams::load_fields(const std::vector<std::pair<std::string, std::string>>& fields) {
  for (const auto& [key, value] : fields) {
    if (key == "patch") {
      if (auto text = read_patch_field(value)) set_patch(std::move(*text));
    } else if (key == "editor-size") {
      if (auto size = read_editor_size_field(value)) set_editor_size(*size);
    }
  }
}

std::string patch_field_text(std::string_view patch) {
  std::string out;
  json::append_quoted(out, patch);
  return out;
}

std::optional<std::string> read_patch_field(std::string_view value) {
  auto parsed = json::parse(value);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return std::string(parsed->as_string());
}

std::string editor_size_field_text(EditorSize size) {
  return "[" + std::to_string(size.width) + "," + std::to_string(size.height) + "]";
}

std::optional<EditorSize> read_editor_size_field(std::string_view value) {
  auto parsed = json::parse(value);
  if (!parsed || !parsed->is_array() || parsed->size() != 2) return std::nullopt;
  const json::Array& a = parsed->as_array();
  for (const json::Value& v : a)
    if (v.kind() != json::Kind::Unsigned || v.as_unsigned() > 0xFFFFFFFFull) return std::nullopt;
  return EditorSize{std::uint32_t(a[0].as_unsigned()), std::uint32_t(a[1].as_unsigned())};
}

}  // namespace caverla
