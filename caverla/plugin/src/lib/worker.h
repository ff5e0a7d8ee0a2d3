// The reverb's own background thread, "caverla-worker": it prepares impulse
// responses for layers of kind "ir", builds the engines of kinds the audio
// side's layers lack, writes the factory presets into the data folder, folds the host's parameter moves into the stored document, and
// frees what the audio thread gave up. It starts with the first job and is
// joined when the plug-in instance goes, or when the library exits first (a
// host that quits without destroying the instance), so it never outlives the
// instance, the module or the process's static tables.
//
//   auto worker = std::make_shared<WorkerHandle>(shared);
//   request_ir_loads(*worker, preset);      // after every publication
//   worker->post(WriteFactoryPresets{});
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "caverla/plugin/src/lib/shared.h"

namespace caverla {

struct LoadImpulse {
  std::string irRef;
  IrSettings settings;
  std::uint32_t layer = 0;
  std::uint32_t load_generation = 0;
};
struct WriteFactoryPresets {};
// Build what `kinds_wanted` asks for beyond `kinds_sent`.
struct PrepareKinds {};
using WorkerJob = std::variant<LoadImpulse, WriteFactoryPresets, PrepareKinds>;

// The worker's mailbox: many senders, one receiver; unbounded, except that
// a factory write-out or a kind preparation already waiting takes the place
// of a new one. It also counts the impulse loads and kind preparations sent
// and not yet finished, for offline processing to wait on.
class JobQueue {
 public:
  // False, and the job dropped, once closed.
  bool send(WorkerJob job);
  // Waits up to `ms`; none on time-out or once closed (what is still queued
  // belongs to an instance that is going).
  std::optional<WorkerJob> receive(int ms);
  std::optional<WorkerJob> try_receive();
  // Jobs queued after close are dropped unrun, not worked off first.
  void close();
  bool closed() const;
  std::size_t queued() const;

  // The receiver finished (or dropped) one impulse load or kind preparation.
  void load_done();
  // Waits until every one sent so far is finished, or the mailbox closed.
  void wait_for_loads();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable loads_finished_;
  std::deque<WorkerJob> jobs_;
  std::uint32_t loads_ = 0;
  bool closed_ = false;
};

class WorkerHandle {
 public:
  explicit WorkerHandle(std::shared_ptr<SharedState> shared);
  ~WorkerHandle();
  WorkerHandle(const WorkerHandle&) = delete;
  WorkerHandle& operator=(const WorkerHandle&) = delete;

  const std::shared_ptr<SharedState>& shared() const { return shared_; }

  // Posts one job, starting the thread first when none runs. Never from the
  // audio thread. After shutdown jobs are dropped.
  void post(WorkerJob job);
  // Closes the mailbox and waits for the thread to finish its current job;
  // a second caller waits for the same end.
  void shutdown();
  bool running() const;
  // Jobs waiting in the mailbox.
  std::size_t queued_jobs() const;
  // Waits until the impulses and kinds asked for so far are prepared (or
  // failed), or the worker stopped. Offline processing only: it may take a second.
  void wait_for_impulses();

 private:
  // What the library's exit may stop after the handle is gone.
  struct Thread {
    std::mutex joining;  // held for the whole of a shutdown
    std::mutex lock;
    std::shared_ptr<JobQueue> queue;
    std::thread thread;
    bool stopped = false;
    void shutdown();
  };

  std::shared_ptr<SharedState> shared_;
  std::shared_ptr<Thread> thread_;
  std::shared_ptr<void> listed_;
};

// "start/length/fade/reverse" for a trimmed impulse, empty for an untrimmed one.
std::string ir_settings_key(const IrSettings& s);
// The layer's impulse reference, "|" and its trimming key.
std::string load_key(const LayerParams& layer);

// For each "ir" layer whose load key changed since the last request: stores
// the key and posts its LoadImpulse.
void request_ir_loads(WorkerHandle& worker, const Preset& preset);
// For each layer whose kind the audio side's engine neither holds nor was
// sent: asks the worker to build it.
void request_kinds(WorkerHandle& worker, const Preset& preset);
// Builds the engines asked for and not sent yet, and queues them for the
// audio side.
void prepare_kinds(SharedState& shared);

// The thread body.
void run_worker(std::shared_ptr<JobQueue> queue, std::shared_ptr<SharedState> shared);

// Decoded impulses by their reference text, oldest first, at most four.
struct DecodedCache {
  struct Entry {
    std::string irRef;
    std::vector<std::vector<float>> channels;
    float rate = 48000;
  };
  std::vector<Entry> entries;
  const Entry* find(const std::string& ref) const;
  void insert(Entry e);
};

// One job (or, with none, a time-out).
// `open`, when given, says whether the instance still wants long jobs finished.
void run_worker_job(SharedState& shared, DecodedCache& cache, const WorkerJob& job,
                    const std::function<bool()>& open = {});
// Frees what the audio side retired.
void free_retired(SharedState& shared);
// Writes the flagged host moves into the stored document; true when it changed.
// A move the parameter no longer holds was overtaken (often it is the echo of
// an earlier panel edit, which a newer document already replaced) and waits
// for the audio side to report the newer value; so do all while a panel edit
// is moving the parameters.
bool fold_host_changes(SharedState& shared);

// Held by a panel edit from before it stores its document until the host's
// parameters have been moved to it: meanwhile they hold the older values,
// which are no host moves.
class PanelMove {
 public:
  explicit PanelMove(SharedState& shared) : shared_(shared) { shared_.panel_moves.fetch_add(1); }
  ~PanelMove() { shared_.panel_moves.fetch_sub(1); }
  PanelMove(const PanelMove&) = delete;
  PanelMove& operator=(const PanelMove&) = delete;

 private:
  SharedState& shared_;
};

// Per layer whose response generation moved past `last_seen`: its response.
std::vector<std::pair<std::uint32_t, std::vector<float>>> take_ir_responses(SharedState& shared,
                                                                            std::array<std::uint32_t, 4>& last_seen);
// Likewise for load failures: (layer, the failure text or empty once a load worked).
std::vector<std::pair<std::uint32_t, std::string>> take_ir_failures(SharedState& shared,
                                                                    std::array<std::uint32_t, 4>& last_seen);

// The stored text as a document: empty text gives the library's first preset
// silently; text that does not read gives it with a line on standard error.
Preset patch_from_text(std::string_view text);
// Like patch_from_text, also saying why a non-empty text did not read.
struct PatchRead {
  Preset preset;
  bool empty = false;
  std::string error;  // set when a non-empty text did not read
};
PatchRead read_patch(std::string_view text);

// The library's first preset, or the built-in default when the library is empty.
Preset first_factory_preset();

// One diagnostic line on standard error: "Caverla: " and the message.
void log_line(std::string_view message);

}  // namespace caverla
