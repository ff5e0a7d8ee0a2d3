// The reverb's plug-in object, one per host instance. The audio thread owns
// the engine, the analyser and the document it renders; everything other
// threads make arrives through the shared state, taken only when its lock is
// free at that instant, and everything given up leaves through the retired
// list, so processing neither waits, allocates nor frees in the normal case.
// Once the input is silent and the tail has died away the engine stops.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "caverla/engine/src/lib/engine.h"
#include "caverla/engine/src/spectrum/spectrum.h"
#include "caverla/plugin/src/lib/worker.h"
#include "platform/plugin/plugin.h"

namespace caverla {

class ReverbPlugin final : public tramsel::platform::plugin::Plugin {
 public:
  ReverbPlugin();
  ~ReverbPlugin() override;

  std::vector<tramsel::platform::plugin::Param*> host_params() override;
  void initialize(const tramsel::platform::plugin::BufferConfig& config,
                  tramsel::platform::plugin::InitContext& context) override;
  void reset() override;
  tramsel::platform::plugin::ProcessStatus process(tramsel::platform::plugin::AudioBuffers& buffers,
                                                    tramsel::platform::plugin::ProcessContext& context) override;
  tramsel::platform::plugin::StateFields save_state_fields() override { return params_->save_fields(); }
  void load_state_fields(const tramsel::platform::plugin::StateFields& fields) override { params_->load_fields(fields); }
  std::unique_ptr<tramsel::platform::plugin::Editor> new_editor() override;

  // initialize for a rate, without the layer (tests).
  void initialize_at(float rate);

  ReverbParams& params() { return *params_; }
  const std::shared_ptr<WorkerHandle>& worker() const { return worker_; }
  SharedState& shared() { return *worker_->shared(); }
  const Preset& audio_document() const { return *audio_document_; }
  Engine* engine() { return engine_.get(); }
  float output_gain() const { return output_gain_; }
  float gain_coefficient() const { return gain_coefficient_; }
  std::uint32_t meter_interval() const { return meter_interval_; }
  std::uint32_t tail_limit() const { return tail_limit_; }
  std::uint32_t quiet_samples() const { return quiet_samples_; }
  std::size_t overflow_count() const { return retire_overflow_.size(); }

  // One block in place, as process runs it after the buffers are set up.
  tramsel::platform::plugin::ProcessStatus process_block(float* left, float* right, std::uint32_t n, float tempo);

 private:
  void update_engine_params();
  void retire(RetiredObject object);
  void feed_spectrum(std::uint32_t n);
  float gain_target() const;

  std::shared_ptr<ReverbParams> params_;
  std::shared_ptr<WorkerHandle> worker_;
  std::vector<RetiredObject> retire_overflow_;
  std::vector<RetiredObject> held_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<spectrum::Spectrum> analyser_;
  std::unique_ptr<Preset> audio_document_;
  std::array<float, kHostSlots> host_snapshot_{};
  std::uint32_t plugin_load_generation_ = 0;
  std::uint32_t meter_counter_ = 0;
  // Set once an analysis was left out for want of a panel.
  bool analyser_idle_ = false;
  // The document changed since the engine last took it.
  bool document_moved_ = true;
  std::uint32_t meter_interval_ = 1600;
  float output_gain_ = 1.0f;
  float gain_coefficient_ = 0.002f;
  float master_seen_ = std::numeric_limits<float>::quiet_NaN(), gain_seen_ = 1.0f;
  std::uint32_t quiet_samples_ = 0;
  std::uint32_t tail_limit_ = 0xFFFFFFFFu;
};

}  // namespace caverla
