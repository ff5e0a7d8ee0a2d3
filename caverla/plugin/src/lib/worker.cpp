#include "caverla/plugin/src/lib/worker.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/text/text.h"
#include "caverla/engine/src/factory/library.h"
#include "caverla/engine/src/paths/paths.h"
#include "caverla/engine/src/store/store.h"
#include "platform/plugin/threads.h"

namespace caverla {

void log_line(std::string_view message) {
  std::string line = "Caverla: ";
  line.append(message).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// ---- mailbox ------------------------------------------------------------------

namespace {
bool counts_as_load(const WorkerJob& job) { return !std::holds_alternative<WriteFactoryPresets>(job); }
}  // namespace

bool JobQueue::send(WorkerJob job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // One write-out or kind preparation waiting covers every later one: each
    // looks at the state it works from only when it runs.
    if (!std::holds_alternative<LoadImpulse>(job) &&
        std::any_of(jobs_.begin(), jobs_.end(), [&](const WorkerJob& j) { return j.index() == job.index(); }))
      return true;
    if (counts_as_load(job)) ++loads_;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

std::optional<WorkerJob> JobQueue::receive(int ms) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return closed_ || !jobs_.empty(); });
  if (closed_ || jobs_.empty()) return std::nullopt;
  WorkerJob job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

std::optional<WorkerJob> JobQueue::try_receive() {
  std::lock_guard lock(mutex_);
  if (closed_ || jobs_.empty()) return std::nullopt;
  WorkerJob job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void JobQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
  loads_finished_.notify_all();
}

void JobQueue::load_done() {
  {
    std::lock_guard lock(mutex_);
    if (loads_ > 0) --loads_;
    if (loads_ > 0) return;
  }
  loads_finished_.notify_all();
}

void JobQueue::wait_for_loads() {
  std::unique_lock lock(mutex_);
  loads_finished_.wait(lock, [this] { return closed_ || loads_ == 0; });
}

bool JobQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t JobQueue::queued() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

// ---- the handle ---------------------------------------------------------------

WorkerHandle::WorkerHandle(std::shared_ptr<SharedState> shared)
    : shared_(std::move(shared)), thread_(std::make_shared<Thread>()) {
  // The library's exit stops the thread of an instance the host never destroyed.
  listed_ = tramsel::platform::plugin::list_thread([thread = thread_] { thread->shutdown(); });
}

WorkerHandle::~WorkerHandle() {
  shutdown();
  listed_.reset();
}

void WorkerHandle::post(WorkerJob job) {
  Thread& t = *thread_;
  std::lock_guard lock(t.lock);
  if (t.stopped) return;
  if (!t.queue) {
    auto queue = std::make_shared<JobQueue>();
    try {
      t.thread = std::thread(run_worker, queue, shared_);
    } catch (...) {
      // The next job tries again.
      log_line("could not start the worker thread");
      return;
    }
    t.queue = std::move(queue);
  }
  t.queue->send(std::move(job));
}

void WorkerHandle::Thread::shutdown() {
  std::lock_guard whole(joining);
  std::thread ending;
  {
    std::lock_guard hold(lock);
    stopped = true;
    if (queue) queue->close();
    ending = std::move(thread);
  }
  if (ending.joinable()) ending.join();
}

void WorkerHandle::shutdown() { thread_->shutdown(); }

std::size_t WorkerHandle::queued_jobs() const {
  std::lock_guard lock(thread_->lock);
  return thread_->queue ? thread_->queue->queued() : 0;
}

bool WorkerHandle::running() const {
  std::lock_guard lock(thread_->lock);
  return thread_->queue && !thread_->stopped;
}

void WorkerHandle::wait_for_impulses() {
  std::shared_ptr<JobQueue> queue;
  {
    std::lock_guard lock(thread_->lock);
    queue = thread_->queue;
  }
  if (queue) queue->wait_for_loads();
}

// ---- impulse requests -----------------------------------------------------------

namespace {
std::string one_decimal(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", double(v));
  return buf;
}
}  // namespace

std::string ir_settings_key(const IrSettings& s) {
  if (s.start <= 0 && s.length >= 100 && s.fade <= 0 && !s.reverse) return {};
  return one_decimal(s.start) + "/" + one_decimal(s.length) + "/" + one_decimal(s.fade) + "/" +
         (s.reverse ? "true" : "false");
}

std::string load_key(const LayerParams& layer) { return layer.irRef + "|" + ir_settings_key(layer.ir); }

void request_kinds(WorkerHandle& worker, const Preset& preset) {
  SharedState& shared = *worker.shared();
  std::lock_guard lock(shared.keys_lock);
  bool more = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned bit = layer::kind_bit(preset.layers[i].kind) & layer::kAllKinds;
    if ((shared.kinds_sent[i] | shared.kinds_wanted[i]) & bit) continue;
    shared.kinds_wanted[i] |= bit;
    more = true;
  }
  if (more) worker.post(PrepareKinds{});
}

