#include "caverla/plugin/src/lib/reverb_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/text/text.h"
#include "caverla/engine/src/dsp/dsp.h"
#include "caverla/plugin/src/lib/document.h"
#include "platform/plugin/editor_module.h"

namespace caverla {

namespace pl = tramsel::platform::plugin;

namespace {

constexpr float kSilentInput = 1e-7f;
constexpr float kQuietOutput = 1e-6f;
constexpr std::uint32_t kMaxU32 = 0xFFFFFFFFu;

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return a > kMaxU32 - b ? kMaxU32 : a + b; }

std::uint32_t floor_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= double(kMaxU32)) return kMaxU32;
  return std::uint32_t(std::floor(v));
}

// Whether gain * x stays within the output clipper's linear part for every
// sample of both sides (a NaN does not). Integer flags, so the loops vectorise.
bool linear_under(const float* left, const float* right, std::uint32_t n, float gain) {
  int outside = 0;
  for (std::uint32_t i = 0; i < n; ++i) outside |= !(std::fabs(gain * left[i]) <= 0.9f);
  for (std::uint32_t i = 0; i < n; ++i) outside |= !(std::fabs(gain * right[i]) <= 0.9f);
  return outside == 0;
}

// Whether any sample of either side is louder than `level`.
bool above(const float* left, const float* right, std::uint32_t n, float level) {
  int loud = 0;
  for (std::uint32_t i = 0; i < n; ++i) loud |= std::fabs(left[i]) > level;
  for (std::uint32_t i = 0; i < n; ++i) loud |= std::fabs(right[i]) > level;
  return loud != 0;
}

}  // namespace

ReverbPlugin::ReverbPlugin()
    : params_(std::make_shared<ReverbParams>()),
      worker_(std::make_shared<WorkerHandle>(std::make_shared<SharedState>(params_))),
      audio_document_(std::make_unique<Preset>(Preset::default_preset())) {
  retire_overflow_.reserve(kRetiredRoom);
  held_.reserve(kInstallRoom);
}

ReverbPlugin::~ReverbPlugin() {
  // The worker may be decoding: it finishes its job and ends before the module can go.
  worker_->shutdown();
}

std::vector<pl::Param*> ReverbPlugin::host_params() { return params_->host_order(); }

float ReverbPlugin::gain_target() const {
  float master = params_->master.plain();
  return master <= -60.0f ? 0.0f : std::pow(10.0f, master / 20.0f);
}

void ReverbPlugin::initialize(const pl::BufferConfig& config, pl::InitContext&) { initialize_at(config.sample_rate); }

void ReverbPlugin::initialize_at(float rate) {
  SharedState& shared = *worker_->shared();
  // The document first: each layer's engine is built only for the kind it
  // plays; the worker builds other kinds when a document asks for them.
  std::string text = params_->patch();
  Preset document = patch_from_text(text);
  std::array<unsigned, 4> kinds{};
  for (std::size_t i = 0; i < 4; ++i) kinds[i] = layer::kind_bit(document.layers[i].kind) & layer::kAllKinds;
  shared.host_rate.store(rate);
  plugin_load_generation_ = shared.load_generation.fetch_add(1) + 1;
  std::vector<ImpulseInstall> stale;
  std::vector<KindInstall> stale_kinds;
  {
    std::lock_guard lock(shared.install_lock);
    stale.reserve(shared.install_queue.size());
    for (ImpulseInstall& i : shared.install_queue) stale.push_back(std::move(i));
    shared.install_queue.clear();
  }
  {
    std::lock_guard lock(shared.kind_lock);
    stale_kinds.reserve(shared.kind_queue.size());
    for (KindInstall& k : shared.kind_queue) stale_kinds.push_back(std::move(k));
    shared.kind_queue.clear();
  }
  {
    // After the queue is emptied: a kind the worker sends from here on is one
    // these masks know of, or one of the old rate, refused by its generation.
    std::lock_guard lock(shared.keys_lock);
    for (std::string& k : shared.last_load_keys) k.clear();
    shared.kinds_wanted = kinds;
    shared.kinds_sent = kinds;
  }
  stale.clear();
  stale_kinds.clear();
  engine_.reset();
  analyser_.reset();
  try {
    engine_ = std::make_unique<Engine>(rate, kinds);
    analyser_ = std::make_unique<spectrum::Spectrum>(rate);
    analyser_->clear();
  } catch (const std::exception&) {
    // A rate the engine cannot run at: process reports it and passes the audio through.
    engine_.reset();
    analyser_.reset();
  }
  meter_interval_ = std::max<std::uint32_t>(1, floor_u32(double(rate) / 30.0));
  meter_counter_ = 0;
  output_gain_ = gain_target();
  gain_coefficient_ = rate > 0 ? float(1.0 - std::exp(-1.0 / (0.01 * double(rate)))) : 1.0f;
  tail_limit_ = floor_u32(3.0 * double(rate));
  quiet_samples_ = 0;

  if (!tramsel::base::text::trim_unicode_space(text).empty()) request_ir_loads(*worker_, document);
  else store_document(*worker_, document);
  {
    std::lock_guard lock(shared.pending_lock);
    shared.pending_document.reset();
  }
  audio_document_ = std::make_unique<Preset>(std::move(document));
  document_moved_ = true;
  for (int layer = 0; layer < 4; ++layer)
    for (int slot = 0; slot < kSlotsPerLayer; ++slot)
      host_snapshot_[std::size_t(layer * kSlotsPerLayer + slot)] = params_->slot_value(layer, slot);
  worker_->post(WriteFactoryPresets{});
}

