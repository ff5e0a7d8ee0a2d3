// The panel's command dispatcher: one decoded request in, one reply script
// out. It edits the stored document and publishes it to the audio side,
// keeps the host's parameters in step, answers the 30 Hz poll with meters,
// analyser frame, changed documents and impulse responses, runs the store
// and library commands and opens links.
//
// Given a `deliver`, the commands that work on the preset store run on the
// store's own thread, one after another in the order they came, and their
// answer goes to `deliver` from there (the dispatcher answers nothing at
// once); the rest are answered at once. Without one, everything is answered
// at once.
//
//   BridgeState state;
//   Panel panel{state, worker, &setter};
//   std::string script = dispatch_command(panel, *decode_message(body));
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/files/picked.h"
#include "caverla/engine/src/bank/operations.h"
#include "caverla/engine/src/store/store.h"
#include "caverla/plugin/src/bridge/protocol.h"
#include "caverla/plugin/src/lib/worker.h"
#include "platform/plugin/params.h"

namespace caverla::bridge {

// One thread that runs tasks in the order they were posted, started by the
// first. Going, it runs what is queued and ends; the library's exit stops it
// after the task it runs, dropping the rest.
class StoreThread {
 public:
  StoreThread() = default;
  ~StoreThread();
  StoreThread(const StoreThread&) = delete;
  StoreThread& operator=(const StoreThread&) = delete;

  void post(std::function<void()> task);
  // Runs what is queued and ends the thread; later posts run nothing.
  void finish();

 private:
  struct Inner {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::thread thread;
    bool closing = false, dropping = false;
    void run();
    void stop(bool finish);
  };
  std::mutex start_lock_;
  std::shared_ptr<Inner> inner_;
  std::shared_ptr<void> listed_;
};

// The panel's side of the plug-in instance, shared by every opening of the panel.
struct BridgeState {
  std::mutex store_lock;
  std::optional<store::PresetStore> store;
  // No document delivered yet: the first comparison always differs.
  std::atomic<std::uint32_t> delivered_document{0xFFFFFFFFu};
  std::array<std::uint32_t, 4> delivered_responses{};
  std::array<std::uint32_t, 4> delivered_failures{};
  // Folders chosen in the folder dialog: besides the data folder, the only
  // places a library is exported to.
  tramsel::base::files::PickedPaths picked_folders;
  // Last, so that it ends first, while what its tasks use is still there.
  StoreThread store_thread;
};

// A reply made off the page's thread: the script, and the document whose
// values the host's parameters must take first (after a preset load).
struct Answer {
  std::string script;
  std::optional<Preset> host_values;
};

// The host's parameter setter: one gesture (begin, value, end) a change.
class ParamSetter {
 public:
  virtual ~ParamSetter() = default;
  virtual void set_normalized(tramsel::platform::plugin::Param& param, double normalized) = 0;
};

struct Panel {
  BridgeState& state;
  WorkerHandle& worker;
  ParamSetter* setter = nullptr;
  // The system's folder dialog; none when cancelled.
  std::function<std::optional<std::string>(const std::optional<std::string>& start)> pick_folder;
  // Hands an allowed link to the desktop.
  std::function<void(const std::string& url)> open_url;
  // Where the answers of store commands go, from the store's thread.
  std::function<void(Answer)> deliver = nullptr;
  // Set by dispatch_command when the answer goes to `deliver`.
  bool deferred = false;
};

std::string dispatch_command(Panel& panel, const Message& m);

// Sets every layer parameter that differs from the document, one gesture each.
void sync_host_parameters(ReverbParams& params, ParamSetter* setter, const Preset& preset);

// An edit of the stored document under its lock: the changed document, or
// why nothing changed. A stored text that does not read is kept, not
// replaced by an edit of the fallback preset.
struct EditResult {
  std::optional<Preset> preset;
  std::string error;
  // The document generation the edit's publication raised (with a preset).
  std::uint32_t generation = 0;
};
EditResult apply_set_command(WorkerHandle& worker, const Message& m);
EditResult apply_text_command(WorkerHandle& worker, const Message& m);

// The poll's reply.
std::string poll_script(BridgeState& state, SharedState& shared);
// "window.cv && window.cv.spectrum([...])" of the latest analyser frame.
std::string spectrum_script(SharedState& shared);

// The browser's snapshot: folder tree, presets, libraries, selection,
// impulses and units, as compact JSON text.
std::string browser_state_json(const store::PresetStore& store, std::uint64_t selected);

// The library requests' rule for paths from the page: a library file is read
// by path only from inside the data folder; a library is written only into a
// folder picked in this session, one inside the data folder, or the default
// export folder.
bank::PathGates library_path_gates(const BridgeState& state);

// Links: only https to the few hosts the panel links to, with plain characters.
bool check_open_url(std::string_view url);

}  // namespace caverla::bridge
