// The one record the audio thread, the worker, the editors and the panel
// bridge share: the document hand-over to the audio side, the impulse
// hand-over from the worker, the objects the audio side gave up, the host
// moves the worker folds into the stored document, the meters, the analyser
// frame and the generation counters that tell the panel what changed.
//
// The audio thread only ever try-locks these locks and never grows a list:
// every list it appends to has its room reserved here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "caverla/engine/src/ir/impulse.h"
#include "caverla/engine/src/layer/kind_unit.h"
#include "caverla/engine/src/preset/records.h"
#include "caverla/plugin/src/lib/params.h"

namespace caverla {

// A prepared impulse on its way to one layer; without an impulse the layer
// drops the one it plays.
struct ImpulseInstall {
  std::string irRef;
  std::unique_ptr<ir::PreparedIr> impulse;
  std::uint32_t layer = 0;
  std::uint32_t load_generation = 0;
};

// An engine for a kind one layer of the audio side lacks, built for the
// host rate of its load generation.
struct KindInstall {
  layer::KindUnit unit;
  std::uint32_t layer = 0;
  std::uint32_t load_generation = 0;
};

// What the audio side gave up, for the worker to free: a replaced document,
// an install handed back or refused, an impulse a finished cross-fade let
// go, or a kind's engine it did not take.
using RetiredObject =
    std::variant<std::unique_ptr<Preset>, ImpulseInstall, std::unique_ptr<ir::PreparedIr>, layer::KindUnit>;

inline constexpr std::size_t kInstallRoom = 8;
// Every kind for every layer: the most one load generation can send.
inline constexpr std::size_t kKindRoom = 4 * 9;
inline constexpr std::size_t kRetiredRoom = 64;
inline constexpr std::size_t kResponsePoints = 64;

struct SharedState {
  explicit SharedState(std::shared_ptr<ReverbParams> p);

  const std::shared_ptr<ReverbParams> params;

  std::mutex pending_lock;
  std::unique_ptr<Preset> pending_document;

  std::mutex install_lock;
  std::vector<ImpulseInstall> install_queue;

  std::mutex kind_lock;
  std::vector<KindInstall> kind_queue;

  std::mutex retired_lock;
  std::vector<RetiredObject> retired_list;

  std::mutex spectrum_lock;
  std::vector<float> spectrum_frame;
  // Open panels reading the frame; while there are none the audio side
  // skips the analysis (see `panel_showing`).
  std::atomic<std::uint32_t> panels_showing{0};

  std::mutex keys_lock;
  std::array<std::string, 4> last_load_keys;
  // Under keys_lock, per layer a bit per kind: the kinds documents asked
  // for, and those the audio side's engine was built with or was sent.
  std::array<unsigned, 4> kinds_wanted{}, kinds_sent{};

  // Host moves, slot layer * 8 + HostSlot: the value, then its flag, then
  // `host_changed` (release stores; the worker exchanges with acquire).
  std::array<std::atomic<float>, kHostSlots> host_values{};
  std::array<std::atomic<std::uint8_t>, kHostSlots> host_value_flags{};
  std::atomic<std::uint8_t> host_changed{0};
  // Panel edits between storing a document and moving the host's parameters
  // to it (see `PanelMove`); the fold waits while there are any.
  std::atomic<std::uint32_t> panel_moves{0};

  // Per layer the impulse's frequency response (empty for none) and the
  // last load failure (empty when the last load worked), each raised in its
  // generation after it is written.
  std::mutex responses_lock;
  std::array<std::vector<float>, 4> impulse_responses;
  std::array<std::string, 4> impulse_failures;
  std::array<std::atomic<std::uint32_t>, 4> response_generations{};
  std::array<std::atomic<std::uint32_t>, 4> failure_generations{};

  std::atomic<std::uint32_t> document_generation{0};

  std::mutex meter_lock;
  std::array<float, 12> meter_levels{};

  std::atomic<std::uint32_t> selected_layer{0};
  std::atomic<float> host_rate{48000.0f};
  std::atomic<std::uint32_t> load_generation{0};
};

// Counts a panel as showing until the returned token is dropped.
std::shared_ptr<void> panel_showing(std::shared_ptr<SharedState> shared);

}  // namespace caverla
