// An offline host: loads a plug-in file through its CLAP entry or a VST3
// bundle through its factory, exactly as an audio host does (dlopen, the
// interface's tables, parameters, events, state streams, the editor in an
// X11 window), and drives it block by block on the calling thread. The
// render command and the tests use it; it knows nothing of our products.
//
//   std::string error;
//   auto p = HostedPlugin::load("build/plugins/Tonewright.clap", HostApi::Clap, error);
//   p->activate(48000, 512);
//   p->process(block);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tramsel::platform::plugin::host {

enum class HostApi { Clap, Vst3 };

struct PluginInfo {
  std::string api;          // "clap" or "vst3"
  std::string id;           // CLAP id, or the VST3 class id as 32 hex digits
  std::string name, vendor, version, url, manual_url, support_url, description;
  std::vector<std::string> features;  // CLAP features, or the VST3 subcategories
  std::string category;               // VST3 class category
  std::string sdk_version;            // VST3
  std::string factory_vendor, factory_url, factory_email;  // VST3 factory information
  std::uint32_t audio_inputs = 0, audio_outputs = 0;       // channels of the main ports
  std::uint32_t note_inputs = 0;                           // note ports / event buses
  std::uint32_t midi_mappings = 0;  // VST3 controllers mapped over 16 channels
};

struct HostParam {
  std::uint32_t id = 0;
  std::string name;
  double min = 0, max = 1, default_value = 0;  // plain
  bool stepped = false;
};

// A MIDI channel message at a sample offset of the block.
struct HostEvent {
  std::uint32_t offset = 0;
  std::uint8_t status = 0, data1 = 0, data2 = 0;
};

struct HostParamChange {
  std::uint32_t offset = 0;
  std::uint32_t id = 0;
  double plain = 0;
};

struct HostTransport {
  bool playing = true;
  double tempo = 120;
  double position_beats = 0;
  double position_seconds = 0;
};

struct HostBlock {
  const float* const* inputs = nullptr;
  std::uint32_t input_channels = 0;
  float* const* outputs = nullptr;
  std::uint32_t output_channels = 0;
  std::uint32_t frames = 0;
  std::vector<HostEvent> events;          // in time order
  std::vector<HostParamChange> changes;   // in time order
  HostTransport transport;
};

class HostedPlugin {
 public:
  virtual ~HostedPlugin() = default;

  // `path`: a ".clap" file, or a ".vst3" bundle folder (or its module file).
  static std::unique_ptr<HostedPlugin> load(const std::string& path, HostApi api, std::string& error);

  virtual const PluginInfo& info() const = 0;
  virtual std::vector<HostParam> params() = 0;
  virtual double param_value(std::uint32_t id) = 0;  // plain
  virtual std::string param_text(std::uint32_t id, double plain) = 0;
  virtual bool activate(double sample_rate, std::uint32_t max_block) = 0;
  virtual void deactivate() = 0;
  virtual void reset() = 0;
  virtual std::uint32_t latency() = 0;
  virtual bool process(HostBlock& block) = 0;
  virtual bool save_state(std::string& out) = 0;
  virtual bool load_state(std::string_view bytes) = 0;
  // Runs what the plug-in asked of the host's main thread (callbacks, flushes).
  virtual void main_thread_tick() = 0;

  // The editor in an X11 window made by the caller; its run loop is served
  // by `pump`.
  virtual bool has_editor() = 0;
  virtual bool editor_size(std::uint32_t& width, std::uint32_t& height) = 0;
  virtual bool open_editor(unsigned long x11_window) = 0;
  virtual void close_editor() = 0;
  // Serves the plug-in's timers and watched descriptors for up to `ms`.
  virtual void pump(int ms) = 0;

  // Called with true right before the interface's process call and with
  // false right after it, on the processing thread (tests count there).
  std::function<void(bool)> process_hook;
};

// Timers and descriptors the plug-ins register, served by `pump`.
class HostRunLoop {
 public:
  std::uint64_t add_timer(std::uint32_t ms, std::function<void()> fn);
  std::uint64_t add_fd(int fd, std::function<void()> fn);
  void remove(std::uint64_t token);
  void pump(int ms);

 private:
  struct Entry {
    std::uint64_t token;
    int fd;  // -1 for a timer
    std::uint32_t period_ms;
    std::int64_t due_ms;
    std::function<void()> fn;
  };
  std::vector<Entry> entries_;
  std::uint64_t next_ = 1;
};

}  // namespace tramsel::platform::plugin::host
