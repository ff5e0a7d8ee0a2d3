// One plug-in instance as both interface wrappers drive it: the product's
// plug-in object with its parameters and numeric host ids, the lock that
// serialises initialisation, reset, processing and state loads, block
// splitting at parameter changes, flush-to-zero around processing, the saved
// state record and the editor. The wrappers only translate their interface
// into these calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plugin/background.h"
#include "platform/plugin/plugin.h"

namespace tramsel::platform::plugin {

// A host parameter change at a sample offset of the block.
struct ParamChange {
  std::uint32_t offset = 0;
  std::uint32_t index = 0;  // into params()
  double plain = 0;
};

struct HostBlock {
  AudioBuffers buffers;
  std::span<const NoteEvent> events;      // in time order
  std::span<const ParamChange> changes;   // in time order
  Transport transport;                     // at the block's start
};

class Instance {
 public:
  // Room for events and changes of one block; more are dropped.
  static constexpr std::size_t kMaxEvents = 8192;
  static constexpr std::size_t kMaxChannels = 32;

  Instance(const Product& product, BackgroundWorker& worker);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const Product& product() const { return product_; }
  Plugin& plugin() { return *plugin_; }
  const std::vector<Param*>& params() const { return params_; }
  std::uint32_t host_id(std::size_t index) const { return host_ids_[index]; }
  // Index of a host id, or -1.
  int index_of(std::uint32_t host_id) const;
  Editor* editor() { return editor_.get(); }

  // Host main thread.
  void activate(const BufferConfig& config);
  void deactivate();
  bool active() const { return active_.load(); }
  const BufferConfig& config() const { return config_; }
  std::uint32_t latency() const { return latency_.load(); }
  void reset();
  // A value set by the host outside processing.
  void set_param_plain(std::size_t index, double plain);

  // Any thread: whether the host renders offline from now on (real time until told).
  void set_offline(bool offline) { offline_.store(offline, std::memory_order_relaxed); }
  bool offline() const { return offline_.load(std::memory_order_relaxed); }

  // Audio thread. Busy with a state load or an activation, the block is silent.
  ProcessStatus process(const HostBlock& block);
  // True once after process applied a host parameter change (for the editor).
  bool take_params_touched() { return params_touched_.exchange(false); }

  // The saved state: parameter values by id and the plug-in's fields.
  std::string save_state();
  // False, and nothing changed, when the bytes are no state of this plug-in.
  bool load_state(std::string_view bytes);
  // Largest state accepted, so a damaged length cannot drive an allocation.
  static constexpr std::size_t kMaxStateBytes = 64u << 20;

 private:
  class Piece;
  void run_piece(const HostBlock& block, std::uint32_t from, std::uint32_t to, std::size_t& event_cursor);

  const Product& product_;
  BackgroundWorker& worker_;
  std::unique_ptr<Plugin> plugin_;
  std::vector<Param*> params_;
  std::vector<std::uint32_t> host_ids_;
  std::unique_ptr<Editor> editor_;
  std::shared_ptr<BackgroundTask> task_;
  std::mutex lock_;
  std::atomic<bool> active_{false};
  BufferConfig config_;
  std::atomic<std::uint32_t> latency_{0};
  std::atomic<bool> params_touched_{false};
  std::atomic<bool> offline_{false};
  std::vector<NoteEvent> piece_events_;
};

// Sets flush-to-zero and denormals-are-zero for its lifetime, then restores them.
class DenormalGuard {
 public:
  DenormalGuard();
  ~DenormalGuard();

 private:
  unsigned saved_;
};

}  // namespace tramsel::platform::plugin