void ReverbPlugin::reset() {
  if (engine_) engine_->reset();
  if (analyser_) analyser_->clear();
  quiet_samples_ = 0;
}

void ReverbPlugin::retire(RetiredObject object) {
  SharedState& shared = *worker_->shared();
  std::unique_lock lock(shared.retired_lock, std::try_to_lock);
  if (lock.owns_lock()) {
    auto& list = shared.retired_list;
    while (!retire_overflow_.empty() && list.size() < kRetiredRoom) {
      list.push_back(std::move(retire_overflow_.back()));
      retire_overflow_.pop_back();
    }
    if (list.size() < kRetiredRoom) {
      list.push_back(std::move(object));
      return;
    }
  }
  if (lock.owns_lock()) lock.unlock();
  if (retire_overflow_.size() < kRetiredRoom) {
    retire_overflow_.push_back(std::move(object));
    return;
  }
  // Both holding areas are full: the object goes here, on the audio thread.
}

void ReverbPlugin::update_engine_params() {
  SharedState& shared = *worker_->shared();
  {
    std::unique_lock lock(shared.pending_lock, std::try_to_lock);
    if (lock.owns_lock() && shared.pending_document) {
      std::unique_ptr<Preset> fresh = std::move(shared.pending_document);
      lock.unlock();
      std::swap(fresh, audio_document_);
      document_moved_ = true;
      retire(std::move(fresh));
    }
  }
  bool moved = false;
  std::array<float, kHostSlots> now;
  for (int layer = 0; layer < 4; ++layer)
    for (int slot = 0; slot < kSlotsPerLayer; ++slot) {
      std::size_t at = std::size_t(layer * kSlotsPerLayer + slot);
      now[at] = params_->slot_value(layer, slot);
      if (!(now[at] == host_snapshot_[at])) moved = true;
    }
  if (moved) {
    for (int layer = 0; layer < 4; ++layer)
      for (int slot = 0; slot < kSlotsPerLayer; ++slot) {
        std::size_t at = std::size_t(layer * kSlotsPerLayer + slot);
        if (now[at] == host_snapshot_[at]) continue;
        write_host_value(audio_document_->layers[std::size_t(layer)], slot, now[at]);
        shared.host_values[at].store(now[at], std::memory_order_relaxed);
        shared.host_value_flags[at].store(1, std::memory_order_release);
      }
    shared.host_changed.store(1, std::memory_order_release);
    host_snapshot_ = now;
    document_moved_ = true;
  }
  if (!engine_) return;
  {
    // Engines of kinds a layer lacks; what a layer does not take goes back to the worker.
    std::unique_lock lock(shared.kind_lock, std::try_to_lock);
    if (lock.owns_lock()) {
      for (KindInstall& install : shared.kind_queue) {
        layer::KindUnit back = install.load_generation == plugin_load_generation_ && install.layer < 4
                                   ? engine_->install_kind(int(install.layer), std::move(install.unit))
                                   : std::move(install.unit);
        if (!back.empty()) retire(std::move(back));
      }
      shared.kind_queue.clear();
    }
  }
  {
    std::unique_lock lock(shared.install_lock, std::try_to_lock);
    if (lock.owns_lock()) {
      for (ImpulseInstall& install : shared.install_queue) {
        ImpulseInstall back;
        if (install.load_generation == plugin_load_generation_ && install.layer < 4) {
          layer::IrInstallResult r =
              engine_->install_ir(int(install.layer), std::move(install.irRef), std::move(install.impulse));
          back.irRef = std::move(r.reference);
          back.impulse = std::move(r.impulse);
          back.layer = install.layer;
          back.load_generation = install.load_generation;
        } else {
          back = std::move(install);
        }
        // Beyond the reserved room the object goes at once, on this thread.
        if (held_.size() < kInstallRoom) held_.push_back(std::move(back));
      }
      shared.install_queue.clear();
    }
  }
  for (RetiredObject& o : held_) retire(std::move(o));
  held_.clear();
  for (auto& done : engine_->take_retired_irs())
    if (done) retire(std::move(done));
}

