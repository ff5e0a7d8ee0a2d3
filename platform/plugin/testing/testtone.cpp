// Testtone: a small sine instrument built on the plug-in layer, so the layer's
// entry points, block splitting, parameters and state can be checked by the
// offline host and the plug-in checkers without either product.
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

#include "platform/plugin/plugin.h"

namespace tramsel::platform::plugin {
namespace {

class Counter final : public BackgroundTask {
 public:
  void run() override { runs.fetch_add(1); }
  std::atomic<int> runs{0};
};

class Testtone final : public Plugin {
 public:
  Testtone()
      : gain_({"gain", "Gain", ParamKind::Float, 0, 2, 1, 1, "", 20}),
        tune_({"tune", "Tune", ParamKind::Float, -12, 12, 0, 1, " st", 0}),
        shape_({"shape", "Shape", ParamKind::Integer, 0, 3, 0, 1, "", 0}),
        mute_({"mute", "Mute", ParamKind::Boolean, 0, 1, 0, 1, "", 0}),
        time_({"time", "Time", ParamKind::Float, 0.1f, 10, 1, 0.5f, " s", 0}),
        task_(std::make_shared<Counter>()) {}

  std::vector<Param*> host_params() override { return {&gain_, &tune_, &shape_, &mute_, &time_}; }

  void initialize(const BufferConfig& config, InitContext& context) override {
    rate_ = config.sample_rate > 0 ? config.sample_rate : 48000;
    context.set_latency(16);
  }

  void reset() override {
    for (auto& v : voices_) v = {};
  }

  ProcessStatus process(AudioBuffers& b, ProcessContext& ctx) override {
    float* left = b.output_channels > 0 ? b.outputs[0] : nullptr;
    float* right = b.output_channels > 1 ? b.outputs[1] : nullptr;
    if (!left) return ProcessStatus::Normal;
    if (shape_.plain() != last_shape_) {
      last_shape_ = shape_.plain();
      ctx.schedule_background();
    }
    std::size_t next = 0;
    auto events = ctx.events();
    for (std::uint32_t i = 0; i < b.frames; ++i) {
      while (next < events.size() && events[next].offset <= i) handle(events[next++]);
      float gain = gain_.smoother().next() * (mute_.plain() > 0.5f ? 0.0f : 1.0f);
      float sum = 0;
      for (auto& v : voices_) {
        if (!v.on) continue;
        sum += 0.2f * v.velocity * std::sin(v.phase);
        v.phase += v.step;
        if (v.phase > 6.2831853f) v.phase -= 6.2831853f;
      }
      left[i] = sum * gain;
      if (right) right[i] = sum * gain;
    }
    while (next < events.size()) handle(events[next++]);
    return ProcessStatus::Normal;
  }

  StateFields save_state_fields() override { return {{"label", label_}}; }
  void load_state_fields(const StateFields& fields) override {
    for (auto& [k, v] : fields)
      if (k == "label") label_ = v;
  }
  std::shared_ptr<BackgroundTask> background_task() override { return task_; }

 private:
  struct Voice {
    bool on = false;
    std::uint8_t note = 0;
    float velocity = 0, phase = 0, step = 0;
  };

  void handle(const NoteEvent& e) {
    if (e.kind == NoteEvent::Kind::NoteOn) {
      for (auto& v : voices_)
        if (!v.on) {
          float hz = 440.0f * std::pow(2.0f, (float(e.number) - 69.0f + tune_.plain()) / 12.0f);
          v = {true, e.number, e.value, 0, 6.2831853f * hz / rate_};
          break;
        }
    } else if (e.kind == NoteEvent::Kind::NoteOff || e.kind == NoteEvent::Kind::Choke) {
      for (auto& v : voices_)
        if (v.on && (e.all_notes || v.note == e.number)) v.on = false;
    }
  }

  Param gain_, tune_, shape_, mute_, time_;
  std::shared_ptr<Counter> task_;
  std::array<Voice, 16> voices_{};
  float rate_ = 48000;
  float last_shape_ = 0;
  std::string label_;
};

}  // namespace

const Product& tramsel_plugin_product() {
  static const Product product{
      Identity{"Testtone", "Tramsel", "1.0.0", "https://www.tramsel.com/audio/", "support@tramsel.com",
               "com.tramsel.testtone", "A sine instrument that tests the plug-in layer", {"instrument", "stereo"},
               {'T', 'e', 's', 't', 't', 'o', 'n', 'e', 'V', 'S', 'T', '3', 'I', 'D', '0', '1'}, "Instrument|Synth"},
      Layout{0, 2, true, true}, [] { return std::make_unique<Testtone>(); }};
  return product;
}

}  // namespace tramsel::platform::plugin