void prepare_kinds(SharedState& shared) {
  for (;;) {
    std::uint32_t layer = 0, generation = 0;
    LayerKind kind = LayerKind::Reverb;
    {
      std::lock_guard lock(shared.keys_lock);
      bool found = false;
      for (std::uint32_t i = 0; i < 4 && !found; ++i) {
        const unsigned missing = shared.kinds_wanted[i] & ~shared.kinds_sent[i];
        for (int k = 0; k < layer::kKindCount && !found; ++k)
          if (missing & (1u << k)) layer = i, kind = static_cast<LayerKind>(k), found = true;
      }
      if (!found) return;
      shared.kinds_sent[layer] |= layer::kind_bit(kind);
      generation = shared.load_generation.load();
    }
    // Built outside every lock: the audio side refuses it if the rate changed meanwhile.
    KindInstall install{layer::KindUnit(kind, shared.host_rate.load()), layer, generation};
    std::lock_guard lock(shared.kind_lock);
    shared.kind_queue.push_back(std::move(install));
  }
}

void request_ir_loads(WorkerHandle& worker, const Preset& preset) {
  SharedState& shared = *worker.shared();
  std::uint32_t generation = shared.load_generation.load();
  std::lock_guard lock(shared.keys_lock);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const LayerParams& layer = preset.layers[i];
    if (layer.kind != LayerKind::Ir) continue;
    std::string key = load_key(layer);
    if (key == shared.last_load_keys[i]) continue;
    shared.last_load_keys[i] = key;
    worker.post(LoadImpulse{layer.irRef, layer.ir, i, generation});
  }
}

// ---- the thread ---------------------------------------------------------------------

const DecodedCache::Entry* DecodedCache::find(const std::string& ref) const {
  for (const Entry& e : entries)
    if (e.irRef == ref) return &e;
  return nullptr;
}

void DecodedCache::insert(Entry e) {
  if (entries.size() >= 4) entries.erase(entries.begin());
  entries.push_back(std::move(e));
}

namespace {

ir::IrParams ir_params(const IrSettings& s) {
  ir::IrParams p;
  p.mix = s.mix;
  p.level = s.level;
  p.lowCut = s.lowCut;
  p.highCut = s.highCut;
  p.delay = s.delay;
  p.width = s.width;
  p.start = s.start;
  p.length = s.length;
  p.fade = s.fade;
  p.on = s.on;
  p.reverse = s.reverse;
  return p;
}

// True when the layer's failure text changed.
bool set_failure(SharedState& shared, std::uint32_t layer, std::string text) {
  {
    std::lock_guard lock(shared.responses_lock);
    if (shared.impulse_failures[layer] == text) return false;
    shared.impulse_failures[layer] = std::move(text);
  }
  shared.failure_generations[layer].fetch_add(1);
  return true;
}

void load_impulse(SharedState& shared, DecodedCache& cache, const LoadImpulse& job) {
  if (job.layer > 3 || job.load_generation != shared.load_generation.load()) return;
  std::vector<float> response;
  std::unique_ptr<ir::PreparedIr> prepared;
  bool has_impulse = !tramsel::base::text::trim_unicode_space(job.irRef).empty();
  if (has_impulse) {
    const DecodedCache::Entry* entry = cache.find(job.irRef);
    if (!entry) {
      auto loaded = ir::load_ir_ref(job.irRef);
      if (auto* error = std::get_if<std::string>(&loaded)) {
        // The page shows why, and the next publication asks again; a failure
        // that repeats itself is logged once.
        if (set_failure(shared, job.layer, *error))
          log_line(*error + "; layer " + std::to_string(job.layer + 1) + " keeps its previous response");
        std::lock_guard lock(shared.keys_lock);
        std::string& key = shared.last_load_keys[job.layer];
        if (key == job.irRef + "|" + ir_settings_key(job.settings)) key.clear();
        return;
      }
      auto& decoded = std::get<ir::DecodedIr>(loaded);
      cache.insert({job.irRef, std::move(decoded.channels), decoded.rate});
      entry = &cache.entries.back();
    }
    // Unshaped, the cached channels serve as they are: no copy of the impulse.
    const ir::IrParams settings = ir_params(job.settings);
    std::vector<std::vector<float>> reshaped;
    if (ir::shapes(settings)) reshaped = ir::shape_ir(entry->channels, entry->rate, settings);
    const auto& shaped = ir::shapes(settings) ? reshaped : entry->channels;
    response = ir::ir_response(shaped, entry->rate, kResponsePoints);
    prepared = ir::prepare_ir(shaped, entry->rate, shared.host_rate.load());
  }
  {
    std::lock_guard lock(shared.responses_lock);
    shared.impulse_responses[job.layer] = std::move(response);
  }
  shared.response_generations[job.layer].fetch_add(1);
  set_failure(shared, job.layer, {});
  std::lock_guard lock(shared.install_lock);
  shared.install_queue.push_back(ImpulseInstall{job.irRef, std::move(prepared), job.layer, job.load_generation});
}

void write_factory_presets(SharedState& shared, const std::function<bool()>& open) {
  // Only the marker is read (the install rescans the tree it wrote): the
  // 838 presets are built only when the store lacks them, so a host that makes or
  // activates many instances, or closes one at once, never waits on them.
  store::PresetStore preset_store;
  preset_store.root = paths::data_dir() / "presets";
  if (!store::factory_presets_needed(preset_store)) return;
  std::vector<Preset> library = build_factory_library();
  // Writing 838 files takes a while: replaced objects are freed and host
  // moves folded in between them, and a closing instance stops the install.
  auto result = store::install_factory_presets(preset_store, library, [&] {
    free_retired(shared);
    prepare_kinds(shared);
    if (shared.host_changed.exchange(0, std::memory_order_acquire)) fold_host_changes(shared);
    return !open || open();
  });
  if (auto* error = std::get_if<store::Failure>(&result)) {
    // An instance that is going stopped it; the next one starts over.
    if (open && !open()) return;
    log_line("could not write the factory presets: " + error->message);
  } else if (std::size_t n = std::get<std::size_t>(result); n > 0) {
    log_line("wrote " + std::to_string(n) + " factory presets to " + preset_store.root.string());
  }
}

}  // namespace

