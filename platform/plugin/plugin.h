// The plug-in layer both plug-ins sit on: one plug-in object interface that
// the VST3 and CLAP entry points (vst3/, clap/) present to hosts. A product
// declares its identity and audio layout, builds its host parameters from
// `Param`s, and implements `Plugin`; the layer handles the interfaces,
// splits blocks at parameter changes, converts notes, MIDI and transport,
// keeps the saved state, runs the background task and drives the editor.
//
//   const Product& tramsel_plugin_product() {        // defined once by a product
//     static const Product p{identity, layout, [] { return std::make_unique<MySynth>(); }};
//     return p;
//   }
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/plugin/params.h"

namespace tramsel::platform::plugin {

// ---- identity and layout ------------------------------------------------------

struct Identity {
  std::string name, vendor, version;
  std::string url;    // vendor web address (VST3 factory, CLAP url and manual url)
  std::string email;  // VST3 factory information
  std::string clap_id, clap_description;
  std::vector<std::string> clap_features;
  std::array<std::uint8_t, 16> vst3_class_id{};  // the bytes exactly as hosts read them
  std::string vst3_subcategories;                // "Instrument|Synth"
};

struct Layout {
  std::uint32_t audio_inputs = 0;   // channels of the one main input, 0 for none
  std::uint32_t audio_outputs = 2;  // channels of the one main output
  bool note_input = false;          // one note and MIDI-controller input
  // Host parameter changes cut the host block into pieces, each processed with
  // constant values; otherwise every change of a block applies before it.
  bool split_at_param_changes = false;
};

// ---- processing -----------------------------------------------------------------

struct BufferConfig {
  float sample_rate = 48000;
  std::uint32_t min_block = 1;
  std::uint32_t max_block = 4096;
};

class InitContext {
 public:
  virtual ~InitContext() = default;
  virtual void set_latency(std::uint32_t samples) = 0;
};

// A host note or MIDI event, offsets counted from the start of the piece.
struct NoteEvent {
  enum class Kind : std::uint8_t { NoteOn, NoteOff, Choke, PolyPressure, ChannelPressure, PitchBend, Controller };
  std::uint32_t offset = 0;
  Kind kind = Kind::NoteOn;
  std::uint8_t channel = 0;  // 0..15
  std::uint8_t number = 0;   // note or controller number
  // Velocity, pressure or controller value 0..1; pitch bend 0..1 with the
  // centre at 0.5.
  float value = 0;
  // A choke or note off for every note.
  bool all_notes = false;
};

struct Transport {
  bool playing = false;
  bool tempo_known = false;
  double tempo = 120;
  bool position_known = false;
  double position_beats = 0;  // at the start of the piece
};

struct AudioBuffers {
  const float* const* inputs = nullptr;
  std::uint32_t input_channels = 0;
  float* const* outputs = nullptr;
  std::uint32_t output_channels = 0;
  std::uint32_t frames = 0;
};

class ProcessContext {
 public:
  virtual ~ProcessContext() = default;
  virtual std::span<const NoteEvent> events() const = 0;
  virtual const Transport& transport() const = 0;
  // Asks for the plug-in's background task; false when the request was
  // dropped (the queue was full), so the caller can ask again later.
  virtual bool schedule_background() = 0;
  // True while the host renders offline (CLAP's render mode, VST3's
  // kOffline): processing may then wait for what it needs prepared, since
  // no deadline is missed, where in real time it plays on without it.
  virtual bool offline() const { return false; }
};

enum class ProcessStatus { Normal, Error };

// ---- background task ----------------------------------------------------------

// Runs on the layer's background thread, one task at a time: one thread for
// all instances loaded through the same interface, with a queue of 4,096.
class BackgroundTask {
 public:
  virtual ~BackgroundTask() = default;
  virtual void run() = 0;
};

// ---- editor -----------------------------------------------------------------------

struct Size {
  std::uint32_t width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// Keeps something registered until the last copy is dropped.
inline std::shared_ptr<void> registration(std::function<void()> on_drop) {
  struct Holder {
    std::function<void()> fn;
    ~Holder() {
      if (fn) fn();
    }
  };
  auto holder = std::make_shared<Holder>();
  holder->fn = std::move(on_drop);
  return holder;
}

// The host's run loop as the editor sees it: callbacks arrive on the host's
// user-interface thread.
class RunLoop {
 public:
  virtual ~RunLoop() = default;
  // Calls `on_ready` whenever the descriptor can be read; the returned token
  // keeps the registration until it is dropped.
  virtual std::shared_ptr<void> watch_fd(int fd, std::function<void()> on_ready) = 0;
  virtual std::shared_ptr<void> every(std::uint32_t milliseconds, std::function<void()> on_tick) = 0;
};

// What an open editor may ask of the host.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  virtual RunLoop& run_loop() = 0;
  virtual bool request_resize(Size physical) = 0;
  // A parameter gesture from the editor: begin, any number of values, end.
  virtual void begin_edit(const Param& p) = 0;
  virtual void perform_edit(const Param& p, double normalized) = 0;
  virtual void end_edit(const Param& p) = 0;
};

// The X11 window the host gives the editor.
struct ParentWindow {
  enum class Kind { X11, Other } kind = Kind::X11;
  unsigned long x11 = 0;
};

class Editor {
 public:
  virtual ~Editor() = default;
  // True when the editor can be made here; the first ask may load it. A
  // host's "create the editor" is answered no when it is false.
  virtual bool ready() { return true; }
  // Opens the editor in `parent`; the returned handle keeps it open until it
  // is dropped. `host` stays valid for as long as the handle lives.
  virtual std::shared_ptr<void> open(const ParentWindow& parent, EditorHost& host) = 0;
  virtual Size size() = 0;
  // True when the editor takes the host's display scale.
  virtual bool set_scale(float factor) = 0;
  // A host parameter changed (or, with null, possibly several); may be called
  // on any thread but the audio thread.
  virtual void params_changed(const Param* changed) = 0;
  virtual bool can_resize() { return false; }
  virtual Size adjust_size(Size proposed) { return proposed; }
  virtual bool set_size(Size) { return false; }
};

// ---- the plug-in object --------------------------------------------------------------

// Extra fields of the saved state, key to text, in the order they are written.
using StateFields = std::vector<std::pair<std::string, std::string>>;

// One instance. The layer serialises `initialize`, `reset`, `process` and the
// state calls with one lock; `process` runs on the host's audio thread.
class Plugin {
 public:
  virtual ~Plugin() = default;
  // The host parameters in host order; asked once, right after construction.
  virtual std::vector<Param*> host_params() = 0;
  virtual void initialize(const BufferConfig& config, InitContext& context) = 0;
  virtual void reset() = 0;
  virtual ProcessStatus process(AudioBuffers& buffers, ProcessContext& context) = 0;
  virtual StateFields save_state_fields() = 0;
  // After the parameter values of the saved state have been set.
  virtual void load_state_fields(const StateFields& fields) = 0;
  // Asked once after construction; none when the plug-in has no editor.
  virtual std::unique_ptr<Editor> new_editor() { return nullptr; }
  // Asked once after construction; none when the plug-in needs no background task.
  virtual std::shared_ptr<BackgroundTask> background_task() { return nullptr; }
};

struct Product {
  Identity identity;
  Layout layout;
  std::function<std::unique_ptr<Plugin>()> create;
};

// Every library built on this layer defines this function once.
const Product& tramsel_plugin_product();

// The layer's logger: one line to standard error, prefixed by the product.
void log_line(std::string_view prefix, std::string_view message);

}  // namespace tramsel::platform::plugin
