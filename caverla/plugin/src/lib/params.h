// The reverb's 33 host parameters and its two persisted fields. The
// parameters are a remote control for a fixed part of the current preset
// document: the master output gain, and per layer its switch, the mix of its
// current kind and six values of the algorithmic reverb and the echo. The
// document holds everything; a parameter writes its field only when the host
// moves it, and the panel pushes document values back into the parameters.
//
//   ReverbParams params;
//   float db = params.master.plain();
//   write_host_value(preset.layers[1], kMix, 40);   // into the mix of layer 2's kind
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caverla/engine/src/preset/records.h"
#include "platform/plugin/params.h"

namespace caverla {

// The eight parameters of a layer, in their slot order.
enum HostSlot : int { kOn = 0, kMix, kReverbTime, kReverbSize, kPredelay, kHiDamp, kEchoTime, kEchoFeedback };
inline constexpr int kSlotsPerLayer = 8;
inline constexpr int kHostSlots = 4 * kSlotsPerLayer;

struct SlotRange {
  float min, max;
};
// The plain range a layer slot is clamped to when it is written into a document.
SlotRange slot_range(int slot);

// The mix field of the layer's current kind.
float& kind_mix(LayerParams& layer);
float kind_mix(const LayerParams& layer);

// A host value into its document field: switches on at 0.5 and above, every
// float clamped to its slot's range.
void write_host_value(LayerParams& layer, int slot, float value);
// The document value a parameter mirrors (switches as 1 or 0).
float read_host_value(const LayerParams& layer, int slot);

// The persisted editor size in logical pixels.
struct EditorSize {
  std::uint32_t width = 1200, height = 864;
  bool operator==(const EditorSize&) const = default;
};

class ReverbParams {
 public:
  ReverbParams();
  ReverbParams(const ReverbParams&) = delete;
  ReverbParams& operator=(const ReverbParams&) = delete;

  using Param = tramsel::platform::plugin::Param;

  // In host order: master, the four switches, the four mixes, then each of
  // the six reverb and echo values for layers 1 to 4.
  std::vector<Param*> host_order();
  Param& layer_param(int layer, int slot) { return *layers_[std::size_t(slot)][std::size_t(layer)]; }
  const Param& layer_param(int layer, int slot) const { return *layers_[std::size_t(slot)][std::size_t(layer)]; }
  // The current plain value of a layer slot, switches as 1 or 0.
  float slot_value(int layer, int slot) const { return layer_param(layer, slot).plain(); }

  Param master;

  // "patch": the stored document text, exactly as the preset writer made it.
  std::string patch() const;
  void set_patch(std::string text);
  // Held by whoever parses and rewrites the stored text as one step.
  std::mutex& patch_lock() const { return patch_lock_; }
  std::string& patch_locked() { return patch_; }

  EditorSize editor_size() const;
  void set_editor_size(EditorSize size);

  // The persisted fields as the host stores them, in this order.
  std::vector<std::pair<std::string, std::string>> save_fields() const;
  // Each known field that reads as required replaces the stored value; the
  // rest is ignored.
  void load_fields(const std::vector<std::pair<std::string, std::string>>& fields);

 private:
  std::array<std::array<std::optional<Param>, 4>, kSlotsPerLayer> layers_;
  mutable std::mutex patch_lock_;
  std::string patch_;
  mutable std::mutex size_lock_;
  EditorSize size_;
};

// "patch" as one JSON string literal holding the text.
std::string patch_field_text(std::string_view patch);
// The text a saved "patch" field holds, or none when it is no JSON string.
std::optional<std::string> read_patch_field(std::string_view value);
// "[1200,864]".
std::string editor_size_field_text(EditorSize size);
// Two integers in the u32 range, or none.
std::optional<EditorSize> read_editor_size_field(std::string_view value);

}  // namespace caverla