void run_worker_job(SharedState& shared, DecodedCache& cache, const WorkerJob& job, const std::function<bool()>& open) {
  if (auto* load = std::get_if<LoadImpulse>(&job)) load_impulse(shared, cache, *load);
  else if (std::holds_alternative<PrepareKinds>(job)) prepare_kinds(shared);
  else write_factory_presets(shared, open);
}

void free_retired(SharedState& shared) {
  std::vector<RetiredObject> taken;
  {
    std::lock_guard lock(shared.retired_lock);
    if (shared.retired_list.empty()) return;
    // Moved out element by element so the list keeps its reserved room.
    taken.reserve(shared.retired_list.size());
    for (RetiredObject& o : shared.retired_list) taken.push_back(std::move(o));
    shared.retired_list.clear();
  }
  taken.clear();
}

namespace {

// The document field a slot folds into, compared and written as the audio
// side wrote it.
bool fold_one(LayerParams& layer, int slot, float v) {
  float current = read_host_value(layer, slot);
  if (slot == kOn) {
    float wanted = v >= 0.5f ? 1.0f : 0.0f;
    if (wanted == current) return false;
    layer.on = wanted == 1.0f;
    return true;
  }
  SlotRange r = slot_range(slot);
  float clamped = std::isnan(v) ? r.min : std::clamp(v, r.min, r.max);
  if (std::fabs(double(v) - double(current)) <= 0.00001 && !std::isnan(v)) return false;
  if (clamped == current) return false;
  write_host_value(layer, slot, clamped);
  return true;
}

}  // namespace

bool fold_host_changes(SharedState& shared) {
  ReverbParams& params = *shared.params;
  std::array<float, kHostSlots> values{};
  std::array<bool, kHostSlots> flagged{};
  bool any = false;
  for (std::size_t at = 0; at < std::size_t(kHostSlots); ++at) {
    if (!shared.host_value_flags[at].exchange(0, std::memory_order_acquire)) continue;
    values[at] = shared.host_values[at].load(std::memory_order_relaxed);
    flagged[at] = any = true;
  }
  if (!any) return false;
  std::unique_lock lock(params.patch_lock());
  // Under the lock: an edit that stored its document before this fold took
  // the lock holds `panel_moves` until the parameters have moved.
  const bool panel_moving = shared.panel_moves.load() > 0;
  bool fold = false, later = false;
  for (std::size_t at = 0; at < std::size_t(kHostSlots); ++at) {
    if (!flagged[at]) continue;
    const float now = params.slot_value(int(at) / kSlotsPerLayer, int(at) % kSlotsPerLayer);
    const bool held = now == values[at] || (std::isnan(now) && std::isnan(values[at]));
    if (panel_moving || !held) {
      // Looked at again once the audio side has reported what the parameter holds.
      flagged[at] = false;
      shared.host_value_flags[at].store(1, std::memory_order_release);
      later = true;
    } else {
      fold = true;
    }
  }
  bool changed = false;
  PatchRead read;
  if (fold) {
    read = read_patch(params.patch_locked());
    for (std::size_t at = 0; at < std::size_t(kHostSlots); ++at)
      if (flagged[at] && fold_one(read.preset.layers[at / kSlotsPerLayer], int(at) % kSlotsPerLayer, values[at]))
        changed = true;
  }
  if (later) shared.host_changed.store(1, std::memory_order_release);
  // An unreadable stored text is kept for the user: nothing is folded into it.
  if (!changed || (!read.empty && !read.error.empty())) return false;
  params.patch_locked() = read.preset.to_json();
  lock.unlock();
  shared.document_generation.fetch_add(1);
  return true;
}