void ReverbPlugin::feed_spectrum(std::uint32_t n) {
  if (!engine_) return;
  SharedState& shared = *worker_->shared();
  {
    std::unique_lock lock(shared.meter_lock, std::try_to_lock);
    if (lock.owns_lock()) shared.meter_levels = engine_->meters();
  }
  meter_counter_ = saturating_add(meter_counter_, n);
  if (meter_counter_ >= meter_interval_ && analyser_) {
    // With no panel showing nobody reads the frame: the analysis is left
    // out, and a panel that opens later sees its levels rise from nothing.
    if (shared.panels_showing.load(std::memory_order_relaxed) == 0) {
      if (!analyser_idle_) analyser_->clear_levels(), analyser_idle_ = true;
      meter_counter_ = 0;
      return;
    }
    std::unique_lock lock(shared.spectrum_lock, std::try_to_lock);
    if (lock.owns_lock()) {
      analyser_->compute();
      analyser_idle_ = false;
      const auto& levels = analyser_->levels();
      shared.spectrum_frame.assign(levels.begin(), levels.end());
      meter_counter_ = 0;
    }
  }
}

pl::ProcessStatus ReverbPlugin::process(pl::AudioBuffers& buffers, pl::ProcessContext& context) {
  // Offline nothing is late: the impulses asked for are waited for, so a
  // render that follows a state load has its convolution from the first block.
  if (context.offline()) worker_->wait_for_impulses();
  // Processed in place: the input first goes where the output is written.
  std::uint32_t n = buffers.frames;
  std::uint32_t channels = std::min(buffers.output_channels, 2u);
  for (std::uint32_t c = 0; c < channels; ++c) {
    float* out = buffers.outputs[c];
    const float* in = c < buffers.input_channels ? buffers.inputs[c] : nullptr;
    if (!out) continue;
    if (!in) std::fill(out, out + n, 0.0f);
    else if (in != out) std::memmove(out, in, sizeof(float) * n);
  }
  for (std::uint32_t c = 2; c < buffers.output_channels; ++c)
    if (buffers.outputs[c]) std::fill(buffers.outputs[c], buffers.outputs[c] + n, 0.0f);
  const pl::Transport& t = context.transport();
  float tempo = t.tempo_known && std::isfinite(t.tempo) && t.tempo > 0 ? float(t.tempo) : 120.0f;
  if (channels < 2 || !buffers.outputs[0] || !buffers.outputs[1]) {
    update_engine_params();
    return engine_ ? pl::ProcessStatus::Normal : pl::ProcessStatus::Error;
  }
  return process_block(buffers.outputs[0], buffers.outputs[1], n, tempo);
}

CAVERLA_BLOCK_LOOPS pl::ProcessStatus ReverbPlugin::process_block(float* left, float* right, std::uint32_t n,
                                                                 float tempo) {
  update_engine_params();
  // The master's gain is worked out again only when it moved.
  const float master = params_->master.plain();
  if (!(master == master_seen_)) master_seen_ = master, gain_seen_ = gain_target();
  const float target = gain_seen_;
  if (!engine_) return pl::ProcessStatus::Error;  // "Caverla was not initialised"; the audio passes unchanged
  bool silent = true;
  for (std::uint32_t i = 0; i < n && silent; ++i)
    if (!(std::fabs(left[i]) < kSilentInput) || !(std::fabs(right[i]) < kSilentInput)) silent = false;
  if (silent && quiet_samples_ >= tail_limit_) {
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    feed_spectrum(n);
    return pl::ProcessStatus::Normal;
  }
  engine_->process_block({left, n}, {right, n}, *audio_document_, tempo, !document_moved_);
  document_moved_ = false;
  bool loud = false;
  // The gain in a local (the member could alias the buffers as far as the
  // compiler knows), and left out of the loop once its glide has settled.
  float gain = output_gain_;
  const float coefficient = gain_coefficient_;
  const bool gliding = gain + (target - gain) * coefficient != gain;
  // Settled, a block that stays within the clipper's linear part (no NaN
  // either) is only scaled: one pass that vectorises, then the check.
  if (!gliding && linear_under(left, right, n, gain)) {
    for (std::uint32_t i = 0; i < n; ++i) left[i] *= gain;
    for (std::uint32_t i = 0; i < n; ++i) right[i] *= gain;
    loud = above(left, right, n, kQuietOutput);
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (gliding) gain += (target - gain) * coefficient;
      float l = dsp::soft_clip(gain * left[i]);
      float r = dsp::soft_clip(gain * right[i]);
      left[i] = l;
      right[i] = r;
      if (std::fabs(l) > kQuietOutput || std::fabs(r) > kQuietOutput) loud = true;
    }
  }
  output_gain_ = gain;
  if (analyser_) analyser_->push_mid(left, right, n);
  quiet_samples_ = (loud || !silent) ? 0 : saturating_add(quiet_samples_, n);
  feed_spectrum(n);
  return pl::ProcessStatus::Normal;
}

// The editor object is handed the worker (editor/editor_entry.cpp).
std::unique_ptr<pl::Editor> ReverbPlugin::new_editor() {
  return pl::module_editor(std::make_shared<std::shared_ptr<WorkerHandle>>(worker_));
}

}  // namespace caverla
