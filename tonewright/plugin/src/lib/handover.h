// The meeting point of the audio thread and the background task: the engine
// swap package the task builds, the pending slot it waits in, the bounded
// retire lists through which replaced objects leave the audio thread to be
// freed elsewhere, and the host-parameter snapshot of a rebuild request.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tonewright/engine/src/players/players.h"
#include "tonewright/engine/src/stack/stack.h"
#include "tonewright/engine/src/voice/random_streams.h"
#include "tonewright/plugin/src/lib/builder.h"
#include "tonewright/plugin/src/lib/host_params.h"

namespace tonewright {

class PluginShared;

// How host MIDI is filtered and routed, four bytes lowest first: MPE (bit 0),
// channel filter on, that channel 0..15, unison.
struct MidiRouting {
  bool mpe = false;
  bool filter = false;
  std::uint8_t channel = 0;
  bool unison = false;
  std::uint32_t word() const {
    return std::uint32_t(mpe) | (std::uint32_t(filter) << 8) | (std::uint32_t(channel) << 16) | (std::uint32_t(unison) << 24);
  }
  bool operator==(const MidiRouting&) const = default;
};

// One player slot of a package: unchanged, cleared, or a new layer engine.
struct SlotChange {
  bool changed = false;
  std::unique_ptr<SynthEngine> engine;
};

using InstrumentSlots = std::array<SlotChange, kClsInstrumentSlots>;

struct EngineSwap {
  std::array<SlotChange, kGenLayers> gen_slots;
  std::array<SlotChange, kClsSections> cls_slots;
  // One block a layer, applied to the running stack; the replaced blocks come back in it.
  std::optional<std::vector<EnginePatch>> engine_blocks;
  // String buffers the running layers lack for the blocks (one entry a layer),
  // taken over before the blocks are applied.
  std::optional<std::vector<VoiceStrings>> strings;
  std::unique_ptr<Stack> stack;
  std::optional<ClsSettings> cls_settings;
  std::optional<GenSettings> gen_settings;
  std::unique_ptr<GenerativePlayer> gen_player;
  std::unique_ptr<ClassicalPlayer> cls_player;
  std::unique_ptr<InstrumentSlots> instruments;
  std::uint64_t instruments_serial = 0;  // the sound set's number (SoundSetLoad)
  MidiRouting routing;
  std::uint32_t patch_generation = 0;
  float final_gain = 1;
};

// Replaced objects by kind, each list with a capacity reserved up front.
struct RetireLists {
  static constexpr std::size_t kPatches = 8, kStacks = 4, kGenPlayers = 2, kClsPlayers = 2, kEngines = 113, kSlotArrays = 2,
                               kStrings = 2;
  RetireLists();
  std::vector<std::vector<EnginePatch>> patches;  // the blocks a patch application gave back
  std::vector<std::unique_ptr<Stack>> stacks;
  std::vector<std::unique_ptr<GenerativePlayer>> gen_players;
  std::vector<std::unique_ptr<ClassicalPlayer>> cls_players;
  std::vector<std::unique_ptr<SynthEngine>> engines;
  std::vector<std::unique_ptr<InstrumentSlots>> slot_arrays;
  std::vector<std::vector<VoiceStrings>> strings;  // what the layers held before taking new buffers
  bool empty() const;
};

// Moves what fits from the plug-in's local lists into the shared queues,
// newest first; allocates and frees nothing.
void flush_retired(RetireLists& local, RetireLists& shared);

struct AudioHandover {
  explicit AudioHandover(std::shared_ptr<PluginShared> shared, const std::array<float, kHostParams>& values);

  std::shared_ptr<PluginShared> shared;
  std::mutex builder_lock;
  SwapBuilder builder;
  std::mutex pending_lock;
  std::unique_ptr<EngineSwap> pending;
  std::mutex retire_lock;
  RetireLists retired;
  // Written by the audio thread before it asks for a rebuild.
  std::array<std::atomic<float>, kHostParams> snapshot;
  // Audio thread only: set on a request, cleared when a package is installed.
  bool rebuild_requested = false;
  // The instance's own start phases and seeds: engines built by the builder
  // and notes started on the audio thread draw from them.
  RandomStreams streams;
};

}  // namespace tonewright