void run_worker(std::shared_ptr<JobQueue> queue, std::shared_ptr<SharedState> shared) {
  pthread_setname_np(pthread_self(), "caverla-worker");
  DecodedCache cache;
  const std::function<bool()> open = [&queue] { return !queue->closed(); };
  for (;;) {
    std::optional<WorkerJob> job = queue->receive(40);
    if (!job && queue->closed()) break;
    if (job) {
      if (auto* load = std::get_if<LoadImpulse>(&*job)) {
        // Bursts on one layer collapse to the newest; the rest keeps its order.
        LoadImpulse held = std::move(*load);
        std::vector<WorkerJob> aside;
        while (auto more = queue->try_receive()) {
          auto* other = std::get_if<LoadImpulse>(&*more);
          if (other && other->layer == held.layer) {
            held = std::move(*other);
            queue->load_done();
          } else {
            aside.push_back(std::move(*more));
          }
        }
        // Closed while draining: what was taken goes unrun, like the rest of the queue.
        for (const WorkerJob& j : aside) {
          if (!queue->closed()) run_worker_job(*shared, cache, j, open);
          if (counts_as_load(j)) queue->load_done();
        }
        if (!queue->closed()) run_worker_job(*shared, cache, held, open);
        queue->load_done();
      } else {
        run_worker_job(*shared, cache, *job, open);
        if (counts_as_load(*job)) queue->load_done();
      }
    }
    free_retired(*shared);
    if (shared->host_changed.exchange(0, std::memory_order_acquire)) fold_host_changes(*shared);
  }
  free_retired(*shared);
}

std::vector<std::pair<std::uint32_t, std::vector<float>>> take_ir_responses(SharedState& shared,
                                                                            std::array<std::uint32_t, 4>& last_seen) {
  std::vector<std::pair<std::uint32_t, std::vector<float>>> out;
  for (std::uint32_t i = 0; i < 4; ++i) {
    std::uint32_t g = shared.response_generations[i].load();
    if (g == 0 || last_seen[i] == g) continue;
    last_seen[i] = g;
    std::lock_guard lock(shared.responses_lock);
    out.emplace_back(i, shared.impulse_responses[i]);
  }
  return out;
}

std::vector<std::pair<std::uint32_t, std::string>> take_ir_failures(SharedState& shared,
                                                                    std::array<std::uint32_t, 4>& last_seen) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (std::uint32_t i = 0; i < 4; ++i) {
    std::uint32_t g = shared.failure_generations[i].load();
    if (g == 0 || last_seen[i] == g) continue;
    last_seen[i] = g;
    std::lock_guard lock(shared.responses_lock);
    out.emplace_back(i, shared.impulse_failures[i]);
  }
  return out;
}

// ---- the stored text ---------------------------------------------------------------

Preset first_factory_preset() {
  // Never destroyed: the worker may read it while a quitting host runs the exit handlers.
  static const Preset& first = *new Preset(build_first_factory_preset());
  return first;
}

PatchRead read_patch(std::string_view text) {
  PatchRead out;
  if (tramsel::base::text::trim_unicode_space(text).empty()) {
    out.empty = true;
    out.preset = first_factory_preset();
    return out;
  }
  auto read = Preset::from_json(text);
  if (read) {
    out.preset = std::move(*read.preset);
    return out;
  }
  out.error = read.error.empty() ? "not a preset document" : read.error;
  out.preset = first_factory_preset();
  return out;
}

Preset patch_from_text(std::string_view text) {
  PatchRead read = read_patch(text);
  if (!read.error.empty()) log_line("the patch document could not be read; starting from the first preset");
  return std::move(read.preset);
}

}  // namespace caverla
