// The synthesizer's plug-in object: one per host instance. It owns what only
// the audio thread touches (the stack and its bookkeeping) and shares one
// record with everyone else; it installs the packages the background task
// builds, hands replaced objects back, watches the host parameters and the
// panel's generations, drives the players, and renders every host note at its
// own sample position.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/plugin/plugin.h"
#include "tonewright/engine/src/stack/stack_reset.h"
#include "tonewright/plugin/src/lib/handover.h"
#include "tonewright/plugin/src/lib/shared.h"

namespace tonewright {

class SynthPlugin final : public tramsel::platform::plugin::Plugin {
 public:
  SynthPlugin();
  ~SynthPlugin() override;

  std::vector<tramsel::platform::plugin::Param*> host_params() override;
  void initialize(const tramsel::platform::plugin::BufferConfig& config,
                  tramsel::platform::plugin::InitContext& context) override;
  void reset() override;
  tramsel::platform::plugin::ProcessStatus process(tramsel::platform::plugin::AudioBuffers& buffers,
                                                    tramsel::platform::plugin::ProcessContext& context) override;
  tramsel::platform::plugin::StateFields save_state_fields() override;
  void load_state_fields(const tramsel::platform::plugin::StateFields& fields) override {
    shared_->load_state_fields(fields);
  }
  std::unique_ptr<tramsel::platform::plugin::Editor> new_editor() override;
  std::shared_ptr<tramsel::platform::plugin::BackgroundTask> background_task() override { return task_; }

  // Synchronous build and install, where the plug-in may block.
  void rebuild_engine_now(bool force);
  void install_engine_swap(std::unique_ptr<EngineSwap> swap);

  // For tests and the panel.
  const std::shared_ptr<PluginShared>& shared() const { return shared_; }
  const std::shared_ptr<AudioHandover>& handover() const { return handover_; }
  Stack& stack() { return *stack_; }
  const MidiRouting& routing() const { return routing_; }
  const RetireLists& local_retired() const { return local_; }
  float sample_rate() const { return sample_rate_; }
  std::uint32_t last_patch_generation() const { return last_patch_gen_; }

 private:
  template <class T>
  void retire(std::vector<T>& (*pick)(RetireLists&), std::size_t capacity, T object);
  void retire_stack(std::unique_ptr<Stack> s);
  void retire_engine(std::unique_ptr<SynthEngine> e);
  void watch(tramsel::platform::plugin::ProcessContext& ctx);
  void render_range(float* left, float* right, std::size_t from, std::size_t to);
  void handle_note_event(const tramsel::platform::plugin::NoteEvent& e);

  std::unique_ptr<Stack> stack_;
  std::vector<float> mono_;
  RetireLists local_;
  std::shared_ptr<PluginShared> shared_;
  std::shared_ptr<AudioHandover> handover_;
  std::shared_ptr<tramsel::platform::plugin::BackgroundTask> task_;
  MidiRouting routing_;
  float sample_rate_ = 48000;
  std::uint32_t last_patch_gen_ = 0;
  std::array<float, kHostParams> last_host_{};
  std::uint32_t last_gen_gen_ = 0, last_cls_gen_ = 0, last_cab_gen_ = 0;
  std::shared_ptr<const rack::FxRack> fresh_rack_;  // what a reset returns the effects to
};

// The background task's body: frees what the audio thread retired, builds a
// package from the shared state and leaves it in the pending slot.
void swap_engine_task(AudioHandover& handover);

}  // namespace tonewright
